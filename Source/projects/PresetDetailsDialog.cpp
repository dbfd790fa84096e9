// The "Preset Details" box.

#include "PresetDetailsDialog.h"
#include "../ui/widgets/ModalHelpers.h"

namespace
{
    // Builds a small modal form of three text editors and two buttons, and reports how it was
    // closed as a number. The constructor fills the editors and wires every key and button to one
    // exit routine, which ends the modal state. The typed texts stay in the public editors, so the
    // caller reads them after the modal run while the dialog object still exists. The height sum,
    // the painting and the layout share these constants and must change together.
    constexpr int width = 400, margin = 16, titleHeight = 34, labelHeight = 22, fieldHeight = 24,
                  buttonHeight = 28, buttonWidth = 90;
}

PresetDetailsDialog::PresetDetailsDialog (const juce::String& name, const juce::String& description, const juce::String& tags)
    : nameEditor ("name"), descriptionEditor ("description"), tagsEditor ("tags"),
      title (TRANS("Preset Details"))
{
    setName (title);
    setWantsKeyboardFocus (true);

    nameLabel.setText (TRANS("Enter a name for the preset") + ":", juce::dontSendNotification);
    descriptionLabel.setText (TRANS("An optional description of the preset") + ":", juce::dontSendNotification);
    tagsLabel.setText (TRANS("And any number of tags separated by commas") + ":", juce::dontSendNotification);

    nameEditor.setText (name, false);
    descriptionEditor.setText (description, false);
    tagsEditor.setText (tags, false);

    for (auto* e : { &nameEditor, &descriptionEditor, &tagsEditor })
    {
        // Return must not count as a line break here, or the editor would take it as text instead
        // of calling onReturnKey.
        e->setReturnKeyStartsNewLine (false);
        e->onReturnKey = [this] { finish (1); };
        e->onEscapeKey = [this] { finish (0); };
    }

    okButton.setButtonText (TRANS("OK"));
    cancelButton.setButtonText (TRANS("Cancel"));
    okButton.onClick = [this] { finish (1); };
    cancelButton.onClick = [this] { finish (2); };

    for (auto* c : std::initializer_list<juce::Component*> { &nameLabel, &nameEditor, &descriptionLabel, &descriptionEditor,
                                                             &tagsLabel, &tagsEditor, &okButton, &cancelButton })
        addAndMakeVisible (c);

    // Colours the labels for the first time, without waiting for a change of look.
    lookAndFeelChanged();
    // 34 + 3 * (22 + 24 + 8) + 16 + 28 + 16 gives 256 pixels. The call triggers resized, so the
    // children are set up before it.
    setSize (width, titleHeight + 3 * (labelHeight + fieldHeight + margin / 2) + margin + buttonHeight + margin);
}

PresetDetailsDialog::~PresetDetailsDialog() = default;

// A key or click that arrives while the box is not modal is ignored.
void PresetDetailsDialog::finish (int result)
{
    if (isCurrentlyModal())
        exitModalState (result);
}

void PresetDetailsDialog::lookAndFeelChanged()
{
    for (auto* l : { &nameLabel, &descriptionLabel, &tagsLabel })
        l->setColour (juce::Label::textColourId, findColour (juce::AlertWindow::textColourId));
}

void PresetDetailsDialog::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::AlertWindow::backgroundColourId));

    g.setColour (findColour (juce::AlertWindow::textColourId));
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    g.drawFittedText (title, getLocalBounds().withHeight (titleHeight).reduced (margin, 0), juce::Justification::centred, 1);

    g.setColour (findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (getLocalBounds());
}

void PresetDetailsDialog::resized()
{
    auto area = getLocalBounds().reduced (margin, 0).withTrimmedTop (titleHeight);

    for (auto [label, editor] : { std::pair<juce::Label*, juce::TextEditor*> { &nameLabel, &nameEditor },
                                  { &descriptionLabel, &descriptionEditor }, { &tagsLabel, &tagsEditor } })
    {
        label->setBounds (area.removeFromTop (labelHeight));
        editor->setBounds (area.removeFromTop (fieldHeight));
        area.removeFromTop (margin / 2);
    }

    // The rows end at 34 + 162 = 196, so the buttons run from 204 to 232, 24 above the bottom
    // edge.
    area.removeFromTop (margin / 2);
    auto buttons = area.removeFromTop (buttonHeight).withSizeKeepingCentre (buttonWidth * 2 + margin, buttonHeight);
    okButton.setBounds (buttons.removeFromLeft (buttonWidth));
    cancelButton.setBounds (buttons.removeFromRight (buttonWidth));
}

bool PresetDetailsDialog::keyPressed (const juce::KeyPress& key)
{
    return exitModalStateOnReturnOrEscape (*this, key);
}
