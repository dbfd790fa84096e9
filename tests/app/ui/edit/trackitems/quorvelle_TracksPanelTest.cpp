// The tracks pane: its rows (layout, "Hide" and "Disable" on every selected row, with
// undo) and the warning sign's bubble; its tree mirrors the edit's audio and folder tracks
// through inserts, deletions, undo and moves; its row buttons hide and disable the
// selected tracks (undo restores them); its switch and tag chooser drive the track view's
// tag filter.
#include "quorvelle_TrackItemTestSupport.h"
#include "../quorvelle_StripWindowTestSupport.h"

#include <ui/edit/trackitems/TracksPanel.h>
#include <ui/edit/trackitems/WarningComponent.h>
#include <ui/widgets/StandardButton.h>
#include <ui/projects/media/MediaListComponent.h>
#include <ui/ColourScheme.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_TestSupport.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // The invisible parent of the row items. TreeViewItem leaves mightContainSubItems pure
    // virtual, and answering true lets the tree treat this item as one that can be opened to list
    // its children.
    struct Root  : public juce::TreeViewItem
    {
        bool mightContainSubItems() override    { return true; }
    };

    // Runs the message loop for a fixed 30 ms so that posted messages, such as those of
    // triggerClick, are delivered before a test checks their effect. It waits for time, not for a
    // condition.
    void pumpTracksPanel()     { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }
}

// Puts track items straight into a bare TreeView, without a TracksPanel around them. Nothing here
// adds or removes items when the edit changes, so a row can outlive its track, which one of the
// tests relies on.
class TracksPanelTest  : public TrackItemTest
{
protected:
    void SetUp() override
    {
        TrackItemTest::SetUp();
        makeEdit (3);
        tree.setRootItem (&root);
        tree.setRootItemVisible (false);
        tree.setBounds (0, 0, 200, 200);

        // The items go in track order, so sub-item i of the root belongs to audioTracks()[i]; the
        // tests use one index for both. The root owns the items it is given.
        for (auto* t : audioTracks())
            root.addSubItem (new TracksPanel::TrackTreeViewItem (*edit, t->itemID));

        root.setOpen (true);
        pumpTracksPanel();
    }

    // The order matters: the row components were made by the items and go first, then the tree
    // lets go of the root, then the items are deleted, and the base class ends last because the
    // items refer to its edit. Since root is declared after tree it is destroyed before it, so a
    // tree still attached would be left with a dangling pointer.
    void TearDown() override
    {
        rows.clear();
        tree.setRootItem (nullptr);
        root.clearSubItems();
        TrackItemTest::TearDown();
    }

    /** The row component of an item, made as the tree makes it (kept for the test). */
    TracksPanel::TrackTreeViewItemComponent* rowComponent (int index)
    {
        // A row is made on the first request for its index and reused afterwards, so repeated
        // calls in a test reach the same component and the same buttons.
        if (rows.count (index) == 0)
        {
            auto c = root.getSubItem (index)->createItemComponent();
            // release() gives up ownership of the base-class pointer and the map takes it over as
            // the concrete type, holding it until TearDown clears the map.
            rows[index].reset (dynamic_cast<TracksPanel::TrackTreeViewItemComponent*> (c.release()));
            rows[index]->setSize (200, 20);
        }

        return rows[index].get();
    }

    void click (juce::Button& b)
    {
        // triggerClick posts the click instead of running it at once, so without the pump the
        // caller would check the state from before the click.
        b.triggerClick();
        pumpTracksPanel();
    }

    juce::TreeView tree;
    Root root;
    std::map<int, std::unique_ptr<TracksPanel::TrackTreeViewItemComponent>> rows;
};

