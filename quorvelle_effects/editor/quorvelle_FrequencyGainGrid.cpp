// Lay-out and painting of the frequency and gain scale.
#include "quorvelle_FrequencyGainGrid.h"

namespace quorvelle
{

namespace
{
    // The floor of -100 dB gives a gain of 0 or less a finite value where the logarithm has none.
    float toDecibels (float gain)   { return gain <= 0.0f ? -100.0f : juce::jmax (-100.0f, 20.0f * std::log10 (gain)); }

    /** At most six significant digits, no trailing zeros. */
    juce::String generalNumber (double v)
    {
        // Decimals are six less the digits before the point: 12.5 has two, so it is written with
        // four and then trimmed back to 12.5. The lower limit of 1 keeps the logarithm finite at
        // 0.
        auto s = juce::String (v, 6 - juce::jlimit (0, 6, (int) std::floor (std::log10 (juce::jmax (1.0, std::abs (v)))) + 1));

        // Zeros are trimmed only after a decimal point, otherwise 100000 would shrink to 1.
        if (s.containsChar ('.'))
            s = s.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

        return s;
    }
}

FrequencyGainGrid::FrequencyGainGrid()
{
    setInterceptsMouseClicks (false, false);
    setColour (backgroundColourId, juce::Colours::transparentBlack);
}

void FrequencyGainGrid::setFrequencies (const juce::Array<float>& list)
{
    if (list == frequencies)
        return;

    frequencies = list;
    invalidateLayout();
}

void FrequencyGainGrid::setGainRange (float lo, float hi)          { minGain = lo; maxGain = hi; invalidateLayout(); }
void FrequencyGainGrid::setLineThickness (float t)                 { lineThickness = t; invalidateLayout(); }
void FrequencyGainGrid::setShowLines (bool s)                      { showLines = s; invalidateLayout(); }
void FrequencyGainGrid::setLabelPositions (int g, int f)           { gainLabelPosition = g; frequencyLabelPosition = f; invalidateLayout(); }

void FrequencyGainGrid::setBorder (float top, float left, float bottom, float right)
{
    borderTop = top;
    borderLeft = left;
    borderBottom = bottom;
    borderRight = right;
    invalidateLayout();
}

// Only marks the layout as stale. The work waits for the next paint, so several setters in a row
// cost one layout.
void FrequencyGainGrid::invalidateLayout()
{
    needsLayout = true;
    repaint();
}

void FrequencyGainGrid::resized()
{
    needsLayout = true;
    updateLayout();
}

// An opaque component must cover its whole area, which drawGrid() does only when the background
// has full alpha.
void FrequencyGainGrid::colourChanged()
{
    setOpaque (findColour (backgroundColourId).isOpaque());
}

void FrequencyGainGrid::paint (juce::Graphics& g)
{
    updateLayout();
    drawGrid (g, frequencyLines, gainLines);
}

void FrequencyGainGrid::drawGrid (juce::Graphics& g, const juce::RectangleList<float>& fLines, const juce::RectangleList<float>& gLines)
{
    const auto background = findColour (backgroundColourId);

    if (background.getAlpha() != 0)
        g.fillAll (background);

    const auto line = findColour (lineColourId);

    if (line.getAlpha() != 0)
    {
        g.setColour (line);
        g.fillRectList (fLines);
        g.fillRectList (gLines);
    }

    const auto text = findColour (textColourId);

    if (text.getAlpha() != 0)
    {
        g.setColour (text);
        frequencyLabels.draw (g);
        gainLabels.draw (g);
    }
}

void FrequencyGainGrid::updateLayout()
{
    if (! needsLayout)
        return;

    needsLayout = false;
    ++numLayouts;

    const float W = (float) getWidth(), H = (float) getHeight(), t = lineThickness;
    const auto& f = labelFont;
    const float minDb = toDecibels (minGain), maxDb = juce::jmax (toDecibels (maxGain), minDb);
    // The height of unity gain as a fraction from the bottom: for -24 to 12 dB it is 24 / 36,
    // about 0.67. It sets the baseline that puts frequency labels just under that line when they
    // go neither at the top nor at the bottom.
    const float z = gainInDecibels ? (minDb == maxDb ? 0.0f : minDb / (minDb - maxDb))
                                   : (1.0f - minGain) / (maxGain - minGain);
    const juce::Rectangle<float> inside (borderLeft, borderTop, W - borderLeft - borderRight, H - borderTop - borderBottom);

    juce::RectangleList<float> fl, gl;
    juce::GlyphArrangement flabels, glabels;

    const float baseline = frequencyLabelPosition == labelsBottom ? H - 0.5f * f.getHeight()
                         : frequencyLabelPosition == labelsTop ? f.getHeight()
                         : H - z * H + f.getHeight();
    // Keeps frequency labels out of the left edge, where gain labels can stand.
    const float minLabelX = 1.5f * f.getStringWidthFloat ("0dB");
    float lastX = 0.0f, lastLabelEnd = 0.0f;

    // The first and last entries get neither line nor label, so a list of two or fewer draws no
    // frequencies.
    for (int i = 1; i < frequencies.size() - 1; ++i)
    {
        const float freq = frequencies[i];

        if (freq < minFrequency || freq >= maxFrequency)
            continue;

        // On the logarithmic scale from 20 to 20000, a frequency of 200 sits at one third of the
        // width.
        const float p = logFrequency ? (std::log10 (freq) - std::log10 (minFrequency)) / (std::log10 (maxFrequency) - std::log10 (minFrequency))
                                     : (freq - minFrequency) / (maxFrequency - minFrequency);
        const float x = p * W - t / 2.0f;

        // Drops lines less than 7 px after the last one kept, or after the left edge. The list has
        // to ascend, since a lower frequency further on fails this test too.
        if (x < lastX + 7.0f)
            continue;

        lastX = x;

        if (showLines && t > 0.0f && H > 0.0f)
            fl.addWithoutMerging ({ x, 0.0f, t, H });

        if (frequencyLabelPosition != noLabels && x >= minLabelX)
        {
            auto text = freq >= 1000.0f ? generalNumber (freq * 0.001) + "k" : generalNumber (freq);

            // The unit appears once, on the last entry the loop visits.
            if (i == frequencies.size() - 2)
                text << "Hz";

            const float w = f.getStringWidthFloat (text);

            if (x - w / 2.0f > lastLabelEnd)
            {
                flabels.addLineOfText (f, text, x - w / 2.0f, baseline);
                // The text ends at x + w / 2, so storing x + w leaves a gap of at least half a
                // label before the next one.
                lastLabelEnd = x + w;
            }
        }
    }

    auto addGain = [&] (float v, float lo, float hi, const juce::String& label)
    {
        const float y = H - (v - lo) / (hi - lo) * H;

        if (showLines && W > 0.0f && t > 0.0f)
            gl.addWithoutMerging ({ 0.0f, y - t / 2.0f, W, t });

        if (gainLabelPosition != noLabels)
            glabels.addJustifiedText (f, label, 0.0f, y + f.getHeight(), W,
                                      gainLabelPosition == labelsLeft ? juce::Justification::left : juce::Justification::right);
    };

    if (gainInDecibels)
    {
        const float lo = minDb, hi = maxDb;
        float s = 1.0f;

        // Finds a step that splits the range into fewer than six parts, growing by 1 up to 6 and
        // by 6 after that. A range of 24 dB gives 5, and one of 36 dB gives 12.
        if (hi - lo >= 6.0f)
            while (! (hi - lo < 6.0f * s))
                s += s < 6.0f ? 1.0f : 6.0f;

        if (hi > lo)
        {
            // Counting outwards from 0 in both directions keeps a line on 0 dB whenever it is in
            // range. From -24 to 12 with a step of 12 the lines fall on 0, 12, -12 and -24.
            for (float v = 0.0f; v <= hi; v += s)
                if (v >= lo)
                    addGain (v, lo, hi, generalNumber (v) + "dB");

            for (float v = -s; v >= lo; v -= s)
                if (v <= hi)
                    addGain (v, lo, hi, generalNumber (v) + "dB");
        }
    }
    else if (H > 0.0f)
    {
        // The step is rounded down to a tenth: a range of 2 over 160 px gives 0.625 and so 0.6. A
        // result of 0 would never advance the loop, so no lines are drawn then.
        const float s = std::floor ((maxGain - minGain) / (0.02f * H) * 10.0f) * 0.1f;

        if (s > 0.0f)
            for (float v = minGain; v <= maxGain; v += s)
                addGain (v, minGain, maxGain, juce::String (v, 1));
    }

    // The border only cuts the lines; their positions, and the labels, are worked out over the
    // full width and height.
    fl.clipTo (inside);
    gl.clipTo (inside);
    frequencyLines.swapWith (fl);
    gainLines.swapWith (gl);
    frequencyLabels = flabels;
    gainLabels = glabels;
}

} // namespace quorvelle
