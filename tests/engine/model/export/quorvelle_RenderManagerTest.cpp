// Tests of render jobs: their life on the background pool, completion, cancelling and sharing,
// and players of a file that a job writes in place.
#include "quorvelle_AudioClipTestHelpers.h"
#include "quorvelle_PluginTestFilters.h"
#include "quorvelle_HeldRenderFile.h"
#include <quorvelle_engine/model/export/quorvelle_RenderManager.h>
#include <quorvelle_engine/model/export/quorvelle_EditRenderJob.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace quorvelle_engine;

namespace
{
    std::atomic<int> numFakeJobsDeleted { 0 };

    /** Appends one line to its destination per block, so that a stopped job leaves a
        partly written file unless the job deletes it.
    */
    class FakeJob  : public RenderManager::Job
    {
    public:
        /** With writesBeside the job writes "<destination>.part" and moves it over the
            destination when it completes.
        */
        FakeJob (const juce::File& f, int blocks, int msPerBlock = 0, bool writesBeside = false)
            : Job (AudioFile (f), "Render Job", writesBeside), numBlocks (blocks), blockMs (msPerBlock) {}

        ~FakeJob() override     { ++numFakeJobsDeleted; }

        juce::File output() const
        {
            return writesBesideDestination ? getDestination().file.withFileExtension ("part") : getDestination().file;
        }

        bool setUpRender() override
        {
            return setUpResult && output().replaceWithText ("start\n", false, false, "\n");
        }

        bool renderNextBlock() override
        {
            if (blockMs > 0)
                juce::Thread::sleep (blockMs);

            output().appendText ("block\n", false, false, "\n");
            progress = (float) ++blocksDone / (float) numBlocks;
            return blocksDone >= numBlocks;
        }

        bool completeRender() override
        {
            // A job moves its result over the destination only when it was not stopped.
            if (writesBesideDestination)
                return completeResult && ! shouldExit() && output().moveFileTo (getDestination().file);

            return completeResult;
        }

        const int numBlocks, blockMs;
        std::atomic<int> blocksDone { 0 };
        bool setUpResult = true, completeResult = true;
    };

    struct RecordingListener  : public RenderManager::Job::Listener
    {
        void jobStarted (RenderManager::Job&) override                      { ++numStarted; }
        void renderJobFinished (RenderManager::Job&, bool ok) override      { ++numFinished; lastOk = ok; }

        int numStarted = 0, numFinished = 0;
        bool lastOk = false;
    };

    class RenderJobTest  : public quorvelle_test::AudioClipTestBase
    {
    protected:
        void TearDown() override
        {
            quorvelle_test::pumpUntil ([] { return RenderManager::getInstance()->getNumRunningJobs() == 0; });
            AudioClipTestBase::TearDown();
        }

        juce::StringArray filesInFolder() const
        {
            juce::StringArray names;

            for (auto& f : temp.folder.findChildFiles (juce::File::findFiles, false))
                names.add (f.getFileName());

            return names;
        }

        /** A WAV render of every track from 0 to the given time into "out.wav". */
        Renderer::Parameters wavRender (double seconds) const
        {
            Renderer::Parameters p (*edit);
            p.audioFormat = AudioFileFormatManager::getInstance()->formatWav.get();
            p.destFile = temp.folder.getChildFile ("out.wav");
            p.time = { 0.0, seconds };
            p.tracksToRender.setRange (0, edit->getTotalNumTracks(), true);
            return p;
        }

        /** Starts the render, stops it while the gate holds it and waits for its end,
            which must be reported as unsuccessful. The gate is on a track of the render
            and made before the render starts.
        */
        void stopRenderAt (const Renderer::Parameters& p, quorvelle_test::RenderGate& gate)
        {
            RecordingListener listener;
            auto job = EditRenderJob::findOrStartRenderJob (p);
            ASSERT_NE (job, nullptr);
            job->addListener (&listener);

            // The graph is built on the message thread, so the wait runs the message loop.
            EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return gate.hasHeld(); }, 60000)) << "the render reached the gate";
            job->signalJobShouldExit();
            gate.release();

            ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return listener.numFinished > 0; }, 20000));
            EXPECT_FALSE (listener.lastOk);
            job->removeListener (&listener);
        }

        quorvelle_test::ScopedTempFolder temp;
    };
}

