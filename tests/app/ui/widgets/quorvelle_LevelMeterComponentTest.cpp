// Level meters fed by a real level measurer: scale positions, falling bars, hold marks,
// the overload light, the menu and the shared refresh timer.

#include "../quorvelle_LookAndFeelTestSupport.h"

#include <commands/QuorvelleCommandManager.h>
#include <ui/ColourScheme.h>
#include <ui/widgets/PopupHelp.h>
#include <ui/widgets/LevelMeterComponent.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace quorvelle_app_test;
using quorvelle_engine::LevelMeasurer;

namespace
{
    class LevelMeterTest  : public AppTest
    {
    protected:
        void SetUp() override
        {
            AppTest::SetUp();
            LevelMeterComponent::clock = [this] { return now; };
        }

        void TearDown() override
        {
            LevelMeterComponent::clock = [] { return juce::Time::getApproximateMillisecondCounter(); };
            AppTest::TearDown();
        }

        /** A block of a sine of the given peak amplitude on both channels. */
        static void feed (LevelMeasurer& m, float amplitude)
        {
            juce::AudioBuffer<float> b (2, 256);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    b.setSample (c, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * i / 64.0));

            m.processBuffer (b, 0, 256);
        }

        static juce::MouseEvent press (juce::Component& c, juce::ModifierKeys mods)
        {
            return { juce::Desktop::getInstance().getMainMouseSource(), { 2.0f, 2.0f }, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                     &c, &c, juce::Time::getCurrentTime(), { 2.0f, 2.0f }, juce::Time::getCurrentTime(), 1, false };
        }

        juce::uint32 now = 100000;
    };
}

