// The current-program row: which program change of a MIDI clip it names as the edit
// cursor moves, at the clip's edges and with other controllers around; a properties
// panel shows it only in an edit window.

#include "quorvelle_MidiPanelTestSupport.h"

#include <ui/properties/UIPropertyPanel.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <ui/propertypanels/clips/MidiCurrentProgramComp.h>

#include <quorvelle_engine/midi/quorvelle_MidiControllerEvent.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

TEST_F (MidiPanelTest, CurrentProgramRowFollowsTheCursor)
{
    auto* clip = addClip (1.0, 4.0);            // edit beats 2 to 10
    ASSERT_NE (clip, nullptr);
    auto& seq = clip->getSequence();
    seq.addControllerEvent (MidiControllerEvent::programChangeType, 5 << 7, 1.0, nullptr);     // values are 14-bit
    seq.addControllerEvent (MidiControllerEvent::programChangeType, 10 << 7, 3.0, nullptr);
    seq.addControllerEvent (7, 100, 3.5, nullptr);      // a volume controller after both

    const auto& events = seq.getControllerEvents();
    ASSERT_EQ (events.size(), 3);
    const auto first = "(Program number at cursor: " + events[0]->getLevelDescription (clip) + ")";
    const auto second = "(Program number at cursor: " + events[1]->getLevelDescription (clip) + ")";
    ASSERT_NE (first, second);

    MidiCurrentProgramComp row (PropertyID ("currentProg"), {}, selectionOf ({ clip }));
    EXPECT_TRUE (row.getShownText().isEmpty());

    struct Case { double cursor; juce::String expected; };
    const Case cases[] = { { 1.5, first },          // exactly at the first change's beat
                           { 1.25, {} },            // before any change
                           { 3.0, second },         // beat 4: the later change
                           { 4.999, second },
                           { 5.0, {} },             // the clip's end is outside
                           { 0.5, {} },             // before the clip
                           { 1.0, {} } };           // the clip's start, with no change yet

    for (auto& c : cases)
    {
        edit->getViewState().cursorPosition = c.cursor;
        EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return row.getShownText() == c.expected; }, 2000))
            << c.cursor << ": " << row.getShownText();
    }
}

TEST_F (MidiPanelTest, CurrentProgramRowWithoutAClipStaysEmpty)
{
    auto* clip = addClip (0.0, 4.0);
    ASSERT_NE (clip, nullptr);
    clip->getSequence().addControllerEvent (MidiControllerEvent::programChangeType, 5, 0.0, nullptr);

    MidiCurrentProgramComp row (PropertyID ("currentProg"), {}, selectionOf ({ track }));
    EXPECT_TRUE (row.getTextAt (1.0).isEmpty());
    EXPECT_TRUE (row.getShownText().isEmpty());
}

TEST_F (MidiPanelTest, APropertiesPanelShowsTheCurrentProgramOnlyWhenItsSelectionBelongsToAnEditWindow)
{
    auto* clip = addClip (0.0, 4.0);
    ASSERT_NE (clip, nullptr);
    clip->getSequence().addControllerEvent (MidiControllerEvent::programChangeType, 9 << 7, 0.0, nullptr);

    auto rowShownAndFollowing = [&]
    {
        DetailComponentHolder holder (*manager);
        holder.setBounds (0, 0, 900, 200);
        manager->select (clip, false);
        holder.updateContent();

        if (holder.getPanel() == nullptr)
            return false;

        // The panel may make its rows again meanwhile: the row is looked up each time.
        auto programRow = [&]() -> MidiCurrentProgramComp*
        {
            if (holder.getPanel() != nullptr)
                for (auto* row : holder.getPanel()->getPropertySet().rows)
                    if (auto* program = dynamic_cast<MidiCurrentProgramComp*> (row))
                        return program;

            return nullptr;
        };

        if (programRow() == nullptr)
            return false;

        // The row in the panel follows the window's cursor.
        edit->getViewState().cursorPosition = 1.0;
        EXPECT_TRUE (quorvelle_test::pumpUntil ([&]
        {
            auto* program = programRow();
            return program != nullptr && program->getShownText().contains ("Program number at cursor");
        }, 2000));
        return true;
    };

    ASSERT_EQ (manager->editViewState, &edit->getViewState());
    EXPECT_TRUE (rowShownAndFollowing());

    manager->deselectAll();
    manager->editViewState = nullptr;
    EXPECT_FALSE (rowShownAndFollowing());
}
