// The "Add to Library" dialog: its rows and first values, the loop file it writes (the
// loop region, the metadata, the stored loop information and tags), updating a loop in
// place or writing a new one, its failures, the clip that then plays the new file (one
// undo step), and the clip panel's and the render dialog's ways of opening it.

#include "quorvelle_LibraryDialogTestSupport.h"
#include "../ui/quorvelle_LookAndFeelTestSupport.h"
#include "../ui/propertypanels/quorvelle_PanelTestSupport.h"

#include <projects/AddToLibraryDialog.h>
#include <ui/propertypanels/clips/AudioClipPropertyPanel.h>
#include <quorvelle_TestEdits.h>
#include <quorvelle_TestProjects.h>

#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Adds a listed project to the library fixture, so that a clip can name its source through a
    // project item and the dialog's change of that source can be undone.
    class AddToLibraryDialogTest  : public LibraryDialogTest
    {
    protected:
        void SetUp() override
        {
            LibraryDialogTest::SetUp();
            projects = ProjectManager::getInstance();
            projects->loadList();
            project = quorvelle_test::createListedProject (*projects, temp.folder.getChildFile ("Songs"), "Songs");
            ASSERT_NE (project, nullptr);
        }

        void TearDown() override
        {
            // The edit goes first because its clip refers to an item of the project; the project
            // reference is dropped before the list is loaded again.
            edit.reset();
            project = nullptr;
            projects->loadList();
            LibraryDialogTest::TearDown();
        }

        /** An edit of the project with one clip of the file, looping from sample in to out. */
        WaveAudioClip& makeClip (const juce::File& source, juce::int64 in, juce::int64 out, int rootNote = -1)
        {
            quorvelle_test::TestEditSetup setup;
            setup.itemID = project->createNewEdit()->getID();
            setup.clipFile = [source] (int) { return source; };
            // Replaces the edit of an earlier call, so a clip reference returned by that call is
            // no longer valid.
            edit = quorvelle_test::createTestEdit (setup);
            auto* clip = dynamic_cast<WaveAudioClip*> (edit->getTracksOfType<AudioTrack>()[0]->getClips()[0]);
            // The clip names its file through a project item, as the edits of a project do.
            auto item = project->createNewItem (source, "wave", source.getFileNameWithoutExtension(), {},
                                                ProjectItem::imported, false);
            clip->sourceId = item->getID();
            // Checks that the item leads back to the file before a test relies on it.
            EXPECT_EQ (clip->getOriginalFile(), source);
            // The markers count samples of the source. An out marker of -1 stands for the end of
            // the file, so 2000 to -1 in a file of 6000 samples is a region of 4000.
            clip->loopInfo.setInt64 (ModelIds::inMarker, in);
            clip->loopInfo.setInt64 (ModelIds::outMarker, out);
            clip->loopInfo.setInt (ModelIds::rootNote, rootNote);
            clip->loopInfo.setDouble (ModelIds::numBeats, 8.0);
            clip->loopInfo.setInt (ModelIds::numerator, 4);
            clip->loopInfo.setInt (ModelIds::denominator, 4);
            // Start 1, length 2 and offset 0.5. The offset is not zero, so a test can see the
            // dialog reset it and undo bring it back.
            clip->setPosition (1.0, 2.0, 0.5);
            // Closes the set-up's changes off in a transaction of their own, so that one undo
            // later takes back what the dialog did and not what was done here.
            edit->getUndoManager().beginNewTransaction();
            return *clip;
        }

        /** Answers the next modal run: names the loop (unless null), types a tag (unless
            empty) and presses OK.
        */
        void answerWith (const char* name, const juce::String& tag = {})
        {
            // The answer is queued and runs once the dialog opens, so this has to be called before
            // the dialog is shown. The name is kept as a bare pointer and must still be valid
            // then; the tests pass literals.
            responder.dialogAnswers.push_back ([name, tag] (juce::Component& c)
            {
                auto& dialog = dynamic_cast<juce::DialogWindow&> (c);

                if (name != nullptr)
                    typeIntoDialogRow (dialog, "Name", name);

                if (tag.isNotEmpty())
                    typeIntoDialogRow (dialog, "Add Tag", tag);

                // Button 1 is OK and button 0 is Cancel. The 0 returned is also what a dismissed
                // dialog answers, so the outcome comes from the press.
                pressDialogButton (dialog, 1);
                return 0;
            });
        }

        static std::unique_ptr<juce::AudioFormatReader> read (const juce::File& f)
        {
            juce::WavAudioFormat wav;
            return quorvelle_test::createReaderFor (wav, f);
        }

        juce::ValueTree entryFor (const juce::File& f)
        {
            // Gives an invalid tree when the library has no entry for the path. A valid one shares
            // its data with the library, so a property set on it changes the library's own entry.
            return manager().loopLibrary->state.getChildWithProperty (ModelIds::path, f.getFullPathName());
        }

        ProjectManager* projects = nullptr;
        Project::Ptr project;
        // Owns the clip that makeClip hands out by reference.
        std::unique_ptr<Edit> edit;
    };
}

