// The edit window's layout for every side-panel position and slide fraction, its very
// small sizes, its repair of out-of-range view settings, and the cursor line's repaints.

#include "quorvelle_StripWindowTestSupport.h"

#include <ui/edit/AdvancedComponentAnimator.h>
#include <ui/edit/LFOComponent.h>
#include <ui/edit/plugins/FilterComponent.h>
#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/widgets/StandardButton.h>
#include <quorvelle_RecordingPeer.h>
#include "../../quorvelle_XTestSupport.h"
#include <ui/ColourScheme.h>
#include <quorvelle_engine/model/automation/quorvelle_LFO.h>
#include <quorvelle_engine/model/edit/quorvelle_MarkerManager.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;

namespace
{
    /** Runs the message loop until the condition holds or two seconds have passed. */
    bool pumpMessagesUntil (const std::function<bool()>& condition)
    {
        // The deadline is fixed before the first look at the condition, so a condition that
        // already holds returns true without running the message loop.
        const auto end = juce::Time::getMillisecondCounter() + 2000;

        while (! condition())
        {
            // The clock is checked after the condition, so whatever the last 10 ms of messages
            // changed still counts even when the deadline passed meanwhile.
            if (juce::Time::getMillisecondCounter() >= end)
                return false;

            // The loop has to run here rather than sleep: the callbacks a condition waits for are
            // delivered on this same thread, so a sleeping wait would time out.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }

        return true;
    }

    // Holds one edit window per test and the side-panel position that window asks for. Changing
    // `position` tells the window nothing by itself; a test must follow it with updateLayout(),
    // resized() or a change of size before it reads any bounds.
    class StripWindowTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            fixture = std::make_unique<EditWindowFixture>();
            position = UserSettings::left;
            // The callback reads the member on each call, so a test can move the panels by
            // assigning `position`. It captures this, which is sound because the fixture, and the
            // window with it, is destroyed in TearDown().
            window().getSidePanelPosition = [this] { return position; };
        }

        void TearDown() override
        {
            // The window goes first, while the base class's set-up and the selection manager are
            // still there for its components to let go of.
            fixture.reset();
            LookAndFeelTest::TearDown();
        }

        StripWindow& window()   { return *fixture->window; }

        /** A track list of the edit in the window, which is 1200 by 700; the edit's view
            brought up to date.
        */
        TrackComponentHolder& showTrackList()
        {
            auto holder = std::make_unique<TrackComponentHolder> (*fixture->edit, fixture->view(), selection);
            // The raw pointer is taken before the holder is moved into the window. It and the
            // reference returned stay valid for as long as the window keeps this track list.
            auto* list = holder.get();
            list->setEditWindow (&window());
            // The window asks for the clip range through this function instead of storing numbers,
            // so the range follows the list as its columns change width.
            window().setTrackList (std::move (holder), [list] { return juce::Range<int> (list->getClipLeft(), list->getClipRight()); });
            window().setSize (1200, 700);
            // Brings the view up to date after the resize, so that callers can look up rows and
            // paint them straight away.
            fixture->flush();
            return *list;
        }

        RecordingSidePanel& addPanel()
        {
            auto p = std::make_unique<RecordingSidePanel>();
            auto* raw = p.get();
            // The window takes ownership; the returned reference is for looking at the panel and
            // must not be used once the window is gone.
            window().addSidePanel (std::move (p));
            return *raw;
        }

        /** The main area, read back from where its parts went: left from the zoom bar,
            top from the time bar (6 below it), right and bottom from the fit button.
        */
        juce::Rectangle<int> mainArea()
        {
            auto& w = window();
            const auto fit = w.zoomToFitButton->getBounds();
            const int x = w.horizontalZoom->getX();
            const int y = w.timeBar.getY() - 6;
            // Width and height are differences from the corner found above. With the panels at the
            // left of a 1000 pixel window the zoom bar starts at 199 and the fit button ends at
            // 1000, which gives a width of 801.
            return { x, y, fit.getRight() - x, fit.getBottom() - y };
        }

        // Outlives the window, whose track list refers to it.
        quorvelle_engine::SelectionManager selection;
        std::unique_ptr<EditWindowFixture> fixture;
        int position = UserSettings::left;
    };
}

