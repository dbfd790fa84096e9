// The audio file operation job: each operation's result computed from the samples the
// test wrote, the file handling around it (temporary files, FLAC sources that become new
// files, cancel and failures that leave the source as it was).

#include "../../../import/quorvelle_ImportTestSupport.h"
#include "quorvelle_AudioFileOperationTestSupport.h"

#include <ui/projects/import/AudioFileOperation.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using quorvelle_test::pumpUntil;

namespace
{
    // The channels differ in pitch and in offset, so swapped or mixed channels can't pass for each
    // other. Channel 0 stays within 0.5 either way and channel 1 runs from -0.4 to 0.6, which
    // makes 0.6 the peak of the whole file and leaves headroom against clipping.
    float sine (int channel, int frame)
    {
        return 0.5f * (float) std::sin (0.013 * frame * (channel + 1)) + (channel == 1 ? 0.1f : 0.0f);
    }
}

class AudioFileOperationTest  : public ImportTest
{
protected:
    void SetUp() override
    {
        // The base class has to run first, since the next line already uses its project.
        ImportTest::SetUp();
        folder = project->getProjectFolder().getChildFile ("Audio");
        folder.createDirectory();
    }

    // Sets only the operation and the source; every other field keeps its default, and the item
    // stays unset unless a test assigns one. The name goes through TRANS, which returns the text
    // itself when there is no translation, so an unknown name reaches the job unchanged.
    AudioFileOperation::Options options (const char* operation, const juce::File& source)
    {
        AudioFileOperation::Options o;
        o.operation = TRANS(operation);
        o.sourceFile = source;
        return o;
    }

    /** Runs the job as the dialogue does and waits for the messages it posts. */
    juce::String run (const AudioFileOperation::Options& o, juce::File* result = nullptr)
    {
        AudioFileOperation::AudioOpTask task (o);
        runTaskWithProgressBar (nullptr, task);
        // Asynchronous messages arrive in the order they were posted. Once this marker is
        // delivered, those the job posted before it, such as an error box, have been handled too,
        // and callers can check their effects. The flag is shared with the callback so that it
        // outlives this function if the wait gives up early.
        auto delivered = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        // This is an EXPECT because the function returns a value, and a fatal ASSERT works only in
        // functions returning void.
        EXPECT_TRUE (pumpUntil ([&] { return *delivered; }));

        if (result != nullptr)
            *result = task.getResultFile();

        return task.getError();
    }

    // Lists the files starting with "temp" in the test's folder. The sources are named "take",
    // "burst" and the like, so they don't show up as leftovers.
    juce::StringArray tempFiles() const
    {
        juce::StringArray names;

        for (auto& f : folder.findChildFiles (juce::File::findFiles, false, "temp*"))
            names.add (f.getFileName());

        return names;
    }

    juce::File folder;
};