TEST_F (AddToLibraryDialogTest, ASourceOutsideTheLibraryOpensWithoutANameAndOkAsksForOne)
{
    const auto source = writeWave (temp.folder.getChildFile ("media/Bass Groove.wav"), 10000);
    auto& clip = makeClip (source, 0, -1);
    // With a clip given, the source comes from the clip and this file starts empty; it must still
    // be empty after a cancel.
    juce::File result;
    // The dialog deletes itself when it is finished with. The safe pointer turns null at that
    // moment, which is how the tests see whether it is still open.
    juce::Component::SafePointer<AddToLibraryDialogue> dialog (new AddToLibraryDialogue (result, &clip));

    EXPECT_EQ (dialog->getName(), "Add to Library");
    EXPECT_EQ (dialog->getJobName(), "Add to Library");
    EXPECT_EQ (dialogRow (*dialog, "Name")->getValue().toString(), "");
    EXPECT_TRUE (dialog->createNewFile);
    EXPECT_EQ (dialog->tagManager.selectedTags, juce::StringArray ({ "Bass" })) << "the tags its name gives";

    pressDialogButton (*dialog, 1);
    ASSERT_NE (dialog.getComponent(), nullptr) << "the dialog stays open";
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, "Error");
    EXPECT_EQ (responder.boxes[0].message, "You must enter a file name");
    EXPECT_FALSE (userLoopFolder.exists()) << "nothing is written";

    // The grid: 24 columns of 26 pixels, 17 rows; name on top, the tags below, the new tag last.
    auto& content = dialogPane (*dialog);
    // 24 columns of 26 make 624, plus 12 gives a width of 636; 17 rows of 24 make 408, plus 58
    // gives a height of 466.
    EXPECT_EQ (content.getWidth(), 24 * 26 + 12);
    EXPECT_EQ (content.getHeight(), 17 * 24 + 58);
    // Lays the rows out at once, so that the positions read below are current although the dialog
    // has not been shown.
    content.propertyPanel.resized();
    EXPECT_EQ (dialogRow (*dialog, "Name")->getY(), 0);
    // The tags begin one row down and take 12 rows, from 24 to 312. The new tag's row begins at
    // 336, which leaves one row of 24 free between them.
    EXPECT_EQ (dialogRow (*dialog, "Tags")->getY(), 24);
    EXPECT_EQ (dialogRow (*dialog, "Tags")->getHeight(), 12 * 24);
    EXPECT_EQ (dialogRow (*dialog, "Add Tag")->getY(), 14 * 24);
    EXPECT_TRUE (dialogRow (*dialog, "Tags")->isParentOf (&dialog->tagComponent));

    // Painted: the rows' labels and fields show over the background.
    const auto background = schemeColours.containerBackground;
    const auto image = paintComponent (content, background);
    int ink = 0;

    // Looks at every second pixel both ways, about 74000 of them, and counts those that differ
    // from the background by more than the tolerance of 20. The limit of 200 proves that something
    // was drawn without fixing the exact look.
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            ink += coloursMatch (image.getPixelAt (x, y), background, 20) ? 0 : 1;

    EXPECT_GT (ink, 200);

    pressDialogButton (*dialog, 0);
    EXPECT_EQ (dialog.getComponent(), nullptr) << "Cancel deletes it";
    EXPECT_EQ (result, juce::File());
}

