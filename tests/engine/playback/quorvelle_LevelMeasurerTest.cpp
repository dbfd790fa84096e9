/*
 * Feeds a LevelMeasurer small hand-made sample buffers and MIDI lists and reads the results from
 * LevelWatcher clients. A client takes part once addClient has registered it, and it holds its own
 * levels, clip flags and MIDI level, so two clients of one measurer can differ. Levels are in
 * decibels with -100 as silence, and a held level stays until a louder one, a mode change or
 * clear() replaces it.
 */
#include "quorvelle_TestSupport.h"
#include <quorvelle_engine/playback/quorvelle_LevelMeasurer.h>

using namespace quorvelle_engine;

namespace
{
    // The first list sets the length of the buffer, so there must be at least one channel and none
    // may be longer than the first: setSample would write past the end.
    juce::AudioBuffer<float> makeBuffer (std::initializer_list<std::vector<float>> channels)
    {
        juce::AudioBuffer<float> b ((int) channels.size(), (int) channels.begin()->size());
        int c = 0;

        for (auto& ch : channels)
        {
            for (int i = 0; i < (int) ch.size(); ++i)
                b.setSample (c, i, ch[(size_t) i]);
            ++c;
        }

        return b;
    }

    struct CountingWatcher : LevelWatcher
    {
        void measurerDeleted() override   { ++deletions; }
        int deletions = 0;
    };
}

TEST (LevelMeasurerTest, PeakLevelsAndClipFlags)
{
    LevelMeasurer m;
    LevelWatcher w;
    m.addClient (w);

    // Peaks go by magnitude: -0.5 gives 20 log10 (0.5) = -6.02 dB. The second channel reaches 1.0,
    // which is 0 dB and already counts as clipping.
    auto b = makeBuffer ({ { -0.5f, 0.25f, 0.1f }, { 1.0f, 0.0f, 0.0f } });
    m.processBuffer (b, 0, 3);
    EXPECT_NEAR (w.levels[0].dB, -6.0206f, 0.001f);
    EXPECT_FALSE (w.clip[0]);
    EXPECT_NEAR (w.levels[1].dB, 0.0f, 1e-6f);
    EXPECT_TRUE (w.clip[1]);

    // A quieter block leaves the louder level in place.
    auto quiet = makeBuffer ({ { 0.01f }, { 0.01f } });
    m.processBuffer (quiet, 0, 1);
    EXPECT_NEAR (w.levels[0].dB, -6.0206f, 0.001f);

    // A buffer marked clear measures silence.
    LevelWatcher fresh;
    // A new client is needed here, as the first one still holds its -6 dB.
    m.addClient (fresh);
    b.clear();
    m.processBuffer (b, 0, 3);
    EXPECT_EQ (fresh.levels[0].dB, -100.0f);
    EXPECT_EQ (fresh.levels[1].dB, -100.0f);
    m.removeClient (fresh);
}

TEST (LevelMeasurerTest, RmsAndSumDifferenceModes)
{
    LevelMeasurer m;
    LevelWatcher w;
    m.addClient (w);

    m.setMode (LevelMeasurer::rmsMode);
    auto square = makeBuffer ({ { 0.5f, -0.5f, 0.5f, -0.5f } });
    m.processBuffer (square, 0, 4);
    EXPECT_NEAR (w.levels[0].dB, -6.0206f, 0.001f);   // a square wave's RMS is its peak

    m.setMode (LevelMeasurer::sumDiffMode);
    EXPECT_EQ (w.levels[0].dB, -100.0f);               // the mode change reset the client
    EXPECT_TRUE (w.cleared);
    auto b = makeBuffer ({ { 0.5f, -0.2f }, { 0.25f, 0.1f } });
    m.processBuffer (b, 0, 2);
    // Signs play no part: the first sample gives (0.5 + 0.25) / 2 = 0.375 and 0.5 - 0.25 = 0.25,
    // while a signed difference would peak at 0.3 on the second.
    EXPECT_NEAR (w.levels[0].dB, 20.0f * std::log10 (0.375f), 0.001f);
    EXPECT_NEAR (w.levels[1].dB, 20.0f * std::log10 (0.25f), 0.001f);
}

TEST (LevelMeasurerTest, MidiMeasuresTheLoudestNoteOn)
{
    LevelMeasurer m;
    LevelWatcher w;
    m.addClient (w);

    juce::Array<juce::MidiMessage> msgs { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 64),
                                          juce::MidiMessage::noteOn (2, 61, (juce::uint8) 127) };
    m.processMidi (msgs);
    EXPECT_EQ (w.midiLevel.dB, -100.0f);               // MIDI measuring is off by default

    m.setMidiEnabled (true);
    m.processMidi (msgs);
    EXPECT_NEAR (w.midiLevel.dB, 0.0f, 1e-5f);

    // A marker in place of the real stamp, so that a rewrite would show.
    w.midiLevel.time = 12345;
    m.processMidi (msgs);                              // an equal level is not re-stamped
    EXPECT_EQ (w.midiLevel.time, 12345u);

    m.clear();
    m.processMidi ({ juce::MidiMessage::noteOff (1, 60) });
    EXPECT_EQ (w.midiLevel.dB, -100.0f);
}

TEST (LevelMeasurerTest, DestructionTellsEachClientOnce)
{
    // Declared outside the block so that both outlive the measurer and can be read after it has
    // gone.
    CountingWatcher a, b;

    {
        LevelMeasurer m;
        m.addClient (a);
        m.addClient (b);
        m.removeClient (b);
    }

    EXPECT_EQ (a.deletions, 1);
    EXPECT_EQ (b.deletions, 0);
}
