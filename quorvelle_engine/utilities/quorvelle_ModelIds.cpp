/*
 * Expands the header's X-macro lists twice in each namespace: once to define every identifier from
 * its own stringised name, and once to gather their addresses into the static table that
 * getAllIds() returns by reference.
 */
#include "quorvelle_ModelIds.h"

namespace ModelIds
{
   #define QV_DEFINE_MODEL_ID(name) const juce::Identifier name (#name);
    QV_MODEL_IDS_TYPES (QV_DEFINE_MODEL_ID)
    QV_MODEL_IDS_PROPERTIES (QV_DEFINE_MODEL_ID)
   #undef QV_DEFINE_MODEL_ID

    const std::array<const juce::Identifier*, (size_t) numIds>& getAllIds() noexcept
    {
       #define QV_MODEL_ID_ADDRESS(name) &name,
        // A list longer than numIds fails to compile here; a shorter one compiles and leaves null
        // pointers at the end.
        static const std::array<const juce::Identifier*, (size_t) numIds> all
        {
            QV_MODEL_IDS_TYPES (QV_MODEL_ID_ADDRESS)
            QV_MODEL_IDS_PROPERTIES (QV_MODEL_ID_ADDRESS)
        };
       #undef QV_MODEL_ID_ADDRESS
        return all;
    }
}

namespace ModelIdsExtra
{
   #define QV_DEFINE_MODEL_ID(name) const juce::Identifier name (#name);
    QV_MODEL_IDS_EXTRA (QV_DEFINE_MODEL_ID)
   #undef QV_DEFINE_MODEL_ID

    const std::vector<const juce::Identifier*>& getAllIds()
    {
       #define QV_MODEL_ID_ADDRESS(name) &name,
        static const std::vector<const juce::Identifier*> all { QV_MODEL_IDS_EXTRA (QV_MODEL_ID_ADDRESS) };
       #undef QV_MODEL_ID_ADDRESS
        return all;
    }
}
