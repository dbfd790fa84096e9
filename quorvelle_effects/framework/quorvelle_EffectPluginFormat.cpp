// Lists and creates the suite's effects as plug-ins of the format "QuorvelleInternal".
#include "quorvelle_EffectPluginFormat.h"

namespace quorvelle
{

// Serves the plug-in format interface from the types registered with PluginTypeBase, using a
// type's identifier where other formats use a file path. searchPathsForPlugins supplies the
// identifiers, findAllTypesForFile turns one into a description, and createPluginInstance finds
// the type again from that description's fileOrIdentifier.
void EffectPluginFormat::findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results, const juce::String& id)
{
    // The array owns the new copy; an unknown identifier adds nothing.
    if (auto* t = PluginTypeBase::findType (id))
        results.add (new juce::PluginDescription (t->getPluginDescription()));
}

bool EffectPluginFormat::fileMightContainThisPluginType (const juce::String& id)
{
    return PluginTypeBase::findType (id) != nullptr;
}

bool EffectPluginFormat::doesPluginStillExist (const juce::PluginDescription& d)
{
    return PluginTypeBase::findType (d.fileOrIdentifier) != nullptr;
}

juce::StringArray EffectPluginFormat::searchPathsForPlugins (const juce::FileSearchPath&, bool, bool)
{
    juce::StringArray ids;

    for (auto* t : PluginTypeBase::getAllTypes())
        ids.add (t->getIdentifier());

    return ids;
}

void EffectPluginFormat::createPluginInstance (const juce::PluginDescription& d, double rate, int blockSize,
                                               PluginCreationCallback callback)
{
    // The format name is checked first, so a description from another format is refused even if
    // its fileOrIdentifier matches a type here.
    auto* t = d.pluginFormatName == effectFormatName ? PluginTypeBase::findType (d.fileOrIdentifier) : nullptr;

    if (t == nullptr)
    {
        callback (nullptr, TRANS("No effect of this kind exists") + ": " + d.fileOrIdentifier);
        return;
    }

    auto instance = t->createInstance();
    // Rate and block size are set before the callback takes ownership of the instance.
    instance->setRateAndBufferSizeDetails (rate, blockSize);
    callback (std::move (instance), {});
}

} // namespace quorvelle
