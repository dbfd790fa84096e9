// How the plug-in wrapper runs an effect of the suite's own format: in place, with the block
// kept aside only while the dry level mixes it back in, so that a block such an effect spoils
// all the same is silenced (or, with a dry level, passed on unprocessed), and reported once
// with what became of it; how a side-chain effect's promise to leave its silent side chain
// silent spares the clearing of it before every block; and how a promise of finite output
// spares the scan of it.

#include "plugins/quorvelle_ExternalPluginTestHelpers.h"
#include "plugins/quorvelle_BareTestInstance.h"
#include <quorvelle_effects/quorvelle_EffectSuite.h>
#include <quorvelle_effects/framework/quorvelle_PluginType.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/quorvelle_ProcessingPromises.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <stdexcept>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    constexpr double rate = 44100.0, seconds = 0.5;
    constexpr int numFrames = (int) (rate * seconds);

    /** A sine file of that length in a temporary folder (the renders go there too), and its samples. */
    struct SineSource
    {
        ScopedTempFolder temp;
        juce::File file = writeSineFile (temp.folder.getChildFile ("sine.wav"), seconds, rate);
        juce::AudioBuffer<float> samples = readWholeFile (file);
    };

    enum class HalverFault { none, notANumber, throws };

    /** An effect of the suite's format that halves its block in place, or spoils it. */
    struct HalvingEffect  : public BareTestInstance
    {
        explicit HalvingEffect (std::shared_ptr<std::atomic<HalverFault>> f)
            : BareTestInstance (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo())
                                                 .withOutput ("Out", juce::AudioChannelSet::stereo())),
              fault (std::move (f))
        {
        }

        void processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer&) override
        {
            if (fault->load() == HalverFault::throws)
                throw std::runtime_error ("spoilt");

            b.applyGain (0.5f);

            if (fault->load() == HalverFault::notANumber)
                b.setSample (1, b.getNumSamples() / 2, std::numeric_limits<float>::quiet_NaN());
        }

        void fillInPluginDescription (juce::PluginDescription& d) const override   { d = quorvelle::createPluginDescription (info()); }
        const juce::String getName() const override                    { return info().name; }

        static quorvelle::EffectInfo info()
        {
            quorvelle::EffectInfo i;
            i.name = i.descriptiveName = i.identifier = "#QTest Halver";
            i.manufacturerName = "Quorvelle";
            i.version = "1.0.0";
            return i;
        }

        std::shared_ptr<std::atomic<HalverFault>> fault;
    };

    /** The halver, promising that its output holds only finite samples. */
    struct FinitePromisingHalvingEffect  : public HalvingEffect,
                                           public ProcessingPromises
    {
        using HalvingEffect::HalvingEffect;
        bool leavesSilentInputOnlyChannelsSilent() const override   { return true; }
        bool writesOnlyFiniteSamples() const override               { return true; }
    };

    using InstanceMaker = std::function<std::unique_ptr<juce::AudioPluginInstance>()>;

    /** A type of the suite's format, registered while it lives, whose instances a function makes. */
    struct TestEffectType  : public quorvelle::PluginTypeBase
    {
        TestEffectType (const quorvelle::EffectInfo& info, InstanceMaker m)
            : PluginTypeBase (info.name, quorvelle::createPluginDescription (info)), make (std::move (m))
        {
        }

        std::unique_ptr<juce::AudioPluginInstance> createInstance() override  { return make(); }
        juce::PluginDescription getPluginDescription() override               { return description; }
        juce::String getIdentifier() override                                 { return identifier; }

        InstanceMaker make;
    };

    InstanceMaker makeHalvers (std::shared_ptr<std::atomic<HalverFault>> fault, bool promiseFiniteOutput)
    {
        return [fault, promiseFiniteOutput]() -> std::unique_ptr<juce::AudioPluginInstance>
        {
            if (promiseFiniteOutput)
                return std::make_unique<FinitePromisingHalvingEffect> (fault);

            return std::make_unique<HalvingEffect> (fault);
        };
    }

    /** What a side-chain effect saw of its side chain, over a render. */
    struct SideChainLog
    {
        std::atomic<float> loudestSideChainSeen { 0.0f };
        std::atomic<int> blocks { 0 };
        std::atomic<int> blocksToldSilent { 0 };   // blocks whose side chain the node said was its silence
    };

    /** An effect of the suite's format with a stereo side chain (four inputs, two
        outputs) that halves its main channels, notes the loudest side-chain sample it
        finds in each block, and, when asked, then fills its side-chain channels with
        what it worked out, as a plug-in may use channels it only reads as room to work.
    */
    struct SideChainEffect  : public BareTestInstance
    {
        SideChainEffect (std::shared_ptr<SideChainLog> l, bool scribbles)
            : BareTestInstance (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo())
                                                 .withInput ("Side", juce::AudioChannelSet::stereo())
                                                 .withOutput ("Out", juce::AudioChannelSet::stereo())),
              log (std::move (l)), scribblesOnItsSideChain (scribbles)
        {
        }

        void processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer&) override
        {
            float loudest = log->loudestSideChainSeen.load();

            for (int c = 2; c < b.getNumChannels(); ++c)
                loudest = std::max (loudest, b.getMagnitude (c, 0, b.getNumSamples()));

            log->loudestSideChainSeen = loudest;
            ++log->blocks;

            for (int c = 0; c < 2; ++c)
                b.applyGain (c, 0, b.getNumSamples(), 0.5f);

            if (scribblesOnItsSideChain)
                for (int c = 2; c < b.getNumChannels(); ++c)
                    b.copyFrom (c, 0, b, c - 2, 0, b.getNumSamples());
        }

        void fillInPluginDescription (juce::PluginDescription& d) const override   { d = quorvelle::createPluginDescription (info()); }
        const juce::String getName() const override                    { return info().name; }

        static quorvelle::EffectInfo info()    { return quorvelle::makeSuiteEffectInfo ("#QTest Side Chain", "TSdC", 4, 2); }

        std::shared_ptr<SideChainLog> log;
        const bool scribblesOnItsSideChain;
    };

    struct SilencePromisingSideChainEffect  : public SideChainEffect,
                                              public ProcessingPromises
    {
        using SideChainEffect::SideChainEffect;

        void processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer& m) override
        {
            if (areInputOnlyChannelsSilent())
                ++log->blocksToldSilent;

            SideChainEffect::processBlock (b, m);
        }

        bool leavesSilentInputOnlyChannelsSilent() const override   { return true; }
        bool writesOnlyFiniteSamples() const override               { return false; }
    };

    InstanceMaker makeSideChainEffects (std::shared_ptr<SideChainLog> log, bool promiseSilence, bool scribbles)
    {
        return [log, promiseSilence, scribbles]() -> std::unique_ptr<juce::AudioPluginInstance>
        {
            if (promiseSilence)
                return std::make_unique<SilencePromisingSideChainEffect> (log, scribbles);

            return std::make_unique<SideChainEffect> (log, scribbles);
        };
    }
}

