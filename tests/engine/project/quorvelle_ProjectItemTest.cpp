/*
 * Runs project items through their life inside real project folders on disk: creation, description
 * text, length, source path, renaming, removal and conversion of old edits. Items mostly come from
 * a listed project, because properties, pending renames and preview paths depend on the project
 * being open; a few are built directly to show what happens without one. File tests check both the
 * item's state and what is left on disk. Dialogs are answered and recorded through the shared
 * TestCallouts object.
 */
#include "quorvelle_ProjectTestHelpers.h"
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_TempDirectoryManager.h>

using namespace quorvelle_engine;
using quorvelle_test::ProjectTest;

namespace
{
    // Creates the folder if needed, because JUCE's move to the trash fails when no trash folder
    // exists. It is the user's own Trash on Linux, not a folder inside the test's temporary
    // directory.
    juce::File trashFolder()
    {
        auto t = juce::File ("~/.local/share/Trash/files");
        t.createDirectory();
        return t;
    }
}

TEST_F (ProjectTest, TheDescriptionTextCarriesTheNamedProperties)
{
    auto project = createListedProject ("Props");
    const auto wav = writeWav (project->getProjectFolder().getChildFile ("loop.wav"), 100);

    auto item = project->createNewItem (wav, "wave", "Loop", "Loop", ProjectItem::imported, false);
    // The text is the description followed by name and value pairs, all separated by bars. The
    // category is kept as one of those pairs, with 5 as the number of ProjectItem::imported.
    EXPECT_EQ (item->getDescriptionText(), "Loop|MediaObjectCategory|5");
    EXPECT_EQ (item->getCategory(), ProjectItem::imported);

    item->setNamedProperty ("marks", "1.5 2.25");
    EXPECT_EQ (item->getDescriptionText(), "Loop|MediaObjectCategory|5|marks|1.5 2.25");
    // An empty value removes the pair, name included, so the text returns to exactly what it was
    // before.
    item->setNamedProperty ("marks", "");
    EXPECT_EQ (item->getDescriptionText(), "Loop|MediaObjectCategory|5");

    item->setNamedProperty ("odd", "a|b");
    // A bar inside a value would split the pair, so it is stored as [[slash]] and turned back when
    // the property is read.
    EXPECT_TRUE (item->getDescriptionText().endsWith ("|odd|a[[slash]]b"));
    EXPECT_EQ (item->getNamedProperty ("odd"), "a|b");

    item->setDescription ("New|Desc");
    // In the description a bar is dropped rather than escaped, which keeps the pairs behind it
    // aligned.
    EXPECT_EQ (item->getDescription(), "NewDesc");
    EXPECT_EQ (item->getNamedProperty ("MediaObjectCategory"), "5");

    item->setNamedProperty ("MediaObjectCategory", "");
    item->setNamedProperty ("odd", "");
    EXPECT_EQ (item->getDescriptionText(), "NewDesc|");   // the bar stays

    auto plain = project->createNewItem (writeWav (project->getProjectFolder().getChildFile ("b.wav"), 10),
                                         "wave", "b", "", ProjectItem::imported, false);
    // The leading bar must stay when the description is empty, otherwise the first property name
    // would be taken for the description.
    EXPECT_EQ (plain->getDescriptionText(), "|MediaObjectCategory|5");
}

TEST (ProjectItem, NamedPropertiesAreReadPairByPair)
{
    struct Case { const char* text; const char* expected; };
    // The part before the first bar is skipped, and a last name without a value is ignored. A
    // repeated name takes its latest value, and an empty one deletes it: "|a|1|a|" ends with no
    // pairs. Names are unescaped as well as values.
    const Case cases[] =
    {
        { "Desc|name1|value1|name2",        "name1=value1" },
        { "Desc",                           "" },
        { "Desc|",                          "" },
        { "|a|1|b|2",                       "a=1 b=2" },
        { "|a|1|a|3",                       "a=3" },
        { "|a|1|a|",                        "" },
        { "|x[[slash]]y|p[[slash]]q",       "x|y=p|q" },
    };

    for (auto& c : cases)
    {
        auto pairs = ProjectItem::parseNamedProperties (c.text);
        juce::StringArray parts;

        for (int i = 0; i < pairs.size(); ++i)
            parts.add (pairs.getAllKeys()[i] + "=" + pairs.getAllValues()[i]);

        EXPECT_EQ (parts.joinIntoString (" "), c.expected) << c.text;
    }
}

