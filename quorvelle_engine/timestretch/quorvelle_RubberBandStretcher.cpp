#include "quorvelle_RubberBandStretcher.h"
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

#include <rubberband/RubberBandStretcher.h>

namespace quorvelle_engine
{

using RB = RubberBand::RubberBandStretcher;

namespace
{
    // Blocks above this size come from offline rendering, which can afford the engine's
    // most expensive settings; real-time callers use 512 frames or fewer.
    constexpr int largestRealTimeBlock = 512;
}

/*  How the modes are served by Rubber Band. Every mode runs the engine in its streaming
    form on the calling thread only (no helper threads on the audio thread).

    Pro         the R3 ("finer") engine. Offline it uses its full multi-resolution analysis
                and high-quality pitch shifting; in real time its single short window, which
                costs about a quarter as much and has a shorter start delay.
                Its options: "Stereo Mode: M/S" processes the channels together (R3 keeps
                the stereo image in step across the whole spectrum), "Synchronize
                Timestretch / Pitchshift" picks the pitch method that stays free of
                discontinuities while the pitch changes, "Preserve Formants" keeps the
                spectral envelope when shifting. Rubber Band analyses the envelope itself,
                so the peak-pitch length is kept in the stored options but not used here.
    Efficient   the R2 ("faster") engine with its default settings.
    Mobile      the R2 engine with its short window: the cheapest mode.
    Monophonic  the R2 engine without phase resets at transients, a detector biased away
                from percussion and high-quality pitch shifting: smooth for single voices.

    The Pro options are ignored by the other modes, whatever they say.
*/
int RubberBandStretcher::getEngineOptions (TimeStretcher::Mode mode,
                                           const TimeStretcher::ElastiqueProOptions& proOptions,
                                           bool isOffline)
{
    int o = RB::OptionProcessRealTime | RB::OptionThreadingNever;

    switch (mode)
    {
        case TimeStretcher::elastiquePro:
            o |= RB::OptionEngineFiner;

            if (! isOffline)
                o |= RB::OptionWindowShort;

            if (proOptions.stereoMidSide)
                o |= RB::OptionChannelsTogether;

            if (proOptions.syncStretchAndPitch)
                o |= RB::OptionPitchHighConsistency;
            else if (isOffline)
                o |= RB::OptionPitchHighQuality;

            if (proOptions.preserveFormants)
                o |= RB::OptionFormantPreserved;

            break;

        case TimeStretcher::elastiqueEfficient:
            o |= RB::OptionEngineFaster;
            break;

        case TimeStretcher::elastiqueMobile:
            o |= RB::OptionEngineFaster | RB::OptionWindowShort;
            break;

        case TimeStretcher::elastiqueMonophonic:
            o |= RB::OptionEngineFaster | RB::OptionTransientsSmooth | RB::OptionDetectorSoft
                   | RB::OptionPitchHighQuality;
            break;

        case TimeStretcher::disabled:
        case TimeStretcher::melodyne:
        default:
            break;
    }

    return o;
}

float RubberBandStretcher::getPitchFactor (float semitones) noexcept
{
    const float factor = semitones == 0.0f ? 1.0f
                                           : (float) std::pow (1.0594630943592953, (double) semitones);
    return juce::jlimit (0.25f, 4.0f, factor);
}

//==============================================================================
RubberBandStretcher::RubberBandStretcher (double sampleRate, int blockSize, int channels,
                                          TimeStretcher::Mode m,
                                          const TimeStretcher::ElastiqueProOptions& proOptions,
                                          float minimumRatio)
    : mode (m), options (proOptions), samplesPerBlock (blockSize),
      offline (blockSize > largestRealTimeBlock),
      minimumStretchRatio (juce::jlimit (0.01f, 1.0f, minimumRatio))
{
    if (! (sampleRate >= 8000.0 && sampleRate <= 192000.0) || blockSize < 1 || blockSize > 8192 || channels < 1)
        return;

    numChannels = juce::jmin (channels, 2);
    engineOptions = getEngineOptions (mode, options, offline);

    try
    {
        engine = std::make_unique<RB> ((size_t) juce::roundToInt (sampleRate), (size_t) numChannels,
                                       engineOptions, 1.0, 1.0);

        initialFramesRequired = (int) engine->getSamplesRequired();
        const int startDelay = (int) engine->getStartDelay();

        // The most one call asks for: two blocks' worth plus the start delay at the
        // smallest ratio, plus twice what the engine needs before its first output.
        maxFramesNeeded = (int) std::ceil ((2 * samplesPerBlock + startDelay) / minimumStretchRatio)
                            + 2 * initialFramesRequired;
        engine->setMaxProcessSize ((size_t) maxFramesNeeded);

        reservoir.setSize (numChannels, 2 * samplesPerBlock + 4096);
        silence.setSize (numChannels, maxFramesNeeded);
        silence.clear();
    }
    catch (const std::exception&)
    {
        engine.reset();
        maxFramesNeeded = 0;
    }
}

RubberBandStretcher::~RubberBandStretcher() = default;

bool RubberBandStretcher::isOk() const
{
    return engine != nullptr;
}

void RubberBandStretcher::reset()
{
    if (engine == nullptr)
        return;

    engine->reset();
    numHeld = 0;
    framesToDrop = 0;
    needsLeadIn = true;
    producedSinceReset = false;
    inputEnded = false;
}

bool RubberBandStretcher::setSpeedAndPitch (float newStretchRatio, float semitones)
{
    if (engine == nullptr || ! std::isfinite (newStretchRatio) || ! std::isfinite (semitones))
        return false;

    stretchRatio = juce::jlimit (minimumStretchRatio, maximumStretchRatio, newStretchRatio);
    pitchScale = getPitchFactor (semitones);
    engine->setTimeRatio ((double) stretchRatio);
    engine->setPitchScale ((double) pitchScale);
    return true;
}

void RubberBandStretcher::feedLeadInIfNeeded()
{
    if (! needsLeadIn)
        return;

    // The ratios are set by now (reset is followed by setSpeedAndPitch), and the lead-in
    // and start delay depend on them.
    needsLeadIn = false;
    int leadIn = (int) engine->getPreferredStartPad();
    const float* channels[2] = { silence.getReadPointer (0), silence.getReadPointer (numChannels - 1) };

    while (leadIn > 0)
    {
        const int n = juce::jmin (leadIn, silence.getNumSamples());
        engine->process (channels, (size_t) n, false);
        leadIn -= n;
    }

    framesToDrop = (int) engine->getStartDelay();
}

void RubberBandStretcher::feed (const float* const* input, int numFrames)
{
    int done = 0;

    while (done < numFrames)
    {
        const int n = juce::jmin (numFrames - done, maxFramesNeeded);
        const float* channels[2] = {};
        bool reachedEnd = input == nullptr;

        for (int c = 0; c < numChannels; ++c)
        {
            reachedEnd = reachedEnd || input[c] == nullptr;
            channels[c] = reachedEnd ? silence.getReadPointer (c) : input[c] + done;
        }

        engine->process (channels, (size_t) n, false);
        done += n;
    }
}

void RubberBandStretcher::collectOutput()
{
    // While frames are to be dropped the reservoir is empty: drops only follow a reset or
    // a block that emptied it.
    for (;;)
    {
        const int available = engine->available();
        const int room = reservoir.getNumSamples() - numHeld;

        if (available <= 0 || room <= 0)
            return;

        const int n = framesToDrop > 0 ? juce::jmin (available, room, framesToDrop)
                                       : juce::jmin (available, room);
        float* channels[2] = {};

        for (int c = 0; c < numChannels; ++c)
            channels[c] = reservoir.getWritePointer (c, numHeld);

        const int got = (int) engine->retrieve (channels, (size_t) n);

        if (got <= 0)
            return;

        if (framesToDrop > 0)
            framesToDrop -= got;
        else
            numHeld += got;
    }
}

void RubberBandStretcher::writeBlock (float* const* output, bool keepInTime)
{
    const int n = juce::jmin (numHeld, samplesPerBlock);

    if (output != nullptr)
    {
        for (int c = 0; c < numChannels && output[c] != nullptr; ++c)
        {
            juce::FloatVectorOperations::copy (output[c], reservoir.getReadPointer (c), n);

            if (n < samplesPerBlock)
                juce::FloatVectorOperations::clear (output[c] + n, samplesPerBlock - n);
        }
    }

    numHeld -= n;

    if (numHeld > 0)
        for (int c = 0; c < numChannels; ++c)
            std::memmove (reservoir.getWritePointer (c), reservoir.getReadPointer (c, n), (size_t) numHeld * sizeof (float));

    if (n > 0)
        producedSinceReset = true;

    // Frames the engine owed are silence now; the same number of its next frames go, so
    // that later output is where it belongs in time.
    if (keepInTime && n < samplesPerBlock)
        framesToDrop += samplesPerBlock - n;
}

int RubberBandStretcher::getFramesNeeded()
{
    if (engine == nullptr || inputEnded)
        return 0;

    feedLeadInIfNeeded();
    collectOutput();

    // Aim for one spare block beyond the one the next call hands out.
    const int wanted = 2 * samplesPerBlock + framesToDrop - numHeld - juce::jmax (0, engine->available());

    if (wanted <= 0)
        return 0;

    const double ratio = (double) stretchRatio;
    double needed = (double) engine->getSamplesRequired() + std::ceil (wanted / ratio);

    if (offline)
    {
        // The first output after a reset must not fall short, or the render would start
        // with silence: give the engine a whole analysis window more.
        if (! producedSinceReset)
            needed += initialFramesRequired;
    }
    else
    {
        // Real time: never so much in one call that the block overruns its time. After a
        // seek the first block or two may then be silent while the engine fills up.
        needed = juce::jmin (needed, std::ceil (2 * samplesPerBlock / ratio) + initialFramesRequired);
    }

    return (int) juce::jmin (needed, (double) maxFramesNeeded);
}

void RubberBandStretcher::processData (const float* const* input, int numInputFrames, float* const* output)
{
    CRASH_TRACER;

    if (engine == nullptr)
    {
        for (int c = 0; c < 2 && output != nullptr && output[c] != nullptr; ++c)
            juce::FloatVectorOperations::clear (output[c], samplesPerBlock);

        return;
    }

    // Input after the end was flushed cannot be stretched any more (the engine needs a
    // reset first); the remaining output is handed out as flush would.
    if (! inputEnded)
    {
        feedLeadInIfNeeded();

        if (numInputFrames > 0)
            feed (input, numInputFrames);
    }

    collectOutput();
    writeBlock (output, ! inputEnded);
}

void RubberBandStretcher::flush (float* const* output)
{
    if (engine == nullptr)
    {
        processData (nullptr, 0, output);
        return;
    }

    if (! inputEnded)
    {
        // The engine keeps up to an analysis window of input that it has not stretched
        // yet, and drops it at the end of the input: a window of silence pushes it out.
        feedLeadInIfNeeded();
        feed (nullptr, initialFramesRequired);
        collectOutput();
        const float* channels[2] = { silence.getReadPointer (0), silence.getReadPointer (numChannels - 1) };
        engine->process (channels, 0, true);
        inputEnded = true;
    }

    collectOutput();
    writeBlock (output, false);
}

} // namespace quorvelle_engine