TEST_F (AudioFileOperationTest, EachOperationGivesTheSamplesItPromises)
{
    const int frames = 150000;   // more than two blocks

    // One run of the job: configure adjusts the options and may be empty, and check compares the
    // file as read before the run with the file as read after it.
    struct Case
    {
        const char* operation;
        std::function<void (AudioFileOperation::Options&)> configure;
        std::function<void (const ReadAudio& before, const ReadAudio& after)> check;
    };

    const Case cases[] =
    {
        { AudioFileOperation::makeMono, [] (auto& o) { o.method = 0; }, [] (auto& before, auto& after)
            {
                ASSERT_EQ (after.samples.getNumChannels(), 1);
                ASSERT_EQ (after.samples.getNumSamples(), before.samples.getNumSamples());

                // The step of 997 is a prime, so the checked frames don't sit on a round grid. The
                // tolerance is two 16-bit steps, because the mean of two stored samples can fall
                // between steps and has to be rounded.
                for (int i = 0; i < after.samples.getNumSamples(); i += 997)
                    ASSERT_NEAR (after.samples.getSample (0, i),
                                 0.5f * (before.samples.getSample (0, i) + before.samples.getSample (1, i)), 1.0f / 16384) << i;
            } },
        { AudioFileOperation::makeMono, [] (auto& o) { o.method = 2; }, [] (auto& before, auto& after)
            {
                ASSERT_EQ (after.samples.getNumChannels(), 1);

                // Copying a channel at the same depth involves no rounding, so the samples must be
                // equal, not just close.
                for (int i = 0; i < after.samples.getNumSamples(); i += 997)
                    ASSERT_EQ (after.samples.getSample (0, i), before.samples.getSample (1, i)) << i;
            } },
        { AudioFileOperation::reverse, {}, [] (auto& before, auto& after)
            {
                // Frame i has to hold the old frame n - 1 - i: with 150000 frames, frame 0 takes
                // 149999 and frame 991 takes 149008. A mistake in the order of blocks or inside
                // one breaks this.
                const int n = before.samples.getNumSamples();
                ASSERT_EQ (after.samples.getNumSamples(), n);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < n; i += 991)
                        ASSERT_EQ (after.samples.getSample (c, i), before.samples.getSample (c, n - 1 - i)) << i;
            } },
        { AudioFileOperation::normalise, [] (auto& o) { o.peakLevelDb = 0.0f; }, [] (auto& before, auto& after)
            {
                // The magnitude is taken over both channels and is about 0.6, set by channel 1.
                // Dividing a sample of channel 0 by it shows that both channels get the same gain:
                // frame 777 goes from about -0.313 to about -0.522, and channel 0 itself peaks
                // near 0.83, not at 1.
                const float peakBefore = before.samples.getMagnitude (0, before.samples.getNumSamples());
                EXPECT_NEAR (after.samples.getMagnitude (0, after.samples.getNumSamples()), 1.0f, 1.0e-3f);
                EXPECT_NEAR (after.samples.getSample (0, 777), before.samples.getSample (0, 777) / peakBefore, 1.0e-3f);
            } },
        { AudioFileOperation::normalise, [] (auto& o) { o.peakLevelDb = -6.0f; }, [] (auto&, auto& after)
            {
                // A level in decibels becomes a factor of 10^(dB / 20), so -6 dB gives 10^-0.3,
                // about 0.501.
                EXPECT_NEAR (after.samples.getMagnitude (0, after.samples.getNumSamples()), std::pow (10.0f, -0.3f), 1.0e-3f);
            } },
        { AudioFileOperation::changeBitDepth, [] (auto& o) { o.bitDepth = "24"; }, [] (auto& before, auto& after)
            {
                // Each 16-bit value has an exact 24-bit equivalent, so going up in depth must not
                // alter a sample.
                EXPECT_EQ (after.bits, 24);

                for (int i = 0; i < after.samples.getNumSamples(); i += 997)
                    ASSERT_EQ (after.samples.getSample (1, i), before.samples.getSample (1, i)) << i;
            } },
        { AudioFileOperation::changeSampleRate, [] (auto& o) { o.sampleRate = "44100 Hz"; }, [] (auto& before, auto& after)
            {
                // The option was given as "44100 Hz", so a rate with its unit has to be understood
                // as well as the bare number the dialogue passes.
                EXPECT_EQ (after.rate, 44100.0);
                // The length scales with the rate: 150000 * 44100 / 48000 is 137812.5 frames. The
                // margin of 16 leaves room for rounding and for how the interpolator handles the
                // end.
                const double expected = before.samples.getNumSamples() * 44100.0 / 48000.0;
                EXPECT_NEAR (after.samples.getNumSamples(), expected, 16.0);

                // A sine keeps its shape: each sample matches the source at its time, give
                // or take the interpolator's delay of a few source samples.
                for (int i = 1000; i < after.samples.getNumSamples() - 1000; i += 4999)
                {
                    // Converts an output frame to the source frame at the same time: 1000 becomes
                    // 1088.
                    const auto t = (int) std::lround (i * 48000.0 / 44100.0);
                    float best = 1.0f;

                    // Tries nine offsets and keeps the smallest error. Channel 0 moves by at most
                    // 0.0065 per frame, so rounding to the nearest frame costs at most about
                    // 0.00325, and the limit of 0.005 still rejects a distorted wave.
                    for (int d = -4; d <= 4; ++d)
                        best = juce::jmin (best, std::abs (after.samples.getSample (0, i) - sine (0, t + d)));

                    EXPECT_LT (best, 0.005f) << i;
                }
            } },
    };

    int number = 0;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.operation);
        // Each case gets a file of its own because the job writes its result over the source; a
        // shared file would hand one case the output of the one before.
        const auto source = writeAudio (folder.getChildFile ("take" + juce::String (++number) + ".wav"),
                                        2, frames, 48000.0, 16, sine);
        const auto before = readAudio (source);
        auto o = options (c.operation, source);

        // Calling an empty std::function throws, and reversing has nothing to configure.
        if (c.configure)
            c.configure (o);

        ASSERT_EQ (run (o), "");
        // The same path is read again, as a WAV result replaces its source.
        c.check (before, readAudio (source));
        EXPECT_TRUE (tempFiles().isEmpty()) << tempFiles().joinIntoString (",");
        EXPECT_TRUE (responder.boxes.empty());
    }
}

