// Audio file handles, their information and descriptions, the writer, and the
// manager's change watching.

#include "../support/quorvelle_TestSupport.h"
#include "../support/quorvelle_ScopedFileSizeLimit.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

namespace
{
    // Gives a sawtooth that repeats after 1024 frames and stays within -0.5 to 511/1024. Frame 0
    // is -0.5 on channel 0 and (577 - 512) / 1024, about 0.063, on channel 1, so swapped channels
    // or shifted frames show up. Every value is a multiple of 1/1024, which 16-bit samples can
    // hold exactly.
    float testValue (int channel, int frame)     { return (float) ((frame * 13 + channel * 577) % 1024 - 512) / 1024.0f; }

    // Writes testValue data through AudioFileWriter and returns false if the writer did not open
    // or the append failed. close() is not called here, so the result says nothing about the final
    // write; the only reference to the writer is dropped on return, before callers read the file.
    bool writeTestFile (const juce::File& f, juce::AudioFormat* format, int channels, double rate, int bits,
                        int frames, const juce::StringPairArray& metadata = {})
    {
        AudioFileWriter::Ptr writer (new AudioFileWriter (AudioFile (f), format, channels, rate, bits, metadata, 0));

        if (! writer->isOpen())
            return false;

        juce::AudioBuffer<float> block (channels, frames);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                block.setSample (c, i, testValue (c, i));

        return writer->appendBuffer (block, frames);
    }
}

// GoogleTest builds a new fixture for each test, but the format manager and the file manager are
// singletons. Cached records and queued checks can therefore outlive the test that caused them.
class AudioFileTest : public quorvelle_test::EngineTest
{
protected:
    quorvelle_test::ScopedTempFolder temp;
    AudioFileFormatManager& formats = *AudioFileFormatManager::getInstance();
    AudioFileManager& manager = *AudioFileManager::getInstance();
};

TEST_F (AudioFileTest, HashIsThePathHashAndIdentifiesTheFile)
{
    EXPECT_EQ (AudioFile().hash, 0);
    EXPECT_TRUE (AudioFile (juce::File()).isNull());
    // Each step multiplies by 101 and adds the next character, so "/a" gives 47 * 101 + 97 = 4844.
    EXPECT_EQ (AudioFile::hashPath ("/a"), (juce::int64) ('/' * 101 + 'a'));

    // Non-ASCII code points count as whole code points, not as UTF-8 bytes.
    EXPECT_EQ (AudioFile::hashPath (juce::String::fromUTF8 ("/\xc3\xa9")), (juce::int64) ('/' * 101 + 0xe9));

    // Wrap-around is part of the function: a long path keeps giving the same value.
    const juce::String longPath = "/" + juce::String::repeatedString ("abcdefgh", 40) + ".wav";
    // Unsigned, because overflow then wraps by definition, while overflow of a signed integer
    // would be undefined. The path has 325 characters, far more than 64 bits can hold at a factor
    // of 101 each.
    juce::uint64 h = 0;

    for (auto c : longPath)
        h = h * 101 + (juce::uint64) c;

    EXPECT_EQ (AudioFile::hashPath (longPath), (juce::int64) h);

    AudioFile lower (juce::File ("/tmp/Take.wav")), upper (juce::File ("/tmp/TAKE.wav"));
    // Paths that differ only in case are different files here, even where the file system would
    // treat them as one.
    EXPECT_NE (lower.hash, upper.hash);
    EXPECT_NE (lower, upper);
    EXPECT_EQ (lower, AudioFile (juce::File ("/tmp/Take.wav")));
}

