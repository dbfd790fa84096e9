// The floating volume and horizontal pop-ups.
#include "FloatingControls.h"
#include "MousePointer.h"

#include <ui/ColourScheme.h>
#include <ui/DrawingHelpers.h>
#include <ui/QuorvelleLookAndFeel.h>

// Runs a pop-up fader from the press that opens it to its deletion. showFor places it and listens
// to the pressed component, whose drag events then arrive in mouseDrag; that calls startDrag once
// and afterwards dragBy with the whole offset from the drag origin. The two faders turn this
// offset into a value added to the one stored at the start, and map the value back to a position
// for placing and painting. Release, or the loss of the pressed component, ends in deletion, so a
// shown pop-up must be allocated with new.
FloatingComponent::FloatingComponent()
{
    startTimer (100);
}

FloatingComponent::~FloatingComponent()
{
    if (auto* s = source.get())
        s->removeMouseListener (this);

    // After a click without a drag the pointer returns to the press point, but only if it is more
    // than 10 pixels away; after a drag it stays where it is.
    if (shown && ! dragging
         && MousePointer::get().getScreenPosition().getDistanceFrom (downScreenPosition) > 10.0f)
        MousePointer::get().moveTo (downScreenPosition);
}

void FloatingComponent::showFor (const juce::MouseEvent& e, juce::Component& topLevel)
{
    source = e.eventComponent;
    shown = true;
    downScreenPosition = dragOrigin = MousePointer::get().getScreenPosition();
    pressTime = e.eventTime;

    const auto v = getValuePosition();
    topLevel.addAndMakeVisible (this);
    toFront (false);

    const auto pressInTop = topLevel.getLocalPoint (e.eventComponent, e.position);
    setTopLeftPosition ((pressInTop - v).roundToInt());
    setSize (std::min (getWidth(), topLevel.getWidth()), std::min (getHeight(), topLevel.getHeight()));
    // Keeping the pop-up inside the top-level component can shift it, so the value may no longer
    // lie under the pointer.
    setTopLeftPosition (juce::jlimit (0, topLevel.getWidth() - getWidth(), getX()),
                        juce::jlimit (0, topLevel.getHeight() - getHeight(), getY()));
    setVisible (true);

    const auto valueOnScreen = localPointToGlobal (v);

    if (valueOnScreen.getDistanceFrom (MousePointer::get().getScreenPosition()) > 20.0f)
    {
        MousePointer::get().moveTo (valueOnScreen);
        // Drags are measured from the new pointer position, or the jump itself would count as
        // movement. downScreenPosition keeps the press point for the destructor.
        dragOrigin = valueOnScreen;
    }

    if (e.eventComponent != nullptr)
        e.eventComponent->addMouseListener (this, false);
}

void FloatingComponent::mouseDrag (const juce::MouseEvent& e)
{
    // The event's coordinates belong to the pressed component, so the offset is taken from screen
    // positions instead.
    const auto s = MousePointer::get().getScreenPosition();

    if (! dragging)
    {
        // Both conditions must hold to keep waiting: a 3-pixel move is ignored 100 ms after the
        // press but starts the drag at 400 ms. The time is checked only when a drag event arrives.
        if (s.getDistanceFrom (dragOrigin) <= 8.0f
             && (e.eventTime - pressTime).inMilliseconds() <= holdStillStartMs)
            return;

        dragging = true;
        startDrag();
    }

    dragBy (s - dragOrigin);
}

void FloatingComponent::mouseUp (const juce::MouseEvent&)
{
    // Deletion is posted because this call comes from the pressed component's listener list. The
    // safe pointer turns null if the pop-up is deleted before the message runs, and deleting null
    // does nothing.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<Component> (this)]
    {
        delete safe.getComponent();
    });
    setVisible (false);
}

