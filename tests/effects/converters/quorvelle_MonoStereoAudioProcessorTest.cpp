// The mono-to-stereo converter on its own: copy, gain ramp, muting, a buffer marked clear,
// its meters and its place in the type registry.

#include "../quorvelle_EffectTestHelpers.h"
#include <quorvelle_effects/converters/quorvelle_MonoStereoAudioProcessor.h>
#include <quorvelle_effects/quorvelle_EffectSuite.h>

using namespace quorvelle;
using namespace quorvelle_test;

namespace
{
    // Runs generated blocks through the converter and compares samples, meter levels and registry
    // entries with values worked out beforehand. The order of setGain() and prepareToPlay()
    // decides what a test sees: preparing after a gain change settles the gain at once, while
    // changing it afterwards makes the next block ramp. processBlock() works in place, so what is
    // needed of the input is copied or measured before the call. The registry tests share one list
    // of types for the whole process, so they count a single identifier or compare with the size
    // found at the start.
    class MonoStereoTest  : public ::testing::Test
    {
    protected:
        // A fixture member is constructed before the test body and destroyed after it, so the
        // folder is in place for the whole life of the processors made there.
        ScopedPresetsFolder presets { "#QMono Stereo" };
        juce::MidiBuffer midi;

        // Just channel 0 receives the sine. Channel 1 stays silent, so a signal found there after
        // processing was put there by the converter. Writing samples also removes the buffer's
        // mark of being clear.
        juce::AudioBuffer<float> block (int n, float level)
        {
            juce::AudioBuffer<float> b (2, n);
            b.clear();

            for (int i = 0; i < n; ++i)
                b.setSample (0, i, level * (float) std::sin (0.05 * i));

            return b;
        }

        void setGain (MonoStereoAudioProcessor& fx, float dB)
        {
            // setValueNotifyingHost() takes a value from 0 to 1, so the decibels are converted
            // through the parameter's own range first.
            auto* p = fx.getRangedParameter (0);
            p->setValueNotifyingHost (p->convertTo0to1 (dB));
        }
    };
}

