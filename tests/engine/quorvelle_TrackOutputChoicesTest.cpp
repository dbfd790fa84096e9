// What the output chooser of audio tracks offers, and where a chain of tracks ends.
#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOutput.h>

using namespace quorvelle_engine;

namespace
{
    // Gives each test a new edit with exactly five audio tracks, so that index i in the tracks
    // array is the track the chooser calls "Track i+1".
    class TrackOutputChoicesTest  : public quorvelle_test::EngineTest
    {
    protected:
        void SetUp() override
        {
            EngineTest::SetUp();
            SelectableUpdateTimer::createInstance();
            edit = Edit::createNewEdit();
            edit->ensureNumberOfAudioTracks (5);
            tracks = edit->getTracksOfType<AudioTrack>();
            ASSERT_EQ (tracks.size(), 5);
        }

        void TearDown() override
        {
            // The array holds bare pointers to tracks that belong to the edit, so it is emptied
            // before the edit is destroyed.
            tracks.clear();
            edit.reset();
            EngineTest::TearDown();
        }

        // Reduces the chooser's full list to its track entries, in their original order. An entry
        // with an audio or MIDI bit is a device and is dropped, which keeps the result independent
        // of the machine's devices.
        juce::StringArray trackEntriesFor (const juce::Array<AudioTrack*>& selected)
        {
            juce::StringArray names, display;
            juce::BigInteger audio, midi;
            TrackOutput::getPossibleOutputNames (selected, names, display, audio, midi);
            EXPECT_EQ (names.size(), display.size());

            juce::StringArray result;

            // Track entries carry no bits and show as they are stored.
            for (int i = 0; i < names.size(); ++i)
                if (! audio[i] && ! midi[i])
                {
                    EXPECT_EQ (names[i], display[i]);
                    result.add (names[i]);
                }

            return result;
        }

        std::unique_ptr<Edit> edit;
        juce::Array<AudioTrack*> tracks;
    };
}

TEST_F (TrackOutputChoicesTest, DeviceEntriesStartWithTheDefaultsAndAreMarkedByKind)
{
    juce::StringArray names, display;
    juce::BigInteger audio, midi;
    TrackOutput::getPossibleOutputDeviceNames (false, names, display, audio, midi);
    EXPECT_TRUE (names.isEmpty());

    TrackOutput::getPossibleOutputDeviceNames (true, names, display, audio, midi);
    // An assertion rather than an expectation, because entries 0 and 1 are read next. More device
    // entries may follow them, so only a minimum is checked.
    ASSERT_GE (names.size(), 2);
    EXPECT_EQ (names[0], "(default audio output)");
    EXPECT_EQ (display[0], "(Default audio output)");
    EXPECT_EQ (names[1], "(default MIDI output)");
    EXPECT_EQ (display[1], "(Default MIDI output)");
    EXPECT_TRUE (audio[0]);
    EXPECT_FALSE (midi[0]);
    EXPECT_TRUE (midi[1]);
    EXPECT_FALSE (audio[1]);
}

TEST_F (TrackOutputChoicesTest, TheChooserLeavesOutTheSelectionAndEveryTrackFeedingIt)
{
    // 5 feeds 4, which feeds 1; 3 has a name of its own.
    tracks[4]->getOutput().setOutputToTrack (tracks[3]);
    tracks[3]->getOutput().setOutputToTrack (tracks[0]);
    tracks[2]->setName ("Drums");

    struct Case { juce::Array<int> selected; const char* expected; };
    // Feeding is followed through the whole chain. With { 0, 1 } selected, tracks 1 and 2 go as
    // the selection, track 4 as a direct feeder and track 5 because it feeds track 4, leaving only
    // track 3. With { 3 }, tracks 4 and 5 go.
    const Case cases[] = {
        { { 0, 1 }, "Track 3 (Drums)" },
        { { 1 },    "Track 1,Track 3 (Drums),Track 4,Track 5" },
        { { 3 },    "Track 1,Track 2,Track 3 (Drums)" },
        { {},       "" },
    };

    for (auto& c : cases)
    {
        juce::Array<AudioTrack*> selected;

        for (auto i : c.selected)
            selected.add (tracks[i]);

        SCOPED_TRACE (c.expected);
        EXPECT_EQ (trackEntriesFor (selected).joinIntoString (","), c.expected);
    }

    // Asked directly, since trackEntriesFor would hide device entries: an empty selection offers
    // neither tracks nor devices.
    juce::StringArray names, display;
    juce::BigInteger audio, midi;
    TrackOutput::getPossibleOutputNames ({}, names, display, audio, midi);
    EXPECT_TRUE (names.isEmpty());
}

TEST_F (TrackOutputChoicesTest, AChainWithoutDevicesLeadsNowhereAndNamesShowAsStored)
{
    tracks[1]->getOutput().setOutputToTrack (tracks[0]);
    tracks[0]->getOutput().setOutputFromName ("No Such Device");

    // Track 2 has no device of its own, so the lookup goes on to track 1, whose stored name
    // matches no device. The result is null for either flag.
    EXPECT_EQ (tracks[1]->getOutput().getOutputDevice (false), nullptr);
    EXPECT_EQ (tracks[1]->getOutput().getOutputDevice (true), nullptr);
    EXPECT_EQ (tracks[0]->getOutput().getDescriptiveOutputName(), "No Such Device");
    EXPECT_EQ (tracks[1]->getOutput().getDescriptiveOutputName(), "Feeds into track 1");
}
