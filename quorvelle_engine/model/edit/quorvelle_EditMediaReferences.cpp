// The objects of an edit that refer to project items, and re-pointing their references.
#include "quorvelle_EditMediaReferences.h"
#include "quorvelle_Edit.h"
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>

namespace quorvelle_engine
{

// Gathers into one flat list the objects of an edit that may name project items, then walks that
// list to swap one project number for another. The gathering goes through the audio tracks, the
// rack types and the master list in turn. The redirect asks each object for the ids it refers to
// and hands the position of a matching one back to the same object with the new id.
void getAllExportables (Edit& edit, juce::Array<Exportable*>& result)
{
    auto addFilters = [&result] (const juce::Array<AudioFilter*>& filters)
    {
        for (auto* f : filters)
            result.add (f);
    };

    for (auto* track : edit.getTracksOfType<AudioTrack>())
    {
        const auto clips = track->getClips();

        // Each clip, followed by the plug-ins of its own list, which may name items too.
        for (int i = clips.size(); --i >= 0;)
        {
            auto* clip = clips.getUnchecked (i);
            result.add (clip);

            if (auto* list = clip->getFilterList())
                addFilters (list->getFilters());
        }

        if (auto* list = track->getFilterList())
            addFilters (list->getFilters());
    }

    if (auto* racks = getRackList (edit))
        for (auto* rack : racks->getTypes())
            addFilters (rack->getFilters());

    if (auto* master = edit.getMasterFilterList())
        addFilters (master->getFilters());

    // redirectMediaReferences calls through these pointers without a null test, so nulls have to
    // be gone before the array is handed back. The sweep covers the whole array, including what
    // the caller had put in it.
    result.removeAllInstancesOf (nullptr);
}

int redirectMediaReferences (Edit& edit, int oldProjectId, int newProjectId)
{
    int numChanged = 0;
    juce::Array<Exportable*> exportables;
    getAllExportables (edit, exportables);

    for (auto* exportable : exportables)
    {
        juce::Array<ProjectItemID> ids;
        juce::Array<double> times, lengths;
        exportable->collectReferencedItems (ids, times, lengths);

        for (int r = ids.size(); --r >= 0;)
        {
            const auto id = ids.getReference (r);

            if (id.getProjectID() == oldProjectId)
            {
                // The item number is kept: redirecting project 12 to 30 turns item 7 of 12 into
                // item 7 of 30.
                exportable->replaceReferencedItem (r, ProjectItemID (newProjectId, id.getItemID()), 0.0);
                ++numChanged;
            }
        }
    }

    return numChanged;
}

} // namespace quorvelle_engine
