// The engine's built-in pitch-shift plug-in.
#include <quorvelle_engine/plugins/internal/effects/quorvelle_PitchShiftFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_EffectHelpers.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

#include <cmath>

namespace quorvelle_engine
{

// Shifts pitch by queueing each block in an input FIFO, stretching it in fixed blocks into an
// output FIFO and reading the result back from there; MIDI notes are transposed to match. The
// stretcher and its FIFOs form one ShiftState. When the mode or options change, handleAsyncUpdate
// builds a new one into pendingState, and takePendingState swaps it in at the start of a block.
// The old one waits in retiredState until the message thread deletes it, and swapLock guards these
// hand-overs.
QV_REGISTER_BUILT_IN_FILTER_TYPE (PitchShiftFilter, "pitchShifter")

const char* PitchShiftFilter::xmlTypeName = "pitchShifter";

namespace
{
    const juce::Identifier modeID ("mode"), optionsID ("elastiqueOptions");

    /** The stretcher works on blocks of this size. */
    constexpr int stretchBlockSize = 512;
}

//==============================================================================
void PitchShiftFilter::ShiftState::initialise (int newMode, TimeStretcher::ElastiqueProOptions newOptions,
                                               double rate, float semitones, int maxBlockSize)
{
    if (stretcher == nullptr || newMode != mode || newOptions != options)
    {
        mode = newMode;
        options = newOptions;
        stretcher = std::make_unique<TimeStretcher>();
    }

    if (! stretcher->isInitialised())
        stretcher->initialise (rate, stretchBlockSize, 2, TimeStretcher::toMode (mode), options, true);

    // Room for the primed latency, a whole stretcher block and the largest block twice.
    const auto fifoCapacity = [this, maxBlockSize] { return latencySamples + std::max (2000, 2 * maxBlockSize + 2 * stretchBlockSize); };

    if (stretcher->isInitialised())
    {
        stretcher->reset();
        stretcher->setSpeedAndPitch (1.0f, semitones);
        // The latency has to be set before the FIFOs are made, because fifoCapacity reads it. For
        // a largest block of 1024 the capacity is the latency plus 2048 + 1024 = 3072 samples.
        latencySamples = stretcher->getMaxFramesNeeded();
        inputFifo = std::make_unique<AudioFifo> (2, fifoCapacity());
        outputFifo = std::make_unique<AudioFifo> (2, fifoCapacity());
        inputBlock.setSize (2, std::max (1, latencySamples));
        outputBlock.setSize (2, stretchBlockSize);
    }

    if (inputFifo != nullptr)   inputFifo->reset();
    if (outputFifo != nullptr)  outputFifo->reset();

    // The silence lets the first blocks be read before the stretcher has produced anything, and it
    // delays the output by the latency that the plug-in reports.
    if (latencySamples > 0 && outputFifo != nullptr && outputFifo->getFreeSpace() >= latencySamples)
    {
        juce::AudioBuffer<float> silence (2, latencySamples);
        silence.clear();
        outputFifo->write (silence, 0, latencySamples);
    }

    latencySeconds = rate > 0.0 ? latencySamples / rate : 0.0;
}

bool PitchShiftFilter::ShiftState::stretchOneBlock()
{
    // The set-up's own buffers rather than the shared scratch pool, which may grow (and
    // so allocate) when other threads hold its buffers.
    const int need = stretcher->getFramesNeeded();

    // All the conditions are checked before anything is read, so a refused call uses up no input.
    // The size check keeps the read inside inputBlock, and the free space check leaves room for
    // the write at the end. A need of 0 is valid and runs the stretcher without new input.
    if (need < 0 || need > inputBlock.getNumSamples() || inputFifo->getNumReady() < need
         || outputFifo->getFreeSpace() < stretchBlockSize)
        return false;

    if (need > 0)
        inputFifo->read (inputBlock, 0, need);

    const float* inputs[3] = { inputBlock.getReadPointer (0), inputBlock.getReadPointer (1), nullptr };
    float* outputs[3] = { outputBlock.getWritePointer (0), outputBlock.getWritePointer (1), nullptr };
    stretcher->processData (inputs, need, outputs);
    return outputFifo->write (outputBlock, 0, stretchBlockSize);
}

//==============================================================================
PitchShiftFilter::PitchShiftFilter (const AudioFilterCreationInfo& info)
    : AudioFilter (info), shiftState (std::make_unique<ShiftState>())
{
    CRASH_TRACER;
    auto* um = &edit.getUndoManager();
    semitonesUp.referTo (state, "semitonesUp", um, 0.0f);
    mode.referTo (state, modeID, um, (int) TimeStretcher::elastiquePro);
    elastiqueOptions.referTo (state, optionsID, um, TimeStretcher::ElastiqueProOptions());

    semitonesParameter = addParam ("semitones up", TRANS("Semitones"),
                                   [] (float v)
                                   {
                                       // Settings closer to 0 than a hundredth of a semitone, such
                                       // as 0.005, show the text for the original pitch instead of
                                       // a number.
                                       if (std::abs (v) < 0.01f)
                                           return "(" + TRANS("Original pitch") + ")";

                                       return getSemitonesAsString (v);
                                   },
                                   [] (const juce::String& t) { return juce::jlimit (-24.0f, 24.0f, t.getFloatValue()); },
                                   -24.0f, 24.0f);
    semitonesParameter->attachToCurrentValue (semitonesUp);
}

PitchShiftFilter::PitchShiftFilter (Edit& e, const juce::ValueTree& filterState)
    : PitchShiftFilter (AudioFilterCreationInfo (e, filterState, false, true))
{
}

PitchShiftFilter::~PitchShiftFilter()
{
    // An update still queued would otherwise call handleAsyncUpdate on an object that is being
    // destroyed.
    cancelPendingUpdate();
    notifyListenersOfDeletion();
}

void PitchShiftFilter::restorePluginStateFromValueTree (const juce::ValueTree& v)
{
    EffectHelpers::copyPropertyIfPresent (semitonesUp, v);
    EffectHelpers::copyPropertyIfPresent (mode, v);
}

// Both getters read stored copies rather than shiftState, which the audio thread may be replacing
// at that moment.
double PitchShiftFilter::getLatencySeconds()            { return reportedLatency.load(); }
int PitchShiftFilter::getLatencySamples()               { return reportedLatencySamples.load(); }

//==============================================================================
void PitchShiftFilter::initialiseFilter (const AudioNodePrepareInfo& info)
{
    CRASH_TRACER;
    preparedRate = info.sampleRate > 0.0 ? info.sampleRate : 44100.0;
    // The rate and block size are kept because handleAsyncUpdate prepares later set-ups with them.
    preparedBlockSize = std::max (info.blockSizeSamples, stretchBlockSize);

    {
        const juce::SpinLock::ScopedLockType sl (swapLock);
        // A set-up still waiting here was built for the previous rate and block size, so it is
        // dropped rather than taken up by the next block.
        pendingState.reset();
    }

    // This works on the running set-up in place and without the lock, so no block may be processed
    // at the same time.
    shiftState->initialise (mode.get(), elastiqueOptions.get(), preparedRate,
                            EffectHelpers::readParameter (*semitonesParameter, 0.0f), preparedBlockSize);

    if (shiftState->hasStretcher())
    {
        reportedLatency = shiftState->latencySeconds;
        reportedLatencySamples = shiftState->latencySamples;
    }
}

void PitchShiftFilter::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Before the first initialisation there is nothing to replace, as initialiseFilter reads the
    // current mode and options itself. Several changes made before the callback runs lead to a
    // single rebuild.
    if (tree == state && (property == modeID || property == optionsID) && getInitialiseCount() > 0)
        triggerAsyncUpdate();

