// Layout sections, labels, readouts, colour scheme and background of the effect editors.
#include "quorvelle_QuorvelleAudioProcessorEditor.h"
#include "quorvelle_EffectMeterSet.h"
#include "../framework/quorvelle_ParameterControls.h"
#include "../lookandfeel/quorvelle_PluginLookAndFeel.h"

namespace quorvelle
{

// Gives the effect editors their common frame: colour scheme, background, title bar area and
// helpers that add and place controls. The add functions end in addOwnedControl or addReadoutTo,
// which file a control under its section, and its label and readout under the control's pointer.
// The control layout functions look these up by that pointer, so controls are added before they
// are laid out. They also cut the space they use from the area passed in, so that successive calls
// place controls one after another. EnableManager works apart from this, switching components on
// and off with values.
QuorvelleAudioProcessorEditor::QuorvelleAudioProcessorEditor (QuorvelleAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    applyColourScheme();
    processor.getSettings().addChangeListener (this);
}

QuorvelleAudioProcessorEditor::~QuorvelleAudioProcessorEditor()
{
    // Detached first, so that no settings change reaches an editor whose controls are already
    // going.
    processor.getSettings().removeChangeListener (this);

    // Attachments refer to their controls: they go first.
    attachments.clear();
    comboBoxAttachments.clear();
    setLookAndFeel (nullptr);
}

PluginLookAndFeel& QuorvelleAudioProcessorEditor::getSchemeLookAndFeel() const
{
    return PluginLookAndFeelInstances::getInstance()->getScheme (processor.getColourScheme());
}

void QuorvelleAudioProcessorEditor::applyColourScheme()
{
    auto& wanted = getSchemeLookAndFeel();

    // Any change of the settings leads here, not just one of the scheme, so an unchanged scheme is
    // left alone.
    if (&getLookAndFeel() != &wanted)
        setLookAndFeel (&wanted);
}

void QuorvelleAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    applyColourScheme();
}

void QuorvelleAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient (findColour (PluginLookAndFeel::backgroundTopColourId), 0.0f, 0.0f,
                                             findColour (PluginLookAndFeel::backgroundBottomColourId), 0.0f, (float) getHeight(), false));
    g.fillAll();

    g.setColour (findColour (PluginLookAndFeel::lineColourId));

    // The strong lines are drawn before the faint ones, so a faint line lies on top where the two
    // cross.
    for (auto& r : separators)
        g.fillRect (r);

    g.setColour (findColour (PluginLookAndFeel::faintLineColourId));

    for (auto& r : minorSeparators)
        g.fillRect (r);
}

void QuorvelleAudioProcessorEditor::resized()
{
    if (titlebar != nullptr)
        titlebar->setBounds (0, 0, getWidth(), juce::jmin (QuorvelleAudioProcessorEditorTitlebar::preferredHeight, getHeight()));
}

juce::Rectangle<int> QuorvelleAudioProcessorEditor::getAreaBelowTitlebar() const
{
    // Uses the title bar's present height, so resized() has to place the bar before this is asked.
    // In 400 by 300 pixels with a bar of 30 the result is (0, 30, 400, 270).
    const int t = titlebar != nullptr ? titlebar->getHeight() : 0;
    return { 0, t, getWidth(), juce::jmax (0, getHeight() - t) };
}

juce::Rectangle<int> QuorvelleAudioProcessorEditor::layoutMetersBelowTitlebar (EffectMeterSet& meters, int outerMargin,
                                                                              int innerMargin, int marksInset)
{
    auto area = getAreaBelowTitlebar();
    // The meters keep 10 pixels clear above and below: an area from y 30 with a height of 270
    // gives them y 40 and a height of 250. What is returned is the area as this call leaves it.
    meters.layout (area, area.getY() + 10, juce::jmax (0, area.getHeight() - 20), outerMargin, innerMargin, marksInset);
    return area;
}

void QuorvelleAudioProcessorEditor::addControl (int section, juce::Component* control, bool withLabel, bool attachLabel)
{
    addOwnedControl (*this, section, control, withLabel, attachLabel);
}

void QuorvelleAudioProcessorEditor::addControlTo (juce::Component& parent, int section, juce::Component* control)
{
    addOwnedControl (parent, section, control, true, false);
}

void QuorvelleAudioProcessorEditor::addControlToSection (int section, std::unique_ptr<juce::ComboBox> box,
                                                         std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment,
                                                         bool withLabel, bool attachLabel)
{
    // release() hands the box over to ownedControls. The attachment is kept in a separate list
    // because the destructor has to drop it before the box it refers to.
    addOwnedControl (*this, section, box.release(), withLabel, attachLabel);
    comboBoxAttachments.add (attachment.release());
}

void QuorvelleAudioProcessorEditor::addControlToSectionIn (juce::Component& parent, int section, std::unique_ptr<juce::ComboBox> box,
                                                           std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment)
{
    addOwnedControl (parent, section, box.release(), true, false);
    comboBoxAttachments.add (attachment.release());
}