//==============================================================================
TEST_F (StripWindowTest, SidePanelRegionFollowsPositionWidthAndShownFraction)
{
    // sidePanelsWidth is the stored setting, not the share itself: 0 .. 1 spans 15 % .. 40 % of
    // the window, so 0.2 means 0.15 + 0.2 × 0.25 = 20 %, and 0.6 means 30 %. `fraction` is how
    // much of that extent is slid into view.
    struct Case
    {
        const char* name;
        int position;
        float sidePanelsWidth, fraction;
        juce::Rectangle<int> resizer, container, main;
        bool firstCollapsed;
    };

    // 1000 × 600. Left at 0.2: a = 200, t = 196 snaps; at 1: 400; at 0.6: 300 without
    // snapping, half shown hides 150. Top: a = 600 × 0.2 = 120, never snapped.
    const Case cases[] =
    {
        { "left shown",         UserSettings::left,  0.2f, 1.0f, { 196, 0, 3, 600 }, { 0, 0, 196, 600 },    { 199, 0, 801, 600 }, false },
        { "left widest",        UserSettings::left,  1.0f, 1.0f, { 400, 0, 3, 600 }, { 0, 0, 400, 600 },    { 403, 0, 597, 600 }, false },
        { "left half shown",    UserSettings::left,  0.6f, 0.5f, { 150, 0, 3, 600 }, { -150, 0, 300, 600 }, { 153, 0, 847, 600 }, false },
        { "left hidden",        UserSettings::left,  0.2f, 0.0f, { 0, 0, 3, 600 },   { 0, 0, 30, 38 },      { 3, 0, 997, 600 },   true },
        { "right shown",        UserSettings::right, 0.2f, 1.0f, { 801, 0, 3, 600 }, { 804, 0, 196, 600 },  { 0, 0, 801, 600 },   false },
        { "right hidden",       UserSettings::right, 0.2f, 0.0f, { 997, 0, 3, 600 }, { 0, 0, 0, 0 },        { 0, 0, 997, 600 },   false },
        { "top shown",          UserSettings::top,   0.2f, 1.0f, { 0, 120, 1000, 3 }, { 0, 0, 1000, 120 },  { 0, 123, 1000, 477 }, false },
        { "top hidden",         UserSettings::top,   0.2f, 0.0f, { 0, 0, 1000, 3 },  { 0, 0, 30, 38 },      { 0, 3, 1000, 597 },  true },
    };

    // One panel serves all the cases, so each case also checks that nothing of the previous
    // position or collapsed state is left behind.
    auto& panel = addPanel();
    window().setSize (1000, 600);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        position = c.position;
        fixture->view().sidePanelsWidth = c.sidePanelsWidth;
        // Passing the fraction lays the window out at that stage of the slide directly, with no
        // animation to wait for. At 0.5 the container keeps its full 300 pixels and moves to -150,
        // so the panels slide out instead of being squeezed; the strip follows at 150 and the main
        // area starts at 153.
        window().updateLayout (c.fraction);

        EXPECT_EQ (window().sidePanelResizer->getBounds(), c.resizer);
        EXPECT_TRUE (window().sidePanelResizer->isVisible());
        EXPECT_EQ (window().getSidePanelContainer().getBounds(), c.container);
        EXPECT_EQ (mainArea(), c.main);
        // Hidden at the left or top, the container shrinks to a 30 × 38 corner holding the
        // collapsed first panel. Hidden at the right it is empty, and the panel is not collapsed.
        EXPECT_EQ (panel.isCollapsed(), c.firstCollapsed);
        EXPECT_EQ (panel.lastIndex, 0);
    }
}

TEST_F (StripWindowTest, SidePanelsShareTheirContainer)
{
    window().setSize (1000, 700);
    auto& a = addPanel();
    auto& b = addPanel();

    // At the top, no panel is wider than 400 and the row ends before the container.
    position = UserSettings::top;
    // The explicit layout is needed because assigning the position does not cause one. An even
    // split would give the two panels 500 each, so the limit of 400 is what decides here, and 200
    // pixels stay free.
    window().updateLayout (1.0f);
    EXPECT_EQ (window().getSidePanelContainer().getWidth(), 1000);
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (0, 0, 400, window().getSidePanelContainer().getHeight()));
    EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (400, 0, 400, window().getSidePanelContainer().getHeight()));
    // Panels are numbered from 0 in the order they were added, which is also their order along the
    // container.
    EXPECT_EQ (b.lastIndex, 1);

    // Stacked at the side: 700 / 3 = 233 each, the last pixel row empty.
    auto& c = addPanel();
    position = UserSettings::left;
    // The third panel and the change of position take effect together here. The heights are
    // rounded down: 3 × 233 = 699 of the 700 pixels.
    window().updateLayout (1.0f);
    const int cw = window().getSidePanelContainer().getWidth();
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (0, 0, cw, 233));
    EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (0, 233, cw, 233));
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (0, 466, cw, 233));
}

TEST_F (StripWindowTest, WithoutSidePanelsTheMainAreaIsTheWholeWindow)
{
    window().setSize (1000, 600);

    // With no panels the strip is hidden and its 3 pixels are given back too, which is why the
    // main area below starts at 0 and not at 3.
    EXPECT_FALSE (window().sidePanelResizer->isVisible());
    EXPECT_EQ (mainArea(), juce::Rectangle<int> (0, 0, 1000, 600));

    // The top strip: time bar 6 .. 32, show/hide strip 7 .. 31, track area from 39.
    EXPECT_EQ (window().timeBar.getY(), 6);
    EXPECT_EQ (window().timeBar.getBottom(), 32);
    EXPECT_EQ (window().itemVisibilityPanel->getY(), 7);
    EXPECT_EQ (window().itemVisibilityPanel->getBottom(), 31);
    // The zoom bars are a menu row thick (22 pixels for the 17-pixel menu font).
    EXPECT_EQ (window().getTrackAreaBounds(), juce::Rectangle<int> (0, 39, 978, 600 - 22 - 39));
    // The bar starts one pixel below the top of the track area and ends where the horizontal bar
    // begins: 40 + 538 = 578 = 600 - 22. The corner from (978, 578) stays clear of both bars.
    EXPECT_EQ (window().verticalZoom->getBounds(), juce::Rectangle<int> (978, 40, 22, 538));
    EXPECT_EQ (window().horizontalZoom->getBounds(), juce::Rectangle<int> (0, 578, 978, 22));

    // Painted, the time bar shows the container colour along its top and the track
    // area the window's background.
    const auto image = paintComponent (window());
    saveScreenshot (image, "edit window headless Default");

    // Without panes the side-panel button says why it cannot be used.
    EXPECT_FALSE (window().itemVisibilityPanel->sidePanelButton->isEnabled());
    EXPECT_TRUE (window().itemVisibilityPanel->sidePanelButton->getTooltip().isNotEmpty());

    // The three new-item tiles are live: the lanes take new clips and markers, the
    // plug-in rows new plug-ins and the rows' LFO slots new LFOs. A click without a drag
    // on the clip tile says how it is used.
    auto& panel = *window().itemVisibilityPanel;
    EXPECT_TRUE (panel.newClipTile.isEnabled());
    EXPECT_TRUE (panel.newLFOTile.isEnabled());
    EXPECT_TRUE (panel.newPluginTile.isEnabled());
    EXPECT_EQ (panel.newClipTile.getTooltip(), TRANS("Drag this onto a track to create a new clip or marker"));
    EXPECT_EQ (panel.newLFOTile.getTooltip(), TRANS("Drag this onto a track to create a new LFO"));

    // Down and up at the same point make a click without a drag, the gesture that brings the hint
    // instead of a new clip.
    panel.newClipTile.mouseDown (makeMouseEvent (panel.newClipTile, { 3.0f, 3.0f }));
    panel.newClipTile.mouseUp (makeMouseEvent (panel.newClipTile, { 3.0f, 3.0f }));
    // The bubble may arrive through the message loop, so it is waited for. This has to be an
    // ASSERT, since back() on an empty list is undefined.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return ! responder.bubbles.empty(); }, 2000));
    EXPECT_EQ (responder.bubbles.back().text, TRANS("To create a new clip, drag this button onto a track"));
}