TEST_F (EditTest, AnOwnEffectRunsInPlaceAndASpoiltBlockIsSilencedUnlessTheDryLevelKeepsTheInput)
{
    auto fault = std::make_shared<std::atomic<HalverFault>> (HalverFault::none);
    TestEffectType type (HalvingEffect::info(), makeHalvers (fault, false));
    quorvelle::installEffectSuite (filterManager());

    SineSource source;
    const auto& sine = source.file;
    const auto& input = source.samples;

    struct Case { const char* name; HalverFault fault; float dry; float expectedGain; const char* report; };
    const Case cases[] = {
        { "halved",                         HalverFault::none,       0.0f, 0.5f, nullptr },
        { "halved, with the dry level",     HalverFault::none,       0.5f, 1.0f, nullptr },
        { "not a number: silenced",         HalverFault::notANumber, 0.0f, 0.0f, "the failed blocks were silenced" },
        { "thrown: silenced",               HalverFault::throws,     0.0f, 0.0f, "the failed blocks were silenced" },
        { "not a number, dry: unprocessed", HalverFault::notANumber, 0.5f, 1.0f, "the failed blocks were passed through unprocessed" },
        { "thrown, dry: unprocessed",       HalverFault::throws,     0.5f, 1.0f, "the failed blocks were passed through unprocessed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CapturingLogger logger;
        TestCallouts::get().bubbleErrors.clear();
        fault->store (c.fault);

        auto state = VSTPlugin::create (type.getPluginDescription());
        state.setProperty (ModelIds::dry, c.dry, nullptr);
        auto edit = createEditWithPlugin (sine, state);
        auto* plugin = findExternalPlugin (*edit);
        ASSERT_NE (plugin, nullptr);
        ASSERT_NE (dynamic_cast<HalvingEffect*> (plugin->getAudioPluginInstance()), nullptr) << plugin->getLoadError();

        const auto out = renderEdit (*edit, source.temp.folder.getChildFile ("out.wav"), seconds, rate);
        ASSERT_EQ (out.getNumSamples(), numFrames);

        float worst = 0.0f;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numFrames; ++i)
                worst = std::max (worst, std::abs (out.getSample (ch, i) - c.expectedGain * input.getSample (ch, i)));

        EXPECT_LT (worst, 1.0e-6f);
        EXPECT_GT (input.getMagnitude (0, numFrames), 0.2f);

        pumpMessageLoop (50);
        int reports = 0;

        for (auto& line : logger.getLines())
            if (line.startsWith ("*** ERROR: ") && line.contains ("failed while processing"))
            {
                ++reports;
                EXPECT_TRUE (c.report != nullptr && line.contains (c.report)) << line;
            }

        EXPECT_EQ (reports, c.report != nullptr ? 1 : 0);
        EXPECT_EQ (TestCallouts::get().bubbleErrors.size(), c.report != nullptr ? 1 : 0);
    }

    // The type goes with the test: so does its entry among the known plug-ins.
    filterManager().knownPluginList.removeType (type.getPluginDescription());
}