    AudioFilter::valueTreePropertyChanged (tree, property);
}

void PitchShiftFilter::handleAsyncUpdate()
{
    // Retired set-ups are deleted here, on the message thread.
    std::unique_ptr<ShiftState> old;

    {
        const juce::SpinLock::ScopedLockType sl (swapLock);
        old = std::move (retiredState);
    }

    // The deletion happens after the lock is released, so it can't make the audio thread's
    // try-lock fail. It also comes before the return below, so that a retired set-up is freed even
    // when the plug-in is no longer initialised.
    old.reset();

    if (getInitialiseCount() <= 0)
        return;

    const auto newMode = mode.get();
    const auto newOptions = elastiqueOptions.get();

    {
        const juce::SpinLock::ScopedLockType sl (swapLock);

        // Ends the calls that came only to delete a retired set-up. If one is still pending, the
        // running set-up isn't enough to go by: after a change from A to B and back to A, the
        // pending B must be replaced by a new A. The lock is needed because the audio thread moves
        // shiftState.
        if (pendingState == nullptr && shiftState->mode == newMode && shiftState->options == newOptions)
            return;
    }

    // Building allocates and takes time, so it is done without the lock while the audio thread
    // goes on with the old set-up.
    auto fresh = std::make_unique<ShiftState>();
    fresh->initialise (newMode, newOptions, preparedRate, EffectHelpers::readParameter (*semitonesParameter, 0.0f),
                       preparedBlockSize);

    // This lock is declared after `old` and so is released first; the deletion of `old` then
    // happens outside it.
    const juce::SpinLock::ScopedLockType sl (swapLock);
    old = std::move (pendingState);
    pendingState = std::move (fresh);
    // `old` (a set-up never taken up) goes when this function returns.
}

