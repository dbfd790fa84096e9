// Whole-file operations: silence scanning, section copies, reversing, BWAV stamping and writers.

#include "../../support/quorvelle_TestSupport.h"
#include "../../support/quorvelle_ScopedFileSizeLimit.h"
#include "quorvelle_WriterTestSamples.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFileUtils.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>

using namespace quorvelle_engine;

namespace
{
    using SampleFn = std::function<float (int channel, int frame)>;

    // Returns false when the file can't be opened, the format refuses the channels, rate or depth,
    // or the samples fail to go out. The writer is destroyed on return, which completes the header
    // and closes the file, so a test can read it back straight after the call. Tests wrap the call
    // in ASSERT_TRUE because their later checks mean nothing without the input.
    bool writeFile (const juce::File& f, juce::AudioFormat& format, int channels, double rate, int bits, int frames,
                    const SampleFn& value, const juce::StringPairArray& metadata = {})
    {
        // FileOutputStream opens an existing file with its position at the end, so without the
        // delete the new header and samples would follow the old bytes.
        f.deleteFile();
        auto out = std::make_unique<juce::FileOutputStream> (f);

        if (out->failedToOpen())
            return false;

        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out.get(), rate, (unsigned int) channels,
                                                                                 bits, metadata, 0));
        if (writer == nullptr)
            return false;

        // The writer owns the stream once it has been created, so ownership is given up here.
        // Releasing before the null check would leak the stream when the format refuses, and not
        // releasing would delete it twice.
        out.release();
        juce::AudioBuffer<float> block (channels, frames);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                block.setSample (c, i, value (c, i));

        return writer->writeFromAudioSampleBuffer (block, 0, frames);
    }

    // Repeatable test signal that differs by channel. The remainder less 1000 lies in -1000..1000,
    // so the peak is about 0.909 and nothing clips at an integer depth. Frame 1 of channel 0: 7919
    // % 2001 = 1916, less 1000 is 916, giving about 0.833; frame 0 of channel 1 gives 677 - 1000 =
    // -323, about -0.294. The 64-bit product keeps long files from overflowing an int.
    float noise (int channel, int frame)    { return (float) ((((juce::int64) frame * 7919 + channel * 104729) % 2001) - 1000) / 1100.0f; }

    /** Every channel of the file as the reader delivers it (32-bit integers or float bits). */
    std::vector<std::vector<int>> readRaw (const juce::File& f, juce::StringPairArray* metadata = nullptr,
                                           int* bits = nullptr, bool* isFloat = nullptr)
    {
        auto reader = AudioFileFormatManager::getInstance()->createReaderFor (f);

        // An unreadable file gives an empty vector, so callers check the channel count or use at()
        // before they index into it.
        if (reader == nullptr)
            return {};

        if (metadata != nullptr)  *metadata = reader->metadataValues;
        if (bits != nullptr)      *bits = (int) reader->bitsPerSample;
        if (isFloat != nullptr)   *isFloat = reader->usesFloatingPointData;

        const int n = (int) reader->lengthInSamples;
        // Each channel gets its full length here, and the outer vector isn't resized afterwards,
        // so the pointers collected below stay valid during the read.
        std::vector<std::vector<int>> data (reader->numChannels, std::vector<int> ((size_t) n));
        std::vector<int*> ptrs;

        for (auto& d : data)
            ptrs.push_back (d.data());

        // The closing null isn't part of the channel count passed to read, which is data.size().
        ptrs.push_back (nullptr);
        reader->read (ptrs.data(), (int) data.size(), 0, n, false);
        return data;
    }

    // The result of loading isn't checked: a file that can't be read gives an empty block, and two
    // such blocks compare equal.
    juce::MemoryBlock bytesOf (const juce::File& f)
    {
        juce::MemoryBlock mb;
        f.loadFileAsData (mb);
        return mb;
    }

    // Not added to a pool in these tests. It carries the exit flag that reverse is handed through
    // its job pointer, and runJob is there because the base class requires it.
    struct StopAskingJob  : public juce::ThreadPoolJob
    {
        StopAskingJob() : juce::ThreadPoolJob ("stop") {}
        JobStatus runJob() override { return jobHasFinished; }
    };
}

