// Waveform overviews: their levels, stored format and drawing, the thumbnail files and
// thumbnails that follow their audio files.

#include "../../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/audio_files/quorvelle_SmartThumbnail.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/export/quorvelle_RenderManager.h>
#include <quorvelle_engine/utilities/quorvelle_FileUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_TempDirectoryManager.h>

using namespace quorvelle_engine;
using LevelPair = QuorvelleThumbnail::LevelPair;

namespace
{
    using SampleFn = std::function<float (int channel, int frame)>;

    // Writes a 16-bit file from a function of channel and frame. Values are rounded to 16 bits on
    // the way, so exact expectations must come from reading the file back.
    bool writeWav (const juce::File& f, int channels, double rate, int frames, const SampleFn& value)
    {
        f.deleteFile();
        juce::WavAudioFormat wav;
        auto out = std::make_unique<juce::FileOutputStream> (f);
        // The writer owns the stream only if it could be created. That is why the pointer is lent
        // here and released after the null check; on failure the unique_ptr still closes the file.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), rate, (unsigned int) channels, 16, {}, 0));

        if (writer == nullptr)
            return false;

        out.release();
        constexpr int block = 65536;
        juce::AudioBuffer<float> buffer (channels, block);

        for (int start = 0; start < frames; start += block)
        {
            // The last block is cut to what remains. 512000 frames take seven full blocks of 65536
            // and one of 53248.
            const int n = juce::jmin (block, frames - start);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, value (c, start + i));

            if (! writer->writeFromAudioSampleBuffer (buffer, 0, n))
                return false;
        }

        // The writer is destroyed on return, which completes the header before the caller opens
        // the file.
        return true;
    }

    /** A waveform whose level changes every few hundred samples, different per channel. */
    float envelopeWave (int channel, int frame)
    {
        // The level moves up a tenth every 700 frames and starts over after ten steps, with
        // channel 1 three steps ahead: at frame 1400 channel 0 has 0.2 and channel 1 has 0.5.
        // Channel 0 is silent for its first 700 frames.
        const float level = (float) ((frame / 700 + channel * 3) % 10) / 10.0f;
        return level * (float) std::sin (frame * (channel == 0 ? 0.05 : 0.11));
    }

    bool equalPair (LevelPair a, LevelPair b)      { return a.minValue == b.minValue && a.maxValue == b.maxValue; }

    // The stored bytes cover header and levels together, so the tests compare whole thumbnails by
    // comparing these blocks.
    juce::MemoryBlock saved (const QuorvelleThumbnail& t)
    {
        juce::MemoryOutputStream out;
        t.saveTo (out);
        return out.getMemoryBlock();
    }

    // Holds a proxy job at a known progress until the test signals the event. It reports failure
    // either way, so it leaves no proxy file behind.
    struct BlockingProxyJob  : public AudioProxyGenerator::GeneratorJob
    {
        BlockingProxyJob (const AudioFile& f, juce::WaitableEvent& e)  : GeneratorJob (f), release (e) {}

        bool render() override
        {
            // 0.25 is exact as a float, so the tests can wait for it and compare it with ==.
            progress = 0.25f;

            // Waits in slices of 10 ms to look at shouldExit in between; a single endless wait
            // would keep a cancelled job from stopping.
            while (! release.wait (10))
                if (shouldExit())
                    return false;

            return false;
        }

        // Held by reference, so the event must outlive the job.
        juce::WaitableEvent& release;
    };
}

namespace quorvelle_thumbnail_test
{
    /** A render into its destination where it lies, as a warp render writes: a mono file
        of envelopeWave at 44.1 kHz, its first part written (and its header brought up to
        date) at once, the rest once released.
    */
    struct TwoPartRenderJob  : public RenderManager::Job
    {
        TwoPartRenderJob (const AudioFile& dest, int firstFrames, int totalFrames, juce::WaitableEvent& e)
            : RenderManager::Job (dest, "Two parts"), first (firstFrames), total (totalFrames), release (e) {}

        bool setUpRender() override
        {
            juce::WavAudioFormat wav;
            auto out = std::make_unique<juce::FileOutputStream> (destination.file);
            // As in writeWav, the stream is released only once the writer exists, so a failure
            // here still closes the file.
            writer.reset (wav.createWriterFor (out.get(), 44100.0, 1, 16, {}, 0));

            if (writer == nullptr)
                return false;

            out.release();
            // The flush updates the header to the frames written so far. From then on the file on
            // disk looks like a valid, shorter recording, which is the state the thumbnail must
            // not take for the finished one.
            return write (0, first) && writer->flush();
        }

        bool renderNextBlock() override
        {
            // Leaving early also returns true, which ends the rendering, but ok is still false
            // then and completeRender reports the failure.
            while (! release.wait (10))
                if (shouldExit())
                    return true;

            ok = write (first, total);
            // Destroying the writer completes the header and closes the file before the job is
            // reported as done.
            writer.reset();
            return true;
        }

