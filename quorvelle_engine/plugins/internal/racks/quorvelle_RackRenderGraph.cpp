// Building and rendering a rack type's graph.
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackRenderGraph.h>
#include <quorvelle_engine/playback/quorvelle_PlayHead.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <cmath>

namespace quorvelle_engine
{

//==============================================================================
void RackDelayLine::setDelay (int samples)
{
    // Wires that form a loop can ask for a negative delay, which counts as none.
    length = std::max (0, samples);
    position = 0;
    line.allocate ((size_t) std::max (1, length), true);
}

void RackDelayLine::addDelayed (const float* source, float* dest, int numSamples) noexcept
{
    // With length 0 the wrap test below would never match and position would run off the line, so
    // an undelayed signal is added directly.
    if (length == 0)
    {
        juce::FloatVectorOperations::add (dest, source, numSamples);
        return;
    }

    // The line is a ring: each slot gives the sample written length samples ago, then takes the
    // new one. With length 3, the samples 1, 2, 3, 4 come out as 0, 0, 0, 1.
    for (int i = 0; i < numSamples; ++i)
    {
        dest[i] += line[position];
        line[position] = source[i];

        if (++position == length)
            position = 0;
    }
}

//==============================================================================
namespace
{
    int latencyOf (AudioFilter& f, double rate)
    {
        // A plug-in may state its delay in samples or in seconds, and the longer one counts: 64
        // samples against 0.01 s at 44100 Hz gives 441.
        return std::max (f.getLatencySamples(), (int) std::lround (f.getLatencySeconds() * rate));
    }

    using Graph = RackFilterType::RenderGraph;

