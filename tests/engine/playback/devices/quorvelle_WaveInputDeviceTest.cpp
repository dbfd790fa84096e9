// Wave inputs: their stored recording settings, and the routing of inputs to track slots.

#include "quorvelle_PlaybackContextTestHelpers.h"
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDeviceInstance.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputRecording.h>
#include <quorvelle_engine/model/edit/quorvelle_EditInputDevices.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // An empty fixture: these tests build their devices directly and work through the stored
    // properties, so they set up no tracks and no playback context.
    struct WaveInputSettingsTest  : public EngineTest {};

    // The name decides which stored element the device uses: "In 1" reads and writes "wavein_In
    // 1", so two devices made with the same name share their settings. The right channel of -1
    // makes it a one-channel input.
    std::unique_ptr<WaveInputDevice> makePhysicalInput (const juce::String& name = "In 1")
    {
        return std::make_unique<WaveInputDevice> (name, "Wave Audio Input", 0, -1, InputDevice::waveDevice);
    }
}

TEST_F (WaveInputSettingsTest, AMissingSettingsElementGivesTheDefaults)
{
    // The constructor loads the settings itself, so the values can be checked without a call to
    // loadProps.
    auto d = makePhysicalInput();
    EXPECT_EQ (d->filenamePattern, "%projectdir%/%edit%_%track%_Take_%take%");
    EXPECT_EQ (d->outputFormat, "WAV file");
    EXPECT_EQ (d->bitDepth, 24);
    EXPECT_EQ (d->recordTriggerDb, -50.0f);
    EXPECT_EQ (d->recordMode, 0);
    EXPECT_EQ (d->inputGainDb, 0.0f);
    EXPECT_EQ (d->manualAdjustMs, 0.0);
    EXPECT_FALSE (d->endToEnd);
}

TEST_F (WaveInputSettingsTest, EverySettingIsReadBackFromTheStoredElement)
{
    {
        // The inner scope destroys this device before the store is read. Four of the values go
        // straight into fields, and a device stores such changes when it goes, so the test need
        // not rely on a setter being called after them.
        auto d = makePhysicalInput();
        d->setFilenamePattern ("%edit%-%date%");
        d->setOutputFormat ("AIFF file");
        d->setRecordMode ("Replace old clips in edit with new ones");
        d->inputGainDb = -6.5f;
        d->recordTriggerDb = -30.0f;
        d->manualAdjustMs = 12.25;
        d->bitDepth = 16;
        d->setEndToEnd (true);
    }

    auto xml = GlobalFunctions::getXmlProperty ("wavein_In 1");
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("SETTINGS"));

    // A second device of the same name has to get its values from the store. The gain, trigger and
    // adjustment (-6.5, -30 and 12.25) are exact in binary, so they can be compared for equality
    // after being stored as attributes.
    auto d = makePhysicalInput();
    EXPECT_EQ (d->filenamePattern, "%edit%-%date%");
    EXPECT_EQ (d->outputFormat, "AIFF file");
    EXPECT_EQ (d->recordMode, 1);
    EXPECT_EQ (d->inputGainDb, -6.5f);
    EXPECT_EQ (d->recordTriggerDb, -30.0f);
    EXPECT_EQ (d->manualAdjustMs, 12.25);
    EXPECT_EQ (d->bitDepth, 16);
    EXPECT_TRUE (d->endToEnd);

    // Another device has its own element.
    EXPECT_EQ (makePhysicalInput ("In 2")->outputFormat, "WAV file");
}

