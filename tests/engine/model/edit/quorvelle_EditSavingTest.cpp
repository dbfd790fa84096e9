/*
 * Saves edits to real files in a temporary folder and checks what ends up on disk, in the edit's
 * state, in the log and in the questions put to the user. Most tests save an edit once, change its
 * state tree, save again and then compare the file, the .tmp_ copy beside it and the
 * lastSignificantChange stamp. A save writes the copy first and then puts it in the file's place,
 * so the failure tests block or cut short one of these steps and check that the earlier bytes
 * survive. Answers to questions have to be queued in TestCallouts before the save that asks them.
 */
#include "../support/quorvelle_TestSupport.h"
#include "../support/quorvelle_ScopedFileSizeLimit.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditSaving.h>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>
#include <quorvelle_engine/model/edit/quorvelle_EditFileFormat.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>

using namespace quorvelle_engine;
using quorvelle_test::CapturingLogger;
using quorvelle_test::TestCallouts;

namespace
{

    // Googletest builds a new fixture for each test, so every test starts with its own folder,
    // path and log. The members are constructed before SetUp runs, which is why SetUp can already
    // take the path from temp.
    class EditSavingTest  : public quorvelle_test::EngineTest
    {
    protected:
        // The base set-up runs first and the selectable update timer is created next, before a
        // test builds its edit. The file is only named here, not created, so each test decides
        // whether an edit opens on a missing, a valid or an unreadable file.
        void SetUp() override
        {
            EngineTest::SetUp();
            SelectableUpdateTimer::createInstance();
            file = temp.folder.getChildFile ("Song.quorvelleedit");
        }

        /** An edit of the file, saved once, past the change resetter. */
        std::unique_ptr<Edit> makeSavedEdit (const juce::File& f)
        {
            // The third argument writes the file even if nothing counts as changed. The first and
            // last are off, so neither the failure box nor the closing question is asked for.
            auto edit = std::make_unique<Edit> (ProjectItemID(), 0, nullptr, 1, f);
            EXPECT_TRUE (edit->save (false, false, true, false));
            // Runs the message loop for 250 ms, so that the change resetter has done its work
            // before the caller gets the edit. A change made by a test after this point still
            // counts as unsaved.
            quorvelle_test::pumpMessageLoop (250);
            return edit;
        }

        // Needs at least one audio track, as the first one is used without a check. If that track
        // has no plug-in, JUCE returns an invalid tree, which the caller tests with isValid. A
        // ValueTree refers to shared data, so setting a property on the result changes the edit
        // itself.
        static juce::ValueTree firstTrackFilter (Edit& e)
        {
            return e.getTracksOfType<AudioTrack>().getFirst()->state.getChildWithName (ModelIds::FILTER);
        }

        quorvelle_test::ScopedTempFolder temp;
        juce::File file;
        // Tests that look for an error clear the lines just before the failing save, so that a
        // match can't come from the set-up.
        CapturingLogger log;
    };
}

// The extension is dropped and a prefix added, so Song.quorvelleedit gives .tmp_Song in the same
// folder. The name comes from the path alone, with no need for the file to exist, and an empty
// path gives an empty path back instead of a bare .tmp_ name.
TEST_F (EditSavingTest, TheTempVersionIsTheDotTmpNameBesideTheFileEvenWhenTheFileIsMissing)
{
    EXPECT_EQ (getTempVersionOfEditFile (file), temp.folder.getChildFile (".tmp_Song"));
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (getTempVersionOfEditFile ({}), juce::File());
}

// Takes one edit through three saves after the first: nothing changed, only the scroll position
// changed, and the same again but forced. The file may change in the last one only, and the stamp
// in none of them.
TEST_F (EditSavingTest, AnUnchangedSecondSaveLeavesFileAndStampAlone)
{
    auto edit = makeSavedEdit (file);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_FALSE (edit->getTempVersionFile().exists());
    EXPECT_FALSE (edit->hasChangedSinceSaved());

    const auto bytes = file.loadFileAsString();
    const auto stamp = edit->state[ModelIds::lastSignificantChange].toString();
    // Lets the clock move on, so that a stamp renewed from the time could not equal the old one by
    // chance.
    juce::Thread::sleep (5);

    // Returns true without writing anything: for an unforced save, success can mean that the file
    // was already up to date.
    EXPECT_TRUE (edit->save (false, false, false, false));
    EXPECT_EQ (file.loadFileAsString(), bytes);
    EXPECT_FALSE (edit->getTempVersionFile().exists());

    // Saving anyway moves the fresh copy over the file, still without a new stamp.
    edit->state.getChildWithName (ModelIds::VIEWSTATE).setProperty (ModelIds::viewleft, 12.5, nullptr);
    // A scroll position is no change worth saving, so this call also succeeds and leaves
    // viewleft="12.5" out of the file.
    EXPECT_TRUE (edit->save (false, false, false, false));
    EXPECT_FALSE (file.loadFileAsString().contains ("viewleft=\"12.5\""));

    // Forcing gets the view setting into the file, but the stamp marks the last significant change
    // and so keeps its value.
    EXPECT_TRUE (edit->save (false, false, true, false));
    EXPECT_TRUE (file.loadFileAsString().contains ("viewleft=\"12.5\""));
    EXPECT_EQ (edit->state[ModelIds::lastSignificantChange].toString(), stamp);
    EXPECT_FALSE (edit->getTempVersionFile().exists());
}

