/*
 * Drives a project manager through its calls and compares the project list tree, the stored global
 * properties and the files on disk. The ProjectTest fixture supplies the manager, a temporary
 * folder and helpers that create listed projects and wav files. Questions the manager would put to
 * the user are answered from TestCallouts, where a test queues its answers before the call that
 * asks. State passes between steps through the list tree and through properties such as
 * "projectList" and "recentProjects", so the order of saving, loading and closing within a test
 * matters.
 */
#include "quorvelle_ProjectTestHelpers.h"
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;
using quorvelle_test::ProjectTest;

TEST_F (ProjectTest, ItemsAreFoundByIdAndResolveToTheirFiles)
{
    auto project = createListedProject ("Demo");
    ASSERT_NE (project, nullptr);

    // The length of 0.1 s expected further down follows from 4410 samples at 44100 per second.
    auto wav = writeWav (project->getProjectFolder().getChildFile ("Recorded/take1.wav"), 4410);
    auto item = project->createNewItem (wav, "wave", "take1", "", ProjectItem::recorded, false);
    ASSERT_NE (item, nullptr);

    const auto id = item->getID();
    EXPECT_EQ (id.getProjectID(), project->getProjectId());
    // The wav lies inside the project folder, so the item is expected to hold its path relative to
    // that folder, not the absolute one.
    EXPECT_EQ (item->getFileText(), "Recorded/take1.wav");

    EXPECT_EQ (manager->getProjectItem (id), item);
    EXPECT_EQ (manager->findSourceFile (id), wav);
    EXPECT_EQ (AudioFile (id).file, wav);
    // An AudioFile built from an id must equal one built from the file itself, whichever way the
    // caller got hold of it.
    EXPECT_EQ (AudioFile (id), AudioFile (wav));
    EXPECT_NEAR (item->getLengthInSeconds(), 0.1, 1.0e-6);

    {
        // findProjectWithId is called with the manager's lock held. The block ends the lock before
        // the lookups below.
        const juce::ScopedLock sl (manager->lock);
        EXPECT_EQ (manager->findProjectWithId (project->getProjectId()), project);
    }

    // Another item of the project, another project, the invalid id.
    for (auto missing : { ProjectItemID (project->getProjectId(), id.getItemID() + 1),
                          ProjectItemID (project->getProjectId() + 1, id.getItemID()),
                          ProjectItemID() })
    {
        // A failed lookup shows in the returned value: nullptr for the item, a default File for
        // the source, a null AudioFile.
        EXPECT_EQ (manager->getProjectItem (missing), nullptr) << missing.toString();
        EXPECT_EQ (manager->findSourceFile (missing), juce::File()) << missing.toString();
        EXPECT_TRUE (AudioFile (missing).isNull()) << missing.toString();
    }
}

TEST_F (ProjectTest, AnItemWhoseFileIsMissingResolvesToNothing)
{
    auto project = createListedProject ("Gone");
    auto wav = writeWav (project->getProjectFolder().getChildFile ("a.wav"), 100);
    auto item = project->createNewItem (wav, "wave", "a", "", ProjectItem::imported, false);
    ASSERT_NE (item, nullptr);
    // Deleted only after the item was created, so the id is known to the project and just the file
    // behind it is gone, unlike the unknown ids of the test above.
    ASSERT_TRUE (wav.deleteFile());

    // The cached file stays until the item is given a file again.
    item->setSourceFile (wav);
    EXPECT_EQ (manager->findSourceFile (item->getID()), juce::File());
    EXPECT_TRUE (AudioFile (item->getID()).isNull());
}

TEST_F (ProjectTest, LoadingTheSameFileTwiceListsItOnce)
{
    auto project = createListedProject ("Twice");
    auto again = manager->loadProject (project->getProjectFile(), false, manager->getActiveProjectsNode(), -1);
    // This compares pointers: the second load must hand back the very object that is already open,
    // not a second Project on the same file.
    EXPECT_EQ (again, project);
    EXPECT_EQ (manager->getActiveProjectsNode().getNumChildren(), 1);

    // A copy under another name has the same id: the project opened first is returned.
    auto copy = project->getProjectFile().getSiblingFile ("Copy.quorvelle");
    // A byte copy carries the project id along, so a different path alone does not make a
    // different project, and the list stays at one entry.
    ASSERT_TRUE (project->getProjectFile().copyFileTo (copy));
    EXPECT_EQ (manager->loadProject (copy, false, manager->getActiveProjectsNode(), -1), project);
    EXPECT_EQ (manager->getActiveProjectsNode().getNumChildren(), 1);
}

