// Output and input devices: silencing held notes, aliases, settings and enabling.

#include "quorvelle_DeviceTestHelpers.h"
#include "quorvelle_FakeAudioDevice.h"
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveOutputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Gives the raw bytes as hex pairs with spaces between them, so a note-off for note 60 on
    // channel 1 reads "80 3c 00".
    juce::String outputBytesOf (const juce::MidiMessage& m)
    {
        return juce::String::toHexString (m.getRawData(), m.getRawDataSize());
    }

    // Keeps the order of the list, so comparing two results also checks the order in which the
    // messages were sent.
    juce::StringArray outputBytesOf (const std::vector<juce::MidiMessage>& list)
    {
        juce::StringArray s;
        for (auto& m : list)
            s.add (outputBytesOf (m));
        return s;
    }

    // Opens a MIDI output on a fake port. The members are destroyed in reverse order, so the
    // device goes before the manager it was built with, and both go before the ports.
    struct MidiOutputTest  : public EngineTest
    {
        void SetUp() override
        {
            EngineTest::SetUp();
            ports.outputs = { "Synth" };
            device = std::make_unique<MidiOutputDevice> (manager, "MIDI Output", "Synth", 0);
            // The settings are loaded before enabling, so the port opens with them in place.
            device->loadProps ("General MIDI");
            device->setEnabled (true);
            ASSERT_TRUE (device->isOpen());
            // Drops whatever opening the port may have sent, so each test sees the result of its
            // own calls.
            ports.sent.clear();
        }

        FakeMidiPorts ports;
        DeviceManager manager;
        std::unique_ptr<MidiOutputDevice> device;
    };
}

// Note 64 is released before the marker, so just note 60 (3c) gets a note-off. Controller 7b (all
// notes off) follows, then 79 (reset all controllers) if the device is set to send it. The second
// case reuses the same device, so it also needs the marker to have cleared the held notes.
TEST_F (MidiOutputTest, JumpMarkerSilencesHeldNotesOnUsedChannels)
{
    struct Case { bool controllerOff; juce::StringArray expected; };

    const Case cases[] = {
        { true,  { "80 3c 00", "b0 7b 00", "b0 79 00" } },
        { false, { "80 3c 00", "b0 7b 00" } },
    };

    for (auto& c : cases)
    {
        ports.sent.clear();
        device->sendControllerOffMessages = c.controllerOff;
        device->sendMessageNow (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
        device->sendMessageNow (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100));
        device->sendMessageNow (juce::MidiMessage::noteOff (1, 64, (juce::uint8) 0));
        ports.sent.clear();

        device->sendMessageNow (juce::MidiMessage (0xfd));   // never reaches the port itself
        EXPECT_EQ (outputBytesOf (ports.sentTo (0)), c.expected);

        // Silenced once: a second marker finds nothing to silence.
        ports.sent.clear();
        device->sendMessageNow (juce::MidiMessage (0xfd));
        EXPECT_TRUE (ports.sentTo (0).empty());
    }
}

