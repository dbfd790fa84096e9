// The live state of external plug-ins on audio clips and in plug-in clip effects: written
// into the edit's tree by the tracks' flush, by saving and by copying the clip, and found
// again after a reload.

#include "quorvelle_ExternalPluginTestHelpers.h"
#include <quorvelle_engine/model/clips/quorvelle_FilterClipEffect.h>
#include <quorvelle_engine/model/clips/quorvelle_ClipSetClipboard.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Two copies of the test plug-in, one in a clip's filter list and one inside a clip effect,
    // get gains that exist only in their running instances. The tests then flush the track, save
    // and reopen the edit, or copy the clip, and look for those gains in the written state. The
    // two values differ so that a state written to the wrong plug-in shows up. The effect's
    // plug-in runs only while its unload inhibitor holds it, so a hold made by the fixture is
    // paired with a release in each test.
    constexpr float clipPluginGain = 0.25f, effectPluginGain = 0.75f;

    // Accepts null and passes it on, so callers can chain the lookups below and test just the
    // final result.
    AutomatableParameter* findGain (AudioFilter* plugin)
    {
        return plugin != nullptr ? findParameter (*plugin, "Gain") : nullptr;
    }

    class ClipPluginStateSavingTest  : public AudioClipTestBase
    {
    protected:
        void SetUp() override
        {
            AudioClipTestBase::SetUp();
            SelectableUpdateTimer::createInstance();
            description = scanIntoKnownList ("VST3", testGainBundle().getFullPathName());
            source = writeGeneratedFile (temp.folder.getChildFile ("src.wav"), 2, (int) clipTestRate / 2);
        }

        void TearDown() override
        {
            // Messages still queued are delivered while the fixture's edit exists, before the base
            // class takes it down.
            pumpMessageLoop (50);
            AudioClipTestBase::TearDown();
        }

        /** A clip with the test plug-in in its list and a "filter" effect holding another
            one, loaded as the effect's open editor holds it; both gains set to their own
            value in the running instances only.
        */
        WaveAudioClip* addClipWithPlugins()
        {
            auto* clip = addClip (0.0, 0.5, 0.0, {}, source);

            if (clip == nullptr)
                return nullptr;

            clip->stopFileTimerForGood();
            auto plugin = edit->getFilterCache()->getOrCreateFilterForState (VSTPlugin::create (description));
            EXPECT_TRUE (plugin != nullptr && clip->addFilter (*plugin, nullptr));

            // The effect's tree is complete before it joins the clip's state, so whatever the clip
            // builds from it finds the type and the plug-in state already in place.
            juce::ValueTree list (ModelIds::EFFECTS), effect (ModelIds::EFFECT);
            effect.setProperty (ModelIds::type, "filter", nullptr);
            effect.appendChild (VSTPlugin::create (description), nullptr);
            list.appendChild (effect, nullptr);
            clip->state.appendChild (list, nullptr);

            auto* filterEffect = getEffect (*clip);

            if (filterEffect == nullptr || filterEffect->getUnloadInhibitor() == nullptr)
            {
                ADD_FAILURE() << "no plug-in effect was made";
                return nullptr;
            }

            // Without this hold the effect's plug-in has no running instance and so no gain
            // parameter to find below.
            filterEffect->getUnloadInhibitor()->holdLoaded();
            pumpMessageLoop (100);

            auto* clipGain = findGain (getClipPlugin (*clip));
            auto* effectGain = findGain (filterEffect->getFilter());

            if (clipGain == nullptr || effectGain == nullptr)
            {
                ADD_FAILURE() << "the plug-ins have no instance";
                return nullptr;
            }

            // From here on the trees lag behind the instances. That gap is what the tests need: a
            // gain found in a written state can only have come from the live plug-in.
            clipGain->setParameter (clipPluginGain, false);
            effectGain->setParameter (effectPluginGain, false);
            return clip;
        }

        // Looks at the first effect only, and gives null when the clip has no effects or the first
        // one is of another kind.
        static FilterEffect* getEffect (WaveAudioClip& clip)
        {
            auto* list = clip.getClipEffects();
            return list != nullptr ? dynamic_cast<FilterEffect*> (list->getEffects().getFirst()) : nullptr;
        }

        static VSTPlugin* getClipPlugin (WaveAudioClip& clip)
        {
            auto* list = clip.getFilterList();
            return list != nullptr ? dynamic_cast<VSTPlugin*> (list->getFilters().getFirst()) : nullptr;
        }

        ScopedTempFolder temp;
        juce::PluginDescription description;
        juce::File source;
    };
}

TEST_F (ClipPluginStateSavingTest, TheTracksFlushWritesTheClipPluginsAndTheEffectsPlugins)
{
    auto* clip = addClipWithPlugins();
    ASSERT_NE (clip, nullptr);
    // A ValueTree copy shares its data with the original, so these two handles see whatever the
    // flush writes later.
    auto clipPluginState = getClipPlugin (*clip)->state;
    auto effectPluginState = getEffect (*clip)->getFilter()->state;

    audioTrack().flushPluginStates();
    const auto clipFlushed = clipPluginState[ModelIds::state].toString();
    const auto effectFlushed = effectPluginState[ModelIds::state].toString();
    EXPECT_TRUE (clipFlushed.isNotEmpty());
    // Gains of 0.25 and 0.75 must give different state texts; equal ones would mean that both
    // trees got the same instance's state.
    EXPECT_NE (clipFlushed, effectFlushed);

    // New gains live in the instances until the track is flushed again.
    findGain (getClipPlugin (*clip))->setParameter (0.5f, false);
    findGain (getEffect (*clip)->getFilter())->setParameter (0.6f, false);
    // Gives a delayed write the chance to happen, so that the unchanged texts below show that the
    // flush alone brings them up to date.
    pumpMessageLoop (50);
    EXPECT_EQ (clipPluginState[ModelIds::state].toString(), clipFlushed);
    EXPECT_EQ (effectPluginState[ModelIds::state].toString(), effectFlushed);

    audioTrack().flushPluginStates();
    EXPECT_NE (clipPluginState[ModelIds::state].toString(), clipFlushed);
    EXPECT_NE (effectPluginState[ModelIds::state].toString(), effectFlushed);
    getEffect (*clip)->getUnloadInhibitor()->releaseLoaded();
}

