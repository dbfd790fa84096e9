// The "Click Track Settings" dialog: the MIDI notes and the audio files the click plays.
#pragma once

#include "../../widgets/StandardDialogueBox.h"

//==============================================================================
/** Writes each value as its row changes; "Done" or the close button deletes it. */
class ClickDialog  : public SimpleDialogBox
{
public:
    ClickDialog();
    ~ClickDialog() override;

    /** Puts a new dialog on the screen in the modal state without waiting. */
    static ClickDialog* show();

    /** The dialog that is open, if any. */
    static ClickDialog* getCurrent() noexcept;

    /** A note as its row shows it: the number, and for the drum notes 35 to 81 the
        number and the drum's name in brackets as its caption.
    */
    static juce::var describeNote (int note);

    /** Asks for the loud or quiet click's sound file; a file that is not readable audio
        is refused with a message and nothing is stored.
    */
    static void chooseClickSound (bool big);

    void setProperty (const juce::String& caption, const juce::var& value) override;
    juce::var getProperty (const juce::String& caption) override;
    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClickDialog)
};
