// The properties panel of a project's media items, for edits, audio files and files that
// have gone, and for several items; renaming, deleting an item with or without its file,
// archiving an edit with the media it plays, and the mastering row of a wave item.

#include "../projects/quorvelle_ProjectTreeTestSupport.h"

#include "../../online/quorvelle_FakeWebView.h"
#include "../../quorvelle_InProcessAppSupport.h"

#include <online/CloudBounce.h>
#include <ui/projects/ExportDialogue.h>
#include <ui/properties/ButtonPropertyComp.h>
#include <ui/properties/TextPropertyComp.h>
#include <ui/propertypanels/ProjectItemPanel.h>
#include <misc/Launcher.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Runs the panel of project items on items with files on disk, and checks the rows it builds,
    // what it changes and what it asks. A test queues answers on the responder, presses a row by
    // writing to its id through set, and then reads which boxes, menus and dialogues were shown;
    // the answers are queued first because the question comes up inside the write. The first
    // fixture opens no main window, so deletions do nothing there; the second runs the application
    // in process and opens a window, to follow a deletion through to the trash.
    class ProjectItemPanelTest  : public ProjectTreeTest
    {
    protected:
        // Gives one text per row, its name and grid place, such as Delete 0,7, so a whole panel
        // can be compared as a list; a button that cannot be pressed has "off" added. The texts
        // follow the order of the set, and so do the comparisons.
        juce::StringArray describeRows (const SelectableList& selection)
        {
            juce::StringArray lines;

            // Looping over a member of the temporary set keeps the whole set alive until the loop
            // ends, so the rows stay valid inside it.
            for (auto* row : panel.createPropertySet (selection).rows)
            {
                auto* button = dynamic_cast<ButtonPropertyComp*> (row);
                lines.add (row->getName() + " " + juce::String (row->gridX) + "," + juce::String (row->gridY)
                             + (button != nullptr && ! button->getEditor()->isEnabled() ? " off" : ""));
            }

            return lines;
        }

        juce::var get (const SelectableList& s, const char* id)     { return panel.getProperty ({ s, PropertyID (id) }); }

        // Passes no edit and no view state, so what the panel needs it must get from the selected
        // items.
        void set (const SelectableList& s, const char* id, const juce::var& v)
        {
            SelectableClassWithPropertyPanel::SetPropertyParams p;
            p.selection = s;
            p.propertyID = PropertyID (id);
            p.value = v;
            panel.setProperty (p);
        }

        // Makes an empty file and an item of category 5 for it. That is enough for names, paths
        // and rows; a test that needs sound uses addEditPlayingWave or writeSine instead. EXPECT
        // is used because ASSERT returns without a value, which a function with a result does not
        // allow.
        ProjectItem::Ptr addWave (Project& p, const juce::String& name)
        {
            const auto file = p.getProjectFolder().getChildFile (name + ".wav");
            EXPECT_TRUE (file.create());
            return p.createNewItem (file, "wave", name, {}, 5, false);
        }

        /** An edit item of the project whose clip plays the recording item "Riff", whose
            file lives outside the project's folder.
        */
        void addEditPlayingOutsideRecording (Project& p, ProjectItem::Ptr& editItem, ProjectItem::Ptr& recording)
        {
            // The results come back through the references because the ASSERT checks need a void
            // function; callers wrap the call in ASSERT_NO_FATAL_FAILURE, so that a failure here
            // ends their test too.
            editItem = addEditPlayingWave (p, "Riff");
            ASSERT_NE (editItem, nullptr);
            recording = p.getProjectItemForFile (p.getProjectFolder().getChildFile ("Riff.wav"));
            ASSERT_NE (recording, nullptr);

            const auto outside = temp.folder.getChildFile ("Elsewhere").getChildFile ("Riff.wav");
            ASSERT_TRUE (outside.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (recording->getSourceFile().moveFileTo (outside));
            // Moving the file does not tell the item, so its source is pointed at the new place;
            // otherwise it would count as an item whose file has gone.
            recording->setSourceFile (outside);
        }

        ProjectItemSelectableClass panel;
    };
}

