// The device manager over a fake audio device type and fake MIDI ports: device lists,
// names, stored settings, fall-backs and the audio callback's guard and clean-up.

#include "quorvelle_DeviceTestHelpers.h"
#include "quorvelle_FakeAudioDevice.h"
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveOutputDevice.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/playback/quorvelle_MixerThreadPool.h>

#include <cmath>
#include <limits>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Fixture that puts a manager over the fake device type. A test first changes `fake`, `ports`
    // or the stored settings, then calls start(), because the device lists are built from them at
    // that point.
    struct DeviceManagerTest  : public EngineTest
    {
        void TearDown() override
        {
            // Without this the manager would live until the fixture's members are destroyed, which
            // is after the base class has torn down.
            manager.reset();
            EngineTest::TearDown();
        }

        // Builds a manager that knows the fake type but has opened nothing. Tests that need the
        // state before initialise() use this instead of start().
        DeviceManager& make()
        {
            manager = std::make_unique<DeviceManager>();
            auto type = std::make_unique<FakeAudioIODeviceType> (fake);
            // Ownership moves to the JUCE device manager on the next line, so the plain pointer is
            // taken first. It is valid as long as this manager lives.
            fakeType = type.get();
            manager->deviceManager.addAudioDeviceType (std::move (type));
            return *manager;
        }

        DeviceManager& start()
        {
            make().initialise();
            return *manager;
        }

        static juce::String prop (const juce::String& key)   { return GlobalFunctions::getProperty (key, "<none>").toString(); }

        /** Stores the saved audio setup of the fake device type with these attributes. */
        static void storeSavedSetup (std::initializer_list<std::pair<const char*, juce::var>> attributes)
        {
            juce::XmlElement setup ("DEVICESETUP");
            setup.setAttribute ("deviceType", "Fake");

            for (auto& [name, value] : attributes)
                setup.setAttribute (name, value.toString());

            // This is the setting that start() reads the device choice from, so a test stores it
            // before starting.
            GlobalFunctions::setXmlProperty ("audio_device_setup", &setup);
        }

        juce::StringArray namesOf (const juce::OwnedArray<WaveOutputDevice>& list)
        {
            juce::StringArray s;
            for (auto* d : list) s.add (d->getName());
            return s;
        }

        // Shared with the device type, so a test can change names, rates or failures here and the
        // type sees the change.
        std::shared_ptr<FakeAudioDeviceSetup> fake = std::make_shared<FakeAudioDeviceSetup>();
        FakeAudioIODeviceType* fakeType = nullptr;
        FakeMidiPorts ports;
        std::unique_ptr<DeviceManager> manager;
    };

    // Contexts are only handed back to the hooks; the manager never looks inside one. A
    // test's stand-in context is storage of a context's size and alignment, so that
    // binding a reference to it is well formed.
    struct ContextStorage
    {
        alignas (EditPlaybackContext) unsigned char bytes[sizeof (EditPlaybackContext)] {};
    };

    // The result serves as an identity: the same storage gives the same address, which lets a hook
    // tell which context it was called for.
    EditPlaybackContext& placeholderContext (ContextStorage& storage)
    {
        return *reinterpret_cast<EditPlaybackContext*> (storage.bytes);
    }
}

TEST_F (DeviceManagerTest, FreshSettingsGiveMonoInputsAndOneStereoOutput)
{
    // Created before start(), so the lines logged during start-up are captured.
    CapturingLogger log;
    auto& dm = start();

    ASSERT_NE (dm.deviceManager.getCurrentAudioDevice(), nullptr);
    ASSERT_EQ (dm.waveInputs.size(), 2);
    EXPECT_EQ (dm.waveInputs[0]->getName(), "Input 1");
    EXPECT_EQ (dm.waveInputs[1]->getName(), "Input 2");
    // A right channel of -1 marks a mono device.
    EXPECT_EQ (dm.waveInputs[0]->getRightChannel(), -1);
    EXPECT_TRUE (dm.waveInputs[0]->isEnabled() && dm.waveInputs[1]->isEnabled());

    ASSERT_EQ (dm.waveOutputs.size(), 1);
    EXPECT_EQ (dm.waveOutputs[0]->getName(), "Output 1 + 2");
    EXPECT_EQ (dm.waveOutputs[0]->getLeftChannel(), 0);
    EXPECT_EQ (dm.waveOutputs[0]->getRightChannel(), 1);
    EXPECT_TRUE (dm.waveOutputs[0]->isEnabled());
    // The digits are binary with the highest channel first, so the rightmost one is channel 0.
    // Here "11" means channels 0 and 1.
    EXPECT_EQ (dm.activeOutChannels.toString (2), "11");
    EXPECT_EQ (dm.getDefaultWaveOutDevice(), dm.waveOutputs[0]);

    EXPECT_TRUE (log.contains ("Wave In: Input 1 (enabled) 0, -1"));
    EXPECT_TRUE (log.contains ("Wave Out: Output 1 + 2 (enabled) 0, 1"));
    EXPECT_TRUE (log.contains ("Audio block size: 512  Rate: 44100"));

    // The channel choices are stored per device type, with the type's name at the end of the key.
    auto saved = GlobalFunctions::getXmlProperty ("audiosettings_Fake");
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("outEnabled"), "11");
    // No bit is set, so no output channel is split off as mono.
    EXPECT_EQ (saved->getStringAttribute ("monoChansOut"), "0");
    EXPECT_EQ (prop ("audio_device_setup"), "");   // no explicit choice was made yet
}

