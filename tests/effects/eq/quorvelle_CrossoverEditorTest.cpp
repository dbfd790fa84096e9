// The crossover's editor headless: its six output meters in a 2 x 3 block, the slope
// boxes and the band menu's slopes, band switches that disable, the selected band's
// output in the post analyser, clicks that add nothing, and painting in both schemes.

#include "quorvelle_EqualiserBandEditorTest.h"
#include <quorvelle_effects/lookandfeel/quorvelle_PluginLookAndFeel.h>

using namespace quorvelle;
using namespace quorvelle_test;

namespace
{
    class CrossoverEditorTest  : public BandEditorTest
    {
    protected:
        void TearDown() override
        {
            editor.reset();
            BandEditorTest::TearDown();
        }

        CrossoverAudioProcessorEditor& open()
        {
            editor.reset (dynamic_cast<CrossoverAudioProcessorEditor*> (crossover.createEditor()));
            return *editor;
        }

        CrossoverMultipleFilterEditor& graph()      { return editor->getFilterEditor(); }

        juce::ComboBox* slopeBox (int b)            { return editor->bandPopups[b]->slopeBox; }

        CrossoverAudioProcessor crossover;
        std::unique_ptr<CrossoverAudioProcessorEditor> editor;
    };
}

TEST_F (CrossoverEditorTest, SixOutputMetersStandInTwoColumnsOfThreeRowsWithTheirMarks)
{
    auto& e = open();
    ASSERT_EQ (e.getWidth(), 1000);
    ASSERT_EQ (e.getHeight(), 600);
    ASSERT_EQ (e.outputMeters.size(), 6);

    // 564 px under the title bar: rows of 182 px from y 46, the right column at x 983.
    const int rows[] = { 46, 228, 410 };

    for (int band = 0; band < 3; ++band)
    {
        EXPECT_EQ (e.outputMeters[2 * band + 1]->getBounds(), juce::Rectangle<int> (983, rows[band], 10, 178)) << band;
        EXPECT_EQ (e.outputMeters[2 * band]->getBounds(), juce::Rectangle<int> (969, rows[band], 10, 178)) << band;
    }

    ASSERT_EQ (e.gainMarks.size(), 4);

    for (int m = 1; m < 4; ++m)
    {
        EXPECT_EQ (e.gainMarks[m]->getBounds(), juce::Rectangle<int> (942, 36, 25, 564)) << m;
        EXPECT_EQ (e.gainMarks[m]->levels, juce::Array<float> ({ -10.0f, -30.0f, -50.0f }));
    }

    EXPECT_EQ (e.scopes->getBounds(), e.filterEditor->getBounds()) << "the spectra take the whole graph";
}

TEST_F (CrossoverEditorTest, TheSlopeBoxesFollowAndSetTheSlope)
{
    // A slope of 3 (odd) shows the first item and is set to 2 by the box's change message.
    set (crossover, 5, 3.0f);
    auto& e = open();
    ASSERT_TRUE (pumpUntil ([&] { return get (crossover, 5) == 2.0f; }));
    EXPECT_EQ (slopeBox (0)->getSelectedItemIndex(), 0);
    EXPECT_EQ (slopeBox (0)->getItemText (2), "36dB/Octave");

    struct Case { float slope; int item; };

    for (auto c : { Case { 6.0f, 2 }, Case { 5.0f, 1 }, Case { 10.0f, 4 } })
    {
        set (crossover, 11, c.slope);
        ASSERT_TRUE (pumpUntil ([&] { return slopeBox (1)->getSelectedItemIndex() == c.item; })) << c.slope;
    }

    // Choosing the fifth item writes slope 10, the third 6.
    for (auto [item, slope] : { std::pair<int, float> { 4, 10.0f }, { 2, 6.0f } })
    {
        slopeBox (2)->setSelectedItemIndex (item, juce::sendNotificationSync);
        EXPECT_EQ (get (crossover, 17), slope);
    }

    // The panel has no shape control, and its label reads Slope.
    EXPECT_TRUE (e.getSectionComponents (4).isEmpty());
    EXPECT_EQ (e.getLabelFor (slopeBox (0))->getText(), "Slope");
}

