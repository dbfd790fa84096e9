// A track header's input slots over the inputs of the tests' private JACK server: an input
// chosen from a slot's menu feeds that slot alone, and when it leaves the slot it fed
// before, a bubble says where it came from; another track's output taken while the
// transport records leaves every input armed or disarmed as it was.

#include "quorvelle_TrackListTestSupport.h"
#include "../../quorvelle_JackTestSupport.h"

#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using quorvelle_test::JackServer;

namespace
{
    class InputDeviceComponentTest  : public TrackListTest
    {
    protected:
        void SetUp() override
        {
            TrackListTest::SetUp();

            if (! JackServer::isInstalled())
                GTEST_SKIP() << "jackd is not installed";

            ASSERT_TRUE (server.start (44100, 256)) << "the JACK server did not start";
            devices = &openJackDeviceManager (ownDevices);
            ASSERT_NE (devices->deviceManager.getCurrentAudioDevice(), nullptr);
            ASSERT_FALSE (devices->waveInputs.isEmpty());
        }

        void TearDown() override
        {
            list.reset();
            edit.reset();

            if (devices != nullptr)
                devices->deviceManager.closeAudioDevice();

            ownDevices.reset();
            TrackListTest::TearDown();
        }

        InputDeviceInstance& instanceOf (InputDevice& device)
        {
            auto& transport = edit->getTransportControl();
            transport.ensureContextAllocated (false);
            auto* instance = transport.playbackContext->getInputFor (device);
            EXPECT_NE (instance, nullptr);
            return *instance;
        }

        InputDeviceComponent& slotOf (AudioTrack& track, int index)
        {
            auto* slot = rowOf (track).getInputComponent (index);
            EXPECT_NE (slot, nullptr);
            return *slot;
        }

        /** Empties every slot: a new edit gives its tracks inputs. */
        void removeAllInputsFromTracks()
        {
            auto& context = *edit->getTransportControl().playbackContext;

            for (auto* list : { &context.waveInputs, &context.midiInputs })
                for (auto* i : *list)
                    i->removeFromTracks();
        }

        /** A click on the empty slot opens its menu, which is answered with the item. */
        void chooseInMenuOf (InputDeviceComponent& slot, const juce::String& item)
        {
            responder.menuTextAnswers.push_back (item);
            clickOn (slot, slot.getLocalBounds().getCentre().toFloat());
        }

        /** A click on the empty slot opens its menu, which is answered with the item id. */
        void chooseIdInMenuOf (InputDeviceComponent& slot, int itemID)
        {
            responder.menuAnswers.push_back (itemID);
            clickOn (slot, slot.getLocalBounds().getCentre().toFloat());
        }

        JackServer server;
        std::unique_ptr<DeviceManager> ownDevices;
        DeviceManager* devices = nullptr;
    };
}

