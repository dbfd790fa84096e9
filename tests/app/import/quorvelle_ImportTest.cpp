// Importing files into a project: which files become which items, the copy question and
// its settings, copies into the "Imported" folder, damaged files, and the folder import
// job with its question handshake and its Cancel.

#include "quorvelle_ImportTestSupport.h"
#include "quorvelle_CopyQuestionAnswers.h"
#include "../ui/quorvelle_LookAndFeelTestSupport.h"

#include <import/DroppedFileImport.h>
#include <import/Import.h>

#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using quorvelle_test::pumpUntil;
using quorvelle_test::pumpMessageLoop;

// Runs the importer against a temporary project and compares what it returns with the project's
// items and the files on disk. A scripted responder takes the user's place: a test queues answers
// before the call that will ask, then reads the dialogs, boxes, bubbles and file requests the
// responder recorded. Whether an answer is needed depends on the stored import mode, since "1"
// copies and "2" does not without asking, while another value brings up the copy question. The
// fixture adds a shared result list and a bubble check; two fixtures derived from it draw the
// question and press its keys, or lay out a folder for the import task. The last tests paste
// imported items into an edit and follow them through undo and redo.
class ProjectImportTest  : public ImportTest
{
protected:
    /** Whether a bubble naming the file was shown: bubbles are posted to the message
        thread, so a call posted after them marks the point by which they have arrived.
    */
    bool bubbleNames (const juce::String& name)
    {
        // The flag is shared with the posted callback, not captured by reference: if the pump
        // gives up first, the callback may still run after this method has returned, and it then
        // writes to memory that it keeps alive itself.
        auto delivered = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        EXPECT_TRUE (pumpUntil ([&] { return *delivered; }));

        for (auto& b : responder.bubbles)
            if (b.text.contains (name))
                return true;

        return false;
    }

    // Filled by the imports under test. A test that imports again clears it in between, so that
    // its size and its indices speak of the latest call alone.
    Import::ResultList results;
};

