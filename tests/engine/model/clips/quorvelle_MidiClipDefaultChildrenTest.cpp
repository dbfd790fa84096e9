// A MIDI clip loaded without its QUANTISATION and GROOVE makes them only when first
// written: the files it is saved to, the copies made of it and what it plays are as they
// were when loading made them at once.
#include "quorvelle_ClipDefaultChildrenTestSupport.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/clips/quorvelle_ClipSetClipboard.h>
#include <quorvelle_engine/selection/quorvelle_SelectableList.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace quorvelle_engine;

namespace
{
    /** One track of MIDI clips in the shapes files hold them: without either child (bare,
        with only a sequence, with only an empty TAKES, with the old "quantisation"
        property), with both as loading made them, with set ones, and with only one.
    */
    const char* const clipShapes = R"(<?xml version="1.0" encoding="UTF-8"?>

<EDIT appVersion="Quorvelle 0.1.0" creationTime="1798401907094" mediaId="0/0" lastSignificantChange="1">
  <TRACK mediaId="0/d1">
    <CLIP type="midi" name="bare" start="0" length="4" mediaId="0/101"/>
    <CLIP type="midi" name="sequence" start="4" length="4" mediaId="0/102">
      <MIDISEQUENCE ver="1" channelNumber="2"><NOTE p="60" b="0.3" l="1" v="100" c="0"/></MIDISEQUENCE>
    </CLIP>
    <CLIP type="midi" name="emptyTakes" start="8" length="4" mediaId="0/103"><TAKES/></CLIP>
    <CLIP type="midi" name="oldProperty" quantisation="1/4 beat" start="12" length="4" mediaId="0/104"/>
    <CLIP type="midi" name="made" start="16" length="4" mediaId="0/105">
      <QUANTISATION/><GROOVE/><MIDISEQUENCE ver="1" channelNumber="1"/>
    </CLIP>
    <CLIP type="midi" name="set" start="20" length="4" mediaId="0/106">
      <MIDISEQUENCE ver="1" channelNumber="1"/><QUANTISATION type="1/16 beat" amount="0.5"/><GROOVE current="Test swing"/>
    </CLIP>
    <CLIP type="midi" name="quantisationOnly" start="24" length="4" mediaId="0/107">
      <MIDISEQUENCE ver="1" channelNumber="1"/><QUANTISATION type="1/8 beat"/>
    </CLIP>
  </TRACK>
</EDIT>
)";

    // Each scenario loads the shapes afresh, changes the clips and records the saved text after
    // each step as a named stage. The stages are then compared with stored fixtures, so a child
    // placed elsewhere or left out after an undo shows up as a different text.
    class MidiClipDefaultChildrenTest  : public quorvelle_test::ClipDefaultChildrenTest
    {
    protected:
        // Clips come track by track in the order of getClips. The result is a separate array, so a
        // caller can go through it while the tracks gain clips, as the split scenario does.
        static juce::Array<MidiClip*> midiClips (Edit& edit)
        {
            juce::Array<MidiClip*> clips;

            for (auto* t : edit.getTracksOfType<AudioTrack>())
                for (auto* c : t->getClips())
                    if (auto* m = dynamic_cast<MidiClip*> (c))
                        clips.add (m);

            return clips;
        }

        /** Loads the shapes and saves them after each step of the scenario. */
        Stages runScenario (const juce::String& scenario)
        {
            auto edit = load (clipShapes, scenario);
            auto& um = edit->getUndoManager();
            auto clips = midiClips (*edit);
            EXPECT_EQ (clips.size(), 7);
            Stages stages;
            // Starts a transaction of its own for the changes below, so that undoing them can't
            // also take back something done before.
            um.beginNewTransaction();

            if (scenario == "saved")
            {
                stages.push_back ({ "saved", savedText (*edit) });
            }
            else if (scenario == "quantisedThenUndone" || scenario == "grooveThenUndone")
            {
                // The change is made to the seven clips within one transaction, so a single undo
                // reverts them together. For clips loaded without the children this is the first
                // write, and the "undone" stage shows what is left of them afterwards.
                for (auto* c : clips)
                {
                    if (scenario == "quantisedThenUndone")
                        c->getQuantisation().setType ("1/32 beat");
                    else
                        c->setGrooveTemplate ("Other swing");
                }

                stages.push_back ({ "written", savedText (*edit) });
                um.undo();
                stages.push_back ({ "undone", savedText (*edit) });
                um.redo();
                stages.push_back ({ "redone", savedText (*edit) });
            }
            else if (scenario == "takeThenGroove")
            {
                // A change of the clip's children before the first write, both undone.
                for (auto* c : clips)
                {
                    // One note of half a beat's worth of timestamps: the note-on at 0.0 and
                    // note-off at 0.5 are paired before the sequence is handed over as a take.
                    juce::MidiMessageSequence seq;
                    seq.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 0.0);
                    seq.addEvent (juce::MidiMessage::noteOff (1, 64), 0.5);
                    seq.updateMatchedPairs();
                    c->addTake (seq, false);
                }

                // Separates the takes from the groove and amount. The first undo below must
                // therefore bring back the state with the takes still in place, and the second
                // removes them; without this line one undo would revert both and "grooveUndone"
                // would equal "bothUndone".
                um.beginNewTransaction();

                for (auto* c : clips)
                {
                    c->setGrooveTemplate ("Other swing");
                    c->getQuantisation().setAmount (0.25f);
                }

                stages.push_back ({ "written", savedText (*edit) });
                um.undo();
                stages.push_back ({ "grooveUndone", savedText (*edit) });
                um.undo();
                stages.push_back ({ "bothUndone", savedText (*edit) });
                // Two redos mirror the two undos, so "bothRedone" covers making the children again
                // on top of takes that were themselves redone.
                um.redo();
                um.redo();
                stages.push_back ({ "bothRedone", savedText (*edit) });
            }
            else if (scenario == "split")
            {
                // Each clip is 4 seconds long, so one second after its start is inside it: the
                // clip at 8 is cut at 9. New clips made by the split aren't visited, because the
                // array was filled beforehand.
                for (auto* c : clips)
                    if (auto* t = c->getClipTrack())
                        t->splitClip (*c, c->getStartTime() + 1.0);

                stages.push_back ({ "split", savedText (*edit) });
            }

            return stages;
        }
    };
}

