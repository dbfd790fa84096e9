// The ReWire panel against a real ReWire plug-in with this platform's ReWire stand-in: the
// message while ReWire is switched off, what the stand-in reports when it is switched on,
// and the numbered bus and channel names.

#include "quorvelle_PluginPanelTestSupport.h"
#include <tests/engine/plugins/rewire/quorvelle_FakeReWireLibrary.h>

#include <ui/properties/ChoicePropertyComp.h>
#include <ui/propertypanels/plugins/ReWireFilterPanel.h>

#include <quorvelle_engine/plugins/internal/rewire/quorvelle_ReWireFilter.h>
#include <quorvelle_engine/plugins/rewire/quorvelle_ReWireSystem.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // ReWire's on/off state lives in a stored setting and a separately cached copy, both reached
    // through static calls, so they outlast a single test. The fixture resets them around each
    // test.
    class ReWirePanelTest  : public PluginPanelTest
    {
    protected:
        void SetUp() override
        {
            PluginPanelTest::SetUp();
            // Comes after the base set-up, so a state cached earlier, by another test or by that
            // set-up, does not decide what this test sees.
            ReWireSystem::resetCachedEnabledState();
        }

        void TearDown() override
        {
            // The setting goes back to off before the cache is dropped, so the next read of the
            // state finds false.
            GlobalFunctions::setProperty ("ReWireEnabled", false);
            ReWireSystem::resetCachedEnabledState();
            PluginPanelTest::TearDown();
        }
    };
}

TEST_F (ReWirePanelTest, SwitchedOffTheMessageSaysWhereToSwitchItOn)
{
    // No second cache reset is needed here, since SetUp has just dropped the cached state.
    GlobalFunctions::setProperty ("ReWireEnabled", false);
    auto* f = insert<ReWireFilter> (0, "ReWire");
    const auto rows = describeRows (panelFor (selectionOf ({ f })));

    EXPECT_TRUE (rows.contains ("ReWire is currently disabled - to re-enable it, go to the plugins section of the settings screen@0,0,32"))
        << rows.joinIntoString (" ");
    // The message starts at column 0 of row 0, the place of the Device row when ReWire is on, so
    // only one of the two may be present.
    EXPECT_FALSE (rows.contains ("Device@0,0,10"));
    EXPECT_TRUE (rows.contains ("Delete@24,7,8"));
}

TEST_F (ReWirePanelTest, SwitchedOnTheDeviceRowShowsWhatTheStandInReports)
{
    GlobalFunctions::setProperty ("ReWireEnabled", true);
    // A changed setting counts only once the cached state is dropped, and that has to happen
    // before the plug-in is inserted and its panel built.
    ReWireSystem::resetCachedEnabledState();
    auto* f = insert<ReWireFilter> (0, "ReWire");
    const auto s = selectionOf ({ f });
    const auto rows = describeRows (panelFor (s));

    EXPECT_TRUE (rows.contains ("Device@0,0,10")) << rows.joinIntoString (" ");
    EXPECT_FALSE (rows.contains ("Choose Device<p>@10,0,6"));

    // This asks for the system without creating it, so a non-null result shows that the steps
    // above have already brought it into being.
    auto* system = ReWireSystem::getInstanceWithoutCreating();
    ASSERT_NE (system, nullptr);
    EXPECT_FALSE (system->isOpen);
    const auto shown = get (s, "Device").toString();
    EXPECT_TRUE (shown.startsWith ("ReWire unavailable: ")) << shown;
    EXPECT_TRUE (shown.contains ("ReWire DLL not found")) << shown;

    // Two ReWire plug-ins, or one with another plug-in: the standard rows only.
    auto* other = insert (0, "reverb");
    // f alone gave this row above, so it is the second selected plug-in that removes it.
    EXPECT_FALSE (describeRows (panelFor (selectionOf ({ f, other }))).contains ("Device@0,0,10"));
}

