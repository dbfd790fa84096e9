// The clipboard pane: its rows for clip sets and other items with their names and the
// title's count, removing one clip or one item (kept until the clipboard's timer), the
// row menu, media-list drops, and a clip set row pasted onto a track at the drop time in
// one undo step.

#include "../quorvelle_TrackListTestSupport.h"

#include <ui/edit/sidebar/ClipboardPanel.h>
#include <quorvelle_engine/model/clips/quorvelle_ClipSetClipboard.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Runs the pane against the shared Clipboard instance, which the fixture empties before and
    // after each test. Items go in as parsed XML, and the static row functions of
    // ClipboardContentsComponent turn them into a flat list of rows that the tests compare as
    // text. Because a clip set spreads over one row per clip, a row index and an item index can
    // differ, and the removal and paste tests depend on that mapping. Changes reach a visible list
    // through the message loop, so tests pump it before they look at row components again.
    class ClipboardPanelTest  : public TrackListTest
    {
    protected:
        void SetUp() override
        {
            TrackListTest::SetUp();
            Clipboard::getInstance()->clear();
        }

        void TearDown() override
        {
            // Emptied before the base class tears down, so no item from this test is left for the
            // next one in the process.
            Clipboard::getInstance()->clear();
            TrackListTest::TearDown();
        }

        /** Adds an item parsed from the text to the clipboard. */
        static void add (const char* xml)
        {
            auto e = juce::parseXML (xml);
            // A fatal assertion in a helper returns from the helper alone. With malformed XML the
            // test would be marked as failed but would carry on without the item.
            ASSERT_NE (e, nullptr);
            Clipboard::getInstance()->addItem (*e);
        }

        // Reads the rows through static functions, so it reflects the clipboard itself and needs
        // no list component or message loop.
        static juce::StringArray rowTexts()
        {
            juce::StringArray texts;

            for (int r = 0; r < ClipboardContentsComponent::getNumClipboardRows(); ++r)
                texts.add (ClipboardContentsComponent::getRowText (r));

            return texts;
        }

        /** A component that is a drag source of the media list kind, or its child. */
        struct MediaSource  : public juce::Component, public ClipboardDragSource
        {
            // Counts the calls and leaves the clipboard alone, so a test can tell how many drops
            // reached this source.
            void copySelectionToClipboard() override   { ++copies; }
            int copies = 0;
        };
    };
}

TEST_F (ClipboardPanelTest, RowsNameTheClipsOfClipSetsAndTheOtherItems)
{
    struct Case { const char* name; std::vector<const char*> items; juce::StringArray rows; const char* title; };
    // A clip set gives one row per clip, so a track set plus a set of two clips gives 1 + 2 = 3
    // rows. A set without clips still gives one row with its own name, an empty clip name gets a
    // placeholder without quotes, and the tag matches in lower case too. The title uses the
    // singular for exactly one row; zero takes the plural.
    const Case cases[] =
    {
        { "empty", {}, {}, "Clipboard (0 Items)" },
        { "one plug-in", { "<FILTERS name=\"Echo\"/>" }, { "'Echo'" }, "Clipboard (1 Item)" },
        { "a clip set of three", { "<CLIPSET><CLIP name=\"Drums\"/><CLIP name=\"\"/><CLIP name=\"Bass\"/></CLIPSET>" },
          { "'Drums'", "Unnamed Item", "'Bass'" }, "Clipboard (3 Items)" },
        { "a track set, then a clip set of two", { "<TRACKS name=\"Tracks\"/>", "<clipset><CLIP name=\"A\"/><CLIP name=\"B\"/></clipset>" },
          { "'Tracks'", "'A'", "'B'" }, "Clipboard (3 Items)" },
        { "a clip set without clips", { "<CLIPSET name=\"Set\"/>" }, { "'Set'" }, "Clipboard (1 Item)" },
    };

    ClipboardPanel panel;
    panel.setBounds (0, 0, 250, 300);
    EXPECT_EQ (panel.getName(), juce::String ("Clipboard"));
    // The contents are inset by 10 at the left, right and bottom and by 30 at the top: 250 - 20 =
    // 230 wide and 300 - 40 = 260 high.
    EXPECT_EQ (panel.contents.getBounds(), juce::Rectangle<int> (10, 30, 230, 260));

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The panel lives through all the cases, so each one has to start from an empty clipboard.
        Clipboard::getInstance()->clear();

        for (auto* xml : c.items)
            add (xml);

        quorvelle_test::pumpMessageLoop (20);
        EXPECT_EQ (rowTexts(), c.rows);
        EXPECT_EQ (panel.contents.getNumRows(), c.rows.size());
        EXPECT_EQ (ClipboardPanel::getTitle (panel.contents.getNumRows()), juce::String (c.title));
    }
}

