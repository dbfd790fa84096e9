#pragma once

#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioNode.h>

#include <cmath>

namespace quorvelle_test
{

/** An empty edit with one audio track and helpers to put MIDI clips on it. */
class MidiClipTest  : public EditTest
{
public:
    /** A CLIP tree of type "midi"; further children and properties may be added before
        it is placed.
    */
    static juce::ValueTree midiClipTree (double start, double length, double offset = 0.0)
    {
        juce::ValueTree v (ModelIds::CLIP);
        v.setProperty (ModelIds::type, "midi", nullptr);
        v.setProperty (ModelIds::start, start, nullptr);
        v.setProperty (ModelIds::length, length, nullptr);
        v.setProperty (ModelIds::offset, offset, nullptr);
        return v;
    }

protected:
    void SetUp() override
    {
        EditTest::SetUp();
        track = edit->getTracksOfType<quorvelle_engine::AudioTrack>().getFirst();
        ASSERT_NE (track, nullptr);
    }

    /** Places the tree on the track (the track's clip list builds the clip). */
    quorvelle_engine::MidiClip* addClip (const juce::ValueTree& v)
    {
        track->state.appendChild (v, nullptr);

        for (auto* c : track->getClips())
            if (c->state == v)
                return dynamic_cast<quorvelle_engine::MidiClip*> (c);

        return nullptr;
    }

    quorvelle_engine::MidiClip* addClip (double start, double length, double offset = 0.0)
    {
        return addClip (midiClipTree (start, length, offset));
    }

    quorvelle_engine::TempoSequence& tempo()    { return edit->getTempoSequence(); }

    /** Replaces the tempo map by instant changes: pairs of (start beat, bpm). */
    void setTempos (std::initializer_list<std::pair<int, double>> points)
    {
        auto ts = tempo().getState();

        for (int i = ts.getNumChildren(); --i >= 0;)
            if (ts.getChild (i).hasType (ModelIds::TEMPO))
                ts.removeChild (i, nullptr);

        int index = 0;

        for (auto& p : points)
            ts.addChild (quorvelle_engine::TempoSequence::createTempoTree (p.first, p.second, 1.0f), index++, nullptr);

        tempo().flushPendingUpdates();
        tempo().rebuildSections();
    }

    quorvelle_engine::AudioTrack* track = nullptr;
};

/** The messages of a sequence, in order. */
inline juce::Array<juce::MidiMessage> messagesOf (const juce::MidiMessageSequence& s)
{
    juce::Array<juce::MidiMessage> result;

    for (auto* e : s)
        result.add (e->message);

    return result;
}

/** A message the node sent, at its sample position in the edit. */
struct SentMidi
{
    juce::MidiMessage message;
    juce::int64 sample;
};

/** Renders the node from edit time 0 in blocks, as a device callback would. */
inline juce::Array<SentMidi> renderMidiNode (quorvelle_engine::AudioNode& node, double seconds, double startTime = 0.0,
                                            double sampleRate = 44100.0, int blockSize = 512)
{
    using namespace quorvelle_engine;
    PlayHead ph;
    ph.speed = 1.0;
    ph.streamSyncTime = 0.0;
    ph.sourceSyncTime = startTime;

    AudioNodePrepareInfo info;
    info.startTime = startTime;
    info.sampleRate = sampleRate;
    info.blockSizeSamples = blockSize;
    info.playHead = &ph;
    node.prepareAudioNodeToPlay (info);

    MidiMessageArray midi;
    midi.ensureStorageAllocated (256);
    juce::Array<SentMidi> sent;
    const auto firstSample = (juce::int64) std::llround (startTime * sampleRate);

    for (juce::int64 pos = 0; pos < (juce::int64) (seconds * sampleRate); pos += blockSize)
    {
        midi.clearQuick();
        const juce::Range<double> stream (pos / sampleRate, (pos + blockSize) / sampleRate);
        AudioRenderContext rc { ph, stream, nullptr, 0, blockSize, &midi, 0.0,
                                pos == 0 ? AudioRenderContext::playheadJumped : AudioRenderContext::contiguous, false };
        node.renderOver (rc);

        for (auto& m : midi)
            sent.add ({ m, firstSample + pos + (juce::int64) std::llround (m.getTimeStamp() * sampleRate) });
    }

    return sent;
}

} // namespace quorvelle_test
