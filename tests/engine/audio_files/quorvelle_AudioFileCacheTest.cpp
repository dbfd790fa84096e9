// The reader cache: sizes, shared entries, positioned, looped and channel-mapped reads,
// the samples of WAV files of integers as their bytes give them, broken files, files still
// to come, purging, waking the mapper, many readers of many files on several threads at
// once, and the pages the refresher keeps resident.

#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quorvelle_engine;

namespace
{
    // Exactly representable, different for every file, channel and frame.
    float value (int file, int channel, juce::int64 frame)
    {
        return (float) ((frame * 3 + channel * 1001 + file * 7919) % 4096 - 2048) / 4096.0f;
    }

    juce::File writeFloatFile (const juce::File& f, juce::AudioFormat& format, int fileIndex, int channels, int frames,
                               int bits = 32)
    {
        AudioFileWriter::Ptr w (new AudioFileWriter (AudioFile (f), &format, channels, 44100, bits, {}, 0));
        juce::AudioBuffer<float> block (channels, frames);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                block.setSample (c, i, value (fileIndex, c, i));

        EXPECT_TRUE (w->appendBuffer (block, frames));
        return f;
    }
}

class AudioFileCacheTest : public quorvelle_test::EngineTest
{
protected:
    quorvelle_test::ScopedTempFolder temp;
    AudioFileFormatManager& formats = *AudioFileFormatManager::getInstance();
    AudioFileCache& cache = AudioFileManager::getInstance()->cache;

    AudioFile makeFile (const juce::String& name, int channels, int frames, int index = 0)
    {
        auto* format = name.endsWith (".wav") ? formats.formatWav.get() : formats.formatFloat.get();
        return AudioFile (writeFloatFile (temp.folder.getChildFile (name), *format, index, channels, frames));
    }
};

TEST_F (AudioFileCacheTest, CacheSizeStartsAtTheDefaultAndIsClamped)
{
    {
        AudioFileCache fresh;   // no stored setting in a fresh test
        EXPECT_EQ (fresh.getCacheSizeSamples(), 288000);
        EXPECT_EQ (GlobalFunctions::getProperty ("cacheSizeSamples").toString(), "288000");
    }

    cache.setCacheSizeSamples (1000);
    EXPECT_EQ (cache.getCacheSizeSamples(), 48000);
    cache.setCacheSizeSamples (10000000);
    EXPECT_EQ (cache.getCacheSizeSamples(), 2880000);
    EXPECT_EQ (GlobalFunctions::getProperty ("cacheSizeSamples").toString(), "2880000");

    // The cache keeps working across the thread restart.
    auto f = makeFile ("s.qvlaudio", 1, 1000);
    auto r = cache.createReader (f);
    juce::AudioBuffer<float> b (1, 100);
    EXPECT_TRUE (r->readSamples (100, b, 0, true, false, 2000));
    EXPECT_EQ (b.getSample (0, 99), value (0, 0, 99));
}

TEST_F (AudioFileCacheTest, ReadersOfOneFileShareOneEntry)
{
    auto f = makeFile ("shared.wav", 2, 1000);
    const int before = cache.getNumFileEntries();
    auto r1 = cache.createReader (f);
    auto r2 = cache.createReader (f);
    ASSERT_NE (r1, nullptr);
    ASSERT_NE (r2, nullptr);
    EXPECT_NE (r1, r2);
    EXPECT_EQ (cache.getNumFileEntries(), before + 1);
    EXPECT_EQ (cache.createReader (AudioFile (temp.folder.getChildFile ("x.txt"))), nullptr);
    EXPECT_EQ (cache.createReader (AudioFile()), nullptr);
}