TEST_F (ClipboardPanelTest, RemovingARowTakesOutOneClipOrTheWholeItemAndKeepsItUntilTheTimer)
{
    // The rows start as A 0, B 1, C 2, Solo 3 and T 4, from three items.
    add ("<CLIPSET><CLIP name=\"A\"/><CLIP name=\"B\"/><CLIP name=\"C\"/></CLIPSET>");
    add ("<CLIPSET><CLIP name=\"Solo\"/></CLIPSET>");
    add ("<TRACKS name=\"T\"/>");
    auto& clipboard = *Clipboard::getInstance();
    auto* firstSet = clipboard.getItems()[0];
    // Taken before the removal, since afterwards the element can no longer be reached through its
    // set.
    auto* b = firstSet->getChildElement (1);

    ClipboardContentsComponent::removeRow (1);
    EXPECT_EQ (rowTexts(), juce::StringArray ({ "'A'", "'C'", "'Solo'", "'T'" }));
    // Reading through this pointer depends on the removed element staying alive. The message loop
    // must not run between the removal and this line, because a timer callback could then delete
    // it.
    EXPECT_EQ (b->getStringAttribute ("name"), juce::String ("B"));   // not deleted yet

    // With B gone, Solo has moved up from row 3 to row 2.
    ClipboardContentsComponent::removeRow (2);   // the clip set of one clip goes whole
    EXPECT_EQ (rowTexts(), juce::StringArray ({ "'A'", "'C'", "'T'" }));
    EXPECT_EQ (clipboard.getItems().size(), 2);

    ClipboardContentsComponent::removeRow (7);   // no such row
    EXPECT_EQ (rowTexts().size(), 3);

    // The row menu: item 1 removes the row, item 2 clears the clipboard.
    ClipboardContentsComponent list;
    list.setBounds (0, 0, 200, 200);
    // The list makes components just for rows it can show, so it needs a size and an update before
    // a row component can be fetched.
    list.updateContent();
    auto* row = dynamic_cast<ClipboardListRowComponent*> (list.getComponentForRowNumber (2));
    ASSERT_NE (row, nullptr);
    // The answer has to be in place before the click, because the menu is shown and answered
    // inside mouseDown.
    responder.menuAnswers = { 1 };
    row->mouseDown (mouseEventOn (*row, { 5.0f, 5.0f }, juce::ModifierKeys::rightButtonModifier));
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0], juce::StringArray ({ "Remove item from clipboard", "Clear clipboard" }));
    EXPECT_EQ (rowTexts(), juce::StringArray ({ "'A'", "'C'" }));

    responder.menuAnswers = { 2 };
    // Lets the list catch up with the removal. The row component is then fetched again, since a
    // refresh may replace or reuse the earlier one.
    quorvelle_test::pumpMessageLoop (20);
    row = dynamic_cast<ClipboardListRowComponent*> (list.getComponentForRowNumber (0));
    ASSERT_NE (row, nullptr);
    row->mouseDown (mouseEventOn (*row, { 5.0f, 5.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (clipboard.getItems().isEmpty());
    EXPECT_FALSE (row->dragging);
}

TEST_F (ClipboardPanelTest, OnlyMediaListDragsAreTakenAndTheyCopyTheSourcesSelection)
{
    ClipboardContentsComponent list;
    list.setBounds (0, 0, 200, 200);
    MediaSource source;
    juce::Component child;
    // The child is declared after its parent and so is destroyed first, which detaches it from the
    // source.
    source.addChildComponent (child);

    juce::DragAndDropTarget::SourceDetails media (juce::var ("__mediaclipdrag"), &source, { 5, 5 });
    // The child is no ClipboardDragSource itself, so a drop from it works only if the source is
    // found among its parents.
    juce::DragAndDropTarget::SourceDetails fromChild (juce::var ("__mediaclipdrag"), &child, { 5, 5 });
    // Same component as the media drag but another description, so the refusal must come from the
    // description.
    juce::DragAndDropTarget::SourceDetails other (juce::var ("Clipboard"), &source, { 5, 5 });

    EXPECT_FALSE (list.isInterestedInDragSource (other));
    // Called although the list has declined the drag, to show that the enter callback checks for
    // itself and sets no highlight.
    list.itemDragEnter (other);
    EXPECT_FALSE (list.dragHighlight);

    ASSERT_TRUE (list.isInterestedInDragSource (media));
    list.itemDragEnter (media);
    EXPECT_TRUE (list.dragHighlight);
    const auto image = paintComponent (list, juce::Colours::black);
    // The pixel is on the left edge, halfway down. The background is black, so any red there was
    // painted by the list.
    EXPECT_GT (image.getPixelAt (0, 100).getRed(), 60);   // the red outline

    list.itemDropped (media);
    EXPECT_FALSE (list.dragHighlight);
    list.itemDropped (fromChild);
    // One copy for the direct drop and one for the drop from the child.
    EXPECT_EQ (source.copies, 2);
}

TEST_F (ClipboardPanelTest, AClipSetRowPastesOntoTheTrackAtTheDropTimeInOneUndoStep)
{
    makeEdit (2);
    auto* first = audioTracks()[0];
    auto clipState = juce::ValueTree (ModelIds::CLIP, { { ModelIds::type, "midi" }, { ModelIds::name, "Riff" },
                                                       { ModelIds::start, 1.0 }, { ModelIds::length, 2.0 }, { ModelIds::offset, 0.0 } });
    // Added without an undo manager, so the undo at the end of the test cannot take this clip
    // away.
    first->state.appendChild (clipState, nullptr);
    ASSERT_EQ (first->getClips().size(), 1);

    add ("<TRACKS name=\"T\"/>");
    juce::OwnedArray<juce::XmlElement> entries;
    writeClipSet ({ first->getClips()[0] }, entries, 0.0, Clip::maximumLength);
    ASSERT_EQ (entries.size(), 1);
    Clipboard::getInstance()->addItem (*entries[0]);
    // Drops the set-up steps from the history, leaving the paste as the thing to undo.
    edit->getUndoManager().clearUndoHistory();

    ClipboardListRowComponent row;

    // The track set's row pastes nothing; neither does a point below the tracks.
    auto* second = audioTracks()[1];
    // Five pixels below the top of the second track, so the point lies inside it.
    const int y = (int) edit->getViewState().getTrackY (*second) + 5;
    row.row = 0;
    EXPECT_FALSE (row.pasteOnto (*list, { 300, y }, false));
    row.row = 1;
    EXPECT_FALSE (row.pasteOnto (*list, { 300, list->getHeight() + 500 }, false));

    // Opens a transaction of its own for the paste, so that a single undo covers all of it.
    newTransaction();
    ASSERT_TRUE (row.pasteOnto (*list, { 300, y }, false));
    ASSERT_EQ (second->getClips().size(), 1);
    // The copied clip started at 1.0, so this also shows that the drop position replaces the
    // original start.
    EXPECT_NEAR (second->getClips()[0]->getStartTime(), list->xToTime (300), 1.0e-6);   // not snapped

    quorvelle_test::pumpUntil ([&] { return ! edit->getUndoManager().isPerformingUndoRedo(); }, 200);
    newTransaction();
    edit->getUndoManager().undo();
    EXPECT_EQ (second->getClips().size(), 0);
    // The source clip stays: pasting copies it, and it was added outside the undo history.
    EXPECT_EQ (first->getClips().size(), 1);
}
