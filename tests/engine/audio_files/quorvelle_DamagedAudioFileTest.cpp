// Damaged audio files: headers that lie about their channels, bit depth or metadata, FLAC
// frames and Ogg streams that differ from their header. None may crash, hang, change the
// file or be read as if it were sound; each is reported as an error with its path.

#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileChecks.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_ClickNode.h>
#include <future>

using namespace quorvelle_engine;

namespace
{
    /** Bytes of a file, written one field at a time. */
    struct FileBytes
    {
        juce::MemoryBlock data;

        FileBytes& text (const char* s)                     { data.append (s, std::strlen (s)); return *this; }
        FileBytes& u8 (int v)                               { const auto b = (juce::uint8) v; data.append (&b, 1); return *this; }
        FileBytes& be16 (int v)                             { return u8 (v >> 8).u8 (v); }
        FileBytes& be32 (juce::uint32 v)                    { return be16 ((int) (v >> 16)).be16 ((int) (v & 0xffff)); }
        FileBytes& le16 (int v)                             { return u8 (v).u8 (v >> 8); }
        FileBytes& le32 (juce::uint32 v)                    { return le16 ((int) (v & 0xffff)).le16 ((int) (v >> 16)); }
        FileBytes& zeros (int n)                            { for (int i = 0; i < n; ++i) u8 (0); return *this; }
        FileBytes& append (const juce::MemoryBlock& m)      { data.append (m.getData(), m.getSize()); return *this; }
        int size() const                                { return (int) data.getSize(); }
    };

    // 44100 as an 80-bit extended float, as AIFF stores its rate.
    FileBytes& rate44100 (FileBytes& b)      { return b.be16 (0x400e).be16 (0xac44).zeros (6); }

    /** An AIFF file of the given chunks (each given whole, with its header). */
    juce::MemoryBlock aiff (std::initializer_list<juce::MemoryBlock> chunks)
    {
        FileBytes body;
        body.text ("AIFF");

        for (auto& c : chunks)
            body.append (c);

        FileBytes f;
        f.text ("FORM").be32 ((juce::uint32) body.size()).append (body.data);
        return f.data;
    }

    juce::MemoryBlock aiffComm (int channels, juce::uint32 frames, int bits)
    {
        FileBytes c;
        c.text ("COMM").be32 (18).be16 (channels).be32 (frames).be16 (bits);
        return rate44100 (c).data;
    }

    juce::MemoryBlock aiffSound (int numBytes)
    {
        FileBytes c;
        c.text ("SSND").be32 ((juce::uint32) (8 + numBytes)).be32 (0).be32 (0);

        for (int i = 0; i < numBytes; ++i)
            c.u8 (i * 37);

        return c.data;
    }

    /** A RIFF WAV file: a PCM format chunk, a data chunk, then any further chunks. */
    juce::MemoryBlock wav (int channels, int bits, int dataBytes, const juce::MemoryBlock& after = {})
    {
        FileBytes body;
        const int frame = (channels * bits / 8) & 0xffff;
        body.text ("WAVE").text ("fmt ").le32 (16).le16 (1).le16 (channels).le32 (44100)
            .le32 (44100u * (juce::uint32) frame).le16 (frame).le16 (bits);
        body.text ("data").le32 ((juce::uint32) dataBytes);

        for (int i = 0; i < dataBytes; ++i)
            body.u8 (i * 29);

        body.append (after);
        FileBytes f;
        f.text ("RIFF").le32 ((juce::uint32) body.size()).append (body.data);
        return f.data;
    }

    //==========================================================================
    // FLAC, built frame by frame: every subframe is CONSTANT, 16 bits, blocks of 4096.
    juce::uint8 crc8 (const juce::uint8* d, size_t n)
    {
        juce::uint8 c = 0;

        for (size_t k = 0; k < n; ++k)
        {
            c ^= d[k];

            for (int i = 0; i < 8; ++i)
                c = (juce::uint8) ((c & 0x80) ? (c << 1) ^ 0x07 : (c << 1));
        }

        return c;
    }