TEST_F (WaveInputSettingsTest, ValuesThatCannotBeUsedFallBack)
{
    // The element must be in the store before the device is made, because it is read during
    // construction.
    juce::XmlElement bad ("SETTINGS");
    bad.setAttribute ("format", "MP3 file");
    bad.setAttribute ("bits", 20);
    GlobalFunctions::setXmlProperty ("wavein_In 1", &bad);

    // The depth is judged against the format in force after the fallback. WAV does not offer 20
    // bits, so the last depth of its list is taken, which gives 32 and not the general default of
    // 24.
    auto d = makePhysicalInput();
    EXPECT_EQ (d->outputFormat, "WAV file");   // not a recording format
    EXPECT_EQ (d->bitDepth, 32);               // WAV's last possible depth

    // FLAC offers 16 and 24 bits.
    d->setOutputFormat ("FLAC file");
    // The device still held 32 bits from WAV. FLAC lacks that depth, so a change of format has to
    // correct the depth as well, again to the last one on offer.
    EXPECT_EQ (d->bitDepth, 24);

    // An empty pattern stores the default one.
    d->setFilenamePattern ("custom");
    // The custom pattern set just before proves that the default comes from this call and is not
    // left over from construction.
    d->setFilenamePattern ({});
    EXPECT_EQ (d->filenamePattern, WaveInputDevice::getDefaultFilenamePattern());

    // An unknown name is not ignored: it replaces the earlier mode 0 with -1, and
    // getRecordModeName has to cope with that index.
    d->setRecordMode ("No such mode");
    EXPECT_EQ (d->recordMode, -1);
    EXPECT_EQ (d->getRecordModeName(), juce::String());
}

TEST_F (WaveInputSettingsTest, AllTrackInputsShareOneElement)
{
    // The names differ on purpose. For a track input the key comes from the device type, while a
    // physical input's key contains its name.
    WaveInputDevice a ("1/2 A", "Track Wave Input", 0, 1, InputDevice::trackWaveDevice);
    WaveInputDevice b ("1/3 A", "Track Wave Input", 0, 1, InputDevice::trackWaveDevice);
    EXPECT_EQ (a.getSettingsKey(), "wavein_QUORVELLE_TRACK_DEVICE");

    a.setFilenamePattern ("shared");
    // This input was built before the change, so it has to read the element again. It finds the
    // new pattern although the first input is still alive, because setFilenamePattern stores at
    // once.
    b.loadProps();
    EXPECT_EQ (b.filenamePattern, "shared");
}

TEST_F (WaveInputSettingsTest, AnInputGoingWritesItsSettingsOnlyWhenTheyDifferFromTheStore)
{
    auto makeTrackInput = [] (const char* name)
    {
        return std::make_unique<WaveInputDevice> (name, "Track Wave Input", 0, 1, InputDevice::trackWaveDevice);
    };

    auto storedPattern = []
    {
        auto xml = GlobalFunctions::getXmlProperty ("wavein_QUORVELLE_TRACK_DEVICE");
        return xml != nullptr ? xml->getStringAttribute ("filename") : juce::String ("<none>");
    };

    // With nothing stored, an input that goes writes its settings.
    makeTrackInput ("1/1 A").reset();
    EXPECT_EQ (storedPattern(), WaveInputDevice::getDefaultFilenamePattern());

    // Two track inputs read the same element; one changes it, the other goes unchanged
    // and must not put its old values back.
    auto changing = makeTrackInput ("1/2 A");
    // Both inputs must exist before the change, so that this one still holds the values from
    // before it.
    auto unchanged = makeTrackInput ("1/3 A");
    changing->setFilenamePattern ("changed");
    // By now this input's default pattern differs from the stored "changed", yet it was never
    // edited itself. Comparing its fields with the current store would therefore not be enough to
    // decide whether to write.
    unchanged.reset();
    EXPECT_EQ (storedPattern(), "changed");

    // A setting written straight into the device is stored when the device goes.
    changing->inputGainDb = -3.5f;
    // The gain bypassed the setters, so destruction is what brings it into the store. The pattern
    // is checked again below because that write must keep it.
    changing.reset();
    auto xml = GlobalFunctions::getXmlProperty ("wavein_QUORVELLE_TRACK_DEVICE");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ ((float) xml->getDoubleAttribute ("gainDb"), -3.5f);
    EXPECT_EQ (xml->getStringAttribute ("filename"), "changed");

    // A stored element lacking some settings is completed when an input goes.
    juce::XmlElement partial ("SETTINGS");
    partial.setAttribute ("filename", "partial");
    GlobalFunctions::setXmlProperty ("wavein_QUORVELLE_TRACK_DEVICE", &partial);
    // The input reads "partial", takes defaults for the rest and writes the full set when it goes.
    // The depth of 24 proves it, since getIntAttribute returns 0 for an absent attribute.
    makeTrackInput ("1/4 A").reset();
    xml = GlobalFunctions::getXmlProperty ("wavein_QUORVELLE_TRACK_DEVICE");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("filename"), "partial");
    EXPECT_EQ (xml->getIntAttribute ("bits"), 24);
}