TEST_F (StripWindowTest, TheShowHideStripWidthFollowsTheWindowWithinItsLimits)
{
    // The widths go down and then up again, so each result has to come from the current window
    // width and not from the strip's previous one.
    for (auto [width, expected] : { std::pair<int, int> { 1500, 240 }, { 1000, 190 }, { 2000, 295 } })
    {
        window().setSize (width, 600);
        EXPECT_EQ (window().itemVisibilityPanel->getWidth(), expected) << width;
        // The strip grows to the left: its right edge stays on the window's edge at each width.
        EXPECT_EQ (window().itemVisibilityPanel->getRight(), width) << width;
    }
}

TEST_F (StripWindowTest, AVerySmallWindowLaysOutWithoutOverlapOrNegativeSizes)
{
    // A panel is present so that its extent competes with the main area for the few pixels there
    // are.
    addPanel();

    for (auto size : { juce::Point<int> (200, 150), { 30, 20 }, { 0, 0 }, { 1000, 10 } })
    {
        for (int pos : { (int) UserSettings::left, (int) UserSettings::right, (int) UserSettings::top })
        {
            SCOPED_TRACE (juce::String (size.x) + " x " + juce::String (size.y) + ", position " + juce::String (pos));
            position = pos;
            window().setSize (size.x, size.y);
            // Needed after setSize(): from the second position on, the size is the same as before,
            // and JUCE does not call resized() for an unchanged size, so the new position would
            // otherwise not be laid out.
            window().updateLayout (1.0f);

            const juce::Component* parts[] = { &window().timeBar, window().horizontalZoom.get(), window().verticalZoom.get(),
                                               window().zoomToFitButton.get() };

            for (auto* p : parts)
            {
                EXPECT_GE (p->getWidth(), 0);
                EXPECT_GE (p->getHeight(), 0);
            }

            // j starts after i, so the four parts are compared as six distinct pairs. An empty
            // rectangle intersects nothing in JUCE, so a part squeezed to zero width or height
            // passes.
            for (size_t i = 0; i < std::size (parts); ++i)
                for (size_t j = i + 1; j < std::size (parts); ++j)
                    EXPECT_FALSE (parts[i]->getBounds().intersects (parts[j]->getBounds()))
                        << parts[i]->getBounds().toString() << " / " << parts[j]->getBounds().toString();

            const auto track = window().getTrackAreaBounds();
            EXPECT_FALSE (track.intersects (window().horizontalZoom->getBounds()));
            EXPECT_FALSE (track.intersects (window().verticalZoom->getBounds()));
            // Together with the overlap checks this keeps the track area from reaching past the
            // window when the bars have taken all the room.
            EXPECT_LE (track.getRight(), size.x);
            EXPECT_LE (track.getBottom(), size.y);

            // Painting at that size must not trip over anything.
            paintComponent (window());
        }
    }

    // Lower than a zoom bar: the zoom bar takes it all, the time bar has no height.
    position = UserSettings::left;
    // The width is ample here, so the height alone is what runs short: 10 pixels against the 22 a
    // zoom bar normally takes.
    window().setSize (1000, 10);
    window().updateLayout (-1.0f);
    EXPECT_EQ (window().horizontalZoom->getHeight(), 10);
    EXPECT_EQ (window().timeBar.getHeight(), 0);
}