void QuorvelleAudioProcessorEditor::addOwnedControl (juce::Component& parent, int section, juce::Component* control,
                                                     bool withLabel, bool attachLabel)
{
    ownedControls.add (control);
    parent.addAndMakeVisible (control);
    // A section can hold several controls, in the order they were added.
    sections[section].add (control);

    if (withLabel)
    {
        // The section number doubles as the parameter index here, so a labelled control has to be
        // filed under its own parameter's index. An index out of range gives null and an empty
        // label.
        auto* parameter = processor.getParameters()[section];
        auto* label = new ParamLabel ({}, parameter != nullptr ? parameter->getName (100) : juce::String());
        ownedControls.add (label);
        parent.addAndMakeVisible (label);
        labels[control] = label;

        // An attached label is placed by JUCE, to the left of the control, and follows it; an
        // unattached one waits for a layout function to set its bounds.
        if (attachLabel)
            label->attachToComponent (control, true);
    }
}

void QuorvelleAudioProcessorEditor::addSlider (int section, std::unique_ptr<juce::Slider> slider,
                                               std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment)
{
    addOwnedControl (*this, section, slider.release(), true, false);
    attachments.add (attachment.release());
}

void QuorvelleAudioProcessorEditor::addSliderTo (juce::Component& parent, int section, std::unique_ptr<juce::Slider> slider,
                                                 std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment)
{
    addControlTo (parent, section, slider.release());
    attachments.add (attachment.release());
}

void QuorvelleAudioProcessorEditor::addReadout (ParamReadout* readout, juce::Component* control)
{
    addReadoutTo (*this, control, readout);
}

void QuorvelleAudioProcessorEditor::addReadoutTo (juce::Component& parent, juce::Component* control, ParamReadout* readout)
{
    ownedControls.add (readout);
    parent.addAndMakeVisible (readout);
    // The map is what lets a layout function find the readout from its control; without the entry
    // it would be shown but never placed by them.
    readouts[control] = readout;
}

juce::Slider* QuorvelleAudioProcessorEditor::addParameterSlider (int index)
{
    return addParameterSlider (*this, index);
}

juce::Slider* QuorvelleAudioProcessorEditor::addParameterSlider (juce::Component& parent, int index)
{
    auto [slider, attachment] = createParameterSlider (processor, index);

    // Nothing has been added at this point, so a caller that gets null has nothing to undo.
    if (slider == nullptr)
        return nullptr;

    // The plain pointer is taken before the move empties the unique_ptr; the slider itself stays
    // where it is.
    auto* s = slider.get();
    s->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    s->setTextBoxStyle (juce::Slider::NoTextBox, false, 60, 18);
    addSliderTo (parent, index, std::move (slider), std::move (attachment));

    // The label comes into being inside addSliderTo, so it can be centred only after that call.
    if (auto* label = getLabelFor (s))
        label->setJustificationType (juce::Justification::centred);

    addReadoutTo (parent, s, new ParamReadout (processor, index, juce::Justification::centred));
    return s;
}

juce::Array<juce::Component*> QuorvelleAudioProcessorEditor::getSectionComponents (int section)
{
    return sections[section];
}

ParamLabel* QuorvelleAudioProcessorEditor::getLabelFor (juce::Component* c) const
{
    // find, unlike operator[], adds no empty entry for a control that has no label.
    auto found = labels.find (c);
    return found != labels.end() ? found->second : nullptr;
}

ParamReadout* QuorvelleAudioProcessorEditor::getReadoutFor (juce::Component* c) const
{
    auto found = readouts.find (c);
    return found != readouts.end() ? found->second : nullptr;
}

juce::Rectangle<int> QuorvelleAudioProcessorEditor::layoutSliderWithLabels (juce::Component* control, int w, juce::Rectangle<int>& area)
{
    const int h = area.getHeight();
    const int c = juce::jmin (w, area.getWidth());
    const int columnX = area.getX();
    // The column is cut off here, after its x was noted, so the next call starts to the right of
    // it.
    area.removeFromLeft (c);

    const int l = juce::jmin (20, (int) ((float) h * 0.18181817f));
    // The knob takes at most 80 percent of w, 70 pixels, or what two text lines leave of the
    // height. With w 80 and an area 100 high, l is 18 and k is 64: the label covers y 0 to 18, the
    // knob 18 to 82 and the readout 82 to 100.
    const int k = juce::jmin ((int) (0.8 * w), 70, h - 2 * l);
    const int centreY = area.getY() + h / 2;

    if (auto* label = getLabelFor (control))
        label->setBounds (columnX, centreY - l - k / 2, c, l);

    if (auto* readout = getReadoutFor (control))
        readout->setBounds (columnX, centreY + k / 2, c, l);

    // The control is not moved here: the caller gets the square and decides how to use it, as
    // layoutControl does differently for sliders and combo boxes.
    return { columnX + (c - k) / 2, area.getY() + (h - k) / 2, k, k };
}

