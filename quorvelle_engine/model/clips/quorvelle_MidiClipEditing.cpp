// Merging MIDI clips, cutting a clip's events to what it shows, and legato.

#include "quorvelle_MidiClip.h"
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

void MidiClip::mergeMidiClips (const juce::Array<MidiClip*>& clipsToMerge)
{
    CRASH_TRACER;

    if (clipsToMerge.isEmpty())
        return;

    // The whole list is checked before anything is inserted, so one null, trackless or frozen clip
    // means that nothing is merged.
    for (auto* c : clipsToMerge)
        if (c == nullptr || c->getClipTrack() == nullptr || c->getClipTrack()->isFrozen (Track::anyFreeze))
            return;

    // Sorts a copy, leaving the caller's array alone. The earliest clip then supplies the track,
    // name, quantisation, groove and channel of the result.
    auto clips = clipsToMerge;
    std::stable_sort (clips.begin(), clips.end(),
                      [] (const MidiClip* a, const MidiClip* b) { return a->getStartTime() < b->getStartTime(); });

    auto* first = clips.getFirst();
    auto& edit = first->edit;
    auto* um = &edit.getUndoManager();
    auto& tempo = edit.getTempoSequence();

    auto* newClip = dynamic_cast<MidiClip*> (insertNewClipWithNewID (*first->getClipTrack(), first->getName(),
                                                                     Type::midi, {}, false, false,
                                                                     first->getStartTime(), first->getLength(),
                                                                     first->getOffset(), {}));
    // The originals are still in place here, so a failed insert loses no notes.
    if (newClip == nullptr)
        return;

    edit.restartUndoTransactionTimer();
    newClip->setQuantisation (first->getQuantisation());

    if (newClip->getGrooveTemplate() != first->getGrooveTemplate())
        newClip->setGrooveTemplate (first->getGrooveTemplate());

    newClip->getSequence().setMidiChannel (first->getTakes().isEmpty() ? 1 : first->getSequence().getMidiChannel());

    double minBeat = std::numeric_limits<double>::max();
    double minTime = std::numeric_limits<double>::max();
    double maxEnd = std::numeric_limits<double>::lowest();

    for (auto* c : clips)
    {
        minBeat = std::min (minBeat, tempo.timeToBeats (c->getStartTime()));
        minTime = std::min (minTime, c->getStartTime());
        maxEnd = std::max (maxEnd, c->getEndTime());
    }

    MidiList merged (MidiList::createDefaultState(), nullptr);
    merged.setMidiChannel (newClip->getTakes().isEmpty() ? 1 : newClip->getSequence().getMidiChannel());

    for (auto* c : clips)
    {
        MidiList copy (MidiList::createDefaultState(), nullptr);
        copy.copyFrom (c->getSequenceLooped(), nullptr);

        // The offset is in seconds: 2 s at 120 bpm gives 2 * (120 / 60) = 4 beats. After trimming
        // to the visible beats, a clip starting at beat 12 with minBeat 8 moves by (12 - 8) - 4 =
        // 0, so its content beat 4 lands 4 beats into the merged clip.
        const double offsetBeats = c->getOffset() * (c->getStartTempo() / 60.0);
        copy.trimOutsideRange (offsetBeats, offsetBeats + c->getLengthInBeats(), nullptr);
        copy.moveAllBeatPositions ((tempo.timeToBeats (c->getStartTime()) - minBeat) - offsetBeats, nullptr);
        merged.addFrom (copy, nullptr);
    }

    // The events now count from the earliest start, so the offset has to be 0; the first clip's
    // own offset would displace them.
    newClip->setPosition (minTime, maxEnd - minTime, 0.0);
    newClip->getSequence().addFrom (merged, um);

    for (int i = clips.size(); --i >= 0;)
        clips.getUnchecked (i)->removeFromParent();
}

void MidiClip::deleteNotesBeyondEnds (bool beyondStart, bool beyondEnd, juce::UndoManager* um)
{
    CRASH_TRACER;
    auto& list = getSequence();

    if (beyondStart)
    {
        // Makes the visible start beat 0: with a start at content beat 4, a note at 5 moves to 1.
        // The offset must be cleared along with the shift, or the two would no longer agree.
        const double startBeat = timeToContentBeat (getStartTime());
        list.trimOutsideRange (startBeat, maximumLength, um);
        list.moveAllBeatPositions (-startBeat, um);
        setPosition (getStartTime(), getLength(), 0.0);
    }

    // Must follow the start step, so that the end beat is worked out from the new position and
    // matches the shifted notes.
    if (beyondEnd)
        list.trimOutsideRange (0.0, timeToContentBeat (getEndTime()), um);
}

// Expects notes in start order: a follower that starts earlier ends the search with nothing
// changed. Lengths are measured between quantised starts, while the note's own unquantised start
// is written back.
void MidiClip::legatoNote (MidiNote& note, const juce::Array<MidiNote*>& notes, juce::UndoManager* um, double endBeat)
{
    const double a = note.getQuantisedStartBeat (*this);
    const int index = notes.indexOf (&note);

    for (int i = index + 1; i < notes.size(); ++i)
    {
        auto* follower = notes.getUnchecked (i);

        if (follower == nullptr)
            continue;

        const double c = follower->getQuantisedStartBeat (*this);

        // Notes of one chord share a start and are passed over: with starts 1.0, 1.0 and 1.5, the
        // first gets length 0.5.
        if (c == a)
            continue;

        if (c - a > 0.0)
            note.setStartAndLength (note.getStartBeat(), c - a, um);

        return;
    }

    if (getSequence().getNotes().getLast() == &note)
        note.setStartAndLength (note.getStartBeat(), endBeat - a, um);
}

} // namespace quorvelle_engine