TEST_F (StripWindowTest, EveryZoomButtonIsAsLargeAsAMenuRowAndDrawsItsLabelLarge)
{
    window().setSize (1920, 800);
    const int menuRow = 22;   // a menu row of the 17-pixel menu font

    // The label is both the button's expected name and the key to how much ink is expected further
    // down.
    struct Shown { const char* label; juce::Button* button; };
    const Shown buttons[] =
    {
        { "+", &window().horizontalZoom->getZoomInButton() }, { "Z", &window().horizontalZoom->getFitButton() },
        { "-", &window().horizontalZoom->getZoomOutButton() },
        { "+", &window().verticalZoom->getZoomInButton() },   { "Z", &window().verticalZoom->getFitButton() },
        { "-", &window().verticalZoom->getZoomOutButton() },  { "F", window().zoomToFitButton.get() },
    };

    // The image starts out filled with the scheme's background, the same colour the ink is
    // measured against.
    const auto image = paintComponent (window(), schemeColours.background);

    for (auto& b : buttons)
    {
        // Each button's bounds are relative to its own bar. They are converted to window
        // coordinates because the painted image is indexed by those.
        const auto area = window().getLocalArea (b.button->getParentComponent(), b.button->getBounds());
        SCOPED_TRACE (juce::String (b.label) + " at " + area.toString());
        EXPECT_EQ (b.button->getName(), b.label);
        EXPECT_GE (area.getWidth(), menuRow);
        EXPECT_GE (area.getHeight(), menuRow);
        // This also guarantees that the pixel scan below stays inside the image.
        EXPECT_TRUE (window().getLocalBounds().contains (area));

        // The label's ink, in a font of nine tenths of the button's height: wider than a
        // 14-pixel button drew it (5 pixels for "+", "Z" and "F", 3 for the hyphen).
        int left = area.getRight(), right = area.getX() - 1;

        // The extremes start crossed over: with no ink in a 22 pixel wide button, right - left + 1
        // comes to -22, so an undrawn label fails the check instead of passing by accident.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (colourDistance (image.getPixelAt (x, y), schemeColours.background) > 150)
                {
                    left = std::min (left, x);
                    right = std::max (right, x);
                }

        // The limits sit just above the small button's figures: 4 against 3 for the hyphen, 7
        // against 5 for the other labels.
        EXPECT_GE (right - left + 1, juce::String (b.label) == "-" ? 4 : 7);
    }

    // The buttons still sit at the far ends of their bars, the bars clear of the tracks.
    EXPECT_EQ (window().horizontalZoom->getBottom(), 800);
    EXPECT_EQ (window().verticalZoom->getRight(), 1920);
    EXPECT_FALSE (window().getTrackAreaBounds().intersects (window().zoomToFitButton->getBounds()));
}

