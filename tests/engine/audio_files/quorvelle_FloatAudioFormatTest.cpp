// The engine's raw float format: the header it writes, what its two readers accept and
// deliver, and how they behave on hand-made broken files.

#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/audio_files/quorvelle_FloatAudioFormat.h>

using namespace quorvelle_engine;

namespace
{
    // Yields -1000/1024 to 999/1024 in steps of 1/1024, which a float holds exactly, so the tests
    // can compare with ASSERT_EQ. Channel 0 starts at -0.9765625 and channel 1 at -869/1024, so
    // swapped channels show up.
    float sampleValue (int channel, int frame)     { return (float) ((frame * 7 + channel * 131) % 2000 - 1000) / 1024.0f; }

    /** A header as the writer lays it out, with every field chosen by the test. */
    juce::MemoryBlock makeHeader (int rate, int length, int channels, int byteOrder = 0, int dataOffset = 512,
                                  juce::int32 magicValue = FloatAudioFormat::magic)
    {
        // writeInt and writeShort store little-endian whatever the host, which is the order the
        // writer test checks for these fields.
        juce::MemoryOutputStream out;
        out.writeInt (magicValue);
        out.writeInt (dataOffset);
        out.writeInt (rate);
        out.writeInt (length);
        out.writeShort ((short) channels);
        out.writeShort ((short) byteOrder);

        // The fields take 4 * 4 + 2 * 2 = 20 bytes and zeros fill the rest up to dataOffset. An
        // offset of 100 gives 80 zeros; an offset below 20 or a negative one gives just the 20
        // field bytes.
        while ((int) out.getPosition() < juce::jmax (20, dataOffset))
            out.writeByte (0);

        return out.getMemoryBlock();
    }

    void appendFrames (juce::MemoryBlock& block, int channels, int frames, bool bigEndian = false)
    {
        // Opened in append mode, so the frames land behind the header already in the block. The
        // block gets its final size when the stream goes out of scope.
        juce::MemoryOutputStream out (block, true);

        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
            {
                const auto v = sampleValue (c, i);
                juce::uint32 bits;
                // Copies the float's bit pattern into an integer without breaking aliasing rules.
                // As writeInt stores little-endian, swapping the bits first leaves big-endian
                // samples in the file.
                std::memcpy (&bits, &v, 4);
                out.writeInt ((int) (bigEndian ? juce::ByteOrder::swap (bits) : bits));
            }
    }

    juce::File writeBlock (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& data)
    {
        auto f = folder.getChildFile (name);
        // Replaces the whole content, so a loop can reuse one file name and a shorter case keeps
        // no tail of a longer one.
        f.replaceWithData (data.getData(), data.getSize());
        return f;
    }

    juce::File writeWithWriter (const juce::File& f, double rate, int channels, int frames)
    {
        FloatAudioFormat format;
        // An output stream on an existing file starts at its end, so an old file has to go first
        // or the new header would follow the old data.
        f.deleteFile();
        auto out = f.createOutputStream();
        // The writer takes over the released stream. It is asked for 16 bits, yet the files hold
        // 4-byte floats and the stream reader reports 32.
        std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (out.release(), rate, (unsigned) channels, 16, {}, 0));
        juce::AudioBuffer<float> buffer (channels, frames);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (c, i, sampleValue (c, i));

        // Two calls, so the length is the sum of both.
        w->writeFromAudioSampleBuffer (buffer, 0, frames / 2);
        // Subtracting the first half instead of halving again keeps odd lengths whole: 301 frames
        // are written as 150 and 151. The writer is destroyed on return, which closes the file
        // before the caller opens it.
        w->writeFromAudioSampleBuffer (buffer, frames / 2, frames - frames / 2);
        return f;
    }

    std::unique_ptr<juce::AudioFormatReader> streamReaderFor (const juce::File& f)
    {
        // The format object dies on return while the reader lives on, so a reader must not refer
        // back to its format.
        FloatAudioFormat format;
        return quorvelle_test::createReaderFor (format, f);
    }

    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mappedReaderFor (const juce::File& f)
    {
        FloatAudioFormat format;
        std::unique_ptr<juce::MemoryMappedAudioFormatReader> r (format.createMemoryMappedReader (f));

        // A refused file gives null and passes through for the test to check. An accepted one
        // still has to be mapped, because the reader delivers samples only from a mapped section.
        if (r != nullptr)
            r->mapEntireFile();

        return r;
    }

    // Checks num frames from start: those below numReal must equal sampleValue, later ones must be
    // silence. With start 2990, num 20 and numReal 3000, frames 2990 to 2999 are compared and 3000
    // to 3009 must be 0. A failed ASSERT leaves this helper only; the calling test runs on.
    void expectFrames (juce::AudioFormatReader& r, int channels, int start, int num, int numReal)
    {
        juce::AudioBuffer<float> buffer (channels, num);
        buffer.clear();
        ASSERT_TRUE (r.read (&buffer, 0, num, start, true, channels > 1));

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < num; ++i)
                ASSERT_EQ (buffer.getSample (c, i), start + i < numReal ? sampleValue (c, start + i) : 0.0f)
                    << "channel " << c << " frame " << start + i;
    }
}

