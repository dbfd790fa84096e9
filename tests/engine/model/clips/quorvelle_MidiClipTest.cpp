/*
 * Checks how a MIDI clip keeps its takes, quantisation, groove and looped copy in step with the
 * ValueTree that holds its state. Many tests build a CLIP tree by hand and keep using the handle
 * after the clip is made: a ValueTree is a shared reference, so what the clip writes shows in the
 * test's tree and what the test writes reaches the clip. Take lists are made on first need, so
 * some tests control when, and from which thread, they are first read. Where an undo must cover
 * only the change under test, a new transaction is begun first.
 */
#include "quorvelle_MidiClipTestHelpers.h"
#include <quorvelle_engine/model/clips/quorvelle_ClipFactory.h>
#include <quorvelle_engine/model/automation/quorvelle_GrooveTemplate.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/model/edit/quorvelle_TrackPlacement.h>
#include <quorvelle_engine/midi/quorvelle_SelectedMidiEvents.h>
#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

#include <array>
#include <atomic>
#include <functional>
#include <thread>

using namespace quorvelle_engine;
using quorvelle_test::MidiClipTest;
using quorvelle_test::TestCallouts;

namespace
{
    // The tree is not attached to anything yet, so it is filled without an undo manager. Its
    // single note starts at beat 1, lasts 2 beats and has velocity 90; later tests expect these
    // values as the state before a change. isComp is left out altogether for a plain take.
    juce::ValueTree sequenceWithNote (int pitch, int channel = 1, bool isComp = false)
    {
        auto seq = MidiList::createDefaultState();
        seq.setProperty (ModelIds::channelNumber, channel, nullptr);

        if (isComp)
            seq.setProperty (ModelIds::isComp, true, nullptr);

        seq.appendChild (juce::ValueTree (ModelIds::NOTE, { { ModelIds::p, pitch }, { ModelIds::b, 1.0 },
                                                            { ModelIds::l, 2.0 }, { ModelIds::v, 90 } }), nullptr);
        return seq;
    }

    /** A CLIP with TAKES of the given pitches (one note each); the last may be a comp. */
    juce::ValueTree clipWithTakes (std::initializer_list<int> pitches, int current, bool lastIsComp)
    {
        auto v = MidiClipTest::midiClipTree (0.0, 4.0);
        juce::ValueTree takesTree (ModelIds::TAKES);
        int i = 0;

        // The counter only advances when lastIsComp is true, because && stops before ++i
        // otherwise. That is enough, since the count is used for nothing else: with three pitches
        // the flag goes to the third.
        for (auto p : pitches)
            takesTree.appendChild (sequenceWithNote (p, 1, lastIsComp && ++i == (int) pitches.size()), nullptr);

        v.appendChild (takesTree, nullptr);
        v.setProperty (ModelIds::currentTake, current, nullptr);
        return v;
    }

    // Returns -1 for an empty list. The first note is the earliest by start beat, not by
    // insertion: a note appended later at beat 0 becomes the first, which the test that writes
    // straight to the trees relies on.
    int firstPitch (const MidiList& l)
    {
        return l.getNotes().isEmpty() ? -1 : l.getNotes().getFirst()->getNoteNumber();
    }
}

TEST_F (MidiClipTest, FactoryBuildsMidiClipsAndInitialisationRepairsTheirState)
{
    // Neither a sequence nor takes: a default sequence is added; the speed becomes 1.
    {
        // v stays a handle on the clip's own tree after addClip, so the checks below read what the
        // clip wrote into it.
        auto v = midiClipTree (0, 4);
        v.setProperty (ModelIds::speed, 2.0, nullptr);
        auto* clip = addClip (v);
        ASSERT_NE (clip, nullptr);
        EXPECT_TRUE (clip->initialised);
        EXPECT_TRUE (clip->isMidi());

        auto seq = v.getChildWithName (ModelIds::MIDISEQUENCE);
        ASSERT_TRUE (seq.isValid());
        EXPECT_EQ ((int) seq[ModelIds::ver], 1);
        EXPECT_EQ ((int) seq[ModelIds::channelNumber], 1);
        EXPECT_EQ (clip->getTakes().size(), 1);
        // A clip without TAKES still reports one take, and that take is the same object
        // getSequence returns.
        EXPECT_EQ (&clip->getSequence(), clip->getTakes().getFirst());
        EXPECT_EQ (clip->getSpeedRatio(), 1.0);
        EXPECT_TRUE (v.getChildWithName (ModelIds::QUANTISATION).isValid());
        EXPECT_TRUE (v.getChildWithName (ModelIds::GROOVE).isValid());
    }

    // A single sequence with a stale current take: the take index goes back to 0.
    {
        auto v = midiClipTree (8, 4);
        v.appendChild (sequenceWithNote (64), nullptr);
        // Index 3 points at nothing in a clip with one sequence. Both the clip's value and the
        // stored property must be 0 afterwards, so the stale number is not saved again.
        v.setProperty (ModelIds::currentTake, 3, nullptr);
        auto* clip = addClip (v);
        ASSERT_NE (clip, nullptr);
        EXPECT_EQ (clip->getCurrentTake(), 0);
        EXPECT_EQ ((int) v[ModelIds::currentTake], 0);
        EXPECT_EQ (firstPitch (clip->getSequence()), 64);
    }

    // Three takes, the third current.
    {
        auto* clip = addClip (clipWithTakes ({ 60, 62, 64 }, 2, false));
        ASSERT_NE (clip, nullptr);
        EXPECT_EQ (clip->getTakes().size(), 3);
        EXPECT_EQ (firstPitch (clip->getSequence()), 64);
    }
}

