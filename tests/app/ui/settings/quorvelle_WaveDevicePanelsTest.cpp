// The panel of an audio input on the Audio Devices page, over the engine's device
// manager on fake devices: gain, trigger level, record mode, file name and format, bit
// depth, the level meter, and the settings shared by all inputs while they are linked.

#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/settings/WaveDevicePanels.h>
#include <ui/widgets/BigHorizontalLevelMeterHolder.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <ui/properties/UIPropertyPanel.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_FakeAudioDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Drives the panel's properties directly, without showing it, on a device manager whose audio
    // inputs are fake.
    struct WaveDevicePanelsTest  : public LookAndFeelTest
    {
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            // The names are filled in before the device type is made from the same shared setup,
            // so they are there when initialise() runs.
            setup->inputChannelNames = { "In 1", "In 2", "In 3" };
            manager = std::make_unique<DeviceManager>();
            manager->deviceManager.addAudioDeviceType (std::make_unique<quorvelle_test::FakeAudioIODeviceType> (setup));
            manager->initialise();
            // The tests use inputs 0 and 1, and input() does not check its index, so a shorter
            // list has to stop the test here.
            ASSERT_GE (manager->waveInputs.size(), 2);
        }

        void TearDown() override
        {
            // Released before the base TearDown, as it would otherwise last until the fixture is
            // destroyed.
            manager.reset();
            LookAndFeelTest::TearDown();
        }

        WaveInputDevice& input (int i) const     { return *manager->waveInputs[i]; }

        // Reads a property the way the panel does for a selection of this one device, so the
        // result is the value a row would show and not the device's field.
        juce::var get (WaveInputDevice& d, const char* id)
        {
            SelectableClassWithPropertyPanel::GetPropertyParams p;
            p.selection.add (&d);
            p.propertyID = PropertyID (id);
            return panel.getProperty (p);
        }

        // Writes through the panel with only this device selected. Any change seen on another
        // input therefore comes from the link and not from the selection.
        void set (WaveInputDevice& d, const char* id, const juce::var& v)
        {
            SelectableClassWithPropertyPanel::SetPropertyParams p;
            p.selection.add (&d);
            p.propertyID = PropertyID (id);
            p.value = v;
            panel.setProperty (p);
        }

        std::shared_ptr<quorvelle_test::FakeAudioDeviceSetup> setup = std::make_shared<quorvelle_test::FakeAudioDeviceSetup>();
        std::unique_ptr<DeviceManager> manager;
        WaveInputDeviceSelectableClass panel;
    };
}

TEST_F (WaveDevicePanelsTest, GainAndTriggerLevelAreOwnToEachInput)
{
    // The link is on for the whole test, which is the harder case: gain and trigger level must
    // stay separate even then.
    GlobalFunctions::setProperty ("linkAllInputDevs", true);
    auto& a = input (0);
    auto& b = input (1);

    struct Case { float typed, stored; const char* shown; };
    // The gain is limited to 12 dB either way: 3 is kept, 20 is stored as 12 and -30 as -12. The
    // text shown follows the stored value, sign included.
    const Case gains[] = { { 3.0f, 3.0f, "+3.0 dB" }, { 20.0f, 12.0f, "+12.0 dB" }, { -30.0f, -12.0f, "-12.0 dB" } };

    for (auto& c : gains)
    {
        set (a, "Input Gain", c.typed);
        EXPECT_FLOAT_EQ (a.inputGainDb, c.stored);
        EXPECT_EQ (NumericValueText (get (a, "Input Gain").toString()).displayText, c.shown);
    }

    set (a, "Trigger Level", -20.0f);
    EXPECT_FLOAT_EQ (a.recordTriggerDb, -20.0f);
    // At -51 the level is shown as minus infinity, not as a number.
    set (a, "Trigger Level", -51.0f);
    EXPECT_EQ (NumericValueText (get (a, "Trigger Level").toString()).displayText, "-INF dB");

    // Linked or not, the other input keeps its own.
    EXPECT_FLOAT_EQ (b.inputGainDb, 0.0f);
    // The other input's starting level is not assumed; it just must not have become -51.
    EXPECT_NE (b.recordTriggerDb, -51.0f);
}