    juce::uint16 crc16 (const juce::uint8* d, size_t n)
    {
        juce::uint16 c = 0;

        for (size_t k = 0; k < n; ++k)
        {
            c ^= (juce::uint16) (d[k] << 8);

            for (int i = 0; i < 8; ++i)
                c = (juce::uint16) ((c & 0x8000) ? (c << 1) ^ 0x8005 : (c << 1));
        }

        return c;
    }

    constexpr int flacBlock = 4096;

    /** The constant that frame f holds in channel c. */
    int flacValue (int frame, int channel)      { return 0x1000 + frame * 0x200 + channel * 0x40; }

    /** A FLAC stream whose header names headerChannels channels and the given total,
        followed by one frame per entry of frameChannels (1 or 2 channels each).
    */
    juce::MemoryBlock flac (int headerChannels, juce::uint64 totalSamples, std::initializer_list<int> frameChannels)
    {
        FileBytes f;
        f.text ("fLaC").u8 (0x80).u8 (0).be16 (34)                    // last block, STREAMINFO, 34 bytes
         .be16 (flacBlock).be16 (flacBlock).zeros (6);                // block sizes, unknown frame sizes

        const auto packed = ((juce::uint64) 44100 << 44) | ((juce::uint64) (headerChannels - 1) << 41)
                              | ((juce::uint64) 15 << 36) | totalSamples;

        for (int i = 7; i >= 0; --i)
            f.u8 ((int) (packed >> (i * 8)));

        f.zeros (16);   // no MD5

        int index = 0;

        for (int channels : frameChannels)
        {
            FileBytes fr;
            // Sync, fixed blocks; 4096 samples at 44.1 kHz; mono or left/right, 16 bits; frame number.
            fr.u8 (0xff).u8 (0xf8).u8 (0xc9).u8 (((channels - 1) << 4) | (4 << 1)).u8 (index);
            fr.u8 (crc8 (static_cast<const juce::uint8*> (fr.data.getData()), fr.data.getSize()));

            for (int c = 0; c < channels; ++c)
                fr.u8 (0).be16 (flacValue (index, c));   // CONSTANT subframe

            const auto crc = crc16 (static_cast<const juce::uint8*> (fr.data.getData()), fr.data.getSize());
            fr.be16 (crc);
            f.append (fr.data);
            ++index;
        }

        return f.data;
    }

    juce::MemoryBlock oggOf (AudioFileFormatManager& formats, int channels, int frames)
    {
        juce::MemoryBlock out;
        std::unique_ptr<juce::AudioFormatWriter> w (formats.formatOgg->createWriterFor (new juce::MemoryOutputStream (out, false),
                                                                                         44100, (unsigned int) channels, 16, {}, 0));
        juce::AudioBuffer<float> b (channels, frames);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                b.setSample (c, i, 0.25f * std::sin ((float) i * 0.01f * (float) (c + 1)));

        w->writeFromAudioSampleBuffer (b, 0, frames);
        w.reset();
        return out;
    }

    /** Runs the call on another thread and waits at most the given time. A call that has
        not returned by then is left running (its future is never destroyed, since that
        would wait for it) and counts as a hang.
    */
    template <typename Fn>
    bool finishesWithin (int seconds, Fn&& fn)
    {
        auto* future = new std::future<void> (std::async (std::launch::async, std::forward<Fn> (fn)));

        if (future->wait_for (std::chrono::seconds (seconds)) != std::future_status::ready)
            return false;   // the future is leaked on purpose

        future->get();
        delete future;
        return true;
    }
}

class DamagedAudioFileTest : public quorvelle_test::EngineTest
{
protected:
    quorvelle_test::ScopedTempFolder temp;
    AudioFileFormatManager& formats = *AudioFileFormatManager::getInstance();
    AudioFileCache& cache = AudioFileManager::getInstance()->cache;

