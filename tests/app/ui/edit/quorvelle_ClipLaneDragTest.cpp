// Dragging in a clip lane of the edit window: a drag that starts on an unselected clip
// scrolls the view and the track list when "Drag tracks to scroll" is chosen and zooms
// around the cursor otherwise, showing the snap display either way; a cursor drag keeps
// the cursor's own rules (shift scrolls under it, "Snap cursor movement" snaps it,
// ctrl snaps it to a clip edge); the insert point follows the row under the release.

#include "quorvelle_StripWindowTestSupport.h"

#include <ui/edit/TrackComponentHolder.h>
#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackItemHolder.h>
#include <ui/edit/ZoomComponent.h>

#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** A cursor drag from 10 s to dragTo with the left button and the keys. */
    struct CursorCase
    {
        const char* name;
        bool snapCursor;
        int pressKeys, dragKeys;    // held from the press on; added during the drag
        double dragTo;              // seconds
        double cursorAfter;         // seconds; below zero: kept at its pixel while the view moves

        juce::ModifierKeys pressMods() const    { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | pressKeys); }
        juce::ModifierKeys dragMods() const     { return pressMods().withFlags (dragKeys); }
    };

    const CursorCase cursorCases[] =
    {
        { "plain",            false, 0, 0, 7.013, 7.013 },
        { "snap cursor",      true,  0, 0, 7.013, 7.0 },
        { "ctrl to clip end", false, 0, juce::ModifierKeys::ctrlModifier, 4.3, 4.0 },
        { "shift scrolls",    false, juce::ModifierKeys::shiftModifier, 0, 7.0, -1.0 },
    };

    class ClipLaneDragTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            fixture = std::make_unique<EditWindowFixture> (3);
            auto tracks = std::make_unique<TrackComponentHolder> (*fixture->edit, view(), selection);
            auto* raw = tracks.get();
            raw->setEditWindow (fixture->window.get());
            fixture->window->setTrackList (std::move (tracks), [raw] { return juce::Range<int> (raw->getClipLeft(), raw->getClipRight()); });
            fixture->window->setBounds (0, 0, 1200, 500);
            view().setVisibleTimeRange (false, 0.0, 20.0);
            view().trackTop = 0.0;
            fixture->flush();
            list().resized();
            ASSERT_GT (lane (0).getWidth(), 500);
        }

        void TearDown() override
        {
            UserSettings::getInstance().setViewOption (UserSettings::scrollTracksWhenDragging, false);
            UserSettings::getInstance().setValue ("snapCursor", false);
            juce::ModifierKeys::currentModifiers = {};

            if (fixture != nullptr)
                fixture->window->setTrackList (nullptr, {});

            fixture.reset();
            LookAndFeelTest::TearDown();
        }

        EditViewState& view()           { return fixture->view(); }
        AudioTrack& audio (int i)       { return *fixture->edit->getTracksOfType<AudioTrack>()[i]; }

        TrackComponentHolder& list()
        {
            auto* l = dynamic_cast<TrackComponentHolder*> (fixture->window->getTrackList());
            EXPECT_NE (l, nullptr);
            return *l;
        }

        TrackItemHolder& lane (int track)
        {
            auto* row = list().getRowFor (&audio (track));
            EXPECT_NE (row, nullptr);
            return row->getTrackItemHolder();
        }

        CurrentQuantiseLevelComp* snapDisplay()
        {
            std::function<CurrentQuantiseLevelComp* (juce::Component&)> find = [&] (juce::Component& c) -> CurrentQuantiseLevelComp*
            {
                for (auto* child : c.getChildren())
                {
                    if (auto* q = dynamic_cast<CurrentQuantiseLevelComp*> (child))
                        return q;

                    if (auto* q = find (*child))
                        return q;
                }

                return nullptr;
            };

            return find (*fixture->window);
        }

        /** A press at from, a drag to each point and a release at the last, on the lane. */
        void drag (TrackItemHolder& l, juce::Point<float> from, std::initializer_list<juce::Point<float>> to,
                   juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                   juce::ModifierKeys dragMods = {})
        {
            const auto during = dragMods.getRawFlags() != 0 ? dragMods.withFlags (juce::ModifierKeys::leftButtonModifier) : mods;
            juce::ModifierKeys::currentModifiers = mods;
            l.mouseDown (makeMouseEvent (l, from, mods));
            juce::Point<float> last = from;

            for (auto p : to)
            {
                juce::ModifierKeys::currentModifiers = during;
                l.mouseDrag (makeMouseEvent (l, p, during, 1, from));
                last = p;
            }

            juce::ModifierKeys::currentModifiers = {};
            const auto now = juce::Time::getCurrentTime();
            l.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), last, during.withoutMouseButtons(),
                                         juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                         &l, &l, now, from, now, 1, last != from));
        }

        double secondsPerPixel (TrackItemHolder& l)    { return 20.0 / l.getWidth(); }

        /** Sets the case's snapping, the view from 0 to 20 s and the cursor at 10 s. */
        void prepare (const CursorCase& c)
        {
            UserSettings::getInstance().setValue ("snapCursor", c.snapCursor);
            view().setVisibleTimeRange (false, 0.0, 20.0);
            fixture->flush();
            list().resized();
            view().setCursorPosition (10.0, false);
        }

        /** Where the case's drag leaves the cursor and the view. */
        void expectCursorAfter (const CursorCase& c, double perPixel)
        {
            if (c.cursorAfter < 0.0)
            {
                // The view follows the hand; while playing scrolls the view the cursor keeps its place on screen.
                EXPECT_NEAR (view().viewLeft.get(), 3.0, 2.0 * perPixel) << "shift did not scroll the view";
                EXPECT_NEAR (view().cursorPosition.get() - view().viewLeft.get(), 10.0, perPixel);
            }
            else
            {
                EXPECT_NEAR (view().cursorPosition.get(), c.cursorAfter, c.cursorAfter == c.dragTo ? perPixel : 1.0e-9);
                EXPECT_DOUBLE_EQ (view().viewLeft.get(), 0.0);
            }
        }

        SelectionManager selection;
        std::unique_ptr<EditWindowFixture> fixture;
    };
}

