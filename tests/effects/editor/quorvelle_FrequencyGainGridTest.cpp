// The frequency and gain scale: which lines and labels it lays out, the 7-pixel rule in a
// narrow grid, its gain steps, and that a list given twice lays it out once.

#include "../quorvelle_EffectTestHelpers.h"
#include <quorvelle_effects/editor/quorvelle_FrequencyGainGrid.h>

using namespace quorvelle;

namespace
{
    juce::String textOf (juce::GlyphArrangement glyphs)
    {
        juce::String s;

        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            s << juce::String::charToString (glyphs.getGlyph (i).getCharacter());

        return s.removeCharacters (" ");
    }
}

TEST (FrequencyGainGridTest, TheDefaultsGiveTheirLinesAndLabels)
{
    FrequencyGainGrid grid;
    grid.setSize (800, 200);

    // 20 and 20000 Hz never get a line; the last drawn label says Hz.
    EXPECT_EQ (grid.frequencyLines.getNumRectangles(), 8);
    EXPECT_EQ (textOf (grid.frequencyLabels), "501002005001k2k5k10kHz");

    // -58 dB .. +3.5 dB: 12 dB steps.
    EXPECT_EQ (grid.gainLines.getNumRectangles(), 5);
    EXPECT_EQ (textOf (grid.gainLabels), "0dB-12dB-24dB-36dB-48dB");

    // Less than 6 dB of range: 1 dB steps (0 .. +3 dB).
    grid.setGainRange (1.0f, 1.5f);
    grid.updateLayout();
    EXPECT_EQ (grid.gainLines.getNumRectangles(), 4);

    // No frequency labels while the gain labels stay, and the other way round.
    struct Case { int gainLabels, frequencyLabels; bool gainText, frequencyText; };

    for (auto c : { Case { 0, FrequencyGainGrid::noLabels, true, false }, Case { FrequencyGainGrid::noLabels, 3, false, true } })
    {
        grid.setLabelPositions (c.gainLabels, c.frequencyLabels);
        grid.updateLayout();
        EXPECT_EQ (grid.gainLabels.getNumGlyphs() > 0, c.gainText);
        EXPECT_EQ (grid.frequencyLabels.getNumGlyphs() > 0, c.frequencyText);
    }
}

TEST (FrequencyGainGridTest, ANarrowGridSkipsLinesCloserThanSevenPixels)
{
    FrequencyGainGrid grid;
    grid.setFrequencies ({ 20, 30, 40, 50, 60, 70, 80, 90, 100, 200, 300, 400, 500, 1000, 20000 });
    grid.setSize (120, 100);

    const auto& lines = grid.frequencyLines;
    ASSERT_GT (lines.getNumRectangles(), 2);
    EXPECT_LT (lines.getNumRectangles(), 13);

    for (int i = 1; i < lines.getNumRectangles(); ++i)
        EXPECT_GE (lines.getRectangle (i).getX() - lines.getRectangle (i - 1).getX(), 7.0f) << i;
}

TEST (FrequencyGainGridTest, TheSameListTwiceLaysTheGridOutOnce)
{
    FrequencyGainGrid grid;
    grid.setSize (400, 100);
    juce::Image image (juce::Image::ARGB, 400, 100, true);
    const juce::Array<float> list { 20, 100, 1000, 20000 };

    const int before = grid.numLayouts;

    for (int i = 0; i < 2; ++i)
    {
        grid.setFrequencies (list);
        juce::Graphics g (image);
        grid.paintEntireComponent (g, false);
    }

    EXPECT_EQ (grid.numLayouts, before + 1);
    EXPECT_EQ (grid.frequencyLines.getNumRectangles(), 2);
}