    juce::File write (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        auto f = temp.folder.getChildFile (name);
        EXPECT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));
        return f;
    }

    /** Reads the file every way the engine does and checks it is refused without harm. */
    void expectRefused (const juce::File& f)
    {
        quorvelle_test::CapturingLogger log;
        juce::MemoryBlock before;
        ASSERT_TRUE (f.loadFileAsData (before));
        const AudioFile af (f);

        const auto info = AudioFileInfo::readFrom (af);
        EXPECT_EQ (info.sampleRate, 0.0);
        EXPECT_EQ (info.format, nullptr);
        EXPECT_EQ (formats.createReaderFor (f), nullptr);

        if (auto r = cache.createReader (af))
        {
            // A mappable file gets an entry; mapping it on this thread fails, and reads give
            // silence and false.
            juce::AudioBuffer<float> b (2, 256);
            b.setSample (0, 0, 1.0f);
            EXPECT_FALSE (r->readSamples (256, b, 0, true, true, -1));
            EXPECT_EQ (b.getMagnitude (0, 256), 0.0f);
            EXPECT_FALSE (cache.isFileMapped (af));
        }

        EXPECT_TRUE (log.hasLineStartingWith ("*** ERROR: ") && log.contains (f.getFullPathName()))
            << log.getLines().joinIntoString ("\n");

        juce::MemoryBlock after;
        ASSERT_TRUE (f.loadFileAsData (after));
        EXPECT_EQ (before, after);
    }
};

TEST_F (DamagedAudioFileTest, HeadersWithUnusableChannelsOrBitsAreRefused)
{
    // The COMM chunk of this 60-byte file is cut short after its bit depth (0): the rate
    // would be read from the next chunk. Mapped as it stands, its frame size is 0.
    FileBytes cutComm;
    cutComm.text ("COMM").be32 (8).be16 (1).be32 (100).be16 (0);
    const auto truncatedAiff = aiff ({ cutComm.data, aiffSound (16) });
    ASSERT_EQ (truncatedAiff.getSize(), 60u);

    // A cue chunk that claims nearly 4 GB in a file of a hundred bytes.
    FileBytes hugeCue;
    hugeCue.text ("cue ").le32 (0xfffffff0u).le32 (1);

    struct Case { const char* name; juce::MemoryBlock bytes; };
    const Case cases[] = {
        { "cut_comm.aif",       truncatedAiff },
        { "channels_65535.wav", wav (0xffff, 16, 8) },
        { "channels_65535.aif", aiff ({ aiffComm (0xffff, 4, 16), aiffSound (8) }) },
        { "bits_0.wav",         wav (1, 0, 8) },
        { "bits_12.aif",        aiff ({ aiffComm (1, 4, 12), aiffSound (8) }) },
        { "channels_0.aif",     aiff ({ aiffComm (0, 4, 16), aiffSound (8) }) },
        { "huge_cue.wav",       wav (1, 16, 8, hugeCue.data) },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectRefused (write (c.name, c.bytes));

        // A click sound is a file the user picked, read from memory.
        if (juce::String (c.name).endsWith (".wav"))
        {
            EXPECT_EQ (ClickNode::decodeClickSound (c.bytes.getData(), c.bytes.getSize(), 44100.0), nullptr);
        }
    }

    // The same layouts with sane fields read as sound: the checks refuse only the damage.
    for (auto [name, bytes] : { std::pair { "good.aif", aiff ({ aiffComm (2, 2, 16), aiffSound (8) }) },
                                std::pair { "good.wav", wav (2, 16, 8) } })
    {
        SCOPED_TRACE (name);
        const auto info = AudioFileInfo::readFrom (AudioFile (write (name, bytes)));
        EXPECT_EQ (info.sampleRate, 44100.0);
        EXPECT_EQ (info.numChannels, 2);
        EXPECT_EQ (info.lengthInSamples, 2);
    }
}

