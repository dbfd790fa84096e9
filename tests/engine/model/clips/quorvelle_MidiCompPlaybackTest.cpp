// What a MIDI clip plays when its current take is a comp: for a table of section layouts
// the notes the clip's playback node sends come from the take each section names, cut at
// the section edges; choosing another take changes what plays, with undo; and a comp of a
// looped clip is rebuilt from the takes as they are now.
#include "quorvelle_MidiClipTestHelpers.h"
#include "quorvelle_CompTestHelpers.h"
#include <quorvelle_engine/model/clips/quorvelle_CompManager.h>
#include <quorvelle_engine/midi/quorvelle_MidiNote.h>
#include <quorvelle_engine/model/export/quorvelle_Renderer.h>

using namespace quorvelle_engine;

namespace
{
    /** A note-on the node sent: its edit beat (120 bpm) and pitch. */
    struct Heard
    {
        double beat;
        int pitch;

        bool operator== (const Heard& o) const   { return std::abs (beat - o.beat) < 1.0e-3 && pitch == o.pitch; }
    };

    std::ostream& operator<< (std::ostream& os, const Heard& h)   { return os << "{" << h.beat << ", " << h.pitch << "}"; }

    constexpr double compSampleRate = 44100.0;

    class MidiCompPlaybackTest  : public quorvelle_test::MidiClipTest
    {
    protected:
        /** A clip from 0 to 4 s (8 beats) with three takes; take t has a half-beat note of
            pitch 60 + t on every beat.
        */
        MidiClip* addClipWithThreeTakes()
        {
            auto v = midiClipTree (0.0, 4.0);
            juce::ValueTree takes (ModelIds::TAKES);

            for (int t = 0; t < 3; ++t)
                takes.appendChild (MidiList::createDefaultState(), nullptr);

            v.appendChild (takes, nullptr);
            auto* clip = addClip (v);

            if (clip != nullptr)
                for (int t = 0; t < 3; ++t)
                    for (int beat = 0; beat < 8; ++beat)
                        clip->getTakes()[t]->addNote (60 + t, beat, 0.5, 100, 0, nullptr);

            return clip;
        }

        /** The note-ons of the clip's playback node over its whole length. */
        std::vector<Heard> play (MidiClip& clip)
        {
            auto node = clip.createAudioNode();
            std::vector<Heard> heard;

            if (node == nullptr)
                return heard;

            for (auto& s : quorvelle_test::renderMidiNode (*node, 4.5, 0.0, compSampleRate))
                if (s.message.isNoteOn())
                    heard.push_back ({ tempo().timeToBeats (s.sample / compSampleRate), s.message.getNoteNumber() });

            node->releaseAudioNodeResources();
            return heard;
        }

        /** Makes a new comp current, gives it these sections and lets the clip rebuild it
            as it does after any edit of its comps.
        */
        bool makeComp (MidiClip& clip, const std::vector<std::pair<int, double>>& sections)
        {
            auto* cm = clip.getCompManager();
            auto comp = cm->addNewComp();
            quorvelle_test::setSections (comp, sections);
            return quorvelle_test::pumpUntil ([&] { return clip.isCurrentTakeComp() && clip.getSequence().getNumNotes() > 0; }, 3000);
        }

        static std::vector<Heard> everyBeat (int pitch, std::initializer_list<int> beats)
        {
            std::vector<Heard> result;

            for (auto b : beats)
                result.push_back ({ (double) b, pitch });

            return result;
        }

        static std::vector<Heard> joined (std::initializer_list<std::vector<Heard>> parts)
        {
            std::vector<Heard> result;

            for (auto& p : parts)
                result.insert (result.end(), p.begin(), p.end());

            return result;
        }
    };
}

//==============================================================================
TEST_F (MidiCompPlaybackTest, EachSectionPlaysTheNotesOfTheTakeItNames)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, double>> sections;   // (take, end beat)
        double loopLengthBeats;                          // 0: not looped
        std::vector<Heard> expected;
    };

    const Case cases[] =
    {
        { "one take throughout", { { 1, 8.0 } }, 0.0, everyBeat (61, { 0, 1, 2, 3, 4, 5, 6, 7 }) },
        { "two halves", { { 0, 4.0 }, { 1, 8.0 } }, 0.0,
          joined ({ everyBeat (60, { 0, 1, 2, 3 }), everyBeat (61, { 4, 5, 6, 7 }) }) },
        { "takes in reverse order", { { 2, 3.0 }, { 1, 6.0 }, { 0, 8.0 } }, 0.0,
          joined ({ everyBeat (62, { 0, 1, 2 }), everyBeat (61, { 3, 4, 5 }), everyBeat (60, { 6, 7 }) }) },
        { "a silent section between two takes", { { 2, 2.0 }, { -1, 5.0 }, { 1, 8.0 } }, 0.0,
          joined ({ everyBeat (62, { 0, 1 }), everyBeat (61, { 5, 6, 7 }) }) },
        { "a boundary inside a note cuts it and starts the next take's note there", { { 0, 2.25 }, { 2, 8.0 } }, 0.0,
          joined ({ everyBeat (60, { 0, 1, 2 }), { { 2.25, 62 } }, everyBeat (62, { 3, 4, 5, 6, 7 }) }) },
        { "sections ending before the clip leave the rest silent", { { 1, 3.0 } }, 0.0, everyBeat (61, { 0, 1, 2 }) },
        { "a looped clip repeats its comp every loop", { { 1, 1.0 }, { 0, 2.0 } }, 2.0,
          joined ({ everyBeat (61, { 0 }), everyBeat (60, { 1 }), everyBeat (61, { 2 }), everyBeat (60, { 3 }),
                    everyBeat (61, { 4 }), everyBeat (60, { 5 }), everyBeat (61, { 6 }), everyBeat (60, { 7 }) }) },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* clip = addClipWithThreeTakes();
        ASSERT_NE (clip, nullptr);

        if (c.loopLengthBeats > 0.0)
            clip->setLoopRangeBeats (0.0, c.loopLengthBeats);

        ASSERT_TRUE (makeComp (*clip, c.sections));

        auto heard = play (*clip);
        std::sort (heard.begin(), heard.end(), [] (auto& a, auto& b) { return a.beat < b.beat - 1.0e-6 || (std::abs (a.beat - b.beat) < 1.0e-6 && a.pitch < b.pitch); });
        EXPECT_EQ (heard, c.expected);

        clip->removeFromParent();
    }
}