        bool completeRender() override      { return ok; }

        bool write (int from, int to)
        {
            // The range from "from" up to but not including "to" uses absolute frames for the wave
            // and starts at 0 in the buffer, so the two parts join without a break.
            juce::AudioBuffer<float> b (1, to - from);

            for (int i = from; i < to; ++i)
                b.setSample (0, i - from, envelopeWave (0, i));

            writtenPart = to;
            return writer->writeFromAudioSampleBuffer (b, 0, to - from);
        }

        const int first, total;
        juce::WaitableEvent& release;
        std::unique_ptr<juce::AudioFormatWriter> writer;
        // Atomic because the test polls it while the job is writing.
        std::atomic<int> writtenPart { 0 };
        bool ok = false;
    };
}

class ThumbnailTest : public quorvelle_test::EngineTest
{
protected:
    void TearDown() override
    {
        // The levels in memory are dropped before the base class shuts down, so a later test
        // cannot be answered from this one's cache.
        AudioFileManager::getInstance()->thumbnailCache->clear();
        EngineTest::TearDown();
    }

    quorvelle_test::ScopedTempFolder temp;
    AudioFileManager& manager = *AudioFileManager::getInstance();
    juce::AudioFormatManager& formats = AudioFileFormatManager::getInstance()->readableFormats;
    // Initialised from manager, so it has to stay declared after it.
    QuorvelleThumbnailCache& cache = *manager.thumbnailCache;
    juce::Component view;

    juce::File file (const juce::String& name) const   { return temp.folder.getChildFile (name); }

    // Asks for a length as well as the loaded state, so that an empty thumbnail does not count as
    // loaded. The result is false when the time runs out.
    static bool waitUntilLoaded (QuorvelleThumbnail& t, int ms = 20000)
    {
        return quorvelle_test::pumpUntil ([&] { return t.getTotalLength() > 0 && t.isFullyLoaded(); }, ms);
    }
};

TEST_F (ThumbnailTest, LevelPairsRoundToTheByteScaleAndAlwaysSpanSomething)
{
    struct Case { float lo, hi; int min, max; };
    // Levels are scaled by 127 and rounded: 0.25 gives 31.75, so 32. Where both ends meet the
    // maximum goes up by one, or, at the limit of 127, the minimum goes down, giving 126 and 127.
    // Values out of range are clamped to -128 and 127.
    const Case cases[] = {
        { -1.0f, 1.0f, -127, 127 },
        {  1.0f, 1.0f,  126, 127 },
        {  0.0f, 0.0f,    0,   1 },
        {  0.25f, 0.25f, 32,  33 },
        { -3.0f, 3.0f, -128, 127 },
        { -0.5f, 0.25f, -64, 32 },
    };

    for (auto& c : cases)
    {
        const auto p = LevelPair::fromRange (c.lo, c.hi);
        EXPECT_EQ ((int) p.minValue, c.min) << c.lo << " " << c.hi;
        EXPECT_EQ ((int) p.maxValue, c.max) << c.lo << " " << c.hi;
        // Since the maximum ends up above the minimum, silence is stored as { 0, 1 } and can be
        // told from { 0, 0 }, a point that has not been filled.
        EXPECT_TRUE (p.hasData());
    }
}

TEST_F (ThumbnailTest, IncomingBlocksBecomeLevelsPerPoint)
{
    QuorvelleThumbnail t (256, formats, cache);
    // 1000 samples at 256 a point need 3.9 points, so 4 are set up, still without levels.
    t.reset (2, 44100, 1000);
    EXPECT_EQ (t.getNumLevelPoints (0), 4);
    EXPECT_FALSE (t.isFullyLoaded());

    juce::AudioBuffer<float> block (2, 744);
    block.clear();

    for (int i = 0; i < 744; ++i)
        block.setSample (1, i, i % 2 == 0 ? 1.0f : -1.0f);

    block.setSample (1, 600, 0.0f);
    // 744 samples fill points 0 and 1 and 232 samples of point 2. Point 3 gets nothing.
    t.addBlock (0, block, 0, 744);

    EXPECT_TRUE (t.isFullyLoaded());   // less than one point is missing
    // The part-filled third point counts as finished, so the number is rounded up to 3 * 256.
    EXPECT_EQ (t.getNumSamplesFinished(), 768);
    EXPECT_TRUE (equalPair (t.getLevelPair (0, 0), { 0, 1 }));
    EXPECT_TRUE (equalPair (t.getLevelPair (1, 1), { -127, 127 }));
    EXPECT_TRUE (equalPair (t.getLevelPair (0, 3), { 0, 0 }));
    // The peak comes back as a full 1.0, whereas getApproximateMinMax below gives 127/128 for the
    // same levels.
    EXPECT_FLOAT_EQ (t.getApproximatePeak(), 1.0f);

    juce::AudioBuffer<float> constant (1, 256);
    constant.clear();
    juce::FloatVectorOperations::fill (constant.getWritePointer (0), 1.0f, 256);
    // Sample 768 is the start of point 3, so this block fills the point left empty above. It has
    // one channel although the thumbnail has two.
    t.addBlock (768, constant, 0, 256);
    EXPECT_TRUE (equalPair (t.getLevelPair (0, 3), { 126, 127 }));

    float lo = 0, hi = 0;
    // The range ends at sample 255 and so stays within point 0, where channel 1 alternates between
    // -1 and 1.
    t.getApproximateMinMax (0.0, 255.0 / 44100.0, 1, lo, hi);
    EXPECT_FLOAT_EQ (lo, -127.0f / 128.0f);
    EXPECT_FLOAT_EQ (hi, 127.0f / 128.0f);

    // Channel 5 does not exist; both results are set to 0, replacing the values from the call
    // before.
    t.getApproximateMinMax (0.0, 1.0, 5, lo, hi);
    EXPECT_EQ (lo, 0.0f);
    EXPECT_EQ (hi, 0.0f);

    // A range past the last level point holds no data.
    t.getApproximateMinMax (10.0, 11.0, 0, lo, hi);
    // Without data the lower result ends up above the upper one, which tells this case from real
    // levels, including silence.
    EXPECT_FLOAT_EQ (lo, 1.0f / 128.0f);
    EXPECT_FLOAT_EQ (hi, 0.0f);
}