//==============================================================================
TEST_F (RenderJobTest, AJobRunsOnTheBackgroundPoolAndReportsItsCompletionOnce)
{
    auto dest = temp.folder.getChildFile ("out.txt");
    RecordingListener listener;
    FakeJob::Ptr job (new FakeJob (dest, 5));
    job->addListener (&listener);
    job->addListener (&listener);

    EXPECT_EQ (RenderManager::getInstance()->findJob (AudioFile (dest).hash), job);

    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return listener.numFinished > 0; }));
    quorvelle_test::pumpMessageLoop (50);

    EXPECT_EQ (job->manager, BackgroundJobManager::getInstance()) << "listed with the background jobs";
    EXPECT_EQ (listener.numStarted, 1);
    EXPECT_EQ (listener.numFinished, 1);
    EXPECT_TRUE (listener.lastOk);
    EXPECT_TRUE (job->isFinished());
    EXPECT_EQ (job->getCurrentTaskProgress(), 1.0f);
    EXPECT_EQ (dest.loadFileAsString(), "start\nblock\nblock\nblock\nblock\nblock\n");

    // A finished job is still found, until its last reference goes.
    EXPECT_EQ (RenderManager::getInstance()->findJob (AudioFile (dest).hash), job);
    EXPECT_EQ (RenderManager::getInstance()->findJob (AudioFile (temp.folder.getChildFile ("other")).hash), nullptr);
    EXPECT_EQ (RenderManager::getInstance()->findJob (0), nullptr);

    job->removeListener (&listener);
    const int deletedBefore = numFakeJobsDeleted;
    job.reset();
    EXPECT_EQ (numFakeJobsDeleted, deletedBefore + 1) << "the last reference on the message thread deletes it";
    EXPECT_EQ (RenderManager::getInstance()->findJob (AudioFile (dest).hash), nullptr);
    EXPECT_TRUE (dest.existsAsFile()) << "a finished job's file stays";
}

TEST_F (RenderJobTest, AJobThatDoesNotCompleteLeavesNoDestinationFile)
{
    enum Way { setUpFails, completionFails, stopped };

    for (auto way : { setUpFails, completionFails, stopped })
    {
        auto dest = temp.folder.getChildFile ("out" + juce::String ((int) way) + ".txt");
        ASSERT_TRUE (dest.replaceWithText ("an older result"));

        RecordingListener listener;
        auto* fake = new FakeJob (dest, 100000, way == stopped ? 1 : 0);
        fake->setUpResult = way != setUpFails;
        fake->completeResult = way != completionFails;
        FakeJob::Ptr job (fake);
        job->addListener (&listener);

        if (way == stopped)
        {
            ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return fake->blocksDone > 3; }));
            job->signalJobShouldExit();
        }

        ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return listener.numFinished > 0; }, 20000)) << (int) way;
        EXPECT_FALSE (listener.lastOk) << (int) way;
        EXPECT_FALSE (job->hasCompletedOk()) << (int) way;
        EXPECT_FALSE (dest.exists()) << (int) way;
        job->removeListener (&listener);
    }
}

TEST_F (RenderJobTest, AJobThatWritesBesideItsDestinationKeepsTheOlderFileUntilItCompletes)
{
    enum Way { setUpFails, completionFails, stopped, completes };

    for (auto way : { setUpFails, completionFails, stopped, completes })
    {
        auto dest = temp.folder.getChildFile ("beside" + juce::String ((int) way) + ".txt");
        ASSERT_TRUE (dest.replaceWithText ("an older result"));

        RecordingListener listener;
        auto* fake = new FakeJob (dest, way == completes ? 3 : 100000, way == stopped ? 1 : 0, true);
        fake->setUpResult = way != setUpFails;
        fake->completeResult = way != completionFails;
        FakeJob::Ptr job (fake);
        EXPECT_TRUE (job->writesBesideDestination);
        job->addListener (&listener);

        if (way == stopped)
        {
            ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return fake->blocksDone > 3; }));
            // The older file is there while the job runs.
            EXPECT_EQ (dest.loadFileAsString(), "an older result");
            job->signalJobShouldExit();
        }

        ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return listener.numFinished > 0; }, 20000)) << (int) way;
        EXPECT_EQ (listener.lastOk, way == completes) << (int) way;
        const juce::String expected (way == completes ? "start\nblock\nblock\nblock\n" : "an older result");
        EXPECT_EQ (dest.loadFileAsString().quoted(), expected.quoted()) << (int) way;
        job->removeListener (&listener);
    }
}

