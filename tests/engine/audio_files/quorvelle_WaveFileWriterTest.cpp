// The engine's WAV writer: the files juce::WavAudioFormat's writer makes, and when it may stand in for it.

#include "../../support/quorvelle_TestSupport.h"
#include "quorvelle_WriterTestSamples.h"
#include <quorvelle_engine/audio_files/quorvelle_WaveFileWriter.h>

using namespace quorvelle_engine;

namespace
{
    /** An output stream that takes only the first `room` bytes and then fails every write. */
    struct FullStream  : public juce::MemoryOutputStream
    {
        // Call this with the byte count that the first good writes need, header included.
        explicit FullStream (size_t roomForBytes)  : room (roomForBytes) {}

        bool write (const void* data, size_t n) override
        {
            // The check covers the whole write before a byte is copied, so a write that would
            // cross the limit is refused outright and leaves nothing behind. With room for 2504
            // bytes and 2504 already in, even a 4-byte write fails.
            if (getPosition() + (juce::int64) n > (juce::int64) room)
                return false;

            return juce::MemoryOutputStream::write (data, n);
        }

        // Left public and mutable so that a test can raise the limit after a failure.
        size_t room;
    };

    /** The file the format's own writer makes of the block, written in the given pieces. */
    juce::MemoryBlock writtenByTheFormat (const juce::AudioBuffer<float>& block, double rate, int bits,
                                          const std::vector<int>& pieces)
    {
        juce::MemoryBlock bytes;
        juce::WavAudioFormat wav;

        {
            // The writer takes ownership of the raw stream. Both must be gone before the block is
            // read, hence the inner scope: closing the writer finishes the header, and the stream
            // trims the block to the bytes written when it is destroyed.
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), rate,
                                                                                  (unsigned int) block.getNumChannels(), bits, {}, 0));
            int start = 0;

            for (int n : pieces)
            {
                // In a mono block the last channel is channel 0, so both pointers name the same
                // data and channel 1 is not asked for.
                const float* part[2] = { block.getReadPointer (0, start), block.getReadPointer (block.getNumChannels() - 1, start) };
                EXPECT_TRUE (writer->writeFromFloatArrays (part, block.getNumChannels(), n));
                start += n;
            }
        }

        return bytes;
    }

    juce::MemoryBlock writtenByTheEngine (const juce::AudioBuffer<float>& block, double rate, int bits,
                                          const std::vector<int>& pieces)
    {
        juce::MemoryBlock bytes;

        {
            // The same scope rule holds here: the block has its final size once the writer and the
            // stream it owns are destroyed.
            WaveFileWriter writer (std::make_unique<juce::MemoryOutputStream> (bytes, false), rate, block.getNumChannels(), bits);
            int start = 0;

            for (int n : pieces)
            {
                const float* part[2] = { block.getReadPointer (0, start), block.getReadPointer (block.getNumChannels() - 1, start) };
                EXPECT_TRUE (writer.write (part, n));
                start += n;
            }
        }

        return bytes;
    }
}

TEST (WaveFileWriterTest, WritesTheBytesOfTheFormatsOwnWriter)
{
    // Every depth and channel count it takes; lengths with odd frames and odd bytes (the pad
    // byte), pieces that start part-way through a step of the conversion, and a piece longer
    // than one write to the stream; rates the header rounds.
    struct Case { int channels, bits; double rate; std::vector<int> pieces; };
    // Two full writes and a remainder of 5 frames, so a piece ends in a short write.
    const int longPiece = WaveFileWriter::framesPerWrite * 2 + 5;
    // The odd byte counts come from the mono cases: 1 + 2 + 14 frames of 24 bits are 51 bytes, and
    // 333 frames of 8 bits are 333. The case without pieces compares files that hold no samples.
    const Case cases[] =
    {
        { 2, 16, 48000.0,   { 4099, 3, 1, 16 } },
        { 1, 16, 44100.0,   { 5001 } },
        { 2, 24, 96000.0,   { 777, 9, 8 } },
        { 1, 24, 22050.5,   { 1, 2, 14 } },
        { 1, 8,  8000.0,    { 333 } },
        { 2, 8,  48000.0,   { 5, 64 } },
        { 2, 32, 48000.0,   { 2049, 1 } },
        { 1, 32, 44100.0,   { 10 } },
        { 2, 16, 48000.0,   { longPiece } },
        { 1, 24, 48000.0,   { longPiece, 3 } },
        { 2, 24, 44100.0,   {} },
    };

    // A fixed seed gives the same samples on each run, so a mismatch can be reproduced.
    juce::Random random (11);

    for (auto& c : cases)
    {
        int frames = 0;

        for (int n : c.pieces)
            frames += n;

        SCOPED_TRACE (juce::String (c.channels) + " channels, " + juce::String (c.bits) + " bits, "
                      + juce::String (frames) + " frames");

        // The case without pieces has 0 frames; its block still gets one, which is not written to
        // either file.
        juce::AudioBuffer<float> block (c.channels, std::max (1, frames));
        quorvelle_test::fillWithWriterSamples (block, random);

        const auto theirs = writtenByTheFormat (block, c.rate, c.bits, c.pieces);
        const auto ours = writtenByTheEngine (block, c.rate, c.bits, c.pieces);

        // The sizes are compared first, so a missing pad byte or a different header shows up as
        // two numbers rather than as a bare "not equal".
        ASSERT_EQ (ours.getSize(), theirs.getSize());
        EXPECT_TRUE (ours == theirs);
    }
}