TEST_F (WaveInputSettingsTest, RecordingPatternsExpandTheirTokens)
{
    // Date, time and take number are passed in as fixed values, so the expected names do not
    // depend on the clock or on files already on disk.
    struct Case { const char* pattern; const char* expected; };
    const Case cases[] = {
        { "%projectdir%/%edit%_%track%_Take_%take%", "/p/Song_Drums_Take_3" },
        { "%EDIT%-%Track%", "Song-Drums_3" },             // any case; the take is appended
        { "%take%_%date%_%time%", "3_1Jan2026_101112" },   // no second take token
    };

    for (auto& c : cases)
        EXPECT_EQ (expandRecordingPattern (c.pattern, "/p", "Song", "Drums", "1Jan2026", "101112", 3), c.expected)
            << c.pattern;
}

//==============================================================================
namespace
{
    /** Two mono inputs "In 1" and "In 2" on a fake device and an edit of two tracks with
        a playback context.
    */
    struct InputRoutingTest  : public PlaybackTest
    {
        // The order matters: the devices and tracks have to exist before the context is allocated,
        // as the tests start from the default routing between them. The fatal assertions guard the
        // unchecked indexing and dereferencing in the helpers below.
        void SetUp() override
        {
            PlaybackTest::SetUp();
            startDevices (false);
            edit->ensureNumberOfAudioTracks (2);
            ASSERT_EQ (manager->waveInputs.size(), 2);
            transport().ensureContextAllocated (false);
            ASSERT_NE (transport().playbackContext, nullptr);
        }

        AudioTrack& track (int i)            { return *edit->getTracksOfType<AudioTrack>()[i]; }
        WaveInputDevice& input (int i)       { return *manager->waveInputs[i]; }
        // Looks up the instance in the current edit's context on each call, so it also works after
        // a reload, once a new context has been allocated. The input must have an instance there,
        // as the result is dereferenced unchecked.
        InputDeviceInstance& instance (int i) { return *transport().playbackContext->getInputFor (input (i)); }

        /** Writes the edit to a file and loads it again in its place; the loaded edit's
            first two tracks, null when they are missing.
        */
        std::pair<AudioTrack*, AudioTrack*> saveAndReload()
        {
            const auto file = savedIn.folder.getChildFile ("Routing.quorvelleedit");

            // A failed write gives two null pointers, which the callers catch with a fatal
            // assertion before using the tracks.
            if (! edit->writeToFile (file))
                return {};

            // The IDs are copied out first because the tracks die with the edit on the next line.
            // References to tracks, instances or the context taken before this call are invalid
            // after it.
            const auto firstTrack = track (0).itemID, secondTrack = track (1).itemID;
            edit.reset();
            edit = std::make_unique<Edit> (ProjectItemID(), 0, nullptr, 1, file);
            return { dynamic_cast<AudioTrack*> (edit->findTrackForID (firstTrack)),
                     dynamic_cast<AudioTrack*> (edit->findTrackForID (secondTrack)) };
        }

        // A member and not a local of saveAndReload, so the folder still exists while the test
        // works with the loaded edit.
        ScopedTempFolder savedIn;
    };
}

TEST_F (InputRoutingTest, WithoutStoredAssignmentsTheInputsGoToConsecutiveTracks)
{
    EXPECT_EQ (track (0).getInputDevice (0), &input (0));
    EXPECT_EQ (track (1).getInputDevice (0), &input (1));
    EXPECT_EQ (instance (1).getTargetTrack(), &track (1));
    EXPECT_EQ (instance (1).getTargetIndex(), 0);
}

TEST_F (InputRoutingTest, AnInputIsInOneSlotOfTheEditAtMost)
{
    // Slot 0 of the second track already holds the second input by default. The assignment has to
    // replace it there and also empty the slot the first input came from.
    instance (0).setTargetTrack (&track (1), 0);
    EXPECT_EQ (track (1).getInputDevice (0), &input (0));
    EXPECT_EQ (track (0).getInputDevice (0), nullptr);
    EXPECT_EQ (track (0).state.getProperty (ModelIds::inputDevice).toString(), juce::String());
    EXPECT_EQ (track (1).state.getProperty (ModelIds::inputDevice).toString(), input (0).getName());

    instance (0).removeFromTracks();
    EXPECT_EQ (instance (0).getTargetTrack(), nullptr);
    EXPECT_EQ (instance (0).getTargetIndex(), -1);
    EXPECT_TRUE (input (0).isEnabled());   // a physical input stays enabled
}