TEST_F (RenderJobTest, DroppingTheLastReferenceStopsARunningJob)
{
    auto dest = temp.folder.getChildFile ("out.txt");
    auto* fake = new FakeJob (dest, 100000, 1);
    FakeJob::Ptr job (fake);

    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return fake->blocksDone > 3; }));

    const int deletedBefore = numFakeJobsDeleted;
    job.reset();

    EXPECT_EQ (numFakeJobsDeleted, deletedBefore + 1);
    EXPECT_FALSE (dest.exists());
    EXPECT_EQ (RenderManager::getInstance()->getNumRunningJobs(), 0);
    EXPECT_EQ (BackgroundJobManager::getInstance()->getThreadPool().getNumJobs(), 0);
}

TEST_F (RenderJobTest, AJobSlowToStopDoesNotHoldTheMessageThreadAndANewJobForItsFileWaitsForIt)
{
    // Each block takes 400 ms and the job looks at its stop only between blocks.
    auto dest = temp.folder.getChildFile ("out.txt");
    auto* slow = new FakeJob (dest, 100000, 400);
    FakeJob::Ptr job (slow);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return slow->blocksDone > 0; }));

    const int deletedBefore = numFakeJobsDeleted;
    const auto before = juce::Time::getMillisecondCounterHiRes();
    job.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, 300.0);
    EXPECT_EQ (numFakeJobsDeleted, deletedBefore);
    EXPECT_TRUE (RenderManager::getInstance()->isStoppingJobFor (AudioFile (dest).hash));

    // A render of the same file meanwhile starts only once the stopped one has gone and
    // taken away what it wrote.
    auto* next = new FakeJob (dest, 2);
    FakeJob::Ptr second (next);
    RecordingListener listener;
    second->addListener (&listener);
    quorvelle_test::pumpMessageLoop (100);
    EXPECT_EQ (listener.numStarted, 0);
    EXPECT_EQ (next->blocksDone, 0);

    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return listener.numFinished > 0; }, 5000));
    EXPECT_EQ (numFakeJobsDeleted, deletedBefore + 1);
    EXPECT_FALSE (RenderManager::getInstance()->isStoppingJobFor (AudioFile (dest).hash));
    EXPECT_TRUE (listener.lastOk);
    EXPECT_EQ (dest.loadFileAsString(), "start\nblock\nblock\n");
    second->removeListener (&listener);
}

TEST_F (RenderJobTest, TheLastReferenceDroppedOnAnotherThreadDeletesTheJobOnTheMessageThread)
{
    auto dest = temp.folder.getChildFile ("out.txt");
    auto* fake = new FakeJob (dest, 100000, 1);
    FakeJob::Ptr job (fake);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return fake->blocksDone > 3; }));

    const int deletedBefore = numFakeJobsDeleted;
    std::thread other ([&job] { job.reset(); });
    other.join();

    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return numFakeJobsDeleted == deletedBefore + 1; }));
    EXPECT_FALSE (dest.exists());
}