TEST_F (CrossoverEditorTest, TheBandMenuTicksAndSetsTheSlope)
{
    open();
    set (crossover, 5, 6.0f);
    ASSERT_TRUE (pumpUntil ([&] { return graph().handles[0]->slope.get() == 6.0f; }));

    auto menu = graph().createBandMenu (0);
    juce::Array<int> ticked;
    juce::StringArray texts;

    for (juce::PopupMenu::MenuItemIterator i (menu, true); i.next();)
    {
        texts.add (i.getItem().text);

        if (i.getItem().isTicked)
            ticked.add (i.getItem().itemID);
    }

    EXPECT_EQ (ticked, juce::Array<int> ({ CrossoverMultipleFilterEditor::firstSlopeItem + 2 }));
    EXPECT_TRUE (texts.contains ("Disable") && texts.contains ("Remove") && texts.contains ("60dB/Octave"));

    struct Case { int result; int parameter; float expected; };

    for (auto c : { Case { 16, 5, 10.0f }, Case { 12, 5, 2.0f }, Case { 14, 5, 6.0f }, Case { CrossoverMultipleFilterEditor::disableItem, 0, 2.0f },
                    Case { CrossoverMultipleFilterEditor::enableItem, 0, 1.0f }, Case { CrossoverMultipleFilterEditor::removeItem, 0, 0.0f } })
    {
        graph().bandMenuFinished (0, c.result);
        EXPECT_EQ (get (crossover, c.parameter), c.expected) << c.result;
    }
}

TEST_F (CrossoverEditorTest, BandSwitchesDisableAndEnable)
{
    auto& e = open();
    auto* button = e.bandButtons[1];

    struct Case { float before, after; int selected; };

    for (auto c : { Case { 1.0f, 2.0f, -1 }, Case { 2.0f, 1.0f, 1 }, Case { 0.0f, 2.0f, -1 } })
    {
        set (crossover, 6, c.before);
        e.selectedBandValue = 0;
        button->mouseDown (mouseAt (*button, { 13.0f, 13.0f }, { 13.0f, 13.0f }));
        EXPECT_EQ (get (crossover, 6), c.after) << c.before;
        EXPECT_TRUE (e.selectedBandValue.getValue() == juce::var (c.selected)) << c.before;
    }
}

TEST_F (CrossoverEditorTest, SelectingABandPointsThePostAnalyserAtItsOutput)
{
    auto& e = open();
    crossover.analysedBand = 0;
    paint (e);

    // A press on band 3's handle selects it, and its panel shows.
    const auto at = graph().getHandlePosition (*graph().handles[2]);
    click (graph(), at);
    ASSERT_TRUE (pumpUntil ([&] { return crossover.analysedBand.load() == 2 && e.bandPopups[2]->isVisible(); }));

    // Closing the panel with its cross keeps band 3 analysed.
    e.bandPopups[2]->mouseDown (mouseAt (*e.bandPopups[2], { 6.0f, 6.0f }, { 6.0f, 6.0f }));
    ASSERT_TRUE (pumpUntil ([&] { return ! e.bandPopups[2]->isVisible(); }));
    EXPECT_EQ (crossover.analysedBand.load(), 2);

    // A double click only selects; a click on the empty graph adds nothing and the
    // press is not the editor's to take.
    click (graph(), graph().getHandlePosition (*graph().handles[0]), juce::ModifierKeys::leftButtonModifier, 2);
    ASSERT_TRUE (pumpUntil ([&] { return crossover.analysedBand.load() == 0; }));
    EXPECT_EQ (get (crossover, 0), 1.0f);

    const juce::Point<float> empty (40.0f, 30.0f);
    EXPECT_FALSE (graph().hitTest ((int) empty.x, (int) empty.y));
    set (crossover, 12, 0.0f);
    click (graph(), empty);
    EXPECT_EQ (get (crossover, 12), 0.0f);
    EXPECT_EQ (graph().overall, nullptr);
}

TEST_F (CrossoverEditorTest, ItPaintsItsBandPassCurvesInBothSchemes)
{
    for (int scheme : { 0, 1 })
    {
        crossover.setColourScheme (scheme);
        auto& e = open();
        ASSERT_TRUE (pumpUntil ([&] { return &e.getLookAndFeel() == &PluginLookAndFeelInstances::getInstance()->getScheme (scheme); }));

        set (crossover, 6, 2.0f);
        ASSERT_TRUE (pumpUntil ([&] { return ! e.getFilterEditor().handles[1]->graph.curve.highlighted; }));
        const auto image = paint (e);
        saveScreenshot (image, juce::String ("crossover ") + (scheme == 0 ? "dark" : "light"));

        auto& g = e.getFilterEditor();

        for (int b = 0; b < 3; ++b)
            EXPECT_TRUE (g.handles[b]->graph.curve.fillFromBottom) << b;

        // Band 1's curve at its centre (1 kHz, band-pass of Q 1): the band's colour at 0 dB.
        const auto area = g.getBounds();
        const auto colour = getBandColour (0, 3);
        const int column = area.getX() + juce::roundToInt (xForFrequency (200.0f, (float) area.getWidth())) + 12;
        const int row = rowNearest (image, column, { area.getY(), area.getBottom() }, colour);
        const float level = g.getLevelForY (g.handles[0]->graph.curve.getYForX ((float) (column - area.getX())));
        EXPECT_NEAR ((float) row, (float) area.getY() + yForDecibels (level, (float) area.getHeight()), 2.0f) << scheme;
        EXPECT_GT (level, -3.0f);

        e.setVisible (false);
        editor.reset();
        crossover.setColourScheme (0);
    }
}
