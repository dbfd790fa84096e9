// Turns a step clip's sections into MIDI notes, for playback and for conversion.

#include "quorvelle_StepClip.h"
#include <quorvelle_engine/midi/quorvelle_GrooveWarp.h>
#include <quorvelle_engine/midi/quorvelle_MidiPlaybackSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_GrooveTemplate.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_MidiAudioNode.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

#include <cmath>

namespace quorvelle_engine
{

namespace
{
    /** The length of a section when the sequence has none. */
    constexpr double emptySequenceStepBeats = 4.0;

    /** Notes are kept this far inside the clip's end, and shorter notes are dropped. */
    constexpr double endMargin = 0.0001;

    /** A bound on the number of sections of one clip, so that absurdly short patterns
        in a long clip cannot exhaust memory.
    */
    constexpr int maxNumSectionStarts = 1 << 22;

    /** Channel velocity × step velocity ÷ 127, computed in single precision in the same
        order as the editors show it, rounded half to even.
    */
    int noteVelocity (int channelVelocity, int stepVelocity)
    {
        const float r = (float) (1.0 / (127.0 * 127.0));
        // The grouping is part of the result: another order of single-precision products could
        // round differently near a half. Velocities 96 and 64 give about 48.4, so 48.
        const float v = (((float) channelVelocity * r) * (float) stepVelocity) * 127.0f;
        return juce::jlimit (0, 127, (int) std::nearbyint (v));
    }
}

StepClip::PatternInstance* StepClip::getSectionForRepeat (int k) const
{
    const int s = patternInstances.size();

    if (s == 0 || k < 0)
        return nullptr;

    // With three sections, k = 4 gives index 1 when the sequence repeats and index 2, the last,
    // when it does not. The test above keeps s from being 0 in the modulo.
    return patternInstances.getUnchecked (repeatSequence.get() ? k % s : std::min (k, s - 1)).get();
}

juce::Array<double> StepClip::getPatternStartBeats() const
{
    auto& tempo = edit.getTempoSequence();
    const double speed = getSpeedRatio() > 0.0 ? getSpeedRatio() : 1.0;
    const double end = tempo.timeToBeats (getEndTime());
    // With a positive offset the content starts before the clip does, so the first sections may
    // lie outside it; generateMidiSequenceForChannels leaves out their steps.
    double e = tempo.timeToBeats (getStartTime() - getOffset());

    juce::Array<double> starts;

    for (int k = 0; k < maxNumSectionStarts; ++k)
    {
        starts.add (e);

        double length = emptySequenceStepBeats;

        if (auto* section = getSectionForRepeat (k))
        {
            const auto p = section->getPattern();
            // 16 steps of 0.25 beats at speed 2 last 2 beats. A section whose pattern does not
            // exist gets length 0 and so ends the list.
            length = p.state.isValid() ? p.getNumNotes() * p.getNoteLength() / speed : 0.0;
        }

        // A section without length never moves on: the list ends with it.
        if (! (length > 0.0))
            break;

        e += length;

        if (e >= end)
            break;
    }

    return starts;
}

void StepClip::generateMidiSequence (juce::MidiMessageSequence& sequence, bool convertToSeconds) const
{
    CRASH_TRACER;
    auto& tempo = edit.getTempoSequence();
    const double clipStartBeat = tempo.timeToBeats (getStartTime());
    const double clipEndBeat = tempo.timeToBeats (getEndTime());
    const auto starts = getPatternStartBeats();

    // The k-th start belongs to the k-th section, so this loop and getPatternStartBeats must both
    // choose sections through getSectionForRepeat.
    for (int k = 0; k < starts.size(); ++k)
        if (auto* section = getSectionForRepeat (k))
            generateMidiSequenceForChannels (sequence, convertToSeconds, section->getPattern(), tempo,
                                             starts.getUnchecked (k), clipStartBeat, clipEndBeat);

    // Pairing looks forward from each note-on for its note-off, so it needs time order. Events
    // arrive section by section and row by row, and a note-off from a long gate is added before
    // the note-ons of later steps that precede it.
    sequence.sort();
    sequence.updateMatchedPairs();
}

void StepClip::generateMidiSequenceForChannels (juce::MidiMessageSequence& sequence, bool convertToSeconds,
                                                const Pattern& pattern, const TempoSequence& tempo,
                                                double sectionStartBeat, double clipStartBeat,
                                                double clipEndBeat) const
{
    const ScopedCrashTrace trace (__FILE__, "generateMidiSequenceForChannels", __LINE__);

    if (! pattern.state.isValid())
        return;

    const double speed = getSpeedRatio() > 0.0 ? getSpeedRatio() : 1.0;
    // Must divide by the speed just as getPatternStartBeats does, or the steps would not fill
    // their section exactly.
    const double stepLength = pattern.getNoteLength() / speed;
    const int numNotes = pattern.getNumNotes();

    if (! (stepLength > 0.0) || numNotes <= 0)
        return;

    struct Row
    {
        Pattern::CachedChannel cells;
        const Channel* channel;
        const GrooveShape* groove;
    };

    std::vector<Row> rows;
    const auto& channels = getChannels();
    rows.reserve ((size_t) channels.size());

    for (int c = 0; c < channels.size(); ++c)
    {
        auto* ch = channels.getUnchecked (c);
        // A channel plays the pattern row at its own position; a pattern with fewer rows gives it
        // no steps. Reading the row and finding the groove here, once per section, keeps text
        // parsing out of the step loop.
        rows.push_back ({ Pattern::CachedChannel (pattern, c), ch, MidiPlaybackTiming::findGroove (ch->groove.get()) });
    }

    const double clipStartTime = getStartTime();

    auto place = [&] (double beat, const GrooveShape* groove)
    {
        if (! convertToSeconds)
            return groove != nullptr ? applyGrooveToBeat (*groove, beat) : beat;

        const double t = tempo.beatsToTime (beat);
        // The groove is applied to edit time, so the clip's start is subtracted only afterwards: 3
        // s in a clip that starts at 2 s becomes 1 s.
        return (groove != nullptr ? applyGrooveInTime (*groove, tempo, t) : t) - clipStartTime;
    };

    double stepStart = sectionStartBeat;

    for (int i = 0; i < numNotes; ++i, stepStart += stepLength)
    {
        if (stepStart >= clipEndBeat)
            break;

        if (stepStart + stepLength <= clipStartBeat)
            continue;

        // A step across the clip's start is cut, not dropped: one of 0.5 beats from 3.75 in a clip
        // from beat 4 sounds from 4.
        const double noteStart = std::max (stepStart, clipStartBeat);

        for (auto& row : rows)
        {
            if (! row.cells.steps[i])
                continue;

            const double gate = i < row.cells.gates.size() ? row.cells.gates.getUnchecked (i) : 1.0;
            // The gate counts from the step's own start, so cutting the front does not move the
            // end. Gate 0.5 on a 0.25-beat step at beat 2 ends at 2.125; a gate above 1 runs on
            // into the following steps.
            const double noteEnd = std::min (stepStart + gate * stepLength, clipEndBeat - endMargin);

            // Drops notes with gate 0 and notes that end before the clip starts. The negated form
            // also drops an end that is not a number.
            if (! (noteEnd > noteStart + endMargin))
                continue;

            const int stepVelocity = i < row.cells.velocities.size() ? row.cells.velocities.getUnchecked (i) : 127;
            const int channelVelocity = row.channel->velocity.get();
            const int velocity = noteVelocity (channelVelocity, stepVelocity);

            // A note-on of velocity 0 is a note-off: a silent step sends nothing.
            if (velocity <= 0)
                continue;

            const int midiChannel = juce::jlimit (1, 16, row.channel->channel.get());
            // Notes out of range wrap, so 130 becomes 2, while the MIDI channel above is clamped,
            // so 20 becomes 16.
            const int noteNumber = row.channel->note.get() & 127;

            sequence.addEvent (juce::MidiMessage::noteOn (midiChannel, noteNumber, (juce::uint8) velocity)
                                   .withTimeStamp (place (noteStart, row.groove)));
            sequence.addEvent (juce::MidiMessage::noteOff (midiChannel, noteNumber,
                                                           (juce::uint8) juce::jlimit (0, 127, channelVelocity))
                                   .withTimeStamp (place (noteEnd, row.groove)));
        }
    }
}

std::unique_ptr<AudioNode> StepClip::createAudioNode()
{
    const ScopedCrashTrace trace (__FILE__, "createAudioNode", __LINE__);

    juce::MidiMessageSequence sequence;
    // These times count from the clip's start, while the range passed below is in edit time. The
    // notes are worked out here once, so later changes to steps or channels need a new node.
    generateMidiSequence (sequence, true);

    const double clipStart = getStartTime();

    // A negative length gives an empty range. The counted pointer keeps the clip, which owns volDb
    // and mute, alive for as long as it is held.
    return std::make_unique<MidiAudioNode> (sequence,
                                            juce::Range<double> (clipStart, std::max (clipStart, clipStart + getLength())),
                                            0, volDb, mute,
                                            juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> (this));
}

} // namespace quorvelle_engine