// GoogleTest builds a new fixture for each test, so every test has its own folder object and names
// such as "src.wav" can recur between tests.
class AudioFileUtilsTest : public quorvelle_test::EngineTest
{
protected:
    quorvelle_test::ScopedTempFolder temp;
    // Refers to the registry's shared instance, so a format taken from its members can be compared
    // by pointer with the result of findFormatForFile.
    AudioFileFormatManager& formats = *AudioFileFormatManager::getInstance();

    juce::File file (const juce::String& name) const   { return temp.folder.getChildFile (name); }
};

TEST_F (AudioFileUtilsTest, NonSilentRangeSpansTheFirstAndLastLoudSampleOfAnyChannel)
{
    const auto f = file ("clicks.wav");
    // Past one scanning block, so that positions in a later block count from the file's start.
    ASSERT_TRUE (writeFile (f, *formats.formatWav, 2, 44100, 16, 70000, [] (int c, int i)
    {
        // The loud samples sit on different channels and one is negative, so the scan has to join
        // the channels and compare magnitudes. The 0.001 background is far below the -40 dB limit,
        // which comes to 0.02 after doubling.
        return (c == 0 && i == 100) || (c == 1 && i == 5000) ? 0.9f : (c == 1 && i == 40000 ? -0.8f : 0.001f);
    }));

    // The end is the index of the last loud sample itself, not one past it: 40000, not 40001.
    EXPECT_EQ (AudioFileUtils::getNonSilentRange (f, -40.0f), juce::Range<juce::int64> (100, 40000));

    const auto silent = file ("silent.wav");
    ASSERT_TRUE (writeFile (silent, *formats.formatWav, 1, 44100, 16, 1000, [] (int, int) { return 0.0f; }));
    // Silence gives the default range from 0 to 0, and so does a missing file, so the caller can't
    // tell the two apart by the result.
    EXPECT_EQ (AudioFileUtils::getNonSilentRange (silent, -40.0f), juce::Range<juce::int64>());

    EXPECT_EQ (AudioFileUtils::getNonSilentRange (file ("missing.wav"), -40.0f), juce::Range<juce::int64>());
}

TEST_F (AudioFileUtilsTest, NonSilentRangeComparesAgainstTwiceTheThresholdGain)
{
    // At -6 dB the level compared is about 1.0: only float samples can pass it.
    const auto f = file ("loud.wav");
    // JUCE stores 32-bit WAV samples as floats, which lets 1.05 survive above full scale.
    ASSERT_TRUE (writeFile (f, *formats.formatWav, 1, 44100, 32, 2000, [] (int, int i)
    {
        return i == 300 ? 0.95f : (i == 700 || i == 1200 ? 1.05f : 0.0f);
    }));

    // -6 dB is a gain of about 0.501, doubled to 1.002: 1.05 passes and 0.95 doesn't, so the range
    // starts at 700. At -20 dB the limit is 2 * 0.1 = 0.2, and the 0.95 at frame 300 counts as
    // well.
    EXPECT_EQ (AudioFileUtils::getNonSilentRange (f, -6.0f), juce::Range<juce::int64> (700, 1200));
    EXPECT_EQ (AudioFileUtils::getNonSilentRange (f, -20.0f), juce::Range<juce::int64> (300, 1200));

    // A 16-bit file cannot exceed full scale, so -6 dB finds nothing loud in it.
    const auto i16 = file ("full.wav");
    ASSERT_TRUE (writeFile (i16, *formats.formatWav, 1, 44100, 16, 2000, [] (int, int i) { return i == 10 ? 1.0f : 0.0f; }));
    EXPECT_EQ (AudioFileUtils::getNonSilentRange (i16, -6.0f), juce::Range<juce::int64>());
    // -12 dB doubles to about 0.502, which the full-scale sample passes. One loud sample gives
    // equal start and end, a range that juce::Range calls empty, so isEmpty() doesn't mean that
    // nothing was found.
    EXPECT_EQ (AudioFileUtils::getNonSilentRange (i16, -12.0f), juce::Range<juce::int64> (10, 10));
}