//==============================================================================
// The fixtures were written by the build that made every clip's children as it loaded.
TEST_F (MidiClipDefaultChildrenTest, SavedFilesHoldTheBytesOfChildrenMadeOnLoad)
{
    // The scenario name selects the steps in runScenario and the fixture to compare with, so the
    // two have to stay in step when one is renamed or added.
    for (auto scenario : { "saved", "quantisedThenUndone", "grooveThenUndone", "takeThenGroove", "split" })
        expectStagesMatchFixtures ("midiclip-default-children", scenario, runScenario (scenario));
}

TEST_F (MidiClipDefaultChildrenTest, LoadingMakesNeitherChildOfAClipWithoutBoth)
{
    auto edit = load (clipShapes);
    auto clips = midiClips (*edit);
    ASSERT_EQ (clips.size(), 7);

    // holdsBoth covers both children with one flag, because a clip has either neither or both
    // after loading. A clip saved with only QUANTISATION is given its GROOVE at once, and the old
    // property likewise leads to both being made; only clips with no trace of either wait.
    struct Case { const char* name; bool holdsBoth; };

    for (auto c : { Case { "bare", false }, Case { "sequence", false }, Case { "emptyTakes", false },
                    Case { "oldProperty", true }, Case { "made", true }, Case { "set", true },
                    Case { "quantisationOnly", true } })
    {
        auto* clip = *std::find_if (clips.begin(), clips.end(), [&] (MidiClip* m) { return m->getName() == c.name; });
        EXPECT_EQ (clip->state.getChildWithName (ModelIds::QUANTISATION).isValid(), c.holdsBoth) << c.name;
        EXPECT_EQ (clip->state.getChildWithName (ModelIds::GROOVE).isValid(), c.holdsBoth) << c.name;
    }

    // The old property is read into a quantisation of its own; set ones are read.
    auto byName = [&] (const char* name) { return *std::find_if (clips.begin(), clips.end(), [&] (MidiClip* m) { return m->getName() == name; }); };
    EXPECT_EQ (byName ("oldProperty")->getQuantisation().getType(), "1/4 beat");
    EXPECT_EQ (byName ("set")->getQuantisation().typeIndex, 4);
    EXPECT_FLOAT_EQ (byName ("set")->getQuantisation().getAmount(), 0.5f);
    EXPECT_EQ (byName ("set")->getGrooveTemplate(), "Test swing");
    // Without the children the clip still answers with the defaults: type index 0, the full amount
    // of 1.0 and no groove name.
    EXPECT_EQ (byName ("bare")->getQuantisation().typeIndex, 0);
    EXPECT_FLOAT_EQ (byName ("bare")->getQuantisation().getAmount(), 1.0f);
    EXPECT_EQ (byName ("bare")->getGrooveTemplate(), "");
}