class FloatAudioFormatTest : public quorvelle_test::EngineTest
{
protected:
    quorvelle_test::ScopedTempFolder temp;
};

TEST_F (FloatAudioFormatTest, WriterLaysOutTheHeaderAndCompletesTheLength)
{
    auto f = writeWithWriter (temp.folder.getChildFile ("a.qvlaudio"), 44100.5, 2, 301);
    juce::MemoryBlock data;
    ASSERT_TRUE (f.loadFileAsData (data));
    // 301 frames of 2 channels at 4 bytes are 2408 bytes behind the 512-byte header, 2920 in
    // total.
    ASSERT_EQ ((int) data.getSize(), 512 + 301 * 2 * 4);

    auto* b = static_cast<const char*> (data.getData());
    EXPECT_EQ (juce::String (b, 4), "QVLF");
    EXPECT_EQ ((int) juce::ByteOrder::littleEndianInt (b + 4), 512);
    EXPECT_EQ ((int) juce::ByteOrder::littleEndianInt (b + 8), 44100);   // ties round to even
    EXPECT_EQ ((int) juce::ByteOrder::littleEndianInt (b + 12), 301);
    EXPECT_EQ ((int) juce::ByteOrder::littleEndianShort (b + 16), 2);
    EXPECT_EQ ((int) juce::ByteOrder::littleEndianShort (b + 18), 0);

    // The fields end at byte 20; the padding up to the first sample has to be zero.
    for (int i = 20; i < 512; ++i)
        ASSERT_EQ (b[i], 0) << i;

    // A writer destroyed without frames leaves just the header, with length 0.
    auto empty = writeWithWriter (temp.folder.getChildFile ("e.qvlaudio"), 48000, 1, 0);
    EXPECT_EQ (empty.getSize(), 512);
    // The two readers differ on a file without frames: the stream reader opens with length 0, the
    // mapped one is refused.
    EXPECT_EQ (streamReaderFor (empty)->lengthInSamples, 0);
    EXPECT_EQ (mappedReaderFor (empty), nullptr);
}

TEST_F (FloatAudioFormatTest, BothReadersDeliverWhatWasWritten)
{
    for (int channels : { 1, 2, 16 })
    {
        SCOPED_TRACE (channels);
        auto f = writeWithWriter (temp.folder.getChildFile ("rt" + juce::String (channels) + ".qvlaudio"), 48000, channels, 3000);

        auto stream = streamReaderFor (f);
        ASSERT_NE (stream, nullptr);
        EXPECT_EQ (stream->sampleRate, 48000.0);
        EXPECT_EQ ((int) stream->numChannels, channels);
        EXPECT_EQ (stream->lengthInSamples, 3000);
        EXPECT_EQ ((int) stream->bitsPerSample, 32);
        EXPECT_TRUE (stream->usesFloatingPointData);
        expectFrames (*stream, channels, 0, 3000, 3000);   // several 5760-byte chunks
        expectFrames (*stream, channels, 2990, 20, 3000);  // past the end: silence

        auto mapped = mappedReaderFor (f);
        ASSERT_NE (mapped, nullptr);
        expectFrames (*mapped, channels, 0, 3000, 3000);
        expectFrames (*mapped, channels, 2990, 20, 3000);

        std::vector<float> frame ((size_t) channels);
        // One value per channel is written to the given memory, so it needs room for every channel
        // of the file.
        mapped->getSample (1234, frame.data());

        for (int c = 0; c < channels; ++c)
            EXPECT_EQ (frame[(size_t) c], sampleValue (c, 1234));

        // Frame 5000 lies past the 3000 in the file. frame[0] still holds -362/1024 from the call
        // before, so the 0 must have been written by this one.
        mapped->getSample (5000, frame.data());
        EXPECT_EQ (frame[0], 0.0f);
    }
}

