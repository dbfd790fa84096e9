// The box that asks for the name of a new project template and whether its clips go too.

#include "TemplateDialog.h"
#include "../../widgets/ModalHelpers.h"

// Named, so that a batch that compiles this file with another that has layout
// constants of the same names still builds.
namespace templateBox
{
    // resized, paint and getIconArea all measure from these constants, so a change here moves the
    // drawn text and the child components together.
    constexpr int boxWidth = 420, margin = 20, iconSize = 40, titleHeight = 30, messageHeight = 30,
                  rowHeight = 24, labelWidth = 60, buttonHeight = 28, buttonWidth = 90;
}

TemplateDialog::TemplateDialog (const juce::String& initialName)
    : title (TRANS("New project template")), message (TRANS("Create a new project template"))
{
    setName (title);

    // The box passes the focus to the name field, whose Return and Escape answer it.
    setWantsKeyboardFocus (false);

    nameLabel.setText (TRANS("Name") + ":", juce::dontSendNotification);
    nameLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (nameLabel);

    nameField.setName ("templateName");
    // The false keeps setText from sending a change message for the preset name.
    nameField.setText (initialName, false);
    nameField.onReturnKey = [this] { finish (1); };
    nameField.onEscapeKey = [this] { finish (0); };
    addAndMakeVisible (nameField);

    includeClips.setButtonText (TRANS("Include clips"));
    includeClips.setSize (200, 20);
    addAndMakeVisible (includeClips);

    okButton.setButtonText (TRANS("OK"));
    cancelButton.setButtonText (TRANS("Cancel"));
    okButton.onClick = [this] { finish (1); };
    cancelButton.onClick = [this] { finish (0); };
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);

    // Called by hand so that the label and tick box have their colours before the first paint.
    lookAndFeelChanged();
    // Gives 420 by 196: 30 + 30 + 48 + 28 + 60. resized uses 20 of the last 60 as gaps, which
    // leaves 40 pixels under the buttons.
    setSize (templateBox::boxWidth, templateBox::titleHeight + templateBox::messageHeight + templateBox::rowHeight * 2 + templateBox::buttonHeight + templateBox::margin * 3);
}

TemplateDialog::~TemplateDialog() = default;

void TemplateDialog::finish (int result)
{
    // With its default argument isCurrentlyModal is true just for the frontmost modal component,
    // so an answer is dropped while another modal window lies on top or after the box has already
    // been dismissed.
    if (isCurrentlyModal())
        exitModalState (result);
}

void TemplateDialog::visibilityChanged()
{
    // This also runs on hiding, and a component can take the keyboard focus only while it is on
    // screen.
    if (isShowing())
    {
        nameField.grabKeyboardFocus();
        // With the preset name selected, the first typed character replaces it.
        nameField.selectAll();
    }
}

// Child components do not take the alert window's colours by themselves, so they are copied over
// here, again after each change of look and feel.
void TemplateDialog::lookAndFeelChanged()
{
    const auto text = findColour (juce::AlertWindow::textColourId);
    nameLabel.setColour (juce::Label::textColourId, text);
    includeClips.setColour (juce::ToggleButton::textColourId, text);
    includeClips.setColour (juce::ToggleButton::tickColourId, text);
    includeClips.setColour (juce::ToggleButton::tickDisabledColourId, text.withMultipliedAlpha (0.6f));
}

juce::Rectangle<int> TemplateDialog::getIconArea() const
{
    // Covers x 20 to 60 and y 30 to 70, so it ends just where resized starts the name row.
    return { templateBox::margin, templateBox::titleHeight, templateBox::iconSize, templateBox::iconSize };
}

void TemplateDialog::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::AlertWindow::backgroundColourId));
    const auto text = findColour (juce::AlertWindow::textColourId);

    // The question icon: a mark in a ring.
    const auto icon = getIconArea().toFloat();
    g.setColour (text.withMultipliedAlpha (0.8f));
    g.drawEllipse (icon.reduced (2.0f), 3.0f);
    g.setFont (juce::Font (26.0f, juce::Font::bold));
    g.drawText ("?", icon, juce::Justification::centred, false);

    g.setColour (text);
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    g.drawFittedText (title, getLocalBounds().withHeight (templateBox::titleHeight).reduced (templateBox::margin, 0).withTrimmedTop (6),
                      juce::Justification::centred, 1);

    g.setFont (juce::Font (14.0f));
    // The text starts at x 70, right of the icon plus a gap of 10, and ends at the right margin:
    // 420 - 40 - 40 - 10 = 330 pixels wide.
    g.drawFittedText (message, juce::Rectangle<int> (templateBox::margin + templateBox::iconSize + 10, templateBox::titleHeight, getWidth() - templateBox::margin * 2 - templateBox::iconSize - 10, templateBox::messageHeight),
                      juce::Justification::centredLeft, 2);

    g.setColour (findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (getLocalBounds());
}

void TemplateDialog::resized()
{
    // The rows start at y 70, which is title, message and half a margin.
    auto area = getLocalBounds().reduced (templateBox::margin, 0).withTrimmedTop (templateBox::titleHeight + templateBox::messageHeight + templateBox::margin / 2);
    // Indents the rows to x 70, in line with the message. After the 60 pixel label the name field
    // runs from 130 to 400, and the tick box below starts at 130 too.
    area.removeFromLeft (templateBox::iconSize + 10);

    auto nameRow = area.removeFromTop (templateBox::rowHeight);
    nameLabel.setBounds (nameRow.removeFromLeft (templateBox::labelWidth));
    nameField.setBounds (nameRow);

    auto toggleRow = area.removeFromTop (templateBox::rowHeight);
    toggleRow.removeFromLeft (templateBox::labelWidth);
    includeClips.setBounds (toggleRow.getX(), toggleRow.getY() + 2, 200, 20);

    area.removeFromTop (templateBox::margin / 2);
    // The buttons are centred on the whole box, not on the indented rows: 190 pixels wide from x
    // 115, so OK takes 115 to 205 and Cancel 215 to 305.
    auto buttons = getLocalBounds().withTop (area.getY()).withHeight (templateBox::buttonHeight)
                     .withSizeKeepingCentre (templateBox::buttonWidth * 2 + templateBox::margin / 2, templateBox::buttonHeight);
    okButton.setBounds (buttons.removeFromLeft (templateBox::buttonWidth));
    cancelButton.setBounds (buttons.removeFromRight (templateBox::buttonWidth));
}

bool TemplateDialog::keyPressed (const juce::KeyPress& key)
{
    // Reached by keys that a focused child has not used; the name field answers Return and Escape
    // through its own callbacks.
    return exitModalStateOnReturnOrEscape (*this, key);
}
