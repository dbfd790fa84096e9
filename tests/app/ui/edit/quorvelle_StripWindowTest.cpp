// The edit window's layout for every side-panel position and slide fraction, its very
// small sizes, its repair of out-of-range view settings, and the cursor line's repaints.

#include "quorvelle_StripWindowTestSupport.h"

#include <ui/edit/AdvancedComponentAnimator.h>
#include <ui/widgets/StandardButton.h>
#include <quorvelle_RecordingPeer.h>
#include "../../quorvelle_XTestSupport.h"
#include <ui/ColourScheme.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;

namespace
{
    class StripWindowTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            fixture = std::make_unique<EditWindowFixture>();
            position = UserSettings::left;
            window().getSidePanelPosition = [this] { return position; };
        }

        void TearDown() override
        {
            fixture.reset();
            LookAndFeelTest::TearDown();
        }

        StripWindow& window()   { return *fixture->window; }

        RecordingSidePanel& addPanel()
        {
            auto p = std::make_unique<RecordingSidePanel>();
            auto* raw = p.get();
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
            return { x, y, fit.getRight() - x, fit.getBottom() - y };
        }

        std::unique_ptr<EditWindowFixture> fixture;
        int position = UserSettings::left;
    };
}

//==============================================================================
TEST_F (StripWindowTest, SidePanelRegionFollowsPositionWidthAndShownFraction)
{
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

    auto& panel = addPanel();
    window().setSize (1000, 600);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        position = c.position;
        fixture->view().sidePanelsWidth = c.sidePanelsWidth;
        window().updateLayout (c.fraction);

        EXPECT_EQ (window().sidePanelResizer->getBounds(), c.resizer);
        EXPECT_TRUE (window().sidePanelResizer->isVisible());
        EXPECT_EQ (window().getSidePanelContainer().getBounds(), c.container);
        EXPECT_EQ (mainArea(), c.main);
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
    window().updateLayout (1.0f);
    EXPECT_EQ (window().getSidePanelContainer().getWidth(), 1000);
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (0, 0, 400, window().getSidePanelContainer().getHeight()));
    EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (400, 0, 400, window().getSidePanelContainer().getHeight()));
    EXPECT_EQ (b.lastIndex, 1);

    // Stacked at the side: 700 / 3 = 233 each, the last pixel row empty.
    auto& c = addPanel();
    position = UserSettings::left;
    window().updateLayout (1.0f);
    const int cw = window().getSidePanelContainer().getWidth();
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (0, 0, cw, 233));
    EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (0, 233, cw, 233));
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (0, 466, cw, 233));
}

TEST_F (StripWindowTest, WithoutSidePanelsTheMainAreaIsTheWholeWindow)
{
    window().setSize (1000, 600);

    EXPECT_FALSE (window().sidePanelResizer->isVisible());
    EXPECT_EQ (mainArea(), juce::Rectangle<int> (0, 0, 1000, 600));

    // The top strip: time bar 6 .. 32, show/hide strip 7 .. 31, track area from 39.
    EXPECT_EQ (window().timeBar.getY(), 6);
    EXPECT_EQ (window().timeBar.getBottom(), 32);
    EXPECT_EQ (window().itemVisibilityPanel->getY(), 7);
    EXPECT_EQ (window().itemVisibilityPanel->getBottom(), 31);
    EXPECT_EQ (window().getTrackAreaBounds(), juce::Rectangle<int> (0, 39, 986, 600 - 14 - 39));
    EXPECT_EQ (window().verticalZoom->getBounds(), juce::Rectangle<int> (986, 40, 14, 546));
    EXPECT_EQ (window().horizontalZoom->getBounds(), juce::Rectangle<int> (0, 586, 986, 14));

    // Painted, the time bar shows the container colour along its top and the track
    // area the window's background.
    const auto image = paintComponent (window());
    saveScreenshot (image, "edit window headless Default");

    // Without panes the side-panel button says why it cannot be used.
    EXPECT_FALSE (window().itemVisibilityPanel->sidePanelButton->isEnabled());
    EXPECT_TRUE (window().itemVisibilityPanel->sidePanelButton->getTooltip().isNotEmpty());

    // No lane takes a new clip yet: that tile takes no mouse and says so; the plug-in
    // tile, which the plug-in rows take, and the LFO tile, which the rows' LFO slots
    // take, stay live.
    auto& panel = *window().itemVisibilityPanel;
    EXPECT_FALSE (panel.newClipTile.isEnabled());
    EXPECT_TRUE (panel.newLFOTile.isEnabled());
    EXPECT_TRUE (panel.newClipTile.getTooltip().contains ("not available"));
    EXPECT_EQ (panel.newLFOTile.getTooltip(), TRANS("Drag this onto a track to create a new LFO"));
    EXPECT_TRUE (panel.newPluginTile.isEnabled());
}

TEST_F (StripWindowTest, TheShowHideStripWidthFollowsTheWindowWithinItsLimits)
{
    for (auto [width, expected] : { std::pair<int, int> { 1500, 240 }, { 1000, 190 }, { 2000, 295 } })
    {
        window().setSize (width, 600);
        EXPECT_EQ (window().itemVisibilityPanel->getWidth(), expected) << width;
        EXPECT_EQ (window().itemVisibilityPanel->getRight(), width) << width;
    }
}