TEST_F (ThumbnailTest, BlocksThatDoNotStartOnALevelPointGiveTheLevelsOfOneWholeBlock)
{
    const int total = 5000;
    juce::AudioBuffer<float> audio (2, total);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < total; ++i)
            audio.setSample (c, i, envelopeWave (c, i));

    QuorvelleThumbnail whole (256, formats, cache);
    // A length of 0 is given, as for a recording whose end is not known, so the points have to
    // grow with the blocks.
    whole.reset (2, 44100, 0);
    whole.addBlock (0, audio, 0, total);

    // Block sizes as a recording's writer hands them over, repeated until the audio ends.
    for (auto sizes : { std::vector<int> { 128 }, std::vector<int> { 71, 512 }, std::vector<int> { 1, 300, 37, 256 } })
    {
        SCOPED_TRACE (sizes.size());
        QuorvelleThumbnail pieces (256, formats, cache);
        pieces.reset (2, 44100, 0);

        for (int start = 0, k = 0; start < total; ++k)
        {
            // The sizes are used in turn and the last piece is cut to fit. With 71 and 512, point
            // 0 gets samples 0 to 70 from the first piece and 71 to 255 from the second, so the
            // second must extend its levels and not replace them.
            const int n = juce::jmin (sizes[(size_t) k % sizes.size()], total - start);
            pieces.addBlock (start, audio, start, n);
            start += n;
        }

        ASSERT_EQ (pieces.getNumLevelPoints (1), whole.getNumLevelPoints (1));
        // The count of finished samples must not depend on how the audio was cut either.
        EXPECT_EQ (pieces.getNumSamplesFinished(), whole.getNumSamplesFinished());

        for (int c = 0; c < 2; ++c)
            for (int p = 0; p < whole.getNumLevelPoints (c); ++p)
                ASSERT_TRUE (equalPair (pieces.getLevelPair (c, p), whole.getLevelPair (c, p))) << c << " " << p;
    }
}

TEST_F (ThumbnailTest, BackgroundReadingMatchesTheFilesPeaksPerPoint)
{
    const int frames = 50000;   // not a multiple of 256: the last partial point stays empty
    const auto f = file ("wave.wav");
    ASSERT_TRUE (writeWav (f, 2, 44100, frames, envelopeWave));

    QuorvelleThumbnail t (256, formats, cache);
    ASSERT_TRUE (t.setSource (new juce::FileInputSource (f)));
    EXPECT_EQ (t.getNumChannels(), 2);
    // The length comes from the file's exact frame count, not from whole level points.
    EXPECT_NEAR (t.getTotalLength(), frames / 44100.0, 1e-9);
    ASSERT_TRUE (waitUntilLoaded (t));

    // The expected levels come from the samples as a 16-bit file holds them.
    auto reader = AudioFileFormatManager::getInstance()->createReaderFor (f);
    // Reading the file back gives the rounded 16-bit samples the thumbnail saw. Levels computed
    // from envelopeWave directly could differ by one step.
    juce::AudioBuffer<float> all (2, frames);
    reader->read (&all, 0, frames, 0, true, true);

    for (int c = 0; c < 2; ++c)
    {
        for (int p = 0; p < frames / 256; ++p)
        {
            const auto r = juce::FloatVectorOperations::findMinAndMax (all.getReadPointer (c, p * 256), 256);
            const auto expected = LevelPair::fromRange (r.getStart(), r.getEnd());
            ASSERT_TRUE (equalPair (t.getLevelPair (c, p), expected)) << c << " " << p;
        }

        // Points 0 to 194 cover 49920 samples. The 80 left over would belong to point 195, which
        // stays unfilled.
        EXPECT_TRUE (equalPair (t.getLevelPair (c, frames / 256), { 0, 0 }));
    }
}