TEST_F (AudioFileCacheTest, PositionedLoopedAndChannelMappedReads)
{
    auto stereo = makeFile ("st.qvlaudio", 2, 5000);
    auto mono = makeFile ("mo.wav", 1, 5000, 1);
    auto r = cache.createReader (stereo);
    juce::AudioBuffer<float> b (2, 300);

    // Silence before the file, then frames 0..199.
    r->readPosition = -100;
    ASSERT_TRUE (r->readSamples (300, b, 0, true, true, 2000));
    EXPECT_EQ (r->readPosition.load(), 200);

    for (int i = 0; i < 300; ++i)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (b.getSample (c, i), i < 100 ? 0.0f : value (0, c, i - 100)) << i;

    // A loop of 1000..1499 read from 1400: 1400..1499, then 1000..1199.
    r->loopStart = 1000;
    r->loopLength = 500;
    r->readPosition = 1400;
    ASSERT_TRUE (r->readSamples (300, b, 0, true, true, 2000));
    EXPECT_EQ (r->readPosition.load(), 1200);

    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (b.getSample (1, i), value (0, 1, i < 100 ? 1400 + i : 1000 + i - 100)) << i;

    // A position at or past the loop's end is wrapped into it first.
    r->setLoopRange ({ 100, 150 });
    EXPECT_EQ (r->readPosition.load(), 100);
    r->readPosition = 180;   // 30 past the end: 130 within the loop
    ASSERT_TRUE (r->readSamples (300, b, 0, true, true, 2000));

    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (b.getSample (0, i), value (0, 0, 100 + (30 + i) % 50)) << i;

    r->setLoopRange ({});
    EXPECT_EQ (r->readPosition.load(), 0);
    EXPECT_EQ (r->loopLength.load(), 0);

    // A stereo file into one channel without use-left gives its second channel.
    juce::AudioBuffer<float> one (1, 64);
    r->readPosition = 10;
    ASSERT_TRUE (r->readSamples (64, one, 0, false, true, 2000));
    EXPECT_EQ (one.getSample (0, 5), value (0, 1, 15));

    // A mono file fills both sides of a stereo buffer, at the same offset in each.
    auto m = cache.createReader (mono);
    juce::AudioBuffer<float> wide (2, 100);
    wide.clear();

    for (auto [left, right] : { std::pair { true, true }, { true, false }, { false, true } })
    {
        m->readPosition = 20;
        ASSERT_TRUE (m->readSamples (50, wide, 40, left, right, 2000));

        for (int i = 0; i < 50; ++i)
        {
            ASSERT_EQ (wide.getSample (0, 40 + i), value (1, 0, 20 + i));
            ASSERT_EQ (wide.getSample (1, 40 + i), value (1, 0, 20 + i));
        }
    }

    // Past the end of a mapped file: silence, and success.
    m->readPosition = 4990;
    wide.clear();
    ASSERT_TRUE (m->readSamples (100, wide, 0, true, true, 2000));
    EXPECT_EQ (wide.getSample (0, 9), value (1, 0, 4999));
    EXPECT_EQ (wide.getMagnitude (10, 90), 0.0f);
}

TEST_F (AudioFileCacheTest, IntegerFilesAreScaledToFloats)
{
    auto f = temp.folder.getChildFile ("i.wav");
    AudioFileWriter::Ptr w (new AudioFileWriter (AudioFile (f), formats.formatWav.get(), 1, 48000, 16, {}, 0));
    juce::AudioBuffer<float> block (1, 4);
    block.setSample (0, 0, 0.5f);
    block.setSample (0, 1, -0.5f);
    block.setSample (0, 2, -1.0f);
    block.setSample (0, 3, 0.25f);
    ASSERT_TRUE (w->appendBuffer (block, 4));
    w = nullptr;

    auto r = cache.createReader (AudioFile (f));
    juce::AudioBuffer<float> b (1, 4);
    ASSERT_TRUE (r->readSamples (4, b, 0, true, true, 2000));
    EXPECT_EQ (b.getSample (0, 0), 0.5f);
    EXPECT_EQ (b.getSample (0, 1), -0.5f);
    EXPECT_EQ (b.getSample (0, 2), -1.0f);
    EXPECT_EQ (b.getSample (0, 3), 0.25f);
}

