// The channel selector of a step strip inside a real edit window: shown beside the strip
// while the mouse is over it, its column width and button rows, channel clicks that select
// channels and switch the velocity/gate editors, and the "V/G" button.
#include "../quorvelle_StripWindowTestSupport.h"
#include "../../../quorvelle_AppTestSupport.h"

#include <ui/edit/TrackComponentHolder.h>
#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackItemHolder.h>
#include <ui/edit/trackitems/StepStrip.h>
#include <ui/edit/VerticalComponents.h>
#include <ui/widgets/StandardButton.h>

#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

class StepStripSelectorTest  : public LookAndFeelTest
{
protected:
    void SetUp() override
    {
        LookAndFeelTest::SetUp();
        updater = std::make_unique<juce::SharedResourcePointer<StripEditorUpdater>>();
        fixture = std::make_unique<EditWindowFixture> (1);
        track = fixture->edit->getTracksOfType<AudioTrack>().getFirst();
        track->height = 240.0;
        clip = dynamic_cast<StepClip*> (insertNewClip (*track, { 6.0, 10.0 }, TrackItem::Type::step, nullptr));
        ASSERT_NE (clip, nullptr);

        while (clip->getChannels().size() > 3)
            clip->removeChannel (clip->getChannels().size() - 1);

        // The edit tab's track list, as the tab gives it to its window.
        auto tracks = std::make_unique<TrackComponentHolder> (*fixture->edit, fixture->view(), selection);
        list = tracks.get();
        list->setEditWindow (fixture->window.get());
        fixture->window->setTrackList (std::move (tracks), [this] { return juce::Range<int> (list->getClipLeft(), list->getClipRight()); });

        fixture->view().setVisibleTimeRange (false, 0.0, 20.0);
        fixture->window->setSize (1400, 800);
        fixture->flush();
        list->resized();
        list->getRowFor (track)->getTrackItemHolder().updateClipPositions (true);
        strip = dynamic_cast<StepStrip*> (TrackItemComponentManager::getInstance()->findComponentFor (clip));
        ASSERT_NE (strip, nullptr);
        ASSERT_TRUE (strip->isTall());
    }

    void TearDown() override
    {
        fixture.reset();

        if (auto* m = TrackItemComponentManager::getInstanceWithoutCreating())
            m->timerCallback();

        updater.reset();
        LookAndFeelTest::TearDown();
    }

    StripEditorUpdater& state()     { return **updater; }

    std::unique_ptr<juce::SharedResourcePointer<StripEditorUpdater>> updater;
    SelectionManager selection;
    std::unique_ptr<EditWindowFixture> fixture;
    AudioTrack* track = nullptr;
    StepClip* clip = nullptr;
    TrackComponentHolder* list = nullptr;
    StepStrip* strip = nullptr;
};

TEST_F (StepStripSelectorTest, TheColumnStandsLeftOfTheStripWithOneButtonPerChannelRow)
{
    strip->updateChannelSelectorFor (strip);
    auto* column = strip->channelSelector.get();
    ASSERT_NE (column, nullptr);
    EXPECT_EQ (column->getParentComponent(), fixture->window.get());
    ASSERT_EQ (column->buttons.size(), 3);

    // Its right edge meets the strip's left edge (the strip begins inside the clip area);
    // it starts 18 above the channel rows and ends one below them.
    const auto stripInWindow = fixture->window->getLocalArea (strip, strip->getLocalBounds());
    EXPECT_EQ (column->getRight(), stripInWindow.getX());
    EXPECT_EQ (column->getY(), stripInWindow.getY() + strip->getHeaderOffset() - 18);
    EXPECT_EQ (column->getHeight(), strip->getChannelAreaBottom() - strip->getHeaderOffset() + 19);

    // Names such as "Bass Drum 1" are measured in a 15-point font, at most 96 each, plus 4.
    const juce::Font font (15.0f, juce::Font::plain);
    int widest = 20;

    for (auto* c : clip->getChannels())
        widest = juce::jmax (widest, juce::jmin (96, (int) std::ceil (font.getStringWidthFloat (c->getDisplayName()))));

    EXPECT_EQ (column->getWidth(), widest + 4);

    for (int i = 0; i < 3; ++i)
    {
        const auto row = strip->getRowRange (i);
        EXPECT_EQ (column->buttons[i]->getY(), row.getStart() + 18) << i;
        EXPECT_EQ (column->buttons[i]->getHeight(), row.getLength()) << i;
    }

    // A channel name wider than 96 pixels gives a column 100 wide.
    clip->getChannels()[1]->name = juce::String::repeatedString ("Wide ", 20);
    column->rebuildButtons();
    strip->updateChannelSelectorFor (strip);
    EXPECT_EQ (column->getWidth(), 100);

    // The mouse over the column keeps it; over the track list's other parts deletes it.
    strip->updateChannelSelectorFor (column->buttons[0]);
    EXPECT_NE (strip->channelSelector, nullptr);
    strip->updateChannelSelectorFor (list);
    EXPECT_EQ (strip->channelSelector, nullptr);
}

