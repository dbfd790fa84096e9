// The plug-in clip effect: its render through the plug-in, the counted loading of the
// plug-in, and the stored hash that names the result without loading it.

#include "quorvelle_AudioClipTestHelpers.h"
#include "quorvelle_ClipEffectTestHelpers.h"
#include <quorvelle_engine/model/clips/quorvelle_FilterClipEffect.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/model/export/quorvelle_RenderManager.h>
#include <tests/support/quorvelle_TestPluginChooser.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    class FilterClipEffectTest  : public AudioClipTestBase
    {
    protected:
        void TearDown() override
        {
            pumpUntil ([] { return false; }, 50);
            AudioClipTestBase::TearDown();
        }

        /** A clip of the generated file with one "filter" effect, holding a volume
            plug-in turned down when withPlugin is set.
        */
        FilterEffect* addFilterEffectClip (bool withPlugin, juce::int64 storedHash = 0)
        {
            source = writeGeneratedFile (temp.folder.getChildFile ("src.wav"), 2, (int) clipTestRate / 2);
            auto* clip = addClip (0.0, 0.5, 0.0, {}, source);

            if (clip == nullptr)
                return nullptr;

            clip->stopFileTimerForGood();
            juce::ValueTree list (ModelIds::EFFECTS), effect (ModelIds::EFFECT);
            effect.setProperty (ModelIds::type, "filter", nullptr);

            if (storedHash != 0)
                effect.setProperty (ModelIds::hash, storedHash, nullptr);

            if (withPlugin)
            {
                auto v = VolumeAndPanFilter::create();
                v.setProperty (ModelIds::volume, 0.4f, nullptr);
                v.setProperty (ModelIds::process, true, nullptr);
                effect.appendChild (v, nullptr);
            }

            list.appendChild (effect, nullptr);
            clip->state.appendChild (list, nullptr);
            return clip->getClipEffects() != nullptr
                     ? dynamic_cast<FilterEffect*> (clip->getClipEffects()->getEffects().getFirst()) : nullptr;
        }

        /** Checks that every sample of the rendered file is the generated source's
            turned down by one constant gain.
        */
        static void expectTurnedDown (const juce::File& renderedFile)
        {
            const auto rendered = readWholeFile (renderedFile);
            ASSERT_GE (rendered.getNumSamples(), 1000);
            const float gain = rendered.getSample (0, 100) / generatedSample (0, 100);
            EXPECT_GT (gain, 0.05f);
            EXPECT_LT (gain, 0.9f);

            for (int i = 10; i < 1000; i += 37)
                EXPECT_NEAR (rendered.getSample (0, i), gain * generatedSample (0, i), 1.0e-4f) << i;
        }

        ScopedTempFolder temp;
        juce::File source;
    };
}

TEST_F (FilterClipEffectTest, ThePluginRendersTheAudioAndIsLoadedOnlyWhileJobsNeedIt)
{
    auto* effect = addFilterEffectClip (true);
    ASSERT_NE (effect, nullptr);
    auto* plugin = effect->getFilter();
    ASSERT_NE (plugin, nullptr);

    // A reopened effect starts unloaded, whatever its state said.
    EXPECT_FALSE (plugin->process.get());

    auto job = effect->createRenderJob (AudioFile (source), 0.5);
    ASSERT_NE (job, nullptr);
    EXPECT_TRUE (plugin->process.get());
    EXPECT_EQ (effect->getUnloadInhibitor()->getHoldCount(), 1);
    ASSERT_TRUE (runClipEffectStep (*job));

    // Every sample is the source's turned down by one constant gain.
    expectTurnedDown (job->destinationFile.file);

    // The 30-second check lets the plug-in go once every job has ended.
    job->progress = 1.0f;
    effect->getUnloadInhibitor()->timerCallback();
    EXPECT_EQ (effect->getUnloadInhibitor()->getHoldCount(), 0);
    EXPECT_EQ (effect->getUnloadInhibitor()->getNumPendingJobs(), 0);
    EXPECT_FALSE (plugin->process.get());
}

