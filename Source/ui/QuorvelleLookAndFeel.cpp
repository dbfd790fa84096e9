// The look-and-feel through which every window and component of the application draws.

#include "QuorvelleLookAndFeel.h"
#include "ColourScheme.h"
#include "DrawingHelpers.h"
#include "LookAndFeelInstances.h"
#include "widgets/MenuClickKeeper.h"

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/clips/quorvelle_CollectionClip.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>

using juce::Colour;
namespace Colours = juce::Colours;
using juce::Graphics;
using juce::Path;
using juce::Rectangle;

namespace
{
    // Drawing code reads the scheme through this at paint time. The colour ids set in
    // updateColours hold copies instead, so they keep the old values after a scheme change until
    // updateColours runs again.
    const ColourSchemeColours& sc()  { return schemeColours; }

    // Negative sizes become zero, so callers can subtract borders from small areas without a
    // check: a width of 2 less 3 gives an empty rectangle, not one turned inside out.
    Rectangle<float> rectF (float x, float y, float w, float h)
    {
        return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
    }

    /** The 1-pixel rectangle outline of an integer area. */
    void outlineRect (Graphics& g, Rectangle<int> r, int thickness = 1)
    {
        g.drawRect (r, thickness);
    }

    juce::ColourGradient verticalGradient (Colour top, float y1, Colour bottom, float y2)
    {
        return juce::ColourGradient::vertical (top, y1, bottom, y2);
    }
}

//==============================================================================
QuorvelleLookAndFeel::QuorvelleLookAndFeel()
{
    // The low detail flag is also read by free functions in this file, so it belongs to no single
    // object: constructing any look-and-feel sets it again from the user's setting.
    setLowDetailDrawing (UserSettings::getInstance().getBool ("renderLowDetail", false));
    updateColours();
    LookAndFeelInstances::getInstance()->addLookAndFeel (this);
}

QuorvelleLookAndFeel::~QuorvelleLookAndFeel()
{
    LookAndFeelInstances::removeLookAndFeel (this);
}

float QuorvelleLookAndFeel::getFontFactor()
{
    // The shared instances are looked up without creating them, so asking for a font size has no
    // side effect. While none exist the factor is 1, the same as for a typeface other than the
    // default one.
    auto* instances = LookAndFeelInstances::getInstanceWithoutCreating();
    return instances != nullptr && instances->isUsingDefaultTypeface() ? 1.2f : 1.0f;
}

//==============================================================================
void QuorvelleLookAndFeel::updateColours()
{
    const auto& c = sc();
    const auto text = c.schemeTextColour;

    setColour (juce::TreeView::selectedItemBackgroundColourId, withAlphaByte (c.glow, 0x66));
    setColour (juce::TextButton::buttonColourId, Colour (0xffeeeeff));
    setColour (juce::AlertWindow::backgroundColourId, c.containerBackground);
    setColour (juce::AlertWindow::textColourId, text);
    setColour (juce::AlertWindow::outlineColourId, c.dark);
    setColour (juce::ListBox::backgroundColourId, Colours::transparentBlack);
    setColour (juce::ListBox::textColourId, text);
    setColour (juce::ListBox::outlineColourId, Colours::transparentBlack);
    setColour (juce::Slider::textBoxOutlineColourId, Colours::transparentBlack);
    setColour (juce::Slider::textBoxTextColourId, c.glow);
    // The cast picks the byte overload of withAlpha. A plain int would be ambiguous between the
    // byte and the float version, and 1.0f is what full opacity would be called in the other one.
    setColour (juce::TextEditor::backgroundColourId, getContrastingColour (text).withAlpha ((juce::uint8) 0xff));
    setColour (juce::TextEditor::textColourId, text);
    setColour (juce::TextEditor::highlightColourId, withAlphaTimes (text, 0.35f));
    setColour (juce::TextEditor::highlightedTextColourId, text);
    setColour (juce::TextEditor::focusedOutlineColourId, withAlphaByte (c.glow, 0x3f));
    setColour (juce::CaretComponent::caretColourId, withAlphaByte (text, 0xff));
    setColour (juce::ToggleButton::textColourId, text);
    setColour (juce::ComboBox::buttonColourId, withAlphaByte (text, 0x99));
    setColour (juce::ComboBox::arrowColourId, withAlphaByte (text, 0x99));
    setColour (juce::ComboBox::textColourId, text);
    // With a background that is not opaque, the menu window can let what is behind it show at the
    // corners that drawPopupMenuBackground leaves free around its rounded panel.
    setColour (juce::PopupMenu::backgroundColourId, Colours::transparentWhite);
    setColour (juce::PopupMenu::textColourId, text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, withAlphaByte (c.glow, 0x51));
    setColour (juce::PopupMenu::highlightedTextColourId, text);
    setColour (juce::PopupMenu::headerTextColourId, text);
    setColour (juce::Label::textColourId, text);
    setColour (juce::FileSearchPathListComponent::backgroundColourId, c.background);
    setColour (juce::TabbedButtonBar::tabOutlineColourId, withAlphaByte (c.light, 0x28));
}

//==============================================================================
void QuorvelleLookAndFeel::drawScrollbar (Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                          bool isVertical, int thumbStart, int thumbSize, bool, bool)
{
    Path thumb, outline;
    // Both paths are filled in by the helper. An empty thumb path means that there is nothing to
    // draw, and no track is painted in that case either.
    makeScrollbarThumbPath (thumb, outline, x, y, width, height, isVertical, thumbStart, thumbSize);

    if (thumb.isEmpty())
        return;

    drawShapeWithOutline (g, thumb, outline, withAlphaByte (sc().light, 0x28),
                          withAlphaByte (sc().dark, 0x51), withAlphaByte (sc().light, 0x0a));
}

juce::Typeface::Ptr QuorvelleLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    if (auto* instances = LookAndFeelInstances::getInstanceWithoutCreating())
    {
        // Only the two JUCE placeholder names are replaced by the application's typefaces. A font
        // that asks for a real typeface by name, or any font requested before the shared instances
        // exist, goes to the JUCE lookup at the end.
        const auto& name = font.getTypefaceName();
        // The style must be exactly "Bold"; a style such as "Bold Italic" gets the regular face
        // here.
        const bool bold = font.getTypefaceStyle() == "Bold";

        if (name == juce::Font::getDefaultSansSerifFontName())
        {
            if (instances->isUsingDefaultTypeface())
                return bold ? instances->defaultBoldTypeface : instances->defaultTypeface;

            // The alternative interface typeface has one weight, so bold text comes back in the
            // same face as regular text.
            return instances->uiTypeface;
        }

        if (name == juce::Font::getDefaultMonospacedFontName())
            return bold ? instances->monoMediumTypeface : instances->monoTypeface;
    }

    return juce::LookAndFeel::getTypefaceForFont (font);
}

void QuorvelleLookAndFeel::playAlertSound()
{
    // Deliberately silent: the application never beeps.
}

juce::Font QuorvelleLookAndFeel::getButtonFontForHeight (int buttonHeight)
{
    // The height is held between 20 and 23 before scaling, which keeps button text nearly the same
    // size everywhere: a 16 pixel button gets a 15.6 font and a 40 pixel button one of 17.94.
    return juce::Font (0.78f * (float) juce::jlimit (20, 23, buttonHeight));
}

void QuorvelleLookAndFeel::drawButtonBackground (Graphics& g, juce::Button& button, const Colour&,
                                                 bool isMouseOver, bool isButtonDown)
{
    // Draws the face and the text together, which is why drawButtonText is empty. The colour JUCE
    // passes in is ignored: the toggle state alone picks the lit or the plain face, and the ink is
    // chosen to contrast with that face.
    const auto bounds = button.getLocalBounds();
    Colour textColour;

    if (button.getToggleState())
    {
        drawLitStandardButtonBackground (g, bounds, isMouseOver, isButtonDown);
        textColour = sc().containerBackground;
    }
    else
    {
        drawStandardButtonBackground (g, bounds, isMouseOver, isButtonDown);
        textColour = sc().schemeTextColour;
    }

    // Darkening the text would not show on the light scheme's dark text.
    if (! button.isEnabled())
        textColour = withDisabledButtonInk (textColour);

    const int w = button.getWidth(), h = button.getHeight();
    // The side margin follows the height but may not take more than a tenth of the width at each
    // side, so narrow buttons keep room for text: at 24 high, an 80 wide button has a margin of 7
    // and a 40 wide one a margin of 4.
    const int inset = juce::jmin (juce::roundToInt (0.3 * h), juce::roundToInt (0.1 * w));

    g.setFont (getButtonFontForHeight (h));
    g.setColour (textColour);
    g.drawFittedText (button.getButtonText(), inset, 0, w - 2 * inset, h, juce::Justification::centred, 2);
}

juce::Font QuorvelleLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return getButtonFontForHeight (buttonHeight);
}

void QuorvelleLookAndFeel::drawButtonText (Graphics&, juce::TextButton&, bool, bool)
{
    // drawButtonBackground has drawn the text already.
}

