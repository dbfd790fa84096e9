/*
 * Builds specialised look-and-feels as class templates, so that one body of code serves both the
 * dark and the light base. Each overrides a few JUCE drawing, font or colour hooks and inherits
 * the rest from Base. Colours come mostly from the shared schemeColours, either read at paint
 * time, which follows a scheme change at the next repaint, or copied into JUCE colour IDs by
 * updateColours, which must run again after a change. Members inherited from Base are reached
 * through this-> or Base::, because Base depends on the template parameter.
 */
#pragma once

// The ten look-and-feel variants: each replaces a few operations of its base, which is
// DarkLookAndFeel or LightLookAndFeel, for one kind of component.

#include "LightLookAndFeel.h"
#include "ColourScheme.h"
#include "DrawingHelpers.h"

//==============================================================================
/** Alert windows: text editors as framed boxes on containerBackground. */
template <class Base>
class AlertWindowLookAndFeel  : public Base
{
public:
    // The base constructor could only run the base's updateColours.
    AlertWindowLookAndFeel()    { this->updateColours(); }

    // Base goes first, so that the text editor and caret colours set here replace whatever it gave
    // the same IDs.
    void updateColours() override
    {
        Base::updateColours();
        const auto& c = schemeColours;
        this->setColour (juce::TextEditor::textColourId, c.schemeTextColour);
        this->setColour (juce::TextEditor::highlightedTextColourId, c.schemeTextColour);
        this->setColour (juce::TextEditor::highlightColourId, withAlphaTimes (c.schemeTextColour, 0.25f));
        this->setColour (juce::TextEditor::backgroundColourId, c.background);
        this->setColour (juce::CaretComponent::caretColourId, withAlphaByte (c.schemeTextColour, 0xff));
    }

    // Splits on the editor's opacity: a non-opaque editor gets a flat fill in its own background
    // colour and no frame, an opaque one gets the container colour with the frame drawn over it.
    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override
    {
        if (! editor.isOpaque())
        {
            g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
            g.fillRect (0, 0, width, height);
            return;
        }

        g.setColour (schemeColours.containerBackground);
        g.fillRect (0, 0, width, height);
        // A named variable, because drawFramedBox takes its area by non-const reference and may
        // change it.
        juce::Rectangle<int> r (0, 0, width, height);
        Base::drawFramedBox (g, r, true, false);
    }
};

//==============================================================================
/** Plug-in editor windows: no frame, a plain background and a title that keeps clear
    of the title bar's own buttons.
*/
template <class Base>
class PluginWindowLookAndFeel  : public Base
{
public:
    // Only the painting is suppressed here; resizing is handled by the window's border component
    // and still works.
    void drawResizableFrame (juce::Graphics&, int, int, const juce::BorderSize<int>&) override {}
    void drawResizableWindowBorder (juce::Graphics&, int, int, const juce::BorderSize<int>&, juce::ResizableWindow&) override {}

