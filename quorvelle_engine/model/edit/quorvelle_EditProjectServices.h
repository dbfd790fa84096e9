// The edit's metadata tags and its video file.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/project/quorvelle_Project.h>

namespace quorvelle_engine
{

class Edit;

/** The tags written into rendered files, kept in the edit's ID3VORBISMETADATA. */
struct EditMetadata
{
    juce::String artist, title, album, date, genre, comment, trackNumber;
};

/** The tags; absent ones read as empty, the date as this year, the track number as 1. */
EditMetadata getEditMetadata (const Edit&);

/** Stores the tags as text; nothing when the edit has no ID3VORBISMETADATA. */
void setEditMetadata (Edit&, const EditMetadata&);

/** The file of the video item the view state names; empty when there is none. */
juce::File getEditVideoFile (const Edit&);

/** Points the view state at a project item for the file: the edit project's item that
    refers to it, or a new "video" item. Nothing when the file is the current one.
*/
void setEditVideoFile (Edit&, const juce::File&, const juce::String& description);

/** Turns the video path that old edits kept as "videoFile" in VIEWSTATE into a video item
    of the edit's project, unless the view state names a video item already.
*/
void loadOldVideoInfo (Edit&, const juce::XmlElement& parsedRoot);

} // namespace quorvelle_engine