TEST_F (FilterClipEffectTest, TwoJobsShareOneCountAndTheCheckWaitsForBoth)
{
    auto* effect = addFilterEffectClip (true);
    ASSERT_NE (effect, nullptr);
    auto* inhibitor = effect->getUnloadInhibitor();

    auto first = effect->createRenderJob (AudioFile (source), 0.5);
    auto second = effect->createRenderJob (AudioFile (source), 0.5);
    EXPECT_EQ (inhibitor->getHoldCount(), 1);

    // An open editor holds a count of its own.
    inhibitor->holdLoaded();
    first->progress = 1.0f;
    inhibitor->timerCallback();
    EXPECT_EQ (inhibitor->getNumPendingJobs(), 2);
    EXPECT_TRUE (effect->getFilter()->process.get());

    second->progress = 1.0f;
    inhibitor->timerCallback();
    EXPECT_EQ (inhibitor->getNumPendingJobs(), 0);
    EXPECT_TRUE (effect->getFilter()->process.get());

    inhibitor->releaseLoaded();
    EXPECT_FALSE (effect->getFilter()->process.get());
}

TEST_F (FilterClipEffectTest, AChainRenderStoppedBeforeThePluginsStepStillLetsThePluginGo)
{
    // Pitch shifting twenty seconds takes long enough to change the chain before the
    // plug-in's step, the second, has begun.
    source = writeGeneratedFile (temp.folder.getChildFile ("long.wav"), 1, (int) clipTestRate * 20);
    auto* clip = addClip (0.0, 20.0, 0.0, {}, source);
    ASSERT_NE (clip, nullptr);

    juce::ValueTree list (ModelIds::EFFECTS), shift (ModelIds::EFFECT), effect (ModelIds::EFFECT);
    shift.setProperty (ModelIds::type, "pitchShift", nullptr);
    effect.setProperty (ModelIds::type, "filter", nullptr);
    auto v = VolumeAndPanFilter::create();
    v.setProperty (ModelIds::volume, 0.4f, nullptr);
    effect.appendChild (v, nullptr);
    list.appendChild (shift, nullptr);
    list.appendChild (effect, nullptr);
    clip->state.appendChild (list, nullptr);
    ASSERT_NE (clip->getClipEffects(), nullptr);

    auto* filter = dynamic_cast<FilterEffect*> (clip->getClipEffects()->getEffects()[1]);
    ASSERT_NE (filter, nullptr);
    auto* inhibitor = filter->getUnloadInhibitor();
    ASSERT_NE (inhibitor, nullptr);

    ASSERT_TRUE (pumpUntil ([&] { return clip->getRenderJob() != nullptr; }, 5000));
    RenderManager::Job::Ptr stopped (clip->getRenderJob());
    EXPECT_EQ (inhibitor->getNumPendingJobs(), 1);
    clip->getClipEffects()->getEffects()[0]->state.setProperty ("note", "changed", nullptr);
    EXPECT_TRUE (stopped->shouldExit());
    ASSERT_TRUE (pumpUntil ([&] { return stopped->isFinished(); }, 20000));
    EXPECT_FALSE (stopped->hasCompletedOk());
    stopped = nullptr;

    // The new chain renders through the plug-in; then the check finds both jobs ended.
    ASSERT_TRUE (pumpUntil ([&]
    {
        const auto f = clip->getAudioFile();
        return clip->getRenderJob() == nullptr && f.file.getFileName().startsWith ("render_") && f.file.existsAsFile();
    }, 60000));

    EXPECT_TRUE (pumpUntil ([&]
    {
        if (inhibitor->getNumPendingJobs() > 0)
            inhibitor->timerCallback();

        return inhibitor->getNumPendingJobs() == 0;
    }, 5000)) << inhibitor->getNumPendingJobs() << " jobs still pending";

    EXPECT_EQ (inhibitor->getHoldCount(), 0);
    EXPECT_FALSE (filter->getFilter()->process.get());
}