void PitchShiftFilter::takePendingState()
{
    // The audio thread doesn't wait: if the message thread holds the lock, the swap is left to a
    // later block.
    const juce::SpinLock::ScopedTryLockType sl (swapLock);

    // The retired slot must be empty, since moving into a full one would delete a set-up on the
    // audio thread.
    if (! sl.isLocked() || pendingState == nullptr || retiredState != nullptr)
        return;

    retiredState = std::move (shiftState);
    // The new set-up starts with its own primed silence, and input still queued in the old one
    // goes with it.
    shiftState = std::move (pendingState);

    if (shiftState->hasStretcher())
    {
        reportedLatency = shiftState->latencySeconds;
        reportedLatencySamples = shiftState->latencySamples;
    }

    // Gets the retired set-up deleted, which also frees the slot for the next swap.
    triggerAsyncUpdate();
}

void PitchShiftFilter::applyToBuffer (const AudioRenderContext& rc)
{
    CRASH_TRACER;
    // Has to come before the reference to *shiftState is taken, because the swap replaces that
    // object.
    takePendingState();

    auto& s = *shiftState;

    if (rc.audioBuffer == nullptr || ! s.hasStretcher())
        return;

    const juce::ScopedNoDenormals noDenormals;
    const float semitones = EffectHelpers::readParameter (*semitonesParameter, 0.0f);
    auto& buffer = *rc.audioBuffer;
    const int n = rc.numSamples;

    if (n > 0)
    {
        EffectHelpers::sanitiseInput (buffer, rc.startSample, n);
        s.inputFifo->write (buffer, rc.startSample, n);

        // One stretched block can serve several calls: with blocks of 128 samples, 512 new samples
        // last for four. A new pitch therefore takes effect from the next block that is stretched.
        if (s.outputFifo->getNumReady() < n)
        {
            s.stretcher->setSpeedAndPitch (1.0f, semitones);

            // Ends as soon as enough output is ready, or when stretchOneBlock refuses, for
            // instance because too little input is queued.
            while (s.outputFifo->getNumReady() < n && s.stretchOneBlock())
            {}
        }

        // The block is filled completely or made silent; samples too few for a whole block stay
        // queued for a later one.
        if (s.outputFifo->getNumReady() >= n)
            s.outputFifo->read (buffer, rc.startSample, n);
        else if (! buffer.hasBeenCleared())
            buffer.clear (rc.startSample, n);
    }

    if (rc.midiBuffer != nullptr)
    {
        // Notes can only move by whole semitones, so the setting is rounded. The mask below keeps
        // note numbers within 0 to 127 by wrapping: 120 shifted up by 12 becomes 4, and 5 shifted
        // down by 12 becomes 121.
        const int shift = EffectHelpers::roundToEven (semitones);

        if (shift != 0)
            for (auto& m : *rc.midiBuffer)
                if (m.isNoteOnOrOff() || m.isAftertouch())
                    m.setNoteNumber ((m.getNoteNumber() + shift) & 127);
    }
}

} // namespace quorvelle_engine