juce::Rectangle<int> QuorvelleAudioProcessorEditor::layoutSliderInRow (juce::Component* control, int F, juce::Rectangle<int>& area)
{
    const auto row = area.removeFromTop (juce::jmin (F, area.getHeight()));
    const int x = row.getX(), y = row.getY(), w = row.getWidth();
    // Sizes come from F, not from the height taken, so a last row cut short keeps the knob size of
    // the others. With F 60 and a width of 100, l is 10 and g is 40: the label is at y 0, the knob
    // at (30, 10) and the readout at y 50.
    const int l = juce::jmin (20, (int) ((float) F * 0.18181817f));
    const int g = juce::jmax (0, juce::jmin ((int) (0.8 * w), 70, F - 2 * l));

    if (auto* label = getLabelFor (control))
        label->setBounds (x, y + F / 2 - l - g / 2, w, l);

    if (auto* readout = getReadoutFor (control))
        readout->setBounds (x, y + F / 2 + g / 2, w, l);

    return { x + (w - g) / 2, y + (F - g) / 2, g, g };
}

void QuorvelleAudioProcessorEditor::layoutInLowerHalf (juce::Component* control, int columnWidth, juce::Rectangle<int>& area)
{
    // Returns before the area is cut, so a missing control leaves no gap.
    if (control == nullptr)
        return;

    const auto column = area.removeFromLeft (juce::jmin (columnWidth, area.getWidth()));
    const int x = column.getX(), y = column.getY(), w = column.getWidth(), h = column.getHeight();
    // The same vertical split as in LowHiCutSlider::resized, so both kinds line up side by side at
    // equal height. A column of 100 by 80 gives the slider (3, 43, 94, 34), with the label at x 5
    // and the readout at x 50, both at y 18.
    const juce::Rectangle<int> slider (x + 3, y + h - h / 2 + 3, juce::jmax (0, w - 6), juce::jmax (0, h / 2 - 6));
    control->setBounds (slider);

    const int half = juce::jmax (0, slider.getWidth() / 2 - 5);

    if (auto* label = getLabelFor (control))
        label->setBounds (x + 5, slider.getY() - 25, half, 20);

    if (auto* readout = getReadoutFor (control))
        readout->setBounds (slider.getCentreX(), slider.getY() - 25, half, 20);
}

void QuorvelleAudioProcessorEditor::layoutControl (juce::Component* control, int w, juce::Rectangle<int>& area)
{
    if (control == nullptr)
        return;

    const int widthBefore = area.getWidth();
    // Noted before the branches cut the area; column is the part this control uses up.
    const auto column = area.withWidth (juce::jmin (w, widthBefore));

    if (dynamic_cast<juce::Slider*> (control) != nullptr)
    {
        control->setBounds (layoutSliderWithLabels (control, w, area));
    }
    else if (dynamic_cast<juce::Button*> (control) != nullptr)
    {
        area.removeFromLeft (column.getWidth());
        control->setBounds (column.withSizeKeepingCentre (juce::jmin (widthBefore, 70), juce::jmin (area.getHeight(), 46)));
    }
    else if (dynamic_cast<juce::ComboBox*> (control) != nullptr)
    {
        // Borrows the knob layout for the label and readout, then puts a flat box on the square's
        // centre. With w 80 and a height of 100, the square (8, 18, 64, 64) becomes a box at (4,
        // 40, 72, 20).
        const auto square = layoutSliderWithLabels (control, w, area);
        control->setBounds (square.withSizeKeepingCentre (column.getWidth() - 8, juce::jmin (square.getWidth(), 20)));
    }
    else
    {
        // Another kind of component gets its column reserved but no bounds; the caller has to
        // place it.
        area.removeFromLeft (column.getWidth());
    }
}

//==============================================================================
QuorvelleAudioProcessorEditor::EnableManager::~EnableManager()
{
    // The components can outlive the manager and must not go on calling it.
    for (auto* c : enabledComponents)
        c->removeComponentListener (this);

    enableValues.clear();
}

void QuorvelleAudioProcessorEditor::EnableManager::addComponent (juce::Component& c, const juce::Value& v)
{
    // enabledComponents and enableValues run in parallel: entry i of one belongs to entry i of the
    // other, so they are added to and removed from together.
    enabledComponents.add (&c);
    auto* value = enableValues.add (new juce::Value());
    value->referTo (v);
    value->addListener (this);
    c.addComponentListener (this);
    // The listener reports later changes, so the present state is applied by hand.
    c.setEnabled ((bool) value->getValue());
}

void QuorvelleAudioProcessorEditor::EnableManager::valueChanged (juce::Value& v)
{
    for (int i = 0; i < enableValues.size(); ++i)
        if (enableValues[i]->refersToSameSourceAs (v))
            enabledComponents[i]->setEnabled ((bool) v.getValue());
}

void QuorvelleAudioProcessorEditor::EnableManager::componentBeingDeleted (juce::Component& c)
{
    const int i = enabledComponents.indexOf (&c);

    if (i < 0)
        return;

    // Both entries go, which keeps the later pairs in step and stops valueChanged from touching
    // the deleted component.
    enabledComponents.remove (i);
    enableValues.remove (i);
}

} // namespace quorvelle
