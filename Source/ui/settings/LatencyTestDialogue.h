// The dialogue of a latency test: one "Help" row with its message, "Run Test" while there is
// an audio device to run it on and "Apply" once a delay was measured.
#pragma once

#include <ui/widgets/StandardDialogueBox.h>

/** A dialogue that measures a delay and offers to apply it. It shows one multi-line "Help"
    row with its message and the buttons "Cancel", "Run Test" (while hasAudioDevice) and
    "Apply" (with a result); "Run Test" starts a run and leaves it open, "Apply" applies the
    result, and every other button deletes it. The test itself, the device it needs and
    what a result changes are the subclass's.
*/
class LatencyTestDialogue  : public StandardDialogueBox
{
public:
    explicit LatencyTestDialogue (const juce::String& title);

    /** Rebuilds the row and the buttons; without an audio device the message becomes the
        note that the test needs one.
    */
    void refreshContent();

    juce::StringArray getButtonNames() override;

    /** 1 ("Run Test") starts a run, or rebuilds the buttons when the device has gone since
        they were made; 2 ("Apply") applies the result and deletes the dialogue; any other
        index deletes it.
    */
    void dialogButtonPressed (int buttonIndex) override;

    /** Deletes the dialogue. */
    void closeButtonPressed() override;

    /** The rows only show the dialogue's state. */
    void setProperty (const juce::String&, const juce::var&) override {}
    juce::var getProperty (const juce::String& caption) override;

    /** Whether there is an audio device to run the test on. */
    virtual bool hasAudioDevice() const = 0;

    /** Starts a measurement (message thread). */
    virtual void runTest() = 0;

    /** Makes the result take effect, when there is one. */
    virtual void applyResult() = 0;

    /** The value of result while there is none. */
    static constexpr double noResult = -100000.0;

    /** The text the "Help" row shows. */
    juce::String message;

    /** The measured delay in milliseconds, or noResult. */
    double result = noResult;

    static constexpr const char* helpLabel = "Help";

protected:
    /** Opens a new dialogue: builds its content, centres it at its own size, brings it to
        the front and makes it modal without waiting for it.
    */
    static void open (LatencyTestDialogue&);

    /** No result, and a message that the test signal was not found and why that may be. */
    void showSignalNotFound();

private:
    JUCE_DECLARE_NON_COPYABLE (LatencyTestDialogue)
};
