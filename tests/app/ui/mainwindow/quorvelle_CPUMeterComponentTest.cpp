// The processor-load gauge: what it shows for a sequence of loads, how it draws the
// lit segments and the read warning, and what a lasting overload does to the edit of
// its main window.

#include "../quorvelle_LookAndFeelTestSupport.h"
#include "../../quorvelle_EditTabTestSupport.h"

#include <ui/mainwindow/CPUMeterComponent.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/StatusDisplays.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_FakeAudioDevice.h>

#include <cmath>

using namespace quorvelle_app_test;

namespace
{
    /** The middle of segment i's ring, where its fill is sure to be. */
    juce::Point<int> segmentPoint (juce::Component& c, int i)
    {
        const float angle = 3.820177f + 0.25132737f * (float) i + (3.9709735f - 3.820177f) * 0.5f;
        const auto square = getStatusGaugeSquare (c.getWidth(), c.getHeight());
        const auto radius = square.getWidth() * 0.5f * 0.85f;
        return (square.getCentre() + juce::Point<float> (std::sin (angle), -std::cos (angle)) * radius).roundToInt();
    }

    juce::Colour pixel (const juce::Image& image, juce::Point<int> p)   { return image.getPixelAt (p.x, p.y); }

    int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += test (image.getPixelAt (x, y)) ? 1 : 0;

        return n;
    }

    const juce::Colour green { 0xff008000 }, amber { 0xfffcc558 }, red { 0xffff0000 }, warning { 0xffff3f56 };

    using CPUMeterTest = LookAndFeelTest;
}

//==============================================================================
TEST_F (CPUMeterTest, TheSegmentsFollowTheLoadAndTheNumberItsSmoothedValue)
{
    CPUMeterComponent meter;
    struct Step { float load; int lit; int percent; };
    const Step steps[] = {
        { 0.0f, 0, 0 },     // segment 0 only
        { 1.0f, 20, 10 },   // every segment; the number moves a tenth of the way
        { 1.0f, 20, 19 },
        { 0.5f, 10, 22 },
        { 0.0f, 0, 20 },
        { 0.25f, 5, 20 },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.load);
        meter.update (s.load, 1000);
        EXPECT_EQ (meter.getLitSegments(), s.lit);
        EXPECT_EQ (meter.getShownPercent(), s.percent);
    }

    EXPECT_TRUE (meter.getTooltip().endsWith ("$cpumeter"));
}

TEST_F (CPUMeterTest, LitSegmentsAreGreenAmberAndRedByPositionAndTheRestDim)
{
    CPUMeterComponent meter;
    meter.setSize (80, 80);
    const auto dim = RetrospectiveDisplay::getDimTextColour();

    meter.update (0.0f, 1000);
    auto idle = paintComponent (meter);
    EXPECT_COLOUR_NEAR (pixel (idle, segmentPoint (meter, 0)), green);

    for (int i : { 1, 10, 19 })
        EXPECT_COLOUR_NEAR (pixel (idle, segmentPoint (meter, i)), dim) << i;

    meter.update (1.0f, 1000);
    auto full = paintComponent (meter);
    struct Case { int segment; juce::Colour colour; };

    for (const auto& c : { Case { 0, green }, Case { 8, green }, Case { 9, amber }, Case { 15, amber },
                           Case { 16, red }, Case { 19, red } })
        EXPECT_COLOUR_NEAR (pixel (full, segmentPoint (meter, c.segment)), c.colour) << c.segment;

    // Between two segments nothing is drawn.
    const float gapAngle = 3.820177f + 0.25132737f * 4.0f - 0.02f;
    const auto square = getStatusGaugeSquare (80, 80);
    const auto gap = (square.getCentre() + juce::Point<float> (std::sin (gapAngle), -std::cos (gapAngle))
                                              * square.getWidth() * 0.5f * 0.85f).roundToInt();
    EXPECT_EQ (pixel (full, gap).getAlpha(), 0);

    // The number is drawn in the dim colour in the middle, and no warning colour.
    const auto middle = juce::Rectangle<int> (25, 25, 30, 30);
    EXPECT_GT (countPixels (full, middle, [&] (juce::Colour p) { return coloursMatch (p, dim, 8); }), 10);
    EXPECT_EQ (countPixels (full, middle, [&] (juce::Colour p) { return coloursMatch (p, warning, 8); }), 0);
}

TEST_F (CPUMeterTest, AFailedCacheReadShowsTheWarningForHalfASecondAndClearsTheFlag)
{
    CPUMeterComponent meter;
    meter.setSize (80, 80);
    auto& flag = quorvelle_engine::AudioFileManager::getInstance()->cache.readFailed;

    flag = true;
    meter.update (0.2f, 10000);
    EXPECT_FALSE (flag.load());
    EXPECT_TRUE (meter.isShowingReadWarning());

    const auto shot = paintComponent (meter);
    const auto middle = juce::Rectangle<int> (25, 25, 30, 30);
    EXPECT_GT (countPixels (shot, middle, [&] (juce::Colour p) { return coloursMatch (p, warning, 8); }), 20);

    struct Tick { juce::int64 time; bool setFlag; bool warns; };
    const Tick ticks[] = {
        { 10300, false, true },    // still within 500 ms
        { 10499, false, true },
        { 10500, false, false },   // gone at 500 ms
        { 10800, true, true },     // a new failure brings it back
        { 11299, false, true },
        { 11400, false, false },
    };

    for (const auto& t : ticks)
    {
        SCOPED_TRACE (t.time);
        flag = t.setFlag;
        meter.update (0.2f, t.time);
        EXPECT_EQ (meter.isShowingReadWarning(), t.warns);
        EXPECT_FALSE (flag.load());
    }
}

