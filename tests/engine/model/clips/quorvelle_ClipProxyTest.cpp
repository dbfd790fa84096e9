// Proxy files of audio clips: the generator's one-job-per-file queue, the clip's choice of
// proxy, and the offline renderer of stretched and looped segments.

#include "quorvelle_AudioClipTestHelpers.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    /** A job that counts its renders and writes a small WAV file, or fails, or waits. */
    struct CountingJob  : public AudioProxyGenerator::GeneratorJob
    {
        // The counter is held by reference and the event by pointer, so both must outlive the job.
        // Tests therefore wait for the pool to empty before their locals go.
        CountingJob (const AudioFile& f, std::atomic<int>& n, bool succeed = true, juce::WaitableEvent* gate = nullptr)
            : GeneratorJob (f), renders (n), ok (succeed), wait (gate) {}

        bool render() override
        {
            // Counted on entry, so failed and stopped renders count as well.
            ++renders;

            // Waits in steps of 5 ms rather than without limit, so a request to stop is noticed
            // soon. Without an event the loop is skipped.
            while (wait != nullptr && ! wait->wait (5))
            {
                // The tests poll for this value to know that the render has begun and is being
                // held here.
                progress = 0.5f;

                if (shouldExit())
                    return false;
            }

            // Writes to the render target, not to the proxy's own name, which must stay empty
            // until the render has succeeded.
            AudioFileWriter::Ptr w (new AudioFileWriter (renderTarget, AudioFileFormatManager::getInstance()->formatWav.get(),
                                                         1, 44100, 16, {}, 0));
            juce::AudioBuffer<float> b (1, 100);
            b.clear();
            // The buffer is written before the flag is looked at, so a job told to fail leaves a
            // real file for the generator to clear away.
            return w->appendBuffer (b, 100) && ok;
        }

        std::atomic<int>& renders;
        const bool ok;
        juce::WaitableEvent* wait;
    };

    /** A job that writes part of its file and then waits for the event, deaf to any
        request to stop.
    */
    struct StubbornJob  : public AudioProxyGenerator::GeneratorJob
    {
        StubbornJob (const AudioFile& f, juce::WaitableEvent& e, std::atomic<bool>& s)
            : GeneratorJob (f), release (e), started (s) {}

        bool render() override
        {
            // Written before the flag is raised, so a test that sees the flag can count on the
            // partial file being there.
            renderTarget.file.replaceWithText ("part of a proxy");
            started = true;
            // Waits without a time limit and never asks shouldExit(), so only the event can end
            // this job.
            release.wait (-1);
            return false;
        }

        juce::WaitableEvent& release;
        std::atomic<bool>& started;
    };

    // Looks at the process-wide pool, so it covers jobs of every generator. A generator may
    // already have dropped a proxy while its job is still returning, which is why the tests check
    // both.
    bool allJobsDone()
    {
        return BackgroundJobManager::getInstance()->getThreadPool().getNumJobs() == 0;
    }
}

class ClipProxyTest  : public AudioClipTestBase
{
protected:
    ScopedTempFolder temp;
    // Shared by the whole process: a job left behind by one test would be seen by the next.
    AudioProxyGenerator& generator = AudioFileManager::getInstance()->proxyGenerator;

    AudioFile fileIn (const juce::String& name) const      { return AudioFile (temp.folder.getChildFile (name)); }
};

TEST_F (ClipProxyTest, DeletingTheProxyOfAJobThatWillNotStopWaitsABoundedTimeAndSaysSo)
{
    // A generator of its own, so that the wait it bounds is short; the process-wide one
    // waits AudioProxyGenerator::defaultStopTimeoutMs.
    AudioProxyGenerator stubbornGenerator (1000);
    juce::WaitableEvent release;
    std::atomic<bool> started { false };
    const auto proxy = fileIn ("stubborn.wav");
    // The name the generator gives a file still being rendered: the proxy's name with a prefix, in
    // the same folder.
    const auto partial = proxy.file.getSiblingFile ("partial_stubborn.wav");
    stubbornGenerator.beginJob (new StubbornJob (proxy, release, started));
    ASSERT_TRUE (pumpUntil ([&] { return started.load(); }));
    ASSERT_TRUE (partial.existsAsFile());

    double elapsedMs = 0;
    juce::String logged;

    {
        // Installed only around the deletion, so the lines it captures belong to that call.
        quorvelle_test::CapturingLogger logger;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        stubbornGenerator.deleteProxy (proxy);
        elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;
        logged = logger.getLines().joinIntoString ("\n");
    }

    // With a limit of 1000 ms the call must take at least 950 ms and less than 6000 ms: a little
    // slack for the clock below, and plenty for a busy machine above.
    EXPECT_GE (elapsedMs, stubbornGenerator.stopTimeoutMs - 50);
    EXPECT_LT (elapsedMs, stubbornGenerator.stopTimeoutMs + 5000);
    EXPECT_TRUE (logged.contains ("did not stop within")) << logged;
    EXPECT_TRUE (logged.contains (proxy.file.getFullPathName())) << logged;
    // Holds although the job is still running, since that job wrote only to its partial file.
    EXPECT_FALSE (proxy.file.exists());

    // When it does return at last, it takes its partial file with it and makes no proxy.
    release.signal();
    // The job outlived the deletion and still refers to this test's locals, so it must end before
    // they are destroyed.
    ASSERT_TRUE (pumpUntil (allJobsDone));
    EXPECT_FALSE (stubbornGenerator.isProxyBeingGenerated (proxy));
    EXPECT_FALSE (stubbornGenerator.isGeneratingAnyProxy());
    EXPECT_FALSE (partial.exists());
    EXPECT_FALSE (proxy.file.exists());
}

