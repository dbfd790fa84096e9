// Pasting tracks, plug-ins, LFOs, time signatures and pitch changes from the clipboard.
#include "selection/quorvelle_SelectionEditTestFixture.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditPaste.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_LFO.h>
#include <quorvelle_engine/model/automation/quorvelle_PitchSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <set>

using namespace quorvelle_engine;

namespace
{
    // The clipboard is a singleton that outlives each test, so it is emptied both before and
    // after; an entry left behind would otherwise be pasted by the next test. Most tests run in
    // the same order: fill the clipboard, set the insert point or cursor, take settledState(),
    // paste, check the result, then prove with expectOneUndoRestores() that a single undo brings
    // the old tree back.
    class EditPasteEntriesTest  : public quorvelle_test::SelectionEditTest
    {
    protected:
        void SetUp() override
        {
            SelectionEditTest::SetUp();
            Clipboard::getInstance()->clear();
        }

        void TearDown() override
        {
            Clipboard::getInstance()->clear();
            SelectionEditTest::TearDown();
        }

        // Replaces the clipboard's contents rather than adding to them, and keeps the order of the
        // list, which the tests with mixed entries rely on. The pointers are dereferenced
        // unchecked, so callers assert that their XML parsed before passing it here.
        static void putOnClipboard (std::initializer_list<const juce::XmlElement*> entries)
        {
            auto* clipboard = Clipboard::getInstance();
            clipboard->clear();

            for (auto* e : entries)
                clipboard->addItem (*e);
        }

        // The message loop is pumped after the paste so that updates delivered through it have
        // arrived by the time the caller looks at the tree or the selection.
        void paste()
        {
            pasteIntoEdit (*edit, edit->getViewState(), false, false, true, false, 0, false, false);
            quorvelle_test::pumpMessageLoop (50);
        }

        /** Starts a fresh undo transaction and returns the tree as it stands. */
        juce::String settledState()
        {
            // Pumping comes first so that updates still pending from the test's setup fall into
            // the old transaction. If they arrived later they would be undone together with the
            // paste, and the comparison with the snapshot would fail.
            quorvelle_test::pumpMessageLoop (50);
            edit->getUndoManager().beginNewTransaction();
            // The whole tree as text, so a later comparison notices any property or child that
            // differs, not only the ones a test names.
            return edit->state.toXmlString();
        }

        // Expects that settledState() was called just before the paste. undo() reverts one
        // transaction, so a paste spread over two would leave part of itself behind and the text
        // would differ. In the tests that loop over cases this also puts the edit back for the
        // next case.
        void expectOneUndoRestores (const juce::String& before)
        {
            EXPECT_TRUE (edit->getUndoManager().undo());
            quorvelle_test::pumpMessageLoop (50);
            EXPECT_EQ (edit->state.toXmlString(), before);
        }

        // Takes the first filter of the track's list without checking, so the track must have a
        // filter list that isn't empty.
        static AudioFilter& volumeOf (Track& t)
        {
            return *t.getFilterList()->getFilters().getFirst();
        }

        static std::unique_ptr<juce::XmlElement> trackSetOf (std::initializer_list<Track*> tracks)
        {
            auto set = std::make_unique<juce::XmlElement> ("TRACKSET");
            set->setAttribute ("name", "tracks");

            for (auto* t : tracks)
                set->addChildElement (t->state.createXml().release());

            return set;
        }

        /** Pastes one entry with the insert point on a track and one object (or nothing)
            selected; returns the tree as it was before.
        */
        juce::String pasteWithSelected (const juce::XmlElement& entry, Track& insertTrack, Selectable* selected)
        {
            // The insert point and the selection are set before the snapshot, so whatever they
            // change in the tree is already part of it and isn't mistaken for an effect of the
            // paste. Deselecting first makes a null selected mean that nothing at all is selected.
            putOnClipboard ({ &entry });
            edit->getViewState().insertPointTrackID = insertTrack.itemID;
            selection.deselectAll();

            if (selected != nullptr)
                selection.select (selected, false);

            const auto before = settledState();
            paste();
            return before;
        }
    };