// In a row of 200 by 20 the buttons are 16 high, which is 20 less 2 above and below, and 3 * 16 =
// 48 wide. Hide ends at 146 + 48 = 194, leaving 6 at the right, and Disable ends at 98 + 48 = 146,
// where Hide begins.
TEST_F (TracksPanelTest, TheButtonsSitAtTheRightEndAtMostThreeTimesTheirHeightWide)
{
    TracksPanel::TrackTreeViewItem item (*edit, audioTracks()[0]->itemID);
    TracksPanel::TrackTreeViewItemComponent row (item);

    row.setSize (200, 20);
    EXPECT_EQ (row.getHideButton().getBounds(), juce::Rectangle<int> (146, 2, 48, 16));
    EXPECT_EQ (row.getDisableButton().getBounds(), juce::Rectangle<int> (98, 2, 48, 16));
    EXPECT_EQ (row.getHideButton().getButtonText(), "Hide");
    EXPECT_EQ (row.getDisableButton().getButtonText(), "Disable");

    // With hardly any width the buttons must shrink to nothing instead of getting a negative width
    // or spilling out of the row.
    row.setSize (7, 20);
    EXPECT_EQ (row.getHideButton().getWidth(), 0);
    EXPECT_EQ (row.getDisableButton().getWidth(), 0);

    EXPECT_EQ (item.getItemHeight(), 20);
    EXPECT_FALSE (item.mightContainSubItems());
}

TEST_F (TracksPanelTest, HideOnAnUnselectedRowSelectsItAloneAndHidesOnlyItsTrackWithUndo)
{
    auto tracks = audioTracks();
    // Row 1 is selected while row 0 gets the click, so the test can tell acting on the clicked row
    // from acting on the existing selection. The second argument clears other selections first.
    root.getSubItem (1)->setSelected (true, true);
    auto* row = rowComponent (0);
    ASSERT_NE (row, nullptr);
    // Starts a fresh undo step, so the undo further down takes back the click and not the setup
    // before it.
    newTransaction();

    click (row->getHideButton());
    EXPECT_TRUE (root.getSubItem (0)->isSelected());
    EXPECT_FALSE (root.getSubItem (1)->isSelected());
    EXPECT_TRUE (tracks[0]->hidden.get());
    EXPECT_FALSE (tracks[1]->hidden.get());

    edit->getUndoManager().undo();
    EXPECT_FALSE (tracks[0]->hidden.get());
}

TEST_F (TracksPanelTest, OneClickBringsEverySelectedTrackToTheSameState)
{
    auto tracks = audioTracks();
    // Tracks 0 and 2 start in opposite states. If a click flipped each track by itself they would
    // merely swap; instead the clicked row's track decides the new state and the other selected
    // track follows it.
    tracks[0]->hidden = true;
    root.getSubItem (0)->setSelected (true, true);
    // Passing false keeps row 0 selected, so the selection is rows 0 and 2, with the unselected
    // row 1 between them as the control.
    root.getSubItem (2)->setSelected (true, false);

    // Clicked on the shown one: both hidden; then on the hidden one: both shown.
    click (rowComponent (2)->getHideButton());
    EXPECT_TRUE (tracks[0]->hidden.get());
    EXPECT_TRUE (tracks[2]->hidden.get());
    EXPECT_FALSE (tracks[1]->hidden.get());

    click (rowComponent (0)->getHideButton());
    EXPECT_FALSE (tracks[0]->hidden.get());
    EXPECT_FALSE (tracks[2]->hidden.get());

    // "Disable" likewise turns processing off for both.
    click (rowComponent (0)->getDisableButton());
    // The flag is the reverse of the button: process is false when the track is disabled, and the
    // button is highlighted in that state.
    EXPECT_FALSE (tracks[0]->process.get());
    EXPECT_FALSE (tracks[2]->process.get());
    EXPECT_TRUE (tracks[1]->process.get());
    EXPECT_TRUE (rowComponent (0)->getDisableButton().isHighlighted());
}