// A new track name is a significant change, so an unforced save is enough to write it. The save
// also gives the state a new stamp and clears the changed flag.
TEST_F (EditSavingTest, ARealChangeIsStampedAndWritten)
{
    auto edit = makeSavedEdit (file);
    const auto stamp = edit->state[ModelIds::lastSignificantChange].toString();
    juce::Thread::sleep (5);

    edit->getTracksOfType<AudioTrack>().getFirst()->state.setProperty (ModelIds::name, "Bass", nullptr);
    EXPECT_TRUE (edit->hasChangedSinceSaved());
    EXPECT_TRUE (edit->save (false, false, false, false));

    const auto newStamp = edit->state[ModelIds::lastSignificantChange].toString();
    EXPECT_NE (newStamp, stamp);
    // Reading the stamp as hex and printing it again has to give the same text. This rules out a
    // prefix, leading zeros and upper-case digits, which the round trip would not bring back.
    EXPECT_EQ (newStamp, juce::String::toHexString (newStamp.getHexValue64()));
    EXPECT_TRUE (file.loadFileAsString().contains ("name=\"Bass\""));
    EXPECT_FALSE (edit->hasChangedSinceSaved());
}

// Compares the whole text, not just the parsed content, because a parser would not notice a line
// break in another place. The stamps differ in length, so a new one can shift all that follows it
// on the root element.
TEST_F (EditSavingTest, TheStampedFileIsExactlyTheTextOfTheStampedEdit)
{
    // A stored stamp shorter than a new one, one as long, and one with many attributes
    // after it on the root (whose line breaks follow the lengths before them).
    const char* stored[] = { "1a2b", "18f0a1b2c3d", "18f0a1b2c3d\" a1=\"1\" a2=\"2\" a3=\"3\" a4=\"4\" a5=\"5\" a6=\"6" };

    for (auto* stamp : stored)
    {
        SCOPED_TRACE (stamp);
        // The stored text goes between the quotes of the attribute. The third entry closes that
        // quote itself and carries on with a1 to a6, leaving its last value open for the quote
        // added here, so its root has seven attributes.
        file.replaceWithText (juce::String ("<EDIT lastSignificantChange=\"") + stamp + "\"><TRACK mediaId=\"0/5\" name=\"A\"/></EDIT>");
        auto edit = std::make_unique<Edit> (ProjectItemID(), 0, nullptr, 1, file);
        edit->getTracksOfType<AudioTrack>().getFirst()->state.setProperty (ModelIds::name, "Bass", nullptr);
        ASSERT_TRUE (edit->save (false, false, false, false));

        // The file holds the new stamp, and every byte is what writing the tree gives.
        const auto newStamp = edit->state[ModelIds::lastSignificantChange].toString();
        // Cuts the third entry down to the stamp before its first quote. The other two hold no
        // quote, and JUCE then returns the whole string.
        EXPECT_NE (newStamp, juce::String (stamp).upToFirstOccurrenceOf ("\"", false, false));
        auto written = juce::parseXML (file);
        ASSERT_NE (written, nullptr);
        EXPECT_EQ (written->getStringAttribute (ModelIds::lastSignificantChange), newStamp);

        // Built after the save, when the state already holds the new stamp. Built earlier, it
        // would print the old one and the texts could not match.
        auto expected = createEditXml (edit->state);
        juce::XmlElement::TextFormat format;
        format.dtd = {};
        EXPECT_EQ (file.loadFileAsString(), expected->toString (format));
    }
}