    // Walks the tree depth first, parent before children, and appends every value it finds without
    // dropping repeats, so that the caller can detect an id that occurs twice. Nodes of the type
    // that lack the property are skipped.
    void collectAttribute (const juce::ValueTree& v, const juce::Identifier& type, const juce::Identifier& name,
                           juce::StringArray& found)
    {
        if (v.hasType (type) && v.hasProperty (name))
            found.add (v[name].toString());

        for (const auto& child : v)
            collectAttribute (child, type, name, found);
    }
}

//==============================================================================
TEST_F (EditPasteEntriesTest, IdRenewalHelpersRenewLFOsAndNestedTracks)
{
    // By child index: 0 is the folder's clip, 1 the LFO list, 2 and 3 the nested tracks, 4 the
    // lower-case track. The mixed case of the tags and the items nested deeper are there on
    // purpose, to show how far each helper reaches and how strictly it compares names.
    auto xml = juce::parseXML ("<FOLDERTRACK mediaId=\"1/10\">"
                               "  <CLIP mediaId=\"1/20\"/>"
                               "  <LFOS><LFO mediaId=\"0/30\"><LFO mediaId=\"0/99\"/></LFO><lfo mediaId=\"0/31\"/></LFOS>"
                               "  <TRACK mediaId=\"1/11\"><clip mediaId=\"1/21\"/><PLUGIN><CLIP mediaId=\"1/22\"/></PLUGIN></TRACK>"
                               "  <TRACK mediaId=\"1/12\"/>"
                               "  <track mediaId=\"1/13\"/>"
                               "</FOLDERTRACK>");
    ASSERT_NE (xml, nullptr);

    // The result pairs each old id with its replacement, in document order. Of the three LFO
    // elements two are renewed: the lower-case one counts, the one inside another LFO does not.
    const auto lfoPairs = assignNewIDsToLFOs (*xml);
    ASSERT_EQ (lfoPairs.size(), 2);
    EXPECT_EQ (lfoPairs[0].first.toString(), "0/30");
    EXPECT_EQ (lfoPairs[1].first.toString(), "0/31");

    auto* lfos = xml->getChildByName ("LFOS");
    EXPECT_EQ (lfos->getChildElement (0)->getStringAttribute ("mediaId"), lfoPairs[0].second.toString());
    EXPECT_EQ (lfos->getChildElement (1)->getStringAttribute ("mediaId"), lfoPairs[1].second.toString());
    EXPECT_EQ (lfos->getChildElement (0)->getChildElement (0)->getStringAttribute ("mediaId"), "0/99");   // inside an LFO: left

    // New LFO ids stay in project 0, as the old ones were, while the tracks below take the project
    // id passed in.
    for (auto& p : lfoPairs)
        EXPECT_EQ (p.second.getProjectID(), 0);

    // The folder and its nested tracks are renewed in one call, so 1/10, 1/11 and 1/12 all become
    // ids of project 7.
    assignNewIDsToTrack (*xml, 7);
    std::set<juce::String> trackIds;

    for (auto* t : { xml.get(), xml->getChildElement (2), xml->getChildElement (3) })
    {
        const auto id = ProjectItemID::fromString (t->getStringAttribute ("mediaId"));
        EXPECT_EQ (id.getProjectID(), 7);
        trackIds.insert (id.toString());
    }

    // A set drops repeats, so a size of 3 means the three new ids differ from one another.
    EXPECT_EQ (trackIds.size(), 3u);
    // Clips directly inside a track lose their id instead of getting a new one.
    EXPECT_FALSE (xml->getChildElement (0)->hasAttribute ("mediaId"));                  // the folder's clip
    EXPECT_FALSE (xml->getChildElement (2)->getChildElement (0)->hasAttribute ("mediaId"));   // "clip" in any case
    // This clip sits inside a PLUGIN element and not directly in the track, so its id is left
    // alone.
    EXPECT_EQ (xml->getChildElement (2)->getChildElement (1)->getChildElement (0)->getStringAttribute ("mediaId"), "1/22");
    EXPECT_EQ (xml->getChildElement (4)->getStringAttribute ("mediaId"), "1/13");       // track tags match exactly
}

