// The registry of effect types: one entry per type, able to describe it and to create
// its processor.
#pragma once

#include "quorvelle_EffectInfo.h"

namespace quorvelle
{

//==============================================================================
/** One registered effect type. Constructing an entry appends it to getAllTypes and
    destroying it removes it again, so the list always holds exactly the live entries in
    the order they were made.
*/
class PluginTypeBase
{
public:
    PluginTypeBase (const juce::String& identifier, const juce::PluginDescription& description);
    virtual ~PluginTypeBase();

    /** A new processor of the type, owned by the caller. */
    virtual std::unique_ptr<juce::AudioPluginInstance> createInstance() = 0;

    /** The type's plug-in description, as its processors describe themselves. */
    virtual juce::PluginDescription getPluginDescription() = 0;

    /** The type's identifier: also its description's name and fileOrIdentifier. */
    virtual juce::String getIdentifier() = 0;

    /** The live entries in the order they were constructed. Not locked: entries are made
        and destroyed on the message thread only.
    */
    static juce::Array<PluginTypeBase*>& getAllTypes();

    /** The first entry whose identifier equals the text exactly, or null. */
    static PluginTypeBase* findType (const juce::String& identifier);

    const juce::String identifier;
    const juce::PluginDescription description;

    JUCE_DECLARE_NON_COPYABLE (PluginTypeBase)
};

//==============================================================================
/** The entry of the effect class Processor, which has a default constructor and a static
    getEffectInfo.
*/
template <typename Processor>
class PluginType  : public PluginTypeBase
{
public:
    PluginType()
        : PluginTypeBase (Processor::getEffectInfo().name, createPluginDescription (Processor::getEffectInfo()))
    {
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance() override  { return std::make_unique<Processor>(); }
    juce::PluginDescription getPluginDescription() override               { return createPluginDescription (Processor::getEffectInfo()); }
    juce::String getIdentifier() override                                 { return Processor::getEffectInfo().identifier; }
};

} // namespace quorvelle
