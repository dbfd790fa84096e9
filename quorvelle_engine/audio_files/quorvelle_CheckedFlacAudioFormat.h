#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

/** The FLAC format as the engine reads it: JUCE's format for everything but reading, with
    a reader that holds every decoded frame to the stream's header.

    JUCE's own FLAC reader copies as many channels out of each frame as the header names,
    whatever the frame holds: a header that names more channels than its frames have makes
    it read through pointers the decoder never set (a crash on the first seek into such a
    frame). This reader takes a frame's samples only when its channel count and bit depth
    are the header's; any other frame reads as silence.
*/
class CheckedFlacAudioFormat  : public juce::FlacAudioFormat
{
public:
    CheckedFlacAudioFormat() = default;

    /** A CheckedFlacReader of the stream when its header is readable, else null (the
        stream deleted only when asked to).
    */
    juce::AudioFormatReader* createReaderFor (juce::InputStream*, bool deleteStreamIfOpeningFails) override;
    using juce::FlacAudioFormat::createReaderFor;
};

//==============================================================================
/** Reads a FLAC stream, which it owns, through libFLAC's stream decoder.

    The constructor reads the header (STREAMINFO; without one the sample rate stays 0),
    counts the frames when the header gives no length, and decodes the first frame, so
    that firstFrameMatchesHeader tells at once whether the file's frames are the ones its
    header describes.
*/
class CheckedFlacReader  : public juce::AudioFormatReader
{
public:
    explicit CheckedFlacReader (juce::InputStream*);
    ~CheckedFlacReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** False when the stream's first frame has another channel count or bit depth than
        its header; true for a stream without frames.
    */
    bool firstFrameMatchesHeader() const noexcept       { return firstFrameMatches; }

    /** The frames decoded so far that did not match the header and were read as silence. */
    int getNumMismatchedFrames() const noexcept         { return numMismatchedFrames; }

private:
    struct Callbacks;

    void* decoder = nullptr;
    bool hasStreamInfo = false, scanningForLength = false, firstFrameSeen = false, firstFrameMatches = true;
    int numMismatchedFrames = 0;
    juce::int64 nextFrameStart = 0;

    // The samples of the last decoded frame, channel after channel, as 32-bit integers.
    std::vector<int> reservoir;
    int reservoirCapacity = 0;
    juce::Range<juce::int64> buffered;

    void takeFrame (juce::int64 start, int blockSize, int frameChannels, int frameBits,
                    const int* const* samples);
    bool fillFrom (juce::int64 position);

    JUCE_DECLARE_NON_COPYABLE (CheckedFlacReader)
};

} // namespace quorvelle_engine