TEST_F (AddToLibraryDialogTest, TheLoopRegionBecomesATaggedWavLoopAndTheClipPlaysItInOneUndoStep)
{
    juce::StringPairArray sourceMetadata;
    // Differs from the clip's root note of 60, so the value carried over from the source can be
    // told from the one written from the loop information.
    sourceMetadata.set ("MidiUnityNote", "65");
    const auto source = writeWave (temp.folder.getChildFile ("media/take.wav"), 10000, sourceMetadata);
    auto& clip = makeClip (source, 1000, 5000, 60);
    // Noted before the dialog changes the clip, to compare with after the undo.
    const auto sourceItem = clip.sourceId.get();

    // The spaces around the tag are there on purpose: it must be stored as "New Tag", with the
    // inner space kept and the outer ones gone.
    answerWith ("My Loop", " New Tag ");
    showAddToLibraryDialog (clip);

    const auto loop = userLoopFolder.getChildFile ("My Loop.wav");
    ASSERT_TRUE (loop.existsAsFile()) << responder.boxes.size();
    // The file is written in a single task run through the responder, under the dialog's job name.
    ASSERT_EQ (responder.tasks.size(), 1u);
    EXPECT_EQ (responder.tasks[0].name, "Add to Library");

    auto reader = read (loop);
    ASSERT_NE (reader, nullptr);
    // Samples 1000 to 5000 of the source, the out marker itself not included.
    EXPECT_EQ (reader->lengthInSamples, 4000);
    EXPECT_EQ ((int) reader->bitsPerSample, 16);
    EXPECT_EQ (reader->sampleRate, 44100.0);

    juce::AudioBuffer<float> samples (1, 4000);
    reader->read (&samples, 0, 4000, 0, true, true);

    // The source's values climb from 0 to 999 and start again. Sample 3999 of the loop is sample
    // 4999 of the source, so 999 / 32768 is expected, within a tolerance far below one 16-bit
    // step.
    for (int i : { 0, 1, 999, 3999 })
        EXPECT_NEAR (samples.getSample (0, i), (float) ((i + 1000) % 1000) / 32768.0f, 1.0e-6f) << i;

    const auto& m = reader->metadataValues;
    EXPECT_EQ (m.getValue ("MidiUnityNote", {}), "65") << "the source's other metadata stays";
    EXPECT_EQ (m.getValue ("acid root set", {}), "1");
    EXPECT_EQ (m.getValue ("acid root note", {}), "60");
    EXPECT_EQ (m.getValue ("acid stretch", {}), "1");
    EXPECT_EQ (m.getValue ("acid one shot", {}), "0");
    EXPECT_EQ (m.getValue ("acid beats", {}), "8");
    EXPECT_EQ (m.getValue ("acid numerator", {}), "4");

    // The stored loop information covers the whole new file and holds the tags.
    auto xml = juce::parseXML (m.getValue (juce::WavAudioFormat::tracktionLoopInfo, {}));
    ASSERT_NE (xml, nullptr);
    const auto stored = juce::ValueTree::fromXml (*xml);
    // The region has been cut out, so the source's markers of 1000 and 5000 would be wrong in the
    // new file; they become 0 and the end.
    EXPECT_EQ ((juce::int64) stored[ModelIds::inMarker], 0);
    EXPECT_EQ ((juce::int64) stored[ModelIds::outMarker], -1);
    EXPECT_EQ (stored.getChildWithName (ModelIds::TAGS).getNumChildren(), 1);
    EXPECT_EQ (stored.getChildWithName (ModelIds::TAGS).getChild (0)[ModelIds::name].toString(), "New Tag");
    EXPECT_EQ (getTagsForFile (loop), juce::StringArray ({ "New Tag" })) << "the library reads the tags back";

    // The library's entry, with the tag in its stored form.
    const auto entry = entryFor (loop);
    ASSERT_TRUE (entry.isValid());
    // The entry's text has an underscore in place of the tag's space, while the file's own loop
    // information keeps the space.
    EXPECT_EQ (entry[ModelIds::tags].toString(), "New_Tag");

    // The clip plays the new file from its start, keeping its place.
    EXPECT_EQ (clip.getOriginalFile(), loop);
    EXPECT_EQ (clip.loopInfo.getInMarker(), 0);
    EXPECT_EQ (clip.loopInfo.getOutMarker(), -1);
    EXPECT_DOUBLE_EQ (clip.getStartTime(), 1.0);
    EXPECT_DOUBLE_EQ (clip.getLength(), 2.0);
    // The offset of 0.5 belonged to the old source, so it goes back to zero while start and length
    // stay.
    EXPECT_DOUBLE_EQ (clip.getOffset(), 0.0);

    // One step has to restore the source, both markers and the offset together; a change made
    // outside the transaction would show in the checks below.
    edit->getUndoManager().undo();
    EXPECT_EQ (clip.sourceId.get(), sourceItem);
    EXPECT_EQ (clip.getOriginalFile(), source);
    EXPECT_EQ (clip.loopInfo.getInMarker(), 1000);
    EXPECT_EQ (clip.loopInfo.getOutMarker(), 5000);
    EXPECT_DOUBLE_EQ (clip.getOffset(), 0.5);
    EXPECT_TRUE (loop.existsAsFile()) << "the loop file stays in the library";
}