TEST_F (ClipProxyTest, ABrokenProxyIsRenderedAgainAndAUsableOneIsKept)
{
    std::atomic<int> renders { 0 };
    const auto proxy = fileIn ("p.wav");

    // The file exists but cannot be read as audio, so a check for existence alone would wrongly
    // keep it.
    proxy.file.replaceWithText ("not a wave file");
    generator.beginJob (new CountingJob (proxy, renders));
    ASSERT_TRUE (pumpUntil ([&] { return ! generator.isProxyBeingGenerated (proxy) && allJobsDone(); }));
    EXPECT_EQ (renders.load(), 1);
    // The second job is refused only if the proxy reads as usable, so the test first waits until
    // its sample rate is known.
    ASSERT_TRUE (pumpUntil ([&] { return proxy.getInfo().sampleRate > 0; }));

    generator.beginJob (new CountingJob (proxy, renders));
    EXPECT_FALSE (generator.isProxyBeingGenerated (proxy));
    // Gives a job that was started after all the time to run and be counted.
    pumpMessageLoop (100);
    EXPECT_EQ (renders.load(), 1);
}

TEST_F (ClipProxyTest, OneJobPerProxyAndProgressWhileItRuns)
{
    std::atomic<int> renders { 0 };
    const auto proxy = fileIn ("q.wav");
    juce::WaitableEvent gate;

    generator.beginJob (new CountingJob (proxy, renders, true, &gate));
    // The first job is held at the gate, so the second comes while the proxy is still in the
    // making and must be dropped.
    generator.beginJob (new CountingJob (proxy, renders, true, &gate));
    EXPECT_TRUE (generator.isProxyBeingGenerated (proxy));
    EXPECT_TRUE (generator.isGeneratingAnyProxy());
    ASSERT_TRUE (pumpUntil ([&] { return generator.getProportionComplete (proxy) == 0.5f; }));

    // While it renders the proxy's name holds nothing.
    EXPECT_FALSE (proxy.file.exists());

    // The event resets itself when it wakes a waiter, so one signal frees one job. A second job
    // would stay at the gate and the wait below would fail.
    gate.signal();
    ASSERT_TRUE (pumpUntil ([&] { return ! generator.isProxyBeingGenerated (proxy) && allJobsDone(); }));
    EXPECT_EQ (renders.load(), 1);
    EXPECT_FALSE (generator.isGeneratingAnyProxy());
    // The job stopped at 0.5, so 1.0 is the generator's answer once the job has gone.
    EXPECT_EQ (generator.getProportionComplete (proxy), 1.0f);
    EXPECT_TRUE (proxy.file.existsAsFile());
}

TEST_F (ClipProxyTest, AFailedOrStoppedRenderLeavesNoFile)
{
    std::atomic<int> renders { 0 };
    const auto failed = fileIn ("failed.wav");
    // This job writes its whole file and then reports failure, so both names must be cleared.
    generator.beginJob (new CountingJob (failed, renders, false));
    ASSERT_TRUE (pumpUntil ([&] { return ! generator.isProxyBeingGenerated (failed) && allJobsDone(); }));
    EXPECT_FALSE (failed.file.exists());
    EXPECT_FALSE (failed.file.getSiblingFile ("partial_failed.wav").exists());

    juce::WaitableEvent never;
    const auto stopped = fileIn ("stopped.wav");
    generator.beginJob (new CountingJob (stopped, renders, true, &never));
    // Makes sure that the render is under way, not just queued, when the proxy is deleted.
    ASSERT_TRUE (pumpUntil ([&] { return generator.getProportionComplete (stopped) == 0.5f; }));
    ASSERT_TRUE (generator.isGeneratingAnyProxy());
    generator.deleteProxy (stopped);
    EXPECT_FALSE (generator.isProxyBeingGenerated (stopped));
    EXPECT_FALSE (generator.isGeneratingAnyProxy());
    EXPECT_FALSE (stopped.file.exists());
    // The file is looked for again once the pool is empty, in case a job that ends late puts it
    // back.
    ASSERT_TRUE (pumpUntil (allJobsDone));
    EXPECT_FALSE (stopped.file.exists());
}

