// The equaliser's panel and its curve editor.

#include "EqualiserFilterPanel.h"
#include "FilterPresetComponent.h"
#include "../../ColourScheme.h"
#include "../../QuorvelleLookAndFeel.h"
#include "../../widgets/MenuHelpers.h"

#include <quorvelle_engine/plugins/internal/effects/quorvelle_EqualiserFilter.h>

using namespace quorvelle_engine;

namespace
{

    // The ids of the band properties, indexed by band and then by kind: 0 frequency, 1 gain, 2 Q.
    // The filter's bandParameters is indexed the same way, so a match here leads straight to its
    // parameter; reordering a row or a column would bind an id to another parameter.
    const char* const bandIDs[4][3] =
    {
        { "Low Frequency",   "Low Gain",   "Low Q" },
        { "Mid Frequency 1", "Mid Gain 1", "Mid Q 1" },
        { "Mid Frequency 2", "Mid Gain 2", "Mid Q 2" },
        { "High Frequency",  "High Gain",  "High Q" },
    };

    // The lowest and highest value of a kind, indexed like the columns of bandIDs. Property edits
    // and point drags both clamp to it. Q's span of 3.9 is also built into the numbers of
    // EqPoint::getQForOffset and of the pie in EqPoint::paint, so a new Q range has to be carried
    // over to both.
    constexpr float limits[3][2] = { { 20.0f, 20000.0f }, { -20.0f, 20.0f }, { 0.1f, 4.0f } };

    juce::String getBandName (int band)
    {
        return band == 0 ? TRANS("Low Shelf") : (band == 3 ? TRANS("High Shelf") : TRANS("Mid Band"));
    }

    juce::Colour getBandColour (int band)
    {
        return band == 0 ? schemeColours.yellow : (band == 3 ? schemeColours.cyan : schemeColours.purple);
    }

    void drawDashedLine (juce::Graphics& g, juce::Line<float> line)
    {
        // Alternately drawn and skipped lengths in pixels; the count passed below has to match the
        // size of this array.
        const float dashes[] = { 2.0f, 5.0f, 3.0f, 5.0f };
        g.drawDashedLine (line, dashes, 4, 1.0f);
    }
}

//==============================================================================
const char* EqualiserFilterSelectableClass::getBandPropertyID (int band, int kind)
{
    // The indices are not checked: band has to be 0 to 3 and kind 0 to 2.
    return bandIDs[band][kind];
}

UIPropertySet EqualiserFilterSelectableClass::createPropertySet (const SelectableList& list)
{
    // The curve editor is tied to one filter, so a multiple selection gets just the standard rows.
    if (list.size() > 1)
        return addStandardFilterProperties (list);

    UIPropertySet set (list);

    // The editor keeps a reference to this filter, not a counted pointer, so the row must not
    // outlive it.
    if (auto* eq = dynamic_cast<EqualiserFilter*> (list.getFirst()))
        set.addProperty (new EqEditorComponent (*eq, list), 0, 0, 32, 7);

    set.addToggleButtonProperty (PropertyID ("Remap on Tempo Change"), {}, 3, 25, 5, 7);
    set.addToggleButtonProperty (PropertyID ("Enabled"),
                                 TRANS("Bypasses the selected plugins") + " %%enable/disable selected plugins%%", 3, 25, 6, 7);
    set.addButtonProperty (PropertyID ("Delete"), TRANS("Deletes the selected plugins"), 2, 25, 7, 7);
    set.addToggleButtonProperty (PropertyID ("Phase Invert"), TRANS("Inverts the phase of the output signal"), 3, 8, 7, 8);
    set.addButtonProperty (PropertyID ("Reset"), TRANS("Resets the equaliser to a flat response"), 3, 0, 7, 8);
    set.addProperty (new FilterPresetComponent (list, TRANS("Quorvelle EQ Plugin")), 16, 7, 8, 1);
    addMidiMappingProperties (set, list);
    return set;
}

juce::var EqualiserFilterSelectableClass::getProperty (const GetPropertyParams& params)
{
    // The values come from the first selected item; when that is no equaliser, or the id is not
    // one handled here, the base class answers.
    if (auto* eq = dynamic_cast<EqualiserFilter*> (params.selection.getFirst()))
    {
        for (int band = 0; band < 4; ++band)
            for (int kind = 0; kind < 3; ++kind)
                if (is (params.propertyID, bandIDs[band][kind]))
                    return (double) eq->bandParameters[band][kind]->getCurrentValue();

        if (is (params.propertyID, "Phase Invert"))   return eq->phaseInvert.get();
        // A button has no value to show, so an empty var is returned and the base class is not
        // asked.
        if (is (params.propertyID, "Reset"))          return {};
    }

    return AudioFilterBaseSelectableClass::getProperty (params);
}

void EqualiserFilterSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto eqs = params.selection.getItemsOfType<EqualiserFilter>();

    for (int band = 0; band < 4; ++band)
    {
        for (int kind = 0; kind < 3; ++kind)
        {
            if (is (params.propertyID, bandIDs[band][kind]))
            {
                // Clamped once by kind, before the loop, so the selected equalisers all receive
                // the same value: a gain of 35 becomes 20 dB, a Q of 0 becomes 0.1.
                const float v = juce::jlimit (limits[kind][0], limits[kind][1], (float) (double) params.value);

                for (auto* eq : eqs)
                    eq->bandParameters[band][kind]->setParameter (v, false);

                return;
            }
        }
    }

    if (is (params.propertyID, "Phase Invert"))
    {
        const bool on = (bool) params.value;

        // Equalisers already in the wanted state are left alone, so they see no needless write.
        for (auto* eq : eqs)
            if (eq->phaseInvert.get() != on)
                eq->phaseInvert = on;
    }
    else if (is (params.propertyID, "Reset"))
    {
        for (auto* eq : eqs)
            eq->resetToFlat();
    }
    else
    {
        AudioFilterBaseSelectableClass::setProperty (params);
    }
}

//==============================================================================
EqEditorComponent::EqEditorComponent (EqualiserFilter& f, const SelectableList& list)
    : PropertyComp (PropertyID (TRANS("Equaliser")), TRANS("Editor for equaliser parameters"), list),
      filter (f)
{
    // Made from the last band to the first, so that the low shelf lies on top.
    for (int band = 3; band >= 0; --band)
        addAndMakeVisible (points.add (new EqPoint (*this, band)));

    setWantsKeyboardFocus (true);
}

EqEditorComponent::~EqEditorComponent() = default;

// The points are stored in the order they were made, band 3 first, so the index in the array is
// not the band and a search is needed. A band outside 0 to 3 gives nullptr.
EqPoint* EqEditorComponent::getPoint (int band) const
{
    for (auto* p : points)
        if (p->band == band)
            return p;

    return nullptr;
}

// Frequency to position: scaled so that 10 kHz gives u = 1, then bent by exp (log10 (u) - 0.3). 10
// kHz lands at about 0.74, 1 kHz at about 0.27, 100 Hz at about 0.09 and 20 kHz just above 1. At
// 20 Hz and below u is not positive and has no logarithm, hence the fixed 0.
float EqEditorComponent::getNormalisedPosition (float frequencyHz)
{
    const double u = (frequencyHz - 20.0) * 0.0001002004;
    return u > 0.0 ? (float) std::exp (std::log10 (u) - 0.3) : 0.0f;
}

int EqEditorComponent::getXForFrequency (float frequencyHz) const
{
    // The scale covers the graph's width less a margin of 2 pixels at either side.
    return juce::roundToInt ((float) (graphWidth - 4) * getNormalisedPosition (frequencyHz)) + 2;
}

// Works back from a position to a frequency, taking off the 2 pixel margin first: log takes the
// place of exp and a power of ten that of log10. The right end of the scale gives about 19953 Hz;
// an x at or left of the margin gives 20 Hz, as log needs a positive number.
float EqEditorComponent::getFrequencyForX (float x) const
{
    const double u = (double) (juce::roundToInt (x) - 2) / (double) (graphWidth - 4);
    return u > 0.0 ? (float) (20.0 + 9990.0 * std::pow (10.0, std::log (u) + 0.3)) : 20.0f;
}

float EqEditorComponent::getYForGain (float gainDb) const
{
    // 0 dB lies at half height and a positive gain goes up, towards smaller y.
    return (float) (getHeight() / 2) - gainDb * pixelsPerDb;
}

void EqEditorComponent::setInfoText (const juce::String& text)
{
    // Called on hover changes and drag steps, so an unchanged text must not cost a repaint of the
    // whole curve.
    if (text != infoText)
    {
        infoText = text;
        repaint();
    }
}

