// How a clip that plays its own render keeps its render job in step with its files.

#include "quorvelle_AudioClipTestHelpers.h"
#include <quorvelle_engine/model/export/quorvelle_RenderManager.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    /** Renders nothing until its gate opens, then writes a short WAV file. */
    struct GatedJob  : public RenderManager::Job
    {
        // The gate is held by reference and signalled in the destructor, so the event must outlive
        // the job.
        GatedJob (const AudioFile& f, juce::WaitableEvent& g, bool succeed)  : Job (f, "test render"), gate (g), ok (succeed) {}
        ~GatedJob() override    { gate.signal(); }

        bool setUpRender() override         { return true; }
        // Waits at most 5 ms per call and returns true once the gate is open or a stop was asked
        // for, so a closed gate never blocks a stop for long.
        bool renderNextBlock() override     { return gate.wait (5) || shouldExit(); }

        // A job made to fail writes no file at all, which lets the tests check that nothing was
        // left at the destination.
        bool completeRender() override
        {
            if (ok && destination.file.getParentDirectory().createDirectory())
                writeGeneratedFile (destination.file, 2, 1000);

            return ok;
        }

        juce::WaitableEvent& gate;
        const bool ok;
    };

    /** A reversed wave clip whose render jobs the test controls. */
    struct RenderingClip  : public WaveAudioClip
    {
        using WaveAudioClip::WaveAudioClip;

        // The succeed flag is copied into the job here, so a test must set it before the call that
        // creates the job. The count shows whether the clip asked for more renders than it should.
        RenderManager::Job::Ptr createRenderJob (const AudioFile& f) override
        {
            ++jobsMade;
            return new GatedJob (f, gate, succeed);
        }

        // Manual reset: once signalled, the gate stays open for every later wait until reset() is
        // called.
        juce::WaitableEvent gate { true };
        bool succeed = true;
        int jobsMade = 0;
    };
}

class ClipRenderJobTest  : public AudioClipTestBase
{
protected:
    void SetUp() override
    {
        AudioClipTestBase::SetUp();
        source = writeGeneratedFile (temp.folder.getChildFile ("fwd.wav"), 2, 4096);

        juce::ValueTree v (ModelIds::CLIP);
        v.setProperty (ModelIds::type, "wave", nullptr);
        v.setProperty (ModelIds::length, 0.1, nullptr);
        v.setProperty (ModelIds::isReversed, true, nullptr);
        v.setProperty (ModelIds::name, "Reversed", nullptr);
        clip = new RenderingClip (v, edit->createNewItemID(), audioTrack());
        clip->setSourceItemFile (source);
        clip->initialise();
        // Every test here depends on this: a clip that could play its source directly would have
        // no render job to follow.
        ASSERT_TRUE (clip->needsRenderedFile());
    }

    void TearDown() override
    {
        // The clip goes first, then the message loop runs so that anything still queued is handled
        // while the base fixture's edit is alive.
        clip = nullptr;
        pumpMessageLoop (50);
        AudioClipTestBase::TearDown();
    }

    // The path follows from the clip's current hash, so it is worked out on each call instead of
    // being stored.
    AudioFile renderFile() const
    {
        return AudioClipBase::getRenderFileForClip (edit->getTempDirectory (false), clip->getHash());
    }

    ScopedTempFolder temp;
    juce::File source;
    juce::ReferenceCountedObjectPtr<RenderingClip> clip;
};

TEST_F (ClipRenderJobTest, AMissingRenderGetsOneJobThatIsKeptUntilItEnds)
{
    renderFile().deleteFile();
    clip->updateSourceFile();
    ASSERT_NE (clip->getRenderJob(), nullptr);
    // The clip already points at the render while the file is still missing; the closed gate keeps
    // it missing.
    EXPECT_EQ (clip->getAudioFile(), renderFile());
    EXPECT_EQ (clip->getRenderJob()->getDestinationHash(), renderFile().hash);

    auto* first = clip->getRenderJob();
    // A second update while the job is running must keep that job and not start another for the
    // same file.
    clip->updateSourceFile();
    EXPECT_EQ (clip->getRenderJob(), first);
    EXPECT_EQ (clip->jobsMade, 1);

    // The job ends well: the clip lets it go and plays its render.
    clip->gate.signal();
    // The clip drops its job as messages are handled, so the loop has to be pumped; a plain wait
    // would not do.
    ASSERT_TRUE (pumpUntil ([&] { return clip->getRenderJob() == nullptr; }, 10000));
    EXPECT_FALSE (clip->lastRenderFailed);
    EXPECT_TRUE (renderFile().file.existsAsFile());

    clip->updateSourceFile();
    EXPECT_EQ (clip->getRenderJob(), nullptr);
    EXPECT_EQ (clip->jobsMade, 1);
}