TEST_F (AudioFileTest, EmptyAndUnreadableFilesGiveEmptyRecords)
{
    auto empty = AudioFile().getInfo();
    EXPECT_EQ (empty.format, nullptr);
    EXPECT_EQ (empty.sampleRate, 0.0);
    EXPECT_EQ (empty.fileModificationTime.toMilliseconds(), 0);
    EXPECT_EQ (empty.loopInfo.getRootNote(), -1);

    auto text = temp.folder.getChildFile ("notes.wav");
    text.replaceWithText ("this is not audio");
    auto info = AudioFile (text).getInfo();
    EXPECT_EQ (info.format, nullptr);
    EXPECT_EQ (info.sampleRate, 0.0);
    EXPECT_TRUE (info.needsCachedProxy);
    // The stored time is cut to whole seconds: 1234567 ms is kept as 1234000 ms. Two writes within
    // the same second therefore look alike to anything that compares these times.
    EXPECT_EQ (info.fileModificationTime.toMilliseconds(), (text.getLastModificationTime().toMilliseconds() / 1000) * 1000);
    // The time tells the two empty records apart: a file that exists but can't be read keeps its
    // time, while a missing one has 0.
    EXPECT_NE (info.fileModificationTime.toMilliseconds(), 0);
    EXPECT_TRUE (info.getDescription().isEmpty());

    auto missing = AudioFile (temp.folder.getChildFile ("missing.aif")).getInfo();
    EXPECT_EQ (missing.sampleRate, 0.0);
    EXPECT_EQ (missing.fileModificationTime.toMilliseconds(), 0);
}

TEST_F (AudioFileTest, EveryWritableFormatRoundTripsThroughTheWriterAndTheCache)
{
    // mappable is the opposite of the needsCachedProxy value expected in the record. tolerance is
    // the largest allowed difference per sample: 0 demands exact equality, and 1/16000 is slightly
    // more than two steps of a 16-bit sample.
    struct Case { const char* name; juce::AudioFormat* format; int bits; bool mappable; bool floatData; float tolerance; };
    const Case cases[] =
    {
        { "t.wav",      formats.formatWav.get(),   24, true,  false, 1.0e-6f },
        { "t.aiff",     formats.formatAiff.get(),  16, true,  false, 1.0f / 16000.0f },
        { "t.flac",     formats.formatFlac.get(),  24, false, true,  1.0e-6f },
        { "t.ogg",      formats.formatOgg.get(),   16, false, true,  0.2f },
        { "t.qvlaudio", formats.formatFloat.get(), 32, true,  true,  0.0f },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto file = temp.folder.getChildFile ("sub").getChildFile (c.name);   // the writer makes the folder
        ASSERT_TRUE (writeTestFile (file, c.format, 2, 44100, c.bits, 20000));

        AudioFile af (file);
        auto info = af.getInfo();
        ASSERT_NE (info.format, nullptr);
        EXPECT_EQ (info.format->getFormatName(), c.format->getFormatName());
        EXPECT_EQ (info.hashCode, af.hash);
        EXPECT_EQ (info.sampleRate, 44100.0);
        EXPECT_EQ (info.numChannels, 2);
        EXPECT_EQ (info.lengthInSamples, 20000);
        EXPECT_EQ (info.needsCachedProxy, ! c.mappable);
        EXPECT_TRUE (info.getDescription().startsWith ("44.1 kHz, "));

        // Takes the second route to the data: the record above came from getInfo(), the samples
        // below come through the manager's cache.
        auto reader = manager.cache.createReader (af);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getSampleRate(), 44100.0);

        juce::AudioBuffer<float> buffer (2, 4096);
        // Reading starts at readPosition and moves it on by the frames read: 1000 + 4096 = 5096.
        // This is why the comparison below expects testValue at 1000 + i.
        reader->readPosition = 1000;
        ASSERT_TRUE (reader->readSamples (4096, buffer, 0, true, true, 5000));
        EXPECT_EQ (reader->readPosition.load(), 5096);

        // Compared as a std::string because == on two char pointers would compare addresses. The
        // level expected for this case is that of an even spread between -0.5 and 0.5, 1 / sqrt
        // (12) = 0.289; the 4096 frames cover exactly four periods of the test signal.
        if (std::string (c.name) == "t.ogg")
        {
            // Lossy: compare the level only.
            EXPECT_NEAR (buffer.getRMSLevel (0, 0, 4096), 0.289f, 0.05f);
            continue;
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 4096; ++i)
                ASSERT_NEAR (buffer.getSample (ch, i), testValue (ch, 1000 + i), c.tolerance) << "channel " << ch << " frame " << i;
    }
}