TEST_F (RenderJobTest, APlayerOfAFileThatAJobWritesInPlaceWaitsForItsEndAndThenReadsItWhole)
{
    using quorvelle_test::generatedSample;
    const int frames = 30000;
    const auto made = quorvelle_test::writeGeneratedFile (temp.folder.getChildFile ("made.wav"), 2, frames);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (made.loadFileAsData (bytes));

    /** Writes the first half of the file's bytes, waits for the test, then the whole. */
    struct InPlaceJob  : public RenderManager::Job
    {
        InPlaceJob (const juce::File& f, const juce::MemoryBlock& b) : Job (AudioFile (f)), bytes (b) {}

        bool setUpRender() override
        {
            halfWritten = getDestination().file.replaceWithData (bytes.getData(), bytes.getSize() / 2);
            return halfWritten;
        }

        bool renderNextBlock() override     { return gate.wait (5) || shouldExit(); }
        bool completeRender() override      { return getDestination().file.replaceWithData (bytes.getData(), bytes.getSize()); }

        const juce::MemoryBlock bytes;
        std::atomic<bool> halfWritten { false };
        juce::WaitableEvent gate;
    };

    quorvelle_test::CapturingLogger log;
    const auto dest = temp.folder.getChildFile ("render_inplace.wav");
    auto* inPlace = new InPlaceJob (dest, bytes);
    RenderManager::Job::Ptr job (inPlace);
    RecordingListener listener;
    job->addListener (&listener);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return inPlace->halfWritten.load(); }));

    // A player made now, as a playback graph rebuilt while the job runs: it neither maps
    // the half file nor reports it unreadable, and plays silence.
    auto& cache = AudioFileManager::getInstance()->cache;
    auto reader = cache.createReader (AudioFile (dest));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> block (2, 512);
    EXPECT_FALSE (reader->readSamples (512, block, 0, true, true, -1));
    EXPECT_EQ (block.getMagnitude (0, 512), 0.0f);
    EXPECT_FALSE (cache.isFileMapped (AudioFile (dest)));

    inPlace->gate.signal();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return listener.numFinished > 0; }));
    EXPECT_TRUE (listener.lastOk);

    // Once the job has reported, the same player reads the whole file.
    juce::AudioBuffer<float> all (2, frames);
    reader->readPosition = 0;
    ASSERT_TRUE (reader->readSamples (frames, all, 0, true, true, -1));
    EXPECT_EQ (reader->getLengthInSamples(), frames);

    for (const auto frame : { 0, frames / 2 + 7, frames - 1 })
        EXPECT_EQ (all.getSample (0, frame), generatedSample (0, frame)) << frame;

    EXPECT_FALSE (log.contains ("Unable to read the audio file")) << log.getLines().joinIntoString ("\n");
    job->removeListener (&listener);
    reader = nullptr;
}

//==============================================================================
TEST_F (RenderJobTest, AnEditRenderJobRendersTheEditAndIsSharedForTheSameFile)
{
    using quorvelle_test::generatedSample;
    using quorvelle_test::clipTestRate;

    auto src = quorvelle_test::writeGeneratedFile (temp.folder.getChildFile ("src.wav"), 2, (int) clipTestRate);
    ASSERT_NE (addClip (0.25, 0.5, 0.0, {}, src), nullptr);

    auto p = wavRender (1.0);
    p.sampleRate = clipTestRate;
    p.bitDepth = 32;

    RecordingListener listener;
    auto job = EditRenderJob::findOrStartRenderJob (p);
    ASSERT_NE (job, nullptr);
    job->addListener (&listener);

    EXPECT_EQ (EditRenderJob::findOrStartRenderJob (p), job) << "the same destination shares the job";

    auto other = p;
    other.destFile = temp.folder.getChildFile ("other.wav");
    auto otherJob = EditRenderJob::findOrStartRenderJob (other);
    EXPECT_NE (otherJob, job);

    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return listener.numFinished > 0; }, 20000));
    ASSERT_TRUE (listener.lastOk) << job->getErrorMessage();
    EXPECT_TRUE (job->getErrorMessage().isEmpty());
    EXPECT_TRUE (job->getItemsCreated().isEmpty()) << "no project item was asked for";

    auto b = quorvelle_test::readWholeFile (p.destFile);
    ASSERT_EQ (b.getNumSamples(), (int) clipTestRate);

    const int clipStart = (int) (0.25 * clipTestRate), clipLength = (int) (0.5 * clipTestRate);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < b.getNumSamples(); i += 11)
            ASSERT_NEAR (b.getSample (ch, i), i >= clipStart && i < clipStart + clipLength
                                                 ? generatedSample (ch, i - clipStart) : 0.0f, 1.0e-5f) << i;

    job->removeListener (&listener);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return otherJob->isFinished(); }, 20000));
}

TEST_F (RenderJobTest, ACancelledEditRenderLeavesNoFileBehind)
{
    auto src = quorvelle_test::writeGeneratedFile (temp.folder.getChildFile ("src.wav"), 2, (int) quorvelle_test::clipTestRate);
    ASSERT_NE (addClip (0.0, 4.0, 0.0, {}, src), nullptr);

    // Held at the fourth block the track's plug-ins get, with blocks written before it.
    // What is left renders within one call of the render's list, which must stop there
    // all the same.
    quorvelle_test::RenderGate gate (audioTrack(), 3);
    const auto p = wavRender (4.0);
    stopRenderAt (p, gate);
    EXPECT_FALSE (p.destFile.exists());

    EXPECT_EQ (filesInFolder(), juce::StringArray ({ "src.wav" })) << filesInFolder().joinIntoString (", ");
}

