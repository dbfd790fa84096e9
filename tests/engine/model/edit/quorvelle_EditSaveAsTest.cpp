// Saving an edit as a new project item, telling it that source files changed, stepping
// through its history, keeping its item's length, and the objects that refer to items.
#include "quorvelle_ProjectTestHelpers.h"
#include "quorvelle_PluginTestFilters.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditMediaReferences.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;
using quorvelle_test::TestCallouts;

namespace
{
    // Each test starts from a listed project holding one edit item, whose file on disk has a
    // single track called Drums, and an Edit loaded from that item. The tests compare three things
    // that can drift apart: the Edit in memory, the ProjectItem that stands for it, and the file
    // on disk. Choosers and questions are answered through TestCallouts, which also records what
    // was asked.
    class EditSaveAsTest  : public quorvelle_test::ProjectTest
    {
    protected:
        void SetUp() override
        {
            ProjectTest::SetUp();
            SelectableUpdateTimer::createInstance();
            project = createListedProject ("Song");
            ASSERT_NE (project, nullptr);
            item = project->createNewEdit();
            ASSERT_NE (item, nullptr);
            // The file must get its text before the Edit is built, because the Edit reads its
            // tracks from the item's file. The text is then read back so that a later test can
            // prove the original was left untouched.
            ASSERT_TRUE (item->getSourceFile().replaceWithText ("<EDIT><TRACK name=\"Drums\"/></EDIT>"));
            originalText = item->getSourceFile().loadFileAsString();
            edit = std::make_unique<Edit> (item->getID(), 0, nullptr, 10);
        }

        void TearDown() override
        {
            // The edit goes before the project and item it was loaded from, and all three go
            // before the base class tears down. Left to the destructor, they would outlive that
            // step. A fatal failure in SetUp still leads here, so edit may be null, which reset
            // accepts.
            edit.reset();
            project = nullptr;
            item = nullptr;
            ProjectTest::TearDown();
        }

        juce::File folder() const       { return project->getProjectFolder(); }

        /** Adds a wave clip's tree, with any further properties, to the first audio track. */
        AudioTrack& addWaveClip (double start, double length, const juce::NamedValueSet& properties = {})
        {
            // The result of getFirst is dereferenced unchecked, which relies on the fixture's file
            // supplying one audio track.
            auto& track = *edit->getTracksOfType<AudioTrack>().getFirst();
            juce::ValueTree clipState (ModelIds::CLIP);
            clipState.setProperty (ModelIds::type, "wave", nullptr);
            clipState.setProperty (ModelIds::start, start, nullptr);
            clipState.setProperty (ModelIds::length, length, nullptr);

            // Extra properties are set after type, start and length, so one with the same name
            // would replace the value given above.
            for (auto& p : properties)
                clipState.setProperty (p.name, p.value, nullptr);

            // The clip's tree is complete before it joins the track, so whatever reacts to the new
            // child sees all its properties. The null undo manager keeps the addition out of the
            // undo history. Tests that depend on the edit's length call invalidateLength
            // afterwards.
            track.state.appendChild (clipState, nullptr);
            return track;
        }

        Project::Ptr project;
        ProjectItem::Ptr item;
        juce::String originalText;
        std::unique_ptr<Edit> edit;
    };

    // Reads the file on disk rather than the edit in memory, so it shows what was really written.
    // Only TRACK elements directly under the root count. A file that is absent or can't be parsed
    // gives an empty string, and comparing with a single name also proves there is just one track.
    juce::String trackNamesIn (const juce::File& editFile)
    {
        juce::StringArray names;

        if (auto xml = juce::parseXML (editFile))
            for (auto* t : xml->getChildWithTagNameIterator ("TRACK"))
                names.add (t->getStringAttribute ("name"));

        return names.joinIntoString (",");
    }
}