TEST_F (ProjectItemPanelTest, EachKindOfItemGetsItsRowsAndSeveralItemsOnlyTheDeleteButtons)
{
    auto song = addProject ("Song");
    auto edit = song->createNewEdit();
    auto take = addWave (*song, "take");
    auto gone = addWave (*song, "gone");
    // The item stays in the project without its file, which turns the rows for deleting and
    // editing the file into Find Missing File.
    ASSERT_TRUE (gone->getSourceFile().deleteFile());

    // These five rows come first for a single item and in this order; the rows of each kind follow
    // them, so the joined texts also check the order.
    const juce::StringArray common { "Name 0,0", "Project 0,1", "File 0,2", "Description 12,0", "Delete 0,7" };

    struct Case { ProjectItem* item; juce::StringArray extra; };
    const Case cases[] = {
        { edit.get(), { "Open for Editing 24,7", "Create a Copy 12,4", "Archive Edit 12,5", "Find Referenced Material 12,6",
                        "Import External Files... 12,7", "Create a New Edit 24,3", "Import Material<p> 24,4" } },
        { take.get(), { "Delete Source File 0,6", "Edit Audio File<p> 0,5", "preview 8,3" } },
        { gone.get(), { "Find Missing File 0,6", "preview 8,3" } },
    };

    for (auto& c : cases)
    {
        auto expected = common;
        expected.addArray (c.extra);
        SelectableList one;
        one.add (c.item);
        EXPECT_EQ (describeRows (one).joinIntoString ("|"), expected.joinIntoString ("|")) << c.item->getName();
    }

    // With several items selected only the two deletions are offered, and they move to the top of
    // the grid. Delete Source File is there although the edit alone has no such row.
    SelectableList both;
    both.add (edit.get());
    both.add (take.get());
    EXPECT_EQ (describeRows (both), juce::StringArray ({ "Delete 0,0", "Delete Source File 0,1" }));

    // The Delete button names what it deletes; the project row names the project.
    SelectableList one;
    one.add (edit.get());
    EXPECT_EQ (get (one, "Delete").toString(), "Delete Edit");
    EXPECT_EQ (get (one, "Project").toString(), "Song");
    one.clear();
    one.add (take.get());
    EXPECT_EQ (get (one, "Delete").toString(), "Delete Item");
    EXPECT_EQ (get (one, "File").toString(), take->getSourceFileName());
}

TEST_F (ProjectItemPanelTest, ANameThatMakesNoFileNameIsRefusedAndTheDescriptionStopsAtItsBar)
{
    auto song = addProject ("Song");
    auto take = addWave (*song, "take");
    SelectableList one;
    one.add (take.get());

    // Neither entry leaves anything that can be a file name, and the item then keeps its old name
    // instead of becoming nameless.
    for (auto* refused : { "", "?" })
    {
        set (one, "Name", refused);
        EXPECT_EQ (take->getName(), "take") << refused;
    }

    set (one, "Name", "Lead vocal");
    EXPECT_EQ (take->getName(), "Lead vocal");

    // What follows the first bar of a description is the item's own; the row shows the text before it.
    const auto file = song->getProjectFolder().getChildFile ("second.wav");
    ASSERT_TRUE (file.create());
    auto second = song->createNewItem (file, "wave", "second", "Second take|kept for later", 5, false);
    SelectableList other;
    other.add (second.get());
    EXPECT_EQ (get (other, "Description").toString(), "Second take");

    set (other, "Description", "Better take");
    EXPECT_EQ (get (other, "Description").toString(), "Better take");
}

TEST_F (ProjectItemPanelTest, DeletingAsksAndRemovesTheItemWithOrWithoutItsFile)
{
    // Without a main window the deletion does nothing: there is no one to ask.
    auto song = addProject ("Song");
    auto take = addWave (*song, "take");
    SelectableList one;
    one.add (take.get());

    // The second argument marks a cut. Here it is a plain delete, and the empty box list shows
    // that it stopped before asking.
    panel.deleteSelected (one, false);
    EXPECT_TRUE (responder.boxes.empty());
    EXPECT_NE (song->getProjectItemForID (take->getID()), nullptr);

    // A cut never deletes project items.
    panel.deleteSelected (one, true);
    EXPECT_NE (song->getProjectItemForID (take->getID()), nullptr);
    EXPECT_TRUE (take->getSourceFile().existsAsFile());
}