TEST_F (FilterClipEffectTest, TheHashIsStoredAndAStoredHashNeedsNoLoading)
{
    auto* effect = addFilterEffectClip (true);
    ASSERT_NE (effect, nullptr);
    const auto h = effect->getOwnHash();
    EXPECT_NE (h, 0);
    EXPECT_EQ ((juce::int64) effect->state.getProperty (ModelIds::hash), h);
    EXPECT_FALSE (effect->getFilter()->process.get());
    EXPECT_EQ (effect->getUnloadInhibitor()->getHoldCount(), 0);

    // A reopened effect with a stored hash answers with it and stays unloaded.
    audioTrack().state.removeChild (effect->getClip().state, nullptr);
    auto* reopened = addFilterEffectClip (true, 12345);
    ASSERT_NE (reopened, nullptr);
    EXPECT_EQ (reopened->getOwnHash(), 12345);
    EXPECT_FALSE (reopened->getFilter()->process.get());
}

TEST_F (FilterClipEffectTest, WithoutAPluginTheSourcePassesUnchanged)
{
    auto* effect = addFilterEffectClip (false);
    ASSERT_NE (effect, nullptr);
    EXPECT_EQ (effect->getFilter(), nullptr);
    EXPECT_EQ (effect->getOwnHash(), 0);

    auto job = effect->createRenderJob (AudioFile (source), 0.5);
    ASSERT_NE (job, nullptr);
    ASSERT_TRUE (runClipEffectStep (*job));
    const auto rendered = readWholeFile (job->destinationFile.file);

    for (int i = 10; i < 1000; i += 37)
        EXPECT_NEAR (rendered.getSample (1, i), generatedSample (1, i), 1.0e-5f) << i;
}

TEST_F (FilterClipEffectTest, AnAutomationChangeRendersTheEffectAgainAndAStateChangeDoesNot)
{
    auto* effect = addFilterEffectClip (true);
    ASSERT_NE (effect, nullptr);
    auto& clip = effect->getClip();
    auto& list = *clip.getClipEffects();
    auto* plugin = dynamic_cast<VolumeAndPanFilter*> (effect->getFilter());
    ASSERT_NE (plugin, nullptr);

    // The effect's editor holds the plug-in loaded, so the effect hears its parameters.
    effect->getUnloadInhibitor()->holdLoaded();
    plugin->volumeParameter->getCurve().addPoint (0.0, 0.3f, 0.0f);
    effect->timerCallback();
    ASSERT_TRUE (pumpUntil ([&] { return ! list.isSettling(); }, 5000));

    const auto firstHash = effect->getOwnHash();
    const auto firstClipHash = clip.getHash();
    const auto firstResult = effect->getResultFile();
    auto job = effect->createRenderJob (AudioFile (source), 0.5);
    ASSERT_TRUE (runClipEffectStep (*job));
    ASSERT_TRUE (firstResult.file.existsAsFile());
    EXPECT_EQ (job->destinationFile.file, firstResult.file);

    // A property of the effect's state starts no render and names no new result.
    effect->state.setProperty ("note", "changed", nullptr);
    EXPECT_FALSE (list.isSettling());
    EXPECT_EQ (list.getNumRenderHolds(), 0);
    EXPECT_EQ (effect->getResultFile().file, firstResult.file);
    EXPECT_EQ (clip.getHash(), firstClipHash);

    // Moving the automation point holds the render while it is dragged, then settles
    // into a new hash and a new result, rendered to a file of its own.
    plugin->volumeParameter->getCurve().movePoint (0, 0.0, 0.9f, false);
    EXPECT_TRUE (list.isSettling());
    EXPECT_EQ (list.getNumRenderHolds(), 1);
    effect->timerCallback();
    EXPECT_EQ (list.getNumRenderHolds(), 0);
    ASSERT_TRUE (pumpUntil ([&] { return ! list.isSettling(); }, 5000));

    EXPECT_NE (effect->getOwnHash(), firstHash);
    EXPECT_EQ ((juce::int64) effect->state.getProperty (ModelIds::hash), effect->getOwnHash());
    EXPECT_NE (clip.getHash(), firstClipHash);
    const auto secondResult = effect->getResultFile();
    EXPECT_NE (secondResult.file, firstResult.file);
    EXPECT_FALSE (secondResult.file.exists());

    auto again = effect->createRenderJob (AudioFile (source), 0.5);
    ASSERT_TRUE (runClipEffectStep (*again));
    EXPECT_TRUE (secondResult.file.existsAsFile());

    // The new render follows the new automation: the fader stands higher.
    const auto before = readWholeFile (firstResult.file), after = readWholeFile (secondResult.file);
    ASSERT_EQ (before.getNumSamples(), after.getNumSamples());
    EXPECT_GT (after.getMagnitude (0, 0, after.getNumSamples()), 2.0f * before.getMagnitude (0, 0, before.getNumSamples()));

    effect->getUnloadInhibitor()->releaseLoaded();
}