TEST_F (TracksPanelTest, ARowWhoseTrackHasGoneDrawsNothing)
{
    auto* row = rowComponent (1);
    ASSERT_NE (row, nullptr);
    row->setSize (200, 20);

    // A colour chosen for the test to paint on, so that a pixel which still matches it can be
    // counted as not drawn.
    const auto bg = juce::Colour (0xff102030);
    auto image = paintComponent (*row, bg);
    int drawn = 0;

    // Samples the middle line from x = 0 to 89. At this size the Disable button starts at x = 98,
    // so what is counted comes from the row's own drawing and not from its buttons.
    for (int x = 0; x < 90; ++x)
        drawn += coloursMatch (image.getPixelAt (x, 10), bg) ? 0 : 1;

    // First proves that the row does draw on this stretch while its track exists; without this the
    // check after the deletion would also pass for a row that draws nothing at all.
    EXPECT_GT (drawn, 40);

    // The item and its component stay alive and hold just the track's ID, so painting has to cope
    // with a lookup that finds no track.
    edit->deleteTrack (audioTracks()[1]);
    image = paintComponent (*row, bg);

    for (int x = 0; x < 90; ++x)
        EXPECT_COLOUR_NEAR (image.getPixelAt (x, 10), bg);
}

TEST_F (TracksPanelTest, AWarningSignShowsItsMessageInABubbleOnlyWhenItHasOne)
{
    juce::Component parent;
    parent.setSize (100, 100);
    WarningComponent sign ("The file is missing"), silent ({});
    parent.addAndMakeVisible (sign);
    parent.addAndMakeVisible (silent);
    sign.setBounds (10, 10, 20, 20);
    silent.setBounds (40, 10, 20, 20);

    // Drops whatever was recorded earlier, so the checks below count the bubbles of these two
    // signs alone.
    responder.bubbles.clear();
    // The sign without a message goes first, while the list is empty; a bubble from it would
    // otherwise be hard to tell from the one the other sign shows.
    silent.mouseEnter (mouseEventOn (silent, { 5.0f, 5.0f }));
    pumpTracksPanel();
    EXPECT_TRUE (responder.bubbles.empty());

    sign.mouseEnter (mouseEventOn (sign, { 5.0f, 5.0f }));
    pumpTracksPanel();
    ASSERT_EQ (responder.bubbles.size(), 1u);
    EXPECT_EQ (responder.bubbles[0].text, "The file is missing");
    EXPECT_EQ (responder.bubbles[0].target, &sign);

    // The count is compared with its earlier value and may rise by more than one, since hiding a
    // bubble repeatedly does no harm to what is tested.
    const int hides = responder.numBubbleHides;
    sign.mouseExit (mouseEventOn (sign, { 50.0f, 5.0f }));
    pumpTracksPanel();
    EXPECT_GT (responder.numBubbleHides, hides);

    // The sign fills its area.
    const auto image = paintComponent (sign, juce::Colours::black);
    EXPECT_FALSE (coloursMatch (image.getPixelAt (10, 12), juce::Colours::black));
}

