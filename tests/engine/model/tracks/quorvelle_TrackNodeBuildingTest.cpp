// A track's render graph holds the clips a render chose, whatever the order of the
// choice: a render of chosen MIDI clips to a MIDI file plays their notes and no others.

#include "quorvelle_MidiClipTestHelpers.h"
#include <quorvelle_engine/model/export/quorvelle_Renderer.h>

using namespace quorvelle_engine;

namespace
{
    class TrackNodeBuildingTest  : public quorvelle_test::MidiClipTest
    {
    protected:
        /** The pitches of the note-ons in a MIDI file, in order of time. */
        static std::vector<int> notesIn (const juce::File& file)
        {
            juce::FileInputStream in (file);
            juce::MidiFile midiFile;
            std::vector<int> pitches;

            if (! in.openedOk() || ! midiFile.readFrom (in))
                return pitches;

            juce::MidiMessageSequence all;

            for (int t = 0; t < midiFile.getNumTracks(); ++t)
                all.addSequence (*midiFile.getTrack (t), 0.0);

            all.sort();

            for (auto* e : all)
                if (e->message.isNoteOn())
                    pitches.push_back (e->message.getNoteNumber());

            return pitches;
        }

        quorvelle_test::ScopedTempFolder temp;
    };
}

TEST_F (TrackNodeBuildingTest, ARenderOfChosenClipsPlaysThoseClipsAndNoOthers)
{
    // Five clips of half a second, one a second; clip i plays pitch 60 + i at its start.
    juce::Array<MidiClip*> clips;

    for (int i = 0; i < 5; ++i)
    {
        auto* clip = addClip (i * 1.0, 0.5);
        ASSERT_NE (clip, nullptr);
        clip->getSequence().addNote (60 + i, 0.0, 0.5, 100, 0, nullptr);
        clips.add (clip);
    }

    struct Case { const char* name; std::vector<int> chosen; std::vector<int> expected; };
    const Case cases[] = {
        { "no choice: every clip",  {},           { 60, 61, 62, 63, 64 } },
        { "three, out of order",    { 3, 0, 4 },  { 60, 63, 64 } },
        { "the last one",           { 4 },        { 64 } },
        { "all, last first",        { 4, 3, 2, 1, 0 }, { 60, 61, 62, 63, 64 } },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        const auto file = temp.folder.getChildFile ("chosen.mid");
        file.deleteFile();

        Renderer::Parameters p (*edit);
        p.destFile = file;
        p.audioFormat = nullptr;   // the MIDI output, to a MIDI file
        p.time = { 0.0, 5.5 };
        p.tracksToRender.setRange (0, edit->getTotalNumTracks(), true);

        for (auto i : tc.chosen)
            p.allowedClips.add (clips[i]);

        juce::String error;
        bool completed = false;
        Renderer::render ("Rendering", p, &error, &completed);
        ASSERT_TRUE (completed) << error;

        EXPECT_EQ (notesIn (file), tc.expected);
    }
}
