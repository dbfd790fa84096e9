// The mono-to-stereo converter as a plug-in of an edit: listed among the known plug-ins,
// created through the format "QuorvelleInternal", played, automated, rendered, saved with
// the edit and loaded again, with values out of range in a saved edit clamped.

#include "../quorvelle_SuiteEffectInEditTest.h"
#include <quorvelle_effects/converters/quorvelle_MonoStereoAudioProcessor.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Checks one converter effect inside whole edits by comparing the rendered audio with the sine
    // file scaled by the gain that was set. SetUp reads that file into sineSamples after the base
    // class has set itself up, and worstError measures every render against it. Three of the tests
    // build an edit from a plug-in state, look the plug-in up in it and then render the edit or
    // inspect the processor. That state comes from a plug-in description, from an edit written to
    // disk, or from a description given a hand-made program tree.
    class MonoStereoInEditTest  : public SuiteEffectInEditTest
    {
    protected:
        void SetUp() override
        {
            SuiteEffectInEditTest::SetUp();
            sineSamples = readWholeFile (sine);
        }

        // The base class name is needed in the call: this overload hides the inherited one, so an
        // unqualified call with an argument would not compile.
        juce::PluginDescription description()   { return SuiteEffectInEditTest::description ("#QMono Stereo"); }

        /** Normalised position of a gain in decibels (-100 .. 6). */
        static float position (float dB)    { return (dB + 100.0f) / 106.0f; }

        // Both output channels are held against channel 0 of the sine, so a converter that fills
        // just one side fails. The caller must make sure that end lies within both buffers. An
        // empty range returns 0 and would pass any limit.
        float worstError (const juce::AudioBuffer<float>& out, float gain, int start, int end) const
        {
            float worst = 0.0f;

            for (int c = 0; c < 2; ++c)
                for (int i = start; i < end; ++i)
                    worst = std::max (worst, std::abs (out.getSample (c, i) - gain * sineSamples.getSample (0, i)));

            return worst;
        }

        // As a member it is constructed before SetUp and destroyed after TearDown, so it spans
        // everything a test does with the effect.
        ScopedPresetsFolder monoStereoPresets { "#QMono Stereo" };
        juce::AudioBuffer<float> sineSamples;
    };
}

TEST_F (MonoStereoInEditTest, TheEffectIsAKnownPluginOfTheInternalFormatOnce)
{
    quorvelle::installEffectSuite (filterManager());   // again: nothing doubles

    // Counted rather than searched for, so that a second registration gives 2 and fails.
    int formats = 0, listed = 0;

    for (auto* f : filterManager().pluginFormatManager.getFormats())
        formats += f->getName() == "QuorvelleInternal" ? 1 : 0;

    for (auto& d : filterManager().knownPluginList.getTypes())
        listed += d.pluginFormatName == "QuorvelleInternal" && d.fileOrIdentifier == "#QMono Stereo" ? 1 : 0;

    EXPECT_EQ (formats, 1);
    EXPECT_EQ (listed, 1);

    // The chooser's tree holds it with the external plug-ins.
    auto tree = filterManager().knownPluginList.createTree (filterManager().knownPluginList.getTypes(),
                                                            juce::KnownPluginList::sortByFileSystemLocation);
    // A std::function, because the lambda has to call itself by name to descend into subfolders.
    std::function<bool (const juce::KnownPluginList::PluginTree&)> holds = [&] (const juce::KnownPluginList::PluginTree& t)
    {
        for (auto& d : t.plugins)
            if (d.name == "#QMono Stereo")
                return true;

        for (auto* sub : t.subFolders)
            if (holds (*sub))
                return true;

        return false;
    };

    EXPECT_TRUE (holds (*tree));

    // An unknown identifier of the format makes nothing, and says why.
    auto d = description();
    // The copy keeps its format name, so the request still addresses the internal format and it is
    // the identifier that gets refused.
    d.fileOrIdentifier = d.name = "#QNo Such Effect";
    juce::String error;
    EXPECT_EQ (filterManager().pluginFormatManager.createPluginInstance (d, rate, 512, error), nullptr);
    EXPECT_TRUE (error.isNotEmpty());
}