// The pedal went down on channel 1 alone and each note was played on one channel, yet channels 3
// and 1 both get note-offs for 62 (3e) and 60 (3c), then controller 40 up and down again. The
// state of notes and pedal is therefore shared by the used channels, and within a channel the
// higher note goes first.
TEST_F (MidiOutputTest, SustainPedalIsReleasedAndRestoredOnEveryUsedChannel)
{
    device->sendControllerOffMessages = false;
    device->sendMessageNow (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    device->sendMessageNow (juce::MidiMessage::noteOn (3, 62, (juce::uint8) 100));
    device->sendMessageNow (juce::MidiMessage::controllerEvent (1, 64, 127));
    ports.sent.clear();

    device->sendNoteOffs();

    // Highest channel first; every held note on every used channel.
    EXPECT_EQ (outputBytesOf (ports.sentTo (0)),
               juce::StringArray ({ "82 3e 00", "82 3c 00", "b2 40 00", "b2 40 7f", "b2 7b 00",
                                    "80 3e 00", "80 3c 00", "b0 40 00", "b0 40 7f", "b0 7b 00" }));
}

// A tempo event has meaning in a MIDI file but not on a wire. The program change on channel 2
// arrives unaltered as c1 05, the channel being counted from zero in the status byte.
TEST_F (MidiOutputTest, MetaEventsAreDroppedAndOtherMessagesSentAsTheyAre)
{
    device->sendMessageNow (juce::MidiMessage::tempoMetaEvent (500000));
    device->sendMessageNow (juce::MidiMessage::programChange (2, 5));
    EXPECT_EQ (outputBytesOf (ports.sentTo (0)), juce::StringArray ({ "c1 05" }));
}

TEST_F (MidiOutputTest, SettingsAreStoredAndReadBack)
{
    device->setPreDelay (20);
    device->sendTimecode = true;
    device->saveProps();

    // A second device with the same name and type reads what the first one stored. It is enabled
    // because the fixture's device was enabled when it saved, and sendMidiClock stays off because
    // nothing set it.
    MidiOutputDevice again (manager, "MIDI Output", "Synth", 0);
    again.loadProps ("General MIDI");
    EXPECT_TRUE (again.isEnabled());
    EXPECT_EQ (again.getPreDelay(), 20);
    EXPECT_TRUE (again.sendTimecode);
    EXPECT_FALSE (again.sendMidiClock);
    EXPECT_EQ (again.getProgramNames(), "General MIDI");
    EXPECT_EQ (again.getSelectableDescription(), "Synth (MIDI Output)");
}

TEST_F (MidiOutputTest, APortThatFailsToOpenLeavesTheDeviceDisabled)
{
    ports.outputs.add ("Broken");
    ports.failingOutputs.add ("Broken");
    // The logger must exist before the device is enabled, or it would miss the error written
    // during the failed opening.
    CapturingLogger log;

    MidiOutputDevice broken (manager, "MIDI Output", "Broken", 1);
    broken.setEnabled (true);

    EXPECT_FALSE (broken.isEnabled());
    EXPECT_FALSE (broken.isOpen());
    // The failure is stored as well, so the settings agree with the device and do not ask for the
    // broken port again.
    EXPECT_EQ (GlobalFunctions::getXmlProperty ("midiout_Broken")->getStringAttribute ("enabled"), "0");
    EXPECT_EQ (GlobalFunctions::getProperty ("deadMansPedal", "unset").toString(), "");
    EXPECT_EQ (TestCallouts::get().bubbleErrors, juce::StringArray ("Couldn't open device"));
    EXPECT_TRUE (log.contains ("*** ERROR: Failed to open MIDI output Broken"));
}

TEST_F (MidiOutputTest, OutputAliases)
{
    // An alias is cut to its first 20 characters, which here ends at the "a" of "alias". The cut
    // text is also what gets stored.
    device->setAlias ("A thirty character alias name!");
    EXPECT_EQ (device->getAlias(), "A thirty character a");
    EXPECT_EQ (GlobalFunctions::getProperty (device->getAliasPropertyName()).toString(), "A thirty character a");
    // The key is the type, "out_", the device's name and "_alias", joined without a space after
    // the type.
    EXPECT_EQ (device->getAliasPropertyName(), "MIDI Outputout_Synth_alias");

    // The device's own name counts as having no alias, so the stored key is removed rather than
    // overwritten.
    device->setAlias ("Synth");
    EXPECT_EQ (device->getAlias(), "");
    EXPECT_FALSE (GlobalFunctions::PropsFileHolder::getInstance().getPropertiesFile()
                    .containsKey (device->getAliasPropertyName()));
}

TEST (InputDeviceAlias, SetAliasRules)
{
    // Starts from cleared settings, so an alias stored by another test cannot show up here.
    GlobalFunctions::PropsFileHolder::getInstance().getPropertiesFile().clear();
    WaveInputDevice d ("Input 1", "Wave Audio Input", 0, -1, InputDevice::waveDevice);

    struct Case { const char* newAlias; const char* expected; };
    // The order of cutting and trimming shows in the first case: two spaces and 18 letters fill
    // the 20 characters, and trimming leaves 18. Trimming first would have kept "A twenty-five
    // char a".
    const Case cases[] = {
        { "  A twenty-five char alias", "A twenty-five char" },   // first 20, then trimmed
        { "Input 1",                    "" },                      // the default alias
        { "Keys",                       "Keys" },
        { "KEYS",                       "KEYS" },                  // case matters
    };

    for (auto& c : cases)
    {
        d.setAlias (c.newAlias);
        EXPECT_EQ (d.getAlias(), c.expected) << c.newAlias;
    }

    // The alias is "KEYS" by now, but the description and the property key are still made from the
    // device's name.
    EXPECT_EQ (d.getSelectableDescription(), "Input 1 (Wave Audio Input)");
    EXPECT_EQ (d.getAliasPropertyName(), "Wave Audio Inputin_Input 1_alias");
}

//==============================================================================
namespace
{
    // Runs a device manager on a fake audio device with four output channels, which it lists as
    // two stereo outputs.
    struct WaveOutputTest  : public EngineTest
    {
        void SetUp() override
        {
            EngineTest::SetUp();
            fake->outputChannelNames = { "Out 1", "Out 2", "Out 3", "Out 4" };
            manager = std::make_unique<DeviceManager>();
            // The fake type has to be added before initialise(), which opens the device. It shares
            // the setup object with the fixture.
            manager->deviceManager.addAudioDeviceType (std::make_unique<FakeAudioIODeviceType> (fake));
            manager->initialise();
        }

        void TearDown() override
        {
            // The manager goes first, while the things the base class set up are still there.
            manager.reset();
            EngineTest::TearDown();
        }

        std::shared_ptr<FakeAudioDeviceSetup> fake = std::make_shared<FakeAudioDeviceSetup>();
        FakeMidiPorts ports;
        std::unique_ptr<DeviceManager> manager;
    };
}

TEST_F (WaveOutputTest, EnablingRebuildsOnlyWhenTheChannelBitsChange)
{
    ASSERT_EQ (manager->waveOutputs.size(), 2);
    // The second output covers channel bits 2 and 3, the first one bits 0 and 1.
    auto* second = manager->waveOutputs[1];
    ASSERT_FALSE (second->isEnabled());

    // Both bits already set: the flag changes, the list stays.
    manager->outEnabled.setBit (2);
    manager->outEnabled.setBit (3);
    second->setEnabled (true);
    EXPECT_EQ (manager->waveOutputs[1], second);
    EXPECT_TRUE (second->isEnabled());
    EXPECT_FALSE (manager->activeOutChannels[2]);   // only a rebuild recomputes it

    // Left set, right clear: both become set and the list is built again.
    auto* first = manager->waveOutputs[0];
    // Clears the flag by itself; the channel bit is changed by hand in the next step, which leaves
    // bit 0 set and bit 1 clear.
    first->setEnabledFlagOnly (false);
    manager->outEnabled.clearBit (1);
    // Created after the first enabling, so a rebuild message in it can come from the next call
    // alone.
    CapturingLogger log;
    first->setEnabled (true);
    EXPECT_TRUE (log.contains ("Rebuilding Wave Device List..."));
    EXPECT_TRUE (manager->outEnabled[0] && manager->outEnabled[1]);
    // The rebuild makes new device objects, so the output is fetched from the list again instead
    // of through the old pointer.
    EXPECT_TRUE (manager->waveOutputs[0]->isEnabled());
    // The same rebuild picks up bits 2 and 3, which were set earlier without becoming active.
    EXPECT_TRUE (manager->activeOutChannels[2] && manager->activeOutChannels[3]);
}

// Settings are written for the first output alone and must not turn up on the second. Going
// through a rebuild proves that they were read from storage and not kept in the old object.
TEST_F (WaveOutputTest, DitheringAndReversedAreStoredPerDevice)
{
    auto* out = manager->waveOutputs[0];
    EXPECT_FALSE (out->dithering);
    out->dithering = true;
    out->reversed = true;
    out->saveProps();

    manager->rebuildWaveDeviceList();   // new objects read their settings
    EXPECT_TRUE (manager->waveOutputs[0]->dithering);
    EXPECT_TRUE (manager->waveOutputs[0]->reversed);
    EXPECT_FALSE (manager->waveOutputs[1]->dithering);

    manager->resetToDefaults (false, true);
    EXPECT_FALSE (manager->waveOutputs[0]->dithering);
}
