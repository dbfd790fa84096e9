// The equaliser panel against a real equaliser: its rows, limits and undo; the curve the
// editor draws probed at known frequencies against the response the equaliser computes;
// band points placed on their frequency and gain, dragged to new ones, and circled for Q.

#include "quorvelle_PluginPanelTestSupport.h"

#include <ui/propertypanels/plugins/EqualiserFilterPanel.h>

#include <quorvelle_engine/plugins/internal/effects/quorvelle_EqualiserFilter.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** The scale written out independently: 20 Hz at x = 2, about 20 kHz at width - 2. */
    double expectedX (double f, int graphWidth)
    {
        const double u = (f - 20.0) * 0.0001002004;
        const double xn = u > 0.0 ? std::exp (std::log10 (u) - 0.3) : 0.0;
        return (graphWidth - 4) * xn + 2.0;
    }

    double expectedFrequency (int x, int graphWidth)
    {
        const double u = (x - 2.0) / (graphWidth - 4.0);
        return u > 0.0 ? 20.0 + 9990.0 * std::pow (10.0, std::log (u) + 0.3) : 20.0;
    }

    juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, juce::Point<float> down, bool dragged)
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), p, {}, 1.0f, 0, 0, 0, 0, &c, &c,
                 juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), 1, dragged };
    }

    class EqualiserPanelTest  : public PluginPanelTest
    {
    protected:
        void SetUp() override
        {
            PluginPanelTest::SetUp();
            eq = insert<EqualiserFilter> (0, "4bandEq");
            ASSERT_NE (eq, nullptr);
        }

        void setBand (int band, float f, float gain, float q)
        {
            eq->bandParameters[band][0]->setParameter (f, false);
            eq->bandParameters[band][1]->setParameter (gain, false);
            eq->bandParameters[band][2]->setParameter (q, false);
        }

        std::unique_ptr<EqEditorComponent> makeEditor (int w = 700, int h = 200)
        {
            auto editor = std::make_unique<EqEditorComponent> (*eq, selectionOf ({ eq }));
            editor->setBounds (0, 0, w, h);
            return editor;
        }

        EqualiserFilter* eq = nullptr;
    };
}

//==============================================================================
TEST_F (EqualiserPanelTest, OneEqualiserGetsTheEditorAndItsRowsSeveralOnlyTheStandardRows)
{
    const auto s = selectionOf ({ eq });
    auto set = panelFor (s);
    const auto rows = describeRows (set);

    for (const char* r : { "Equaliser@0,0,32", "Remap on Tempo Change@25,5,7", "Enabled@25,6,7", "Delete@25,7,7",
                           "Phase Invert@8,7,8", "Reset@0,7,8" })
        EXPECT_TRUE (rows.contains (r)) << r << " in " << rows.joinIntoString (" ");

    EXPECT_EQ (findRow (set, "Equaliser")->gridHeight, 7);
    EXPECT_EQ (set.pageNames, juce::StringArray ("MIDI Controller Mappings"));

    auto* other = insert<EqualiserFilter> (1, "4bandEq");
    auto both = panelFor (selectionOf ({ eq, other }));
    EXPECT_FALSE (hasRow (both, "Equaliser"));
    EXPECT_TRUE (hasRow (both, "Save As Preset"));
}