    void fillResizableWindowBackground (juce::Graphics& g, int w, int h, const juce::BorderSize<int>&,
                                        juce::ResizableWindow& window) override
    {
        const auto& c = schemeColours;

        // An opaque component has to cover its whole area, so this branch starts with a full fill;
        // the other one can leave its corners unpainted.
        if (window.isOpaque())
        {
            g.setColour (c.background);
            g.fillRect (0, 0, w, h);
            g.setColour (withAlphaByte (c.dark, 0x7a));
            // Two nested rings: in a window 100 wide the dark one spans 0.5 to 99.5 and the light
            // one 1.5 to 98.5. The jmax calls keep tiny windows from giving negative sizes, as
            // with a width of 2, where 2 - 3 becomes 0.
            g.drawRect (juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (0.0f, (float) w - 1.0f), juce::jmax (0.0f, (float) h - 1.0f)), 1.0f);
            g.setColour (withAlphaByte (c.light, 0x0a));
            g.drawRect (juce::Rectangle<float> (1.5f, 1.5f, juce::jmax (0.0f, (float) w - 3.0f), juce::jmax (0.0f, (float) h - 3.0f)), 1.0f);
        }
        else
        {
            drawRoundedPanel (g, { 0.0f, 0.0f, (float) w, (float) h }, withAlphaByte (c.background, 0xcc));
        }
    }

    // Places icon and text as one block, draws the icon, then shrinks the remaining text span [X,
    // X + W) away from child components that overlap it. The icon is painted before that step, so
    // only the text gives way.
    void drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                     int titleX, int titleW, const juce::Image* icon, bool textOnLeft) override
    {
        const bool active = window.isActiveWindow();
        const juce::Font font (juce::Font::getDefaultSansSerifFontName(), 0.65f * (float) h, juce::Font::bold);
        g.setFont (font);

        const int textWidth = (int) std::ceil (font.getStringWidthFloat (window.getName()));

        const bool hasIcon = icon != nullptr && icon->getWidth() > 0 && icon->getHeight() > 0;
        const int iconH = hasIcon ? (int) font.getHeight() : 0;
        // Keeps the icon's proportions and adds 4 pixels of space: a 32 x 32 icon at iconH 15 gets
        // 19, and centring leaves 2 pixels on either side. hasIcon rules out a division by zero.
        const int iconW = hasIcon ? icon->getWidth() * iconH / icon->getHeight() + 4 : 0;

        int W = juce::jmin (titleW, textWidth + iconW);
        // Centred on the whole window rather than on the title area, and then pushed back into
        // that area. With w 400, titleX 10, titleW 200 and W 100, X starts at 150, the end at 250
        // passes 210, and X becomes 110. As W is at most titleW, the shift can't go left of
        // titleX.
        int X = textOnLeft ? titleX : juce::jmax (titleX, (w - W) / 2);

        if (X + W > titleX + titleW)
            X = titleX + titleW - W;

        if (hasIcon)
        {
            g.setOpacity (active ? 1.0f : 0.6f);
            g.drawImageWithin (*icon, X, (h - iconH) / 2, iconW, iconH, juce::RectanglePlacement::centred, false);
            X += iconW;
            // Goes negative when the title area is narrower than the icon's share; the loop is
            // then skipped and no text is drawn.
            W -= iconW;
        }

        if (h > 0)
        {
            for (int i = window.getNumChildComponents(); --i >= 0 && W > 0;)
            {
                auto* child = window.getChildComponent (i);

                // A resizable border spans the whole window: it is its frame, not a part
                // of the title bar, and would otherwise leave the title no room at all.
                if (dynamic_cast<juce::ResizableBorderComponent*> (child) != nullptr)
                    continue;

                const auto b = child->getBounds();

                // Only children reaching into the title strip, the top h pixels, and overlapping
                // the current text span count. X and W change as the loop runs, so later children
                // are tested against the span already shortened.
                const bool collides = b.getWidth() > 0 && b.getHeight() > 0 && b.getBottom() > 0 && b.getY() < h
                                        && b.getX() < X + W && b.getRight() > X;
                if (! collides)
                    continue;

                // The child's left edge decides which end of the text gives way.
                if (b.getX() < window.getWidth() / 2)
                {
                    // Moves the start to 5 pixels past the child and keeps the end fixed: with X
                    // 20, W 100 and a child ending at 30, d is 15, giving X 35 and W 85. The jmin
                    // stops W at zero.
                    const int d = juce::jmin (W, b.getRight() - X + 5);
                    X += d;
                    W -= d;
                }
                else
                {
                    // Pulls the end back to 5 pixels before the child: with X 150, W 120 and a
                    // child starting at 260, W drops by 15 to 105 and the text ends at 255.
                    W -= juce::jmin (W, X + W - b.getX() + 5);
                }
            }
        }

        if (W <= 0)
            return;

        g.setColour (withAlphaTimes (schemeColours.schemeTextColour, active ? 1.0f : 0.5f));
        g.drawText (window.getName(), X, 0, W, h, juce::Justification::centredLeft, true);
    }
};

//==============================================================================
/** Table headers: the base's drawing with the bottom 8 pixels left empty. */
template <class Base>
class TableListBoxHeaderLookAndFeel  : public Base
{
public:
    // Paints only the dividers at the right edges of the visible columns; Base's background is not
    // called, so nothing is filled behind them.
    void drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header) override
    {
        g.setColour (withAlphaTimes (schemeColours.schemeTextColour, 0.125f));

        const int numVisible = header.getNumColumns (true);
        const int lineHeight = header.getHeight() - 8;

        for (int i = numVisible; --i >= 0;)
        {
            // Sums the visible widths up to and including column i: for widths 100, 80 and 60,
            // column 1 gives 180 and its divider covers x 179.
            int right = 0;

            for (int j = 0; j <= i; ++j)
                right += header.getColumnWidth (header.getColumnIdOfIndex (j, true));

            const int width = header.getColumnWidth (header.getColumnIdOfIndex (i, true));
            // A column of zero width gets no divider, which would otherwise land on its
            // neighbour's.
            const int d = width == 0 ? 0 : 1;

            if (lineHeight > 0)
                g.fillRect (right - d, 0, d, lineHeight);
        }
    }

    void drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& name,
                                int columnId, int width, int height, bool isMouseOver, bool isMouseDown, int flags) override
    {
        // The same 8 pixels as in lineHeight above; the two must change together, or the names and
        // the dividers no longer share one height.
        Base::drawTableHeaderColumn (g, header, name, columnId, width, height - 8, isMouseOver, isMouseDown, flags);
    }
};