TEST_F (AudioFileUtilsTest, SectionCopyWritesTheRangeThroughTheDestinationFormat)
{
    const auto src = file ("src.wav");
    ASSERT_TRUE (writeFile (src, *formats.formatWav, 2, 8000, 24, 8000, noise));

    const auto dst = file ("part.aiff");
    // The range is in seconds: 0.25 * 8000 = 2000 up to 0.75 * 8000 = 6000, so 4000 frames are
    // copied and that count is returned.
    EXPECT_EQ (AudioFileUtils::copySectionToNewFile (src, dst, { 0.25, 0.75 }), 4000);

    const auto whole = readRaw (src);
    int bits = 0;
    const auto part = readRaw (dst, nullptr, &bits);
    ASSERT_EQ (part.size(), 2u);
    ASSERT_EQ (part[0].size(), 4000u);
    EXPECT_EQ (bits, 24);

    // Frame i of the copy is frame i + 2000 of the source. The values match exactly across the two
    // formats because the copy keeps the source's 24 bits; a step of 97 checks a spread of frames.
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 4000; i += 97)
            ASSERT_EQ (part[c][i], whole[c][i + 2000]) << c << " " << i;

    // An end before the start makes an empty copy, equal start and end nothing at all.
    EXPECT_EQ (AudioFileUtils::copySectionToNewFile (src, file ("none.wav"), { 0.5, 0.5 }), -1);
    // The refusal has to come before the destination is opened, or an empty file would be left
    // behind.
    EXPECT_FALSE (file ("none.wav").exists());
    EXPECT_EQ (AudioFileUtils::copySectionToNewFile (file ("missing.wav"), file ("x.wav"), { 0.0, 1.0 }), -1);

    // A destination whose format cannot write gets nothing, not even an empty file.
    EXPECT_EQ (AudioFileUtils::copySectionToNewFile (src, file ("loop.rx2"), { 0.25, 0.5 }), -1);
    EXPECT_FALSE (file ("loop.rx2").exists());
}

TEST_F (AudioFileUtilsTest, ASectionCopyThatCannotBeWrittenWholeFailsAndLeavesNoFile)
{
    // 8000 mono 16-bit frames make a copy of about 16 KB, which the writer's stream holds
    // until the copy is closed: only the last writes and the header meet the size limit.
    const auto src = file ("src.wav");
    ASSERT_TRUE (writeFile (src, *formats.formatWav, 1, 8000, 16, 8000, noise));

    // None of these extensions equals ".wav" exactly, so each copy goes through a writer. A plain
    // ".wav" destination for the whole range would be copied as bytes and miss the path under
    // test.
    for (auto* name : { "cut.aiff", "cut.WAV", "cut.flac" })
    {
        SCOPED_TRACE (name);
        const auto dst = file (name);
        juce::int64 copied = 0;

        {
            // The limit lives in its own block so that it is lifted before the checks and the
            // second copy. 8000 frames of 2 bytes are 16000 bytes of samples, above the 10000
            // allowed.
            quorvelle_test::ScopedFileSizeLimit limit (10000);
            copied = AudioFileUtils::copySectionToNewFile (src, dst, { 0.0, 1.0 });
        }

        EXPECT_EQ (copied, -1);
        // The failure shows up as late as closing, when part of the file may already be on disk,
        // so the copy has to remove what it began.
        EXPECT_FALSE (dst.exists());

        // Without the limit the same copy is whole.
        EXPECT_EQ (AudioFileUtils::copySectionToNewFile (src, dst, { 0.0, 1.0 }), 8000);
        EXPECT_EQ (readRaw (dst), readRaw (src));
    }
}

TEST_F (AudioFileUtilsTest, WholeFileCopyIsByteForByteOnlyForTheSameExtension)
{
    const auto src = file ("src.wav");
    ASSERT_TRUE (writeFile (src, *formats.formatWav, 1, 8000, 16, 800, noise));

    // Trailing bytes that no writer would produce tell a byte copy from a written one.
    {
        // Opening an existing file this way appends, so the four zero bytes land after the
        // finished wave data.
        juce::FileOutputStream out (src);
        out.writeInt (0);
    }

    const auto sameExt = file ("copy.wav");
    // 0.1 s at 8000 Hz is 800 frames, the whole file, which together with the matching extension
    // selects the byte copy.
    EXPECT_EQ (AudioFileUtils::copySectionToNewFile (src, sameExt, { 0.0, 0.1 }), 800);
    EXPECT_EQ (bytesOf (sameExt), bytesOf (src));

    const auto otherCase = file ("copy2.WAV");
    EXPECT_EQ (AudioFileUtils::copySectionToNewFile (src, otherCase, { 0.0, 0.1 }), 800);
    // Extensions are compared with case, so ".WAV" counts as another kind and is written anew: the
    // samples agree, but the trailing bytes are gone.
    EXPECT_NE (bytesOf (otherCase), bytesOf (src));
    EXPECT_EQ (readRaw (otherCase), readRaw (src));
}

