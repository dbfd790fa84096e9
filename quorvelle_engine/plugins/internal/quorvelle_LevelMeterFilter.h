#pragma once

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/playback/quorvelle_LevelMeasurer.h>

#include <atomic>

namespace quorvelle_engine
{

//==============================================================================
/** A plug-in of type "level" that measures the audio and MIDI passing through it for
    the meters shown on it (its tile's, the properties panel's) and, while it sits on a
    track, tells the control surfaces that track's level every 20 ms. It does not change
    the audio and can't be switched off. With no meter shown it measures nothing: a render
    or a closed window pays nothing for it.
*/
class LevelMeterFilter  : public AudioFilter,
                          private juce::Timer
{
public:
    explicit LevelMeterFilter (const AudioFilterCreationInfo&);
    ~LevelMeterFilter() override;

    static const char* xmlTypeName;

    /** A new default state: a FILTER of type "level". */
    static juce::ValueTree create();

    //==============================================================================
    juce::String getSelectableDescription() override        { return TRANS("Level Meter Plugin"); }
    juce::String getName() override                         { return TRANS("Level Meter"); }
    juce::String getPluginType() override                   { return xmlTypeName; }
    juce::String getShortName() override                    { return "Meter"; }
    juce::String getTooltip() override                      { return TRANS("Level meter plugin") + "$levelmeterplugin"; }
    int getNumOutputChannels (int numInputs) override       { return std::min (numInputs, 2); }
    bool needsWholeBlocks() override                        { return false; }
    bool neverThrowsWhileProcessing() override              { return true; }
    bool canBeDisabled() override                           { return false; }

    /** Copies `showMidi` when the tree holds it. */
    void restorePluginStateFromValueTree (const juce::ValueTree&) override;

    /** Clears the measurer and finds the plug-in's track. */
    void initialiseFilter (const AudioNodePrepareInfo&) override;

    /** Finds the plug-in's track again: its index in the edit's track order, or -1; the
        level timer runs while there is a track.
    */
    void reinitialiseFilter (const AudioNodePrepareInfo&) override;

    void deinitialiseFilter() override;

    /** Measures the block (at most two channels of it) and its MIDI for the meters shown
        on the plug-in, whether or not it is enabled; the samples are left as they are.
    */
    void applyToBuffer (const AudioRenderContext&) override;
    bool applyToBufferLeavingGains (const AudioRenderContext&, TrailingGains&) override;

    //==============================================================================
    /** The index of the plug-in's track in the edit's flat track order while the plug-in
        is initialised on a track, else -1.
    */
    int getTrackIndex() const noexcept                      { return trackIndex.load(); }

    juce::CachedValue<bool> showMidi;

    /** The level source of the meter on the plug-in's tile. */
    LevelMeasurer measurer;

private:
    std::atomic<int> trackIndex { -1 };

    /** Sends the meter's level to the control surfaces when they follow this edit. */
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeterFilter)
};

} // namespace quorvelle_engine
