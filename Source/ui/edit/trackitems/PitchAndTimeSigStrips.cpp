// Key-change and time-signature items: painting and tooltips.
#include "PitchAndTimeSigStrips.h"

#include "../../ColourScheme.h"

using namespace quorvelle_engine;

void PitchAndTimeSigStripPainting::paintSettingStrip (juce::Graphics& g, juce::Component& c, bool selected,
                                                      const juce::String& text, float fontHeight,
                                                      juce::Justification justification)
{
    const int W = c.getWidth(), H = c.getHeight();
    // Line and gap shrink with the component so that the text width below cannot go negative: a
    // width of 50 leaves 48 for the text, and a width of 1 leaves only the line.
    const int line = juce::jmin (W, 1);
    const int gap = juce::jmin (W - line, 1);

    g.setColour (selected ? schemeColours.red : schemeColours.schemeTextColour);
    g.fillRect (0, 0, line, H);

    // The line is already drawn, so an item without text or height still marks its place.
    if (text.isEmpty() || fontHeight <= 0.0f)
        return;

    g.setFont (juce::Font (fontHeight));
    g.drawFittedText (text, line + gap, 0, W - line - gap, H, justification, 0, 0.0f);
}

//==============================================================================
PitchSettingStrip::PitchSettingStrip (PitchSetting& p, SelectionManager& sm)
    : DraggableTrackItemComponent (p, sm, false), pitchSetting (&p), pitchSettingRef (&p)
{
}

PitchSettingStrip::~PitchSettingStrip()
{
    // Releases the reference that keeps the setting alive; the raw pointer must not be used after
    // this.
    pitchSettingRef = nullptr;
}

void PitchSettingStrip::editIsBeingDeleted()
{
    // The raw pointer is cleared together with the reference, because it could dangle once that is
    // released. paint and getTooltip test it for null.
    pitchSetting = nullptr;
    pitchSettingRef = nullptr;
    DraggableTrackItemComponent::editIsBeingDeleted();
}

juce::String PitchSettingStrip::getKeyText (int pitch)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // The range check also guards the table, as a negative pitch would give a negative index.
    // Pitch 61 gives 61 % 12 = 1, so "C#", and so does 73 an octave higher.
    return pitch >= 0 && pitch <= 127 ? juce::String (names[pitch % 12]) : juce::String();
}

void PitchSettingStrip::paint (juce::Graphics& g)
{
    if (pitchSetting == nullptr)
        return;

    PitchAndTimeSigStripPainting::paintSettingStrip (g, *this, isSelected(), getKeyText (pitchSetting->pitch.get()),
                                                     juce::jmin ((float) getHeight(), 13.5f), juce::Justification::topLeft);
}

juce::String PitchSettingStrip::getTooltip()
{
    // A key change at time 0 gets the text without dragging, and so does a strip whose setting is
    // gone.
    if (pitchSetting != nullptr && pitchSetting->getStartTime() != 0.0)
        return TRANS("Click and drag to change the position of this pitch-change") + "$globalpitchchange";

    return TRANS("Click to select") + "$globalpitchchange";
}

//==============================================================================
TimeSigStrip::TimeSigStrip (TimeSigSetting& t, SelectionManager& sm)
    : DraggableTrackItemComponent (t, sm, false), timeSigSetting (&t)
{
}

TimeSigStrip::~TimeSigStrip()
{
    timeSigSetting = nullptr;
}

void TimeSigStrip::editIsBeingDeleted()
{
    // One counted pointer serves here both to reach the setting and to keep it alive, so clearing
    // it does both jobs.
    timeSigSetting = nullptr;
    DraggableTrackItemComponent::editIsBeingDeleted();
}

juce::String TimeSigStrip::getTimeSigText (int numerator, int denominator)
{
    // The line break stacks the numbers: 6 and 8 give "6" above "8".
    return juce::String (numerator) + "\n" + juce::String (denominator);
}

void TimeSigStrip::paint (juce::Graphics& g)
{
    if (timeSigSetting == nullptr)
        return;

    PitchAndTimeSigStripPainting::paintSettingStrip (g, *this, isSelected(),
                                                     getTimeSigText (timeSigSetting->numerator.get(), timeSigSetting->denominator.get()),
                                                     getHeight() * 0.5f, juce::Justification::centredLeft);
}

juce::String TimeSigStrip::getTooltip()
{
    if (timeSigSetting != nullptr && timeSigSetting->getStartTime() != 0.0)
        return TRANS("Click and drag to change the position of this time signature") + "$globaltimesignaturechange";

    return TRANS("Click to select") + "$globaltimesignaturechange";
}