TEST_F (MidiClipTest, AStoredCurrentTakeOutsideTheTakesReadsTheNearestTake)
{
    // Here the index is limited on reading: 7 gives the last of the two takes and -2 the first.
    // setCurrentTake treats bad numbers differently and leaves the current take alone.
    for (auto stored : { 7, -2 })
    {
        auto* clip = addClip (clipWithTakes ({ 60, 62 }, stored, false));
        ASSERT_NE (clip, nullptr);
        EXPECT_EQ (firstPitch (clip->getSequence()), stored > 0 ? 62 : 60) << stored;
    }
}

TEST_F (MidiClipTest, TheOldQuantisationPropertyIsReadOnce)
{
    auto v = midiClipTree (0, 4);
    // The old property and a QUANTISATION element that says "(none)" are present together, and the
    // property wins. Type "1/16 beat" has index 4 and a fraction of 1 / 16 = 0.0625.
    v.setProperty (ModelIds::quantisation, "1/16 beat", nullptr);
    v.appendChild (juce::ValueTree (ModelIds::QUANTISATION, { { ModelIds::type, "(none)" } }), nullptr);
    auto* clip = addClip (v);
    ASSERT_NE (clip, nullptr);

    EXPECT_EQ (clip->getQuantisation().getType(), "1/16 beat");
    EXPECT_EQ (clip->getQuantisation().typeIndex, 4);
    EXPECT_DOUBLE_EQ (clip->getQuantisation().beatFraction, 0.0625);
    EXPECT_TRUE (v.hasProperty (ModelIds::quantisation));
}

TEST_F (MidiClipTest, SavedMidiClipsReloadWithTheirContentAndSettings)
{
    quorvelle_test::ScopedTempFolder temp;
    auto file = temp.folder.getChildFile ("Song.quorvelleedit");
    ProjectItemID clipID;

    {
        // The scope destroys the first edit before the file is loaded, so the values checked later
        // can only come from the file.
        Edit saved (ProjectItemID(), 0, nullptr, 1, file);
        auto* t = saved.getTracksOfType<AudioTrack>().getFirst();
        ASSERT_NE (t, nullptr);

        auto v = clipWithTakes ({ 60, 67 }, 1, false);
        t->state.appendChild (v, nullptr);
        auto* clip = dynamic_cast<MidiClip*> (t->getClips().getLast());
        ASSERT_NE (clip, nullptr);
        clipID = clip->itemID;

        // The controller goes into the current take, index 1, so the reloaded clip must restore
        // both the index and that take's own content.
        clip->getSequence().addControllerEvent (7, 100 * 128, 0.5, nullptr);
        clip->volDb = -3.0f;
        clip->maxNumChannels = 4;
        clip->setLoopRangeBeats (1.0, 2.0);
        clip->getQuantisation().setType ("1/4 beat");
        ASSERT_TRUE (saved.save (false, false, true, false));
    }

    Edit loaded (ProjectItemID(), 0, nullptr, 1, file);
    auto* t = loaded.getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (t, nullptr);
    ASSERT_EQ (t->getClips().size(), 1);
    auto* clip = dynamic_cast<MidiClip*> (t->getClips().getFirst());
    ASSERT_NE (clip, nullptr);

    EXPECT_EQ (clip->itemID, clipID);
    EXPECT_EQ (clip->getTakes().size(), 2);
    EXPECT_EQ (clip->getCurrentTake(), 1);
    EXPECT_EQ (firstPitch (clip->getSequence()), 67);
    ASSERT_EQ (clip->getSequence().getNumControllerEvents(), 1);
    EXPECT_EQ (clip->getSequence().getControllerEvents().getFirst()->getControllerValue(), 100 * 128);
    EXPECT_FLOAT_EQ (clip->getVolumeDb(), -3.0f);
    EXPECT_EQ (clip->getMaxNumChannels(), 4);
    EXPECT_DOUBLE_EQ (clip->getLoopStartBeats(), 1.0);
    EXPECT_DOUBLE_EQ (clip->getLoopLengthBeats(), 2.0);
    EXPECT_EQ (clip->getQuantisation().typeIndex, 9);
}

TEST_F (MidiClipTest, TakeCountsAndChoosingATake)
{
    auto* single = addClip (0, 4);
    ASSERT_NE (single, nullptr);
    // Without a TAKES element the clip counts as having no takes: passing false gives 0, while
    // passing true still counts the lone sequence and gives 1.
    EXPECT_FALSE (single->hasAnyTakes());
    EXPECT_EQ (single->getNumTakes (false), 0);
    EXPECT_EQ (single->getNumTakes (true), 1);
    EXPECT_FALSE (single->isCurrentTakeComp());

    auto* clip = addClip (clipWithTakes ({ 60, 62, 64 }, 0, true));
    ASSERT_NE (clip, nullptr);
    EXPECT_TRUE (clip->hasAnyTakes());
    // The third take is a comp: false leaves it out of the count and true includes it. The
    // descriptions number it like the others.
    EXPECT_EQ (clip->getNumTakes (false), 2);
    EXPECT_EQ (clip->getNumTakes (true), 3);
    EXPECT_EQ (clip->getTakeDescriptions(), juce::StringArray ({ "Take #1", "Take #2", "Take #3" }));

    // Valid indices are 0 to 2. Index 3 is ignored and not limited to 2, so take 0 stays current.
    for (auto bad : { -1, 3 })
    {
        clip->setCurrentTake (bad);
        EXPECT_EQ (clip->getCurrentTake(), 0) << bad;
    }

    clip->setCurrentTake (2);
    EXPECT_EQ (clip->getCurrentTake(), 2);
    EXPECT_TRUE (clip->isCurrentTakeComp());
    EXPECT_EQ (firstPitch (clip->getSequenceLooped()), 64);

    edit->getUndoManager().undo();
    EXPECT_EQ (clip->getCurrentTake(), 0);
}