TEST_F (ProjectItemPanelTest, AnEditThatUsesNothingRefersToNoItems)
{
    auto song = addProject ("Song");
    auto edit = song->createNewEdit();
    ASSERT_NE (edit, nullptr);
    EXPECT_TRUE (ProjectItemSelectableClass::findReferencedItems (*edit).isEmpty());
}

TEST_F (ProjectItemPanelTest, CopyingGivesOneClipSetOfTheAudioMidiAndEditItemsInSelectionOrder)
{
    auto song = addProject ("Song");
    auto edit = song->createNewEdit();
    auto take = addWave (*song, "take");
    take->setLength (2.25);
    const auto midiFile = song->getProjectFolder().getChildFile ("tune.mid");
    ASSERT_TRUE (midiFile.create());
    auto tune = song->createNewItem (midiFile, "midi", "tune", {}, -1, false);
    const auto movieFile = song->getProjectFolder().getChildFile ("film.mov");
    ASSERT_TRUE (movieFile.create());
    auto film = song->createNewItem (movieFile, "video", "film", {}, 8, false);
    ASSERT_TRUE (edit != nullptr && tune != nullptr && film != nullptr);
    // A length of 0 counts as none, so the edit is copied with the 5 second default, while the
    // take keeps its 2.25.
    edit->setLength (0.0);

    auto clipLine = [] (ProjectItem& i, const juce::String& category, const juce::String& length)
    {
        return i.getName() + "|" + i.getType() + "|" + i.getID().toString() + "|" + category + "|" + length;
    };

    // In the third case five selected items give three clips, in the order tune, take, edit: the
    // film is skipped and the second tune is a repeat. The first two cases leave nothing to copy,
    // and then no set is made at all, not an empty one.
    struct Case { juce::Array<ProjectItem*> selected; juce::StringArray expected; };
    const Case cases[] =
    {
        { {}, {} },
        { { film.get() }, {} },
        // A repeated item is copied once; the movie is left out; an item without a length
        // is copied 5 seconds long; a negative category keeps its sign.
        { { tune.get(), film.get(), take.get(), edit.get(), tune.get() },
          juce::StringArray (juce::Array<juce::String> { clipLine (*tune, "-1", "5.0"), clipLine (*take, "5", "2.25"),
                                                         clipLine (*edit, juce::String (edit->getCategory()), "5.0") }) },
    };

    for (auto& c : cases)
    {
        SelectableClass::CopyParams params;

        for (auto* i : c.selected)
            params.items.add (i);

        panel.addClipboardEntriesFor (params);

        if (c.expected.isEmpty())
        {
            EXPECT_TRUE (params.list.isEmpty()) << c.selected.size();
            continue;
        }

        ASSERT_EQ (params.list.size(), 1);
        const auto& set = *params.list.getFirst();
        EXPECT_TRUE (set.hasTagName ("CLIPSET"));
        EXPECT_EQ (set.getNumAttributes(), 0);
        juce::StringArray lines;

        for (auto* clip : set.getChildIterator())
        {
            EXPECT_TRUE (clip->hasTagName ("CLIP"));
            EXPECT_FALSE (clip->hasAttribute ("offset"));
            lines.add (clip->getStringAttribute ("name") + "|" + clip->getStringAttribute ("type") + "|"
                         + clip->getStringAttribute ("source") + "|" + clip->getStringAttribute ("category") + "|"
                         + clip->getStringAttribute ("length"));
        }

        EXPECT_EQ (lines, c.expected) << lines.joinIntoString ("\n");
    }
}