TEST_F (ProjectTest, FilesThatAreNotProjectsAreNotListed)
{
    auto notProject = temp.folder.getChildFile ("x.quorvelle");
    ASSERT_TRUE (notProject.replaceWithText ("hello world, this is text"));
    auto wrongExtension = temp.folder.getChildFile ("x.txt");
    ASSERT_TRUE (wrongExtension.replaceWithText ("QP01"));

    // Four ways to fail: the right extension with plain text inside, a wrong extension, a path
    // where nothing exists, and a folder. Each must give nullptr and leave no node behind, which
    // the count after the loop checks.
    for (auto f : { notProject, wrongExtension, temp.folder.getChildFile ("missing.quorvelle"), temp.folder })
        EXPECT_EQ (manager->loadProject (f, false, manager->getActiveProjectsNode(), -1), nullptr) << f.getFullPathName();

    EXPECT_EQ (manager->getActiveProjectsNode().getNumChildren(), 0);
}

TEST_F (ProjectTest, TheListSurvivesARestartWithoutItsRuntimeProperties)
{
    auto project = createListedProject ("Kept");
    // File and id are copied out because the project pointer is dropped before the reload, and the
    // last checks need both.
    const auto file = project->getProjectFile();
    const auto id = project->getProjectId();
    manager->createNewFolder (manager->getLibraryProjectsNode(), "Old stuff");
    manager->saveList();
    // Without this the test itself would keep the old Project object alive across the reload.
    project = nullptr;

    auto xml = GlobalFunctions::getXmlProperty ("projectList");
    ASSERT_NE (xml, nullptr);
    // List nodes carry a "project" property at run time. Written out it would appear as an
    // attribute, so its name followed by an equals sign must not occur in the stored text.
    EXPECT_FALSE (xml->toString().contains ("project=")) << xml->toString();

    manager->loadList();   // as at the next start

    auto root = manager->getListRoot();
    // The three sections come back in a fixed order, and the library folder checked below shows
    // that their contents return too.
    ASSERT_EQ (root.getNumChildren(), 3);
    EXPECT_TRUE (root.getChild (0).hasType (ModelIds::ACTIVE));
    EXPECT_TRUE (root.getChild (1).hasType (ModelIds::LIBRARY));
    EXPECT_TRUE (root.getChild (2).hasType (ModelIds::TEMP));
    EXPECT_EQ (manager->getLibraryProjectsNode().getChild (0).getProperty (ModelIds::name).toString(), "Old stuff");

    auto reopened = manager->getProjectForFile (file);
    ASSERT_NE (reopened, nullptr);
    EXPECT_EQ (reopened->getProjectId(), id);
    EXPECT_EQ (reopened->getName(), "Kept");
}

TEST_F (ProjectTest, AFirstStartBuildsTheSectionsWithUidsAndWritesNothing)
{
    manager->loadList();
    // Building default sections in memory must not store them; the property stays absent after the
    // load.
    EXPECT_EQ (GlobalFunctions::getXmlProperty ("projectList"), nullptr);

    auto root = manager->getListRoot();
    ASSERT_EQ (root.getNumChildren(), 3);

    for (auto node : { root, root.getChild (0), root.getChild (1), root.getChild (2) })
    {
        // The length has an upper bound but is not fixed, so a short uid such as "1f" passes as
        // well as one of eight digits. Capital letters fail.
        const auto uid = node.getProperty (ModelIds::uid).toString();
        EXPECT_TRUE (uid.isNotEmpty() && uid.length() <= 8 && uid.containsOnly ("0123456789abcdef")) << uid;
    }
}