TEST_F (ProjectTest, NamedPropertiesOfAProjectThatIsNotOpenCannotChange)
{
    // No project 4242 is open, so the recorded category passed here is not stored and the later
    // property change has no effect.
    ProjectItem item ("a", "wave", "Desc", "a.wav", ProjectItem::recorded, ProjectItemID (4242, 1));
    EXPECT_EQ (item.getDescriptionText(), "Desc");
    EXPECT_EQ (item.getCategory(), ProjectItem::none);
    item.setNamedProperty ("marks", "1");
    EXPECT_EQ (item.getDescriptionText(), "Desc");

    ProjectItem edit ("e", "edit", "", "e.quorvelleedit", 0, ProjectItemID (4242, 2));
    // For an edit the category follows from the type, so it is right even though the item was
    // given 0 and has no open project.
    EXPECT_EQ (edit.getCategory(), ProjectItem::edit);
}

TEST (ProjectItem, DescribesItselfByType)
{
    struct Case { const char* type; const char* text; };
    const Case cases[] = { { "edit", "Edit" }, { "wave", "Audio File" }, { "midi", "Audio File" },
                           { "video", "Video File" }, { "xyz", "Project item of type 'xyz'" } };

    for (auto& c : cases)
    {
        ProjectItem item ("n", c.type, "", "", 0, ProjectItemID (1, 1));
        EXPECT_EQ (item.getSelectableDescription(), c.text) << c.type;
    }
}

TEST_F (ProjectTest, MarkedPointsAreTheNumbersOfMarks)
{
    auto project = createListedProject ("Marks");
    auto item = project->createNewItem (writeWav (project->getProjectFolder().getChildFile ("m.wav"), 10),
                                        "wave", "m", "", 0, false);

    struct Case { const char* marks; juce::Array<double> points; };
    // Runs of spaces, tabs and line ends count as one separator. A quoted part stays one token,
    // and reading it as a number stops at the space, so "4 5" in quotes gives 4. Text that is no
    // number gives 0 instead of being skipped.
    const Case cases[] =
    {
        { "",                  {} },
        { "1.5    2.25",       { 1.5, 2.25 } },
        { "1\t2\r\n3",         { 1.0, 2.0, 3.0 } },
        { "\"4 5\" 6",         { 4.0, 6.0 } },
        { "x 7",               { 0.0, 7.0 } },
    };

    for (auto& c : cases)
    {
        item->setNamedProperty ("marks", c.marks);
        EXPECT_EQ (item->getMarkedPoints(), c.points) << c.marks;
    }
}

TEST_F (ProjectTest, TheLengthIsRefreshedFromTheMedia)
{
    auto project = createListedProject ("Length");
    const auto folder = project->getProjectFolder();
    auto wav = writeWav (folder.getChildFile ("ten.wav"), 441000);

    auto item = project->createNewItem (wav, "wave", "ten", "", 0, false);
    // 441000 samples at 44100 per second make 10 seconds, measured already when the item is
    // created.
    EXPECT_DOUBLE_EQ (item->getLengthInSeconds(), 10.0);
    ASSERT_TRUE (project->save());

    // Measuring again finds the same length, so nothing is written and the project stays
    // unchanged.
    item->getLength();
    EXPECT_FALSE (project->needsSaving());

    // 10.0005 s is within a millisecond: the stored length stays.
    item->setSourceFile (writeWav (folder.getChildFile ("longer.wav"), 441022));
    // Saving clears the change made by setSourceFile, so the later needsSaving check speaks only
    // for getLength. The new file lasts 441022 / 44100 = 10.0005 seconds.
    ASSERT_TRUE (project->save());
    item->getLength();
    EXPECT_DOUBLE_EQ (item->getLengthInSeconds(), 10.0);
    EXPECT_FALSE (project->needsSaving());

    // A MIDI file's length is the time of its last event.
    juce::MidiMessageSequence seq;
    seq.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0.0);
    seq.addEvent (juce::MidiMessage::noteOff (1, 60), 1920.0);   // 4 beats at 120 bpm
    juce::MidiFile mf;
    mf.setTicksPerQuarterNote (480);
    mf.addTrack (seq);
    auto mid = folder.getChildFile ("song.mid");
    {
        // The stream lives in its own block so that it is flushed and closed before the item reads
        // the file.
        juce::FileOutputStream out (mid);
        ASSERT_TRUE (mf.writeTo (out));
    }

    auto midi = project->createNewItem (mid, "midi", "song", "", 0, false);
    // The file has no tempo event, so the MIDI default applies: 1920 ticks / 480 per quarter note
    // = 4 beats of half a second each.
    EXPECT_NEAR (midi->getLengthInSeconds(), 2.0, 1.0e-9);

    // An edit's length is not read from its file.
    auto edit = project->createNewEdit();
    EXPECT_EQ (edit->getLengthInSeconds(), 0.0);
}