//==============================================================================
TEST_F (ProjectImportTest, EachKindOfFileGivesItsItemOrNoneAndDamagedAudioIsNamed)
{
    // A null type means that the file must be refused; category is then not looked at. The bubble
    // flag is read only for refused files, so a file that is accepted is not checked for bubbles.
    struct Case { const char* name; std::function<void (const juce::File&)> write; const char* type; int category; bool bubble; };

    // Being refused and being reported are separate things here: the three .wav files without
    // usable audio must be named in a bubble, while the unusable edits and the text file must be
    // turned down without one.
    const Case cases[] =
    {
        { "Take.wav",       [] (auto& f) { writeWave (f); },                                    "wave", ProjectItem::imported, false },
        { "Riff.mid",       [] (auto& f) { writeMidi (f); },                                    "midi", ProjectItem::imported, false },
        { "Song.qvledit",   [] (auto& f) { f.replaceWithText ("<edit appVersion=\"1\"/>"); },   "edit", ProjectItem::edit,     false },
        { "Mix.quorvelleedit", [] (auto& f) { f.replaceWithText ("<EDIT/>"); },                 "edit", ProjectItem::edit,     false },
        { "Broken.qvledit", [] (auto& f) { f.replaceWithText ("EDIT, but no XML at all"); },        nullptr, 0, false },
        { "Other.qvledit",  [] (auto& f) { f.replaceWithText ("<PROJECT/>"); },                 nullptr, 0, false },
        // Deep enough to exhaust a recursive parser's stack: no edit, and no crash.
        { "Deep.qvledit",   [] (auto& f) { f.replaceWithText ("<EDIT>" + juce::String::repeatedString ("<TRACK>", 200000)
                                                                 + juce::String::repeatedString ("</TRACK>", 200000) + "</EDIT>"); },
                                                                                               nullptr, 0, false },
        { "notes.txt",      [] (auto& f) { f.replaceWithText ("some notes"); },                 nullptr, 0, false },
        { "Half.wav",       [] (auto& f) { writeTruncatedWave (f); },                           nullptr, 0, true },
        { "Empty.wav",      [] (auto& f) { f.create(); },                                       nullptr, 0, true },
        { "Fake.wav",       [] (auto& f) { f.replaceWithText ("this is text, not a wave file"); }, nullptr, 0, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = outside.getChildFile (c.name);
        c.write (file);
        // Items of earlier cases stay in the project, so each case counts from its own starting
        // number instead of from zero.
        const int before = numItems();
        responder.bubbles.clear();

        // Passed as a variable and looked at again after the import: importing a file where it
        // lies must leave it false.
        bool copyFiles = false;
        auto item = Import::importFileIntoProject (*project, file, false, copyFiles);

        // A refused file must leave the project as it was, and the bubble is compared both ways: a
        // missing bubble fails for "Half.wav", an unexpected one fails for "notes.txt". The checks
        // further down read from the item, so this branch has to leave the round.
        if (c.type == nullptr)
        {
            EXPECT_EQ (item, nullptr);
            EXPECT_EQ (numItems(), before);
            EXPECT_EQ (bubbleNames (c.name), c.bubble);
            continue;
        }

        ASSERT_NE (item, nullptr);
        EXPECT_EQ (item->getType(), c.type);
        EXPECT_EQ (item->getName(), file.getFileNameWithoutExtension());
        EXPECT_EQ (item->getCategory(), c.category);
        EXPECT_EQ (item->getSourceFile(), file);
        EXPECT_EQ (numItems(), before + 1);
        EXPECT_FALSE (copyFiles);

        if (c.category == ProjectItem::imported)
        {
            EXPECT_EQ (item->getDescription(), "Imported from directory: " + outside.getFullPathName());
        }

        // The same file again gives back the same item.
        EXPECT_EQ (Import::importFileIntoProject (*project, file, false, copyFiles), item);
        // The count is taken again because a returned item alone would not show that a second
        // entry had been added beside it.
        EXPECT_EQ (numItems(), before + 1);
    }
}

// Imports one edit file twice, first in place and then as a copy. The clip in the file names its
// recording by the ID of an item in "Other", so the test reads the clip's source attribute from
// the saved XML to see which project's item it refers to after each import.
TEST_F (ProjectImportTest, AnImportedEditGetsItemsOfItsOwnProjectForWhatItUsesFromOtherProjects)
{
    // An edit of another listed project plays that project's recording.
    auto other = createListedProject (*manager, temp.folder, "Other");
    ASSERT_NE (other, nullptr);
    const auto take = writeWave (other->getProjectFolder().getChildFile ("Riff.wav"));
    auto riff = other->createNewItem (take, "wave", "Riff", "Guitar", ProjectItem::recorded, true);
    ASSERT_NE (riff, nullptr);

    const auto songFile = outside.getChildFile ("Song.quorvelleedit");
    {
        // The edit is built under the ID of an edit item that "Other" has just made. The block
        // ends the edit's life once its file is written, so the import below works from the file
        // with no open edit behind it.
        auto song = Edit::createNewEdit (other->createNewEdit()->getID());
        song->ensureNumberOfAudioTracks (1);
        auto* track = song->getTracksOfType<AudioTrack>().getFirst();
        // The clip is tied to the recording through riff's ID, not through a file path; this ID is
        // what the in-place import must leave in the file.
        ASSERT_NE (insertNewClipWithNewID (*track, "Riff", TrackItem::Type::wave, riff->getID(), false, false, 0.0, 1.0, 0.0, {}),
                   nullptr);
        ASSERT_TRUE (song->writeToFile (songFile));
    }

    // Reads the file as plain XML, since loading it as an edit could hide what was really saved.
    // It collects clips lying directly in tracks directly under the root; a file that does not
    // parse gives an empty list, which fails the comparisons.
    const auto clipSourcesIn = [] (const juce::File& editFile)
    {
        juce::StringArray sources;

        if (auto xml = juce::parseXML (editFile))
            for (auto* t : xml->getChildWithTagNameIterator ("TRACK"))
                for (auto* c : t->getChildWithTagNameIterator ("CLIP"))
                    sources.add (c->getStringAttribute ("source"));

        return sources;
    };

    const auto itemOfThisProjectFor = [&] (const juce::File& f) { return project->getProjectItemForFile (f); };

    // Imported where it lies, it is another project's file: the recording gets an item
    // here, and the file is left as it was.
    bool copyFiles = false;
    auto inPlace = Import::importFileIntoProject (*project, songFile, false, copyFiles);
    ASSERT_NE (inPlace, nullptr);
    EXPECT_EQ (clipSourcesIn (songFile), juce::StringArray (riff->getID().toString()));
    auto riffHere = itemOfThisProjectFor (take);
    ASSERT_NE (riffHere, nullptr);
    EXPECT_EQ (riffHere->getName(), "Riff");
    EXPECT_EQ (riffHere->getDescription(), "Guitar");

    // Copied into the project, its clip plays this project's item for the recording.
    copyFiles = true;
    auto copied = Import::importFileIntoProject (*project, songFile, false, copyFiles);
    ASSERT_NE (copied, nullptr);
    // Without this check, an item still pointing at the original file would make the next lines
    // read the sources of the wrong edit.
    ASSERT_NE (copied->getSourceFile(), songFile);
    const auto sources = clipSourcesIn (copied->getSourceFile());
    ASSERT_EQ (sources.size(), 1);
    // The ID is looked up in this project, not in "Other". The item found must still have the
    // original take as its file: the edit file is copied, but the recording it plays stays where
    // it is.
    auto played = project->getProjectItemForID (ProjectItemID::fromString (sources[0]));
    ASSERT_NE (played, nullptr) << sources[0];
    EXPECT_EQ (played->getSourceFile(), take);

    for (auto& box : responder.boxes)
        EXPECT_FALSE (box.message.contains ("didn't exist")) << box.message;
}

TEST_F (ProjectImportTest, CopiesGoToTheImportedFolderUnderAFreeName)
{
    const auto take = writeWave (outside.getChildFile ("Take.wav"));
    const auto imported = project->getDirectoryForMedia (ProjectItem::imported);
    // Occupies the name before the import, which is what pushes the copy to "Take (2).wav". The
    // file is only put into the folder and is not made an item of the project.
    writeWave (imported.getChildFile ("Take.wav"), 1.0, 7);

    bool copyFiles = true;
    auto item = Import::importFileIntoProject (*project, take, false, copyFiles);

    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->getSourceFile(), imported.getChildFile ("Take (2).wav"));
    // Identical bytes in the new place and the original still there: the import copies the file
    // and does not move it.
    EXPECT_TRUE (imported.getChildFile ("Take (2).wav").hasIdenticalContentTo (take));
    EXPECT_TRUE (take.existsAsFile());
    // The description names where the file came from, not the copy.
    EXPECT_EQ (item->getDescription(), "Imported from directory: " + outside.getFullPathName());
}

