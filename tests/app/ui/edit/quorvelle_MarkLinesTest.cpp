// The mark-in and mark-out lines over the edit window: which clicks they take, and which
// they leave to a curve editor in a clip lane under them.

#include "quorvelle_StripWindowTestSupport.h"

#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/edit/TrackItemHolder.h>
#include <ui/edit/VerticalComponents.h>
#include <ui/edit/automation/AutomationCurveEditor.h>
#include <quorvelle_engine/model/clips/quorvelle_FadeAutomation.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Puts a two-track edit window and its track list together in process, marks 10 s to 20 s in a
    // 0 to 40 s view, and asks the mark-in line's hitTest() directly instead of sending mouse
    // events. Each test sets the first track's height, calls flush() so the layout takes it up,
    // then has lineYWhereTheCurve() search for a height worth probing. The two tests use rows on
    // either side of 51 pixels and expect opposite answers at a point on the curve.
    class MarkLinesTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            // flush() calls through getInstance() unchecked, so the timer has to exist before the
            // first flush.
            SelectableUpdateTimer::createInstance();
            fixture = std::make_unique<EditWindowFixture> (2);

            // The track list as the edit tab gives it to the window.
            auto list = std::make_unique<TrackComponentHolder> (*fixture->edit, view(), selection);
            // The window takes ownership of the list below; this plain pointer serves the callback
            // and stays valid only while the window keeps the list.
            auto* tracks = list.get();
            tracks->setEditWindow (&window());
            window().setTrackList (std::move (list), [tracks] { return juce::Range<int> (tracks->getClipLeft(), tracks->getClipRight()); });
            window().setSize (1200, 700);
            view().setVisibleTimeRange (false, 0.0, 40.0);
            view().setMarkedRegion (10.0, 20.0);
            track = fixture->edit->getTracksOfType<AudioTrack>().getFirst();
            track->setCurrentAutoParam (getVolumePlugin (*track)->volumeParameter.get());
            flush();
        }

        void TearDown() override
        {
            // The list holds references to the edit, its view and the selection, so it goes first,
            // together with the callback that points at it.
            if (fixture != nullptr)
                window().setTrackList (nullptr, {});

            fixture.reset();
            LookAndFeelTest::TearDown();
        }

        StripWindow& window()                       { return *fixture->window; }
        EditViewState& view()                       { return fixture->view(); }

        // Pending model changes are delivered first and the layout comes last, so that it works
        // from the new track height.
        void flush()
        {
            SelectableUpdateTimer::getInstance()->handleUpdateNowIfNeeded();
            fixture->flush();
            window().resized();
        }

        TrackComponent& row()
        {
            auto* list = dynamic_cast<TrackComponentHolder*> (window().getTrackList());
            EXPECT_NE (list, nullptr);
            list->resized();
            auto* r = list->getRowFor (track);
            EXPECT_NE (r, nullptr);
            return *r;
        }

        /** A height on the mark-in line's strip where the row's curve editor takes the
            mouse (on), or where it lies but does not (off); -1 when there is none.
        */
        int lineYWhereTheCurve (bool takesTheMouse)
        {
            auto* editor = row().getTrackItemHolder().getCurveEditor();
            EXPECT_NE (editor, nullptr);

            // EXPECT_NE does not end the function, so null is caught here too; the callers'
            // ASSERT_GE turns -1 into a failure.
            if (editor == nullptr || ! editor->isVisible())
                return -1;

            auto& line = *window().markInLine;

            // Starts beneath the flag, which is hit over a greater width than the strip.
            for (int y = 11; y < line.getHeight(); ++y)
            {
                const auto p = editor->getLocalPoint (&line, juce::Point<int> (2, y));

                // Two pixels at the editor's top and bottom are left out: in one 40 high, y from 2
                // to 37 counts. "Off" is thus still a point inside the editor.
                if (editor->getLocalBounds().reduced (0, 2).contains (p) && editor->hitTest (p.x, p.y) == takesTheMouse)
                    return y;
            }

            return -1;
        }

        SelectionManager selection;
        std::unique_ptr<EditWindowFixture> fixture;
        // Owned by the fixture's edit.
        AudioTrack* track = nullptr;
    };
}

TEST_F (MarkLinesTest, OnATallRowACurveEditorUnderTheLineGetsTheClick)
{
    track->height = 120.0;
    flush();
    ASSERT_GE (row().getHeight(), 51);
    ASSERT_TRUE (window().markInLine->isVisible());

    // Both points share x = 2, so only the curve can account for the differing answers.
    const int onCurve = lineYWhereTheCurve (true), offCurve = lineYWhereTheCurve (false);
    ASSERT_GE (onCurve, 0);
    ASSERT_GE (offCurve, 0);

    EXPECT_FALSE (window().markInLine->hitTest (2, onCurve)) << "the curve gets the click";
    EXPECT_TRUE (window().markInLine->hitTest (2, offCurve)) << "elsewhere on the row the line takes it";
    EXPECT_FALSE (window().markInLine->hitTest (8, offCurve)) << "below the flag only the strip by the line is hit";
    EXPECT_TRUE (window().markInLine->hitTest (8, 5)) << "the flag is hit";
}

TEST_F (MarkLinesTest, OnARowTooLowForTheCurveToBeAimedAtTheLineTakesTheClick)
{
    track->height = 40.0;
    flush();
    ASSERT_LT (row().getHeight(), 51);

    // The editor itself still accepts the mouse here, so the line's hit comes from the low row,
    // not from a missing curve.
    const int onCurve = lineYWhereTheCurve (true);
    ASSERT_GE (onCurve, 0);
    EXPECT_TRUE (window().markInLine->hitTest (2, onCurve));
}