TEST_F (ClipRenderJobTest, AFailedRenderIsRememberedAndOtherJobsAreIgnored)
{
    renderFile().deleteFile();
    clip->succeed = false;
    // The gate stays open after any earlier signal, so it is closed explicitly to hold the job
    // until the checks below are done.
    clip->gate.reset();
    clip->updateSourceFile();
    ASSERT_NE (clip->getRenderJob(), nullptr);

    // A job the clip does not hold changes nothing.
    juce::WaitableEvent otherGate;
    RenderManager::Job::Ptr other (new GatedJob (AudioFile (temp.folder.getChildFile ("other.wav")), otherGate, true));
    // Reported as failed on purpose: if the clip took any job for its own, it would drop its job
    // and set lastRenderFailed.
    clip->renderJobFinished (*other, false);
    EXPECT_FALSE (clip->lastRenderFailed);
    EXPECT_NE (clip->getRenderJob(), nullptr);

    // Emptied so that the exact comparison below sees only the message from this failure.
    TestCallouts::get().bubbleErrors.clear();
    clip->gate.signal();
    ASSERT_TRUE (pumpUntil ([&] { return clip->getRenderJob() == nullptr; }, 10000));
    EXPECT_TRUE (clip->lastRenderFailed);
    EXPECT_FALSE (renderFile().file.exists());
    // Released while otherGate still exists, since the job's destructor signals it.
    other = nullptr;

    // The reversed clip stays on its missing render, silent, and never falls back to
    // the forward file; the user hears which clip it is.
    EXPECT_EQ (clip->getAudioFile(), renderFile());
    EXPECT_NE (clip->getAudioFile().file, source);
    EXPECT_EQ (TestCallouts::get().bubbleErrors, juce::StringArray ("Couldn't render the clip \"Reversed\": it stays silent"));

    // The node builder asks for no new render after the failure.
    pumpMessageLoop (800);
    EXPECT_EQ (clip->jobsMade, 1);
}

TEST_F (ClipRenderJobTest, AStopTheClipAsksForIsNoFailure)
{
    renderFile().deleteFile();
    clip->gate.reset();
    clip->updateSourceFile();
    // A reference of the test's own keeps the job alive after the clip lets go, so its end can
    // still be observed.
    RenderManager::Job::Ptr job (clip->getRenderJob());
    ASSERT_NE (job, nullptr);

    TestCallouts::get().bubbleErrors.clear();
    clip->stopRenderJob();
    EXPECT_EQ (clip->getRenderJob(), nullptr);
    EXPECT_TRUE (job->shouldExit());
    clip->gate.signal();
    ASSERT_TRUE (pumpUntil ([&] { return job->isFinished(); }, 10000));
    // Gives a late finish message time to arrive; without it the checks below could pass too
    // early.
    pumpMessageLoop (20);

    EXPECT_FALSE (clip->lastRenderFailed);
    EXPECT_TRUE (TestCallouts::get().bubbleErrors.isEmpty());
    // Must go before the clip does, because the job's destructor signals the clip's gate.
    job = nullptr;
}

TEST_F (ClipRenderJobTest, AnExistingRenderFileNeedsNoJob)
{
    ASSERT_TRUE (renderFile().file.getParentDirectory().createDirectory());
    writeGeneratedFile (renderFile().file, 2, 1000);
    clip->updateSourceFile();
    EXPECT_EQ (clip->getRenderJob(), nullptr);
    // Zero also shows that SetUp() itself made no job, which the counts of 1 in the other tests
    // rely on.
    EXPECT_EQ (clip->jobsMade, 0);
}