TEST_F (AudioFileUtilsTest, SectionCopyReplacesAnExistingDestination)
{
    const auto src = file ("src.wav");
    ASSERT_TRUE (writeFile (src, *formats.formatWav, 1, 8000, 16, 8000, noise));

    const auto dst = file ("old.aiff");
    // The old file is far larger than the new one, 400000 bytes of samples against 8000, and has
    // another channel count. Leftover data or an old header would show in the size or in the
    // channels read back.
    ASSERT_TRUE (writeFile (dst, *formats.formatAiff, 2, 44100, 16, 100000, noise));
    const auto oldSize = dst.getSize();

    EXPECT_EQ (AudioFileUtils::copySectionToNewFile (src, dst, { 0.0, 0.5 }), 4000);
    EXPECT_LT (dst.getSize(), oldSize);

    const auto part = readRaw (dst);
    ASSERT_EQ (part.size(), 1u);
    EXPECT_EQ (part[0].size(), 4000u);
}

TEST_F (AudioFileUtilsTest, ReverseWritesTheSamplesBackwardsAsWav)
{
    // expectedBits is the depth of the reversed file and decode is passed on as the last argument
    // of reverse. The 8-bit source comes out at 16 bits; the other depths are kept. The two FLAC
    // rows differ in decode alone and must give the same samples.
    struct Case { const char* name; juce::AudioFormat* format; int bits; int expectedBits; bool decode; };
    const Case cases[] = {
        { "a16.wav",  formats.formatWav.get(),  16, 16, true },
        { "a8.wav",   formats.formatWav.get(),   8, 16, true },
        { "a32.wav",  formats.formatWav.get(),  32, 32, true },
        { "a24.aiff", formats.formatAiff.get(), 24, 24, true },
        { "a.flac",   formats.formatFlac.get(), 16, 16, true },
        { "b.flac",   formats.formatFlac.get(), 16, 16, false },
    };

    // Longer than one block so that the block order is reversed as well as the samples.
    const int frames = 65536 + 1234;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto src = file (c.name);
        ASSERT_TRUE (writeFile (src, *c.format, 2, 44100, c.bits, frames, noise));

        // The suffix is added to the full name, as in "rev_a24.aiff.wav", so the output is a WAV
        // whatever the source was.
        const auto dst = file (juce::String ("rev_") + c.name + ".wav");
        std::atomic<float> progress { 0 };
        ASSERT_TRUE (AudioFileUtils::reverse (src, dst, progress, nullptr, c.decode));
        EXPECT_EQ (progress.load(), 1.0f);

        int bits = 0;
        const auto in = readRaw (src);
        const auto out = readRaw (dst, nullptr, &bits);
        EXPECT_EQ (bits, c.expectedBits);
        EXPECT_EQ (formats.findFormatForFile (dst), formats.formatWav.get());
        ASSERT_EQ (out.size(), 2u);
        ASSERT_EQ (out[0].size(), (size_t) frames);

        for (size_t ch = 0; ch < 2; ++ch)
        {
            // The raw integers are compared after reversal, so float files must match bit for bit.
            // The 8-bit source still matches its 16-bit result because the reader scales integer
            // samples to the top of 32 bits at either depth.
            auto expected = in[ch];
            std::reverse (expected.begin(), expected.end());
            ASSERT_EQ (out[ch], expected) << ch;
        }
    }
}