//==============================================================================
class CPUMeterEditTest  : public EditTabProjectsTest {};

TEST_F (CPUMeterEditTest, ALastingOverloadWarnsTurnsTheEngineOffWhenStoppedAndStopsPlaybackOnTheEleventhTick)
{
    // A device, so that the transport can play.
    auto devices = std::make_shared<quorvelle_test::FakeAudioDeviceSetup>();
    quorvelle_engine::DeviceManager manager;
    manager.deviceManager.addAudioDeviceType (std::make_unique<quorvelle_test::FakeAudioIODeviceType> (devices));
    manager.initialise();

    auto item = createEditItem (*projects.project, "overloaded");
    ASSERT_NE (item, nullptr);
    MainWindowContent content;
    content.setSize (1200, 700);
    juce::Component::SafePointer<EditTab> tab (content.showEdit (item));
    ASSERT_TRUE (waitUntilLoaded (tab));
    ASSERT_NE (tab->getEdit(), nullptr);
    ASSERT_NE (tab->getTransport(), nullptr);

    // A meter of the content whose timer does not run: the test gives it the loads.
    CPUMeterComponent meter;
    content.addAndMakeVisible (meter);
    EXPECT_EQ (meter.getCurrentEditTab(), tab.getComponent());

    auto& transport = *tab->getTransport();
    auto& view = tab->getEdit()->getViewState().state;
    const auto runsWhenStopped = [&] { return (bool) view.getProperty (ModelIds::endToEnd, true); };
    view.setProperty (ModelIds::endToEnd, true, nullptr);
    responder.bubbles.clear();

    auto tick = [&] (float load)
    {
        meter.update (load, 1000);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    };

    // Three overloaded ticks are allowed; a calm tick starts the count again.
    for (int i = 0; i < 3; ++i)
        tick (0.95f);

    tick (0.9f);
    EXPECT_EQ (meter.getOverloadTicks(), 0);

    for (int i = 0; i < 3; ++i)
        tick (0.95f);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_TRUE (responder.bubbles.empty());
    EXPECT_TRUE (runsWhenStopped());

    // The fourth warns over the meter and turns "Run audio engine when stopped" off,
    // through the edit's state.
    tick (0.95f);
    const auto waitForBubbles = [&] (size_t n)
    {
        const auto end = juce::Time::getMillisecondCounter() + 5000;

        while (responder.bubbles.size() < n && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    };

    waitForBubbles (1);
    ASSERT_EQ (responder.bubbles.size(), 1u);
    EXPECT_TRUE (responder.bubbles.front().text.startsWith ("CPU Overload!")) << responder.bubbles.front().text;
    EXPECT_EQ (responder.bubbles.front().target, &meter);
    EXPECT_FALSE (runsWhenStopped());

    // Playback goes on until the eleventh overloaded tick in a row.
    transport.play (false);
    ASSERT_TRUE (transport.playing);

    for (int i = 5; i <= 10; ++i)
    {
        tick (0.95f);
        EXPECT_TRUE (transport.playing) << i;
    }

    tick (0.95f);
    EXPECT_FALSE (transport.playing);
    EXPECT_EQ (meter.getOverloadTicks(), 0);
    waitForBubbles (8);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (responder.bubbles.size(), 8u) << "one bubble on each tick from the fourth on";
}

TEST_F (CPUMeterEditTest, TheMainWindowPutsTheMeterAndTheTaskDisplayAtTheRightEndOfTheTabRow)
{
    MainWindowContent content;
    content.setSize (1000, 600);

    auto& meter = content.getCPUMeter();
    auto& tasks = content.getTaskProgressDisplay();
    EXPECT_TRUE (meter.isVisible());
    EXPECT_TRUE (tasks.isVisible());
    EXPECT_EQ (meter.getBounds(), juce::Rectangle<int> (1000 - 28, 2, MainWindowContent::gaugeSize, MainWindowContent::gaugeSize));
    EXPECT_EQ (tasks.getBounds(), meter.getBounds().translated (-(MainWindowContent::gaugeSize + 4), 0));
    EXPECT_LT (content.getRetrospectiveDisplay().getRight(), tasks.getX());
    EXPECT_EQ (meter.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (tasks.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // No edit tab: an overload only warns.
    EXPECT_EQ (meter.getCurrentEditTab(), nullptr);

    for (int i = 0; i < 4; ++i)
        meter.update (1.0f, 1000);

    // The bubble is posted: on a loaded machine it may come after the content's own messages.
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return ! responder.bubbles.empty(); }, 5000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (responder.bubbles.size(), 1u);
}
