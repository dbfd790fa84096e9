// The MIDI Devices page over the engine's device manager with MIDI ports that exist only
// in memory: the list of ports (never the wave devices), a forced rescan, the filter of
// enabled ports and the MIDI options.

#include "../quorvelle_LookAndFeelTestSupport.h"
#include "../widgets/quorvelle_PopupHelpKeyChecks.h"
#include "../../../engine/quorvelle_DeviceTestHelpers.h"

#include <ui/settings/MidiSettingsPanel.h>
#include <quorvelle_FakeAudioDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveOutputDevice.h>

using namespace quorvelle_app_test;

namespace
{
    // The page is built over the manager, and the fixture's own rows object reads and writes the
    // page's properties with the page's selectable as the selection.
    struct MidiSettingsPanelTest  : public LookAndFeelTest
    {
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            // The ports are named before the manager initialises, and the page is made after that,
            // so it starts with a scanned list.
            ports.outputs = { "Synth Out" };
            ports.inputs = { "Keys In", "Pads In" };
            manager = std::make_unique<quorvelle_engine::DeviceManager>();
            manager->deviceManager.addAudioDeviceType (std::make_unique<quorvelle_test::FakeAudioIODeviceType> (audio));
            manager->initialise();
            page = std::make_unique<MidiSettingsPanel> (*manager);
            page->setSize (1000, 800);
        }

        void TearDown() override
        {
            // The page was built on a reference to the manager and has to go first.
            page.reset();
            manager.reset();
            LookAndFeelTest::TearDown();
        }

        // Reads a property by its id through the same call that the rows use, so a test needs no
        // mouse or visible control.
        juce::var get (const char* id)
        {
            SelectableClassWithPropertyPanel::GetPropertyParams p;
            p.selection.add (&page->getSelectable());
            p.propertyID = PropertyID (id);
            return rows.getProperty (p);
        }

        // Buttons go through here as well: writing to a button's id presses it.
        void set (const char* id, const juce::var& v)
        {
            SelectableClassWithPropertyPanel::SetPropertyParams p;
            p.selection.add (&page->getSelectable());
            p.propertyID = PropertyID (id);
            p.value = v;
            rows.setProperty (p);
        }

        quorvelle_test::FakeMidiPorts ports;
        // Shared with the fake device type that SetUp registers, so it lives as long as either
        // needs it.
        std::shared_ptr<quorvelle_test::FakeAudioDeviceSetup> audio = std::make_shared<quorvelle_test::FakeAudioDeviceSetup>();
        std::unique_ptr<quorvelle_engine::DeviceManager> manager;
        std::unique_ptr<MidiSettingsPanel> page;
        MidiSettingsPanelSelectableSelectableClass rows;
    };
}

TEST_F (MidiSettingsPanelTest, TheListHoldsTheMidiPortsOnlyAndFollowsARescan)
{
    auto& list = page->getDeviceList();
    EXPECT_EQ (list.getName(), "MIDI Devices:");
    EXPECT_FALSE (list.isShowingWaveDevices());
    // Without any wave output the loop further down would pass while checking nothing.
    ASSERT_FALSE (manager->waveOutputs.isEmpty());     // there are wave devices, but not here

    juce::StringArray expectedOutputs, expectedInputs;

    // The expected names come from the manager, not from the fake ports, so devices the engine
    // adds itself are covered too. The comparison also checks their order.
    for (auto* d : manager->midiOutputs)  expectedOutputs.add (d->getName());
    for (auto* d : manager->midiInputs)   expectedInputs.add (d->getName());

    EXPECT_EQ (list.outputNames, expectedOutputs);
    EXPECT_EQ (list.inputNames, expectedInputs);
    // Named ports are checked as well, since two empty lists would also be equal.
    EXPECT_TRUE (list.outputNames.contains ("Synth Out"));
    EXPECT_TRUE (list.inputNames.contains ("Keys In") && list.inputNames.contains ("Pads In"));

    for (auto* wave : manager->waveOutputs)
        EXPECT_FALSE (list.outputNames.contains (wave->getName()));

    // A port that appears is listed after "Refresh MIDI Device List".
    ports.inputs.add ("Drums In");
    // The rescan and the update of the list are complete when the write returns; the next line
    // reads the names without pumping messages.
    set ("Refresh MIDI Device List", "Refresh MIDI Device List");
    EXPECT_TRUE (list.inputNames.contains ("Drums In"));

    // The row of an input finds its MIDI device, not a wave one of the same list.
    auto* row = dynamic_cast<DevicesListBox::DevicesListRow*> (list.refreshComponentForRow (list.outputNames.size(), false, nullptr));
    ASSERT_NE (row, nullptr);
    EXPECT_NE (dynamic_cast<quorvelle_engine::MidiInputDevice*> (row->findInputDevice()), nullptr);
    delete row;
}