TEST_F (AddToLibraryDialogTest, TheAcidValuesFollowTheLoopInformation)
{
    // 88200 samples at 44100 are 2 seconds, and the tempos expected below rest on that length.
    AudioFileInfo info;
    info.sampleRate = 44100.0;
    info.lengthInSamples = 88200;

    struct Case { int rootNote; double beats; const char* rootSet; const char* rootText; const char* beatsText; const char* tempo; };
    // The tempo is the beats over 2 seconds, times 60: 3.5 beats give 105. A root note of -1 means
    // none is set, whereas 0 is a real note and must count as set. Whole beats are written without
    // a decimal point.
    const Case cases[] =
    {
        { -1, 4.0,  "0", "-1", "4",   "120" },
        { 60, 3.5,  "1", "60", "3.5", "105" },
        { 0,  3.0,  "1", "0",  "3",   "90" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.rootNote);
        LoopInfo loop;
        loop.setInt (ModelIds::rootNote, c.rootNote);
        loop.setDouble (ModelIds::numBeats, c.beats);
        loop.setInt (ModelIds::numerator, 3);
        loop.setInt (ModelIds::denominator, 4);
        // This tag must not survive: the tags passed to the function replace those in the loop
        // information.
        loop.addTag ("Old");

        juce::StringPairArray source;
        // An acid value from the source is overwritten, while a key the function does not write,
        // such as "keep", passes through.
        source.set ("acid root set", "stale");
        source.set ("keep", "me");
        const auto m = AddToLibraryDialogue::createLoopMetadata (source, loop, info, { "A", "B" });

        EXPECT_EQ (m["acid root set"], c.rootSet);
        EXPECT_EQ (m["acid root note"], c.rootText);
        EXPECT_EQ (m["acid beats"], c.beatsText);
        EXPECT_EQ (m["acid tempo"], c.tempo);
        EXPECT_EQ (m["acid numerator"], "3");
        EXPECT_EQ (m["acid denominator"], "4");
        EXPECT_EQ (m["acid disk based"], "0");
        EXPECT_EQ (m["keep"], "me");

        const auto text = m[juce::WavAudioFormat::tracktionLoopInfo];
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text;
        // The loop information is held as one line of XML, though still with its declaration in
        // front.
        EXPECT_FALSE (text.containsChar ('\n'));
        EXPECT_TRUE (text.contains ("name=\"A\"") && text.contains ("name=\"B\"") && ! text.contains ("Old")) << text;
    }
}