TEST_F (AudioFileTest, DescriptionsShowRateDepthChannelsLengthAndLoopData)
{
    auto mono = temp.folder.getChildFile ("mono.wav");
    ASSERT_TRUE (writeTestFile (mono, formats.formatWav.get(), 1, 48000, 16, 48000 * 2));
    EXPECT_EQ (AudioFile (mono).getInfo().getDescription(), "48.0 kHz, 16 bit mono, 2 secs");

    // The loop data makes a full trip: the writer stores these strings as metadata in the file,
    // and getInfo() reads them back into loopInfo.
    juce::StringPairArray acid;
    acid.set (juce::WavAudioFormat::acidBeats, "8");
    acid.set (juce::WavAudioFormat::acidNumerator, "3");
    acid.set (juce::WavAudioFormat::acidDenominator, "4");
    acid.set (juce::WavAudioFormat::acidRootSet, "1");
    acid.set (juce::WavAudioFormat::acidRootNote, "61");
    acid.set (juce::WavAudioFormat::acidOneShot, "0");
    acid.set (juce::WavAudioFormat::acidTempo, "120");
    auto loop = temp.folder.getChildFile ("loop.wav");
    ASSERT_TRUE (writeTestFile (loop, formats.formatWav.get(), 2, 44100, 24, 44100 * 4, acid));

    auto info = AudioFile (loop).getInfo();
    EXPECT_EQ (info.loopInfo.getNumBeats(), 8.0);
    // 8 beats in 4 seconds are 120 bpm, and note 61 is one semitone above middle C, which is named
    // C4 here. The loop items go on a second line.
    EXPECT_EQ (info.getDescription(), "44.1 kHz, 24 bit stereo, 4 secs\n8 beats, 120.0 bpm, 3/4, C#4");

    // A root note outside 0..127 adds an empty last item.
    info.loopInfo.setInt (ModelIds::rootNote, 200);
    // Only the name is left out for note 200; its separator stays, hence the trailing comma and
    // space. With -1, tested next, the whole item is dropped.
    EXPECT_TRUE (info.getDescription().endsWith ("3/4, "));

    // The tempo shown is worked out from beats and length and not taken from the stored 120: 1
    // beat in 4 seconds gives 15 bpm. A single beat also switches the text to the singular.
    info.loopInfo.setDouble (ModelIds::numBeats, 1.0);
    info.loopInfo.setInt (ModelIds::rootNote, -1);
    EXPECT_TRUE (info.getDescription().endsWith ("\n1 beat, 15.0 bpm, 3/4"));

    // Records handed out are copies: changing one does not change the cache.
    EXPECT_EQ (AudioFile (loop).getInfo().loopInfo.getNumBeats(), 8.0);
}

TEST_F (AudioFileTest, AOneShotFlagInTheLoopChunkMakesTheFileNoLoop)
{
    struct Case { const char* oneShot; bool expectedOneShot; };

    for (auto c : { Case { "1", true }, Case { "0", false }, Case { "", false } })
    {
        SCOPED_TRACE (c.oneShot);
        juce::StringPairArray acid;
        acid.set (juce::WavAudioFormat::acidBeats, "4");
        acid.set (juce::WavAudioFormat::acidNumerator, "4");
        acid.set (juce::WavAudioFormat::acidDenominator, "4");
        acid.set (juce::WavAudioFormat::acidOneShot, c.oneShot);
        // Each case needs its own path, since records are cached per file and a reused name could
        // return the record of the case before.
        auto file = temp.folder.getChildFile ("hit" + juce::String (c.oneShot) + ".wav");
        ASSERT_TRUE (writeTestFile (file, formats.formatWav.get(), 1, 44100, 16, 44100, acid));

        const auto info = AudioFile (file).getInfo();
        EXPECT_EQ (info.loopInfo.isOneShot(), c.expectedOneShot);
        EXPECT_EQ (info.loopInfo.isLoopable(), ! c.expectedOneShot);
        // The one-shot flag decides whether the file can loop but leaves the beat count as it was
        // stored.
        EXPECT_EQ (info.loopInfo.getNumBeats(), 4.0);
    }
}