TEST_F (ProjectTest, SourceFilesAreStoredRelativeToTheProjectFolderWhereTheyCanBe)
{
    auto project = createListedProject ("Paths");
    const auto folder = project->getProjectFolder();
    auto deep = writeWav (folder.getChildFile ("one/two/deep.wav"), 10);
    auto outside = writeWav (temp.folder.getChildFile ("outside.wav"), 10);

    auto item = project->createNewItem (deep, "wave", "deep", "", 0, false);
    // A file below the project folder is stored relative to it, with forward slashes, while one
    // outside keeps its full path.
    EXPECT_EQ (item->getFileText(), "one/two/deep.wav");
    EXPECT_EQ (item->getSourceFileName(), "deep.wav");
    EXPECT_EQ (item->getProjectName(), "Paths");

    item->setSourceFile (outside);
    EXPECT_EQ (item->getFileText(), outside.getFullPathName());
    EXPECT_EQ (item->getSourceFile(), outside);

    ASSERT_TRUE (project->save());
    item->setSourceFile (outside);   // the same file again still counts as a change
    EXPECT_TRUE (project->needsSaving());
}

TEST_F (ProjectTest, AMissingAudioFileIsFoundUnderACompressedExtension)
{
    auto project = createListedProject ("Flac");
    const auto folder = project->getProjectFolder();
    auto wav = writeWav (folder.getChildFile ("take.wav"), 10);
    auto item = project->createNewItem (wav, "wave", "take", "", 0, false);

    // From here on only take.flac exists. The item is still given the .wav path, and the lookup
    // has to find the other extension by itself.
    ASSERT_TRUE (wav.moveFileTo (wav.withFileExtension ("flac")));
    item->setSourceFile (wav);
    EXPECT_EQ (item->getSourceFile(), wav.withFileExtension ("flac"));
    EXPECT_EQ (manager->findSourceFile (item->getID()), wav.withFileExtension ("flac"));

    // A path with backslashes is tried with slashes.
    auto nested = writeWav (folder.getChildFile ("sub/x.wav"), 10);
    EXPECT_EQ (item->getRelativeFile ("sub\\x.wav"), nested);
}

TEST_F (ProjectTest, AnItemRefersToAFileWithoutResolvingOtherNames)
{
    auto project = createListedProject ("Refers");
    const auto folder = project->getProjectFolder();
    auto take1 = writeWav (folder.getChildFile ("Recorded/take1.wav"), 10);
    auto take2 = writeWav (folder.getChildFile ("Recorded/take2.wav"), 10);
    auto upper = writeWav (folder.getChildFile ("Recorded/Take1.wav"), 10);

    auto item = project->createNewItem (take1, "wave", "take1", "", 0, false);
    EXPECT_FALSE (item->refersToFile (take2));
    EXPECT_FALSE (item->refersToFile (upper));   // another file on this file system
    EXPECT_TRUE (item->refersToFile (take1));

    ASSERT_TRUE (take2.deleteFile());
    // An item can be created for a file that is not there; its source file then resolves to an
    // empty File.
    auto missing = project->createNewItem (take2, "wave", "take2", "", 0, false);
    missing->setSourceFile (take2);
    EXPECT_EQ (missing->getSourceFile(), juce::File());
    // An unresolved item must not match an empty File, or every item with a missing file would
    // seem to refer to the same one.
    EXPECT_FALSE (missing->refersToFile (juce::File()));
    ASSERT_TRUE (missing->getID() != item->getID());
    // Takes the extra item out again, so the counts below start from the single item for take1.
    ASSERT_TRUE (project->removeProjectItem (missing->getID(), false));

    // The same file with the same type is the same item; another type is a new one.
    EXPECT_EQ (project->createNewItem (take1, "wave", "again", "", 0, false), item);
    EXPECT_EQ (project->getNumProjectItems(), 1);
    EXPECT_NE (project->createNewItem (take1, "midi", "again", "", 0, false), item);
    EXPECT_NE (project->createNewItem (upper, "wave", "Take1", "", 0, false), item);
    // The three are take1 as wave, take1 as midi and Take1 as wave; the repeated request added
    // none.
    EXPECT_EQ (project->getNumProjectItems(), 3);
}