TEST_F (AudioFileUtilsTest, ReverseDropsAiffMetadataAndKeepsWavMetadata)
{
    juce::StringPairArray meta;
    meta.set ("MidiUnityNote", "64");

    const auto aiff = file ("meta.aiff");
    ASSERT_TRUE (writeFile (aiff, *formats.formatAiff, 1, 44100, 16, 1000, noise, meta));
    juce::StringPairArray read;
    readRaw (aiff, &read);
    // Confirms that the source reads back with AIFF metadata, the case in which reverse is
    // expected to drop the values.
    ASSERT_EQ (read.getValue ("MetaDataSource", {}), "AIFF");

    std::atomic<float> progress { 0 };
    const auto fromAiff = file ("fromAiff.wav");
    ASSERT_TRUE (AudioFileUtils::reverse (aiff, fromAiff, progress, nullptr, true));
    // readRaw replaces the whole array, so entries read from an earlier file can't linger and
    // spoil the check.
    readRaw (fromAiff, &read);
    EXPECT_FALSE (read.containsKey ("MidiUnityNote"));

    const auto wav = file ("meta.wav");
    ASSERT_TRUE (writeFile (wav, *formats.formatWav, 1, 44100, 16, 1000, noise, meta));
    const auto fromWav = file ("fromWav.wav");
    ASSERT_TRUE (AudioFileUtils::reverse (wav, fromWav, progress, nullptr, true));
    readRaw (fromWav, &read);
    EXPECT_EQ (read.getValue ("MidiUnityNote", {}), "64");
}

TEST_F (AudioFileUtilsTest, ReverseStopsWhenTheJobIsAskedToAndFailsOnUnreadableSources)
{
    const auto src = file ("src.wav");
    ASSERT_TRUE (writeFile (src, *formats.formatWav, 1, 44100, 16, 200000, noise));

    StopAskingJob job;
    // The flag is set before the call, so reverse meets it at its first check and progress stays
    // at 0.
    job.signalJobShouldExit();
    std::atomic<float> progress { 0 };
    EXPECT_FALSE (AudioFileUtils::reverse (src, file ("stopped.wav"), progress, &job, true));
    EXPECT_EQ (progress.load(), 0.0f);

    const auto junk = file ("junk.wav");
    // The name says WAV but the content has no header, so creating the reader fails, and that must
    // happen before the destination is made.
    junk.replaceWithText ("not audio at all");
    EXPECT_FALSE (AudioFileUtils::reverse (junk, file ("junkrev.wav"), progress, nullptr, true));
    EXPECT_FALSE (file ("junkrev.wav").exists());
}

TEST_F (AudioFileUtilsTest, BwavMetadataNamesThisProgramAndTheTimeReference)
{
    juce::StringPairArray meta;
    // One key is set that the stamp must overwrite and one that it must leave, which shows that
    // values are merged into the array and not put in place of it.
    meta.set ("bwav originator", "someone else");
    meta.set ("other", "kept");
    AudioFileUtils::createBWAVMetadata (meta, -1234567890123LL);

    EXPECT_EQ (meta["bwav originator"], "quorvelle");
    EXPECT_EQ (meta["bwav time reference"], "-1234567890123");
    EXPECT_EQ (meta["other"], "kept");
    EXPECT_EQ (meta["bwav origination date"], juce::Time::getCurrentTime().formatted ("%Y-%m-%d"));
    // The clock moves on between stamping and checking, so the length of the text is tested and
    // not its value.
    EXPECT_EQ (meta["bwav origination time"].length(), 8);

    for (auto key : { "bwav description", "bwav originator ref", "bwav coding history" })
    {
        // Indexing a missing key also gives an empty string, so the isEmpty check alone would pass
        // for a key that was never set.
        EXPECT_TRUE (meta.containsKey (key)) << key;
        EXPECT_TRUE (meta[key].isEmpty()) << key;
    }
}