TEST_F (DamagedAudioFileTest, MarkerAndCommentTablesNeverHang)
{
    // Tables that claim 0xFFFF entries in a chunk of a few bytes: damaged, refused at once.
    FileBytes markers, comments;
    markers.text ("MARK").be32 (4).be16 (0xffff).be16 (1);
    comments.text ("COMT").be32 (4).be16 (0xffff).be16 (1);

    // A real table of 0xFFFF markers, each with an empty name: large, but not damaged.
    FileBytes fullTable;
    fullTable.text ("MARK").be32 (2 + 0xffff * 8).be16 (0xffff);

    for (int i = 0; i < 0xffff; ++i)
        fullTable.be16 (i + 1).be32 ((juce::uint32) i).u8 (0).u8 (0);

    const auto claimingMarkers = write ("markers.aif", aiff ({ aiffComm (1, 4, 16), markers.data, aiffSound (8) }));
    const auto claimingComments = write ("comments.aif", aiff ({ aiffComm (1, 4, 16), comments.data, aiffSound (8) }));
    const auto manyMarkers = write ("many_markers.aif", aiff ({ aiffComm (1, 4, 16), fullTable.data, aiffSound (8) }));

    for (auto& f : { claimingMarkers, claimingComments })
    {
        SCOPED_TRACE (f.getFileName());
        ASSERT_TRUE (finishesWithin (60, [&] { expectRefused (f); }));
    }

    AudioFileInfo info;
    ASSERT_TRUE (finishesWithin (120, [&] { info = AudioFileInfo::readFrom (AudioFile (manyMarkers)); }));
    EXPECT_EQ (info.sampleRate, 44100.0);
    EXPECT_EQ (info.metadata["NumCuePoints"], "65535");
    EXPECT_EQ (info.metadata["Cue65534Identifier"], "65535");
    EXPECT_EQ (info.metadata["cue65534offset"], "65534");   // keys ignore case
}

TEST_F (DamagedAudioFileTest, FlacFramesThatDifferFromTheHeaderAreNeverRead)
{
    // Every frame is mono, the header says eight channels. Seeking into a frame (not to its
    // start) is where the framework's reader follows pointers the decoder never set.
    const auto lying = write ("lying.flac", flac (8, 3 * flacBlock, { 1, 1, 1 }));
    expectRefused (lying);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (lying.loadFileAsData (bytes));
    std::unique_ptr<juce::AudioFormatReader> direct (formats.formatFlac->createReaderFor (new juce::MemoryInputStream (bytes, false), true));
    ASSERT_NE (direct, nullptr);
    juce::AudioBuffer<float> eight (8, 512);

    for (int start : { 1024, flacBlock + 1000, 2 * flacBlock + 17 })
    {
        SCOPED_TRACE (start);
        eight.clear();
        eight.setSample (0, 0, 1.0f);
        ASSERT_TRUE (direct->read (&eight, 0, 512, start, true, true));
        EXPECT_EQ (eight.getMagnitude (0, 512), 0.0f);
    }

    // A stereo stream with one damaged (mono) frame in its middle: the good frames read as
    // written, the damaged one as silence, also when a seek lands inside it.
    const auto damaged = write ("damaged.flac", flac (2, 3 * flacBlock, { 2, 1, 2 }));
    const auto info = AudioFileInfo::readFrom (AudioFile (damaged));
    EXPECT_EQ (info.sampleRate, 44100.0);
    EXPECT_EQ (info.numChannels, 2);
    EXPECT_EQ (info.lengthInSamples, 3 * flacBlock);

    auto reader = formats.createReaderFor (damaged);
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> b (2, 100);

    // Frame 1 is the damaged one.
    auto expected = [] (int sample, int channel)
    {
        const int frame = sample / flacBlock;
        return frame == 1 ? 0.0f : (float) flacValue (frame, channel) / 32768.0f;
    };

    for (int start : { 2 * flacBlock + 900, flacBlock + 1000, 10, flacBlock + 3000, 2 * flacBlock + 5, 4000 })
    {
        SCOPED_TRACE (start);
        b.clear();
        ASSERT_TRUE (reader->read (&b, 0, 100, start, true, true));

        for (int i = 0; i < 100; ++i)
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (b.getSample (c, i), expected (start + i, c)) << i;
    }
}

