#pragma once

// Small plug-in classes for the plug-in tests, registered as built-in types under names
// no engine type uses.

#include "quorvelle_TestSupport.h"
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/plugins/quorvelle_FilterAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_LeafAudioNode.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace quorvelle_test
{
using namespace quorvelle_engine;

/** Multiplies its input by "gain", counts the calls the base makes and remembers the
    blocks it was given.
*/
class TestGainFilter  : public AudioFilter
{
public:
    explicit TestGainFilter (const AudioFilterCreationInfo& info) : AudioFilter (info)
    {
        gainParam = addParam ("gain", "Gain", [] (float v) { return juce::String (v); },
                              [] (const juce::String& s) { return s.getFloatValue(); }, 0.0f, 4.0f);
        gainParam->setParameter (1.0f, false);
    }

    static const char* getTypeName()                        { return "testGain"; }

    juce::String getSelectableDescription() override        { return getName(); }
    juce::String getName() override                         { return name; }
    juce::String getPluginType() override                   { return getTypeName(); }
    bool needsWholeBlocks() override                        { return wholeBlocks; }
    bool canBeDisabled() override                           { return disableable; }
    bool canBeAddedToRack() override                        { return rackable; }

    void getChannelNames (juce::StringArray* ins, juce::StringArray* outs) override
    {
        if (inputNames.isEmpty() && outputNames.isEmpty())
            return AudioFilter::getChannelNames (ins, outs);

        if (ins != nullptr)   ins->addArray (inputNames);
        if (outs != nullptr)  outs->addArray (outputNames);
    }

    void initialiseFilter (const AudioNodePrepareInfo&) override    { ++numInitialise; }
    void reinitialiseFilter (const AudioNodePrepareInfo&) override  { ++numReinitialise; }
    void deinitialiseFilter() override                              { ++numDeinitialise; }
    void resetFilter() override                                     { ++numReset; }
    void processingChanged() override                               { ++numProcessingChanged; }

    void changed() override
    {
        ++numChanged;
        AudioFilter::changed();
    }

    void applyToBuffer (const AudioRenderContext& rc) override
    {
        ++numApplied;

        if (onBlock)
            onBlock();

        if (recordCalls)
        {
            blockSizes.add (rc.numSamples);
            blockStarts.add (rc.startSample);

            if (rc.midiBuffer != nullptr)
                for (const auto& m : *rc.midiBuffer)
                    midiSeen.add ({ rc.startSample, m.getTimeStamp() });
        }

        if (captured.getNumChannels() > 0 && rc.audioBuffer != nullptr)
        {
            const int n = std::min (rc.numSamples, captured.getNumSamples());

            for (int c = 0; c < std::min (captured.getNumChannels(), rc.audioBuffer->getNumChannels()); ++c)
                captured.copyFrom (c, 0, *rc.audioBuffer, c, rc.startSample, n);
        }

        if (rc.audioBuffer != nullptr)
            rc.audioBuffer->applyGain (rc.startSample, rc.numSamples, gainParam->getCurrentValue());
    }

    juce::String name { "Test Gain" };

    /** Called at the start of each block, on the thread that renders it, before the
        plug-ins after this one in the list get the block.
    */
    std::function<void()> onBlock;

    AutomatableParameter* gainParam = nullptr;
    bool wholeBlocks = false, disableable = true, rackable = true, recordCalls = true;
    juce::StringArray inputNames, outputNames;
    juce::AudioBuffer<float> captured;
    int numInitialise = 0, numReinitialise = 0, numDeinitialise = 0, numReset = 0,
        numProcessingChanged = 0, numChanged = 0, numApplied = 0;
    juce::Array<int> blockSizes, blockStarts;
    juce::Array<std::pair<int, double>> midiSeen;   // (sub-block start sample, time stamp)
};

/** A plug-in that leaves its buffers alone, for tests that need only its parameters or
    its channels; a subclass gives its type and the name it shows.
*/
class SilentTestFilter  : public AudioFilter
{
public:
    SilentTestFilter (const AudioFilterCreationInfo& info, const juce::String& name)
        : AudioFilter (info), shownName (name) {}

    juce::String getName() override                                 { return shownName; }
    juce::String getSelectableDescription() override                { return shownName; }
    bool needsWholeBlocks() override                                { return false; }
    void initialiseFilter (const AudioNodePrepareInfo&) override    {}
    void deinitialiseFilter() override                              {}
    void applyToBuffer (const AudioRenderContext&) override         {}

private:
    const juce::String shownName;
};

/** Delays its input by a fixed number of samples and reports that latency. */
class LatencyTestFilter  : public AudioFilter
{
public:
    explicit LatencyTestFilter (const AudioFilterCreationInfo& info) : AudioFilter (info) {}

    static const char* getTypeName()                        { return "testLatency"; }
    static constexpr int latency = 100;

    juce::String getSelectableDescription() override        { return getName(); }
    juce::String getName() override                         { return "Latency Test"; }
    juce::String getPluginType() override                   { return getTypeName(); }
    bool needsWholeBlocks() override                        { return false; }
    int getLatencySamples() override                        { return latency; }
    double getLatencySeconds() override                     { return latency / sampleRate; }

    void initialiseFilter (const AudioNodePrepareInfo&) override
    {
        delayLine.setSize (2, latency);
        delayLine.clear();
        position = 0;
    }

    void deinitialiseFilter() override {}

    void applyToBuffer (const AudioRenderContext& rc) override
    {
        if (rc.audioBuffer == nullptr)
            return;

        for (int i = 0; i < rc.numSamples; ++i)
        {
            for (int c = 0; c < std::min (2, rc.audioBuffer->getNumChannels()); ++c)
            {
                auto* d = rc.audioBuffer->getWritePointer (c, rc.startSample);
                auto* line = delayLine.getWritePointer (c);
                const float delayed = line[position];
                line[position] = d[i];
                d[i] = delayed;
            }

            position = (position + 1) % latency;
        }
    }

    juce::AudioBuffer<float> delayLine;
    int position = 0;
};

/** Throws from applyToBuffer while `shouldThrow` is set, after scribbling on the block. */
class ThrowingTestFilter  : public AudioFilter
{
public:
    explicit ThrowingTestFilter (const AudioFilterCreationInfo& info) : AudioFilter (info) {}

    static const char* getTypeName()                        { return "testThrowing"; }

    juce::String getSelectableDescription() override        { return getName(); }
    juce::String getName() override                         { return "Thrower"; }
    juce::String getPluginType() override                   { return getTypeName(); }
    bool needsWholeBlocks() override                        { return false; }
    void initialiseFilter (const AudioNodePrepareInfo&) override    {}
    void deinitialiseFilter() override                              {}

    /** Says it never throws while `claimsNeverToThrow` is set. */
    bool neverThrowsWhileProcessing() override              { return claimsNeverToThrow; }

    void applyToBuffer (const AudioRenderContext& rc) override
    {
        ++numCalls;

        if (rc.audioBuffer != nullptr)
            rc.audioBuffer->applyGain (rc.startSample, rc.numSamples, 0.5f);

        if (shouldThrow)
        {
            if (rc.audioBuffer != nullptr)
                rc.audioBuffer->clear (rc.startSample, rc.numSamples / 2);

            throw std::runtime_error ("plug-in failure");
        }
    }

    std::atomic<bool> shouldThrow { true }, claimsNeverToThrow { false };
    std::atomic<int> numCalls { 0 };
};

//==============================================================================
/** A leaf whose samples are a function of the stream sample position and the channel,
    so that shifted renders can be compared.
*/
class PositionSourceNode  : public LeafAudioNode
{
public:
    explicit PositionSourceNode (int channels = 2, float channelScale = 1.0f)
        : numChannels (channels), scale (channelScale) {}

    static float valueAt (int channel, juce::int64 pos)
    {
        return (float) (((pos * 37 + channel * 11) % 1000) - 500) / 1000.0f;
    }

    void getAudioNodeProperties (AudioNodeProperties& p) override
    {
        p.hasAudio = true;
        p.numberOfChannels = numChannels;
    }

    void prepareAudioNodeToPlay (const AudioNodePrepareInfo& info) override
    {
        sampleRate = info.sampleRate;
        preparedStartTime = info.startTime;
        ++numPrepares;
    }

    bool pruneInputs (bool, bool) override                  { return true; }

    void renderAdding (const AudioRenderContext& rc) override
    {
        lastStreamStart = rc.streamTime.getStart();
        const auto first = (juce::int64) std::llround (rc.streamTime.getStart() * sampleRate);

        if (rc.audioBuffer != nullptr)
            for (int c = 0; c < std::min (numChannels, rc.audioBuffer->getNumChannels()); ++c)
            {
                auto* d = rc.audioBuffer->getWritePointer (c, rc.startSample);

                for (int i = 0; i < rc.numSamples; ++i)
                    d[i] += scale * valueAt (c, first + i);
            }
    }

    int numChannels;
    float scale;
    double sampleRate = 44100.0, preparedStartTime = -1.0, lastStreamStart = -1.0;
    int numPrepares = 0;
};

/** Renders a root block by block at speed 1 from stream time 0. */
struct FilterBlockRenderer
{
    FilterBlockRenderer (int channels, int blockSize, double rate)
        : buffer (channels, blockSize), sampleRate (rate)
    {
        midi.ensureStorageAllocated (256);
        playHead.play (0.0, 172800.0, false);
    }

    void prepare (juce::Array<AudioNode*> rootNodes, double startTime = 0.0)
    {
        roots = rootNodes;
        AudioNodePrepareInfo info;
        info.startTime = startTime;
        info.sampleRate = sampleRate;
        info.blockSizeSamples = buffer.getNumSamples();
        info.rootNodes = &roots;
        info.playHead = &playHead;

        for (auto* r : roots)
        {
            AudioNodeProperties p;
            r->getAudioNodeProperties (p);
        }

        for (auto* r : roots)
            r->prepareAudioNodeToPlay (info);
    }

    AudioRenderContext makeContext (int numSamples, int continuity = AudioRenderContext::contiguous, bool offline = false)
    {
        const double start = samplesDone / sampleRate;
        const double end = (samplesDone + numSamples) / sampleRate;
        playHead.setCurrentStreamTime (start);
        return AudioRenderContext { playHead, { start, end }, &buffer, 0, numSamples, &midi, 0.0, continuity, offline };
    }

    /** Renders the next block of the first root over the buffer (the other roots are
        prepared for the block too, as the graph does).
    */
    void renderBlock (int numSamples = -1, int continuity = AudioRenderContext::contiguous, bool offline = false)
    {
        if (numSamples < 0)
            numSamples = buffer.getNumSamples();

        auto rc = makeContext (numSamples, continuity, offline);

        for (auto* r : roots)
            r->prepareForNextBlock (rc);

        roots.getFirst()->renderOver (rc);
        samplesDone += numSamples;
    }

    PlayHead playHead;
    juce::AudioBuffer<float> buffer;
    MidiMessageArray midi;
    juce::Array<AudioNode*> roots;
    double sampleRate;
    juce::int64 samplesDone = 0;
};

} // namespace quorvelle_test