//==============================================================================
namespace
{
    /** The same clips, once with their children made by the file and once without. */
    const char* const madeInFile = R"(<?xml version="1.0" encoding="UTF-8"?>

<EDIT appVersion="Quorvelle 0.1.0" creationTime="1798401907094" mediaId="0/0" lastSignificantChange="1">
  <TRACK mediaId="0/d1">
    <CLIP type="midi" start="0" length="4" mediaId="0/201"><QUANTISATION/><GROOVE/><MIDISEQUENCE ver="1" channelNumber="1"/></CLIP>
    <CLIP type="midi" start="4" length="4" mediaId="0/202"><QUANTISATION/><GROOVE/><MIDISEQUENCE ver="1" channelNumber="1"/></CLIP>
  </TRACK>
</EDIT>
)";

    // Positions and media ids equal those in madeInFile, because the saved texts of the two edits
    // are later compared as a whole.
    const char* const madeLater = R"(<?xml version="1.0" encoding="UTF-8"?>

<EDIT appVersion="Quorvelle 0.1.0" creationTime="1798401907094" mediaId="0/0" lastSignificantChange="1">
  <TRACK mediaId="0/d1">
    <CLIP type="midi" start="0" length="4" mediaId="0/201"/>
    <CLIP type="midi" start="4" length="4" mediaId="0/202"/>
  </TRACK>
</EDIT>
)";
}