//==============================================================================
TEST_F (EditPasteEntriesTest, APastedTrackIsModulatedByItsOwnPastedLFO)
{
    // Builds a track with two internal references by id: the volume parameter points at the
    // track's LFO, and currentAutoParamFilter points at the volume filter. When ids are renewed on
    // pasting, both have to follow to the new objects.
    auto& source = audioTrack (0);
    auto* lfo = source.insertNewLFO (0, nullptr);
    ASSERT_NE (lfo, nullptr);
    auto& volume = volumeOf (source);
    auto* param = volume.getAutomatableParameter (0);
    ASSERT_NE (param, nullptr);
    param->setAutomationSource (lfo);
    source.currentAutoParamFilter = volume.itemID;

    // The XML is taken after both references are set, so it carries the old ids that the paste has
    // to translate.
    auto set = trackSetOf ({ &source });
    putOnClipboard ({ set.get() });
    // Called only for its effect, as the result is dropped. It runs before settledState(), which
    // keeps anything it changes out of the transaction undone at the end.
    audioTrack (1);
    const auto before = settledState();
    const auto tracksBefore = edit->getAllTracks (true);

    paste();

    // It goes right after the insert track, the first audio track.
    auto tracks = edit->getAllTracks (true);
    ASSERT_EQ (tracks.size(), tracksBefore.size() + 1);
    // If the source were the last track, the index would be past the end; JUCE arrays then return
    // null, which the next assertion catches.
    auto* pasted = tracks[tracks.indexOf (&source) + 1];
    ASSERT_NE (pasted, nullptr);
    // Rules out that the neighbour is simply a track that was there before.
    EXPECT_FALSE (tracksBefore.contains (pasted));
    EXPECT_NE (pasted->itemID, source.itemID);
    EXPECT_EQ (pasted->itemID.getProjectID(), edit->getProjectID());
    EXPECT_TRUE (selection.isSelected (pasted));

    auto* pastedList = pasted->getLFOList();
    ASSERT_NE (pastedList, nullptr);
    ASSERT_EQ (pastedList->getLFOs().size(), 1);
    auto* pastedLFO = pastedList->getLFOs()[0].get();
    EXPECT_NE (pastedLFO->itemID, lfo->itemID);

    auto& pastedVolume = volumeOf (*pasted);
    EXPECT_NE (pastedVolume.itemID, volume.itemID);
    // Compares pointers: the pasted parameter must be driven by the pasted LFO object. Had the old
    // id survived, it would resolve to the source track's LFO instead.
    EXPECT_EQ (pastedVolume.getAutomatableParameter (0)->getAutomationSource(), pastedLFO);
    EXPECT_EQ (param->getAutomationSource(), lfo);   // the copied track keeps its own
    EXPECT_EQ (pasted->currentAutoParamFilter.get(), pastedVolume.itemID);

    // No id of the edit is held twice.
    juce::StringArray ids;
    // Tracks, LFOs and filters go into one list, so an id shared between two kinds is caught as
    // well as one repeated within a kind. Removing duplicates shrinks the list as soon as one
    // value occurs twice.
    collectAttribute (edit->state, ModelIds::TRACK, ModelIds::mediaId, ids);
    collectAttribute (edit->state, ModelIds::LFO, ModelIds::mediaId, ids);
    collectAttribute (edit->state, ModelIds::FILTER, ModelIds::id, ids);
    const auto count = ids.size();
    ids.removeDuplicates (false);
    EXPECT_EQ (ids.size(), count);

    expectOneUndoRestores (before);
}