TEST_F (DamagedAudioFileTest, FlacWithoutALengthIsCountedAndReadsBackWhatWasWritten)
{
    const auto written = temp.folder.getChildFile ("written.flac");
    {
        AudioFileWriter::Ptr w (new AudioFileWriter (AudioFile (written), formats.formatFlac.get(), 2, 44100, 24, {}, 0));
        juce::AudioBuffer<float> block (2, 30000);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 30000; ++i)
                block.setSample (c, i, (float) ((i * 7 + c * 1001) % 2048 - 1024) / 2048.0f);

        ASSERT_TRUE (w->appendBuffer (block, 30000));
    }

    // The same stream with the header's total (the low 36 bits of bytes 18..25) cleared.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (written.loadFileAsData (bytes));
    auto* b = static_cast<juce::uint8*> (bytes.getData());
    ASSERT_EQ (std::memcmp (b, "fLaC", 4), 0);
    b[21] &= 0xf0;
    b[22] = b[23] = b[24] = b[25] = 0;
    const auto unknownLength = write ("unknown_length.flac", bytes);

    for (auto& f : { written, unknownLength })
    {
        SCOPED_TRACE (f.getFileName());
        auto reader = formats.createReaderFor (f);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, 30000);

        // Backwards, forwards and across block boundaries.
        juce::AudioBuffer<float> out (2, 700);

        for (int start : { 29500, 0, 12345, 4000, 4096 * 3 - 350, 29999 })
        {
            ASSERT_TRUE (reader->read (&out, 0, 700, start, true, true));

            for (int i = 0; i < 700; ++i)
                for (int c = 0; c < 2; ++c)
                {
                    const int frame = start + i;
                    const float expected = frame < 30000 ? (float) ((frame * 7 + c * 1001) % 2048 - 1024) / 2048.0f : 0.0f;
                    ASSERT_NEAR (out.getSample (c, i), expected, 1.0e-6) << start << " " << i;
                }
        }
    }
}

TEST_F (DamagedAudioFileTest, OggStreamsThatChangeChannelsAreRefused)
{
    // Two Ogg-Vorbis streams chained in one file, the second with fewer channels.
    auto chained = oggOf (formats, 2, 3000);
    const auto mono = oggOf (formats, 1, 3000);
    chained.append (mono.getData(), mono.getSize());
    expectRefused (write ("chained.ogg", chained));

    // Chained streams alike in channels and rate are fine.
    auto alike = oggOf (formats, 2, 3000);
    const auto second = oggOf (formats, 2, 3000);
    alike.append (second.getData(), second.getSize());
    const auto info = AudioFileInfo::readFrom (AudioFile (write ("alike.ogg", alike)));
    EXPECT_EQ (info.sampleRate, 44100.0);
    EXPECT_EQ (info.lengthInSamples, 6000);
}