TEST_F (RenderJobTest, AStoppedOrFailedEditRenderKeepsTheOlderFile)
{
    auto src = quorvelle_test::writeGeneratedFile (temp.folder.getChildFile ("src.wav"), 2, (int) quorvelle_test::clipTestRate);
    ASSERT_NE (addClip (0.0, 4.0, 0.0, {}, src), nullptr);

    const auto p = wavRender (4.0);
    ASSERT_TRUE (p.destFile.replaceWithText ("an older render"));

    // Stopped part-way, with the rest short enough to render within one call of the
    // render's list.
    {
        quorvelle_test::RenderGate gate (audioTrack(), 3);
        stopRenderAt (p, gate);
    }

    EXPECT_EQ (p.destFile.loadFileAsString(), "an older render");
    auto files = filesInFolder();
    files.sort (false);
    EXPECT_EQ (files, juce::StringArray ({ "out.wav", "src.wav" })) << files.joinIntoString (", ");

    // Failed: the format cannot store the bit depth.
    auto failing = wavRender (1.0);
    failing.audioFormat = AudioFileFormatManager::getInstance()->formatFlac.get();
    failing.bitDepth = 32;
    RecordingListener listener;
    auto job = EditRenderJob::findOrStartRenderJob (failing);
    ASSERT_NE (job, nullptr);
    job->addListener (&listener);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return listener.numFinished > 0; }, 20000));
    EXPECT_FALSE (listener.lastOk);
    job->removeListener (&listener);
    EXPECT_EQ (p.destFile.loadFileAsString(), "an older render");
}

TEST_F (RenderJobTest, AStopThatComesOnceTheFilesAreInPlaceReportsTheSuccessThatIsThere)
{
    auto src = quorvelle_test::writeGeneratedFile (temp.folder.getChildFile ("src.wav"), 2, (int) quorvelle_test::clipTestRate);
    ASSERT_NE (addClip (0.0, 1.0, 0.0, {}, src), nullptr);

    // The older file is a pipe. The render keeps the older file under a second name until
    // its own is in place, then opens it to let it go, and the opening of a pipe waits for
    // its other end: the render is held just after the move, before its job has reported,
    // until the test opens the other end.
    enum class Stop { signalled, cancelled };

    for (auto stop : { Stop::signalled, Stop::cancelled })
    {
        SCOPED_TRACE (stop == Stop::signalled ? "signalled" : "cancelled");
        auto p = wavRender (1.0);
        p.sampleRate = quorvelle_test::clipTestRate;
        p.bitDepth = 32;
        ASSERT_TRUE (quorvelle_test::makeHoldingPipe (p.destFile));

        RecordingListener listener;
        auto job = EditRenderJob::findOrStartRenderJob (p);
        ASSERT_NE (job, nullptr);
        job->addListener (&listener);

        ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return quorvelle_test::isPlainFile (p.destFile); }, 60000))
            << "the render's file went into place";
        EXPECT_EQ (listener.numFinished, 0) << "held before its report";

        if (stop == Stop::signalled)
            job->signalJobShouldExit();
        else
            job->cancel();

        ASSERT_TRUE (quorvelle_test::letHeldRenderGoOn (temp.folder, ".out.wav.part-*"));

        ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return listener.numFinished > 0; }, 20000));
        EXPECT_EQ (listener.numFinished, 1);
        EXPECT_TRUE (listener.lastOk) << job->getErrorMessage();
        EXPECT_TRUE (job->hasCompletedOk());
        EXPECT_TRUE (job->getErrorMessage().isEmpty()) << job->getErrorMessage();
        job->removeListener (&listener);
        job = nullptr;

        // The new render is the file in place.
        const auto b = quorvelle_test::readWholeFile (p.destFile);
        ASSERT_EQ (b.getNumSamples(), (int) quorvelle_test::clipTestRate);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < b.getNumSamples(); i += 7)
                ASSERT_NEAR (b.getSample (ch, i), quorvelle_test::generatedSample (ch, i), 1.0e-5f) << i;

        EXPECT_TRUE (p.destFile.deleteFile());
    }
}