TEST_F (ThumbnailTest, OnlyTheFirstTwoChannelsAreReadFromFiles)
{
    const auto f = file ("quad.wav");
    ASSERT_TRUE (writeWav (f, 4, 44100, 3000, [] (int, int i) { return i % 2 == 0 ? 0.5f : -0.5f; }));

    QuorvelleThumbnail t (256, formats, cache);
    ASSERT_TRUE (t.setSource (new juce::FileInputSource (f)));
    ASSERT_TRUE (waitUntilLoaded (t));
    // The channel count is still that of the file, but channels 2 and 3 keep unfilled points. On
    // the two that are read, 0.5 * 127 = 63.5 is stored as 64.
    EXPECT_EQ (t.getNumChannels(), 4);
    EXPECT_TRUE (equalPair (t.getLevelPair (1, 2), { -64, 64 }));
    EXPECT_TRUE (equalPair (t.getLevelPair (2, 2), { 0, 0 }));
    EXPECT_TRUE (equalPair (t.getLevelPair (3, 5), { 0, 0 }));
}

TEST_F (ThumbnailTest, UnreadableSourcesGiveAnEmptyThumbnail)
{
    const auto junk = file ("junk.wav");
    junk.replaceWithText ("this is not audio");

    QuorvelleThumbnail t (256, formats, cache);
    // A file that is no audio and one that is missing are both refused at once, with length and
    // channel count left at 0.
    EXPECT_FALSE (t.setSource (new juce::FileInputSource (junk)));
    EXPECT_FALSE (t.setSource (new juce::FileInputSource (file ("missing.wav"))));
    EXPECT_EQ (t.getTotalLength(), 0.0);
    EXPECT_EQ (t.getNumChannels(), 0);
}

TEST_F (ThumbnailTest, StoredFormatRoundTripsAndRefusesDamage)
{
    QuorvelleThumbnail empty (256, formats, cache);
    const auto emptyData = saved (empty);
    ASSERT_EQ (emptyData.getSize(), (size_t) QuorvelleThumbnail::headerSize);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) emptyData.getData(), 4), "jatm");
    // The two fields at the end of this check, at bytes 24 and 28, are the counts that the damaged
    // copies below alter.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (emptyData.begin() + 24), 0u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (emptyData.begin() + 28), 0u);

    QuorvelleThumbnail t (256, formats, cache);
    t.reset (2, 48000, 2000);
    juce::AudioBuffer<float> block (2, 2000);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2000; ++i)
            block.setSample (c, i, envelopeWave (c, i * 5));

    t.addBlock (0, block, 0, 2000);
    const auto data = saved (t);
    // 2000 samples need 8 points, and 8 points * 2 channels * 2 bytes are 32 bytes behind the
    // header.
    ASSERT_EQ (data.getSize(), (size_t) QuorvelleThumbnail::headerSize + 8 * 2 * 2);
    // Point by point, the channels' minimum and maximum in turn.
    EXPECT_EQ ((juce::int8) data[52 + 2], t.getLevelPair (1, 0).minValue);
    // Each point takes four bytes here: byte 2 behind the header is channel 1's minimum in point
    // 0, byte 5 is channel 0's maximum in point 1.
    EXPECT_EQ ((juce::int8) data[52 + 5], t.getLevelPair (0, 1).maxValue);

    QuorvelleThumbnail loaded (256, formats, cache);
    juce::MemoryInputStream in (data, false);
    ASSERT_TRUE (loaded.loadFrom (in));
    EXPECT_EQ (saved (loaded), data);
    EXPECT_EQ (loaded.getNumChannels(), 2);
    // After loading, the length is that of the 8 whole points, 8 * 256 = 2048 samples, and not the
    // 2000 given to reset.
    EXPECT_NEAR (loaded.getTotalLength(), 2048.0 / 48000.0, 1e-9);

    // Damaged copies are refused and leave the thumbnail as it was.
    auto badMagic = data;
    badMagic[0] = 'x';
    auto cutOff = data;
    // Cuts into the last level point, so the header promises 3 bytes more than there are.
    cutOff.setSize (data.getSize() - 3);
    auto manyChannels = data;
    // These are the lowest and highest byte of the little-endian channel count, turning 2 into
    // 0x0100007f, over 16 million channels.
    manyChannels[28] = (char) 0x7f;
    manyChannels[31] = (char) 0x01;
    auto hugeCount = data;
    // Sets the top byte of the other count, making it at least 2^30. Times 2 channels and 2 bytes
    // that is 2^32, more than a 32-bit size can hold.
    hugeCount[27] = (char) 0x40;

    for (auto* bad : { &badMagic, &cutOff, &manyChannels, &hugeCount })
    {
        juce::MemoryInputStream badIn (*bad, false);
        EXPECT_FALSE (loaded.loadFrom (badIn));
        // A refused load must leave the earlier levels untouched, down to the stored bytes.
        EXPECT_EQ (saved (loaded), data);
    }
}

