// The objects of an edit that refer to project items, and re-pointing their references.
#include "quorvelle_EditMediaReferences.h"
#include "quorvelle_Edit.h"
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipServices.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>

namespace quorvelle_engine
{

EditMediaUser::References EditMediaUser::getReferences() const
{
    References r;

    // A clip with takes may play any of them: it lists them itself.
    if (auto* audioClip = dynamic_cast<AudioClipBase*> (clip); audioClip != nullptr && ! audioClip->hasAnyTakes())
        listMediaReferences (*audioClip, r.ids, r.times, r.lengths);
    else if (clip != nullptr)
        clip->collectReferencedItems (r.ids, r.times, r.lengths);
    else if (filter != nullptr)
        filter->collectReferencedItems (r.ids, r.times);

    return r;
}

void EditMediaUser::replaceReference (int index, ProjectItemID newItem, double time) const
{
    if (auto* audioClip = dynamic_cast<AudioClipBase*> (clip); audioClip != nullptr && ! audioClip->hasAnyTakes())
        replaceMediaReference (*audioClip, newItem, time);
    else if (clip != nullptr)
        clip->replaceReferencedItem (index, newItem, time);
    else if (filter != nullptr)
        filter->replaceReferencedItem (index, newItem, time);
}

juce::Array<EditMediaUser> getAllMediaUsers (Edit& edit)
{
    juce::Array<EditMediaUser> users;

    auto addFilters = [&users] (AudioFilterList* list)
    {
        if (list != nullptr)
            for (auto* f : list->getFilters())
                if (f != nullptr)
                    users.add ({ nullptr, f });
    };

    for (auto* track : edit.getTracksOfType<AudioTrack>())
    {
        const auto clips = track->getClips();

        for (int i = clips.size(); --i >= 0;)
            if (auto* c = clips.getUnchecked (i))
                users.add ({ c, nullptr });

        addFilters (track->getFilterList());
    }

    addFilters (edit.getMasterFilterList());
    return users;
}

int redirectMediaReferences (Edit& edit, int oldProjectId, int newProjectId)
{
    int numChanged = 0;

    for (auto& user : getAllMediaUsers (edit))
    {
        const auto references = user.getReferences();

        for (int r = references.ids.size(); --r >= 0;)
        {
            const auto id = references.ids.getReference (r);

            if (id.getProjectID() == oldProjectId)
            {
                user.replaceReference (r, ProjectItemID (newProjectId, id.getItemID()), 0.0);
                ++numChanged;
            }
        }
    }

    return numChanged;
}

} // namespace quorvelle_engine