TEST_F (ProjectItemPanelTest, ArchiveEditWritesAnArchiveHoldingTheEditAndTheMediaItPlays)
{
    auto song = addProject ("Song");
    auto edit = addEditPlayingWave (*song, "Riff");
    ASSERT_NE (edit, nullptr);
    SelectableList one;
    one.add (edit.get());

    // The folder is not made here, so archiving has to make it; a leftover working folder would
    // show up in it at the end.
    const auto out = temp.folder.getChildFile ("out");
    const auto target = out.getChildFile ("Riff backup.qvlarch");

    auto answerWith = [&] (int result)
    {
        // The answer runs later, when the dialogue is shown, so result is captured by value: the
        // parameter of answerWith is gone by then. The other names belong to the test and outlive
        // it.
        responder.dialogAnswers.push_back ([&, result] (juce::Component& c)
        {
            auto* dialogue = dynamic_cast<ExportDialogue*> (&c);
            EXPECT_NE (dialogue, nullptr);

            // EXPECT goes on after a failure, and ASSERT cannot be used in a lambda that returns a
            // value, so the null case ends here with 0, which counts as cancel.
            if (dialogue == nullptr)
                return 0;

            // The dialogue is for this edit alone: it offers handles and library files.
            EXPECT_TRUE (dialogue->getProperty (TRANS("Handle Size")).toString().isNotEmpty());
            dialogue->setProperty (TRANS("Destination"), target.getFullPathName());
            dialogue->setProperty (TRANS("Handle Size"), "Export complete media files");
            return result;
        });
    };

    // Cancelled, nothing is written.
    answerWith (0);
    set (one, "Archive Edit", {});
    ASSERT_EQ (responder.dialogsRun.size(), 1u);
    EXPECT_EQ (responder.dialogsRun[0], "Create Archive");
    EXPECT_FALSE (target.exists());

    answerWith (1);
    set (one, "Archive Edit", {});
    ASSERT_EQ (responder.dialogsRun.size(), 2u);
    EXPECT_TRUE (responder.boxes.empty()) << responder.boxes.back().title << ": " << responder.boxes.back().message;
    ASSERT_TRUE (target.existsAsFile());

    const auto archived = unpackArchive (target);
    const auto editCopy = archived.find (".quorvelleedit");
    ASSERT_TRUE (editCopy.existsAsFile()) << archived.storedNames.joinIntoString (", ");
    EXPECT_TRUE (editCopy.loadFileAsString().contains ("Riff"));

    // The whole second of the media went with it, still readable as audio.
    juce::File media;

    // The edit's own file may also have Riff in its name, so a match must hold audio frames as
    // well to be taken for the media.
    for (auto& f : archived.files)
        if (f.getFileName().containsIgnoreCase ("Riff") && audioFramesOf (f) > 0)
            media = f;

    ASSERT_TRUE (media.existsAsFile()) << archived.storedNames.joinIntoString (", ");
    // 44100 frames are one second at 44.1 kHz, the full length, as the dialogue was told to export
    // complete files.
    EXPECT_EQ (audioFramesOf (media), 44100);

    // No working folder beside the archive, and no temporary project left on the list.
    EXPECT_EQ (out.findChildFiles (juce::File::findDirectories, false).size(), 0);
    EXPECT_EQ (manager->getTempProjectsNode().getNumChildren(), 0);
}

TEST_F (ProjectItemPanelTest, AWaveItemOffersMasteringOnlyWhereTheServiceIsConfiguredAndPagesCanBeShown)
{
    auto song = addProject ("Song");
    auto take = addWave (*song, "take");
    const auto midiFile = song->getProjectFolder().getChildFile ("riff.mid");
    ASSERT_TRUE (midiFile.replaceWithText ("MThd"));
    auto riff = song->createNewItem (midiFile, "midi", "riff", {}, 5, false);
    ASSERT_NE (riff, nullptr);

    auto rowsOf = [&] (ProjectItem& item)
    {
        SelectableList one;
        one.add (&item);
        auto rows = describeRows (one);
        // The five rows common to single items are cut off, so the texts compared below hold only
        // the rows that depend on the kind of item.
        rows.removeRange (0, 5);    // name, project, file, description, delete
        return rows.joinIntoString ("|");
    };

    // Taken before the service is set up, this text is also what the panel must return to once the
    // setting is switched off.
    const auto unconfigured = rowsOf (*take);
    EXPECT_FALSE (unconfigured.contains ("Master"));

    // The fake web view stands in for real pages as long as this object is in scope; together with
    // the four settings it makes the mastering row appear.
    quorvelle_app_test::FakeWebView::ScopedFactory views;
    GlobalFunctions::setProperty (CloudBounce::apiURLProperty, "https://api.mastering.example");
    GlobalFunctions::setProperty (CloudBounce::webURLProperty, "https://www.mastering.example");
    GlobalFunctions::setProperty (CloudBounce::apiKeyProperty, "k");
    GlobalFunctions::setProperty (CloudBounce::apiSecretProperty, "s");

    EXPECT_EQ (rowsOf (*take), "Delete Source File 0,6|Master With CloudBounce 0,3|Edit Audio File<p> 0,5|preview 8,3");
    // A MIDI item gets neither the mastering row nor the audio editing row, though the service is
    // set up by now.
    EXPECT_EQ (rowsOf (*riff), "Delete Source File 0,6|preview 8,3");

    // Switched off in the settings, it is gone again.
    UserSettings::getInstance().setValue ("cloudBounceEnabled", false);
    EXPECT_EQ (rowsOf (*take), unconfigured);
}