TEST_F (AudioFileOperationTest, TrimKeepsTheRangeAboveTheThreshold)
{
    // Silence, 1000 frames of sound, silence.
    const auto source = writeAudio (folder.getChildFile ("take.wav"), 1, 5000, 44100.0, 16,
                                    [] (int, int i) { return i >= 2000 && i < 3000 ? 0.5f : 0.0f; });
    auto o = options (AudioFileOperation::trimSilence, source);
    // -40 dB is an amplitude of 0.01, so the sound at 0.5 is clearly above it and the zeros
    // clearly below.
    o.thresholdDb = -40.0f;

    ASSERT_EQ (run (o), "");
    const auto after = readAudio (source);
    EXPECT_NEAR (after.samples.getNumSamples(), 1000, 1);
    EXPECT_NEAR (after.samples.getSample (0, 10), 0.5f, 1.0e-3f);
}

TEST_F (AudioFileOperationTest, TrimStartAndTrimEndEachCutTheirOwnEnd)
{
    // 2000 frames of silence, 1000 of sound, 2000 of silence.
    const SampleFill burst = [] (int, int i) { return i >= 2000 && i < 3000 ? 0.5f : 0.0f; };

    // frames is the expected length and firstSoundAt the place of the burst in the result. Cutting
    // only the start or only the end leaves 3000 frames either way, so the length alone can't tell
    // which end went; the burst then begins at 0 or at 2000.
    struct Case { bool trimStart, trimEnd; int frames, firstSoundAt; };
    const Case cases[] = {
        { true,  true,  1000, 0 },
        { true,  false, 3000, 0 },
        { false, true,  3000, 2000 },
        { false, false, 5000, 2000 },
    };

    int number = 0;

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.trimStart) + " " + juce::String ((int) c.trimEnd));
        const auto source = writeAudio (folder.getChildFile ("burst" + juce::String (++number) + ".wav"), 1, 5000, 44100.0, 16, burst);
        auto o = options (AudioFileOperation::trimSilence, source);
        o.thresholdDb = -40.0f;
        o.trimStart = c.trimStart;
        o.trimEnd = c.trimEnd;

        ASSERT_EQ (run (o), "");
        const auto after = readAudio (source);
        EXPECT_NEAR (after.samples.getNumSamples(), c.frames, 1);
        // Looks five frames inside the burst, and below five frames before it, so the one frame of
        // tolerance in the length can't move the check across the edge.
        EXPECT_NEAR (after.samples.getSample (0, c.firstSoundAt + 5), 0.5f, 1.0e-3f);

        // With the burst at frame 0 there is nothing before it, and the index would be negative.
        if (c.firstSoundAt > 0)
        {
            EXPECT_EQ (after.samples.getSample (0, c.firstSoundAt - 5), 0.0f);
        }
    }

    // A silent file cannot lose only its end either: nothing would be left of it.
    const auto silent = writeAudio (folder.getChildFile ("silent.wav"), 1, 5000, 44100.0, 16, [] (int, int) { return 0.0f; });
    auto o = options (AudioFileOperation::trimSilence, silent);
    // Only trimming the end is left on, by its default. There is no sound to stop at, so the cut
    // would take the whole file and the job must refuse and leave all 5000 frames.
    o.trimStart = false;
    EXPECT_EQ (run (o), "Trimming at this threshold would produce an empty file");
    EXPECT_EQ (readAudio (silent).samples.getNumSamples(), 5000);
}

