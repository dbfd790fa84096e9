// Turning an edit's state tree into the XML elements of its file.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

#include <functional>

namespace quorvelle_engine
{

/** The element of a tree as the edit file stores it: the tag is the tree's type, the
    attributes are its properties in order, the children its children. A binary property
    is written as "base64:" followed by the block in standard Base64, under its own name;
    every other value as its text. Null for an invalid tree.

    When given, completeClip is handed each CLIP tree with its finished element, to add
    what the clip keeps out of its tree until needed (MidiClip::addUnmadeChildrenTo).
*/
using ClipElementCompleter = std::function<void (const juce::ValueTree& clipState, juce::XmlElement&)>;

std::unique_ptr<juce::XmlElement> createEditXml (const juce::ValueTree&, const ClipElementCompleter& completeClip = {});

} // namespace quorvelle_engine