TEST_F (ClipLaneDragTest, ADragFromAnUnselectedClipScrollsWithTheScrollOptionAndZoomsWithoutItShowingTheSnapDisplay)
{
    // Each track holds a clip from 0 to 4 s, the cursor stands at 10 s.
    view().setCursorPosition (10.0, false);
    auto& l = lane (0);
    const float clipX = (float) l.timeToX (1.0), y = l.getHeight() * 0.5f;
    auto* display = snapDisplay();
    ASSERT_NE (display, nullptr);

    // The scroll option: the view follows the hand by the dragged pixels, keeping its length.
    UserSettings::getInstance().setViewOption (UserSettings::scrollTracksWhenDragging, true);
    display->setVisible (false);
    const double perPixel = secondsPerPixel (l);
    drag (l, { clipX, y }, { { clipX - 50.0f, y }, { clipX - 100.0f, y } });
    EXPECT_NEAR (view().viewLeft.get(), 100.0 * perPixel, 1.0e-6);
    EXPECT_NEAR (view().viewRight.get() - view().viewLeft.get(), 20.0, 1.0e-6);
    EXPECT_DOUBLE_EQ (view().cursorPosition.get(), 10.0) << "the drag moved the cursor";
    EXPECT_TRUE (display->isVisible()) << "no snap display on a scroll";
    EXPECT_FALSE (selection.isSelected (audio (0).getClips()[0]));

    // Without it the same drag zooms around the cursor: the length changes.
    UserSettings::getInstance().setViewOption (UserSettings::scrollTracksWhenDragging, false);
    view().setVisibleTimeRange (false, 0.0, 20.0);
    fixture->flush();
    list().resized();
    display->setVisible (false);
    drag (lane (0), { clipX, y }, { { clipX + 100.0f, y } });
    EXPECT_GT (std::abs ((view().viewRight.get() - view().viewLeft.get()) - 20.0), 0.5) << "the drag did not zoom";
    EXPECT_TRUE (display->isVisible()) << "no snap display on a zoom";
}

TEST_F (ClipLaneDragTest, AVerticalScrollDragMovesTheTrackListByTheMouse)
{
    // Tall tracks, so that the list can scroll down.
    for (int i = 0; i < 3; ++i)
        audio (i).height = 300.0;

    fixture->flush();
    list().resized();
    UserSettings::getInstance().setViewOption (UserSettings::scrollTracksWhenDragging, true);

    auto& l = lane (1);
    const float clipX = (float) l.timeToX (1.0);
    const double topBefore = view().trackTop.get();
    const auto leftBefore = view().viewLeft.get();
    drag (l, { clipX, 100.0f }, { { clipX, 60.0f } });
    EXPECT_NEAR (view().trackTop.get(), topBefore - 40.0, 0.5) << "the list did not follow the mouse up";
    EXPECT_DOUBLE_EQ (view().viewLeft.get(), leftBefore) << "a vertical drag scrolled the time";
}

TEST_F (ClipLaneDragTest, ACursorDragFollowsTheCursorRules)
{
    view().snapToTimecode = true;
    auto& l = lane (0);
    const float y = l.getHeight() * 0.5f;
    const double perPixel = secondsPerPixel (l);

    for (const auto& c : cursorCases)
    {
        SCOPED_TRACE (c.name);
        prepare (c);

        // Pressed on empty lane right of the clip, at the cursor.
        const float from = (float) l.timeToX (10.0);
        const float to = from + (float) ((c.dragTo - 10.0) / perPixel);
        drag (l, { from, y }, { { to, y } }, c.pressMods(), c.dragMods());
        expectCursorAfter (c, perPixel);
    }
}