TEST_F (InputRoutingTest, ADisabledInputHasNoTargetEvenWhenASlotNamesIt)
{
    // Writes the field directly, because setEnabled on a physical input changes the device
    // manager's channels and rebuilds its lists, which would disturb the slot under test.
    input (1).enabled = false;
    EXPECT_EQ (track (1).getInputDevice (0), &input (1));
    EXPECT_EQ (instance (1).getTargetIndex(), -1);
    EXPECT_FALSE (instance (1).isAttachedToTrack());
    input (1).enabled = true;
}

TEST_F (InputRoutingTest, OnlyTheUsedSlotsCount)
{
    // Slots count from 0, so with one input allowed only slot 0 is usable. The input sat there by
    // default, and the refused request leaves it with no target at all.
    instance (0).setTargetTrack (&track (0), 2);
    EXPECT_EQ (instance (0).getTargetTrack(), nullptr);   // "maxInputs" is 1

    track (0).setMaxInputs (3);
    instance (0).setTargetTrack (&track (0), 2);
    EXPECT_EQ (instance (0).getTargetIndex(), 2);
}

TEST_F (InputRoutingTest, AssigningATrackInputEnablesItAndRemovingItDisablesIt)
{
    auto& own = track (1).getWaveInputDevice();
    EXPECT_FALSE (own.isEnabled());

    // A track's own input is given its instance explicitly here; without one there would be
    // nothing to assign.
    transport().playbackContext->addWaveInputDeviceInstance (own);
    auto* i = transport().playbackContext->getInputFor (own);
    ASSERT_NE (i, nullptr);

    i->setTargetTrack (&track (0), 0);
    EXPECT_TRUE (own.isEnabled());
    EXPECT_EQ (track (0).state.getProperty (ModelIds::inputDevice).toString(), track (1).getWaveInputDeviceName());

    // Unlike a physical input, a track's own input is switched off again once no slot uses it.
    i->removeFromTracks();
    EXPECT_FALSE (own.isEnabled());
}

TEST_F (InputRoutingTest, ArmingWhileStoppedOnlyStoresTheAssignment)
{
    instance (1).setTargetTrack (&track (0), 0);
    instance (1).setRecordingEnabled (true, true);
    EXPECT_FALSE (instance (1).isRecording());

    // The entry is found by the device's name, and the track is stored by item ID, not by position
    // or pointer, which is what lets a loaded edit find it again.
    const auto stored = getInputDevicesState (*edit).getChildWithProperty (ModelIds::name, input (1).getName());
    ASSERT_TRUE (stored.isValid());
    EXPECT_EQ (stored.getProperty (ModelIds::targetTrack).toString(), track (0).itemID.toString());
    EXPECT_EQ ((int) stored.getProperty (ModelIds::targetIndex), 0);
    EXPECT_TRUE ((bool) stored.getProperty (ModelIds::armed));
}

TEST_F (InputRoutingTest, TheRoutingAndArmingOfAPhysicalInputSurviveSavingAndLoading)
{
    // The inputs are crossed over, and one of the two is armed, so neither the default consecutive
    // routing nor a flag shared by both inputs could pass for a correct restore.
    instance (1).setTargetTrack (&track (0), 0);
    instance (0).setTargetTrack (&track (1), 0);
    instance (1).setRecordingEnabled (true, true);

    auto [t0, t1] = saveAndReload();
    ASSERT_TRUE (t0 != nullptr && t1 != nullptr);

    // The slots are matched to the device manager's inputs as the tracks load ...
    EXPECT_EQ (t0->getInputDevice (0), &input (1));
    EXPECT_EQ (t1->getInputDevice (0), &input (0));

    // ... and a playback context gives the instances their stored tracks and states.
    transport().ensureContextAllocated (false);
    EXPECT_EQ (instance (1).getTargetTrack(), t0);
    EXPECT_TRUE (instance (1).recordingEnabled);
    EXPECT_EQ (instance (0).getTargetTrack(), t1);
    EXPECT_FALSE (instance (0).recordingEnabled);
}

