#pragma once

#include "quorvelle_LeafAudioNode.h"
#include <quorvelle_engine/model/automation/quorvelle_TempoSections.h>

#include <functional>

namespace quorvelle_engine
{

class Edit;

//==============================================================================
/** The metronome of an edit: a click on every beat, a different one on the first beat
    of each bar when bar emphasis is on, as audio or as MIDI note-ons on channel 10.
*/
class ClickNode  : public LeafAudioNode
{
public:
    /** The two values read live on the audio thread: the click level and whether bar
        starts are emphasised.
    */
    struct LiveSettings
    {
        std::function<float()> level;
        std::function<bool()> emphasiseBars;
    };

    /** The click of an edit: its tempo map, length and CLICKTRACK settings. */
    ClickNode (Edit&, bool midi, double endTime);

    /** Clicks from a tempo map; the edit length bounds the list as the edit's does. */
    ClickNode (const TempoSectionTable&, double editLength, bool midi, double endTime, LiveSettings);

    ~ClickNode() override;

    void getAudioNodeProperties (AudioNodeProperties&) override;
    void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) override;
    bool pruneInputs (bool keepAudio, bool keepMidi) override;
    void releaseAudioNodeResources() override;
    void renderAdding (const AudioRenderContext&) override;

    //==============================================================================
    static int getClickMidiNote (bool big);
    static juce::String getClickSample (bool big);

    /** Store the setting, stop playing transports and rebuild every edit's graph, so
        that the next playback uses the new sound.
    */
    static void setClickMidiNote (bool big, int note);
    static void setClickSample (bool big, const juce::String& path);

    /** Decodes the bytes of a file in the format (WAV when none is given) resampled to
        the rate; null when they hold no usable sound.
    */
    static std::unique_ptr<juce::AudioBuffer<float>> decodeClickSound (const void* data, size_t size, double sampleRate,
                                                                       juce::AudioFormat* format = nullptr);

    /** The built-in click sounds, synthesised at the rate. */
    static std::unique_ptr<juce::AudioBuffer<float>> createBuiltInClick (bool big, double sampleRate);

    const juce::Array<double>& getClickTimes() const noexcept    { return clickTimes; }
    bool isBarStart (int clickIndex) const noexcept              { return barStarts[clickIndex]; }

private:
    void renderSection (const AudioRenderContext&, juce::Range<double> editRange);
    void loadSounds();

    struct EditSettings;
    std::unique_ptr<EditSettings> editSettings;
    LiveSettings settings;
    const bool midi;
    juce::Array<double> clickTimes;
    juce::BigInteger barStarts;
    int nextIndex = 0;
    double sampleRate = 44100.0;
    std::unique_ptr<juce::AudioBuffer<float>> bigClick, smallClick;
    int bigNote = 37, littleNote = 76;

    JUCE_DECLARE_NON_COPYABLE (ClickNode)
};

} // namespace quorvelle_engine