TEST_F (AudioFileCacheTest, TwentyFourBitFilesReadAsTheFrameworksReaderDecodesThem)
{
    // Values that use all 24 bits, both signs and the extremes.
    auto sample = [] (int channel, int frame)
    {
        const int v = (int) (((juce::int64) frame * 2654435761LL + channel * 40503) % 16777216) - 8388608;
        return frame == 5 ? -1.0f : (float) v / 8388608.0f;
    };

    struct Case { int fileChannels; bool useLeft, useRight; int bufferChannels; };
    const Case cases[] = { { 2, true, true, 2 }, { 2, true, false, 2 }, { 2, false, true, 2 }, { 2, false, true, 1 },
                           { 1, true, true, 2 }, { 1, false, true, 1 }, { 3, true, true, 2 }, { 3, false, true, 2 } };
    constexpr int frames = 3000;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fileChannels) + " channels, left " + juce::String ((int) c.useLeft) + ", right "
                      + juce::String ((int) c.useRight) + ", buffer " + juce::String (c.bufferChannels));
        const auto f = temp.folder.getChildFile ("d" + juce::String (c.fileChannels) + ".wav");

        if (! f.existsAsFile())
        {
            AudioFileWriter::Ptr w (new AudioFileWriter (AudioFile (f), formats.formatWav.get(), c.fileChannels, 48000, 24, {}, 0));
            juce::AudioBuffer<float> block (c.fileChannels, frames);

            for (int ch = 0; ch < c.fileChannels; ++ch)
                for (int i = 0; i < frames; ++i)
                    block.setSample (ch, i, sample (ch, i));

            ASSERT_TRUE (w->appendBuffer (block, frames));
        }

        // What the framework's own reader gives for each file channel.
        std::unique_ptr<juce::AudioFormatReader> plain (juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (f), true));
        ASSERT_NE (plain, nullptr);
        juce::AudioBuffer<float> expected (c.fileChannels, frames);
        ASSERT_TRUE (plain->read (&expected, 0, frames, 0, true, true));

        auto r = cache.createReader (AudioFile (f));
        ASSERT_NE (r, nullptr);
        juce::AudioBuffer<float> b (c.bufferChannels, frames + 100);
        b.clear();

        // From the first frame to past the end, in blocks of uneven sizes.
        r->readPosition = 0;
        int done = 0;

        for (int block = 1; done < frames + 100; block = block * 3 + 1)
        {
            const int n = std::min (block, frames + 100 - done);
            ASSERT_TRUE (r->readSamples (n, b, done, c.useLeft, c.useRight, 2000));
            done += n;
        }

        // Each side gets the file channel it asked for (a mono file, or a single side,
        // fills both sides of a stereo buffer).
        for (int side = 0; side < c.bufferChannels; ++side)
        {
            int source = c.bufferChannels == 1 ? (c.useLeft || c.fileChannels == 1 ? 0 : 1) : side;

            if (c.bufferChannels == 2 && (c.fileChannels == 1 || c.useLeft != c.useRight))
                source = (c.fileChannels == 1 || c.useLeft) ? 0 : 1;

            for (int i = 0; i < frames; ++i)
                ASSERT_EQ (b.getSample (side, i), expected.getSample (source, i)) << "side " << side << ", frame " << i;

            EXPECT_EQ (b.getMagnitude (side, frames, 100), 0.0f);
        }
    }
}

namespace
{
    /** A sample of a WAV file of integers: the extremes, zero and -1 every few frames (at
        other frames on each channel), values from a hash in between.
    */
    int integerSample (int bits, int channel, int frame)
    {
        const int half = 1 << (bits - 1);

        switch ((frame + channel * 3) % 9)
        {
            case 0: return -half;
            case 1: return half - 1;
            case 2: return 0;
            case 3: return -1;
            case 4: return 1;
            default: break;
        }

        const auto h = (juce::uint32) frame * 2654435761u + (juce::uint32) channel * 40503u + (juce::uint32) bits;
        return (int) ((h >> 7) % (juce::uint32) (2 * half)) - half;
    }

    /** A canonical 44-byte header, then the frames of integerSample, little-endian. The
        header may claim more frames than follow it.
    */
    void writeIntegerWave (const juce::File& f, int bits, int channels, int frames, int claimedFrames)
    {
        const int bytesPerSample = bits / 8, bytesPerFrame = bytesPerSample * channels;
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        out.writeInt (36 + claimedFrames * bytesPerFrame);
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort ((short) channels);
        out.writeInt (48000);
        out.writeInt (48000 * bytesPerFrame);
        out.writeShort ((short) bytesPerFrame);
        out.writeShort ((short) bits);
        out.write ("data", 4);
        out.writeInt (claimedFrames * bytesPerFrame);

        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
            {
                const auto v = (juce::uint32) integerSample (bits, c, i);

                for (int b = 0; b < bytesPerSample; ++b)
                    out.writeByte ((char) ((v >> (8 * b)) & 0xff));
            }

        ASSERT_TRUE (f.replaceWithData (out.getData(), out.getDataSize()));
    }
}