void EqEditorComponent::refresh()
{
    // resized() is also what reads the parameters into the points, so it has to run even when the
    // size is unchanged.
    resized();
    repaint();
}

void EqEditorComponent::resized()
{
    // 1/40 of the height per dB, so that -20 to +20 dB fills the row: a height of 200 gives 5
    // pixels per dB.
    pixelsPerDb = (float) getHeight() * 0.025f;
    // The curve takes the left 70 % and the labels and info text the rest. The minimum of 5 keeps
    // graphWidth - 4, the divisor in getFrequencyForX, at 1 or more.
    graphWidth = std::max (5, juce::roundToInt ((float) getWidth() * 0.7f));

    for (auto* p : points)
    {
        // The point keeps copies of the values; its pie and its info text show these, not the live
        // parameters.
        p->frequency = filter.bandParameters[p->band][0]->getCurrentValue();
        p->gain = filter.bandParameters[p->band][1]->getCurrentValue();
        p->q = filter.bandParameters[p->band][2]->getCurrentValue();

        // The point is 44 pixels square. Taking off 20 rather than 22 puts its centre 2 pixels
        // right of the bare position, the same margin as in getXForFrequency; vertically the
        // centre lies on the gain.
        p->setBounds (juce::roundToInt ((float) (graphWidth - 4) * getNormalisedPosition (p->frequency)) - 20,
                      juce::roundToInt ((float) getHeight() / 2.0f - pixelsPerDb * p->gain) - 22, 44, 44);
    }
}

void EqEditorComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    if (auto* lf = dynamic_cast<QuorvelleLookAndFeel*> (&getLookAndFeel()))
    {
        juce::Rectangle<int> box (0, 0, graphWidth, h);
        lf->drawFramedBox (g, box, true, false);
    }

    // The response the equaliser computes, sampled every 3 pixels.
    auto yAt = [this, h] (float x)
    {
        // Pixel to frequency to response to pixel, held 2 pixels inside the frame, so a response
        // beyond the scale runs flat along the edge.
        const float y = getYForGain (filter.getDBGainAtFrequency (getFrequencyForX (x)));
        return y < 2.0f ? 2.0f : std::min (y, (float) (h - 2));
    };

    juce::Path curve;
    // The outline starts at the bottom right, goes along the bottom to the left, then follows the
    // response back to the right, so that closing it gives an area to fill.
    curve.startNewSubPath ((float) (graphWidth - 2), (float) (h - 2));
    curve.lineTo (2.0f, (float) (h - 2));
    curve.lineTo (2.0f, juce::jlimit (2.0f, (float) (h - 2), getYForGain (filter.getDBGainAtFrequency (20.0f))));

    for (int x = 4; x < graphWidth - 2; x += 3)
        curve.lineTo ((float) x, yAt ((float) x));

    // The steps of 3 rarely end exactly on the right edge, so that sample is added by itself.
    curve.lineTo ((float) (graphWidth - 2), yAt ((float) (graphWidth - 2)));
    curve.closeSubPath();

    const auto warning = schemeColours.warning;
    g.setGradientFill (juce::ColourGradient (warning.withAlpha ((juce::uint8) 0x66), 0.0f, 0.0f,
                                             warning.withAlpha ((juce::uint8) 0x28), 0.0f, (float) h, false));
    g.fillPath (curve);

    // Gain grid.
    g.setFont (12.0f);

    for (int gain : { 18, 12, 3, 0, -3, -12, -18 })
    {
        // At a height of 200, +12 dB gives 100 - 12 x 5 = 40. The floor keeps the 0 dB bar and the
        // dashed lines on whole pixel rows.
        const float y = std::floor ((float) h / 2.0f - (float) gain * pixelsPerDb);
        g.setColour (warning.withAlpha ((juce::uint8) 0x33));

        if (gain == 0)
            g.fillRect (0, (int) y, graphWidth + 4, 1);
        else
            drawDashedLine (g, { 0.0f, y - 0.5f, (float) graphWidth, y - 0.5f });

        g.setColour (schemeColours.schemeTextColour);
        g.drawSingleLineText ((gain > 0 ? "+" : "") + juce::String (gain) + " dB", graphWidth + 8, juce::roundToInt (y + 3.5f));
    }

    // Frequency grid.
    const std::pair<float, const char*> frequencies[] = { { 18000.0f, "18 kHz" }, { 10000.0f, "10 kHz" }, { 5000.0f, "5 kHz" },
                                                          { 1000.0f, "1 kHz" }, { 100.0f, "100 Hz" } };

    for (const auto& [f, label] : frequencies)
    {
        const float x = (float) getXForFrequency (f) - 0.5f;
        g.setColour (warning.withAlpha ((juce::uint8) 0x33));
        drawDashedLine (g, { x, 2.0f, x, (float) (h - 4) });
        g.setColour (schemeColours.schemeTextColour);
        g.drawText (label, 0, h / 4, juce::roundToInt (x) - 2, 20, juce::Justification::centredRight, false);
    }

    // Stems from each point to the 0 dB line.
    g.setColour (juce::Colours::white);

    // Drawn by the editor and not by the points, since a stem reaches outside its point's bounds;
    // the points, being child components, are painted over it afterwards.
    for (auto* p : points)
    {
        const float cx = (float) p->getX() + (float) p->getWidth() * 0.5f - 0.5f;
        g.drawLine (cx, (float) p->getY() + (float) p->getHeight() * 0.5f, cx, (float) (h / 2));
    }

    const int infoX = graphWidth + (w - graphWidth) / 3;

    // Skipped when the area being repainted ends left of the text.
    if (infoText.isNotEmpty() && infoX < g.getClipBounds().getRight())
    {
        g.setColour (schemeColours.schemeTextColour);
        g.setFont (14.0f);
        g.drawMultiLineText (infoText, infoX, 14, w - graphWidth, juce::Justification::left);
    }
}

