// The markers pane: its rows follow the edit's markers, its selection and the edit
// window's stay in step, and its buttons and double-click change the edit and the
// transport (undo restores the edit).

#include "../quorvelle_StripWindowTestSupport.h"

#include <ui/edit/sidebar/MarkerPanel.h>
#include <ui/ColourScheme.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>
#include <quorvelle_engine/model/edit/quorvelle_MarkerManager.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_TestSupport.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Checks the pane against a real edit and a SelectionManager that stands for the edit window's
    // selection. Marker changes and selection changes reach the pane through the message loop, so
    // the tests wait with pumpUntil before they read rows. Selection travels both ways: clicked
    // rows select markers, and selected markers select rows, which also decides whether the delete
    // button shows. Each marker is created in a closed undo transaction, so an undo in a test
    // takes back just the step that followed.
    class MarkersPaneTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            fixture = std::make_unique<EditWindowFixture> (2);
            pane = std::make_unique<MarkerPanel> (view(), fixture->edit->getTransportControl(), &selection);
            pane->setSize (200, 400);
        }

        void TearDown() override
        {
            // The selection outlives the edit, so it has to let go of markers and tracks first.
            // The pane goes next because it refers to the fixture's view and transport.
            selection.deselectAll();
            pane.reset();
            fixture.reset();
            LookAndFeelTest::TearDown();
        }

        EditViewState& view()       { return fixture->view(); }
        Edit& edit()                { return *fixture->edit; }

        MarkerClip* addMarker (double time, int type)
        {
            auto* m = MarkerManager (edit()).createMarker (view(), -1, type, nullptr, time, 0.0);
            // Closes the step, so that a later change does not join the creation of the marker.
            // Without it, undoing a removal could take the marker's creation back too.
            edit().getUndoManager().beginNewTransaction();
            return m;
        }

        // Returns as soon as the count matches and gives false on a timeout, so callers can assert
        // on it.
        bool rowsAre (int n)        { return quorvelle_test::pumpUntil ([&] { return pane->getNumRows() == n; }, 2000); }

        void click (int row, juce::ModifierKeys mods = {})
        {
            // Does the two steps of a real click: the list box changes its selected rows, then the
            // pane is told about the click. The row argument picks the row; the mouse position
            // does not.
            pane->listBox.selectRowsBasedOnModifierKeys (row, mods, false);
            pane->listBoxItemClicked (row, makeMouseEvent (*pane, { 20.0f, 40.0f }, mods));
        }

        // Declared first and so destroyed last, since the pane keeps a pointer to it.
        SelectionManager selection;
        std::unique_ptr<EditWindowFixture> fixture;
        std::unique_ptr<MarkerPanel> pane;
    };
}

TEST_F (MarkersPaneTest, RowsFollowTheMarkersOfTheEditThroughAddingRemovingAndUndo)
{
    EXPECT_EQ (pane->getNumRows(), 0);
    EXPECT_FALSE (pane->deleteButton.isVisible());
    EXPECT_EQ (pane->getName(), juce::String ("Markers"));

    // The later marker is added first, so the order of the rows below cannot be the order of
    // adding.
    addMarker (8.0, Clip::syncBarsBeats);
    addMarker (2.0, Clip::syncAbsolute);
    ASSERT_TRUE (rowsAre (2));

    // The rows are in the order of the marker list: by start.
    EXPECT_DOUBLE_EQ (pane->markers[0]->getStartTime(), 2.0);
    EXPECT_DOUBLE_EQ (pane->markers[1]->getStartTime(), 8.0);

    // Removed and brought back by undo.
    pane->markers[0]->removeFromParent();
    EXPECT_TRUE (rowsAre (1));
    EXPECT_DOUBLE_EQ (pane->markers[0]->getStartTime(), 8.0);
    // Takes back the removal alone, so the count goes from 1 to 2 and both markers are there
    // again.
    edit().getUndoManager().undo();
    EXPECT_TRUE (rowsAre (2));
}

