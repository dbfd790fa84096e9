// Aux sends and returns: audio carried between tracks on numbered buses, in time with
// the send's own track, at the send's level; their names and level texts.
#include <tests/engine/plugins/internal/racks/quorvelle_RackTestHelpers.h>
#include <tests/engine/plugins/quorvelle_ExternalPluginTestHelpers.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_AuxSendFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolAutomatableParameter.h>
#include <quorvelle_engine/model/edit/quorvelle_EditMidiSync.h>

#include <cmath>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    constexpr double auxRate = 44100.0;
    constexpr int auxBlock = 512;

    class AuxSendReturnTest  : public RackTest
    {
    protected:
        /** A send and a return prepared for one graph in which the return's node is
            found, the way a playback graph prepares them.
        */
        struct Pair
        {
            AudioFilter::Ptr send, ret;
            std::unique_ptr<AudioNode> returnNode;
            juce::Array<AudioNode*> roots;

            AuxSendFilter& getSend()        { return dynamic_cast<AuxSendFilter&> (*send); }
            AuxReturnFilter& getReturn()    { return dynamic_cast<AuxReturnFilter&> (*ret); }
        };

        std::unique_ptr<Pair> makePair (int sendBus, int returnBus)
        {
            auto p = std::make_unique<Pair>();
            p->send = edit->getFilterCache()->getOrCreateFilterForState (AuxSendFilter::create (sendBus));
            p->ret = edit->getFilterCache()->getOrCreateFilterForState (AuxReturnFilter::create (returnBus));
            p->returnNode.reset (p->ret->createAudioNode (nullptr, false));
            p->roots.add (p->returnNode.get());

            AudioNodePrepareInfo info;
            info.sampleRate = auxRate;
            info.blockSizeSamples = auxBlock;
            info.rootNodes = &p->roots;
            p->ret->baseClassInitialise (info);
            p->send->baseClassInitialise (info);
            prepared.add (p->ret.get());
            prepared.add (p->send.get());
            sampleRate = auxRate;
            blockSize = auxBlock;
            return p;
        }

        /** One block of the pair: the return's exchange, the send over the source, the
            return over a silent block of the channels given. Returns what the return
            played; the source leaves as the send passed it on.
        */
        juce::AudioBuffer<float> runBlock (Pair& p, juce::AudioBuffer<float>& source, int returnChannels = 2)
        {
            AudioRenderContext rc { playHead, { streamTime, streamTime + auxBlock / auxRate }, nullptr, 0, auxBlock, nullptr };
            p.ret->prepareForNextBlock (rc);

            rc.audioBuffer = &source;
            p.send->applyToBuffer (rc);

            juce::AudioBuffer<float> out (returnChannels, auxBlock);
            out.clear();
            rc.audioBuffer = &out;
            p.ret->applyToBuffer (rc);
            streamTime += auxBlock / auxRate;
            return out;
        }

        static juce::AudioBuffer<float> constant (int channels, float value)
        {
            juce::AudioBuffer<float> b (channels, auxBlock);

            for (int c = 0; c < channels; ++c)
                juce::FloatVectorOperations::fill (b.getWritePointer (c), value, auxBlock);

            return b;
        }

        ScopedTempFolder temp;
        int renders = 0;

        juce::AudioBuffer<float> render (Edit& e, double seconds)
        {
            return renderEdit (e, temp.folder.getChildFile ("render" + juce::String (++renders) + ".wav"), seconds, auxRate);
        }
    };

    float maxDifferenceFrom (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start)
    {
        float worst = 0.0f;

        for (int c = 0; c < std::min (a.getNumChannels(), b.getNumChannels()); ++c)
            for (int i = start; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
                worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));

        return worst;
    }
}