//==============================================================================
TEST_F (RenderJobTest, SeparateFilesPerTrackHoldEachTrackAlone)
{
    using quorvelle_test::generatedSample;
    using quorvelle_test::clipTestRate;

    auto src = quorvelle_test::writeGeneratedFile (temp.folder.getChildFile ("src.wav"), 2, (int) clipTestRate);

    // Three named audio tracks (two share a name) and a plain folder, each audio track
    // with one clip of the generated file at its own place.
    struct Placed { juce::String fileName; double start, length; };
    const std::vector<Placed> expected =
    {
        { "out - Drums.wav", 0.125, 0.25 },
        { "out - Bass.wav", 0.25, 0.5 },
        { "out - Drums (2).wav", 0.5, 0.375 },
    };

    auto* drums = &audioTrack();
    auto* bass = edit->insertNewAudioTrack (TrackPlacement ({}, drums->itemID), nullptr);
    auto* drums2 = edit->insertNewAudioTrack (TrackPlacement ({}, bass->itemID), nullptr);
    edit->insertNewFolderTrack (TrackPlacement ({}, drums2->itemID), nullptr, false)->setName ("Group");
    drums->setName ("Drums");
    bass->setName ("Bass");
    drums2->setName ("Drums");

    for (auto [track, placed] : { std::pair (drums, expected[0]), std::pair (bass, expected[1]),
                                  std::pair (drums2, expected[2]) })
        ASSERT_NE (addClip (placed.start, placed.length, 0.0, {}, src, track), nullptr);

    auto p = wavRender (1.0);
    p.sampleRate = clipTestRate;
    p.bitDepth = 32;
    p.separateTracks = true;

    RecordingListener listener;
    auto job = EditRenderJob::findOrStartRenderJob (p);
    ASSERT_NE (job, nullptr);
    job->addListener (&listener);

    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return listener.numFinished > 0; }, 20000));
    ASSERT_TRUE (listener.lastOk) << job->getErrorMessage();
    job->removeListener (&listener);

    juce::StringArray expectedFiles { "src.wav" };

    for (auto& placed : expected)
        expectedFiles.add (placed.fileName);

    auto present = filesInFolder();
    present.sort (false);
    expectedFiles.sort (false);
    EXPECT_EQ (present, expectedFiles) << present.joinIntoString (", ") << ": no file for the folder, none for out.wav";

    for (auto& placed : expected)
    {
        auto b = quorvelle_test::readWholeFile (temp.folder.getChildFile (placed.fileName));
        ASSERT_EQ (b.getNumSamples(), (int) clipTestRate) << placed.fileName;

        const int start = (int) (placed.start * clipTestRate), length = (int) (placed.length * clipTestRate);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < b.getNumSamples(); i += 7)
                ASSERT_NEAR (b.getSample (ch, i), i >= start && i < start + length ? generatedSample (ch, i - start) : 0.0f,
                             1.0e-5f) << placed.fileName << " " << i;
    }
}

TEST_F (RenderJobTest, AStoppedSeparateFilesRenderKeepsTheOlderFileOfEveryTrack)
{
    auto src = quorvelle_test::writeGeneratedFile (temp.folder.getChildFile ("src.wav"), 2, (int) quorvelle_test::clipTestRate);
    auto* first = &audioTrack();
    auto* second = edit->insertNewAudioTrack (TrackPlacement ({}, first->itemID), nullptr);
    ASSERT_NE (addClip (0.0, 1.0, 0.0, {}, src, first), nullptr);
    ASSERT_NE (addClip (0.0, 4.0, 0.0, {}, src, second), nullptr);
    first->setName ("First");
    second->setName ("Second");

    // The second track has the file of an older render; the first has none.
    const auto olderSecond = temp.folder.getChildFile ("out - Second.wav");
    ASSERT_TRUE (olderSecond.replaceWithText ("an older render of the second track"));

    auto p = wavRender (4.0);
    p.separateTracks = true;

    // Stopped once the first track's file is complete and the second one is under way
    // (the rest of which renders within one call of the render's list): neither file is
    // moved into place.
    quorvelle_test::RenderGate gate (*second, 3);
    stopRenderAt (p, gate);

    EXPECT_EQ (olderSecond.loadFileAsString(), "an older render of the second track");
    auto files = filesInFolder();
    files.sort (false);
    EXPECT_EQ (files, juce::StringArray ({ "out - Second.wav", "src.wav" })) << files.joinIntoString (", ");
}

