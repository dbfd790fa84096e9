#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

/** A file name that does not exist yet, made by adding or counting up a number at the
    end of the name: an existing "Take.wav" gives "Take 1.wav", "Take 3.wav" gives
    "Take 4.wav", "Mix2.wav" gives "Mix 3.wav". A file that does not exist, an
    existing folder and the empty path are returned unchanged. Only tests existence.
*/
juce::File findUniqueFileWithNumberSuffix (const juce::File&);

/** Writes the tags into the tree's "tags" property (each trimmed, empty ones dropped,
    joined with "|", spaces as "_"), or removes the property when none remain. Not
    recorded for undo.
*/
void setTagsProperty (juce::ValueTree&, const juce::StringArray& tags);

/** The tree's "tags" property split at "|" (double quotes quote); empty parts dropped. */
juce::StringArray getTagsFromTree (const juce::ValueTree&);

/** A stored tags text as it is shown: underscores as blanks, "|" as ", ". */
juce::String formatTagsForDisplay (const juce::String& storedTags);

} // namespace quorvelle_engine