//==============================================================================
TEST_F (AuxSendReturnTest, ReturnsPlayTheirBusInTimeWithTheSendingTracks)
{
    const WaveFileFormat format { auxRate, 24, 2.0 };
    const auto a = getGeneratedWaveFile (11, format), b = getGeneratedWaveFile (12, format);

    // Each track: its clip (or none) and its plug-ins.
    struct TrackSetup { juce::File clip; std::vector<juce::ValueTree> filters; };
    struct Case
    {
        const char* name;
        std::vector<TrackSetup> tracks;
        float sendDb;              // the level set on every send
        float expectedA, expectedB; // how much of each file the mix should hold
    };

    const Case cases[] = {
        { "send at 0 dB on bus 0, return on bus 0",
          { { a, { AuxSendFilter::create (0) } }, { {}, { AuxReturnFilter::create (0) } } }, 0.0f, 2.0f, 0.0f },
        { "send at -6 dB",
          { { a, { AuxSendFilter::create (0) } }, { {}, { AuxReturnFilter::create (0) } } }, -6.0f,
          1.0f + std::pow (10.0f, -6.0f / 20.0f), 0.0f },
        { "return listed before the send's track",
          { { {}, { AuxReturnFilter::create (5) } }, { a, { AuxSendFilter::create (5) } } }, 0.0f, 2.0f, 0.0f },
        { "two sends on bus 3 into one return",
          { { a, { AuxSendFilter::create (3) } }, { b, { AuxSendFilter::create (3) } }, { {}, { AuxReturnFilter::create (3) } } },
          0.0f, 2.0f, 2.0f },
        { "a send without a return still passes its track on",
          { { a, { AuxSendFilter::create (2) } }, { {}, { AuxReturnFilter::create (1) } } }, 0.0f, 1.0f, 0.0f },
    };

    auto makeEdit = [] (const std::vector<TrackSetup>& tracks, bool withFilters)
    {
        TestEditSetup setup;
        setup.numTracks = (int) tracks.size();
        setup.clipFile = [tracks] (int t) { return tracks[(size_t) t].clip; };
        setup.addFilters = [tracks, withFilters] (int t, AudioFilterList& list)
        {
            if (withFilters)
                for (auto& f : tracks[(size_t) t].filters)
                    list.insertFilter (f.createCopy(), -1);
        };
        return createTestEdit (setup);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto plain = makeEdit ({ { a, {} } }, false);
        auto plainB = makeEdit ({ { b, {} } }, false);
        const auto refA = render (*plain, 1.0), refB = render (*plainB, 1.0);

        auto routed = makeEdit (c.tracks, true);

        for (auto* f : routed->getAllFilters (false))
            if (auto* send = dynamic_cast<AuxSendFilter*> (f))
                send->sendLevel->setParameter (VolumeFader::dbToPosition (c.sendDb), false);

        const auto out = render (*routed, 1.0);
        ASSERT_EQ (out.getNumSamples(), refA.getNumSamples());

        juce::AudioBuffer<float> expected (2, refA.getNumSamples());
        expected.clear();

        for (int ch = 0; ch < 2; ++ch)
        {
            expected.addFrom (ch, 0, refA, ch, 0, refA.getNumSamples(), c.expectedA);
            expected.addFrom (ch, 0, refB, ch, 0, refB.getNumSamples(), c.expectedB);
        }

        // Renders use blocks of 4096 samples. A send's track renders one block ahead and
        // holds it back, so its first block is silent and its second is the track's
        // start in the middle of the clip (which a plain render does not have): the mix
        // is exact from the third block on.
        const int from = 2 * 4096;
        EXPECT_GT (refA.getMagnitude (0, from, refA.getNumSamples() - from), 0.05f);
        EXPECT_EQ (out.getMagnitude (0, 4096), 0.0f);
        EXPECT_LT (maxDifferenceFrom (out, expected, from), 1.0e-5f);
    }
}