TEST_F (DamagedAudioFileTest, AiffDescriptionsThatTheFrameworkWouldMisreadAreRefused)
{
    // A COMM chunk as an AIFC file has it: its rate's first two bytes, then a compression.
    auto comm = [] (int rateExponent, const char* compression)
    {
        FileBytes c;
        c.text ("COMM").be32 (compression != nullptr ? 24 : 18).be16 (2).be32 (4).be16 (16)
         .be16 (rateExponent).be16 (0xac44).zeros (6);

        if (compression != nullptr)
            c.text (compression).u8 (0).u8 (0);

        return c.data;
    };

    FileBytes nameOnly;
    nameOnly.text ("COMM");

    struct Case { const char* name; juce::MemoryBlock bytes; };
    const Case cases[] = {
        // The framework's reader stops inside such a description and leaves the byte order
        // of the samples unset; its mapped reader then copies that unset flag.
        { "rate_below_2_hz.aif",     aiff ({ comm (0x3f00, nullptr), aiffSound (16) }) },
        { "rate_not_a_number.aif",   aiff ({ comm (0x0908, nullptr), aiffSound (16) }) },
        { "rate_negative.aif",       aiff ({ comm (0xc00e, nullptr), aiffSound (16) }) },
        { "compressed.aif",          aiff ({ comm (0x400e, "ima4"), aiffSound (16) }) },
        // Sound data before the description: its frame size would be used unset.
        { "sound_first.aif",         aiff ({ aiffSound (16), aiffComm (2, 4, 16) }) },
        // Frames described but no sound data: its position would be used unset.
        { "no_sound.aif",            aiff ({ aiffComm (2, 4, 16) }) },
        // A description cut by the end of the file, or only its name.
        { "comm_cut.aif",            [&] { auto b = aiff ({ aiffComm (2, 4, 16) }); b.setSize (b.getSize() - 4); return b; }() },
        { "comm_name_only.aif",      aiff ({ aiffSound (16), nameOnly.data }) },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectRefused (write (c.name, c.bytes));
    }

    // The same descriptions whole, with a rate and compression the reader knows, read.
    for (auto [name, bytes] : { std::pair { "none.aif", aiff ({ comm (0x400e, "NONE"), aiffSound (16) }) },
                                std::pair { "sowt.aif", aiff ({ comm (0x400e, "sowt"), aiffSound (16) }) },
                                std::pair { "plain.aif", aiff ({ comm (0x400e, nullptr), aiffSound (16) }) } })
    {
        SCOPED_TRACE (name);
        const auto info = AudioFileInfo::readFrom (AudioFile (write (name, bytes)));
        EXPECT_EQ (info.sampleRate, 44100.0);
        EXPECT_EQ (info.lengthInSamples, 4);
    }
}

TEST_F (DamagedAudioFileTest, MappedSamplesAtAnyByteOffsetReadAsTheyWereWritten)
{
    // Stereo frames of known values, stored at every offset modulo 4 from the file's start:
    // AIFF through its sound chunk's offset field, WAV through a chunk before its data.
    constexpr int frames = 300;
    auto value = [] (int channel, int frame) { return (frame * 37 + channel * 11) % 200 - 100; };

    struct Encoding { const char* name; int bits; bool isFloat, littleEndian; };
    const Encoding encodings[] = { { "int16", 16, false, false }, { "int24", 24, false, false },
                                   { "int32", 32, false, false }, { "float32", 32, true, false },
                                   { "int16_sowt", 16, false, true }, { "int24_sowt", 24, false, true } };

    auto sampleBytes = [&] (const Encoding& e)
    {
        FileBytes b;

        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < 2; ++c)
            {
                const int v = value (c, i);
                juce::uint32 word;

                if (e.isFloat)
                {
                    const float f = (float) v / 128.0f;
                    std::memcpy (&word, &f, 4);
                }
                else
                {
                    word = (juce::uint32) (v * (1 << (e.bits - 8)));
                }

                for (int k = 0; k < e.bits / 8; ++k)
                {
                    const int shift = e.littleEndian ? 8 * k : e.bits - 8 * (k + 1);
                    b.u8 ((int) (word >> shift));
                }
            }

        return b.data;
    };

    auto expectReadsBack = [&] (const juce::File& f)
    {
        const AudioFile af (f);
        auto r = cache.createReader (af);
        ASSERT_NE (r, nullptr);
        juce::AudioBuffer<float> b (2, frames);
        r->readPosition = 0;
        ASSERT_TRUE (r->readSamples (frames, b, 0, true, true, -1));
        EXPECT_TRUE (cache.isFileMapped (af));

        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < 2; ++c)
                ASSERT_NEAR (b.getSample (c, i), (float) value (c, i) / 128.0f, 1.0e-6) << "channel " << c << " frame " << i;
    };

    for (auto& e : encodings)
    {
        for (int offset = 0; offset < 4; ++offset)
        {
            const auto name = juce::String (e.name) + "_at_" + juce::String (offset);
            SCOPED_TRACE (name);
            const auto samples = sampleBytes (e);

            FileBytes comm, sound;
            comm.text ("COMM").be32 (24).be16 (2).be32 (frames).be16 (e.bits);
            rate44100 (comm).text (e.isFloat ? "fl32" : (e.littleEndian ? "sowt" : "NONE")).u8 (0).u8 (0);
            sound.text ("SSND").be32 ((juce::uint32) (8 + offset + (int) samples.getSize())).be32 ((juce::uint32) offset).be32 (0)
                 .zeros (offset).append (samples);
            expectReadsBack (write (name + ".aif", aiff ({ comm.data, sound.data })));

            // WAV holds little-endian samples only, and its chunks are padded to an even size.
            if (! e.littleEndian && offset % 2 == 0)
            {
                const auto le = sampleBytes ({ e.name, e.bits, e.isFloat, true });
                const int frameSize = 2 * e.bits / 8;
                FileBytes body;
                body.text ("WAVE").text ("fmt ").le32 (16).le16 (e.isFloat ? 3 : 1).le16 (2).le32 (44100)
                    .le32 ((juce::uint32) (44100 * frameSize)).le16 (frameSize).le16 (e.bits);

                if (offset != 0)
                    body.text ("pad ").le32 ((juce::uint32) offset).zeros (offset);

                body.text ("data").le32 ((juce::uint32) le.getSize()).append (le);
                FileBytes riff;
                riff.text ("RIFF").le32 ((juce::uint32) body.size()).append (body.data);
                expectReadsBack (write (name + ".wav", riff.data));
            }
        }
    }
}