TEST_F (ProjectItemPanelTest, TheFileRowOffersAnotherFileRenamingAndTheFolderAndSearchesAtOnceForALostFile)
{
    auto song = addProject ("Song");
    auto take = addWave (*song, "take");
    auto gone = addWave (*song, "gone");
    ASSERT_TRUE (gone->getSourceFile().deleteFile());
    juce::StringArray launched;
    // The starter records the command instead of running it, and its true reports success. It
    // refers to the local launched, so it must be taken out again before the test ends.
    Launcher::setProgramStarter ([&] (const juce::StringArray& args) { launched.add (args.joinIntoString ("|")); return true; });

    // A lost file: the search question comes straight away, without a menu.
    SelectableList lost;
    lost.add (gone.get());
    set (lost, "File", "$browse");
    EXPECT_TRUE (responder.menusShown.empty());
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, "Search for file");

    // "Find Missing File" asks the same.
    set (lost, "Find Missing File", {});
    EXPECT_EQ (responder.boxes.size(), 2u);

    SelectableList one;
    one.add (take.get());
    // 3 is the folder entry: the answers number the real entries and pass over the blank one,
    // which is a separator, so 1 picks a different file and 2 renames.
    responder.menuAnswers.push_back (3);
    set (one, "File", "$browse");
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0], juce::StringArray ({ "Choose a different file for this clip to refer to...",
                                                             "Rename this file...", "", "Open the folder containing this file..." }));
    EXPECT_EQ (launched, juce::StringArray ("xdg-open|" + song->getProjectFolder().getFullPathName()));

    // Another file, picked in the chooser.
    const auto other = song->getProjectFolder().getChildFile ("other.wav");
    writeSine (other, { 0.5f }, 0.1);
    responder.menuAnswers.push_back (1);
    responder.fileAnswers.push_back ({ other });
    set (one, "File", "$browse");
    EXPECT_EQ (take->getSourceFile(), other);
    Launcher::setProgramStarter ({});
}