// Checks where a set of tracks lands relative to the insert track, and that the tracks keep their
// own order there.
TEST_F (EditPasteEntriesTest, PastedTracksFollowTheInsertTrackInsideAFolder)
{
    auto* folder = edit->insertNewFolderTrack ({}, nullptr, false);
    ASSERT_NE (folder, nullptr);
    // The second part of the insert point names the track to follow. It is empty for the first
    // one, and names inner for the next, so the folder starts out as inner, last.
    auto* inner = edit->insertNewAudioTrack ({ folder->itemID, {} }, nullptr);
    auto* innerLast = edit->insertNewAudioTrack ({ folder->itemID, inner->itemID }, nullptr);
    ASSERT_TRUE (inner != nullptr && innerLast != nullptr);
    inner->name = "inner";
    innerLast->name = "last";

    auto a = std::make_unique<juce::XmlElement> ("TRACK");
    a->setAttribute ("name", "pasted A");
    a->setAttribute ("mediaId", inner->itemID.toString());   // the same id as a track of the edit
    // The second track has a lower-case tag and no id at all; it must be pasted all the same and
    // end up with an id of its own.
    auto b = std::make_unique<juce::XmlElement> ("track");
    b->setAttribute ("name", "pasted B");
    juce::XmlElement set ("TRACKSET");
    set.addChildElement (a.release());
    set.addChildElement (b.release());

    // An ordinary insert track puts the set after itself, while a folder takes it in at the top,
    // ahead of its present children.
    struct Case { const char* where; Track* insertTrack; juce::StringArray expectedInFolder; };
    const Case cases[] = {
        { "after a track in the folder", inner,  { "inner", "pasted A", "pasted B", "last" } },
        { "into the folder itself",      folder, { "pasted A", "pasted B", "inner", "last" } },
    };

    for (auto& c : cases)
    {
        putOnClipboard ({ &set });
        edit->getViewState().insertPointTrackID = c.insertTrack->itemID;
        selection.deselectAll();
        const auto before = settledState();

        paste();

        juce::StringArray names;

        for (auto* t : folder->findAllSubTracks (false))
            names.add (t->name.get());

        EXPECT_EQ (names, c.expectedInFolder) << c.where;

        std::set<ProjectItemID> ids;

        // insert() reports false for an id already seen. This would catch the first pasted track
        // keeping the id it shares with inner.
        for (auto* t : edit->getAllTracks (true))
            EXPECT_TRUE (ids.insert (t->itemID).second) << c.where;

        // Also needed for the loop: without it the second case would start with the first case's
        // tracks still in the folder.
        expectOneUndoRestores (before);
    }
}

//==============================================================================
TEST_F (EditPasteEntriesTest, APluginGoesNextToTheSelectedOneOrFirstOnTheInsertTrack)
{
    // The first track serves as the insert track in every case, and the second holds the things
    // that can be selected, so the list in which the plug-in turns up shows which of the two
    // decided.
    auto& first = audioTrack (0);
    auto& second = audioTrack (1);
    juce::ValueTree lowpass (ModelIds::FILTER);
    lowpass.setProperty (ModelIds::type, "lowpass", nullptr);
    auto lastOnSecond = second.getFilterList()->insertFilter (lowpass, -1);
    ASSERT_NE (lastOnSecond, nullptr);
    const int lastIndex = second.getFilterList()->indexOf (lastOnSecond.get());
    // The filter to select must not be at index 0, or a plug-in placed at the selection could not
    // be told from one placed first.
    ASSERT_GT (lastIndex, 0);

    // The copy has the same id as the filter on the second track; the changed name is what
    // identifies the pasted one in the checks.
    auto copied = lastOnSecond->state.createXml();
    copied->setAttribute ("name", "pasted");

    juce::ValueTree clipState (ModelIds::CLIP);
    clipState.setProperty (ModelIds::type, "wave", nullptr);
    clipState.setProperty (ModelIds::start, 1.0, nullptr);
    clipState.setProperty (ModelIds::length, 2.0, nullptr);
    // The clip is created by adding its state to the track's tree. No mediaId was set above, so
    // the id read on the next line is one written during the append; it is visible here because
    // ValueTree copies share their data.
    second.state.appendChild (clipState, nullptr);
    auto* clip = second.findClipForID (ProjectItemID::fromProperty (clipState, ModelIds::mediaId));
    ASSERT_NE (clip, nullptr);

    // A MIDI clip on a track without room for it refuses plug-ins: the insert track takes it.
    juce::ValueTree midiState (ModelIds::CLIP);
    midiState.setProperty (ModelIds::type, "midi", nullptr);
    midiState.setProperty (ModelIds::start, 4.0, nullptr);
    midiState.setProperty (ModelIds::length, 1.0, nullptr);
    second.state.appendChild (midiState, nullptr);
    auto* midiClip = second.findClipForID (ProjectItemID::fromProperty (midiState, ModelIds::mediaId));
    ASSERT_NE (midiClip, nullptr);
    ASSERT_EQ (midiClip->getFilterList(), nullptr);

    // The pasted plug-in takes over the index of the selected one and pushes it down: with the
    // selected filter at 1, the new one is at 1 and the selected one moves to 2.
    struct Case { const char* what; Selectable* selected; AudioFilterList* expectedList; int expectedIndex; };
    const Case cases[] = {
        { "nothing selected",           nullptr,                                   first.getFilterList(),  0 },
        { "a plug-in selected",         lastOnSecond.get(),                        second.getFilterList(), lastIndex },
        { "a clip selected",            clip,                                      clip->getFilterList(),  0 },
        { "a clip without plug-ins",    midiClip,                                  first.getFilterList(),  0 },
    };

    for (auto& c : cases)
    {
        ASSERT_NE (c.expectedList, nullptr) << c.what;
        const auto before = pasteWithSelected (*copied, first, c.selected);

        auto filters = c.expectedList->getFilters();
        auto* pasted = filters[c.expectedIndex];
        ASSERT_NE (pasted, nullptr) << c.what;
        EXPECT_EQ (pasted->state[ModelIds::name].toString(), "pasted") << c.what;
        EXPECT_NE (pasted->itemID, lastOnSecond->itemID) << c.what;
        EXPECT_TRUE (selection.isSelected (pasted)) << c.what;
        // Undoing here keeps lastIndex and the expected positions valid for the cases that follow.
        expectOneUndoRestores (before);
    }
}

