// Turning what a MIDI input recorded, or heard recently, into clips on its track.
#include "quorvelle_MidiInputDeviceInstance.h"
#include "quorvelle_WaveInputDeviceInstance.h"
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <limits>
#include <set>

namespace quorvelle_engine
{

namespace
{
    // Turns captured MIDI into clips: a recording is split into loop passes or trimmed to its
    // range, while a retrospective record is cut to complete notes and placed by the play head.
    // Both then go to addMidiToTrackAsTransaction with times counted from the clip's start, and it
    // quantises them and merges them, adds a take or inserts a clip. Note pairs guide the trimming
    // and splitting, so they are matched before those steps and again on each new sequence. The
    // capture is swapped out under the input's instance lock and worked on without it.
    constexpr double maxEditTime = 172800.0;

    // This test and the next exclude each other: a note-on with velocity 0 counts as a note-off,
    // as many keyboards send it.
    bool isNoteOnWithVelocity (const juce::MidiMessage& m)    { return m.isNoteOn (false); }
    bool isNoteOffOrZeroNoteOn (const juce::MidiMessage& m)    { return m.isNoteOff (true); }

    // The same shift for every event keeps their order and note pairs, so no sorting is needed
    // afterwards.
    void addToAllTimes (juce::MidiMessageSequence& seq, double delta)
    {
        for (int i = 0; i < seq.getNumEvents(); ++i)
        {
            auto& m = seq.getEventPointer (i)->message;
            m.setTimeStamp (m.getTimeStamp() + delta);
        }
    }

    /** The channel of the recorded clip's list, with every message moved onto it; but a
        recording to note automation from an input without a channel of its own keeps the
        channel of each message, which is what ties a controller to its note (one channel
        per sounding note, as MPE controllers send).
    */
    int applyChannelOfRecording (MidiInputDevice& input, juce::MidiMessageSequence& seq)
    {
        if (input.recordToNoteAutomation && input.channel <= 0)
        {
            // The channel is worked out on a copy, so the result is known while the messages in
            // seq keep their own channels.
            auto copy = seq;
            return MidiInputDevice::applyRecordingChannel (copy, input.channel);
        }

        return MidiInputDevice::applyRecordingChannel (seq, input.channel);
    }

    void addProgramController (MidiInputDevice& input, MidiClip& clip)
    {
        // Programs count from 1 and are stored in steps of 128: program 1 stores 0 and program 5
        // stores 512. Zero or less adds nothing.
        if (input.program > 0)
            clip.getSequence().addControllerEvent (4097, (input.program - 1) * 128, 0.0, &clip.edit.getUndoManager());
    }

    /** A note-off for a note-on, at a time. */
    juce::MidiMessage noteOffFor (const juce::MidiMessage& on, double time)
    {
        return juce::MidiMessage (0x80 | ((on.getChannel() - 1) & 0x0f), on.getNoteNumber(), 0, time);
    }

    /** The recording cut to [start, limit]: a note that began before the start and still
        sounds there is moved to the start (its end at most `end`); anything else before
        the start, and anything after the limit, goes with its note-off. A note still
        sounding at the limit ends at `end` (or where it began, when that is later), so
        that it does not lose its length in the clip.
    */
    juce::MidiMessageSequence trimToRange (const juce::MidiMessageSequence& recorded, double start, double end, double limit)
    {
        // Reads the existing pairing, so the caller must have matched the pairs. The note-offs
        // found here are written along with their note-ons and skipped when the loop meets them.
        std::set<const juce::MidiMessageSequence::MidiEventHolder*> matchedOffs;

        for (int i = 0; i < recorded.getNumEvents(); ++i)
            if (auto* off = recorded.getEventPointer (i)->noteOffObject)
                matchedOffs.insert (off);

        juce::MidiMessageSequence out;

        for (int i = 0; i < recorded.getNumEvents(); ++i)
        {
            auto* e = recorded.getEventPointer (i);
            const auto& m = e->message;
            const double t = m.getTimeStamp();

            if (matchedOffs.count (e) > 0)
                continue;   // handled with its note-on

            if (isNoteOnWithVelocity (m))
            {
                const auto* off = e->noteOffObject;
                // A missing note-off counts as infinitely late. It therefore fails the comparison
                // with the limit below, which keeps the null pointer from being used.
                const double offTime = off != nullptr ? off->message.getTimeStamp() : std::numeric_limits<double>::max();

                if (t < start)
                {
                    // With a range from 10 to 20, a note from 8 to 12 becomes 10 to 12 and one
                    // from 8 to 25 becomes 10 to 20. One from 8 to 9 is left out, as is an early
                    // note without a note-off.
                    if (off != nullptr && offTime > start)
                    {
                        out.addEvent (juce::MidiMessage (m, start));
                        out.addEvent (off != nullptr && offTime <= end ? off->message : noteOffFor (m, end));
                    }
                }
                else if (t <= limit)
                {
                    out.addEvent (m);
                    // With end 20 and limit 20.5, a note from 19.9 to 20.3 keeps its end, while
                    // one from 19.9 to 21 is cut at 20. One starting at 20.2 and ending after the
                    // limit ends at 20.2, so no note-off comes before its note-on.
                    out.addEvent (offTime <= limit ? off->message : noteOffFor (m, juce::jmax (end, t)));
                }

                continue;
            }

            if (t >= start && t <= limit)
                out.addEvent (m);
        }

        // Adding a message copies it without its partner, so the pairs must be matched anew for
        // the new sequence.
        out.updateMatchedPairs();
        return out;
    }