TEST_F (FloatAudioFormatTest, HeaderValidationAcceptsOnlyUsableRatesAndChannelCounts)
{
    struct Case { int rate, channels; bool accepted; };
    // The values sit on both sides of the limits: rates from 32000 to 192000 and 1 to 16 channels
    // are accepted, ends included.
    const Case cases[] = { { 22050, 2, false }, { 31999, 2, false }, { 32000, 2, true }, { 192000, 2, true },
                           { 192001, 2, false }, { 0, 1, false }, { -44100, 1, false },
                           { 44100, 16, true }, { 44100, 17, false }, { 44100, 0, false }, { 44100, -1, false } };

    for (auto& c : cases)
    {
        auto data = makeHeader (c.rate, 10, c.channels);
        // At least one channel of data is written even for counts of 0 and -1, so those files are
        // refused for their channel field and not for lack of samples.
        appendFrames (data, juce::jmax (1, c.channels), 10);
        auto f = writeBlock (temp.folder, "v.qvlaudio", data);

        // Both readers are temporaries that are gone at the end of their statement, so the file is
        // neither open nor mapped when the next case replaces it.
        EXPECT_EQ (streamReaderFor (f) != nullptr, c.accepted) << c.rate << " Hz, " << c.channels << " channels";
        EXPECT_EQ (mappedReaderFor (f) != nullptr, c.accepted) << c.rate << " Hz, " << c.channels << " channels";
    }
}

TEST_F (FloatAudioFormatTest, ReadersHonourTheDataOffsetAndTheByteOrder)
{
    // With 80 padding bytes instead of 492, a reader that assumed samples at byte 512 would
    // deliver wrong frames.
    auto data = makeHeader (44100, 100, 2, 0, 100);
    appendFrames (data, 2, 100);
    auto offsetFile = writeBlock (temp.folder, "o.qvlaudio", data);
    expectFrames (*streamReaderFor (offsetFile), 2, 0, 100, 100);
    expectFrames (*mappedReaderFor (offsetFile), 2, 0, 100, 100);

    // A byte order of 1 marks big-endian samples; the header fields themselves stay little-endian.
    auto swapped = makeHeader (44100, 100, 2, 1);
    appendFrames (swapped, 2, 100, true);
    auto bigFile = writeBlock (temp.folder, "b.qvlaudio", swapped);
    expectFrames (*streamReaderFor (bigFile), 2, 0, 100, 100);

    auto mapped = mappedReaderFor (bigFile);
    expectFrames (*mapped, 2, 90, 20, 100);   // frames 90..109 of a 100-frame file

    juce::Range<float> levels[2];
    // Minimum and maximum have to be taken after swapping the bytes, as the order of unswapped
    // floats means nothing.
    mapped->readMaxLevels (0, 100, levels, 2);

    for (int c = 0; c < 2; ++c)
    {
        // The expected levels come from a plain scan. On channel 0, frames 0 to 99 run from
        // -1000/1024 to -307/1024, so the maximum is negative and a search that began at 0 would
        // be caught.
        float lo = 1e9f, hi = -1e9f;

        for (int i = 0; i < 100; ++i)
        {
            lo = juce::jmin (lo, sampleValue (c, i));
            hi = juce::jmax (hi, sampleValue (c, i));
        }

        EXPECT_EQ (levels[c].getStart(), lo);
        EXPECT_EQ (levels[c].getEnd(), hi);
    }

    // Frames 50 to 149 reach beyond the 100 mapped ones. The result is an empty range at 0,
    // replacing the levels left by the previous call.
    mapped->readMaxLevels (50, 100, levels, 2);   // not inside the mapped section
    EXPECT_TRUE (levels[0].isEmpty() && levels[0].getStart() == 0.0f);
}