TEST_F (AudioFileTest, WriterThatCannotOpenStaysClosed)
{
    // No folder can be created at a path already taken by a plain file, so the writer has nowhere
    // to put a.wav.
    auto blocker = temp.folder.getChildFile ("plain");
    blocker.replaceWithText ("x");   // a file where the folder should be

    AudioFileWriter::Ptr w (new AudioFileWriter (AudioFile (blocker.getChildFile ("a.wav")), formats.formatWav.get(),
                                                 2, 44100, 16, {}, 0));
    EXPECT_FALSE (w->isOpen());
    juce::AudioBuffer<float> block (2, 16);
    EXPECT_FALSE (w->appendBuffer (block, 16));

    // The folder is usable this time, so the null format alone keeps the writer closed.
    AudioFileWriter::Ptr noFormat (new AudioFileWriter (AudioFile (temp.folder.getChildFile ("b.wav")), nullptr,
                                                        2, 44100, 16, {}, 0));
    EXPECT_FALSE (noFormat->isOpen());
}

TEST_F (AudioFileTest, WriterReportsEveryFailedWriteTheLastOnesAndTheHeaderIncluded)
{
    // 16-bit mono WAV. The stream holds 32 KB before it writes, so a short file of 1000
    // frames fails only when it is closed. The size of a complete file comes from one
    // written without a limit.
    constexpr int shortFile = 1000, longFile = 200000;
    // Writes one file under an optional size limit, where 0 means none. Failures come back by two
    // routes: appended tells whether every block was accepted, and the returned Result is that of
    // close().
    const auto write = [&] (const juce::File& f, int frames, juce::int64 limit, bool& appended) -> juce::Result
    {
        juce::AudioBuffer<float> block (1, frames);

        for (int i = 0; i < frames; ++i)
            block.setSample (0, i, testValue (0, i));

        AudioFileWriter::Ptr w (new AudioFileWriter (AudioFile (f), formats.formatWav.get(), 1, 44100, 16, {}, 0));
        EXPECT_TRUE (w->isOpen());
        // The limit is set only after the writer has opened and is lifted only after close(), so
        // it covers the appends and the final write but not the opening, nor any file used later.
        std::unique_ptr<quorvelle_test::ScopedFileSizeLimit> sizeLimit;

        if (limit > 0)
            sizeLimit = std::make_unique<quorvelle_test::ScopedFileSizeLimit> ((size_t) limit);

        appended = true;

        for (int start = 0; start < frames; start += 4096)
        {
            // Refers to the samples in block without copying them. The last part may be shorter:
            // 200000 frames make 48 parts of 4096 and one of 3392.
            juce::AudioBuffer<float> part (block.getArrayOfWritePointers(), 1, start, juce::jmin (4096, frames - start));
            // appendBuffer stands to the left of && so that it still runs for the remaining blocks
            // after one has failed; one failure is enough to keep appended false.
            appended = w->appendBuffer (part, part.getNumSamples()) && appended;
        }

        const auto closed = w->close();
        sizeLimit.reset();

        // The result stays, and nothing more is written once the file is closed.
        EXPECT_EQ (w->close().wasOk(), closed.wasOk());
        EXPECT_FALSE (w->isOpen());
        EXPECT_FALSE (w->appendBuffer (block, 16));
        return closed;
    };

    bool appended = false;
    const auto whole = temp.folder.getChildFile ("whole.wav");
    ASSERT_TRUE (write (whole, shortFile, 0, appended).wasOk());
    EXPECT_TRUE (appended);
    const auto fullSize = whole.getSize();
    // 1000 frames of 2 bytes plus the 44 bytes of a minimal WAV header give 2044; further chunks
    // may make the file larger.
    EXPECT_GE (fullSize, 2 * shortFile + 44);
    EXPECT_EQ (AudioFile (whole).getInfo().lengthInSamples, shortFile);

    // The two flags are separate because a short file can accept every append and still fail at
    // the close. The long file needs over 400000 bytes, so a limit of 100000 is hit while blocks
    // are still coming in, and its close fails too.
    struct Case { int frames; juce::int64 limit; bool appendsOk, closesOk; };
    const Case cases[] = {
        { shortFile, fullSize,        true,  true  },   // exactly what the file needs
        { shortFile, fullSize - 1,    true,  false },   // one byte short: the last write fails at the close
        { shortFile, fullSize / 2,    true,  false },
        { longFile,  100000,          false, false },   // a write fails while appending
    };

    int n = 0;

    for (auto& c : cases)
    {
        const auto f = temp.folder.getChildFile ("limited" + juce::String (n++) + ".wav");
        const auto closed = write (f, c.frames, c.limit, appended);
        EXPECT_EQ (appended, c.appendsOk) << c.frames << " frames, limit " << c.limit;
        EXPECT_EQ (closed.wasOk(), c.closesOk) << c.frames << " frames, limit " << c.limit << ": " << closed.getErrorMessage();

        if (c.closesOk)
        {
            // A limit equal to the full size must not alter the output, so the file has to match
            // the unlimited one byte for byte.
            juce::MemoryBlock written, expected;
            ASSERT_TRUE (f.loadFileAsData (written) && whole.loadFileAsData (expected));
            EXPECT_TRUE (written == expected);
        }
    }

    // A writer that never opened reports that when closed.
    AudioFileWriter::Ptr noFormat (new AudioFileWriter (AudioFile (temp.folder.getChildFile ("b.wav")), nullptr,
                                                        2, 44100, 16, {}, 0));
    EXPECT_TRUE (noFormat->close().failed());
}