//==============================================================================
/** Trees: open/close triangles that contrast with the tree's background colour. */
template <class Base>
class TreeviewLookAndFeel  : public Base
{
public:
    TreeviewLookAndFeel()    { this->updateColours(); }

    void drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area,
                                   juce::Colour backgroundColour, bool isOpen, bool isMouseOver) override
    {
        // A transparent or exactly white background says nothing useful about what is behind the
        // tree, so the scheme's text colour is used; for any other colour the triangle is derived
        // from that colour.
        const auto c = (backgroundColour.isTransparent() || backgroundColour == juce::Colours::white)
                         ? schemeColours.schemeTextColour
                         : withAlphaByte (getContrastingColour (backgroundColour), 0xcc);

        QuorvelleLookAndFeel::drawTreeTriangle (g, area, isOpen, withAlphaTimes (c, isMouseOver ? 1.0f : 0.75f));
    }
};

/** Trees without open/close triangles. */
template <class Base>
class NoPlusMinusLookAndFeel  : public Base
{
public:
    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>&, juce::Colour, bool, bool) override {}
};

//==============================================================================
/** The main window's tab bar: buttons drawn as a tab leaning to the right. */
template <class Base>
class NewTabButtonLookAndFeel  : public Base
{
public:
    NewTabButtonLookAndFeel()    { this->updateColours(); }

    // Ignores Base's button shape altogether. A press is tested before hovering, as a pressed
    // button is normally hovered too, and its overlay is the stronger one, 0x28 against 0x14.
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool isMouseOver, bool isButtonDown) override
    {
        const auto& c = schemeColours;
        auto fill = backgroundColour;

        if (isButtonDown)
            fill = backgroundColour.overlaidWith (withAlphaByte (c.light, 0x28));
        else if (isMouseOver)
            fill = backgroundColour.overlaidWith (withAlphaByte (c.light, 0x14));

        const auto w = (float) button.getWidth(), h = (float) button.getHeight();

        juce::Path shape;
        // The bottom edge sits 4 pixels right of the top one: a 100 x 24 button has its top from 0
        // to 96 and its bottom from 4 to 100. The half-pixel inset in y lets the one-pixel stroke
        // fill whole rows at top and bottom.
        shape.startNewSubPath (4.0f, h - 0.5f);
        shape.lineTo (0.0f, 0.5f);
        shape.lineTo (w - 4.0f, 0.5f);
        shape.lineTo (w, h - 0.5f);
        shape.closeSubPath();
        // Rounded before the outline is stroked from it, so that fill and outline share the same
        // corners.
        shape = shape.createPathWithRoundedCorners (3.0f);

        juce::Path outline;
        juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (outline, shape);

        drawShapeWithOutline (g, shape, outline, fill, withAlphaByte (c.dark, 0x51), withAlphaByte (c.light, 0x28));
    }
};

//==============================================================================
/** Numeric sliders: the value as monospaced glow text over a level bar. */
template <class Base>
class NumberCompLookAndFeel  : public Base
{
public:
    NumberCompLookAndFeel()    { this->updateColours(); }

    void updateColours() override
    {
        Base::updateColours();
        const auto& c = schemeColours;
        this->setColour (juce::Slider::thumbColourId, c.glow);
        this->setColour (juce::Label::textColourId, c.glow);
        // The transparent entries keep the slider's track and text box from painting over what
        // lies beneath them.
        this->setColour (juce::Slider::trackColourId, juce::Colours::transparentBlack);
        this->setColour (juce::Slider::backgroundColourId, juce::Colours::transparentBlack);
        this->setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
        this->setColour (juce::Slider::textBoxTextColourId, c.schemeTextColour);
        this->setColour (juce::Slider::textBoxHighlightColourId, withAlphaByte (c.schemeTextColour, 0x4c));
        this->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    }

    void drawLabel (juce::Graphics& g, juce::Label& label) override
    {
        // During editing the label's text editor shows the text; drawing here as well would show
        // the value twice.
        if (label.isBeingEdited())
            return;

        const float alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto font = getLabelFont (label);
        g.setFont (font);
        // Taken straight from schemeColours, so a colour set on the label itself has no effect on
        // the value's text.
        g.setColour (schemeColours.glow.withAlpha (alpha));

        const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
        // Allows as many lines as fit, and at least one: an area 38 high with a 16-pixel font
        // gives two lines, one 18 high gives one.
        g.drawFittedText (label.getText(), area, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());
    }

    juce::Font getLabelFont (juce::Label& label) override
    {
        // Four fifths of the label's height up to 16: a height of 12 gives 9.6, and from 20
        // upwards it stays 16. The lower limit of 0.1 keeps a label without height from asking for
        // a font of size zero.
        return getMonospacedFont (juce::jlimit (0.1f, 10000.0f, juce::jmin (0.8f * (float) label.getHeight(), 16.0f)));
    }

