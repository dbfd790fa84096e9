// Drawing and behaviour of the application's push button.
#include "StandardButton.h"

#include <ui/ColourScheme.h>
#include <ui/DrawingHelpers.h>
#include <ui/QuorvelleLookAndFeel.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

// A push button that keeps its state (highlighted, flashing, active light, colours) in fields,
// which the setters change and repaint, and draws it through QuorvelleLookAndFeel. paintButton()
// picks the background, then the ink, then draws either an icon or the caption with its light or
// menu arrow. A "<p>" in the name marks a menu button and is cut from the caption. getIdealWidth()
// and getCaptionArea() use the same margins and must be changed together. This timer flips flashOn
// for the flashing; the button owns it, so its reference stays valid.
struct StandardButton::StandardButtonFlashTimer  : public juce::Timer
{
    explicit StandardButtonFlashTimer (StandardButton& b) : button (b) {}

    void timerCallback() override
    {
        button.flashOn = ! button.flashOn;
        button.repaint();
    }

    StandardButton& button;
};

//==============================================================================
StandardButton::StandardButton (const juce::String& name, int s, const juce::String& tip)
    : juce::Button (name), style (s), tooltip (tip)
{
    initialise();
}

// The button takes over the path and deletes it, so the caller must pass one made with new and not
// delete it.
StandardButton::StandardButton (const juce::String& name, juce::Path* path, int s,
                                const juce::String& tip, float proportion)
    : juce::Button (name), iconPath (path), style (s), tooltip (tip), iconSizeProportion (proportion)
{
    initialise();
}

// The icon is copied, so the caller's path may go away afterwards.
StandardButton::StandardButton (const juce::Path& icon, const juce::String& tip)
    : juce::Button ({}), iconPath (std::make_unique<juce::Path> (icon)), tooltip (tip)
{
    initialise();
}

StandardButton::StandardButton (const juce::String& name, juce::Path* path, const juce::String& tip, float proportion)
    : juce::Button (name), iconPath (path), dimWhenNotHighlighted (true), tooltip (tip), iconSizeProportion (proportion)
{
    initialise();
}

StandardButton::~StandardButton()
{
    // The timer goes first, so that no tick can reach a button that is partly destroyed.
    flashTimer.reset();
}

void StandardButton::initialise()
{
    setVisible (true);
    setWantsKeyboardFocus (false);
    setPaintingIsUnclipped (true);

    if (getName().contains ("<p>"))
        setTriggeredOnMouseDown (true);
}