// The same placement rule as for plug-ins, applied to LFO lists: the selected LFO decides the
// track and the index, and the insert track is used when nothing is selected.
TEST_F (EditPasteEntriesTest, AnLFOGoesBeforeTheSelectedOneOrFirstOnTheInsertTrack)
{
    auto& first = audioTrack (0);
    auto& second = audioTrack (1);
    auto* a = second.insertNewLFO (0, nullptr);
    auto* b = second.insertNewLFO (1, nullptr);
    ASSERT_TRUE (a != nullptr && b != nullptr);
    // The name is set before the XML is taken, so the original and the copy are both called "a"
    // and the id check below has to tell them apart.
    a->state.setProperty (ModelIds::name, "a", nullptr);
    auto copied = a->state.createXml();

    // With b selected at index 1, the second track goes from a, b to a, pasted, b: index 1 of 3.
    // The first track has no LFO to begin with, so there the pasted one is the only one.
    struct Case { const char* what; LFO* selected; Track* expectedTrack; int expectedIndex; int expectedCount; };
    const Case cases[] = {
        { "nothing selected",     nullptr, &first,  0, 1 },
        { "the second selected",  b,       &second, 1, 3 },
    };

    for (auto& c : cases)
    {
        const auto before = pasteWithSelected (*copied, first, c.selected);

        auto* list = c.expectedTrack->getLFOList();
        ASSERT_NE (list, nullptr) << c.what;
        auto lfos = list->getLFOs();
        ASSERT_EQ (lfos.size(), c.expectedCount) << c.what;
        auto* pasted = lfos[c.expectedIndex].get();
        EXPECT_EQ (pasted->state[ModelIds::name].toString(), "a") << c.what;
        EXPECT_NE (pasted->itemID, a->itemID) << c.what;
        EXPECT_TRUE (selection.isSelected (pasted)) << c.what;
        expectOneUndoRestores (before);
    }
}