TEST_F (AudioFileOperationTest, FailuresAndCancelLeaveTheSourceAndNoTemporaryFile)
{
    // error is the text the job returns, and box tells whether the user sees it as well. A cancel
    // returns "cancelled" but shows no box, since the user asked for it.
    struct Case { const char* what; const char* operation; SampleFill fill; bool cancel; const char* error; bool box; };

    // The level of 0.00004 is about -88 dB, or 1.3 steps of a 16-bit sample: low, but not zero, so
    // normalising is refused for a weak signal and not only for pure silence.
    const Case cases[] =
    {
        { "cancel",             AudioFileOperation::reverse,     sine,                          true,  "cancelled", false },
        { "too quiet",          AudioFileOperation::normalise,   [] (int, int) { return 0.00004f; }, false, "Levels in this file are too low to normalise", true },
        { "silent trim",        AudioFileOperation::trimSilence, [] (int, int) { return 0.0f; }, false, "Trimming at this threshold would produce an empty file", true },
        { "unknown operation",  "Transmogrify",                  sine,                          false, "Unknown operation: Transmogrify", true },
    };

    int number = 0;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto source = writeAudio (folder.getChildFile ("take" + juce::String (++number) + ".wav"),
                                        2, 70000, 44100.0, 16, c.fill);
        juce::MemoryBlock original;
        source.loadFileAsData (original);
        // The responder collects boxes over the whole test, so the list is emptied for the count
        // below to cover this case alone.
        responder.boxes.clear();
        responder.cancelTasks = c.cancel;

        EXPECT_EQ (run (options (c.operation, source)), c.error);

        juce::MemoryBlock now;
        source.loadFileAsData (now);
        EXPECT_TRUE (now == original);
        EXPECT_TRUE (tempFiles().isEmpty()) << tempFiles().joinIntoString (",");
        // A fatal check, because the lines after it read the first box and must not run when there
        // is none.
        ASSERT_EQ (responder.boxes.size(), c.box ? 1u : 0u);

        if (c.box)
        {
            EXPECT_EQ (responder.boxes[0].title, "Error");
            EXPECT_EQ (responder.boxes[0].message, c.error);
        }
    }

    // A damaged file.
    responder.cancelTasks = false;
    // The text starts with the marker of a WAV file but has no chunks behind it, so the file is
    // there and still yields no reader.
    const auto damaged = folder.getChildFile ("damaged.wav");
    damaged.replaceWithText ("RIFF but nothing more");
    EXPECT_EQ (run (options (AudioFileOperation::reverse, damaged)), "Can't open the source file");
    EXPECT_EQ (damaged.loadFileAsString(), "RIFF but nothing more");
    EXPECT_TRUE (tempFiles().isEmpty());
}

TEST_F (AudioFileOperationTest, ReverseKeepsTheSourcesBitDepth)
{
    // An 8-bit file stays 8-bit and a float file stays float, sample for sample.
    for (int bits : { 8, 24, 32 })
    {
        SCOPED_TRACE (bits);
        const auto source = writeAudio (folder.getChildFile ("depth" + juce::String (bits) + ".wav"),
                                        2, 70000, 44100.0, bits, sine);
        // Reading the file back, instead of calling sine again, puts the rounding of the stored
        // depth into the expected values. The comparison can then be exact, and a detour through
        // 16 bits would show up in the 24-bit and float files.
        const auto before = readAudio (source);

        ASSERT_EQ (run (options (AudioFileOperation::reverse, source)), "");
        const auto after = readAudio (source);
        EXPECT_EQ (after.bits, bits);
        ASSERT_EQ (after.samples.getNumSamples(), 70000);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 70000; i += 997)
                ASSERT_EQ (after.samples.getSample (c, i), before.samples.getSample (c, 69999 - i)) << i;
    }
}

TEST_F (AudioFileOperationTest, ATakenTemporaryNameIsLeftAlone)
{
    const auto source = writeAudio (folder.getChildFile ("take.wav"), 2, 3000, 44100.0, 16, sine);
    const auto before = readAudio (source);
    // Occupies a name with the prefix of the job's temporary files. tempFiles would now list this
    // file too, so the checks below name the files one by one instead of expecting an empty list.
    folder.getChildFile ("temp.wav").replaceWithText ("somebody's file");

    ASSERT_EQ (run (options (AudioFileOperation::reverse, source)), "");
    EXPECT_EQ (folder.getChildFile ("temp.wav").loadFileAsString(), "somebody's file");
    EXPECT_FALSE (folder.getChildFile ("temp2.wav").exists());
    // The reversal must still have happened: with 3000 frames, the first sample is the old one at
    // 2999.
    EXPECT_EQ (readAudio (source).samples.getSample (0, 0), before.samples.getSample (0, 2999));
}