TEST_F (ThumbnailTest, DrawsColumnsWhereTheAudioIsLoud)
{
    QuorvelleThumbnail t (256, formats, cache);
    // 100 points at 25600 Hz are exactly one second, so in a 100-pixel image each column stands
    // for one level point.
    const int total = 256 * 100;
    t.reset (1, 25600, total);
    juce::AudioBuffer<float> block (1, total);
    block.clear();

    // Loud in the second half, silent in the first.
    for (int i = total / 2; i < total; ++i)
        block.setSample (0, i, i % 2 == 0 ? 0.9f : -0.9f);

    t.addBlock (0, block, 0, total);

    for (bool hiRes : { false, true })
    {
        SCOPED_TRACE (hiRes);
        // The switch is static and shared by every thumbnail, which is why it is set back to false
        // after the loop.
        QuorvelleThumbnail::drawHiRes = hiRes;
        juce::Image image (juce::Image::RGB, 100, 100, true);

        {
            // The inner scope ends the drawing before the pixels are read.
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            t.drawChannel (g, { 0, 0, 100, 100 }, 0.0, 1.0, 0, 1.0f);
        }

        auto lit = [&] (int x, int y) { return image.getPixelAt (x, y).getBrightness() > 0.5f; };
        // Silence is drawn close to the middle line at y = 50 at most, so rows 20 and 80 stay dark
        // in the first half.
        EXPECT_FALSE (lit (20, 20));
        EXPECT_FALSE (lit (20, 80));
        // The column reaches about 0.9 * 50 = 45 pixels to each side of the middle, roughly from
        // row 5 to row 95. Rows 10 and 88 lie inside it, rows 2 and 98 outside.
        EXPECT_TRUE (lit (75, 10));     // 0.9 reaches close to the top and the bottom
        EXPECT_TRUE (lit (75, 88));
        EXPECT_FALSE (lit (75, 2));
        EXPECT_FALSE (lit (75, 98));
    }

    QuorvelleThumbnail::drawHiRes = false;
}

TEST_F (ThumbnailTest, ColumnsWithoutLevelsStayEmptyInBothDrawings)
{
    // Levels for the first half only, as while a thumbnail is still loading: the drawn
    // outline stops where they stop instead of sloping down across the rest.
    QuorvelleThumbnail t (256, formats, cache);
    const int total = 256 * 100;
    t.reset (1, 25600, total);
    // Half the samples fill points 0 to 49. Points 50 to 99 stay unfilled, so nothing may be drawn
    // from column 50 on.
    juce::AudioBuffer<float> block (1, total / 2);

    for (int i = 0; i < total / 2; ++i)
        block.setSample (0, i, i % 2 == 0 ? 0.9f : -0.9f);

    t.addBlock (0, block, 0, total / 2);

    for (bool hiRes : { false, true })
    {
        SCOPED_TRACE (hiRes);
        QuorvelleThumbnail::drawHiRes = hiRes;
        juce::Image image (juce::Image::RGB, 100, 100, true);

        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            t.drawChannel (g, { 0, 0, 100, 100 }, 0.0, 1.0, 0, 1.0f);
        }

        auto lit = [&] (int x, int y) { return image.getPixelAt (x, y).getBrightness() > 0.5f; };
        EXPECT_TRUE (lit (25, 10));
        EXPECT_TRUE (lit (45, 88));

        // Column 55 is close behind the last level, where an outline sloping down to the middle
        // would still light rows away from it.
        for (int x : { 55, 60, 75, 90 })
            for (int y : { 20, 40, 60, 80 })
                EXPECT_FALSE (lit (x, y)) << x << ", " << y;
    }

    QuorvelleThumbnail::drawHiRes = false;
}

TEST_F (ThumbnailTest, ThumbnailFilesAreNamedByTheHashInHex)
{
    EXPECT_EQ (QuorvelleThumbnailCache::getThumbnailFileName (0), "thumbnail_0.thumb");
    EXPECT_EQ (QuorvelleThumbnailCache::getThumbnailFileName (0x1a2b), "thumbnail_1a2b.thumb");
    // The hash is written as an unsigned 64-bit number, so a negative one gives sixteen digits and
    // no minus sign. Smaller values get no leading zeros.
    EXPECT_EQ (QuorvelleThumbnailCache::getThumbnailFileName (-1), "thumbnail_ffffffffffffffff.thumb");
}