namespace quorvelle_test
{
    using WireVector = std::vector<std::pair<int, int>>;

    /** The plug-in's wires in list order. */
    inline WireVector wiresOf (const AudioFilter& f)
    {
        WireVector result;

        for (const auto& w : f.getSidechainWires())
            result.push_back (w);

        return result;
    }

    /** Inserts a new plug-in of a test type into a list and returns it. */
    template <typename FilterType>
    FilterType* insertTestFilter (AudioFilterList& list, int index = -1)
    {
        auto f = list.insertFilter (AudioFilterList::createDefaultFilterState (FilterType::getTypeName()), index);
        return dynamic_cast<FilterType*> (f.get());
    }

    /** Holds the render of a track at a block, on the thread that renders the track, until
        the test releases it: a test that stops a render there stops it at that point
        however fast the machine renders. The holding is done by a test gain plug-in of
        unity gain put at the end of the track's list (before the graph to hold is built);
        the plug-in is taken away with the gate. The gate is released when it goes, so a
        render it holds ends.
    */
    class RenderGate
    {
    public:
        /** Holds the call of the plug-in that comes after the given number of calls. */
        explicit RenderGate (AudioTrack& track, int callsBefore = 0)
        {
            filter = insertTestFilter<TestGainFilter> (*track.getFilterList());

            if (filter == nullptr)
            {
                ADD_FAILURE() << "no test plug-in for the render gate";
                return;
            }

            filter->recordCalls = false;
            filter->onBlock = [state = state, callsBefore, calls = 0] () mutable
            {
                if (calls++ != callsBefore)
                    return;

                state->held.signal();
                state->released.wait (-1);
            };
        }

