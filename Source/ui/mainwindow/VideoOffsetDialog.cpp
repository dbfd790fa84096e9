// The box that asks for a time offset of an edit: the time at which its movie starts
// playing, or the offset added to incoming MIDI timecode.

#include "VideoOffsetDialog.h"
#include "../widgets/ModalHelpers.h"
#include "../transport/CurrentTimeDisplay.h"
#include "../transport/VideoWindow.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

using namespace quorvelle_engine;

namespace
{
    // Together these give a box of 400 by 183: 20 + 60 + 300 + 20 across, and 30 + 40 + 25 + 28 +
    // 3 * 20 down.
    constexpr int fieldWidth = 300, fieldHeight = 25, labelWidth = 60, margin = 20,
                  titleHeight = 30, messageHeight = 40, buttonHeight = 28, buttonWidth = 90;
}

VideoOffsetDialog::VideoOffsetDialog (Edit& edit, double currentOffset)
    : VideoOffsetDialog (edit, currentOffset, TRANS("Change video timecode offset"),
                         TRANS("Please set the new time at which the video playback should begin") + ":",
                         CurrentTimeDisplay::getEditFormatType (edit))
{
}

VideoOffsetDialog::VideoOffsetDialog (Edit& edit, double currentOffset, const juce::String& titleText,
                                      const juce::String& messageText, int displayType)
    : title (titleText), message (messageText),
      timeField ("Offset", edit, false, false, true, displayType)
{
    setName (title);
    // Needed for keyPressed to receive Return and Escape when no child has the focus.
    setWantsKeyboardFocus (true);

    timeField.setTime (currentOffset, false);
    addAndMakeVisible (timeField);

    offsetLabel.setText (TRANS("Offset"), juce::dontSendNotification);
    offsetLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (offsetLabel);

    okButton.setButtonText (TRANS("OK"));
    cancelButton.setButtonText (TRANS("Cancel"));
    okButton.onClick = [this] { finish (1); };
    cancelButton.onClick = [this] { finish (0); };
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);

    // Called by hand because JUCE calls it only when the look and feel changes, and the label
    // needs its colour from the start.
    lookAndFeelChanged();
    // Setting the size calls resized at once, so it comes after the children are set up.
    setSize (margin * 2 + labelWidth + fieldWidth,
             titleHeight + messageHeight + fieldHeight + buttonHeight + margin * 3);
}

VideoOffsetDialog::~VideoOffsetDialog() = default;

double VideoOffsetDialog::getEnteredTime()
{
    // A part keeps its digits to itself while they are being typed. Without this step, confirming
    // in the middle of typing would return the time from before those digits.
    for (int i = 0; i < timeField.getNumParts(); ++i)
        if (auto* part = timeField.getPart (i); part != nullptr && part->typing)
            part->applyTypedValue();

    return timeField.getTime();
}

bool VideoOffsetDialog::changeVideoOffset (Edit& edit)
{
    CRASH_TRACER;

    auto& view = edit.getViewState();
    const auto current = VideoSettings::getOffset (view);
    // The dialog lives on the stack, so the field can still be read after the modal run has ended.
    VideoOffsetDialog dialog (edit, current);

    const int result = UIInteraction::runModalDialogWindow (dialog);

    // Only the 1 that the OK button passes to finish goes on; any other result leaves the edit
    // untouched.
    if (result != 1)
        return false;

    const auto entered = dialog.getEnteredTime();

    // An unchanged time returns before a transaction is begun, so it adds no undo step.
    if (entered == current)
        return false;

    // A transaction of its own lets one undo take back this offset without the edits made before
    // it.
    edit.getUndoManager().beginNewTransaction (TRANS("Change video timecode offset"));
    view.state.setProperty (ModelIds::videoOffset, entered, &edit.getUndoManager());
    return true;
}

void VideoOffsetDialog::finish (int result)
{
    // Outside a modal run there is nothing to end, so a click on either button then does nothing.
    if (isCurrentlyModal())
        exitModalState (result);
}

void VideoOffsetDialog::lookAndFeelChanged()
{
    // A label does not look up the alert window's colours by itself, so the text colour is copied
    // into it; paint fetches its own colours at each drawing.
    offsetLabel.setColour (juce::Label::textColourId, findColour (juce::AlertWindow::textColourId));
}

juce::Rectangle<int> VideoOffsetDialog::getMessageArea() const
{
    // Spans y 30 to 70. resized starts the field row half a margin below that, at 80, so the two
    // must change together.
    return { margin, titleHeight, getWidth() - margin * 2, messageHeight };
}

void VideoOffsetDialog::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::AlertWindow::backgroundColourId));

    g.setColour (findColour (juce::AlertWindow::textColourId));
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    g.drawFittedText (title, getLocalBounds().withHeight (titleHeight).reduced (margin, 0).withTrimmedTop (6),
                      juce::Justification::centred, 1);

    g.setFont (juce::Font (14.0f));
    g.drawFittedText (message, getMessageArea(), juce::Justification::centred, 2);

    // The outline is drawn last, over the background fill.
    g.setColour (findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (getLocalBounds());
}

void VideoOffsetDialog::resized()
{
    auto area = getLocalBounds().reduced (margin, 0).withTrimmedTop (titleHeight + messageHeight + margin / 2);

    auto fieldRow = area.removeFromTop (fieldHeight);
    offsetLabel.setBounds (fieldRow.removeFromLeft (labelWidth));
    timeField.setBounds (fieldRow.removeFromLeft (fieldWidth));

    area.removeFromTop (margin);
    // In the 400 wide box the pair takes 90 + 10 + 90 = 190 of the 360 available, so OK starts at
    // x 105 and Cancel at 205. The row covers y 125 to 153, leaving 30 below it.
    auto buttons = area.removeFromTop (buttonHeight).withSizeKeepingCentre (buttonWidth * 2 + margin / 2, buttonHeight);
    okButton.setBounds (buttons.removeFromLeft (buttonWidth));
    cancelButton.setBounds (buttons.removeFromRight (buttonWidth));
}

bool VideoOffsetDialog::keyPressed (const juce::KeyPress& key)
{
    // The result tells JUCE whether the key was used; on false it goes on to the parent component.
    return exitModalStateOnReturnOrEscape (*this, key);
}