TEST_F (DeviceManagerTest, PairNames)
{
    // The expected names keep a shared prefix once and join what differs: "Main 3" and "Main 4"
    // share "Main " and give "Main 3 + 4". Where the prefixes differ or the brackets are empty,
    // both full names are joined.
    struct Case { const char* a; const char* b; const char* pair; };
    const Case cases[] = {
        { "Out (L)", "Out (R)", "Out (L + R)" },
        { "Built-in (Left)", "Built-in (Right)", "Built-in (Left + Right)" },
        { "Main 3", "Main 4", "Main 3 + 4" },
        { "Left", "Right", "Left + Right" },
        { "A (1)", "B (2)", "A (1) + B (2)" },      // different prefixes
        { "Out ()", "Out ()", "Out () + Out ()" },  // empty inner text
    };

    for (auto& c : cases)
        EXPECT_EQ (DeviceManager::getPairName (c.a, c.b), c.pair) << c.a << " / " << c.b;
}

TEST_F (DeviceManagerTest, StoredChannelChoicesAreReadAndWrittenBack)
{
    fake->outputChannelNames = { "Main 1", "Main 2", "Main 3", "Main 4" };
    juce::XmlElement e ("AUDIODEVICE");
    // Read from the right, "1100" switches channels 0 and 1 off and channels 2 and 3 on, so the
    // first pair starts disabled and the second enabled.
    e.setAttribute ("outEnabled", "1100");
    GlobalFunctions::setXmlProperty ("audiosettings_Fake", &e);

    auto& dm = start();
    ASSERT_EQ (namesOf (dm.waveOutputs), juce::StringArray ({ "Main 1 + 2", "Main 3 + 4" }));
    EXPECT_FALSE (dm.waveOutputs[0]->isEnabled());
    EXPECT_TRUE (dm.waveOutputs[1]->isEnabled());
    EXPECT_EQ (dm.activeOutChannels.toString (2), "1100");
    // The first pair is off, so the default falls to the next enabled output, and its index 1 is
    // stored for this device type.
    EXPECT_EQ (dm.getDefaultWaveOutDevice(), dm.waveOutputs[1]);
    EXPECT_EQ (prop ("defaultWaveDevice_Fake"), "1");

    // Saving must give back the same digits that were read, or the choice would drift from one
    // start to the next.
    dm.saveSettings();
    EXPECT_EQ (GlobalFunctions::getXmlProperty ("audiosettings_Fake")->getStringAttribute ("outEnabled"), "1100");
}

TEST_F (DeviceManagerTest, SplittingAndJoiningAnOutputPair)
{
    fake->outputChannelNames = { "Main 1", "Main 2", "Main 3", "Main 4" };
    juce::XmlElement e ("AUDIODEVICE");
    e.setAttribute ("outEnabled", "111");   // channel 2 on, 3 off: joined into the pair
    GlobalFunctions::setXmlProperty ("audiosettings_Fake", &e);
    auto& dm = start();
    // A stereo pair is on or off as a whole. "111" sets channels 0, 1 and 2, and since channel 3
    // shares a pair with channel 2, the result is "1111".
    EXPECT_EQ (dm.outEnabled.toString (2), "1111");

    // Either channel of a pair can be named: channel 3 splits the pair of 2 and 3 here, and
    // channel 2 joins it again below. The first pair is left alone.
    dm.setWaveOutChannelsStereo (3, false);
    ASSERT_EQ (namesOf (dm.waveOutputs), juce::StringArray ({ "Main 1 + 2", "Main 3", "Main 4" }));
    EXPECT_EQ (dm.waveOutputs[1]->getLeftChannel(), 2);
    EXPECT_EQ (dm.waveOutputs[2]->getLeftChannel(), 3);
    EXPECT_EQ (dm.waveOutputs[2]->getRightChannel(), -1);

    dm.waveOutputs[2]->setEnabled (false);   // rebuilds
    // The devices are fetched by index again after each change, because a rebuild replaces the
    // objects and a kept pointer would dangle.
    EXPECT_TRUE (dm.waveOutputs[1]->isEnabled());
    EXPECT_FALSE (dm.waveOutputs[2]->isEnabled());
    EXPECT_FALSE (dm.activeOutChannels[3]);

    // Channel 2 is on and channel 3 is off at this point. Joining them gives an enabled pair, so
    // channel 3 becomes active again.
    dm.setWaveOutChannelsStereo (2, true);
    ASSERT_EQ (namesOf (dm.waveOutputs), juce::StringArray ({ "Main 1 + 2", "Main 3 + 4" }));
    EXPECT_TRUE (dm.waveOutputs[1]->isEnabled());
    EXPECT_TRUE (dm.activeOutChannels[2] && dm.activeOutChannels[3]);
}