        ~RenderGate()
        {
            release();

            if (filter != nullptr)
                filter->removeFilter();
        }

        /** Waits until the render reaches the held block; false when it did not within the time. */
        bool waitUntilHeld (int timeoutMilliseconds = 60000)  { return state->held.wait (timeoutMilliseconds); }

        /** True once the render has reached the held block (it may since have been released). */
        bool hasHeld() const                                  { return state->held.wait (0); }

        /** Lets the held block, and every later one, go on. */
        void release()                                        { state->released.signal(); }

    private:
        // Shared with the plug-in's callback, which may outlive the gate in a graph.
        struct State
        {
            juce::WaitableEvent held { true }, released { true };
        };

        std::shared_ptr<State> state = std::make_shared<State>();
        juce::ReferenceCountedObjectPtr<TestGainFilter> filter;

        JUCE_DECLARE_NON_COPYABLE (RenderGate)
    };

    /** An edit for plug-in tests, with the selection update timer running and `track`, the
        edit's first audio track. Unless a subclass clears removeStandardFilters before
        SetUp, every track's and the master's plug-ins are removed, so that only the
        plug-ins a test adds play (new tracks come with the standard ones).
    */
    class FirstTrackEditTest  : public EditTest
    {
    protected:
        void SetUp() override
        {
            EditTest::SetUp();
            SelectableUpdateTimer::createInstance();
            track = edit->getTracksOfType<AudioTrack>().getFirst();
            ASSERT_NE (track, nullptr);

            if (! removeStandardFilters)
                return;

            for (auto* t : edit->getAllTracks (true))
                if (auto* l = t->getFilterList())
                    l->removeAllFilters();

            edit->getMasterFilterList()->removeAllFilters();
        }

        bool removeStandardFilters = true;
        AudioTrack* track = nullptr;
    };
}
