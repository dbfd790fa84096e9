// Checks made on whole tracks before they are rendered to a new track.

#include "quorvelle_TrackOperations.h"
#include "quorvelle_AudioTrack.h"
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle_engine
{

namespace
{
    struct Material
    {
        double start = 172800.0, end = 0.0;
        int numClips = 0;

        void add (const AudioTrack& t)
        {
            const auto& clips = t.getClips();
            numClips += clips.size();

            if (clips.isEmpty())
                return;

            start = juce::jmin (start, clips.getFirst()->getStartTime());

            for (auto* c : clips)
                end = juce::jmax (end, c->getEndTime());
        }
    };
}

bool checkTracksCanBeRendered (const juce::Array<Track*>& tracks, juce::Range<double> markedRange)
{
    if (tracks.isEmpty())
        return false;

    Material material;

    for (auto* t : tracks)
    {
        auto* at = dynamic_cast<AudioTrack*> (t);

        if (at == nullptr)
            continue;

        if (! at->audible.load())
        {
            showBubbleMessageError (TRANS("This operation can only be performed on tracks that are not muted or soloed"));
            return false;
        }

        material.add (*at);

        for (auto* feeding : at->getInputTracks())
            material.add (*feeding);
    }

    if (material.numClips != 0)
    {
        if (material.end > material.start + 0.2)
            return true;

        showBubbleMessageError (TRANS("The material in the selected tracks is too short to render"));
        return false;
    }

    if (markedRange.getLength() > 0.2)
        return showOkCancelBoxAsync (TRANS("Render"), TRANS("There aren't any clips in these tracks to render, render anyway?"),
                                     TRANS("Render"), TRANS("Cancel"));

    showBubbleMessageError (TRANS("There aren't any clips in these tracks to render"));
    return false;
}

} // namespace quorvelle_engine