TEST_F (ClipProxyTest, ACompressedClipPlaysItsProxyExactlyAsItsSourceDecoded)
{
    for (auto name : { "slow.flac", "slow.ogg" })
    {
        SCOPED_TRACE (name);
        // The 40000 frames go beyond the 32768 compared below, so the end of the source plays no
        // part.
        const auto source = writeGeneratedFile (temp.folder.getChildFile (name), 2, 40000, clipTestRate, 16);
        auto* clip = addClip (0.0, 1.0, 0.0, {}, source);
        ASSERT_NE (clip, nullptr);

        const auto proxy = clip->getProxyFileForClip();
        ASSERT_TRUE (proxy.file.getFileName().startsWith ("proxy_"));
        // Without a proxy on disk the first render has to decode the source itself.
        proxy.deleteFile();

        // Before the proxy exists the source is decoded as it plays.
        auto live = clip->createAudioNode();
        ASSERT_NE (live, nullptr);
        const auto before = renderChain (*live, 0.0, 32768, 512, 2, clipTestRate, true);
        live.reset();

        // The file must exist, its job must be gone and its header must be readable; any one of
        // these alone could come true too early.
        ASSERT_TRUE (pumpUntil ([&] { return proxy.file.existsAsFile() && ! generator.isProxyBeingGenerated (proxy)
                                             && proxy.getInfo().sampleRate > 0; }, 20000));
        EXPECT_EQ (clip->getLastProxyFile(), proxy);
        ASSERT_NE (proxy.getInfo().format, nullptr);
        EXPECT_EQ (proxy.getInfo().format->getFormatName(), AudioFileFormatManager::getInstance()->formatWav->getFormatName());

        auto fromProxy = clip->createAudioNode();
        const auto after = renderChain (*fromProxy, 0.0, 32768, 512, 2, clipTestRate, true);

        // Samples must match exactly, for the lossy format too, because the reference is the
        // decoded source and not the signal it was encoded from.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 32768; ++i)
                ASSERT_EQ (after.getSample (ch, i), before.getSample (ch, i)) << ch << " " << i;

        // The next format starts without this clip on the track.
        clip->removeFromParent();
    }
}

TEST_F (ClipProxyTest, AClipThatPlaysItsFileDirectlyMakesNoProxy)
{
    const auto source = writeGeneratedFile (temp.folder.getChildFile ("plain.wav"), 2, 8192);
    auto* clip = addClip (0.0, 0.25, 0.0, {}, source);
    // A plain WAV file at its own pitch is its own proxy, so there is nothing to generate.
    EXPECT_EQ (clip->getProxyFileForClip(), clip->getAudioFile());

    clip->changed();
    // Longer than the file timer's period of 600 ms, so the timer has fired before the checks.
    pumpMessageLoop (800);
    EXPECT_FALSE (clip->isFileTimerRunning());
    EXPECT_FALSE (generator.isProxyBeingGenerated (clip->getAudioFile()));
    EXPECT_EQ (clip->getLastProxyFile(), clip->getAudioFile());
}

TEST_F (ClipProxyTest, AnEditWithoutProxiesNeverStartsAJob)
{
    // The role is given when an edit is made, so this test uses one of its own instead of the
    // fixture's.
    auto noProxies = Edit::createNewEdit ({}, Edit::roleNoProxies);
    auto* track = noProxies->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);

    juce::ValueTree v (ModelIds::CLIP);
    v.setProperty (ModelIds::type, "wave", nullptr);
    v.setProperty (ModelIds::start, 0.0, nullptr);
    v.setProperty (ModelIds::length, 0.25, nullptr);
    // A pitch change and a compressed source each call for a proxy in the tests above and below,
    // so only the edit's role can hold the job back here.
    v.setProperty (ModelIds::pitchChange, 3.0f, nullptr);
    track->state.appendChild (v, nullptr);
    auto* clip = dynamic_cast<WaveAudioClip*> (track->getClips().getFirst());
    ASSERT_NE (clip, nullptr);
    clip->setSourceItemFile (writeGeneratedFile (temp.folder.getChildFile ("n.flac"), 2, 8192, clipTestRate, 16));

    clip->changed();
    pumpMessageLoop (800);
    EXPECT_TRUE (clip->getLastProxyFile().isNull());
    EXPECT_TRUE (allJobsDone());
}