bool StandardButton::isEnabledWithParents() const
{
    for (auto* c = static_cast<const juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        if (! c->isEnabled())
            return false;

    return true;
}

void StandardButton::setActive (bool shouldBeActive)
{
    // The first call is what gives the button its light, whichever state is passed. That moves the
    // caption as well, so it repaints even when the state is the same; from then on clicked()
    // flips the light.
    if (! showsActiveLight)
    {
        showsActiveLight = true;
        active = shouldBeActive;
        repaint();
        return;
    }

    if (active == shouldBeActive)
        return;

    active = shouldBeActive;
    repaint();
}

void StandardButton::setHighlighted (bool shouldBeLit)
{
    if (highlighted != shouldBeLit)
    {
        highlighted = shouldBeLit;
        repaint();
    }
}

void StandardButton::setFlashing (int periodMs)
{
    if (periodMs == flashPeriodMs)
        return;

    // Flashing begins in its lit phase at once, not one period later. A change from one period to
    // another keeps the current phase.
    if (flashPeriodMs == 0)
    {
        flashOn = true;
        repaint();
    }

    flashPeriodMs = periodMs;

    if (periodMs > 0)
    {
        if (flashTimer == nullptr)
            flashTimer = std::make_unique<StandardButtonFlashTimer> (*this);

        flashTimer->startTimer (periodMs);
    }
    else
    {
        flashOn = false;

        if (flashTimer != nullptr)
            flashTimer->stopTimer();

        repaint();
    }
}

// The pointers are kept and read again at each paint, so the colours must outlive their use here.
// A changed colour behind the same pointer causes no repaint; null goes back to the colours of the
// style.
void StandardButton::setColours (const juce::Colour* face, const juce::Colour* text)
{
    if (face != faceColour || text != textColour)
    {
        faceColour = face;
        textColour = text;
        repaint();
    }
    else
    {
        faceColour = face;
        textColour = text;
    }
}

void StandardButton::clicked()
{
    CRASH_TRACER;

    // JUCE calls clicked() before the button's listeners, so they already see the flipped state.
    if (isEnabledWithParents() && showsActiveLight)
    {
        active = ! active;
        repaint();
    }
}

juce::Font StandardButton::getFontForHeight (int buttonHeight)
{
    // The size stays at 15.6 up to a height of 20, then grows to 17.94 at 23 and no further.
    const float height = buttonHeight < 20 ? 15.6f : 0.78f * std::min ((float) buttonHeight, 23.0f);
    return juce::Font (juce::jlimit (0.1f, 10000.0f, height));
}

void StandardButton::resized()
{
    font = getFontForHeight (getHeight());
}

int StandardButton::getCaptionWidth (int buttonHeight) const
{
    if (iconPath != nullptr || iconDrawable != nullptr)
        return 0;

    return (int) std::ceil (getFontForHeight (buttonHeight).getStringWidthFloat (getCaption()));
}

int StandardButton::getIdealWidth (int buttonHeight) const
{
    if (iconPath != nullptr || iconDrawable != nullptr)
        return buttonHeight;

    // The room paintButton leaves its caption, for a width at which the margin is the
    // one of the height (0.3 of it).
    const int text = getCaptionWidth (buttonHeight);
    // At a height of 20 the margin is 6, so a caption of 50 needs 64 pixels plain, 78 with the
    // light and 73 with the menu arrow. getCaptionArea() gives back 52 in each case: the caption
    // and 2 to spare.
    const int margin = juce::roundToInt (0.3f * (float) buttonHeight);

    if (showsActiveLight)
        return text + margin + buttonHeight + 2;

    if (getName().endsWithIgnoreCase ("<p>"))
        return text + std::max (2 * margin + 3, margin + 15) + 2;

    return text + 2 * margin + 2;
}

juce::Array<int> StandardButton::shareWidth (int width, const juce::Array<StandardButton*>& buttons, int buttonHeight, bool fill)
{
    juce::Array<int> widths, fixed, texts;
    int needed = 0, allFixed = 0, allText = 0;

    for (auto* b : buttons)
    {
        const int ideal = std::max (1, b->getIdealWidth (buttonHeight));
        // Splits the ideal width into the caption, which may be squeezed, and the rest, which may
        // not. An icon button has no caption, so all of its width is fixed.
        texts.add (std::min (ideal, b->getCaptionWidth (buttonHeight)));
        fixed.add (ideal - texts.getLast());
        widths.add (ideal);
        needed += ideal;
        allFixed += fixed.getLast();
        allText += texts.getLast();
    }

    // Without any width each button gets 0; without buttons the result is empty.
    if (widths.isEmpty() || width <= 0)
    {
        widths.fill (0);
        return widths;
    }

    if (needed <= width && ! fill)
        return widths;

    // The margins, lights and arrows stay; the captions share the rest in proportion, so
    // that every caption is squeezed (or spread) alike. Too short even for those, the
    // row is shared in proportion to them. The rounding goes to the last.
    const bool roomForText = width > allFixed && allText > 0;
    int given = 0;

    for (int i = 0; i < widths.size() - 1; ++i)
    {
        // Captions of 50 and 30 at a height of 20 have 14 fixed each and need 108. In a width of
        // 100 the captions share 72, so the first button gets 14 + 45 = 59 and the last the
        // remaining 41. In a width of 20, less than the fixed 28, they get 10 each. The 64-bit
        // product cannot overflow.
        const auto share = roomForText ? fixed[i] + (int) ((juce::int64) texts[i] * (width - allFixed) / allText)
                                       : (int) ((juce::int64) fixed[i] * width / std::max (1, allFixed));
        widths.set (i, share);
        given += share;
    }

    widths.set (widths.size() - 1, width - given);
    return widths;
}

void StandardButton::enablementChanged()
{
    repaint();
}

juce::Rectangle<float> StandardButton::getIconArea() const noexcept
{
    const float p = iconSizeProportion, w = (float) getWidth(), h = (float) getHeight();

    // A negative proportion scales both directions and centres the area: -0.6 on a 100 x 20 button
    // gives 60 x 12 at (20, 4). A positive one scales just the height, while the width follows
    // from the indent.
    if (p < 0.0f)
        return { (1.0f + p) * 0.5f * w, (1.0f + p) * 0.5f * h, -p * w, -p * h };

    return { 2.0f * iconIndent, (1.0f - p) * 0.5f * h, w - 4.0f * iconIndent, p * h };
}

static juce::Colour scaledAlpha (juce::Colour c, float factor)
{
    // The cap keeps a factor above 1 from wrapping round in the 8-bit alpha.
    return c.withAlpha ((juce::uint8) std::min (255, juce::roundToInt ((float) c.getAlpha() * factor)));
}

static float perceivedBrightness (juce::Colour c)
{
    // The weights add up to 1, so black gives 0 and white 1. Pure green comes to about 0.83 and
    // pure blue to about 0.26.
    const float r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
    return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
}

void StandardButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    auto* lf = dynamic_cast<QuorvelleLookAndFeel*> (&getLookAndFeel());

    // The backgrounds come from this look-and-feel, so under another one the button draws nothing.
    if (lf == nullptr)
        return;

    const bool lit = highlighted || flashOn;
    auto colour = lf->getStandardButtonTextColour (style, lit);
    const juce::Rectangle<int> face (0, 0, getWidth(), getHeight());

    // The order decides which state wins: a colour of its own goes before everything, the flat
    // style 4 before the lit look, and the lit look before the other styles. With its own colour,
    // the button shows flashing by swapping that colour for a faint light one.
    if (faceColour != nullptr)
        lf->drawColouredStandardButtonBackground (g, face, flashOn ? schemeColours.light.withAlpha ((juce::uint8) 0x14) : *faceColour,
                                                  isMouseOver, isButtonDown);
    else if (style == 4)
        lf->drawFlatStandardButtonBackground (g, face, isMouseOver, isButtonDown);
    else if (lit)
        lf->drawLitStandardButtonBackground (g, face, isMouseOver, isButtonDown);
    else if (style == 0)
        lf->drawAccentStandardButtonBackground (g, face, isMouseOver, isButtonDown);
    else if (style == 1)
        lf->drawSoftAccentStandardButtonBackground (g, face, isMouseOver, isButtonDown);
    else if (style == 2)
        lf->drawCautionStandardButtonBackground (g, face, isMouseOver, isButtonDown);
    else
        lf->drawStandardButtonBackground (g, face, isMouseOver, isButtonDown);

    if (textColour != nullptr)
        colour = *textColour;

    const bool enabled = isEnabledWithParents();

    // Comes after the button's own text colour is taken, so that colour is dimmed too.
    if (! enabled)
        colour = withDisabledButtonInk (colour);

    const float w = (float) getWidth(), h = (float) getHeight();

    if (iconPath != nullptr || iconDrawable != nullptr)
    {
        const auto area = getIconArea();

        if (iconDrawable != nullptr)
        {
            // A drawable has its own colours, so it is dimmed by opacity instead of by the ink. It
            // also goes before a path when both are set.
            iconDrawable->drawWithin (g, area, juce::RectanglePlacement::centred, enabled ? 1.0f : disabledButtonInkFactor);
            return;
        }

        // Dark ink keeps three quarters of its alpha and bright ink a quarter.
        if (dimWhenNotHighlighted && ! highlighted)
            colour = scaledAlpha (colour, perceivedBrightness (colour) < 0.5f ? 0.75f : 0.25f);

        g.setColour (colour);
        g.fillPath (*iconPath, iconPath->getTransformToScaleToFit (area, true, juce::Justification::centred));
        return;
    }

    if (dimWhenNotHighlighted && ! highlighted)
        colour = scaledAlpha (colour, 0.85f);

    g.setColour (colour);
    g.setFont (getCaptionFont());

    const auto name = getName();
    g.drawFittedText (getCaption(), getCaptionArea(), getCaptionJustification(), 2);

    if (showsActiveLight)
    {
        // The ring lies in the square at the left that getCaptionArea() leaves free: from 6 to 14
        // at a height of 20, with the dot of the active state from 7.6 to 12.4.
        g.drawEllipse (0.3f * h, 0.3f * h, 0.4f * h, 0.4f * h, 1.3f);

        if (active)
            g.fillEllipse (0.38f * h, 0.38f * h, 0.24f * h, 0.24f * h);
    }
    else if (name.endsWithIgnoreCase ("<p>"))
    {
        // The name can gain its "<p>" after initialise() has looked at it, so reacting to the
        // press is also switched on here, from the first paint with that name.
        setTriggeredOnMouseDown (true);

        juce::Path arrow;
        arrow.addTriangle (w - 13.0f, 0.35f * h, w - 13.0f, 0.65f * h, w - 13.0f + 0.23f * h, 0.5f * h);
        g.setColour (scaledAlpha (colour, 0.75f));
        g.fillPath (arrow);
    }
}