TEST_F (ThumbnailTest, SmartThumbnailStoresItsFileAndReadsItBackWithoutTheAudio)
{
    const auto f = file ("take.wav");
    ASSERT_TRUE (writeWav (f, 2, 44100, 44100, envelopeWave));
    const AudioFile af (f);
    auto edit = Edit::createNewEdit();
    const auto editTemp = edit->getTempDirectory (false);
    const auto thumbFile = editTemp.getChildFile (QuorvelleThumbnailCache::getThumbnailFileName (af.hash));
    // Removes a file that an earlier run may have left, so the wait further down can only be ended
    // by a new one.
    thumbFile.deleteFile();

    juce::MemoryBlock first;

    {
        SmartThumbnail t (af, view, edit.get());
        ASSERT_TRUE (waitUntilLoaded (t));
        // The levels are stored some time after loading ends, so the file needs a wait of its own.
        ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return thumbFile.existsAsFile(); }));
        first = saved (t);
        EXPECT_EQ (QuorvelleThumbnailCache::getThumbnailFile (t, af.hash), thumbFile);
    }

    // Replace the audio with silence but make it look older than the thumbnail file: the
    // levels that come back can only have come from that file.
    cache.clear();
    // The cache in memory was emptied just before. Otherwise the levels could come from there and
    // the test would say nothing about the file.
    ASSERT_TRUE (writeWav (f, 2, 44100, 44100, [] (int, int) { return 0.0f; }));
    ASSERT_TRUE (f.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));

    {
        SmartThumbnail t (af, view, edit.get());
        ASSERT_TRUE (waitUntilLoaded (t));
        EXPECT_EQ (saved (t), first);
    }

    // Now newer than the thumbnail file: the stored levels are stale and are read afresh.
    cache.clear();
    // The date is moved ahead by a minute so that the audio is newer than the thumbnail file
    // beyond doubt.
    ASSERT_TRUE (f.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::minutes (1)));

    {
        SmartThumbnail t (af, view, edit.get());
        ASSERT_TRUE (waitUntilLoaded (t));
        EXPECT_NE (saved (t), first);
        // Silence is stored as { 0, 1 }, so the peak is a little under 0.008 and not exactly 0.
        EXPECT_LT (t.getApproximatePeak(), 0.01f);
    }

    editTemp.deleteRecursively();
}

TEST_F (ThumbnailTest, WithoutAnEditTheFileGoesToTheEnginesThumbnailFolder)
{
    const auto f = file ("free.wav");
    ASSERT_TRUE (writeWav (f, 1, 44100, 5000, envelopeWave));
    const AudioFile af (f);
    const auto expected = TempDirectoryManager::getInstance()->getTempDirectory().getChildFile ("thumbnails")
                            .getChildFile (QuorvelleThumbnailCache::getThumbnailFileName (af.hash));
    // This folder is shared by the engine and lies outside the test's own, so the file is removed
    // both before and after.
    expected.deleteFile();

    {
        SmartThumbnail t (af, view, nullptr);
        ASSERT_TRUE (waitUntilLoaded (t));
        EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return expected.existsAsFile(); }));
    }

    expected.deleteFile();
}

TEST_F (ThumbnailTest, ACorruptThumbnailFileIsRebuiltFromTheAudio)
{
    const auto f = file ("c.wav");
    ASSERT_TRUE (writeWav (f, 2, 44100, 20000, envelopeWave));
    // The audio is made older than the thumbnail file written below. That file then counts as up
    // to date, and only its damage can be the reason to refuse it.
    ASSERT_TRUE (f.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));
    const AudioFile af (f);
    // Levels read straight from the audio, against which the rebuilt ones are compared.
    QuorvelleThumbnail reference (256, formats, cache);
    reference.setSource (new juce::FileInputSource (f));
    ASSERT_TRUE (waitUntilLoaded (reference));

    const auto thumbFile = TempDirectoryManager::getInstance()->getTempDirectory().getChildFile ("thumbnails")
                             .getChildFile (QuorvelleThumbnailCache::getThumbnailFileName (af.hash));
    // The cache may be saving the reference's thumbnail into the same new folder now.
    ASSERT_TRUE (createFolderWithParents (thumbFile.getParentDirectory()));

    // A header whose counts promise far more data than follows.
    juce::MemoryBlock bad = saved (reference);
    // 20000 samples have 78 whole points, which take 312 bytes for two channels, but only 10 bytes
    // of levels are kept.
    bad.setSize (QuorvelleThumbnail::headerSize + 10);
    ASSERT_TRUE (thumbFile.replaceWithData (bad.getData(), bad.getSize()));
    // The reference's levels may be in memory by now, so they are dropped to make the new
    // thumbnail turn to the file.
    cache.clear();

    {
        SmartThumbnail t (af, view, nullptr);
        ASSERT_TRUE (waitUntilLoaded (t));
        EXPECT_EQ (saved (t), saved (reference));
        // Once the size is right again, the rebuilt levels have replaced the damaged file.
        ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return thumbFile.getSize() == (juce::int64) saved (reference).getSize(); }));
    }

    thumbFile.deleteFile();
    // The reference may have been stored as well, under its own hash code, so that file is removed
    // too.
    QuorvelleThumbnailCache::getThumbnailFile (reference, reference.getHashCode()).deleteFile();
}

