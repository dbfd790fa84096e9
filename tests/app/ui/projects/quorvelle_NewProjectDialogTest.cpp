// The "New Project" dialog: its rows on the grid and painted, projects made through the
// projects screen's action with the dialog answered through the dialog seam (from a
// template and without one), names and templates it refuses, and deleting a template.

#include "quorvelle_ProjectTreeTestSupport.h"
#include "../quorvelle_LookAndFeelTestSupport.h"

#include <projects/LibraryManager.h>
#include <ui/projects/NewProjectDialog.h>
#include <ui/projects/ProjectFolderActions.h>
#include <ui/properties/ButtonPropertyComp.h>
#include <ui/properties/ChoicePropertyComp.h>
#include <ui/properties/FilePropertyComp.h>
#include <ui/properties/StringPropertyComp.h>

#include <quorvelle_engine/project/quorvelle_ArchiveFile.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** The names in order ("<none>" sorts before letters). */
    juce::StringArray sorted (juce::StringArray names)
    {
        names.sort (false);
        return names;
    }

    // SetUp() moves the templates folder into the temporary folder, makeTemplate() fills it, and
    // answer() builds a callback that plays the user while the dialog runs. The callback leaves
    // the choices it was offered in `seen`; refusals are read back from the responder's boxes
    // through warnings().
    class NewProjectDialogTest  : public ProjectTreeTest
    {
    protected:
        void SetUp() override
        {
            ProjectTreeTest::SetUp();
            const auto config = temp.folder.getChildFile ("config");
            config.createDirectory();
            // Moves the user's configuration folder into the temporary folder. Without this the
            // tests would create and delete templates in the real one.
            configHome.emplace ("XDG_CONFIG_HOME", config.getFullPathName());
            // Proves that the redirection took effect before a test touches a template. A fatal
            // failure in SetUp() makes GoogleTest skip the test body, so nothing is written to the
            // wrong place.
            ASSERT_EQ (LibraryManager::getTemplatesFolder(), config.getChildFile ("Quorvelle/Templates"));
            // Just a path: the folder is not created here, so a test that makes a project also
            // shows that a missing location is dealt with.
            songs = temp.folder.getChildFile ("songs");
        }

        void TearDown() override
        {
            // The base class is torn down first, while the variable still points into the
            // temporary folder; the override ends after that.
            ProjectTreeTest::TearDown();
            configHome.reset();
        }

        /** A template archive in the templates folder: a project with one edit and a
            recording, archived and taken off the list again. Its id is handed back.
        */
        int makeTemplate (const juce::String& name)
        {
            // The prefix keeps the name of the source project apart from the name of the template:
            // makeTemplate ("Band") archives "template_Band" as "Band.qvlarch".
            const auto folder = temp.folder.getChildFile ("template_" + name);
            auto project = createListedProject (*manager, folder.getParentDirectory(), folder.getFileName());
            EXPECT_NE (project, nullptr);

            // A plain test and return, because the fatal ASSERT macros return without a value and
            // can't be used in a function that returns an int.
            if (project == nullptr)
                return 0;

            EXPECT_TRUE (folder.getChildFile ("Recorded/take.txt").create());
            EXPECT_TRUE (folder.getChildFile ("Recorded/take.txt").replaceWithText ("take"));
            EXPECT_TRUE (project->save());
            // Read while the project is still at hand; a test compares it with the id of a project
            // made from the template.
            const int id = project->getProjectId();

            {
                // The block ends the archive object's life before the project is taken off the
                // list and before a caller looks at the file.
                ArchiveFile archive (LibraryManager::getTemplatesFolder().getChildFile (name + ".qvlarch"));

                // Paths are stored relative to the project folder, so the recording goes in as
                // "Recorded/take.txt" and can be unpacked below a folder of another name.
                for (auto& f : folder.findChildFiles (juce::File::findFiles, true))
                    EXPECT_TRUE (archive.addFile (f, f.getRelativePathFrom (folder), 1));
            }

            // Takes away the list entry but leaves the folder on disk. Otherwise listedNames()
            // would report the template's source among the projects a test made.
            manager->removeProjectFromList (project->getProjectFile());
            return id;
        }

        /** An answer for the dialog's modal run: fills the rows by writing them as the
            rows do, presses "Create Project" and gives the run's result.
        */
        std::function<int (juce::Component&)> answer (juce::String name, juce::File location, juce::String templateName)
        {
            // The arguments are captured by value because the callback runs later, when the dialog
            // does. It also writes to `seen` through `this`, so it must not outlive the fixture.
            return [this, name, location, templateName] (juce::Component& c)
            {
                auto* dialog = dynamic_cast<NewProjectDialog*> (&c);

                // Another component gives -1, which can't be mistaken for a created project (1) or
                // a refusal (0).
                if (dialog == nullptr)
                    return -1;

                // Noted before anything is filled in, so a test sees the choices as the dialog
                // first offered them.
                seen.push_back (dialog->getTemplateChoices());
                dialog->setProperty (TRANS("Name"), name);
                dialog->setProperty (TRANS("Location"), location.getFullPathName());
                dialog->setProperty (TRANS("Template"), templateName);
                // Button 1 is "Create Project"; 0 is "Cancel". The three properties have to be set
                // before this, as the press acts on them at once and the result is read on the
                // next line.
                dialog->dialogButtonPressed (1);
                return dialog->createdProject != nullptr ? 1 : 0;
            };
        }

        juce::StringArray listedNames()
        {
            juce::StringArray names;

            // Looks at the direct children of the active folder and skips a child that gives no
            // project, so projects inside sub-folders are not reported.
            for (auto child : manager->getActiveProjectsNode())
                if (auto p = manager->getProjectForNode (child))
                    names.add (p->getName());

            return names;
        }

        juce::StringArray warnings() const
        {
            juce::StringArray texts;

            for (auto& b : responder.boxes)
                texts.add (b.message);

            return texts;
        }

        // Optional, so that SetUp() can start the override once the path is known and TearDown()
        // can end it at a chosen moment.
        std::optional<quorvelle_test::ScopedEnvironmentVariable> configHome;
        juce::File songs;
        // One entry for each run of an answer() callback, in the order of the runs.
        std::vector<juce::StringArray> seen;
    };
}