//==============================================================================
TEST_F (EditSaveAsTest, TheEditLoadsTheFileOfItsProjectItem)
{
    EXPECT_EQ (edit->getEditFile(), item->getSourceFile());
    EXPECT_EQ (edit->getTracksOfType<AudioTrack>().getFirst()->getName(), "Drums");
}

TEST_F (EditSaveAsTest, SavingAsANewFileMakesANewItemAndLeavesTheOriginal)
{
    item->setDescription ("first take");
    item->setNamedProperty ("marks", "1 2");
    const int itemsBefore = project->getNumProjectItems();
    const auto oldID = item->getID();
    const auto oldTemp = edit->getTempVersionFile();
    // A leftover temp file is planted here so that the check for its removal at the end of the
    // test means something.
    ASSERT_TRUE (oldTemp.replaceWithText ("left from autosave"));

    // The new name exists only in memory. It should reach the new files, while the original file
    // keeps its first text.
    edit->getTracksOfType<AudioTrack>().getFirst()->setName ("Bass");

    // The answer lacks the extension, and another extension is replaced.
    for (auto answer : { juce::String ("Remix"), juce::String ("Live.txt") })
    {
        SCOPED_TRACE (answer);
        // For "Remix" this adds the extension, and for "Live.txt" it swaps .txt for it, giving
        // Live.quorvelleedit. The chooser is handed the raw answer, so saveAs has to do the same
        // work itself.
        const auto expected = folder().getChildFile (answer).withFileExtension (".quorvelleedit");
        TestCallouts::get().filesToChoose.push_back (folder().getChildFile (answer));

        ASSERT_TRUE (edit->saveAs());
        EXPECT_EQ (edit->getEditFile(), expected);
        EXPECT_EQ (trackNamesIn (expected), "Bass");
        EXPECT_NE (edit->getProjectItemID(), oldID);
        // The edit's own state has to carry the new item's ID as well, in the same string form
        // that the ID object gives.
        EXPECT_EQ (edit->state[ModelIds::mediaId].toString(), edit->getProjectItemID().toString());
        ASSERT_NE (edit->getXmlEdit(), nullptr);
        EXPECT_EQ (edit->getXmlEdit()->file, expected);

        auto newItem = manager->getProjectItem (edit->getProjectItemID());
        ASSERT_NE (newItem, nullptr);
        EXPECT_EQ (newItem->getName(), expected.getFileNameWithoutExtension());
        // On the second pass the edit already belongs to the Remix item, so the description and
        // the marks property must survive being carried over twice.
        EXPECT_EQ (newItem->getDescription(), "first take");
        EXPECT_EQ (newItem->getNamedProperty ("marks"), "1 2");
        EXPECT_EQ (newItem->getType(), "edit");
    }

    // Nothing was asked: none of the files existed.
    EXPECT_TRUE (TestCallouts::get().questionsAsked.isEmpty());
    ASSERT_EQ (TestCallouts::get().fileRequests.size(), 2);
    EXPECT_EQ (TestCallouts::get().fileRequests[0].title, "Save As...");
    EXPECT_EQ (TestCallouts::get().fileRequests[0].patterns, "*.quorvelleedit");

    // One new item for each of the two answers.
    EXPECT_EQ (project->getNumProjectItems(), itemsBefore + 2);
    EXPECT_EQ (item->getSourceFile().loadFileAsString(), originalText);
    EXPECT_EQ (manager->getProjectItem (oldID), item);
    EXPECT_FALSE (oldTemp.exists());
}

TEST_F (EditSaveAsTest, TheChooserStartsAtTheNextFreeNumberedName)
{
    // No file is queued, so the chooser is cancelled and nothing is saved. Only the recorded
    // request matters here, which is why the result is ignored.
    edit->saveAs();
    ASSERT_EQ (TestCallouts::get().fileRequests.size(), 1);
    const auto proposed = TestCallouts::get().fileRequests[0].initialFile;
    EXPECT_EQ (proposed.getParentDirectory(), item->getSourceFile().getParentDirectory());
    EXPECT_NE (proposed, item->getSourceFile());
    EXPECT_FALSE (proposed.exists());
}