TEST_F (MidiClipTest, ClearingTakesKeepsOnlyTheCurrentOneAndUndoes)
{
    auto v = clipWithTakes ({ 60, 62, 64 }, 1, false);
    // The take to be kept is marked as a comp and a COMPS element is added, so that the test can
    // see both marks of comping go away.
    v.getChildWithName (ModelIds::TAKES).getChild (1).setProperty (ModelIds::isComp, true, nullptr);
    v.appendChild (juce::ValueTree (ModelIds::COMPS), nullptr);
    auto* clip = addClip (v);
    ASSERT_NE (clip, nullptr);
    // Starts a fresh transaction so that the undo below takes back clearTakes as a whole and
    // nothing before it.
    edit->getUndoManager().beginNewTransaction();

    clip->clearTakes();

    EXPECT_FALSE (v.getChildWithName (ModelIds::TAKES).isValid());
    EXPECT_FALSE (v.getChildWithName (ModelIds::COMPS).isValid());
    int sequences = 0;

    for (const auto& c : v)
        if (c.hasType (ModelIds::MIDISEQUENCE))
            ++sequences;

    EXPECT_EQ (sequences, 1);
    auto seq = v.getChildWithName (ModelIds::MIDISEQUENCE);
    EXPECT_FALSE ((bool) seq[ModelIds::isComp]);
    ASSERT_EQ (clip->getTakes().size(), 1);
    EXPECT_EQ (clip->getCurrentTake(), 0);
    EXPECT_EQ (firstPitch (clip->getSequence()), 62);

    // One undo must bring back TAKES, COMPS and the take index 1 together; with only some of them
    // restored the clip could read a different take.
    edit->getUndoManager().undo();
    EXPECT_EQ (clip->getTakes().size(), 3);
    EXPECT_EQ (clip->getCurrentTake(), 1);
    EXPECT_EQ (firstPitch (clip->getSequence()), 62);
    EXPECT_TRUE (v.getChildWithName (ModelIds::COMPS).isValid());
}

TEST_F (MidiClipTest, TakesFollowTheOrderOfTheirElementsThroughUndo)
{
    auto v = clipWithTakes ({ 60, 62, 64 }, 2, false);
    auto* clip = addClip (v);
    ASSERT_NE (clip, nullptr);
    auto takesTree = v.getChildWithName (ModelIds::TAKES);
    edit->getUndoManager().beginNewTransaction();

    // With the middle take gone the list closes up and pitch 64 moves to index 1. Undo must put 62
    // back at index 1, not at the end, or the stored index 2 would select the wrong take.
    takesTree.removeChild (1, &edit->getUndoManager());
    ASSERT_EQ (clip->getTakes().size(), 2);
    EXPECT_EQ (firstPitch (*clip->getTakes()[1]), 64);

    edit->getUndoManager().undo();
    ASSERT_EQ (clip->getTakes().size(), 3);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (firstPitch (*clip->getTakes()[i]), 60 + 2 * i) << i;

    EXPECT_EQ (firstPitch (clip->getSequence()), 64);

    // A new take added at the end of TAKES becomes the last take.
    takesTree.appendChild (sequenceWithNote (70), nullptr);
    ASSERT_EQ (clip->getTakes().size(), 4);
    EXPECT_EQ (firstPitch (*clip->getTakes()[3]), 70);
}

TEST_F (MidiClipTest, DeletingUnusedTakesAsksFirst)
{
    auto* clip = addClip (clipWithTakes ({ 60, 62 }, 1, false));
    ASSERT_NE (clip, nullptr);

    clip->deleteAllUnusedTakes();   // no answer queued: cancelled
    // The question is recorded even though it was not answered, which shows that asking comes
    // before deleting. The count of 1 needs a question list that was empty when the test began.
    ASSERT_EQ (TestCallouts::get().questionsAsked.size(), 1);
    EXPECT_EQ (TestCallouts::get().questionsAsked[0].title, "Delete Unused Takes");
    EXPECT_TRUE (TestCallouts::get().questionsAsked[0].message.startsWith ("This will permanently delete all unused MIDI takes in this clip.\n\n"));
    EXPECT_EQ (clip->getTakes().size(), 2);

    TestCallouts::get().yesNoCancelAnswers.push_back (1);
    clip->deleteAllUnusedTakes();
    EXPECT_EQ (clip->getTakes().size(), 1);
    EXPECT_EQ (firstPitch (clip->getSequence()), 62);
}

TEST_F (MidiClipTest, UnpackingTakesMakesOneClipPerRecordedTake)
{
    for (bool toNewTracks : { false, true })
    {
        // Each round gets an edit of its own, because clips and tracks left by one round would
        // change the counts and the track order checked in the next.
        auto e = Edit::createNewEdit();
        auto* t = e->getTracksOfType<AudioTrack>().getFirst();
        ASSERT_NE (t, nullptr);
        auto v = clipWithTakes ({ 60, 62, 64 }, 0, true);
        t->state.appendChild (v, nullptr);
        auto* clip = dynamic_cast<MidiClip*> (t->getClips().getFirst());
        ASSERT_NE (clip, nullptr);
        const int tracksBefore = e->getTotalNumTracks();

        auto result = clip->unpackTakes (toNewTracks);
        // The third take is a comp and is not unpacked, so three takes give two clips.
        ASSERT_EQ (result.size(), 2) << toNewTracks;

        for (int i = 0; i < 2; ++i)
        {
            auto* m = dynamic_cast<MidiClip*> (result[i].get());
            ASSERT_NE (m, nullptr);
            EXPECT_EQ (m->getName(), "Take #" + juce::String (i + 1));
            EXPECT_EQ (m->getTakes().size(), 1);
            EXPECT_EQ (firstPitch (m->getSequence()), i == 0 ? 60 : 62);
            EXPECT_DOUBLE_EQ (m->getStartTime(), clip->getStartTime());
            EXPECT_DOUBLE_EQ (m->getLength(), clip->getLength());
            EXPECT_EQ (m->getClipTrack() == t, ! toNewTracks);
        }

        EXPECT_EQ (e->getTotalNumTracks(), tracksBefore + (toNewTracks ? 2 : 0));

        if (toNewTracks)
        {
            // New tracks go directly after the source track and in take order, so the first take's
            // clip is on index + 1.
            auto all = e->getAllTracks (true);
            const int index = all.indexOf (t);
            EXPECT_EQ (all[index + 1], result[0]->getTrack());
            EXPECT_EQ (all[index + 2], result[1]->getTrack());
        }

        EXPECT_EQ (clip->getTakes().size(), 3);
    }
}

