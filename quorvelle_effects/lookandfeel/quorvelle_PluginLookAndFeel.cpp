// The effect editors' two colour schemes, the fonts and drawing operations they share, and
// the holder of the schemes and graphics.
#include "quorvelle_PluginLookAndFeel.h"
#include "../editor/quorvelle_DesktopLabel.h"
#include <quorvelle_EffectFontData.h>

namespace quorvelle
{

//==============================================================================
namespace
{
    // Parses a font file held in memory. The size arrives as an int, as the font data header
    // declares it, and is widened for the framework's call.
    juce::Typeface::Ptr embeddedFace (const char* data, int size)
    {
        return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    }

    /** Whether the style names the bold weight: the whole word, in any case. */
    bool styleIsBold (const juce::String& style)
    {
        // A whole-word match takes "Bold" and "bold italic" but not "Semibold", which therefore
        // counts as a regular weight.
        return style.containsWholeWordIgnoreCase ("Bold");
    }
}

// Parses the embedded fonts once, so that making a further scheme copies counted references
// instead of reading the font data again. Slots are addressed by the Face value, so the order of
// these lines does not matter.
PluginLookAndFeel::SharedFaces::SharedFaces()
{
    using namespace EffectFontData;
    faces[(int) Face::displayRegular] = embeddedFace (OpenSansCondLight_ttf, OpenSansCondLight_ttfSize);
    faces[(int) Face::displayMedium]  = embeddedFace (OpenSansCondBold_ttf, OpenSansCondBold_ttfSize);
    faces[(int) Face::titleRegular]   = embeddedFace (OpenSansRegular_ttf, OpenSansRegular_ttfSize);
    faces[(int) Face::titleBold]      = embeddedFace (OpenSansBold_ttf, OpenSansBold_ttfSize);
    faces[(int) Face::titleLight]     = embeddedFace (OpenSansLight_ttf, OpenSansLight_ttfSize);
    // The same data as titleRegular, loaded as a second typeface object. Both report one family
    // name, so a lookup by name cannot tell a text font from a title font.
    faces[(int) Face::textRegular]    = embeddedFace (OpenSansRegular_ttf, OpenSansRegular_ttfSize);
    faces[(int) Face::textBold]       = embeddedFace (OpenSansBold_ttf, OpenSansBold_ttfSize);
    faces[(int) Face::monoRegular]    = embeddedFace (DejaVuSansMono_ttf, DejaVuSansMono_ttfSize);
    faces[(int) Face::monoMedium]     = embeddedFace (DejaVuSansMonoBold_ttf, DejaVuSansMonoBold_ttfSize);
    // Listing the machine's font families means asking the system, so the answer is kept here with
    // the faces and copied by each scheme.
    installedFamilies = juce::Font::findAllTypefaceNames();
}

PluginLookAndFeel::SharedFaces::~SharedFaces()
{
    // The singleton macros keep a static pointer to this object; without this call it would go on
    // pointing at freed memory.
    clearSingletonInstance();
}

JUCE_IMPLEMENT_SINGLETON (PluginLookAndFeel::SharedFaces)

const PluginLookAndFeel::SharedFaces& PluginLookAndFeel::getSharedFaces()
{
    // The first call builds the faces and reads the family list, so it costs far more than later
    // ones.
    return *SharedFaces::getInstance();
}

// The framework's typeface cache is left as it is: it holds what the default
// look-and-feel resolves, which making a scheme does not change, and the scheme's own
// fonts carry their faces (withSchemeTypeface).
PluginLookAndFeel::PluginLookAndFeel()
{
    const auto& shared = getSharedFaces();

    // The count has to match the slots filled in SharedFaces; a new Face value needs it raised, or
    // the new slot stays null in the schemes. Typefaces are reference counted, so this shares
    // them.
    for (int i = 0; i < 9; ++i)
        faces[i] = shared.faces[i];

    installedFamilies = shared.installedFamilies;
    // A font built on a typeface object carries that typeface with it, so using it does not pass
    // through getTypefaceForFont.
    mainFont = juce::Font (faces[(int) Face::textRegular]).withHeight (14.0f);
    secondFont = juce::Font (faces[(int) Face::monoMedium]).withHeight (14.0f);
}

PluginLookAndFeel::~PluginLookAndFeel() = default;

juce::Typeface::Ptr PluginLookAndFeel::getFace (Face f) const
{
    return faces[(int) f];
}

juce::Font PluginLookAndFeel::getTextFont (float height) const
{
    return juce::Font (faces[(int) Face::textRegular]).withHeight (height);
}

juce::Font PluginLookAndFeel::getBoldFont (float height) const
{
    return juce::Font (faces[(int) Face::textBold]).withHeight (height);
}

// Chooses a face by testing the family name in a fixed order: the framework's two placeholder
// names, the embedded families, then families missing from this machine. What is left is an
// installed font and goes to the base class.
juce::Typeface::Ptr PluginLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    const auto name = font.getTypefaceName();
    const auto style = font.getTypefaceStyle();
    const bool isBold = styleIsBold (style);