TEST_F (StepStripSelectorTest, ChannelButtonsSelectChannelsAndSwitchEveryEditorToTheClickedChannel)
{
    state().stepVelocityVisible = true;
    strip->updateChannelSelectorFor (strip);
    auto* column = strip->channelSelector.get();
    ASSERT_NE (column, nullptr);

    ASSERT_FALSE (strip->variations.isEmpty());
    auto* editor = strip->variations[0]->velocityGateEditor.get();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getSelectedChannel(), nullptr);

    // Change messages still on their way rebuild the buttons: let them arrive first.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_NE (strip->channelSelector, nullptr);
    auto& sm = strip->getSelectionManager();
    strip->channelSelector->buttons[2]->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (sm.isSelected (clip->getChannels()[2]));
    EXPECT_EQ (editor->getSelectedChannel(), clip->getChannels()[2]);

    // Shift adds the next one; both buttons show as on.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::shiftModifier;
    strip->channelSelector->buttons[0]->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_TRUE (sm.isSelected (clip->getChannels()[2]));
    EXPECT_TRUE (sm.isSelected (clip->getChannels()[0]));
    EXPECT_EQ (editor->getSelectedChannel(), clip->getChannels()[0]);
    ASSERT_NE (strip->channelSelector, nullptr);
    EXPECT_TRUE (strip->channelSelector->buttons[0]->getToggleState());
    EXPECT_TRUE (strip->channelSelector->buttons[2]->getToggleState());
    EXPECT_FALSE (strip->channelSelector->buttons[1]->getToggleState());

    // The selected rows are shaded across the strip.
    strip->changeListenerCallback (&sm);
    EXPECT_EQ (strip->selectedChannels.toString (2), "101");
}

TEST_F (StepStripSelectorTest, TheVelocityButtonShowsTheEditorsOfEveryStepStrip)
{
    strip->updateChannelSelectorFor (strip);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_NE (strip->channelSelector, nullptr);
    auto& button = *strip->channelSelector->velocityButton;
    EXPECT_EQ (button.getName(), "V/G");
    ASSERT_FALSE (strip->variations.isEmpty());
    EXPECT_EQ (strip->variations[0]->velocityGateEditor, nullptr);

    button.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (state().stepVelocityVisible.get());
    EXPECT_TRUE (button.isHighlighted());
    EXPECT_NE (strip->variations[0]->velocityGateEditor, nullptr);
    EXPECT_GT (strip->getVelocityAreaHeight(), 0);

    button.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (state().stepVelocityVisible.get());
    EXPECT_EQ (strip->variations[0]->velocityGateEditor, nullptr);
}

TEST_F (StepStripSelectorTest, TurningTheEditorsOnForALowTrackAsksForMoreHeight)
{
    struct Case { double trackHeight; bool warned; };

    for (auto c : { Case { 240.0, false }, Case { 150.0, true } })
    {
        SCOPED_TRACE (c.trackHeight);
        state().stepVelocityVisible = false;
        track->height = c.trackHeight;
        list->resized();
        list->getRowFor (track)->getTrackItemHolder().updateClipPositions (true);
        strip->updateChannelSelectorFor (strip);
        ASSERT_NE (strip->channelSelector, nullptr);

        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        ASSERT_NE (strip->channelSelector, nullptr);
        responder.bubbles.clear();
        strip->channelSelector->velocityButton->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_TRUE (state().stepVelocityVisible.get());

        bool warned = false;

        for (auto& b : responder.bubbles)
            warned = warned || b.text == "Enlarge track height to view velocity/gate editor";

        EXPECT_EQ (warned, c.warned);
    }
}