    Graph::Node* findNode (juce::OwnedArray<Graph::Node>& nodes, ProjectItemID id)
    {
        for (auto* n : nodes)
            if (n->filter != nullptr && n->id == id)
                return n;

        return nullptr;
    }
}

// Works depth first, finishing the sources before the node that needs them. If A has an own
// latency of 100, and B with 50 is fed by A and by a rack input, A gets 100 and B gets 100 + 50 =
// 150, the rack input counting as 0. On a loop, the node met again is unfinished and adds its
// initial 0.
void RackFilterType::RenderGraph::computePathLatency (Node& n)
{
    // `processed` marks a finished node here; `visiting` breaks loops read from files.
    if (n.processed || n.visiting)
        return;

    n.visiting = true;
    int longestInput = 0;

    for (auto& in : n.inputs)
    {
        if (in.source != nullptr)
        {
            computePathLatency (*in.source);
            longestInput = std::max (longestInput, in.source->pathLatency);
        }
    }

    n.pathLatency = n.ownLatency + longestInput;
    n.visiting = false;
    n.processed = true;
}

// Works in passes, since a wire can stand in the tree before the plug-ins it joins: pins, wires
// and plug-in nodes are collected first, then wires are resolved to nodes, and delays and buffers
// are sized from the finished connections.
std::unique_ptr<RackFilterType::RenderGraph> RackFilterType::RenderGraph::build (const juce::ValueTree& rackState,
                                                                                const juce::Array<FilterInfo*>& infos,
                                                                                double sampleRate, int blockSize, bool logProblems)
{
    CRASH_TRACER;
    auto g = std::make_unique<RenderGraph>();
    g->blockSize = blockSize;

    struct Wire { ProjectItemID src, dst; int srcPin, dstPin; };
    juce::Array<Wire> wires;
    int numInputPins = 0, numOutputPins = 0;

    for (const auto& child : rackState)
    {
        if (child.hasType (ModelIds::INPUT))
        {
            ++numInputPins;
        }
        else if (child.hasType (ModelIds::OUTPUT))
        {
            ++numOutputPins;
        }
        else if (child.hasType (ModelIds::FILTERCONNECTION))
        {
            wires.add ({ ProjectItemID::fromProperty (child, ModelIds::src), ProjectItemID::fromProperty (child, ModelIds::dst),
                         (int) child.getProperty (ModelIds::srcPin, 0), (int) child.getProperty (ModelIds::dstPin, 0) });
        }
        else if (child.hasType (ModelIds::FILTERINSTANCE))
        {
            for (auto* info : infos)
            {
                // Trees are compared by identity, not by content, so two equal-looking children
                // are told apart. An entry without a filter makes no node, and its wires are later
                // treated as missing.
                if (info->state != child || info->filter == nullptr)
                    continue;

                auto* n = g->nodes.add (new Node());
                n->filter = info->filter;
                n->id = info->filter->itemID;

                juce::StringArray ins, outs;
                n->filter->getChannelNames (&ins, &outs);
                n->numInputs = ins.size();
                n->numOutputs = outs.size();
                n->ownLatency = latencyOf (*n->filter, sampleRate);
                break;
            }
        }
    }

    Node* passThrough = nullptr;

    // An invalid id at a wire's end stands for the rack itself. The node without a filter for
    // wires from rack input to rack output is made here because the next loop uses passThrough
    // without a null check.
    for (const auto& w : wires)
    {
        if (w.src.isInvalid() && w.dst.isInvalid())
        {
            passThrough = g->nodes.add (new Node());
            passThrough->numInputs = passThrough->numOutputs = std::max (numInputPins, numOutputPins);
            break;
        }
    }

    auto reportMissing = [logProblems] (const Wire& w)
    {
        if (logProblems)
            writeLogLine ("Rack connection " + w.src.toString() + ":" + juce::String (w.srcPin) + " -> "
                          + w.dst.toString() + ":" + juce::String (w.dstPin)
                          + " names a plugin that is not in the rack; it is ignored");
    };

    for (const auto& w : wires)
    {
        // Pin 0 carries MIDI and audio pins count from 1. Negative pins are dropped here because
        // later tests on the pins check only the upper limit in places.
        if (w.srcPin < 0 || w.dstPin < 0)
            continue;

        if (w.src.isInvalid() && w.dst.isInvalid())
        {
            passThrough->inputs.push_back ({ nullptr, w.srcPin, w.srcPin, {} });
            passThrough->outputs.push_back ({ w.srcPin, w.dstPin, {} });
            passThrough->feedsRackOutput = true;
            continue;
        }

        Node* source = w.src.isValid() ? findNode (g->nodes, w.src) : nullptr;

        if (w.src.isValid() && source == nullptr)
        {
            reportMissing (w);
            continue;
        }

        if (w.dst.isInvalid())
        {
            // source is not null here: a wire with both ends at the rack was taken above, and an
            // unknown source has been reported.
            source->outputs.push_back ({ w.srcPin, w.dstPin, {} });
            source->feedsRackOutput = true;
            continue;
        }

        auto* dest = findNode (g->nodes, w.dst);

        if (dest == nullptr)
        {
            reportMissing (w);
            continue;
        }

        if (dest != source)
            dest->inputs.push_back ({ source, w.srcPin, w.dstPin, {} });
    }

    // Latency: every node's output is as late as its latest input plus its own delay;
    // earlier inputs are held back to meet the latest one, and outputs to meet the rack's.
    for (auto* n : g->nodes)
        computePathLatency (*n);

    // Other plug-ins count only through the path latency of those that feed the output, so a slow
    // plug-in leading nowhere does not delay the rack.
    for (auto* n : g->nodes)
        if (n->feedsRackOutput)
            g->latencySamples = std::max (g->latencySamples, n->pathLatency);

    for (auto* n : g->nodes)
    {
        n->processed = false;
        const int inputsMeetAt = n->pathLatency - n->ownLatency;

        if (blockSize <= 0)
            continue;

        // In the example of computePathLatency, B's inputs meet at 150 - 50 = 100: the wire from A
        // gets a delay of 0 and the one from the rack input 100. MIDI wires keep their initial
        // length of 0.
        for (auto& in : n->inputs)
            if (in.srcPin >= 1 && in.dstPin >= 1)
                in.delay.setDelay (inputsMeetAt - (in.source != nullptr ? in.source->pathLatency : 0));

        for (auto& out : n->outputs)
            if (out.srcPin >= 1 && out.dstPin >= 1)
                out.delay.setDelay (g->latencySamples - n->pathLatency);

        n->numChannels = std::max ({ 2, n->numInputs, n->numOutputs });
        n->buffer.setSize (n->numChannels, blockSize);
        n->buffer.clear();
        n->midi.ensureStorageAllocated (256);
    }

    if (blockSize > 0)
    {
        g->inputBuffer.setSize (std::max (1, numInputPins), blockSize);
        g->outputBuffer.setSize (std::max (1, numOutputPins), blockSize);
        g->inputBuffer.clear();
        g->outputBuffer.clear();
        g->midiIn.ensureStorageAllocated (512);
        g->midiOut.ensureStorageAllocated (512);
    }

    return g;
}

int RackFilterType::RenderGraph::computeLatency (const juce::ValueTree& rackState, const juce::Array<FilterInfo*>& infos,
                                                 double sampleRate)
{
    return build (rackState, infos, sampleRate, 0, false)->latencySamples;
}

//==============================================================================
void RackFilterType::RenderGraph::processNode (Node& n, const AudioRenderContext& rc, int numSamples) noexcept
{
    // A source that feeds several nodes is rendered once per block. The flag is set before the
    // inputs are followed, so on a loop the recursion ends at the node met again, whose buffer is
    // read with what it has gathered so far.
    if (n.processed)
        return;

    n.processed = true;

    // A plug-in may have changed the channel count; the storage stays as it was.
    n.buffer.setSize (n.numChannels, blockSize, false, false, true);
    n.buffer.clear (0, numSamples);
    n.midi.clearQuick();

    for (auto it = n.inputs.rbegin(); it != n.inputs.rend(); ++it)
    {
        auto& in = *it;

        if (in.source != nullptr)
        {
            auto& s = *in.source;
            processNode (s, rc, numSamples);

            if (in.dstPin == 0)
                n.midi.addArray (s.midi);
            else if (in.srcPin >= 1 && in.srcPin <= s.buffer.getNumChannels() && in.dstPin <= n.buffer.getNumChannels())
                in.delay.addDelayed (s.buffer.getReadPointer (in.srcPin - 1), n.buffer.getWritePointer (in.dstPin - 1), numSamples);
        }
        else if (in.srcPin == 0)
        {
            n.midi.addArray (midiIn);
        }
        else if (in.dstPin >= 1 && in.srcPin <= inputBuffer.getNumChannels() && in.dstPin <= n.buffer.getNumChannels())
        {
            in.delay.addDelayed (inputBuffer.getReadPointer (in.srcPin - 1), n.buffer.getWritePointer (in.dstPin - 1), numSamples);
        }
    }

    auto* f = n.filter.get();

    // Returning here leaves the summed inputs in the buffer, so a bypassed plug-in passes its
    // input channels straight on. The node without a filter does its work in just this way.
    if (f == nullptr || ! f->isEnabledForPlayback() || f->getInitialiseCount() == 0 || f->hasFailedWhileProcessing())
        return;

    AudioRenderContext inner { rc.playHead, rc.streamTime, &n.buffer, 0, numSamples, &n.midi,
                               0.0, AudioRenderContext::contiguous, rc.renderingOffline };

    // A plug-in that throws is bypassed from now on; the rest of the rack plays on.
    try
    {
        f->applyToBufferWithAutomation (inner);
    }
    catch (...)
    {
        // This method is noexcept, so an exception let through would end the program. The mark is
        // what the test above sees in later blocks.
        f->markProcessingFailed();
    }
}

void RackFilterType::RenderGraph::renderOutputs (const AudioRenderContext& rc, int numSamples) noexcept
{
    // Must come before the first processNode call, which skips nodes still marked from the
    // previous block.
    for (auto* n : nodes)
        n->processed = false;

    // Rendering is pulled from the outputs, so a plug-in with no path to a rack output is not run.
    // Results are added to the output buffer, which the caller must have cleared.
    for (int i = nodes.size(); --i >= 0;)
    {
        auto& n = *nodes.getUnchecked (i);

        if (! n.feedsRackOutput)
            continue;

        for (auto it = n.outputs.rbegin(); it != n.outputs.rend(); ++it)
        {
            auto& out = *it;
            processNode (n, rc, numSamples);

            if (out.dstPin == 0)
                midiOut.addArray (n.midi);
            else if (out.srcPin >= 1 && out.srcPin <= n.buffer.getNumChannels() && out.dstPin <= outputBuffer.getNumChannels())
                out.delay.addDelayed (n.buffer.getReadPointer (out.srcPin - 1), outputBuffer.getWritePointer (out.dstPin - 1), numSamples);
        }
    }
}

void RackFilterType::RenderGraph::takeInputs (RackFilter& r, juce::AudioBuffer<float>& b, int start, int num,
                                              const RackFilter::Gains& from, const RackFilter::Gains& to, bool shared) noexcept
{
    if (b.hasBeenCleared() || b.getNumChannels() == 0)
        return;

    const int left = r.leftTo.get(), right = r.rightTo.get();

    // Routes count rack pins from 1, and a value outside the rack's pins leaves that side
    // unconnected. The signal is added, which lets several instances of a shared rack sum their
    // inputs.
    if (left >= 1 && left <= inputBuffer.getNumChannels())
        inputBuffer.addFromWithRamp (left - 1, 0, b.getReadPointer (0, start), num, from.inLeft, to.inLeft);

    if (right >= 1 && right <= inputBuffer.getNumChannels())
    {
        // A mono block feeds both routes of a lone instance, only the left one of a shared rack.
        if (b.getNumChannels() >= 2)
            inputBuffer.addFromWithRamp (right - 1, 0, b.getReadPointer (1, start), num, from.inRight, to.inRight);
        else if (! shared)
            inputBuffer.addFromWithRamp (right - 1, 0, b.getReadPointer (0, start), num, from.inRight, to.inRight);
    }
}

void RackFilterType::RenderGraph::mixOutputs (RackFilter& r, juce::AudioBuffer<float>& b, int start, int num,
                                              const RackFilter::Gains& from, const RackFilter::Gains& to) noexcept
{
    const int numChannels = b.getNumChannels();

    if (numChannels == 0)
        return;

    // The dry signal is held back by the instance's latency so that it meets the rack's output.
    if (r.latencySamples >= 1 && r.dryDelay.getNumChannels() >= 2 && r.dryDelay.getNumSamples() == r.latencySamples)
    {
        const int length = r.dryDelay.getNumSamples();
        auto* d0 = r.dryDelay.getWritePointer (0);
        auto* d1 = r.dryDelay.getWritePointer (1);
        auto* c0 = b.getWritePointer (0, start);
        auto* c1 = numChannels >= 2 ? b.getWritePointer (1, start) : nullptr;
        int pos = r.dryDelayPosition;

        // The swap puts the sample from length samples ago into the block and stores the current
        // one in its slot. It runs before the dry level is applied, so the line holds the unscaled
        // signal and stays filled even while dry is 0.
        for (int i = 0; i < num; ++i)
        {
            std::swap (c0[i], d0[pos]);

            if (c1 != nullptr)
                std::swap (c1[i], d1[pos]);

            if (++pos >= length)
                pos = 0;
        }

        r.dryDelayPosition = pos;
    }

    const float dry = r.dryParam->getCurrentValue();

    if (dry == 0.0f)
        b.clear (start, num);
    else if (dry != 1.0f)
        b.applyGain (start, num, dry);

    const int left = r.leftFrom.get(), right = r.rightFrom.get();

    if (left >= 1 && left <= outputBuffer.getNumChannels())
        b.addFromWithRamp (0, start, outputBuffer.getReadPointer (left - 1), num, from.outLeft, to.outLeft);

    if (right >= 1 && numChannels >= 2 && right <= outputBuffer.getNumChannels())
        b.addFromWithRamp (1, start, outputBuffer.getReadPointer (right - 1), num, from.outRight, to.outRight);
}

// The instance's input is taken before mixOutputs writes to the same buffer, in each of three
// cases: a lone instance renders its own input at once, the rendering instance of a shared rack
// plays the gathered input and starts a new collection, and the others add to that collection and
// read the finished output.
void RackFilterType::RenderGraph::processPiece (RackFilter& r, const AudioRenderContext& rc, int start, int num,
                                                const RackFilter::Gains& from, const RackFilter::Gains& to,
                                                bool renderNow, bool shared) noexcept
{
    auto* b = rc.audioBuffer;
    auto* midi = rc.midiBuffer;

    if (renderNow && ! shared)
    {
        midiIn.clearQuick();
        midiOut.clearQuick();

        if (b != nullptr)
        {
            inputBuffer.clear();
            outputBuffer.clear();
            takeInputs (r, *b, start, num, from, to, false);
        }

        if (midi != nullptr)
            midiIn.addArray (*midi);

        renderOutputs (rc, num);

        if (b != nullptr)
            mixOutputs (r, *b, start, num, from, to);
    }
    else if (renderNow)
    {
        // Shared: the graph plays what every instance gave it in the previous block.
        outputBuffer.clear();
        midiOut.clearQuick();
        renderOutputs (rc, num);

        if (b != nullptr)
        {
            // Clearing waits until the graph has rendered, since the buffer held the previous
            // block's sum. With three instances sharing the rack, block 2 plays what all three
            // gave in block 1 while they fill the input for block 3.
            inputBuffer.clear();
            takeInputs (r, *b, start, num, from, to, true);
            mixOutputs (r, *b, start, num, from, to);
        }

        midiIn.clearQuick();

        if (midi != nullptr)
            midiIn.addArray (*midi);
    }
    else
    {
        if (b != nullptr)
        {
            takeInputs (r, *b, start, num, from, to, true);
            mixOutputs (r, *b, start, num, from, to);
        }

        if (midi != nullptr)
            midiIn.addArray (*midi);
    }

    if (midi != nullptr)
    {
        // The incoming messages are in midiIn by now, so the list can be replaced. midiOut is
        // copied and kept, because each instance of a shared rack gets the whole of it.
        midi->clearQuick();
        midi->addArray (midiOut);
    }
}

void RackFilterType::RenderGraph::processBlock (RackFilter& r, const AudioRenderContext& rc, const RackFilter::Gains& gains,
                                                bool renderNow, bool shared) noexcept
{
    const int total = rc.numSamples;

    // A graph built for its latency alone has block size 0 and no buffers to render into.
    if (total <= 0 || blockSize <= 0)
        return;

    if (total <= blockSize)
    {
        processPiece (r, rc, rc.startSample, total, r.previousGains, gains, renderNow, shared);
        return;
    }

    // A block longer than the prepared size is done in pieces, the level ramps spread
    // over the whole block; its MIDI goes with the first piece.
    auto at = [&] (int offset)
    {
        // For a gain going from 0 to 1 over 1200 samples with a block size of 512, the pieces are
        // 512, 512 and 176 long and the gain passes 0, 0.427, 0.853 and 1. Each piece ends on the
        // gain at which the next begins, so the level has no step.
        const float t = (float) offset / (float) total;
        const auto& p = r.previousGains;
        return RackFilter::Gains { p.inLeft + t * (gains.inLeft - p.inLeft), p.inRight + t * (gains.inRight - p.inRight),
                                   p.outLeft + t * (gains.outLeft - p.outLeft), p.outRight + t * (gains.outRight - p.outRight) };
    };

    for (int offset = 0; offset < total; offset += blockSize)
    {
        const int num = std::min (blockSize, total - offset);
        auto piece = rc;
        // After the first piece the list holds the rack's MIDI output, which must not go back in
        // as input.
        piece.midiBuffer = offset == 0 ? rc.midiBuffer : nullptr;
        // A lone instance must render each piece: without this, a false renderNow would lead to
        // the branch that gathers input but does not render.
        processPiece (r, piece, rc.startSample + offset, num, at (offset), at (offset + num),
                      renderNow || ! shared, shared);
    }
}

} // namespace quorvelle_engine
