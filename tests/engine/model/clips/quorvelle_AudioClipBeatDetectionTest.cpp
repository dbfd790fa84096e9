/*
 * Checks beat and tempo detection on audio synthesised in code, so the right answers are known in
 * advance. The helpers write click tracks and drum-like loops as WAV files, clips or a tempo task
 * then analyse them, and the results are compared with the frames or bpm the audio was built from.
 * BeatDetector is also fed bare block energies, with no file involved. Throughout, loop points of
 * type 1 are detected ones, while type 0 stands for the source's own points, which detection has
 * to leave in place.
 */
#include "quorvelle_AudioClipTestHelpers.h"

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    /** Writes the buffer as a 16-bit WAV file. */
    juce::File writeWav (const juce::File& file, double rate, const juce::AudioBuffer<float>& b)
    {
        juce::WavAudioFormat wav;
        // A juce::FileOutputStream on an existing file starts at its end, so an old file has to go
        // first or the new data would be appended to it.
        file.deleteFile();
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (file), rate,
                                                                         (unsigned int) b.getNumChannels(), 16, {}, 0));
        EXPECT_NE (w, nullptr);

        // EXPECT_NE records a failure but carries on, so the null check is still needed. An ASSERT
        // can't be used here because the function returns a value.
        if (w != nullptr)
        {
            EXPECT_TRUE (w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples()));
        }

        // Destroying the writer completes the WAV header and closes the stream. This has to come
        // before the file is released to the manager and read by anyone.
        w.reset();
        AudioFileManager::getInstance()->releaseFile (AudioFile (file));
        return file;
    }

    /** A stereo file of silence with a short decaying burst at each of the given frames. */
    juce::File writeClickFile (const juce::File& file, double rate, int frames, const juce::Array<int>& clicks,
                               int burstLength = 200)
    {
        juce::AudioBuffer<float> b (2, frames);
        b.clear();
        // The fixed seed gives the same noise on every run, so detection results are repeatable.
        juce::Random random (42);

        for (auto start : clicks)
        {
            for (int i = 0; i < burstLength && start + i < frames; ++i)
            {
                // Falls from 1 to about exp (-6), or 0.0025, over the burst, so its energy sits at
                // the start and the end makes no click of its own.
                const float envelope = std::exp (-6.0f * (float) i / (float) burstLength);
                const float s = envelope * (0.6f * std::sin ((float) i * 0.05f) + 0.3f * (random.nextFloat() * 2.0f - 1.0f));

                for (int c = 0; c < 2; ++c)
                    b.setSample (c, start + i, s);
            }
        }

        return writeWav (file, rate, b);
    }

    constexpr int detectionBlock = 1024;      // the detector's block at 44100 Hz
    constexpr int clickOffset = 100;          // where a click starts inside its block

    /** Frames of a click every interval seconds from the first one on, each moved to
        start clickOffset frames into the nearest detection block counted from origin,
        so that no click straddles two blocks.
    */
    juce::Array<int> clickFrames (double rate, double seconds, double interval, double first = 0.0, int origin = 0)
    {
        juce::Array<int> frames;

        for (double t = first; t < seconds; t += interval)
        {
            // Rounds to a whole block before adding the offset. At 44100 Hz with origin 0, t = 0.5
            // gives 22050 / 1024 = 21.5, so block 22 and frame 22528 + 100 = 22628. A 200-frame
            // burst then ends at 300 within its block, well short of 1024.
            const auto block = std::lround ((t * rate - origin) / detectionBlock);
            frames.add (origin + (int) block * detectionBlock + clickOffset);
        }

        return frames;
    }

    /** A drum-like loop at the tempo: a heavy beat on every beat and a lighter one
        halfway between them.
    */
    juce::File writeLoop (const juce::File& file, double bpm, double seconds, double rate = 44100.0)
    {
        const int frames = (int) (seconds * rate);
        juce::AudioBuffer<float> b (2, frames);
        b.clear();
        juce::Random random (7);
        const double beat = 60.0 / bpm;

        for (double t = 0.0; t < seconds; t += beat * 0.5)
        {
            // The tiny addition keeps a time that rounding left just under a whole beat from
            // giving a remainder of nearly one beat and passing for an off-beat. True half beats
            // give about 0.5 of a beat, well over the 0.25 limit.
            const bool onBeat = std::fmod (t + 1e-9, beat) < beat * 0.25;
            const int start = (int) std::lround (t * rate);
            const int length = (int) (0.12 * rate);
            const float level = onBeat ? 0.8f : 0.35f;

            for (int i = 0; i < length && start + i < frames; ++i)
            {
                const float env = level * std::exp (-30.0f * (float) i / (float) rate);
                const float s = env * (std::sin (2.0f * juce::MathConstants<float>::pi * 60.0f * (float) i / (float) rate)
                                       + 0.4f * (random.nextFloat() * 2.0f - 1.0f));

                // Adds rather than sets, so that hits mix where they overlap. Each lasts 0.12 s,
                // so this happens only above 250 bpm, where half a beat is shorter than that.
                for (int c = 0; c < 2; ++c)
                    b.addSample (c, start + i, s);
            }
        }

        return writeWav (file, rate, b);
    }

    juce::Array<juce::int64> pointsOfType (const LoopInfo& info, int type)
    {
        juce::Array<juce::int64> points;

        for (int i = 0; i < info.getNumLoopPoints(); ++i)
            if (info.getLoopPoint (i).type == type)
                points.add (info.getLoopPoint (i).value);

        return points;
    }

    class BeatDetectionTest  : public AudioClipTestBase
    {
    protected:
        ScopedTempFolder temp;
    };
}