TEST_F (AudioFileUtilsTest, TimeReferenceIsPatchedInPlaceAsTwoLittleEndianWords)
{
    juce::StringPairArray meta;
    // The writer adds a bext chunk when it is given BWAV metadata. Without this stamp there would
    // be no time reference to patch.
    AudioFileUtils::createBWAVMetadata (meta, 1000);

    const auto f = file ("take.wav");
    ASSERT_TRUE (writeFile (f, *formats.formatWav, 2, 48000, 24, 4800, noise, meta));
    const auto before = bytesOf (f);

    // A value above 32 bits puts something in both halves: the low word is 5 and the high word 1.
    // Swapped or truncated words would then show.
    const juce::int64 ref = (1LL << 32) + 5;
    AudioFileUtils::setBWAVTimeReference (f, ref);

    juce::StringPairArray read;
    const auto samples = readRaw (f, &read);
    EXPECT_EQ (read["bwav time reference"], juce::String (ref));
    EXPECT_EQ (read["bwav originator"], "quorvelle");
    EXPECT_FALSE (samples.empty());

    // Only the eight bytes of the time reference changed.
    const auto after = bytesOf (f);
    ASSERT_EQ (after.getSize(), before.getSize());
    const auto* a = static_cast<const juce::uint8*> (after.getData());
    const auto* b = static_cast<const juce::uint8*> (before.getData());
    int bext = -1;

    // The bound of 2048 stays inside the file, whose samples alone take 4800 * 2 * 3 = 28800
    // bytes.
    for (int i = 0; i + 4 <= 2048; ++i)
        if (std::memcmp (a + i, "bext", 4) == 0)
            bext = i;

    ASSERT_GE (bext, 0);
    // TimeReferenceLow and TimeReferenceHigh follow 338 bytes of text fields in the chunk.
    const int words = bext + 8 + 338;
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (a + words), 5u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (a + words + 4), 1u);

    for (size_t i = 0; i < after.getSize(); ++i)
        if (i < (size_t) words || i >= (size_t) words + 8)
        {
            ASSERT_EQ (a[i], b[i]) << i;
        }
}

TEST_F (AudioFileUtilsTest, TimeReferenceLeavesFilesWithoutABextChunkAlone)
{
    const auto plain = file ("plain.wav");
    ASSERT_TRUE (writeFile (plain, *formats.formatWav, 1, 44100, 16, 1000, noise));
    const auto aiff = file ("plain.aiff");
    ASSERT_TRUE (writeFile (aiff, *formats.formatAiff, 1, 44100, 16, 1000, noise));
    const auto text = file ("bext.wav");
    // Holds the letters of both tags but no valid chunk layout, so a patch that merely searched
    // for "bext" would damage it.
    text.replaceWithText ("RIFF bext this is no wave file");

    for (auto& f : { plain, aiff, text })
    {
        const auto before = bytesOf (f);
        AudioFileUtils::setBWAVTimeReference (f, 77);
        EXPECT_EQ (bytesOf (f), before) << f.getFileName();
    }

    // A wave file that is not there (moved away while its take was written) is left
    // alone, and nothing is made in its place.
    const auto gone = file ("gone.wav");
    ASSERT_FALSE (gone.exists());
    // The call returns nothing, so the state of the disk is the evidence that no file was created.
    AudioFileUtils::setBWAVTimeReference (gone, 77);
    EXPECT_FALSE (gone.exists());
}

TEST_F (AudioFileUtilsTest, WriterComesFromTheFirstWritingFormatForTheName)
{
    struct Case { const char* name; bool expected; };
    // ".rx2" belongs to a known format that can be read but not written, and ".txt" to no format;
    // both must give null.
    const Case cases[] = { { "a.wav", true }, { "a.aif", true }, { "a.flac", true }, { "a.ogg", true },
                           { "a.rx2", false }, { "a.txt", false } };

    for (auto& c : cases)
    {
        const auto f = file (c.name);
        // The arguments run file, channels, bits, metadata, rate, an order unlike that of JUCE's
        // createWriterFor, where the rate comes first.
        auto writer = AudioFileUtils::createWriterFor (f, 2, 16, {}, 44100);
        EXPECT_EQ (writer != nullptr, c.expected) << c.name;
    }

    // A new writer starts an existing file afresh.
    const auto f = file ("again.wav");
    f.replaceWithText (juce::String::repeatedString ("x", 100000));

    {
        // The writer must be gone before the size and content are checked, since its destruction
        // finishes the header and closes the file; hence the block.
        auto writer = AudioFileUtils::createWriterFor (f, 1, 16, {}, 8000);
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> block (1, 100);
        block.clear();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (block, 0, 100));
    }

    // 100 frames of 2 bytes plus a header stay well under 1000, while any part of the old 100000
    // bytes left in place would exceed it.
    EXPECT_LT (f.getSize(), 1000);
    // at() throws if the file could not be read and no channel came back, so the test fails
    // instead of reading out of bounds.
    EXPECT_EQ (readRaw (f).at (0).size(), 100u);
}