TEST_F (FloatAudioFormatTest, BrokenFilesGiveNoReaderOrAClampedOne)
{
    auto good = makeHeader (44100, 10, 2);
    appendFrames (good, 2, 10);

    struct Case { const char* name; juce::MemoryBlock data; bool readable; juce::int64 length; };
    juce::MemoryBlock garbage;
    juce::Random random (7);

    for (int i = 0; i < 4000; ++i)
        garbage.append (&i, 1);

    // The header promises 100000 frames, but 80 bytes follow it. At 8 bytes a frame the length is
    // cut to 10.
    auto claimsMore = makeHeader (44100, 100000, 2);
    appendFrames (claimsMore, 2, 10);

    Case cases[] =
    {
        { "empty",                {},                                         false, 0 },
        { "truncated header",     juce::MemoryBlock (good.getData(), 10),     false, 0 },
        { "header only, no data", makeHeader (44100, 10, 2),                  true,  0 },
        { "garbage",              garbage,                                    false, 0 },
        { "wrong magic",          makeHeader (44100, 10, 2, 0, 512, 0x46564c52), false, 0 },
        { "claims more frames",   claimsMore,                                 true,  10 },
        { "offset beyond file",   makeHeader (44100, 10, 2, 0, 512),          false, 0 },
        { "offset inside fields", makeHeader (44100, 10, 2, 0, 8),            false, 0 },
        { "negative offset",      makeHeader (44100, 10, 2, 0, -512),         false, 0 },
        { "negative length",      makeHeader (44100, -5, 2),                  true,  0 },
    };

    // "offset beyond file": the header says 512, but the file is cut at 300 bytes.
    cases[6].data.setSize (300);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto f = writeBlock (temp.folder, "broken.qvlaudio", c.data);

        auto r = streamReaderFor (f);
        ASSERT_EQ (r != nullptr, c.readable);

        if (r != nullptr)
        {
            EXPECT_EQ (r->lengthInSamples, c.length);
            juce::AudioBuffer<float> buffer (2, 64);
            buffer.clear();
            EXPECT_TRUE (r->read (&buffer, 0, 64, 0, true, true));
            // The longest readable case has 10 frames, so samples 10 to 63 of the buffer have to
            // be silent.
            EXPECT_EQ (buffer.getMagnitude (10, 54), 0.0f);
        }

        auto m = mappedReaderFor (f);
        // The mapped reader needs at least one whole frame. "header only, no data" and "negative
        // length" open as streams of length 0 but give no mapped reader.
        EXPECT_EQ (m != nullptr, c.length > 0);

        if (m != nullptr)
        {
            EXPECT_EQ (m->lengthInSamples, c.length);
            expectFrames (*m, 2, 0, 64, (int) c.length);
        }
    }
}

TEST_F (FloatAudioFormatTest, FailedOpeningLeavesTheStreamToTheCallerWhenAsked)
{
    FloatAudioFormat format;
    // The stream refers to the literal's 23 characters without copying them, which works because a
    // literal outlives it.
    auto* in = new juce::MemoryInputStream ("not a float file at all", 23, false);

    EXPECT_EQ (format.createReaderFor (in, false), nullptr);
    EXPECT_EQ (in->getTotalLength(), 23);   // still ours, and alive
    delete in;

    // With true, the format deletes the stream itself when opening fails, so the test keeps no
    // pointer to it.
    EXPECT_EQ (format.createReaderFor (new juce::MemoryInputStream ("xx", 2, false), true), nullptr);
}

TEST_F (FloatAudioFormatTest, DescribesItself)
{
    FloatAudioFormat format;
    EXPECT_EQ (format.getFormatName(), "Quorvelle audio file");
    EXPECT_EQ (format.getFileExtensions(), juce::StringArray (".qvlaudio"));
    // The decision rests on the extension alone, as these files need not exist. ".freeze" is
    // accepted too, although getFileExtensions lists only ".qvlaudio".
    EXPECT_TRUE (format.canHandleFile (juce::File ("/x/track.freeze")));
    EXPECT_TRUE (format.canHandleFile (juce::File ("/x/render.qvlaudio")));
    EXPECT_FALSE (format.canHandleFile (juce::File ("/x/render.wav")));
    EXPECT_EQ (format.getPossibleSampleRates(), juce::Array<int> ({ 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000 }));
    // In round brackets this is a list with the single entry 32, not a list of 32 entries.
    EXPECT_EQ (format.getPossibleBitDepths(), juce::Array<int> (32));
    EXPECT_FALSE (format.isCompressed());
}
