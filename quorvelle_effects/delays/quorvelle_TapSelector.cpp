// The tap editor's time strip, its columns and their handles.
#include "quorvelle_TapSelector.h"
#include "quorvelle_DelayDesignerAudioProcessorEditor.h"
#include "../framework/quorvelle_ParameterControls.h"
#include "../lookandfeel/quorvelle_PluginLookAndFeel.h"

namespace quorvelle
{

namespace
{
    using DD = DelayDesignerAudioProcessor;

    // The temporary Value holds the source by reference count and frees it on return; the write
    // goes through the parameter state, not straight to the raw value.
    void setTapParameter (DD& p, int index, float value)
    {
        juce::Value v (new ParameterValueSource (p.parameterState, p.getParameterIdentifier (index)));
        v.setValue (value);
    }
}

juce::Colour getTapParameterColour (juce::LookAndFeel& lf, int i)
{
    // JUCE asserts when findColour is asked for a colour that was never set, so a look and feel
    // without the accent falls back to black.
    if (! lf.isColourSpecified (PluginLookAndFeel::accentColourId))
        return juce::Colours::black;

    // The hue turns by sixths of the circle: slider 0 by 1/6, slider 2 by 1/2, slider 4 by 5/6. An
    // index of 5 would come back to the accent itself.
    return lf.findColour (PluginLookAndFeel::accentColourId).withRotatedHue ((float) (i + 1) / 6.0f);
}

//==============================================================================
TapSelectorDragger::TapSelectorDragger (DelayDesignerAudioProcessorEditor* e, DelayDesignerAudioProcessor& p, int tap)
    : tapIndex (tap), editor (e), processor (p)
{
}

TapSelectorDragger::~TapSelectorDragger()
{
    bubble.reset();
}

void TapSelectorDragger::paint (juce::Graphics& g)
{
    g.setColour (findColour (PluginLookAndFeel::accentColourId));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);

    if (auto* lf = dynamic_cast<PluginLookAndFeel*> (&getLookAndFeel()))
        g.setFont (lf->getTextFont (13.0f).withPointHeight (13.0f));

    g.setColour (findColour (PluginLookAndFeel::mainTextColourId));
    g.drawText (juce::String (tapIndex + 1), getLocalBounds(), juce::Justification::centred, false);
}

juce::AttributedString TapSelectorDragger::getBubbleText() const
{
    const auto seconds = getTapDelaySeconds (tapIndex, processor, processor.getLastPosition());
    return tapBubbleText (*this, juce::String::formatted ("%.0f ms", (double) seconds * 1000.0));
}

void TapSelectorDragger::showBubble()
{
    if (editor == nullptr)
        return;

    // The bubble is a child of the editor, not of the handle, whose small bounds would clip it. It
    // stays hidden until showTapBubble is called.
    bubble = std::make_unique<juce::BubbleMessageComponent> (150);
    editor->addChildComponent (*bubble);
    showTapBubble (*bubble, *this, getBubbleText());
}

void TapSelectorDragger::mouseEnter (const juce::MouseEvent&)
{
    if (bubble == nullptr)
        showBubble();
}

void TapSelectorDragger::mouseExit (const juce::MouseEvent&)
{
    bubble.reset();
}

void TapSelectorDragger::mouseUp (const juce::MouseEvent&)
{
    bubble.reset();
}

void TapSelectorDragger::mouseDown (const juce::MouseEvent&)
{
    if (editor != nullptr)
        editor->setSelectedTap (tapIndex);

    if (bubble == nullptr)
        showBubble();
}

void TapSelectorDragger::mouseDrag (const juce::MouseEvent& e)
{
    // Two levels up: the handle sits in a TapSelectorItem, which sits in the TapSelector. The
    // strip is the fixed frame to measure in, as the handle itself moves during the drag.
    auto* selector = getParentComponent() != nullptr ? getParentComponent()->getParentComponent() : nullptr;

    if (selector == nullptr)
        return;

    const auto x = (double) e.getEventRelativeTo (selector).position.x;
    const double w = getWidth();
    const double span = selector->getWidth() - w;

    if (span <= 0.0)
        return;

    // Puts the handle's centre under the pointer. On a strip 520 wide with a handle of 20, x = 135
    // gives 125 / 500 * 10 = 2.5 s. No component is moved here; the strip does that in layoutItems
    // when a parameter value changes.
    setTapDelaySeconds (tapIndex, processor, processor.getLastPosition(), (float) ((x - w * 0.5) / span * 10.0));
}