TEST_F (FilterClipEffectTest, AddingAPluginEffectAsksTheClipChooserAndCancellingAddsNothing)
{
    source = writeGeneratedFile (temp.folder.getChildFile ("src.wav"), 2, (int) clipTestRate / 2);
    auto* clip = addClip (0.0, 0.5, 0.0, {}, source);
    ASSERT_NE (clip, nullptr);
    clip->stopFileTimerForGood();
    juce::ValueTree list (ModelIds::EFFECTS);
    clip->state.appendChild (list, nullptr);
    clip->state.setProperty (ModelIds::effectsVisible, true, nullptr);
    auto& um = edit->getUndoManager();

    // Cancelled on the empty list the user just opened: the list goes, in one undo step.
    um.beginNewTransaction();
    ClipEffect::insertNewEffectState (*edit, list, filter, -1);
    EXPECT_EQ (TestPluginChooser::modesAsked(), juce::Array<int> (ClipEffect::clipPluginChooserMode));
    EXPECT_FALSE (clip->state.getChildWithName (ModelIds::EFFECTS).isValid());
    EXPECT_FALSE (clip->state.hasProperty (ModelIds::effectsVisible));
    um.undo();
    EXPECT_EQ (clip->state.getChildWithName (ModelIds::EFFECTS), list);
    EXPECT_TRUE (clip->state.hasProperty (ModelIds::effectsVisible));

    // Picked: a volume plug-in turned down, loaded, as the chooser makes it.
    TestPluginChooser::answer() = [] (int, Edit& e)
    {
        auto f = e.getFilterCache()->createNewFilter ("volume", {});
        f->state.setProperty (ModelIds::volume, 0.4f, nullptr);
        f->process = true;
        return f;
    };

    um.beginNewTransaction();
    ClipEffect::insertNewEffectState (*edit, list, filter, 0);
    ASSERT_EQ (list.getNumChildren(), 1);
    const auto effectState = list.getChild (0);
    EXPECT_EQ (effectState[ModelIds::type].toString(), "filter");
    const auto filterState = effectState.getChild (effectState.getNumChildren() - 1);
    EXPECT_EQ (filterState[ModelIds::type].toString(), "volume");

    ASSERT_NE (clip->getClipEffects(), nullptr);
    auto* effect = dynamic_cast<FilterEffect*> (clip->getClipEffects()->getEffects().getFirst());
    ASSERT_NE (effect, nullptr);
    ASSERT_NE (effect->getFilter(), nullptr);
    EXPECT_EQ (effect->getFilter()->state, filterState);
    EXPECT_FALSE (effect->getFilter()->process.get());

    // The effect renders through the chosen plug-in: the source turned down.
    auto job = effect->createRenderJob (AudioFile (source), 0.5);
    ASSERT_NE (job, nullptr);
    ASSERT_TRUE (runClipEffectStep (*job));
    expectTurnedDown (job->destinationFile.file);

    job->progress = 1.0f;
    effect->getUnloadInhibitor()->timerCallback();

    // Cancelled on a list that holds an effect: no change at all.
    TestPluginChooser::answer() = nullptr;
    ClipEffect::insertNewEffectState (*edit, list, filter, -1);
    EXPECT_EQ (list.getNumChildren(), 1);
    EXPECT_TRUE (clip->state.hasProperty (ModelIds::effectsVisible));

    // The insertion is one undo step.
    um.undo();
    EXPECT_EQ (list.getNumChildren(), 0);
}