TEST_F (InputRoutingTest, ATrackRecordingAnotherTrackKeepsThatInputAcrossSavingAndLoading)
{
    struct Case { const char* what; bool midi; };

    for (auto c : { Case { "wave", false }, Case { "MIDI", true } })
    {
        SCOPED_TRACE (c.what);
        // The return type is spelled out because the two branches return different device types,
        // which share the InputDevice base.
        auto ownOf = [&c] (AudioTrack& t) -> InputDevice&
        {
            if (c.midi)
                return t.getMidiInputDevice();

            return t.getWaveInputDevice();
        };

        // Fetched afresh in each pass, since saveAndReload destroys the edit this context belongs
        // to. The second pass uses the context allocated near the end of the first.
        auto& context = *transport().playbackContext;

        if (c.midi)
            context.addMidiInputDeviceInstance (ownOf (track (1)));
        else
            context.addWaveInputDeviceInstance (ownOf (track (1)));

        auto* i = context.getInputFor (ownOf (track (1)));
        ASSERT_NE (i, nullptr);
        i->setTargetTrack (&track (0), 0);
        i->setRecordingEnabled (true, true);

        auto [t0, t1] = saveAndReload();
        ASSERT_TRUE (t0 != nullptr && t1 != nullptr);

        // The slot names the other track's input and finds it once the edit has loaded.
        EXPECT_EQ (t0->getInputDevice (0), &ownOf (*t1));
        EXPECT_TRUE (ownOf (*t1).isEnabled());
        EXPECT_EQ (t0->isInputSourceMidi (0), c.midi);

        // A playback context makes its instance, aimed at the track and armed.
        transport().ensureContextAllocated (false);
        auto* restored = transport().playbackContext->getInputFor (ownOf (*t1));
        ASSERT_NE (restored, nullptr);
        EXPECT_EQ (restored->getTargetTrack(), t0);
        EXPECT_TRUE (restored->recordingEnabled);

        // The MIDI pass goes on with the edit loaded here, so the wave input has to leave the slot
        // first.
        restored->removeFromTracks();
    }
}

TEST_F (InputRoutingTest, AStoredSlotOutsideTheTrackLeavesTheInputUnassigned)
{
    juce::ValueTree v (ModelIds::INPUTDEVICE);
    v.setProperty (ModelIds::name, input (0).getName(), nullptr);
    v.setProperty (ModelIds::targetTrack, track (0).itemID.toString(), nullptr);
    v.setProperty (ModelIds::targetIndex, -1, nullptr);
    auto stored = getInputDevicesState (*edit);
    // Other entries are removed so that this one alone decides the routing when the edit's state
    // is applied.
    stored.removeAllChildren (nullptr);
    stored.appendChild (v, nullptr);

    updateInputDevicesFromEdit (*edit);
    EXPECT_EQ (instance (0).getTargetTrack(), nullptr);

    // A ValueTree is a handle to shared data, so changing v also changes the child already
    // appended to the edit's state. Slot 7 now lies above the track's range, where -1 lay below
    // it.
    v.setProperty (ModelIds::targetIndex, 7, nullptr);
    updateInputDevicesFromEdit (*edit);
    EXPECT_EQ (instance (0).getTargetTrack(), nullptr);
}

TEST_F (InputRoutingTest, ChannelChoicesChangeTheDeviceManagersInputs)
{
    // Disabling a mono input clears its channel's bit; the lists are rebuilt.
    input (0).setEnabled (false);
    EXPECT_FALSE (manager->inEnabled[0]);
    EXPECT_TRUE (manager->inEnabled[1]);
    // The disabled input stays in the list. Devices are fetched by index after each change,
    // because a reference kept from before a rebuild may no longer be valid.
    ASSERT_EQ (manager->waveInputs.size(), 2);
    EXPECT_FALSE (input (0).isEnabled());

    // A pair switched to stereo with only its right channel active is active as a whole.
    input (1).setStereoPair (true);
    // The two mono entries have merged into one, so the pair is now at index 0 and index 1 no
    // longer exists.
    ASSERT_EQ (manager->waveInputs.size(), 1);
    EXPECT_TRUE (manager->inEnabled[0] && manager->inEnabled[1]);
    EXPECT_TRUE (input (0).isEnabled());
    EXPECT_EQ (input (0).getNumChannels(), 2);

    input (0).setStereoPair (false);
    EXPECT_EQ (manager->waveInputs.size(), 2);
}