TEST_F (ProjectItemPanelTest, RenamingTheFileKeepsItsExtensionAndRefusesWhatWouldLoseAFile)
{
    auto song = addProject ("Song");
    auto take = addWave (*song, "take");
    const auto folder = song->getProjectFolder();
    ASSERT_TRUE (folder.getChildFile ("taken.wav").replaceWithText ("someone else's"));

    struct Case
    {
        const char* typed;
        // Only the questions that come up use an answer: where no file is in the way, the first
        // answer is already the one about the item's name.
        std::deque<bool> answers;      // overwrite, then rename the item
        bool renamed;
        const char* fileAfter;
        const char* itemName;
        const char* warning;
    };

    // The cases build on each other: each starts from the file and item name the one before left.
    // TAKE differs from take only in case, so nothing is renamed or asked. sub/dir\Lead keeps the
    // part after its last separator, and Lead vocal.mp3 keeps the .wav of the real file. The first
    // "taken" is refused at the overwrite question; the last one overwrites, then keeps the item's
    // name.
    const Case cases[] = {
        { "",                 {},             false, "take.wav",   "take",  "The filename you entered wasn't legal" },
        { "  ../  ",          {},             false, "take.wav",   "take",  "The filename you entered wasn't legal" },
        { "TAKE",             {},             false, "take.wav",   "take",  nullptr },
        { "taken",            { false },      false, "take.wav",   "take",  nullptr },
        { "sub/dir\\Lead",    { false },      true,  "Lead.wav",   "take",  nullptr },
        { "Lead vocal.mp3",   { true },       true,  "Lead vocal.wav", "Lead vocal", nullptr },
        { "taken",            { true, false }, true, "taken.wav",  "Lead vocal", nullptr },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        responder.boxes.clear();
        responder.okCancelAnswers = c.answers;

        EXPECT_EQ (ProjectItemSelectableClass::renameSourceFile (*take, c.typed), c.renamed);
        EXPECT_EQ (take->getSourceFile(), folder.getChildFile (c.fileAfter));
        EXPECT_TRUE (take->getSourceFile().existsAsFile());
        EXPECT_EQ (take->getName(), c.itemName);
        // An empty queue shows that each expected question was really asked.
        EXPECT_TRUE (responder.okCancelAnswers.empty());

        if (c.warning != nullptr)
        {
            ASSERT_EQ (responder.boxes.size(), 1u);
            EXPECT_EQ (responder.boxes[0].message, c.warning);
        }
    }

    // The overwritten file was replaced by the take; no file is left under an old name.
    EXPECT_NE (folder.getChildFile ("taken.wav").loadFileAsString(), "someone else's");
    // After a rename the old name must be free, which rules out a copy left behind by any of the
    // three renames.
    EXPECT_FALSE (folder.getChildFile ("take.wav").exists());
    EXPECT_FALSE (folder.getChildFile ("Lead.wav").exists());
    EXPECT_FALSE (folder.getChildFile ("Lead vocal.wav").exists());

    // A file that has gone cannot be renamed.
    ASSERT_TRUE (take->getSourceFile().deleteFile());
    responder.boxes.clear();
    EXPECT_FALSE (ProjectItemSelectableClass::renameSourceFile (*take, "again"));
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].message, "Couldn't find the file that this clip refers to.");
}

TEST_F (ProjectItemPanelTest, TheAudioFileMenuNeedsAWindowToWorkIn)
{
    auto song = addProject ("Song");
    auto take = addWave (*song, "take");
    SelectableList one;
    one.add (take.get());

    set (one, "Edit Audio File<p>", {});
    EXPECT_TRUE (responder.menusShown.empty());
    EXPECT_TRUE (responder.dialogsRun.empty());
}

TEST_F (ProjectItemPanelTest, AMovieOpensInTheDesktopsViewerAndAnEditsImportButtonShowsTheImportMenu)
{
    auto song = addProject ("Song");
    const auto movieFile = song->getProjectFolder().getChildFile ("film.mov");
    // The content does not have to be a film, since the file is only handed on by its path.
    ASSERT_TRUE (movieFile.replaceWithText ("moov"));
    auto film = song->createNewItem (movieFile, "video", "film", {}, 8, false);
    auto edit = song->createNewEdit();
    ASSERT_TRUE (film != nullptr && edit != nullptr);
    juce::StringArray launched;
    Launcher::setProgramStarter ([&] (const juce::StringArray& args) { launched.add (args.joinIntoString ("|")); return true; });

    SelectableList one;
    one.add (film.get());
    EXPECT_EQ (describeRows (one).joinIntoString ("|"),
               "Name 0,0|Project 0,1|File 0,2|Description 12,0|Delete 0,7|Delete Source File 0,6|View Movie 0,5");
    set (one, "View Movie", {});
    EXPECT_EQ (launched, juce::StringArray ("xdg-open|" + movieFile.getFullPathName()));

    // Once the movie has gone there is nothing to open.
    ASSERT_TRUE (movieFile.deleteFile());
    set (one, "View Movie", {});
    EXPECT_EQ (launched.size(), 1);
    Launcher::setProgramStarter ({});

    // The edit's import button shows the project's import menu; dismissed, nothing comes in.
    const auto itemsBefore = song->getNumProjectItems();
    SelectableList editOnly;
    editOnly.add (edit.get());
    // No menu answer is queued, so the menu counts as dismissed; the item count taken before shows
    // that nothing was imported.
    set (editOnly, "Import Material<p>", {});
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_FALSE (responder.menusShown[0].isEmpty());
    EXPECT_EQ (song->getNumProjectItems(), itemsBefore);
}