TEST_F (StripWindowTest, DraggingTheSidePanelStripSetsItsShareWithinItsLimits)
{
    window().setSize (1000, 600);
    addPanel();
    // The panels must be shown, since the strip is dragged from the place it has beside them.
    fixture->view().sidePanelsShown = true;
    fixture->view().sidePanelsWidth = 0.2f;
    auto& strip = *window().sidePanelResizer;

    // A drag that puts the strip at x (or y at the top) gives the panels that share of
    // the window, kept within 15 % .. 40 %, stored as 0 .. 1.
    struct Case { int position; int to; float width; const char* what; };
    // The expected value undoes the 15 % .. 40 % range. For 300 of 1000 the share is 0.30, stored
    // as (0.30 - 0.15) / 0.25 = 0.6. At the right the share is measured from the far edge, 1000 -
    // 700 = 300, and at the top against the height, 180 / 600.
    const Case cases[] = {
        { UserSettings::left,  300,  0.6f, "left: 30 % of the width" },
        { UserSettings::left,  -50,  0.0f, "left: against the window's edge, the smallest" },
        { UserSettings::left,  900,  1.0f, "left: against the track area, the largest" },
        { UserSettings::right, 700,  0.6f, "right: moving left enlarges the panels" },
        { UserSettings::right, 1200, 0.0f, "right: beyond the window, the smallest" },
        { UserSettings::top,   180,  0.6f, "top: 30 % of the height" },
        { UserSettings::top,   590,  1.0f, "top: down to the bottom, the largest" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        position = c.position;
        // Each drag starts from the same share, so a result cannot be inherited from the previous
        // case.
        fixture->view().sidePanelsWidth = 0.2f;
        // Applies the new position and share to the strip before its place is read below.
        window().resized();

        const auto start = strip.getPosition();
        // Turns the target into a distance. At the left with a share of 20 % the strip starts at
        // 196, so reaching 300 takes a drag of 104 pixels.
        const int along = c.position == UserSettings::top ? c.to - start.y : c.to - start.x;
        const juce::Point<float> down (1.0f, 1.0f);
        const auto to = c.position == UserSettings::top ? down + juce::Point<float> (0.0f, (float) along)
                                                        : down + juce::Point<float> ((float) along, 0.0f);
        strip.mouseDown (makeMouseEvent (strip, down));
        // The press point is passed along with the drag event so that the distance from it is
        // exactly `along`, wherever inside the strip the press was.
        strip.mouseDrag (makeMouseEvent (strip, to, juce::ModifierKeys::leftButtonModifier, 1, down));
        EXPECT_NEAR (fixture->view().sidePanelsWidth.get(), c.width, 1.0e-4f);
    }

    // The position is still top from the last case. The text follows the position at the time it
    // is asked for, so no new layout is needed before the second check.
    EXPECT_EQ (strip.getTooltip(), TRANS("Drag up/down to resize panel area; double-click to maximise/minimise"));
    position = UserSettings::right;
    EXPECT_EQ (strip.getTooltip(), TRANS("Drag left/right to resize panel area; double-click to maximise/minimise"));
}

TEST_F (StripWindowTest, ADoubleClickOnAStripTogglesItsAreaBetweenSmallestAndLargest)
{
    window().setSize (1000, 600);
    addPanel();
    auto& sideStrip = *window().sidePanelResizer;
    auto& filterStrip = *window().filterAreaResizer;

    // The side panels: a share above 16 % goes to the smallest, 16 % and below to the largest.
    for (auto [width, after] : { std::pair<float, float> { 0.04f, 1.0f }, { 0.05f, 0.0f }, { 1.0f, 0.0f }, { 0.0f, 1.0f } })
    {
        fixture->view().sidePanelsWidth = width;
        sideStrip.mouseDoubleClick (makeMouseEvent (sideStrip, { 1.0f, 1.0f }, {}, 2));
        EXPECT_EQ (fixture->view().sidePanelsWidth.get(), after) << width;
    }

    // The plug-in area: at 41 % of the track area or less it goes to 95 %, else to 40 %.
    for (auto [proportion, after] : { std::pair<float, float> { 0.41f, 0.95f }, { 0.42f, 0.4f }, { 0.4f, 0.95f }, { 0.95f, 0.4f } })
    {
        window().setFilterAreaProportion (proportion);
        // The click count of 2 is passed on in the event as for a real double click.
        filterStrip.mouseDoubleClick (makeMouseEvent (filterStrip, { 1.0f, 1.0f }, {}, 2));
        EXPECT_FLOAT_EQ (window().getFilterAreaProportion(), after) << proportion;
        // The view stores this area as 0 .. 1 over its range of 40 % .. 95 %, hence the division
        // by 0.55: 0.95 is stored as 1 and 0.4 as 0.
        EXPECT_NEAR (fixture->view().filterAreaWidth.get(), (after - 0.4f) / 0.55f, 1.0e-4f) << proportion;
    }
}

TEST_F (StripWindowTest, DraggingThePluginAreaStripSetsItsProportionOfTheTrackArea)
{
    window().setSize (1000, 600);
    fixture->view().filtersVisible = true;
    // Starts well inside the range, so that the first drag has to move the strip.
    window().setFilterAreaProportion (0.75f);
    auto& strip = *window().filterAreaResizer;
    const auto area = window().getTrackAreaBounds();

    // The first value lies inside the range and comes back as given; 0.1 and 1.2 lie outside and
    // stop at the limits 0.4 and 0.95.
    for (auto [fraction, expected] : { std::pair<float, float> { 0.6f, 0.6f }, { 0.1f, 0.4f }, { 1.2f, 0.95f } })
    {
        // Whole pixels make the result inexact. With a track area 978 wide, 0.6 gives pixel 587,
        // which is 0.6002 of it; one pixel is about 0.001, half the tolerance below.
        const int x = area.getX() + juce::roundToInt (fraction * area.getWidth());
        const juce::Point<float> down (1.0f, 1.0f);
        strip.mouseDown (makeMouseEvent (strip, down));
        // The distance is taken from where the strip is now, since the previous drag moved it. The
        // 3 pixels of vertical movement must make no difference.
        strip.mouseDrag (makeMouseEvent (strip, down + juce::Point<float> ((float) (x - strip.getX()), 3.0f),
                                         juce::ModifierKeys::leftButtonModifier, 1, down));
        EXPECT_NEAR (window().getFilterAreaProportion(), expected, 0.002f) << fraction;
        // The same error divided by 0.55 is nearly twice as large, so the tolerance is doubled as
        // well.
        EXPECT_NEAR (fixture->view().filterAreaWidth.get(), (expected - 0.4f) / 0.55f, 0.004f) << fraction;
    }
}

TEST_F (StripWindowTest, TheShowHideButtonsSwitchTheirPartsAndTheMarkerButtonGoesBackToItsMode)
{
    // The rows these buttons show and hide are those of a track list.
    auto list = std::make_unique<TrackComponentHolder> (*fixture->edit, fixture->view(), selection);
    // Kept because the window takes the list over two lines below, while the clip range function
    // still needs to reach it.
    auto* tracks = list.get();
    tracks->setEditWindow (&window());
    window().setTrackList (std::move (list), [tracks] { return juce::Range<int> (tracks->getClipLeft(), tracks->getClipRight()); });
    // Without a panel the side-panel button is disabled, and its case below would stop at the
    // isEnabled() check.
    addPanel();
    window().setSize (1000, 600);
    auto& panel = *window().itemVisibilityPanel;
    auto& view = fixture->view();

    // Pairs a button with the view setting it switches. The setting is held by pointer, so the
    // loop reads its live value before and after each click.
    struct Case { StandardButton* button; juce::CachedValue<bool>* flag; const char* what; };
    const Case cases[] = {
        { panel.inputsButton.get(),    &view.inputsVisible,     "in" },
        { panel.filtersButton.get(),   &view.filtersVisible,    "out" },
        { panel.controlsButton.get(),  &view.controlsVisible,   "up" },
        { panel.tempoButton.get(),     &view.tempoTrackVisible, "Tempo" },
        { panel.sidePanelButton.get(), &view.sidePanelsShown,   "Left" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (c.button->isEnabled());

        // Two clicks test both directions and leave the setting as it was, so one case does not
        // change the window for the next.
        for (int click = 0; click < 2; ++click)
        {
            const bool before = c.flag->get();
            // triggerClick() posts the click rather than performing it, so the setting changes
            // only once the message loop has run.
            c.button->triggerClick();
            ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return c.flag->get() != before; }, 2000));
            // The highlight is refreshed from the view, so the view is brought up to date before
            // the highlight is compared with the setting's new value.
            fixture->flush();
            EXPECT_EQ (c.button->isHighlighted(), ! before);
        }
    }

    // "Marker" hides the marker track and brings back the mode it was in.
    quorvelle_engine::setMarkerMode (view, 1);
    // The mode was set directly and not by a click, so the buttons are refreshed by hand before
    // their highlight is read.
    panel.updateButtonStates();
    EXPECT_TRUE (panel.markerButton->isHighlighted());
    panel.markerButton->triggerClick();
    // Mode 2 is the hidden one. The click has to replace mode 1 with it, so the button must
    // remember the 1 elsewhere to restore it on the next click.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return view.markerMode.get() == 2; }, 2000));
    EXPECT_FALSE (panel.markerButton->isHighlighted());
    panel.markerButton->triggerClick();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return view.markerMode.get() != 2; }, 2000));
    EXPECT_EQ (view.markerMode.get(), 1);
    EXPECT_TRUE (panel.markerButton->isHighlighted());
}

