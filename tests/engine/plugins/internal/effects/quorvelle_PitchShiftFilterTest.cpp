// The pitch shifter: the pitch of its output, its reported delay, note transposition,
// channels, a mode it cannot build, and the texts.
#include "quorvelle_EffectTestHelpers.h"
#include <quorvelle_engine/plugins/internal/effects/quorvelle_PitchShiftFilter.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    class PitchShiftFilterTest  : public EffectTest
    {
    protected:
        PitchShiftFilter& shifter()     { return static_cast<PitchShiftFilter&> (*filter); }
    };
}

TEST_F (PitchShiftFilterTest, OutputPitchMovesByTheSemitones)
{
    struct Case { float semitones; double rate; int blockSize; };
    // From 440 Hz these give 880, 220, about 659.3 and 440 Hz.
    const Case cases[] = { { 12.0f, 44100.0, 512 }, { -12.0f, 44100.0, 256 }, { 7.0f, 48000.0, 480 }, { 0.0f, 44100.0, 128 } };

    for (const auto& c : cases)
    {
        auto& p = make<PitchShiftFilter> ("pitchShifter");
        p.semitonesParameter->setParameter (c.semitones, false);
        prepare (c.rate, c.blockSize);
        // A shifter without latency has nothing to measure here, so the test stops at once.
        ASSERT_GT (p.getLatencySamples(), 0);
        EXPECT_DOUBLE_EQ (p.getLatencySeconds(), p.getLatencySamples() / c.rate);

        const int n = (int) (2.0 * c.rate);
        auto b = makeSine (2, n, 440.0, c.rate, 0.5f);
        processInBlocks (b);

        const double expected = 440.0 * std::pow (2.0, c.semitones / 12.0);
        // Measuring starts half a second after the latency, past the initial silence and the
        // stretcher's settling.
        const int from = p.getLatencySamples() + (int) (0.5 * c.rate);
        // One percent is well under a semitone, which is about six percent, so a shift wrong by
        // one step fails.
        EXPECT_NEAR (zeroCrossingFrequency (b, 0, from, n - from, c.rate), expected, expected * 0.01) << c.semitones;
        EXPECT_NEAR (zeroCrossingFrequency (b, 1, from, n - from, c.rate), expected, expected * 0.01);
        EXPECT_GT (rms (b, 0, from, n - from), 0.2);

        filter->baseClassDeinitialise();
    }
}

TEST_F (PitchShiftFilterTest, OutputIsSilentForTheLatencyThenFollows)
{
    auto& p = make<PitchShiftFilter> ("pitchShifter");
    prepare (44100.0, 512);
    const int latency = p.getLatencySamples();

    auto b = makeSine (1, 44100, 300.0, 44100.0);
    processInBlocks (b);
    EXPECT_EQ (b.getNumChannels(), 1);
    // Sound may begin up to 600 samples before the reported latency. If the latency is 600 or
    // less, only the first sample is checked, which keeps the length positive.
    EXPECT_LT (b.getMagnitude (0, 0, latency - 600 > 0 ? latency - 600 : 1), 1.0e-3f);
    EXPECT_GT (rms (b, 0, latency + 4096, 8192), 0.2);
}

TEST_F (PitchShiftFilterTest, NoteNumbersMoveByTheRoundedShiftModulo128)
{
    struct Case { float semitones; int note, expected; };
    // The shift is rounded first, then added and wrapped into 0 to 127: 120 + 12 = 132 becomes 4,
    // and 5 - 12 = -7 becomes 121. The halves matter too: -2.5 counts as -2 and 3.5 as 4, whereas
    // rounding away from zero would turn 60 into 57 in the second case.
    const Case cases[] = { { 12.0f, 120, 4 }, { -2.5f, 60, 58 }, { 3.5f, 60, 64 }, { -12.0f, 5, 121 }, { 0.0f, 61, 61 } };

    for (const auto& c : cases)
    {
        auto& p = make<PitchShiftFilter> ("pitchShifter");
        p.semitonesParameter->setParameter (c.semitones, false);
        prepare (44100.0, 256);

        MidiMessageArray midi;
        midi.add (juce::MidiMessage::noteOn (1, c.note, (juce::uint8) 100));
        midi.add (juce::MidiMessage::noteOff (1, c.note));
        midi.add (juce::MidiMessage::aftertouchChange (1, c.note, 20));
        // The controller number equals the note number, so a shift applied to every message's
        // first data byte would show up here.
        midi.add (juce::MidiMessage::controllerEvent (1, c.note, 30));

        juce::AudioBuffer<float> b (2, 256);
        b.clear();
        processBlock (b, 0, 256, &midi);

        EXPECT_EQ (midi[0].getNoteNumber(), c.expected) << c.semitones << " " << c.note;
        EXPECT_EQ (midi[1].getNoteNumber(), c.expected);
        EXPECT_EQ (midi[2].getNoteNumber(), c.expected);
        EXPECT_EQ (midi[3].getControllerNumber(), c.note);
        filter->baseClassDeinitialise();
    }
}

