// The engine's built-in pitch-shift plug-in, which streams its audio through the
// engine's time-stretcher.
#pragma once

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioFifo.h>
#include <quorvelle_engine/timestretch/quorvelle_TimeStretch.h>

namespace quorvelle_engine
{

//==============================================================================
/** Shifts the pitch of its audio by up to two octaves either way while keeping its
    length, as the plug-in type "pitchShifter": the audio goes through the time-stretcher
    at speed 1 between two FIFOs, which delay it by the stretcher's largest input block;
    the delay is reported as the plug-in's latency. Note numbers passing through are
    moved by the shift rounded to whole semitones (modulo 128).

    A change of the stretch mode or its options rebuilds the stretcher on the message
    thread; the audio thread takes the new one up at its next block without waiting, so
    processing never allocates.
*/
class PitchShiftFilter  : public AudioFilter,
                          private juce::AsyncUpdater
{
public:
    explicit PitchShiftFilter (const AudioFilterCreationInfo&);

    /** For the pitch-shift clip effect: a plug-in over an existing state. */
    PitchShiftFilter (Edit&, const juce::ValueTree& filterState);

    ~PitchShiftFilter() override;

    static const char* xmlTypeName;

    juce::String getSelectableDescription() override        { return TRANS("Pitch Shifter Plugin"); }
    juce::String getName() override                         { return TRANS("Pitch Shifter"); }
    juce::String getPluginType() override                   { return xmlTypeName; }
    juce::String getShortName() override                    { return TRANS("Pitch"); }
    int getNumOutputChannels (int numInputs) override       { return std::min (numInputs, 2); }
    bool needsWholeBlocks() override                        { return false; }
    double getLatencySeconds() override;
    int getLatencySamples() override;

    /** Copies the shift and the mode (never the options) when the tree holds them and
        they differ.
    */
    void restorePluginStateFromValueTree (const juce::ValueTree&) override;

    void initialiseFilter (const AudioNodePrepareInfo&) override;
    void deinitialiseFilter() override {}
    void applyToBuffer (const AudioRenderContext&) override;

    //==============================================================================
    /** The stretcher of one set-up and the FIFOs around it. */
    struct ShiftState
    {
        /** Makes the stretcher for the mode and options (none for a mode it cannot
            serve), sizes the FIFOs for blocks of up to maxBlockSize samples and primes
            the output with the latency's silence.
        */
        void initialise (int mode, TimeStretcher::ElastiqueProOptions, double sampleRate, float semitones, int maxBlockSize);

        bool hasStretcher() const noexcept      { return stretcher != nullptr && stretcher->isInitialised(); }

        std::unique_ptr<TimeStretcher> stretcher;
        int mode = -1;
        TimeStretcher::ElastiqueProOptions options;
        std::unique_ptr<AudioFifo> inputFifo, outputFifo;

        /** Moves one stretcher block from the input FIFO to the output FIFO through the
            set-up's own buffers; false when the input is short or the output lacks room.
        */
        bool stretchOneBlock();

        juce::AudioBuffer<float> inputBlock, outputBlock;
        double latencySeconds = 0.0;
        int latencySamples = 0;
    };

    juce::CachedValue<float> semitonesUp;
    juce::CachedValue<int> mode;
    juce::CachedValue<TimeStretcher::ElastiqueProOptions> elastiqueOptions;
    AutomatableParameter::Ptr semitonesParameter;

protected:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

private:
    void handleAsyncUpdate() override;
    void takePendingState();

    std::unique_ptr<ShiftState> shiftState, pendingState, retiredState;
    juce::SpinLock swapLock;
    double preparedRate = 0.0;
    int preparedBlockSize = 0;
    std::atomic<double> reportedLatency { 0.0 };
    std::atomic<int> reportedLatencySamples { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchShiftFilter)
};

} // namespace quorvelle_engine