TEST_F (StripWindowTest, TheShowHideStripPlacesItsTilesAndButtonsForThePanelPosition)
{
    window().setSize (1000, 600);   // the strip 190 × 24: 184 usable
    auto& panel = *window().itemVisibilityPanel;
    ASSERT_EQ (panel.getWidth(), 190);
    ASSERT_EQ (panel.getHeight(), 24);

    // The tiles and buttons run from left to right: clip 1 .. 37, plug-in 38 .. 82, LFO 82 .. 109,
    // then after a gap the tempo and marker buttons, stacked at 113 .. 148. What remains up to 184
    // is 36 pixels, divided in the cases below.
    EXPECT_EQ (panel.newClipTile.getBounds(), juce::Rectangle<int> (1, 1, 36, 22));
    EXPECT_EQ (panel.newPluginTile.getBounds(), juce::Rectangle<int> (38, 0, 44, 24));
    EXPECT_EQ (panel.newLFOTile.getBounds(), juce::Rectangle<int> (82, 0, 27, 24));
    EXPECT_EQ (panel.tempoButton->getBounds(), juce::Rectangle<int> (113, 0, 35, 12));
    EXPECT_EQ (panel.markerButton->getBounds(), juce::Rectangle<int> (113, 12, 35, 12));

    // At the left (and at the top) the side-panel button has no room; at the right it is
    // a column of 14 pixels at the end, and the other buttons share what is left.
    struct Case { int position; juce::Rectangle<int> side, controls, inputs, filters; };
    // With no side-panel button the controls button takes all 36 pixels and the two above it 18
    // each. At the right 14 go to the side-panel column, 170 .. 184, leaving 22 for the controls
    // button and 11 each for the other two.
    const Case cases[] = {
        { UserSettings::left,  { 0, 0, 0, 0 },     { 148, 12, 36, 12 }, { 148, 0, 18, 12 }, { 166, 0, 18, 12 } },
        { UserSettings::top,   { 0, 0, 0, 0 },     { 148, 12, 36, 12 }, { 148, 0, 18, 12 }, { 166, 0, 18, 12 } },
        { UserSettings::right, { 170, 0, 14, 24 }, { 148, 12, 22, 12 }, { 148, 0, 11, 12 }, { 159, 0, 11, 12 } },
    };

    for (auto& c : cases)
    {
        position = c.position;
        // The strip's size is the same for each position, so the layout is asked for directly.
        panel.resized();
        EXPECT_EQ (panel.sidePanelButton->getBounds(), c.side) << c.position;
        EXPECT_EQ (panel.controlsButton->getBounds(), c.controls) << c.position;
        EXPECT_EQ (panel.inputsButton->getBounds(), c.inputs) << c.position;
        EXPECT_EQ (panel.filtersButton->getBounds(), c.filters) << c.position;
    }
}

TEST_F (StripWindowTest, TheSlideShowsThePanelsAlongASineAndHidesThemLinearly)
{
    auto& animator = AdvancedComponentAnimator::getInstance();
    // A clock that stands still keeps real time out of the slide: it moves by the amounts given to
    // advance() and nothing else. The animator is shared, so the real clock is put back at the end
    // of the test.
    animator.now = [] { return (juce::uint32) 1; };
    addPanel();
    fixture->view().sidePanelsWidth = 0.6f;   // extent 300 at 1000 wide, no snapping
    window().setSize (1000, 600);

    fixture->view().sidePanelsShown = false;
    fixture->flush();
    // More than the 333 ms a slide lasts, so the hiding is finished and the showing below starts
    // from the fully hidden layout.
    animator.advance (400);
    EXPECT_FALSE (animator.isAnimating (&window()));
    EXPECT_EQ (window().getSidePanelContainer().getBounds(), juce::Rectangle<int> (0, 0, 30, 38));

    fixture->view().sidePanelsShown = true;
    fixture->flush();
    ASSERT_TRUE (animator.isAnimating (&window()));

    int total = 0;

    // The steps add up to 50, 150 and 250 ms, all short of the slide's end at 333 ms.
    for (int elapsed : { 50, 100, 100 })
    {
        animator.advance (elapsed);
        total += elapsed;
        // A quarter of a sine, fast at first and slowing towards the end. At 50 ms p is about
        // 0.234, so 0.766 of the 300 pixels, 230, are still hidden and the container stands at
        // -230.
        const double p = std::sin ((total / 333.0) * juce::MathConstants<double>::halfPi);
        const int hidden = (int) std::nearbyint ((1.0 - (float) p) * 300.0f);
        EXPECT_NEAR (window().getSidePanelContainer().getX(), -hidden, 1) << total;

        // While the slide runs, a resize leaves the layout to it.
        const auto before = window().getSidePanelContainer().getBounds();
        // One pixel taller is enough to trigger resized(). If that laid the panels out for the
        // setting, which already says shown, the container would jump to 0 in the middle of the
        // slide.
        window().setSize (1000, 601);
        EXPECT_EQ (window().getSidePanelContainer().getBounds().getX(), before.getX());
        window().setSize (1000, 600);
    }

    // Brings the total to 450 ms, past the end. The slide must stop exactly at its goal and not
    // run on along the sine.
    animator.advance (200);
    EXPECT_FALSE (animator.isAnimating (&window()));
    EXPECT_EQ (window().getSidePanelContainer().getBounds(), juce::Rectangle<int> (0, 0, 300, 600));

    // Hiding is linear: a third of the way, a third hidden.
    fixture->view().sidePanelsShown = false;
    fixture->flush();
    // 111 of 333 ms is a third of the way: 100 of the 300 pixels are hidden. Along the sine it
    // would be half, 150, so this tells the two curves apart.
    animator.advance (111);
    EXPECT_NEAR (window().getSidePanelContainer().getX(), -100, 1);
    // Lets the hiding run out before the clock is restored, so no slide is left under way for the
    // real time to continue.
    animator.advance (400);
    animator.now = [] { return juce::Time::getMillisecondCounter(); };
}