TEST_F (ProjectImportTest, ACopiedFileImportedAgainGivesBackItsItemAndMakesNoSecondCopy)
{
    const auto pink = writeWave (outside.getChildFile ("pink.wav"), 1.0, 3);
    const auto imported = project->getDirectoryForMedia (ProjectItem::imported);

    // Each importFiles call in this test asks once, so each one gets its own queued answer; 1
    // stands for Make Copy. The choice is not remembered, hence the question returns in the next
    // call.
    responder.dialogAnswers.push_back (answerCopy (1));
    Import::importFiles (*project, { pink }, results, false);
    ASSERT_EQ (results.size(), 1);
    // Held separately because the list is cleared before the next import; the later comparisons
    // are about getting this very item back, not an equal one.
    const auto first = results[0];
    EXPECT_EQ (first->getSourceFile(), imported.getChildFile ("pink.wav"));
    const int items = numItems();

    // The same file again, copied again: the project already holds its bytes.
    results.clear();
    responder.dialogAnswers.push_back (answerCopy (1));
    Import::importFiles (*project, { pink }, results, false);
    ASSERT_EQ (results.size(), 1);
    EXPECT_EQ (results[0], first);
    EXPECT_EQ (numItems(), items);
    EXPECT_FALSE (imported.getChildFile ("pink (2).wav").exists());
    // Counting the files also catches a second copy made under some name other than "pink
    // (2).wav".
    EXPECT_EQ (imported.getNumberOfChildFiles (juce::File::findFiles), 1);

    // Another file of that name, with other bytes, still gets a name of its own; brought
    // in once more it finds its own copy, not the first file's.
    const auto otherPink = writeWave (outside.getChildFile ("elsewhere").getChildFile ("pink.wav"), 1.0, 9);

    // Both rounds expect the same outcome: the first makes "pink (2).wav" and one more item, the
    // second must find them. The count is therefore items + 1 after either round, and a "pink
    // (3).wav" would show up in the file count at the end.
    for (int round = 0; round < 2; ++round)
    {
        results.clear();
        responder.dialogAnswers.push_back (answerCopy (1));
        Import::importFiles (*project, { otherPink }, results, false);
        ASSERT_EQ (results.size(), 1) << round;
        EXPECT_EQ (results[0]->getSourceFile(), imported.getChildFile ("pink (2).wav")) << round;
        EXPECT_NE (results[0], first) << round;
        EXPECT_EQ (numItems(), items + 1) << round;
    }

    EXPECT_EQ (imported.getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST_F (ProjectImportTest, TheCopyQuestionFollowsTheImportModeSetting)
{
    const auto a = writeWave (outside.getChildFile ("A.wav"));
    const auto inside = writeWave (project->getProjectFolder().getChildFile ("In.wav"));
    // Starts as true, so that the false expected after the first call shows that the function
    // wrote it.
    bool cancelled = true, applyToAll = false;

    // Files inside the project are never asked about.
    EXPECT_FALSE (Import::askWhetherToCopyIntoProject (*project, inside, &applyToAll, cancelled));
    EXPECT_FALSE (cancelled);

    UserSettings::getInstance().setString (Import::importModeSetting, "1");
    EXPECT_TRUE (Import::askWhetherToCopyIntoProject (*project, a, &applyToAll, cancelled));
    UserSettings::getInstance().setString (Import::importModeSetting, "2");
    EXPECT_FALSE (Import::askWhetherToCopyIntoProject (*project, a, &applyToAll, cancelled));
    // Covers the three calls above together: the file inside the project, mode "1" and mode "2"
    // were all settled without a dialog.
    EXPECT_TRUE (responder.dialogsRun.empty());

    // Any other value asks; "Remember my Choice" stores 1 for Make Copy and 2 for
    // anything else, Cancel included.
    struct Case { int answer; bool remember; bool copy; bool cancel; const char* stored; };

    // In the third case Cancel comes with the remember box ticked: the call reports a cancel and
    // still stores "2". In the last case the box is unticked, so copying goes ahead and the
    // setting keeps its "7".
    for (auto c : { Case { 1, true, true, false, "1" }, Case { 2, true, false, false, "2" },
                    Case { 0, true, false, true, "2" }, Case { 1, false, true, false, "7" } })
    {
        // Set anew in each round, because the round before may have stored "1" or "2"; the
        // question would then not come up and the queued answer would be left over.
        UserSettings::getInstance().setString (Import::importModeSetting, "7");
        responder.dialogAnswers.push_back (answerCopy (c.answer, false, c.remember));
        // No apply-to-all flag is handed in here, and the answers leave that tick off: answerCopy
        // reports a failure when asked to tick a box that the question does not offer.
        EXPECT_EQ (Import::askWhetherToCopyIntoProject (*project, a, nullptr, cancelled), c.copy);
        EXPECT_EQ (cancelled, c.cancel);
        EXPECT_EQ (UserSettings::getInstance().getString (Import::importModeSetting), c.stored);
    }
}

//==============================================================================
/** The copy question as the look-and-feel draws it, without a display, in either scheme. */
class CopyQuestionWindowTest  : public ProjectImportTest
{
protected:
    // The base fixture is set up first. Mode "0" makes sure that the question comes up, since a
    // stored "1" or "2" would settle the matter without a window to look at.
    void SetUp() override
    {
        ProjectImportTest::SetUp();
        LookAndFeelInstances::getInstance()->createLookAndFeels();
        UserSettings::getInstance().setString (Import::importModeSetting, "0");
    }

    // The colour scheme is shared state that would outlast the test, so it goes back to the
    // default before the base is torn down. The instance is fetched without creating one, so that
    // tearing down does not build what the test never had.
    void TearDown() override
    {
        if (auto* instances = LookAndFeelInstances::getInstanceWithoutCreating())
            instances->setLightColourScheme (false);

        ProjectImportTest::TearDown();
    }

    /** The result the question's window gives for a key: a window ends its modal run
        with the command id of the button that the key (or a click) triggers. Without a
        display it cannot run modally, so the buttons' clicks are caught instead; -1 when
        the key triggered none.
    */
    static int answerWithKey (juce::Component& question, const juce::KeyPress& key)
    {
        // Starts below zero because 0 is a real command id, that of Cancel.
        int clicked = -1;

        for (auto* c : question.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (c))
                b->onClick = [&clicked, b] { clicked = b->getCommandID(); };

        question.keyPressed (key);
        // A key press triggers its button through a posted message, so the click arrives only
        // while the message loop runs. When no button answers to the key, the wait ends after two
        // seconds and -1 is returned.
        pumpUntil ([&] { return clicked >= 0; }, 2000);
        return clicked;
    }
};

TEST_F (CopyQuestionWindowTest, ItIsAnImportQuestionBoxWithTheQuestionIconTheTextAndTwoTickBoxes)
{
    const auto a = writeWave (outside.getChildFile ("Kick.wav"));

    for (const bool light : { false, true })
    {
        SCOPED_TRACE (light ? "Light" : "Default");
        // Switched before the question is made, so that the box is drawn in the same scheme as the
        // expected colours; sc is a reference and shows the colours now in force.
        LookAndFeelInstances::getInstance()->setLightColourScheme (light);
        const auto& sc = schemeColours;
        juce::Image painted;

        // The checks and the painting happen inside the answer, because that is where the box is
        // at hand; only the painted image is carried out of the call.
        responder.dialogAnswers.push_back ([&] (juce::Component& dialog)
        {
            auto* box = dynamic_cast<juce::AlertWindow*> (&dialog);

            if (box == nullptr)
            {
                // The answer has to return an int, which rules out the ASSERT macros, so the
                // failure is added by hand. The image then stays invalid and the test stops at the
                // check after the call.
                ADD_FAILURE() << "the copy question is no alert window";
                return 0;
            }

            EXPECT_EQ (box->getName(), "Import");
            EXPECT_EQ (box->getAlertType(), juce::MessageBoxIconType::QuestionIcon);
            EXPECT_TRUE (box->getDescription().endsWith ("Do you want to copy Kick into the project folder?"))
                << box->getDescription();
            EXPECT_FALSE (box->isOnDesktop()) << "a window was made without a display";

            // The two tick boxes, in this order, 200 by 20 and unticked, without a label
            // above them.
            EXPECT_EQ (box->getNumCustomComponents(), 2);
            const char* const texts[] = { "Apply to All", "Remember my Choice" };

            for (int i = 0; i < 2; ++i)
            {
                auto* tick = dynamic_cast<juce::ToggleButton*> (box->getCustomComponent (i));

                if (tick == nullptr)
                {
                    ADD_FAILURE() << "no tick box " << texts[i];
                    // Goes on with the other box, so that one run reports on both.
                    continue;
                }

                EXPECT_EQ (tick->getButtonText(), texts[i]);
                EXPECT_EQ (tick->getBounds().getWidth(), 200);
                EXPECT_EQ (tick->getBounds().getHeight(), 20);
                EXPECT_FALSE (tick->getToggleState());
                // An alert window writes a custom component's name above it, so an empty name is
                // what keeps the label away.
                EXPECT_TRUE (tick->getName().isEmpty());
            }

            // Painted over black, the same base from which the expected panel colour is worked out
            // below.
            painted = paintComponent (*box, juce::Colours::black);
            return 2;
        });

        bool applyToAll = false, cancelled = true;
        EXPECT_FALSE (Import::askWhetherToCopyIntoProject (*project, a, &applyToAll, cancelled));
        EXPECT_FALSE (cancelled);
        ASSERT_TRUE (painted.isValid());

        // The box is the scheme's panel; the icon at its top left is the question's
        // disc, half-transparent in the scheme's warning colour (a warning icon would be
        // red, an information icon blue).
        const auto panel = juce::Colours::black.overlaidWith (sc.containerBackground);
        // Worked out in the order of drawing: black, then the panel, then the warning colour at
        // alpha 0x7f, which is 127 of 255 or about half.
        const auto disc = panel.overlaidWith (sc.warning.withAlpha ((juce::uint8) 0x7f));
        // Guards for the search below: if a red or blue disc came out within 10 of this colour in
        // some scheme, finding matching pixels would not tell the icons apart. The search itself
        // uses a tighter tolerance of 6.
        ASSERT_FALSE (coloursMatch (disc, panel.overlaidWith (sc.red.withAlpha ((juce::uint8) 0x7f)), 10));
        ASSERT_FALSE (coloursMatch (disc, panel.overlaidWith (sc.blue.withAlpha ((juce::uint8) 0x7f)), 10));

        EXPECT_COLOUR_NEAR (painted.getPixelAt (painted.getWidth() - 12, 14), panel);

        // The disc keeps to the icon's column, left of the text (which starts 90 pixels in).
        juce::Rectangle<int> discArea;
        int discPixels = 0;

        for (int y = 0; y < painted.getHeight(); ++y)
            for (int x = 0; x < painted.getWidth(); ++x)
                if (coloursMatch (painted.getPixelAt (x, y), disc, 6))
                {
                    ++discPixels;
                    // Grows a box around the matches, the first one starting it as a single pixel.
                    // Matches at (20, 10) and (50, 40), for example, give a box at (20, 10) that
                    // is 31 wide and 31 high, with its right edge at 51.
                    discArea = discArea.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : discArea.getUnion ({ x, y, 1, 1 });
                }

        // The count rules out a few stray matches. The box takes in every match, so a single one
        // too far right fails: a pixel at x = 89 makes the right edge 90, which is no longer below
        // the limit.
        EXPECT_GT (discPixels, 400);
        EXPECT_LT (discArea.getRight(), 90) << discArea.toString();
        EXPECT_LT (discArea.getY(), 40) << discArea.toString();
        EXPECT_GT (discArea.getWidth(), 25) << discArea.toString();

        // The title is drawn right of the icon, in the text colour.
        const auto textColour = sc.schemeTextColour;
        int titlePixels = 0;

        // Searches 24 rows of 60 pixels, 1440 in all, beginning where the text column starts. The
        // wide tolerance of 40 lets in the softened edges of thin letters, and more than 20 hits
        // are asked for.
        for (int y = 10; y < 34; ++y)
            for (int x = 90; x < 150; ++x)
                if (coloursMatch (painted.getPixelAt (x, y), panel.overlaidWith (textColour), 40))
                    ++titlePixels;

        EXPECT_GT (titlePixels, 20) << "no title drawn";
    }
}

TEST_F (CopyQuestionWindowTest, ReturnCopiesDDoesNotAndEscapeCancels)
{
    const auto a = writeWave (outside.getChildFile ("A.wav"));
    struct Case { const char* what; juce::KeyPress key; int result; bool copy, cancelled; };

    const Case cases[] =
    {
        { "Return: Make Copy",  juce::KeyPress (juce::KeyPress::returnKey), 1, true,  false },
        { "d: Don't Copy",      juce::KeyPress ('d'),                       2, false, false },
        { "Escape: Cancel",     juce::KeyPress (juce::KeyPress::escapeKey), 0, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        int result = -1;
        responder.dialogAnswers.push_back ([&] (juce::Component& dialog)
        {
            result = answerWithKey (dialog, c.key);
            // A key that triggered nothing gives -1, which is handed on as 0 so that the question
            // still ends. The raw value stays in result, so for Escape a missing button (-1) can
            // be told from a real Cancel (0).
            return juce::jmax (0, result);
        });

        // Starts as the opposite of what is expected, so the check passes only if the call sets
        // it.
        bool cancelled = ! c.cancelled;
        EXPECT_EQ (Import::askWhetherToCopyIntoProject (*project, a, nullptr, cancelled), c.copy);
        EXPECT_EQ (result, c.result);
        EXPECT_EQ (cancelled, c.cancelled);
    }
}

TEST_F (ProjectImportTest, ApplyToAllCopiesTheRestOfTheBatchAndCancelStopsIt)
{
    // The file inside the project comes last, after the question about the first file has been
    // answered for the whole batch.
    juce::Array<juce::File> files { writeWave (outside.getChildFile ("One.wav")),
                                    writeWave (outside.getChildFile ("Two.wav")),
                                    writeWave (project->getProjectFolder().getChildFile ("Three.wav")) };

    responder.dialogAnswers.push_back (answerCopy (1, true));
    Import::importFiles (*project, files, results, false);

    ASSERT_EQ (results.size(), 3);
    // One dialog for three files, matching the single queued answer.
    EXPECT_EQ (responder.dialogsRun.size(), 1u);
    const auto imported = project->getDirectoryForMedia (ProjectItem::imported);

    // Once copying was decided, even the file inside the project is copied.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (results[i]->getSourceFile(), imported.getChildFile (files[i].getFileName())) << i;

    // Cancel in the first question imports nothing of the batch.
    results.clear();
    const int before = numItems();
    responder.dialogAnswers.push_back (answerCopy (0));
    Import::importFiles (*project, { writeWave (outside.getChildFile ("Four.wav")) }, results, false);
    EXPECT_TRUE (results.isEmpty());
    EXPECT_EQ (numItems(), before);
}

TEST_F (ProjectImportTest, DropsOnAnEditNeverAskAboutMidiFiles)
{
    const auto riff = writeMidi (outside.getChildFile ("Riff.mid"));
    // Of the three paths only the MIDI file can give an item: one does not exist and one is a
    // folder, and both are passed over. The final true marks a drop on an edit; with false a MIDI
    // file is asked about, as the clip naming test further down relies on.
    Import::importFiles (*project, { riff, outside.getChildFile ("missing.wav"), outside }, results, true);

    ASSERT_EQ (results.size(), 1);
    EXPECT_TRUE (results[0]->isMidi());
    EXPECT_EQ (results[0]->getSourceFile(), riff);
    EXPECT_TRUE (responder.dialogsRun.empty());
}

TEST_F (ProjectImportTest, TheChooserImportWarnsAboutFilesItCannotHandle)
{
    // Keeps the copy question out of the way, so that the warning is the only thing the import has
    // to show.
    UserSettings::getInstance().setString (Import::importModeSetting, "2");
    const auto good = writeWave (outside.getChildFile ("Good.wav"));
    const auto text = outside.getChildFile ("Readme.wav");
    text.replaceWithText ("not audio");
    // The unusable file comes first, so the good one in the results shows that a refusal does not
    // end the batch. Its .wav name fits an audio file; only its content gives it away.
    responder.fileAnswers.push_back ({ text, good });

    Import::importAudioOrMidiFiles (*project, results);

    ASSERT_EQ (responder.fileRequests.size(), 1u);
    EXPECT_EQ (responder.fileRequests[0].filePatterns, Import::importFilePattern);
    EXPECT_NE (responder.fileRequests[0].preview, nullptr) << "the chooser shows the audio preview";   // (gone with the chooser)
    ASSERT_EQ (results.size(), 1);
    EXPECT_EQ (results[0]->getSourceFile(), good);
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, "Import");
    EXPECT_TRUE (responder.boxes[0].message.startsWith ("Couldn't handle this file format"));
    EXPECT_EQ (getLastUsedPath ("importFile"), good);
}

TEST_F (ProjectImportTest, VolumeTypesThatCountAsRemovableOrNetwork)
{
    // The mixed spellings show that case does not matter.
    for (auto* t : { "cd9660", "CDFS", "cddafs", "udf", "nfs", "smbfs", "RamFS" })
        EXPECT_TRUE (Import::isRemovableOrNetworkVolumeType (t)) << t;

    // Names are compared whole: "nfs4x" begins with "nfs" and still does not count. The empty name
    // does not count either, and that is what the temporary folder's volume gives below.
    for (auto* t : { "", "ext4", "tmpfs", "nfs4x", "btrfs" })
        EXPECT_FALSE (Import::isRemovableOrNetworkVolumeType (t)) << t;

    // The test's temporary folder lies on an ordinary disk.
    EXPECT_EQ (Import::getVolumeTypeName (temp.folder), "");
}

//==============================================================================
class ImportTaskTest  : public ProjectImportTest
{
protected:
    // Lays out two waves and a text file at the top and one wave in a sub-folder, so an import
    // gives two items without sub-folders and three with them. Mode "2" keeps the question away;
    // tests that want it set "0" themselves.
    void SetUp() override
    {
        ProjectImportTest::SetUp();
        folder = outside.getChildFile ("Session");
        writeWave (folder.getChildFile ("Kick.wav"));
        writeWave (folder.getChildFile ("Snare.wav"));
        folder.getChildFile ("readme.txt").replaceWithText ("notes");
        writeWave (folder.getChildFile ("Sub/Bass.wav"));
        UserSettings::getInstance().setString (Import::importModeSetting, "2");
    }

    juce::StringArray importedNames()
    {
        juce::StringArray names;

        for (auto* i : results)
            names.add (i->getName());

        // Sorted because the order in which a folder's files are found is not fixed, while the
        // expected lists are.
        names.sort (false);
        return names;
    }

    juce::File folder;
};

TEST_F (ImportTaskTest, ImportsTheFolderWithOrWithoutItsSubFolders)
{
    {
        Import::ImportTask task (project, folder, false, results);
        // The runner returns true for a task that ran to its end and false for one cancelled in
        // the progress display.
        EXPECT_TRUE (runTaskWithProgressBar (nullptr, task));
        EXPECT_EQ (task.getCurrentTaskProgress(), 1.0f);
    }

    EXPECT_EQ (importedNames(), juce::StringArray ({ "Kick", "Snare" }));

    results.clear();
    {
        Import::ImportTask task (project, folder, true, results);
        EXPECT_TRUE (runTaskWithProgressBar (nullptr, task));
    }

    // Kick and Snare come back as the items they already are.
    EXPECT_EQ (importedNames(), juce::StringArray ({ "Bass", "Kick", "Snare" }));
    // The two runs gave five results between them, two and then three, but only three different
    // items.
    EXPECT_EQ (numItems(), 3);
}

TEST_F (ImportTaskTest, AnEmptyFolderGivesNothing)
{
    const auto empty = outside.getChildFile ("Empty");
    empty.createDirectory();
    Import::ImportTask task (project, empty, true, results);
    // Finding nothing to import still counts as a finished task, not as a cancelled one.
    EXPECT_TRUE (runTaskWithProgressBar (nullptr, task));
    EXPECT_TRUE (results.isEmpty());
    EXPECT_EQ (task.getJobName(), "Importing material from '" + empty.getFullPathName() + "'...");
}

TEST_F (ImportTaskTest, CancelInTheQuestionOrTheProgressDisplayStopsTheTask)
{
    UserSettings::getInstance().setString (Import::importModeSetting, "0");
    responder.dialogAnswers.push_back (answerCopy (0));

    {
        Import::ImportTask task (project, folder, true, results);
        runTaskWithProgressBar (nullptr, task);
    }

    EXPECT_TRUE (results.isEmpty());
    EXPECT_EQ (numItems(), 0);

    // From here the responder cancels the progress display instead of answering a question; the
    // runner has to report that with false, and again no item may be left behind.
    responder.cancelTasks = true;
    {
        Import::ImportTask task (project, folder, true, results);
        EXPECT_FALSE (runTaskWithProgressBar (nullptr, task));
    }

    EXPECT_TRUE (results.isEmpty());
    EXPECT_EQ (numItems(), 0);
}

TEST_F (ImportTaskTest, TheQuestionIsAskedOnTheMessageThreadWhileTheJobThreadWaits)
{
    UserSettings::getInstance().setString (Import::importModeSetting, "0");
    responder.dialogAnswers.push_back ([] (juce::Component& box)
    {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        // answerCopy builds an answer function, which is called on the spot; this wrapper only
        // adds the thread check before it.
        return answerCopy (1, true) (box);
    });

    Import::ImportTask task (project, folder, true, results);
    // Declared after the task and so destroyed before it, which means that the pool's thread has
    // ended by the time the task goes.
    juce::ThreadPool pool (1);
    // The false keeps the pool from deleting the job, which lives on this function's stack.
    pool.addJob (&task, false);

    // The wait has to run the message loop: the job thread is held up until its question has been
    // answered on this thread, so a plain blocking wait here would leave both waiting for each
    // other.
    ASSERT_TRUE (pumpUntil ([&] { return ! pool.contains (&task); }));
    EXPECT_EQ (responder.dialogsRun.size(), 1u);
    ASSERT_EQ (results.size(), 3);

    for (auto* item : results)
        EXPECT_TRUE (item->getSourceFile().isAChildOf (project->getDirectoryForMedia (ProjectItem::imported)))
            << item->getName();
}

//==============================================================================
TEST_F (ProjectImportTest, AnImportedMidiFileNamesItsItemAfterTheFileAndItsClipAfterWhatItsTrackSays)
{
    // The item takes the file's name; the clip takes what the file says of its track: its
    // name, else the instrument of its first program change, else its channel.
    struct Case { const char* what; const char* conductorName; const char* trackName; int program; const char* clip; };
    // A program of -1 stands for no program change, since 0 is a valid program and names the piano
    // in the third case. In the second case the only name is in the tempo track, and the clip must
    // ignore it and fall back to its channel.
    const Case cases[] =
    {
        { "a named track",                          "",       "Lead", -1, "Lead" },
        { "a name only in the tempo track",         "melody", "",     -1, "channel 1" },
        { "an instrument and no name",              "",       "",      0, "Acoustic Grand Piano" },
        { "nothing to say",                         "",       "",     -1, "channel 1" },
    };

    auto& e = makeEdit (1);
    auto& view = e.getViewState();
    auto* track = e.getTracksOfType<AudioTrack>()[0];
    SelectionManager manager;      // the edit's tab, through which the items are pasted
    manager.editViewState = &view;
    manager.edit = &e;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MidiMessageSequence tempo, notes;
        tempo.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);

        // Meta event type 3 is a track's name in the MIDI file standard; here it goes into the
        // tempo track, below into the track with the note.
        if (juce::String (c.conductorName).isNotEmpty())
            tempo.addEvent (juce::MidiMessage::textMetaEvent (3, c.conductorName), 0);

        if (juce::String (c.trackName).isNotEmpty())
            notes.addEvent (juce::MidiMessage::textMetaEvent (3, c.trackName), 0);

        if (c.program >= 0)
            notes.addEvent (juce::MidiMessage::programChange (1, c.program), 0);

        notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        // At 960 ticks to the quarter the note lasts one quarter, which is half a second at the
        // tempo of 500000 microseconds set above.
        notes.addEvent (juce::MidiMessage::noteOff (1, 60), 960);
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (960);
        midi.addTrack (tempo);
        midi.addTrack (notes);

        // The case's index becomes a folder of its own, "0" to "3", so that each file can be
        // called "melody.mid". On one shared path, a later case would get back the item of the
        // first.
        const auto file = outside.getChildFile (juce::String (&c - cases)).getChildFile ("melody.mid");
        file.getParentDirectory().createDirectory();
        {
            // The inner block closes the stream, so the file is completely written before it is
            // imported.
            juce::FileOutputStream out (file);
            ASSERT_TRUE (midi.writeTo (out));
        }

        // Imported as the import into an edit does (the copy question answered "Don't
        // Copy"), then pasted at the edit's start.
        for (auto* clip : track->getClips())
            clip->removeFromParent();

        results.clear();
        responder.dialogAnswers.push_back (answerCopy (2));
        Import::importFiles (*project, { file }, results, false);
        ASSERT_EQ (results.size(), 1);
        EXPECT_EQ (results[0]->getName(), "melody");

        view.insertPointTime = 0.0;
        view.insertPointTrackID = track->itemID;
        view.insertPointFollowsSelection = false;
        Import::pasteItemsIntoEdit (view, results, true, true, 0, false);
        ASSERT_EQ (track->getClips().size(), 1);
        EXPECT_EQ (track->getClips()[0]->getName(), c.clip);
    }
}