TEST_F (LevelMeterTest, PositionsFollowTheTenTickScaleOfASmallAndABigMeter)
{
    LevelMeasurer m;
    LevelMeterComponent small (m, "small", false), big (m, "big", false);
    small.setSize (10, 100);    // 100 px at most: 8 segments up to 0 dB, length 100 - 2 - 1
    big.setSize (10, 101);      // over 100 px: 9 segments up to +5 dB, length 101 - 4 - 1

    struct Case { float dB; int small, big; };

    const Case cases[] =
    {
        { -60.0f,  0,  0 },
        { -50.0f,  0,  0 },
        { -40.0f, 12, 10 },     // 97/8 = 12.1; 96/9 = 10.7
        { -30.0f, 24, 21 },     // 2 segments
        { -7.5f,  78, 69 },     // 6.5 segments: 78.8; 69.3
        { 0.0f,   97, 85 },     // 0 dB: the top of the small scale, 8/9 of the big one
        { 3.0f,   97, 91 },     // big: 8.6 segments, 91.7
        { 5.0f,   97, 96 },
        { 12.0f,  97, 96 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (small.getPositionForDb (c.dB), c.small) << c.dB;
        EXPECT_EQ (big.getPositionForDb (c.dB), c.big) << c.dB;
    }

    EXPECT_EQ (small.getPositionForGain (0.0f), 0);
    EXPECT_EQ (small.getPositionForGain (-1.0f), 0);
    EXPECT_EQ (small.getPositionForGain (1.0f), 97);
    EXPECT_EQ (small.getPositionForGain (0.1f), small.getPositionForDb (-20.0f));
}

TEST_F (LevelMeterTest, AKnownSignalPaintsTheBarItsLevelGives)
{
    LevelMeasurer m;
    LevelMeterComponent meter (m, "Meter", false);
    meter.backgroundColour = juce::Colours::black;
    meter.setSize (10, 100);

    feed (m, 0.5f);             // -6.02 dB: 6.796 of 8 segments of 97 px = 82.4
    meter.updateLevels();
    EXPECT_EQ (meter.getBarPosition (0), 82);

    const auto image = paintComponent (meter);
    const auto green = juce::Colours::black.overlaidWith (juce::Colour (0xcc41d980));

    EXPECT_COLOUR_NEAR (image.getPixelAt (5, 99), green);            // bottom of the bar
    EXPECT_TRUE (image.getPixelAt (5, 100 - 82).getBrightness() > 0.2f);   // its top row
    EXPECT_COLOUR_NEAR (image.getPixelAt (5, 100 - 84), juce::Colours::black);   // above it
    EXPECT_COLOUR_NEAR (image.getPixelAt (5, 1), juce::Colours::black);           // no overload
}

TEST_F (LevelMeterTest, TheBarHoldsFiftyMillisecondsThenFallsFromTheTopOfTheScale)
{
    LevelMeasurer m;
    LevelMeterComponent meter (m, "Meter", true);
    meter.setSize (10, 100);

    feed (m, 0.5f);             // -6.02 dB
    meter.updateLevels();
    ASSERT_EQ (meter.getBarPosition (0), 82);
    ASSERT_EQ (meter.getBarPosition (1), 82);

    now += 40;                  // within the 50 ms
    meter.updateLevels();
    EXPECT_EQ (meter.getBarPosition (0), 82);

    now += 260;                 // 300 ms after the peak: 250 ms of falling at 48 dB/s = 12 dB
    meter.updateLevels();
    EXPECT_EQ (meter.getBarPosition (0), 53);                          // -18.02 dB: 4.396 segments
    EXPECT_EQ (meter.getHoldPosition (0), 82) << "the hold mark stays for 2000 ms";

    now += 1701;                // 2001 ms after the peak
    meter.updateLevels();
    EXPECT_EQ (meter.getHoldPosition (0), 0);

    // A peak above the top of the scale falls from 0 dB, not from the peak.
    feed (m, 1.5f);             // +3.5 dB
    meter.updateLevels();
    now += 300;
    meter.updateLevels();
    EXPECT_EQ (meter.getBarPosition (0), 67);                          // -12 dB: 5.6 segments
}

TEST_F (LevelMeterTest, EachRefreshWritesTheLoudestBarShownIntoTheMeasurer)
{
    LevelMeasurer m;
    LevelMeterComponent meter (m, "Meter", true);
    meter.setSize (10, 100);
    EXPECT_EQ (m.getOwnLevel(), -100.0f);

    // Left louder than right: the louder channel's bar is the level shown.
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    block.setSample (0, 3, 0.5f);       // -6.02 dB
    block.setSample (1, 3, 0.25f);      // -12.04 dB
    m.processBuffer (block, 0, 64);
    meter.updateLevels();
    EXPECT_NEAR (m.getOwnLevel(), -6.02f, 0.01f);

    // The falling bar: 250 ms of falling at 48 dB/s after the 50 ms hold.
    now += 300;
    meter.updateLevels();
    EXPECT_NEAR (m.getOwnLevel(), -18.02f, 0.01f);

    // Silence once the bar has fallen away; clearing the measurer resets it too.
    now += 2000;
    meter.updateLevels();
    EXPECT_EQ (m.getOwnLevel(), -100.0f);

    m.setOwnLevel (-3.0f);
    m.clear();
    EXPECT_EQ (m.getOwnLevel(), -100.0f);
}

TEST_F (LevelMeterTest, OnlyLevelsAboveZeroLightTheOverloadUntilAClick)
{
    LevelMeasurer m;
    LevelMeterComponent meter (m, "Meter", false);
    meter.backgroundColour = juce::Colours::black;
    meter.setSize (10, 100);
    meter.updateLevels();       // takes the measurer's initial clear request

    feed (m, 1.0f);             // exactly 0 dB
    meter.updateLevels();
    EXPECT_FALSE (meter.isOverloadShown (0));

    feed (m, 1.2f);
    meter.updateLevels();
    EXPECT_TRUE (meter.isOverloadShown (0));

    for (int i = 0; i < 5; ++i)
    {
        now += 1000;
        meter.updateLevels();
    }

    EXPECT_TRUE (meter.isOverloadShown (0)) << "latched";
    EXPECT_COLOUR_NEAR (paintComponent (meter).getPixelAt (4, 0), juce::Colours::black.overlaidWith (juce::Colour (0xccff4d4d)));

    meter.mouseDown (press (meter, juce::ModifierKeys::leftButtonModifier));
    EXPECT_FALSE (meter.isOverloadShown (0));

    // A right click is not a clear.
    feed (m, 1.2f);
    meter.updateLevels();
    meter.mouseDown (press (meter, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (meter.isOverloadShown (0));

    // The reset-all menu item clears every meter.
    meter.setMode (LevelMeterComponent::resetAllOverloadsId);
    meter.updateLevels();
    EXPECT_FALSE (meter.isOverloadShown (0));
}

TEST_F (LevelMeterTest, TheMenuChangesTheModeOfOneOrOfAllMeasurers)
{
    LevelMeasurer a, b;
    LevelMeterComponent meterA (a, "A", true), meterB (b, "B", true);
    meterA.setSize (10, 100);

    responder.menuAnswers.push_back (LevelMeterComponent::firstModeId + 1);
    meterA.mouseUp (press (meterA, juce::ModifierKeys::rightButtonModifier));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_TRUE (responder.menusShown[0].contains ("Use sum & difference mode"));
    EXPECT_EQ (a.getMode(), 1);
    EXPECT_EQ (b.getMode(), 0);

    meterA.setMode (LevelMeterComponent::firstModeForAllId + 2);
    EXPECT_EQ (a.getMode(), 2);
    EXPECT_EQ (b.getMode(), 2);

    meterA.setMode (5);         // not a menu id
    EXPECT_EQ (a.getMode(), 2);
}

TEST_F (LevelMeterTest, AMeterWhoseMeasurerWentKeepsItsPictureAndTicksPeakMode)
{
    auto m = std::make_unique<LevelMeasurer>();
    m->setMode (LevelMeasurer::rmsMode);
    LevelMeterComponent meter (*m, "Meter", false);
    meter.setSize (10, 100);
    feed (*m, 0.5f);
    meter.updateLevels();
    ASSERT_EQ (meter.getBarPosition (0), 75);

    m.reset();
    EXPECT_EQ (meter.getSource(), nullptr);

    meter.updateLevels();
    EXPECT_EQ (meter.getBarPosition (0), 75);     // RMS of the sine: -9.03 dB, 6.79 segments

    bool peakTicked = false;
    const auto menu = meter.createMenu();

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID == LevelMeterComponent::firstModeId)
            peakTicked = it.getItem().isTicked;

    EXPECT_TRUE (peakTicked);
    meter.setMode (LevelMeterComponent::firstModeId + 1);   // no measurer: nothing to change
}

TEST_F (LevelMeterTest, TheFirstMeterStartsTheSharedTimerAndTheLastStopsIt)
{
    ASSERT_TRUE (LevelMeterComponentManager::getInstance()->getMeters().isEmpty());
    EXPECT_FALSE (LevelMeterComponentManager::getInstance()->isRefreshing());

    LevelMeasurer m;
    auto first = std::make_unique<LevelMeterComponent> (m, "1", false);
    EXPECT_TRUE (LevelMeterComponentManager::getInstance()->isRefreshing());

    auto second = std::make_unique<LevelMeterComponent> (m, "2", false);
    first.reset();
    EXPECT_TRUE (LevelMeterComponentManager::getInstance()->isRefreshing());

    second.reset();
    EXPECT_FALSE (LevelMeterComponentManager::getInstance()->isRefreshing());
}

TEST_F (LevelMeterTest, TheTransportSwitchClearsTheMeasurersWhenItTurnsOff)
{
    LevelMeasurer m;
    LevelMeterComponent meter (m, "Meter", false);
    meter.setSize (10, 100);
    meter.updateLevels();

    LevelMeterComponentManager::resetAll (true);
    feed (m, 0.5f);
    LevelMeterComponentManager::resetAll (true);       // unchanged: nothing happens
    meter.updateLevels();
    EXPECT_EQ (meter.getBarPosition (0), 82);

    feed (m, 0.5f);
    LevelMeterComponentManager::resetAll (false);      // the level measured is cleared
    now += 5000;
    meter.updateLevels();
    EXPECT_EQ (meter.getBarPosition (0), 0);
}

TEST_F (LevelMeterTest, AMonoHorizontalMeterAlwaysDrawsItsHoldMarkAndCanPrintIt)
{
    LevelMeasurer m;
    HorizontalLevelMeterComp meter (m, "Meter", false, true);
    meter.backgroundColour = juce::Colours::black;
    meter.setSize (200, 20);
    EXPECT_EQ (meter.getBarLength(), 200 - 4 - 4);

    meter.updateLevels();
    auto image = paintComponent (meter);
    const auto green = juce::Colours::black.overlaidWith (juce::Colour (0xcc41d980));
    EXPECT_COLOUR_NEAR (image.getPixelAt (3, 10), green);      // the hold mark at 0 px
    EXPECT_COLOUR_NEAR (image.getPixelAt (10, 10), juce::Colours::black);

    feed (m, 0.5f);             // -6.02 dB on a big scale of 192 px: 6.796 / 9 = 144.98
    meter.updateLevels();
    EXPECT_EQ (meter.getBarPosition (0), 144);
    image = paintComponent (meter);
    EXPECT_COLOUR_NEAR (image.getPixelAt (100, 2), green);
    EXPECT_COLOUR_NEAR (image.getPixelAt (145, 2), green);      // the bar's last column
    EXPECT_COLOUR_NEAR (image.getPixelAt (147, 2), green);      // the hold mark at 146..147
    EXPECT_COLOUR_NEAR (image.getPixelAt (150, 2), juce::Colours::black);
}

TEST_F (LevelMeterTest, AMeterCoversEverythingBehindItWhateverItsBackground)
{
    // A meter is opaque, so what lies behind it is not painted first: the text of a menu
    // that was open over it would stay there if the meter let it show through. Left unset
    // (the big meter over the tracks) or part transparent, its fill still hides it all.
    for (const char* schemeName : { "Default", "Light Scheme" })
    {
        applyColourScheme (getColourSchemeNamed (schemeName));

        for (const auto background : { juce::Colours::transparentBlack, juce::Colour (0x40ffffff), juce::Colour (0xff203040) })
        {
            SCOPED_TRACE (juce::String (schemeName) + " " + background.toDisplayString (true));
            LevelMeasurer m;
            LevelMeterComponent vertical (m, "Meter", true);
            HorizontalLevelMeterComp horizontal (m, "Meter", true, false);

            for (auto* meter : { static_cast<LevelMeterComponent*> (&vertical), static_cast<LevelMeterComponent*> (&horizontal) })
            {
                meter->backgroundColour = background;
                meter->setSize (meter == &vertical ? 20 : 200, meter == &vertical ? 200 : 20);
                ASSERT_TRUE (meter->isOpaque());
                meter->updateLevels();
                const auto image = paintComponent (*meter, juce::Colours::magenta);
                int showing = 0;

                for (int y = 0; y < image.getHeight(); ++y)
                    for (int x = 0; x < image.getWidth(); ++x)
                        showing += coloursMatch (image.getPixelAt (x, y), juce::Colours::magenta, 60) ? 1 : 0;

                EXPECT_EQ (showing, 0);
            }
        }
    }

    applyColourScheme (getColourSchemeNamed ("Default"));
}

TEST_F (LevelMeterTest, ThePrintedPeakReadsOverTheBarOnAPlateOfItsOwnInBothSchemes)
{
    // The relative luminance of a colour and the contrast ratio of two (as the web's
    // accessibility guidelines define them).
    const auto luminance = [] (juce::Colour c)
    {
        const auto linear = [] (float v) { return v <= 0.03928f ? v / 12.92f : std::pow ((v + 0.055f) / 1.055f, 2.4f); };
        return 0.2126f * linear (c.getFloatRed()) + 0.7152f * linear (c.getFloatGreen()) + 0.0722f * linear (c.getFloatBlue());
    };
    const auto contrast = [&] (juce::Colour a, juce::Colour b)
    {
        const auto la = luminance (a), lb = luminance (b);
        return (std::max (la, lb) + 0.05f) / (std::min (la, lb) + 0.05f);
    };

    for (const char* schemeName : { "Default", "Light Scheme" })
    {
        applyColourScheme (getColourSchemeNamed (schemeName));

        // The creators' background, and none (the big meter over the tracks sets none).
        for (const bool backgroundSet : { true, false })
        {
            SCOPED_TRACE (juce::String (schemeName) + (backgroundSet ? ", background set" : ", no background"));
            LevelMeasurer m;
            HorizontalLevelMeterComp printed (m, "Meter", false, true), plain (m, "Meter", false, false);

            for (auto* meter : { &printed, &plain })
            {
                if (backgroundSet)
                    meter->backgroundColour = schemeColours.meterBackgroundColour;

                meter->setSize (300, 30);
            }

            feed (m, 0.9f);         // -0.92 dB: the bar runs under the whole text
            printed.updateLevels();
            plain.updateLevels();
            const auto withText = paintComponent (printed, juce::Colours::magenta);
            const auto without = paintComponent (plain, juce::Colours::magenta);

            // The meter is opaque: none of what lies behind it shows.
            EXPECT_FALSE (coloursMatch (without.getPixelAt (250, 15), juce::Colours::magenta, 40));

            // Where the text went: the pixels it changed.
            juce::Rectangle<int> box;

            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 300; ++x)
                    if (! coloursMatch (withText.getPixelAt (x, y), without.getPixelAt (x, y), 4))
                        box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });

            ASSERT_GT (box.getWidth(), 40);
            const auto inner = box.reduced (3, 2);

            // Inside, the text stands on one plate that hides the bar: the commonest
            // colour, and the ink is the colour that stands out from it most.
            std::map<juce::uint32, int> counts;
            int barShowing = 0;

            for (int y = inner.getY(); y < inner.getBottom(); ++y)
                for (int x = inner.getX(); x < inner.getRight(); ++x)
                {
                    const auto c = withText.getPixelAt (x, y);
                    ++counts[c.getARGB()];
                    barShowing += coloursMatch (c, without.getPixelAt (x, y), 4) ? 1 : 0;
                }

            const auto plate = juce::Colour (std::max_element (counts.begin(), counts.end(),
                                                               [] (auto& a, auto& b) { return a.second < b.second; })->first);
            int ink = 0;

            for (const auto& [argb, n] : counts)
                if (contrast (juce::Colour (argb), plate) >= 4.5f)
                    ink += n;

            const int area = inner.getWidth() * inner.getHeight();
            EXPECT_GT (counts[plate.getARGB()], area / 3) << describe (plate);
            EXPECT_GT (ink, area / 12) << describe (plate);
            EXPECT_EQ (barShowing, 0);
        }
    }

    applyColourScheme (getColourSchemeNamed ("Default"));
}