TEST_F (ClipProxyTest, TheOfflineRendererWritesWholeBlocksAndSumsOverlappingSegments)
{
    // A power of two, so that durations such as 2048 / 32768 and 100 / 32768 are exact in a double
    // and no rounding can shift the block count.
    const int rate = 32768;
    const auto source = writeGeneratedFile (temp.folder.getChildFile ("seg.wav"), 1, rate);
    const AudioFile src (source);
    mapFile (source);

    struct Case { double duration; int expectedFrames; };
    // The expected length is one block more than the whole blocks of 1024 in the duration: 2048
    // frames hold two, giving 3 * 1024 = 3072, and 100 frames hold none, giving 1024. A negative
    // duration writes no audio and still counts as success.
    const Case cases[] = { { 2048.0 / rate, 3072 }, { 100.0 / rate, 1024 }, { -1.0, 0 } };

    for (auto& c : cases)
    {
        AudioClipBase::LoopRenderInfo info;
        LoopData::Segment seg;
        seg.start = 0.0;
        seg.length = 1.0;
        seg.sourceStart = 0;
        seg.sourceLength = rate;
        seg.isUnbounded = true;
        info.loopData.segments.add (seg);
        info.end = c.duration;

        const auto out = AudioFile (temp.folder.getChildFile ("out" + juce::String (c.expectedFrames) + ".wav"));
        std::atomic<float> progress { 0 };

        {
            // The writer lives in this inner block so that it is gone, and its file finished,
            // before the file is read below.
            AudioFileWriter w (out, AudioFileFormatManager::getInstance()->formatWav.get(), 1, rate, 32, {}, 0);
            EXPECT_TRUE (AudioClipBase::render (info, src, w, nullptr, progress));
        }

        if (c.expectedFrames == 0)
        {
            EXPECT_LT (out.file.getSize(), 200);   // the header alone
            continue;
        }

        const auto written = readWholeFile (out.file);
        EXPECT_EQ (written.getNumSamples(), c.expectedFrames);
    }

    // No segments, or a source that cannot be read, is a failure.
    AudioClipBase::LoopRenderInfo empty;
    std::atomic<float> progress { 0 };
    AudioFileWriter w (fileIn ("none.wav"), AudioFileFormatManager::getInstance()->formatWav.get(), 1, rate, 32, {}, 0);
    EXPECT_FALSE (AudioClipBase::render (empty, src, w, nullptr, progress));
    // With a segment present, only the unreadable source is left as the reason for the next
    // failure.
    empty.loopData.segments.add ({});
    EXPECT_FALSE (AudioClipBase::render (empty, fileIn ("missing.wav"), w, nullptr, progress));
}

TEST_F (ClipProxyTest, AStretchedClipRendersAProxyOfTheRightLength)
{
    const auto source = writeGeneratedFile (temp.folder.getChildFile ("tone.wav"), 2, 65536, clipTestRate, 16);
    // The pitch change is what makes this clip need a stretched render; a plain WAV file would
    // otherwise play directly.
    auto* clip = addClip (0.0, 1.0, 0.0, { { ModelIds::pitchChange, 2.0f } }, source);
    ASSERT_NE (clip, nullptr);
    ASSERT_TRUE (clip->needsStretchedRender());

    const auto proxy = clip->getProxyFileForClip();
    // Stretched renders are named "clip_", unlike the "proxy_" files decoded from compressed
    // sources.
    ASSERT_TRUE (proxy.file.getFileName().startsWith ("clip_"));

    clip->changed();
    ASSERT_TRUE (pumpUntil ([&] { return proxy.file.existsAsFile() && ! generator.isProxyBeingGenerated (proxy)
                                         && proxy.getInfo().sampleRate > 0; }, 30000));

    const auto info = proxy.getInfo();
    EXPECT_EQ (info.sampleRate, clipTestRate);
    // One second of output at the source rate, in whole blocks of 1024.
    EXPECT_EQ (info.lengthInSamples, ((juce::int64) clipTestRate / 1024 + 1) * 1024);

    // Its audio is not silent: the stretcher turned the source into the clip's sound.
    const auto rendered = readWholeFile (proxy.file);
    // Starts 4096 samples in, so that a quiet beginning does not decide the result.
    EXPECT_GT (rendered.getMagnitude (0, 4096, 16384), 0.05f);
}