TEST_F (AudioFileCacheTest, IntegerWaveFilesReadAsTheirBytesSay)
{
    // Frames whose data ends where one of the file's pages ends (the second, unless said): a
    // read that looked past the last frame may fault there.
    auto toPageEnd = [] (int bits, int channels, int pages = 2) { return (4096 * pages - 44) / (bits / 8 * channels); };

    struct Case { int bits, channels, frames, claimedFrames; const char* what; };
    std::vector<Case> cases;

    for (int bits : { 16, 24 })
        for (int channels : { 1, 2 })
        {
            cases.push_back ({ bits, channels, 1001, 1001, "odd length" });
            cases.push_back ({ bits, channels, toPageEnd (bits, channels), toPageEnd (bits, channels), "to a page's end" });
            cases.push_back ({ bits, channels, toPageEnd (bits, channels), 3 * toPageEnd (bits, channels), "cut short" });
            cases.push_back ({ bits, channels, 5, 5, "shorter than a group" });

            // 32 KB: read in one piece, longer than the part of the next read that a read asks
            // the processor for, so that the read asks for its own first bytes.
            cases.push_back ({ bits, channels, toPageEnd (bits, channels, 8), toPageEnd (bits, channels, 8), "a long read to a page's end" });
        }

    // Which file channel each side of the buffer gets, for a buffer of 1 or 2 channels.
    struct Sides { int bufferChannels; bool useLeft, useRight; };
    const std::vector<Sides> sidesOfStereo { { 2, true, true }, { 2, true, false }, { 2, false, true }, { 1, false, true }, { 1, true, true } },
                             sidesOfMono { { 2, true, true }, { 1, true, false } };

    // Reads on past the end of the file (a clip longer than its file): all in one, and in
    // reads of uneven lengths from first frames and buffer offsets off any block's boundary.
    const int readLengths[] = { 512, 1, 7, 33, 300, 4, 3, 511, 9, 64 };
    struct Start { int firstFrame, bufferOffset; bool inOneRead; };
    const Start starts[] = { { 0, 0, true }, { 0, 0, false }, { 3, 5, false }, { 517, 1, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bits) + " bits, " + juce::String (c.channels) + " channels, " + c.what);
        const auto f = temp.folder.getChildFile ("int" + juce::String (c.bits) + "_" + juce::String (c.channels) + "_"
                                                 + juce::String (c.frames) + "_" + juce::String (c.claimedFrames) + ".wav");
        writeIntegerWave (f, c.bits, c.channels, c.frames, c.claimedFrames);
        const float fullScale = (float) (1 << (c.bits - 1));

        auto r = cache.createReader (AudioFile (f));
        ASSERT_NE (r, nullptr);

        for (const auto& sides : c.channels == 2 ? sidesOfStereo : sidesOfMono)
            for (auto [firstFrame, bufferOffset, inOneRead] : starts)
            {
                SCOPED_TRACE ("buffer of " + juce::String (sides.bufferChannels) + ", left " + juce::String ((int) sides.useLeft)
                              + ", right " + juce::String ((int) sides.useRight) + ", from frame " + juce::String (firstFrame));
                const int total = c.frames + 600 - std::min (firstFrame, c.frames);
                juce::AudioBuffer<float> b (sides.bufferChannels, bufferOffset + total);

                for (int ch = 0; ch < b.getNumChannels(); ++ch)
                    juce::FloatVectorOperations::fill (b.getWritePointer (ch), 9.0f, b.getNumSamples());

                r->readPosition = firstFrame;

                for (int done = 0, k = 0; done < total; ++k)
                {
                    const int n = inOneRead ? total : std::min (readLengths[k % std::size (readLengths)], total - done);
                    ASSERT_TRUE (r->readSamples (n, b, bufferOffset + done, sides.useLeft, sides.useRight, 2000));
                    done += n;
                }

                for (int side = 0; side < sides.bufferChannels; ++side)
                {
                    // A mono file, or a single side asked for, fills every side of the buffer.
                    const int source = c.channels == 1 ? 0
                                     : sides.bufferChannels == 1 ? (sides.useLeft ? 0 : 1)
                                     : sides.useLeft == sides.useRight ? side : (sides.useLeft ? 0 : 1);

                    for (int i = 0; i < bufferOffset; ++i)
                        ASSERT_EQ (b.getSample (side, i), 9.0f) << "side " << side << ", before the offset, " << i;

                    for (int i = 0; i < total; ++i)
                    {
                        const int frame = firstFrame + i;
                        const float expected = frame < c.frames ? (float) integerSample (c.bits, source, frame) / fullScale : 0.0f;
                        const float got = b.getSample (side, bufferOffset + i);
                        ASSERT_EQ (got, expected) << "side " << side << ", frame " << frame;
                        ASSERT_FALSE (std::signbit (got) && got == 0.0f) << "side " << side << ", frame " << frame;
                    }
                }
            }
    }
}