TEST_F (EditSaveAsTest, CancellingLosesNothingAndChangesNothing)
{
    const auto oldID = item->getID();
    const int itemsBefore = project->getNumProjectItems();
    const auto existing = folder().getChildFile ("Taken.quorvelleedit");
    ASSERT_TRUE (existing.replaceWithText ("keep me"));

    // The chooser is cancelled, then the overwrite question is.
    EXPECT_FALSE (edit->saveAs());

    // This time a file is chosen but no answer is queued for the overwrite question, which then
    // counts as cancelled.
    TestCallouts::get().filesToChoose.push_back (existing);
    EXPECT_FALSE (edit->saveAs());
    // A count of one also shows that the first attempt, cancelled at the chooser, never reached
    // the question.
    ASSERT_EQ (TestCallouts::get().questionsAsked.size(), 1);
    // This is a reference into the recorded questions, so it is read only before the next saveAs,
    // which can add another entry.
    const auto& q = TestCallouts::get().questionsAsked[0];
    EXPECT_EQ (q.title, "Save Edit...");
    EXPECT_EQ (q.message, "The file \n\n" + existing.getFullPathName() + "\n\n already exists. Do you want to overwrite it?");
    EXPECT_EQ (q.button1, "Overwrite");

    EXPECT_EQ (existing.loadFileAsString(), "keep me");
    EXPECT_EQ (edit->getProjectItemID(), oldID);
    EXPECT_EQ (edit->getEditFile(), item->getSourceFile());
    EXPECT_EQ (project->getNumProjectItems(), itemsBefore);

    // Answering "Overwrite" writes the edit there.
    TestCallouts::get().filesToChoose.push_back (existing);
    // Answer 1 stands for button1, the one labelled "Overwrite" above.
    TestCallouts::get().yesNoCancelAnswers.push_back (1);
    EXPECT_TRUE (edit->saveAs());
    EXPECT_EQ (trackNamesIn (existing), "Drums");
}

TEST_F (EditSaveAsTest, SavingAsTheEditsOwnFileIsAPlainSave)
{
    const int itemsBefore = project->getNumProjectItems();
    edit->getTracksOfType<AudioTrack>().getFirst()->setName ("Keys");
    // The extension is stripped from the answer, so saveAs must put it back before it can
    // recognise the edit's own file. That file exists, yet no overwrite question may be asked.
    TestCallouts::get().filesToChoose.push_back (item->getSourceFile().withFileExtension (""));

    EXPECT_TRUE (edit->saveAs());
    EXPECT_EQ (edit->getProjectItemID(), item->getID());
    EXPECT_EQ (project->getNumProjectItems(), itemsBefore);
    EXPECT_TRUE (TestCallouts::get().questionsAsked.isEmpty());
    EXPECT_EQ (trackNamesIn (item->getSourceFile()), "Keys");
}

TEST_F (EditSaveAsTest, AnEditWhoseProjectIsNotOpenCannotBeSavedAs)
{
    // Adding 7 to the project ID gives an ID that belongs to no open project, so there is nowhere
    // to add a new item.
    auto loose = Edit::createNewEdit (ProjectItemID (item->getID().getProjectID() + 7, 3));
    const auto target = folder().getChildFile ("Nowhere.quorvelleedit");
    TestCallouts::get().filesToChoose.push_back (target);

    EXPECT_FALSE (loose->saveAs());
    EXPECT_FALSE (target.exists());
}