TEST_F (DeviceManagerTest, LongInputNamesGetShortDefaultAliases)
{
    fake->inputChannelNames = { "Very Long Audio Interface Name (Channel 1)",
                                "Very Long Audio Interface Name (Channel 2)",
                                "Short" };
    auto& dm = start();
    ASSERT_EQ (dm.waveInputs.size(), 3);
    // The alias drops the later words of the long name but keeps the bracketed end, which is what
    // tells the two channels apart. A name that is already short is used unchanged.
    EXPECT_EQ (dm.waveInputs[0]->defaultAlias, "Very Long (Channel 1)");
    EXPECT_EQ (dm.waveInputs[1]->defaultAlias, "Very Long (Channel 2)");
    EXPECT_EQ (dm.waveInputs[2]->defaultAlias, "Short");

    // A clash with another input's shown name falls back to the first 40 characters.
    dm.waveInputs[0]->defaultAlias = "Very Long (Channel 2)";
    // The short form for the second input would be "Very Long (Channel 2)", which the first input
    // now shows.
    dm.setDefaultInputDeviceAlias (*dm.waveInputs[1]);
    // The cut at 40 characters falls just before the channel number, so the expected alias ends
    // with a space.
    EXPECT_EQ (dm.waveInputs[1]->defaultAlias, "Very Long Audio Interface Name (Channel ");
}

TEST_F (DeviceManagerTest, OutputNamesAndIdentifiers)
{
    ports.outputs = { "A", "Synth" };
    auto& dm = start();

    ASSERT_EQ (dm.midiOutputs.size(), 2);
    // The ID is written out rather than computed, so a change in how IDs are derived shows up
    // here.
    EXPECT_EQ (dm.getOutputDeviceID (*dm.midiOutputs[0]), "3b812e2");
    EXPECT_EQ (dm.findOutputDeviceForID ("3b812e2"), dm.midiOutputs[0]);
    // Finding a device by its own ID must lead back to the same object, for wave outputs as well
    // as MIDI outputs.
    EXPECT_EQ (dm.findOutputDeviceForID (dm.getOutputDeviceID (*dm.waveOutputs[0])), dm.waveOutputs[0]);
    EXPECT_EQ (dm.findOutputDeviceForID ("0"), nullptr);

    // One lookup covers wave and MIDI outputs. Besides real names it takes the two bracketed
    // names, which stand for whatever device is the default at the time of the call.
    EXPECT_EQ (dm.findOutputDeviceWithName ("Output 1 + 2"), dm.waveOutputs[0]);
    EXPECT_EQ (dm.findOutputDeviceWithName ("Synth"), dm.midiOutputs[1]);
    EXPECT_EQ (dm.findOutputDeviceWithName ("(default audio output)"), dm.waveOutputs[0]);
    EXPECT_EQ (dm.findOutputDeviceWithName ("nothing"), nullptr);

    // The first MIDI output was enabled on the first start and is the default.
    EXPECT_EQ (dm.findOutputDeviceWithName ("(default MIDI output)"), dm.midiOutputs[0]);

    // This was the one wave output, so no default is left. The index becomes -1 and the bracketed
    // name finds nothing, rather than a disabled device.
    dm.waveOutputs[0]->setEnabled (false);
    EXPECT_EQ (dm.defaultWaveOutIndex, -1);
    EXPECT_EQ (dm.findOutputDeviceWithName ("(default audio output)"), nullptr);
    EXPECT_EQ (DeviceManager::getDefaultMidiOutDeviceName (false), "(default MIDI output)");
}

