// The channel selector of a step strip inside a real edit window: shown beside the strip
// while the mouse is over it, its column width and button rows, channel clicks that select
// channels and switch the velocity/gate editors, and the "V/G" button.
#include "../quorvelle_StripWindowTestSupport.h"
#include "../../../quorvelle_AppTestSupport.h"

#include <ui/edit/TrackComponentHolder.h>
#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackItemHolder.h>
#include <ui/edit/trackitems/StepStrip.h>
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

        fixture->view().setVisibleTimeRange (false, 0.0, 20.0);
        fixture->window->setSize (1400, 800);
        fixture->flush();
        list = dynamic_cast<TrackComponentHolder*> (fixture->window->getTrackList());
        ASSERT_NE (list, nullptr);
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

    auto& sm = strip->getSelectionManager();
    column->buttons[2]->triggerClick();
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