//==============================================================================
TEST_F (EditSaveAsTest, ClipsFollowTheFilesOfTheirItems)
{
    auto first = writeWav (folder().getChildFile ("a.wav"), 441);
    auto second = writeWav (folder().getChildFile ("b.wav"), 441);
    auto wave = project->createNewItem (first, "wave", "a", {}, ProjectItem::imported, false);
    ASSERT_NE (wave, nullptr);

    // The clip's source is the item's ID rather than a path, so the file it plays is looked up
    // through the item.
    auto* track = &addWaveClip (0.0, 1.0, { { ModelIds::source, wave->getID().toString() } });

    auto* clip = track->getClips().getFirst();
    ASSERT_NE (clip, nullptr);
    EXPECT_EQ (clip->currentSourceFile, first);

    // Only the item is changed here. The clip is checked after the edit has been told, since
    // sendSourceFileUpdate is what makes clips look up their item's file again.
    wave->setSourceFile (second);
    edit->sendSourceFileUpdate();
    EXPECT_EQ (clip->currentSourceFile, second);
}

//==============================================================================
TEST_F (EditSaveAsTest, UndoStopsRecordingFirstAndRefreshesTheEditsSelections)
{
    juce::StringArray calls;
    bool recording = true;
    edit->transportHooks.isRecording = [&] { return recording; };
    edit->transportHooks.stopKeepingRecording = [&]
    {
        // Logging the track's name at the moment of the call reveals the order: "Changed" means
        // recording stopped before the undo was applied, whereas "Drums" would mean it stopped too
        // late.
        calls.add ("stop while the name is " + edit->getTracksOfType<AudioTrack>().getFirst()->getName());
        // Clearing the flag makes the edit look stopped from now on, so the later redo must not
        // call this hook again.
        recording = false;
    };

    SelectionManager ours, other;
    // Only this manager is tied to the edit. The other one serves as a control whose change count
    // must stay still.
    ours.edit = edit.get();
    const int oursBefore = ours.getChangeCount(), otherBefore = other.getChangeCount();

    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    // A fresh transaction keeps the rename apart from anything earlier, so one undo takes back
    // just that.
    edit->getUndoManager().beginNewTransaction();
    track->setName ("Changed");
    edit->restartUndoTransactionTimer();
    ASSERT_NE (edit->getUndoTransactionTimer(), nullptr);

    edit->undoOrRedo (true);
    EXPECT_EQ (calls, juce::StringArray ("stop while the name is Changed"));
    EXPECT_EQ (track->getName(), "Drums");
    EXPECT_EQ (edit->getUndoTransactionTimer(), nullptr);
    EXPECT_EQ (ours.getChangeCount(), oursBefore + 1);
    EXPECT_EQ (other.getChangeCount(), otherBefore);

    edit->undoOrRedo (false);
    EXPECT_EQ (track->getName(), "Changed");
    EXPECT_EQ (calls.size(), 1);

    // With nothing to redo the grouping timer stays; the selection is still refreshed.
    edit->restartUndoTransactionTimer();
    edit->undoOrRedo (false);
    EXPECT_NE (edit->getUndoTransactionTimer(), nullptr);
    // Three refreshes in all: the undo, the redo, and the last redo that had nothing to do.
    EXPECT_EQ (ours.getChangeCount(), oursBefore + 3);
}

TEST_F (EditSaveAsTest, WastedMidiListenersAreKeptOnceAndToldLastFirst)
{
    // Logs its own name and the track's name, with "-" for a null track, so one string list shows
    // who was told, in what order and about which track.
    struct Recorder  : Edit::WastedMidiMessagesListener
    {
        Recorder (juce::StringArray& l, juce::String n) : log (l), name (n) {}
        void warnOfWastedMidiMessages (InputDevice*, Track* t) override   { log.add (name + ":" + (t != nullptr ? t->getName() : "-")); }
        juce::StringArray& log;
        juce::String name;
    };

    juce::StringArray log;
    Recorder a (log, "a"), b (log, "b");
    edit->addWastedMidiMessagesListener (&a);
    // Adding the same listener twice must keep a single entry, and adding null must keep none.
    edit->addWastedMidiMessagesListener (&a);
    edit->addWastedMidiMessagesListener (nullptr);
    edit->addWastedMidiMessagesListener (&b);

    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    edit->warnOfWastedMidiMessages (nullptr, track);
    // b was added last and is told first, and a appears once despite being added twice.
    EXPECT_EQ (log, juce::StringArray ("b:Drums", "a:Drums"));

    edit->removeWastedMidiMessagesListener (&a);
    log.clear();
    edit->warnOfWastedMidiMessages (nullptr, nullptr);
    EXPECT_EQ (log, juce::StringArray ("b:-"));
}