TEST_F (ProjectTest, AListOfTheOlderFormKeepsItsOrder)
{
    // The older form sits under the property "projects" and tells its sections apart by folder
    // name. The test creates none of the three files, so entries have to survive the conversion
    // without a file behind them.
    GlobalFunctions::setXmlProperty ("projects", juce::parseXML (
        "<ROOT><FOLDER name=\"Active Projects\"><PROJECT file=\"/a\"/><PROJECT file=\"/b\"/></FOLDER>"
        "<FOLDER name=\"Library Projects\"><PROJECT file=\"/c\"/></FOLDER></ROOT>").get());

    manager->loadList();

    auto active = manager->getActiveProjectsNode();
    ASSERT_EQ (active.getNumChildren(), 2);
    EXPECT_EQ (active.getChild (0).getProperty (ModelIds::file).toString(), "/a");
    EXPECT_EQ (active.getChild (1).getProperty (ModelIds::file).toString(), "/b");
    EXPECT_EQ (manager->getLibraryProjectsNode().getChild (0).getProperty (ModelIds::file).toString(), "/c");
    // The older entries above have no uid, so this one must have been added during the load.
    EXPECT_TRUE (active.getChild (1).getProperty (ModelIds::uid).toString().isNotEmpty());
}

TEST_F (ProjectTest, ClosingAProjectRemembersItOnceAmongTheRecentProjects)
{
    auto project = createListedProject ("Closed");
    const auto file = project->getProjectFile();
    project = nullptr;

    manager->removeProjectFromList (file);
    EXPECT_EQ (manager->getProjectForFile (file), nullptr);
    // The flag picks the form of the result: false gives full paths, true gives project names.
    EXPECT_EQ (manager->getRecentProjects (false), juce::StringArray (file.getFullPathName()));
    EXPECT_EQ (manager->getRecentProjects (true), juce::StringArray ("Closed"));

    // Listed again, it is not reported; closed again, it is not added twice.
    ASSERT_NE (manager->loadProject (file, false, manager->getActiveProjectsNode(), -1), nullptr);
    // The stored property still holds the path; it is left out of the result because the project
    // is in the list again.
    EXPECT_TRUE (manager->getRecentProjects (false).isEmpty());
    manager->removeProjectFromList (file);
    // Reads the stored text directly, since the filtered result could hide a duplicate. A second
    // entry would show as the path twice with a semicolon between.
    EXPECT_EQ (GlobalFunctions::getProperty ("recentProjects").toString(), file.getFullPathName());
}

TEST_F (ProjectTest, ARefusedCloseChangesNothing)
{
    auto project = createListedProject ("Busy");
    // Returning false means the project's edits did not close. removeProjectFromList must then
    // stop before it touches the list or the recent projects.
    ProjectManager::getCallouts().closeEditsOfProject = [] (Project&) { return false; };
    manager->removeProjectFromList (project->getProjectFile());
    EXPECT_EQ (manager->getProjectForFile (project->getProjectFile()), project);
    EXPECT_TRUE (GlobalFunctions::getProperty ("recentProjects").toString().isEmpty());
}

TEST_F (ProjectTest, OnlyTheLastEightExistingUnlistedRecentProjectsAreReported)
{
    juce::StringArray stored;

    for (int i = 0; i < 11; ++i)
    {
        auto f = temp.folder.getChildFile ("r" + juce::String (i) + ".quorvelle");
        // Empty files are enough here, so the names expected below come from the file names and
        // not from project contents.
        ASSERT_TRUE (f.create());
        stored.add (f.getFullPathName());
    }

    // The missing file lies within the last eight entries, which shows whether the cut or the
    // existence check comes first.
    ASSERT_TRUE (juce::File (stored[5]).deleteFile());
    GlobalFunctions::setProperty ("recentProjects", stored.joinIntoString (";"));

    juce::StringArray expected;

    // Of r0 to r10 the last eight are r3 to r10. Dropping the deleted r5 leaves seven names, and
    // r2 does not move up to fill the gap, so the list is cut before missing files are removed.
    for (int i = 3; i < 11; ++i)
        if (i != 5)
            expected.add ("r" + juce::String (i));

    EXPECT_EQ (manager->getRecentProjects (true), expected);
}