// Only switches the tap off, so its other parameters keep their values; layoutItems then hides the
// item.
void TapSelectorDragger::mouseDoubleClick (const juce::MouseEvent&)
{
    bubble.reset();
    setTapParameter (processor, DD::numTapParameters * tapIndex + DD::tapEnableField, 0.0f);
}

void TapSelectorDragger::moved()
{
    refreshBubble();
}

void TapSelectorDragger::refreshBubble()
{
    // A time of 0 sets no timeout, and the last false keeps the bubble from deleting itself, which
    // the owning pointer does.
    if (bubble != nullptr)
        bubble->showAt (this, getBubbleText(), 0, true, false);
}

//==============================================================================
TapSelectorItem::TapSelectorItem (DelayDesignerAudioProcessorEditor* e, DelayDesignerAudioProcessor& p, int tap)
    : tapIndex (tap), dragger (e, p, tap), editor (e)
{
    // Each tap owns a run of numTapParameters consecutive parameters, and b is the first of its
    // run.
    const int b = DD::numTapParameters * tap;
    // The order of these adds fixes the indices that showSlider, transposeSlider, panSlider and
    // the slider colours rely on.
    sliders.add (new TapSlider (p, b + DD::lowCutField, b + DD::highCutField, b + DD::filterEnableField));
    sliders.add (new TapSlider (p, b + DD::resonanceField, b + DD::filterEnableField));
    sliders.add (new TapSlider (p, b + DD::transposeField, b + DD::transposeEnableField));
    sliders.add (new TapSlider (p, b + DD::panField));
    sliders.add (new TapSlider (p, b + DD::levelField));
    sliders[transposeSlider]->drawFromCentre = true;
    sliders[panSlider]->drawFromCentre = true;

    addAndMakeVisible (dragger);

    for (auto* s : sliders)
    {
        addChildComponent (s);
        s->addListener (this);
    }
}

TapSelectorItem::~TapSelectorItem()
{
    for (auto* s : sliders)
        s->removeListener (this);
}

void TapSelectorItem::showSlider (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) numSliders))
        return;

    // There is no early return for the slider already shown: all start hidden, so a first call
    // with the current index must still make it visible.
    sliders[shownSlider]->setVisible (false);
    shownSlider = index;
    sliders[shownSlider]->setVisible (true);
}

void TapSelectorItem::moved()                    { dragger.refreshBubble(); }
// The look and feel is inherited from the parents, so the colours are set again once the item is
// attached or moved to another parent.
void TapSelectorItem::parentHierarchyChanged()   { applySliderColours(); }
void TapSelectorItem::lookAndFeelChanged()       { applySliderColours(); }

void TapSelectorItem::applySliderColours()
{
    for (int i = 0; i < sliders.size(); ++i)
        sliders[i]->setColour (PluginLookAndFeel::accentColourId, getTapParameterColour (getLookAndFeel(), i));
}

void TapSelectorItem::resized()
{
    const int W = getWidth(), H = getHeight();
    const int h = juce::jmin (H, 20);
    dragger.setBounds (0, H - h, W, h);
    // The gap shrinks before the sliders go negative: H = 100 leaves them 76 high, H = 22 gives a
    // gap of 2 and a height of 0.
    const int gap = juce::jmin (H - h, 4);

    for (auto* s : sliders)
        s->setBounds ((W - 4) / 2, 0, 4, H - h - gap);
}

void TapSelectorItem::sliderValueChanged (juce::Slider*)
{
    if (editor != nullptr)
        editor->setSelectedTap (tapIndex);
}

//==============================================================================
TapSelector::TapSelector (DelayDesignerAudioProcessorEditor* e, DelayDesignerAudioProcessor& p)
    : editor (e), processor (p)
{
    for (int j = 0; j < DD::numTaps; ++j)
        addChildComponent (items.add (new TapSelectorItem (e, p, j)));

    // Every parameter is watched, not just the delays, and any change lays out all the items
    // again.
    for (int i = 0; i < DD::numParameters; ++i)
    {
        auto* v = parameterValues.add (new juce::Value (new ParameterValueSource (p.parameterState, p.getParameterIdentifier (i))));
        v->addListener (this);
    }

    if (editor != nullptr)
        editor->selectedTap.addListener (this);
}