//==============================================================================
EqPoint::EqPoint (EqEditorComponent& e, int b)
    : band (b), editor (e)
{
    setSize (44, 44);
    setRepaintsOnMouseActivity (true);
}

// Reads the pointer's angle as a dial that starts at the top and runs clockwise: up is 0.1, right
// 1.075, down 2.05, left 3.025, and just before the top nearly 4.
float EqPoint::getQForOffset (float dx, float dy, float currentQ)
{
    // Within about 7 pixels of the centre the angle would jump at the slightest move; 0 tells the
    // caller to leave Q alone.
    if (dx * dx + dy * dy <= 50.0f)
        return 0.0f;

    // Screen y grows downwards, so the angle runs clockwise. n is 0.25 at the top; taking that
    // off, and adding a whole turn where the result is negative, moves the start of the dial
    // there.
    const double a = std::atan2 ((double) dy, (double) dx);
    const double n = (a + juce::MathConstants<double>::pi) / juce::MathConstants<double>::twoPi;
    const double d = n - 0.25;
    const float q = (float) ((d < 0.0 ? n + 0.75 : d) * 3.9 + 0.1);

    // Where the dial's ends meet, a small move would flip Q between 0.1 and 4. Coming from above
    // 3.5, a reading below 2 stays at 4; coming from below 0.5, a reading above 2 stays at 0.1.
    if (q < 2.0f && currentQ > 3.5f)    return 4.0f;
    if (q > 2.0f && currentQ < 0.5f)    return 0.1f;

    return juce::jlimit (0.1f, 4.0f, q);
}

juce::String EqPoint::getInfoText() const
{
    return getBandName (band) + "\n"
         + TRANS("Frequency") + " = " + juce::String (juce::roundToInt (frequency)) + "Hz\n"
         + TRANS("Gain") + " = " + juce::String (gain, 2) + "dB\n"
         + "q = " + juce::String (q, 2);
}

void EqPoint::updateInfoText()
{
    // Also clears the text when a drag ends with the pointer off the point.
    editor.setInfoText (isMouseOverOrDragging() ? getInfoText() : juce::String());
}

void EqPoint::mouseMove (const juce::MouseEvent& e)
{
    // The grab area is a circle of radius 10 around the centre, wider than the 10 pixel square
    // drawn there. JUCE sends no mouseMove during a drag, so a drag keeps the mode, move or Q,
    // that the last move chose.
    overCentre = (int) e.position.getDistanceFrom (getLocalBounds().getCentre().toFloat()) < handleSize;
    repaint();
}

void EqPoint::mouseEnter (const juce::MouseEvent&)
{
    updateInfoText();
}

void EqPoint::mouseExit (const juce::MouseEvent&)
{
    overCentre = false;
    updateInfoText();
}