TEST_F (ProjectTest, ThePreviewFileIsNamedAfterTheId)
{
    EXPECT_EQ (ProjectItemID (0, 255).toFileNameForm(), "0_ff");
    EXPECT_EQ (ProjectItemID (18, 58).toFileNameForm(), "12_3a");

    auto project = createListedProject ("Preview");
    auto item = project->createNewEdit();
    const auto previews = TempDirectoryManager::getInstance()->getTempDirectory().getChildFile ("previews");
    EXPECT_EQ (item->getPreviewFile(), previews.getChildFile ("preview_" + item->getID().toFileNameForm() + ".ogg"));
    // The folder has to exist once the path has been handed out, so that a preview can be written
    // there directly.
    EXPECT_TRUE (previews.isDirectory());

    // With no open project behind the ID, the result is an empty File instead of a path.
    ProjectItem unopened ("x", "wave", "", "", 0, ProjectItemID (0, 255));
    EXPECT_EQ (unopened.getPreviewFile(), juce::File());
}

TEST_F (ProjectTest, RenamingAnItemRenamesItsFileWhenTheModeSaysSo)
{
    auto project = createListedProject ("Rename");
    const auto folder = project->getProjectFolder();
    auto inside = writeWav (folder.getChildFile ("old.wav"), 10);
    auto outside = writeWav (temp.folder.getChildFile ("outer.wav"), 10);
    auto a = project->createNewItem (inside, "wave", "old", "", 0, false);
    auto b = project->createNewItem (outside, "wave", "outer", "", 0, false);

    // The default mode renames only files inside the project folder.
    b->setName ("renamed outer", 0);
    EXPECT_EQ (b->getName(), "renamed outer");
    // The name changes at once, but an empty pending file shows that no rename was queued for the
    // outside file.
    EXPECT_EQ (b->getPendingFile(), juce::File());

    a->setName ("New: Name", 0);
    // The colon is not legal in a file name, so the target is "New Name.wav". The item keeps the
    // name as given, and the extension comes from the old file.
    EXPECT_EQ (a->getPendingFile(), folder.getChildFile (juce::File::createLegalFileName ("New: Name") + ".wav"));
    // Renaming is deferred: setName only records the target, and the file moves later, so the test
    // has to wait for the source path to change.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return a->getSourceFile() != inside; }));
    EXPECT_FALSE (inside.exists());
    EXPECT_TRUE (a->getSourceFile().existsAsFile());
    EXPECT_EQ (a->getSourceFile().getParentDirectory(), folder);

    // A taken name gets a number; mode 2 never renames.
    auto taken = writeWav (folder.getChildFile ("Taken.wav"), 10);
    a->setName ("Taken", 1);
    // Carries out the queued rename immediately instead of waiting. Taken.wav exists, so the file
    // becomes "Taken 1.wav" and the other one is left alone.
    a->performPendingRename();
    EXPECT_EQ (a->getSourceFile(), folder.getChildFile ("Taken 1.wav"));
    EXPECT_TRUE (taken.existsAsFile());

    const auto before = a->getSourceFile();
    a->setName ("Other", 2);
    EXPECT_EQ (a->getPendingFile(), juce::File());
    EXPECT_EQ (a->getSourceFile(), before);

    a->setName (juce::String::repeatedString ("z", 300), 2);
    // Names are cut to 256 characters, here from 300.
    EXPECT_EQ (a->getName().length(), 256);
}