TEST_F (AudioFileCacheTest, BrokenFilesFailQuicklyWithSilence)
{
    juce::MemoryBlock truncatedWav;
    {
        juce::MemoryOutputStream out (truncatedWav, false);
        out.write ("RIFF\x24\x00\x00\x00WAVEfmt ", 16);
    }

    juce::MemoryBlock garbage;
    for (int i = 0; i < 5000; ++i)
        garbage.append ("\x7f\x13\xa5", 1 + i % 3);

    juce::MemoryBlock truncatedFloat;
    truncatedFloat.append ("QVLF\x00\x02", 6);

    struct Case { const char* name; juce::MemoryBlock data; };
    const Case cases[] = { { "empty.wav", {} }, { "cut.wav", truncatedWav }, { "noise.wav", garbage },
                           { "empty.qvlaudio", {} }, { "cut.freeze", truncatedFloat }, { "noise.aif", garbage },
                           { "noise.flac", garbage }, { "noise.ogg", garbage } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto f = temp.folder.getChildFile (c.name);
        f.replaceWithData (c.data.getData(), c.data.getSize());
        AudioFile af (f);

        EXPECT_EQ (af.getInfo().sampleRate, 0.0);
        auto r = cache.createReader (af);

        if (r == nullptr)
            continue;   // not mappable and no format could read it

        // A mappable file gets an entry, but every read gives silence and false, and
        // takes no longer than its timeout.
        juce::AudioBuffer<float> b (2, 512);
        b.applyGain (0.0f);
        b.setSample (0, 0, 1.0f);
        cache.readFailed = false;
        const auto start = juce::Time::getMillisecondCounter();
        EXPECT_FALSE (r->readSamples (512, b, 0, true, true, 5));
        EXPECT_FALSE (r->readSamples (512, b, 0, true, true, 0));
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 500u);
        EXPECT_EQ (b.getMagnitude (0, 512), 0.0f);
        EXPECT_TRUE (cache.readFailed.load());

        // An offline read maps on its own thread, fails the same way, and returns.
        EXPECT_FALSE (r->readSamples (512, b, 0, true, true, -1));

        // A looped read of an unreadable file ends as well.
        r->setLoopRange ({ 0, 100 });
        EXPECT_FALSE (r->readSamples (512, b, 0, true, true, 0));
    }
}

TEST_F (AudioFileCacheTest, HeaderClaimingMoreFramesThanTheFileHoldsReadsSilenceAtTheEnd)
{
    auto f = makeFile ("long.wav", 1, 1000).file;

    // Patch the data chunk's size to claim 100000 frames.
    juce::MemoryBlock data;
    ASSERT_TRUE (f.loadFileAsData (data));
    auto* bytes = static_cast<char*> (data.getData());
    int dataChunk = -1;

    for (int i = 12; i + 8 <= (int) data.getSize(); ++i)
        if (std::memcmp (bytes + i, "data", 4) == 0) { dataChunk = i; break; }

    ASSERT_GT (dataChunk, 0);
    const juce::uint32 claimed = 100000 * 4;
    std::memcpy (bytes + dataChunk + 4, &claimed, 4);
    f.replaceWithData (data.getData(), data.getSize());

    auto r = cache.createReader (AudioFile (f));
    ASSERT_NE (r, nullptr);
    juce::AudioBuffer<float> b (1, 512);

    r->readPosition = 0;
    ASSERT_TRUE (r->readSamples (512, b, 0, true, false, 2000));
    EXPECT_EQ (b.getSample (0, 511), value (0, 0, 511));

    // Once mapped, the length is what the file really holds: the rest is silence.
    EXPECT_EQ (r->getLengthInSamples(), 1000);
    r->readPosition = 900;
    ASSERT_TRUE (r->readSamples (512, b, 0, true, false, 20));
    EXPECT_EQ (b.getSample (0, 99), value (0, 0, 999));
    EXPECT_EQ (b.getMagnitude (100, 412), 0.0f);

    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE (r->readSamples (512, b, 0, true, false, 20));
}

