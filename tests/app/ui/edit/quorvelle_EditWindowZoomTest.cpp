// Zooming and scrolling the edit window against a real edit and its view state: the
// mouse wheel with and without its modifiers, the zoom bars, the time bar's drags and
// double-click, the mark lines, and a view that the saved edit brings back.

#include "quorvelle_StripWindowTestSupport.h"

#include <quorvelle_engine/model/edit/quorvelle_EditFileFormat.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;

namespace
{
    class EditWindowZoomTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            fixture = std::make_unique<EditWindowFixture> (6);
            window().setSize (1200, 700);
            view().setVisibleTimeRange (false, 0.0, 40.0);
            view().cursorPosition = 30.0;
            fixture->flush();

            commands.clear();
            ZoomComponent::ZoomButton::invokeCommand = [this] (int id) { commands.add (id); };
        }

        void TearDown() override
        {
            ZoomComponent::ZoomButton::invokeCommand = nullptr;
            fixture.reset();
            LookAndFeelTest::TearDown();
        }

        StripWindow& window()                           { return *fixture->window; }
        quorvelle_engine::EditViewState& view()         { return fixture->view(); }

        /** The wheel over the time bar at its pixel x. */
        void wheel (int timeBarX, float dx, float dy, juce::ModifierKeys mods = {})
        {
            juce::MouseWheelDetails w;
            w.deltaX = dx;
            w.deltaY = dy;
            w.isReversed = false;
            w.isSmooth = false;
            w.isInertial = false;
            const auto p = window().getLocalPoint (&window().timeBar, juce::Point<int> (timeBarX, 5)).toFloat();
            window().mouseWheelMove (makeMouseEvent (window(), p, mods), w);
            fixture->flush();
        }

        std::unique_ptr<EditWindowFixture> fixture;
        juce::Array<int> commands;
    };
}

//==============================================================================
TEST_F (EditWindowZoomTest, TheWheelZoomsAboutTheTimeUnderTheMouse)
{
    UserSettings::getInstance().setViewOption (UserSettings::needShiftMouseWheelToScroll, true);
    UserSettings::getInstance().setViewOption (UserSettings::canScrollOverClips, false);

    // The time under the mouse: a quarter of the bar, 10 s into a view of 100 .. 140 s
    // (well away from the start, where the view stops).
    const int x = window().timeBar.getWidth() / 4;
    const double t = 100.0 + x * 40.0 / window().timeBar.getWidth();

    struct Case { float v; double factor; };
    const Case cases[] = { { 0.5f, 0.65 }, { 2.0f, 0.2 }, { -2.0f, 1.9 }, { -0.5f, 1.35 } };

    for (const auto& c : cases)
    {
        view().setVisibleTimeRange (false, 100.0, 140.0);
        fixture->flush();
        wheel (x, 0.0f, c.v);
        EXPECT_NEAR (view().viewLeft.get(), t + (100.0 - t) * c.factor, 1.0e-9) << c.v;
        EXPECT_NEAR (view().viewRight.get(), t + (140.0 - t) * c.factor, 1.0e-9) << c.v;
    }

    // The snap display shows after a zoom.
    EXPECT_TRUE (window().quantiseLevelComp->isVisible());
    EXPECT_TRUE (window().quantiseLevelComp->getText().startsWith ("Snap resolution: "));
}

