// The effect editors' title bar: menu, name, undo and redo, programs, A/B and logo.
#include "quorvelle_QuorvelleAudioProcessorEditorTitlebar.h"
#include "../lookandfeel/quorvelle_PluginLookAndFeel.h"
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle
{

// Builds the title bar and keeps it in step with the processor. Clicks pass through buttonClicked
// to the processor, its undo manager or the menu, whose result titlebarMenuFinished carries out.
// The way back is updateButtons, run once on construction and again when the undo manager reports
// a change or the tree's state property changes.
void QuorvelleLogo::paint (juce::Graphics& g)
{
    // Under another kind of look-and-feel, or without a logo drawing, nothing is painted. In a
    // space of 109 x 36 the box starts at 9, 6.
    if (auto* lf = dynamic_cast<PluginLookAndFeel*> (&getLookAndFeel()))
        if (auto* d = lf->getLogoDrawable())
            d->drawWithin (g, juce::Rectangle<int> ((getWidth() - 91) / 2, (getHeight() - 24) / 2, 91, 24).toFloat(),
                           juce::RectanglePlacement::centred, 1.0f);
}

//==============================================================================
namespace
{
    // Dereferenced while the title bar's icon buttons are being constructed, so the shared
    // graphics must exist before a title bar is created.
    PluginGraphics& icons()    { return *PluginLookAndFeelInstances::getInstance()->graphics; }
}

QuorvelleAudioProcessorEditorTitlebar::QuorvelleAudioProcessorEditorTitlebar (QuorvelleAudioProcessor& p)
    : menuButton (icons().menu, 2), undoButton (icons().undo, 2), redoButton (icons().redo, 2),
      programSelector (p), aButton ('A'), bButton ('B'), processor (p)
{
    nameLabel.setText (p.getName(), juce::dontSendNotification);
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    nameLabel.setBorderSize ({});

    menuButton.setTooltip (TRANS("Colour scheme and about"));
    undoButton.setTooltip (TRANS("Undo"));
    redoButton.setTooltip (TRANS("Redo"));
    aButton.setTooltip (TRANS("Settings A"));
    bButton.setTooltip (TRANS("Settings B"));

    for (auto* b : { &menuButton, &undoButton, &redoButton, &aButton, &bButton })
        b->addListener (this);

    // The casts give the braced list a single element type, which the range-for needs to deduce
    // it; the loop above manages without because its buttons are all IconButtons.
    for (juce::Component* c : { (juce::Component*) &menuButton, (juce::Component*) &nameLabel, (juce::Component*) &undoButton,
                                (juce::Component*) &redoButton, (juce::Component*) &programSelector,
                                (juce::Component*) &aButton, (juce::Component*) &bButton, (juce::Component*) &logo })
        addAndMakeVisible (c);

    // Sets the first enabled and lit states, as the listeners added next report only later
    // changes.
    updateButtons();
    processor.undoManager.addChangeListener (this);
    processor.parameterState.state.addListener (this);
    setSize (640, preferredHeight);
}

QuorvelleAudioProcessorEditorTitlebar::~QuorvelleAudioProcessorEditorTitlebar()
{
    // Both broadcasters belong to the processor and hold plain pointers to this object, so they
    // must drop it before it goes.
    processor.undoManager.removeChangeListener (this);
    processor.parameterState.state.removeListener (this);
}

void QuorvelleAudioProcessorEditorTitlebar::updateButtons()
{
    undoButton.setEnabled (processor.undoManager.canUndo());
    redoButton.setEnabled (processor.undoManager.canRedo());
    const int slot = processor.getABState();
    // Exactly the button of the current slot is lit, and neither for a slot other than 0 or 1.
    // Without notification, this refresh cannot come back as a click.
    aButton.setToggleState (slot == 0, juce::dontSendNotification);
    bButton.setToggleState (slot == 1, juce::dontSendNotification);
}

void QuorvelleAudioProcessorEditorTitlebar::lookAndFeelChanged()
{
    // The height of 1 never shows, since withPointHeight replaces it. The colour below is stored
    // in the label itself, so it has to be set again after each scheme change.
    if (auto* lf = dynamic_cast<PluginLookAndFeel*> (&getLookAndFeel()))
        nameLabel.setFont (lf->getTextFont (1.0f).withPointHeight (21.0f));

    nameLabel.setColour (juce::Label::textColourId, findColour (PluginLookAndFeel::textColourId));
}

void QuorvelleAudioProcessorEditorTitlebar::paint (juce::Graphics& g)
{
    // The bottom line is one pixel high, or nothing when the bar has no height.
    const int w = getWidth(), h = getHeight(), t = juce::jmin (h, 1);
    g.setColour (findColour (PluginLookAndFeel::lineColourId));
    g.fillRect (0, h - t, w, t);
    g.setColour (findColour (PluginLookAndFeel::faintLineColourId));
    g.fillRect (juce::roundToInt ((float) w * 0.333f), 0, 1, h);
    g.fillRect (juce::roundToInt ((float) w * 0.666f), 0, 1, h);
}

void QuorvelleAudioProcessorEditorTitlebar::resized()
{
    const int w = getWidth(), h = getHeight();
    // At a width of 640 a third is 213: the left part covers 0 to 213, the programs start at (640
    // - 213) / 2 = 213 and the right part starts at 427.
    const int third = juce::jmin (w, (int) ((float) w * 0.3333f));

    juce::Rectangle<int> left (0, 0, third, h);
    menuButton.setBounds (left.removeFromLeft (33).withSizeKeepingCentre (19, 19));
    // Redo is taken from the right edge before undo, which leaves undo on its left. The name gets
    // its text width plus 5, cut off at what remains, 100 pixels in a bar 640 wide.
    redoButton.setBounds (left.removeFromRight (40).withSizeKeepingCentre (17, 17));
    undoButton.setBounds (left.removeFromRight (40).withSizeKeepingCentre (17, 17));
    const int nameWidth = 5 + (int) std::ceil (nameLabel.getFont().getStringWidthFloat (nameLabel.getText()));
    nameLabel.setBounds (left.removeFromLeft (nameWidth));

    programSelector.setBounds ((w - third) / 2, 0, third, h);

    juce::Rectangle<int> right (w - third, 0, third, h);
    aButton.setBounds (right.removeFromLeft (40).withSizeKeepingCentre (17, 17));
    bButton.setBounds (right.removeFromLeft (40).withSizeKeepingCentre (17, 17));

    // A bar narrower than 146 pixels gives the logo empty bounds, which hides it.
    logo.setBounds (w >= 146 ? juce::Rectangle<int> (w - 109, 0, 109, h) : juce::Rectangle<int>());
}

void QuorvelleAudioProcessorEditorTitlebar::buttonClicked (juce::Button* b)
{
    // No branch touches the buttons' look; A and B light up only through updateButtons.
    if (b == &menuButton)       titlebarMenuFinished (::showPopupMenuAttachedTo (createMenu(), menuButton));
    else if (b == &undoButton)  processor.undoManager.undo();
    else if (b == &redoButton)  processor.undoManager.redo();
    else if (b == &aButton)     processor.setABState (0);
    else if (b == &bButton)     processor.setABState (1);
}

juce::PopupMenu QuorvelleAudioProcessorEditorTitlebar::createMenu() const
{
    const int scheme = processor.getColourScheme();
    juce::PopupMenu schemes;
    // The item ids are not the scheme numbers: id 3 is scheme 1 and id 2 is scheme 0. They must
    // match the results titlebarMenuFinished tests for.
    schemes.addItem (3, TRANS("Light"), true, scheme == 1);
    schemes.addItem (2, TRANS("Dark"), true, scheme == 0);

    juce::PopupMenu m;
    m.setLookAndFeel (&getLookAndFeel());
    m.addSubMenu (TRANS("Colour Scheme"), schemes);
    m.addSeparator();
    m.addItem (1, TRANS("About") + "...");
    return m;
}

void QuorvelleAudioProcessorEditorTitlebar::titlebarMenuFinished (int result)
{
    // Choosing the scheme already in use matches no branch, so setColourScheme is called only for
    // a real change.
    if (result == 3 && processor.getColourScheme() != 1)
        processor.setColourScheme (1);
    else if (result == 2 && processor.getColourScheme() != 0)
        processor.setColourScheme (0);
    else if (result == 1)
        ::showInformationMessageBox (TRANS("About") + "...", "We need an about box here");
}

void QuorvelleAudioProcessorEditorTitlebar::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &processor.undoManager)
        updateButtons();
}

void QuorvelleAudioProcessorEditorTitlebar::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property == EffectIds::state)
        updateButtons();
}

} // namespace quorvelle