TEST (WaveFileWriterTest, AFailedWriteFailsAndSoDoesEveryLaterOne)
{
    juce::AudioBuffer<float> block (2, 1000);
    juce::Random random (3);
    quorvelle_test::fillWithWriterSamples (block, random);
    const float* channels[2] = { block.getReadPointer (0), block.getReadPointer (1) };

    // Stereo 16-bit frames take 4 bytes, so 600 frames fill the 2400 bytes left after the first
    // 104 exactly. The writer owns the stream; the raw pointer is kept to look inside and is valid
    // while the writer lives.
    auto* stream = new FullStream (104 + 4 * 600);
    WaveFileWriter writer (std::unique_ptr<juce::OutputStream> (stream), 48000.0, 2, 16);

    EXPECT_TRUE (writer.write (channels, 600));
    EXPECT_FALSE (writer.write (channels, 1));
    EXPECT_EQ (stream->getDataSize(), (size_t) (104 + 4 * 600)) << "nothing of the failed write is in the file";

    // The stream would now take the frame, so the refusal that follows must come from the writer's
    // own memory of the failure.
    stream->room = 1 << 20;
    EXPECT_FALSE (writer.write (channels, 1)) << "a writer that failed stays failed";
}

TEST (WaveFileWriterTest, StandsInOnlyForPlainWaveFilesUnderTheRF64Size)
{
    // Adds nothing to its base, so its case shows that being derived from the WAV format is not
    // enough.
    struct OtherWave  : public juce::WavAudioFormat {};

    juce::WavAudioFormat wav;
    OtherWave otherWave;
    juce::AiffAudioFormat aiff;
    juce::StringPairArray none, tagged;
    tagged.set (juce::WavAudioFormat::bwavDescription, "a render");

    // 2^32 bytes of samples make an RF64 file.
    const juce::int64 mostStereo16 = 0xffffffffLL / 4;

    // Each refused case differs from an accepted one in a single respect. At the size limit,
    // 1073741823 frames of 4 bytes make 4294967292 bytes, and one frame more makes exactly 2^32.
    struct Case { juce::AudioFormat* format; int channels, bits; const juce::StringPairArray* metadata; juce::int64 frames; bool writes; };
    const Case cases[] =
    {
        { &wav,       2, 16, &none,   48000,             true },
        { &wav,       1, 8,  &none,   48000,             true },
        { &wav,       2, 24, &none,   0,                 true },
        { &wav,       1, 32, &none,   48000,             true },
        { &wav,       2, 16, &none,   mostStereo16,      true },
        { &wav,       2, 16, &none,   mostStereo16 + 1,  false },
        { &wav,       3, 16, &none,   48000,             false },
        { &wav,       2, 12, &none,   48000,             false },
        { &wav,       2, 16, &tagged, 48000,             false },
        { &otherWave, 2, 16, &none,   48000,             false },
        { &aiff,      2, 16, &none,   48000,             false },
    };

    for (auto& c : cases)
        EXPECT_EQ (WaveFileWriter::canWrite (*c.format, c.channels, c.bits, *c.metadata, c.frames), c.writes)
            << c.format->getFormatName() << ", " << c.channels << " channels, " << c.bits << " bits, "
            << c.metadata->size() << " tags, " << c.frames << " frames";
}
