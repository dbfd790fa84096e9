// The insert plug-in's panel against real inserts: its rows, the warning without a send
// device, the time adjustment's text and writes with undo, the device rows' texts, and
// the auto-detect button's answer for a return that is not audio.

#include "quorvelle_PluginPanelTestSupport.h"

#include <ui/propertypanels/plugins/InsertFilterPanel.h>

#include <quorvelle_engine/plugins/internal/routing/quorvelle_InsertFilter.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class InsertPanelTest  : public PluginPanelTest {};
}

TEST_F (InsertPanelTest, RowsAndTheWarningWithoutASendDevice)
{
    // The new insert has no send device yet, which is the state that makes the warning row appear.
    auto* f = insert<InsertFilter> (0, "insert");
    const auto s = selectionOf ({ f });
    auto set = panelFor (s);
    const auto rows = describeRows (set);

    // Each string reads as name, then column, row and width: "Return Device@16,2,16" starts at
    // column 16 and ends at 32, the grid's right edge. Only presence is checked, so an additional
    // row would not fail this.
    for (const char* r : { "Name@0,0,16", "Refresh Devices@16,0,8", "Send Device@0,2,16", "outputProps@0,4,8",
                           "Return Device@16,2,16", "inputProps@16,4,8", "Time Adjust@0,6,10", "Auto-Detect...@10,6,6",
                           "warning@1,7,24", "info@0,7,1", "Delete@24,7,8" })
        EXPECT_TRUE (rows.contains (r)) << r << " in " << rows.joinIntoString (" ");

    EXPECT_EQ (get (s, "warning").toString(), "You must select an output device to use an insert plugin");
    EXPECT_EQ (get (s, "outputProps").toString(), "Show Device Properties");

    // A reverb has no send device, so selecting it along with the insert must drop the row.
    auto* reverb = insert (1, "reverb");
    EXPECT_FALSE (hasRow (panelFor (selectionOf ({ f, reverb })), "Send Device"));
}

TEST_F (InsertPanelTest, TimeAdjustShowsEarlyOrLateAndIsWrittenWithUndo)
{
    // The sign picks the word, and zero gets neither sign nor word. -0.04 checks that a value
    // close to zero still counts as early.
    struct Case { double ms; const char* text; };
    const Case cases[] = { { 12.5, "+12.50 ms (Late)" }, { -3.0, "-3.00 ms (Early)" }, { 0.0, "0.00 ms" }, { -0.04, "-0.04 ms (Early)" } };

    for (const auto& c : cases)
        EXPECT_EQ (InsertFilterSelectableClass::getTimeAdjustText (c.ms), c.text);

    auto* a = insert<InsertFilter> (0, "insert");
    auto* b = insert<InsertFilter> (1, "insert");
    const auto s = selectionOf ({ a, b });

    // Both writes fall into one transaction that starts after the inserts exist, so a single undo
    // reverts the time and the name together.
    newTransaction();
    set (s, "Time Adjust", 12.5);
    set (s, "Name", "Outboard");
    // The second insert is checked here, since a write that reached only the first one selected
    // would otherwise pass.
    EXPECT_DOUBLE_EQ (b->manualAdjustMs.get(), 12.5);
    EXPECT_EQ (b->name.get(), "Outboard");
    EXPECT_EQ (shownText (get (s, "Time Adjust")), "+12.50 ms (Late)");
    undo();
    EXPECT_DOUBLE_EQ (a->manualAdjustMs.get(), 0.0);
    EXPECT_NE (b->name.get(), "Outboard");
}

TEST_F (InsertPanelTest, DeviceRowsNameTheMissingDevice)
{
    auto* a = insert<InsertFilter> (0, "insert");
    auto* b = insert<InsertFilter> (1, "insert");

    // The last argument chooses the side: false for the send, true for the return.
    InsertFilterSelectableClass::DeviceComp sendOne (PropertyID ("Send Device"), selectionOf ({ a }), false);
    InsertFilterSelectableClass::DeviceComp returnOne (PropertyID ("Return Device"), selectionOf ({ a }), true);
    InsertFilterSelectableClass::DeviceComp returnTwo (PropertyID ("Return Device"), selectionOf ({ a, b }), true);

    for (auto* row : { &sendOne, &returnOne, &returnTwo })
        row->refresh();

    EXPECT_EQ (sendOne.getShownText(), "<No output>");
    EXPECT_EQ (returnOne.getShownText(), "<No input>");
    EXPECT_EQ (returnTwo.getShownText(), "<No inputs>");

    // The menu's last item clears the device of every selected insert.
    a->inputDevice = "somewhere";
    // The two names differ, so both have to be cleared for the checks below to hold.
    b->inputDevice = "elsewhere";
    // The answer is queued before the menu opens, ready for when it is shown.
    responder.menuAnswers.push_back (0xffffff);
    returnTwo.showDeviceMenu();
    EXPECT_EQ (a->inputDevice.get(), "");
    EXPECT_EQ (b->inputDevice.get(), "");
    // Stops the test here if no menu was shown, because back() on an empty container is undefined.
    ASSERT_FALSE (responder.menusShown.empty());
    // The item stays singular with two inserts selected, unlike the row's own "<No inputs>".
    EXPECT_EQ (responder.menusShown.back().strings.getLast(), "<No input>");
}

TEST_F (InsertPanelTest, AutoDetectExplainsThatOnlyAudioReturnsCanBeMeasured)
{
    auto* f = insert<InsertFilter> (0, "insert");
    const auto s = selectionOf ({ f });
    {
        const auto rows = panelFor (s);
        ASSERT_NE (findRow (rows, "Auto-Detect..."), nullptr);
        // The button stays enabled without an audio return; pressing it gives the explanation
        // instead.
        EXPECT_TRUE (findRow (rows, "Auto-Detect...")->isEnabled());
    }

    set (s, "Auto-Detect...");
    ASSERT_FALSE (responder.boxes.empty());
    EXPECT_EQ (responder.boxes.back().title, "Unable to Auto-Detect");
    EXPECT_EQ (responder.boxes.back().message, "Round-trip latency can only be detected for audio return signals");
}