TEST_F (MidiSettingsPanelTest, TheFilterHidesDisabledPorts)
{
    auto* pads = dynamic_cast<quorvelle_engine::MidiInputDevice*> (page->getDeviceList().findInputDevice ("Pads In"));
    ASSERT_NE (pads, nullptr);

    // A toggle flips the state, so a port that is already off must be left alone or it would be
    // turned on.
    if (pads->isEnabled())
    {
        ASSERT_TRUE (page->getDeviceList().toggleDevice ("Pads In", false));
    }

    set ("Only Show Enabled Devices", true);
    EXPECT_TRUE ((bool) get ("Only Show Enabled Devices"));
    // The list catches up with the filter later, so messages are pumped until the name is gone; if
    // it stays, the wait fails the check.
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return ! page->getDeviceList().inputNames.contains ("Pads In"); }));
}

TEST_F (MidiSettingsPanelTest, TheOptionsReadAndWriteTheirSettings)
{
    // The octave is global, so the test sets its own starting value.
    setMiddleCOctave (4);
    EXPECT_EQ (get ("Middle-C").toString(), "Use \"C4\" to represent middle-C");
    set ("Middle-C", "Use \"C5\" to represent middle-C");
    EXPECT_EQ (UserSettings::getInstance().getString ("middleC_Octave", {}), "5");
    EXPECT_EQ (getMiddleCOctave(), 5);
    // No choice is offered for octave 7, so the row reads as empty text.
    setMiddleCOctave (7);
    EXPECT_EQ (get ("Middle-C").toString(), "");
    // Puts back the starting value, which would otherwise carry over into later tests.
    setMiddleCOctave (4);

    // Both choices say "left", so the stored flag tells the clip ("0") from the track ("1").
    set ("MIDI Popup", "Show MIDI toolbar at the left of the clip");
    EXPECT_EQ (UserSettings::getInstance().getString ("midiPopupOnLeft", {}), "0");
    EXPECT_EQ (get ("MIDI Popup").toString(), "Show MIDI toolbar at the left of the clip");
    set ("MIDI Popup", "Show MIDI toolbar at the left of the track");
    EXPECT_EQ (UserSettings::getInstance().getString ("midiPopupOnLeft", {}), "1");

    // The stored setting is the reverse of the row: switching the driver timing off stores true.
    set ("Use MIDI Driver for MIDI Timing", false);
    EXPECT_TRUE ((bool) GlobalFunctions::getProperty ("alternateTiming", false));
    EXPECT_FALSE ((bool) get ("Use MIDI Driver for MIDI Timing"));

    set ("Send the 'All-Controllers-Off' MIDI Message When Playing Stops", false);
    EXPECT_FALSE ((bool) get ("Send the 'All-Controllers-Off' MIDI Message When Playing Stops"));

    // The option reaches the outputs themselves and is not just a stored preference.
    for (auto* out : manager->midiOutputs)
        EXPECT_FALSE (out->sendControllerOffMessages);

    EXPECT_EQ (page->getPropertyPanel().getPropertySet().rows.size(), 7);
    EXPECT_TRUE (everyRowsPopupHelpHasText (page->getPropertyPanel().getPropertySet()));
    // A button has no value to show, so reading it gives a void var.
    EXPECT_TRUE (get ("Refresh MIDI Device List").isVoid());
}
