// Bank and program names, and bank selects, through the program-name set of the MIDI
// output a track plays into.

#include "quorvelle_DeviceTestHelpers.h"
#include "quorvelle_FakeAudioDevice.h"
#include "quorvelle_MidiClipTestHelpers.h"
#include <quorvelle_engine/midi/quorvelle_MidiProgramManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Sets up two fake MIDI outputs, "A" and "Synth", and a program-name set "Rack" with one named
    // bank and one named program. The set is added to the shared MidiProgramManager, not owned by
    // the fixture.
    class TrackProgramNamesTest  : public EngineTest
    {
    protected:
        void SetUp() override
        {
            EngineTest::SetUp();
            // The port names are in place before initialise() runs, because the check for two MIDI
            // outputs right after it depends on them.
            ports.outputs = { "A", "Synth" };
            devices = std::make_unique<DeviceManager>();
            devices->deviceManager.addAudioDeviceType (std::make_unique<FakeAudioIODeviceType> (fake));
            devices->initialise();
            ASSERT_EQ (devices->midiOutputs.size(), 2);

            auto* programs = MidiProgramManager::getInstance();
            programs->addNewSet ("Rack");
            // The count after the add serves as the index of the new set, so added sets count from
            // 1. Index 0 is what a track on "General MIDI" reports.
            setIndex = programs->getNumSets();
            auto* set = programs->getSet (setIndex);
            set->banks[2].name = "Bank Two";
            // The id is 517. Split by 256 it gives 2 and 5, the values of controllers 0 and 32 in
            // the exported bank select.
            set->banks[2].id = 2 * 256 + 5;
            set->banks[2].namesByProgram[5] = "Glass Bells";

            edit = Edit::createNewEdit();
            track = edit->getTracksOfType<AudioTrack>().getFirst();
            ASSERT_NE (track, nullptr);
        }

        void TearDown() override
        {
            edit.reset();

            // The manager outlives the fixture, so a set left behind would still be there for
            // later tests and shift the count they take as their index.
            if (auto* programs = MidiProgramManager::getInstance())
                programs->deleteSet (setIndex);

            devices.reset();
            EngineTest::TearDown();
        }

        /** The controller and program messages a program change of bank 2, program 5
            becomes in a MIDI clip on the track.
        */
        juce::Array<juce::MidiMessage> exportProgramChange()
        {
            juce::ValueTree v (ModelIds::CLIP);
            v.setProperty (ModelIds::type, "midi", nullptr);
            v.setProperty (ModelIds::length, 4.0, nullptr);
            track->state.appendChild (v, nullptr);
            auto* clip = dynamic_cast<MidiClip*> (track->getClips().getLast());
            EXPECT_NE (clip, nullptr);

            if (clip == nullptr)
                return {};

            // The value holds the program times 128, so 640 means program 5. The 2 after it is the
            // bank number, not the bank's id.
            clip->getSequence().addControllerEvent (MidiControllerEvent::programChangeType, 5 * 128, 2, 0.0, nullptr);
            juce::MidiMessageSequence s;
            clip->getSequence().createPlaybackSequence (s, *clip, 0);
            // The sequence already holds the messages, so the clip can go and the track is left
            // without it.
            clip->removeFromParent();
            return messagesOf (s);
        }

        std::shared_ptr<FakeAudioDeviceSetup> fake = std::make_shared<FakeAudioDeviceSetup>();
        FakeMidiPorts ports;
        std::unique_ptr<DeviceManager> devices;
        std::unique_ptr<Edit> edit;
        AudioTrack* track = nullptr;
        int setIndex = 0;
    };
}

TEST_F (TrackProgramNamesTest, ATrackUsesTheSetOfTheMidiOutputAtTheEndOfItsChain)
{
    devices->midiOutputs[1]->setProgramNames ("Rack");
    track->getOutput().setOutputFromName ("Synth");

    EXPECT_EQ (track->getProgramSetIndex(), setIndex);
    EXPECT_EQ (track->getNameForBank (2), "Bank Two");
    EXPECT_EQ (track->getNameForProgramNumber (5, 2), "Glass Bells");
    EXPECT_EQ (track->getBankId (2), 517);
    // The fixture sets up no bank 20, and the bank number itself comes back as the id.
    EXPECT_EQ (track->getBankId (20), 20);

    auto messages = exportProgramChange();
    ASSERT_EQ (messages.size(), 3);
    EXPECT_EQ (messages[0].getControllerNumber(), 0);
    EXPECT_EQ (messages[0].getControllerValue(), 2);
    EXPECT_EQ (messages[1].getControllerNumber(), 32);
    EXPECT_EQ (messages[1].getControllerValue(), 5);
    EXPECT_TRUE (messages[2].isProgramChange());

    // A track that feeds this one takes the same names.
    auto* feeder = edit->insertNewAudioTrack (TrackPlacement ({}, track->itemID), nullptr);
    ASSERT_NE (feeder, nullptr);
    // The feeder plays to a track and names no MIDI output itself, so its bank name has to come
    // from the output at the end of the chain.
    feeder->getOutput().setOutputToTrack (track);
    EXPECT_EQ (feeder->getNameForBank (2), "Bank Two");
}

TEST_F (TrackProgramNamesTest, WithoutASetTheBankNumberIsTheBankId)
{
    devices->midiOutputs[1]->setProgramNames ("General MIDI");
    track->getOutput().setOutputFromName ("Synth");

    EXPECT_EQ (track->getProgramSetIndex(), 0);
    // Banks count from 0 in the calls and from 1 in the default names, so bank 2 shows as "Bank
    // 3".
    EXPECT_EQ (track->getNameForBank (2), "Bank 3");
    EXPECT_EQ (track->getNameForProgramNumber (0, 2), "Acoustic Grand Piano");

    auto messages = exportProgramChange();
    ASSERT_EQ (messages.size(), 3);
    // Here the id is the bank number 2: 2 / 256 gives 0 for controller 0, and the remainder 2 goes
    // to controller 32.
    EXPECT_EQ (messages[0].getControllerValue(), 0);
    EXPECT_EQ (messages[1].getControllerValue(), 2);
}