TapSelector::~TapSelector()
{
    // selectedTap belongs to the editor, so it must not keep a pointer to this strip.
    if (editor != nullptr)
        editor->selectedTap.removeListener (this);

    for (auto* v : parameterValues)
        v->removeListener (this);
}

double TapSelector::getXForTime (double seconds) const noexcept
{
    // The strip spans 10 s between the centres of the outermost handle positions, hence half a
    // tapWidth at either end and the factor 0.1.
    return tapWidth * 0.5 + (getWidth() - tapWidth) * seconds * 0.1;
}

double TapSelector::getTimeForX (double x) const noexcept
{
    const int span = getWidth() - tapWidth;
    return span > 0 ? (x - tapWidth / 2) / span * 10.0 : 0.0;
}

void TapSelector::layoutItems()
{
    const int h = juce::jmax (0, getHeight() - 20);
    const auto position = processor.getLastPosition();

    for (auto* item : items)
    {
        const int i = item->tapIndex;
        item->setVisible (processor.getRawValue (DD::numTapParameters * i + DD::tapEnableField) > 0.0f);

        const double t = getTapDelaySeconds (i, processor, position);
        // This is the item's left edge: the centre for time t, as in getXForTime, less half the
        // width.
        const int x = juce::roundToInt (tapWidth * 0.5 - tapWidth / 2 + (getWidth() - tapWidth) * t * 0.1);
        item->setBounds (x, 20, tapWidth, h);
    }
}

void TapSelector::resized()                      { layoutItems(); }
void TapSelector::valueChanged (juce::Value&)    { layoutItems(); }

juce::Array<int> TapSelector::getTickPositions() const
{
    juce::Array<int> ticks;
    const double W = getWidth();

    if (processor.getRawValue (DD::syncIndex) > 0.0f)
    {
        const auto position = processor.getLastPosition();
        const double step = getTapGridStepSeconds (juce::roundToInt (processor.getRawValue (DD::gridIndex)), position);
        const double swing = processor.getRawValue (DD::swingIndex);

        // A step that is not above 0 (a host's odd tempo) would never leave the strip.
        if (! (step > 0.0))
            return ticks;

        for (int n = 0;; ++n)
        {
            // Odd steps are swung: a swing of 50 gives 1 + (n - 1), an even grid, while 60 puts
            // step 1 at 1.2 steps, or 0.3 s for a step of 0.25 s. The first tick sits at 0.005 s,
            // not 0.
            const double t = juce::jmax (0.005, ((n % 2) == 1 ? swing * 0.02 + (n - 1) : (double) n) * step);
            const double x = tapWidth * 0.5 + (W - tapWidth) * t * 0.1;

            if (x > W)
                break;

            ticks.add ((int) x);
        }
    }
    else
    {
        for (int n = 0;; ++n)
        {
            // Without sync there is a tick each quarter of a second.
            const double x = tapWidth * 0.5 + (W - tapWidth) * (n * 0.25) * 0.1;

            if (x > W)
                break;

            ticks.add ((int) x);
        }
    }

    return ticks;
}

void TapSelector::paint (juce::Graphics& g)
{
    const int H = getHeight();
    const int y0 = H - juce::jmin (H, 10);

    if (H - y0 <= 0)
        return;

    g.setColour (findColour (PluginLookAndFeel::faintLineColourId));

    for (int x : getTickPositions())
        g.fillRect (x, y0, 1, H - y0);
}

void TapSelector::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Takes the lowest-numbered tap that is off; when all are on, free stays -1 and the double
    // click does nothing.
    int free = -1;

    for (int i = 0; i < DD::numTaps && free < 0; ++i)
        if (! (processor.getRawValue (DD::numTapParameters * i + DD::tapEnableField) > 0.0f))
            free = i;

    if (free < 0)
        return;

    setTapParameter (processor, DD::numTapParameters * free + DD::tapEnableField, 1.0f);

    const int span = getWidth() - tapWidth;
    const double seconds = span > 0 ? (e.position.x - tapWidth * 0.5) / span * 10.0 : 0.0;
    setTapDelaySeconds (free, processor, processor.getLastPosition(), (float) seconds);

    if (auto* owner = findParentComponentOfClass<DelayDesignerAudioProcessorEditor>())
        owner->setSelectedTap (free);
}

} // namespace quorvelle