TEST_F (MidiClipTest, CopyingSettingsMatchesTheOtherClipsTakes)
{
    auto* three = addClip (clipWithTakes ({ 60, 62, 64 }, 2, false));
    auto* one = addClip (8, 4);
    ASSERT_NE (three, nullptr);
    ASSERT_NE (one, nullptr);
    three->volDb = 4.0f;
    three->setLoopRangeBeats (0.0, 2.0);
    three->getQuantisation().setType ("1/8 beat");
    three->getQuantisation().setAmount (0.5f);

    // The receiving clip begins with a single empty take and must end with all three takes, the
    // same pitches and the same current index.
    one->copySettingsFrom (*three);
    ASSERT_EQ (one->getTakes().size(), 3);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (firstPitch (*one->getTakes()[i]), 60 + 2 * i);

    // The copied takes live in trees without a parent, outside the CLIP element.
    EXPECT_FALSE (one->getTakes()[1]->state.getParent().isValid());
    EXPECT_EQ (one->getCurrentTake(), 2);
    EXPECT_FLOAT_EQ (one->getVolumeDb(), 4.0f);
    // The loop range is not among the copied settings: the source loops 2 beats and the receiving
    // clip still does not loop.
    EXPECT_FALSE (one->isLooping());
    EXPECT_EQ (one->getQuantisation().typeIndex, 7);
    EXPECT_FLOAT_EQ (one->getQuantisation().getAmount(), 0.5f);

    auto* single = addClip (16, 4);
    // Copying also works downwards: the three takes give way to the other clip's single empty one,
    // for which firstPitch returns -1.
    three->copySettingsFrom (*single);
    EXPECT_EQ (three->getTakes().size(), 1);
    EXPECT_EQ (firstPitch (*three->getTakes()[0]), -1);

    // Other kinds of clip are ignored.
    auto before = one->state.createCopy();
    edit->ensureMarkerTrack (0);
    auto* markers = edit->getMarkerTrack (0);
    ASSERT_NE (markers, nullptr);
    juce::ValueTree mv (ModelIds::CLIP, { { ModelIds::type, "marker" }, { ModelIds::name, "M" } });
    auto marker = createNewClip (mv, *markers, edit->getProjectID());
    ASSERT_NE (marker, nullptr);
    // The earlier createCopy is a deep copy, so comparing it with the live tree shows any property
    // or child this call would have touched.
    one->copySettingsFrom (*marker);
    EXPECT_TRUE (one->state.isEquivalentTo (before));
}

TEST_F (MidiClipTest, SettingTheQuantisationNeedsADifferentType)
{
    auto* clip = addClip (0, 4);
    ASSERT_NE (clip, nullptr);

    QuantisationType other;
    other.setType ("(none)");
    other.setAmount (0.25f);
    // Both types are "(none)", so the whole object is ignored and its amount of 0.25 is not taken
    // over either; the clip keeps 1.0. With a new type, type and amount are copied together.
    clip->setQuantisation (other);
    EXPECT_FLOAT_EQ (clip->getQuantisation().getAmount(), 1.0f);

    other.setType ("1/3 beat");
    clip->setQuantisation (other);
    EXPECT_EQ (clip->getQuantisation().getType(), "1/3 beat");
    EXPECT_EQ (clip->getQuantisation().typeIndex, 10);
    EXPECT_FLOAT_EQ (clip->getQuantisation().getAmount(), 0.25f);
}

TEST_F (MidiClipTest, MidiClipsGoOnlyOnAudioTracks)
{
    auto* clip = addClip (0, 4);
    ASSERT_NE (clip, nullptr);
    EXPECT_TRUE (clip->canGoOnTrack (*track));

    edit->ensureMarkerTrack (0);
    auto* markers = edit->getMarkerTrack (0);
    ASSERT_NE (markers, nullptr);
    EXPECT_FALSE (clip->canGoOnTrack (*markers));
    EXPECT_FALSE (clip->moveToTrack (edit->insertNewFolderTrack ({}, nullptr, false)));
    EXPECT_EQ (clip->getDefaultColour(), juce::Colour (0xff00ff00));
    EXPECT_EQ (clip->getSelectableDescription(), "MIDI Clip - \"" + clip->getName() + "\"");
}