TEST_F (LevelMeterTest, HoldAndDecayComeFromTheUserSettingsWithZeroMeaningTheDefault)
{
    auto& settings = UserSettings::getInstance();

    struct Case { int hold; double decay; int expectedHold; float expectedDecay; };

    const Case cases[] =
    {
        { 0,     0.0,  2000, 48.0f },
        { 500,   12.0, 500,  12.0f },
        { -1,    96.0, -1,   96.0f },
    };

    for (const auto& c : cases)
    {
        settings.setValue ("peakHoldMs", c.hold);
        settings.setValue ("meterDecaySpeed", c.decay);
        const auto t = LevelMeterTiming::fromUserSettings();
        EXPECT_EQ (t.holdMs, c.expectedHold);
        EXPECT_FLOAT_EQ (t.decayDbPerSecond, c.expectedDecay);
    }
}

TEST_F (LevelMeterTest, AMeterPaintsNothingOutsideItsOwnArea)
{
    // Meters paint unclipped: inside a parent, nothing may land beside them.
    LevelMeasurer m;
    juce::Component parent;
    parent.setSize (100, 100);
    LevelMeterComponent vertical (m, "Vertical", true);
    HorizontalLevelMeterComp horizontal (m, "Horizontal", true, true);

    for (auto* meter : std::initializer_list<LevelMeterComponent*> { &vertical, &horizontal })
    {
        meter->backgroundColour = juce::Colours::white;
        parent.addAndMakeVisible (meter);
    }

    vertical.setBounds (10, 10, 10, 50);
    horizontal.setBounds (30, 70, 60, 20);
    feed (m, 1.2f);
    vertical.updateLevels();
    horizontal.updateLevels();

    const auto image = paintComponent (parent, juce::Colours::black);
    const auto bar = image.getPixelAt (12, 55);     // near the bottom of the left bar
    EXPECT_GT (bar.getGreen(), bar.getRed() + 60) << describe (bar);

    for (auto p : { juce::Point<int> (50, 30), juce::Point<int> (5, 5), juce::Point<int> (95, 95), juce::Point<int> (25, 80) })
        EXPECT_COLOUR_NEAR (image.getPixelAt (p.x, p.y), juce::Colours::black) << p.toString();
}

TEST_F (LevelMeterTest, ResetAllOverloadIndicatorsShowsTheKeyOfItsCommand)
{
    // The application gives its command manager to the pop-up help at start-up.
    QuorvelleCommandManager commands;
    PopupHelp::getInstance().setCommandManager (&commands);
    const auto keys = commands.getKeyMappings()->getKeyPressesAssignedToCommand ((juce::CommandID) 0x414a86e7);
    ASSERT_FALSE (keys.isEmpty());

    LevelMeasurer a;
    LevelMeterComponent meter (a, "A", true);
    meter.setSize (10, 100);
    meter.mouseUp (press (meter, juce::ModifierKeys::rightButtonModifier));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    ASSERT_EQ (responder.menusShown.size(), 1u);
    const int item = responder.menusShown[0].indexOf ("Reset all overload indicators");
    ASSERT_GE (item, 0);
    EXPECT_TRUE (responder.menuShortcuts[0][item].contains (keys[0].getTextDescription())) << responder.menuShortcuts[0][item];
    EXPECT_TRUE (responder.menuShortcuts[0][item].contains ("\\")) << "the key is the backslash";
    PopupHelp::getInstance().setCommandManager (nullptr);
}