// Covers the case where the pressed component is destroyed and can deliver no release; the weak
// reference is then null. Nothing may touch members after the deletion.
void FloatingComponent::timerCallback()
{
    // Only a pop-up that was shown for a press lives on the heap and owns itself.
    if (shown && source.get() == nullptr)
        delete this;
}

// Only hides; deletion is left to mouseUp or the timer.
void FloatingComponent::hideWhenNoButtonIsDown()
{
    if (! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        setVisible (false);
}

//==============================================================================
FloatingVolumeControl::FloatingVolumeControl (int height)
{
    setSize (84, height);
}

void FloatingVolumeControl::startDrag()
{
    startValue = getValue();
}

void FloatingVolumeControl::dragBy (juce::Point<float> d)
{
    // The divisor is the negated track length, so moving up raises the value: at height 268, 50
    // pixels up gives -50 / -200 = +0.25. The result is not limited here.
    setValue (startValue + d.y / (68.0f - (float) getHeight()));
    repaint();
}

juce::Point<float> FloatingVolumeControl::getValuePosition()
{
    const float h = (float) getHeight();
    return { 0.5f * (float) getWidth(), (1.0f - getValue()) * (h - 68.0f) + 34.0f };
}

float FloatingVolumeControl::getScaleY (float dB) const noexcept
{
    const float h = (float) getHeight();

    // The exponential curve never quite reaches zero, so silence is put at the bottom of the track
    // explicitly. At height 268, +6 dB gives 34, 0 dB gives 85 and -100 dB gives 234.
    if (dB <= -100.0f)
        return std::floor (h - 68.0f + 34.0f);

    return std::floor ((1.0f - std::exp ((dB - 6.0f) * 0.05f)) * (h - 68.0f) + 34.0f);
}

void FloatingVolumeControl::resized()
{
    scale.clear();
    const juce::Font font (juce::jlimit (0.1f, 10000.0f, 0.04f * (float) getHeight()));

    for (const float dB : { 6.0f, 3.0f, 0.0f, -3.0f, -6.0f, -12.0f, -20.0f, -30.0f, -50.0f, -100.0f })
    {
        const auto text = dB <= -100.0f ? juce::String ("-INF")
                                        : (dB > 0.0f ? "+" : "") + juce::String ((int) dB);
        // The y passed is a baseline; adding half the ascent centres the text on its level.
        scale.addLineOfText (font, text, 0.6f * (float) getWidth() + 4.0f, getScaleY (dB) + 0.5f * font.getAscent());
    }
}

void FloatingVolumeControl::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    drawRoundedPanel (g, getLocalBounds().toFloat(), schemeColours.containerBackground);

    g.setColour (schemeColours.contrastOnContainerColour);
    scale.draw (g);

    if (auto* lf = dynamic_cast<QuorvelleLookAndFeel*> (&getLookAndFeel()))
    {
        const int x0 = (int) std::floor (0.2f * w);
        juce::Rectangle<int> frame (x0, 32, (int) std::ceil (0.55f * w) - x0, (int) std::ceil (h - 32.0f) - 32);
        lf->drawFramedBox (g, frame, true, false);
    }

    const float innerW = std::max (0.0f, 0.35f * w - 4.0f), innerH = std::max (0.0f, h - 68.0f);
    // Distance from the top of the track to the value: 0.75 at height 268 gives 50, so the fill
    // starts at 84 and the marker covers 83 to 85.
    const float l = (1.0f - getValue()) * (h - 68.0f);

    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        clip.addRoundedRectangle (0.2f * w + 2.0f, 34.0f, innerW, innerH, 2.0f);
        g.reduceClipRegion (clip);

        g.setGradientFill (juce::ColourGradient (schemeColours.glow.withAlpha ((juce::uint8) 0x33), 0.0f, 34.0f,
                                                 schemeColours.glow.withAlpha ((juce::uint8) 0x0c), 0.0f, 34.0f + innerH, false));
        // The full track height is used from the value downwards; the clip cuts off what runs past
        // the bottom.
        g.fillRect (0.2f * w + 2.0f, 34.0f + l, innerW, innerH);

        g.setColour (schemeColours.glow.withAlpha ((juce::uint8) 0xcc));
        g.fillRect (0.2f * w + 2.0f, 33.0f + l, innerW, 2.0f);
    }

    hideWhenNoButtonIsDown();
}