TEST_F (MidiClipTest, ChangesOfContentAndTimingDropTheLoopedCopy)
{
    auto v = midiClipTree (0, 4);
    v.appendChild (sequenceWithNote (60), nullptr);
    auto* clip = addClip (v);
    ASSERT_NE (clip, nullptr);
    clip->setLoopRangeBeats (0.0, 4.0);
    auto& take = clip->getSequence();
    auto* note = take.getNotes().getFirst();
    ASSERT_NE (note, nullptr);

    // The looped copy is marked with an extra note; a change that drops the copy
    // makes the next one without it.
    auto marked = [clip]
    {
        // Asking for the looped sequence rebuilds it from the take if it was dropped, and the
        // marker note, added only to the copy, is then gone. Pitch 127 is used by no take in this
        // test, so it cannot be mistaken for content.
        for (auto* n : clip->getSequenceLooped().getNotes())
            if (n->getNoteNumber() == 127)
                return true;

        return false;
    };

    // The note goes straight into the cached copy, so the take stays as it is and the clip has no
    // reason to drop the copy.
    auto mark = [clip] { clip->getSequenceLooped().addNote (127, 0.0, 1.0, 1, 0, nullptr); };

    struct Case
    {
        const char* what;
        std::function<void()> change;
        bool drops;
    };

    const Case cases[] = {
        { "volDb",                 [&] { clip->volDb = -1.0f; },                                            true },
        { "mute",                  [&] { clip->setMuted (true); },                                          true },
        { "maxNumChannels",        [&] { clip->maxNumChannels = 2; },                                       true },
        { "length",                [&] { clip->setPosition (0.0, 3.0, 0.0); },                              true },
        { "offset",                [&] { clip->setPosition (0.0, 3.0, 0.5); },                              true },
        { "note property",         [&] { note->setVelocity (10, nullptr); },                                true },
        { "note added",            [&] { take.addNote (50, 2.0, 1.0, 90, 0, nullptr); },                    true },
        { "note automation event", [&] { note->getNoteAutomation (nullptr).addControllerEvent (1, 5, 0.0, nullptr); }, true },
        { "channel",               [&] { take.setMidiChannel (3); },                                        true },
        { "quantisation",          [&] { clip->getQuantisation().setType ("1/4 beat"); },                   true },
        { "groove",                [&] { v.getChildWithName (ModelIds::GROOVE).setProperty (ModelIds::current, "Swing", nullptr); }, true },
        { "showingNoteAutomation", [&] { clip->showingNoteAutomation = true; },                             false },
        { "name",                  [&] { clip->setName ("Bass"); },                                         false },
    };

    // The cases share one clip and build on each other. "length" shortens it from 4 to 3 seconds,
    // and "offset" repeats the length 3.0 so that only the offset differs.
    for (auto& c : cases)
    {
        mark();
        ASSERT_TRUE (marked()) << c.what;
        c.change();
        EXPECT_EQ (marked(), ! c.drops) << c.what;
    }

    EXPECT_EQ (clip->getGrooveTemplate(), "Swing");
}

TEST_F (MidiClipTest, AClipsGrooveCopyJoinsTheGroovesOnlyWhenItMovesNotes)
{
    auto* manager = GrooveTemplateManager::getInstance();
    ASSERT_NE (manager, nullptr);
    // The manager is one shared instance, so its list is emptied first and reloaded again at the
    // end; the count of 1 below depends on starting with none.
    manager->reloadTemplates (nullptr);

    auto clipWithGroove = [] (const juce::String& name, float shift)
    {
        auto v = midiClipTree (0, 4);
        juce::ValueTree groove (ModelIds::GROOVE, { { ModelIds::current, name } });
        juce::ValueTree t ("GROOVETEMPLATE", { { "name", name }, { "numberOfNotes", 2 }, { "notesPerBeat", 2 } });
        t.appendChild (juce::ValueTree ("SHIFT", { { "delta", 0.0 } }), nullptr);
        t.appendChild (juce::ValueTree ("SHIFT", { { "delta", shift } }), nullptr);
        groove.appendChild (t, nullptr);
        v.appendChild (groove, nullptr);
        return v;
    };

    // Both shifts are 0, so the template would move no note and is not added.
    ASSERT_NE (addClip (clipWithGroove ("Flat", 0.0f)), nullptr);
    EXPECT_EQ (manager->getTemplateByName ("Flat"), nullptr);

    ASSERT_NE (addClip (clipWithGroove ("Lazy", 0.5f)), nullptr);
    auto* lazy = manager->getTemplateByName ("Lazy");
    ASSERT_NE (lazy, nullptr);
    EXPECT_EQ (lazy->notesPerBeat, 2);
    EXPECT_FLOAT_EQ (lazy->shifts[1], 0.5f);

    // A second clip naming the same groove adds nothing more.
    ASSERT_NE (addClip (clipWithGroove ("Lazy", 0.9f)), nullptr);
    // The name decides: the version with 0.9 does not join the list beside the first "Lazy".
    EXPECT_EQ (manager->getNumTemplates(), 1);
    manager->reloadTemplates (nullptr);
}

TEST_F (MidiClipTest, TheRenderSelectionGoesWithATakeChangeAndWithItsSelection)
{
    auto v = clipWithTakes ({ 60, 64 }, 0, false);
    auto* clip = addClip (v);
    ASSERT_NE (clip, nullptr);
    ASSERT_EQ (firstPitch (clip->getSequence()), 60);

    // A take change: the selection of the old take's notes is dropped everywhere.
    {
        // Two managers select the same object, since a take change has to clear it from each
        // selection and not only from the one given to setSelected.
        SelectionManager sm, other;
        SelectedMidiEvents events (*clip);
        events.setSelected (sm, { clip->getSequence().getNotes().getFirst() }, false);
        other.select (&events, false);
        clip->setRenderSelection (&events);
        ASSERT_TRUE (sm.isSelected (&events));

        // The index is written to the tree and not through setCurrentTake, so the clip must react
        // to the property itself, as it would after an undo.
        v.setProperty (ModelIds::currentTake, 1, nullptr);
        EXPECT_EQ (firstPitch (clip->getSequence()), 64);
        EXPECT_EQ (clip->getRenderSelection(), nullptr);
        EXPECT_EQ (sm.getNumObjectsSelected(), 0);
        EXPECT_EQ (other.getNumObjectsSelected(), 0);
    }

    // The selection object goes while the clip still names it: playback must not read it.
    auto events = std::make_unique<SelectedMidiEvents> (*clip);
    clip->setRenderSelection (events.get());
    // The object is destroyed while the clip still refers to it, and the clip must then answer
    // nullptr and not a dangling pointer.
    events.reset();
    EXPECT_EQ (clip->getRenderSelection(), nullptr);

    juce::MidiMessageSequence s;
    clip->getSequence().createPlaybackSequence (s, *clip, 0);
    int notesOn = 0;

    for (auto* e : s)
        notesOn += e->message.isNoteOn() ? 1 : 0;

    // The current take has one note, and it must be sent although the selection that was set has
    // gone.
    EXPECT_EQ (notesOn, 1);
}