TEST_F (DeviceManagerTest, MidiPortsBecomeDevicesAndTheFirstAreEnabledOnce)
{
    ports.inputs = { "Keys", "Keys", "Pads" };
    ports.outputs = { "Port", "Port" };
    auto& dm = start();

    // Ports that share a name are told apart by a number from the second one on: "Keys", "Keys"
    // becomes "Keys", "Keys (2)".
    EXPECT_EQ (dm.lastMidiInNames, juce::StringArray ({ "Keys", "Keys (2)", "Pads" }));
    EXPECT_EQ (dm.lastMidiOutNames, juce::StringArray ({ "Port", "Port (2)" }));
    ASSERT_EQ (dm.midiInputs.size(), 3);
    ASSERT_EQ (dm.midiOutputs.size(), 2);
    EXPECT_TRUE (dm.midiInputs[0]->isEnabled());
    EXPECT_FALSE (dm.midiInputs[1]->isEnabled());
    EXPECT_TRUE (dm.midiOutputs[0]->isEnabled());
    EXPECT_TRUE (dm.midiOutputs[0]->isOpen());
    EXPECT_FALSE (dm.midiOutputs[1]->isEnabled());
    // This stored flag is what makes the enabling of the first ports happen once. The later start
    // below finds it set.
    EXPECT_EQ (prop ("hasEnabledMidiDefaultDevs"), "1");

    // Disabled by the user: a later start does not enable them again.
    dm.midiInputs[0]->setEnabled (false);
    dm.midiOutputs[0]->setEnabled (false);
    // Stands for a later start: the devices are built again, and their enabled state has to come
    // from the stored settings.
    dm.initialiseMidi();
    EXPECT_FALSE (dm.midiInputs[0]->isEnabled());
    EXPECT_FALSE (dm.midiOutputs[0]->isEnabled());

    // An unchanged port list is not rebuilt unless forced.
    auto* before = dm.midiOutputs[0];
    dm.rescanMidiDeviceList (false);
    EXPECT_EQ (dm.midiOutputs[0], before);
    // The names now differ from the last scan, so the list is rebuilt without being forced.
    ports.outputs.add ("New");
    dm.rescanMidiDeviceList (false);
    EXPECT_EQ (dm.midiOutputs.size(), 3);
}

TEST_F (DeviceManagerTest, VirtualMidiInputs)
{
    auto& dm = start();
    EXPECT_TRUE (dm.createVirtualMidiDevice ("Keys").wasOk());
    EXPECT_TRUE (dm.createVirtualMidiDevice ("Pads").wasOk());
    // Each name is followed by a ";", the last one too.
    EXPECT_EQ (prop ("virtualmididevices"), "Keys;Pads;");

    // A name in use is refused with a message, and no second device is added.
    auto again = dm.createVirtualMidiDevice ("Keys");
    EXPECT_TRUE (again.failed());
    EXPECT_EQ (again.getErrorMessage(), "Name is already in use!");
    EXPECT_EQ (dm.midiInputs.size(), 2);

    // The names are kept as one ";"-separated list: a blank name would be lost at the
    // next start and one with ";" would come back as two inputs. Both are refused.
    for (auto* bad : { "", "   ", "Left;Right" })
    {
        const auto refused = dm.createVirtualMidiDevice (bad);
        EXPECT_TRUE (refused.failed()) << "\"" << bad << "\"";
        EXPECT_TRUE (refused.getErrorMessage().isNotEmpty());
    }

    // The refusals must leave both the devices and the stored list as they were.
    EXPECT_EQ (dm.midiInputs.size(), 2);
    EXPECT_EQ (prop ("virtualmididevices"), "Keys;Pads;");

    auto* keys = dm.midiInputs[0];
    EXPECT_EQ (keys->getDeviceType(), InputDevice::virtualMidiDevice);
    EXPECT_TRUE (keys->isEnabled());
    // Each virtual input also has settings of its own, under a key that ends with its name.
    EXPECT_NE (GlobalFunctions::getXmlProperty ("virtualmidiin_Keys"), nullptr);

    // Deleting removes the name from the list and the input's own settings, so a new input called
    // "Keys" would not inherit them. The pointer must not be used after this call.
    dm.deleteVirtualMidiDevice (keys);
    EXPECT_EQ (prop ("virtualmididevices"), "Pads;");
    EXPECT_EQ (GlobalFunctions::getXmlProperty ("virtualmidiin_Keys"), nullptr);

    // They come back from the setting on the next MIDI start.
    dm.initialiseMidi();
    ASSERT_EQ (dm.midiInputs.size(), 1);
    EXPECT_EQ (dm.midiInputs[0]->getName(), "Pads");
}

