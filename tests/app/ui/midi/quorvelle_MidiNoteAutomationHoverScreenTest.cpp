// The note-automation lane with automatic hiding, under a real pointer: the track list in
// a window of this process's own display, the pointer moved through the window's peer as
// the display would move it. The lane opens over the note under the pointer, stays open
// while the pointer is over it, and closes once the pointer leaves it for an empty row.
#include "quorvelle_MidiEditorTestSupport.h"
#include "../../quorvelle_InProcessDisplay.h"

#include <ui/midi/MidiNoteAutomationComponent.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class MidiNoteAutomationHoverScreenTest  : public MidiEditorTest
    {
    protected:
        void SetUp() override
        {
            if (! findProgram ("Xvfb").existsAsFile())
                GTEST_SKIP() << "Xvfb is not installed";

            ASSERT_TRUE (hasScreenForThisProcess());

            MidiEditorTest::SetUp();

            if (HasFatalFailure())
                return;

            UserSettings::getInstance().setViewOption (UserSettings::autoHideNoteAutomation, true);
            clip->showingNoteAutomation = true;
            note = addNote (60, 2.0, 4.0);
            selectNotes ({ note });
            list->setTopLeftPosition (0, 0);
            list->addToDesktop (0);
            list->setVisible (true);
            ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return list->isShowing() && list->getPeer() != nullptr; }));
        }

        void TearDown() override
        {
            UserSettings::getInstance().setViewOption (UserSettings::autoHideNoteAutomation, false);

            if (list != nullptr && list->isOnDesktop())
                list->removeFromDesktop();

            MidiEditorTest::TearDown();
        }

        /** The pointer moved, with no button down, to a point of the note editor. */
        void movePointerTo (juce::Point<float> inPanel)
        {
            auto* peer = list->getPeer();
            ASSERT_NE (peer, nullptr);
            const auto inWindow = list->getLocalPoint (&panel(), inPanel);
            juce::ModifierKeys::currentModifiers = {};

            // The display's pointer too: a component asks it where the pointer is.
            juce::Desktop::setMousePosition (list->localPointToGlobal (inWindow).roundToInt());
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inWindow, {},
                                    juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
        }

        MidiNoteAutomationComponent* lane()     { return panel().getNoteAutomationLane(); }

        MidiNote* note = nullptr;
    };
}

TEST_F (MidiNoteAutomationHoverScreenTest, TheLaneStaysOpenUnderThePointerAndClosesWhenItLeavesForAnEmptyRow)
{
    ASSERT_EQ (lane(), nullptr);

    // Over the note: its lane opens.
    movePointerTo ({ xOfBeat (3.0), yOfNote (60) });
    ASSERT_NE (lane(), nullptr) << "no lane over the note under the pointer";
    juce::Component::SafePointer<MidiNoteAutomationComponent> opened (lane());
    EXPECT_TRUE (opened->isVisible());

    // From the note onto the lane, where no note lies: the lane stays, the pointer is over it.
    const auto laneCentre = opened->getBounds().getCentre().toFloat();
    ASSERT_EQ (panel().findNoteAt ((int) laneCentre.x, (int) laneCentre.y), nullptr) << "a note lies under the lane";
    movePointerTo (laneCentre);
    ASSERT_NE (opened.getComponent(), nullptr) << "the lane closed under the pointer";
    ASSERT_EQ (lane(), opened.getComponent());
    EXPECT_TRUE (opened->isMouseOver (true));

    // Asked to close for want of a note while the pointer is over it, it stays.
    panel().showNoteAutomation (nullptr);
    ASSERT_NE (opened.getComponent(), nullptr) << "closed for want of a note under the pointer";
    panel().mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), laneCentre, {}, 0.0f, 0.0f, 0.0f,
                                         0.0f, 0.0f, &panel(), &panel(), juce::Time::getCurrentTime(), laneCentre,
                                         juce::Time::getCurrentTime(), 0, false));
    ASSERT_NE (opened.getComponent(), nullptr) << "closed by a move over the lane";

    // Off the lane to a row without notes far below: it closes.
    movePointerTo ({ xOfBeat (12.0), yOfNote (20) });
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return lane() == nullptr; }, 2000)) << "the lane stayed after the pointer left it";
    EXPECT_EQ (opened.getComponent(), nullptr);

    // Back over the note it opens again; the same with automatic hiding off keeps it
    // when the pointer goes.
    movePointerTo ({ xOfBeat (3.0), yOfNote (60) });
    ASSERT_NE (lane(), nullptr);
    UserSettings::getInstance().setViewOption (UserSettings::autoHideNoteAutomation, false);
    movePointerTo ({ xOfBeat (12.0), yOfNote (20) });
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_NE (lane(), nullptr);
}