TEST_F (MidiClipTest, TheGrooveTemplateIsWrittenThroughUndoAndFollowsItsElement)
{
    auto* clip = addClip (0.0, 4.0);
    ASSERT_NE (clip, nullptr);
    auto groove = clip->state.getChildWithName (ModelIds::GROOVE);
    ASSERT_TRUE (groove.isValid()) << "every MIDI clip has its GROOVE element";
    EXPECT_EQ (clip->getGrooveTemplate(), juce::String());

    auto& um = edit->getUndoManager();
    um.beginNewTransaction();
    clip->setGrooveTemplate ("Swing");
    EXPECT_EQ (groove[ModelIds::current].toString(), "Swing");
    EXPECT_EQ (clip->getGrooveTemplate(), "Swing");

    um.undo();
    EXPECT_EQ (clip->getGrooveTemplate(), juce::String());

    // Written with no undo manager and past the setter: getGrooveTemplate has to follow the
    // element, not a value remembered from the last set.
    groove.setProperty (ModelIds::current, "Shuffle", nullptr);   // a paste, another view
    EXPECT_EQ (clip->getGrooveTemplate(), "Shuffle");

    // An empty name is written too when the element has none, as a cached value would.
    groove.removeProperty (ModelIds::current, nullptr);
    clip->setGrooveTemplate ({});
    EXPECT_TRUE (groove.hasProperty (ModelIds::current));
}

TEST_F (MidiClipTest, ChangesWrittenToTheTreesOfItsTakesAndQuantisationReachItsObjectsAndUndo)
{
    // Written straight to the trees, as undo, a pasted state or another editor does:
    // the clip's takes and quantisation must read each change and its undoing.
    auto v = clipWithTakes ({ 60, 62 }, 0, false);
    auto* clip = addClip (v);
    ASSERT_NE (clip, nullptr);
    ASSERT_EQ (clip->getTakes().size(), 2);

    auto* um = &edit->getUndoManager();
    auto takesTree = v.getChildWithName (ModelIds::TAKES);
    auto seq = takesTree.getChild (0);
    auto secondSeq = takesTree.getChild (1);
    auto noteTree = seq.getChild (0);
    auto quantisationTree = v.getChildWithName (ModelIds::QUANTISATION);
    // These references are taken once and used by many cases, so the take objects have to outlive
    // each write, undo and redo; no case removes a take.
    auto& take = *clip->getTakes()[0];
    auto& secondTake = *clip->getTakes()[1];

    auto automationOf = [] (const MidiList& list)
    {
        auto* n = list.getNotes().getFirst();
        auto* automation = n != nullptr ? n->getNoteAutomationIfPresent() : nullptr;
        // The value -1 means the note has no automation object at all, which differs from 0, an
        // object without events.
        return automation != nullptr ? automation->getNumControllerEvents() : -1;
    };

    struct Case
    {
        const char* what;
        std::function<void()> write;
        std::function<double()> read;
        double before, after;
    };

    // The added note is last in the tree but starts at beat 0, before the existing one at beat 1,
    // so the first pitch changes from 60 to 40. Undoing "note removed" puts the same node back, so
    // noteTree is still usable in the later automation case.
    const Case cases[] = {
        { "note velocity", [&] { noteTree.setProperty (ModelIds::v, 33, um); },
          [&] { return (double) take.getNotes().getFirst()->getVelocity(); }, 90.0, 33.0 },
        { "note start", [&] { noteTree.setProperty (ModelIds::b, 3.5, um); },
          [&] { return take.getNotes().getFirst()->getStartBeat(); }, 1.0, 3.5 },
        { "note added", [&] { seq.appendChild (juce::ValueTree (ModelIds::NOTE, { { ModelIds::p, 40 }, { ModelIds::b, 0.0 },
                                                                                  { ModelIds::l, 1.0 }, { ModelIds::v, 80 } }), um); },
          [&] { return (double) firstPitch (take); }, 60.0, 40.0 },
        { "note removed", [&] { seq.removeChild (noteTree, um); },
          [&] { return (double) take.getNumNotes(); }, 1.0, 0.0 },
        { "controller added", [&] { seq.appendChild (MidiControllerEvent::createTree (7, 100, 0.5), um); },
          [&] { return (double) take.getNumControllerEvents(); }, 0.0, 1.0 },
        { "channel", [&] { seq.setProperty (ModelIds::channelNumber, 5, um); },
          [&] { return (double) take.getMidiChannel(); }, 1.0, 5.0 },
        { "comp flag", [&] { seq.setProperty (ModelIds::isComp, true, um); },
          [&] { return take.isCompList() ? 1.0 : 0.0; }, 0.0, 1.0 },
        { "note automation added", [&]
          {
              // The NA tree is put together without undo and attached with it in a single step, so
              // undo removes all of it and the reading returns to -1.
              juce::ValueTree na (ModelIds::NA);
              auto automation = MidiList::createDefaultState();
              automation.appendChild (MidiControllerEvent::createTree (1, 64, 0.25), nullptr);
              na.appendChild (automation, nullptr);
              noteTree.appendChild (na, um);
          },
          [&] { return (double) automationOf (take); }, -1.0, 1.0 },
        { "note of the other take", [&] { secondSeq.getChild (0).setProperty (ModelIds::p, 70, um); },
          [&] { return (double) firstPitch (secondTake); }, 62.0, 70.0 },
        { "quantisation type", [&] { quantisationTree.setProperty (ModelIds::type, "1/4 beat", um); },
          [&] { return (double) clip->getQuantisation().typeIndex; },
          0.0, (double) QuantisationType::getTypeNames (false).indexOf ("1/4 beat") },
        { "quantisation amount", [&] { quantisationTree.setProperty (ModelIds::amount, 0.5f, um); },
          [&] { return (double) clip->getQuantisation().getAmount(); }, 1.0, 0.5 },
    };

    for (auto& c : cases)
    {
        ASSERT_EQ (c.read(), c.before) << c.what;
        // One transaction per write lets undo and redo move exactly that write. The last undo
        // leaves the clip as it started, which the next case's before value depends on.
        um->beginNewTransaction();
        c.write();
        EXPECT_EQ (c.read(), c.after) << c.what;
        ASSERT_TRUE (um->undo()) << c.what;
        EXPECT_EQ (c.read(), c.before) << c.what << " undone";
        ASSERT_TRUE (um->redo()) << c.what;
        EXPECT_EQ (c.read(), c.after) << c.what << " redone";
        ASSERT_TRUE (um->undo()) << c.what;
    }
}

