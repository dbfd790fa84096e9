// The effect editors' two colour schemes, their drawings and the shared icons.
#include "quorvelle_PluginLookAndFeel.h"

namespace quorvelle
{

namespace
{
    juce::Path triangle (float x1, float y1, float x2, float y2, float x3, float y3)
    {
        juce::Path p;
        p.addTriangle (x1, y1, x2, y2, x3, y3);
        return p;
    }

    /** A curved arrow for undo (pointing left) or redo (pointing right), in a 20 x 20 box. */
    juce::Path curvedArrow (bool pointsLeft)
    {
        juce::Path arc;
        arc.addCentredArc (10.0f, 12.0f, 7.0f, 7.0f, 0.0f, -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi, true);
        juce::Path p;
        juce::PathStrokeType (2.5f).createStrokedPath (p, arc);
        p.addTriangle (3.0f, 5.0f, 10.0f, 0.5f, 10.0f, 9.5f);

        if (! pointsLeft)
            p.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f, 10.0f, 0.0f));

        return p;
    }

    /** A knob: a disc with a pointer at twelve o'clock, in a 100 x 100 box. */
    std::unique_ptr<juce::Drawable> makeKnob (juce::Colour body, juce::Colour rim, juce::Colour pointer)
    {
        auto group = std::make_unique<juce::DrawableComposite>();

        auto disc = std::make_unique<juce::DrawablePath>();
        juce::Path circle;
        circle.addEllipse (14.0f, 14.0f, 72.0f, 72.0f);
        disc->setPath (circle);
        disc->setFill (juce::ColourGradient (body.brighter (0.3f), 50.0f, 14.0f, body.darker (0.3f), 50.0f, 86.0f, false));
        disc->setStrokeFill (rim);
        disc->setStrokeType (juce::PathStrokeType (2.0f));
        group->addAndMakeVisible (disc.release());

        auto mark = std::make_unique<juce::DrawablePath>();
        juce::Path line;
        line.addRoundedRectangle (47.0f, 18.0f, 6.0f, 24.0f, 3.0f);
        mark->setPath (line);
        mark->setFill (pointer);
        group->addAndMakeVisible (mark.release());

        group->setBoundingBox (juce::Rectangle<float> (0.0f, 0.0f, 100.0f, 100.0f));
        return group;
    }

    std::unique_ptr<juce::Drawable> makeThumb (juce::Colour c)
    {
        auto thumb = std::make_unique<juce::DrawablePath>();
        juce::Path p;
        p.addRoundedRectangle (0.0f, 0.0f, 14.0f, 14.0f, 7.0f);
        thumb->setPath (p);
        thumb->setFill (c);
        return thumb;
    }

    std::unique_ptr<juce::Drawable> makeLogo (juce::Colour c)
    {
        auto text = std::make_unique<juce::DrawableText>();
        text->setText ("QUORVELLE");
        text->setColour (c);
        text->setFont (juce::Font ("Open Sans", 14.0f, juce::Font::bold), true);
        text->setJustification (juce::Justification::centred);
        const juce::Parallelogram<float> box (juce::Rectangle<float> (0.0f, 0.0f, 100.0f, 20.0f));
        text->setBoundingBox (box);
        return text;
    }
}