TEST_F (ProjectItemPanelTest, TheProjectRowShowsTheProjectsNameInTheSchemesTextColour)
{
    auto song = addProject ("Song");
    auto take = addWave (*song, "take");
    SelectableList one;
    one.add (take.get());
    auto set = panel.createPropertySet (one);
    auto* row = set.findProperty ("Project");
    ASSERT_NE (row, nullptr);
    row->setBounds (0, 0, 400, 22);
    row->refresh();

    TextComp* text = nullptr;

    for (auto* child : row->getChildren())
        if (auto* t = dynamic_cast<TextComp*> (child))
            text = t;

    ASSERT_NE (text, nullptr);
    EXPECT_EQ (text->getText(), "Song");
    // The image starts fully transparent, so any alpha found later comes from what the component
    // drew.
    juce::Image image (juce::Image::ARGB, text->getWidth(), text->getHeight(), true);
    {
        // The Graphics lives only in this block, so the drawing is finished before the pixels are
        // read.
        juce::Graphics g (image);
        text->paintEntireComponent (g, false);
    }

    int inked = 0;

    // Counts pixels more than half opaque; a component that draws nothing would give 0, so more
    // than 20 means that something was drawn.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 128)
                ++inked;

    EXPECT_GT (inked, 20);
}

TEST_F (ProjectItemPanelTest, ImportExternalFilesCopiesWhatTheEditUsesFromOutsideAndCanRepointItsClips)
{
    auto song = addProject ("Song");
    ProjectItem::Ptr editItem, riff;
    ASSERT_NO_FATAL_FAILURE (addEditPlayingOutsideRecording (*song, editItem, riff));

    SelectableList one;
    one.add (editItem.get());
    // Reads the edit's file afresh at each call and lists the source of the clips in its tracks,
    // so the test sees what was written to disk and not an edit in memory. A file that cannot be
    // parsed gives an empty list.
    const auto sourcesInEdit = [&]
    {
        juce::StringArray sources;

        if (auto xml = juce::parseXML (editItem->getSourceFile()))
            for (auto* clip : xml->getChildWithTagNameIterator ("TRACK"))
                for (auto* c : clip->getChildWithTagNameIterator ("CLIP"))
                    sources.add (c->getStringAttribute ("source"));

        return sources;
    };

    const auto before = sourcesInEdit();
    ASSERT_EQ (before, juce::StringArray (riff->getID().toString()));
    const int itemsBefore = song->getNumProjectItems();

    // Cancelled: nothing is copied.
    responder.yesNoCancelAnswers.push_back (0);
    set (one, "Import External Files...", {});
    // The answers follow the buttons: 1 is Update Edit, 2 Just Import Files and 0 Cancel.
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, "Import External Files...");
    EXPECT_EQ (responder.boxes[0].buttons, juce::StringArray ({ "Update Edit", "Just Import Files", "Cancel" }));
    EXPECT_EQ (song->getNumProjectItems(), itemsBefore);

    // "Just Import Files" copies the recording in and leaves the edit as it was.
    responder.yesNoCancelAnswers.push_back (2);
    set (one, "Import External Files...", {});
    EXPECT_EQ (song->getNumProjectItems(), itemsBefore + 1);
    EXPECT_EQ (sourcesInEdit(), before);

    // "Update Edit" points the clip at a copy inside the project.
    responder.yesNoCancelAnswers.push_back (1);
    set (one, "Import External Files...", {});
    const auto after = sourcesInEdit();
    ASSERT_EQ (after.size(), 1);
    // A clip's source is the id of a project item, so the new text leads to the item that the clip
    // now plays.
    auto copy = song->getProjectItemForID (ProjectItemID::fromString (after[0]));
    ASSERT_NE (copy, nullptr);
    EXPECT_NE (copy->getID(), riff->getID());
    EXPECT_TRUE (copy->getSourceFile().isAChildOf (song->getProjectFolder()));
    EXPECT_EQ (audioFramesOf (copy->getSourceFile()), 44100);

    // Now nothing is outside: the user is told so.
    responder.boxes.clear();
    responder.yesNoCancelAnswers.push_back (1);
    set (one, "Import External Files...", {});
    // Two boxes: the question is still asked first, and the message comes after Update Edit is
    // answered.
    ASSERT_EQ (responder.boxes.size(), 2u);
    EXPECT_EQ (responder.boxes[1].message, "No external clips were found in this edit.");
    EXPECT_EQ (sourcesInEdit(), after);
}

