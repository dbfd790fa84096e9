// Tests of new projects made from template archives and of unpacking project archives.
#include "../quorvelle_ProjectTestHelpers.h"
#include <quorvelle_engine/project/quorvelle_ArchiveFile.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;
using quorvelle_test::ProjectTest;

namespace
{
    // The shared fixture supplies temp and manager, so sources, archives and results all lie below
    // one temporary folder. This class adds a builder of ready-made archives and a short way to
    // the recorded error bubbles.
    class ProjectArchivesTest  : public ProjectTest
    {
    protected:
        /** An archive of a listed project named name, with one edit and one WAV file;
            the project is closed again afterwards.
        */
        juce::File makeProjectArchive (const juce::String& name, const juce::File& archiveFile, int* projectId = nullptr)
        {
            // The prefix keeps the source project apart from the archives and target folders that
            // the tests put directly below temp.
            auto folder = temp.folder.getChildFile ("src_" + name);
            auto project = createListedProject (name, folder);
            auto edit = project->createNewEdit();
            EXPECT_TRUE (edit->getSourceFile().replaceWithText ("<EDIT/>"));
            auto wav = writeWav (folder.getChildFile ("Recorded/take.wav"), 441);
            EXPECT_NE (project->createNewItem (wav, "wave", "take", "", ProjectItem::recorded, false), nullptr);
            // The archive is packed from the files on disk, so the project has to be saved first
            // for its two items to be in the packed project file.
            EXPECT_TRUE (project->save());

            if (projectId != nullptr)
                *projectId = project->getProjectId();

            {
                // The inner block ends the life of the archive object before the path is returned,
                // so no writer is still holding the file when a test reads it.
                ArchiveFile a (archiveFile);

                // Names are stored relative to the project folder with their subfolders, so
                // Recorded/take.wav turns up at the same place below whatever folder the archive
                // is unpacked into.
                for (auto& f : folder.findChildFiles (juce::File::findFiles, true))
                    EXPECT_TRUE (a.addFile (f, f.getRelativePathFrom (folder), 1));
            }

            // Taking the source off the list frees its id. The unpacking test depends on this,
            // because it expects the unpacked project to have the very same id.
            manager->removeProjectFromList (project->getProjectFile());
            return archiveFile;
        }

        // This is the shared list itself, not a copy, so clear() on it resets what the following
        // checks see.
        juce::StringArray& bubbles()    { return quorvelle_test::TestCallouts::get().bubbleErrors; }
    };
}

//==============================================================================
TEST_F (ProjectArchivesTest, ATemplateBecomesANewProjectWithItsOwnIdAndName)
{
    int templateId = 0;
    auto archive = makeProjectArchive ("Tmpl", temp.folder.getChildFile ("t.qvlarch"), &templateId);
    auto parent = temp.folder.getChildFile ("songs");
    ASSERT_TRUE (parent.createDirectory());

    auto project = manager->createNewProjectFromTemplate ("Fresh", parent, archive, manager->getActiveProjectsNode());
    ASSERT_NE (project, nullptr);
    // A project made from a template is a new one and may not share the source's id. Unpacking,
    // tested further down, keeps the id instead.
    EXPECT_NE (project->getProjectId(), templateId);
    EXPECT_EQ (project->getName(), "Fresh");
    // Folder and project file both take the new name: what was packed as Tmpl.quorvelle ends up as
    // Fresh/Fresh.quorvelle.
    EXPECT_EQ (project->getProjectFile(), parent.getChildFile ("Fresh/Fresh.quorvelle"));
    EXPECT_TRUE (parent.getChildFile ("Fresh/Recorded/take.wav").existsAsFile());

    juce::ValueTree node;
    ASSERT_TRUE (manager->findNodeForProject (manager->getActiveProjectsNode(), *project, node));

    juce::Array<ProjectItemID> ids;
    project->getAllProjectItemIDs (ids);
    ASSERT_EQ (ids.size(), 2);

    juce::StringArray editNames;

    for (auto id : ids)
    {
        // An item id contains the id of its project, so the items have to move to the new id too.
        // One left behind would point to the template's project.
        EXPECT_EQ (id.getProjectID(), project->getProjectId());

        if (auto item = project->getProjectItemForID (id); item != nullptr && item->isEdit())
            editNames.add (item->getName());
    }

    // The edit was packed as "Tmpl Edit 1": the part that came from the project name is replaced
    // and the number stays.
    EXPECT_EQ (editNames, juce::StringArray ({ "Fresh Edit 1" }));

    // The same name again gets a folder of its own.
    auto second = manager->createNewProjectFromTemplate ("Fresh", parent, archive, manager->getActiveProjectsNode());
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->getProjectFile().getParentDirectory(), parent.getChildFile ("Fresh(2)"));
    EXPECT_NE (second->getProjectId(), project->getProjectId());
}

// Tries a file that is no archive, a sound archive holding just a text file, and a path where
// nothing exists. They fail at different stages, yet the outcome must be the same: null, no node
// in the list and no folder.
TEST_F (ProjectArchivesTest, ABadTemplateMakesNoProjectAndLeavesNoFolder)
{
    auto parent = temp.folder.getChildFile ("songs");
    ASSERT_TRUE (parent.createDirectory());

    auto notAnArchive = temp.folder.getChildFile ("n.qvlarch");
    notAnArchive.replaceWithText ("not an archive");

    auto noProject = temp.folder.getChildFile ("p.qvlarch");
    {
        auto text = temp.folder.getChildFile ("readme.txt");
        text.replaceWithText ("hello");
        ArchiveFile a (noProject);
        ASSERT_TRUE (a.addFile (text, "readme.txt", 0));
    }

    for (auto& archive : { notAnArchive, noProject, temp.folder.getChildFile ("missing.qvlarch") })
    {
        EXPECT_EQ (manager->createNewProjectFromTemplate ("Fresh", parent, archive, manager->getActiveProjectsNode()), nullptr)
            << archive.getFileName();
        EXPECT_EQ (manager->getActiveProjectsNode().getNumChildren(), 0);
    }

    EXPECT_EQ (manager->createNewProjectFromTemplate ("", parent, noProject, manager->getActiveProjectsNode()), nullptr);
    // The parent folder began empty, so one look after all the calls is enough to catch a folder
    // left by any of them.
    EXPECT_TRUE (parent.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty())
        << "the folders made for the failed projects are gone";
}