TEST_F (ProjectTest, PathsFromTheFileCannotSteerTrashOrRenameOutsideTheProject)
{
    // The Trash must exist before the removal at the end, which is expected to move mine.wav into
    // it.
    trashFolder();
    auto project = createListedProject ("Guard");
    const auto folder = project->getProjectFolder();
    auto victim = writeWav (temp.folder.getChildFile ("victim.wav"), 10);
    auto mine = writeWav (folder.getChildFile ("mine.wav"), 10);

    auto item = project->createNewItem (mine, "wave", "mine", "", 0, false);
    ASSERT_TRUE (project->save());

    // A project file that names the victim through a climbing relative path.
    Project::Ptr tampered;
    {
        juce::StringPairArray props (false);
        juce::Array<ProjectFileFormat::ItemRecord> records;
        records.add ({ "evil", "wave", "", "../victim.wav", 0.0 });
        // This path starts by going down and then climbs out: from Tampered/sub, two steps up lead
        // to the temporary folder. Looking only for a leading ".." would miss it.
        records.add ({ "evil2", "wave", "", "sub/../../victim.wav", 0.0 });
        auto file = temp.folder.getChildFile ("Tampered/Tampered.quorvelle");
        file.getParentDirectory().createDirectory();
        juce::FileOutputStream out (file);
        // A JUCE FileOutputStream appends to an existing file, so old content is cut off first.
        out.truncate();
        ProjectFileFormat::WrittenLayout layout;
        // The IDs 1 and 2 belong to the two records in order, which is how the loop below finds
        // them in project 424242.
        ASSERT_TRUE (ProjectFileFormat::write (out, 424242, props, { 1, 2 }, records, layout));
    }

    tampered = manager->loadProject (temp.folder.getChildFile ("Tampered/Tampered.quorvelle"), false, {}, -1);
    ASSERT_NE (tampered, nullptr);

    for (int itemId : { 1, 2 })
    {
        auto evil = tampered->getProjectItemForID (ProjectItemID (424242, itemId));
        ASSERT_NE (evil, nullptr);
        ASSERT_EQ (evil->getSourceFile(), victim);   // it may be read
        EXPECT_FALSE (evil->mayModifyFile (victim));

        // Each route that could touch the file is tried in turn: deleting the source, renaming
        // with mode 1, and removing the item together with its file.
        evil->deleteSourceFile();
        EXPECT_TRUE (victim.existsAsFile());

        evil->setName ("moved", 1);
        evil->performPendingRename();
        EXPECT_TRUE (victim.existsAsFile());
        EXPECT_EQ (evil->getSourceFile(), victim);

        // Removal still succeeds, since the item itself may go; only the file is left in place.
        EXPECT_TRUE (tampered->removeProjectItem (evil->getID(), true));
        EXPECT_TRUE (victim.existsAsFile());
    }

    // The project's own file, and a file the item names by its full path, may go.
    EXPECT_TRUE (item->mayModifyFile (mine));
    item->setSourceFile (victim);
    // The path was set through setSourceFile and is stored in full, so the same file that was
    // protected above may now be modified.
    EXPECT_TRUE (item->mayModifyFile (victim));
    // Points the item back to its own file, since the removal that follows trashes whatever the
    // item refers to.
    item->setSourceFile (mine);
    EXPECT_TRUE (project->removeProjectItem (item->getID(), true));
    EXPECT_FALSE (mine.exists());
    EXPECT_TRUE (trashFolder().getChildFile ("mine.wav").existsAsFile());
}

TEST_F (ProjectTest, AFileThatCannotGoToTheTrashKeepsItsItemAndTheUserIsTold)
{
    auto project = createListedProject ("NoTrash");
    const auto mine = writeWav (project->getProjectFolder().getChildFile ("kept.wav"), 1000, 1000.0);
    auto item = project->createNewItem (mine, "wave", "kept", {}, ProjectItem::imported, false);
    ASSERT_NE (item, nullptr);

    // No Trash to move it into.
    const auto trash = trashFolder();
    const auto away = trash.getSiblingFile ("files-away");
    ASSERT_TRUE (trash.moveFileTo (away));
    // JUCE looks for ~/.Trash before the folder under ~/.local/share, so moving only the latter
    // away would not be enough if this one existed.
    ASSERT_FALSE (juce::File ("~/.Trash").exists());
    // Warnings are collected in a shared object, so it is emptied to make the count of 1 below
    // belong to this removal.
    quorvelle_test::TestCallouts::get().warningsShown.clear();

    // The file has to go first: if that fails, the whole removal is given up, and no file is left
    // behind without an item.
    EXPECT_FALSE (project->removeProjectItem (item->getID(), true));
    EXPECT_TRUE (mine.existsAsFile());
    EXPECT_EQ (project->getProjectItemForID (item->getID()), item);
    ASSERT_EQ (quorvelle_test::TestCallouts::get().warningsShown.size(), 1);
    EXPECT_TRUE (quorvelle_test::TestCallouts::get().warningsShown[0].contains (mine.getFullPathName()));

    // With the Trash back the same removal goes through.
    ASSERT_TRUE (away.moveFileTo (trash));
    EXPECT_TRUE (project->removeProjectItem (item->getID(), true));
    EXPECT_FALSE (mine.exists());
    EXPECT_EQ (project->getProjectItemForID (item->getID()), nullptr);
}

