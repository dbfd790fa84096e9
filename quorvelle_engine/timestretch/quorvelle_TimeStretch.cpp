/*
 * Passes audio through a mode-dependent stretcher, either directly on channel pointers or between
 * two FIFOs, and converts modes and Pro options to and from text. initialise makes the stretcher
 * and must come first: without one the counts read 0 and processing writes nothing. After that the
 * caller sets speed and pitch, asks how many frames are needed and passes that many to
 * processData. The FIFO form also keeps a pending block, shared with initialise and reset, which
 * both empty it.
 */
#include "quorvelle_TimeStretch.h"
#include "quorvelle_RubberBandStretcher.h"
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioFifo.h>
#include <quorvelle_engine/utilities/quorvelle_AudioScratchBuffer.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

#include <cstdlib>

namespace quorvelle_engine
{

//==============================================================================
TimeStretcher::ElastiqueProOptions TimeStretcher::ElastiqueProOptions::fromString (const juce::String& text)
{
    ElastiqueProOptions o;

    // Testing for the slash as well as the 1 keeps out a text that starts with "10/". A text such
    // as "1/1/0/1/64" splits into five tokens and gives mid/side on, sync off, formants on and
    // length 64.
    if (text.isEmpty() || ! text.startsWith ("1/"))
        return o;

    juce::StringArray tokens;
    tokens.addTokens (text, "/", {});

    if (tokens.size() != 5)
        return o;

    // atoi reads a token without leading digits as 0, so a garbled flag becomes false instead of
    // failing.
    auto intAt = [&tokens] (int i) { return std::atoi (tokens[i].toRawUTF8()); };

    o.stereoMidSide = intAt (1) != 0;
    o.syncStretchAndPitch = intAt (2) != 0;
    o.preserveFormants = intAt (3) != 0;
    o.peakPitchLength = intAt (4);
    return o;
}

juce::String TimeStretcher::ElastiqueProOptions::toString() const
{
    return juce::String::formatted ("1/%d/%d/%d/%d", stereoMidSide ? 1 : 0, syncStretchAndPitch ? 1 : 0,
                                    preserveFormants ? 1 : 0, peakPitchLength);
}

// A field added to the options needs a line here and in both text conversions, or a change to it
// goes unnoticed or is lost when stored.
bool TimeStretcher::ElastiqueProOptions::operator== (const ElastiqueProOptions& other) const noexcept
{
    return stereoMidSide == other.stereoMidSide
        && syncStretchAndPitch == other.syncStretchAndPitch
        && preserveFormants == other.preserveFormants
        && peakPitchLength == other.peakPitchLength;
}

//==============================================================================
TimeStretcher::TimeStretcher() = default;
TimeStretcher::~TimeStretcher() = default;

void TimeStretcher::initialise (double sampleRate, int blockSize, int numChannels,
                                Mode mode, ElastiqueProOptions options, bool narrowRange)
{
    CRASH_TRACER;

    // This range test relies on the four modes having consecutive values, 6 to 9; melodyne (5) and
    // disabled fall through to the branches below.
    if (mode >= elastiquePro && mode <= elastiqueMonophonic)
    {
        // The lower limit drives the input buffer size: two 512-frame blocks of output take 4096
        // input frames at 0.25 but 10240 at 0.1, before the start delay is added.
        auto newStretcher = std::make_unique<RubberBandStretcher> (sampleRate, blockSize, numChannels, mode, options,
                                                                   narrowRange ? 0.25f : 0.1f);

        if (! newStretcher->isOk())
            juce::Logger::writeToLog ("*** ERROR: Cannot create Elastique");

        // A stretcher whose engine could not be made may report 0 channels, so the count is held
        // to at least 1.
        pendingOutput.setSize (juce::jlimit (1, 2, newStretcher->getNumChannels()), juce::jmax (1, blockSize));
        stretcher = std::move (newStretcher);
        samplesPerBlock = blockSize;
    }
    else if (stretcher == nullptr)
    {
        samplesPerBlock = blockSize;
    }
    // Otherwise the stretcher made earlier stays, and with it the block size it produces.

    pendingStart = pendingCount = 0;

    // Dropping a failed stretcher makes isInitialised read false and sends later calls down their
    // null paths.
    if (stretcher != nullptr && ! stretcher->isOk())
        stretcher.reset();
}

void TimeStretcher::reset()
{
    if (stretcher != nullptr)
        stretcher->reset();

    // A kept remainder belongs to the audio before the reset and would otherwise be heard after
    // it.
    pendingStart = pendingCount = 0;
}

bool TimeStretcher::setSpeedAndPitch (float stretchRatio, float semitones)
{
    return stretcher != nullptr && stretcher->setSpeedAndPitch (stretchRatio, semitones);
}

int TimeStretcher::getFramesNeeded()
{
    return stretcher != nullptr ? stretcher->getFramesNeeded() : 0;
}

int TimeStretcher::getMaxFramesNeeded() const
{
    return stretcher != nullptr ? stretcher->getMaxFramesNeeded() : 0;
}

void TimeStretcher::processData (const float* const* input, int numInputFrames, float* const* output)
{
    if (stretcher != nullptr)
        stretcher->processData (input, numInputFrames, output);
}

void TimeStretcher::flush (float* const* output)
{
    if (stretcher != nullptr)
        stretcher->flush (output);
}

bool TimeStretcher::processData (AudioFifo& input, int numSamples, AudioFifo& output)
{
    if (stretcher == nullptr || numSamples < 0)
        return false;

    // The position moves only when the write succeeds, so a refused write leaves the remainder
    // intact for another try.
    auto writePending = [&]
    {
        const int n = juce::jmin (pendingCount, output.getFreeSpace());

        if (n > 0 && output.write (pendingOutput, pendingStart, n))
        {
            pendingStart += n;
            pendingCount -= n;
        }
    };

    if (pendingCount > 0)
    {
        writePending();

        // Returning before the input is read keeps the order of the output and means at most one
        // block is ever pending.
        if (pendingCount > 0)
            return false;
    }

    // Checked before anything is read, so a short FIFO keeps its frames for the next call.
    if (input.getNumReady() < numSamples)
        return false;

    const int outChannels = pendingOutput.getNumChannels();
    // At least one channel and one frame keep the read pointers valid when numSamples is 0, a call
    // that still produces a block.
    AudioScratchBuffer in (juce::jmax (1, input.getNumChannels()), juce::jmax (1, numSamples));
    AudioScratchBuffer out (outChannels, samplesPerBlock);

    if (numSamples > 0)
        input.read (in.buffer, 0, numSamples);

    // With a mono FIFO the second pointer is null, which RubberBandStretcher feeds to a stereo
    // engine as silence.
    const float* inputs[3] = { in.buffer.getReadPointer (0),
                               in.buffer.getNumChannels() > 1 ? in.buffer.getReadPointer (1) : nullptr,
                               nullptr };
    float* outputs[3] = { out.buffer.getWritePointer (0),
                          outChannels > 1 ? out.buffer.getWritePointer (1) : nullptr,
                          nullptr };

    stretcher->processData (inputs, numSamples, outputs);

    // What does not fit now is written first next time, so no stretched audio is lost.
    for (int c = 0; c < outChannels; ++c)
        pendingOutput.copyFrom (c, 0, out.buffer, c, 0, samplesPerBlock);

    // The whole block counts as pending first, then as much as fits is written. With a 512-frame
    // block and room for 200, start becomes 200 and count 312, and those 312 go out before more
    // input is taken.
    pendingStart = 0;
    pendingCount = samplesPerBlock;
    writePending();
    return true;
}

//==============================================================================
namespace
{
    // The word is translated, so the display name depends on the current language.
    juce::String elastiqueName (const char* word)
    {
        return "Elastique (" + TRANS (word) + ")";
    }
}

juce::String TimeStretcher::getNameOfMode (int mode)
{
    switch (mode)
    {
        case melodyne:              return "Melodyne";
        case elastiquePro:          return elastiqueName ("Pro");
        case elastiqueEfficient:    return elastiqueName ("Efficient");
        case elastiqueMobile:       return elastiqueName ("Mobile");
        case elastiqueMonophonic:   return elastiqueName ("Monophonic");
        default:                    return {};
    }
}

juce::StringArray TimeStretcher::getPossibleModes (bool excludeMelodyne)
{
    // Melodyne is offered only when a Melodyne plug-in can be hosted through ARA; this
    // platform has no ARA host, so the list never holds it, whatever the caller asks.
    juce::ignoreUnused (excludeMelodyne);

    juce::StringArray names;

    for (auto m : { elastiquePro, elastiqueEfficient, elastiqueMobile, elastiqueMonophonic })
        names.add (getNameOfMode (m));

    return names;
}

TimeStretcher::Mode TimeStretcher::getModeFromName (const juce::String& name)
{
    // Names are compared in their translated form, so a name made under another language may match
    // nothing and give disabled.
    for (auto m : { elastiquePro, elastiqueEfficient, elastiqueMobile, elastiqueMonophonic })
        if (name == getNameOfMode (m))
            return m;

    return disabled;
}

} // namespace quorvelle_engine