TEST (BeatDetectorTest, LoudBlocksStartBeatsOnceTheHistoryIsFull)
{
    struct Case
    {
        const char* label;
        float sensitivity;
        std::vector<double> energies;
        std::vector<int> beats;
    };

    // Makes n blocks of energy 1.0, then overwrites the listed indices with louder values. Each
    // index must be below n, as it isn't checked.
    auto steady = [] (int n, std::initializer_list<std::pair<int, double>> loud)
    {
        std::vector<double> e ((size_t) n, 1.0);

        for (auto& l : loud)
            e[(size_t) l.first] = l.second;

        return e;
    };

    // Expected beats are block indices. With a mean close to 1, sensitivity 1 asks for a little
    // over 4, so 3.5 at block 60 fails and 6.0 at block 70 passes. The first and third cases
    // differ in length by one block, 43 against 42, which decides whether an early loud block is
    // reported at all.
    const std::vector<Case> cases = {
        { "block 0 counts", 0.5f, steady (43, { { 0, 100.0 } }), { 0 } },
        { "a run of loud blocks is one beat", 0.5f, steady (60, { { 10, 100.0 }, { 11, 100.0 }, { 50, 100.0 }, { 51, 100.0 } }), { 10, 50 } },
        { "nothing before the 43rd block is reported early", 0.5f, steady (42, { { 3, 100.0 } }), {} },
        { "sensitivity 1 needs four times the mean", 1.0f, steady (90, { { 60, 3.5 }, { 70, 6.0 } }), { 70 } },
        { "sensitivity 0 lets a steady signal through as one run", 0.0f, steady (50, {}), { 0 } },
    };

    for (auto& c : cases)
    {
        BeatDetector d (c.sensitivity);

        for (auto e : c.energies)
            d.addBlockEnergy (e);

        EXPECT_EQ (std::vector<int> (d.beats.begin(), d.beats.end()), c.beats) << c.label;
    }
}

TEST_F (BeatDetectionTest, ClicksBecomeDetectedPointsAndTheSourcesOwnPointsStay)
{
    const double rate = 44100.0;
    const auto clicks = clickFrames (rate, 10.0, 0.5);
    auto file = writeClickFile (temp.folder.getChildFile ("clicks.wav"), rate, (int) (10.0 * rate), clicks);
    auto* clip = addClip (0.0, 10.0, 0.0, {}, file);
    ASSERT_NE (clip, nullptr);
    clip->loopInfo.addLoopPoint (12345, 0);

    clip->setAutoDetectBeats (true);
    EXPECT_TRUE (clip->autoDetectBeats.get());

    const auto detected = pointsOfType (clip->loopInfo, 1);
    // Stops the test on a mismatch, since the loop below indexes detected by the number of clicks.
    ASSERT_EQ (detected.size(), clicks.size());

    for (int i = 0; i < clicks.size(); ++i)
        EXPECT_EQ (detected[i], clicks[i] - clickOffset) << i;

    EXPECT_EQ (pointsOfType (clip->loopInfo, 0), juce::Array<juce::int64> ({ 12345 }));

    // A higher sensitivity still finds these clear clicks; switching off removes them all.
    clip->setBeatSensitivity (0.9f);
    // The unchanged count also rules out a second set of points being added beside the first.
    EXPECT_EQ (pointsOfType (clip->loopInfo, 1).size(), clicks.size());

    clip->setAutoDetectBeats (false);
    EXPECT_TRUE (pointsOfType (clip->loopInfo, 1).isEmpty());
    EXPECT_EQ (pointsOfType (clip->loopInfo, 0), juce::Array<juce::int64> ({ 12345 }));
}