TEST_F (AuxSendReturnTest, TheBusCarriesTheSendLevelWithARampWhenItMoves)
{
    auto p = makePair (0, 0);
    EXPECT_EQ (p->getSend().getLatencySeconds(), auxBlock / auxRate);

    auto source = constant (2, 1.0f);
    auto first = runBlock (*p, source);
    EXPECT_EQ (first.getMagnitude (0, auxBlock), 0.0f);       // nothing was written before
    EXPECT_EQ (source.getMagnitude (0, auxBlock), 0.0f);      // and the send holds its block back

    // 0 dB → -6 dB: the block after the move carries a ramp, the one after that the new level.
    const float lowGain = VolumeFader::positionToGain (VolumeFader::dbToPosition (-6.0f));
    p->getSend().sendLevel->setParameter (VolumeFader::dbToPosition (-6.0f), false);
    source = constant (2, 1.0f);
    auto unity = runBlock (*p, source);
    EXPECT_NEAR (unity.getSample (0, 0), 1.0f, 1.0e-6f);
    EXPECT_NEAR (unity.getSample (1, auxBlock - 1), 1.0f, 1.0e-6f);
    EXPECT_EQ (source.getSample (0, 10), 1.0f);            // the block held back before

    source = constant (2, 1.0f);
    auto ramp = runBlock (*p, source);
    EXPECT_NEAR (ramp.getSample (0, 0), 1.0f, 1.0e-6f);
    EXPECT_NEAR (ramp.getSample (0, auxBlock / 2), 0.5f * (1.0f + lowGain), 1.0e-3f);
    EXPECT_NEAR (ramp.getSample (0, auxBlock - 1), lowGain, 2.0e-3f);

    source = constant (2, 1.0f);
    auto steady = runBlock (*p, source);
    EXPECT_NEAR (steady.getSample (0, 0), lowGain, 1.0e-6f);
    EXPECT_NEAR (steady.getSample (1, auxBlock - 1), lowGain, 1.0e-6f);
}

TEST_F (AuxSendReturnTest, MonoAndStereoMeetOnTheBus)
{
    // A mono send fills both channels of the bus.
    auto p = makePair (7, 7);
    auto mono = constant (1, 0.5f);
    runBlock (*p, mono);
    mono = constant (1, 0.25f);
    auto stereoOut = runBlock (*p, mono);
    EXPECT_NEAR (stereoOut.getSample (0, 3), 0.5f, 1.0e-6f);
    EXPECT_NEAR (stereoOut.getSample (1, 3), 0.5f, 1.0e-6f);

    // A stereo bus returning onto a mono track is summed into its one channel.
    auto stereo = juce::AudioBuffer<float> (2, auxBlock);
    juce::FloatVectorOperations::fill (stereo.getWritePointer (0), 0.25f, auxBlock);
    juce::FloatVectorOperations::fill (stereo.getWritePointer (1), 0.125f, auxBlock);
    runBlock (*p, stereo, 1);
    auto again = constant (2, 0.0f);
    auto monoOut = runBlock (*p, again, 1);
    EXPECT_NEAR (monoOut.getSample (0, 100), 0.375f, 1.0e-6f);
}

TEST_F (AuxSendReturnTest, ABlockAskedForTwiceIsExchangedOnce)
{
    auto p = makePair (0, 0);
    auto source = constant (2, 0.5f);
    runBlock (*p, source);

    // The graph is asked to prepare the same block again (a node was not ready): what
    // the send wrote must still be played.
    AudioRenderContext rc { playHead, { streamTime, streamTime + auxBlock / auxRate }, nullptr, 0, auxBlock, nullptr };
    p->ret->prepareForNextBlock (rc);
    p->ret->prepareForNextBlock (rc);

    juce::AudioBuffer<float> out (2, auxBlock);
    out.clear();
    rc.audioBuffer = &out;
    p->ret->applyToBuffer (rc);
    EXPECT_NEAR (out.getSample (0, 0), 0.5f, 1.0e-6f);
}