//==============================================================================
TEST_F (EditPasteEntriesTest, TimeSignaturesAndPitchesKeepTheirDistancesFromTheCursor)
{
    // The cursor is at beat 20 and the earliest beat in both sections is 8, so everything moves by
    // 12: the signatures from 8 and 12 to 20 and 24, the pitches from 8 and 10.5 to 20 and 22.5.
    audioTrack (0);
    auto& tempo = edit->getTempoSequence();
    auto& vs = edit->getViewState();
    vs.cursorPosition = tempo.beatsToTime (20.0);

    auto sigs = juce::parseXML ("<TIMESIGSETTINGSECTION name=\"time signature\">"
                                "<TIMESIGSETTING beat=\"8\" numerator=\"3\" denominator=\"4\"/>"
                                "<TIMESIGSETTING beat=\"12\" numerator=\"7\" denominator=\"8\" triplets=\"yes\"/>"
                                "</TIMESIGSETTINGSECTION>");
    auto pitches = juce::parseXML ("<PITCHSECTION name=\"pitch change\">"
                                   "<PITCH beat=\"8\" pitch=\"62\"/><PITCH beat=\"10.5\" pitch=\"65\"/>"
                                   "</PITCHSECTION>");
    ASSERT_TRUE (sigs != nullptr && pitches != nullptr);

    // Both sections are pasted by one call after one snapshot, so the single undo at the end has
    // to remove the two of them together.
    putOnClipboard ({ sigs.get(), pitches.get() });
    const auto before = settledState();
    paste();

    // The beats are converted to times again with the sequence as it stands after the paste. The
    // small offset looks just past the start, so rounding can't select the signature before it.
    auto* at20 = tempo.getTimeSigAt (tempo.beatsToTime (20.0) + 0.001);
    auto* at24 = tempo.getTimeSigAt (tempo.beatsToTime (24.0) + 0.001);
    ASSERT_TRUE (at20 != nullptr && at24 != nullptr);
    // The start beat is compared too, because a lookup by position could also return an earlier
    // signature that is still in force there.
    EXPECT_EQ (at20->startBeat.get(), 20);
    EXPECT_EQ (at20->getName(), "3/4");
    // Without the attribute, triplets is off; "yes" on the second signature turns it on.
    EXPECT_FALSE (at20->triplets.get());
    EXPECT_EQ (at24->startBeat.get(), 24);
    EXPECT_EQ (at24->getName(), "7/8");
    EXPECT_TRUE (at24->triplets.get());

    auto& pitchSequence = edit->getPitchSequence();
    auto* p20 = pitchSequence.getPitchAtBeat (20.0);
    auto* p22 = pitchSequence.getPitchAtBeat (22.5);
    ASSERT_TRUE (p20 != nullptr && p22 != nullptr);
    // As with the signatures, the start shows that the change begins at this beat and isn't an
    // earlier one carried on.
    EXPECT_DOUBLE_EQ (p20->startBeat.get(), 20.0);
    EXPECT_EQ (p20->pitch.get(), 62);
    EXPECT_DOUBLE_EQ (p22->startBeat.get(), 22.5);
    EXPECT_EQ (p22->pitch.get(), 65);

    // The last section's paste is what stays selected.
    EXPECT_TRUE (selection.isSelected (p20) && selection.isSelected (p22));
    EXPECT_FALSE (selection.isSelected (at20));

    expectOneUndoRestores (before);
}

//==============================================================================
namespace
{
    /** A MIDI editor strip that notes what the edit looked like each time it was asked
        to paste.
    */
    struct RecordingMidiStrip  : public MidiEditorStrip
    {
        explicit RecordingMidiStrip (Edit& e) : edit (e) {}

        bool pasteFromClipboard() override
        {
            // The counts are taken at the moment of the call. They show which of the other
            // clipboard entries had been pasted by then, and the length of either array tells how
            // often the strip was asked.
            pitchesSeen.add (edit.getPitchSequence().getNumPitches());
            tracksSeen.add (edit.getAllTracks (true).size());
            // Reports the notes as taken, although nothing is added to the edit.
            return true;
        }

        // Held by reference, so the edit must outlive the strip.
        Edit& edit;
        juce::Array<int> pitchesSeen, tracksSeen;
    };

    // parseXML() returns null for text that doesn't parse, so the tests check the result before
    // using it.
    std::unique_ptr<juce::XmlElement> midiNotesEntry()
    {
        return juce::parseXML ("<MIDINOTES><NOTE p=\"60\" b=\"0\" l=\"1\" v=\"100\"/></MIDINOTES>");
    }
}