TEST_F (EditWindowZoomTest, ShiftWheelAndSidewaysWheelScrollTime)
{
    UserSettings::getInstance().setViewOption (UserSettings::needShiftMouseWheelToScroll, true);
    const int x = window().timeBar.getWidth() / 2;

    // With shift the wheel scrolls 15 % of the view per unit, earlier for a positive delta.
    wheel (x, 0.0f, 1.0f, juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (view().viewLeft.get(), -1.0, 1.0e-9);   // -6 s, held at -1 s
    EXPECT_NEAR (view().viewRight.get(), 39.0, 1.0e-9);

    view().setVisibleTimeRange (false, 100.0, 140.0);
    fixture->flush();
    wheel (x, -1.0f, 0.0f);
    EXPECT_NEAR (view().viewLeft.get(), 106.0, 1.0e-9);
    EXPECT_NEAR (view().viewRight.get(), 146.0, 1.0e-9);
}

TEST_F (EditWindowZoomTest, CtrlWheelScalesTheTracksAndPlainWheelOutsideTheBarScrollsThem)
{
    auto tracks = fixture->edit->getAllTracks (true);
    auto before = view().getTrackYs();
    ASSERT_GE (before.size(), 2);
    const double bottomBefore = before.getLast();

    wheel (window().timeBar.getWidth() / 2, 0.0f, 0.5f, juce::ModifierKeys::ctrlModifier);
    const double bottomAfter = view().getTrackYs().getLast();
    EXPECT_GT (bottomAfter, bottomBefore);
    EXPECT_EQ (view().viewLeft.get(), 0.0);   // time untouched
    EXPECT_EQ (view().viewRight.get(), 40.0);

    // Beyond the right end of the time bar the wheel scrolls the tracks, even with
    // zooming asked for.
    UserSettings::getInstance().setViewOption (UserSettings::needShiftMouseWheelToScroll, true);
    view().scaleTrackHeights (3.0f);
    const double top = view().trackTop.get();
    wheel (window().timeBar.getWidth() + 5, 0.0f, -1.0f);
    EXPECT_LT (view().trackTop.get(), top);
    EXPECT_EQ (view().viewRight.get() - view().viewLeft.get(), 40.0);
}

TEST_F (EditWindowZoomTest, TheZoomBarsFollowAndMoveTheView)
{
    auto& bar = window().horizontalZoom->getScrollBar();
    const double length = fixture->edit->getLength();
    EXPECT_DOUBLE_EQ (bar.getMaximumRangeLimit(), length + 40.0);
    EXPECT_DOUBLE_EQ (bar.getCurrentRangeStart(), 0.0);
    EXPECT_DOUBLE_EQ (bar.getCurrentRangeSize(), 40.0);

    bar.setCurrentRangeStart (2.5, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (view().viewLeft.get(), 2.5);
    EXPECT_DOUBLE_EQ (view().viewRight.get(), 42.5);

    // A view change shows in the bar after the window's refresh.
    view().setVisibleTimeRange (false, 1.0, 11.0);
    fixture->flush();
    EXPECT_DOUBLE_EQ (bar.getCurrentRangeStart(), 1.0);
    EXPECT_DOUBLE_EQ (bar.getCurrentRangeSize(), 10.0);

    // The vertical bar scrolls the tracks.
    view().scaleTrackHeights (4.0f);
    fixture->flush();
    auto& vbar = window().verticalZoom->getScrollBar();
    vbar.setCurrentRangeStart (60.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (view().trackTop.get(), -60.0);
}

TEST_F (EditWindowZoomTest, DoubleClickOnABarAndTheButtonsInvokeTheZoomCommands)
{
    auto& h = *window().horizontalZoom;
    auto& bar = h.getScrollBar();
    h.mouseDoubleClick (makeMouseEvent (bar, { 20.0f, 5.0f }, {}, 2).withNewPosition (juce::Point<float> (20.0f, 5.0f)));
    window().verticalZoom->mouseDoubleClick (makeMouseEvent (window().verticalZoom->getScrollBar(), { 5.0f, 20.0f }, {}, 2));

    // A double-click on a zoom button is not the bar's.
    h.mouseDoubleClick (makeMouseEvent (h.getFitButton(), { 2.0f, 2.0f }, {}, 2));

    h.getZoomInButton().triggerClick();
    window().zoomToFitButton->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    const juce::Array<int> expected { (int) 0x3F10080F, (int) 0x5078A356, (int) 0xF9706C92, (int) 0x6A9F8EF4 };
    EXPECT_EQ (commands, expected);

    EXPECT_TRUE (h.getFitButton().getTooltip().startsWith ("Zoom to fit %%Zoom out to fit the entire edit on-screen%%$horizontalzoomtofit"));
}

TEST_F (EditWindowZoomTest, DraggingTheTimeBarAwayFromTheCursorScrollsAndNearItMovesTheCursor)
{
    auto& bar = window().timeBar;
    bar.isTimelineScrubbingOn = [] { return false; };
    const float w = (float) bar.getWidth();

    // Far from the cursor (at 30 s), a plain drag scrolls: 100 pixels left moves the
    // view 100 pixels' worth later.
    const juce::Point<float> down (w * 0.25f, 10.0f), to (w * 0.25f - 100.0f, 10.0f);
    bar.mouseDown (makeMouseEvent (bar, down));
    bar.mouseDrag (makeMouseEvent (bar, to, {}, 1, down));
    bar.mouseUp (makeMouseEvent (bar, to, {}, 1, down));
    EXPECT_NEAR (view().viewLeft.get(), 100.0 * 40.0 / w, 1.0e-9);
    EXPECT_NEAR (view().viewRight.get() - view().viewLeft.get(), 40.0, 1.0e-9);
    fixture->flush();

    // Grabbing the cursor moves it to the time under the mouse.
    view().setVisibleTimeRange (false, 0.0, 40.0);
    fixture->flush();
    const float cx = (float) bar.timeToX (30.0);
    const juce::Point<float> grab (cx + 3.0f, 10.0f), drop ((float) (int) (w * 0.5f), 10.0f);
    bar.mouseDown (makeMouseEvent (bar, grab));
    bar.mouseDrag (makeMouseEvent (bar, drop, {}, 1, grab));
    bar.mouseUp (makeMouseEvent (bar, drop, {}, 1, grab));
    EXPECT_NEAR (view().cursorPosition.get(), bar.xToTime (drop.x), 1.0e-9);
}

TEST_F (EditWindowZoomTest, DoubleClickAndHoldInTheTimeBarMarksARegion)
{
    auto& bar = window().timeBar;
    view().setSnapToTimecode (false);
    const float w = (float) bar.getWidth();
    const juce::Point<float> a ((float) (int) (w * 0.25f), 10.0f), b ((float) (int) (w * 0.5f), 10.0f);

    bar.mouseDown (makeMouseEvent (bar, a, {}, 2));
    bar.mouseDrag (makeMouseEvent (bar, b, {}, 2, a));
    bar.mouseUp (makeMouseEvent (bar, b, {}, 2, a));

    EXPECT_NEAR (view().markIn.get(), bar.xToTime (a.x), 1.0e-9);
    EXPECT_NEAR (view().markOut.get(), bar.xToTime (b.x), 1.0e-9);

    // The lines are shown where the marks are, the left one drawn as mark-in.
    fixture->flush();
    EXPECT_TRUE (window().markInLine->isVisible());
    EXPECT_TRUE (window().markInLine->isLineOnLeft());
    EXPECT_FALSE (window().markOutLine->isLineOnLeft());
    EXPECT_NEAR (window().markInLine->getX() + 2, bar.getX() + a.x, 1.0);
}

TEST_F (EditWindowZoomTest, ALineOutsideTheViewIsHiddenAndAtItsStartShown)
{
    view().cursorPosition = 0.0;
    view().setMarkedRegion (40.0, 45.0);
    fixture->flush();

    EXPECT_TRUE (window().cursorLine->isVisible());     // at 0: shown
    EXPECT_FALSE (window().markInLine->isVisible());    // at the bar's width: hidden
    EXPECT_FALSE (window().markOutLine->isVisible());
}

TEST_F (EditWindowZoomTest, TheSavedEditBringsBackTheViewItWasLeftAt)
{
    wheel (window().timeBar.getWidth() / 4, 0.0f, 0.5f);
    const double left = view().viewLeft.get(), right = view().viewRight.get();
    ASSERT_NE (right - left, 40.0);

    const auto file = temp.folder.getChildFile ("view.qvledit");
    ASSERT_TRUE (fixture->edit->writeToFile (file));

    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    auto* viewState = xml->getChildByName ("VIEWSTATE");
    ASSERT_NE (viewState, nullptr);
    EXPECT_DOUBLE_EQ ((double) viewState->getDoubleAttribute ("viewleft"), left);
    EXPECT_DOUBLE_EQ ((double) viewState->getDoubleAttribute ("viewright"), right);
}