    // Fonts made without a family name carry this placeholder, so ordinary framework text ends up
    // in the scheme's text face.
    if (name == juce::Font::getDefaultSansSerifFontName())
        return getFace (isBold ? Face::textBold : Face::textRegular);

    if (name == juce::Font::getDefaultMonospacedFontName())
        return getFace (isBold ? Face::monoMedium : Face::monoRegular);

    // The style is not consulted here: whatever weight is asked for under this family name, the
    // one displayMedium face is returned.
    if (name == getFace (Face::displayMedium)->getName())
        return getFace (Face::displayMedium);

    if (name == getFace (Face::titleRegular)->getName())
    {
        // Tested before the bold check, which knows just two weights and would turn a light
        // request into the regular face.
        if (style == getFace (Face::titleLight)->getStyle())
            return getFace (Face::titleLight);

        return getFace (isBold ? Face::titleBold : Face::titleRegular);
    }

    // A family the machine lacks gets the text face, keeping its bold weight, so the result does
    // not depend on what the system would substitute.
    if (! installedFamilies.contains (name))
        return getFace (isBold ? Face::textBold : Face::textRegular);

    return LookAndFeel_V3::getTypefaceForFont (font);
}

// Resolves the font through this scheme now and returns one tied to the resulting typeface. A
// plain juce::Font would be resolved later through the default look-and-feel, which need not be
// this scheme. Height, horizontal scale and kerning are carried over by hand because a font built
// from a typeface starts with default values.
juce::Font PluginLookAndFeel::withSchemeTypeface (const juce::Font& font)
{
    return juce::Font (getTypefaceForFont (font))
               .withHeight (font.getHeight())
               .withHorizontalScale (font.getHorizontalScale())
               .withExtraKerningFactor (font.getExtraKerningFactor());
}

// Picks black or white text for a background by a weighted root-mean-square brightness. The
// weights add up to 1, so white gives 1 and black 0. Pure green gives about 0.83 and gets black;
// pure red gives about 0.49 and gets white. Alpha is ignored, and the result is opaque, so callers
// that want it fainter set the alpha themselves.
juce::Colour PluginLookAndFeel::contrastOf (juce::Colour c)
{
    const float r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
    const float brightness = std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
    return brightness >= 0.6f ? juce::Colours::black : juce::Colours::white;
}

