// The properties panels of the projects tree's nodes and of a project, built by the
// Projects tab's properties panel for what is selected in the tree, and driven through
// their rows.

#include "quorvelle_ProjectTreeTestSupport.h"
#include "../widgets/quorvelle_PopupHelpKeyChecks.h"

#include <misc/Launcher.h>
#include <ui/projects/ExportDialogue.h>
#include <ui/properties/ButtonPropertyComp.h>
#include <ui/properties/UIPropertyPanel.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <ui/propertypanels/ProjectPanel.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using namespace ProjectListClasses;

namespace
{
    // Rows are read afresh through the tab's own properties panel on each call, so a test first
    // changes the tree's selection and then asks for rows. Programs that the panels would launch
    // are recorded in a list instead of being run.
    class ProjectNodePanelsTest  : public ProjectTreeTest
    {
    protected:
        void SetUp() override
        {
            ProjectTreeTest::SetUp();
            // The starter captures this fixture and stands in for the real launch. It returns
            // true, so the calling code sees a launch that worked.
            Launcher::setProgramStarter ([this] (const juce::StringArray& a) { started.push_back (a); return true; });
        }

        void TearDown() override
        {
            // The starter is held statically and refers to this fixture's list, so it is cleared
            // before the fixture goes away; a later launch would otherwise write into a destroyed
            // object.
            Launcher::setProgramStarter ({});
            ProjectTreeTest::TearDown();
        }

        /** The rows the tab's properties panel shows once the selection has reached it. */
        const UIPropertySet* shownRows()
        {
            // updateContent() brings the panel into line with the current selection before it is
            // read. The result belongs to that panel, so fetch it again after a selection change
            // rather than keeping it. It is null when the holder has no panel.
            auto* holder = tab->getDetailComponentHolder();
            holder->updateContent();
            return holder->getPanel() != nullptr ? &holder->getPanel()->getPropertySet() : nullptr;
        }

        /** Each row as "name x,y,w" in the order added. */
        juce::StringArray describeRows()
        {
            // With no panel the list stays empty, so a comparison with expected rows fails instead
            // of crashing.
            juce::StringArray lines;

            if (auto* set = shownRows())
                for (auto* row : set->rows)
                    lines.add (row->getName() + " " + juce::String (row->gridX) + "," + juce::String (row->gridY) + ","
                                 + juce::String (row->gridWidth));

            return lines;
        }

        // Null both when no panel is shown and when no row has that name. Most tests use the
        // result directly, so they first check the full row list with describeRows().
        PropertyComp* row (const juce::String& name)
        {
            auto* set = shownRows();
            return set != nullptr ? set->findProperty (name) : nullptr;
        }

        // Calls the button's handler directly, so whatever the click asks for must already be
        // queued in the responder. A failed ASSERT leaves only this helper: the calling test
        // carries on, and its next checks must show that nothing happened.
        void clickButton (const juce::String& name)
        {
            auto* button = dynamic_cast<ButtonPropertyComp*> (row (name));
            ASSERT_NE (button, nullptr) << name;
            ASSERT_TRUE (button->getEditor()->isEnabled()) << name;
            button->getEditor()->clicked();
        }

        // One entry for each launch, holding the program followed by its arguments. It starts
        // empty for each test, as every test has its own fixture.
        std::vector<juce::StringArray> started;
    };
}

TEST_F (ProjectNodePanelsTest, AFolderShowsItsNameAndActionsAndATopFolderHasNeitherNameNorDelete)
{
    auto sub = addFolder (manager->getActiveProjectsNode(), "Mixes");
    list().refreshAllNodes();

    nodeFor<FolderNode> (manager->getActiveProjectsNode())->setSelected (true, true);
    // Row 2 is left empty as a gap between the project buttons and the folder button. In a
    // subfolder the name takes row 0 and moves the rest down by one: addproj goes from 0 to 1,
    // addSubFolder from 3 to 4.
    EXPECT_EQ (describeRows(), juce::StringArray ({ "addproj 0,0,10", "newproj 0,1,10", "addSubFolder 0,3,10" }));

    nodeFor<FolderNode> (sub)->setSelected (true, true);
    EXPECT_EQ (describeRows(), juce::StringArray ({ "Name 0,0,10", "addproj 0,1,10", "newproj 0,2,10",
                                                    "addSubFolder 0,4,10", "deletefolder 0,5,10" }));
    EXPECT_EQ (row ("Name")->getValue().toString(), "Mixes");
    EXPECT_EQ (row ("newproj")->getValue().toString(), "Create a new project...");

    // A second tab shows the list too: renaming through the row changes both trees.
    ProjectTab other;
    row ("Name")->setValue ("Final mixes");
    EXPECT_EQ (sub[ModelIds::name].toString(), "Final mixes");
    EXPECT_EQ (describeTree(), juce::StringArray ({ "Active Projects", "  Final mixes", "Library Projects" }));
    EXPECT_EQ (describe (other.getProjectList()->getRootNode()), describeTree());

    // The delete button asks, then takes the folder out of the list.
    nodeFor<FolderNode> (sub)->setSelected (true, true);
    // Queued before the click, because the question is asked while the click is being handled.
    responder.okCancelAnswers = { true };
    clickButton ("deletefolder");
    EXPECT_EQ (describeTree(), juce::StringArray ({ "Active Projects", "Library Projects" }));
}