//==============================================================================
PluginGraphics::PluginGraphics()
{
    for (int i = 0; i < 3; ++i)
        menu.addRoundedRectangle (2.0f, 3.0f + 6.0f * (float) i, 16.0f, 2.5f, 1.0f);

    undo = curvedArrow (true);
    redo = curvedArrow (false);
    previous = triangle (14.0f, 2.0f, 14.0f, 18.0f, 4.0f, 10.0f);
    next = triangle (6.0f, 2.0f, 6.0f, 18.0f, 16.0f, 10.0f);

    left.addEllipse (2.0f, 6.0f, 8.0f, 8.0f);
    right.addEllipse (10.0f, 6.0f, 8.0f, 8.0f);
    both.addEllipse (2.0f, 6.0f, 8.0f, 8.0f);
    both.addEllipse (10.0f, 6.0f, 8.0f, 8.0f);

    // One cycle of each wave over x 2..18, y 4..16; the curves show a sine of twice the
    // level after each clip mode at 10 (clamped, folded back, wrapped round).
    auto wavePath = [] (auto&& shape)
    {
        juce::Path p;

        for (int i = 0; i <= 32; ++i)
        {
            const float t = (float) i / 32.0f;
            const juce::Point<float> point (2.0f + 16.0f * t, 10.0f - 6.0f * shape (t));

            if (i == 0)
                p.startNewSubPath (point);
            else
                p.lineTo (point);
        }

        return p;
    };

    auto loud = [] (float t) { return 2.0f * std::sin (juce::MathConstants<float>::twoPi * t); };
    sineWave = wavePath ([] (float t) { return std::sin (juce::MathConstants<float>::twoPi * t); });
    triangleWave = wavePath ([] (float t) { return t < 0.25f ? 4.0f * t : (t < 0.75f ? 2.0f - 4.0f * t : 4.0f * t - 4.0f); });
    clipCurve = wavePath ([loud] (float t) { return juce::jlimit (-1.0f, 1.0f, loud (t)); });
    foldCurve = wavePath ([loud] (float t) { const float s = loud (t); return s > 1.0f ? 2.0f - s : (s < -1.0f ? -2.0f - s : s); });
    wrapCurve = wavePath ([loud] (float t) { const float s = loud (t); return s > 1.0f ? s - 2.0f : (s < -1.0f ? s + 2.0f : s); });

    for (int i = 0; i < 3; ++i)
    {
        const float y = 4.0f + 6.0f * (float) i, knobX = i == 1 ? 12.0f : (i == 0 ? 6.0f : 9.0f);
        globalSettings.addRoundedRectangle (2.0f, y - 0.75f, 16.0f, 1.5f, 0.75f);
        globalSettings.addEllipse (knobX - 2.5f, y - 2.5f, 5.0f, 5.0f);
    }

    {
        juce::Path ring;
        ring.addCentredArc (10.0f, 11.0f, 7.0f, 7.0f, 0.0f, 0.7f, juce::MathConstants<float>::twoPi - 0.7f, true);
        juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (bandOn, ring);
        bandOn.addRoundedRectangle (8.75f, 1.0f, 2.5f, 10.0f, 1.25f);
    }

    {
        juce::Path ring;
        ring.addCentredArc (10.0f, 10.0f, 7.0f, 7.0f, 0.0f, 0.9f, juce::MathConstants<float>::twoPi, true);
        juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (loopArrow, ring);
        loopArrow.addTriangle (10.0f, -0.5f, 15.0f, 3.0f, 10.0f, 6.5f);
    }

    bandOff.addRoundedRectangle (8.75f, 2.0f, 2.5f, 16.0f, 1.25f);
    bandOff.addRoundedRectangle (2.0f, 8.75f, 16.0f, 2.5f, 1.25f);

    {
        const auto tilt = juce::AffineTransform::rotation (-0.4f, 7.5f, 15.5f);
        juce::Path head, stem, flag;
        head.addEllipse (3.5f, 12.8f, 8.0f, 5.4f);
        head.applyTransform (tilt);
        stem.addRectangle (10.3f, 2.0f, 1.5f, 13.0f);

        juce::Path ring;
        juce::PathStrokeType (1.5f).createStrokedPath (ring, head);
        halfNote = ring;
        halfNote.addPath (stem);

        quarterNote = head;
        quarterNote.addPath (stem);

        juce::Path curve;
        curve.startNewSubPath (11.0f, 2.5f);
        curve.cubicTo (12.0f, 5.5f, 17.0f, 6.0f, 15.0f, 10.5f);
        juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (flag, curve);

        eighthNote = quarterNote;
        eighthNote.addPath (flag);
        sixteenthNote = eighthNote;
        sixteenthNote.addPath (flag, juce::AffineTransform::translation (0.0f, 3.5f));
    }

    darkKnob = makeKnob (juce::Colour (0xff2a3045), juce::Colour (0x664dc3ff), juce::Colour (0xcc4dc3ff));
    lightKnob = makeKnob (juce::Colour (0xfff2f3f4), juce::Colour (0x7a000000), juce::Colour (0xcc4dc3ff));
    darkThumb = makeThumb (juce::Colour (0xfff39c12));
    lightThumb = makeThumb (juce::Colour (0xfff39c12));
    darkLogo = makeLogo (juce::Colour (0xccffffff));
    lightLogo = makeLogo (juce::Colour (0xcc000000));
}

//==============================================================================
PluginLookAndFeel::PluginLookAndFeel()
{
    regular = juce::Typeface::createSystemTypefaceFor (juce::Font ("Open Sans", 13.0f, juce::Font::plain));
    bold = juce::Typeface::createSystemTypefaceFor (juce::Font ("Open Sans", 13.0f, juce::Font::bold));
}

PluginLookAndFeel::~PluginLookAndFeel() = default;

juce::Font PluginLookAndFeel::getTextFont (float height) const
{
    return regular != nullptr ? juce::Font (regular).withHeight (height) : juce::Font (height);
}