//==============================================================================
namespace
{
    // Runs the real TracksPanel on the view of an edit window with two audio tracks, named A and
    // B. The pane is not made in SetUp, so a test can arrange tracks, folders and tags first and
    // then check what the pane builds from them.
    class TracksPaneTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            fixture = std::make_unique<EditWindowFixture> (2);
            auto audio = edit().getTracksOfType<AudioTrack>();
            audio[0]->setName ("A");
            audio[1]->setName ("B");
            // Closes the undo step that holds the naming, so that an undo in a test cannot take
            // the names away.
            edit().getUndoManager().beginNewTransaction();
        }

        void TearDown() override
        {
            // The pane was built on the fixture's view, so it has to go before the fixture does.
            pane.reset();
            fixture.reset();
            LookAndFeelTest::TearDown();
        }

        Edit& edit()                { return *fixture->edit; }
        // Looks the track up anew on each call, so the index means the present order. After an
        // insert, a move or an undo the same index can give another track, and a reference kept
        // from before may no longer be valid.
        AudioTrack& audio (int i)   { return *edit().getTracksOfType<AudioTrack>()[i]; }

        void makePane()
        {
            pane = std::make_unique<TracksPanel> (fixture->view());
            pane->setSize (200, 400);
        }

        /** The tree as text: names, with the items of folders in brackets. */
        static juce::String describeTree (juce::TreeViewItem& parent)
        {
            // Walks the items depth first and reads each name from the edit through the item's
            // track ID. An item of another type, or one whose track is gone, shows as "?", so
            // stale items appear in the comparison. A folder F holding G, which holds C, gives
            // "F[G[C]]"; an empty folder has no brackets.
            juce::StringArray parts;

            for (int i = 0; i < parent.getNumSubItems(); ++i)
            {
                auto* item = dynamic_cast<TracksPanel::TrackTreeViewItem*> (parent.getSubItem (i));
                auto* track = item != nullptr ? item->edit.findTrackForID (item->trackID) : nullptr;
                auto text = track != nullptr ? track->getName() : juce::String ("?");

                if (item != nullptr && item->getNumSubItems() > 0)
                    text << "[" << describeTree (*item) << "]";

                parts.add (text);
            }

            return parts.joinIntoString (",");
        }

        juce::String tree()         { return describeTree (*pane->treeView->getRootItem()); }

        FolderTrack& addFolderAfter (Track& preceding, const char* name)
        {
            // The insert point is a pair of parent and preceding track. An empty parent means the
            // top level, so the folder lands right behind the given track.
            auto* f = edit().insertNewFolderTrack ({ {}, preceding.itemID }, nullptr, false);
            f->setName (name);
            return *f;
        }

        AudioTrack& addTrackInto (Track& folder, const char* name)
        {
            // Here the parent is set and the preceding track is empty, which puts the new track
            // first inside the folder.
            auto* t = edit().insertNewAudioTrack ({ folder.itemID, {} }, nullptr);
            t->setName (name);
            return *t;
        }

        TracksPanel::TrackTreeViewItemComponent* rowOf (Track& t)
        {
            // The tree wraps a row in a component of its own, so the row is searched for among
            // that one's children. The result is null while the tree has no component for the
            // item, which is why the tests wait for the item components before they use this.
            if (auto* holder = pane->treeView->getItemComponent (pane->getItemForTrack (t.itemID)))
                for (auto* child : holder->getChildren())
                    if (auto* row = dynamic_cast<TracksPanel::TrackTreeViewItemComponent*> (child))
                        return row;

            return nullptr;
        }

        std::unique_ptr<EditWindowFixture> fixture;
        std::unique_ptr<TracksPanel> pane;
    };
}

TEST_F (TracksPaneTest, TheTreeMirrorsTheTracksAndFoldersThroughInsertsDeletionsUndoAndMoves)
{
    auto& outer = addFolderAfter (audio (1), "F");
    auto& inner = addFolderAfter (outer, "G");
    // G was inserted at the top level behind F and is now moved into it, and C then goes into G,
    // which gives two levels of nesting before the pane exists.
    edit().moveTrack (&inner, { outer.itemID, {} });
    addTrackInto (inner, "C");
    // Ends the setup's undo step, so the undo below brings back the deleted folder without
    // touching how the tracks were built.
    edit().getUndoManager().beginNewTransaction();

    makePane();
    EXPECT_EQ (pane->getName(), juce::String ("Tracks"));
    EXPECT_EQ (tree(), juce::String ("A,B,F[G[C]]"));
    ASSERT_NE (pane->getItemForTrack (inner.itemID), nullptr);
    EXPECT_TRUE (pane->getItemForTrack (inner.itemID)->mightContainSubItems());
    EXPECT_TRUE (pane->getItemForTrack (inner.itemID)->isOpen());
    EXPECT_FALSE (pane->getItemForTrack (audio (0).itemID)->mightContainSubItems());

    // Deleting the inner folder takes its items and map entries; undo brings them back,
    // and a later deletion of the restored track removes its item again.
    const auto innerID = inner.itemID;
    // The ID was copied beforehand because inner must not be used once its track is deleted. No
    // message loop is run between the edits and the checks in this test, so the pane has to follow
    // the changes at once.
    edit().deleteTrack (&inner);
    EXPECT_EQ (tree(), juce::String ("A,B,F"));
    EXPECT_EQ (pane->getItemForTrack (innerID), nullptr);
    // Three entries are left for A, B and F. The undo makes it five again with G and C, so the map
    // must lose and regain the nested track as well as the folder itself.
    EXPECT_EQ (pane->itemsByTrackID.size(), 3u);

    edit().getUndoManager().undo();
    EXPECT_EQ (tree(), juce::String ("A,B,F[G[C]]"));
    EXPECT_EQ (pane->itemsByTrackID.size(), 5u);

    // C is found through the ID in the pane's restored item and not through an earlier pointer.
    // This also shows that the item made by the undo leads to a live track in the edit.
    auto* restored = dynamic_cast<AudioTrack*> (edit().findTrackForID (pane->getItemForTrack (innerID)->getSubItem (0) != nullptr
        ? dynamic_cast<TracksPanel::TrackTreeViewItem*> (pane->getItemForTrack (innerID)->getSubItem (0))->trackID : ProjectItemID()));
    ASSERT_NE (restored, nullptr);
    edit().deleteTrack (restored);
    EXPECT_EQ (tree(), juce::String ("A,B,F[G]"));

    // Moving a top-level track behind the folder moves its item there.
    edit().moveTrack (&audio (0), { {}, outer.itemID });
    // A was first and now has F as its preceding track, so it follows the folder and everything
    // inside it.
    EXPECT_EQ (tree(), juce::String ("B,F[G],A"));

    // A new track appears where it was inserted.
    edit().insertNewAudioTrack ({ {}, {} }, nullptr)->setName ("N");
    // With neither parent nor preceding track the insert point is the very start of the top level,
    // hence N before B.
    EXPECT_EQ (tree(), juce::String ("N,B,F[G],A"));
}

