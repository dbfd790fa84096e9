// MIDI through an external plug-in: what it is sent, where in the block, and the notes
// it is told to release when the play head jumps. The plug-in is x42's MIDI pass-through
// (x42-plugins), so what comes out is what the wrapper sent in.

#include "quorvelle_ExternalPluginTestHelpers.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/playback/quorvelle_PlayHead.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // A pass-through plug-in is put on the first track and fed single blocks of MIDI through the
    // same call that playback uses. Because the block's message array is passed by address and
    // holds the output afterwards, what the wrapper sent in can be read straight from it. The
    // fixture's play head and stream time carry over between blocks, so a note started in one
    // block is still sounding when the next brings a jump.
    constexpr double midiRate = 44100.0;
    constexpr int midiBlockSize = 256;
    constexpr const char* passThroughURI = "http://gareus.org/oss/lv2/midifilter#passthru";

    class ExternalPluginMidiTest  : public EditTest
    {
    protected:
        void SetUp() override
        {
            EditTest::SetUp();
            auto description = scanIntoKnownList ("LV2", passThroughURI);
            // A failed assertion here ends the set-up early. The test body is then skipped but
            // TearDown still runs, which is why that checks the filter for null.
            ASSERT_EQ (description.fileOrIdentifier, passThroughURI) << "is x42-plugins installed (scripts/setup.sh)?";

            auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
            filter = track->getFilterList()->insertFilter (VSTPlugin::create (description), -1);
            plugin = dynamic_cast<VSTPlugin*> (filter.get());
            ASSERT_NE (plugin, nullptr);
            ASSERT_NE (plugin->getAudioPluginInstance(), nullptr) << plugin->getLoadError();
            ASSERT_TRUE (plugin->takesMidiInput());

            AudioNodePrepareInfo info;
            info.sampleRate = midiRate;
            info.blockSizeSamples = midiBlockSize;
            info.playHead = &playHead;
            filter->baseClassInitialise (info);
        }

        void TearDown() override
        {
            if (filter != nullptr)
                filter->baseClassDeinitialise();

            // The fixture's reference is dropped before the base class takes the edit down, so the
            // filter does not outlive it.
            filter = nullptr;
            EditTest::TearDown();
        }

        /** Runs one block with these messages and returns what the plug-in sent out. */
        MidiMessageArray runBlock (const MidiMessageArray& in, double midiTimeOffset = 0.0)
        {
            MidiMessageArray midi (in);
            juce::AudioBuffer<float> audio (2, midiBlockSize);
            audio.clear();
            AudioRenderContext rc { playHead, { streamTime, streamTime + midiBlockSize / midiRate }, &audio, 0, midiBlockSize, &midi, midiTimeOffset };
            filter->applyToBuffer (rc);
            streamTime += midiBlockSize / midiRate;
            return midi;
        }

        // A note-on of 0x91, 60, 100 reads as "91 3c 64".
        static juce::String describe (const MidiMessageArray& a)
        {
            juce::StringArray lines;

            for (auto& m : a)
                lines.add (juce::String::toHexString (m.getRawData(), m.getRawDataSize()));

            return lines.joinIntoString (", ");
        }

        PlayHead playHead;
        double streamTime = 0.0;
        AudioFilter::Ptr filter;
        VSTPlugin* plugin = nullptr;
    };
}

TEST_F (ExternalPluginMidiTest, AJumpReleasesWhatWasPlayingAndIsNotPassedOn)
{
    struct Case { const char* what; bool playing; juce::StringArray expected; };
    // Status b1 is a controller on channel 2: 7b is all notes off, 42 the sostenuto pedal and 40
    // the sustain pedal. 81 3c 00 is the note-off for note 60. The all-notes-off is expected only
    // when the play head is stopped.
    const Case cases[] = {
        { "stopped", false, { "b1 7b 00", "b1 42 00", "b1 40 00", "81 3c 00" } },
        { "playing", true,  { "b1 42 00", "b1 40 00", "81 3c 00" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.playing)
            playHead.play (0.0, 100.0, false);
        else
            playHead.stop();

        MidiMessageArray noteOn;
        noteOn.add (juce::MidiMessage (0x91, 60, 100, 0.0));
        auto first = runBlock (noteOn);
        // The note has to get through first, or the jump would have nothing to release.
        ASSERT_EQ (first.size(), 1) << describe (first);

        MidiMessageArray jump;
        // This one-byte message marks the jump. It is missing from the expected lists, so the
        // wrapper must act on it and keep it from the plug-in.
        jump.add (juce::MidiMessage (0xfd, 0.0));
        auto released = runBlock (jump);

        juce::StringArray got;

        for (auto& m : released)
            got.add (juce::String::toHexString (m.getRawData(), m.getRawDataSize()));

        EXPECT_EQ (got, c.expected) << describe (released);

        // Nothing is left sounding: a second jump releases nothing.
        EXPECT_EQ (runBlock (jump).size(), 0);
    }
}

TEST_F (ExternalPluginMidiTest, MessagesOutsideTheBlockArePlacedAtItsEdges)
{
    MidiMessageArray in;
    in.add (juce::MidiMessage (0x90, 64, 90, -0.5));                       // before the block
    in.add (juce::MidiMessage (0x90, 65, 90, 100.0 / midiRate));                // at sample 100
    in.add (juce::MidiMessage (0x90, 66, 90, 10.0));                        // long after it

    // Times go in relative to the block and come out with the 2.0 s offset added: sample 100
    // enters at about 0.00227 and leaves at about 2.00227.
    auto out = runBlock (in, 2.0);
    ASSERT_EQ (out.size(), 3) << describe (out);

    // A message too early moves to sample 0 and one too late to sample 255, the last of the 256; a
    // position of 256 would already belong to the next block.
    const double expected[] = { 0.0, 100.0 / midiRate, (midiBlockSize - 1) / midiRate };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (out[i].getNoteNumber(), 64 + i);
        EXPECT_NEAR (out[i].getTimeStamp(), expected[i] + 2.0, 1.0e-9) << i;
    }
}