juce::String StandardButton::getCaption() const
{
    return getName().replace ("<p>", "");
}

juce::Rectangle<int> StandardButton::getCaptionArea() const
{
    const int ih = getHeight(), iw = getWidth();
    // The tenth of the width keeps the margins of a narrow button small: 40 x 20 gets 4 pixels
    // instead of 6.
    const int margin = std::min (juce::roundToInt (0.3f * (float) ih), juce::roundToInt (0.1f * (float) iw));

    if (showsActiveLight)
        return { ih, 0, std::max (0, iw - margin - ih), ih };

    // A menu button's text ends short of its arrow, so a long caption shrinks or wraps
    // rather than running under it.
    if (getName().endsWithIgnoreCase ("<p>"))
        return { margin, 0, std::max (0, std::min (iw - 2 * margin - 3, iw - 13 - 2 - margin)), ih };

    return { margin, 0, iw - 2 * margin, ih };
}

juce::Font StandardButton::getCaptionFont() const
{
    // Where the caption does not fit on one line even squeezed, and two lines of it would
    // be much smaller than the font (or it is one word, which does not wrap), it is drawn
    // smaller on one line rather than cut short: "Prev..." says nothing.
    const auto area = getCaptionArea();
    const auto caption = getCaption();
    const float squeeze = juce::Font::getDefaultMinimumHorizontalScaleFactor();
    const float width = font.getStringWidthFloat (caption);

    // drawFittedText() can squeeze the text this far by itself, so the full font is kept as long
    // as that is enough. An empty area returns here too, before it could lead to a size of 0.
    if (area.getWidth() <= 0 || width * squeeze <= (float) area.getWidth())
        return font;

    // Two lines at three quarters of the size must fit the height. With the sizes from
    // getFontForHeight() that takes a button at least 27 pixels high.
    const bool wraps = caption.containsChar (' ') && (float) area.getHeight() >= 2.0f * 0.75f * font.getHeight();

    if (wraps)
        return font;

    // Shrinks the font just enough for the squeezed line to fit. With a squeeze of 0.7, a caption
    // 100 wide in an area of 56 gets 56 / 70 = 0.8 of the height, but not less than 8.
    return font.withHeight (juce::jmax (8.0f, font.getHeight() * (float) area.getWidth() / (width * squeeze)));
}

juce::Justification StandardButton::getCaptionJustification() const
{
    if (showsActiveLight)
        return juce::Justification::centredLeft;

    return getName().endsWithIgnoreCase ("<p>") ? juce::Justification::topLeft : juce::Justification::centred;
}