// Section copies and the BWAV time reference, checked on a ramp whose every sample names its frame.
namespace
{
    // At 1000 Hz a frame is one millisecond, so 0.25 s is frame 250 and a sample's value shows
    // directly which source frame it came from.
    class AudioFileSectionTest  : public quorvelle_test::EngineTest
    {
    protected:
        /** A mono 16-bit file of 1000 Hz whose sample i holds i / 32768. */
        juce::File writeRamp (const juce::String& name, int frames, const juce::StringPairArray& metadata = {})
        {
            // An existing file is not removed first and the stream would append to it, so each
            // name should be used once per test.
            auto file = temp.folder.getChildFile (name);
            juce::AudioBuffer<float> b (1, frames);

            // Works for up to 32768 frames; the next value would be 1.0, which 16 bits can't hold,
            // and samples would stop naming their frame.
            for (int i = 0; i < frames; ++i)
                b.setSample (0, i, (float) i / 32768.0f);

            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (file), 1000.0, 1, 16, metadata, 0));
            // The ASSERT macros return from a void function and can't be used in one that returns
            // a file.
            EXPECT_NE (w, nullptr);
            w->writeFromAudioSampleBuffer (b, 0, frames);
            return file;
        }

        static std::vector<int> readSteps (const juce::File& f)
        {
            juce::WavAudioFormat wav;
            auto r = quorvelle_test::createReaderFor (wav, f);

            if (r == nullptr)
                return {};

            juce::AudioBuffer<float> b (1, (int) r->lengthInSamples);
            r->read (&b, 0, (int) r->lengthInSamples, 0, true, false);
            std::vector<int> steps;

            // Undoes the scaling of writeRamp: 250 / 32768 comes back as 250, with rounding to
            // absorb small float errors.
            for (int i = 0; i < b.getNumSamples(); ++i)
                steps.push_back (juce::roundToInt (b.getSample (0, i) * 32768.0f));

            return steps;
        }

        quorvelle_test::ScopedTempFolder temp;
    };
}

TEST_F (AudioFileSectionTest, CopyingASectionWritesThoseSamplesOnly)
{
    const auto source = writeRamp ("source.wav", 1000);
    const auto dest = temp.folder.getChildFile ("part.wav");

    EXPECT_EQ (AudioFileUtils::copySectionToNewFile (source, dest, { 0.25, 0.5 }), 250);
    const auto steps = readSteps (dest);
    ASSERT_EQ (steps.size(), 250u);
    EXPECT_EQ (steps.front(), 250);
    // The end of the range is exclusive: 0.5 s is frame 500, so the last one copied is 499.
    EXPECT_EQ (steps.back(), 499);

    EXPECT_EQ (AudioFileUtils::copySectionToNewFile (source, temp.folder.getChildFile ("none.wav"), { 0.3, 0.3 }), -1);
    EXPECT_FALSE (temp.folder.getChildFile ("none.wav").exists()) << "an empty range opens nothing";
    EXPECT_EQ (AudioFileUtils::copySectionToNewFile (temp.folder.getChildFile ("missing.wav"), dest, { 0.0, 1.0 }), -1);
}

TEST_F (AudioFileSectionTest, CopyingAWholeFileToTheSameKindCopiesItsBytes)
{
    const auto source = writeRamp ("source.wav", 1000);
    const auto dest = temp.folder.getChildFile ("copy.wav");

    // 2.0 s at 1000 Hz gives 2000 although 1000 frames exist, so the result of a whole-file copy
    // can't be taken as the number of frames in the new file.
    EXPECT_EQ (AudioFileUtils::copySectionToNewFile (source, dest, { 0.0, 2.0 }), 2000)
        << "the range's length, although the file is shorter";
    EXPECT_TRUE (dest.hasIdenticalContentTo (source));
}

