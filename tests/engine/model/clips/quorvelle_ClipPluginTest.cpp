// Plug-ins placed on audio clips: their list, their place in the clip's node chain, what
// they do to renders, and how they are saved, reloaded and refused.

#include "quorvelle_AudioClipTestHelpers.h"
#include "model/export/quorvelle_RenderTestHelpers.h"
#include <quorvelle_engine/model/export/quorvelle_Renderer.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VcaFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolAutomatableParameter.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    /** A volume plug-in state turned down and panned right. */
    juce::ValueTree makeVolumeState (float volumePosition, float panValue)
    {
        auto v = VolumeAndPanFilter::create();
        v.setProperty (ModelIds::volume, volumePosition, nullptr);
        v.setProperty (ModelIds::pan, panValue, nullptr);
        return v;
    }

    class ClipPluginTest  : public AudioClipTestBase
    {
    protected:
        void SetUp() override
        {
            AudioClipTestBase::SetUp();
            SelectableUpdateTimer::createInstance();
            source = writeGeneratedFile (temp.folder.getChildFile ("src.wav"), 2, (int) clipTestRate);
        }

        /** Renders the edit's first track over [0, 1) s into a buffer. */
        juce::AudioBuffer<float> renderEdit (Edit& e, const juce::String& name)
        {
            const auto dest = temp.folder.getChildFile (name + ".wav");
            quorvelle_test::renderEditToWav (e, dest, { 0.0, 1.0 }, clipTestRate, 32, 256);
            return readWholeFile (dest);
        }

        static float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
        {
            EXPECT_EQ (a.getNumSamples(), b.getNumSamples());
            float diff = 0.0f;

            for (int c = 0; c < std::min (a.getNumChannels(), b.getNumChannels()); ++c)
                for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
                    diff = std::max (diff, std::abs (a.getSample (c, i) - b.getSample (c, i)));

            return diff;
        }

        ScopedTempFolder temp;
        juce::File source;
    };
}

TEST_F (ClipPluginTest, AClipsPluginShapesItsRenderExactlyAsOnTheTrack)
{
    auto* clip = addClip (0.0, 1.0, 0.0, {}, source);
    ASSERT_NE (clip, nullptr);
    const auto dry = renderEdit (*edit, "dry");

    auto f = edit->getFilterCache()->getOrCreateFilterForState (makeVolumeState (0.4f, 0.6f));
    ASSERT_NE (f, nullptr);
    SelectionManager sm;
    ASSERT_TRUE (clip->addFilter (*f, &sm));
    EXPECT_TRUE (sm.isSelected (f.get()));
    EXPECT_EQ (f->getOwnerClip(), clip);
    EXPECT_EQ (f->getOwnerList(), clip->getFilterList());
    EXPECT_EQ (f->getOwnerTrack(), &audioTrack());
    const auto onClip = renderEdit (*edit, "onClip");

    // The plug-in changed the sound: the right side is louder than the left now.
    EXPECT_GT (maxDifference (dry, onClip), 0.05f);
    EXPECT_GT (onClip.getMagnitude (1, 0, onClip.getNumSamples()), onClip.getMagnitude (0, 0, onClip.getNumSamples()));

    // The same plug-in on the track instead gives the same samples.
    auto trackState = f->state.createCopy();
    f->removeFilter();
    EXPECT_EQ (clip->getFilterList()->size(), 0);
    ASSERT_NE (audioTrack().getFilterList()->insertFilter (trackState, 0), nullptr);
    const auto onTrack = renderEdit (*edit, "onTrack");
    EXPECT_LT (maxDifference (onClip, onTrack), 1.0e-6f);
}

TEST_F (ClipPluginTest, ClipPluginsWrapTheSourceInListOrderAndOnlyWhenAskedFor)
{
    auto* clip = addClip (0.0, 1.0, 0.0, {}, source);
    ASSERT_NE (clip, nullptr);

    auto a = edit->getFilterCache()->getOrCreateFilterForState (makeVolumeState (0.5f, 0.0f));
    auto b = edit->getFilterCache()->getOrCreateFilterForState (makeVolumeState (0.6f, 0.0f));
    ASSERT_TRUE (clip->addFilter (*a, nullptr));
    ASSERT_TRUE (clip->addFilter (*b, nullptr));

    auto node = clip->createAudioNode();
    ASSERT_NE (node, nullptr);
    EXPECT_EQ (node->getFilter(), b.get());

    struct Collector  : public AudioNode::Visitor
    {
        void visit (AudioNode& n) override
        {
            if (auto* filter = n.getFilter())
                found.addIfNotAlreadyThere (filter);
        }

        juce::Array<AudioFilter*> found;
    } collector;

    node->visitNodes (collector);
        ASSERT_EQ (collector.found.size(), 2);
    EXPECT_EQ (collector.found[0], b.get());
    EXPECT_EQ (collector.found[1], a.get());

    // A render without plug-ins leaves the clip's out too.
    auto bare = clip->createAudioNode (false);
    ASSERT_NE (bare, nullptr);
    EXPECT_EQ (bare->getFilter(), nullptr);
}