int QuorvelleLookAndFeel::getTextButtonWidthToFitText (juce::TextButton& b, int buttonHeight)
{
    // Adding the button height leaves about half of it free at each side of the text. For a height
    // of 24 and a text 50.3 wide this gives 75, and the margins of 7 that drawButtonBackground
    // takes then leave 61, enough for one line.
    return buttonHeight + (int) std::ceil (getTextButtonFont (b, buttonHeight).getStringWidthFloat (b.getButtonText()));
}

void QuorvelleLookAndFeel::drawTickBox (Graphics& g, juce::Component&, float x, float y, float w, float h,
                                        bool ticked, bool isEnabled, bool isMouseOver, bool isButtonDown)
{
    // The box is a square of 0.9 times the width, centred vertically; the height matters only for
    // the centring. With w 20 and h 24 the side is 18 and the top is 3 below y.
    const float s = 0.9f * w;
    const float top = y + (h - s) * 0.5f;

    // Start and end are rounded outwards separately, so the frame lands on whole pixels and still
    // covers the full fractional square.
    const int x1 = (int) std::floor (x), y1 = (int) std::floor (top);
    Rectangle<int> box (x1, y1, (int) std::ceil (x + s) - x1, (int) std::ceil (top + s) - y1);
    // Low detail is refused here, and it is in low detail that drawFramedBox can shrink the
    // rectangle it is given. The hover fill below can therefore still use the full box.
    drawFramedBox (g, box, true, false);

    if (isEnabled && (isMouseOver || isButtonDown))
    {
        g.setColour (withAlphaTimes (sc().light, isButtonDown ? 0.25f : 0.15f));
        g.fillRoundedRectangle (box.toFloat().reduced (2.0f), 2.0f);
    }

    if (ticked)
    {
        Path tick;
        tick.startNewSubPath (4.0f, 9.0f);
        tick.lineTo (7.0f, 12.0f);
        tick.lineTo (14.0f, 5.0f);

        // The tick is stroked in its own small coordinates and scaled afterwards, so its line gets
        // thicker as the box grows. Scaling first would give a 1.5 pixel line at every size.
        Path stroked;
        juce::PathStrokeType (1.5f).createStrokedPath (stroked, tick);

        g.setColour (withAlphaTimes (sc().schemeTextColour, isEnabled ? 1.0f : 0.25f));
        g.fillPath (stroked, stroked.getTransformToScaleToFit (x + 3.0f, top + 3.0f, s - 6.0f, s - 6.0f, true));
    }
}

juce::AlertWindow* QuorvelleLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                            const juce::String& button1, const juce::String& button2,
                                                            const juce::String& button3, juce::MessageBoxIconType iconType,
                                                            int numButtons, juce::Component* associatedComponent)
{
    // The window is returned as a plain pointer that the caller takes over; nothing here keeps or
    // deletes it.
    auto* aw = new juce::AlertWindow (title, message, iconType, associatedComponent);
    // Makes drawAlertBox take its rounded panel branch, which leaves the window's corners
    // unpainted.
    aw->setOpaque (false);
    aw->setColour (juce::AlertWindow::textColourId, sc().schemeTextColour);
    aw->setColour (juce::TextEditor::textColourId, sc().schemeTextColour);

    // The alert look is set only when it exists and is not already in effect. The two colours set
    // above belong to the window itself, so they outlast the change of look.
    if (auto* instances = LookAndFeelInstances::getInstanceWithoutCreating())
        if (auto* alertLook = instances->alertWindowLookAndFeel; alertLook != nullptr && &aw->getLookAndFeel() != alertLook)
            aw->setLookAndFeel (alertLook);

    if (numButtons == 1)
    {
        // A single button answers to both Escape and Return and gives the result 0.
        aw->addButton (button1, 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
    }
    else if (numButtons == 2 || numButtons == 3)
    {
        // The first letter of a button's text becomes its shortcut. The text character is left at
        // 0, which KeyPress treats as matching any character when it compares keys.
        const juce::KeyPress key1 ((int) juce::CharacterFunctions::toLowerCase (button1[0]), 0, 0);
        juce::KeyPress key2 ((int) juce::CharacterFunctions::toLowerCase (button2[0]), 0, 0);

        // Two buttons with the same first letter, such as "Delete" and "Discard", cannot share a
        // shortcut. The first keeps it, and the second gets an empty key that no key press
        // matches.
        if (key1 == key2)
            key2 = {};

        if (numButtons == 2)
        {
            // With two buttons Return gives 1 and Escape gives 0. Callers rely on these result
            // numbers, so the order of the button texts matters.
            aw->addButton (button1, 1, juce::KeyPress (juce::KeyPress::returnKey), key1);
            aw->addButton (button2, 0, juce::KeyPress (juce::KeyPress::escapeKey), key2);
        }
        else
        {
            // With three buttons Return is bound to none of them: the first two have only their
            // letters, giving 1 and 2, and the last is the Escape button with the result 0.
            aw->addButton (button1, 1, key1);
            aw->addButton (button2, 2, key2);
            aw->addButton (button3, 0, juce::KeyPress (juce::KeyPress::escapeKey));
        }
    }

    return aw;
}

void QuorvelleLookAndFeel::drawAlertBox (Graphics& g, juce::AlertWindow& alert, const Rectangle<int>& textArea,
                                         juce::TextLayout& textLayout)
{
    const int w = alert.getWidth(), h = alert.getHeight();

    if (alert.isOpaque())
    {
        g.fillAll (sc().containerBackground);
        g.setColour (withAlphaByte (sc().light, 0x28));
        g.drawRect (0, 0, w, h, 1);
        g.setColour (withAlphaByte (sc().dark, 0x14));
        g.drawRect (1, 1, w - 2, h - 2, 1);
    }
    else
    {
        drawRoundedPanel (g, { 0.0f, 0.0f, (float) w, (float) h }, sc().containerBackground);
    }

    // The icon keeps to the column left of the text, which starts textIndent to the
    // right: it never reaches under the text, however tall the window.
    constexpr int iconColumn = 80, iconMargin = 8;
    // The column allows 80 - 2 * 8 = 64 pixels, which is below the 130 limit, so a taller text
    // area does not enlarge the icon beyond 64. A low text area shrinks it to its own height.
    int iconSize = juce::jmin (h + 20, 130, iconColumn - 2 * iconMargin, juce::jmax (0, textArea.getHeight()));

    if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
        iconSize = juce::jmin (iconSize, textArea.getHeight() + 50);

    int textIndent = 0;

    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        // Centres the icon in its column, measured from the left edge of the text: a 64 pixel icon
        // starts 8 to the right and a 40 pixel one 20.
        const Rectangle<float> iconRect ((float) (textArea.getX() + (iconColumn - iconSize) / 2), (float) textArea.getY(),
                                         (float) iconSize, (float) iconSize);

        Path icon;
        Colour colour;
        juce::juce_wchar letter;

        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            colour = sc().red;
            letter = '!';
            icon.addTriangle (iconRect.getCentreX(), iconRect.getY(), iconRect.getRight(), iconRect.getBottom(),
                              iconRect.getX(), iconRect.getBottom());
            icon = icon.createPathWithRoundedCorners (5.0f);
        }
        else if (alert.getAlertType() == juce::MessageBoxIconType::InfoIcon)
        {
            colour = sc().blue;
            letter = 'i';
            icon.addEllipse (iconRect);
        }
        else
        {
            colour = sc().warning;
            letter = '?';
            icon.addEllipse (iconRect);
        }

        juce::GlyphArrangement ga;
        // The letter is fitted to the icon's rectangle and its outline is added to the same path
        // as the triangle or circle.
        ga.addFittedText (juce::Font ((float) iconSize * 0.9f, juce::Font::bold), juce::String::charToString (letter),
                          iconRect.getX(), iconRect.getY(), iconRect.getWidth(), iconRect.getHeight(),
                          juce::Justification::centred, 1);
        ga.createPath (icon);
        // With even-odd winding the letter, lying inside the shape, becomes a hole through which
        // the panel shows. With the non-zero rule the letter could be filled in with the shape and
        // vanish.
        icon.setUsingNonZeroWinding (false);

        g.setColour (withAlphaByte (colour, 0x7f));
        g.fillPath (icon);
        textIndent = iconColumn;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // The text moves right by the icon column and loses the same 80 pixels of width, so its right
    // edge stays put. Without an icon the indent is 0 and the text has the whole area.
    textLayout.draw (g, Rectangle<int> (textArea.getX() + textIndent, textArea.getY(),
                                        textArea.getWidth() - textIndent, textArea.getHeight()).toFloat());
}

bool QuorvelleLookAndFeel::isProgressBarOpaque (juce::ProgressBar&)
{
    // The bar is a framed box over its parent, never a fill of its own.
    return false;
}

