// The compressor panel against a real compressor: its rows, typed values read by the
// parameters, the side-chain rows, the transfer curve drawn at known input levels and
// its two handles dragged to new thresholds and ratios.

#include "quorvelle_PluginPanelTestSupport.h"

#include <ui/propertypanels/plugins/CompressorFilterPanel.h>

#include <quorvelle_engine/plugins/internal/effects/quorvelle_CompressorFilter.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    using CompressorComp = CompressorFilterSelectableClass::CompressorComp;

    // Takes the current position and the point of the press separately, since a drag is judged
    // against where it began. The last argument marks the event as dragged when the two differ, so
    // a press passes the same point twice.
    juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, juce::Point<float> down)
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), p, {}, 1.0f, 0, 0, 0, 0, &c, &c,
                 juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), 1, p != down };
    }

    /** The output level of an input level for a threshold and ratio, written out here. */
    double transfer (double in, double threshold, double ratio)
    {
        // The ratio is the slope above the threshold: 1 leaves the level alone and 0 holds it
        // flat. For threshold 0.4 and ratio 0.25, an input of 0.75 gives 0.4 + 0.35 x 0.25 =
        // 0.4875.
        return in <= threshold ? in : threshold + (in - threshold) * ratio;
    }

    // Every test starts with one compressor on track 0, with the parameter values it has when
    // inserted.
    class CompressorPanelTest  : public PluginPanelTest
    {
    protected:
        // The base class is set up before the plug-in is inserted. A fatal failure in SetUp keeps
        // GoogleTest from running the test body, so the tests use comp without checking it for
        // null.
        void SetUp() override
        {
            PluginPanelTest::SetUp();
            comp = insert<CompressorFilter> (0, "compressor");
            ASSERT_NE (comp, nullptr);
        }

        CompressorFilter* comp = nullptr;
    };
}

TEST_F (CompressorPanelTest, RowsForOneTwoOrMixedSelections)
{
    auto set = panelFor (selectionOf ({ comp }));
    const auto rows = describeRows (set);

    for (const char* r : { "Threshold@0,0,14", "Ratio@0,1,14", "Attack@0,2,14", "Release@0,3,14", "Output@0,4,14",
                           "Use Sidechain Trigger@0,6,7", "Sidechain Gain@0,7,14", "Compressor@15,0,8" })
        EXPECT_TRUE (rows.contains (r)) << r << " in " << rows.joinIntoString (" ");

    // The source row depends on the side-chain trigger, which is off in a new compressor.
    EXPECT_FALSE (hasRow (set, "Sidechain Source"));

    auto* other = insert<CompressorFilter> (1, "compressor");
    auto* delay = insert (1, "delay");
    // The "Compressor" row belongs to a single plug-in, so a second compressor removes it while
    // the value rows stay. Adding a delay instead removes the value rows too.
    EXPECT_FALSE (hasRow (panelFor (selectionOf ({ comp, other })), "Compressor"));
    EXPECT_TRUE (hasRow (panelFor (selectionOf ({ comp, other })), "Threshold"));
    EXPECT_FALSE (hasRow (panelFor (selectionOf ({ comp, delay })), "Threshold"));
}

TEST_F (CompressorPanelTest, ValuesAreReadByTheParametersAndLimited)
{
    const auto s = selectionOf ({ comp });
    // Read before the transaction opens, as these are the values the one undo at the end has to
    // bring back.
    const float attackBefore = comp->attack.get(), outputBefore = comp->outputDb.get();
    newTransaction();

    // Typed thresholds are held between 0.01 and 1: 5.0 becomes 1 and 0.0 becomes 0.01.
    set (s, "Threshold", 5.0);
    EXPECT_FLOAT_EQ (comp->threshold.get(), 1.0f);
    set (s, "Threshold", 0.0);
    EXPECT_FLOAT_EQ (comp->threshold.get(), 0.01f);

    // Pointers to members let one loop reach a different parameter of the same compressor for each
    // row.
    struct Case { const char* id; AutomatableParameter::Ptr CompressorFilter::* parameter; float value; };
    const Case cases[] =
    {
        { "Attack",  &CompressorFilter::attackParameter,     50.0f },
        { "Release", &CompressorFilter::releaseParameter,    120.0f },
        { "Output",  &CompressorFilter::outputGainParameter, 6.0f },
        { "Sidechain Gain", &CompressorFilter::sidechainGainParameter, -12.0f },
    };

    for (const auto& c : cases)
    {
        auto& p = *(comp->*c.parameter);
        // The parameter writes the text that it then has to read back, so the test doesn't depend
        // on the units. The text may be rounded, hence the tolerance of 0.05, and hence the shown
        // text is compared with the current value and not with c.value.
        const auto text = p.valueToString (c.value);
        set (s, c.id, text);
        EXPECT_NEAR (p.getCurrentValue(), c.value, 0.05f) << c.id << " from " << text;
        EXPECT_EQ (shownText (get (s, c.id)), p.valueToString (p.getCurrentValue()));
    }

    // The loop opens no transactions of its own, so this single undo covers the attack and output
    // writes together.
    undo();
    EXPECT_FLOAT_EQ (comp->attack.get(), attackBefore);
    EXPECT_FLOAT_EQ (comp->outputDb.get(), outputBefore);
}