TEST_F (AudioFileTest, ManagerNoticesChangedAndDeletedFiles)
{
    auto f = temp.folder.getChildFile ("c.wav");
    ASSERT_TRUE (writeTestFile (f, formats.formatWav.get(), 1, 44100, 16, 1000));
    AudioFile af (f);

    // A file nobody asked about is left alone.
    EXPECT_FALSE (manager.checkFileForChanges (af));
    // Asking for the information is what makes the manager keep a record of the file; the check
    // that follows then has something to compare with and finds no difference.
    EXPECT_EQ (af.getInfo().lengthInSamples, 1000);
    EXPECT_FALSE (manager.checkFileForChanges (af));

    // Rewritten behind the manager's back: noticed by its modification time.
    ASSERT_TRUE (writeTestFile (f, formats.formatWav.get(), 1, 44100, 16, 2000));
    // Moved 10 seconds ahead because times are compared in whole seconds, and a rewrite this soon
    // could fall into the same second as the first one.
    f.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (10));
    // getInfo() still answers from the cache with the old length; the new one appears only after a
    // check has noticed the change.
    EXPECT_EQ (af.getInfo().lengthInSamples, 1000);
    EXPECT_TRUE (manager.checkFileForChanges (af));
    EXPECT_EQ (af.getInfo().lengthInSamples, 2000);

    // forceFileUpdate re-reads an unchanged file.
    ASSERT_TRUE (writeTestFile (f, formats.formatWav.get(), 1, 44100, 16, 3000));
    f.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (10));
    // No check runs in between here: this call alone has to replace the cached record.
    manager.forceFileUpdate (af);
    EXPECT_EQ (af.getInfo().lengthInSamples, 3000);

    // Deleting it makes the next check report a change and the entry unreadable.
    ASSERT_TRUE (f.deleteFile());
    manager.checkFilesForChanges();
    EXPECT_EQ (af.getInfo().sampleRate, 0.0);
    EXPECT_EQ (af.getInfo().fileModificationTime.toMilliseconds(), 0);

    // Written again, it is read as soon as anyone asks, without waiting for a check: a
    // file that comes back is not taken for a missing one.
    ASSERT_TRUE (writeTestFile (f, formats.formatWav.get(), 1, 44100, 16, 500));
    EXPECT_EQ (af.getInfo().sampleRate, 44100.0);
    EXPECT_EQ (af.getInfo().lengthInSamples, 500);
}

