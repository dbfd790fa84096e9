// Turning an edit's state tree into the XML elements of its file.
#include "quorvelle_EditFileFormat.h"
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_engine
{

std::unique_ptr<juce::XmlElement> createEditXml (const juce::ValueTree& tree, const ClipElementCompleter& completeClip)
{
    if (! tree.isValid())
        return {};

    auto xml = std::make_unique<juce::XmlElement> (tree.getType());

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = tree.getProperty (name);

        if (auto* block = value.getBinaryData())
            xml->setAttribute (name, "base64:" + juce::Base64::toBase64 (block->getData(), block->getSize()));
        else
            xml->setAttribute (name, value.toString());
    }

    // Each child goes in front of the ones after it: appending walks the list of the
    // children before it, which for a track of 100,000 clips costs billions of steps.
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (auto childXml = createEditXml (tree.getChild (i), completeClip))
            xml->prependChildElement (childXml.release());

    if (completeClip != nullptr && tree.hasType (ModelIds::CLIP))
        completeClip (tree, *xml);

    return xml;
}

} // namespace quorvelle_engine