TEST_F (AddToLibraryDialogTest, ALibraryLoopIsUpdatedInPlaceOrWrittenAnewAsTheUserSays)
{
    userLoopFolder.createDirectory();
    // Lies in the user's loop folder and gets a library entry, which is what makes an update in
    // place possible.
    const auto source = writeWave (userLoopFolder.getChildFile ("Name.wav"), 6000);
    manager().loopLibrary->addLoopFile (source);
    auto sourceEntry = entryFor (source);
    // The entry shares its data with the library, so the dialog finds this tag when it opens.
    setTagsProperty (sourceEntry, { "Kept" });

    struct Case { const char* name; int answer; const char* typedName; const char* written; bool asked; };
    // Answer 1 is "Update" and 2 is "Create new". The renamed case has an answer ready too, but a
    // name that differs from the source's leaves nothing to ask and writes a new file.
    const Case cases[] =
    {
        { "create new", 2, nullptr, "Name (2).wav", true },
        { "update",     1, nullptr, "Name.wav",     true },
        { "renamed",    1, "Other", "Other.wav",    false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The update case cuts this file down to 4000 samples. Without a fresh copy the next case
        // would find 2000 samples after its in marker and not the 4000 expected.
        writeWave (source, 6000);
        auto& clip = makeClip (source, 2000, -1);
        // The responder keeps the boxes of earlier cases, so the new one is counted from here.
        const auto boxes = responder.boxes.size();
        // Assigned and not appended, so an answer that a case did not use cannot reach the next
        // one.
        responder.yesNoCancelAnswers = { c.answer };

        // Capturing by reference is sound here because the dialog runs and closes inside the call
        // below, while the case's locals still exist.
        responder.dialogAnswers.push_back ([&] (juce::Component& comp)
        {
            auto& dialog = dynamic_cast<AddToLibraryDialogue&> (comp);
            EXPECT_EQ (dialog.loopName, "Name") << "a library loop opens with its file's name";
            EXPECT_FALSE (dialog.createNewFile);
            EXPECT_EQ (dialog.tagManager.selectedTags, juce::StringArray ({ "Kept" }));

            if (c.typedName != nullptr)
                typeIntoDialogRow (dialog, "Name", c.typedName);

            pressDialogButton (dialog, 1);
            return 0;
        });

        showAddToLibraryDialog (clip);
        EXPECT_EQ (responder.boxes.size(), boxes + (c.asked ? 1u : 0u));

        if (c.asked)
        {
            EXPECT_EQ (responder.boxes.back().title, "Update loop");
            EXPECT_EQ (responder.boxes.back().buttons[0], "Update");
            EXPECT_EQ (responder.boxes.back().buttons[1], "Create new");
        }

        const auto written = userLoopFolder.getChildFile (c.written);
        ASSERT_TRUE (written.existsAsFile());
        EXPECT_EQ (read (written)->lengthInSamples, 4000) << "samples 2000 to the end";
        EXPECT_TRUE (entryFor (written).isValid());
        // The tag follows the loop into a new file as well, not just into an updated one.
        EXPECT_EQ (entryFor (written)[ModelIds::tags].toString(), "Kept");
        // Lets go of the clip before the next case writes its source file again.
        edit.reset();
    }

    // Updating wrote no second entry and left no temporary file beside the loops.
    int entries = 0;

    for (const auto& e : manager().loopLibrary->state)
        entries += e[ModelIds::path].toString() == source.getFullPathName() ? 1 : 0;

    // The library holds one entry for the path after the update, so the existing one was used
    // again.
    EXPECT_EQ (entries, 1);
    // Name.wav, Name (2).wav and Other.wav.
    EXPECT_EQ (userLoopFolder.getNumberOfChildFiles (juce::File::findFiles), 3);
}

TEST_F (AddToLibraryDialogTest, AnAiffOrWriteProtectedLoopIsNeverUpdatedInPlace)
{
    userLoopFolder.createDirectory();
    const auto wav = writeWave (userLoopFolder.getChildFile ("Locked.wav"), 3000);
    wav.setReadOnly (true);
    const auto aif = userLoopFolder.getChildFile ("Loop.aif");

    {
        // The writer has to be destroyed before the file is used, since that completes and closes
        // it; the block sees to that. The writer takes over the released stream.
        juce::AiffAudioFormat aiff;
        std::unique_ptr<juce::AudioFormatWriter> w (aiff.createWriterFor (aif.createOutputStream().release(), 44100.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> b (1, 3000);
        b.clear();
        w->writeFromAudioSampleBuffer (b, 0, 3000);
    }

    // A process that may write anything (run as root) finds the locked file writable.
    juce::Array<juce::File> files { aif };

    if (! wav.hasWriteAccess())
        files.add (wav);

    for (auto& f : files)
    {
        SCOPED_TRACE (f.getFileName());
        manager().loopLibrary->addLoopFile (f);

        // Without a clip the dialog reads the file it is given.
        juce::File result = f;
        juce::Component::SafePointer<AddToLibraryDialogue> dialog (new AddToLibraryDialogue (result, nullptr));
        EXPECT_EQ (dialog->loopName, f.getFileNameWithoutExtension());
        // Being in the library is not enough for an update: an AIFF or a locked file is written as
        // a new loop, and so no question appears.
        EXPECT_TRUE (dialog->createNewFile);
        pressDialogButton (*dialog, 1);
        EXPECT_EQ (dialog.getComponent(), nullptr);
        EXPECT_TRUE (responder.boxes.empty()) << "no \"Update loop\" question";
        // Locked.wav is taken, so the copy gets a number. Loops are written as WAV, and Loop.wav
        // is still free next to Loop.aif, so that one keeps its plain name.
        const auto expected = userLoopFolder.getChildFile (f.hasFileExtension ("wav") ? "Locked (2).wav" : "Loop.wav");
        EXPECT_EQ (result, expected);
        EXPECT_TRUE (result.existsAsFile());
    }

    // A read-only file cannot be deleted on Windows, so the lock is taken off before the fixture
    // clears up.
    wav.setReadOnly (false);
}

TEST_F (AddToLibraryDialogTest, FailuresWriteNothingAndLeaveTheClipAlone)
{
    // A source no format reads: nothing, silently.
    const auto junk = temp.folder.getChildFile ("media/junk.wav");
    junk.getParentDirectory().createDirectory();
    junk.replaceWithText ("not audio");
    const auto source = writeWave (temp.folder.getChildFile ("media/good.wav"), 3000);
    auto& clip = makeClip (source, 0, -1);

    juce::File result = junk;
    juce::Component::SafePointer<AddToLibraryDialogue> dialog (new AddToLibraryDialogue (result, nullptr));
    // The source lies outside the library and so opens without a name. One is typed to get past
    // the missing-name box and reach the reading of the file.
    typeIntoDialogRow (*dialog, "Name", "Junk");
    pressDialogButton (*dialog, 1);
    EXPECT_EQ (result, junk) << "the result file is left alone";
    EXPECT_TRUE (responder.boxes.empty());
    EXPECT_EQ (userLoopFolder.getNumberOfChildFiles (juce::File::findFiles), 0);

    // A user loop folder that cannot be made (a file stands where its parent should be):
    // the box, and the clip is unchanged.
    const auto blocker = temp.folder.getChildFile ("blocker");
    blocker.replaceWithText ("a file");
    const auto blockedFolder = blocker.getChildFile ("loops");
    // The folder's parent is an ordinary file, so creating the folder fails for a privileged user
    // too, which a mere permission would not ensure.
    GlobalFunctions::setProperty ("userLoopPaths", blockedFolder.getFullPathName());
    answerWith ("Blocked");
    showAddToLibraryDialog (clip);
    // The box may come after the dialog's call has returned, so messages are handled for up to 5
    // seconds until it does.
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return ! responder.boxes.empty(); }, 5000));
    // The unreadable source added no box, so this one belongs to the blocked folder alone.
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, "Unable to add Loop");
    EXPECT_EQ (clip.getOriginalFile(), source);
    EXPECT_EQ (manager().loopLibrary->state.getNumChildren(), 0);
    // The two are junk.wav and good.wav, the test's own sources.
    EXPECT_EQ (temp.folder.findChildFiles (juce::File::findFiles, true, "*.wav").size(), 2) << "no loop file was written";
}