TEST_F (DamagedAudioFileTest, TheKeptDamagedFilesAreRefusedOrReadWithinWhatTheyHold)
{
    auto copyOf = [&] (const char* name)
    {
        const auto source = quorvelle_test::getTestDataFile (juce::String ("faults/") + name);
        juce::MemoryBlock bytes;
        EXPECT_TRUE (source.loadFileAsData (bytes)) << source.getFullPathName();
        return write (name, bytes);
    };

    // A description that the framework's reader takes in part, two AIFF files cut after
    // 60 bytes (its mapped reader divides by their frame size of 0), and a WAV file of
    // 255 channels.
    for (auto* name : { "aiff-mapped-reader-bool-67-bytes.aiff", "truncated-60-bytes-a.aiff",
                        "truncated-60-bytes-b.aiff", "fmt_channels_255.wav" })
    {
        SCOPED_TRACE (name);
        expectRefused (copyOf (name));
    }

    // A WAV file whose data chunk claims 4 GB and holds one frame: read as that frame,
    // then silence, wherever its header says there is sound.
    const AudioFile claiming (copyOf ("data_size_4294967295_of_4.wav"));
    auto r = cache.createReader (claiming);
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (r->getNumChannels(), 2);
    juce::AudioBuffer<float> b (2, 512);

    for (auto start : { (juce::int64) 0, (juce::int64) 1 << 29, ((juce::int64) 1 << 30) - 600 })
    {
        b.applyGain (0.0f);
        b.setSample (0, 100, 1.0f);
        r->readPosition = start;
        r->readSamples (512, b, 0, true, true, -1);
        EXPECT_EQ (b.getMagnitude (0, 512), 0.0f) << start;
    }

    EXPECT_LE (r->getLengthInSamples(), 1);
}