TEST_F (ReWirePanelTest, BusAndChannelNamesAreFoundByTheirNumber)
{
    const juce::StringArray buses { "1. Main", "2. Drums", "3. Bass" };

    struct Case { int index; const char* shown; };
    // Indices count from 0 and the names from 1: index 2 looks for number 3 and finds "3. Bass".
    // Index 11 looks for number 12, which no entry has, and gives the bare "12.".
    const Case cases[] = { { 0, "1. Main" }, { 2, "3. Bass" }, { 11, "12." } };

    for (const auto& c : cases)
        EXPECT_EQ (ReWireFilterSelectableClass::findNumberedName (buses, c.index), c.shown);

    // With no names at all the result is "<None>", not a bare "1.".
    EXPECT_EQ (ReWireFilterSelectableClass::findNumberedName ({}, 0), "<None>");

    // The channel entry numbered 1 stores channel 0; the same again writes nothing.
    auto* f = insert<ReWireFilter> (0, "ReWire");
    const auto s = selectionOf ({ f });
    // Starting from channel 4 makes the first choice a real change, 4 to 0. The history is cleared
    // after it, so canUndo answers for the panel's write alone.
    f->midiChannel = 4;
    edit->getUndoManager().clearUndoHistory();
    set (s, "Channel", "1. Ch 1");
    EXPECT_EQ (f->midiChannel.get(), 0);
    EXPECT_TRUE (edit->getUndoManager().canUndo());
    edit->getUndoManager().clearUndoHistory();
    set (s, "Channel", "1. Ch 1");
    EXPECT_FALSE (edit->getUndoManager().canUndo());
    // "<None>" carries no number, and the stored channel stays as it was.
    set (s, "Channel", "<None>");
    EXPECT_EQ (f->midiChannel.get(), 0);
}

TEST_F (ReWirePanelTest, AnOpenDeviceWithChannelsOffersTheChannelAndMidiRows)
{
    GlobalFunctions::setProperty ("ReWireEnabled", true);
    ReWireSystem::resetCachedEnabledState();
    quorvelle_test::FakeReWireLibrary library;
    quorvelle_test::FakeReWireDevice drums { "Drum Machine", { "Mix L", "Mix R", "Kick" } };
    drums.buses = { { 0, "Drums" } };
    drums.channelsUsed = 0b1;
    drums.channelNamesOnBus = { { 0, "Kit" } };
    library.devices.push_back (drums);
    library.devices.push_back ({ "Silent Box", {} });
    // The devices are added to the library before the system is built and before a plug-in opens
    // one.
    library.buildSystem();

    // The output rows start at column 0 and the MIDI rows at column 10, side by side on grid rows
    // 2 to 4. They appear or stay away as one group.
    const juce::StringArray deviceRows { "Output channels to use:@0,2,10", "Left Channel@0,3,8", "Right Channel@0,4,8",
                                         "Input channel for MIDI:@10,2,10", "MIDI Bus@10,3,8", "Channel@10,4,8" };

    struct Case { const char* device; bool channelRows; };
    const Case cases[] = { { "Drum Machine", true }, { "Silent Box", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.device);
        auto* f = insert<ReWireFilter> (0, "ReWire");
        // openDevice returns an error text, so an empty string means the device opened. The checks
        // below make sense only with an open device.
        ASSERT_EQ (f->openDevice (c.device), "");
        ASSERT_NE (f->getDevice(), nullptr);
        const auto s = selectionOf ({ f });
        const auto rows = describeRows (panelFor (s));

        for (const auto& row : deviceRows)
            EXPECT_EQ (rows.contains (row), c.channelRows) << row << " in " << rows.joinIntoString (" ");

        EXPECT_TRUE (rows.contains ("Choose Device<p>@10,0,6")) << rows.joinIntoString (" ");
        EXPECT_TRUE (rows.contains ("Warning@0,5,24"));
        EXPECT_TRUE (rows.contains ("Launch Editor...@24,0,8"));

        // The device without channels has none of the rows looked up below, so its case ends here.
        if (! c.channelRows)
            continue;

        // The channel rows offer the device's channels; a choice plays that channel.
        const auto rowSet = panelFor (s);

        for (auto* id : { "Left Channel", "Right Channel" })
        {
            auto* row = dynamic_cast<ChoicePropertyComp*> (findRow (rowSet, id));
            ASSERT_NE (row, nullptr) << id;
            // The whole list is compared, so the row must offer the three channels in the device's
            // order with no extra entry such as "<None>".
            EXPECT_EQ (row->getEditor()->options, drums.channelNames) << id;
        }

        auto* bus = dynamic_cast<ChoicePropertyComp*> (findRow (rowSet, "MIDI Bus"));
        ASSERT_NE (bus, nullptr);
        EXPECT_EQ (bus->getEditor()->options, f->midiBusNames);
        // This row is a heading: its value is its own name.
        EXPECT_EQ (get (s, "Output channels to use:").toString(), "Output channels to use:");
        set (s, "Right Channel", "Kick");
        EXPECT_EQ (get (s, "Right Channel").toString(), "Kick");
    }
}