TEST_F (InputDeviceComponentTest, AnInputChosenForASlotLeavesTheSlotItFedAndTheBubbleSaysFromWhere)
{
    makeEdit (3);
    const auto tracks = audioTracks();
    tracks[0]->setName ("Guitar");
    tracks[1]->setName ("Vocals");
    tracks[1]->setMaxInputs (2);
    rowOf (*tracks[1]).updateInputComponents();

    auto& device = *devices->waveInputs[0];
    auto& input = instanceOf (device);

    // The edit starts with no input on any slot.
    removeAllInputsFromTracks();
    const auto name = InputDeviceComponent::getShownName (device);

    struct Case
    {
        const char* what;
        int fromTrack, fromSlot;    // where the input is before the choice (-1: nowhere)
        int toTrack, toSlot;
        const char* bubble;         // with XZZX for the input's name; empty: none
    };

    const Case cases[] =
    {
        { "unused",                     -1, 0,  1, 0, "" },
        { "used by another track",       0, 0,  1, 0, "XZZX has moved here from the track \"Guitar\": an input feeds one track at a time" },
        { "used by another slot",        1, 0,  1, 1, "XZZX has moved here from another input slot of this track" },
        { "used by a track after it",    1, 1,  0, 0, "XZZX has moved here from the track \"Vocals\": an input feeds one track at a time" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        input.setTargetTrack (c.fromTrack < 0 ? nullptr : tracks[c.fromTrack], c.fromSlot);
        ASSERT_EQ (input.getTargetTrack(), c.fromTrack < 0 ? nullptr : tracks[c.fromTrack]);
        responder.bubbles.clear();

        auto& slot = slotOf (*tracks[c.toTrack], c.toSlot);
        ASSERT_EQ (slot.getInputInstance(), nullptr);
        chooseInMenuOf (slot, name);

        // The input feeds the chosen slot alone, as the engine keeps it; the slot it fed
        // before is empty.
        EXPECT_EQ (slot.getInputInstance(), &input);
        EXPECT_EQ (input.getTargetTrack(), tracks[c.toTrack]);
        EXPECT_EQ (input.getTargetIndex(), c.toSlot);

        if (c.fromTrack >= 0)
            EXPECT_EQ (slotOf (*tracks[c.fromTrack], c.fromSlot).getInputInstance(), nullptr);

        ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return ! responder.bubbles.empty() || juce::String (c.bubble).isEmpty(); }));
        quorvelle_test::pumpMessageLoop (30);

        if (juce::String (c.bubble).isEmpty())
        {
            EXPECT_TRUE (responder.bubbles.empty()) << responder.getBubbleTexts().joinIntoString ("\n");
        }
        else
        {
            ASSERT_EQ (responder.bubbles.size(), 1u);
            EXPECT_EQ (responder.bubbles[0].text, juce::String (c.bubble).replace ("XZZX", name));
        }
    }

    // The input's own slot chosen again changes nothing and says nothing.
    responder.bubbles.clear();
    responder.menuTextAnswers.push_back (name);
    auto& own = slotOf (*tracks[0], 0);
    own.showInputMenu();
    EXPECT_EQ (input.getTargetTrack(), tracks[0]);
    quorvelle_test::pumpMessageLoop (30);
    EXPECT_TRUE (responder.bubbles.empty());
}

TEST_F (InputDeviceComponentTest, TakingAnotherTracksOutputKeepsEveryArmedInputArmedAndInputsAreDrawnInTheInputColour)
{
    makeEdit (3);
    const auto tracks = audioTracks();
    tracks[1]->setName ("Vocals");

    auto& device = *devices->waveInputs[0];
    auto& input = instanceOf (device);
    auto& context = *edit->getTransportControl().playbackContext;

    removeAllInputsFromTracks();

    // The hardware input feeds the first track, armed.
    input.setTargetTrack (tracks[0], 0);
    input.setRecordingEnabled (true, true);
    ASSERT_TRUE (input.recordingEnabled);

    // The third track takes the second one's output from its slot's menu.
    auto& slot = slotOf (*tracks[2], 0);
    EXPECT_FALSE (tracks[1]->getWaveInputDevice().isEnabled());
    chooseInMenuOf (slot, "2. Vocals");
    quorvelle_test::pumpMessageLoop (300);
    auto* taken = slot.getInputInstance();
    ASSERT_NE (taken, nullptr);
    EXPECT_EQ (&taken->owner, (InputDevice*) &tracks[1]->getWaveInputDevice());

    auto* hardware = context.getInputFor (device);
    ASSERT_NE (hardware, nullptr);
    EXPECT_TRUE (hardware->recordingEnabled) << "the armed input was disarmed when the track output was added";
    EXPECT_FALSE (taken->recordingEnabled);

    // The inputs of the menu are drawn in the input colour, in both schemes.
    for (auto* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        applyColourScheme (getColourSchemeNamed (scheme));
        const auto expected = InputDeviceComponent::getInputItemColour();
        const bool bright = schemeColours.containerBackground.getPerceivedBrightness() > 0.6f;
        EXPECT_EQ (expected == schemeColours.green, ! bright);

        auto menu = slot.createInputMenu();
        int inputItems = 0;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            auto& item = it.getItem();

            if (item.text == InputDeviceComponent::getShownName (device))
            {
                ++inputItems;
                EXPECT_EQ (item.colour, expected);
            }
        }

        EXPECT_EQ (inputItems, 1);
    }

    applyColourScheme (getColourSchemeNamed ("Default"));
}

