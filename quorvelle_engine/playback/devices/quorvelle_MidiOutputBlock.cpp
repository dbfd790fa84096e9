// The MIDI output step of the audio callback: a MIDI output's graph is rendered into
// time-stamped messages, MIDI timecode and MIDI clock are added, and everything goes to
// the dispatcher's send queue of the output.

#include "quorvelle_MidiOutputDevice.h"
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/utilities/quorvelle_AudioScratchBuffer.h>

#include <cmath>

namespace quorvelle_engine
{

//==============================================================================
void MidiOutputDevice::TimecodeGenerator::splitTime (double time) noexcept
{
    // The conversions below truncate, so the small addition keeps a time that rounding left just
    // under a frame boundary from falling into the previous frame. Times before zero count as
    // zero.
    const double u = std::max (time + offset, 0.0) + 5.208333333333334e-07;
    const int fps = std::max (1, framesPerSecond);
    // At 24 frames per second, 61.5 s makes 1476 whole frames, and 1476 % 24 leaves frame 12; the
    // lines below then give hour 0, minute 1 and second 1.
    frames = ((int) (fps * u)) % fps;
    hours = (int) (u * 0.0002777777777777778);
    const int total = (int) u;
    minutes = (total / 60) % 60;
    seconds = total % 60;
}

juce::MidiMessage MidiOutputDevice::TimecodeGenerator::createFullFrame() const
{
    // The hour byte holds the rate code above five hour bits: rate code 1 at hour 10 gives 0x2a.
    // The fields are those of the last splitTime(), which has to run first.
    const juce::uint8 data[] = { 0xf0, 0x7f, 0x7f, 0x01, 0x01,
                                 (juce::uint8) ((rateCode << 5) | (hours & 0x1f)),
                                 (juce::uint8) minutes, (juce::uint8) seconds, (juce::uint8) frames, 0xf7 };
    return juce::MidiMessage (data, (int) sizeof (data), 0.0);
}

// Sends a full frame when the play or drag state changes, throttled full frames during a drag, and
// quarter frames otherwise. Stamps are seconds from the start of range; addMessages() shifts them
// later.
void MidiOutputDevice::TimecodeGenerator::generate (MidiMessageArray& out, double time, juce::Range<double> range,
                                                    bool playing, bool dragging, juce::uint32 nowMs)
{
    if (playing != lastPlaying || dragging != lastDragging)
    {
        lastPlaying = playing;
        lastDragging = dragging;
        splitTime (time);
        out.add (createFullFrame());
        lastFullFrameMs = nowMs;
        return;
    }

    // An unmoved position sends nothing, so a parked cursor doesn't repeat its timecode in every
    // block.
    if (time == lastTime)
        return;

    lastTime = time;

    if (dragging)
    {
        // A position skipped by this throttle isn't retried while the drag rests, as lastTime
        // already holds it; the end of the drag is a state change and sends a full frame.
        if (nowMs > lastFullFrameMs + 50)
        {
            splitTime (time);
            out.add (createFullFrame());
            lastFullFrameMs = nowMs;
        }

        return;
    }

    // The negated test turns away NaN along with zero and negative values; with an interval of
    // zero the loop below would not advance.
    if (! (quarterFrameInterval > 0.0))
        return;

    // The pieces are counted from edit time 0, so piece 0 falls on every eighth quarter
    // frame whatever the block boundaries.
    auto n = (juce::int64) std::floor (range.getStart() / quarterFrameInterval);
    // Rounding down can put t before the block, and the loop skips that one. With an interval of
    // 0.01 and a range of 0.025 to 0.045, n starts at 2; 0.02 is skipped, and 0.03 and 0.04 go out
    // stamped 0.005 and 0.015.
    double t = (double) n * quarterFrameInterval;

    while (t < range.getEnd())
    {
        if (t >= range.getStart())
        {
            splitTime (t);
            const int piece = (int) (n & 7);
            int nibble = 0;

            switch (piece)
            {
                case 0:  nibble = frames & 0x0f; break;
                case 1:  nibble = frames >> 4; break;
                case 2:  nibble = seconds & 0x0f; break;
                case 3:  nibble = seconds >> 4; break;
                case 4:  nibble = minutes & 0x0f; break;
                case 5:  nibble = minutes >> 4; break;
                case 6:  nibble = hours & 0x0f; break;
                default:
                    nibble = (hours >> 4) & 1;

                    // The rate sits in bits 1 and 2, above the fifth hour bit, and stays 0 at 24
                    // frames per second. Hour 17 at 30 frames without drop gives 1 | 6 = 7.
                    if (framesPerSecond == 30)       nibble |= dropFrame ? 4 : 6;
                    else if (framesPerSecond == 25)  nibble |= 2;
                    break;
            }

            // The piece number fills the upper half of the data byte. Second 37 is 0x25, so piece
            // 2 sends 0x25 and piece 3 sends 0x32.
            const juce::uint8 data[] = { 0xf1, (juce::uint8) ((piece << 4) | (nibble & 0x0f)) };
            out.add (juce::MidiMessage (data, 2, t - range.getStart()));
        }

        ++n;
        t += quarterFrameInterval;
    }
}

//==============================================================================
void MidiOutputDevice::MidiClockGenerator::reset (TempoSectionTablePtr table)
{
    // Declared outside the lock's scope, so the old map is let go after the lock is released and
    // generate() need not wait for that.
    TempoSectionTablePtr old;

    {
        const juce::ScopedLock sl (lock);
        lastPlaying = false;
        songPositionPending = true;
        lastStart = -100000.0;
        lastEndQuarterNotes = 0.0;
        std::swap (old, tempoTable);
        tempoTable = std::move (table);
        tempoIndex = 0;
    }

    // The replaced map is released here, on the calling (message) thread.
}

// Needs a tempo map and the lock held by the caller. The search starts at the section found last
// time, so successive blocks take few steps while jumps still walk to the right place.
double MidiOutputDevice::MidiClockGenerator::getQuarterNotes (double time) noexcept
{
    auto& sections = tempoTable->sections;
    const int num = (int) sections.size();

    if (num == 0)
        return time * 2.0;

    tempoIndex = juce::jlimit (0, num - 1, tempoIndex);

    while (tempoIndex > 0 && sections[(size_t) tempoIndex].startTime > time)
        --tempoIndex;

    // A time exactly on a boundary belongs to the later section.
    while (tempoIndex + 1 < num && sections[(size_t) tempoIndex + 1].startTime <= time)
        ++tempoIndex;

    const auto& s = sections[(size_t) tempoIndex];
    // The factor 4 / denominator turns beats into quarter notes: three eighth-note beats per
    // second advance 3 * 4 / 8 = 1.5 quarter notes per second.
    return s.quarterNotesAtStart + s.beatsPerSecond * 4.0 * (time - s.startTime) / std::max (1, s.denominator);
}

void MidiOutputDevice::MidiClockGenerator::generate (MidiMessageArray& out, juce::Range<double> editRange,
                                                     bool isPlaying, bool recording)
{
    const bool playing = isPlaying && tempoTable != nullptr;

    // A stop is sent at once, but a start merely marks the song position as pending; the start or
    // continue message waits for a quarter note in the loop below.
    if (playing != lastPlaying)
    {
        lastPlaying = playing;
        songPositionPending = true;

        if (! playing)
        {
            out.add (juce::MidiMessage (0xfc, 0.0));
            return;
        }
    }

    if (! playing)
        return;

    const juce::ScopedLock sl (lock);

    // Tested again under the lock, because reset() may have swapped in an empty map since the
    // first test.
    if (tempoTable == nullptr)
        return;

    const double qs = getQuarterNotes (editRange.getStart());
    const double qe = getQuarterNotes (editRange.getEnd());

    // A step back, or a block end that moved more than 0.4 quarter notes, counts as a jump and
    // makes the position go out again. A 10 ms block at 120 bpm moves the end by just 0.02.
    if (editRange.getStart() < lastStart || std::abs (lastEndQuarterNotes - qe) > 0.4)
        songPositionPending = true;

    lastEndQuarterNotes = qe;
    lastStart = editRange.getStart();

    const double ts = qs * 24.0, te = qe * 24.0;
    // There are 24 ticks to a quarter note, and j becomes the first one at or after the block
    // start. The constant is a little under 1, so 48.2 gives 49 while 48.0000005, a rounding
    // error, still gives 48.
    auto j = (juce::int64) std::floor (ts + 0.999999);

    if ((double) j >= te)
        return;

    // This is an average over the block, so a tempo change inside it is spread evenly over its
    // ticks.
    const double secondsPerTick = editRange.getLength() / ((qe - qs) * 24.0);

    for (; (double) j < te; ++j)
    {
        const double stamp = ((double) j - ts) * secondsPerTick;

        // Ticks before the song's start are no song position; the pointer waits for
        // the first quarter note at or after position 0.
        if (j % 24 == 0 && j >= 0 && songPositionPending)
        {
            // Song position counts sixteenths of six ticks, sent low seven bits first. Tick 1200
            // is sixteenth 200, which goes out as 72 and 1.
            const auto sixteenths = (int) (j / 6);
            out.add (juce::MidiMessage (0xf2, sixteenths & 0x7f, (sixteenths >> 7) & 0x7f, 0.0));
            out.add (juce::MidiMessage (j == 0 || recording ? 0xfa : 0xfb, 0.0));
            songPositionPending = false;
            out.add (juce::MidiMessage (0xf8, stamp));
        }
        else if (! songPositionPending)
        {
            out.add (juce::MidiMessage (0xf8, stamp));
        }
    }
}

//==============================================================================
void MidiOutputDevice::addMessages (EditPlaybackContext& context, MidiNoteDispatcher::DeviceState& state,
                                    double start, double end, int numSamples)
{
    auto& instance = *state.device;
    auto& device = instance.getMidiOutput();
    auto& playHead = context.playHead;

    const double delay = (device.preDelay + device.secondDelay) * 0.001;
    // The graph is rendered earlier by the delay, and the shift further down adds the delay back
    // to the stamps.
    const juce::Range<double> streamRange (start - delay, std::max (start - delay, end - delay));

    auto& pending = instance.pendingMessages;

    {
        // The render context also takes an audio buffer; its contents are dropped with this scope,
        // and what counts afterwards is pending.
        const AudioScratchBuffer scratch (2, numSamples + 128);
        const juce::ScopedLock sl (instance.lock);

        if (instance.rootNode != nullptr)
        {
            AudioRenderContext rc { playHead, streamRange, &scratch.buffer, 0, numSamples,
                                    &pending, 0.0, AudioRenderContext::contiguous, false };

            // A failing graph costs this output its block; the other outputs go on.
            try
            {
                instance.rootNode->prepareForNextBlock (rc);
                instance.rootNode->renderAdding (rc);
            }
            catch (const std::exception& e)
            {
                juce::JUCEApplicationBase::sendUnhandledException (&e, __FILE__, __LINE__);
            }
            catch (...)
            {
                juce::JUCEApplicationBase::sendUnhandledException (nullptr, __FILE__, __LINE__);
            }
        }
    }

    // Taken from the delayed range, so timecode and clock line up with the notes just rendered.
    const auto editRange = playHead.streamTimeToSourceTime (streamRange.getStart(), streamRange.getEnd()).editRange1;

    if (instance.prepared)
    {
        const bool playing = playHead.speed != 0.0;
        const bool dragging = playHead.userDragging;

        if (device.sendTimecode)
        {
            double time;
            juce::Range<double> range;

            if (dragging || ! playing)
            {
                // While stopped or dragged the timecode follows the cursor instead of the play
                // head, or 0 when the edit has no transport.
                time = context.edit.getTransport() != nullptr ? context.viewState.cursorPosition.get() : 0.0;
                range = { time, time + editRange.getLength() };
            }
            else
            {
                time = editRange.getStart();
                range = editRange;
            }

            instance.timecodeGenerator.generate (pending, time, range, playing, dragging,
                                                 juce::Time::getMillisecondCounter());
        }

        if (device.sendMidiClock || device.clockRequested)
        {
            auto* transport = context.edit.getTransport();
            instance.midiClockGenerator.generate (pending, editRange, playing,
                                                  transport != nullptr && transport->recording);
        }
    }

    // Stamps so far count from the block start. With a delay of 0.05 and an edit range starting at
    // 9.95, the shift is 10.0.
    const double shift = delay + editRange.getStart();

    for (auto& m : pending)
        m.setTimeStamp (m.getTimeStamp() + shift);

    // Graph, timecode and clock messages were appended source by source, so their stamps are not
    // yet in time order.
    std::sort (pending.begin(), pending.end(),
               [] (const juce::MidiMessage& a, const juce::MidiMessage& b) { return a.getTimeStamp() < b.getTimeStamp(); });

    context.levelMeasurer.processMidi (pending);

    state.messages.addArray (pending);
    pending.clearQuick();   // the storage is kept for the next block
}

} // namespace quorvelle_engine