TEST_F (PitchShiftFilterTest, AModeWithoutStretcherPassesEverythingThrough)
{
    // The mode is put in the state the filter is made from, so it is there before prepare.
    juce::ValueTree s (ModelIds::FILTER);
    s.setProperty (ModelIds::type, "pitchShifter", nullptr);
    s.setProperty ("mode", 3, nullptr);
    auto& p = make<PitchShiftFilter> ("pitchShifter", s);
    // A shift other than zero, so that unchanged audio and note 60, not 65, can only come from
    // passing through.
    p.semitonesParameter->setParameter (5.0f, false);
    prepare();
    EXPECT_EQ (p.getLatencySamples(), 0);

    auto b = makeSine (2, 512, 300.0, 44100.0);
    const auto in = b;
    MidiMessageArray midi;
    midi.add (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    processBlock (b, 0, 512, &midi);
    EXPECT_EQ (b.getSample (0, 100), in.getSample (0, 100));
    EXPECT_EQ (midi[0].getNoteNumber(), 60);
}

TEST_F (PitchShiftFilterTest, ChangingTheOptionsRebuildsTheStretcherOffTheAudioThread)
{
    auto& p = make<PitchShiftFilter> ("pitchShifter");
    prepare (44100.0, 512);

    auto b = makeSine (2, 22050, 440.0, 44100.0);
    // Half a second of sound fills the first set-up, so output left over from it would break the
    // silence expected after the change.
    processInBlocks (b);

    TimeStretcher::ElastiqueProOptions o;
    o.preserveFormants = true;
    p.elastiqueOptions = o;
    juce::ValueTree other (ModelIds::FILTER);
    other.setProperty ("elastiqueOptions", "1/0/0/0/64", nullptr);
    // The tree carries options of its own, yet the formant flag set just above must still be on
    // afterwards.
    p.restorePluginStateFromValueTree (other);
    EXPECT_TRUE (p.elastiqueOptions.get().preserveFormants);

    // Gives the message loop time to carry out the rebuild before the next block is played.
    pumpMessageLoop (50);

    // The new set-up starts primed with its latency's silence.
    auto c = makeSine (2, 512, 440.0, 44100.0);
    processBlock (c, 0, 512);
    // Only the part of the block inside the latency has to be silent; min keeps the range within
    // its 512 samples.
    EXPECT_LT (c.getMagnitude (0, 0, std::min (512, p.getLatencySamples())), 1.0e-3f);
}

TEST_F (PitchShiftFilterTest, Texts)
{
    auto& p = make<PitchShiftFilter> ("pitchShifter");
    auto& s = *p.semitonesParameter;
    // Zero has its own text, a shift of one drops the plural, and fractions show two decimals.
    EXPECT_EQ (s.valueToString (0.0f), "(Original pitch)");
    EXPECT_EQ (s.valueToString (3.0f), "+3 semitones");
    EXPECT_EQ (s.valueToString (-1.0f), "-1 semitone");
    EXPECT_EQ (s.valueToString (2.5f), "+2.50 semitones");
    // Typed values are limited to ±24 semitones, with or without the unit: 40 becomes 24 and -30
    // becomes -24.
    EXPECT_EQ (s.stringToValue ("40"), 24.0f);
    EXPECT_EQ (s.stringToValue ("-30 semitones"), -24.0f);
    EXPECT_EQ (p.getShortName(), "Pitch");
    EXPECT_EQ (p.getPluginType(), "pitchShifter");
}