TEST_F (AudioFileCacheTest, ReleasedFilesAreMappedAgainAndUnusedOnesArePurged)
{
    auto f = makeFile ("p.qvlaudio", 1, 1000);
    auto r = cache.createReader (f);
    juce::AudioBuffer<float> b (1, 10);
    ASSERT_TRUE (r->readSamples (10, b, 0, true, false, 2000));
    EXPECT_TRUE (cache.isFileMapped (f));

    // The mapper maps a released file again at once while it is read; a file that is being
    // written where it lies (a render's destination) it leaves alone, so the release shows.
    cache.beginWritingFile (f);
    AudioFileManager::getInstance()->releaseFile (f);
    EXPECT_FALSE (cache.isFileMapped (f));
    EXPECT_FALSE (r->readSamples (10, b, 0, true, false, 0));
    cache.endWritingFile (f);
    EXPECT_TRUE (r->readSamples (10, b, 0, true, false, 2000));   // the mapper maps it again
    const auto lastRead = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (cache.isFileMapped (f));

    // Without readers the entry (and with it the map) goes 2 to 4 seconds after its last
    // read: not before the 2 seconds have passed (a loaded machine may take longer).
    r = nullptr;
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return ! cache.isFileMapped (f); }, 8000));
    EXPECT_GE (juce::Time::getMillisecondCounter() - lastRead, AudioFileCache::purgeAfterMs - 100);
}

TEST_F (AudioFileCacheTest, AFileWantedWhileTheMapperSleepsIsMappedAtOnce)
{
    // With every file that is read mapped and no transport playing, the mapper sleeps
    // until its next purge, up to 2 seconds away; a file that comes to want a map wakes it.
    enum Want { newReader, releasedWhileRead };

    for (auto want : { newReader, releasedWhileRead })
    {
        SCOPED_TRACE (want == newReader ? "a new reader" : "released while it is read");
        const auto f = makeFile ("wanted" + juce::String ((int) want) + ".qvlaudio", 2, 1000);
        AudioFileCache::ReaderPtr r;

        if (want == releasedWhileRead)
        {
            r = cache.createReader (f);
            ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return cache.isFileMapped (f); }, 4000));
        }

        juce::Thread::sleep (50);   // the mapper has nothing left to do

        if (want == newReader)
            r = cache.createReader (f);
        else
            cache.releaseFile (f);

        ASSERT_NE (r, nullptr);
        const auto start = juce::Time::getMillisecondCounter();
        EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return cache.isFileMapped (f); }, 4000));
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 500u);
        r = nullptr;
    }
}

TEST_F (AudioFileCacheTest, ADeletedFileIsReportedOnlyWhileSomethingStillReadsIt)
{
    // A file deleted after its last reader went (a render replaced by a newer one) is
    // not news; one deleted under a reader is.
    struct Case { const char* name; bool keepReader; bool reported; };
    const Case cases[] = {
        { "deleted after its last reader went", false, false },
        { "deleted while it is read",           true,  true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        quorvelle_test::CapturingLogger log;
        auto f = makeFile (juce::String ("gone_") + (c.keepReader ? "read" : "unread") + ".wav", 1, 1000);
        auto r = cache.createReader (f);
        ASSERT_NE (r, nullptr);
        juce::AudioBuffer<float> b (1, 10);
        ASSERT_TRUE (r->readSamples (10, b, 0, true, false, 2000));

        if (! c.keepReader)
            r = nullptr;

        ASSERT_TRUE (f.deleteFile());
        const auto line = "Unable to read the audio file " + f.file.getFullPathName();

        // On a loaded machine the cache's threads can take a few seconds to notice.
        if (c.reported)
            EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return log.contains (line); }, 8000));
        else
            EXPECT_FALSE (quorvelle_test::pumpUntil ([&] { return log.contains (line); }, 1000));

        r = nullptr;
    }
}

TEST_F (AudioFileCacheTest, AFileStillToComeIsWaitedForQuietlyAndReadOnceComplete)
{
    // A player of a render that is not written yet: the file is missing, or a render
    // writes it where it lies and the first half is there.
    enum Pending { notThereYet, halfWrittenInPlace };
    const int frames = 20000;

    for (auto pending : { notThereYet, halfWrittenInPlace })
    {
        SCOPED_TRACE (pending == notThereYet ? "not there yet" : "half written in place");
        quorvelle_test::CapturingLogger log;

        // The complete file's bytes, made aside.
        const auto complete = makeFile ("complete" + juce::String ((int) pending) + ".wav", 2, frames, 3);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (complete.file.loadFileAsData (bytes));

        const AudioFile f (temp.folder.getChildFile ("render_" + juce::String ((int) pending) + ".wav"));

        if (pending == halfWrittenInPlace)
        {
            cache.beginWritingFile (f);
            ASSERT_TRUE (f.file.replaceWithData (bytes.getData(), bytes.getSize() / 2));
        }

        auto r = cache.createReader (f);
        ASSERT_NE (r, nullptr);

        // Even a read that maps on its own thread does not try the file yet.
        juce::AudioBuffer<float> b (2, 512);
        b.setSample (0, 0, 1.0f);
        EXPECT_FALSE (r->readSamples (512, b, 0, true, true, -1));
        EXPECT_EQ (b.getMagnitude (0, 512), 0.0f);
        EXPECT_FALSE (cache.isFileMapped (f));

        // Complete now: read whole, the second half included.
        ASSERT_TRUE (f.file.replaceWithData (bytes.getData(), bytes.getSize()));

        if (pending == halfWrittenInPlace)
            cache.endWritingFile (f);

        juce::AudioBuffer<float> all (2, frames);
        r->readPosition = 0;
        ASSERT_TRUE (r->readSamples (frames, all, 0, true, true, -1));
        EXPECT_EQ (r->getLengthInSamples(), frames);

        for (const auto frame : { 0, frames / 2 + 1, frames - 1 })
            EXPECT_EQ (all.getSample (1, frame), value (3, 1, frame)) << frame;

        EXPECT_FALSE (log.contains ("Unable to read the audio file")) << log.getLines().joinIntoString ("\n");
        r = nullptr;
    }
}