// Two edits go through the same steps side by side, one whose file holds the children and one
// whose file doesn't. After each step settings, clipboard contents, playback times and saved text
// must be equal, so the moment the children were made can't be told from outside.
TEST_F (MidiClipDefaultChildrenTest, ChildrenMadeLateBehaveAsOnesMadeOnLoad)
{
    auto early = load (madeInFile, "Early");
    auto late = load (madeLater, "Late");
    auto earlyClips = midiClips (*early), lateClips = midiClips (*late);
    ASSERT_EQ (earlyClips.size(), 2);
    ASSERT_EQ (lateClips.size(), 2);

    struct Step
    {
        const char* name;
        std::function<void (Edit&, MidiClip&)> apply;
    };

    // The steps build on each other and their order matters. "undo" takes back the amount set just
    // before it, "copySettings" then replaces 1/4 with 1/8 beat, and the last two run the whole
    // history back and forward again, including the first writes that made the late children.
    const std::vector<Step> steps
    {
        { "nothing",       [] (Edit&, MidiClip&) {} },
        { "note",          [] (Edit& e, MidiClip& c) { c.getSequence().addNote (62, 0.37, 0.5, 99, 0, &e.getUndoManager()); } },
        { "quantise",      [] (Edit&, MidiClip& c) { c.getQuantisation().setType ("1/4 beat"); } },
        { "amount",        [] (Edit&, MidiClip& c) { c.getQuantisation().setAmount (0.5f); } },
        { "undo",          [] (Edit& e, MidiClip&) { e.getUndoManager().undo(); } },
        { "copySettings",  [] (Edit&, MidiClip& c)
                           {
                               QuantisationType other;
                               other.setType ("1/8 beat");
                               c.setQuantisation (other);
                           } },
        { "groove",        [] (Edit&, MidiClip& c) { c.setGrooveTemplate ("Test swing"); } },
        { "undoAll",       [] (Edit& e, MidiClip&) { while (e.getUndoManager().canUndo()) e.getUndoManager().undo(); } },
        { "redoAll",       [] (Edit& e, MidiClip&) { while (e.getUndoManager().canRedo()) e.getUndoManager().redo(); } },
    };

    // Puts just this clip in the list and writes its full span, from its start to its end. Nothing
    // written gives an empty string, so the comparison still works in that case.
    auto clipboardText = [] (MidiClip& c)
    {
        SelectableList list;
        list.add (&c);
        juce::OwnedArray<juce::XmlElement> entries;
        writeClipSet (list, entries, c.getStartTime(), c.getEndTime());
        return entries.isEmpty() ? juce::String() : entries.getFirst()->toString();
    };

    for (auto& step : steps)
    {
        for (auto* e : { early.get(), late.get() })
        {
            // Gives each step its own transaction, as the "undo" step must revert only the step
            // before it.
            e->getUndoManager().beginNewTransaction();

            // Only the first clip is changed: the second stays as loaded.
            step.apply (*e, *midiClips (*e).getFirst());
        }

        // Both clips are compared: the first shows the effect of the step, the second that a clip
        // nobody wrote to still reads the same in both edits.
        for (int i = 0; i < 2; ++i)
        {
            auto& a = *earlyClips[i];
            auto& b = *lateClips[i];
            EXPECT_EQ (a.getQuantisation().typeIndex, b.getQuantisation().typeIndex) << step.name << " " << i;
            EXPECT_EQ (a.getQuantisation().getAmount(), b.getQuantisation().getAmount()) << step.name << " " << i;
            EXPECT_EQ (a.getGrooveTemplate(), b.getGrooveTemplate()) << step.name << " " << i;
            // Beat 1.3 is off the quarter-beat and the eighth-beat grid, where the nearest line is
            // 1.25, so a difference in type or amount can show in the result.
            EXPECT_EQ (a.getQuantisedContentBeat (1.3), b.getQuantisedContentBeat (1.3)) << step.name << " " << i;
            EXPECT_EQ (clipboardText (a), clipboardText (b)) << step.name << " " << i;

            juce::MidiMessageSequence sa, sb;
            a.getSequenceLooped().createPlaybackSequence (sa, a, 0);
            b.getSequenceLooped().createPlaybackSequence (sb, b, 0);
            // Asserted rather than expected, because the loop below uses one index for both
            // sequences.
            ASSERT_EQ (sa.getNumEvents(), sb.getNumEvents()) << step.name << " " << i;

            for (int n = 0; n < sa.getNumEvents(); ++n)
                EXPECT_EQ (sa.getEventTime (n), sb.getEventTime (n)) << step.name << " " << i;
        }

        // Compares the complete text, so the children must also stand at the same place among
        // their siblings and carry the same properties.
        EXPECT_EQ (savedText (*early), savedText (*late)) << step.name;
    }

    // The quantisation took effect on the note (1/4 beat at half the amount, then 1/8).
    EXPECT_EQ (lateClips[0]->getQuantisation().getType(), "1/8 beat");
}