TEST_F (AudioFileOperationTest, AFlacSourceStaysAndTheItemTakesTheNewFile)
{
    const auto source = writeAudio (folder.getChildFile ("song.flac"), 2, 3000, 44100.0, 16, sine, true);
    juce::MemoryBlock original;
    source.loadFileAsData (original);
    auto item = project->createNewItem (source, "wave", "song", {}, ProjectItem::imported, true);
    ASSERT_NE (item, nullptr);

    auto o = options (AudioFileOperation::reverse, source);
    // With an item in the options, the job has to point it at the new file, which is checked
    // through its source file below.
    o.item = item;
    juce::File result;
    ASSERT_EQ (run (o, &result), "");

    juce::MemoryBlock now;
    source.loadFileAsData (now);
    EXPECT_TRUE (now == original);
    // For FLAC the result is a separate file beside the source, in the same format, where a WAV
    // would have been overwritten.
    EXPECT_NE (result, source);
    EXPECT_EQ (result.getParentDirectory(), folder);
    EXPECT_TRUE (result.hasFileExtension ("flac"));
    EXPECT_EQ (item->getSourceFile(), result);
    // The source is untouched, so it can still be read here to supply the expected sample.
    EXPECT_EQ (readAudio (result).samples.getSample (1, 0), readAudio (source).samples.getSample (1, 2999));
}

TEST_F (AudioFileOperationTest, AFullDiskFailsCleanly)
{
    // The audio takes 200000 frames * 2 channels * 2 bytes, or 800000 bytes, eight times the limit
    // set below, so the job fails partway through writing. The source has to be written before the
    // limit applies, as it would not fit either.
    const auto source = writeAudio (folder.getChildFile ("take.wav"), 2, 200000, 44100.0, 16, sine);
    juce::MemoryBlock original;
    source.loadFileAsData (original);

    {
        // The temporary file can take only part of the audio, as on a full disk.
        ScopedFileSizeLimit limit (100000);
        EXPECT_EQ (run (options (AudioFileOperation::reverse, source)), "Can't write to destination file");
    }

    juce::MemoryBlock now;
    source.loadFileAsData (now);
    EXPECT_TRUE (now == original);
    EXPECT_TRUE (tempFiles().isEmpty());
}

TEST (OggVorbisEncoding, EncodesAReaderAndRefusesNone)
{
    juce::MemoryOutputStream out;
    // Without a reader nothing may be written: the same stream takes the real encoding below, and
    // stray bytes would end up in front of it.
    EXPECT_FALSE (AudioFileOperation::writeReaderAsOggVorbis (nullptr, out, 0, {}));
    EXPECT_EQ (out.getDataSize(), 0u);

    quorvelle_test::ScopedTempFolder temp;
    const auto wav = writeAudio (temp.folder.getChildFile ("a.wav"), 2, 44100, 44100.0, 16, sine);
    juce::WavAudioFormat format;
    // The reader takes over the input stream, and the true argument has the stream deleted if no
    // reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (wav), true));
    ASSERT_TRUE (AudioFileOperation::writeReaderAsOggVorbis (reader.get(), out, 4, {}));

    const auto ogg = temp.folder.getChildFile ("a.ogg");
    // The encoded bytes go into a file so that readAudio can decode them like any other source.
    ogg.replaceWithData (out.getData(), out.getDataSize());
    const auto decoded = readAudio (ogg);
    EXPECT_EQ (decoded.samples.getNumChannels(), 2);
    EXPECT_NEAR (decoded.samples.getNumSamples(), 44100, 2);
    // Vorbis is lossy, so single samples can't be compared. The average level of channel 0 is used
    // instead, about 0.354 for a sine of amplitude 0.5, with a margin of roughly six percent.
    EXPECT_NEAR (decoded.samples.getRMSLevel (0, 0, 44100), readAudio (wav).samples.getRMSLevel (0, 0, 44100), 0.02f);
}