TEST_F (StripWindowTest, AVerySmallWindowLaysOutWithoutOverlapOrNegativeSizes)
{
    addPanel();

    for (auto size : { juce::Point<int> (200, 150), { 30, 20 }, { 0, 0 }, { 1000, 10 } })
    {
        for (int pos : { (int) UserSettings::left, (int) UserSettings::right, (int) UserSettings::top })
        {
            SCOPED_TRACE (juce::String (size.x) + " x " + juce::String (size.y) + ", position " + juce::String (pos));
            position = pos;
            window().setSize (size.x, size.y);
            window().updateLayout (1.0f);

            const juce::Component* parts[] = { &window().timeBar, window().horizontalZoom.get(), window().verticalZoom.get(),
                                               window().zoomToFitButton.get() };

            for (auto* p : parts)
            {
                EXPECT_GE (p->getWidth(), 0);
                EXPECT_GE (p->getHeight(), 0);
            }

            for (size_t i = 0; i < std::size (parts); ++i)
                for (size_t j = i + 1; j < std::size (parts); ++j)
                    EXPECT_FALSE (parts[i]->getBounds().intersects (parts[j]->getBounds()))
                        << parts[i]->getBounds().toString() << " / " << parts[j]->getBounds().toString();

            const auto track = window().getTrackAreaBounds();
            EXPECT_FALSE (track.intersects (window().horizontalZoom->getBounds()));
            EXPECT_FALSE (track.intersects (window().verticalZoom->getBounds()));
            EXPECT_LE (track.getRight(), size.x);
            EXPECT_LE (track.getBottom(), size.y);

            // Painting at that size must not trip over anything.
            paintComponent (window());
        }
    }

    // Less than 14 pixels high: the zoom bar takes it all, the time bar has no height.
    position = UserSettings::left;
    window().setSize (1000, 10);
    window().updateLayout (-1.0f);
    EXPECT_EQ (window().horizontalZoom->getHeight(), 10);
    EXPECT_EQ (window().timeBar.getHeight(), 0);
}

TEST_F (StripWindowTest, TheSlideShowsThePanelsAlongASineAndHidesThemLinearly)
{
    auto& animator = AdvancedComponentAnimator::getInstance();
    animator.now = [] { return (juce::uint32) 1; };
    addPanel();
    fixture->view().sidePanelsWidth = 0.6f;   // extent 300 at 1000 wide, no snapping
    window().setSize (1000, 600);

    fixture->view().sidePanelsShown = false;
    fixture->flush();
    animator.advance (400);
    EXPECT_FALSE (animator.isAnimating (&window()));
    EXPECT_EQ (window().getSidePanelContainer().getBounds(), juce::Rectangle<int> (0, 0, 30, 38));

    fixture->view().sidePanelsShown = true;
    fixture->flush();
    ASSERT_TRUE (animator.isAnimating (&window()));

    int total = 0;

    for (int elapsed : { 50, 100, 100 })
    {
        animator.advance (elapsed);
        total += elapsed;
        const double p = std::sin ((total / 333.0) * juce::MathConstants<double>::halfPi);
        const int hidden = (int) std::nearbyint ((1.0 - (float) p) * 300.0f);
        EXPECT_NEAR (window().getSidePanelContainer().getX(), -hidden, 1) << total;

        // While the slide runs, a resize leaves the layout to it.
        const auto before = window().getSidePanelContainer().getBounds();
        window().setSize (1000, 601);
        EXPECT_EQ (window().getSidePanelContainer().getBounds().getX(), before.getX());
        window().setSize (1000, 600);
    }

    animator.advance (200);
    EXPECT_FALSE (animator.isAnimating (&window()));
    EXPECT_EQ (window().getSidePanelContainer().getBounds(), juce::Rectangle<int> (0, 0, 300, 600));

    // Hiding is linear: a third of the way, a third hidden.
    fixture->view().sidePanelsShown = false;
    fixture->flush();
    animator.advance (111);
    EXPECT_NEAR (window().getSidePanelContainer().getX(), -100, 1);
    animator.advance (400);
    animator.now = [] { return juce::Time::getMillisecondCounter(); };
}

TEST_F (StripWindowTest, OutOfRangeViewSettingsOpenAtTheNearestValidView)
{
    auto& view = fixture->view();

    struct Case { double left, right, top, cursor; double expLeft, expRight, expTop, expCursor; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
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
    view.trackTop = -30.0;
    view.cursorPosition = 4.0;
    EXPECT_TRUE (StripWindow::repairViewState (view).isEmpty());
    EXPECT_EQ (view.viewLeft.get(), 2.0);
    EXPECT_EQ (view.trackTop.get(), -30.0);
}

TEST_F (StripWindowTest, AMovingCursorRepaintsOnlyTheStripsItCrosses)
{
    quorvelle_test::RecordingWindow host;
    host.addAndMakeVisible (window());
    host.setSize (1920, 1080);
    host.show();

    auto& view = fixture->view();
    view.setVisibleTimeRange (false, 0.0, 20.0);
    view.cursorPosition = 2.0;
    fixture->flush();

    auto* peer = host.getRecordingPeer();
    ASSERT_NE (peer, nullptr);
    peer->areas.clear();
    const auto oldBounds = window().cursorLine->getBounds();

    view.cursorPosition = 3.0;
    fixture->flush();

    const auto newBounds = window().cursorLine->getBounds();
    EXPECT_EQ (newBounds.getX() - oldBounds.getX(), juce::roundToInt (window().timeBar.getWidth() / 20.0));
    EXPECT_TRUE (peer->areas.containsRectangle (newBounds));
    EXPECT_TRUE (peer->areas.containsRectangle (oldBounds));
    EXPECT_LT ((double) peer->getPixelCount(), 0.05 * 1920 * 1080) << [&] { juce::String t; for (auto& r : peer->areas) t << r.toString() << "; "; return t; }();

    host.removeChildComponent (&window());
}