TEST_F (DamagedAudioFileTest, HeadersClaimingMoreFramesThanTheFileHoldsReadOnlyWhatItHolds)
{
    // A data chunk whose length field is set by hand, with the bytes that really follow.
    auto wavClaiming = [] (int channels, int bits, juce::uint32 claimedBytes, int heldBytes, const juce::MemoryBlock& after = {})
    {
        auto f = wav (channels, bits, heldBytes, after);
        const auto dataLength = juce::ByteOrder::swapIfBigEndian (claimedBytes);
        std::memcpy (static_cast<char*> (f.getData()) + 40, &dataLength, 4);   // after "RIFF", "WAVE", the format chunk and "data"
        return f;
    };

    // A sound chunk that claims claimedBytes of samples after its offset field's extra bytes.
    auto aiffClaiming = [] (juce::uint32 describedFrames, juce::uint32 claimedBytes, int offset, int heldBytes)
    {
        FileBytes sound;
        sound.text ("SSND").be32 (8 + claimedBytes).be32 ((juce::uint32) offset).be32 (0).zeros (offset);

        for (int i = 0; i < heldBytes; ++i)
            sound.u8 (1 + i * 37);

        return aiff ({ aiffComm (2, describedFrames, 16), sound.data });
    };

    FileBytes trailingList;
    trailingList.text ("LIST").le32 (12).text ("INFO").text ("ISFT").le32 (0);

    struct Case { const char* name; juce::MemoryBlock bytes; juce::int64 framesHeld; };
    const Case cases[] = {
        { "claims_4gb_holds_10.wav",        wavClaiming (2, 16, 0xffffffffu, 40), 10 },
        { "claims_1000_holds_100_and_a_byte.wav", wavClaiming (2, 16, 1000, 401), 100 },
        { "claims_2gb_holds_none.wav",      wavClaiming (1, 24, 0x7fffffffu, 0), 0 },
        { "claims_4gb_holds_3_24bit.wav",   wavClaiming (2, 24, 0xfffffff0u, 18), 3 },
        { "claims_a_million_holds_10.aif",  aiffClaiming (1000000, 0xfffffff0u, 0, 40), 10 },
        { "offset_4_holds_10.aif",          aiffClaiming (1000000, 4000000, 4, 40), 10 },
        // Whole files keep their length, with a chunk after the samples too.
        { "whole_then_list.wav",            wav (2, 16, 400, trailingList.data), 100 },
        { "whole.aif",                      aiffClaiming (100, 400, 0, 400), 100 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto f = write (c.name, c.bytes);

        auto r = formats.createReaderFor (f);
        ASSERT_NE (r, nullptr);
        EXPECT_EQ (r->lengthInSamples, c.framesHeld);
        EXPECT_EQ (AudioFileInfo::readFrom (AudioFile (f)).lengthInSamples, c.framesHeld);

        auto* format = juce::String (c.name).endsWith (".wav") ? formats.formatWav.get() : formats.formatAiff.get();
        auto mapped = AudioFileChecks::createMappedReader (*format, f);
        ASSERT_NE (mapped, nullptr);
        EXPECT_EQ (mapped->lengthInSamples, c.framesHeld);

        // Every held frame reads as it was stored, the same through the map.
        if (c.framesHeld > 0)
        {
            const int n = (int) c.framesHeld;
            juce::AudioBuffer<float> streamed (2, n), viaMap (2, n);
            ASSERT_TRUE (r->read (&streamed, 0, n, 0, true, true));
            ASSERT_TRUE (mapped->mapEntireFile());
            ASSERT_TRUE (mapped->read (&viaMap, 0, n, 0, true, true));
            EXPECT_GT (streamed.getMagnitude (0, n - 1, 1), 0.0f) << "the last held frame holds sound";

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (viaMap.getSample (ch, i), streamed.getSample (ch, i)) << ch << " " << i;
        }
    }

    // Kept as found: 48 bytes whose data chunk claims 4 GB and holds one stereo frame.
    const auto kept = temp.folder.getChildFile ("data_size_4294967295_of_4.wav");
    ASSERT_TRUE (quorvelle_test::getTestDataFile ("faults/data_size_4294967295_of_4.wav").copyFileTo (kept));
    juce::int64 claimed = 0;
    auto r = AudioFileChecks::createReader (*formats.formatWav, kept, nullptr, &claimed);
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (claimed, 0xffffffffLL / 4);
    EXPECT_EQ (r->lengthInSamples, 1);
}