// The saved device cannot be opened, so the manager has to end up on the other one, with the
// failure logged and the output list built for the replacement.
TEST_F (DeviceManagerTest, ADeviceThatFailsToOpenIsReplacedAndReported)
{
    fake->devicesThatFailToOpen = { "Fake Device B" };
    storeSavedSetup ({ { "audioOutputDeviceName", "Fake Device B" }, { "audioInputDeviceName", "Fake Device B" } });

    CapturingLogger log;
    auto& dm = start();

    ASSERT_NE (dm.deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (dm.deviceManager.getCurrentAudioDevice()->getName(), "Fake Device A");
    EXPECT_TRUE (log.contains ("*** ERROR: AudioDeviceManager init: "));
    EXPECT_EQ (dm.waveOutputs.size(), 1);
}

TEST_F (DeviceManagerTest, WhenNoDeviceOpensTheLogNamesWhatEachKindOfDeviceOffered)
{
    // The saved device and the one tried in its place both fail: the log tells that they
    // were there, so a device that did not open is told from one that was never found.
    fake->devicesThatFailToOpen = { "Fake Device A", "Fake Device B" };
    storeSavedSetup ({ { "audioOutputDeviceName", "Fake Device B" } });

    CapturingLogger log;
    auto& dm = start();

    EXPECT_EQ (dm.deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (log.contains ("*** ERROR: AudioDeviceManager init: no audio device could be opened"));
    EXPECT_TRUE (log.contains ("Audio devices of Fake: Fake Device A, Fake Device B"));
}

TEST_F (DeviceManagerTest, AtStartASavedKindThatListedNoDeviceIsScannedAgainAndItsDeviceOpened)
{
    // A JACK server too busy to answer the first scan's client lists no device for a
    // moment; the kind is scanned again a few times, 300 ms apart. A kind whose device was
    // listed but failed to open is not scanned again.
    struct Case { const char* name; double listedAfterMs; bool failsToOpen; bool opens; int scan; };
    // The scans fall at about 0, 300, 600 and 900 ms. A device listed after 150 ms is found on
    // scan 2, and one listed after 750 ms misses the scan at 600 ms and is found on scan 4. Where
    // nothing opens, `scan` is not used.
    const Case cases[] = {
        { "listed 150 ms after the start",    150.0, false, true,  2 },
        { "listed 750 ms after the start",    750.0, false, true,  4 },
        { "never listed",                     1.0e9, false, false, 0 },
        { "listed, but fails to open",        0.0,   true,  false, 0 },
    };

    int neverListedScans = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        fake->devicesThatFailToOpen = c.failsToOpen ? juce::StringArray { "Fake Device A", "Fake Device B" } : juce::StringArray();
        storeSavedSetup ({ { "audioOutputDeviceName", "Fake Device B" } });

        CapturingLogger log;
        const auto startMs = juce::Time::getMillisecondCounterHiRes();
        // Until this moment the fake lists no device. It is set right before start(), so the delay
        // is measured from nearly the same point as the scans.
        fake->devicesListedFromMs = startMs + c.listedAfterMs;
        // The counter runs on through all the cases, so each case takes a difference.
        const int scansBefore = fake->scans;
        auto& dm = start();
        const int scans = fake->scans - scansBefore;
        const double tookMs = juce::Time::getMillisecondCounterHiRes() - startMs;
        auto* device = dm.deviceManager.getCurrentAudioDevice();
        EXPECT_EQ (device != nullptr, c.opens);

        // The expectation above does not stop the test when it fails, so the pointer is checked
        // again before use.
        if (c.opens && device != nullptr)
        {
            EXPECT_EQ (device->getName(), "Fake Device B");
            EXPECT_TRUE (log.contains ("Audio devices of Fake found on scan " + juce::String (c.scan) + " at start"));
            EXPECT_FALSE (log.contains ("no audio device could be opened"));
        }
        else
        {
            EXPECT_TRUE (log.contains ("*** ERROR: AudioDeviceManager init: no audio device could be opened"));
            EXPECT_FALSE (log.contains ("found on scan"));
        }

        // Three more scans, 300 ms apart, where nothing is listed; none where a device
        // was listed but failed (counted, not timed: a busy machine's start alone can
        // take longer than the pauses).
        if (c.listedAfterMs > 1.0e6)
        {
            // The count is the baseline for the case of the failing device, so this case has to
            // stay ahead of that one in the table.
            neverListedScans = scans;
            // Three pauses of 300 ms add up to 900 ms.
            EXPECT_GE (tookMs, 900.0);
        }

        if (c.failsToOpen)
        {
            // A start scans for other reasons too, so the count is compared with the baseline
            // instead of a fixed number: without the three repeats it must be at least three
            // lower.
            EXPECT_LE (scans, neverListedScans - 3) << scans << " scans against " << neverListedScans << " where nothing was listed";
        }

        // make() constructs the new manager before the assignment deletes an old one, so without
        // this two managers would exist at once in the next pass. Resetting here also ends the old
        // one before the fake changes.
        manager.reset();
    }
}

TEST_F (DeviceManagerTest, UnofferedRatesAndBufferSizesAreReportedAndTheNearestUsed)
{
    // The list is narrowed so that the saved rate of 96000 is not on offer.
    fake->sampleRates = { 44100.0, 48000.0 };
    storeSavedSetup ({ { "audioOutputDeviceName", "Fake Device A" }, { "audioInputDeviceName", "Fake Device A" },
                       { "audioDeviceRate", 96000.0 }, { "audioDeviceBufferSize", 333 } });

    CapturingLogger log;
    auto& dm = start();
    auto* device = dm.deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (fake->sampleRates.contains (device->getCurrentSampleRate()));
    EXPECT_TRUE (fake->bufferSizes.contains (device->getCurrentBufferSizeSamples()));
    // Rate and buffer size are reported separately, so both messages must appear although one
    // start met both problems.
    EXPECT_TRUE (log.contains ("*** ERROR: AudioDeviceManager init: the device doesn't offer the sample rate 96000"));
    EXPECT_TRUE (log.contains ("*** ERROR: AudioDeviceManager init: the device doesn't offer the buffer size 333"));
}

TEST_F (DeviceManagerTest, ADeviceThatDisappearsIsReportedAndReplaced)
{
    auto& dm = start();
    ASSERT_EQ (dm.deviceManager.getCurrentAudioDevice()->getName(), "Fake Device A");

    // Created after start(), so the log holds nothing from start-up and the messages below come
    // from the removal.
    CapturingLogger log;
    fakeType->removeDevice ("Fake Device A");
    // The change is handled through the message loop, so it has to run for a while. The result is
    // not checked here, because a timeout makes the next expectation fail.
    pumpUntil ([&log] { return log.contains ("has disappeared"); }, 3000);

    EXPECT_TRUE (log.contains ("*** ERROR: The audio device \"Fake Device A\" has disappeared"));
    EXPECT_TRUE (log.contains ("replaced by \"Fake Device B\""));
    ASSERT_NE (dm.deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (dm.deviceManager.getCurrentAudioDevice()->getName(), "Fake Device B");
    EXPECT_EQ (dm.waveOutputs.size(), 1);
}

TEST_F (DeviceManagerTest, ResetToDefaultsStoresTheDefaultValues)
{
    auto& dm = start();
    // Values other than the defaults are stored first, so that the reset has something to change.
    GlobalFunctions::setProperty ("maxLatency", 9);
    GlobalFunctions::setProperty ("use64Bit", true);
    dm.setInternalBufferMultiplier (4);
    EXPECT_EQ (dm.internalBufferMultiplier, 4);

    TestCallouts::get().numCpus = 3;
    dm.resetToDefaults (true, true);

    EXPECT_EQ (prop ("maxLatency").getDoubleValue(), 5.0);
    // This is the float 5.8f widened to a double, which is why it is not exactly 5.8.
    EXPECT_EQ (prop ("lowLatencyBuffer").getDoubleValue(), 5.800000190734863);
    EXPECT_EQ (prop ("internalBuffer"), "1");
    EXPECT_EQ (prop ("use64Bit"), "0");
    EXPECT_EQ (prop ("showOnlyEnabledDevices"), "0");
    // The stored setting takes the real processor count of the machine, while the pool follows the
    // count of 3 given by the callouts and so has 3 - 1 = 2 threads.
    EXPECT_EQ (prop ("cpu").getIntValue(), juce::SystemStats::getNumCpus());
    EXPECT_EQ (dm.internalBufferMultiplier, 1);
    EXPECT_EQ (MultiCPU::MixerThreadPool::getInstance().getNumThreads(), 2);
    EXPECT_TRUE (dm.deviceManager.getCurrentAudioDevice() != nullptr);

    // The callouts and the thread pool are shared by the whole process, so both are put back for
    // the tests that follow.
    TestCallouts::get().numCpus = 1;
    MultiCPU::updateNumCPUs();
}

TEST_F (DeviceManagerTest, TheProcessorCountSizesTheMixerThreads)
{
    auto& pool = MultiCPU::MixerThreadPool::getInstance();
    // Set before start(), since the first check is that start-up alone sizes the pool: 5
    // processors give 4 threads.
    TestCallouts::get().numCpus = 5;
    auto& dm = start();
    EXPECT_EQ (pool.getNumThreads(), 4) << "at start-up";

    // Changes of the setting, as the settings page applies them.
    for (const int cpus : { 1, 3, 8, 2 })
    {
        TestCallouts::get().numCpus = cpus;
        dm.updateNumberOfCpus();
        EXPECT_EQ (pool.getNumThreads(), cpus - 1) << cpus << " processors";
    }

    TestCallouts::get().numCpus = 1;
    dm.updateNumberOfCpus();
}

TEST_F (DeviceManagerTest, WithoutAnOpenDeviceOnlyTheFrameworkSetupIsSaved)
{
    // The manager is not initialised, so no device is open when it saves.
    auto& dm = make();
    dm.saveSettings();
    EXPECT_EQ (prop ("audio_device_setup"), "");
    EXPECT_EQ (prop ("audiosettings_Fake"), "<none>");
}

TEST_F (DeviceManagerTest, ShutdownReleasesContextsAndDeletesTheDevices)
{
    ports.outputs = { "Synth" };
    auto& dm = start();
    ContextStorage storage;
    dm.addActiveContext (placeholderContext (storage));
    int released = 0;
    dm.seams.releaseDeviceList = [&released] (EditPlaybackContext&) { ++released; };

    dm.shutdown();
    // Shutting down may release a context more than once, so the test asks for at least one call.
    EXPECT_GE (released, 1);
    EXPECT_TRUE (dm.waveOutputs.isEmpty() && dm.waveInputs.isEmpty() && dm.midiOutputs.isEmpty());
    // The MIDI output was enabled by the first start, and its settings must still say so after the
    // device itself is deleted.
    EXPECT_EQ (GlobalFunctions::getXmlProperty ("midiout_Synth")->getStringAttribute ("enabled"), "1");
}

//==============================================================================
namespace
{
    // Fixture for the audio callback itself. The manager is started as usual, then taken off the
    // device, so that blocks run on the test's own thread, when runBlock() is called and with two
    // contexts active.
    struct CallbackTest  : public DeviceManagerTest
    {
        void SetUp() override
        {
            DeviceManagerTest::SetUp();
            start();
            manager->deviceManager.removeAudioCallback (manager.get());   // blocks are driven by hand
            // A known rate lets the tests work out the stream time: a block of 64 samples is 64 /
            // 44100 s, about 1.45 ms.
            manager->currentSampleRate = 44100.0;
            manager->addActiveContext (placeholderContext (first));
            manager->addActiveContext (placeholderContext (second));

            // Filled with ones, so that silence written by the callback differs from a buffer it
            // left alone.
            for (auto& c : channels)
                c.assign (64, 1.0f);
        }

        void runBlock()
        {
            // Three channels are passed although the enabled output uses two, which shows how the
            // callback treats a channel that belongs to no device.
            float* outs[3] = { channels[0].data(), channels[1].data(), channels[2].data() };
            manager->audioDeviceIOCallback (nullptr, 0, outs, 3, 64);
        }

        // The manager holds references to these. They outlive it, because TearDown() destroys the
        // manager before any member of the fixture goes.
        ContextStorage first, second;
        std::vector<float> channels[3];
    };
}

TEST_F (CallbackTest, OverloadGuardOutputsSilenceAndLowersTheLoad)
{
    int rendered = 0;
    manager->seams.fillNextAudioBlock = [&rendered] (EditPlaybackContext&, double, double, float* const*, int, int) { ++rendered; };

    // Just over the limit of 0.95: the block is skipped, and the load is set to 0.9 so that the
    // next block is below the limit and can run.
    manager->currentLoad = 0.951;
    runBlock();
    EXPECT_EQ (rendered, 0);
    EXPECT_DOUBLE_EQ (manager->currentLoad.load(), 0.9);
    // A skipped block does not advance the stream time.
    EXPECT_EQ (manager->streamTime.load(), 0.0);
    EXPECT_EQ (channels[2], std::vector<float> (64, 0.0f));   // every channel silenced

    // Exactly at the limit the block still runs. The count becomes 2 because each of the two
    // contexts is rendered once.
    manager->currentLoad = 0.95;
    runBlock();
    EXPECT_EQ (rendered, 2);
    EXPECT_DOUBLE_EQ (manager->streamTime.load(), 64 / 44100.0);
}

TEST_F (CallbackTest, SpeedCompensationScalesTheStreamTime)
{
    struct Case { int compensation; double factor; };
    // The compensation counts in percent: 1 gives a factor of 1.01, so a block advances the time
    // by about 1.466 ms instead of 1.451 ms.
    const Case cases[] = { { 0, 1.0 }, { 1, 1.01 }, { -1, 0.99 } };

    for (auto& c : cases)
    {
        manager->streamTime = 0.0;
        // Cleared so that the overload guard cannot skip the block, whatever load the previous one
        // measured.
        manager->currentLoad = 0.0;
        manager->speedCompensation = c.compensation;
        runBlock();
        EXPECT_DOUBLE_EQ (manager->streamTime.load(), 64 / 44100.0 * c.factor);
    }
}

TEST_F (CallbackTest, SamplesThatAreNotNormalAreCleanedOnlyInChannelsOfEnabledOutputs)
{
    // 1.0e-40f is finite but below the smallest normal float, about 1.18e-38, so it counts as not
    // normal. 0.25f is the ordinary sample that must pass unchanged.
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1.0e-40f, 0.25f };

    manager->seams.fillNextAudioBlock = [&bad] (EditPlaybackContext&, double, double, float* const* outs, int numOuts, int)
    {
        for (int c = 0; c < numOuts; ++c)
            for (int i = 0; i < 5; ++i)
                outs[c][i] = bad[i];
    };

    manager->currentLoad = 0.0;
    runBlock();   // channels 0 and 1 belong to the enabled output; channel 2 to none

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (channels[c][0], 0.0f);
        EXPECT_EQ (channels[c][1], 0.0f);
        EXPECT_EQ (channels[c][2], 0.0f);
        EXPECT_EQ (channels[c][3], 0.0f);
        EXPECT_EQ (channels[c][4], 0.25f);
    }

    // The third channel keeps what the hook wrote, which shows that the clean-up goes by the
    // enabled outputs and not by the number of channels passed in.
    EXPECT_TRUE (std::isnan (channels[2][0]));
    EXPECT_TRUE (std::isinf (channels[2][1]));
    EXPECT_EQ (channels[2][3], 1.0e-40f);
}

