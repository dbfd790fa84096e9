// The small waveform strip with a round play/stop button at the bottom of an edit's row
// in the media list, which plays the edit's rendered preview file.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class FilePreviewPlayer;
class EmptyShapeButton;

/** The waveform of a file with a play/stop button in its middle, shown only while the
    mouse is over the strip. A click plays the file through a private preview player
    (which stops the other one-shot previews); at the end the player stops and rewinds.
    Message thread only.
*/
class AudioFileThumbnailPlayer  : public juce::Component,
                                  private juce::Button::Listener,
                                  private juce::ChangeListener,
                                  private juce::Timer
{
public:
    explicit AudioFileThumbnailPlayer (const juce::File&);
    ~AudioFileThumbnailPlayer() override;

    /** The waveform of the file; loads its levels in the background. */
    class Waveform;

    FilePreviewPlayer& getPlayer() noexcept              { return *player; }
    juce::Button& getPlayStopButton() noexcept;
    juce::Button& getRing() noexcept;
    Waveform& getWaveform() noexcept                     { return *thumbnail; }

    /** True while the stop shape shows. */
    bool isShowingStopShape() const noexcept             { return showingStop; }

    /** The end watch's work: stops and rewinds a preview that reached its end. */
    void checkForEnd();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void resized() override;

private:
    std::unique_ptr<FilePreviewPlayer> player;
    std::unique_ptr<Waveform> thumbnail;
    std::unique_ptr<EmptyShapeButton> ring, playStopButton;
    juce::Path playShape, stopShape;
    bool showingStop = false;

    void updateShape();
    void showButtonsFor (const juce::MouseEvent&);
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioFileThumbnailPlayer)
};

class AudioFileThumbnailPlayer::Waveform  : public juce::Component
{
public:
    Waveform();
    ~Waveform() override;

    /** Starts showing the file: its levels are read on the thumbnail thread. */
    void setFile (const juce::File&);
    const juce::File& getFile() const noexcept           { return file; }

    /** True once every level of the file has arrived. */
    bool isFullyLoaded() const;

    void paint (juce::Graphics&) override;

private:
    juce::File file;
    struct Holder;
    std::unique_ptr<Holder> holder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Waveform)
};