TEST_F (AddToLibraryDialogTest, TheClipPanelsButtonAndTheRenderDialogOpenIt)
{
    const auto source = writeWave (temp.folder.getChildFile ("media/Drum Beat.wav"), 5000);
    auto& clip = makeClip (source, 0, -1);
    const auto selection = selectionOf ({ &clip });
    // Looks the class up from the clip itself, so the test also covers that an audio clip leads to
    // a class with a property panel.
    auto* panelClass = dynamic_cast<SelectableClassWithPropertyPanel*> (SelectableClass::findClassFor (&clip));
    ASSERT_NE (panelClass, nullptr);

    // The loop page offers the button live.
    const auto rows = panelClass->createPropertySet (selection);
    auto* buttonRow = rows.findProperty ("Add to Library");
    ASSERT_NE (buttonRow, nullptr);
    EXPECT_TRUE (buttonRow->isEnabled());
    EXPECT_FALSE (buttonRow->getTooltip().contains ("not available"));

    answerWith ("From Panel");
    // Writing true to the button's property stands for a press. The dialog runs inside this call,
    // so its answer is queued beforehand.
    panelClass->setProperty (writeRequest (selection, "Add to Library", true, edit.get()));

    ASSERT_EQ (responder.dialogsRun.size(), 1u);
    EXPECT_EQ (responder.dialogsRun[0], "Add to Library");
    EXPECT_TRUE (userLoopFolder.getChildFile ("From Panel.wav").existsAsFile());
    EXPECT_EQ (clip.getOriginalFile(), userLoopFolder.getChildFile ("From Panel.wav"));

    // A rendered file: the dialog reads the file itself; no clip changes.
    const auto rendered = writeWave (temp.folder.getChildFile ("renders/Render.wav"), 2500);
    responder.dialogAnswers.push_back ([] (juce::Component&) { return 0; });   // Escape
    // A copy, because the run writes its outcome into the file it is given; the original stays for
    // comparison.
    auto file = rendered;
    AddToLibraryDialogue::run (file, nullptr);
    // Dismissing the dialog leaves the file naming the render.
    EXPECT_EQ (file, rendered);

    answerWith ("Rendered");
    AddToLibraryDialogue::run (file, nullptr);
    // After OK the same variable names the loop that was written, which is how a caller without a
    // clip learns where it went.
    EXPECT_EQ (file, userLoopFolder.getChildFile ("Rendered.wav"));
    // With no clip there is no loop region to cut, so all 2500 samples are copied.
    EXPECT_EQ (read (file)->lengthInSamples, 2500);
}
