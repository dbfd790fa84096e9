// New empty clips at a position or at the cursor.
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle_engine
{

Clip* insertNewClip (ClipTrack& track, juce::Range<double> position, TrackItem::Type type, SelectionManager* sm)
{
    const ScopedCrashTrace crashTrace (__FILE__, "insertNewClip", __LINE__);
    auto& edit = track.edit;
    edit.restartUndoTransactionTimer();

    juce::String name;

    // Kinds without a name here keep an empty one and are still passed on; whether a clip can be
    // made of them is decided by the longer insertNewClip.
    switch (type)
    {
        case TrackItem::Type::wave:     name = TRANS("New Audio Clip"); break;
        case TrackItem::Type::midi:     name = TRANS("New MIDI Clip"); break;
        case TrackItem::Type::edit:     name = TRANS("New Edit Clip"); break;
        case TrackItem::Type::step:     name = TRANS("New Step Clip"); break;
        case TrackItem::Type::marker:   name = TRANS("New Marker"); break;
        case TrackItem::Type::unknown:
        case TrackItem::Type::pitch:
        case TrackItem::Type::timeSig:
        case TrackItem::Type::collection:
        case TrackItem::Type::video:
        default:                        break;
    }

    if (type == TrackItem::Type::midi)
    {
        if (auto* audioTrack = dynamic_cast<AudioTrack*> (&track))
        {
            bool hasMidi = false;

            // Looked at before the new clip is added: afterwards the clip itself would count, and
            // the octaves would never be set for a track's first MIDI clip.
            for (auto* c : track.getClips())
                hasMidi = hasMidi || dynamic_cast<MidiClip*> (c) != nullptr;

            if (! hasMidi)
                audioTrack->setMidiEditorOctaves();
        }
    }

    // Existing clips are kept, so the new one may overlap them. The invalid tree makes the longer
    // overload build a fresh CLIP tree.
    auto* clip = quorvelle_engine::insertNewClip (track, edit.createNewItemID(), name, type, {}, false,
                                      position.getStart(), position.getLength(), 0.0, false, {});

    // When no clip was made, the current selection is left alone.
    if (sm != nullptr && clip != nullptr)
    {
        sm->select (clip, false);
        sm->scrollToShowSelection();
    }

    return clip;
}

juce::Range<double> getNewClipPosition (EditViewState& viewState, TrackItem::Type type, bool fitToMarkedRegion, double time)
{
    CRASH_TRACER;

    auto& edit = viewState.edit;
    auto& tempo = edit.getTempoSequence();
    const double defaultLength = 0.6 * (viewState.viewRight.get() - viewState.viewLeft.get());

    // Used when there is no tempo setting or its bpm is not above zero; it equals one 4/4 bar at
    // 120 bpm.
    double barLength = 2.0;

    if (auto* setting = tempo.getTempoAt (time))
    {
        const double bpm = setting->getBpm();
        auto* sig = tempo.getTimeSigAt (setting->getStartTime());
        const int numerator = sig != nullptr ? juce::jmax (1, sig->numerator.get()) : 4;
        const int denominator = sig != nullptr ? juce::jmax (1, sig->denominator.get()) : 4;

        // A quarter note lasts 60 / bpm seconds and a whole note 240 / bpm. A 6/8 bar at 120 bpm
        // is 6 * 240 / (8 * 120) = 1.5 s.
        if (bpm > 0.0)
            barLength = numerator * 240.0 / (denominator * bpm);
    }

    // Rounds down to full bars but never below one. With 20 s visible the default is 12 s; bars of
    // 2.5 s fit 4.8 times, giving 4 bars or 10 s.
    auto wholeBars = [&] { return barLength * juce::jmax (1.0, std::floor (defaultLength / barLength)); };

    // Returned before the marked region is considered, so markers ignore fitToMarkedRegion.
    if (type == TrackItem::Type::marker)
        return { time, time + barLength };

    const auto marked = viewState.getMarkedRegion();

    // The region replaces the given time as well as the length. A region from 4 to 6 s just
    // passes, one from 4 to 5.5 s does not.
    if (fitToMarkedRegion && marked.getEnd() - 2.0 >= marked.getStart())
        return marked;

    double length = defaultLength;

    if (type == TrackItem::Type::midi)
    {
        length = wholeBars();
    }
    else if (type == TrackItem::Type::unknown)
    {
        const auto format = edit.state.getProperty (ModelIds::timecodeFormat).toString();
        const int fps = edit.state.getProperty (ModelIds::fps, 0);
        // Frames count as time only at these three rates; a missing fps reads as 0 and so gives
        // whole bars.
        const bool shownAsTime = format == "millisecs" || (format == "frames" && (fps == 24 || fps == 25 || fps == 30));

        if (! shownAsTime)
            length = wholeBars();
    }

    // A view whose right edge lies before its left gives a negative default length, which becomes
    // an empty range here.
    return { time, time + juce::jmax (0.0, length) };
}

Clip* insertClipAtNewPosition (ClipTrack& track, EditViewState& viewState, TrackItem::Type type, SelectionManager* sm)
{
    CRASH_TRACER;
    const bool fit = UserSettings::getInstance().getBool ("fitClipsToRegion", true);
    return insertNewClip (track, getNewClipPosition (viewState, type, fit, viewState.cursorPosition.get()), type, sm);
}

} // namespace quorvelle_engine