TEST_F (ClipLaneDragTest, TheInsertPointGoesToTheRowUnderTheRelease)
{
    auto& l = lane (0);
    auto& below = list().getRowFor (&audio (1))->getTrackItemHolder();
    const float x = (float) l.timeToX (8.0);
    const auto target = l.getLocalPoint (&below, juce::Point<float> (x, below.getHeight() * 0.5f));
    ASSERT_GT (target.y, (float) l.getHeight());

    drag (l, { x, l.getHeight() * 0.5f }, { target });
    EXPECT_EQ (view().insertPointTrackID, audio (1).itemID);
    EXPECT_NEAR (view().insertPointTime, 8.0, secondsPerPixel (l));

    // A release over no row keeps the lane's own track.
    const auto outside = l.getLocalPoint (&list(), juce::Point<float> (x, (float) list().getHeight() - 2.0f));
    ASSERT_EQ (list().getRowAt (list().getLocalPoint (&l, outside).toInt()), nullptr);
    drag (l, { x, l.getHeight() * 0.5f }, { outside });
    EXPECT_EQ (view().insertPointTrackID, audio (0).itemID);
}

//==============================================================================
// The empty part of the track list, below the rows, follows the same cursor rules.
TEST_F (ClipLaneDragTest, ADragBelowTheTracksMovesTheCursorByItsRulesAndAZoomDragShowsTheSnapDisplay)
{
    view().snapToTimecode = true;
    auto& tracks = list();
    const float y = (float) view().getTrackYs().getLast() + 20.0f;
    ASSERT_LT (y, (float) tracks.getHeight());
    ASSERT_EQ (tracks.getRowAt ({ tracks.getClipLeft() + 10, (int) y }), nullptr);
    const double perPixel = 20.0 / (tracks.getClipRight() - tracks.getClipLeft());
    const auto xOf = [&] (double t) { return (float) tracks.getClipLeft() + (float) (t / perPixel); };

    for (const auto& c : cursorCases)
    {
        SCOPED_TRACE (c.name);
        prepare (c);

        const juce::Point<float> from (xOf (10.0), y), to (xOf (c.dragTo), y);
        tracks.mouseDown (makeMouseEvent (tracks, from, c.pressMods()));
        tracks.mouseDrag (makeMouseEvent (tracks, to, c.dragMods(), 1, from));
        tracks.mouseUp (makeMouseEvent (tracks, to, c.dragMods().withoutMouseButtons(), 1, from));
        expectCursorAfter (c, perPixel);
    }

    // A right-button drag away from the cursor zooms and shows the snap display.
    UserSettings::getInstance().setValue ("snapCursor", false);
    view().setVisibleTimeRange (false, 0.0, 20.0);
    view().setCursorPosition (2.0, false);
    auto* display = snapDisplay();
    ASSERT_NE (display, nullptr);
    display->setVisible (false);
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    const juce::Point<float> from (xOf (10.0), y), to (xOf (14.0), y);
    tracks.mouseDown (makeMouseEvent (tracks, from, right));
    tracks.mouseDrag (makeMouseEvent (tracks, to, right, 1, from));
    EXPECT_GT (std::abs (view().viewRight.get() - view().viewLeft.get() - 20.0), 0.5) << "the drag did not zoom";
    EXPECT_TRUE (display->isVisible()) << "no snap display on a zoom";
    tracks.mouseUp (makeMouseEvent (tracks, to, {}, 1, from));
}

TEST_F (ClipLaneDragTest, AltAndShiftOverTheTimelineShowTheZoomBoxCursor)
{
    auto& tracks = list();
    const int x = tracks.getClipLeft() + 50;
    const juce::ModifierKeys alt (juce::ModifierKeys::altModifier);
    const auto lasso = tracks.getMouseCursorFor (x, alt);
    const auto zoomBox = tracks.getMouseCursorFor (x, alt.withFlags (juce::ModifierKeys::shiftModifier));

    EXPECT_EQ (lasso, juce::MouseCursor (juce::MouseCursor::CrosshairCursor));
    EXPECT_NE (zoomBox, juce::MouseCursor (juce::MouseCursor::CrosshairCursor));
    EXPECT_NE (zoomBox, juce::MouseCursor (juce::MouseCursor::NormalCursor));
    EXPECT_NE (zoomBox, juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));

    // Over the headers the keys change nothing.
    EXPECT_EQ (tracks.getMouseCursorFor (tracks.getClipLeft() - 5, alt.withFlags (juce::ModifierKeys::shiftModifier)),
               juce::MouseCursor (juce::MouseCursor::NormalCursor));
}