juce::Font PluginLookAndFeel::getBoldFont (float height) const
{
    return bold != nullptr ? juce::Font (bold).withHeight (height) : juce::Font (height, juce::Font::bold);
}

void PluginLookAndFeel::setDerivedColours()
{
    const auto own = [this] (int id) { return findColour (id); };

    setColour (juce::Label::textColourId, own (mainTextColourId));
    setColour (juce::Slider::rotarySliderFillColourId, own (accentColourId));
    setColour (juce::Slider::rotarySliderOutlineColourId, own (panelFillColourId));
    setColour (juce::Slider::trackColourId, own (panelOutlineColourId));
    setColour (juce::Slider::thumbColourId, own (secondaryAccentColourId));
    setColour (juce::Slider::textBoxTextColourId, own (mainTextColourId));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentWhite);
    setColour (juce::ComboBox::outlineColourId, own (accentColourId));
    setColour (juce::ComboBox::textColourId, own (mainTextColourId));
    setColour (juce::ComboBox::arrowColourId, own (mainTextColourId));
    setColour (juce::TextButton::buttonColourId, own (popupBackgroundColourId).brighter (0.05f));
    setColour (juce::TextButton::buttonOnColourId, own (secondaryAccentColourId));
    setColour (juce::TextEditor::textColourId, own (accentColourId));
    setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentWhite);
    setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentWhite);
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentWhite);
    setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentWhite);
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0x334dc3ff));
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    setColour (juce::CaretComponent::caretColourId, own (accentColourId));
    setColour (juce::PopupMenu::backgroundColourId, own (popupBackgroundColourId));
    setColour (juce::PopupMenu::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, own (accentColourId).withAlpha ((juce::uint8) 0x33));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    setColour (juce::BubbleComponent::backgroundColourId, own (popupBackgroundColourId));
    setColour (juce::BubbleComponent::outlineColourId, own (panelOutlineColourId));
    setColour (juce::AlertWindow::backgroundColourId, own (popupBackgroundColourId));
    setColour (juce::AlertWindow::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
}

void PluginLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                          float startAngle, float endAngle, juce::Slider& slider)
{
    const auto area = juce::Rectangle<int> (x, y, width, height).toFloat();
    const float edge = juce::jmin (area.getWidth(), area.getHeight());
    const auto square = area.withSizeKeepingCentre (edge, edge);
    const float angle = startAngle + position * (endAngle - startAngle);
    const bool enabled = slider.isEnabled();
    const bool hover = slider.isMouseOverOrDragging() && enabled;
    const float radius = edge / 2.0f - 2.0f;
    const auto centre = square.getCentre();

    auto arc = [&] (float from, float to, juce::Colour c, float alpha)
    {
        juce::Path p;
        p.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
        g.setColour (c.withMultipliedAlpha (alpha));
        g.strokePath (p, juce::PathStrokeType (3.0f));
    };

    arc (angle, endAngle, slider.findColour (juce::Slider::trackColourId), ! enabled ? 0.4f : hover ? 1.0f : 0.9f);

    const bool fromCentre = slider.getProperties().contains ("fromCentre");
    const float valueStart = fromCentre ? (startAngle + endAngle) / 2.0f : startAngle;
    arc (juce::jmin (valueStart, angle), juce::jmax (valueStart, angle),
         slider.findColour (juce::Slider::rotarySliderFillColourId), ! enabled ? 0.4f : hover ? 1.0f : 0.8f);

    if (auto* knob = getKnobDrawable())
    {
        const auto inner = square.reduced (edge * 0.08f);
        knob->draw (g, enabled ? 1.0f : 0.3f,
                    juce::AffineTransform::rotation (angle, 50.0f, 50.0f)
                        .scaled (inner.getWidth() / 100.0f)
                        .translated (inner.getX(), inner.getY()));
    }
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

    if (editor.hasKeyboardFocus (true) && ! editor.isReadOnly())
    {
        g.setColour (editor.findColour (CentredTextEditor::focusedOutlineColourId));
        g.drawRect (0, 0, width, height, 2);
        g.setOpacity (1.0f);
        const auto shadow = editor.findColour (CentredTextEditor::shadowColourId).withMultipliedAlpha (0.75f);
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

int PluginLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    if (auto* size = slider.getProperties().getVarPointer ("thumbSize"))
        return juce::jmax (0, (int) *size);

    return LookAndFeel_V3::getSliderThumbRadius (slider);
}

void PluginLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height, float position,
                                               float minPos, float maxPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    auto* thumb = getThumbDrawable();

    if (thumb == nullptr || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::TwoValueVertical)
    {
        LookAndFeel_V3::drawLinearSliderThumb (g, x, y, width, height, position, minPos, maxPos, style, slider);
        return;
    }

    const float size = 14.0f;
    const bool horizontal = slider.isHorizontal();
    const float cx = horizontal ? position : (float) x + (float) width / 2.0f;
    const float cy = horizontal ? (float) y + (float) height / 2.0f : position;
    thumb->draw (g, slider.isEnabled() ? 1.0f : 0.3f, juce::AffineTransform::translation (cx - size / 2.0f, cy - size / 2.0f));
}