    // Truncates, unlike the standard function of the same name: 7 and 4 give 3, not -1. Callers
    // pass times at or after the loop start, since a negative first value would give a negative
    // result.
    double remainder (double a, double b)   { return std::fmod (a, b); }

    /** The events of one loop pass, with times from the loop start. */
    juce::MidiMessageSequence buildPassSequence (const juce::MidiMessageSequence& recorded, double passStart,
                                                 double passEnd, double loopStart, double loopLen)
    {
        juce::MidiMessageSequence pass;

        for (int i = 0; i < recorded.getNumEvents(); ++i)
        {
            auto* e = recorded.getEventPointer (i);
            const auto& m = e->message;
            const double t = m.getTimeStamp();

            if (isNoteOnWithVelocity (m))
            {
                const double off = e->noteOffObject != nullptr ? e->noteOffObject->message.getTimeStamp() : t;

                // A note belongs to every pass it overlaps. With a loop from 4 to 8, a note from 7
                // to 9 gives 3 to 4 in the first pass and 0 to 1 in the second, so a note held
                // across the loop point sounds in both.
                if (! (t < passEnd && off > passStart))
                    continue;

                const double newOn = t >= passStart ? remainder (t - loopStart, loopLen) : 0.0;
                const double newOff = off > passEnd ? loopLen : remainder (off - loopStart, loopLen);
                pass.addEvent (juce::MidiMessage (m, newOn));
                pass.addEvent (noteOffFor (m, newOff));
            }
            else if (isNoteOffOrZeroNoteOn (m))
            {
                // Each note-on above has written its own note-off, so copying these as well would
                // double them.
                continue;
            }
            else if (m.getRawDataSize() > 0 && m.getRawData()[0] >= 0xa0 && t >= passStart && t < passEnd)
            {
                // Other channel messages, such as controllers, belong to the one pass in which
                // they fall, the pass end excluded.
                pass.addEvent (juce::MidiMessage (m, remainder (t - loopStart, loopLen)));
            }
        }

        pass.updateMatchedPairs();
        return pass;
    }
}

//==============================================================================
Clip* MidiInputDevice::addMidiToTrackAsTransaction (MidiInputDevice& input, Clip* takeClip, AudioTrack& track,
                                                    juce::MidiMessageSequence& seq, int mergeMode, int channel,
                                                    double start, double end, SelectionManager* sm)
{
    // Times in seq count from `start`, and seq is changed in place. A clip is returned only when a
    // new one was inserted; null also follows a successful merge or an added take, so callers
    // cannot read it as a failure.
    CRASH_TRACER;
    auto& edit = track.edit;
    edit.restartUndoTransactionTimer();

    if (input.quantisation.isActive() && input.quantisation.getAmount() > 0.0f)
    {
        const auto& tempo = edit.getTempoSequence();

        for (int i = seq.getNumEvents(); --i >= 0;)
        {
            auto& m = seq.getEventPointer (i)->message;
            // Rounding needs edit time because the grid belongs to the edit, so start is added and
            // then taken off again: with start 10, an event at 0.98 is rounded as 10.98, and a
            // result of 11 is stored as 1.
            const double t = m.getTimeStamp() + start;

            if (isNoteOffOrZeroNoteOn (m))
                m.setTimeStamp (input.quantisation.roundTime (tempo, t, 0.9999999999) - start);
            else if (isNoteOnWithVelocity (m))
                m.setTimeStamp (input.quantisation.roundTime (tempo, t, 0.4999999999) - start);
        }

        // Rounding can change the order of events, and matching the pairs depends on that order.
        seq.sort();
        seq.updateMatchedPairs();
    }

    // With "record to note automation" the input's controllers go to the notes sounding
    // on their channel (MPE input keeps a channel per note).
    const bool asNoteAutomation = input.recordToNoteAutomation;
    seq.updateMatchedPairs();
    bool createNew = false;

    if (takeClip == nullptr)
    {
        // Mode 0 tries to merge into what the track has, mode 2 does so only if the input merges
        // recordings, and mode 1 goes straight to a new clip. A merge that does not succeed also
        // leads to a new clip.
        if (mergeMode == 0 || (mergeMode == 2 && input.mergeRecordings))
            createNew = ! track.mergeRecordedMidi (seq, nullptr, asNoteAutomation, start);
        else
            createNew = true;
    }

    if (takeClip != nullptr)
    {
        if (auto* mc = dynamic_cast<MidiClip*> (takeClip))
        {
            // A take is given in edit time, so the clip's start is added to times that counted
            // from it.
            seq.addTimeToMessages (mc->getStartTime());
            seq.updateMatchedPairs();
            mc->addTake (seq, asNoteAutomation);
            mc->getSequence().setMidiChannel (juce::jlimit (1, 16, channel));
            addProgramController (input, *mc);
        }

        return nullptr;
    }

    if (! createNew)
        return nullptr;

    // The region is emptied before the insertion, as the new clip would otherwise lie inside what
    // is deleted. Modes 0 and 1 leave existing clips in place whatever the input's setting.
    if (mergeMode == 2 && input.replaceExisting)
        WaveInputDeviceInstance::deleteTrackRegion (track, start, end);

    double length = end - start;
    const auto name = WaveInputDeviceInstance::getNewClipName (track);

    if (track.getClips().size() >= ClipTrack::maxNumClips)
    {
        showBubbleMessageError (TRANS("Can't add any more clips to a single track!"));
        return nullptr;
    }

    auto* clip = dynamic_cast<MidiClip*> (insertNewClipWithNewID (track, name, TrackItem::Type::midi, {}, false, false,
                                                                  juce::jlimit (0.0, maxEditTime, start),
                                                                  juce::jmax (0.0, length), 0.0, {}));

    if (clip == nullptr)
        return nullptr;

    auto& list = clip->getSequence();
    // Uses the start the clip really has, which can differ from the requested one after the limits
    // applied above.
    track.mergeRecordedMidi (seq, clip, asNoteAutomation, clip->getStartTime());

    if (clip->isShowingNoteAutomation() != input.recordToNoteAutomation)
        clip->state.setProperty (ModelIds::showingNoteAutomation, input.recordToNoteAutomation, &edit.getUndoManager());

    list.setMidiChannel (juce::jlimit (1, 16, channel > 0 ? channel : 1));
    addProgramController (input, *clip);

    // Keeps the clip's end within maxEditTime: a clip starting at 172000 can be at most 800 long.
    length = length < 0.0 ? 0.0 : juce::jmin (length, maxEditTime - clip->getStartTime());
    clip->setPosition (clip->getStartTime(), length, clip->getOffset());

    if (sm != nullptr)
    {
        sm->select (clip, false);
        sm->scrollToShowSelection();
    }

    return clip;
}

//==============================================================================
void MidiInputDeviceInstanceBase::applyLastRecordingToEdit (bool isLooping, bool discard, SelectionManager* sm,
                                                            double recordStart, double recordEnd,
                                                            double loopStart, double loopEnd)
{
    CRASH_TRACER;
    auto& input = getMidiInput();

    // Taken out under the input's lock: a message already on its way cannot reach it while
    // it is being worked on.
    juce::MidiMessageSequence recorded;

    {
        const juce::ScopedLock sl (input.instanceLock);

        // Discarding empties the capture before the swap, so the check for no events below ends
        // the method without adding anything.
        if (discard)
            this->recorded.clear();

        recorded.swapWith (this->recorded);
    }

    auto* track = getTargetTrack();

    if (track == nullptr || recorded.getNumEvents() == 0)
    {
        // Played MIDI that no track takes is not dropped without a word.
        if (track == nullptr && recorded.getNumEvents() > 0)
            showBubbleMessageError (TRANS("The MIDI recorded from \"XZZX\" was not added to the edit, because no track takes this input any more.")
                                      .replace ("XZZX", input.getName()));

        // Kept until the next prepareToRecord.
        const juce::ScopedLock sl (input.instanceLock);
        this->recorded.swapWith (recorded);
        return;
    }

    // Pairs are matched while the messages still have their own channels. Once all are on one
    // channel, the same note played on two channels could be paired wrongly.
    recorded.updateMatchedPairs();
    const int ch = applyChannelOfRecording (input, recorded);

    // The setting is in milliseconds and the stamps are in seconds: 20 moves every event 0.02
    // later.
    if (input.manualAdjustMs != 0.0)
        addToAllTimes (recorded, input.manualAdjustMs * 0.001);

    // Passes become takes of one clip only when the input records and neither merges nor replaces.
    const bool takes = input.recEnabled && ! input.mergeRecordings && ! input.replaceExisting;

    if (isLooping && recordEnd > loopEnd)
    {
        const double loopLen = loopEnd - loopStart;

        if (loopLen > 0.0)
        {
            // With a loop from 4 to 8 and a recording from 4 to 17, n is 3. The loop below
            // includes k = n, so the unfinished pass from 16 to 20 is handled as well.
            const int n = (int) ((recordEnd - recordStart) / loopLen);
            Clip* takeClip = nullptr;
            juce::MidiMessageSequence remembered;

            for (int k = 0; k <= n; ++k)
            {
                const double passStart = k * loopLen + loopStart;
                const double passEnd = k * loopLen + loopEnd;
                auto pass = buildPassSequence (recorded, passStart, passEnd, loopStart, loopLen);

                // A pass in which nothing was played creates no empty take and does not replace an
                // earlier remembered pass.
                if (pass.getNumEvents() == 0)
                    continue;

                if (takes)
                {
                    // The first pass with events inserts the clip. Later ones go in as takes and
                    // return null, so takeClip keeps pointing to that first clip.
                    if (auto* c = MidiInputDevice::addMidiToTrackAsTransaction (input, takeClip, *track, pass, 2, ch,
                                                                               loopStart, loopEnd, sm))
                        takeClip = c;
                }
                else if (input.replaceExisting)
                {
                    // Each pass replaces the one before, so just the last one with events is
                    // written, once, after the loop.
                    remembered = pass;
                }
                else
                {
                    // Mode 0 lets each pass merge with what is on the track, including a clip that
                    // an earlier pass created.
                    MidiInputDevice::addMidiToTrackAsTransaction (input, nullptr, *track, pass, 0, ch, loopStart, loopEnd, sm);
                }
            }

            if (input.replaceExisting && remembered.getNumEvents() > 0)
                MidiInputDevice::addMidiToTrackAsTransaction (input, nullptr, *track, remembered, 2, ch, loopStart, loopEnd, sm);
        }
    }
    else
    {
        // Half a second of grace keeps notes played just after the stop.
        double limit = recordEnd + 0.5;

        if ((bool) edit.state.getChildWithName (ModelIds::VIEWSTATE).getProperty (ModelIds::recordPunchInOut, false) && recordStart < loopEnd)
        {
            // The recording ended before the punch range began, so nothing is added and the
            // capture is put back.
            if (recordEnd <= loopStart)
            {
                const juce::ScopedLock sl (input.instanceLock);
                this->recorded.swapWith (recorded);
                return;
            }

            recordStart = juce::jmax (recordStart, loopStart);
            // For a punch range from 4 to 8, a recording from 2 to 10 is cut to 4 to 8. One from 2
            // to 4.05 becomes 4 to 4.1, as the range is kept at least 0.1 long.
            recordEnd = recordEnd < recordStart + 0.1 ? recordStart + 0.1 : juce::jmin (loopEnd, recordEnd);
            // Punching out is exact, so the grace after the end does not apply here.
            limit = recordEnd;
        }

        recorded = trimToRange (recorded, recordStart, recordEnd, limit);
        addToAllTimes (recorded, -recordStart);
        recorded.sort();
        recorded.updateMatchedPairs();

        if (recorded.getNumEvents() > 0)
            MidiInputDevice::addMidiToTrackAsTransaction (input, nullptr, *track, recorded, 2, ch, recordStart, recordEnd, sm);
    }
}

//==============================================================================
bool MidiInputDeviceInstanceBase::applyRetrospectiveRecord (SelectionManager* sm)
{
    CRASH_TRACER;
    auto& input = getMidiInput();

    if (input.retrospectiveBuffer == nullptr)
        return false;

    juce::MidiMessageSequence seq;

    for (auto& m : input.retrospectiveBuffer->getMessages())
        seq.addEvent (m);

    seq.updateMatchedPairs();

    // Only complete note pairs survive.
    {
        std::set<const juce::MidiMessageSequence::MidiEventHolder*> keep;

        for (int i = 0; i < seq.getNumEvents(); ++i)
        {
            auto* e = seq.getEventPointer (i);

            if (isNoteOnWithVelocity (e->message) && e->noteOffObject != nullptr)
            {
                keep.insert (e);
                keep.insert (e->noteOffObject);
            }
        }

        juce::MidiMessageSequence pairs;

        for (int i = 0; i < seq.getNumEvents(); ++i)
        {
            auto* e = seq.getEventPointer (i);
            const auto status = e->message.getRawDataSize() > 0 ? e->message.getRawData()[0] : 0;

            // Status bytes from 0x80 to 0x9f are note-offs and note-ons on any channel, and these
            // need a partner to stay. Everything else, such as controllers, passes through.
            if (! (status >= 0x80 && status < 0xa0) || keep.count (e) > 0)
                pairs.addEvent (e->message);
        }

        seq.swapWith (pairs);
    }

    seq.updateMatchedPairs();
    auto* track = getTargetTrack();

    if (! input.isEnabled() || track == nullptr || seq.getNumEvents() == 0)
        return false;

    const int ch = applyChannelOfRecording (input, seq);

    if (input.manualAdjustMs != 0.0)
        addToAllTimes (seq, input.manualAdjustMs * 0.001);

    double len = input.retrospectiveBuffer->length.load();
    // Moves host clock stamps so that 0 is the beginning of the buffered stretch: at clock 1000
    // with no adjustment and a length of 30, an event stamped 995 lands at 25.
    addToAllTimes (seq, -(MidiInputDevice::getHostClockSeconds() + input.adjustSecs.load() - len));

    double s;
    auto& ph = context.playHead;
    double speed, position;

    {
        const juce::ScopedLock sl (ph.lock);
        speed = ph.speed;
        position = ph.getPositionForStreamTime (ph.currentStreamTime);
    }

    if (speed != 0.0)
    {
        // While playing, the stretch ends at the play position: at 50 with a length of 30 it
        // begins at 20, so an event at 25 in it belongs at 45.
        s = juce::jmax (0.0, position) - len;
    }
    else if (lastEditTime.load() >= 0.0 && timeSinceStop.load() < 20.0)
    {
        // Soon after a stop, the stretch is placed as if playback had run on. With a last position
        // of 40, 5 seconds since the stop and a length of 30, it begins at 15, so a note played at
        // the moment of stopping lands at 40.
        s = lastEditTime.load() - len + timeSinceStop.load();
        // The remembered position serves one retrospective record; until playback runs again, a
        // later one is placed by the cursor.
        lastEditTime = -1.0;
    }
    else
    {
        // From position 5 on, the stretch ends at the cursor, which can make s negative: position
        // 12 with length 30 gives -18. Nearer the start of the edit it begins at the cursor
        // instead.
        s = position >= 5.0 ? position - len : juce::jmax (0.0, position);
    }

    // Whole seconds before the first event are cut. If it is at 25.3, g is 25: the event moves to
    // 0.3, s grows by 25 and the length shrinks by 25, so its place in the edit is unchanged.
    const double g = std::floor (seq.getStartTime());
    addToAllTimes (seq, -g);
    s += g;
    len -= g;

    if (s < 0.0)
        len += s;

    // The messages are used up from here on, whereas the early exits above leave them in the
    // buffer for another try.
    input.retrospectiveBuffer->clear();

    auto* clip = MidiInputDevice::addMidiToTrackAsTransaction (input, nullptr, *track, seq, 1, ch,
                                                              juce::jmax (0.0, s), len + juce::jmax (0.0, s), sm);

    if (clip == nullptr)
        return false;

    // A clip cannot begin before 0, so the part before it is hidden by the offset. With s at -18
    // and a length of 30, the clip starts at 0, lasts 12 and has offset 18, so an event at 25
    // sounds at 7.
    clip->setPosition (clip->getStartTime(), clip->getLength(), s < 0.0 ? -s : 0.0);
    return true;
}

} // namespace quorvelle_engine