TEST_F (ClipProxyTest, ClosingTheEditStopsTheProxyRenderOfItsClip)
{
    const auto source = writeGeneratedFile (temp.folder.getChildFile ("source.wav"), 1, 4096);
    auto* clip = addClip (0.0, 1.0, 0.0, { { ModelIds::pitchChange, 2.0f } }, source);
    ASSERT_NE (clip, nullptr);
    const auto proxy = clip->getProxyFileForClip();
    // The checks below want the proxy gone and the source kept, which makes sense only if they are
    // different files.
    ASSERT_NE (proxy.file, source);
    // Lets earlier jobs finish, as one for the same proxy would make the generator drop the job
    // begun below.
    ASSERT_TRUE (pumpUntil (allJobsDone));

    // A render that only ends when it is asked to stop.
    juce::WaitableEvent never;
    std::atomic<int> renders { 0 };
    generator.beginJob (new CountingJob (proxy, renders, true, &never));
    // Shows that render() has been entered, so the close meets a running job and not a queued one.
    ASSERT_TRUE (pumpUntil ([&] { return renders.load() > 0; }));
    ASSERT_TRUE (generator.isProxyBeingGenerated (proxy));

    edit.reset();
    // Kept in a variable because the clean-up further down depends on the same answer.
    const bool stillRunning = generator.isProxyBeingGenerated (proxy);
    EXPECT_FALSE (stillRunning);
    EXPECT_FALSE (proxy.file.exists());
    EXPECT_TRUE (source.existsAsFile());

    // The event is never signalled, so a job that survived the close would run on with references
    // to this test's locals. It is stopped by hand to keep the failure inside this test.
    if (stillRunning)
        generator.deleteProxy (proxy);

    EXPECT_TRUE (pumpUntil (allJobsDone));
}

TEST_F (ClipProxyTest, TheFileTimerStartsWithAChangeFiresAtOnceWhenHurriedAndStopsForGood)
{
    const auto source = writeGeneratedFile (temp.folder.getChildFile ("timed.wav"), 2, 8192);
    auto* clip = addClip (0.0, 0.25, 0.0, {}, source);
    // Setting up the clip may have started the timer, so the test waits for it to run out before
    // checking an idle one.
    ASSERT_TRUE (pumpUntil ([&] { return ! clip->isFileTimerRunning(); }));

    // Nothing waits: there is nothing to hurry, and hurrying starts nothing.
    EXPECT_FALSE (clip->hurryFileTimer());
    EXPECT_FALSE (clip->isFileTimerRunning());

    // The count is read here so that later checks are relative to it, whatever the setup added.
    const int starts = clip->getNumFileTimerStarts();
    clip->changed();
    EXPECT_EQ (clip->getNumFileTimerStarts(), starts + 1);
    EXPECT_TRUE (clip->isFileTimerRunning());

    // Hurried, the timer fires long before its period of 600 ms is over.
    const auto hurried = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (clip->hurryFileTimer());
    ASSERT_TRUE (pumpUntil ([&] { return ! clip->isFileTimerRunning(); }));
    // The limit of 450 ms lies well under the period of 600 ms, so a timer that ignored the hurry
    // would fail.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - hurried, 450.0);

    // A clip that makes no files never starts it again.
    clip->changed();
    ASSERT_TRUE (clip->isFileTimerRunning());
    clip->stopFileTimerForGood();
    EXPECT_FALSE (clip->isFileTimerRunning());
    clip->changed();
    EXPECT_FALSE (clip->isFileTimerRunning());
    // The two starts come from the changes before the final stop. Hurrying adds none, and neither
    // does the change after the stop.
    EXPECT_EQ (clip->getNumFileTimerStarts(), starts + 2);
}

TEST_F (ClipProxyTest, AClipWhoseFileTimerWaitsGoesWithItsEditAndIsNeverCalledAfter)
{
    const auto source = writeGeneratedFile (temp.folder.getChildFile ("waiting.wav"), 2, 8192);
    auto* clip = addClip (0.0, 0.25, 0.0, {}, source);
    clip->changed();
    ASSERT_TRUE (clip->hurryFileTimer());

    // The timer was due in a millisecond: the close stops it before the message loop
    // (run below for longer than a period) can deliver it to a destroyed clip.
    edit.reset();
    pumpMessageLoop (50);
    // The clip was destroyed with its edit and its pointer must not be used now, so the check asks
    // the generator instead.
    EXPECT_FALSE (generator.isGeneratingAnyProxy());
}
