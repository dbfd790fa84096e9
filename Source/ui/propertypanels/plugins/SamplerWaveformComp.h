// The sampler editor's picture of the selected sound: its excerpt's waveform, ends that
// drag, and a way to point a sound with a missing file at another one.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <ui/widgets/StandardButton.h>

#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>

namespace quorvelle_engine { class SamplerFilter; class SmartThumbnail; }

/** Shows the waveform of one of the sampler's sounds, limited to its excerpt. Dragging in
    the left two fifths moves the excerpt's start (its end stays), in the right two
    fifths its end (its start stays), keeping the point pressed under the pointer; each
    move is one undoable change. A sound whose file is missing or unreadable shows
    "(File missing)" and a button that points it at another file.
*/
class SamplerWaveformComp  : public juce::Component,
                             public juce::TooltipClient,
                             public juce::Button::Listener
{
public:
    explicit SamplerWaveformComp (quorvelle_engine::SamplerFilter*);
    ~SamplerWaveformComp() override;

    /** Shows the sound at the index: renews the thumbnail from its file (none for a
        missing or unreadable one) and shows the find button when there is no thumbnail
        and the sampler has sounds.
    */
    void setSoundIndex (int index);
    int getSoundIndex() const noexcept                      { return soundIndex; }

    /** The readable audio file of the sound's media item, or a null one. */
    static quorvelle_engine::AudioFile getSoundFile (quorvelle_engine::SamplerFilter&, int index);

    quorvelle_engine::SmartThumbnail* getThumbnail() const noexcept { return thumbnail.get(); }
    StandardButton& getFindButton() noexcept                { return findButton; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    juce::String getTooltip() override;
    void buttonClicked (juce::Button*) override;

private:
    quorvelle_engine::SamplerFilter* const sampler;
    std::unique_ptr<quorvelle_engine::SmartThumbnail> thumbnail;
    int soundIndex = -1;
    bool draggingStart = false, draggingEnd = false;
    double startAtPress = 0.0, lengthAtPress = 0.0;
    StandardButton findButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplerWaveformComp)
};