TEST_F (AudioFileTest, QueuedChecksAreMergedAndRunOnTheMessageThread)
{
    // The counts below are of this test's own checks: any an earlier test queued (deleting
    // a file queues one) are run first.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return manager.getNumFilesToCheck() == 0; }, 2000));

    auto f = temp.folder.getChildFile ("q.wav");
    ASSERT_TRUE (writeTestFile (f, formats.formatWav.get(), 1, 44100, 16, 1000));
    AudioFile af (f);
    EXPECT_EQ (af.getInfo().lengthInSamples, 1000);

    ASSERT_TRUE (writeTestFile (f, formats.formatWav.get(), 1, 44100, 16, 500));
    f.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (10));

    // Three requests for one file count as a single entry. Together with other.wav, which is
    // queued although it does not exist, that makes 2.
    for (int i = 0; i < 3; ++i)
        manager.checkFileForChangesAsync (af);

    manager.checkFileForChangesAsync (AudioFile (temp.folder.getChildFile ("other.wav")));
    EXPECT_EQ (manager.getNumFilesToCheck(), 2);
    // No messages have been handled since the requests were queued, so the old record is still in
    // place. Pumping the message loop below lets the checks run.
    EXPECT_EQ (af.getInfo().lengthInSamples, 1000);

    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return manager.getNumFilesToCheck() == 0; }, 2000));
    EXPECT_EQ (af.getInfo().lengthInSamples, 500);

    // deleteFile releases and queues the file, then removes it.
    EXPECT_TRUE (af.deleteFile());
    EXPECT_FALSE (f.exists());
    EXPECT_EQ (manager.getNumFilesToCheck(), 1);
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return manager.getNumFilesToCheck() == 0; }, 2000));
    // The check queued by deleteFile has run by now, so the record is the empty one of a missing
    // file.
    EXPECT_EQ (af.getInfo().sampleRate, 0.0);
}

TEST_F (AudioFileTest, AWriterFlushesItsFileEvery288000Samples)
{
    // Five minutes at 48 kHz in blocks of 1000: the header another reader sees follows the
    // last flush, which comes every 288000 samples, 50 times in all.
    const auto f = temp.folder.getChildFile ("long.wav");
    AudioFileWriter::Ptr writer (new AudioFileWriter (AudioFile (f), formats.formatWav.get(), 1, 48000, 16, {}, 0));
    ASSERT_TRUE (writer->isOpen());

    juce::AudioBuffer<float> block (1, 1000);
    block.clear();
    juce::WavAudioFormat wav;
    juce::int64 lastSeen = -1;
    int flushesSeen = 0;

    // Opens a new reader on each call so that the header is read from disk again. It gives 0 while
    // no reader can be created. The writer stays open throughout, so any length seen here comes
    // from a flush and not from closing the file.
    auto lengthOnDisk = [&]
    {
        auto r = quorvelle_test::createReaderFor (wav, f);
        return r != nullptr ? r->lengthInSamples : (juce::int64) 0;
    };

    // 5 * 60 * 48 = 14400 blocks of 1000 samples, and 14400 / 288 = 50 flushes.
    for (int k = 1; k <= 5 * 60 * 48; ++k)
    {
        ASSERT_TRUE (writer->appendBuffer (block, 1000));

        // Looks right after a flush and again one block before the next, which catches both late
        // and early ones. Block 287 must show 0, block 288 shows 288000, and block 575 still shows
        // 288000 because 575 / 288 is 1 in whole numbers.
        if (k % 288 == 0 || k % 288 == 287)
        {
            const auto seen = lengthOnDisk();
            ASSERT_EQ (seen, (juce::int64) (k / 288) * 288000) << k;

            // Counts a flush once, when its length first appears; the second look before the next
            // flush sees the same length and adds nothing. The 0 seen before the first flush is
            // not counted.
            if (seen != lastSeen && seen > 0)
                ++flushesSeen;

            lastSeen = seen;
        }
    }

    EXPECT_EQ (flushesSeen, 50);
}