TEST_F (MidiClipDefaultChildrenTest, CopiesForNewClipsHoldTheChildrenWhereTheyWouldStand)
{
    auto late = load (madeLater, "Late");
    auto early = load (madeInFile, "Early");

    // The late edit needs the children added while the early one has them already, and both must
    // end with the same three in the same order.
    for (auto* e : { late.get(), early.get() })
    {
        auto* clip = midiClips (*e).getFirst();
        auto copy = clip->state.createCopy();
        // Works on the detached copy. For the late clip, which holds only its sequence, the two
        // children go in front of it, where loading would have put them.
        Clip::addUnmadeChildrenToCopy (*e, copy);
        ASSERT_EQ (copy.getNumChildren(), 3);
        EXPECT_TRUE (copy.getChild (0).hasType (ModelIds::QUANTISATION));
        EXPECT_TRUE (copy.getChild (1).hasType (ModelIds::GROOVE));
        EXPECT_TRUE (copy.getChild (2).hasType (ModelIds::MIDISEQUENCE));
        // The sum is 0 only if both children are empty, as a child that holds just defaults is
        // saved without properties.
        EXPECT_EQ (copy.getChild (0).getNumProperties() + copy.getChild (1).getNumProperties(), 0);

        // A copy of the whole track gets them too, and a second pass adds nothing.
        auto trackCopy = clip->getClipTrack()->state.createCopy();
        // Given a track's tree, the call fills the clips inside it. Running it twice guards
        // against doubled children: the second clip must still have 3, not 5.
        Clip::addUnmadeChildrenToCopy (*e, trackCopy);
        Clip::addUnmadeChildrenToCopy (*e, trackCopy);
        EXPECT_TRUE (trackCopy.getChild (0).isEquivalentTo (copy));
        EXPECT_EQ (trackCopy.getChild (1).getNumChildren(), 3);
    }

    // The live tree of the late one still holds only its sequence.
    EXPECT_EQ (midiClips (*late).getFirst()->state.getNumChildren(), 1);
}

// One thread reads the quantisation over and over, as playback would, while this one makes the
// trees of 400 clips. The settings never change in value, so the reader must see the defaults
// whether it comes before, during or after the making.
TEST_F (MidiClipDefaultChildrenTest, APlaybackReadingTheQuantisationWhileItsTreeIsMadeSeesTheSameSetting)
{
    juce::String text = "<EDIT mediaId=\"0/0\"><TRACK mediaId=\"0/d1\">";

    // Ids run from hexadecimal 1000 upwards so that each clip has its own, and at one second apart
    // with half a second of length the clips don't overlap.
    for (int i = 0; i < 400; ++i)
        text << "<CLIP type=\"midi\" start=\"" << i << "\" length=\"0.5\" mediaId=\"0/" << juce::String::toHexString (0x1000 + i) << "\"/>";

    text << "</TRACK></EDIT>";
    auto edit = load (text, "Many");
    auto clips = midiClips (*edit);
    ASSERT_EQ (clips.size(), 400);

    // Atomic because both threads use them. The reader counts mismatches instead of expecting in
    // its loop, and the total is checked once it has ended.
    std::atomic<bool> stop { false }, started { false };
    std::atomic<int> reads { 0 }, wrong { 0 };

    std::thread player ([&]
    {
        started = true;

        while (! stop.load())
        {
            for (auto* c : clips)
            {
                // The cast picks the const form of getQuantisation, the access of a reader that
                // isn't meant to change the clip.
                const auto& q = static_cast<const MidiClip*> (c)->getQuantisation();

                // With no quantisation chosen, beat 1.3 comes back as it is. Checking the index,
                // amount and fraction too would catch a setting seen half made.
                if (q.roundBeatToNearest (1.3) != 1.3 || q.typeIndex != 0 || q.getAmount() != 1.0f || q.beatFraction != 0.0)
                    ++wrong;

                ++reads;
            }
        }
    });

    // Waits until the reader runs; otherwise the trees could all be made before its first read and
    // nothing would overlap.
    while (! started.load())
        std::this_thread::yield();

    // Naming a groove makes both children; the quantisation it reads stays none chosen.
    for (auto* c : clips)
        c->setGrooveTemplate ("Test swing");

    // 1600 reads are four passes over the clips, counted from the start of the thread, so a quick
    // writer can't end the test after only a few.
    while (reads.load() < 4 * 400)
        std::this_thread::yield();

    stop = true;
    // The join comes before the checks: the count is final only then, and an assertion that
    // returned early with the thread still joinable would end the program.
    player.join();

    EXPECT_EQ (wrong.load(), 0);

    for (auto* c : clips)
    {
        // The three are the quantisation, the groove and the sequence, with the new ones in front
        // as loading would have placed them.
        ASSERT_EQ (c->state.getNumChildren(), 3);
        EXPECT_TRUE (c->state.getChild (0).hasType (ModelIds::QUANTISATION));
        EXPECT_EQ (c->state.getChild (1)[ModelIds::current].toString(), "Test swing");
    }
}