TEST_F (MidiCompPlaybackTest, RenderingTheEditToAMidiFileWritesTheNotesOfTheComp)
{
    auto* clip = addClipWithThreeTakes();
    ASSERT_NE (clip, nullptr);
    ASSERT_TRUE (makeComp (*clip, { { 2, 3.0 }, { -1, 4.0 }, { 0, 8.0 } }));

    quorvelle_test::ScopedTempFolder temp;
    const auto midiFile = temp.folder.getChildFile ("comp.mid");
    Renderer::Parameters p (*edit);
    p.destFile = midiFile;
    p.audioFormat = nullptr;
    p.time = { 0.0, 4.5 };
    p.tracksToRender.setRange (0, edit->getTotalNumTracks(), true);
    bool completed = false;
    juce::String error;
    Renderer::render ("Rendering", p, &error, &completed);
    ASSERT_TRUE (completed) << error;

    juce::FileInputStream in (midiFile);
    juce::MidiFile read;
    ASSERT_TRUE (read.readFrom (in));
    read.convertTimestampTicksToSeconds();
    std::vector<Heard> written;

    for (int t = 0; t < read.getNumTracks(); ++t)
        for (auto* e : *read.getTrack (t))
            if (e->message.isNoteOn())
                written.push_back ({ e->message.getTimeStamp() * 2.0, e->message.getNoteNumber() });

    EXPECT_EQ (written, joined ({ everyBeat (62, { 0, 1, 2 }), everyBeat (60, { 4, 5, 6, 7 }) }));
}

TEST_F (MidiCompPlaybackTest, ChoosingAnotherTakeChangesWhatPlaysAndUndoPutsItBack)
{
    auto* clip = addClipWithThreeTakes();
    ASSERT_NE (clip, nullptr);
    ASSERT_EQ (clip->getCurrentTake(), 0);
    auto& um = edit->getUndoManager();
    um.clearUndoHistory();
    quorvelle_test::pumpUntil ([&] { return ! edit->isRestartPending(); }, 2000);

    edit->restartUndoTransactionTimer();
    clip->setCurrentTake (2);

    EXPECT_TRUE (edit->isRestartPending()) << "the playback graph is rebuilt for the new take";
    EXPECT_EQ (play (*clip), everyBeat (62, { 0, 1, 2, 3, 4, 5, 6, 7 }));

    ASSERT_TRUE (um.undo());
    EXPECT_EQ (clip->getCurrentTake(), 0);
    EXPECT_EQ (play (*clip), everyBeat (60, { 0, 1, 2, 3, 4, 5, 6, 7 }));
}

TEST_F (MidiCompPlaybackTest, ALoopedCompIsRebuiltFromTheTakesAsTheyAreNow)
{
    auto* clip = addClipWithThreeTakes();
    ASSERT_NE (clip, nullptr);
    clip->setLoopRangeBeats (0.0, 2.0);
    ASSERT_TRUE (makeComp (*clip, { { 1, 1.0 }, { 2, 2.0 } }));
    ASSERT_EQ (play (*clip).size(), 8u);

    // A note added to take 2 after the comp was made, then a section edge moved: the
    // comp is built again and has the new note.
    clip->getTakes()[2]->addNote (90, 1.5, 0.25, 100, 0, &edit->getUndoManager());
    auto comp = clip->state.getChildWithName (ModelIds::COMPS).getChild (clip->getCurrentTake());
    comp.getChild (0).setProperty (ModelIds::endTime, 0.75, nullptr);

    ASSERT_TRUE (quorvelle_test::pumpUntil ([&]
    {
        for (auto* n : clip->getSequence().getNotes())
            if (n->getNoteNumber() == 90)
                return true;

        return false;
    }, 3000));

    int newNotes = 0;

    for (auto& h : play (*clip))
        if (h.pitch == 90)
            ++newNotes;

    EXPECT_EQ (newNotes, 4) << "once in every loop pass";
}