TEST_F (AudioFileCacheTest, FilesThatCannotBeMappedAreReadThroughABufferingReader)
{
    auto f = temp.folder.getChildFile ("b.flac");
    writeFloatFile (f, *formats.formatFlac, 0, 2, 50000, 24);
    const int before = cache.getNumFileEntries();
    auto r = cache.createReader (AudioFile (f));
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (cache.getNumFileEntries(), before);
    EXPECT_EQ (r->getSampleRate(), 44100.0);

    juce::AudioBuffer<float> b (2, 1000);
    r->readPosition = 40000;
    ASSERT_TRUE (r->readSamples (1000, b, 0, true, true, 5000));
    EXPECT_NEAR (b.getSample (1, 500), value (0, 1, 40500), 1.0e-6);
}

TEST_F (AudioFileCacheTest, ManyReadersOfManyFilesOnSeveralThreads)
{
    constexpr int numFiles = 12, frames = 20000, numThreads = 4;
    juce::Array<AudioFile> files;

    for (int i = 0; i < numFiles; ++i)
        files.add (makeFile ("m" + juce::String (i) + (i % 2 ? ".wav" : ".qvlaudio"), 2, frames, i));

    std::atomic<int> mismatches { 0 }, failures { 0 }, blocksRead { 0 };
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
    {
        juce::Array<AudioFileCache::ReaderPtr> readers;

        for (int i = 0; i < numFiles; ++i)
        {
            auto r = cache.createReader (files[i]);
            r->setLoopRange ({ 1000 * t, 1000 * t + 7777 });
            readers.add (r);
        }

        threads.emplace_back ([&, readers, t]
        {
            juce::AudioBuffer<float> b (2, 512);
            juce::Array<juce::int64> expected;

            for (auto& r : readers)
                expected.add (r->readPosition.load());

            for (int block = 0; ! stop; ++block)
            {
                for (int i = 0; i < readers.size(); ++i)
                {
                    const auto start = expected[i];

                    if (! readers[i]->readSamples (512, b, 0, true, true, 2000))
                    {
                        ++failures;
                        expected.set (i, readers[i]->readPosition.load());
                        continue;
                    }

                    for (int k = 0; k < 512; k += 37)
                    {
                        const auto frame = 1000 * t + ((start - 1000 * t) + k) % 7777;

                        if (b.getSample (0, k) != value (i, 0, frame) || b.getSample (1, k) != value (i, 1, frame))
                            ++mismatches;
                    }

                    expected.set (i, 1000 * t + ((start - 1000 * t) + 512) % 7777);
                    ++blocksRead;
                }
            }
        });
    }

    // Meanwhile the message thread unmaps files under the readers' feet.
    for (int i = 0; i < 20; ++i)
    {
        juce::Thread::sleep (15);

        if (i % 5 == 4)
            AudioFileManager::getInstance()->releaseAllFiles();
        else
            AudioFileManager::getInstance()->releaseFile (files[i % numFiles]);
    }

    stop = true;

    for (auto& th : threads)
        th.join();

    EXPECT_EQ (mismatches.load(), 0);
    EXPECT_GT (blocksRead.load(), numThreads * numFiles * 5);
    EXPECT_EQ (failures.load(), 0);   // 2000 ms is plenty for the mapper to map again
    EXPECT_GE (cache.getNumFileEntries(), numFiles);
}