// Checks each pair of documents in three ways: directly as XML, as XML against a parsed tree, and
// by plain equivalence once both have been stripped. All of them must give the same answer, so a
// rule altered in just one of them fails here.
TEST_F (EditSavingTest, ComparisonIgnoresOnlyTheListedParts)
{
    // The changed flag says whether the difference has to count. The functions under test return
    // true for a match, hence the negations below. The description is more than a label: two of
    // them are looked up by their text further down, so renaming those two breaks the check.
    struct Case { const char* description; const char* before; const char* after; bool changed; };

    // Many entries come in pairs that show where a rule ends. Stamps are ignored on the root but
    // not on a track, DEVICESEX directly below the root but not inside a track, and view settings
    // in the first VIEWSTATE but not in a second. Numbers have some leeway, so 0.5 matches
    // 0.500001 and 1 matches 1.00, but a plain 0 has none: both 0.0 and 0.00001 count as changes
    // from it.
    const Case cases[] =
    {
        { "stamps",             "<EDIT appVersion=\"a\" modifiedBy=\"x\" lastSignificantChange=\"1\"/>",
                                "<EDIT appVersion=\"b\" modifiedBy=\"y\" lastSignificantChange=\"2\"/>", false },
        { "scroll position",    "<EDIT><VIEWSTATE viewleft=\"0\" tracktop=\"3\"/></EDIT>",
                                "<EDIT><VIEWSTATE viewleft=\"10\" tracktop=\"4\"/></EDIT>", false },
        { "marks count",        "<EDIT><VIEWSTATE markIn=\"1\"/></EDIT>",  "<EDIT><VIEWSTATE markIn=\"2\"/></EDIT>", true },
        { "device assignments", "<EDIT><DEVICESEX><INPUTDEVICE name=\"a\"/></DEVICESEX></EDIT>",
                                "<EDIT><devicesex/></EDIT>", false },
        { "marker clip colour", "<EDIT><MARKERTRACK><CLIP colour=\"ff000000\"/></MARKERTRACK></EDIT>",
                                "<EDIT><MARKERTRACK><CLIP colour=\"ffff0000\"/></MARKERTRACK></EDIT>", false },
        { "other clip colour",  "<EDIT><TRACK><CLIP colour=\"ff000000\"/></TRACK></EDIT>",
                                "<EDIT><TRACK><CLIP colour=\"ffff0000\"/></TRACK></EDIT>", true },
        { "clip media id",      "<EDIT><TRACK><CLIP mediaId=\"1/2\"/></TRACK></EDIT>",
                                "<EDIT><TRACK><CLIP mediaId=\"1/3\"/></TRACK></EDIT>", false },
        { "track input",        "<EDIT><TRACK inputDevice=\"a\" latency=\"1\"/></EDIT>",
                                "<EDIT><TRACK inputDevice=\"b\" latency=\"2\"/></EDIT>", false },
        { "fifth decimal",      "<EDIT><TRACK><CLIP start=\"0.5\"/></TRACK></EDIT>",
                                "<EDIT><TRACK><CLIP start=\"0.500001\"/></TRACK></EDIT>", false },
        { "zero to tiny",       "<EDIT><TRACK><CLIP start=\"0\"/></TRACK></EDIT>",
                                "<EDIT><TRACK><CLIP start=\"0.00001\"/></TRACK></EDIT>", true },
        { "plug-in state",      "<EDIT><TRACK><FILTER type=\"vst\" state=\"AAA\"/></TRACK></EDIT>",
                                "<EDIT><TRACK><FILTER type=\"vst\" state=\"BBB\"/></TRACK></EDIT>", true },
        { "plug-in VSTDATA",    "<EDIT><TRACK><FILTER><VSTDATA>AAA</VSTDATA></FILTER></TRACK></EDIT>",
                                "<EDIT><TRACK><FILTER><VSTDATA>BBB</VSTDATA></FILTER></TRACK></EDIT>", true },
        { "attribute order",    "<EDIT a=\"1\" b=\"2\"/>", "<EDIT b=\"2\" a=\"1\"/>", false },
        { "attribute added",    "<EDIT><TRACK a=\"1\"/></EDIT>", "<EDIT><TRACK a=\"1\" b=\"2\"/></EDIT>", true },
        { "attribute renamed",  "<EDIT><TRACK a=\"1\"/></EDIT>", "<EDIT><TRACK b=\"1\"/></EDIT>", true },
        { "stamp added",        "<EDIT a=\"1\"/>", "<EDIT a=\"1\" lastSignificantChange=\"5\"/>", false },
        { "stamp below root",   "<EDIT><TRACK appVersion=\"a\"/></EDIT>", "<EDIT><TRACK appVersion=\"b\"/></EDIT>", true },
        { "view setting added", "<EDIT><VIEWSTATE markIn=\"1\"/></EDIT>",
                                "<EDIT><VIEWSTATE markIn=\"1\" viewright=\"9\"/></EDIT>", false },
        { "second view state",  "<EDIT><VIEWSTATE/><VIEWSTATE viewleft=\"1\"/></EDIT>",
                                "<EDIT><VIEWSTATE/><VIEWSTATE viewleft=\"2\"/></EDIT>", true },
        { "devices only after", "<EDIT><TRACK/></EDIT>",
                                "<EDIT><DEVICESEX><INPUTDEVICE name=\"a\"/></DEVICESEX><TRACK/></EDIT>", false },
        { "ARA document",       "<EDIT><ARADOCUMENT a=\"1\"/><TRACK/></EDIT>", "<EDIT><TRACK/><ARADOCUMENT a=\"2\"/></EDIT>", false },
        { "nested devices",     "<EDIT><TRACK><DEVICESEX a=\"1\"/></TRACK></EDIT>",
                                "<EDIT><TRACK><DEVICESEX a=\"2\"/></TRACK></EDIT>", true },
        { "child added",        "<EDIT><TRACK/></EDIT>", "<EDIT><TRACK/><TRACK/></EDIT>", true },
        { "children swapped",   "<EDIT><TRACK/><FOLDERTRACK/></EDIT>", "<EDIT><FOLDERTRACK/><TRACK/></EDIT>", true },
        { "tag case",           "<EDIT><TRACK/></EDIT>", "<EDIT><track/></EDIT>", true },
        { "text",               "<EDIT><NOTES>one</NOTES></EDIT>", "<EDIT><NOTES>two</NOTES></EDIT>", true },
        { "one and 1.0",        "<EDIT><TRACK><CLIP start=\"1\"/></TRACK></EDIT>",
                                "<EDIT><TRACK><CLIP start=\"1.00\"/></TRACK></EDIT>", false },
        { "zero and 0.0",       "<EDIT><TRACK><CLIP start=\"0\"/></TRACK></EDIT>",
                                "<EDIT><TRACK><CLIP start=\"0.0\"/></TRACK></EDIT>", true },
        { "marker grandchild",  "<EDIT><MARKERTRACK><CLIP><X colour=\"1\"/></CLIP></MARKERTRACK></EDIT>",
                                "<EDIT><MARKERTRACK><CLIP><X colour=\"2\"/></CLIP></MARKERTRACK></EDIT>", true },
        { "clip id elsewhere",  "<EDIT><TRACK mediaId=\"1/2\"/></EDIT>", "<EDIT><TRACK mediaId=\"1/3\"/></EDIT>", true },
    };

    for (auto& c : cases)
    {
        auto before = juce::parseXML (c.before), after = juce::parseXML (c.after);
        ASSERT_TRUE (before != nullptr && after != nullptr) << c.description;

        // The save compares the documents as they are, without the copies stripped here.
        EXPECT_EQ (! editDocumentsMatch (*before, *after), c.changed) << c.description;
        // The other way round, an addition becomes a removal, so cases such as "attribute added"
        // and "devices only after" cover both.
        EXPECT_EQ (! editDocumentsMatch (*after, *before), c.changed) << c.description;

        // The file's side as the tree the save reads it into, where that holds it all.
        for (auto [document, file] : { std::pair (before.get(), c.after), std::pair (after.get(), c.before) })
        {
            // The first pass sets the before document against the tree read from the after text,
            // and the second swaps them. Inside this loop the name file means that text, not the
            // fixture's path.
            auto read = SafeXmlParser::parseTextToTree (file);

            // A ValueTree has no place for text between tags, so a document with such text can't
            // be judged by its tree. No case other than the two named below may end up in the else
            // branch.
            if (read.sameElementsFromTree)
                EXPECT_EQ (! editDocumentMatchesTree (*document, read.tree), c.changed) << c.description;
            else   // only the cases whose elements hold text are compared as elements
                EXPECT_TRUE (juce::String (c.description) == "text" || juce::String (c.description) == "plug-in VSTDATA") << c.description;
        }

        // This comes last because it strips both documents in place, while the checks above need
        // them complete.
        prepareEditXmlForComparison (*before);
        prepareEditXmlForComparison (*after);
        // The true makes JUCE ignore the order of attributes, which the "attribute order" case
        // depends on. The order of child elements still counts.
        EXPECT_EQ (! before->isEquivalentTo (after.get(), true), c.changed) << c.description;
    }
}