// Fills in the framework's colour ids from the scheme's own palette. The palette has to be set
// first, since the values are read back with findColour and copied; changing a palette colour
// later does not update the ids derived from it.
void PluginLookAndFeel::setDerivedColours()
{
    const auto own = [this] (int id) { return findColour (id); };
    const auto transparent = juce::Colour (0x00ffffff);

    setColour (gridBackgroundColourId, transparent);
    setColour (gridLineColourId, own (panelOutlineColourId));
    setColour (gridTextColourId, own (mainTextColourId));
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xffdddddd));
    setColour (juce::TreeView::selectedItemBackgroundColourId, juce::Colour (0x331111ee));

    setColour (juce::TextEditor::textColourId, own (accentColourId));
    setColour (juce::TextEditor::backgroundColourId, transparent);
    setColour (juce::TextEditor::outlineColourId, transparent);
    setColour (juce::TextEditor::focusedOutlineColourId, transparent);
    setColour (juce::TextEditor::shadowColourId, transparent);
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0x334dc3ff));
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xccffffff));
    setColour (juce::CaretComponent::caretColourId, own (accentColourId));

    // Brighter by 0.05 in single precision, truncated: 0xff131624 gives 0xff1e212e.
    const auto base = own (popupBackgroundColourId);
    // Shrinks the channel's distance from 255 by the factor 1.05, so dark channels move most and
    // 255 stays put. For 0x13 (19) the distance 236 becomes about 224.8, which leaves 30.2,
    // truncated to 0x1e. Alpha is passed through unchanged by the caller.
    const auto brighter = [] (juce::uint8 c) { return (juce::uint8) (255.0f - (float) (255 - c) * (1.0f / 1.05f)); };
    setColour (juce::TextButton::buttonColourId,
               juce::Colour (brighter (base.getRed()), brighter (base.getGreen()), brighter (base.getBlue()), base.getAlpha()));
    setColour (juce::TextButton::buttonOnColourId, own (secondaryAccentColourId));
    setColour (juce::TextButton::textColourOffId, contrastOf (base).withAlpha ((juce::uint8) 0x7f));
    // Reads back the id set two lines above, so it must stay after it. Both schemes use 0xfff39c12
    // there, whose brightness of about 0.69 gives black text.
    setColour (juce::TextButton::textColourOnId, contrastOf (own (juce::TextButton::buttonOnColourId)));

    setColour (juce::Label::textColourId, juce::Colour (0xccffffff));
    setColour (juce::ListBox::backgroundColourId, juce::Colour (0xffeeeeee));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xccffffff));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xf80f121e));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0x334dc3ff));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xccffffff));

    setColour (juce::ComboBox::backgroundColourId, transparent);
    setColour (juce::ComboBox::outlineColourId, own (accentColourId));
    setColour (juce::ComboBox::textColourId, own (mainTextColourId));
    setColour (juce::ComboBox::buttonColourId, own (mainTextColourId));
    setColour (juce::ComboBox::arrowColourId, own (mainTextColourId));

    setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xcc4dc3ff));
    setColour (juce::Slider::trackColourId, juce::Colour (0x0c4dc3ff));
    setColour (juce::Slider::thumbColourId, own (secondaryAccentColourId));
    setColour (juce::Slider::textBoxOutlineColourId, transparent);
    setColour (juce::Slider::rotarySliderOutlineColourId, own (panelFillColourId));
    setColour (juce::Slider::textBoxTextColourId, own (mainTextColourId));

    // The outline id holds the fill colour because drawGroupComponentOutline fills the whole box
    // with it and draws no line.
    setColour (juce::GroupComponent::outlineColourId, own (groupFillColourId));
    setColour (juce::GroupComponent::textColourId, own (groupTextColourId));
    setColour (juce::BubbleComponent::backgroundColourId, own (popupBackgroundColourId));
    setColour (juce::BubbleComponent::outlineColourId, own (panelOutlineColourId));
    setColour (juce::TooltipWindow::textColourId, juce::Colour (0xff008000));

    setColour (juce::AlertWindow::backgroundColourId, own (popupBackgroundColourId));
    setColour (juce::AlertWindow::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
}

void PluginLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                          float startAngle, float endAngle, juce::Slider& slider)
{
    // The position runs from 0 to 1 and maps linearly onto the angle range, in radians clockwise
    // from twelve o'clock: 0.25 on a range from -2.4 to 2.4 gives -1.2.
    const float angle = startAngle + position * (endAngle - startAngle);
    const bool enabled = slider.isEnabled();
    const bool hover = slider.isMouseOverOrDragging() && enabled;

    // The knob face sits 7 pixels in from every side, leaving room for the ring. At 14 pixels or
    // less no box remains and the face is skipped, while the ring may still be drawn.
    if (auto* knob = getKnobDrawable(); knob != nullptr && width - 14 > 0 && height - 14 > 0)
    {
        const auto box = juce::Rectangle<int> (x + 7, y + 7, width - 14, height - 14).toFloat();
        // The face is first fitted into the box and then turned about the box's centre. Its
        // pointer stands at twelve o'clock when unturned, so the same angle that ends the value
        // arc also aims the pointer at that end.
        const auto transform = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                   .getTransformToFit (knob->getDrawableBounds(), box)
                                   .rotated (angle, box.getCentreX(), box.getCentreY());
        knob->draw (g, enabled ? 1.0f : 0.3f, transform);
    }

    // Half the shorter side, less 2 pixels, is the ring's outer radius, and m - 5 its inner one,
    // so the ring is 3 pixels thick. For 60 by 80, m is 30, the radii are 28 and 25, and inner is
    // 25 / 28.
    const int m = juce::jmin (width / 2, height / 2);
    const float r = (float) m - 2.0f;

    // Must come before inner is worked out, which divides by r.
    if (r <= 0.0f)
        return;

    const float left = (float) width * 0.5f + (float) x - r, top = (float) height * 0.5f + (float) y - r;
    const float inner = (float) (m - 5) / r;

    auto segment = [&] (float from, float to, juce::Colour c, float alpha)
    {
        juce::Path p;
        // The last argument is the hole's size as a share of the outer circle. Below m = 5 it
        // would be negative, so it is held at 0 and the ring becomes a solid wedge.
        p.addPieSegment (left, top, 2.0f * r, 2.0f * r, from, to, juce::jmax (0.0f, inner));
        g.setColour (c.withMultipliedAlpha (alpha));
        g.fillPath (p);
    };

    // The track is drawn from the value to the end of the range, so on an ordinary knob the two
    // translucent arcs meet at the value without overlapping.
    segment (angle, endAngle, slider.findColour (juce::Slider::trackColourId), ! enabled ? 0.4f : hover ? 1.0f : 0.9f);

    // Only the presence of the property counts, not its value. On a range from -2.4 to 2.4 the arc
    // then starts at 0: position 0.75 fills from 0 to 1.2, and position 0.25 fills back to -1.2.
    const float valueStart = slider.getProperties().contains ("fromCentre") ? (startAngle + endAngle) / 2.0f : startAngle;

    // At the arc's starting point there is nothing to fill, so the empty segment is left out.
    if (valueStart != angle)
        segment (valueStart, angle, slider.findColour (juce::Slider::rotarySliderFillColourId),
                 ! enabled ? 0.4f : hover ? 1.0f : 0.8f);
}

void PluginLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                          float minPos, float maxPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // This style is drawn whole here, without the thumb drawable. The position is the value's y
    // coordinate, and y grows downwards, so the level reaches from it to y + height: in a slider
    // 100 high at y 0, position 30 gives a level 70 high.
    if (style == juce::Slider::LinearVertical)
    {
        // A level from the bottom up to the value, with a bar across at the value.
        const auto track = findColour (juce::Slider::trackColourId);
        g.setColour (track);
        g.drawRect (x, y, width, height, 1);
        g.fillRect (juce::Rectangle<float> ((float) x, position, (float) width, (float) (y + height) - position));
        g.setColour (findColour (juce::Slider::thumbColourId));
        // The bar is 10 pixels high and centred on the value, so at either end of the travel half
        // of it can reach past the track.
        g.fillRect (juce::Rectangle<float> ((float) x, position - 5.0f, (float) width, 10.0f));
        return;
    }

    // The background goes first so that the thumb lies on top of the track.
    drawLinearSliderBackground (g, x, y, width, height, position, minPos, maxPos, style, slider);
    drawLinearSliderThumb (g, x, y, width, height, position, minPos, maxPos, style, slider);
}

// Draws a track for the two horizontal styles and the vertical bar handled below; other styles get
// none. Colours are looked up through the slider, so one set on a single slider takes precedence
// over the scheme's.
void PluginLookAndFeel::drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height, float position,
                                                    float minPos, float maxPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto track = slider.findColour (juce::Slider::trackColourId);
    const auto accent = slider.findColour (accentColourId);

    if (style == juce::Slider::LinearHorizontal || style == juce::Slider::TwoValueHorizontal)
    {
        const int top = y + height / 2 - 1;
        g.setColour (track);
        g.fillRect (x, top, width, 2);
        g.setColour (accent);

        if (style == juce::Slider::TwoValueHorizontal)
        {
            // For a two-value slider the filled part lies between the two thumbs, and position
            // plays no part.
            g.fillRect ((int) minPos, top, (int) (maxPos - minPos), 2);
        }
        else if (slider.getProperties().contains ("fromCentre"))
        {
            // From the middle of the track to the value.
            const int c = x + width / 2, p = (int) position;
            // The smaller coordinate is the left edge, so the bar grows either way. With the
            // middle at 50, position 30 fills 20 pixels from 30, and position 70 fills 20 pixels
            // from 50.
            g.fillRect (juce::jmin (p, c), top, std::abs (p - c), 2);
        }
        else
        {
            // From the track's start to the value.
            g.fillRect (x, top, (int) position - x, 2);
        }
    }
    else if (style == juce::Slider::LinearBarVertical)
    {
        const int left = x + width / 4 - 1;
        g.setColour (track);
        g.fillRect (left, y, 4, height);
        g.setColour (accent);
        // Going up the screen lowers y, so the maximum's coordinate can be the smaller of the two;
        // taking the minimum and the absolute difference keeps the height from going negative.
        g.fillRect (left, (int) juce::jmin (minPos, maxPos), 4, (int) std::abs (maxPos - minPos));
    }
}

int PluginLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    // The property is a radius, not a width: 8 gives a thumb 16 pixels across. Negative values are
    // raised to 0, which makes drawLinearSliderThumb draw nothing.
    if (auto* size = slider.getProperties().getVarPointer ("thumbSize"))
        return juce::jmax (0, (int) *size);

    return 12;
}

void PluginLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height, float position,
                                               float minPos, float maxPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    auto* thumb = getThumbDrawable();

    if (thumb == nullptr)
        return;

    const float r = (float) getSliderThumbRadius (slider);
    const bool horizontal = slider.isHorizontal();
    const bool twoValue = style == juce::Slider::TwoValueHorizontal || style == juce::Slider::TwoValueVertical;

    auto drawAt = [&] (float p)
    {
        // The thumb's square box is centred on p along the slider and on the middle of the track
        // across it. With radius 12, p = 100 and a horizontal slider 40 high at y 0, the box
        // starts at (88, 8) and is 24 on a side.
        const auto box = horizontal ? juce::Rectangle<float> (p - r, (float) height * 0.5f + (float) y - r, 2.0f * r, 2.0f * r)
                                    : juce::Rectangle<float> ((float) width * 0.5f + (float) x - r, p - r, 2.0f * r, 2.0f * r);

        // A radius of 0 gives an empty box, into which no drawable can be scaled.
        if (! box.isEmpty())
            thumb->drawWithin (g, box, juce::RectanglePlacement::centred, slider.isEnabled() ? 1.0f : 0.5f);
    };

    if (twoValue)
    {
        drawAt (minPos);
        drawAt (maxPos);
    }
    else
    {
        drawAt (position);
    }
}

juce::Button* PluginLookAndFeel::createSliderButton (juce::Slider& slider, bool isIncrement)
{
    juce::Path triangle;
    // In a unit box with y growing downwards, the increment triangle has its tip at y = 0 and
    // points up; the decrement one has its tip at y = 1 and points down. The button scales it to
    // its own size.
    triangle.addTriangle (0.0f, isIncrement ? 0.9f : 0.1f, 0.5f, isIncrement ? 0.0f : 1.0f, 1.0f, isIncrement ? 0.9f : 0.1f);

    juce::DrawablePath image;
    image.setPath (triangle);
    image.setFill (slider.findColour (juce::TextButton::textColourOffId));

    auto* button = new juce::DrawableButton ({}, juce::DrawableButton::ImageOnButtonBackground);
    // The button keeps its own copy of the drawable, so the local image may go out of scope. The
    // button itself is handed over to the slider, which deletes it.
    button->setImages (&image);
    return button;
}

// Makes the value box, which the slider takes over and deletes. The Label colours apply while the
// value is shown, and the TextEditor colours to the editor that opens while it is typed in.
juce::Label* PluginLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    const auto style = slider.getSliderStyle();
    const bool isBar = style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical;
    const auto boxBackground = slider.findColour (juce::Slider::textBoxBackgroundColourId);

    auto* label = new DesktopLabel ("n", {});
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    // On the bar styles the text lies over the bar itself, so an opaque background would hide the
    // level.
    label->setColour (juce::Label::backgroundColourId, isBar ? juce::Colours::transparentBlack : boxBackground);
    label->setColour (juce::Label::outlineColourId, contrastOf (slider.findColour (juce::TextButton::buttonColourId)));
    label->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    // While a horizontal bar is being edited, the editor's ground is about 70% opaque (0xb3 of
    // 0xff), so the bar still shows through; other styles get a solid ground.
    label->setColour (juce::TextEditor::backgroundColourId,
                      boxBackground.withAlpha ((juce::uint8) (style == juce::Slider::LinearBar ? 0xb3 : 0xff)));
    label->setColour (juce::TextEditor::outlineColourId, slider.findColour (juce::Slider::textBoxOutlineColourId));
    // Where Arial is not installed, this resolves to the scheme's text face; where it is, the base
    // class supplies it.
    label->setFont (withSchemeTypeface (juce::Font ("Arial", 11.0f, juce::Font::plain)));
    // A single click does not open the editor, a double click does, and losing the focus keeps
    // what was typed.
    label->setEditable (false, true, false);
    label->setWantsKeyboardFocus (true);
    label->setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    return label;
}

void PluginLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                              bool isMouseOverButton, bool isButtonDown)
{
    auto base = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 1.0f)
                                .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);

    // Pressed is tested before hover, because a pressed button normally has the mouse over it as
    // well and should show the stronger change.
    if (isButtonDown)
        base = base.contrasting (0.2f);
    else if (isMouseOverButton)
        base = base.contrasting (0.1f);

    const float w = (float) button.getWidth(), h = (float) button.getHeight();
    juce::Path shape;
    // The half-pixel inset puts the 1 pixel stroke on whole pixels inside the button. The corner
    // radius follows the smaller share: 100 by 24 gives the lesser of 20 and 3.6. The limits at 0
    // keep a tiny button from getting a negative size.
    shape.addRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f),
                               juce::jmin (w * 0.2f, h * 0.15f));

    g.setColour (base);
    g.fillPath (shape);
    // The edge is contrasted with the colour after the hover or pressed change, so it follows what
    // was actually filled; its alpha is then replaced by about 30%.
    g.setColour (contrastOf (base).withAlpha ((juce::uint8) 0x4c));
    g.strokePath (shape, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void PluginLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                      int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRect (0, 0, width, height);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRect (0, 0, width, height, 1);

    const float bx = (float) buttonX, by = (float) buttonY, bw = (float) buttonW, bh = (float) buttonH;
    juce::Path arrows;
    // An up and a down arrow, mirrored about the button's middle with a gap of a tenth of its
    // height. In a 20 by 20 button at (80, 0) the upper tip is at (90, 5) with its base at y = 9,
    // and the lower base is at y = 11 with its tip at y = 15.
    arrows.addTriangle (bx + 0.5f * bw, by + 0.25f * bh, bx + 0.7f * bw, by + 0.45f * bh, bx + 0.3f * bw, by + 0.45f * bh);
    arrows.addTriangle (bx + 0.5f * bw, by + 0.75f * bh, bx + 0.7f * bw, by + 0.55f * bh, bx + 0.3f * bw, by + 0.55f * bh);

    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withMultipliedAlpha (box.isEnabled() ? 1.0f : 0.3f));
    g.fillPath (arrows);
}

void PluginLookAndFeel::drawGroupComponentOutline (juce::Graphics& g, int width, int height, const juce::String& text,
                                                   const juce::Justification& justification, juce::GroupComponent& group)
{
    const auto f = withSchemeTypeface (juce::Font (16.0f));
    const float a = f.getAscent();
    // Both sizes are held at 0 or more, so a group smaller than its margins still gives a usable
    // corner size and title width.
    const float w = (float) juce::jmax (0, width - 6), h = juce::jmax (0.0f, (float) height - a - 3.0f);
    const float cs = juce::jmin (5.0f, w / 2.0f, h / 2.0f);

    float tw = 0.0f;

    if (text.isNotEmpty())
        tw = juce::jmax (0.0f, juce::jmin (juce::jmax (0.0f, w - 2.0f * cs - 8.0f), std::ceil (f.getStringWidthFloat (text)) + 8.0f));

    // The left-hand position is the default. With w = 200, cs = 5 and tw = 60 this gives 9;
    // centring gives 70, and right alignment gives 131.
    float tx = cs + 4.0f;

    if (justification.testFlags (juce::Justification::horizontallyCentred))
        tx = cs + (w - 2.0f * cs - tw) / 2.0f;
    else if (justification.testFlags (juce::Justification::right))
        tx = w - 4.0f - cs - tw;

    const float alpha = group.isEnabled() ? 1.0f : 0.5f;
    g.setColour (group.findColour (juce::GroupComponent::outlineColourId).withMultipliedAlpha (alpha));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 10.0f);

    // The title leans like italics; the slant ends with this drawing.
    const juce::Graphics::ScopedSaveState state (g);
    g.setColour (group.findColour (juce::GroupComponent::textColourId).withMultipliedAlpha (alpha));
    g.setFont (f);
    // Moves each point left by a quarter of its y, so lower parts shift further and the letters
    // lean right. The middle of the text line, at y = 11, moves 2.75 pixels, which the 3 added to
    // tx nearly cancels.
    g.addTransform (juce::AffineTransform::shear (-0.25f, 0.0f));
    g.drawText (text, juce::roundToInt (tx + 3.0f), 3, juce::roundToInt (tw), 16, juce::Justification::centred, true);
}

// Builds an arrow-shaped tag in a unit box with the text cut out of it, as one path. The caller
// owns the result and scales it.
std::unique_ptr<juce::Drawable> PluginLookAndFeel::createTextTag (const juce::String& text) const
{
    juce::Path tag;
    tag.startNewSubPath (0.0f, 0.25f);
    tag.lineTo (0.9f, 0.25f);
    tag.lineTo (1.0f, 0.5f);
    tag.lineTo (0.9f, 0.75f);
    tag.lineTo (0.0f, 0.75f);
    tag.lineTo (0.1f, 0.5f);
    tag.closeSubPath();
    // With the even-odd rule, the letters added inside the tag count as a second layer and become
    // holes; the non-zero rule could fill them in, depending on their direction.
    tag.setUsingNonZeroWinding (false);

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font (getFace (Face::displayMedium)).withHeight (14.0f).withExtraKerningFactor (-0.03f),
                          text, 0.0f, 0.0f);
    juce::Path letters;
    glyphs.createPath (letters);

    const auto bounds = letters.getBounds();
    const float tw = bounds.getWidth(), th = bounds.getHeight();

    // Empty text, or text of spaces alone, has no outline; skipping it avoids dividing by zero and
    // leaves a plain tag.
    if (tw > 0.0f && th > 0.0f)
    {
        // Picks the tighter limit so that the letters fit within 0.9 by 0.25 at their own
        // proportions. Letters 60 by 10 are limited by width and end up 0.9 by 0.15; letters 20 by
        // 10 are limited by height and end up 0.5 by 0.25.
        const float scale = th / tw > 0.25f / 0.9f ? 0.25f / th : 0.9f / tw;
        letters.applyTransform (juce::AffineTransform::translation (-bounds.getCentreX(), -bounds.getCentreY())
                                    .scaled (scale)
                                    .translated (0.5f, 0.5f));
    }

    tag.addPath (letters);

    auto drawable = std::make_unique<juce::DrawablePath>();
    drawable->setPath (tag);
    return drawable;
}

void PluginLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, CentredTextEditor& editor)
{
    g.setColour (editor.findColour (CentredTextEditor::backgroundColourId));
    g.fillRect (0, 0, width, height);
}

void PluginLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, CentredTextEditor& editor)
{
    if (! editor.isEnabled())
        return;

    // Focus in a child component counts too. A read-only editor keeps the ordinary outline even
    // when focused, since nothing can be typed into it.
    if (editor.hasKeyboardFocus (true) && ! editor.isReadOnly())
    {
        g.setColour (editor.findColour (CentredTextEditor::focusedOutlineColourId));
        g.drawRect (0, 0, width, height, 2);
        g.setOpacity (1.0f);
        const auto shadow = editor.findColour (CentredTextEditor::shadowColourId).withMultipliedAlpha (0.75f);
        // The extra 2 pixels of height push the bevel's bottom edge past the editor's, so the
        // shading is weaker along the bottom than at the top.
        drawBevel (g, 0, 0, width, height + 2, 4, shadow, shadow);
    }
    else
    {
        g.setColour (editor.findColour (CentredTextEditor::outlineColourId));
        g.drawRect (0, 0, width, height, 1);
        g.setOpacity (1.0f);
        const auto shadow = editor.findColour (CentredTextEditor::shadowColourId);
        drawBevel (g, 0, 0, width, height + 2, 3, shadow, shadow);
    }
}

juce::CaretComponent* PluginLookAndFeel::createCaretComponent (juce::Component* keyFocusOwner)
{
    return new juce::CaretComponent (keyFocusOwner);
}

//==============================================================================
DarkPluginLookAndFeel::DarkPluginLookAndFeel()
{
    // Colours are written as alpha, red, green, blue. An id that setDerivedColours reads must have
    // its entry here.
    const std::pair<int, juce::uint32> table[] = {
        { popupBackgroundColourId, 0xff131624 }, { backgroundGradientStartColourId, 0xff1d2131 },
        { backgroundGradientEndColourId, 0xff141725 }, { panelFillColourId, 0x194dc3ff },
        { panelOutlineColourId, 0x664dc3ff }, { secondaryTextColourId, 0xbfffffff },
        { groupFillColourId, 0x13ffffff }, { groupTextColourId, 0xbfffffff }, { accentColourId, 0xcc4dc3ff },
        { mainTextColourId, 0xccffffff }, { inactiveColourId, 0x19ffffff }, { scaleMarkColourId, 0x66ffffff },
        { curveFillColourId, 0x664dc3ff }, { waveformColourId, 0xcc4dc3ff }, { secondaryAccentColourId, 0xfff39c12 },
        { tealColourId, 0xff16a085 }, { blueColourId, 0xff2980b9 }, { redColourId, 0xffc0392b },
    };

    for (auto& [id, argb] : table)
        setColour (id, juce::Colour (argb));

    // Has to follow the loop, because it reads the ids just set.
    setDerivedColours();
}