//==============================================================================
TEST_F (NewProjectDialogTest, TheRowsSitAtTheirGridPlacesAndPaint)
{
    makeTemplate ("Band");
    makeTemplate ("Choir");

    NewProjectDialog dialog ("My Song", {});
    dialog.refreshRows();
    auto* pane = dynamic_cast<DialogueContentPane*> (dialog.getContentComponent());
    ASSERT_NE (pane, nullptr);

    // Eight columns of 60 pixels and four rows of 24 above the help strip and buttons.
    EXPECT_EQ (pane->getWidth(), 8 * 60 + 12);
    EXPECT_EQ (pane->getHeight(), 4 * 24 + 58);
    // Fatal, because the next two lines index the array. The order matters to answer() as well,
    // which presses the button by its index.
    ASSERT_EQ (pane->buttonHolder.buttons.size(), 2);
    EXPECT_EQ (pane->buttonHolder.buttons[0]->getName(), "Cancel");
    EXPECT_EQ (pane->buttonHolder.buttons[1]->getName(), "Create Project");

    // A row that is missing and a row of the wrong type both come out as null here, so the one
    // assertion after the four lookups covers both.
    auto* name = dynamic_cast<StringPropertyComp*> (dialog.findRow ("Name"));
    auto* location = dynamic_cast<FilePropertyComp*> (dialog.findRow ("Location"));
    auto* choice = dynamic_cast<ChoicePropertyComp*> (dialog.findRow ("Template"));
    auto* remove = dynamic_cast<ButtonPropertyComp*> (dialog.findRow ("Delete Template<p>"));
    ASSERT_TRUE (name != nullptr && location != nullptr && choice != nullptr && remove != nullptr);

    // Full-width rows one under the other; the button takes the right half of the fourth.
    const auto& panel = pane->propertyPanel;
    // The row height is taken from the panel itself. For a panel 96 pixels high it is 24, which
    // puts the row centres at 12, 36, 60 and 84; the button's left edge is expected at 480 / 2 =
    // 240.
    const int w = panel.getWidth(), rowH = panel.getHeight() / 4;
    ASSERT_EQ (w, 480);

    struct Expected { PropertyComp* row; int left, right, gridRow; };

    for (auto& e : { Expected { name, 0, w, 0 }, Expected { location, 0, w, 1 }, Expected { choice, 0, w, 2 },
                     Expected { remove, w / 2, w, 3 } })
    {
        SCOPED_TRACE (e.row->getName().toStdString());
        // The bounds read next are relative to the parent, so they can be compared with the
        // panel's grid only if the panel is that parent.
        EXPECT_EQ (e.row->getParentComponent(), &panel);
        const auto b = e.row->getBounds();
        // Three pixels of slack leave room for a gap around a row without accepting one in the
        // wrong grid cell.
        EXPECT_NEAR (b.getX(), e.left, 3);
        EXPECT_NEAR (b.getRight(), e.right, 3);
        EXPECT_NEAR (b.getCentreY(), e.gridRow * rowH + rowH / 2, 3);
    }

    // Label columns of one and a half grid columns (90 pixels) before the fields.
    ASSERT_NE (name->getEditor(), nullptr);
    EXPECT_NEAR (name->getEditor()->getX(), 90, 2);
    EXPECT_NEAR (location->getEditor()->getX(), 90, 2);

    // The values shown: the name given, the default location, the templates after "<none>".
    EXPECT_EQ (name->getEditor()->getText(), "My Song");
    // Checked twice: first for the exact order LibraryManager gives, then sorted for the contents,
    // since the order in which a folder lists its files is not fixed.
    EXPECT_EQ (choice->getEditor()->options, LibraryManager::getTemplateNames (true));
    EXPECT_EQ (sorted (choice->getEditor()->options), juce::StringArray ({ "<none>", "Band", "Choir" }));
    EXPECT_TRUE (pumpUntil ([&] { return choice->getEditor()->getName() == "Template: <none><p>"; }))
        << choice->getEditor()->getName();
    EXPECT_EQ (remove->getEditor()->getName(), "Delete Template<p>");
    EXPECT_TRUE (remove->getEditor()->isEnabled());

    // Painted: the labels and the delete button leave ink on the dialog's background.
    const auto image = paintComponent (*pane, schemeColours.containerBackground);
    // Counts the pixels in an area that differ from the background by more than the tolerance of
    // 30. The right and bottom edges are exclusive. The area must lie inside the pane, because
    // JUCE gives transparent black for pixels outside an image.
    auto ink = [&] (juce::Rectangle<int> area)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! coloursMatch (image.getPixelAt (x, y), schemeColours.containerBackground, 30))
                    ++n;

        return n;
    };

    // The image was painted from the pane, so a component's own bounds have to be converted to the
    // pane's coordinates before pixels are looked up.
    const auto inPane = [&] (juce::Component& c) { return pane->getLocalArea (&c, c.getLocalBounds()); };
    // Cut to the 90 pixels of the label column; otherwise the text "My Song" in the field could
    // pass for the label.
    EXPECT_GT (ink (inPane (*name).withWidth (90)), 20) << "no \"Name\" label";
    EXPECT_GT (ink (inPane (*remove)), 100) << "no delete button";
    EXPECT_GT (ink (inPane (*pane->buttonHolder.buttons[1])), 50) << "no \"Create Project\" text";
    // With 24-pixel rows this is the area from x 8 to 208 and y 80 to 96, clear of the button that
    // starts near the middle. A few stray pixels are tolerated.
    EXPECT_LT (ink (juce::Rectangle<int> (8, 4 + 3 * rowH + 4, 200, rowH - 8)), 5) << "the fourth row's left half is empty";
}

