// The "Recording Synchronisation Test" dialogue: its message row and the rule that the
// test needs an audio output device.
#pragma once

#include <ui/widgets/StandardDialogueBox.h>

/** The dialogue that measures the delay from the audio device's output back to its
    input. It shows one multi-line "Help" row with its message.
*/
class RecordSyncDialogue  : public StandardDialogueBox
{
public:
    explicit RecordSyncDialogue (juce::AudioDeviceManager&);
    ~RecordSyncDialogue() override;

    /** Rebuilds the rows and the buttons; without an audio output device the message
        becomes the note that the test needs one.
    */
    void updateContent();

    /** True when the manager has an open device with at least one active output. */
    static bool hasAudioOutputDevice (juce::AudioDeviceManager&);

    juce::StringArray getButtonNames() override;
    void closeButtonPressed() override;

    void setProperty (const juce::String& caption, const juce::var& value) override;
    juce::var getProperty (const juce::String& caption) override;

    /** The text the "Help" row shows. */
    juce::String message;

    static constexpr const char* helpLabel = "Help";

private:
    juce::AudioDeviceManager& audioDeviceManager;
};