namespace
{
    /** How many of the pages of a file's byte range are in memory (mincore of a map of
        its own), or -1 when the file cannot be mapped.
    */
    int residentPagesOf (const juce::File& f, juce::int64 startByte, juce::int64 endByte)
    {
        const int fd = ::open (f.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

        if (fd < 0)
            return -1;

        const auto pageSize = (juce::int64) ::sysconf (_SC_PAGESIZE);
        const auto first = startByte / pageSize * pageSize;
        const auto length = (size_t) (endByte - first);
        void* map = ::mmap (nullptr, length, PROT_READ, MAP_SHARED, fd, (off_t) first);
        ::close (fd);

        if (map == MAP_FAILED)
            return -1;

        std::vector<unsigned char> pages ((length + (size_t) pageSize - 1) / (size_t) pageSize);
        const bool ok = ::mincore (map, length, pages.data()) == 0;
        ::munmap (map, length);
        return ok ? (int) std::count_if (pages.begin(), pages.end(), [] (unsigned char p) { return (p & 1) != 0; }) : -1;
    }

    /** Asks the system to drop the file's pages from memory (those no map holds). */
    void dropCachedPagesOf (const juce::File& f)
    {
        const int fd = ::open (f.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE (fd, 0);
        ::fdatasync (fd);
        ::posix_fadvise (fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close (fd);
    }
}

TEST_F (AudioFileCacheTest, TheRefresherTouchesThePagesAheadOfReadersThatPlayAndNotOfThoseAnOfflineRenderReads)
{
    // 32-bit stereo: 8 bytes a frame. The two positions lie 36 MB apart, so that the
    // system's read-ahead around the pages touched for one never reaches the other.
    constexpr int bytesPerFrame = 8, framesPerBlock = 65536;
    constexpr juce::int64 numFrames = 6000000, offlinePosition = 500000, playingPosition = 5000000;
    const AudioFile f (temp.folder.getChildFile ("long.wav"));

    {
        AudioFileWriter::Ptr w (new AudioFileWriter (f, formats.formatWav.get(), 2, 44100, 32, {}, 0));
        juce::AudioBuffer<float> block (2, framesPerBlock);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < framesPerBlock; ++i)
                block.setSample (c, i, value (0, c, i));

        for (juce::int64 done = 0; done < numFrames; done += framesPerBlock)
            ASSERT_TRUE (w->appendBuffer (block, (int) std::min<juce::int64> (framesPerBlock, numFrames - done)));
    }

    // The frames of a window the refresher keeps resident ahead of a position, as bytes
    // of the file (the header comes before them, well within a page).
    auto windowResident = [&] (juce::int64 position)
    {
        constexpr juce::int64 windowFrames = 45056;
        return residentPagesOf (f.file, position * bytesPerFrame + 4096, (position + windowFrames) * bytesPerFrame);
    };
    const int windowPages = (int) ((45056 * bytesPerFrame - 4096) / 4096) - 1;

    auto waitForWholeWindow = [&] (juce::int64 position)
    {
        for (int i = 0; i < 500 && windowResident (position) < windowPages; ++i)
            juce::Thread::sleep (10);

        return windowResident (position) >= windowPages;
    };

    // Both readers wait before the file's start, where nothing is touched, while the
    // file is mapped; then its pages leave memory.
    auto offline = cache.createReader (f);
    auto playing = cache.createReader (f);
    ASSERT_NE (offline, nullptr);
    ASSERT_NE (playing, nullptr);
    offline->readPosition = -100000;
    playing->readPosition = -100000;

    for (int i = 0; i < 500 && ! cache.isFileMapped (f); ++i)
        juce::Thread::sleep (10);

    ASSERT_TRUE (cache.isFileMapped (f));
    dropCachedPagesOf (f.file);
    ASSERT_EQ (windowResident (offlinePosition), 0);
    ASSERT_EQ (windowResident (playingPosition), 0);

    // The offline reader is marked before it moves, so no pass sees it at its position
    // as a reader that plays; once the playing reader's window is in, a pass has seen both.
    offline->setReadingOffline (true);
    offline->readPosition = offlinePosition;
    playing->readPosition = playingPosition;
    ASSERT_TRUE (waitForWholeWindow (playingPosition));
    EXPECT_EQ (windowResident (offlinePosition), 0);

    // The same reader, playing again, has its window touched like any other.
    offline->setReadingOffline (false);
    EXPECT_TRUE (waitForWholeWindow (offlinePosition));
    EXPECT_FALSE (playing->isReadingOffline());
}