TEST_F (ProjectTest, RemovingAnItemDeselectsIt)
{
    auto project = createListedProject ("Select");
    auto item = project->createNewEdit();
    SelectionManager sm;
    sm.select (item.get(), false);
    ASSERT_TRUE (sm.isSelected (item.get()));

    EXPECT_TRUE (project->removeProjectItem (item->getID(), false));
    // The local pointer still keeps the item alive here, so it was the removal that deselected it,
    // not its destruction.
    EXPECT_FALSE (sm.isSelected (item.get()));
}

TEST_F (ProjectTest, EditFilesOfAnOlderFormatAreConvertedBeforeOpening)
{
    auto project = createListedProject ("Convert");
    const auto folder = project->getProjectFolder();

    auto current = project->createNewEdit();
    const auto currentFile = current->getSourceFile();
    // A file already in the current format counts as success and keeps its path.
    EXPECT_TRUE (current->convertEditFileToCurrentFormat());
    EXPECT_EQ (current->getSourceFile(), currentFile);

    auto old = folder.getChildFile ("Song.qvedit");
    ASSERT_TRUE (old.replaceWithText ("<EDIT/>"));
    auto item = project->createNewItem (old, "edit", "Song", "", ProjectItem::edit, false);

    EXPECT_TRUE (item->convertEditFileToCurrentFormat());
    const auto converted = folder.getChildFile ("Song.quorvelleedit");
    EXPECT_EQ (item->getSourceFile(), converted);
    EXPECT_EQ (converted.loadFileAsString(), "<EDIT/>");
    EXPECT_TRUE (quorvelle_test::TestCallouts::get().questionsAsked.isEmpty());

    // A converted copy exists: "Create New" keeps it under another name first.
    ASSERT_TRUE (converted.replaceWithText ("earlier conversion"));
    // The first conversion copied Song.qvedit and left it in place, so the item can be pointed at
    // it again to meet an existing result.
    item->setSourceFile (old);
    // Answers are queued before the call, because the question is asked and answered while the
    // conversion runs. 0 stands for "Create New" and 1 for "Use Existing".
    quorvelle_test::TestCallouts::get().yesNoCancelAnswers.push_back (0);
    EXPECT_TRUE (item->convertEditFileToCurrentFormat());
    ASSERT_EQ (quorvelle_test::TestCallouts::get().questionsAsked.size(), 1);
    EXPECT_EQ (quorvelle_test::TestCallouts::get().questionsAsked[0].title, "Converted Edit Already Exists");
    EXPECT_EQ (converted.loadFileAsString(), "<EDIT/>");

    bool keptEarlier = false;

    // Looks for the earlier copy by its content, since the test does not fix the name it was moved
    // to.
    for (auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.quorvelleedit"))
        keptEarlier = keptEarlier || f.loadFileAsString() == "earlier conversion";

    EXPECT_TRUE (keptEarlier);

    // "Use Existing" takes the converted file as it is.
    ASSERT_TRUE (converted.replaceWithText ("use me"));
    item->setSourceFile (old);
    quorvelle_test::TestCallouts::get().yesNoCancelAnswers.push_back (1);
    EXPECT_TRUE (item->convertEditFileToCurrentFormat());
    EXPECT_EQ (item->getSourceFile(), converted);
    // The text would be "<EDIT/>" again if the old file had been converted over it.
    EXPECT_EQ (converted.loadFileAsString(), "use me");
}