TEST_F (EditSavingTest, APluginStateChangeIsSavedAndKeepsTheTempCopyUntilThen)
{
    auto edit = makeSavedEdit (file);
    auto filter = firstTrackFilter (*edit);
    // Stops here if the track has no plug-in, as a property set on an invalid tree would not reach
    // the edit.
    ASSERT_TRUE (filter.isValid());

    // Starts a transaction and passes the undo manager along, so the change is undoable, unlike
    // those made with nullptr in other tests.
    edit->getUndoManager().beginNewTransaction();
    filter.setProperty (ModelIds::state, "c3RhdGUgQg==", &edit->getUndoManager());
    EXPECT_TRUE (edit->hasChangedSinceSaved());

    // An autosave writes the copy; closing now must not take it away.
    EXPECT_TRUE (edit->saveTempVersion (false));
    const auto tempFile = edit->getTempVersionFile();
    EXPECT_TRUE (tempFile.loadFileAsString().contains ("c3RhdGUgQg=="));

    // Read after the autosave, so the difference found at the end must come from the real save and
    // not from writing the copy.
    const auto stamp = edit->state[ModelIds::lastSignificantChange].toString();
    juce::Thread::sleep (5);
    EXPECT_TRUE (edit->save (false, false, false, false));
    EXPECT_TRUE (file.loadFileAsString().contains ("c3RhdGUgQg=="));
    EXPECT_NE (edit->state[ModelIds::lastSignificantChange].toString(), stamp);
}

// The file was saved before the track was renamed, so once the edit is gone the copy is the only
// place that holds "Keys". Deleting it on closing would lose the work.
TEST_F (EditSavingTest, AnEditWithUnsavedChangesKeepsItsTempCopyWhenClosed)
{
    auto edit = makeSavedEdit (file);
    const auto tempFile = edit->getTempVersionFile();

    edit->getUndoManager().beginNewTransaction();
    edit->getTracksOfType<AudioTrack>().getFirst()->state.setProperty (ModelIds::name, "Keys", &edit->getUndoManager());
    ASSERT_TRUE (edit->saveTempVersion (false));
    ASSERT_TRUE (tempFile.existsAsFile());

    // The path was fetched from the edit earlier, since it can't be asked for once the edit is
    // destroyed.
    edit.reset();
    EXPECT_TRUE (tempFile.existsAsFile());
    EXPECT_TRUE (tempFile.loadFileAsString().contains ("name=\"Keys\""));
}