TEST_F (RenderJobTest, AStopOfAnEditRenderEndsItsRenderWithinABlockOrTwo)
{
    auto src = quorvelle_test::writeGeneratedFile (temp.folder.getChildFile ("src.wav"), 2, (int) quorvelle_test::clipTestRate);
    ASSERT_NE (addClip (0.0, 1.0, 0.0, {}, src), nullptr);

    auto filter = quorvelle_test::insertTestFilter<quorvelle_test::TestGainFilter> (*audioTrack().getFilterList());
    ASSERT_NE (filter, nullptr);
    filter->recordCalls = false;

    // The stop is given from inside a block, on the render's own thread, so that where it
    // lands does not depend on how fast the machine renders. Two minutes are far more
    // blocks than one call of the render gets through: a render that looked for the stop
    // only at the end of its call would go on for many blocks after it.
    struct Counts
    {
        std::atomic<RenderManager::Job*> job { nullptr };
        std::atomic<int> calls { 0 };
        std::atomic<bool> stopGiven { false };
    };

    auto counts = std::make_shared<Counts>();
    constexpr int stopAtCall = 3;

    filter->onBlock = [counts]
    {
        if (counts->calls++ == stopAtCall)
            if (auto* j = counts->job.load())
            {
                j->signalJobShouldExit();
                counts->stopGiven = true;
            }
    };

    const auto p = wavRender (120.0);
    RecordingListener listener;
    auto job = EditRenderJob::findOrStartRenderJob (p);
    ASSERT_NE (job, nullptr);

    // The job is queued on the pool from the message loop, which has not run yet.
    counts->job = job.get();
    job->addListener (&listener);

    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return listener.numFinished > 0; }, 60000));
    EXPECT_FALSE (listener.lastOk);
    job->removeListener (&listener);
    job = nullptr;

    ASSERT_TRUE (counts->stopGiven.load());
    EXPECT_LE (counts->calls.load(), stopAtCall + 2) << "blocks rendered after the stop: " << counts->calls.load() - stopAtCall - 1;
    EXPECT_EQ (filesInFolder(), juce::StringArray ({ "src.wav" })) << filesInFolder().joinIntoString (", ");
    filter->removeFilter();
}

TEST_F (RenderJobTest, AnEditRenderJobPicturesTheSingleAudioFileItWritesAndNoOtherKind)
{
    using quorvelle_test::clipTestRate;

    auto src = quorvelle_test::writeGeneratedFile (temp.folder.getChildFile ("src.wav"), 2, (int) clipTestRate);
    ASSERT_NE (addClip (0.25, 0.5, 0.0, {}, src), nullptr);

    struct Case { const char* what; bool midi, separateTracks, pictured; };
    const Case cases[] =
    {
        { "a WAV file", false, false, true },
        { "a MIDI file", true, false, false },
        { "a file per track", false, true, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto p = wavRender (1.0);
        p.sampleRate = clipTestRate;
        p.destFile = temp.folder.getChildFile (juce::String (c.what).removeCharacters (" ") + (c.midi ? ".mid" : ".wav"));
        p.separateTracks = c.separateTracks;

        if (c.midi)
            p.audioFormat = nullptr;

        RecordingListener listener;
        auto job = EditRenderJob::findOrStartRenderJob (p);
        ASSERT_NE (job, nullptr);
        job->addListener (&listener);
        EXPECT_EQ (job->getThumbnail() != nullptr, c.pictured);
        ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return listener.numFinished > 0; }, 20000));
        job->removeListener (&listener);

        if (auto* picture = job->getThumbnail())
        {
            // The whole second, both channels, silent but for the clip from 0.25 s to 0.75 s.
            EXPECT_EQ (picture->getNumChannels(), 2);
            EXPECT_NEAR (picture->getTotalLength(), 1.0, 1.0e-6);
            EXPECT_TRUE (picture->isFullyLoaded());

            for (auto [from, to, sounds] : { std::tuple<double, double, bool> { 0.0, 0.2, false }, { 0.35, 0.65, true }, { 0.8, 1.0, false } })
            {
                float low = 0.0f, high = 0.0f;
                picture->getApproximateMinMax (from, to, 0, low, high);
                EXPECT_EQ (high - low > 0.05f, sounds) << from << " to " << to << ": " << low << " .. " << high;
            }
        }
    }
}
