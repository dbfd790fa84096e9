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

/** Makes the folder and whatever of its path is missing; true when it is a folder
    afterwards. Unlike juce::File::createDirectory, a part of the path that another
    thread or process makes at the same moment is no failure: two threads saving into
    the same new folder at once both go on.
*/
bool createFolderWithParents (const juce::File& folder);

/** The file's modification time in nanoseconds since 1970, as precise as the file system
    keeps it (juce::File gives whole seconds on Linux); 0 for a file that is not there.
*/
juce::int64 getModificationTimeNs (const juce::File&);

/** The stored form of a list of tags: each trimmed, empty ones dropped, the rest joined
    with "|" in the given order, and every space (only U+0020) turned into "_".
*/
juce::String tagsToString (juce::StringArray tags);

/** Writes the tags into the tree's "tags" property in their stored form (tagsToString),
    or removes the property when that is empty. Not recorded for undo; an invalid tree
    is left alone.
*/
void setTagsProperty (juce::ValueTree&, const juce::StringArray& tags);

/** The tree's "tags" property split at "|", with the double quote as the quote
    character (a quoted "|" does not split and the quotes stay in the tag). An empty
    part between two "|" stays in the list as an empty tag; empty text gives no tags.
*/
juce::StringArray getTagsFromTree (const juce::ValueTree&);

/** A stored tags text as it is shown: underscores as blanks, "|" as ", ". */
juce::String formatTagsForDisplay (const juce::String& storedTags);

} // namespace quorvelle_engine