TEST_F (InputDeviceComponentTest, ATrackOutputTakenWhileRecordingComesUpDisarmedAndLeavesTheArmedInputsOfItsNameRecording)
{
    UserSettings::getInstance().setValue ("countInMode", 0);
    makeEdit (5);
    const auto tracks = audioTracks();

    // Two tracks of one name: the user knows both outputs by the same name.
    tracks[0]->setName ("Synth");
    tracks[1]->setName ("Synth");
    ASSERT_EQ (InputDeviceComponent::getShownName (tracks[0]->getWaveInputDevice()),
               InputDeviceComponent::getShownName (tracks[1]->getWaveInputDevice()));

    auto& hardwareDevice = *devices->waveInputs[0];
    instanceOf (hardwareDevice);
    removeAllInputsFromTracks();

    // The hardware input records onto the first track, and the third track records the
    // first one's output.
    auto& context = *edit->getTransportControl().playbackContext;
    context.getInputFor (hardwareDevice)->setTargetTrack (tracks[0], 0);
    context.getInputFor (hardwareDevice)->setRecordingEnabled (true, true);
    chooseIdInMenuOf (slotOf (*tracks[2], 0), 5000);
    auto* firstOutput = slotOf (*tracks[2], 0).getInputInstance();
    ASSERT_NE (firstOutput, nullptr);
    ASSERT_EQ (&firstOutput->owner, (InputDevice*) &tracks[0]->getWaveInputDevice());
    firstOutput->setRecordingEnabled (true, true);

    auto& transport = edit->getTransportControl();
    transport.record (false);
    ASSERT_TRUE (transport.recording);

    // Recording starts in a context of its own.
    auto* recordingContext = transport.playbackContext.get();
    ASSERT_NE (recordingContext, nullptr);
    auto* hardware = recordingContext->getInputFor (hardwareDevice);
    auto* recordedOutput = recordingContext->getInputFor (tracks[0]->getWaveInputDevice());
    ASSERT_NE (hardware, nullptr);
    ASSERT_NE (recordedOutput, nullptr);
    ASSERT_TRUE (hardware->isRecording());
    ASSERT_TRUE (recordedOutput->isRecording());

    // While it records, the fourth track takes the second track's output, and the fifth
    // the first track's MIDI output: both named as the recording output is.
    struct Case { const char* what; int track; int itemID; InputDevice& device; };
    const Case cases[] =
    {
        { "the audio output of the other track of that name", 3, 5001, tracks[1]->getWaveInputDevice() },
        { "the MIDI output of the recording track",           4, 6000, tracks[0]->getMidiInputDevice() },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_EQ (recordingContext->getInputFor (c.device), nullptr);
        responder.bubbles.clear();

        auto& slot = slotOf (*tracks[c.track], 0);
        chooseIdInMenuOf (slot, c.itemID);
        auto* taken = slot.getInputInstance();
        ASSERT_NE (taken, nullptr) << responder.getBubbleTexts().joinIntoString ("\n");
        EXPECT_EQ (&taken->owner, &c.device);
        EXPECT_FALSE (taken->recordingEnabled) << "the new input was armed as another input of its name";
        EXPECT_FALSE (taken->isRecording());

        EXPECT_EQ (transport.playbackContext.get(), recordingContext);
        EXPECT_TRUE (hardware->recordingEnabled);
        EXPECT_TRUE (hardware->isRecording());
        EXPECT_TRUE (recordedOutput->recordingEnabled) << "the recording input of the same name was disarmed";
        EXPECT_TRUE (recordedOutput->isRecording());
        EXPECT_EQ (recordedOutput->getTargetTrack(), tracks[2]);
    }

    quorvelle_test::pumpMessageLoop (300);
    transport.stop (true, false, false, false);
    EXPECT_FALSE (transport.recording);
}