TEST_F (NewProjectDialogTest, WithoutTemplatesOnlyNoneIsOfferedAndThereIsNothingToDelete)
{
    NewProjectDialog dialog ({}, {});
    dialog.refreshRows();
    auto* choice = dynamic_cast<ChoicePropertyComp*> (dialog.findRow ("Template"));
    auto* remove = dynamic_cast<ButtonPropertyComp*> (dialog.findRow ("Delete Template<p>"));
    ASSERT_TRUE (choice != nullptr && remove != nullptr);
    EXPECT_EQ (choice->getEditor()->options, juce::StringArray ("<none>"));
    // The button is still there, but disabled: the row doesn't disappear when there are no
    // templates.
    EXPECT_FALSE (remove->getEditor()->isEnabled());
}

TEST_F (NewProjectDialogTest, TheProjectsScreenMakesAProjectFromTheChosenTemplate)
{
    makeTemplate ("Band");
    // The id of the template's source project is kept to show further down that the new project
    // didn't inherit it.
    const int templateId = makeTemplate ("Choir");

    // Queued first, because the action runs the dialog and needs its answer before it returns.
    responder.dialogAnswers.push_back (answer ("Evening Song", songs, "Choir"));
    ProjectFolderActions::createNewProjectInFolder (manager->getActiveProjectsNode());

    ASSERT_EQ (responder.dialogsRun, std::vector<juce::String> { "New Project" });
    ASSERT_EQ (seen.size(), 1u);
    EXPECT_EQ (sorted (seen[0]), juce::StringArray ({ "<none>", "Band", "Choir" }));
    EXPECT_TRUE (warnings().isEmpty()) << warnings().joinIntoString ("\n");

    // Unpacked from the template into a folder of its name, with an id of its own.
    const auto projectFile = songs.getChildFile ("Evening Song/Evening Song.quorvelle");
    ASSERT_TRUE (projectFile.existsAsFile());
    // makeTemplate() wrote this text, so finding it shows that the archive's contents were
    // unpacked and not just that a project file was created.
    EXPECT_EQ (songs.getChildFile ("Evening Song/Recorded/take.txt").loadFileAsString(), "take");
    auto project = manager->getProjectForFile (projectFile);
    ASSERT_NE (project, nullptr);
    EXPECT_EQ (project->getName(), "Evening Song");
    EXPECT_NE (project->getProjectId(), templateId);
    EXPECT_TRUE (listedNames().contains ("Evening Song"));

    // The template stays; the next dialog starts in the location chosen.
    EXPECT_TRUE (LibraryManager::getTemplateFile ("Choir").existsAsFile());
    // A new dialog, given no location, is enough to show that the last one chosen was remembered.
    NewProjectDialog next ({}, {});
    EXPECT_EQ (next.location, songs);
}