namespace
{
    /** Each take's notes (pitch@start), channel and comp flag, the current take last. */
    juce::String describeTakes (const MidiClip& clip)
    {
        juce::StringArray lines;

        for (auto* take : clip.getTakes())
        {
            juce::String line;
            line << "ch" << take->getMidiChannel() << (take->isCompList() ? " comp" : "") << ":";

            for (auto* n : take->getNotes())
                line << " " << n->getNoteNumber() << "@" << n->getStartBeat();

            lines.add (line);
        }

        // Adds the index of the object getSequence returns, so two descriptions also differ when
        // the takes match but another one is current.
        lines.add ("current " + juce::String (clip.getTakes().indexOf (&clip.getSequence())));
        return lines.joinIntoString (" | ");
    }
}

TEST_F (MidiClipTest, TakesMadeAfterTheirTreesChangeMatchTakesMadeBefore)
{
    // The take lists are made on first need: a clip whose lists are made before the
    // writes and one whose lists are made only after them must read the same takes.
    auto* um = &edit->getUndoManager();

    struct Case
    {
        const char* what;
        std::function<void (MidiClip&)> write;
        // False only for writes that undo themselves, after which the takes must read as at the
        // start.
        bool changesTakes = true;
    };

    auto takesOf = [] (MidiClip& c) { return c.state.getChildWithName (ModelIds::TAKES); };
    auto note = [] (int pitch, double beat)
    {
        return juce::ValueTree (ModelIds::NOTE, { { ModelIds::p, pitch }, { ModelIds::b, beat },
                                                  { ModelIds::l, 1.0 }, { ModelIds::v, 80 } });
    };

    const Case cases[] = {
        { "note added to a take", [&] (MidiClip& c) { takesOf (c).getChild (1).appendChild (note (40, 0.5), um); } },
        { "note moved", [&] (MidiClip& c) { takesOf (c).getChild (0).getChild (0).setProperty (ModelIds::b, 2.5, um); } },
        { "note removed", [&] (MidiClip& c) { takesOf (c).getChild (2).removeChild (0, um); } },
        { "channel", [&] (MidiClip& c) { takesOf (c).getChild (1).setProperty (ModelIds::channelNumber, 9, um); } },
        { "comp flag", [&] (MidiClip& c) { takesOf (c).getChild (2).setProperty (ModelIds::isComp, true, um); } },
        { "take removed", [&] (MidiClip& c) { takesOf (c).removeChild (0, um); } },
        { "take inserted", [&] (MidiClip& c) { takesOf (c).addChild (sequenceWithNote (50), 1, um); } },
        { "takes reordered", [&] (MidiClip& c) { takesOf (c).moveChild (2, 0, um); } },
        { "take removed and undone", [&] (MidiClip& c) { takesOf (c).removeChild (1, um); um->undo(); }, false },
        { "current take", [&] (MidiClip& c) { c.state.setProperty (ModelIds::currentTake, 0, um); } },
        { "takes cleared", [&] (MidiClip& c) { c.clearTakes(); } },
        { "takes cleared and undone", [&] (MidiClip& c) { c.clearTakes(); um->undo(); }, false },
    };

    for (auto& c : cases)
    {
        auto* early = addClip (clipWithTakes ({ 60, 62, 64 }, 1, false));
        auto* late = addClip (clipWithTakes ({ 60, 62, 64 }, 1, false));
        ASSERT_NE (early, nullptr);
        ASSERT_NE (late, nullptr);

        // Describing the early clip makes its take lists now. The late one must not be read before
        // its write, or both clips would take the same path and the comparison would prove
        // nothing.
        const auto atStart = describeTakes (*early);
        um->beginNewTransaction();
        c.write (*early);
        // A separate transaction for the second clip: some writes call undo themselves, and that
        // must reach only the change just made on this clip.
        um->beginNewTransaction();
        c.write (*late);

        const auto expected = describeTakes (*early);
        EXPECT_EQ (describeTakes (*late), expected) << c.what;
        // The lists could also agree because neither noticed the write, so the early clip must
        // differ from its start exactly where the case says so.
        EXPECT_EQ (expected != atStart, c.changesTakes) << c.what;

        // Both go on following their trees alike.
        for (auto* clip : { early, late })
            takesOf (*clip).getChild (0).appendChild (note (30, 3.0), um);

        EXPECT_EQ (describeTakes (*late), describeTakes (*early)) << c.what << ", then a note added";
    }
}