TEST_F (EqualiserPanelTest, BandRowsAreLimitedAndReset)
{
    auto* other = insert<EqualiserFilter> (1, "4bandEq");
    const auto s = selectionOf ({ eq, other });

    struct Case { const char* id; double value; int band, kind; float stored; };
    const Case cases[] =
    {
        { "High Frequency", 25000.0, 3, 0, 20000.0f },
        { "Low Gain",       -30.0,   0, 1, -20.0f },
        { "Mid Q 1",        0.0,     1, 2, 0.1f },
        { "Mid Frequency 2", 1234.0, 2, 0, 1234.0f },
        { "Mid Gain 2",     7.5,     2, 1, 7.5f },
    };

    newTransaction();

    for (const auto& c : cases)
    {
        set (s, c.id, c.value);
        EXPECT_FLOAT_EQ (eq->bandParameters[c.band][c.kind]->getCurrentValue(), c.stored) << c.id;
        EXPECT_FLOAT_EQ (other->bandParameters[c.band][c.kind]->getCurrentValue(), c.stored) << c.id;
        EXPECT_DOUBLE_EQ ((double) get (s, c.id), (double) c.stored) << c.id;
    }

    set (s, "Phase Invert", true);
    EXPECT_TRUE (other->phaseInvert.get());
    undo();
    EXPECT_FLOAT_EQ (eq->hiFreq.get(), 17000.0f);
    EXPECT_FALSE (other->phaseInvert.get());

    setBand (1, 900.0f, 9.0f, 2.0f);
    set (s, "Reset");
    EXPECT_DOUBLE_EQ ((double) get (s, "Low Frequency"), 80.0);
    EXPECT_DOUBLE_EQ ((double) get (s, "Mid Gain 1"), 0.0);
    EXPECT_DOUBLE_EQ ((double) get (s, "Mid Q 1"), 0.5);
}

TEST_F (EqualiserPanelTest, DrawnCurveFollowsTheEqualisersResponse)
{
    setBand (1, 1000.0f, 12.0f, 1.0f);
    setBand (3, 8000.0f, -9.0f, 0.7f);
    auto editor = makeEditor();
    const int h = editor->getHeight(), gw = editor->getGraphWidth();
    const float ppd = h * 0.025f;
    ASSERT_EQ (gw, 490);

    // The same editor drawn flat: the two pictures differ exactly between the curve and the
    // 0 dB line, so the first differing row of a column is where the curve is drawn.
    const auto shaped = paintOwnPart (*editor);
    const auto savedGains = std::array<float, 2> { eq->midGain1.get(), eq->hiGain.get() };
    eq->bandParameters[1][1]->setParameter (0.0f, false);
    eq->bandParameters[3][1]->setParameter (0.0f, false);
    const auto flat = paintOwnPart (*editor);
    eq->bandParameters[1][1]->setParameter (savedGains[0], false);
    eq->bandParameters[3][1]->setParameter (savedGains[1], false);

    int probed = 0;

    // Columns on the curve's sampling grid (4, 7, 10, ...), away from the frequency lines.
    for (int x = 10; x < gw - 10; x += 30)
    {
        const float f = (float) expectedFrequency (x, gw);
        const float dB = eq->getDBGainAtFrequency (f);

        if (std::abs (dB) < 1.0f)
            continue;

        const float expectedY = juce::jlimit (2.0f, (float) (h - 2), h / 2 - dB * ppd);
        int firstDifferent = -1, lastDifferent = -1;

        for (int y = 0; y < h; ++y)
            if (shaped.getPixelAt (x, y) != flat.getPixelAt (x, y))
            {
                if (firstDifferent < 0)
                    firstDifferent = y;

                lastDifferent = y;
            }

        ASSERT_GE (firstDifferent, 0) << "no curve at x " << x << " (" << f << " Hz, " << dB << " dB)";
        const float edge = dB > 0 ? (float) firstDifferent : (float) lastDifferent + 1.0f;
        EXPECT_NEAR (edge, expectedY, 2.0f) << "x " << x << ", " << f << " Hz, " << dB << " dB";
        ++probed;
    }

    EXPECT_GE (probed, 8);
}