TEST_F (StripWindowTest, OutOfRangeViewSettingsOpenAtTheNearestValidView)
{
    auto& view = fixture->view();

    struct Case { double left, right, top, cursor; double expLeft, expRight, expTop, expCursor; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The default length is 37 s, taken from whichever end is valid: 40 - 37 = 3, 10 + 37 = 47,
    // and 20 + 37 = 57 for the reversed pair. The range allowed is -1 .. 172800, and a view that
    // fits is moved with its length kept: -50 .. -10 becomes -1 .. 39. A positive track top and a
    // negative cursor both become 0.
    const Case cases[] =
    {
        { nan,     40.0,   0.0,   5.0,   3.0,        40.0,       0.0, 5.0 },      // start from the end's default length
        { 10.0,    nan,    0.0,   5.0,   10.0,       47.0,       0.0, 5.0 },
        { -50.0,   -10.0,  0.0,   5.0,   -1.0,       39.0,       0.0, 5.0 },      // keeps its 40 s, starts at -1
        { 1.0e12,  2.0e12, 0.0,   5.0,   -1.0,       172800.0,   0.0, 5.0 },      // longer than allowed: all of it
        { 1.0e12,  1.0e12 + 10.0, 0.0, 5.0, 172790.0, 172800.0, 0.0, 5.0 },       // moved back inside, length kept
        { 20.0,    10.0,   5.0,   -3.0,  20.0,       57.0,       0.0, 0.0 },      // reversed: default length
        { 0.0,     30.0,   nan,   nan,   0.0,        30.0,       0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        view.viewLeft = c.left;
        view.viewRight = c.right;
        view.trackTop = c.top;
        view.cursorPosition = c.cursor;

        // The repair writes the corrected values into the view itself and returns a description of
        // what it changed; each row has at least one bad value, so the list must not be empty.
        const auto problems = StripWindow::repairViewState (view);
        EXPECT_DOUBLE_EQ (view.viewLeft.get(), c.expLeft) << c.left << " " << c.right;
        EXPECT_DOUBLE_EQ (view.viewRight.get(), c.expRight) << c.left << " " << c.right;
        EXPECT_DOUBLE_EQ (view.trackTop.get(), c.expTop);
        EXPECT_DOUBLE_EQ (view.cursorPosition.get(), c.expCursor);
        EXPECT_FALSE (problems.isEmpty());
    }

    // A valid view is left alone and reports nothing.
    view.viewLeft = 2.0;
    view.viewRight = 12.0;
    // A negative track top is valid and must survive, unlike the positive one in the table above.
    view.trackTop = -30.0;
    view.cursorPosition = 4.0;
    EXPECT_TRUE (StripWindow::repairViewState (view).isEmpty());
    EXPECT_EQ (view.viewLeft.get(), 2.0);
    EXPECT_EQ (view.trackTop.get(), -30.0);
}

TEST_F (StripWindowTest, AMovingCursorRepaintsOnlyTheStripsItCrosses)
{
    // The host records the areas its peer is asked to repaint. It does not own the edit window,
    // which stays with the fixture.
    quorvelle_test::RecordingWindow host;
    host.addAndMakeVisible (window());
    host.setSize (1920, 1080);
    host.show();

    auto& view = fixture->view();
    // Twenty seconds across the time bar make one second a twentieth of its width, the distance
    // the cursor is expected to move below.
    view.setVisibleTimeRange (false, 0.0, 20.0);
    view.cursorPosition = 2.0;
    fixture->flush();

    auto* peer = host.getRecordingPeer();
    ASSERT_NE (peer, nullptr);
    // Cleared after the flush, so what is recorded from here on comes from the cursor's move and
    // not from the first layout and the zoom.
    peer->areas.clear();
    const auto oldBounds = window().cursorLine->getBounds();

    view.cursorPosition = 3.0;
    fixture->flush();

    const auto newBounds = window().cursorLine->getBounds();
    EXPECT_EQ (newBounds.getX() - oldBounds.getX(), juce::roundToInt (window().timeBar.getWidth() / 20.0));
    EXPECT_TRUE (peer->areas.containsRectangle (newBounds));
    // The old place has to be repainted as well, or the line would stay visible where it was.
    EXPECT_TRUE (peer->areas.containsRectangle (oldBounds));
    // 5 % of 1920 × 1080 is 103680 pixels, as much as a full-height strip 96 pixels wide: room for
    // the line's old and new places, but far from a repaint of the track area.
    EXPECT_LT ((double) peer->getPixelCount(), 0.05 * 1920 * 1080) << [&] { juce::String t; for (auto& r : peer->areas) t << r.toString() << "; "; return t; }();

    host.removeChildComponent (&window());
}

TEST_F (StripWindowTest, AnLFOTakenOutOfTheEditTakesItsHighlightOffThePluginTilesItDrove)
{
    using namespace quorvelle_engine;
    // This option is shared by the whole process, so it is switched off again when the test ends.
    UserSettings::getInstance().setViewOption (UserSettings::highlightLFODestinations, true);
    auto& edit = *fixture->edit;
    auto* track = edit.getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);
    auto* lfo = track->insertNewLFO (-1, nullptr);
    ASSERT_NE (lfo, nullptr);
    juce::ValueTree reverbState (ModelIds::FILTER);
    reverbState.setProperty (ModelIds::type, "reverb", nullptr);
    auto reverb = track->getFilterList()->insertFilter (reverbState, -1);
    ASSERT_NE (reverb, nullptr);
    reverb->getAutomatableParameters()[0]->setAutomationSource (lfo);
    fixture->flush();

    // The LFO's tile lights the tiles of the plug-ins it drives while it is selected.
    LFOComponent lfoTile (*lfo, selection);
    auto reverbTile = createFilterComponent (*reverb, selection);
    reverbTile->setBounds (0, 0, 80, 40);
    // The unlit picture is taken before the LFO is selected, as the reference for both the lit and
    // the darkened tile.
    const auto unlit = paintComponent (*reverbTile, juce::Colours::black);
    selection.select (lfo, false);
    // The tile learns of the selection through a message, so the loop has to run before the
    // highlight can be expected.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return lfoTile.isSelected(); }));
    ASSERT_GT (countDifferentPixels (unlit, paintComponent (*reverbTile, juce::Colours::black), 8), 20)
        << "the driven plug-in's tile shows no highlight";

    // Its element taken away (as an undo of its insertion does): the LFO is no longer
    // there to drive the plug-in, and its tile goes dark at the window's next refresh.
    auto lfos = lfo->state.getParent();
    lfos.removeChild (lfo->state, &edit.getUndoManager());
    fixture->flush();
    EXPECT_EQ (countDifferentPixels (unlit, paintComponent (*reverbTile, juce::Colours::black), 8), 0);

    UserSettings::getInstance().setViewOption (UserSettings::highlightLFODestinations, false);
}

TEST_F (StripWindowTest, AClipMutedInsideAFolderIsDrawnDimmedInTheFolderRowAndUndoBrightensIt)
{
    using namespace quorvelle_engine;
    auto& edit = *fixture->edit;
    auto tracks = edit.getTracksOfType<AudioTrack>();
    // An empty parent and the first track as the one before it put the folder at the top level,
    // right after that track.
    auto* folder = edit.insertNewFolderTrack (TrackPlacement ({}, tracks[0]->itemID), nullptr, false);
    ASSERT_NE (folder, nullptr);
    // Here the folder is the parent and no track is named before it, so the second track becomes
    // the folder's first child.
    edit.moveTrack (tracks[1], TrackPlacement (folder->itemID, {}));
    auto* clip = dynamic_cast<Clip*> (tracks[1]->getItem (0));
    ASSERT_NE (clip, nullptr);

    auto* list = &showTrackList();
    // Clears the building of the folder out of the history, so that undo has the muting alone to
    // take back.
    edit.getUndoManager().clearUndoHistory();

    auto* folderRow = list->getRowFor (folder);
    ASSERT_NE (folderRow, nullptr);
    const auto paintRow = [&] { return paintComponent (*folderRow, juce::Colours::black); };
    const auto unmuted = paintRow();

    edit.getUndoManager().beginNewTransaction();
    clip->setMuted (true);
    ASSERT_TRUE (clip->isMuted());
    // The row's picture follows the edit once the window has refreshed; painting before this could
    // show the old state.
    fixture->flush();
    const auto muted = paintRow();
    EXPECT_GT (countDifferentPixels (unmuted, muted, 8), 100) << "the folder's row still draws the muted clip as it was";

    edit.getUndoManager().undo();
    ASSERT_FALSE (clip->isMuted());
    fixture->flush();
    // Undo must restore the very same picture, with no pixel differing by more than the threshold
    // of 8.
    EXPECT_EQ (countDifferentPixels (unmuted, paintRow(), 8), 0);
}

TEST_F (StripWindowTest, ATracksNewNumberOfInputsGivesItsRowThatManyInputControls)
{
    using namespace quorvelle_engine;
    auto& edit = *fixture->edit;
    auto* list = &showTrackList();

    auto* track = edit.getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);
    auto* row = list->getRowFor (track);
    ASSERT_NE (row, nullptr);
    // The row has to match before anything is changed, so that the loop tests updates and not a
    // wrong starting count.
    ASSERT_EQ (row->getNumInputComponents(), track->maxInputs.get());

    // No slot holds a device, so only the count changes.
    for (int n : { 3, 2, 1 })
    {
        SCOPED_TRACE (n);
        track->setMaxInputs (n);
        // Makes sure the track accepted the number, so a failure further down points to the row
        // and not to the track.
        ASSERT_EQ (track->maxInputs.get(), n);
        fixture->flush();
        EXPECT_EQ (row->getNumInputComponents(), n);
    }
}