TEST_F (MonoStereoTest, TheInputIsCopiedToBothOutputsAtTheGain)
{
    MonoStereoAudioProcessor fx;
    EXPECT_EQ (fx.getTotalNumInputChannels(), 1);
    EXPECT_EQ (fx.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (fx.getParameterID (0), "gain");
    EXPECT_EQ (fx.getProgramName (0), "Mono Stereo Prog 1");

    struct Case { float dB; float factor; };
    // The factors are 10 to the power of dB / 20: -6 gives 0.501187 and 6 gives 1.995262. At -100
    // dB the converter counts as muted, so the factor is 0 and not 0.00001.
    const Case cases[] = { { 0.0f, 1.0f }, { -6.0f, 0.501187f }, { 6.0f, 1.995262f }, { -100.0f, 0.0f } };

    for (auto& c : cases)
    {
        setGain (fx, c.dB);
        fx.prepareToPlay (44100.0, 256);     // settles the ramp at the gain

        auto b = block (256, 0.4f);
        // A second, identical block serves as the reference, because processBlock() overwrites the
        // first.
        const auto input = block (256, 0.4f);
        fx.processBlock (b, midi);

        for (int i = 0; i < 256; ++i)
        {
            EXPECT_NEAR (b.getSample (0, i), c.factor * input.getSample (0, i), 1.0e-5f) << c.dB;
            // Compared exactly, without a tolerance, because both outputs are copies of the same
            // result.
            ASSERT_EQ (b.getSample (1, i), b.getSample (0, i)) << c.dB;
        }
    }
}

TEST_F (MonoStereoTest, AGainChangeRampsOverTenMillisecondsThenHolds)
{
    MonoStereoAudioProcessor fx;
    // Prepared before the gain is changed, the reverse of the test above, so that the change is
    // still pending when the block arrives. The ramp's length is 44100 * 0.010 = 441 samples.
    fx.prepareToPlay (44100.0, 1024);
    setGain (fx, -100.0f);   // from 1 to 0 over 441 samples

    juce::AudioBuffer<float> ones (2, 1024);

    for (int i = 0; i < 1024; ++i)
        ones.setSample (0, i, 1.0f);

    // With an input of 1 the output is the gain itself: sample 220 should be 1 - 220 / 441 =
    // 0.501. One step is 1 / 441 = 0.00227, more than the tolerance of 0.002, so a ramp shifted by
    // one sample would fail.
    fx.processBlock (ones, midi);

    // The ramp runs from the old gain toward the new one, one step per sample.
    for (int i : { 0, 100, 220, 400, 440 })
        EXPECT_NEAR (ones.getSample (0, i), 1.0f - (float) i / 441.0f, 2.0e-3f) << i;

    for (int i = 441; i < 1024; ++i)
        ASSERT_EQ (ones.getSample (0, i), 0.0f) << i;

    // A buffer marked clear stays clear and untouched.
    juce::AudioBuffer<float> silent (2, 64);
    // clear() also sets the flag read below, and write access through the usual calls would reset
    // it. The flag therefore shows that the converter left the buffer alone.
    silent.clear();
    fx.processBlock (silent, midi);
    EXPECT_TRUE (silent.hasBeenCleared());
}

TEST_F (MonoStereoTest, MetersShowTheInputAndBothOutputs)
{
    MonoStereoAudioProcessor fx;
    setGain (fx, -6.0f);
    fx.prepareToPlay (44100.0, 512);
    auto b = block (512, 0.5f);
    // Taken before processing, since channel 0 holds the attenuated output afterwards.
    const float inPeak = b.getMagnitude (0, 0, 512);
    fx.processBlock (b, midi);

    EXPECT_NEAR (fx.levels[0].getLevel(), juce::Decibels::gainToDecibels (inPeak), 0.05f);
    // Index 0 is the input's meter, 1 and 2 the outputs'. A peak close to 0.5 reads about -6 dB
    // going in and about -12 dB coming out.
    EXPECT_NEAR (fx.levels[1].getLevel(), juce::Decibels::gainToDecibels (inPeak) - 6.0f, 0.05f);
    EXPECT_NEAR (fx.levels[2].getLevel(), fx.levels[1].getLevel(), 1.0e-4f);
}

TEST_F (MonoStereoTest, TheRegistryDescribesTheTypeAsItsProcessorsDescribeThemselves)
{
    registerEffectTypes();
    registerEffectTypes();   // once only

    auto& types = PluginTypeBase::getAllTypes();
    // Counted over the whole list, because a lookup by identifier would find the type even if the
    // second registration had added it again.
    int found = 0;

    for (auto* t : types)
        if (t->getIdentifier() == "#QMono Stereo")
            ++found;

    ASSERT_EQ (found, 1);
    auto* type = PluginTypeBase::findType ("#QMono Stereo");
    ASSERT_NE (type, nullptr);

    const auto d = type->getPluginDescription();
    EXPECT_EQ (d.name, "#QMono Stereo");
    EXPECT_EQ (d.fileOrIdentifier, type->getIdentifier());
    EXPECT_EQ (d.pluginFormatName, "QuorvelleInternal");
    EXPECT_EQ (d.category, "Effect");
    EXPECT_EQ (d.manufacturerName, "Quorvelle");
    EXPECT_EQ (d.version, "1.0.0");
    EXPECT_EQ (d.uniqueId, 0x4D6F5374);    // its plug-in code "MoSt"
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 1);
    EXPECT_EQ (d.numOutputChannels, 2);

    auto instance = type->createInstance();
    ASSERT_NE (instance, nullptr);
    juce::PluginDescription self;
    instance->fillInPluginDescription (self);
    // isDuplicateOf() compares what identifies a plug-in and leaves out the category, which is why
    // that is checked separately.
    EXPECT_TRUE (self.isDuplicateOf (d));
    EXPECT_EQ (self.category, d.category);

    // An effect that accepts MIDI is described as a synth.
    auto info = MonoStereoAudioProcessor::getEffectInfo();
    // info is a local copy, so the change doesn't reach the registered type.
    info.acceptsMidi = true;
    EXPECT_EQ (createPluginDescription (info).category, "Synth");
}

TEST (PluginTypeRegistryTest, DestroyingAnEntryRemovesOnlyThatOne)
{
    // The smallest type that can be constructed. The base class constructor puts it in the list,
    // and no instance is ever requested from it.
    struct Named : PluginTypeBase
    {
        explicit Named (const char* n) : PluginTypeBase (n, {}) {}
        std::unique_ptr<juce::AudioPluginInstance> createInstance() override   { return {}; }
        juce::PluginDescription getPluginDescription() override                { return description; }
        juce::String getIdentifier() override                                  { return identifier; }
    };

    auto& types = PluginTypeBase::getAllTypes();
    // Types registered by other tests in the same process may already be listed, so the positions
    // below are counted from here.
    const int before = types.size();
    auto a = std::make_unique<Named> ("a"), b = std::make_unique<Named> ("b"), c = std::make_unique<Named> ("c");
    EXPECT_EQ (types.size(), before + 3);

    // Removing the middle entry shows that the order is kept: a stays at before, and c moves from
    // before + 2 to before + 1. types is a reference, so it shows the change directly.
    b.reset();
    ASSERT_EQ (types.size(), before + 2);
    EXPECT_EQ (types[before], a.get());
    EXPECT_EQ (types[before + 1], c.get());
    EXPECT_EQ (PluginTypeBase::findType ("b"), nullptr);
}
