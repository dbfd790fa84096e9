// The rows of the tracks pane (layout, "Hide" and "Disable" on every selected row, with
// undo) and the warning sign's bubble.
#include "quorvelle_TrackItemTestSupport.h"

#include <ui/edit/trackitems/TracksPanel.h>
#include <ui/edit/trackitems/WarningComponent.h>
#include <ui/widgets/StandardButton.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    struct Root  : public juce::TreeViewItem
    {
        bool mightContainSubItems() override    { return true; }
    };

    void pump()     { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }
}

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

        for (auto* t : audioTracks())
            root.addSubItem (new TracksPanel::TrackTreeViewItem (*edit, t->itemID));

        root.setOpen (true);
        pump();
    }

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
        if (rows.count (index) == 0)
        {
            auto c = root.getSubItem (index)->createItemComponent();
            rows[index].reset (dynamic_cast<TracksPanel::TrackTreeViewItemComponent*> (c.release()));
            rows[index]->setSize (200, 20);
        }

        return rows[index].get();
    }

    void click (juce::Button& b)
    {
        b.triggerClick();
        pump();
    }

    juce::TreeView tree;
    Root root;
    std::map<int, std::unique_ptr<TracksPanel::TrackTreeViewItemComponent>> rows;
};

TEST_F (TracksPanelTest, TheButtonsSitAtTheRightEndAtMostThreeTimesTheirHeightWide)
{
    TracksPanel::TrackTreeViewItem item (*edit, audioTracks()[0]->itemID);
    TracksPanel::TrackTreeViewItemComponent row (item);

    row.setSize (200, 20);
    EXPECT_EQ (row.getHideButton().getBounds(), juce::Rectangle<int> (146, 2, 48, 16));
    EXPECT_EQ (row.getDisableButton().getBounds(), juce::Rectangle<int> (98, 2, 48, 16));
    EXPECT_EQ (row.getHideButton().getButtonText(), "Hide");
    EXPECT_EQ (row.getDisableButton().getButtonText(), "Disable");

    row.setSize (7, 20);
    EXPECT_EQ (row.getHideButton().getWidth(), 0);
    EXPECT_EQ (row.getDisableButton().getWidth(), 0);

    EXPECT_EQ (item.getItemHeight(), 20);
    EXPECT_FALSE (item.mightContainSubItems());
}

TEST_F (TracksPanelTest, HideOnAnUnselectedRowSelectsItAloneAndHidesOnlyItsTrackWithUndo)
{
    auto tracks = audioTracks();
    root.getSubItem (1)->setSelected (true, true);
    auto* row = rowComponent (0);
    ASSERT_NE (row, nullptr);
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
    tracks[0]->hidden = true;
    root.getSubItem (0)->setSelected (true, true);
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

    const auto bg = juce::Colour (0xff102030);
    auto image = paintComponent (*row, bg);
    int drawn = 0;

    for (int x = 0; x < 90; ++x)
        drawn += coloursMatch (image.getPixelAt (x, 10), bg) ? 0 : 1;

    EXPECT_GT (drawn, 40);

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

    responder.bubbles.clear();
    silent.mouseEnter (mouseEventOn (silent, { 5.0f, 5.0f }));
    pump();
    EXPECT_TRUE (responder.bubbles.empty());

    sign.mouseEnter (mouseEventOn (sign, { 5.0f, 5.0f }));
    pump();
    ASSERT_EQ (responder.bubbles.size(), 1u);
    EXPECT_EQ (responder.bubbles[0].text, "The file is missing");
    EXPECT_EQ (responder.bubbles[0].target, &sign);

    const int hides = responder.numBubbleHides;
    sign.mouseExit (mouseEventOn (sign, { 50.0f, 5.0f }));
    pump();
    EXPECT_GT (responder.numBubbleHides, hides);

    // The sign fills its area.
    const auto image = paintComponent (sign, juce::Colours::black);
    EXPECT_FALSE (coloursMatch (image.getPixelAt (10, 12), juce::Colours::black));
}