//==============================================================================
FloatingHorizontalPopupDragger::FloatingHorizontalPopupDragger()
{
    setSize (408, 70);
}

void FloatingHorizontalPopupDragger::startDrag()
{
    startValue = getValue();
}

void FloatingHorizontalPopupDragger::dragBy (juce::Point<float> d)
{
    // At the initial width of 408 the track is 340 pixels long, so a 34-pixel drag changes the
    // value by 0.1.
    setValue (startValue + d.x / ((float) getWidth() - 68.0f));
    repaint();
}

juce::Point<float> FloatingHorizontalPopupDragger::getValuePosition()
{
    return { std::floor ((float) getValue() * ((float) getWidth() - 68.0f) + 34.0f), 0.5f * (float) getHeight() };
}

void FloatingHorizontalPopupDragger::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    drawRoundedPanel (g, getLocalBounds().toFloat(), schemeColours.containerBackground);

    if (auto* lf = dynamic_cast<QuorvelleLookAndFeel*> (&getLookAndFeel()))
    {
        const int y0 = (int) std::floor (0.2f * h);
        juce::Rectangle<int> frame (32, y0, (int) std::ceil (w - 32.0f) - 32, (int) std::ceil (0.6f * h) - y0);
        lf->drawFramedBox (g, frame, true, false);
    }

    const float innerY = 0.2f * h + 2.0f, innerW = std::max (0.0f, w - 68.0f), innerH = std::max (0.0f, 0.4f * h - 4.0f);
    const float x = std::floor ((w - 68.0f) * (float) getValue() + 34.0f);
    const auto faint = schemeColours.glow.withAlpha ((juce::uint8) 0x0c);
    const auto bright = schemeColours.glow.withAlpha ((juce::uint8) 0x33);

    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        clip.addRoundedRectangle (34.0f, innerY, innerW, innerH, 2.0f);
        g.reduceClipRegion (clip);

        if (! bipolar)
        {
            // The gradient spans the whole track rather than the fill, so a given x keeps its
            // brightness as the value moves.
            g.setGradientFill (juce::ColourGradient (faint, 34.0f, 0.0f, bright, w - 34.0f, 0.0f, false));
            g.fillRect (std::min (x, 34.0f), innerY, std::max (0.0f, x - 34.0f), innerH);
        }
        else
        {
            // The centre of the track, 204 at width 408. A value of 0.75 puts x at 289 and fills
            // 85 pixels to the right; 0.25 puts it at 119 and fills 85 to the left.
            const float c = 0.5f * (w - 68.0f) + 34.0f;

            if (x >= c)
            {
                g.setGradientFill (juce::ColourGradient (faint, c, 0.0f, bright, w - 34.0f, 0.0f, false));
                g.fillRect (c, innerY, std::max (0.0f, x - c), innerH);
            }
            else
            {
                g.setGradientFill (juce::ColourGradient (bright, 34.0f, 0.0f, faint, c, 0.0f, false));
                g.fillRect (std::min (c, x), innerY, std::max (0.0f, c - x), innerH);
            }
        }

        g.setColour (schemeColours.glow.withAlpha ((juce::uint8) 0xcc));
        g.fillRect (x - 1.0f, innerY, 2.0f, innerH);
    }

    g.setFont (13.0f);
    g.setColour (schemeColours.contrastOnContainerColour);
    g.drawText (getText(), juce::Rectangle<float> (34.0f, h - 23.0f, w - 68.0f, 20.0f), juce::Justification::centredLeft, true);

    hideWhenNoButtonIsDown();
}
