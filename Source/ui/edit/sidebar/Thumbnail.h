// The small waveform view of a file list's preview: the file's waveform, a marker at the
// playing position, and click-and-drag to move the preview's play head.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>

namespace quorvelle_engine { class SmartThumbnail; }
class FilePreviewPlayer;

//==============================================================================
/** Draws the waveform of the file setFile gave (or "No File Selected") and, while the
    player plays that same file, a thin marker at the play position, moved every 40 ms
    without repainting the waveform. A click or drag moves the player's play head to
    the matching share of the preview's length. Message thread only.
*/
class Thumbnail  : public juce::Component,
                   private juce::ChangeListener,
                   private juce::Timer
{
public:
    explicit Thumbnail (FilePreviewPlayer&);
    ~Thumbnail() override;

    /** Shows the file's waveform; an empty file removes it. */
    void setFile (const quorvelle_engine::AudioFile&);

    /** The waveform shown, or null. */
    quorvelle_engine::SmartThumbnail* getWaveform() const noexcept    { return waveform.get(); }

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** Places and shows or hides the marker from the player's state. */
    void updatePositionMarker();

    FilePreviewPlayer& player;
    juce::DrawableRectangle positionMarker;

private:
    std::unique_ptr<quorvelle_engine::SmartThumbnail> waveform;

    void seekTo (const juce::MouseEvent&);
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override                   { updatePositionMarker(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Thumbnail)
};