TEST_F (MonoStereoInEditTest, PlaysAtItsGainAndComesBackTheSameAfterSaving)
{
    const auto d = description();
    ASSERT_EQ (d.name, "#QMono Stereo");

    auto& e = makeEdit (VSTPlugin::create (d));
    auto* plugin = findExternalPlugin (e);
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (plugin->getAudioPluginInstance(), nullptr) << plugin->getLoadError();
    ASSERT_NE (dynamic_cast<quorvelle::MonoStereoAudioProcessor*> (plugin->getAudioPluginInstance()), nullptr);

    auto* gain = findParameter (*plugin, "Gain");
    ASSERT_NE (gain, nullptr);
    // The parameter takes a normalised position: -6 dB is (-6 + 100) / 106, about 0.887.
    gain->setParameter (position (-6.0f), false);

    auto first = renderEdit (e, temp.folder.getChildFile ("first.wav"), seconds, rate);
    ASSERT_EQ (first.getNumSamples(), numFrames);
    // -6 dB is a factor of 10^(-6 / 20) = 0.501187. The first and last 2048 frames are not judged.
    EXPECT_LT (worstError (first, 0.501187f, 2048, numFrames - 2048), 1.0e-5f);

    auto file = temp.folder.getChildFile ("mono.quorvelleedit");
    ASSERT_TRUE (e.writeToFile (file));
    auto saved = readSavedFilterState (file);
    ASSERT_TRUE (saved.isValid());
    EXPECT_TRUE (saved.hasProperty (ModelIds::state));

    auto& reloaded = makeEdit (saved);
    auto* again = findExternalPlugin (reloaded);
    ASSERT_NE (again, nullptr);
    ASSERT_NE (again->getAudioPluginInstance(), nullptr);
    auto* fx = dynamic_cast<quorvelle::MonoStereoAudioProcessor*> (again->getAudioPluginInstance());
    ASSERT_NE (fx, nullptr);
    EXPECT_NEAR (fx->getParameterValueInUnits (0), -6.0f, 1.0e-3f);
    EXPECT_TRUE ((bool) fx->parameterState.state[quorvelle::EffectIds::programDirty]);

    auto second = renderEdit (reloaded, temp.folder.getChildFile ("second.wav"), seconds, rate);
    ASSERT_EQ (second.getNumSamples(), numFrames);

    // Compared for equality, not within a tolerance: a reloaded gain that is off by enough to
    // alter a single sample fails.
    for (int c = 0; c < 2; ++c)
        for (int i = 2048; i < numFrames - 2048; ++i)
            ASSERT_EQ (second.getSample (c, i), first.getSample (c, i)) << c << ", " << i;
}

TEST_F (MonoStereoInEditTest, AnAutomatedGainFollowsItsCurveInTheRender)
{
    auto& e = makeEdit (VSTPlugin::create (description()));
    auto* plugin = findExternalPlugin (e);
    ASSERT_NE (plugin, nullptr);
    auto* gain = findParameter (*plugin, "Gain");
    ASSERT_NE (gain, nullptr);

    // The two points at 0.5 s make a vertical step from 100 / 106 (0 dB) to 88 / 106 (-12 dB).
    // They share a time, so the order in which they are added matters.
    gain->getCurve().addPoint (0.0, position (0.0f), 0.0f);
    gain->getCurve().addPoint (0.5, position (0.0f), 0.0f);
    gain->getCurve().addPoint (0.5, position (-12.0f), 0.0f);
    gain->getCurve().addPoint (1.0, position (-12.0f), 0.0f);
    plugin->updateInterpolatedPoints();

    auto out = renderEdit (e, temp.folder.getChildFile ("automated.wav"), seconds, rate);
    ASSERT_EQ (out.getNumSamples(), numFrames);
    // The 2048 frames on either side of the step are left out. Taking numFrames / 2 as the step's
    // place holds only while the render lasts one second.
    EXPECT_LT (worstError (out, 1.0f, 2048, numFrames / 2 - 2048), 1.0e-5f);
    EXPECT_LT (worstError (out, 0.251189f, numFrames / 2 + 2048, numFrames - 2048), 1.0e-5f);
}

TEST_F (MonoStereoInEditTest, AGainOutOfRangeInASavedEditIsClamped)
{
    // The state of a saved edit, edited by hand: 40 dB where 6 is the most.
    quorvelle::MonoStereoAudioProcessor source;
    auto tree = source.createProgramTree();
    juce::ValueTree p (quorvelle::EffectIds::PARAM);
    p.setProperty (quorvelle::EffectIds::id, "gain", nullptr);
    p.setProperty (quorvelle::EffectIds::value, 40.0, nullptr);
    tree.appendChild (p, nullptr);
    juce::MemoryBlock bytes;
    {
        // The stream trims the block to the written length when it is destroyed, so bytes may be
        // used only after this scope ends.
        juce::MemoryOutputStream out (bytes, false);
        tree.writeToStream (out);
    }

    auto state = VSTPlugin::create (description());
    // This is the text form of juce::MemoryBlock, which starts with the length and is not standard
    // Base64, so it has to be decoded by the matching JUCE call.
    state.setProperty (ModelIds::state, bytes.toBase64Encoding(), nullptr);

    auto& e = makeEdit (state);
    auto* plugin = findExternalPlugin (e);
    ASSERT_NE (plugin, nullptr);
    auto* fx = dynamic_cast<quorvelle::MonoStereoAudioProcessor*> (plugin->getAudioPluginInstance());
    ASSERT_NE (fx, nullptr);
    EXPECT_FLOAT_EQ (fx->getParameterValueInUnits (0), 6.0f);
    // The state tree must hold the clamped value too, otherwise the next save could write 40
    // again. Child 0 is taken to be the gain's entry.
    EXPECT_DOUBLE_EQ ((double) fx->parameterState.state.getChild (0)[quorvelle::EffectIds::value], 6.0);
}