TEST_F (StepStripSelectorTest, WhilePlayingTheCellsUnderThePlayheadAreHighlightedAndClearedWhenItStops)
{
    auto pattern = clip->getPatterns()[0];
    pattern.setStep (0, 2, true);
    pattern.setStep (0, 5, true);
    strip->rebuildSections();
    ASSERT_FALSE (strip->variations.isEmpty());
    auto& v = *strip->variations[0];

    // The transport's own playing flag and the edit cursor, as its timer keeps them while
    // it plays: the playhead 2.4 steps into the clip lies over step 2.
    auto& transport = fixture->edit->getTransportControl();
    transport.playing = true;
    fixture->view().cursorPosition = 6.0 + 2.4 * 0.125;
    strip->changeListenerCallback (&transport);
    EXPECT_TRUE (strip->isTimerRunningForPlayback());
    strip->timerCallback();

    EXPECT_TRUE (strip->isPlaying);
    const double pixelsPerSecond = strip->getWidth() / (strip->rightEdgeTime - strip->leftEdgeTime);
    EXPECT_NEAR (strip->playheadX, 2.4 * 0.125 * pixelsPerSecond, 0.5);
    EXPECT_FALSE (v.playingCellsPath.isEmpty());
    const auto edges = v.getStepEdges (2);
    EXPECT_NEAR (v.playingCellsPath.getBounds().getCentreX(), (edges.getStart() + edges.getEnd()) / 2.0f, 1.0f);

    // Stopped: the next tick clears the highlight and stops the timer.
    transport.playing = false;
    strip->timerCallback();
    EXPECT_FALSE (strip->isPlaying);
    EXPECT_EQ (strip->playheadX, -1.0f);
    EXPECT_TRUE (v.playingCellsPath.isEmpty());
    EXPECT_FALSE (strip->isTimerRunningForPlayback());
}

TEST_F (StepStripSelectorTest, AMarkLineOverTheColumnLeavesTheClickToTheChannelButtonUnderIt)
{
    strip->updateChannelSelectorFor (strip);
    auto* column = strip->channelSelector.get();
    ASSERT_NE (column, nullptr);
    ASSERT_EQ (column->buttons.size(), 3);

    // The strip begins inside the clip area, so the column stands over the clip lane.
    auto& window = *fixture->window;
    ASSERT_GT (column->getX(), window.getLocalArea (list, list->getLocalBounds()).getX() + list->getClipLeft());

    // The mark-in line put where its strip crosses the middle channel button.
    const auto target = window.getLocalArea (column, column->buttons[1]->getBounds()).getCentre();
    const auto& bar = window.timeBar;
    auto& view = fixture->view();
    const double markIn = view.viewLeft.get() + (target.x - 2 - bar.getX()) * (view.viewRight.get() - view.viewLeft.get()) / bar.getWidth();
    view.setMarkedRegion (markIn, 18.0);
    fixture->flush();
    window.resized();

    auto& line = *window.markInLine;
    ASSERT_TRUE (line.isVisible());
    const auto onButton = line.getLocalPoint (&window, target);
    ASSERT_LE (onButton.x, 4);
    ASSERT_TRUE (column->buttons[1]->getScreenBounds().contains (line.localPointToGlobal (onButton)));
    EXPECT_FALSE (line.hitTest (onButton.x, onButton.y)) << "the channel button gets the click";

    // Over the same row below the column the line takes it.
    const auto belowColumn = line.getLocalPoint (&window, juce::Point<int> (target.x, column->getBottom() + 4));
    ASSERT_LT (belowColumn.y, line.getHeight());
    EXPECT_TRUE (line.hitTest (belowColumn.x, belowColumn.y));
}