TEST_F (ThumbnailTest, SmartThumbnailWaitsForAFileThatDoesNotExistYet)
{
    const auto f = file ("later.wav");
    SmartThumbnail t (AudioFile (f), view, nullptr);
    // Leaves 300 ms for attempts to load, after which the thumbnail must still be empty and
    // waiting.
    quorvelle_test::pumpMessageLoop (300);
    EXPECT_TRUE (t.needsToReload());
    EXPECT_EQ (t.getTotalLength(), 0.0);

    ASSERT_TRUE (writeWav (f, 1, 44100, 4410, envelopeWave));
    // Nothing tells the thumbnail about the new file; it has to notice it by itself within 3
    // seconds.
    ASSERT_TRUE (waitUntilLoaded (t, 3000));
    EXPECT_FALSE (t.needsToReload());
    EXPECT_NEAR (t.getTotalLength(), 0.1, 1e-9);
}

TEST_F (ThumbnailTest, ReleasedThumbnailsGoBlankAndReloadLater)
{
    const auto f = file ("r.wav");
    ASSERT_TRUE (writeWav (f, 1, 44100, 4410, envelopeWave));
    SmartThumbnail t (AudioFile (f), view, nullptr);
    ASSERT_TRUE (waitUntilLoaded (t));

    manager.releaseAllFiles();
    // Checked with no waiting in between, so the thumbnail has to be blank by the time
    // releaseAllFiles returns.
    EXPECT_EQ (t.getTotalLength(), 0.0);
    EXPECT_TRUE (t.needsToReload());
    ASSERT_TRUE (waitUntilLoaded (t, 3000));
    EXPECT_NEAR (t.getTotalLength(), 0.1, 1e-9);
}

TEST_F (ThumbnailTest, ARewrittenFileIsReloadedWhenTheManagerSeesTheChange)
{
    const auto f = file ("w.wav");
    ASSERT_TRUE (writeWav (f, 1, 44100, 4410, envelopeWave));
    const AudioFile af (f);
    af.getInfo();
    SmartThumbnail t (af, view, nullptr);
    ASSERT_TRUE (waitUntilLoaded (t));

    ASSERT_TRUE (writeWav (f, 1, 44100, 8820, envelopeWave));
    // Both writes can fall within the same second, so the date is moved on to make the change
    // visible.
    ASSERT_TRUE (f.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5)));
    EXPECT_TRUE (manager.checkFileForChanges (af));
    // waitUntilLoaded would return at once here, as the old levels already satisfy it. Waiting for
    // 8820 / 44100 = 0.2 seconds proves that the new file was read.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return std::abs (t.getTotalLength() - 0.2) < 1e-9 && t.isFullyLoaded(); }));
}

TEST_F (ThumbnailTest, WhileAProxyJobRunsTheThumbnailShowsItsProgress)
{
    const auto f = file ("proxy.wav");
    const AudioFile af (f);
    juce::WaitableEvent release;

    manager.proxyGenerator.beginJob (new BlockingProxyJob (af, release));
    // The job runs in the background, so the test waits until it has reported its progress before
    // making the thumbnail.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return manager.proxyGenerator.getProportionComplete (af) == 0.25f; }));

    SmartThumbnail t (af, view, nullptr);
    quorvelle_test::pumpMessageLoop (500);
    // While the job runs, the loading progress is that of the job, and no length is given yet.
    EXPECT_EQ (t.getLoadingProgress(), 0.25f);
    EXPECT_EQ (t.getTotalLength(), 0.0);

    // The job fails and so deletes its file; the thumbnail then waits for the file.
    release.signal();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return ! manager.proxyGenerator.isProxyBeingGenerated (af); }));
    EXPECT_FALSE (f.exists());
    // The file is written only after the job is gone, as the failing job deletes its destination.
    ASSERT_TRUE (writeWav (f, 1, 44100, 4410, envelopeWave));
    ASSERT_TRUE (waitUntilLoaded (t, 3000));
    EXPECT_NEAR (t.getTotalLength(), 0.1, 1e-9);
}