TEST_F (EditTest, TheOutputOfAnOwnEffectPromisingFiniteSamplesIsNotScannedSoABrokenPromiseIsHeard)
{
    // An effect of the suite that promises finite output has its blocks passed on as it
    // wrote them; one without the promise has a block with a sample that is not a number
    // silenced and reported, as before.
    struct Case { const char* name; bool promises; HalverFault fault; bool notANumberHeard; int reports; };
    const Case cases[] = {
        { "promised and kept: halved",                     true,  HalverFault::none,       false, 0 },
        { "promised and broken: heard as it wrote",        true,  HalverFault::notANumber, true,  0 },
        { "no promise, not a number: silenced, reported",  false, HalverFault::notANumber, false, 1 },
    };

    SineSource source;
    const auto& sine = source.file;
    const auto& input = source.samples;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CapturingLogger logger;
        TestEffectType type (HalvingEffect::info(), makeHalvers (std::make_shared<std::atomic<HalverFault>> (c.fault), c.promises));
        quorvelle::installEffectSuite (filterManager());

        auto edit = createEditWithPlugin (sine, VSTPlugin::create (type.getPluginDescription()));
        auto* plugin = findExternalPlugin (*edit);
        ASSERT_NE (plugin, nullptr);
        ASSERT_NE (dynamic_cast<HalvingEffect*> (plugin->getAudioPluginInstance()), nullptr) << plugin->getLoadError();

        const auto out = renderEdit (*edit, source.temp.folder.getChildFile ("out.wav"), seconds, rate);
        ASSERT_EQ (out.getNumSamples(), numFrames);

        // Where the output is a number, it is the halved input, or silence where the
        // blocks were silenced.
        const float expectedGain = c.fault == HalverFault::none || c.notANumberHeard ? 0.5f : 0.0f;
        int notANumber = 0;
        float worst = 0.0f;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numFrames; ++i)
            {
                if (const float s = out.getSample (ch, i); std::isnan (s))
                    ++notANumber;
                else
                    worst = std::max (worst, std::abs (s - expectedGain * input.getSample (ch, i)));
            }

        EXPECT_EQ (notANumber > 0, c.notANumberHeard) << notANumber;
        EXPECT_LT (worst, 1.0e-6f);
        EXPECT_GT (input.getMagnitude (0, numFrames), 0.2f);

        pumpMessageLoop (50);
        int reports = 0;

        for (auto& line : logger.getLines())
            reports += line.startsWith ("*** ERROR: ") && line.contains ("failed while processing") ? 1 : 0;

        EXPECT_EQ (reports, c.reports);
        filterManager().knownPluginList.removeType (type.getPluginDescription());
    }
}

TEST_F (EditTest, AWidenedSideChainIsSilentInEveryBlockUnlessAPromiseToKeepItSoWasBroken)
{
    // The node gives a four-input effect on a stereo track two silent side-chain channels
    // of its own. Clearing them before every block keeps what an effect wrote into them
    // out of its next block; an effect that promises to leave them silent has them
    // cleared once, so a broken promise shows.
    struct Case { const char* name; bool promises, scribbles, sideChainStaysSilent; };
    const Case cases[] = {
        { "no promise, writes its side chain: cleared before every block", false, true,  true },
        { "no promise, leaves it alone",                                    false, false, true },
        { "promised, leaves it alone: cleared once, silent throughout",     true,  false, true },
        { "promised, writes it all the same: not cleared again",            true,  true,  false },
    };

    SineSource source;
    const auto& sine = source.file;
    const auto& input = source.samples;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto log = std::make_shared<SideChainLog>();
        TestEffectType type (SideChainEffect::info(), makeSideChainEffects (log, c.promises, c.scribbles));
        quorvelle::installEffectSuite (filterManager());

        auto edit = createEditWithPlugin (sine, VSTPlugin::create (type.getPluginDescription()));
        auto* plugin = findExternalPlugin (*edit);
        ASSERT_NE (plugin, nullptr);
        ASSERT_NE (dynamic_cast<SideChainEffect*> (plugin->getAudioPluginInstance()), nullptr) << plugin->getLoadError();

        const auto out = renderEdit (*edit, source.temp.folder.getChildFile ("out.wav"), seconds, rate);
        ASSERT_EQ (out.getNumSamples(), numFrames);
        EXPECT_GE (log->blocks.load(), 2);
        EXPECT_EQ (log->loudestSideChainSeen.load() == 0.0f, c.sideChainStaysSilent) << log->loudestSideChainSeen.load();

        // An effect that promises is told before every block that its side chain is the
        // node's silence (so that it need not silence it itself).
        EXPECT_EQ (log->blocksToldSilent.load(), c.promises ? log->blocks.load() : 0);

        // The main channels are halved and the side chain is not heard, in every case.
        float worst = 0.0f;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numFrames; ++i)
                worst = std::max (worst, std::abs (out.getSample (ch, i) - 0.5f * input.getSample (ch, i)));

        EXPECT_LT (worst, 1.0e-6f);
        EXPECT_GT (input.getMagnitude (0, numFrames), 0.2f);
        filterManager().knownPluginList.removeType (type.getPluginDescription());
    }
}
