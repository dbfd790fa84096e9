// The edit's dealings with its project: the project itself, items of other projects,
// the metadata tags and the video file.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/project/quorvelle_Project.h>

namespace quorvelle_engine
{

class Edit;

/** The edit's project: the open project whose id is the project half of the edit's id;
    null when that project is not open.
*/
Project::Ptr getEditProject (const Edit&);

/** Copies the items that the edit's clips and plug-ins use from other projects into the
    edit's project and, when asked, points the references at the copies. Returns the
    number of distinct items of other projects referred to; when some of them could not
    be copied, a warning says so.
*/
int importItemsFromOtherProjects (Edit&, bool updateReferences);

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
