// Helpers of the rack tests: an edit with rack types, plug-ins made by type, rack
// instances prepared and played block by block, and test signals.
#pragma once

#include <tests/engine/quorvelle_PluginTestFilters.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/playback/quorvelle_PlayHead.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_test
{

/** A fresh edit whose rack types and plug-ins the test builds, and rack instances that
    it plays directly, as a plug-in node would.
*/
class RackTest  : public EditTest
{
public:
    void TearDown() override
    {
        for (auto& f : prepared)
            if (f->getInitialiseCount() > 0)
                f->baseClassDeinitialise();

        prepared.clear();
        EditTest::TearDown();
    }

    RackFilterTypeList& racks()                             { return *getRackList (*edit); }

    RackFilterType::Ptr newRack()
    {
        auto r = racks().addNewRackType();
        EXPECT_NE (r, nullptr);
        return r;
    }

    /** A new plug-in of a type, made by the edit's cache. */
    AudioFilter::Ptr make (const juce::String& type)
    {
        auto f = edit->getFilterCache()->createNewFilter (type, {});
        EXPECT_NE (f, nullptr) << type;
        return f;
    }

    /** A test gain plug-in with its gain set. */
    AudioFilter::Ptr makeGain (float gain)
    {
        auto f = make (TestGainFilter::getTypeName());
        dynamic_cast<TestGainFilter&> (*f).gainParam->setParameter (gain, false);
        return f;
    }

    /** A rack instance over a rack type (not placed in any list). */
    RackFilter& makeInstance (RackFilterType& type)
    {
        auto f = edit->getFilterCache()->getOrCreateFilterForState (RackFilter::create (type));
        holders.add (f);
        auto* r = dynamic_cast<RackFilter*> (f.get());
        EXPECT_NE (r, nullptr);
        return *r;
    }

    void prepare (AudioFilter& f, int block = 512, double rate = 44100.0)
    {
        AudioNodePrepareInfo info;
        info.sampleRate = rate;
        info.blockSizeSamples = block;
        f.baseClassInitialise (info);
        prepared.add (&f);
        blockSize = block;
        sampleRate = rate;
    }

    /** One block of a plug-in over a part of the buffer; a rack is marked for the block
        first, as the audio callback does.
    */
    void playBlock (AudioFilter& f, juce::AudioBuffer<float>& b, int start, int num, MidiMessageArray* midi = nullptr,
                    bool markRack = true)
    {
        if (auto* r = dynamic_cast<RackFilter*> (&f); r != nullptr && markRack && r->getRackType() != nullptr)
        {
            if (auto* list = getRackList (r->edit))
                list->markAllRenderPending();
            else
                r->getRackType()->setRenderPending();
        }

        AudioRenderContext rc { playHead, { streamTime, streamTime + num / sampleRate }, &b, start, num, midi };
        f.applyToBuffer (rc);
    }

    /** The whole buffer in blocks of the prepared size (the last may be shorter). */
    void playInBlocks (AudioFilter& f, juce::AudioBuffer<float>& b)
    {
        for (int start = 0; start < b.getNumSamples(); start += blockSize)
            playBlock (f, b, start, std::min (blockSize, b.getNumSamples() - start));
    }

    /** Reproducible noise, different on each channel. */
    static juce::AudioBuffer<float> noise (int channels, int samples, int seed)
    {
        juce::AudioBuffer<float> b (channels, samples);
        juce::Random r (seed);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                b.setSample (c, i, r.nextFloat() * 2.0f - 1.0f);

        return b;
    }

    /** The largest difference between two buffers over their common part. */
    static float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float worst = 0.0f;

        for (int c = 0; c < std::min (a.getNumChannels(), b.getNumChannels()); ++c)
            for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
                worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));

        return worst;
    }

    PlayHead playHead;
    double streamTime = 0.0, sampleRate = 44100.0;
    int blockSize = 512;
    juce::Array<AudioFilter*> prepared;
    juce::ReferenceCountedArray<AudioFilter> holders;
};

} // namespace quorvelle_test
