// How a standard button's caption comes out where it is drawn: on how many lines, and
// whether the framework had to cut it short.
#pragma once

#include <ui/widgets/StandardButton.h>

#include <set>

namespace quorvelle_app_test
{
    struct CaptionLayout
    {
        int lines = 0;
        bool cut = false;
        float fontHeight = 0.0f;
    };

    /** Lays the caption out as the button draws it (its caption font and area, at most two
        lines) and reads the result back from the glyphs; the font's height goes to the
        layout too.
    */
    inline CaptionLayout layOutCaption (const StandardButton& button)
    {
        const auto area = button.getCaptionArea();
        const auto caption = button.getCaption();
        juce::GlyphArrangement glyphs;
        const auto font = button.getCaptionFont();
        glyphs.addFittedText (font, caption, (float) area.getX(), (float) area.getY(),
                              (float) area.getWidth(), (float) area.getHeight(), button.getCaptionJustification(), 2);

        std::set<int> baselines;
        juce::String shown;

        for (auto& glyph : glyphs)
        {
            if (glyph.isWhitespace())
                continue;

            baselines.insert (juce::roundToInt (glyph.getBaselineY()));
            shown << glyph.getCharacter();
        }

        CaptionLayout layout;
        layout.lines = (int) baselines.size();
        layout.cut = shown != caption.removeCharacters (" ");
        layout.fontHeight = font.getHeight();
        return layout;
    }
}