// Tests run as root, so permission bits never stop a write. What really fails for root:
// writing below a path whose parent is a regular file, replacing a file with a directory
// (rename(2) gives EISDIR), and writing to a path that is a directory.
TEST_F (EditSavingTest, AnUnwritableTempCopyIsReportedAndTheFileStaysIntact)
{
    auto edit = makeSavedEdit (file);
    // Kept from the successful first save: the failing saves below may not alter a byte of it.
    const auto bytes = file.loadFileAsString();
    const auto tempFile = edit->getTempVersionFile();

    // A non-empty directory in the copy's place: neither writable nor removable by rename.
    ASSERT_TRUE (tempFile.getChildFile ("occupied").create());
    edit->getTracksOfType<AudioTrack>().getFirst()->state.setProperty (ModelIds::name, "Drums", nullptr);
    log.lines.clear();

    // With the first argument off no box appears, so the failure is told only by the result, the
    // log line and didLastSaveFail.
    EXPECT_FALSE (edit->save (false, false, true, false));
    EXPECT_TRUE (log.lines.contains ("*** ERROR: Can't write to edit file: " + tempFile.getFullPathName())) << log.lines.joinIntoString ("\n");
    EXPECT_TRUE (TestCallouts::get().questionsAsked.isEmpty());
    EXPECT_EQ (file.loadFileAsString(), bytes);
    EXPECT_TRUE (edit->hasChangedSinceSaved());
    EXPECT_TRUE (edit->didLastSaveFail());

    // Warned: the "Save edit" box; carrying on returns true, cancelling false.
    TestCallouts::get().yesNoCancelAnswers = { 1, 0 };
    // The answers are used in order, 1 by this save and 0 by the next. The true returned here
    // doesn't mean that the file was written, which is why the bytes and didLastSaveFail are
    // checked again at the end.
    EXPECT_TRUE (edit->save (true, false, true, false));
    EXPECT_FALSE (edit->save (true, false, true, false));
    // The unwarned save asked nothing, so two warned ones make two boxes. The assertion also
    // guards the access to the first entry below.
    ASSERT_EQ (TestCallouts::get().questionsAsked.size(), 2);
    const auto& q = TestCallouts::get().questionsAsked.getReference (0);
    EXPECT_EQ (q.title, "Save edit");
    EXPECT_EQ (q.button1, "Carry on anyway");
    EXPECT_EQ (q.button2, "Cancel");
    EXPECT_TRUE (q.button3.isEmpty());
    // The message gives the edit's name without its extension, and the path of the copy instead of
    // the edit file, as the copy is what could not be written.
    EXPECT_EQ (q.message, "Unable to save edit \"Song\" to file: " + tempFile.getFullPathName());
    EXPECT_EQ (file.loadFileAsString(), bytes);
    EXPECT_TRUE (edit->didLastSaveFail());
}

// The copy can be written here, and it is the next step, putting it in the file's place, that
// fails. The error therefore names the edit file, where a blocked copy is reported under its own
// path.
TEST_F (EditSavingTest, AnEditFileReplacedByADirectoryLosesNothing)
{
    auto edit = makeSavedEdit (file);
    const auto tempFile = edit->getTempVersionFile();

    // The file has to go first, because a directory can't be created at a path that is taken. The
    // file put inside shows whether a failed save removed anything, and keeps the directory from
    // being empty.
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (file.createDirectory());
    ASSERT_TRUE (file.getChildFile ("keep.txt").replaceWithText ("precious"));
    edit->getTracksOfType<AudioTrack>().getFirst()->state.setProperty (ModelIds::name, "Vox", nullptr);
    log.lines.clear();

    EXPECT_FALSE (edit->save (false, false, false, false));
    EXPECT_TRUE (log.lines.contains ("*** ERROR: Can't write to edit file: " + file.getFullPathName())) << log.lines.joinIntoString ("\n");
    EXPECT_EQ (file.getChildFile ("keep.txt").loadFileAsString(), "precious");

    // The work is in the copy, which stays when the edit closes even after a carry-on.
    TestCallouts::get().yesNoCancelAnswers = { 1 };
    // Carrying on lets the caller proceed, but it must not make the edit count as saved, or
    // closing it could remove the copy with the only record of "Vox".
    EXPECT_TRUE (edit->save (true, false, false, false));
    edit.reset();
    EXPECT_TRUE (tempFile.loadFileAsString().contains ("name=\"Vox\""));
}