TEST_F (MidiClipTest, MakingTheTakeListsLateWritesNothing)
{
    // What binding a list writes (the version, a channel within 1-16) is written when
    // the clip is made, so that reading the takes later adds nothing to the undo history.
    auto v = MidiClipTest::midiClipTree (0.0, 4.0);
    juce::ValueTree takesTree (ModelIds::TAKES);
    // Channel 20 lies above the range and 0 below it; they are stored as 16 and 1 once the clip is
    // made. The second sequence also lacks its version, which must be filled in as 1.
    auto first = sequenceWithNote (60, 20);
    auto second = sequenceWithNote (62, 0);
    second.removeProperty (ModelIds::ver, nullptr);
    takesTree.appendChild (first, nullptr);
    takesTree.appendChild (second, nullptr);
    v.appendChild (takesTree, nullptr);

    auto* um = &edit->getUndoManager();
    auto* clip = addClip (v);
    ASSERT_NE (clip, nullptr);

    EXPECT_EQ ((int) first[ModelIds::channelNumber], 16);
    EXPECT_EQ ((int) second[ModelIds::channelNumber], 1);
    EXPECT_EQ ((int) second[ModelIds::ver], 1);

    // The new transaction starts with 0 actions, so anything counted after the reads was written
    // by them.
    um->beginNewTransaction();
    const auto changedBefore = edit->hasChangedSinceSaved();
    ASSERT_EQ (clip->getTakes().size(), 2);
    EXPECT_EQ (clip->getTakes()[0]->getMidiChannel(), 16);
    EXPECT_EQ (clip->getTakes()[1]->getMidiChannel(), 1);
    EXPECT_EQ (um->getNumActionsInCurrentTransaction(), 0);
    EXPECT_EQ (edit->hasChangedSinceSaved(), changedBefore);
}

TEST_F (MidiClipTest, TakesFirstAskedForFromSeveralThreadsAreMadeOnce)
{
    // A render may be the first to read a clip's takes while the message thread reads
    // them too: every reader must get the one set of lists, made once.
    for (int round = 0; round < 20; ++round)
    {
        // Each round needs a new clip, since its takes can be asked for the first time only once;
        // repeated rounds give different timings a chance.
        auto* clip = addClip (clipWithTakes ({ 60, 62, 64 }, 2, false));
        ASSERT_NE (clip, nullptr);

        constexpr int numThreads = 4;
        // One more than the started threads, because the test's own thread reads as well. Each
        // reader counts down and spins until all have arrived, which makes the first requests
        // nearly simultaneous.
        std::atomic<int> waiting { numThreads + 1 };
        // Readers write only to their own slot, so the arrays need no lock; they are compared
        // after the joins.
        std::array<const juce::OwnedArray<MidiList>*, numThreads + 1> seen {};
        std::array<MidiList*, numThreads + 1> current {};
        std::array<int, numThreads + 1> sizes {}, pitches {};
        std::atomic<bool> nodeMade { false };

        auto read = [&] (int i)
        {
            --waiting;

            while (waiting.load() > 0)
                std::this_thread::yield();

            // One reader builds the clip's playback node, as a render does.
            if (i == 1)
                nodeMade = clip->createAudioNode() != nullptr;

            auto& takes = clip->getTakes();
            seen[(size_t) i] = &takes;
            sizes[(size_t) i] = takes.size();
            current[(size_t) i] = &clip->getSequence();
            pitches[(size_t) i] = firstPitch (clip->getSequence());
        };

        std::vector<std::thread> threads;

        for (int i = 0; i < numThreads; ++i)
            threads.emplace_back (read, i + 1);

        // Runs on the test's thread. Left out, the start count would never reach 0 and the others
        // would spin forever.
        read (0);

        for (auto& t : threads)
            t.join();

        EXPECT_TRUE (nodeMade.load()) << round;

        for (int i = 0; i <= numThreads; ++i)
        {
            // Compares addresses: all readers must have been handed the same array. The size then
            // shows that none of them saw it half filled.
            EXPECT_EQ (seen[(size_t) i], seen[0]) << round << " " << i;
            EXPECT_EQ (sizes[(size_t) i], 3) << round << " " << i;
            EXPECT_EQ (current[(size_t) i], clip->getTakes()[2]) << round << " " << i;
            EXPECT_EQ (pitches[(size_t) i], 64) << round << " " << i;
        }
    }
}

TEST_F (MidiClipTest, ANewTakeKeepsTheClipsOwnNotesAsItsFirstTakeWhenTheTakesListIsEmpty)
{
    // A clip saved with its notes beside an empty takes list, and one saved without any.
    for (const bool emptyTakesList : { true, false })
    {
        SCOPED_TRACE (emptyTakesList ? "an empty takes list" : "no takes list");
        auto v = midiClipTree (0.0, 4.0);
        v.appendChild (sequenceWithNote (60), nullptr);

        if (emptyTakesList)
            v.appendChild (juce::ValueTree (ModelIds::TAKES), nullptr);

        auto* clip = addClip (v);
        ASSERT_NE (clip, nullptr);
        ASSERT_EQ (firstPitch (clip->getSequence()), 60);

        juce::MidiMessageSequence recorded;
        recorded.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 1.0);
        recorded.addEvent (juce::MidiMessage::noteOff (1, 67), 2.0);
        // Links the note-off to its note-on, from which a note gets its length.
        recorded.updateMatchedPairs();
        // The clip's own sequence has to become take 0 before the recording is added; otherwise
        // the recording would be the only take and the old notes would be missing from the list.
        // The recording comes second and is the current take.
        clip->addTake (recorded, false);

        ASSERT_EQ (clip->getTakes().size(), 2);
        ASSERT_NE (clip->getTakes()[0], nullptr);
        EXPECT_EQ (firstPitch (*clip->getTakes()[0]), 60);
        EXPECT_EQ (firstPitch (clip->getSequence()), 67);
    }
}