TEST_F (WaveDevicePanelsTest, RecordingSettingsAreSharedWhileTheInputsAreLinked)
{
    auto& a = input (0);
    auto& b = input (1);
    const auto modes = WaveInputDevice::getRecordModeNames();

    // Starts unlinked, so the first change shows that nothing is copied before the link is turned
    // on.
    GlobalFunctions::setProperty ("linkAllInputDevs", false);
    set (a, "Record Mode", modes[1]);
    // The stored mode is the index of its name in the list, so modes[1] gives 1.
    EXPECT_EQ (a.recordMode, 1);
    EXPECT_EQ (b.recordMode, 0) << "copied while not linked";

    GlobalFunctions::setProperty ("linkAllInputDevs", true);
    set (a, "Record Mode", modes[2]);
    EXPECT_EQ (get (b, "Record Mode").toString(), modes[2]);
    set (a, "Filename", "take_%n");
    EXPECT_EQ (b.filenamePattern, "take_%n");
    // This row acts as a button: setting it puts the default pattern back, and while linked it
    // does so for both inputs.
    set (a, "Reset Filename", "Reset Filename");
    EXPECT_EQ (a.filenamePattern, WaveInputDevice::getDefaultFilenamePattern());
    EXPECT_EQ (b.filenamePattern, WaveInputDevice::getDefaultFilenamePattern());
    EXPECT_EQ (get (b, "Filename").toString(), WaveInputDevice::getDefaultFilenamePattern());

    // The format's depths above 8 bits are offered; a choice is shared.
    const auto formats = WaveInputDevice::getPossibleFormats();
    ASSERT_EQ (formats.size(), 3);
    set (a, "File Format", formats[2]);
    EXPECT_EQ (get (b, "File Format").toString(), formats[2]);
    // Goes back to the first format before the rows are built and a bit depth is chosen.
    set (a, "File Format", formats[0]);

    auto rows = panel.createPropertySet (SelectableList (juce::Array<Selectable*> { &a }));
    auto* depthRow = rows.findProperty ("Bit Depth");
    ASSERT_NE (depthRow, nullptr);
    set (a, "Bit Depth", "16-bit");
    EXPECT_EQ (a.bitDepth, 16);
    EXPECT_EQ (b.bitDepth, 16);
    EXPECT_EQ (get (b, "Bit Depth").toString(), "16-bit");

    // Turning the link on offers to copy: chosen, the other inputs take this one's settings.
    GlobalFunctions::setProperty ("linkAllInputDevs", false);
    // With the link off, these two changes reach only the first input and make the pair differ:
    // mode 0 against the 2 left over from the linked part above.
    set (a, "Record Mode", modes[0]);
    set (a, "Time Adjust", "7");
    // Without this difference the copy below would prove nothing.
    ASSERT_EQ (b.recordMode, 2);
    // Queues the answer to the menu that the next line opens. Item 2 leaves the other devices
    // alone, and item 1 copies the settings to them.
    responder.menuAnswers = { 2 };
    set (a, "Use the Same Properties for All Devices", true);
    EXPECT_TRUE ((bool) get (a, "Use the Same Properties for All Devices"));
    EXPECT_EQ (b.recordMode, 2) << "\"Leave other devices setting unchanged\" copied";
    responder.menuAnswers = { 1 };
    // The link is already on from the first answer, yet setting it to true again still brings up
    // the offer.
    set (a, "Use the Same Properties for All Devices", true);
    // The other input goes from mode 2 to 0 and takes over the 7 ms adjustment, so the copy covers
    // settings changed while unlinked.
    EXPECT_EQ (b.recordMode, 0);
    EXPECT_DOUBLE_EQ (b.manualAdjustMs, 7.0);
    // Checked first, since back() on an empty list is undefined.
    ASSERT_FALSE (responder.menusShown.empty());
    EXPECT_TRUE (responder.menusShown.back().contains ("Copy this device's settings to other devices"));
}

TEST_F (WaveDevicePanelsTest, ThePanelEndsWithTheInputsLevelMeter)
{
    auto& a = input (0);
    auto rows = panel.createPropertySet (SelectableList (juce::Array<Selectable*> { &a }));
    BigHorizontalLevelMeterHolder* holder = nullptr;

    // The rows are searched by type, because the meter is not an ordinary property with a name to
    // look up.
    for (auto* row : rows.rows)
        if (auto* h = dynamic_cast<BigHorizontalLevelMeterHolder*> (row))
            holder = h;

    ASSERT_NE (holder, nullptr);
    ASSERT_NE (dynamic_cast<BigInputLevelComp*> (holder->getMeter()), nullptr);
    EXPECT_EQ (holder->gridY, 6);
    EXPECT_EQ (holder->gridWidth, 32);
    EXPECT_EQ (holder->getMeter()->getTooltip(), "Input levels (right-click for options)$waveinputlevels");

    // Renaming keeps the shown name under the input's key; clearing stores the name itself.
    setInputDeviceAliasAndSave (a, "Vocal mic");
    EXPECT_EQ (GlobalFunctions::getProperty (a.getAliasPropertyName(), {}).toString(), "Vocal mic");
    setInputDeviceAliasAndSave (a, a.getName());
    EXPECT_EQ (GlobalFunctions::getProperty (a.getAliasPropertyName(), {}).toString(), a.getName());
}

TEST_F (WaveDevicePanelsTest, EveryRowOfThePanelTakesItsOwnClicks)
{
    // Laid out as the devices page lays it out, a click on each row's centre lands in
    // that row: the meter spans its own two grid rows only.
    auto& a = input (0);
    // Declared before the holder that refers to it, so it is destroyed after the holder.
    SelectionManager selection;
    DetailComponentHolder holder (selection);
    holder.setBounds (0, 0, 990, 190);
    selection.select (&a, false);
    // Called directly, so that the panel for the new selection exists before it is fetched on the
    // next line.
    holder.updateContent();
    // This local hides the fixture's member of the same name; from here on it means the panel the
    // holder built.
    auto* panel = holder.getPanel();
    ASSERT_NE (panel, nullptr);

    for (auto* row : panel->getPropertySet().rows)
    {
        // getComponentAt() passes over invisible components, so a hidden row could never be hit.
        if (! row->isVisible())
            continue;

        // A row's bounds are relative to its parent, so using the centre as a point in the panel
        // relies on rows being its direct children.
        const auto centre = row->getBounds().getCentre();
        auto* hit = panel->getComponentAt (centre);
        // The hit is the deepest component at that point, which may be a label or editor inside
        // the row, so a child counts as well. A null hit fails the check, and the message then
        // says "nothing".
        EXPECT_TRUE (hit == row || row->isParentOf (hit)) << row->propertyID.text << " is covered by "
                                                          << (hit != nullptr ? hit->getName() : juce::String ("nothing"));
    }
}