TEST_F (BeatDetectionTest, PointsCountFromTheInMarkerAndShortRegionsFindNothing)
{
    const double rate = 44100.0;
    const int in = 30000;
    // Passing the marker as origin lines the clicks up with blocks counted from it. The first, at
    // 1.25 s, is (55125 - 30000) / 1024 = 24.5, so block 25, frame 55700 and an expected point at
    // 55600.
    auto clicks = clickFrames (rate, 6.0, 1.0, 1.25, in);
    clicks.insert (0, 11025);   // before the marker: never found
    auto file = writeClickFile (temp.folder.getChildFile ("marked.wav"), rate, (int) (6.0 * rate), clicks);
    auto* clip = addClip (0.0, 6.0, 0.0, {}, file);
    ASSERT_NE (clip, nullptr);

    clip->loopInfo.setInt64 (ModelIds::inMarker, in);
    auto detected = pointsOfType (AudioClipBase::detectBeats (*clip, clip->loopInfo, true, 0.5f), 1);
    ASSERT_EQ (detected.size(), clicks.size() - 1);

    // Index i + 1 skips the click inserted before the marker.
    for (int i = 0; i < detected.size(); ++i)
        EXPECT_EQ (detected[i], clicks[i + 1] - clickOffset) << i;

    // Less than a second between the markers: no detection, but old points still go.
    clip->loopInfo.addLoopPoint (5, 1);
    // 40000 frames at 44100 Hz are about 0.91 s, just under the one second needed.
    clip->loopInfo.setInt64 (ModelIds::outMarker, in + 40000);
    auto shortRegion = AudioClipBase::detectBeats (*clip, clip->loopInfo, true, 0.5f);
    EXPECT_TRUE (pointsOfType (shortRegion, 1).isEmpty());
}

TEST_F (BeatDetectionTest, AFileNoFormatReadsGivesNoDetectedPoints)
{
    auto file = temp.folder.getChildFile ("broken.wav");
    file.replaceWithText ("RIFF but not really a wave file at all");
    auto* clip = addClip (0.0, 4.0, 0.0, {}, file);
    ASSERT_NE (clip, nullptr);
    // Planted so that the empty result shows old detected points being removed, not merely none
    // being added.
    clip->loopInfo.addLoopPoint (100, 1);

    clip->setAutoDetectBeats (true);
    EXPECT_TRUE (pointsOfType (clip->loopInfo, 1).isEmpty());
}

TEST_F (BeatDetectionTest, TheTempoOfALoopIsFoundAndGivenToTheLoop)
{
    const double seconds = 20.0;
    auto file = writeLoop (temp.folder.getChildFile ("loop128.wav"), 128.0, seconds);

    AudioClipBase::TempoDetectTask task (file);
    // Runs the job directly on the test's thread, so its results can be read as soon as the call
    // returns.
    EXPECT_EQ (task.runJob(), juce::ThreadPoolJob::jobHasFinished);
    ASSERT_TRUE (task.ok);
    EXPECT_NEAR (task.bpm, 128.0f, 0.5f);
    EXPECT_FLOAT_EQ (task.getCurrentTaskProgress(), 1.0f);

    auto* clip = addClip (0.0, seconds, 0.0, {}, file);
    ASSERT_NE (clip, nullptr);
    // Starts from a wrong tempo, so the check below can't pass unless detection updates the loop.
    // At 128 bpm, 20 s hold about 42.7 beats instead of 40.
    clip->loopInfo.setDouble (ModelIds::numBeats, 40.0);   // 120 bpm over 20 s
    ASSERT_TRUE (clip->detectTempo());

    const auto info = AudioFile (file).getInfo();
    EXPECT_NEAR (clip->loopInfo.getBeatsPerSecond (info) * 60.0, 128.0, 0.5);
}

TEST_F (BeatDetectionTest, TempoDetectionWithoutAResultChangesNothing)
{
    struct Case { const char* label; juce::File file; bool cancel; };

    auto silent = temp.folder.getChildFile ("silent.wav");
    // No click frames are given, so the file is about 2.3 s of pure silence.
    writeClickFile (silent, 44100.0, 100000, {});
    auto loop = writeLoop (temp.folder.getChildFile ("loop.wav"), 128.0, 10.0);
    auto missing = temp.folder.getChildFile ("missing.wav");

    const Case cases[] = {
        { "silence has no beat", silent, false },
        { "a missing file", missing, false },
        { "a cancelled analysis", loop, true },
    };

    for (auto& c : cases)
    {
        AudioClipBase::TempoDetectTask task (c.file);

        // Set before the job runs. The file has a clear beat, so a missing result comes from the
        // cancel and not from the audio.
        if (c.cancel)
            task.signalJobShouldExit();

        task.runJob();
        EXPECT_FALSE (task.ok) << c.label;
    }

    auto* clip = addClip (0.0, 4.0, 0.0, {}, missing);
    ASSERT_NE (clip, nullptr);
    clip->loopInfo.setDouble (ModelIds::numBeats, 8.0);
    EXPECT_FALSE (clip->detectTempo());
    // Compared with the value set above, to show that a failed detection leaves the beat count as
    // it was.
    EXPECT_DOUBLE_EQ (clip->loopInfo.getNumBeats(), 8.0);
}