TEST_F (ClipPluginTest, ClipPluginsAreSavedAndReloadedWithTheClip)
{
    auto* clip = addClip (0.0, 1.0, 0.0, {}, source);
    ASSERT_NE (clip, nullptr);
    auto f = edit->getFilterCache()->getOrCreateFilterForState (makeVolumeState (0.3f, -0.5f));
    ASSERT_TRUE (clip->addFilter (*f, nullptr));
    const auto before = renderEdit (*edit, "before");

    clip->flushPluginStates();
    auto file = temp.folder.getChildFile ("Song.quorvelleedit");
    ASSERT_TRUE (file.replaceWithText (edit->state.toXmlString()));
    edit.reset();

    edit = std::make_unique<Edit> (ProjectItemID(), 0, nullptr, 1, file);
    auto clips = audioTrack().getClips();
    ASSERT_EQ (clips.size(), 1);
    auto* reloaded = dynamic_cast<WaveAudioClip*> (clips.getFirst());
    ASSERT_NE (reloaded, nullptr);
    reloaded->setSourceItemFile (source);

    // Collecting makes no list: the plug-in is in the one that the load made.
    juce::ReferenceCountedArray<AudioFilter> collected;
    reloaded->collectFilters (collected);
    ASSERT_EQ (collected.size(), 1);

    ASSERT_EQ (reloaded->getFilterList()->size(), 1);
    auto* v = dynamic_cast<VolumeAndPanFilter*> (reloaded->getFilterList()->getFilters().getFirst());
    ASSERT_NE (v, nullptr);
    EXPECT_FLOAT_EQ (v->pan.get(), -0.5f);
    EXPECT_LT (maxDifference (before, renderEdit (*edit, "after")), 1.0e-6f);
}

TEST_F (ClipPluginTest, APluginThatJoinsTheTreeOfAClipWithoutPluginsIsPlayedAndListed)
{
    // A clip made without plug-ins makes its list only when one comes: the plug-in must
    // reach it however it comes, here written into the tree as a paste or an undo writes.
    auto* clip = addClip (0.0, 1.0, 0.0, {}, source);
    ASSERT_NE (clip, nullptr);
    const auto dry = renderEdit (*edit, "dry");
    auto& undo = edit->getUndoManager();

    undo.beginNewTransaction();
    auto filterState = makeVolumeState (0.4f, 0.6f);
    clip->state.appendChild (filterState, &undo);

    juce::ReferenceCountedArray<AudioFilter> found;
    clip->collectFilters (found);
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0]->state, filterState);
    EXPECT_EQ (found[0]->getOwnerClip(), clip);
    const auto withPlugin = renderEdit (*edit, "withPlugin");
    EXPECT_GT (maxDifference (dry, withPlugin), 0.01f);

    // Undone, the plug-in goes and the clip plays its source; redone, it is back.
    undo.undo();
    found.clear();
    clip->collectFilters (found);
    EXPECT_TRUE (found.isEmpty());
    EXPECT_LT (maxDifference (dry, renderEdit (*edit, "undone")), 1.0e-6f);

    undo.redo();
    found.clear();
    clip->collectFilters (found);
    ASSERT_EQ (found.size(), 1);
    EXPECT_LT (maxDifference (withPlugin, renderEdit (*edit, "redone")), 1.0e-6f);
}

TEST_F (ClipPluginTest, RefusedAndUnknownPluginsLeaveTheClipPlayingItsSource)
{
    auto* clip = addClip (0.0, 1.0, 0.0, {}, source);
    ASSERT_NE (clip, nullptr);
    const auto dry = renderEdit (*edit, "dry");

    // A plug-in type that can't go on a clip is refused.
    auto vca = edit->getFilterCache()->getOrCreateFilterForState (AudioFilterList::createDefaultFilterState (VcaFilter::xmlTypeName));
    ASSERT_NE (vca, nullptr);
    EXPECT_FALSE (clip->addFilter (*vca, nullptr));

    // A sixth plug-in is refused.
    for (int i = 0; i < AudioFilterList::maxNumClipFilters; ++i)
    {
        auto f = edit->getFilterCache()->getOrCreateFilterForState (makeVolumeState (VolumeFader::unityPosition, 0.0f));
        ASSERT_TRUE (clip->addFilter (*f, nullptr)) << i;
    }

    auto sixth = edit->getFilterCache()->getOrCreateFilterForState (makeVolumeState (0.1f, 0.0f));
    EXPECT_FALSE (clip->addFilter (*sixth, nullptr));
    EXPECT_EQ (clip->getFilterList()->size(), AudioFilterList::maxNumClipFilters);
    clip->getFilterList()->removeAllFilters();

    // A stored plug-in of a type nobody knows stays in the clip's tree, untouched, and the
    // clip plays its source as before.
    juce::ValueTree unknown (ModelIds::FILTER);
    unknown.setProperty (ModelIds::type, "noSuchPluginType", nullptr);
    unknown.setProperty ("setting", 7, nullptr);
    clip->state.appendChild (unknown, nullptr);
    EXPECT_EQ (clip->getFilterList()->size(), 0);
    EXPECT_EQ (clip->getFilterList()->getUnavailableFilterStates(), (juce::Array<juce::ValueTree> { unknown }));
    EXPECT_LT (maxDifference (dry, renderEdit (*edit, "unknown")), 1.0e-6f);
}
