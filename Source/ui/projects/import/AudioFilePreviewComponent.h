// The preview panel of the file choosers that pick audio files: a description of the
// selected file, a Play/Stop button and an "Auto-play" toggle.
#pragma once

#include "../../widgets/StandardButton.h"

#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>

namespace quorvelle_engine { class Edit; class TransportControl; }

/** Shown beside a chooser's file list: describes the file selected there and plays it
    through a temporary preview edit of its own. Opening it stops every transport.
*/
class AudioFilePreviewComponent  : public juce::FilePreviewComponent,
                                   private juce::Timer
{
public:
    AudioFilePreviewComponent();
    ~AudioFilePreviewComponent() override;

    /** The user setting of the "Auto-play" toggle. */
    static constexpr const char* autoPlaySetting = "audioPreviewAutoPlay";

    void selectedFileChanged (const juce::File&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Whether the preview edit is playing. */
    bool isPlaying() const;

    juce::Label& getDescriptionLabel() noexcept        { return descriptionLabel; }
    StandardButton& getPlayButton() noexcept           { return playButton; }
    StandardButton& getAutoPlayButton() noexcept       { return autoPlayButton; }

private:
    void timerCallback() override;
    void startPlaying();
    void releasePreview();
    void playClicked();
    void autoPlayClicked();

    quorvelle_engine::AudioFile selectedFile;
    bool playable = false;
    juce::Label descriptionLabel;
    StandardButton playButton, autoPlayButton;
    std::unique_ptr<quorvelle_engine::Edit> previewEdit;
    quorvelle_engine::TransportControl* previewTransport = nullptr;

    JUCE_DECLARE_NON_COPYABLE (AudioFilePreviewComponent)
};