TEST_F (ProjectImportTest, ItemsPastedIntoAnEditBecomeClipsAtItsInsertPointAndAreSelectedThere)
{
    auto& e = makeEdit (3);
    auto& view = e.getViewState();
    const auto tracks = e.getTracksOfType<AudioTrack>();
    ASSERT_EQ (tracks.size(), 3);

    // Two takes of 1 and 2 seconds inside the project's folder (no copy question).
    const auto folder = project->getProjectFolder();
    juce::Array<juce::File> files { writeWave (folder.getChildFile ("One.wav"), 1.0, 1),
                                    writeWave (folder.getChildFile ("Two.wav"), 2.0, 2) };
    Import::importFiles (*project, files, results, false);
    ASSERT_EQ (results.size(), 2);

    SelectionManager manager;
    manager.editViewState = &view;
    manager.edit = &e;

    // Both arrays are indexed like the results: entry i gives the track on which the clip of item
    // i must lie and the time at which it must start.
    struct Case { const char* what; int mode; int tracksOfClips[2]; double starts[2]; };
    // In the first case the second clip starts at 5.0 because the first take, one second long,
    // begins at 4.0 on the same track. In the second case each clip has its own track, so both
    // start at 4.0.
    const Case cases[] =
    {
        { "one track, one after the other", 0, { 1, 1 }, { 4.0, 5.0 } },
        { "a track each, both at the insert point", 1, { 1, 2 }, { 4.0, 4.0 } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The selected track is deliberately not the one with the insert point: the clips must go
        // by the insert point, and the check below wants this track empty.
        manager.select (tracks[0], false);   // what the user had selected
        view.insertPointTime = 4.0;
        view.insertPointTrackID = tracks[1]->itemID;
        view.insertPointFollowsSelection = false;
        // Opens a fresh undo step, so that the undo further down takes back this paste and nothing
        // before it, and the next case finds empty tracks again.
        e.getUndoManager().beginNewTransaction();

        Import::pasteItemsIntoEdit (view, results, true, true, c.mode, false);

        for (int i = 0; i < 2; ++i)
        {
            const auto& clips = tracks[c.tracksOfClips[i]]->getClips();
            Clip* found = nullptr;

            for (auto* clip : clips)
                if (clip->sourceId.get() == results[i]->getID())
                    found = clip;

            ASSERT_NE (found, nullptr) << "clip of item " << i;
            EXPECT_NEAR (found->getStartTime(), c.starts[i], 1.0e-6);
            // The takes last 1 and 2 seconds, so item i must give a clip of i + 1 seconds.
            EXPECT_NEAR (found->getLength(), i + 1.0, 1.0e-3);
        }

        EXPECT_TRUE (tracks[0]->getClips().isEmpty());

        // The items were selected only to be copied: afterwards the new clips are.
        ASSERT_EQ (manager.getNumObjectsSelected(), 2);

        for (auto* selected : manager.getSelectedObjects())
            EXPECT_NE (dynamic_cast<Clip*> (selected), nullptr);

        // The paste is one step that undo takes back.
        e.getUndoManager().undo();

        for (auto* t : tracks)
            EXPECT_TRUE (t->getClips().isEmpty());
    }

    // Nothing to paste: the clipboard and the edit stay as they were.
    Clipboard::getInstance()->clear();
    Clipboard::getInstance()->addItem (juce::XmlElement ("MARKER"));
    Import::pasteItemsIntoEdit (view, {}, true, true, 0, false);
    ASSERT_EQ (Clipboard::getInstance()->getItems().size(), 1);
    EXPECT_EQ (Clipboard::getInstance()->getItems()[0]->getTagName(), "MARKER");

    // A view that no selection manager serves takes nothing, not even the clips on the
    // clipboard.
    manager.deselectAll();
    manager.select (results[0].get(), false);
    // Has to succeed for the next check to mean anything: with an empty clipboard, the tracks
    // would stay empty whatever the paste did.
    ASSERT_TRUE (manager.copySelected());
    manager.editViewState = nullptr;
    Import::pasteItemsIntoEdit (view, results, true, true, 0, false);

    for (auto* t : tracks)
        EXPECT_TRUE (t->getClips().isEmpty());

    // The clipboard is one instance for the whole process, so what this test put there is removed
    // for those that follow.
    Clipboard::getInstance()->clear();
}

TEST_F (ProjectImportTest, AnImportDroppedOnANewEditThatIsUndoneCanBeRedone)
{
    // A new edit's tracks hold their plug-ins before their clips' place: the import's step
    // puts them in order, its undo puts them back as they were.
    auto& e = makeEdit (2);
    auto& view = e.getViewState();
    SelectionManager manager;
    manager.editViewState = &view;
    manager.edit = &e;
    const auto folder = project->getProjectFolder();
    const juce::StringArray paths { writeWave (folder.getChildFile ("One.wav"), 1.0, 1).getFullPathName(),
                                    writeWave (folder.getChildFile ("Two.wav"), 2.0, 2).getFullPathName() };
    auto& um = e.getUndoManager();
    // Gives work that the new edit has put off time to run first, so that it does not end up in
    // the step the import is about to fill.
    pumpMessageLoop (300);
    um.beginNewTransaction();

    // As the Files panel's drop imports them.
    ASSERT_EQ (DroppedFileImport::importDroppedFiles (view, paths, true, 0, false).size(), 2);
    // The import's step is closed from the message loop, not by the call itself. Waiting until the
    // current transaction is empty makes sure that the undo below meets a finished step.
    ASSERT_TRUE (pumpUntil ([&] { return um.getNumActionsInCurrentTransaction() == 0; }));

    // Fetches the tracks anew at each call, so that it counts what is there after an undo or redo.
    const auto numClips = [&]
    {
        int n = 0;

        for (auto* t : e.getTracksOfType<AudioTrack>())
            n += t->getClips().size();

        return n;
    };

    ASSERT_EQ (numClips(), 2);
    e.undoOrRedo (true);
    EXPECT_EQ (numClips(), 0);

    // What the tracks do once the clips have gone takes nothing from the history.
    pumpMessageLoop (500);
    // An undo manager drops its redo steps as soon as a new action is performed, so one late
    // change by the tracks after the undo would leave nothing to redo. The pause before this check
    // gives such a change time to happen.
    ASSERT_TRUE (um.canRedo()) << "the redo went";
    e.undoOrRedo (false);
    EXPECT_EQ (numClips(), 2);
}