TEST_F (ProjectArchivesTest, UnpackingAnArchiveListsItsProjectInAFolderOfItsOwn)
{
    int id = 0;
    auto archive = makeProjectArchive ("Demo", temp.folder.getChildFile ("Demo.qvlarch"), &id);
    auto chosen = temp.folder.getChildFile ("chosen");
    juce::String titleAsked;

    // The lambda stands in for the folder dialog. It captures locals by reference, so it may be
    // called only while this test is running.
    ProjectManager::getCallouts().chooseFolder = [&] (const juce::String& title, const juce::File&)
    {
        titleAsked = title;
        return chosen;
    };

    ASSERT_TRUE (chosen.getChildFile ("Demo").createDirectory());   // taken: the next is Demo2
    EXPECT_TRUE (manager->unpackArchive (archive, manager->getActiveProjectsNode()));

    EXPECT_EQ (titleAsked, "Choose a directory into which the archive \"Demo.qvlarch\" should be unpacked...");
    EXPECT_TRUE (bubbles().isEmpty()) << bubbles().joinIntoString ("; ");

    auto project = manager->getProjectForFile (chosen.getChildFile ("Demo2/Demo.quorvelle"));
    ASSERT_NE (project, nullptr);
    // The id is kept because the archive holds the project itself and the source is no longer
    // listed.
    EXPECT_EQ (project->getProjectId(), id);
    EXPECT_TRUE (chosen.getChildFile ("Demo2/Recorded/take.wav").existsAsFile());
    EXPECT_EQ (manager->getActiveProjectsNode().getNumChildren(), 1);
}

TEST_F (ProjectArchivesTest, UnpackingFailuresAreReportedAndLeaveNothingBehind)
{
    auto chosen = temp.folder.getChildFile ("chosen");
    ProjectManager::getCallouts().chooseFolder = [&] (const juce::String&, const juce::File&) { return chosen; };

    auto notAnArchive = temp.folder.getChildFile ("x.qvlarch");
    notAnArchive.replaceWithText ("plain text");

    auto text = temp.folder.getChildFile ("readme.txt");
    text.replaceWithText ("hello");
    auto noProject = temp.folder.getChildFile ("np.qvlarch");
    {
        ArchiveFile a (noProject);
        ASSERT_TRUE (a.addFile (text, "readme.txt", 0));
    }

    // The same archive with its member's bytes changed.
    auto damaged = temp.folder.getChildFile ("dm.qvlarch");
    {
        juce::MemoryBlock bytes;
        noProject.loadFileAsData (bytes);
        // Flipping one bit of the first byte after the header leaves header and length intact, so
        // this archive gets past the check that rejects the plain text and fails later, with
        // another message.
        static_cast<char*> (bytes.getData())[ArchiveFile::headerSize] ^= 1;
        damaged.replaceWithData (bytes.getData(), bytes.getSize());
    }

    // A null folderLeft means that no file may remain in the chosen folder.
    struct Case { juce::File archive; const char* bubble; const char* folderLeft; };
    const Case cases[] =
    {
        { notAnArchive, "This file wasn't a valid quorvelle archive file", nullptr },
        { damaged,      "Errors occurred whilst trying to unpack this archive", nullptr },
        { noProject,    "This archive unpacked ok, but it didn't contain any project files!", "np/readme.txt" },
    };

    // The archive without a project has to come last: its readme.txt stays unpacked, and would
    // show up in the listing of a case that ran after it.
    for (auto& c : cases)
    {
        bubbles().clear();
        EXPECT_FALSE (manager->unpackArchive (c.archive, manager->getActiveProjectsNode())) << c.archive.getFileName();
        // Comparing the whole list also catches a second bubble for the same failure.
        EXPECT_EQ (bubbles(), juce::StringArray ({ c.bubble })) << c.archive.getFileName();

        juce::StringArray left;

        for (auto& f : chosen.findChildFiles (juce::File::findFilesAndDirectories, true))
            if (! f.isDirectory())
                left.add (f.getRelativePathFrom (chosen));

        EXPECT_EQ (left, c.folderLeft != nullptr ? juce::StringArray ({ c.folderLeft }) : juce::StringArray())
            << c.archive.getFileName();
        // The listing above skips directories, so an empty folder named after the archive needs
        // this check of its own.
        EXPECT_FALSE (chosen.getChildFile (c.archive.getFileNameWithoutExtension()).isDirectory() && c.folderLeft == nullptr);
        EXPECT_EQ (manager->getActiveProjectsNode().getNumChildren(), 0);
    }

    // No folder chosen: nothing happens.
    ProjectManager::getCallouts().chooseFolder = [] (const juce::String&, const juce::File&) { return juce::File(); };
    bubbles().clear();
    // The readme.txt of the last case is still there; with the folder removed, the final check
    // shows that a cancelled choice creates nothing.
    chosen.deleteRecursively();
    EXPECT_FALSE (manager->unpackArchive (noProject, manager->getActiveProjectsNode()));
    EXPECT_TRUE (bubbles().isEmpty());
    EXPECT_FALSE (chosen.exists());
}