// The parent of the edit's path is a regular file, so no copy can be created there. The edit is
// built directly because makeSavedEdit expects its own first save to succeed.
TEST_F (EditSavingTest, AFolderThatIsARegularFileFailsTheSave)
{
    auto blocker = temp.folder.getChildFile ("NotAFolder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    auto edit = std::make_unique<Edit> (ProjectItemID(), 0, nullptr, 1, blocker.getChildFile ("Song.quorvelleedit"));
    log.lines.clear();

    EXPECT_FALSE (edit->save (false, false, true, false));
    EXPECT_TRUE (log.lines.contains ("*** ERROR: Can't write to edit file: "
                                       + blocker.getChildFile (".tmp_Song").getFullPathName())) << log.lines.joinIntoString ("\n");
    // The save may not clear the obstacle away to make room for a folder.
    EXPECT_EQ (blocker.loadFileAsString(), "x");
}

// The edit keeps its old path and does not follow the moved folder. The save therefore has to
// create the missing folder again before it can write there.
TEST_F (EditSavingTest, AnEditWhoseFolderWasMovedAwayIsSavedToItsPath)
{
    auto folder = temp.folder.getChildFile ("Project");
    auto f = folder.getChildFile ("Song.quorvelleedit");
    auto edit = makeSavedEdit (f);
    ASSERT_TRUE (folder.moveFileTo (temp.folder.getChildFile ("Moved")));

    edit->getTracksOfType<AudioTrack>().getFirst()->state.setProperty (ModelIds::name, "Strings", nullptr);
    EXPECT_TRUE (edit->save (false, false, false, false));
    EXPECT_TRUE (f.loadFileAsString().contains ("name=\"Strings\""));
    // The copy was written in the recreated folder too, and must have become the edit file instead
    // of staying beside it.
    EXPECT_FALSE (folder.getChildFile (".tmp_Song").exists());
}

// Text that can't be read as an edit may still be of value to the user. It is set aside under a
// name starting with "Song (unreadable)" before the new file takes over the path.
TEST_F (EditSavingTest, AnUnreadableOriginalIsKeptBeforeTheFirstSaveReplacesIt)
{
    ASSERT_TRUE (file.replaceWithText ("not an edit <<<"));
    auto edit = std::make_unique<Edit> (ProjectItemID(), 0, nullptr, 1, file);
    // Unforced, and yet it writes: the text on disk is no edit that the state could already match.
    EXPECT_TRUE (edit->save (false, false, false, false));

    // The wildcard covers whatever follows the marker in the name, so the count is of all the
    // copies kept in this folder.
    auto kept = temp.folder.findChildFiles (juce::File::findFiles, false, "Song (unreadable)*");
    ASSERT_EQ (kept.size(), 1);
    EXPECT_EQ (kept[0].loadFileAsString(), "not an edit <<<");
    auto saved = juce::parseXML (file);
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (saved->hasTagName ("EDIT"));

    // Once kept, later saves don't make further copies.
    edit->state.setProperty (ModelIds::fps, 25, nullptr);
    EXPECT_TRUE (edit->save (false, false, false, false));
    EXPECT_EQ (temp.folder.findChildFiles (juce::File::findFiles, false, "Song (unreadable)*").size(), 1);
}

// The last argument asks the closing question, where 1 saves, 2 discards and 0 cancels. Discarding
// returns true, so that closing can go on, and cancelling returns false.
TEST_F (EditSavingTest, ClosingQuestionDiscardsOrCancelsWithoutTouchingTheFile)
{
    auto edit = makeSavedEdit (file);
    const auto bytes = file.loadFileAsString();
    edit->getTracksOfType<AudioTrack>().getFirst()->state.setProperty (ModelIds::name, "Pads", nullptr);

    TestCallouts::get().yesNoCancelAnswers = { 2, 0 };
    EXPECT_TRUE (edit->save (true, false, false, true));
    EXPECT_FALSE (edit->save (true, false, false, true));

    auto& asked = TestCallouts::get().questionsAsked;
    ASSERT_EQ (asked.size(), 2);
    EXPECT_EQ (asked[0].title, "Closing Edit");
    EXPECT_EQ (asked[0].message, "Do you want to save your changes to \"Song\" before closing it?");
    EXPECT_EQ (asked[0].button1, "Save");
    EXPECT_EQ (asked[0].button2, "Discard changes");
    EXPECT_EQ (file.loadFileAsString(), bytes);
    // Discarding changes nothing in memory: the edit still counts as changed, and that makes the
    // third save below ask again.
    EXPECT_TRUE (edit->hasChangedSinceSaved());
    EXPECT_FALSE (edit->getTempVersionFile().exists());

    TestCallouts::get().yesNoCancelAnswers = { 1 };
    EXPECT_TRUE (edit->save (true, false, false, true));
    EXPECT_TRUE (file.loadFileAsString().contains ("name=\"Pads\""));
}

// An open edit and others interested in its file share one XmlEdit record. A save has to bring the
// track names and the stamp in that record up to date and then tell its listeners.
TEST_F (EditSavingTest, ASaveRefreshesTheSharedRecordAndTellsItsListeners)
{
    struct Listener : SharedFileManager::SharedFile::Listener
    {
        void sharedFileChanged (SharedFileManager::SharedFile&) override { ++calls; }
        int calls = 0;
    } listener;

    auto edit = makeSavedEdit (file);
    auto* record = edit->getXmlEdit();
    ASSERT_NE (record, nullptr);
    // The same object, not just an equal one, so what is checked on the record below is what any
    // other user of this file gets.
    EXPECT_EQ (XmlEdit::getFor (file).get(), record);
    record->addListener (&listener);

    edit->getTracksOfType<AudioTrack>().getFirst()->state.setProperty (ModelIds::name, "Lead", nullptr);
    EXPECT_TRUE (edit->save (false, false, true, false));
    // The listener was added after the first save, so exactly one save can have reached it.
    EXPECT_EQ (listener.calls, 1);
    EXPECT_TRUE (record->trackNames.contains ("Lead"));
    // The record holds the stamp as a number, while the state holds it as hex text.
    EXPECT_EQ (record->lastSignificantChange, edit->state[ModelIds::lastSignificantChange].toString().getHexValue64());
    // The listener is a local of this test, so the record may not keep a pointer to it.
    record->removeListener (&listener);
}

TEST_F (EditSavingTest, WritingToADirectoryFailsBeforeTouchingTheState)
{
    auto edit = Edit::createNewEdit();
    // Removed so that it can act as a marker: if it were back after the failed write, the state
    // would have been prepared for saving before the target was checked.
    edit->state.removeProperty (ModelIds::modifiedBy, nullptr);
    EXPECT_FALSE (edit->writeToFile (temp.folder));
    EXPECT_FALSE (edit->state.hasProperty (ModelIds::modifiedBy));
    // Warnings and forcing are both on, and the save still has to give up without a box.
    EXPECT_FALSE (edit->save (true, true, true, false));   // no file: nothing to save to
    EXPECT_TRUE (TestCallouts::get().questionsAsked.isEmpty());
}

namespace
{
    /** Every file in the folder, hidden ones included, by name. */
    juce::StringArray filesIn (const juce::File& folder)
    {
        juce::StringArray names;

        for (auto& f : folder.findChildFiles (juce::File::findFiles, false))
            names.add (f.getFileName());

        // The file system promises no order, so names are sorted, with case counting, to let two
        // lists be compared directly.
        names.sort (false);
        return names;
    }

    // Gives an empty block if the file can't be read, so a missing file and an empty one look
    // alike here. Comparing filesIn as well tells them apart.
    juce::MemoryBlock bytesOf (const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        return b;
    }
}

// A full disk or a file size limit makes write(2) write part of what it was given and
// then fail. The limit here cuts the new copy at several points: before its first byte,
// inside the XML declaration, half way, and one byte before its end.
TEST_F (EditSavingTest, AWriteCutShortKeepsTheEditFileAndTheRecoveryCopyAndSaysSo)
{
    // The limit is a function of the copy's full size, so a cut stays in the same place when edits
    // grow or shrink: for 3001 bytes, half way is byte 1500 and one byte short is 3000. With
    // withRecoveryCopy set, an autosave is made before the save that fails.
    struct Case { const char* description; std::function<int (int fullSize)> limit; bool withRecoveryCopy; };

    const Case cases[] =
    {
        { "nothing written",            [] (int)   { return 0; },        false },
        { "inside the declaration",     [] (int)   { return 20; },       false },
        { "half way",                   [] (int n) { return n / 2; },    false },
        { "one byte short",             [] (int n) { return n - 1; },    false },
        { "half way, autosaved",        [] (int n) { return n / 2; },    true },
        { "one byte short, autosaved",  [] (int n) { return n - 1; },    true },
    };

    for (auto& c : cases)
    {
        // Each case has a folder of its own, so that files left by one can't upset the listing of
        // the next.
        quorvelle_test::ScopedTempFolder folder;
        const auto f = folder.folder.getChildFile ("Song.quorvelleedit");
        auto edit = makeSavedEdit (f);
        const auto tempFile = edit->getTempVersionFile();

        edit->getUndoManager().beginNewTransaction();
        edit->getTracksOfType<AudioTrack>().getFirst()->state.setProperty (ModelIds::name, "Horns", &edit->getUndoManager());

        if (c.withRecoveryCopy)
        {
            // The autosave lies at the very path the save's copy is meant for. The new copy must
            // therefore be complete before it may replace this one.
            ASSERT_TRUE (edit->saveTempVersion (false)) << c.description;
        }

        // The size of the copy the save writes first: the same state written elsewhere.
        quorvelle_test::ScopedTempFolder scratch;
        // In a separate folder, as the probe would otherwise show up in the listing of the edit's
        // folder.
        const auto probe = scratch.folder.getChildFile ("probe.quorvelleedit");
        ASSERT_TRUE (edit->writeToFile (probe)) << c.description;
        const auto limit = c.limit ((int) probe.getSize());
        // Makes sure that the cuts are real ones: 20 bytes has to fall short of the end, and half
        // way and one byte short have to be different places.
        ASSERT_GT (probe.getSize(), 100) << c.description;

        // Taken after the autosave and the probe, so that any difference found later comes from
        // the limited save.
        const auto editBytes = bytesOf (f);
        const auto recoveryBytes = bytesOf (tempFile);
        const auto filesBefore = filesIn (folder.folder);
        log.lines.clear();
        TestCallouts::get().questionsAsked.clear();

        // Starts as true, so the check below can only pass on the save's own result.
        bool saved = true;

        {
            // The limit must end with this block, because the retry at the end has to write the
            // whole file.
            quorvelle_test::ScopedFileSizeLimit sizeLimit ((size_t) limit);
            saved = edit->save (true, false, true, false);   // the box is cancelled
        }

        EXPECT_FALSE (saved) << c.description;
        EXPECT_EQ (bytesOf (f), editBytes) << c.description;
        // The same names as before: the failed save has to remove its own unfinished file as well.
        EXPECT_EQ (filesIn (folder.folder), filesBefore) << c.description << ": " << filesIn (folder.folder).joinIntoString (", ");

        if (c.withRecoveryCopy)
        {
            EXPECT_EQ (bytesOf (tempFile), recoveryBytes) << c.description;
        }

        EXPECT_TRUE (log.lines.contains ("*** ERROR: Can't write to edit file: " + tempFile.getFullPathName()))
            << c.description << ": " << log.lines.joinIntoString ("\n");
        ASSERT_EQ (TestCallouts::get().questionsAsked.size(), 1) << c.description;
        EXPECT_EQ (TestCallouts::get().questionsAsked[0].title, "Save edit") << c.description;
        EXPECT_EQ (TestCallouts::get().questionsAsked[0].message,
                   "Unable to save edit \"Song\" to file: " + tempFile.getFullPathName()) << c.description;
        EXPECT_TRUE (edit->hasChangedSinceSaved()) << c.description;
        EXPECT_TRUE (edit->didLastSaveFail()) << c.description;

        // Nothing was lost in memory: with room on the disk the same save goes through.
        EXPECT_TRUE (edit->save (false, false, true, false)) << c.description;
        EXPECT_TRUE (f.loadFileAsString().contains ("name=\"Horns\"")) << c.description;
        // Only the edit file is left, so an autosaved copy is gone too once its content has been
        // saved.
        EXPECT_EQ (filesIn (folder.folder), juce::StringArray ("Song.quorvelleedit")) << c.description;
    }
}

// A save that was killed while writing leaves its unfinished files beside the edit. They
// go when the edit is next opened or saved; the recovery copy of unsaved work stays.
TEST_F (EditSavingTest, UnfinishedFilesOfAKilledSaveGoAtTheNextOpenOrSaveButTheRecoveryCopyStays)
{
    const auto tempFile = getTempVersionOfEditFile (file);
    // Only the file is needed here, so the edit is closed again at once.
    makeSavedEdit (file).reset();

    // What earlier versions left: the framework's temporary sibling of the copy.
    const auto frameworkLeftover = juce::TemporaryFile (tempFile).getFile();

    // A save's unfinished file is named by a dot, the full name of its target, .part- and eight
    // hex digits. For the target .tmp_Song this gives two dots at the start. Of the framework's
    // file only the name is used.
    const juce::StringArray leftovers { "..tmp_Song.part-0123abcd", ".Song.quorvelleedit.part-89abcdef",
                                        frameworkLeftover.getFileName() };
    // Apart from the first two, these are near misses: seven digits instead of eight, letters that
    // are not hex, another edit's name, and no leading dot. A looser pattern would delete one of
    // them.
    const juce::StringArray keep { "Song.quorvelleedit", ".tmp_Song",
                                   ".Song.quorvelleedit.part-1234567",        // not a name a save makes
                                   ".Song.quorvelleedit.part-notes",
                                   ".Other.quorvelleedit.part-0123abcd",      // another file's
                                   "Song.quorvelleedit.part-0123abcd" };

    // An ASSERT in here leaves only the lambda, not the test, so the callers count the files
    // afterwards.
    auto layOut = [&]
    {
        for (auto& name : leftovers)
            ASSERT_TRUE (temp.folder.getChildFile (name).replaceWithText ("<EDIT><TRA"));

        for (auto& name : keep)
        {
            // Leaves an existing file as it is, so the edit saved above is not replaced by a bare
            // element, and a second call adds only what has gone missing.
            if (! temp.folder.getChildFile (name).existsAsFile())
            {
                ASSERT_TRUE (temp.folder.getChildFile (name).replaceWithText ("<EDIT/>"));
            }
        }
    };

    auto sorted = [] (juce::StringArray names) { names.sort (false); return names; };

    // Opening the user's edit clears them and keeps the recovery copy.
    layOut();
    ASSERT_EQ (filesIn (temp.folder).size(), leftovers.size() + keep.size());
    auto edit = std::make_unique<Edit> (ProjectItemID(), 0, nullptr, 1, file);
    EXPECT_EQ (filesIn (temp.folder), sorted (keep)) << filesIn (temp.folder).joinIntoString (", ");
    EXPECT_EQ (tempFile.loadFileAsString(), "<EDIT/>");
    edit.reset();

    // An edit opened only to render or inspect the file leaves the folder alone...
    layOut();
    edit = std::make_unique<Edit> (ProjectItemID(), Edit::roleNotLiveEdit, nullptr, 1, file);
    EXPECT_EQ (filesIn (temp.folder).size(), leftovers.size() + keep.size());

    // ...and its save clears them; the copy it wrote has become the edit file.
    EXPECT_TRUE (edit->save (false, false, true, false));
    auto kept = keep;
    kept.removeString (".tmp_Song");
    EXPECT_EQ (filesIn (temp.folder), sorted (kept)) << filesIn (temp.folder).joinIntoString (", ");
}