TEST_F (EqualiserPanelTest, PointsSitOnTheirBandsAndADragMovesTheBand)
{
    setBand (1, 1000.0f, 6.0f, 0.5f);
    auto editor = makeEditor();
    const int h = editor->getHeight(), gw = editor->getGraphWidth();
    const float ppd = h * 0.025f;

    auto* point = editor->getPoint (1);
    ASSERT_NE (point, nullptr);
    EXPECT_NEAR (point->getBounds().getCentreX(), expectedX (1000.0, gw), 1.5);
    EXPECT_NEAR (point->getBounds().getCentreY(), h / 2 - 6.0 * ppd, 1.5);

    // A press on the centre, dragged 50 pixels right and 25 up.
    const juce::Point<float> centre (22.0f, 22.0f);
    point->mouseMove (mouseAt (*point, centre, centre, false));
    point->mouseDown (mouseAt (*point, centre, centre, false));
    const int startX = point->getX() + 22, startY = point->getY() + 22;
    newTransaction();
    point->mouseDrag (mouseAt (*point, centre + juce::Point<float> (50.0f, -25.0f), centre, true));

    EXPECT_NEAR (eq->midFreq1.get(), expectedFrequency (startX + 50, gw), 1.0);
    EXPECT_NEAR (eq->midGain1.get(), (h / 2 - (startY - 25)) / ppd, 1.0e-3);

    // The point follows its band.
    EXPECT_NEAR (point->getBounds().getCentreY(), h / 2 - eq->midGain1.get() * ppd, 1.5);

    undo();
    EXPECT_FLOAT_EQ (eq->midFreq1.get(), 1000.0f);
    EXPECT_FLOAT_EQ (eq->midGain1.get(), 6.0f);

    // Far above the editor the gain snaps to 0 dB; left of the curve the frequency is 20 Hz.
    editor->refresh();
    point->mouseMove (mouseAt (*point, centre, centre, false));
    point->mouseDown (mouseAt (*point, centre, centre, false));
    point->mouseDrag (mouseAt (*point, { -2000.0f, -400.0f }, centre, true));
    EXPECT_FLOAT_EQ (eq->midGain1.get(), 0.0f);
    EXPECT_FLOAT_EQ (eq->midFreq1.get(), 20.0f);
}

TEST_F (EqualiserPanelTest, CirclingAPointSetsItsQWithoutWrapping)
{
    struct Case { float dx, dy, currentQ, q; };
    const Case cases[] =
    {
        { 0.0f, -20.0f, 1.0f, 0.1f },               // 12 o'clock
        { 20.0f, 0.0f,  1.0f, 1.075f },             // 3 o'clock
        { 0.0f, 20.0f,  1.0f, 2.05f },              // 6 o'clock
        { -20.0f, 0.0f, 1.0f, 3.025f },             // 9 o'clock
        { 1.0f, -20.0f, 3.8f, 4.0f },               // just past 12 o'clock with a high Q: no wrap
        { -1.0f, -20.0f, 0.3f, 0.1f },              // just before it with a low Q: no jump
        { 3.0f, 3.0f,   1.0f, 0.0f },               // inside the dead zone
    };

    for (const auto& c : cases)
        EXPECT_NEAR (EqPoint::getQForOffset (c.dx, c.dy, c.currentQ), c.q, 0.02f) << c.dx << ", " << c.dy;

    // Through the point: a press away from the centre sets Q even across the centre.
    auto editor = makeEditor();
    auto* point = editor->getPoint (2);
    const juce::Point<float> ring (22.0f, 4.0f);
    point->mouseMove (mouseAt (*point, ring, ring, false));
    point->mouseDown (mouseAt (*point, ring, ring, false));
    point->mouseDrag (mouseAt (*point, { 22.0f, 42.0f }, ring, true));
    EXPECT_NEAR (eq->midQ2.get(), 2.05f, 0.02f);
}

TEST_F (EqualiserPanelTest, InfoTextAndTheGridLabels)
{
    setBand (1, 3000.0f, 0.0f, 0.5f);
    auto editor = makeEditor();
    EXPECT_EQ (editor->getPoint (1)->getInfoText(), "Mid Band\nFrequency = 3000Hz\nGain = 0.00dB\nq = 0.50");
    EXPECT_TRUE (editor->getPoint (2)->getInfoText().startsWith ("Mid Band\n"));
    EXPECT_TRUE (editor->getPoint (0)->getInfoText().startsWith ("Low Shelf\n"));
    EXPECT_TRUE (editor->getPoint (3)->getInfoText().startsWith ("High Shelf\n"));

    // The labels are drawn right of the curve: that strip is not empty.
    const auto im = paintOwnPart (*editor);
    int inked = 0;

    for (int y = 0; y < editor->getHeight(); ++y)
        for (int x = editor->getGraphWidth() + 8; x < editor->getGraphWidth() + 50; ++x)
            inked += im.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    EXPECT_GT (inked, 50);
}