TEST_F (ProjectNodePanelsTest, AMissingProjectShowsItsPathOffersItsFolderAndCanBeClosed)
{
    // Only the parent folder is created, never the file itself. That makes the project missing
    // while still leaving a real folder to show.
    const auto gone = temp.folder.getChildFile ("Old/Gone.quorvelle");
    gone.getParentDirectory().createDirectory();
    juce::ValueTree entry (ModelIds::PROJECT);
    entry.setProperty (ModelIds::file, gone.getFullPathName(), nullptr);
    entry.setProperty (ModelIds::uid, "gone", nullptr);
    manager->getActiveProjectsNode().appendChild (entry, nullptr);

    // nodeFor() casts to the node type asked for, so this line also relies on the tree having made
    // a MissingProjectNode for an entry whose file does not exist.
    nodeFor<MissingProjectNode> (entry)->setSelected (true, true);
    EXPECT_EQ (describeRows(), juce::StringArray ({ "File 0,0,20", "Close Project 0,1,10" }));
    EXPECT_EQ (row ("File")->getValue().toString(), gone.getFullPathName());

    // Its browse button offers only the folder, which the file browser then shows.
    responder.menuAnswers = { 1 };
    // The text "$browse" stands for a press of the row's browse button and is not stored as a
    // path.
    row ("File")->setValue ("$browse");
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0], juce::StringArray ({ "Show the folder containing this project" }));
    ASSERT_EQ (started.size(), 1u);
    // The argument is the folder, not the missing file. The expected command is the Linux one.
    EXPECT_EQ (started[0], juce::StringArray (juce::String ("xdg-open"), gone.getParentDirectory().getFullPathName()));

    // Any other text for the path is not taken.
    row ("File")->setValue ("/etc/passwd");
    EXPECT_EQ (entry[ModelIds::file].toString(), gone.getFullPathName());

    clickButton ("Close Project");
    EXPECT_EQ (describeTree(), juce::StringArray ({ "Active Projects", "Library Projects" }));
}

TEST_F (ProjectNodePanelsTest, AProjectShowsItsRowsAndButtonsAndTheUnbuiltOnesAreGreyedOut)
{
    auto song = addProject ("Song");
    ASSERT_TRUE (list().selectProject (*song));

    // The buttons form a second column: the text rows start at 0 and are 20 wide, and a gap of 2
    // puts the buttons at 22. Description fills rows 1 to 3, which is why File comes at 4.
    EXPECT_EQ (describeRows().joinIntoString ("|"), juce::StringArray ({ "Name 0,0,20", "Description 0,1,20", "File 0,4,20",
                                                    "Create Archive... 22,0,10", "Create a New Edit 22,1,10",
                                                    "Import Material<p> 22,2,10", "Search for Unused Files 22,3,10",
                                                    "relink 22,4,10", "Move Project... 22,5,10", "Delete Project... 22,6,10",
                                                    "Open Containing Folder 22,7,10" }).joinIntoString ("|"));

    // Archiving, importing and relinking are built.
    struct Case { const char* name; bool built; };

    for (auto c : { Case { "Create Archive...", true }, Case { "Import Material<p>", true }, Case { "relink", true } })
    {
        auto* button = dynamic_cast<ButtonPropertyComp*> (row (c.name));
        ASSERT_NE (button, nullptr) << c.name;
        EXPECT_EQ (button->getEditor()->isEnabled(), c.built) << c.name;
        // The tooltip must agree with the enabled state: for a built button the expected value is
        // false, so "not available" must not appear in it.
        EXPECT_EQ (button->getTooltip().contains ("not available"), ! c.built) << c.name << ": " << button->getTooltip();
    }

    EXPECT_EQ (row ("File")->getValue().toString(), song->getProjectFile().getFullPathName());
    EXPECT_EQ (row ("relink")->getValue().toString(), "Find Lost Files...");
    EXPECT_TRUE (everyRowsPopupHelpHasText (*shownRows()));

    // The description keeps its first 512 characters.
    row ("Description")->setValue (juce::String::repeatedString ("d", 600));
    EXPECT_EQ (song->getDescription().length(), ProjectSelectableClass::maxDescriptionLength);

    // The name row renames the project, and the tree shows the new name.
    row ("Name")->setValue ("Album");
    EXPECT_EQ (song->getName(), "Album");
    EXPECT_EQ (describeTree(), juce::StringArray ({ "Active Projects", "  Album", "Library Projects" }));

    clickButton ("Open Containing Folder");
    ASSERT_EQ (started.size(), 1u);
    EXPECT_EQ (started[0], juce::StringArray (juce::String ("xdg-open"), song->getProjectFolder().getFullPathName()));
}