LightPluginLookAndFeel::LightPluginLookAndFeel()
{
    // The popup background is the same dark colour as in the dark scheme, so the button colours
    // derived from it are dark here too, with white text on buttons that are off.
    const std::pair<int, juce::uint32> table[] = {
        { popupBackgroundColourId, 0xff131624 }, { backgroundGradientStartColourId, 0xffd8d9dc },
        { backgroundGradientEndColourId, 0xfff2f3f4 }, { panelFillColourId, 0x1e000000 },
        { panelOutlineColourId, 0x7a000000 }, { secondaryTextColourId, 0xcc000000 },
        { groupFillColourId, 0x13ffffff }, { groupTextColourId, 0xcc000000 }, { accentColourId, 0xcc4dc3ff },
        { mainTextColourId, 0xcc000000 }, { inactiveColourId, 0x33000000 }, { scaleMarkColourId, 0x66000000 },
        { curveFillColourId, 0x664dc3ff }, { waveformColourId, 0xcc4dc3ff }, { secondaryAccentColourId, 0xfff39c12 },
        { tealColourId, 0xff16a085 }, { blueColourId, 0xff2980b9 }, { redColourId, 0xffc0392b },
    };

    for (auto& [id, argb] : table)
        setColour (id, juce::Colour (argb));

    // The lines after this replace some of the derived colours with ones for a light ground;
    // placed before it, they would be overwritten.
    setDerivedColours();
    setColour (juce::Label::textColourId, juce::Colour (0xcc000000));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xcc000000));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xcc000000));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xf8ffffff));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0x214dc3ff));

    // Selected text is drawn over the light editor ground, where white would vanish.
    setColour (juce::TextEditor::highlightedTextColourId, findColour (mainTextColourId));
    setColour (juce::AlertWindow::backgroundColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xf8));
    setColour (juce::AlertWindow::textColourId, juce::Colour (0xcc000000));
    setColour (juce::TooltipWindow::textColourId, findColour (mainTextColourId));
}

namespace
{
    // Looked up at each call, so the schemes keep no pointer of their own. The drawables behind it
    // do not exist until getInstance has assigned graphics, so neither a scheme's constructor nor
    // the one of PluginGraphics may ask for them.
    PluginGraphics& graphics()    { return *PluginLookAndFeelInstances::getInstance()->graphics; }
}

const juce::Drawable* DarkPluginLookAndFeel::getLogoDrawable() const   { return graphics().darkLogo.get(); }
const juce::Drawable* DarkPluginLookAndFeel::getKnobDrawable() const   { return graphics().darkKnob.get(); }
const juce::Drawable* DarkPluginLookAndFeel::getThumbDrawable() const  { return graphics().darkThumb.get(); }
const juce::Drawable* LightPluginLookAndFeel::getLogoDrawable() const  { return graphics().lightLogo.get(); }
const juce::Drawable* LightPluginLookAndFeel::getKnobDrawable() const  { return graphics().lightKnob.get(); }
const juce::Drawable* LightPluginLookAndFeel::getThumbDrawable() const { return graphics().lightThumb.get(); }

//==============================================================================
namespace
{
    // The published holder, or null before the first getInstance and after the holder's
    // destruction. It is atomic so that getInstance can read it without taking the lock.
    std::atomic<PluginLookAndFeelInstances*> instances { nullptr };

    juce::CriticalSection& getInstancesCreationLock()
    {
        // A local static is made on first use, and by one thread only, so the lock is ready even
        // if another file's static initialiser asks for the holder.
        static juce::CriticalSection creationLock;
        return creationLock;
    }
}

PluginLookAndFeelInstances::PluginLookAndFeelInstances()
    : dark (std::make_unique<DarkPluginLookAndFeel>()),
      light (std::make_unique<LightPluginLookAndFeel>())
{
}

PluginLookAndFeelInstances::~PluginLookAndFeelInstances()
{
    auto* self = this;
    // Clears the pointer before anything is torn down, so getInstance stops handing out this
    // object. The exchange leaves the pointer alone if it names another holder; it needs a local
    // variable because it writes the found value there when the comparison fails.
    instances.compare_exchange_strong (self, nullptr);
    // The members are released in the reverse of the order in which they were made, so the
    // drawings go before the schemes whose fonts they used.
    graphics.reset();
    light.reset();
    dark.reset();
}

PluginLookAndFeelInstances* PluginLookAndFeelInstances::getInstance()
{
    // The usual path takes no lock. The acquire pairs with the release store below, so a thread
    // that sees the pointer also sees both schemes fully built.
    if (auto* p = instances.load (std::memory_order_acquire))
        return p;

    const juce::ScopedLock sl (getInstancesCreationLock());

    // Checked again under the lock, because another thread may have made the holder while this one
    // was waiting.
    if (instances.load() == nullptr)
    {
        auto* made = new PluginLookAndFeelInstances();
        instances.store (made, std::memory_order_release);

        // Made once the pointer is published: the drawings take their fonts from the schemes.
        made->graphics = std::make_unique<PluginGraphics>();
    }

    return instances.load();
}

PluginLookAndFeel& PluginLookAndFeelInstances::getScheme (int colourScheme)
{
    // 0 is the dark scheme; any other number, negative ones included, gives the light one, so an
    // unknown setting still yields a usable scheme.
    if (colourScheme == 0)
        return *dark;

    return *light;
}

} // namespace quorvelle