TEST_F (CompressorPanelTest, TurningTheSidechainTriggerOffClearsItsSource)
{
    auto s = selectionOf ({ comp });
    set (s, "Use Sidechain Trigger", true);
    EXPECT_TRUE (comp->sidechainTrigger.get());
    // The panel is built again here, after the write, because the trigger decides which rows it
    // has.
    EXPECT_TRUE (hasRow (panelFor (s), "Sidechain Source"));

    const auto names = comp->getSidechainSourceNames (false);
    ASSERT_FALSE (names.isEmpty());
    // The compressor sits on track 0, and the first name offered stands for tracks[1].
    set (s, "Sidechain Source", names[0]);
    EXPECT_EQ (get (s, "Sidechain Source").toString(), tracks[1]->getName());

    set (s, "Use Sidechain Trigger", false);
    EXPECT_EQ (comp->sidechainSourceID.get(), ProjectItemID());
    EXPECT_EQ (get (s, "Sidechain Source").toString(), "<none>");
}

TEST_F (CompressorPanelTest, CurveIsDrawnAtTheTransferOfKnownLevels)
{
    comp->thresholdParameter->setParameter (0.4f, false);
    comp->ratioParameter->setParameter (0.25f, false);
    CompressorComp c (*comp, selectionOf ({ comp }));
    // A size of 212 x 112 leaves a 200 x 100 plot inside a margin of 6 pixels. Input runs along x
    // = 6 + 200 x in, and output upwards along y = 106 - 100 x out.
    c.setBounds (0, 0, 212, 112);
    const auto shaped = paintOwnPart (c);

    // Against the same display with the curve flat on the floor (threshold 0.01, ratio 0).
    comp->thresholdParameter->setParameter (0.01f, false);
    // With these values the output stays at or below 0.01, within one pixel of the plot's bottom
    // edge. Whatever differs between the two pictures higher up is the curve.
    comp->ratioParameter->setParameter (0.0f, false);
    c.refresh();
    const auto floor = paintOwnPart (c);

    for (const double in : { 0.2, 0.35, 0.5, 0.75, 0.9 })
    {
        const int x = juce::roundToInt (6.0 + in * 200.0);
        // The input is worked out again from the whole pixel column, so rounding x adds no error.
        // For 0.5: x = 106, output 0.4 + 0.1 x 0.25 = 0.425, y = 106 - 42.5 = 63.5.
        const double expectedY = (112 - 6) - 100.0 * transfer ((x - 6.0) / 200.0, 0.4, 0.25);
        int first = -1;

        // Scans the column from the top, so the first difference is the upper edge of the drawn
        // line. If the column is the same in both pictures, first stays -1 and the comparison
        // fails.
        for (int y = 0; y < 112 && first < 0; ++y)
            if (shaped.getPixelAt (x, y) != floor.getPixelAt (x, y))
                first = y;

        EXPECT_NEAR (first, expectedY, 1.5) << "input " << in;
    }
}

TEST_F (CompressorPanelTest, HandlesSetThresholdAndRatio)
{
    comp->thresholdParameter->setParameter (0.5f, false);
    comp->ratioParameter->setParameter (0.5f, false);
    CompressorComp c (*comp, selectionOf ({ comp }));
    c.setBounds (0, 0, 212, 112);
    c.refresh();

    // Knee at (106, 56); a drag to the very top gives 1, to the bottom 0.01.
    EXPECT_EQ (c.getKnee(), juce::Point<float> (106.0f, 56.0f));
    // The press on the knee picks the handle that the following drags move.
    c.mouseDown (mouseAt (c, c.getKnee(), c.getKnee()));
    // At y = 0 the height would be (106 - 0) / 100 = 1.06, limited to 1. At y = 112 it would be
    // -0.06, limited to 0.01.
    c.mouseDrag (mouseAt (c, { 106.0f, 0.0f }, c.getKnee()));
    EXPECT_FLOAT_EQ (comp->threshold.get(), 1.0f);
    c.mouseDrag (mouseAt (c, { 106.0f, 112.0f }, c.getKnee()));
    EXPECT_FLOAT_EQ (comp->threshold.get(), 0.01f);
    // Brings the threshold back to 0.5, which the positions in the second half are worked out
    // from.
    c.mouseDrag (mouseAt (c, { 106.0f, 56.0f }, c.getKnee()));
    EXPECT_FLOAT_EQ (comp->threshold.get(), 0.5f);

    // The end at (206, 31): down to the knee's height gives the least ratio, up onto the
    // 1:1 line the most the parameter takes.
    c.refresh();
    // Copied once and used as the press point of all three drags below, although each drag changes
    // the ratio and so moves the end. At full input the output is 0.5 + 0.5 x 0.5 = 0.75, hence y
    // = 31.
    const auto endPoint = c.getEnd();
    EXPECT_NEAR (endPoint.y, 106.0f - 100.0f * 0.75f, 1.0e-4);
    c.mouseDown (mouseAt (c, endPoint, endPoint));
    // 40 pixels down is y = 71, below the knee at 56. The slope would be negative, so the ratio
    // stops at 0.05.
    c.mouseDrag (mouseAt (c, endPoint + juce::Point<float> (0.0f, 40.0f), endPoint));
    EXPECT_FLOAT_EQ (comp->ratio.get(), 0.05f);
    // 40 pixels up is y = -9, a slope of 1.3, which the end of the parameter's range cuts off.
    c.mouseDrag (mouseAt (c, endPoint + juce::Point<float> (0.0f, -40.0f), endPoint));
    EXPECT_FLOAT_EQ (comp->ratio.get(), comp->ratioParameter->getValueRange().getEnd());
    // Half-way between: the slope of the line from the knee to the new end.
    c.mouseDrag (mouseAt (c, endPoint + juce::Point<float> (0.0f, 10.0f), endPoint));
    // The factor 200 / -100 brings heights to the scale of widths and turns them upwards. With y =
    // 41: (41 - 56) x -2 = 30, over a width of 100, gives a ratio of 0.3.
    EXPECT_NEAR (comp->ratio.get(), ((endPoint.y + 10.0f - 56.0f) * 200.0f / -100.0f) / (206.0f - 106.0f), 1.0e-5);
}