void QuorvelleLookAndFeel::drawProgressBar (Graphics& g, juce::ProgressBar&, int width, int height, double progress,
                                            const juce::String& text)
{
    Rectangle<int> frame (0, 0, width, height);
    drawFramedBox (g, frame, true, true);

    const auto fill = withAlphaByte (sc().glow, 0x33);
    g.setColour (fill);

    // A value from 0 up to but not including 1 draws a plain bar: at 204 wide, a progress of 0.25
    // fills 50 pixels. Anything else, including exactly 1 and values that are not a number, counts
    // as unknown progress and draws moving stripes.
    if (progress >= 0.0 && progress < 1.0)
    {
        g.fillRoundedRectangle (rectF (2.0f, 2.0f, (float) ((width - 4) * progress), (float) (height - 4)), 2.0f);
    }
    else
    {
        const auto inner = rectF (2.0f, 2.0f, (float) (width - 4), (float) (height - 4));
        g.fillRoundedRectangle (inner, 2.0f);

        const int spacing = height / 2;

        // Bars less than 2 pixels high have a spacing of 0, which would divide by zero in the
        // remainder below and keep the loop from advancing.
        if (spacing > 0)
        {
            Path clip;
            clip.addRoundedRectangle (inner, 2.0f);

            Path stripes;
            const float e = (float) spacing;
            // The clock alone drives the animation, so no position is stored between paints. The
            // stripes move one pixel left every 25 ms and wrap after one spacing, where the
            // pattern repeats, so the wrap is invisible: a 20 pixel bar has a spacing of 10 and
            // repeats every 250 ms.
            const auto ms = juce::Time::getMillisecondCounter();

            // Starting a full bar height to the left is needed because each stripe leans by that
            // height: its top edge sits that far to the right of its bottom edge, and a later
            // start would leave a gap at the left.
            for (float p = (float) (-height - (int) ((ms / 25) % (juce::uint32) spacing)); p < (float) width + e; p += e)
            {
                stripes.startNewSubPath (p + (float) height, 0.0f);
                stripes.lineTo (p + (float) height + e * 0.5f, 0.0f);
                stripes.lineTo (p, (float) height);
                stripes.lineTo (p - e * 0.5f, (float) height);
                stripes.closeSubPath();
            }

            // The stripes run past both ends of the bar, so they are clipped to its rounded shape.
            // They use the same translucent colour as the fill under them and show up as a second
            // layer of it.
            juce::Graphics::ScopedSaveState save (g);
            g.reduceClipRegion (clip);
            g.fillPath (stripes);
        }
    }

    if (text.isNotEmpty())
    {
        g.setColour (withAlphaByte (sc().glow, 0xcc));
        g.setFont ((float) height * 0.8f);
        g.drawText (text, 0, 0, width, height, juce::Justification::centred, false);
    }
}

void QuorvelleLookAndFeel::drawTreeTriangle (Graphics& g, Rectangle<float> area, bool isOpen, Colour colour)
{
    Path p;

    // An open item points down and a closed one points right. The triangle is drawn in a unit
    // square, and the transform below fits it, without distortion, into the middle third of the
    // height with 2 pixels free at each side.
    if (isOpen)
        p.addTriangle (0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f);
    else
        p.addTriangle (0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f);

    const Rectangle<float> box (area.getX() + 2.0f, area.getY() + area.getHeight() / 3.0f,
                                juce::jmax (0.0f, area.getWidth() - 4.0f), juce::jmax (0.0f, area.getHeight() / 3.0f));

    g.setColour (colour);
    g.fillPath (p, p.getTransformToScaleToFit (box, true));
}

void QuorvelleLookAndFeel::drawTreeviewPlusMinusBox (Graphics& g, const Rectangle<float>& area, Colour,
                                                     bool isOpen, bool isMouseOver)
{
    drawTreeTriangle (g, area, isOpen, withAlphaTimes (sc().schemeTextColour, isMouseOver ? 1.0f : 0.75f));
}

void QuorvelleLookAndFeel::drawTextEditorOutline (Graphics&, int, int, juce::TextEditor&)
{
    // Text editors sit in framed boxes drawn by their owners.
}

void QuorvelleLookAndFeel::drawBubble (Graphics& g, juce::BubbleComponent&, const juce::Point<float>& tip,
                                       const Rectangle<float>& body)
{
    const auto inner = rectF (body.getX() + 0.5f, body.getY() + 0.5f, body.getWidth() - 1.0f, body.getHeight() - 1.0f);
    // The arrow's base is at most 5 pixels wide and shrinks with small bubbles: a body of 100 by
    // 20 gets 5, one of 100 by 10 gets 4.
    const float arrowBase = juce::jmin (juce::jmin (0.2f * body.getWidth(), 5.0f), 0.4f * body.getHeight());

    Path bubble;
    // The bubble may extend as far as the union of body and tip, since the tip usually lies
    // outside the body.
    bubble.addBubble (inner, body.getUnion (Rectangle<float> (tip.x, tip.y, 1.0f, 1.0f)), tip, 5.0f, arrowBase);

    Path outline;
    juce::PathStrokeType (1.0f).createStrokedPath (outline, bubble);

    drawFilledShape (g, bubble, outline, sc().containerBackground);
}

void QuorvelleLookAndFeel::drawPopupMenuBackground (Graphics& g, int width, int height)
{
    drawRoundedPanel (g, { 0.0f, 0.0f, (float) width, (float) height }, sc().containerBackground);
}

void QuorvelleLookAndFeel::preparePopupMenuWindow (juce::Component& newWindow)
{
    MenuClickKeeper::watch (newWindow);
}

void QuorvelleLookAndFeel::drawComboBox (Graphics& g, int width, int height, bool, int bx, int by, int bw, int bh,
                                         juce::ComboBox& box)
{
    // A transparent background, set on the box or on a parent, is the way to ask for a combo box
    // without a frame; the colour is otherwise not used here.
    if (! box.findColour (juce::ComboBox::backgroundColourId, true).isTransparent())
    {
        Rectangle<int> frame (0, 0, width, height);
        drawFramedBox (g, frame, true, true);
    }

    if (box.isEnabled() && box.hasKeyboardFocus (false))
    {
        g.setColour (box.findColour (juce::ComboBox::buttonColourId));
        g.drawRoundedRectangle (rectF (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f), 2.0f, 1.0f);
    }

    const float x = (float) bx, y = (float) by, w = (float) bw, h = (float) bh;

    Path arrows;
    // Two triangles back to back, one pointing up and one down, placed by fractions of the button
    // area. In a 20 by 20 button at the origin the tips are at 5 and 15 and the bases at 9 and 11,
    // which leaves a gap of 2 pixels between them.
    arrows.addTriangle (x + 0.5f * w, y + 0.25f * h, x + 0.7f * w, y + 0.45f * h, x + 0.3f * w, y + 0.45f * h);
    arrows.addTriangle (x + 0.5f * w, y + 0.75f * h, x + 0.7f * w, y + 0.55f * h, x + 0.3f * w, y + 0.55f * h);

    g.setColour (withAlphaTimes (box.findColour (juce::ComboBox::arrowColourId), box.isEnabled() ? 1.0f : 0.3f));
    g.fillPath (arrows);
}