TEST_F (AudioFileSectionTest, TheTimeReferenceIsPatchedInPlaceWhenTheFileHasABextChunk)
{
    juce::StringPairArray meta;
    // Any BWAV value makes the writer add the chunk; the second file gets none and serves as the
    // control.
    meta.set (juce::WavAudioFormat::bwavTimeReference, "0");
    meta.set (juce::WavAudioFormat::bwavOriginator, "test");
    const auto withBext = writeRamp ("bext.wav", 100, meta);
    const auto plain = writeRamp ("plain.wav", 100);
    juce::MemoryBlock before;
    plain.loadFileAsData (before);

    AudioFileUtils::setBWAVTimeReference (withBext, ((juce::int64) 1 << 32) + 5);
    AudioFileUtils::setBWAVTimeReference (plain, 12345);

    juce::WavAudioFormat wav;
    auto r = quorvelle_test::createReaderFor (wav, withBext);
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (r->metadataValues[juce::WavAudioFormat::bwavTimeReference], juce::String (((juce::int64) 1 << 32) + 5));
    EXPECT_EQ (readSteps (withBext).size(), 100u);

    juce::MemoryBlock after;
    plain.loadFileAsData (after);
    EXPECT_EQ (before, after) << "a file without the chunk stays as it was";
}

TEST (AudioFileUtilsWriting, FloatArraysWriteTheSameBytesAsTheWritersOwnConversion)
{
    // The fast conversion must give the file the writer's own conversion gives: every
    // sample value that rounds, clips or is not a number, at each integer depth, in
    // channel counts and lengths that leave odd samples and span several pieces.
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    // The fixed seed gives the same samples on every run, so a failure can be repeated.
    juce::Random random (7);

    struct Case { juce::AudioFormat* format; int bits, channels, frames; };
    // The last row has a single frame, so its first call gets 1 / 3 = 0 frames and an empty write
    // is covered too.
    const Case cases[] = { { &wav, 16, 2, 4099 }, { &wav, 24, 1, 5000 }, { &wav, 8, 3, 777 }, { &wav, 32, 2, 2049 },
                           { &aiff, 16, 2, 3001 }, { &aiff, 24, 2, 1 } };

    for (auto& c : cases)
    {
        juce::AudioBuffer<float> block (c.channels, c.frames);
        // Filled once per case, before either writer runs, so both conversions get identical
        // input.
        quorvelle_test::fillWithWriterSamples (block, random);

        juce::MemoryBlock theirs, ours;
        // Shared by all the calls of a case, so writeFloatArrays must cope with a buffer still
        // sized and filled by an earlier piece.
        std::vector<int> scratch;

        for (auto* bytes : { &theirs, &ours })
        {
            auto* out = new juce::MemoryOutputStream (*bytes, false);
            // The writer owns the stream and both go at the end of each pass, which finishes the
            // header and trims the block to the bytes written. The sizes can be compared after the
            // loop for that reason.
            std::unique_ptr<juce::AudioFormatWriter> writer (c.format->createWriterFor (out, 48000.0, (unsigned int) c.channels,
                                                                                        c.bits, {}, 0));
            ASSERT_NE (writer, nullptr) << c.bits;

            // Two calls each, so that a call that starts part-way through is written too.
            const int first = c.frames / 3;

            for (auto [start, n] : { std::pair<int, int> { 0, first }, { first, c.frames - first } })
            {
                // Refers to the block's own samples from start onwards without copying them, so
                // both passes read the same memory.
                juce::AudioBuffer<float> part (block.getArrayOfWritePointers(), c.channels, start, n);

                if (bytes == &theirs)
                    ASSERT_TRUE (writer->writeFromFloatArrays (part.getArrayOfReadPointers(), c.channels, n));
                else
                    ASSERT_TRUE (AudioFileUtils::writeFloatArrays (*writer, part.getArrayOfReadPointers(), c.channels, n, scratch));
            }
        }

        // Sizes are checked first, so a missing or extra frame or pad byte is reported apart from
        // a wrong sample value.
        ASSERT_EQ (theirs.getSize(), ours.getSize()) << c.format->getFormatName() << " " << c.bits;
        EXPECT_TRUE (theirs == ours) << c.format->getFormatName() << " " << c.bits << " bits, " << c.channels << " channels";
    }
}