TEST_F (EditPasteEntriesTest, MidiNotesGoToTheLastUsedStripOnceInClipboardOrder)
{
    auto& track = audioTrack (0);
    edit->getViewState().cursorPosition = edit->getTempoSequence().beatsToTime (8.0);
    auto pitches = juce::parseXML ("<PITCHSECTION name=\"pitch change\"><PITCH beat=\"4\" pitch=\"62\"/></PITCHSECTION>");
    auto notes = midiNotesEntry();
    auto tracks = trackSetOf ({ &track });
    ASSERT_TRUE (pitches != nullptr && notes != nullptr);

    RecordingMidiStrip strip (*edit);
    auto& callouts = quorvelle_test::TestCallouts::get();
    callouts.midiStrip = &strip;

    // The notes stand between two entries whose effect can be counted, which turns the order of
    // pasting into numbers: when the strip is called there must be one more pitch and not yet one
    // more track.
    putOnClipboard ({ pitches.get(), notes.get(), tracks.get() });
    const int pitchesBefore = edit->getPitchSequence().getNumPitches();
    const int tracksBefore = edit->getAllTracks (true).size();
    paste();

    // Asked once, with no track (any strip), after the pitch change and before the track.
    ASSERT_EQ (strip.pitchesSeen.size(), 1);
    // The expected array holds one element, a null track pointer, and isn't empty; the comparison
    // therefore checks both the number of requests and their argument.
    EXPECT_EQ (callouts.midiStripTracksAsked, juce::Array<AudioTrack*> (nullptr));
    EXPECT_EQ (strip.pitchesSeen[0], pitchesBefore + 1);
    EXPECT_EQ (strip.tracksSeen[0], tracksBefore);
    EXPECT_EQ (edit->getAllTracks (true).size(), tracksBefore + 1);

    // Without a MIDI notes entry the strip is not asked at all.
    putOnClipboard ({ pitches.get() });
    paste();
    // Still 1 from the first paste, because the strip's records are not reset in between.
    EXPECT_EQ (strip.pitchesSeen.size(), 1);
    EXPECT_EQ (callouts.midiStripTracksAsked.size(), 1);
}

// No strip is provided here, so the notes have nowhere to go. The strip is still asked for once,
// but no message appears and the clipboard keeps its entry.
TEST_F (EditPasteEntriesTest, MidiNotesWithoutAStripChangeNothing)
{
    audioTrack (0);
    auto notes = midiNotesEntry();
    ASSERT_TRUE (notes != nullptr);
    putOnClipboard ({ notes.get() });

    auto& undo = edit->getUndoManager();
    const auto before = settledState();
    // Counted after settledState() has begun a new transaction. An unchanged count shows that the
    // paste did not even record an action without visible effect, which comparing the trees alone
    // would miss.
    const int transactionsBefore = undo.getNumActionsInCurrentTransaction();
    paste();

    EXPECT_EQ (quorvelle_test::TestCallouts::get().midiStripTracksAsked.size(), 1);
    EXPECT_EQ (edit->state.toXmlString(), before);
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), transactionsBefore);
    EXPECT_TRUE (quorvelle_test::TestCallouts::get().bubbleErrors.isEmpty());
    EXPECT_EQ (Clipboard::getInstance()->getItems().size(), 1);
}