//==============================================================================
TEST_F (EditSaveAsTest, TheItemLengthFollowsTheEditBeyondAMillisecond)
{
    addWaveClip (2.0, 8.0);
    edit->invalidateLength();
    // The clip starts at 2 and lasts 8, so the edit ends at 10 seconds.
    ASSERT_DOUBLE_EQ (edit->getLength(), 10.0);

    // The first two lengths differ from 10 by 0.0005, under a millisecond, and are left as
    // recorded. The third is off by 0.002 and the fourth by the whole length, so both become 10.
    struct { double recorded, expected; } cases[] = { { 10.0005, 10.0005 }, { 9.9995, 9.9995 }, { 10.002, 10.0 }, { 0.0, 10.0 } };

    for (auto c : cases)
    {
        SCOPED_TRACE (c.recorded);
        item->setLength (c.recorded);
        edit->updateProjectItemLength();
        EXPECT_DOUBLE_EQ (item->getLengthInSeconds(), c.expected);
    }
}

TEST_F (EditSaveAsTest, ASaveTellsTheProjectAndStoresTheEditLengthInItsItem)
{
    addWaveClip (0.0, 10.0);
    edit->invalidateLength();
    ASSERT_DOUBLE_EQ (edit->getLength(), 10.0);

    // The item already has the length: only the changed content tells the project.
    item->setLength (10.0);
    // Saving the project first clears its need for saving, so the flag seen after the edit's save
    // must come from that save.
    ASSERT_TRUE (project->save());
    ASSERT_FALSE (project->needsSaving());
    ASSERT_TRUE (edit->save (false, false, false, false));
    EXPECT_TRUE (project->needsSaving());
    EXPECT_DOUBLE_EQ (item->getLengthInSeconds(), 10.0);

    // Unchanged content, but the item's length is stale: the save puts it right.
    ASSERT_TRUE (project->save());
    item->setLength (0.0);
    ASSERT_TRUE (edit->save (false, false, false, false));
    EXPECT_DOUBLE_EQ (item->getLengthInSeconds(), 10.0);
    EXPECT_TRUE (project->needsSaving());
}

TEST_F (EditSaveAsTest, ExportablesComeClipsLastFirstThenTrackThenMasterPlugins)
{
    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();

    // A starts at 0 and B at 2, so clips[0] is A and clips[1] is B below.
    for (auto name : { "A", "B" })
        addWaveClip (name[0] == 'A' ? 0.0 : 2.0, 1.0, { { ModelIds::name, name } });

    ASSERT_NE (quorvelle_test::insertTestFilter<quorvelle_test::TestGainFilter> (*track->getFilterList()), nullptr);
    ASSERT_NE (quorvelle_test::insertTestFilter<quorvelle_test::TestGainFilter> (*edit->getMasterFilterList()), nullptr);

    const auto clips = track->getClips();
    ASSERT_EQ (clips.size(), 2);

    // A plug-in on clip A follows clip A, before the track's own plug-ins.
    ASSERT_NE (clips[0]->getFilterList(), nullptr);
    auto* clipFilter = quorvelle_test::insertTestFilter<quorvelle_test::TestGainFilter> (*clips[0]->getFilterList());
    ASSERT_NE (clipFilter, nullptr);

    juce::Array<Exportable*> all;
    getAllExportables (*edit, all);

    ASSERT_GE (all.size(), 3);
    EXPECT_EQ (all[0], static_cast<Exportable*> (clips[1]));
    EXPECT_EQ (all[1], static_cast<Exportable*> (clips[0]));
    EXPECT_EQ (all[2], static_cast<Exportable*> (clipFilter));
    // With the clip's plug-in taken out, what remains is the two clips followed by the track's and
    // then the master's plug-ins, so plug-in i sits at index 2 + i.
    all.remove (2);

    juce::Array<Exportable*> expectedFilters;

    // The expected order is built from the live lists, since they may hold more than the filters
    // inserted here. If each held just one, there would be four entries in all.
    for (auto* f : track->getFilterList()->getFilters())
        expectedFilters.add (f);

    for (auto* f : edit->getMasterFilterList()->getFilters())
        expectedFilters.add (f);

    ASSERT_EQ (all.size(), 2 + expectedFilters.size());
    ASSERT_GE (expectedFilters.size(), 2);

    for (int i = 0; i < expectedFilters.size(); ++i)
        EXPECT_EQ (all[2 + i], expectedFilters[i]);

    EXPECT_FALSE (all.contains (nullptr));
}