TEST_F (ProjectTest, ANewProjectGetsItsOwnFolderAFirstEditAndItsMediaFolders)
{
    auto project = manager->createNewProject ("My Song", temp.folder, manager->getActiveProjectsNode());
    ASSERT_NE (project, nullptr);

    const auto folder = temp.folder.getChildFile ("My Song");
    // The given folder is only the parent: the project gets a subfolder of its own name, and its
    // file repeats that name.
    EXPECT_EQ (project->getProjectFile(), folder.getChildFile ("My Song.quorvelle"));
    EXPECT_TRUE (project->isValid());
    EXPECT_EQ (project->getName(), "My Song");
    EXPECT_TRUE (project->getDescription().startsWith ("Created: "));
    EXPECT_EQ (manager->getActiveProjectsNode().getNumChildren(), 1);

    // Must stop the test on failure, because ids[0] is read below.
    ASSERT_EQ (project->getNumProjectItems(), 1);
    juce::Array<ProjectItemID> ids;
    project->getAllProjectItemIDs (ids);
    auto edit = project->getProjectItemForID (ids[0]);
    ASSERT_NE (edit, nullptr);
    EXPECT_EQ (edit->getName(), "My Song Edit 1");
    EXPECT_EQ (edit->getDescription(), "(Created as the default edit for this project)");
    EXPECT_EQ (edit->getSourceFile(), folder.getChildFile ("My Song Edit 1.quorvelleedit"));

    for (auto name : { "Archived", "Exported", "Imported", "Recorded", "Rendered" })
        EXPECT_TRUE (folder.getChildFile (name).isDirectory()) << name;

    // The target folder did not exist beforehand, so there was nothing to ask about.
    EXPECT_TRUE (quorvelle_test::TestCallouts::get().questionsAsked.isEmpty());
}

TEST_F (ProjectTest, ANewProjectInAFolderThatIsNotEmptyAsksFirst)
{
    auto folder = temp.folder.getChildFile ("My Song");
    // A single dot file is enough for the folder to count as not empty.
    ASSERT_TRUE (folder.getChildFile (".hidden").create());

    // The answer is what the callout returns, and expectedFile is relative to the temporary
    // folder. With answer 0 no project is made. With 1 the occupied "My Song" gets a subfolder "My
    // Song", hence the doubled name in the expected path.
    struct Case { int answer; bool created; const char* expectedFile; };
    const Case cases[] =
    {
        { 0, false, nullptr },
        { 1, true,  "My Song/My Song/My Song.quorvelle" },
    };

    for (auto& c : cases)
    {
        auto& callouts = quorvelle_test::TestCallouts::get();
        // The callouts are shared between cases; without the reset the question count below would
        // include the one from the case before.
        callouts.reset();
        callouts.yesNoCancelAnswers.push_back (c.answer);

        auto project = manager->createNewProject ("My Song", temp.folder, manager->getActiveProjectsNode());
        ASSERT_EQ (callouts.questionsAsked.size(), 1);
        EXPECT_EQ (callouts.questionsAsked[0].button1, "Create a new subdirectory");
        EXPECT_TRUE (callouts.questionsAsked[0].message.contains ("called \"My Song\"?"));
        EXPECT_EQ (project != nullptr, c.created);

        if (c.expectedFile != nullptr && project != nullptr)
        {
            EXPECT_EQ (project->getProjectFile(), temp.folder.getChildFile (c.expectedFile));
        }
    }
}

TEST_F (ProjectTest, OpeningAnExistingProjectFileListsItUnchanged)
{
    auto existing = createListedProject ("Old Song");
    const auto id = existing->getProjectId();
    const auto file = existing->getProjectFile();
    manager->removeProjectFromList (file);
    existing = nullptr;
    // Read after the project was closed, so a write during closing would not count as a change
    // made by opening.
    const auto bytesBefore = readBytes (file);

    quorvelle_test::TestCallouts::get().yesNoCancelAnswers.push_back (1);   // "Open"
    // The same name and parent folder lead to the file that already exists. Its id must be kept,
    // where a new project would get one of its own.
    auto project = manager->createNewProject ("Old Song", temp.folder, manager->getActiveProjectsNode());
    ASSERT_NE (project, nullptr);
    EXPECT_EQ (project->getProjectId(), id);
    EXPECT_EQ (project->getName(), "Old Song");
    EXPECT_EQ (readBytes (file), bytesBefore);
}