TEST_F (MarkersPaneTest, SelectingRowsSelectsTheirMarkersAloneAndDeleteRemovesOnlyTheFirst)
{
    auto* first = addMarker (2.0, Clip::syncBarsBeats);
    auto* second = addMarker (6.0, Clip::syncBarsBeats);
    ASSERT_TRUE (rowsAre (2));

    auto* track = edit().getTracksOfType<AudioTrack>()[0];
    // Selected beforehand to show that clicking a row replaces the selection instead of adding to
    // it.
    selection.select (track, false);

    click (0);
    // Shift extends the selection from row 0 to row 1, so both markers are selected when the
    // delete button is pressed.
    click (1, juce::ModifierKeys::shiftModifier);

    EXPECT_TRUE (selection.isSelected (first));
    EXPECT_TRUE (selection.isSelected (second));
    EXPECT_FALSE (selection.isSelected (track));
    EXPECT_TRUE (pane->deleteButton.isVisible());

    pane->deleteButton.triggerClick();
    // triggerClick posts the click as a message, so the marker is still there until the loop has
    // run.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return MarkerManager (edit()).getMarkers().size() == 1; }, 2000));
    // Both rows were selected, yet the marker at 6.0 stays: one press removes one marker.
    EXPECT_DOUBLE_EQ (MarkerManager (edit()).getMarkers()[0]->getStartTime(), 6.0);

    edit().getUndoManager().undo();
    EXPECT_EQ (MarkerManager (edit()).getMarkers().size(), 2);
    EXPECT_TRUE (rowsAre (2));
}

TEST_F (MarkersPaneTest, TheEditWindowsSelectionSelectsTheRows)
{
    addMarker (2.0, Clip::syncBarsBeats);
    auto* second = addMarker (6.0, Clip::syncAbsolute);
    ASSERT_TRUE (rowsAre (2));

    selection.select (second, false);
    // The pane hears of the new selection through a message, so the row is not selected at once.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return pane->listBox.isRowSelected (1); }, 2000));
    EXPECT_FALSE (pane->listBox.isRowSelected (0));
    EXPECT_TRUE (pane->deleteButton.isVisible());

    // A selection without markers deselects every row.
    selection.select (edit().getTracksOfType<AudioTrack>()[0], false);
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return pane->listBox.getNumSelectedRows() == 0; }, 2000));
    EXPECT_FALSE (pane->deleteButton.isVisible());
}

TEST_F (MarkersPaneTest, ADoubleClickMovesThePlayheadToTheMarker)
{
    addMarker (3.0, Clip::syncBarsBeats);
    addMarker (7.5, Clip::syncBarsBeats);
    ASSERT_TRUE (rowsAre (2));

    pane->listBox.selectRow (1);
    pane->listBoxItemDoubleClicked (1, makeMouseEvent (*pane, { 20.0f, 40.0f }, {}, 2));
    // The cursor lands on the marker's exact start, without snapping.
    EXPECT_NEAR (view().cursorPosition.get(), 7.5, 1.0e-9);
    EXPECT_TRUE (selection.isSelected (pane->markers[1].get()));

    // A row without a marker does nothing.
    pane->listBoxItemDoubleClicked (5, makeMouseEvent (*pane, { 20.0f, 40.0f }, {}, 2));
    EXPECT_NEAR (view().cursorPosition.get(), 7.5, 1.0e-9);
}