TEST_F (ClipPluginStateSavingTest, LiveStatesAreThereAfterSavingAndReloading)
{
    // The effect's editor still open when the edit is saved, or closed before: an
    // unloaded effect plug-in must have kept what was changed while it was loaded.
    for (const bool closeEditorFirst : { false, true })
    {
        SCOPED_TRACE (closeEditorFirst ? "editor closed" : "editor open");
        auto* clip = addClipWithPlugins();
        ASSERT_NE (clip, nullptr);
        auto* inhibitor = getEffect (*clip)->getUnloadInhibitor();

        if (closeEditorFirst)
        {
            // Releasing unloads the plug-in before the save, so the gain has to reach the tree at
            // this moment: there is no instance left to ask when the file is written.
            inhibitor->releaseLoaded();
            EXPECT_FALSE (getEffect (*clip)->getFilter()->process.get());
        }

        const auto file = temp.folder.getChildFile ("Song.quorvelleedit");
        ASSERT_TRUE (edit->writeToFile (file));

        // In the other pass the hold lasts until after the write, so saving has to read the state
        // from the running instance.
        if (! closeEditorFirst)
            inhibitor->releaseLoaded();

        // The old edit goes before the file is opened again, so nothing live can supply the gains.
        // The clip and inhibitor pointers from above are dead after this line.
        edit.reset();
        edit = std::make_unique<Edit> (ProjectItemID(), 0, nullptr, 1, file);
        pumpMessageLoop (100);

        auto clips = audioTrack().getClips();
        ASSERT_EQ (clips.size(), 1);
        auto* reloaded = dynamic_cast<WaveAudioClip*> (clips.getFirst());
        ASSERT_NE (reloaded, nullptr);
        reloaded->stopFileTimerForGood();

        auto* clipGain = findGain (getClipPlugin (*reloaded));
        ASSERT_NE (clipGain, nullptr);
        EXPECT_FLOAT_EQ (clipGain->getCurrentValue(), clipPluginGain);

        // The reopened effect starts unloaded; loaded, it has the gain it was given.
        auto* effect = getEffect (*reloaded);
        ASSERT_NE (effect, nullptr);
        EXPECT_FALSE (effect->getFilter()->process.get());
        // The process flag was just seen to be off, so the effect must be held again before its
        // gain can be read.
        effect->getUnloadInhibitor()->holdLoaded();
        pumpMessageLoop (100);
        auto* effectGain = findGain (effect->getFilter());
        ASSERT_NE (effectGain, nullptr);
        EXPECT_FLOAT_EQ (effectGain->getCurrentValue(), effectPluginGain);
        effect->getUnloadInhibitor()->releaseLoaded();

        // The reopened edit serves the next pass too. Its clip is removed so that the count of
        // exactly one clip holds again after the second save and reload.
        audioTrack().state.removeChild (reloaded->state, nullptr);
    }
}

TEST_F (ClipPluginStateSavingTest, ACopiedClipCarriesThePluginsLiveStates)
{
    auto* clip = addClipWithPlugins();
    ASSERT_NE (clip, nullptr);

    juce::OwnedArray<juce::XmlElement> entries;
    writeClipSet ({ clip }, entries, 0.0, Clip::maximumLength);
    ASSERT_EQ (entries.size(), 1);
    // The copied clip's tree sits two levels down, as the first child of the entry's first child;
    // both levels are asserted before they are followed.
    auto* clipElement = entries[0]->getFirstChildElement();
    ASSERT_NE (clipElement, nullptr);
    ASSERT_NE (clipElement->getFirstChildElement(), nullptr);
    const auto copied = juce::ValueTree::fromXml (*clipElement->getFirstChildElement());

    // A new plug-in made from each copied state has the gain the instance was given.
    const auto gainOfCopy = [this] (juce::ValueTree filterState) -> float
    {
        // Works on a copy so that the changes below do not reach the tree the test goes on
        // reading.
        auto fresh = filterState.createCopy();
        // With the id gone, the cache has nothing that ties this state to the plug-in already
        // running, so the gain read is that of a new one.
        fresh.removeProperty (ModelIds::id, nullptr);
        // Processing is forced on because the new plug-in needs an instance to have a gain,
        // whatever the copied flag says.
        fresh.setProperty (ModelIds::process, true, nullptr);
        auto plugin = edit->getFilterCache()->getOrCreateFilterForState (fresh);
        pumpMessageLoop (100);
        auto* gain = findGain (plugin.get());
        // No gain under test is negative, so -1 makes a missing plug-in fail the comparison
        // instead of crashing.
        return gain != nullptr ? gain->getCurrentValue() : -1.0f;
    };

    EXPECT_FLOAT_EQ (gainOfCopy (copied.getChildWithName (ModelIds::FILTER)), clipPluginGain);
    EXPECT_FLOAT_EQ (gainOfCopy (copied.getChildWithName (ModelIds::EFFECTS).getChild (0).getChildWithName (ModelIds::FILTER)),
                     effectPluginGain);

    getEffect (*clip)->getUnloadInhibitor()->releaseLoaded();
}