TEST_F (ProjectTest, TheManagerSavesAllOpenProjects)
{
    auto a = createListedProject ("A");
    auto b = createListedProject ("B");
    a->setDescription ("changed a");
    b->setDescription ("changed b");
    EXPECT_TRUE (a->needsSaving() && b->needsSaving());

    manager->saveAllProjects();
    EXPECT_FALSE (a->needsSaving() || b->needsSaving());
    // A fresh Project reads the file from disk, so this shows the change was written and not
    // merely that the flag was cleared.
    EXPECT_EQ (Project (b->getProjectFile()).getDescription(), "changed b");
}

TEST_F (ProjectTest, ExampleProjectsAreInstalledOnceWithQuillfenFirst)
{
    auto existing = createListedProject ("Mine");
    const auto examples = getPreferencesFolder().getChildFile ("examples");
    // The examples live under the preferences folder, outside the test's temporary folder, so they
    // are removed here and again at the end.
    examples.deleteRecursively();

    juce::Array<juce::File> files;

    for (auto name : { "Alpha", "the QUILLFEN demo", "Beta" })
    {
        auto f = examples.getChildFile (juce::String (name) + "/" + name + ".quorvelle");
        f.getParentDirectory().createDirectory();
        Project p (f);
        // Each example needs its own id, because loading a file whose id is already open returns
        // the open project instead of listing a new one.
        p.createNewProjectId();
        p.setProjectProperty ("name", name);
        ASSERT_TRUE (p.save());
        files.add (f);
    }

    GlobalFunctions::setProperty ("findExamples", true);
    // Stored first because loadList reads the saved list; otherwise "Mine" would be missing from
    // the four entries expected below.
    manager->saveList();
    manager->loadList();

    auto active = manager->getActiveProjectsNode();
    ASSERT_EQ (active.getNumChildren(), 4);
    // files[1] is "the QUILLFEN demo": the word is found in any case and anywhere in the name.
    // That example goes above the existing project, while Alpha and Beta come after it.
    EXPECT_EQ (active.getChild (0).getProperty (ModelIds::file).toString(), files[1].getFullPathName());
    EXPECT_EQ (active.getChild (1).getProperty (ModelIds::file).toString(), existing->getProjectFile().getFullPathName());
    EXPECT_FALSE (GlobalFunctions::getProperty ("findExamples", false));

    // The next start does not install them again.
    manager->loadList();
    // No saveList comes between the two loads, so a count of four also requires that the installed
    // entries reached the stored list.
    EXPECT_EQ (manager->getActiveProjectsNode().getNumChildren(), 4);
    examples.deleteRecursively();
}

TEST_F (ProjectTest, FoldersHoldProjectsAndKnowTheirPlaces)
{
    manager->createNewFolder (manager->getActiveProjectsNode(), "Band");
    auto folder = manager->getActiveProjectsNode().getChild (0);
    ASSERT_TRUE (folder.hasType (ModelIds::FOLDER));
    EXPECT_TRUE (folder.getProperty (ModelIds::uid).toString().isNotEmpty());

    auto a = createListedProject ("A");
    auto bFile = temp.folder.getChildFile ("B/B.quorvelle");
    {
        // The block closes this Project before the manager loads the file, so the manager opens it
        // from disk itself.
        bFile.getParentDirectory().createDirectory();
        Project p (bFile);
        p.createNewProjectId();
        ASSERT_TRUE (p.save());
    }

    auto b = manager->loadProject (bFile, true, folder, -1);
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (manager->getParentNodeOfProject (*b), folder);
    EXPECT_EQ (manager->getProjectIndexInFolder (*b), 0);
    EXPECT_EQ (manager->getParentNodeOfProject (*a), manager->getActiveProjectsNode());
    // The index counts every child node, not just projects: the folder "Band" was made first and
    // holds place 0.
    EXPECT_EQ (manager->getProjectIndexInFolder (*a), 1);

    juce::ReferenceCountedArray<Project> all;
    manager->findAllProjects (manager->getListRoot(), all);
    EXPECT_EQ (all.size(), 2);
    EXPECT_EQ (all[0], b);   // depth first: the folder comes before A

    manager->deleteFolder (folder);
    EXPECT_EQ (manager->getProjectForFile (bFile), nullptr);
    // The local pointer still keeps the project object alive after its node is gone, so both
    // lookups can be asked about it and must answer with an invalid node and -1.
    EXPECT_FALSE (manager->getParentNodeOfProject (*b).isValid());
    EXPECT_EQ (manager->getProjectIndexInFolder (*b), -1);
}