TEST_F (TracksPaneTest, HideAndDisableActOnEverySelectedTrackOrFirstSelectTheirOwnRowAlone)
{
    edit().insertNewAudioTrack ({ {}, audio (1).itemID }, nullptr)->setName ("C");
    edit().getUndoManager().beginNewTransaction();
    makePane();
    // The tree makes its row components while the message loop runs, so the buttons cannot be
    // reached until this has been waited for. The wait gives up after 2000 ms.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return pane->findItemComponents().size() == 3; }, 2000));

    for (int i = 0; i < 3; ++i)
        pane->getItemForTrack (audio (i).itemID)->setSelected (true, false);

    // All three selected: Hide on a visible row hides all three, again shows them.
    rowOf (audio (1))->getHideButton().triggerClick();
    // The click arrives through the message loop, so the test pumps until the three flags agree
    // instead of checking straight away.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return audio (0).hidden.get() && audio (1).hidden.get() && audio (2).hidden.get(); }, 2000));
    EXPECT_TRUE (rowOf (audio (2))->getHideButton().isHighlighted());

    // Separates the second click from the first. The undo then reverts just the showing, and the
    // three tracks are hidden again.
    edit().getUndoManager().beginNewTransaction();
    rowOf (audio (0))->getHideButton().triggerClick();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return ! audio (0).hidden.get() && ! audio (1).hidden.get() && ! audio (2).hidden.get(); }, 2000));
    edit().getUndoManager().undo();
    EXPECT_TRUE (audio (0).hidden.get() && audio (1).hidden.get() && audio (2).hidden.get());
    // Makes the tracks visible again before the Disable part, so that part starts from plain
    // tracks.
    for (int i = 0; i < 3; ++i)
        audio (i).hidden = false;

    // Disable on a row that is not selected selects it alone and disables only its track.
    pane->getItemForTrack (audio (2).itemID)->setSelected (false, false);
    // Rows 0 and 1 are still selected at this point. If the click used the old selection it would
    // disable those two; instead the selection shrinks to row 2 and just its track changes.
    rowOf (audio (2))->getDisableButton().triggerClick();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return ! audio (2).process.get(); }, 2000));
    EXPECT_TRUE (audio (0).process.get());
    EXPECT_TRUE (audio (1).process.get());
    EXPECT_EQ (pane->treeView->getNumSelectedItems(), 1);
    EXPECT_TRUE (pane->getItemForTrack (audio (2).itemID)->isSelected());
    EXPECT_TRUE (rowOf (audio (2))->getDisableButton().isHighlighted());
    EXPECT_FALSE (rowOf (audio (1))->getDisableButton().isHighlighted());
}

