#include <quorvelle_engine/model/automation/quorvelle_TempoChangeSnapshot.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>

#include <cmath>

namespace quorvelle_engine
{

namespace
{
    constexpr double maxEditTime = 172800.0;

    bool isTrackTree (const juce::ValueTree& v)
    {
        return v.hasType (ModelIds::TRACK) || v.hasType (ModelIds::FOLDERTRACK)
            || v.hasType (ModelIds::MARKERTRACK) || v.hasType (ModelIds::AUTOMATIONTRACK)
            || v.hasType (ModelIds::TEMPOTRACK);
    }

    template <typename Visitor>
    void visitTrackTrees (const juce::ValueTree& parent, Visitor&& visitor)
    {
        for (const auto& child : parent)
        {
            if (isTrackTree (child))
            {
                visitor (child);
                visitTrackTrees (child, visitor);
            }
        }
    }

    template <typename Visitor>
    void visitTreesWithTempoRemapping (const juce::ValueTree& tree, Visitor&& visitor)
    {
        for (const auto& child : tree)
        {
            if ((bool) child.getProperty (ModelIds::remapOnTempoChange, false))
                visitor (child);

            visitTreesWithTempoRemapping (child, visitor);
        }
    }

    /** Writes a property only when its value changes, so that an unchanged position adds
        nothing to the undo history.
    */
    void setIfDifferent (juce::ValueTree& v, const juce::Identifier& id, double value, juce::UndoManager* um)
    {
        if (! v.hasProperty (id) || (double) v.getProperty (id) != value)
            v.setProperty (id, value, um);
    }
}

//==============================================================================
Edit::TempoChangeSnapshot::TempoChangeSnapshot (Edit& edit)
{
    CRASH_TRACER;
    auto table = edit.getTempoSequence().getSections();

    visitTrackTrees (edit.state, [&] (const juce::ValueTree& track)
    {
        for (int i = track.getNumChildren(); --i >= 0;)
        {
            auto clip = track.getChild (i);

            if (! clip.hasType (ModelIds::CLIP))
                continue;

            const double start  = clip.getProperty (ModelIds::start, 0.0);
            const double length = clip.getProperty (ModelIds::length, 0.0);
            const double offset = clip.getProperty (ModelIds::offset, 0.0);

            clips.push_back ({ clip, table->timeToBeats (start), table->timeToBeats (start + length),
                               table->timeToBeats (start - offset) });
        }
    });

    visitTreesWithTempoRemapping (edit.state, [&] (const juce::ValueTree& element)
    {
        for (const auto& curve : element)
        {
            if (! curve.hasType (ModelIds::AUTOMATIONCURVE))
                continue;

            CurvePoints points { curve, {} };

            for (const auto& point : curve)
                if (point.hasType (ModelIds::POINT))
                    points.beats.push_back (table->timeToBeats (point.getProperty (ModelIds::t, 0.0)));

            if (! points.beats.empty())
                curves.push_back (std::move (points));
        }
    });

    auto viewState = edit.state.getChildWithName (ModelIds::VIEWSTATE);

    if (viewState.isValid())
        views.push_back ({ viewState,
                           table->timeToBeats (viewState.getProperty (ModelIds::markIn, 0.0)),
                           table->timeToBeats (viewState.getProperty (ModelIds::markOut, 0.0)),
                           table->timeToBeats (viewState.getProperty (ModelIds::cursorpos, 0.0)) });
}

void Edit::TempoChangeSnapshot::applyToEdit (Edit& edit)
{
    CRASH_TRACER;
    auto& sequence = edit.getTempoSequence();
    sequence.rebuildSections();
    auto table = sequence.getSections();
    auto* um = &edit.getUndoManager();

    for (auto& view : views)
    {
        if (! view.viewState.isAChildOf (edit.state))
            continue;

        // The cursor is a view position, not part of the song: moved without undo, through
        // the view state so that the insert point goes with it.
        const double cursor = table->beatsToTime (view.cursorBeat);

        if (view.viewState == edit.getViewState().state)
            edit.getViewState().setCursorPosition (cursor, false);
        else
            setIfDifferent (view.viewState, ModelIds::cursorpos, cursor, nullptr);

        setIfDifferent (view.viewState, ModelIds::markIn, table->beatsToTime (view.markInBeat), um);
        setIfDifferent (view.viewState, ModelIds::markOut, table->beatsToTime (view.markOutBeat), um);
    }

    for (auto& c : clips)
    {
        auto& clip = c.clip;

        if (! clip.isAChildOf (edit.state))
            continue;

        const double start  = clip.getProperty (ModelIds::start, 0.0);
        const double length = clip.getProperty (ModelIds::length, 0.0);
        const double offset = clip.getProperty (ModelIds::offset, 0.0);

        const double newStart = table->beatsToTime (c.startBeat);
        const double newEnd = table->beatsToTime (c.endBeat);
        const double newOffset = newStart - table->beatsToTime (c.contentStartBeat);

        const double totalChange = std::abs (newStart - start) + std::abs (newEnd - (start + length))
                                 + std::abs (newOffset - offset);

        if (totalChange <= 0.001 || (int) clip.getProperty (ModelIds::sync, 0) == 1)
            continue;

        double s = newStart, l = newEnd - newStart, o = newOffset;

        if (clip.getProperty (ModelIds::type).toString() == "wave" && ! (bool) clip.getProperty (ModelIds::autoTempo, false))
        {
            // A wave clip that does not follow the tempo only moves its start.
            s = juce::jlimit (0.0, maxEditTime, newStart);
            l = length;
            o = offset;
        }

        // The limits every clip position obeys.
        l = juce::jlimit (0.0, maxEditTime, l);
        o = std::max (0.0, o);
        s = juce::jlimit (0.0, maxEditTime - l, s);

        setIfDifferent (clip, ModelIds::start, s, um);
        setIfDifferent (clip, ModelIds::length, l, um);
        setIfDifferent (clip, ModelIds::offset, o, um);
    }

    // Points moved back onto their beats are not the user moving a parameter: a MIDI
    // learn waiting meanwhile must not take one of them.
    struct ChangesIgnored
    {
        explicit ChangesIgnored (Edit& e) : mappings (getParameterControlMappingsIfExists (e))
        {
            if (mappings != nullptr)
                mappings->getChangeHandler().enabled = false;
        }

        ~ChangesIgnored()
        {
            if (mappings != nullptr)
                mappings->getChangeHandler().enabled = true;
        }

        ParameterControlMappings* mappings;
    };

    const ChangesIgnored changesIgnored (edit);

    for (auto& c : curves)
    {
        const int numPoints = std::min ((int) c.beats.size(), c.curve.getNumChildren());

        for (int i = numPoints; --i >= 0;)
        {
            auto point = c.curve.getChild (i);
            setIfDifferent (point, ModelIds::t, table->beatsToTime (c.beats[(size_t) i]), um);
        }
    }
}

//==============================================================================
void Edit::discardClipRenderSegments()
{
    // The tempo and pitch sequences call this after every change: the render segments
    // that audio clips cache depend on both. The settling of every loaded edit calls it
    // once the sequences have loaded: with no segments made since the last call there is
    // nothing to drop, and a crowded edit is spared a walk that touches every clip. A
    // walk asks each clip through its virtual call rather than a dynamic cast (a failed
    // cast of a MIDI clip walks its whole class tree).
    if (! clipRenderSegmentsMade.exchange (false))
        return;

    for (auto* track : getTracksOfType<ClipTrack>())
        for (auto* clip : track->getClips())
            if (auto* audioClip = clip->getAsAudioClip())
                audioClip->discardLoopRenderSegments();
}

} // namespace quorvelle_engine