void QuorvelleLookAndFeel::drawLinearSlider (Graphics& g, int x, int y, int width, int height,
                                             float sliderPos, float minSliderPos, float maxSliderPos,
                                             const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only the two bar styles have a drawing of their own. Every other style gets a background
    // fill and then the JUCE track and thumb.
    if (style != juce::Slider::LinearBar && style != juce::Slider::LinearBarVertical)
    {
        g.setColour (slider.findColour (juce::Slider::backgroundColourId));
        g.fillRect (x, y, width, height);
        drawLinearSliderBackground (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    Rectangle<int> frame (x, y, width, height);
    drawFramedBox (g, frame, true, true);

    // A border of 3 pixels is kept at each side. If less than 5 pixels remain in either direction,
    // only the frame is drawn.
    const float w = (float) juce::jmax (0, width - 6), h = (float) juce::jmax (0, height - 6);

    if (w < 5.0f || h < 5.0f)
        return;

    // The position is worked out again from the value instead of taken from sliderPos, which is a
    // pixel coordinate; this way it is a proportion from 0 to 1 that includes the slider's skew.
    const auto p = (float) slider.valueToProportionOfLength (slider.getValue());
    const auto glow = sc().glow;

    if (style == juce::Slider::LinearBar)
    {
        const float l = p * w;

        if (l > 0.0f)
        {
            // The gradient spans the full width and not just the filled part, so the colour at a
            // given place stays the same while the value moves.
            g.setGradientFill (juce::ColourGradient::horizontal (withAlphaByte (glow, 0x19), (float) x + 3.0f,
                                                                 withAlphaByte (glow, 0x66), (float) x + 3.0f + w));
            g.fillRoundedRectangle ((float) x + 3.0f, (float) y + 3.0f, l, h, 2.0f);
        }

        g.setColour (withAlphaByte (glow, 0xcc));
        // The marker overlaps the end of the fill: with an inner width of 100 and p at 0.25 the
        // fill ends at x + 28 and the marker covers x + 27 to x + 29. Near zero less is
        // subtracted, so the marker does not slip out to the left.
        g.fillRect ((float) x + 4.0f + l - juce::jmin (l, 2.0f), (float) y + 3.0f, 2.0f, h);
    }
    else
    {
        // The vertical bar grows upwards while y grows downwards, so the top is measured from the
        // bottom. With an inner height of 100 and p at 0.25 the marker is at y + 78, and the fill,
        // starting one pixel lower, is 24 high.
        const float top = (float) y + 3.0f + h - p * h;

        if (p * h - 1.0f > 0.0f)
        {
            g.setGradientFill (verticalGradient (withAlphaByte (glow, 0x66), (float) y + 3.0f,
                                                 withAlphaByte (glow, 0x19), (float) y + 3.0f + h));
            g.fillRoundedRectangle ((float) x + 3.0f, top + 1.0f, w, p * h - 1.0f, 2.0f);
        }

        g.setColour (withAlphaByte (glow, 0xcc));
        g.fillRect ((float) x + 3.0f, top, w, 2.0f);
    }
}

int QuorvelleLookAndFeel::getTabButtonSpaceAroundImage()  { return 2; }
int QuorvelleLookAndFeel::getTabButtonOverlap (int)       { return 6; }

int QuorvelleLookAndFeel::getTabButtonBestWidth (juce::TabBarButton& button, int tabDepth)
{
    // The font must match the one in drawTabButtonWith, or the measured width will not fit the
    // drawn text.
    const juce::Font font (0.56f * (float) tabDepth * getFontFactor());
    int width = (int) std::ceil (font.getStringWidthFloat (button.getButtonText().trim()))
                  + 2 * getTabButtonOverlap (tabDepth) + 12;

    if (auto* extra = button.getExtraComponent())
        width += extra->getWidth();

    // A tab is between 2 and 8 times as long as it is deep. At a depth of 30, a text of 40 pixels
    // gives 40 + 12 + 12 = 64, which is kept, while a text of 20 gives 44 and is raised to 60.
    return juce::jlimit (2 * tabDepth, 8 * tabDepth, width);
}

void QuorvelleLookAndFeel::drawTabButton (juce::TabBarButton& button, Graphics& g, bool isMouseOver, bool isMouseDown)
{
    const auto& c = sc();
    drawTabButtonWith (button, g, isMouseOver, isMouseDown,
                       { withAlphaByte (c.dark, 0x7f), withAlphaByte (c.light, 0x28), withAlphaByte (c.light, 0x14),
                         withAlphaByte (c.dark, 0x51), withAlphaByte (c.light, 0x28), 0.5f });
}

void QuorvelleLookAndFeel::drawTabButtonWith (juce::TabBarButton& button, Graphics& g, bool isMouseOver, bool isMouseDown,
                                              const TabColours& colours)
{
    auto& bar = button.getTabbedButtonBar();
    Colour tabColour = Colours::transparentBlack;

    // The background colour is kept by the bar under the tab's index, so the button is first
    // looked up in the bar. A button that is not found there stays transparent.
    for (int i = 0; i < bar.getNumTabs(); ++i)
        if (bar.getTabButton (i) == &button)
            tabColour = bar.getTabBackgroundColour (i);

    const auto area = button.getActiveArea().toFloat();

    Path shape;
    // A trapezium with its full width at the bottom and 7 pixels less at each side of the top. The
    // half pixel offset puts the 1 pixel outline on one row of pixels instead of across two.
    shape.startNewSubPath (area.getX(), area.getBottom());
    shape.lineTo (area.getX() + 7.0f, area.getY() + 0.5f);
    shape.lineTo (area.getRight() - 7.0f, area.getY() + 0.5f);
    shape.lineTo (area.getRight(), area.getBottom());
    shape = shape.createPathWithRoundedCorners (8.0f);

    Path outline;
    juce::PathStrokeType (1.0f).createStrokedPath (outline, shape);

    const bool front = button.getToggleState();
    auto fill = front ? tabColour : tabColour.overlaidWith (colours.backTabOverlay);

    // Pressing wins over hovering, and either is laid over the colour that already includes the
    // darkening of a tab at the back.
    if (isMouseDown)
        fill = fill.overlaidWith (colours.downOverlay);
    else if (isMouseOver)
        fill = fill.overlaidWith (colours.overOverlay);

    drawShapeWithOutline (g, shape, outline, fill, colours.shadow, colours.highlight);

    const auto textArea = button.getTextArea();
    const bool horizontal = bar.getOrientation() == juce::TabbedButtonBar::TabsAtTop
                              || bar.getOrientation() == juce::TabbedButtonBar::TabsAtBottom;
    const float length = (float) (horizontal ? textArea.getWidth() : textArea.getHeight());
    const float depth  = (float) (horizontal ? textArea.getHeight() : textArea.getWidth());

    juce::Font font (0.56f * depth * getFontFactor());
    // Underlined text is how a tab shows that it has the keyboard focus.
    font.setUnderline (button.hasKeyboardFocus (false));

    juce::AttributedString text;
    text.append (button.getButtonText().trim(), font,
                 withAlphaTimes (sc().schemeTextColour, front ? 1.0f : colours.backTextAlpha));
    text.setJustification (juce::Justification::centred);

    juce::TextLayout layout;
    layout.createLayout (text, length);
    layout.draw (g, Rectangle<float> (0.0f, 0.0f, length, depth).translated ((float) textArea.getX(), (float) textArea.getY()));
}

void QuorvelleLookAndFeel::drawTabbedButtonBarBackground (juce::TabbedButtonBar& bar, Graphics& g)
{
    g.setColour (sc().tabBarBackground);
    g.fillRect (bar.getLocalBounds());
}

void QuorvelleLookAndFeel::drawTableHeaderBackground (Graphics& g, juce::TableHeaderComponent& header)
{
    g.setColour (withAlphaTimes (sc().schemeTextColour, 0.125f));

    int right = 0;

    for (int i = 0; i < header.getNumColumns (true); ++i)
    {
        const int width = header.getColumnWidth (header.getColumnIdOfIndex (i, true));
        // Adds up the visible columns and draws a line on the last pixel of each: widths of 100
        // and 50 give lines at 99 and 149. Columns of zero width are skipped, as their line would
        // fall on the one before.
        right += width;

        if (width > 0)
            g.fillRect (right - 1, 0, 1, header.getHeight());
    }
}

void QuorvelleLookAndFeel::drawTableHeaderColumn (Graphics& g, juce::TableHeaderComponent&, const juce::String& columnName,
                                                  int, int width, int height, bool isMouseOver, bool isMouseDown,
                                                  int columnFlags)
{
    const auto text = sc().schemeTextColour;
    const float a = text.getFloatAlpha() * 0.5f;

    if (isMouseDown || isMouseOver)
    {
        // The text's own alpha is halved and then raised by a fifth when pressed or a tenth when
        // hovered: opaque text gives 0.6 and 0.55.
        g.setColour (text.withAlpha (juce::jmin (1.0f, a * (isMouseDown ? 1.2f : 1.1f))));
        g.fillRect (0, 0, width, juce::jmax (0, height));
    }

    int textWidth = juce::jmax (0, width - 8);

    const bool forwards  = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    const bool backwards = (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0;

    if (forwards || backwards)
    {
        Path arrow;
        // The y axis points down, so the negative tip of a forwards sort points up and the
        // positive one of a backwards sort points down.
        arrow.addTriangle (0.0f, 0.0f, 0.5f, forwards ? -0.8f : 0.8f, 1.0f, 0.0f);

        // The arrow takes its room from the end of the text. In a header 100 wide and 20 high the
        // text has 92 pixels, the arrow area takes 10 of them and the arrow's box covers 88 to 94,
        // so the name is left with 82, ending at 86.
        const int size = juce::jmin (height / 2, textWidth);
        g.setColour (text.withAlpha (a));

        if (size > 4 && height > 4)
            g.fillPath (arrow, arrow.getTransformToScaleToFit ((float) (textWidth - size + 6), 2.0f,
                                                               (float) (size - 4), (float) (height - 4), true));
        textWidth -= size;
    }

    // A font needs a height above zero, so a collapsed header stops here.
    if (height <= 0)
        return;

    g.setColour (text.withAlpha (a));
    g.setFont (juce::Font ((float) height, juce::Font::bold));
    g.drawFittedText (columnName, 4, 0, textWidth, height, juce::Justification::centredLeft, 1);
}

void QuorvelleLookAndFeel::drawLevelMeter (Graphics& g, int width, int height, float level)
{
    Rectangle<int> frame (0, 0, width, height);
    drawFramedBox (g, frame, true, true);

    const float u = (float) (width - 6);
    // The level is rounded to whole segments out of seven: 0.6 lights four. The last one, in red,
    // lights only when the level rounds up to all seven, as 0.95 does.
    const int lit = juce::roundToInt (7.0f * level);

    for (int i = 0; i < 7; ++i)
    {
        if (i < lit)
            g.setColour (i == 6 ? sc().red : withAlphaByte (sc().green, 0xcc));
        else
            g.setColour (withAlphaByte (sc().light, 0x51));

        // Each segment takes a seventh of the inner width: a tenth of that as a gap at each side,
        // the remaining 0.8 as the segment, and half the segment's width as the corner radius.
        // With 70 pixels inside, the segments are 8 wide, 10 apart and have a radius of 4.
        g.fillRoundedRectangle (rectF (3.0f + ((float) i / 7.0f + 0.0142857f) * u, 3.0f, u * 0.1142857f, (float) height - 6.0f),
                                u * 0.0571429f);
    }
}

void QuorvelleLookAndFeel::drawKeymapChangeButton (Graphics& g, int width, int height, juce::Button& button,
                                                   const juce::String& keyDescription)
{
    const auto textColour = button.findColour (juce::KeyMappingEditorComponent::textColourId, true);

    const bool enabled = button.isEnabled();

    if (keyDescription.isNotEmpty())
    {
        if (enabled)
        {
            g.fillAll (textColour.withAlpha (button.isDown() ? 0.3f : (button.isOver() ? 0.15f : 0.08f)));
            g.setOpacity (0.3f);
            juce::LookAndFeel_V2::drawBevel (g, 0, 0, width, height, 2);
        }
        else
        {
            // A key that cannot be changed is still a key: a flat box, fainter.
            g.fillAll (textColour.withAlpha (0.05f));
            g.setColour (textColour.withAlpha (0.3f));
            g.drawRect (0, 0, width, height);
        }

        g.setColour (enabled ? textColour : textColour.withMultipliedAlpha (0.6f));
        g.setFont ((float) height * 0.6f * getFontFactor());
        g.drawFittedText (keyDescription, 3, 0, width - 6, height, juce::Justification::centred, 1);
    }
    else
    {
        // Without a key the button shows a disc with a plus sign cut out of it, drawn in a 100 by
        // 100 square and scaled to fit.
        const float thickness = 7.0f, indent = 22.0f;

        Path p;
        p.addEllipse (0.0f, 0.0f, 100.0f, 100.0f);
        p.addRectangle (indent, 50.0f - thickness, 100.0f - indent * 2.0f, thickness * 2.0f);
        // The upright of the plus comes in two pieces, from 22 to 43 and from 57 to 78, which stop
        // at the crossbar. Under the even-odd rule a single piece crossing the bar would fill the
        // centre in again.
        p.addRectangle (50.0f - thickness, indent, thickness * 2.0f, 50.0f - indent - thickness);
        p.addRectangle (50.0f - thickness, 50.0f + thickness, thickness * 2.0f, 50.0f - indent - thickness);
        p.setUsingNonZeroWinding (false);

        g.setColour (textColour.withAlpha (! enabled ? 0.12f : (button.isDown() ? 0.7f : (button.isOver() ? 0.5f : 0.3f))));
        g.fillPath (p, p.getTransformToScaleToFit (2.0f, 2.0f, (float) width - 4.0f, (float) height - 4.0f, true));
    }

    if (button.hasKeyboardFocus (false))
    {
        g.setColour (textColour.withAlpha (0.4f));
        g.drawRect (0, 0, width, height);
    }
}

//==============================================================================
// The application's own drawing operations.

Colour QuorvelleLookAndFeel::getTrackHeaderColour (Colour trackColour)
{
    // Squeezes each channel into the range 108 to 255, which makes a pale tint of any track
    // colour: 255 stays 255 and 0 becomes 255 - 147 = 108, as the integer division cuts towards
    // zero.
    auto channel = [] (juce::uint8 track) { return (juce::uint8) (255 + ((int) track - 255) * 148 / 256); };
    const Colour tinted (channel (trackColour.getRed()), channel (trackColour.getGreen()), channel (trackColour.getBlue()),
                         (juce::uint8) 0x3e);
    return sc().background.overlaidWith (tinted);
}

Colour QuorvelleLookAndFeel::getClipWaveformColour (Colour clipColour, bool emphasised, bool muted)
{
    // Only the hue of the clip's colour counts; its saturation and brightness are replaced by
    // those of the palette colour.
    const auto base = getPaletteColourForHue (clipColour.getHue());
    // Muting overrides emphasis, so a muted clip gets the weak tint even when emphasised, and is
    // then faded further.
    const int a = emphasised && ! muted ? 0x99 : 0x33;
    auto c = sc().backgroundContrastColour.overlaidWith (withAlphaByte (base, a));
    return muted ? withAlphaTimes (c, 0.3f) : c;
}

Colour QuorvelleLookAndFeel::getTagButtonColour (bool isOn, bool isMouseOver)
{
    if (isOn)
        return withAlphaByte (sc().glow, isMouseOver ? 0x7f : 0x66);

    return withAlphaByte (sc().light, isMouseOver ? 0x1e : 0x14);
}

Colour QuorvelleLookAndFeel::getRowShadeColour()
{
    return withAlphaByte (sc().dark, 0x7a);
}

static void drawThreeLayerPanel (Graphics& g, Rectangle<int> area, Colour fill, Colour innerLine)
{
    const auto r = area.toFloat();

    // From the outside in come a dark line, the fill and a thin inner line. Insets of 0.5 and 1.5
    // centre the two 1 pixel strokes on whole pixels; the fill starts at 1, just inside the dark
    // line.
    g.setColour (withAlphaByte (schemeColours.dark, 0x51));
    g.drawRoundedRectangle (rectF (r.getX() + 0.5f, r.getY() + 0.5f, r.getWidth() - 1.0f, r.getHeight() - 1.0f), 2.0f, 1.0f);

    g.setColour (fill);
    g.fillRoundedRectangle (rectF (r.getX() + 1.0f, r.getY() + 1.0f, r.getWidth() - 2.0f, r.getHeight() - 2.0f), 2.0f);

    g.setColour (innerLine);
    g.drawRoundedRectangle (rectF (r.getX() + 1.5f, r.getY() + 1.5f, r.getWidth() - 3.0f, r.getHeight() - 3.0f), 2.0f, 1.0f);
}

void QuorvelleLookAndFeel::drawPanelBackground (Graphics& g, Rectangle<int> area)
{
    drawThreeLayerPanel (g, area, sc().containerBackground, withAlphaByte (sc().light, 0x0a));
}

void QuorvelleLookAndFeel::drawColouredPanel (Graphics& g, Rectangle<int> area, Colour fill)
{
    drawThreeLayerPanel (g, area, fill, withAlphaByte (sc().light, 0x14));
}

void QuorvelleLookAndFeel::drawFramedBox (Graphics& g, Rectangle<int>& area, bool allowBevel, bool allowLowDetail)
{
    const int w = area.getWidth(), h = area.getHeight();

    // An empty box draws nothing, which also protects the divisions by width and height further
    // down.
    if (w < 1 || h < 1)
        return;

    // The bevel takes a pixel at each side, so boxes of 5 pixels or less in height go without it.
    const bool bevelled = allowBevel && h > 5;

    if (isLowDetailDrawing() && allowLowDetail)
    {
        const auto unreduced = area;

        if (bevelled)
        {
            g.setColour (withAlphaByte (sc().light, 0x0a));
            outlineRect (g, area);
            // The caller's rectangle is changed here: after a bevelled box in low detail it is one
            // pixel smaller at each side. The other paths leave it alone, so code that draws
            // inside the frame should use the rectangle as it is after the call.
            area.reduce (1, 1);
        }

        g.setColour (withAlphaByte (sc().dark, 0x7a));
        g.fillRect (area);

        // The test uses the height before the bevel took its share, so a box of 6 pixels still
        // gets its border although only 4 are left.
        if (unreduced.getHeight() >= 6)
        {
            g.setColour (withAlphaByte (sc().dark, 0x51));
            outlineRect (g, area);
        }

        return;
    }

    // The body, the bevel's outer ring and the inner ring.
    static PathsForAreaCache cache;
    // The paths are requested by area and bevel flag, so the builder may depend on these two and
    // nothing else. Colours are left out of it and set when the paths are filled.
    const auto& shapes = cache.get (area, bevelled ? 1 : 0, [&] (PathsForAreaCache::Paths& p)
    {
        const auto r = area.toFloat();
        const float b = bevelled ? 1.0f : 0.0f;
        p[0].addRoundedRectangle (rectF (r.getX() + b, r.getY() + b, r.getWidth() - 2.0f * b, r.getHeight() - 2.0f * b), 2.0f);

        Path ring;
        juce::PathStrokeType (1.0f).createStrokedPath (ring, p[0]);

        const auto centreX = r.getCentreX(), centreY = r.getCentreY();
        auto ringScaled = [&] (float dx, float dy)
        {
            auto scaled = ring;
            // Scales about the centre so that the ring changes by a set number of pixels whatever
            // the size of the box: for a width of 40, a change of -1 scales by 39 / 40 = 0.975.
            scaled.applyTransform (juce::AffineTransform::scale (((float) w + dx) / (float) w, ((float) h + dy) / (float) h, centreX, centreY));
            return scaled;
        };

        // This path is left empty without a bevel, and the drawing below uses it under the same
        // condition.
        if (bevelled)
            p[1] = ringScaled (0.5f, 0.5f);

        p[2] = bevelled ? ringScaled (-1.0f, -1.0f) : ring;
    });

    if (bevelled)
    {
        g.setColour (withAlphaByte (sc().light, 0x0a));
        g.fillPath (shapes[1]);
    }

    g.setColour (withAlphaByte (sc().dark, 0x7a));
    g.fillPath (shapes[0]);

    if (h > 5)
    {
        g.setColour (withAlphaByte (sc().dark, 0x51));
        g.fillPath (shapes[2]);
    }
}

void QuorvelleLookAndFeel::drawTrackHeader (Graphics& g, Rectangle<int> area, Colour trackColour)
{
    const auto c = getTrackHeaderColour (trackColour);
    const auto inner = Rectangle<int> (area.getX() + 1, area.getY() + 1, juce::jmax (0, area.getWidth() - 2), juce::jmax (0, area.getHeight() - 2));

    if (isLowDetailDrawing())
    {
        g.setColour (c);
        g.fillRect (inner);
        g.setColour (sc().background.overlaidWith (withAlphaByte (sc().dark, 0x51)));
        // Low detail replaces the rounded shapes by plain rectangles, with the shadow colour
        // already mixed into the background. The light inner line needs the same height as in full
        // detail, above 50 pixels.
        outlineRect (g, area);

        if (area.getHeight() >= 51)
        {
            g.setColour (withAlphaByte (sc().light, 0x05));
            outlineRect (g, inner);
        }

        return;
    }

    g.setColour (sc().background);
    outlineRect (g, area, 2);

    const auto& shapes = getTrackHeaderShapes (area);

    g.setColour (withAlphaByte (sc().dark, 0x51));
    g.fillPath (shapes[1]);

    // Between its rounded ends the body covers whole pixels from the inner area's left
    // edge on: those rows are filled as a rectangle, the rest as the shape. The
    // rasteriser gives the last pixel column before a right edge (the shape's, or the
    // clip's where the shape reaches past it) a little less than full cover, so that
    // column stays with the shape too.
    auto middle = inner.reduced (0, 3);
    // For an area 200 wide at x 0 the inner part ends at 199 and the middle at 198. With a clip
    // that ends at 120 the middle ends at 119. A clip wholly to the left of it makes the middle
    // empty, and the whole shape is then filled instead.
    middle.setRight (juce::jmin (middle.getRight(), g.getClipBounds().getRight()) - 1);

    if (c.isOpaque() && ! middle.isEmpty())
    {
        {
            // The middle is cut out of the clip only while the shape is painted, and the saved
            // state must be restored before fillRectOpaque, which paints exactly the part that was
            // cut out.
            juce::Graphics::ScopedSaveState save (g);
            g.excludeClipRegion (middle);
            g.setColour (c);
            g.fillPath (shapes[0]);
        }

        fillRectOpaque (g, middle, c);
    }
    else
    {
        g.setColour (c);
        g.fillPath (shapes[0]);
    }

    if (area.getHeight() > 50)
    {
        g.setColour (withAlphaByte (sc().light, 0x05));
        g.fillPath (shapes[2]);
    }
}

void QuorvelleLookAndFeel::drawTrackHeaderOutline (Graphics& g, Rectangle<int> area)
{
    g.setColour (sc().red);

    if (isLowDetailDrawing())
        outlineRect (g, area, 2);
    else
        g.drawRoundedRectangle (rectF ((float) area.getX() + 1.0f, (float) area.getY() + 1.0f,
                                       (float) area.getWidth() - 2.0f, (float) area.getHeight() - 2.0f), 2.0f, 2.0f);
}

void QuorvelleLookAndFeel::drawClipLaneBackground (Graphics& g)
{
    // Fills just the region being repainted, not the whole lane.
    fillRectOpaque (g, g.getClipBounds(), sc().trackItemHolder);
}

//==============================================================================
void QuorvelleLookAndFeel::drawFilledShape (Graphics& g, const Path& shape, const Path& outline, Colour fill)
{
    drawShapeWithOutline (g, shape, outline, withAlphaByte (fill, 0xcc), withAlphaByte (sc().dark, 0xa3), fill);
}

void QuorvelleLookAndFeel::drawInputShape (Graphics& g, const Path& shape, const Path& outline, Colour fill)
{
    // Low detail hides the shadow line by passing a transparent colour, while the fill and the
    // dark line stay the same.
    drawShapeWithOutline (g, shape, outline, fill,
                          isLowDetailDrawing() ? Colours::transparentWhite : withAlphaByte (sc().light, 0x05),
                          withAlphaByte (sc().dark, 0x28));
}

QuorvelleLookAndFeel::ShapedButtonAlphas QuorvelleLookAndFeel::getShapedButtonAlphas() const
{
    // One set of alphas serves the plug-in, mute, solo and record faces, whose common off value
    // makes all of them look alike when switched off.
    return { 0.3f, 0.8f, 0.8f, 0.8f, 0.02f };
}

void QuorvelleLookAndFeel::drawShapedFace (Graphics& g, Rectangle<float> area, const Path& shape, const Path& outline,
                                           Colour colour, Rectangle<float> gradientArea)
{
    drawShapedButtonFace (g, area, shape, outline, colour, gradientArea);
}

void QuorvelleLookAndFeel::drawPluginBlock (Graphics& g, Rectangle<float> area, const Path& shape, const Path& outline,
                                            Colour colour, bool isOn)
{
    const auto a = getShapedButtonAlphas();
    drawShapedFace (g, area, shape, outline, withAlphaTimes (colour, isOn ? a.pluginOn : a.off), area);
}

void QuorvelleLookAndFeel::drawMuteButton (Graphics& g, Rectangle<float> area, const Path& shape, const Path& outline,
                                           Colour colour, bool isOn)
{
    const auto a = getShapedButtonAlphas();
    // The gradient area begins at the bottom of the button and is twice as high: a face from y 10
    // to 30 gets a gradient area from 30 to 70, so it sees none of the range that the plug-in and
    // record faces do.
    drawShapedFace (g, area, shape, outline, withAlphaTimes (colour, isOn ? a.muteOn : a.off),
                    { area.getX(), area.getBottom(), area.getWidth(), 2.0f * area.getHeight() });
}

void QuorvelleLookAndFeel::drawSoloButton (Graphics& g, Rectangle<float> area, const Path& shape, const Path& outline,
                                           Colour colour, bool isOn)
{
    const auto a = getShapedButtonAlphas();
    // Here the gradient area reaches one button height above the face: a face from y 10 to 30 gets
    // an area from -10 to 30 and lies in its lower half.
    drawShapedFace (g, area, shape, outline, withAlphaTimes (colour, isOn ? a.soloOn : a.off),
                    { area.getX(), area.getY() - area.getHeight(), area.getWidth(), 2.0f * area.getHeight() });
}

void QuorvelleLookAndFeel::drawRecordButton (Graphics& g, Rectangle<float> area, const Path& shape, const Path& outline,
                                             Colour colour, bool isOn)
{
    const auto a = getShapedButtonAlphas();
    drawShapedFace (g, area, shape, outline, withAlphaTimes (colour, isOn ? a.recordOn : a.off), area);
}

QuorvelleLookAndFeel::RackConnectorAlphas QuorvelleLookAndFeel::getRackConnectorAlphas() const
{
    return { 0x51, 0x51, 0x28 };
}

void QuorvelleLookAndFeel::drawRackConnector (Graphics& g, const Path& wire, const Path& wireShadow, const Path& pin,
                                              const Path& pinOutline, bool isMidi, bool isHighlighted,
                                              bool isMouseOverOrDragging)
{
    const auto a = getRackConnectorAlphas();

    // Painted from back to front: the shadow, the wire over it, then the pin, which hides the end
    // of the wire, and last the two rings around the pin.
    g.setColour (withAlphaByte (Colours::black, a.wireShadow));
    g.fillPath (wireShadow);

    // A highlight or the mouse replaces the connector colour, so the difference between MIDI and
    // audio is not visible during that time.
    g.setColour (isHighlighted || isMouseOverOrDragging ? sc().schemeTextColour
                                                        : (isMidi ? sc().rackEditorMidiConnector : sc().rackEditorAudioConnector));
    g.fillPath (wire);
    g.fillPath (pin);

    const auto bounds = pin.getBounds();
    g.setColour (withAlphaByte (sc().dark, a.pinShadow));
    g.fillPath (scaledAboutCentre (pinOutline, bounds, 1.0f, 1.0f));
    g.setColour (withAlphaByte (sc().light, a.pinHighlight));
    g.fillPath (scaledAboutCentre (pinOutline, bounds, -1.0f, -1.0f));
}

//==============================================================================
static void drawItemFrameIn (Graphics& g, Rectangle<int> area, bool openLeft, bool openRight, Colour colour)
{
    const int w = area.getWidth(), h = area.getHeight();

    // Items less than 4 pixels wide get no frame, since the frame would cover nearly all of them.
    // drawItemBody uses the same limit and fills such items to their edges.
    if (w < 4)
        return;

    g.setColour (colour);

    if (isLowDetailDrawing())
    {
        const int x = area.getX(), y = area.getY();
        g.fillRect (x, y, w, 1);
        g.fillRect (x, y + h - 1, w, 1);

        // The side lines run between the top and the bottom line, so they need at least one row of
        // their own, and translucent corners are not painted twice. A side marked as open is left
        // out.
        if (h >= 3)
        {
            if (! openLeft)
                g.fillRect (x, y + 1, 1, h - 2);

            if (! openRight)
                g.fillRect (x + w - 1, y + 1, 1, h - 2);
        }

        return;
    }

    g.drawRoundedRectangle (rectF ((float) area.getX() + 0.5f, (float) area.getY() + 0.5f, (float) w - 1.0f, (float) h - 1.0f), 2.0f, 1.0f);
}

Colour QuorvelleLookAndFeel::getItemFrameColour() const
{
    return withAlphaByte (sc().dark, 0xa3);
}

void QuorvelleLookAndFeel::drawItemFrame (Graphics& g, Rectangle<int> area, bool openLeft, bool openRight)
{
    drawItemFrameIn (g, area, openLeft, openRight, getItemFrameColour());
}

void QuorvelleLookAndFeel::drawItemGradientOutline (Graphics& g, Rectangle<float> area, Colour colour, const float alphas[2])
{
    // Small items are left without this outline: the width must be at least 6 and the height more
    // than 50. Callers need no size check, but they cannot count on something being drawn.
    if (area.getWidth() < 6.0f || area.getHeight() <= 50.0f)
        return;

    if (isLowDetailDrawing())
    {
        // One flat line stands in for the gradient, with the mean of both alphas: 0.1 and 0.6 give
        // 0.35.
        g.setColour (colour.withAlpha (juce::jlimit (0.0f, 1.0f, (alphas[0] + alphas[1]) * 0.5f)));
        g.drawRect (rectF (area.getX() + 1.0f, area.getY() + 1.0f, area.getWidth() - 2.0f, area.getHeight() - 2.0f), 1.0f);
        return;
    }

    // The first alpha belongs to the bottom and the second to the top, the reverse of the order in
    // which the gradient takes them.
    g.setGradientFill (verticalGradient (colour.withAlpha (alphas[1]), area.getY(), colour.withAlpha (alphas[0]), area.getBottom()));
    g.drawRoundedRectangle (rectF (area.getX() + 1.5f, area.getY() + 1.5f, area.getWidth() - 3.0f, area.getHeight() - 3.0f), 2.0f, 1.0f);
}

void QuorvelleLookAndFeel::drawGeneratorTile (Graphics& g, Rectangle<int> area, Colour colour, const float alphas[2], bool)
{
    drawItemGradientOutline (g, area.toFloat(), colour, alphas);
    drawItemFrame (g, area, false, false);
}

void QuorvelleLookAndFeel::drawItemBody (Graphics& g, Rectangle<float> area, Colour colour)
{
    // Leaves the outermost pixel to the frame, except on items too narrow to have one.
    const auto inner = area.getWidth() >= 4.0f ? area.reduced (1.0f) : area;

    if (isLowDetailDrawing())
    {
        g.setColour (withAlphaByte (colour, 0x7f));
        g.fillRect (inner);
        return;
    }

    g.setGradientFill (verticalGradient (withAlphaByte (colour, 0x99), area.getY(), withAlphaByte (colour, 0x33), area.getBottom()));
    g.fillRoundedRectangle (inner, 2.0f);
}

void QuorvelleLookAndFeel::drawStripButton (Graphics& g, Rectangle<float>& area, float alpha)
{
    // The dark line below the strip is one pixel, or the whole height if there is less than that.
    const float d = juce::jmin (area.getHeight(), 1.0f);

    g.setColour (withAlphaByte (sc().dark, juce::jmin (255, juce::roundToInt (0x51 * alpha))));
    g.fillRect (area.getX(), area.getBottom() - d, area.getWidth(), d);
    // The caller's rectangle loses the dark line too, so text drawn into it afterwards is placed
    // on the coloured part only.
    area.setHeight (area.getHeight() - d);

    g.setColour (withAlphaTimes (sc().red, alpha));

    if (isLowDetailDrawing())
    {
        g.fillRect (area);
        return;
    }

    juce::Graphics::ScopedSaveState save (g);
    // The rounded shape is drawn 2 pixels too tall and clipped at the bottom, which leaves the
    // upper corners round and the lower ones square against the dark line.
    g.reduceClipRegion (area.getSmallestIntegerContainer());
    g.fillRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight() + 2.0f, 2.0f);
}

//==============================================================================
Colour QuorvelleLookAndFeel::getStandardButtonTextColour (int, bool lit)
{
    return lit ? sc().containerBackground : sc().schemeTextColour;
}

void QuorvelleLookAndFeel::drawStandardButtonBackground (Graphics& g, Rectangle<int> area, bool over, bool down)
{
    drawButtonFaceRect (g, area, over, down, withAlphaByte (sc().light, 0x14), withAlphaByte (sc().light, 0x0a));
}

void QuorvelleLookAndFeel::drawLitStandardButtonBackground (Graphics& g, Rectangle<int> area, bool over, bool down)
{
    drawButtonFaceRect (g, area, over, down, withAlphaByte (sc().light, 0xb3), withAlphaByte (sc().light, 0x51));
}

void QuorvelleLookAndFeel::drawAccentStandardButtonBackground (Graphics& g, Rectangle<int> area, bool over, bool down)
{
    drawButtonFaceRect (g, area, over, down, withAlphaByte (sc().glow, 0x66), withAlphaByte (sc().light, 0x14));
}

void QuorvelleLookAndFeel::drawSoftAccentStandardButtonBackground (Graphics& g, Rectangle<int> area, bool over, bool down)
{
    drawButtonFaceRect (g, area, over, down, withAlphaByte (sc().glow, 0x33), withAlphaByte (sc().light, 0x1e));
}

void QuorvelleLookAndFeel::drawCautionStandardButtonBackground (Graphics& g, Rectangle<int> area, bool over, bool down)
{
    drawButtonFaceRect (g, area, over, down, withAlphaByte (sc().red, 0x66), withAlphaByte (sc().light, 0x1e));
}

void QuorvelleLookAndFeel::drawColouredStandardButtonBackground (Graphics& g, Rectangle<int> area, Colour fill, bool over, bool down)
{
    drawButtonFaceRect (g, area, over, down, fill, withAlphaByte (sc().light, 0x0a));
}

void QuorvelleLookAndFeel::drawFlatStandardButtonBackground (Graphics& g, Rectangle<int> area, bool over, bool down)
{
    // Both colours are transparent, while the hover and press states are passed on as for the
    // other kinds of button.
    drawButtonFaceRect (g, area, over, down, Colours::transparentWhite, Colours::transparentWhite);
}

//==============================================================================
QuorvelleLookAndFeel::GlowFillAlphas QuorvelleLookAndFeel::getGlowFillAlphas() const
{
    // The level bar and the volume fader share these two alphas, so a change here alters both.
    return { 0x0c, 0x33 };
}

void QuorvelleLookAndFeel::drawLevelBar (Graphics& g, Rectangle<int> area, float barWidth)
{
    const auto a = getGlowFillAlphas();
    g.setGradientFill (juce::ColourGradient::horizontal (withAlphaByte (sc().glow, a.faint), (float) area.getX(),
                                                         withAlphaByte (sc().glow, a.strong), (float) area.getWidth()));
    // The bar width moves only the end of the fill. The gradient does not depend on it, so the
    // colour at a given place stays the same as the level changes.
    g.fillRoundedRectangle (rectF ((float) area.getX(), (float) area.getY(), barWidth, (float) area.getHeight()), 2.0f);
}

void QuorvelleLookAndFeel::drawInputLevel (Graphics& g, Rectangle<int>& area, float level)
{
    drawFramedBox (g, area, area.getWidth() > 10 && area.getHeight() > 10, true);
    // The caller gets the inner area back through this rectangle. In full detail a 100 by 20 meter
    // comes back as 96 by 16; in low detail the bevel has already taken a pixel at each side,
    // which leaves 94 by 14.
    area = Rectangle<int> (area.getX() + 2, area.getY() + 2, juce::jmax (0, area.getWidth() - 4), juce::jmax (0, area.getHeight() - 4));

    // Levels outside 0 to 1 are limited, so the fill stays in the frame. For a width of 96, a
    // level of 0.25 fills 24 pixels, and a fill of half a pixel or less is not drawn.
    const float fillWidth = (float) area.getWidth() * juce::jlimit (0.0f, 1.0f, level);

    if (fillWidth <= 0.5f)
        return;

    g.setGradientFill (juce::ColourGradient::horizontal (withAlphaByte (sc().glow, 0x33), (float) area.getX(),
                                                         withAlphaByte (sc().glow, 0xcc), (float) area.getRight()));
    const auto r = rectF ((float) area.getX(), (float) area.getY(), fillWidth, (float) area.getHeight());

    if (isLowDetailDrawing())
        g.fillRect (r);
    else
        g.fillRoundedRectangle (r, 2.0f);
}

static void drawFaderFill (Graphics& g, Rectangle<int>& area, float level, Colour bottom, Colour top, QuorvelleLookAndFeel& lf)
{
    lf.drawFramedBox (g, area, area.getWidth() > 10 && area.getHeight() > 10, true);

    // Too little room for a border of 2 pixels at each side: the frame stays without a fill, and
    // the rectangle does not get the reduction below.
    if (area.getWidth() < 5 || area.getHeight() < 5)
        return;

    area.reduce (2, 2);
    const float x = (float) area.getX(), y = (float) area.getY(), w = (float) area.getWidth(), h = (float) area.getHeight();

    g.setGradientFill (verticalGradient (top, 0.0f, bottom, h));
    const float r = h * level;
    // The fill stands on the bottom edge. With y at 2, h at 100 and a level of 0.25 it is 25 high
    // and begins at 77.
    const float t = y + h - r;
    const auto fill = rectF (x, t, w, r);

    if (isLowDetailDrawing())
        g.fillRect (fill);
    else
        g.fillRoundedRectangle (fill, 2.0f);

    // The line lies just above the fill and is held inside the fader: at full level t is 2, and
    // the line is moved from 1 to 3 so that its upper half is not drawn over the frame.
    const float l = juce::jlimit (y + 1.0f, y + h, t - 1.0f);
    g.setColour (withAlphaByte (schemeColours.glow, 0xcc));
    g.drawLine (x, l, x + w, l, 2.0f);
}

void QuorvelleLookAndFeel::drawVolumeFader (Graphics& g, Rectangle<int>& area, float level)
{
    const auto a = getGlowFillAlphas();
    drawFaderFill (g, area, level, withAlphaByte (sc().glow, a.faint), withAlphaByte (sc().glow, a.strong), *this);
}

void QuorvelleLookAndFeel::drawPanControl (Graphics& g, Rectangle<int>& area, float position)
{
    drawFramedBox (g, area, area.getWidth() > 10, true);

    const float w = (float) area.getWidth(), h = (float) area.getHeight();
    const float r = h > 4.0f ? 2.0f : 0.0f;
    // The position runs over the width less 2 pixels at each side: for a width of 104, the middle
    // 0.5 gives 50 and the line is at 52.
    const float m = (w - 4.0f) * position;

    g.setColour (withAlphaByte (sc().glow, 0xcc));
    g.drawLine (2.0f + m, r, 2.0f + m, h - r, 2.0f);

    if (h > 10.0f)
    {
        g.setColour (withAlphaByte (sc().glow, 0x7f));

        // Each letter is centred in its own side of the line and dropped when that side has 10
        // pixels or less, so the letters move with the line and disappear towards the ends.
        if (m > 10.0f)
            g.drawText (TRANS ("L"), Rectangle<float> (2.0f, 0.0f, m, h), juce::Justification::centred, true);

        if (w - 4.0f - m > 10.0f)
            g.drawText (TRANS ("R"), Rectangle<float> (2.0f + m, 0.0f, w - 4.0f - m, h), juce::Justification::centred, true);
    }
}

//==============================================================================
static bool isOnFolderTrack (const quorvelle_engine::TrackItem& item)
{
    // An item without a track gives false as well, because the cast of a null pointer is null.
    return dynamic_cast<quorvelle_engine::FolderTrack*> (item.getTrack()) != nullptr;
}

QuorvelleLookAndFeel::TrackItemLook QuorvelleLookAndFeel::getTrackItemLook() const
{
    // The empty entry is the marker ring colour. drawTrackItem then takes the marker's own palette
    // colour for the ring.
    return { { 0.1f, 0.6f }, 0.0f, 0x7f, 0x99, 0x33, {}, 0x99, 0x19, 1.0f, true };
}

void QuorvelleLookAndFeel::drawTrackItemFrame (Graphics& g, const TrackItemFrame& frame, Rectangle<float> area)
{
    // Markers are outlined from their times, as their shape depends on them. Other items, and a
    // null item, get the rectangular frame rounded out to whole pixels.
    if (dynamic_cast<quorvelle_engine::MarkerClip*> (frame.item) != nullptr)
    {
        g.setColour (getItemFrameColour());
        drawMarkerClipOutline (g, frame.itemTime, frame.leftEdgeTime, frame.rightEdgeTime, area);
        return;
    }

    drawItemFrame (g, area.getSmallestIntegerContainer(), frame.openLeft, frame.openRight);
}

void QuorvelleLookAndFeel::drawTrackItem (Graphics& g, quorvelle_engine::TrackItem* item, Rectangle<float> area)
{
    if (item == nullptr)
        return;

    if (auto* collection = dynamic_cast<quorvelle_engine::CollectionClip*> (item))
    {
        // A collection looks like its first item, drawn over the area of the whole collection. An
        // empty one, or one on a folder track, draws nothing here.
        if (! isOnFolderTrack (*collection) && collection->getNumClips() > 0)
            if (auto* first = collection->getTrackItem (0))
                drawTrackItem (g, first, area);

        return;
    }

    if (auto* marker = dynamic_cast<quorvelle_engine::MarkerClip*> (item))
    {
        // Markers are handled before the general clip case and return, so they get their own shape
        // and not the rounded clip body.
        const auto look = getTrackItemLook();
        const auto c = getPaletteColourForHue (marker->getColour().getHue());
        const auto ring = look.markerRingColour.value_or (c);
        auto shape = createClipShapePath (area);

        if (isLowDetailDrawing())
            g.setColour (withAlphaByte (c, look.markerLowDetailAlpha));
        else
            g.setGradientFill (verticalGradient (withAlphaByte (c, look.markerTopAlpha), area.getY(),
                                                 withAlphaByte (c, look.markerBottomAlpha), area.getBottom()));

        g.fillPath (shape);

        Path outline;
        juce::PathStrokeType (1.0f).createStrokedPath (outline, shape);

        g.setGradientFill (verticalGradient (withAlphaByte (ring, look.markerRingTopAlpha), area.getY(),
                                             withAlphaByte (ring, look.markerRingBottomAlpha), area.getBottom()));
        // The same outline serves for both rings: shrunk by the inset for the coloured inner one,
        // grown by one pixel for the dark outer one.
        g.fillPath (scaledAboutCentre (outline, area, -look.markerRingInset, -look.markerRingInset));

        if (look.markerHasOuterRing)
        {
            g.setColour (getItemFrameColour());
            g.fillPath (scaledAboutCentre (outline, area, 1.0f, 1.0f));
        }

        return;
    }

    if (auto* clip = dynamic_cast<quorvelle_engine::Clip*> (item))
    {
        auto c = getPaletteColourForHue (clip->getColour().getHue());

        // Muted clips lose most of their colour and half of their opacity before anything is
        // drawn, so the body and the outline fade together.
        if (clip->isMuted())
            c = withAlphaTimes (c.withSaturation (0.1f), 0.5f);

        drawItemBody (g, area, c);
        drawItemGradientOutline (g, area, c, getTrackItemLook().clipOutlineAlphas);
    }
}

void QuorvelleLookAndFeel::drawSelectedTrackItem (Graphics& g, quorvelle_engine::TrackItem* item, Rectangle<float> area)
{
    if (item == nullptr)
        return;

    if (dynamic_cast<quorvelle_engine::MarkerClip*> (item) != nullptr)
    {
        Path outline;
        juce::PathStrokeType (1.0f).createStrokedPath (outline, createClipShapePath (area));

        g.setGradientFill (verticalGradient (withAlphaByte (sc().red, 0xff), area.getY(), withAlphaByte (sc().red, 0x99), area.getBottom()));
        // The red ring lies inside and the usual frame colour outside, as for an unselected
        // marker, so selecting one changes its colour but not its outline.
        g.fillPath (scaledAboutCentre (outline, area, -1.0f, -1.0f));
        g.setColour (getItemFrameColour());
        g.fillPath (scaledAboutCentre (outline, area, 1.0f, 1.0f));
        return;
    }

    // drawTrackItem paints nothing for a collection on a folder track, so there is nothing to put
    // a selection outline on.
    if (dynamic_cast<quorvelle_engine::CollectionClip*> (item) != nullptr && isOnFolderTrack (*item))
        return;

    const float alphas[2] = { 0.6f, 1.0f };
    // The outline is strongest at the top, as the second alpha is the upper one. The size limits
    // of drawItemGradientOutline apply to the selection too.
    drawItemGradientOutline (g, area.expanded (getTrackItemLook().selectedOutlineGrowth), sc().red, alphas);
}

void QuorvelleLookAndFeel::drawPositionLine (Graphics& g, Rectangle<float>& area, Colour colour)
{
    // The caller's rectangle is shrunk by half a pixel at each side and stays so after the call.
    area = rectF (area.getX() + 0.5f, area.getY() + 0.5f, area.getWidth() - 1.0f, area.getHeight() - 1.0f);

    g.setColour (withAlphaByte (getContrastingColour (sc().contrastOnContainerColour), 0xa3));
    g.fillRect (area);

    g.setColour (colour);

    // The contrasting strip below shows as an edge at both sides of the coloured line. An area 4
    // wide becomes 3, of which the colour takes 1 on high density screens and 2 on others, where a
    // line of 1 would look too thin.
    if (g.getInternalContext().getPhysicalPixelScaleFactor() >= 1.5f)
        g.fillRect (rectF (area.getX() + 1.0f, area.getY(), area.getWidth() - 2.0f, area.getHeight()));
    else
        g.fillRect (rectF (area.getX() + 0.5f, area.getY(), area.getWidth() - 1.0f, area.getHeight()));
}