TEST_F (TracksPaneTest, TheHideAndDisableButtonsSayWhatAClickDoesForTheirTrack)
{
    // One run of the test as data, with pointers to members naming the track flag and the button.
    // "On" means that the button's effect is in force, which for hide is hidden == true but for
    // disable is process == false; flagWhenOn carries that difference.
    struct Case
    {
        const char* name;
        juce::CachedValue<bool> Track::* flag;
        bool flagWhenOn;
        StandardButton& (TracksPanel::TrackTreeViewItemComponent::* button)() const;
        const char* offText;
        const char* onText;
    };

    const Case cases[] = {
        { "hide",    &Track::hidden,   true,  &TracksPanel::TrackTreeViewItemComponent::getHideButton,    "Hide",    "Show" },
        { "disable", &Track::process, false, &TracksPanel::TrackTreeViewItemComponent::getDisableButton, "Disable", "Enable" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The previous pane goes before the flags are set, so the new one has to read the state it
        // finds when it is built and cannot depend on being told of a change.
        pane.reset();
        // Track 0 starts off and track 1 on. For the disable case that is process = true for track
        // 0 and false for track 1, so the buttons should read "Disable" and "Enable".
        audio (0).*c.flag = ! c.flagWhenOn;
        audio (1).*c.flag = c.flagWhenOn;
        makePane();
        ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return pane->findItemComponents().size() == 2; }, 2000));
        // Finds the row again at each use instead of keeping a reference, so it stays right if the
        // tree replaces its row components.
        const auto buttonOf = [&] (int i) -> StandardButton& { return (rowOf (audio (i))->*c.button)(); };
        EXPECT_EQ (buttonOf (0).getButtonText(), c.offText);
        EXPECT_EQ (buttonOf (1).getButtonText(), c.onText);   // so before the pane opened

        // A click sets the state: its button now offers to clear it; undo offers to set it again.
        edit().getUndoManager().beginNewTransaction();
        buttonOf (0).triggerClick();
        ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return (audio (0).*c.flag).get() == c.flagWhenOn; }, 2000));
        EXPECT_EQ (buttonOf (0).getButtonText(), c.onText);
        EXPECT_EQ (buttonOf (0).getName(), c.onText);
        EXPECT_TRUE (buttonOf (0).isHighlighted());

        edit().getUndoManager().undo();
        // The button's text is waited for here, since an undo changes the flag from outside the
        // button and the row may catch up later.
        ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return buttonOf (0).getButtonText() == c.offText; }, 2000));
        EXPECT_EQ ((bool) (audio (0).*c.flag).get(), ! c.flagWhenOn);
        EXPECT_FALSE (buttonOf (0).isHighlighted());
    }
}

TEST_F (TracksPaneTest, TheSwitchAndTheTagChooserFilterTheTrackView)
{
    // Three kinds of track for the filter: A has both tags, B shares one of them, and the third
    // has none.
    audio (0).setTags ("Drums,Bass");
    audio (1).setTags ("Bass");
    edit().insertNewAudioTrack ({ {}, audio (1).itemID }, nullptr)->setName ("Untagged");
    makePane();

    auto& view = fixture->view();
    auto& tracks = *view.trackManager;
    EXPECT_FALSE (pane->showOnlyTaggedButton->isActive());

    pane->showOnlyTaggedButton->triggerClick();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return view.showTaggedTracks.get(); }, 2000));

    // No tag enabled: nothing is hidden.
    EXPECT_TRUE (tracks.isTrackVisible (audio (2)));

    // Calls the chooser's handler directly, so the filter is checked without pumping messages. A
    // tag with no button is reported as a test failure instead of being passed over.
    const auto clickTag = [&] (const juce::String& tag)
    {
        for (auto* b : pane->tagComponent.content->buttons)
            if (b->getName() == tag)
                return pane->tagComponent.content->buttonClicked (b);

        ADD_FAILURE() << "no tag button " << tag;
    };

    // With Drums enabled A stays, while B, which has just Bass, and the untagged track drop out.
    // One enabled tag is enough to turn the filter from hiding nothing to hiding what does not
    // match.
    clickTag ("Drums");
    EXPECT_TRUE (tracks.isTrackVisible (audio (0)));
    EXPECT_FALSE (tracks.isTrackVisible (audio (1)));
    EXPECT_FALSE (tracks.isTrackVisible (audio (2)));

    // Enabling Bass brings B back, but having more tags enabled does not let an untagged track
    // through.
    clickTag ("Bass");
    EXPECT_TRUE (tracks.isTrackVisible (audio (1)));
    EXPECT_FALSE (tracks.isTrackVisible (audio (2)));

    // The pane's own tree lists every track, filtered or not; a new tag on a track shows
    // up among the buttons once the track manager reports it.
    EXPECT_EQ (tree(), juce::String ("A,B,Untagged"));
    audio (2).setTags ("Keys");
    // Three buttons for Drums, Bass and Keys: Bass is on two tracks but gets a single button.
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return pane->tagComponent.content->buttons.size() == 3; }, 2000));

    // Switching the filter off must show the track that does not match again, even though tags
    // were enabled in the chooser.
    pane->showOnlyTaggedButton->triggerClick();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return ! view.showTaggedTracks.get(); }, 2000));
    EXPECT_TRUE (tracks.isTrackVisible (audio (2)));
}