TEST_F (ThumbnailTest, PixelsOfHalfALevelPointOrMoreAreDrawnWithoutReadingTheFile)
{
    // Counts the bytes the thumbnail reads from the file.
    struct CountingStream  : public juce::InputStream
    {
        CountingStream (juce::InputStream* s, std::atomic<juce::int64>& n) : in (s), count (n) {}
        juce::int64 getTotalLength() override       { return in->getTotalLength(); }
        bool isExhausted() override                 { return in->isExhausted(); }
        juce::int64 getPosition() override          { return in->getPosition(); }
        bool setPosition (juce::int64 p) override   { return in->setPosition (p); }

        int read (void* dest, int n) override
        {
            // A failed read can return a negative number; counting it as 0 keeps the total from
            // falling.
            const int got = in->read (dest, n);
            count += juce::jmax (0, got);
            return got;
        }

        std::unique_ptr<juce::InputStream> in;
        std::atomic<juce::int64>& count;
    };

    struct CountingSource  : public juce::FileInputSource
    {
        CountingSource (const juce::File& f, std::atomic<juce::int64>& n) : juce::FileInputSource (f), count (n) {}

        juce::InputStream* createInputStream() override
        {
            auto* s = juce::FileInputSource::createInputStream();
            // A stream that could not be opened is passed on as null and not wrapped, since the
            // wrapper uses its stream without checking.
            return s != nullptr ? new CountingStream (s, count) : nullptr;
        }

        std::atomic<juce::int64>& count;
    };

    const int frames = 256 * 2000;
    const auto f = file ("levels.wav");
    ASSERT_TRUE (writeWav (f, 2, 44100, frames, envelopeWave));

    // Declared before the thumbnail, whose source and streams refer to it, so it is destroyed
    // after them. It is atomic because loading reads in the background.
    std::atomic<juce::int64> bytesRead { 0 };
    QuorvelleThumbnail t (256, formats, cache);
    ASSERT_TRUE (t.setSource (new CountingSource (f, bytesRead)));
    // Loading must be over before the counting starts, or its own reads would be taken for those
    // of the drawing.
    ASSERT_TRUE (waitUntilLoaded (t));

    struct Case { double samplesPerPixel; bool readsTheFile; };
    // Half a level point is 128 samples. At 140 samples a pixel the stored levels are still used;
    // at 100 they are too coarse and the samples are read.
    const Case cases[] = { { 512.0, false }, { 256.0, false }, { 200.0, false }, { 140.0, false }, { 100.0, true }, { 8.0, true } };
    juce::Image image (juce::Image::ARGB, 200, 50, true);
    double start = 0.0;

    for (auto& c : cases)
    {
        // The widest case, 200 pixels of 512 samples, covers 2.3 seconds. As the starts go no
        // further than 3 seconds, every range lies within the file's 11.6.
        const double seconds = 200 * c.samplesPerPixel / 44100.0;
        start += 0.5;   // a new range each time: nothing drawn before is reused
        const auto before = bytesRead.load();
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        t.drawChannel (g, { 0, 0, 200, 50 }, start, start + seconds, 0, 1.0f);
        EXPECT_EQ (bytesRead.load() > before, c.readsTheFile) << c.samplesPerPixel << " samples a pixel";
    }
}

TEST_F (ThumbnailTest, AFileARenderWritesIsPicturedOnlyOnceCompleteAndStaysWholeAfterAReopenOrASameSecondRewrite)
{
    const auto f = file ("render_warped.wav");
    const AudioFile af (f);
    auto edit = Edit::createNewEdit();
    const auto thumbFile = edit->getTempDirectory (false).getChildFile (QuorvelleThumbnailCache::getThumbnailFileName (af.hash));
    thumbFile.deleteFile();
    juce::WaitableEvent release;

    {
        // The first 44100 of 441000 frames are written at once, one second of ten.
        RenderManager::Job::Ptr job (new quorvelle_thumbnail_test::TwoPartRenderJob (af, 44100, 441000, release));
        ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return dynamic_cast<quorvelle_thumbnail_test::TwoPartRenderJob&> (*job).writtenPart == 44100; }));

        // A clip view opens while the first second of ten is in the file.
        SmartThumbnail t (af, view, edit.get());
        // Half a second is time enough to load the readable one-second file on disk, so the length
        // of 0 shows that it was held back for the running job.
        quorvelle_test::pumpMessageLoop (500);
        EXPECT_EQ (t.getTotalLength(), 0.0);
        EXPECT_TRUE (t.isGeneratingProxy());

        release.signal();
        ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return job->isFinished(); }));
        ASSERT_TRUE (job->hasCompletedOk());
        // Asking for more than 9 seconds keeps a picture of the first part alone from ending the
        // wait.
        ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return t.isFullyLoaded() && t.getTotalLength() > 9.0; }, 20000));
        EXPECT_NEAR (t.getTotalLength(), 10.0, 1e-9);
        ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return thumbFile.existsAsFile(); }));
    }

    // Opened again: the stored levels are those of the whole file.
    cache.clear();

    {
        SmartThumbnail t (af, view, edit.get());
        ASSERT_TRUE (waitUntilLoaded (t));
        EXPECT_NEAR (t.getTotalLength(), 10.0, 1e-9);
    }

    // Rewritten at once, in the same second as the levels were stored: they are stale.
    ASSERT_TRUE (writeWav (f, 1, 44100, 88200, envelopeWave));
    // This time the audio's date is left as it is. The levels of the ten-second file must be
    // refused even though both files may carry the same second.
    cache.clear();

    {
        SmartThumbnail t (af, view, edit.get());
        ASSERT_TRUE (waitUntilLoaded (t));
        EXPECT_NEAR (t.getTotalLength(), 2.0, 1e-9);
    }

    edit->getTempDirectory (false).deleteRecursively();
}