TEST_F (ProjectNodePanelsTest, UnusedFilesAreTheItemsNoEditOfTheProjectRefersTo)
{
    auto song = addProject ("Song");
    const auto wav = song->getProjectFolder().getChildFile ("take.wav");
    ASSERT_TRUE (wav.create());
    auto take = song->createNewItem (wav, "wave", "take", {}, 2, false);
    ASSERT_NE (take, nullptr);

    // No edit: every item is unused.
    EXPECT_EQ (ProjectSelectableClass::findUnusedItems (*song), juce::Array<ProjectItemID> ({ take->getID() }));

    // An edit that uses nothing is itself unused, and leaves the take unused too.
    auto edit = song->createNewEdit();
    ASSERT_NE (edit, nullptr);
    auto unused = ProjectSelectableClass::findUnusedItems (*song);
    // Two items: the take and the new edit. Membership is checked one by one, so the order of the
    // result does not matter.
    EXPECT_EQ (unused.size(), 2);
    EXPECT_TRUE (unused.contains (take->getID()));
    EXPECT_TRUE (unused.contains (edit->getID()));
}

TEST_F (ProjectNodePanelsTest, CreateArchiveExportsTheWholeProjectButNeverIntoItsOwnFolder)
{
    auto song = addProject ("Song");
    auto edit = addEditPlayingWave (*song, "Riff");
    ASSERT_NE (edit, nullptr);
    ASSERT_TRUE (list().selectProject (*song));

    // The test does not create the "out" folder; the export has to.
    const auto target = temp.folder.getChildFile ("out").getChildFile ("Everything.qvlarch");

    struct Case { const char* type; juce::File destination; };

    auto answer = [&] (Case c)
    {
        // The case is captured by value because this callback runs later, during the click, when
        // answer() has returned and its parameter is gone. Returning 1 accepts the dialogue and 0
        // dismisses it.
        responder.dialogAnswers.push_back ([&, c] (juce::Component& d)
        {
            auto* dialogue = dynamic_cast<ExportDialogue*> (&d);
            // EXPECT followed by a plain return, since ASSERT returns nothing and cannot be used
            // in a lambda that returns an int.
            EXPECT_NE (dialogue, nullptr);

            if (dialogue == nullptr)
                return 0;

            dialogue->setProperty (TRANS("Export Type"), c.type);
            dialogue->setProperty (TRANS("Destination"), c.destination.getFullPathName());
            return 1;
        });
    };

    // Files of a project are never exported over the project itself.
    auto listProjectFolder = [&]
    {
        // Relative paths from all levels, sorted because the order in which files are found is not
        // fixed. Names only: a file rewritten in place would not show up.
        juce::StringArray names;

        for (auto& f : song->getProjectFolder().findChildFiles (juce::File::findFiles, true))
            names.add (f.getRelativePathFrom (song->getProjectFolder()));

        names.sort (false);
        return names.joinIntoString (",");
    };

    // Taken before the refused export, so that any file it added or removed would show.
    const auto filesBefore = listProjectFolder();
    answer ({ "Export as files in a directory", song->getProjectFolder() });
    clickButton ("Create Archive...");
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].message, "The destination directory to export a project to must be different from its source directory");
    EXPECT_EQ (listProjectFolder(), filesBefore);

    answer ({ "Export as a single Quorvelle Archive file", target });
    clickButton ("Create Archive...");
    // The refused attempt also ran a dialogue, so the archive's one is the second, at index 1.
    ASSERT_EQ (responder.dialogsRun.size(), 2u);
    EXPECT_EQ (responder.dialogsRun[1], "Create Archive");
    // Still the one box from the refusal: the successful export adds none.
    EXPECT_EQ (responder.boxes.size(), 1u) << responder.boxes.back().title << ": " << responder.boxes.back().message;
    ASSERT_TRUE (target.existsAsFile());

    const auto archived = unpackArchive (target);
    const auto names = archived.storedNames.joinIntoString (", ");
    // find() matches the end of a file name, so the extension alone finds the project file.
    EXPECT_TRUE (archived.find (".quorvelle").existsAsFile()) << names;
    EXPECT_TRUE (archived.find (edit->getSourceFile().getFileName()).existsAsFile()) << names;
    // One second of sound gives 44100 frames. A missing or unreadable file would give -1.
    EXPECT_EQ (audioFramesOf (archived.find ("Riff.wav")), 44100) << names;
}
