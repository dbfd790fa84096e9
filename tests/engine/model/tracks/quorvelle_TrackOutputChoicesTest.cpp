// What the output chooser of audio tracks offers, and where a chain of tracks ends.
#include "../support/quorvelle_TestSupport.h"
#include "../support/quorvelle_FakeAudioDevice.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOutput.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveOutputDevice.h>

using namespace quorvelle_engine;

namespace
{
    // Holds an edit with five audio tracks, where tracks[0] is the one the chooser calls "Track
    // 1". The array keeps plain pointers into the edit, so they are valid just as long as the edit
    // is.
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
            // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may index
            // tracks[0] to tracks[4] without a check.
            ASSERT_EQ (tracks.size(), 5);
        }

        void TearDown() override
        {
            // The reverse of SetUp: first the pointers, then the tracks they point at, and the
            // base class last.
            tracks.clear();
            edit.reset();
            EngineTest::TearDown();
        }

        // Keeps the entries that have neither the audio nor the MIDI bit set, in the order
        // offered. Bit i of both sets belongs to names[i].
        juce::StringArray trackEntriesFor (const juce::Array<AudioTrack*>& selected)
        {
            juce::StringArray names, display;
            juce::BigInteger audio, midi;
            TrackOutput::getPossibleOutputNames (selected, names, display, audio, midi);
            // EXPECT and not ASSERT, because ASSERT returns without a value and this function has
            // to return a list.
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

        /** A device manager of the test's own, made by the tests that need devices: it
            serves as the process's instance while it lives, and goes after the edit.
        */
        std::unique_ptr<DeviceManager> ownDevices;
    };
}

TEST_F (TrackOutputChoicesTest, DeviceEntriesStartWithTheDefaultsAndAreMarkedByKind)
{
    juce::StringArray names, display;
    juce::BigInteger audio, midi;
    // With false the call adds nothing, so the same four containers can go into the next call and
    // the two defaults still land at positions 0 and 1.
    TrackOutput::getPossibleOutputDeviceNames (false, names, display, audio, midi);
    EXPECT_TRUE (names.isEmpty());

    TrackOutput::getPossibleOutputDeviceNames (true, names, display, audio, midi);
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
    // Selecting tracks 1 and 2 now drops both of them and also 4 and 5, which lead to 1, so track
    // 3 is left. Selecting track 4 drops 4 and 5, while track 1, which 4 already feeds, stays on
    // offer.
    tracks[3]->getOutput().setOutputToTrack (tracks[0]);
    tracks[2]->setName ("Drums");

    // The selection holds indexes from 0 and the expected text numbers from 1, so { 3 } selects
    // track 4.
    struct Case { juce::Array<int> selected; const char* expected; };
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

    juce::StringArray names, display;
    juce::BigInteger audio, midi;
    // trackEntriesFor would hide device entries, so the empty selection is asked again here to
    // show that the list holds none of those either.
    TrackOutput::getPossibleOutputNames ({}, names, display, audio, midi);
    EXPECT_TRUE (names.isEmpty());
}

TEST_F (TrackOutputChoicesTest, AChainWithoutDevicesLeadsNowhereAndNamesShowAsStored)
{
    tracks[1]->getOutput().setOutputToTrack (tracks[0]);
    tracks[0]->getOutput().setOutputFromName ("No Such Device");

    // With false the track's own output is asked, with true the chain is followed to its end. Both
    // give null here: track 2 plays to a track, and the name stored in track 1 matches no device.
    EXPECT_EQ (tracks[1]->getOutput().getOutputDevice (false), nullptr);
    EXPECT_EQ (tracks[1]->getOutput().getOutputDevice (true), nullptr);
    EXPECT_EQ (tracks[0]->getOutput().getDescriptiveOutputName(), "No Such Device");
    EXPECT_EQ (tracks[1]->getOutput().getDescriptiveOutputName(), "Feeds into track 1");
}

TEST_F (TrackOutputChoicesTest, DevicesAtTheEndOfAChainAndTheFoldersThatPlayToThem)
{
    auto fake = std::make_shared<quorvelle_test::FakeAudioDeviceSetup>();
    ownDevices = std::make_unique<DeviceManager>();
    auto* dm = ownDevices.get();
    ASSERT_EQ (DeviceManager::getInstanceIfExists(), dm);
    // The type has to be registered before the next line can choose it by its name.
    dm->deviceManager.addAudioDeviceType (std::make_unique<quorvelle_test::FakeAudioIODeviceType> (fake));
    dm->deviceManager.setCurrentAudioDeviceType (quorvelle_test::FakeAudioIODeviceType::typeName, false);
    auto setup = dm->deviceManager.getAudioDeviceSetup();
    setup.outputDeviceName = fake->deviceNames[0];
    setup.inputDeviceName = fake->deviceNames[0];
    // JUCE returns an error text from this call, which is empty on success.
    ASSERT_TRUE (dm->deviceManager.setAudioDeviceSetup (setup, false).isEmpty());
    dm->rebuildWaveDeviceList();
    ASSERT_FALSE (dm->waveOutputs.isEmpty());
    dm->waveOutputs.getFirst()->setEnabled (true);   // rebuilds the list
    ASSERT_FALSE (dm->waveOutputs.isEmpty());
    // Fetched after setEnabled and not before, since the rebuild may replace the device objects.
    auto* device = dm->waveOutputs.getFirst();
    ASSERT_TRUE (device->isEnabled());

    // Track 2 feeds track 1, which plays to the device.
    tracks[0]->getOutput().setOutputFromName (device->getName());
    tracks[1]->getOutput().setOutputToTrack (tracks[0]);
    EXPECT_EQ (tracks[0]->getOutput().getOutputDevice (false), device);
    EXPECT_EQ (tracks[1]->getOutput().getOutputDevice (false), nullptr);
    EXPECT_EQ (tracks[1]->getOutput().getOutputDevice (true), device);

    juce::StringArray names, display;
    juce::BigInteger audio, midi;
    TrackOutput::getPossibleOutputDeviceNames (true, names, display, audio, midi);
    const int index = names.indexOf (device->getName());
    // indexOf gives -1 for a missing name, so this bound checks that the device is listed and that
    // it comes after the two defaults.
    ASSERT_GE (index, 2);
    EXPECT_TRUE (audio[index]);

    // A folder holding only the feeding track plays to no device; with track 1 it does.
    auto* folder = edit->insertNewFolderTrack ({}, nullptr, false);
    ASSERT_NE (folder, nullptr);
    // The id is noted before the move and the track looked up again after it, so the test doesn't
    // rest on the move keeping the same object.
    const auto feederID = tracks[1]->itemID;
    edit->moveTrack (tracks[1], TrackPlacement (folder->itemID, {}));
    auto* feeder = dynamic_cast<AudioTrack*> (edit->findTrackForID (feederID));
    ASSERT_NE (feeder, nullptr);
    ASSERT_EQ (feeder->getParentTrack(), folder);
    // Had the route been lost in the move, the folder check below would pass for the wrong reason.
    ASSERT_NE (feeder->getOutput().getDestinationTrack(), nullptr);
    EXPECT_FALSE (folder->outputsToDevice (*device));

    feeder->getOutput().setOutputFromName (device->getName());
    EXPECT_TRUE (folder->outputsToDevice (*device));
}