//==============================================================================
TEST_F (EditPasteEntriesTest, BadEntriesAreRefusedWithAMessageAndChangeNothing)
{
    // Each entry is well-formed XML with something in it that the check must refuse. Ids have to
    // be unique across levels too: 0/5 is used by a top-level track and again by one inside a
    // folder, and 0/7 by a rack and the plug-in within it. Pitch 128 is one above the highest MIDI
    // note, 127.
    struct Case { const char* what; const char* xml; };

    const Case cases[] = {
        { "unknown element in a track set", "<TRACKSET><TRACK mediaId=\"0/1\"/><AUDIOSEGMENT/></TRACKSET>" },
        { "older plug-in state",            "<TRACKSET><TRACK><FILTER type=\"volume\" id=\"0/4\"><VSTDATA>abc</VSTDATA></FILTER></TRACK></TRACKSET>" },
        { "older flat folder list",         "<TRACKSET><TRACK mediaId=\"0/2\" parentId=\"0/1\"/></TRACKSET>" },
        { "MIDI times in seconds",          "<TRACKSET><TRACK><CLIP type=\"midi\"><MIDISEQUENCE><NOTE p=\"60\" t=\"1\"/></MIDISEQUENCE></CLIP></TRACK></TRACKSET>" },
        { "older step clip",                "<TRACKSET><TRACK><CLIP type=\"sequencer\"><CHANNEL/></CLIP></TRACK></TRACKSET>" },
        { "two tracks with one id",         "<TRACKSET><TRACK mediaId=\"0/5\"/><FOLDERTRACK><TRACK mediaId=\"0/5\"/></FOLDERTRACK></TRACKSET>" },
        { "two LFOs with one id",           "<TRACKSET><TRACK><LFOS><LFO mediaId=\"0/6\"/><LFO mediaId=\"0/6\"/></LFOS></TRACK></TRACKSET>" },
        { "two plug-ins with one id",       "<FILTER type=\"rack\" id=\"0/7\"><FILTER type=\"volume\" id=\"0/7\"/></FILTER>" },
        { "plug-in without a type",         "<FILTER id=\"0/8\"/>" },
        { "LFO in an older layout",         "<LFO mediaId=\"0/9\"><FILTER type=\"x\"><VSTDATA/></FILTER></LFO>" },
        { "time signature of 0 beats",      "<TIMESIGSETTINGSECTION><TIMESIGSETTING beat=\"0\" numerator=\"0\" denominator=\"4\"/></TIMESIGSETTINGSECTION>" },
        { "time signature without parts",   "<TIMESIGSETTINGSECTION><TIMESIGSETTING beat=\"0\"/></TIMESIGSETTINGSECTION>" },
        { "time signature beat not a number", "<TIMESIGSETTINGSECTION><TIMESIGSETTING beat=\"nan\" numerator=\"3\" denominator=\"4\"/></TIMESIGSETTINGSECTION>" },
        { "unknown element in a section",   "<TIMESIGSETTINGSECTION><TEMPO beat=\"0\"/></TIMESIGSETTINGSECTION>" },
        { "pitch out of range",             "<PITCHSECTION><PITCH beat=\"0\" pitch=\"128\"/></PITCHSECTION>" },
        { "pitch without a beat",           "<PITCHSECTION><PITCH pitch=\"60\"/></PITCHSECTION>" },
    };

    // A good entry ahead of the bad one is not pasted either.
    auto good = juce::parseXML ("<TRACKSET><TRACK name=\"good\"/></TRACKSET>");
    ASSERT_NE (good, nullptr);
    // An empty string from checkClipboardEntry() means the entry is accepted, any text is the
    // reason for refusal. Checking that the good entry passes alone makes sure that it is the bad
    // one that stops the paste below.
    EXPECT_TRUE (checkClipboardEntry (*good).isEmpty());
    audioTrack (0);
    // One snapshot serves every case, since none of them may change the tree; no undo is needed
    // between them.
    const auto before = settledState();

    for (auto& c : cases)
    {
        auto bad = juce::parseXML (c.xml);
        // A null here would mean a typing error in the table, not a refused entry.
        ASSERT_NE (bad, nullptr) << c.what;
        EXPECT_TRUE (checkClipboardEntry (*bad).isNotEmpty()) << c.what;

        // The good track comes first, so if entries were checked one at a time while pasting, it
        // would already be in the edit when the bad one is reached.
        putOnClipboard ({ good.get(), bad.get() });
        // Messages collect across the cases, so they are cleared to make the count of 1 belong to
        // this paste.
        quorvelle_test::TestCallouts::get().bubbleErrors.clear();
        paste();

        EXPECT_EQ (quorvelle_test::TestCallouts::get().bubbleErrors.size(), 1) << c.what;
        EXPECT_EQ (edit->state.toXmlString(), before) << c.what;
    }
}

TEST_F (EditPasteEntriesTest, APluginOfAnUnknownTypeIsReportedAndChangesNothing)
{
    audioTrack (0);
    auto unknown = juce::parseXML ("<FILTER type=\"no such plug-in\" id=\"0/12\"/>");
    ASSERT_NE (unknown, nullptr);
    // The check passes this entry because it has a type, whatever that type is. The failure
    // therefore shows up only during the paste itself, which must still give exactly one message
    // and leave the tree as it was.
    EXPECT_TRUE (checkClipboardEntry (*unknown).isEmpty());
    putOnClipboard ({ unknown.get() });
    const auto before = settledState();

    paste();

    EXPECT_EQ (quorvelle_test::TestCallouts::get().bubbleErrors.size(), 1);
    EXPECT_EQ (edit->state.toXmlString(), before);
}