TEST_F (MarkersPaneTest, TheAddMenuAddsAMarkerOfTheChosenKindAtTheCursorAndSelectsIt)
{
    struct Case { int answer; int markers; int syncType; };
    // The counts build up over the cases: answer 2 gives the first marker, answer 1 the second,
    // and 0, a dismissed menu, leaves two. The sync type of -1 marks the case in which no new
    // marker is expected.
    const Case cases[] = { { 2, 1, Clip::syncAbsolute }, { 1, 2, Clip::syncBarsBeats }, { 0, 2, -1 } };
    view().cursorPosition = 10.0;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.answer);
        responder.menuAnswers.push_back (c.answer);
        pane->buttonClicked (&pane->addButton);
        ASSERT_FALSE (responder.menusShown.empty());
        EXPECT_EQ (responder.menusShown.back(), juce::StringArray ({ "Add bars & beats marker", "Add absolute TC marker" }));
        ASSERT_TRUE (rowsAre (c.markers));

        if (c.syncType >= 0)
        {
            // Gives null if the selection is empty or holds something other than a marker, so this
            // also proves that the new marker was selected.
            auto* added = dynamic_cast<MarkerClip*> (selection.getSelectedObject (0));
            ASSERT_NE (added, nullptr);
            EXPECT_EQ (added->getSyncType(), c.syncType);
            EXPECT_NEAR (added->getStartTime(), view().cursorPosition.get(), 1.0e-9);
            EXPECT_GE (added->getMarkerID(), 1);
        }

        // Moves the cursor on, so the second marker goes to 20.0 and its start cannot be confused
        // with the first one's 10.0.
        view().cursorPosition = 20.0;
    }
}

TEST_F (MarkersPaneTest, KindIconsShowFromAWidthOf91AndTheButtonsShareTheRowWhileOneIsSelected)
{
    // The name is kept to one letter because text reaching the right end of the row would be
    // counted as ink in the narrow case.
    addMarker (2.0, Clip::syncAbsolute)->setName ("M");
    ASSERT_TRUE (rowsAre (1));

    // The icon sits at the row's right end; it is drawn only in a pane wider than 90.
    for (int width : { 90, 91, 200 })
    {
        SCOPED_TRACE (width);
        pane->setSize (width, 300);
        // The row is narrower than the pane because the list is inset, so the limit of 90 applies
        // to the pane's width and not to the row's.
        const int rowWidth = pane->listBox.getVisibleRowWidth();
        const auto row = paintImage (rowWidth, 18, juce::Colours::transparentBlack,
                                     [&] (juce::Graphics& g) { pane->paintListBoxItem (0, g, rowWidth, 18, false); });
        int ink = 0;

        // Counts clearly visible pixels in the last 17 columns, leaving out the top and bottom two
        // lines. The image starts out transparent, so faint edges below the alpha limit are
        // ignored and the rest was painted by the row.
        for (int x = rowWidth - 17; x < rowWidth; ++x)
            for (int y = 2; y < 16; ++y)
                if (row.getPixelAt (x, y).getAlpha() > 0x40)
                    ++ink;

        if (width > 90)
            EXPECT_GT (ink, 10);
        else
            EXPECT_EQ (ink, 0);
    }

    pane->setSize (200, 400);
    // Six pixels of margin on each side: 200 - 12 = 188 wide, and 374 + 20 + 6 = 400. The list
    // ends at 366, 8 above the button.
    EXPECT_EQ (pane->addButton.getBounds(), juce::Rectangle<int> (6, 374, 188, 20));
    EXPECT_EQ (pane->listBox.getBounds(), juce::Rectangle<int> (10, 30, 180, 336));

    pane->listBox.selectRow (0);
    EXPECT_TRUE (pane->deleteButton.isVisible());
    // The row of 188 is split into two buttons of 92 with a gap of 4, so the second starts at 6 +
    // 92 + 4 = 102. The layout changes as soon as the row is selected, without a run of the
    // message loop.
    EXPECT_EQ (pane->addButton.getBounds(), juce::Rectangle<int> (6, 374, 92, 20));
    EXPECT_EQ (pane->deleteButton.getBounds(), juce::Rectangle<int> (102, 374, 92, 20));

    // A tiny pane lays out without negative sizes.
    pane->setSize (10, 10);

    // The list's top offset of 30 alone exceeds this height of 10, so a plain subtraction would go
    // below zero.
    for (auto* c : pane->getChildren())
        EXPECT_GE (c->getHeight(), 0);
}
