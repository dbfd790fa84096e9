// The objects of an edit that refer to project items, and re-pointing their references.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>

namespace quorvelle_engine
{

class Edit;
class Clip;
class AudioFilter;

/** One clip or plug-in of an edit that may refer to project items. */
struct EditMediaUser
{
    /** What the object refers to: parallel lists of item ids, the time within the item
        that each reference starts at (seconds) and, for clips, the length it uses.
    */
    struct References
    {
        juce::Array<ProjectItemID> ids;
        juce::Array<double> times, lengths;
    };

    References getReferences() const;

    /** Points the reference at the index to another item whose media starts the given
        seconds into the old one.
    */
    void replaceReference (int index, ProjectItemID newItem, double time) const;

    Clip* clip = nullptr;
    AudioFilter* filter = nullptr;
};

/** Every object of the edit that may refer to project items: for each audio track (all
    levels, depth first) its clips from the last to the first, then its plug-ins; then
    the master plug-ins.
*/
juce::Array<EditMediaUser> getAllMediaUsers (Edit&);

/** Points every reference of the edit's clips and plug-ins to an item of the old project
    at the item with the same number in the new project. Returns how many references
    were changed.
*/
int redirectMediaReferences (Edit&, int oldProjectId, int newProjectId);

} // namespace quorvelle_engine
