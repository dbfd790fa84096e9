// The effect type registry's list.
#include "quorvelle_PluginType.h"

namespace quorvelle
{

// Keeps the list of live effect types, which entries join and leave in their constructor and
// destructor and findType searches.
PluginTypeBase::PluginTypeBase (const juce::String& i, const juce::PluginDescription& d)
    : identifier (i), description (d)
{
    getAllTypes().add (this);
}

PluginTypeBase::~PluginTypeBase()
{
    getAllTypes().removeFirstMatchingValue (this);
}

juce::Array<PluginTypeBase*>& PluginTypeBase::getAllTypes()
{
    // Made on first use, so entries with static lifetime can register whatever the initialisation
    // order.
    static juce::Array<PluginTypeBase*> types;
    return types;
}

PluginTypeBase* PluginTypeBase::findType (const juce::String& i)
{
    for (auto* t : getAllTypes())
        if (t->getIdentifier() == i)
            return t;

    return nullptr;
}

} // namespace quorvelle