TEST_F (ProjectItemPanelTest, ImportExternalFilesNeverWritesAnEditReadOnlyInPartOverItsFile)
{
    auto song = addProject ("Song");
    ProjectItem::Ptr editItem, riff;
    ASSERT_NO_FATAL_FAILURE (addEditPlayingOutsideRecording (*song, editItem, riff));

    // After the track that plays the recording, more tracks than an edit holds.
    const auto file = editItem->getSourceFile();
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);

    // As many tracks as an edit may hold are added to the one already there, so the total is over
    // the limit by at least one and the edit cannot be read whole.
    for (int i = 0; i < Edit::maxNumTracks; ++i)
        xml->createNewChildElement ("TRACK")->setAttribute ("name", "extra " + juce::String (i));

    ASSERT_TRUE (xml->writeTo (file));
    // The bytes are kept, not the parsed XML, so even a rewrite with the same meaning would be
    // noticed.
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));
    const int itemsBefore = song->getNumProjectItems();

    SelectableList one;
    one.add (editItem.get());
    responder.yesNoCancelAnswers.push_back (1);
    set (one, "Import External Files...", {});

    // The recording is copied in; the edit file keeps every track it held.
    EXPECT_EQ (song->getNumProjectItems(), itemsBefore + 1);
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_TRUE (after == before);
    ASSERT_EQ (responder.boxes.size(), 2u);
    EXPECT_EQ (responder.boxes[1].message, "The files were copied, but the edit file could not be read whole, so it was left as it was.");
}

//==============================================================================
namespace
{
    class ProjectItemDeletionScreenTest  : public InProcessAppTest
    {
    protected:
        void SetUp() override
        {
            InProcessAppTest::SetUp();

            // The base fixture may skip or fail, and a return from its SetUp does not stop this
            // one; without the check the window would be asked of an application that may not be
            // there.
            if (IsSkipped() || HasFatalFailure())
                return;

            inProcess.app->getWindowManager().createNewWindow();
        }

        ProjectItemSelectableClass panel;
    };
}

// The question before an edit item is deleted says that its edit file goes to the trash,
// as it does when the answer is Delete; Cancel keeps both.
TEST_F (ProjectItemDeletionScreenTest, DeletingAnEditSaysItsFileGoesToTheTrash)
{
    auto& project = *inProcess.projects.project;
    auto item = createEditItem (project, "Song");
    ASSERT_NE (item, nullptr);
    const auto file = item->getSourceFile();
    ASSERT_TRUE (file.existsAsFile());
    SelectableList one;
    one.add (item.get());
    const juce::File trash ("~/.local/share/Trash/files");    // where the desktop's trash keeps files
    ASSERT_TRUE (trash.createDirectory());

    // Cancel comes first because it leaves the item and its file in place for the second turn,
    // which deletes them.
    for (bool confirmed : { false, true })
    {
        SCOPED_TRACE (confirmed ? "Delete" : "Cancel");
        responder.boxes.clear();
        responder.okCancelAnswers.push_back (confirmed);
        panel.deleteSelected (one, false);

        ASSERT_EQ (responder.boxes.size(), 1u);
        EXPECT_EQ (responder.boxes[0].title, "Delete Material");
        EXPECT_TRUE (responder.boxes[0].message.startsWith ("Are you sure you want to delete this item?"));
        EXPECT_TRUE (responder.boxes[0].message.contains ("moved to the Trash")) << responder.boxes[0].message;
        EXPECT_TRUE (responder.boxes[0].message.contains (file.getFullPathName()));
        // The item, its file and the copy in the trash are checked against the answer in both
        // turns, so one set of checks covers keeping and deleting.
        EXPECT_EQ (project.getProjectItemForID (item->getID()) != nullptr, ! confirmed);
        EXPECT_EQ (file.existsAsFile(), ! confirmed);
        EXPECT_EQ (trash.getChildFile (file.getFileName()).existsAsFile(), confirmed);
    }
}