    // The style and the minimum and maximum positions are ignored, so every linear style is drawn
    // as the same bar up to sliderPos.
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float, float, const juce::Slider::SliderStyle, juce::Slider&) override
    {
        this->drawLevelBar (g, { x, y, width, height }, sliderPos);
    }

    juce::Label* createSliderTextBox (juce::Slider& slider) override
    {
        // Calls the V2 version by name, bypassing any override in Base, and then adjusts its
        // label. The slider that asked for the label takes ownership of it.
        auto* label = juce::LookAndFeel_V2::createSliderTextBox (slider);
        label->setJustificationType (juce::Justification::centredLeft);
        label->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
        return label;
    }
};

//==============================================================================
/** The pop-up help bubble, which paints its own bubble. */
template <class Base>
class PopupLookAndFeel  : public Base
{
public:
    // JUCE's BubbleComponent calls this before paintContent, so an empty body leaves all the
    // painting to the component.
    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>&, const juce::Rectangle<float>&) override {}
};

//==============================================================================
/** Pop-up menus that show ticks and icons side by side: a tick column left of the
    framework's item drawing, and a 14-pixel font.
*/
template <class Base>
class TickAndIconLAF  : public Base
{
public:
    juce::Font getPopupMenuFont() override
    {
        // The V2 size calculation below calls this virtual method, so the 14-pixel height also
        // affects how wide and tall the items become.
        return juce::LookAndFeel_V2::getPopupMenuFont().withHeight (14.0f);
    }

    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardHeight,
                                    int& idealWidth, int& idealHeight) override
    {
        juce::LookAndFeel_V2::getIdealPopupMenuItemSize (text, isSeparator, standardHeight, idealWidth, idealHeight);
        // Reserves the tick column that drawPopupMenuItem takes off again. Both use height * 5 / 4
        // in integers, so an item 20 high gets 25 pixels; a change to one needs the same change to
        // the other.
        idealWidth += idealHeight * 5 / 4;
    }

    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override
    {
        const int tickColumn = area.getHeight() * 5 / 4;

        if (! isSeparator)
        {
            // A colour given for the single item wins over the menu's text colour.
            g.setColour (textColour != nullptr ? *textColour
                                               : this->findColour (juce::PopupMenu::textColourId));

            if (isTicked)
            {
                const auto ascent = getPopupMenuFont().getAscent();
                const auto tick = this->getTickShape (1.0f);
                // Relative to the item, as tall as the font's ascent and centred vertically: with
                // height 20 and ascent 11 it starts at y 4.5 and is 21 wide, 2 pixels clear of
                // each side of the column.
                const juce::Rectangle<float> box (2.0f, ((float) area.getHeight() - ascent) / 2.0f,
                                                  (float) tickColumn - 4.0f, ascent);

                // The box is moved to the item's position, and the final true keeps the tick's
                // proportions instead of stretching it.
                g.fillPath (tick, tick.getTransformToScaleToFit (box.translated ((float) area.getX(), (float) area.getY()), true));
            }
        }

        // The item is drawn in what is left of the column, with false in place of isTicked so that
        // V2 doesn't add a tick of its own.
        juce::LookAndFeel_V2::drawPopupMenuItem (g, { area.getX() + tickColumn, area.getY(),
                                                      juce::jmax (0, area.getWidth() - tickColumn), area.getHeight() },
                                                 isSeparator, isActive, isHighlighted, false, hasSubMenu,
                                                 text, shortcutKeyText, icon, textColour);
    }
};

//==============================================================================
/** The plug-in chooser menu: a font that follows the main display's height, with a
    little extra letter spacing.
*/
template <class Base>
class FilterMenuLookAndFeel  : public Base
{
public:
    FilterMenuLookAndFeel()    { this->updateColours(); }

    juce::Font getPopupMenuFont() override
    {
        // Worked out anew on each call, so a changed display height takes effect the next time a
        // menu asks for its font.
        return getFilterMenuFont (getMainDisplayUserAreaHeight());
    }

    /** The menu font for a main display whose user area is the given height. */
    static juce::Font getFilterMenuFont (float userAreaHeight)
    {
        // The factor is 15 / 1024: a height of 1024 gives 15, while 768 gives 11.25, which is
        // raised to the minimum of 11.5.
        juce::Font f (juce::jlimit (0.1f, 10000.0f, juce::jmax (0.0146484375f * userAreaHeight, 11.5f)));
        f.setExtraKerningFactor (0.05f);
        return f;
    }

    /** The height of the main display's user area; 768 when no display is known. */
    static float getMainDisplayUserAreaHeight()
    {
        // userArea leaves out the space taken by task bars and menu bars. The pointer is null when
        // JUCE has no display, and the fallback then leads to the 11.5 minimum.
        if (auto* main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            return (float) main->userArea.getHeight();

        return 768.0f;
    }
};