TEST_F (CallbackTest, AnExceptionWhileRenderingIsCaughtAndTheCallbackGoesOn)
{
    juce::Array<void*> renderedContexts;
    manager->seams.fillNextAudioBlock = [&] (EditPlaybackContext& c, double, double, float* const* outs, int, int)
    {
        // The context added first fails in every block, so the second one is reached only if the
        // exception is caught for each context and not around the whole loop.
        if (&c == &placeholderContext (first))
            throw std::runtime_error ("a node failed");

        renderedContexts.add (&c);
        outs[0][0] = 0.5f;
    };

    for (int block = 0; block < 3; ++block)
    {
        manager->currentLoad = 0.0;
        runBlock();
    }

    // One exception for each of the three blocks: a context that fails stays active and is tried
    // again.
    EXPECT_EQ (manager->renderExceptions.load(), 3);
    EXPECT_EQ (renderedContexts.size(), 3);   // the second context, every block
    // The second context's sample survives, so a failure in one context does not silence the
    // block.
    EXPECT_EQ (channels[0][0], 0.5f);
    // Blocks with a failure still count towards the time: 3 * 64 / 44100 s, about 4.35 ms.
    EXPECT_DOUBLE_EQ (manager->streamTime.load(), 3 * 64 / 44100.0);
}