TEST_F (EditSaveAsTest, ASaveWritesTheFileItsItemNamesNowAndTheEditIsCalledByItsItemsName)
{
    const auto oldFile = item->getSourceFile();
    ASSERT_EQ (edit->getEditFile(), oldFile);

    // The item is renamed with its file while the edit is open; nothing tells the edit
    // (no application fills the call-outs here).
    item->setName ("Night Drive", 1);
    // Carries out the file rename at once, so the checks that follow can rely on the file having
    // moved.
    item->performPendingRename();
    const auto renamed = oldFile.getSiblingFile ("Night Drive.quorvelleedit");
    ASSERT_EQ (item->getSourceFile(), renamed);
    ASSERT_FALSE (oldFile.exists());
    EXPECT_EQ (edit->getSelectableDescription(), "Edit - \"Night Drive\"");

    edit->getTracksOfType<AudioTrack>().getFirst()->setName ("Bass");
    ASSERT_TRUE (edit->save (false, false, true, false));
    // A path remembered from loading would have brought the old file back, so both the new file's
    // content and the old one's absence are checked.
    EXPECT_EQ (trackNamesIn (renamed), "Bass");
    EXPECT_FALSE (oldFile.exists()) << "the save went to the old file";
    EXPECT_FALSE (getTempVersionOfEditFile (renamed).exists());
    EXPECT_EQ (edit->getEditFile(), renamed);

    // An autosaved copy of unsaved work goes with the file when it is renamed again, and
    // the next autosave writes beside the renamed file.
    edit->getTracksOfType<AudioTrack>().getFirst()->setName ("Keys");
    // This writes "Keys" to the temp file only, and the edit's real file still says "Bass".
    ASSERT_TRUE (edit->saveTempVersion (true));
    ASSERT_TRUE (getTempVersionOfEditFile (renamed).existsAsFile());
    item->setName ("Late Drive", 1);
    item->performPendingRename();
    const auto again = renamed.getSiblingFile ("Late Drive.quorvelleedit");
    ASSERT_EQ (item->getSourceFile(), again);
    edit->sendSourceFileUpdate();
    // The content is checked as well as the place, because the unsaved work itself has to arrive
    // under the new name.
    EXPECT_EQ (trackNamesIn (getTempVersionOfEditFile (again)), "Keys");
    EXPECT_FALSE (getTempVersionOfEditFile (renamed).exists());

    edit->getTracksOfType<AudioTrack>().getFirst()->setName ("Organ");
    ASSERT_TRUE (edit->saveTempVersion (true));
    EXPECT_EQ (trackNamesIn (getTempVersionOfEditFile (again)), "Organ");
    // Neither "Keys" nor "Organ" was properly saved, so the real file still holds the last full
    // save, having passed through the rename unchanged.
    EXPECT_EQ (trackNamesIn (again), "Bass");
}