TEST_F (AuxSendReturnTest, NamesFollowTheEditsBusNames)
{
    auto send = make ("auxsend");
    auto ret = make ("auxreturn");
    ASSERT_TRUE (send != nullptr && ret != nullptr);
    send->state.setProperty (ModelIds::busNum, 4, nullptr);
    ret->state.setProperty (ModelIds::busNum, 4, nullptr);

    struct Case { const char* busName; const char* sendName; const char* sendShort; const char* retName; const char* retShort; };
    const Case cases[] = {
        { "",      "Aux Send #5", "Send:5",  "Aux Return #5", "Ret:5" },
        { "Drums", "S:Drums",     "S:Drums", "R:Drums",       "R:Drums" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.busName);
        EditMidiSync::setAuxBusName (*edit, 4, c.busName);
        EXPECT_EQ (send->getName(), c.sendName);
        EXPECT_EQ (send->getShortName(), c.sendShort);
        EXPECT_EQ (ret->getName(), c.retName);
        EXPECT_EQ (ret->getShortName(), c.retShort);
    }

    const auto labels = getAuxBusLabels (*edit);
    ASSERT_EQ (labels.size(), 16);
    EXPECT_EQ (labels[0], "Bus #1");
    EXPECT_EQ (labels[4], "Bus #5 (Drums)");
    EXPECT_EQ (dynamic_cast<AuxSendFilter&> (*send).getBusLabel(), "Drums");

    for (auto* f : { send.get(), ret.get() })
    {
        EXPECT_FALSE (f->canBeAddedToRack());
        EXPECT_FALSE (f->canBeAddedToClip());
        EXPECT_TRUE (f->needsWholeBlocks());
    }
}

TEST_F (AuxSendReturnTest, TheSendLevelReadsAndWritesDecibels)
{
    struct Case { const char* text; float position; };
    const Case cases[] = {
        { "-INF dB", 0.0f },
        { "+3",      VolumeFader::dbToPosition (3.0f) },
        { "-120",    0.0f },
        { "0 dB",    VolumeFader::unityPosition },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (AuxSendFilter::textToLevel (c.text), c.position, 1.0e-6f) << c.text;

    EXPECT_EQ (AuxSendFilter::levelToText (VolumeFader::unityPosition), "+0.00 dB");
    EXPECT_EQ (AuxSendFilter::levelToText (0.0f), "-INF dB");

    auto send = make ("auxsend");
    auto& s = dynamic_cast<AuxSendFilter&> (*send);
    EXPECT_EQ (s.sendLevel->getCurrentValue(), VolumeFader::unityPosition);
    EXPECT_EQ (s.quickParamName.get(), "send level");
}

TEST_F (AuxSendReturnTest, MuteRemembersTheLevelAndUnmuteBringsItBack)
{
    auto send = make ("auxsend");
    auto& s = dynamic_cast<AuxSendFilter&> (*send);

    struct Recorder  : public juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& id) override
        {
            if (id == ModelIds::auxSendSliderPos)
                levels.push_back (VolumeFader::positionToDb (v.getProperty (id)));
        }

        std::vector<float> levels;
    } recorder;

    send->state.addListener (&recorder);
    const float startDb = -4.0f;
    s.sendLevel->setParameter (VolumeFader::dbToPosition (startDb), false);
    recorder.levels.clear();

    s.setMute (true);
    ASSERT_EQ (recorder.levels.size(), 2u);
    EXPECT_NEAR (recorder.levels[0], startDb - 0.01f, 1.0e-3f);
    EXPECT_EQ (recorder.levels[1], -100.0f);

    s.setMute (false);
    ASSERT_EQ (recorder.levels.size(), 4u);
    EXPECT_NEAR (recorder.levels[2], -99.99f, 1.0e-2f);
    EXPECT_NEAR (recorder.levels[3], startDb, 1.0e-3f);

    // A send never muted (and one whose remembered level is below -100 dB) unmutes to 0 dB.
    auto fresh = make ("auxsend");
    auto& f = dynamic_cast<AuxSendFilter&> (*fresh);
    f.sendLevel->setParameter (0.0f, false);
    f.setMute (false);
    EXPECT_NEAR (VolumeFader::positionToDb (f.sendLevel->getCurrentValue()), 0.0f, 1.0e-4f);

    // Muting a silent send changes nothing.
    f.sendLevel->setParameter (0.0f, false);
    recorder.levels.clear();
    fresh->state.addListener (&recorder);
    f.setMute (true);
    EXPECT_TRUE (recorder.levels.empty());
    fresh->state.removeListener (&recorder);

    send->state.removeListener (&recorder);
}