TEST_F (TracksPaneTest, LayoutAndRowsFollowThePanesSizeAndTheTracksLook)
{
    makePane();
    // In a pane of 200 by 400 the tree ends at y = 306, the tag chooser runs from 314 to 370 and
    // the switch from 374 to 394, which leaves 6 below. The tree is inset by 10 at the sides and
    // the other two by 6.
    EXPECT_EQ (pane->treeView->getBounds(), juce::Rectangle<int> (10, 10, 180, 296));
    EXPECT_EQ (pane->tagComponent.getBounds(), juce::Rectangle<int> (6, 314, 188, 56));
    EXPECT_EQ (pane->showOnlyTaggedButton->getBounds(), juce::Rectangle<int> (6, 374, 188, 20));

    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return pane->findItemComponents().size() == 2; }, 2000));
    auto* row = rowOf (audio (0));
    ASSERT_NE (row, nullptr);
    // A selected row is drawn apart from an unselected one, which looks like a track header.
    row->setSize (400, 20);
    // Both states are painted over the same colour and compared at the same pixel, so a difference
    // there comes from the selection.
    const auto fill = schemeColours.containerBackground;
    const auto unselected = paintComponent (*row, fill).getPixelAt (8, 1);
    pane->getItemForTrack (audio (0).itemID)->setSelected (true, true);
    const auto selected = paintComponent (*row, fill).getPixelAt (8, 1);
    EXPECT_FALSE (coloursMatch (unselected, selected, 4)) << describe (unselected);

    // The row shows the track's name as it is now.
    const auto inkRightOfTheFirstLetter = [&]
    {
        // Counts the pixels that stand out from the selected row's fill in the area x = 20 to 59,
        // y = 2 to 17. The row must be selected when this is called, or its ordinary background
        // could count as ink.
        const auto im = paintComponent (*row, fill);
        int n = 0;

        for (int y = 2; y < 18; ++y)
            for (int x = 20; x < 60; ++x)
                if (! coloursMatch (im.getPixelAt (x, y), selected, 40))
                    ++n;

        return n;
    };

    pane->getItemForTrack (audio (0).itemID)->setSelected (true, true);
    const int shortName = inkRightOfTheFirstLetter();
    // No new row is made after the renaming, so the extra ink shows that the name is read from the
    // track when the row paints. The margin of 10 pixels keeps small drawing differences from
    // passing as a longer name.
    audio (0).setName ("A much longer name");
    EXPECT_GT (inkRightOfTheFirstLetter(), shortName + 10);

    // Far too low for the three parts: they must end up with no height instead of a negative one.
    pane->setSize (200, 10);

    // The casts give the list one element type, which a loop over a braced list needs.
    for (auto* c : { (juce::Component*) pane->treeView.get(), (juce::Component*) &pane->tagComponent, (juce::Component*) pane->showOnlyTaggedButton.get() })
        EXPECT_EQ (c->getHeight(), 0);
}