TEST_F (CallbackTest, DeviceStartResetsTheStreamAndTellsTheContexts)
{
    // A value other than zero, so that the reset can be seen.
    manager->streamTime = 12.0;
    juce::Array<double> startTimes;
    // Set before the callback is added, because the contexts are told during that call.
    manager->seams.deviceStarted = [&startTimes] (EditPlaybackContext&, double t) { startTimes.add (t); };

    manager->deviceManager.addAudioCallback (manager.get());   // calls audioDeviceAboutToStart
    EXPECT_EQ (manager->streamTime.load(), 0.0);
    EXPECT_EQ (manager->currentSampleRate.load(), 44100.0);
    // This comes from the device's own block of 512 samples, about 11.61 ms, not from the 64
    // samples that runBlock() uses.
    EXPECT_NEAR (manager->blockLengthMs.load(), 512 * 1000.0 / 44100.0, 1.0e-6);
    // One entry for each context, both with the time after the reset.
    EXPECT_EQ (startTimes, juce::Array<double> ({ 0.0, 0.0 }));
}

TEST (DeviceManagerSingleton, NothingIsCreatedAfterItWasDeleted)
{
    auto* first = DeviceManager::getInstance();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (DeviceManager::getInstance(), first);

    // The instance is deleted directly, and getInstance() must then return null instead of
    // building another. Callers that run late in a shutdown therefore have to allow for null.
    delete first;
    EXPECT_EQ (DeviceManager::getInstance(), nullptr);
}

TEST_F (EngineTest, TheDeviceManagerMakesSureTheAudioFileRegistryExists)
{
    // Only meaningful in a process where nothing has made the registry yet, as when the
    // test runs on its own.
    if (AudioFileManager::getInstanceWithoutCreating() != nullptr)
        GTEST_SKIP() << "the audio file registry was made by an earlier test of this process";

    // Constructing the manager is enough, without initialise(). The check uses the getter that
    // does not create, since the ordinary one could make the registry itself and hide a failure.
    DeviceManager devices;
    EXPECT_NE (AudioFileManager::getInstanceWithoutCreating(), nullptr);
}