//==============================================================================
DarkPluginLookAndFeel::DarkPluginLookAndFeel()
{
    const std::pair<int, juce::uint32> table[] = {
        { popupBackgroundColourId, 0xff131624 }, { backgroundGradientStartColourId, 0xff1d2131 },
        { backgroundGradientEndColourId, 0xff141725 }, { panelFillColourId, 0x194dc3ff },
        { panelOutlineColourId, 0x664dc3ff }, { secondaryTextColourId, 0xbfffffff },
        { groupFillColourId, 0x13ffffff }, { groupTextColourId, 0xbfffffff }, { accentColourId, 0xcc4dc3ff },
        { mainTextColourId, 0xccffffff }, { inactiveColourId, 0x19ffffff }, { scaleMarkColourId, 0x66ffffff },
        { curveFillColourId, 0x664dc3ff }, { waveformColourId, 0xcc4dc3ff }, { secondaryAccentColourId, 0xfff39c12 },
        { tealColourId, 0xff16a085 }, { blueColourId, 0xff2980b9 }, { redColourId, 0xffc0392b },
        { gridBackgroundColourId, 0x00000000 }, { gridLineColourId, 0x194dc3ff }, { gridTextColourId, 0x80ffffff },
    };

    for (auto& [id, argb] : table)
        setColour (id, juce::Colour (argb));

    setDerivedColours();
    setColour (juce::TooltipWindow::textColourId, juce::Colour (0xff008000));

    // The boxes' light text needs a dark ground.
    setColour (juce::ComboBox::backgroundColourId, findColour (popupBackgroundColourId));
}

LightPluginLookAndFeel::LightPluginLookAndFeel()
{
    const std::pair<int, juce::uint32> table[] = {
        { popupBackgroundColourId, 0xff131624 }, { backgroundGradientStartColourId, 0xffd8d9dc },
        { backgroundGradientEndColourId, 0xfff2f3f4 }, { panelFillColourId, 0x1e000000 },
        { panelOutlineColourId, 0x7a000000 }, { secondaryTextColourId, 0xcc000000 },
        { groupFillColourId, 0x13ffffff }, { groupTextColourId, 0xcc000000 }, { accentColourId, 0xcc4dc3ff },
        { mainTextColourId, 0xcc000000 }, { inactiveColourId, 0x33000000 }, { scaleMarkColourId, 0x66000000 },
        { curveFillColourId, 0x664dc3ff }, { waveformColourId, 0xcc4dc3ff }, { secondaryAccentColourId, 0xfff39c12 },
        { tealColourId, 0xff16a085 }, { blueColourId, 0xff2980b9 }, { redColourId, 0xffc0392b },
        { gridBackgroundColourId, 0x00000000 }, { gridLineColourId, 0x26000000 }, { gridTextColourId, 0x99000000 },
    };

    for (auto& [id, argb] : table)
        setColour (id, juce::Colour (argb));

    setDerivedColours();
    setColour (juce::Label::textColourId, juce::Colour (0xcc000000));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xcc000000));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xcc000000));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xf8));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0x214dc3ff));
    setColour (juce::AlertWindow::backgroundColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xf8));
    setColour (juce::AlertWindow::textColourId, juce::Colour (0xcc000000));
    setColour (juce::TooltipWindow::textColourId, findColour (mainTextColourId));
}

namespace
{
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
    std::atomic<PluginLookAndFeelInstances*> instances { nullptr };

    juce::CriticalSection& getInstancesCreationLock()
    {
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
    instances.compare_exchange_strong (self, nullptr);
    graphics.reset();
    light.reset();
    dark.reset();
}

PluginLookAndFeelInstances* PluginLookAndFeelInstances::getInstance()
{
    if (auto* p = instances.load (std::memory_order_acquire))
        return p;

    const juce::ScopedLock sl (getInstancesCreationLock());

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
    if (colourScheme == 0)
        return *dark;

    return *light;
}

} // namespace quorvelle