TEST_F (NewProjectDialogTest, WithoutATemplateTheProjectGetsAFirstEdit)
{
    makeTemplate ("Band");
    Project::Ptr made;
    responder.dialogAnswers.push_back (answer ("  Plain  ", songs, "<none>"));
    NewProjectDialog::show (made, {}, manager->getActiveProjectsNode());

    ASSERT_NE (made, nullptr);
    EXPECT_EQ (made->getProjectFile(), songs.getChildFile ("Plain/Plain.quorvelle"));
    juce::Array<ProjectItemID> ids;
    made->getAllProjectItemIDs (ids);
    ASSERT_EQ (ids.size(), 1);
    EXPECT_TRUE (made->getProjectItemForID (ids[0])->isEdit());
}

TEST_F (NewProjectDialogTest, NamesThatMakeNoFolderAndVanishedTemplatesAreRefusedWithAReason)
{
    makeTemplate ("Band");

    struct Case { const char* name; const char* templateName; const char* message; };

    // The order matters: "Gone" comes last because its case deletes the "Band" template, which the
    // "." case still needs to show that the name is refused even with a template that exists. For
    // "..", a carelessly joined path would lead to the parent of the location.
    for (auto& c : { Case { "", "<none>", "Please enter a name for the new project" },
                     Case { "   ", "<none>", "Please enter a name for the new project" },
                     Case { "..", "<none>", "This name can't be used as the name of a folder" },
                     Case { ".", "Band", "This name can't be used as the name of a folder" },
                     Case { "//", "<none>", "This name can't be used as the name of a folder" },
                     Case { "Gone", "Band", "The template \"Band\" no longer exists" } })
    {
        SCOPED_TRACE (c.name);
        // Emptied for each case, so that the comparison with a single message also proves that no
        // second box was shown.
        responder.boxes.clear();
        NewProjectDialog dialog ({}, {});
        dialog.refreshRows();
        dialog.setProperty (TRANS("Name"), juce::String (c.name));
        dialog.setProperty (TRANS("Location"), songs.getFullPathName());
        dialog.setProperty (TRANS("Template"), juce::String (c.templateName));

        // Deleted after the choice was made, so the dialog still holds "Band" when OK is pressed
        // and has to notice for itself that the file has gone.
        if (juce::String (c.name) == "Gone")
        {
            ASSERT_TRUE (LibraryManager::getTemplateFile ("Band").deleteFile());
        }

        dialog.okPressed();
        EXPECT_EQ (dialog.createdProject, nullptr);
        EXPECT_EQ (warnings(), juce::StringArray (c.message));
    }

    // Nothing was made next to or above the location, and the vanished template is no
    // longer offered.
    EXPECT_FALSE (songs.getParentDirectory().getChildFile ("...quorvelle").exists());
    // Also holds if the location was never created, as a search in a missing folder finds nothing.
    EXPECT_TRUE (songs.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
    EXPECT_EQ (listedNames(), juce::StringArray());
}

TEST_F (NewProjectDialogTest, DeleteTemplateAsksThenDeletesThePickedOneAndTheChoicesFollow)
{
    makeTemplate ("Band");
    makeTemplate ("Choir");
    makeTemplate ("Duo");

    NewProjectDialog dialog ({}, {});
    dialog.refreshRows();
    dialog.setProperty (TRANS("Template"), juce::String ("Choir"));

    // Looks the row up again on each call, because a confirmed deletion rebuilds the rows and a
    // kept pointer would dangle. A failed assertion in here leaves the lambda, not the test.
    auto clickDelete = [&]
    {
        auto* remove = dynamic_cast<ButtonPropertyComp*> (dialog.findRow ("Delete Template<p>"));
        ASSERT_NE (remove, nullptr);
        // triggerClick() delivers the click through the message loop, so the menu comes later.
        // Comparing with the count from before the click keeps an earlier menu from ending the
        // wait.
        const auto menusBefore = responder.menusShown.size();
        remove->getEditor()->triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return responder.menusShown.size() > menusBefore; }));
    };

    // The menu lists the templates as the folder gives them.
    const auto menuIdOf = [] (const juce::String& name) { return LibraryManager::getTemplateNames (false).indexOf (name) + 1; };

    // Cancelled at the question: the template stays.
    responder.menuAnswers = { menuIdOf ("Choir") };
    responder.okCancelAnswers = { false };
    clickDelete();
    EXPECT_EQ (sorted (responder.menusShown.back()), juce::StringArray ({ "Band", "Choir", "Duo" }));
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].message, "Are you sure you want to delete the template \"Choir\"?");
    EXPECT_TRUE (LibraryManager::getTemplateFile ("Choir").existsAsFile());

    // Confirmed: the file goes, the rows are built again without it and the choice made
    // of it falls back to "<none>".
    juce::Component::SafePointer<juce::Component> oldPane (dialog.getContentComponent());
    // Worked out afresh from the folder's order: if that is Band, Choir, Duo, "Choir" has index 1
    // and id 2. One is added because JUCE reports a dismissed menu as 0, so no item may have that
    // id.
    responder.menuAnswers = { menuIdOf ("Choir") };
    responder.okCancelAnswers = { true };
    clickDelete();
    EXPECT_FALSE (LibraryManager::getTemplateFile ("Choir").exists());
    EXPECT_TRUE (LibraryManager::getTemplateFile ("Band").existsAsFile());
    EXPECT_NE (dialog.getContentComponent(), oldPane.getComponent());
    // The old content holds the button whose click led here, so its deletion may come later
    // through the message loop. The SafePointer turns null once the component is deleted.
    EXPECT_TRUE (pumpUntil ([&] { return oldPane == nullptr; })) << "the old content was never deleted";

    auto* choice = dynamic_cast<ChoicePropertyComp*> (dialog.findRow ("Template"));
    ASSERT_NE (choice, nullptr);
    EXPECT_EQ (sorted (choice->getEditor()->options), juce::StringArray ({ "<none>", "Band", "Duo" }));
    EXPECT_EQ (dialog.getProperty (TRANS("Template")).toString(), "<none>");

    // A dismissed menu deletes nothing and asks nothing.
    const auto boxes = responder.boxes.size();
    responder.menuAnswers = {};
    clickDelete();
    // Compared with the count taken before the click, since the boxes of the two earlier rounds
    // are still in the responder.
    EXPECT_EQ (responder.boxes.size(), boxes);
    EXPECT_EQ (sorted (LibraryManager::getTemplateNames (false)), juce::StringArray ({ "Band", "Duo" }));
}