void EqPoint::mouseDown (const juce::MouseEvent& e)
{
    mouseDownPosition = e.getPosition();
    // Brings an overlapped point above the others without taking the keyboard focus.
    toFront (false);
}

void EqPoint::mouseDrag (const juce::MouseEvent& e)
{
    auto& params = editor.filter.bandParameters[band];

    if (overCentre)
    {
        // Event positions are relative to the point, which itself moves during the drag, so its
        // own position is added. Taking off the mouse-down position keeps the grabbed spot under
        // the pointer, so the point does not jump at the start.
        const int centreX = getX() + e.x + getWidth() / 2 - mouseDownPosition.x;
        const int centreY = getY() + e.y + getHeight() / 2 - mouseDownPosition.y;
        const int h = editor.getHeight();

        const float f = editor.getFrequencyForX ((float) centreX);
        // More than 30 pixels above or below the editor the gain snaps to 0 dB. Nearer, at a
        // height of 200, a centre at y 50 gives 50 / 5 = +10 dB, and one at y -20 gives 24,
        // clamped to 20 below.
        const float g = (centreY < -30 || centreY > h + 30) ? 0.0f
                                                             : (float) (h / 2 - centreY) / editor.getPixelsPerDb();

        params[0]->setParameter (juce::jlimit (limits[0][0], limits[0][1], f), false);
        params[1]->setParameter (juce::jlimit (limits[1][0], limits[1][1], g), false);
    }
    else
    {
        const float newQ = getQForOffset ((float) (e.x - getWidth() / 2), (float) (e.y - getHeight() / 2),
                                          params[2]->getCurrentValue());

        if (newQ <= 0.0f)
            return;

        params[2]->setParameter (newQ, false);
    }

    // The refresh has to come first: it reloads the point's copies of the values, from which the
    // info text is made.
    editor.refresh();
    updateInfoText();
}

void EqPoint::mouseUp (const juce::MouseEvent&)
{
    updateInfoText();
}

void EqPoint::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const bool hover = isMouseOver() && ! overCentre;

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (hover ? 0xcc : 0x66)));
    g.fillEllipse (2.0f, 2.0f, w - 4.0f, h - 4.0f);

    g.setColour (getBandColour (band).withAlpha ((juce::uint8) 0x99));
    g.drawEllipse (1.0f, 1.0f, w - 2.0f, h - 2.0f, 2.0f);

    juce::Path pie;
    // 1.6110731 is a full turn divided by 3.9, so the pie is empty at a Q of 0.1 and a whole disc
    // at 4. It starts at the top and grows clockwise, like the dial in getQForOffset.
    pie.addPieSegment (2.0f, 2.0f, w - 4.0f, h - 4.0f, 0.0f, (q - 0.1f) * 1.6110731f, 0.0f);
    g.setColour (schemeColours.yellow.withAlpha ((juce::uint8) 0xb3));
    g.fillPath (pie);

    const juce::Rectangle<float> centre ((w - (float) handleSize) / 2.0f, (h - (float) handleSize) / 2.0f,
                                         (float) handleSize, (float) handleSize);
    g.setColour (overCentre ? juce::Colours::black : juce::Colours::white);
    g.fillRect (centre);
    g.setColour (overCentre ? juce::Colours::white : juce::Colours::black);
    g.drawRect (centre, 1.0f);

    if (isDragOver)
    {
        g.setColour (schemeColours.yellow);
        g.drawRect (getLocalBounds(), 2);
    }
}

juce::String EqPoint::getTooltip()
{
    return TRANS("Equaliser Parameter") + "$equaliserpoint";
}

// A point has three parameters; its frequency stands for it where one is asked for.
AutomatableParameter::Ptr EqPoint::getAssociatedParameter()
{
    return editor.filter.bandParameters[band][0];
}

AutomatableParameter::Ptr EqPoint::getParameterForDrop (bool& startLearn)
{
    startLearn = false;
    juce::PopupMenu m;
    addItemWithShortcut (m, TRANS("Frequency"), 1, 0, nullptr);
    addItemWithShortcut (m, TRANS("Gain"), 2, 0, nullptr);
    addItemWithShortcut (m, "Q", 3, 0, nullptr);

    const int result = showMenuAtButtonUnderMouse (m);

    // A dismissed menu gives 0 and so no parameter; ids 1 to 3 are the kinds 0 to 2 plus one.
    if (result < 1 || result > 3)
        return {};

    return editor.filter.bandParameters[band][result - 1];
}
