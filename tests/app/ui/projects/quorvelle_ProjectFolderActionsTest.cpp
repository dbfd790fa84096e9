// The folder actions against the real project manager and real folders: loading projects,
// searching a directory for them, moving and deleting a project's folder, and the copy and
// delete jobs, which never follow links.

#include "quorvelle_ProjectTreeTestSupport.h"

#include <ui/projects/ProjectFolderActions.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <unistd.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using namespace ProjectFolderActions;

namespace
{
    // Adds helpers to the shared fixture but no state. writeProjectFile() is static so that the
    // lambdas in a case table, which capture nothing, can call it.
    class ProjectFolderActionsTest  : public ProjectTreeTest
    {
    protected:
        /** A valid project file of that name (not listed) at the path. */
        static juce::File writeProjectFile (const juce::File& file, const juce::String& name)
        {
            file.getParentDirectory().createDirectory();
            EXPECT_TRUE (file.create());
            // Built straight from the file and not through the manager, which is why the project
            // doesn't get into the list.
            Project::Ptr p (new Project (file));
            // The id and the name have to be set before save(), or the file would not hold them
            // for whoever loads it.
            p->createNewProjectId();
            p->setProjectProperty ("name", name);
            EXPECT_TRUE (p->save());
            return file;
        }

        juce::StringArray listedNames (juce::ValueTree folder)
        {
            juce::StringArray names;

            // Goes through the direct children in list order, so a comparison with it checks the
            // order as well. Children that give no project are skipped.
            for (auto child : folder)
                if (auto p = manager->getProjectForNode (child))
                    names.add (p->getName());

            return names;
        }

        juce::StringArray boxTitles() const
        {
            juce::StringArray titles;

            for (auto& b : responder.boxes)
                titles.add (b.title + ": " + b.message);

            return titles;
        }
    };
}

TEST_F (ProjectFolderActionsTest, LoadingAProjectListsAndSelectsItAndADamagedFileSaysWhy)
{
    const auto good = writeProjectFile (temp.folder.getChildFile ("Good/Good.quorvelle"), "Good");
    const auto damaged = temp.folder.getChildFile ("Damaged/Damaged.quorvelle");
    damaged.getParentDirectory().createDirectory();
    ASSERT_TRUE (damaged.replaceWithText ("not a project"));
    auto library = manager->getLibraryProjectsNode();

    // The outer list holds one entry for each time a file is asked for, the inner one the files
    // picked in that request.
    responder.fileAnswers = { { good } };
    loadProjectOrArchive (library);
    ASSERT_EQ (responder.fileRequests.size(), 1u);
    EXPECT_EQ (responder.fileRequests[0].filePatterns, "*.quorvelle;*.qvlarch");
    EXPECT_EQ (listedNames (library), juce::StringArray ("Good"));

    responder.fileAnswers = { { damaged } };
    loadProjectOrArchive (library);
    const auto expected = "Couldn't load the project file\n" + damaged.getFullPathName();
    // Searches all the bubbles instead of looking at the last one, so another message shown in
    // between doesn't matter.
    const auto shown = [this, expected]
    {
        for (auto& b : responder.bubbles)
            if (b.text == expected)
                return true;

        return false;
    };

    // The message may arrive after loadProjectOrArchive() has returned, so the message loop is run
    // until it is there.
    ASSERT_TRUE (pumpUntil (shown));
    // Kept so that the two calls below can be shown to add no bubble of their own.
    const auto numBubbles = responder.bubbles.size();
    EXPECT_EQ (listedNames (library), juce::StringArray ("Good"));

    // Cancelled, or a file of another kind: nothing changes.
    responder.fileAnswers = { {}, { temp.folder.getChildFile ("notes.txt") } };
    loadProjectOrArchive (library);
    // Two calls for two queued answers: the first gets no file at all, the second a file that is
    // neither a project nor an archive.
    loadProjectOrArchive (library);
    EXPECT_EQ (listedNames (library), juce::StringArray ("Good"));
    // Gives a late bubble 20 milliseconds to appear. Without this the count would be compared
    // before such a message had a chance to show up.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (responder.bubbles.size(), numBubbles);

    // The list that is stored holds the project.
    manager->loadList();
    // The test makes no saveList() call before the reload, so the entry must have been stored when
    // the project was loaded. The node is fetched again to see what was read back.
    EXPECT_EQ (listedNames (manager->getLibraryProjectsNode()), juce::StringArray ("Good"));
}

TEST_F (ProjectFolderActionsTest, SearchingADirectoryAddsItsProjectsInNameOrderAndAsksAboutSubDirectoriesOnlyWhenThereAreAny)
{
    const auto dir = temp.folder.getChildFile ("Library");
    // Written in an order other than the expected one, with "A" in a sub-directory, so the result
    // can't be right just because the files were found in that order.
    writeProjectFile (dir.getChildFile ("b.quorvelle"), "b");
    writeProjectFile (dir.getChildFile ("Sub/A.quorvelle"), "A");
    writeProjectFile (dir.getChildFile ("c.quorvelle"), "c");
    const auto flat = temp.folder.getChildFile ("Flat");
    writeProjectFile (flat.getChildFile ("z.quorvelle"), "z");
    writeProjectFile (flat.getChildFile ("Y.quorvelle"), "Y");

    // `answers` is what the yes/no/cancel question gets, `questions` how many boxes should have
    // appeared. JUCE's values are 1 for yes, 2 for no and 0 for cancel.
    struct Case { juce::File directory; std::deque<int> answers; juce::StringArray expected; size_t questions; };
    const Case cases[] = {
        { dir,  { 1 }, { "A", "b", "c" }, 1 },     // "Recursive"
        { dir,  { 2 }, { "b", "c" },      1 },     // "Just this directory"
        { dir,  { 0 }, {},                1 },     // "Cancel"
        { flat, {},    { "Y", "z" },      0 },     // no sub-directory: no question
    };

    for (auto& c : cases)
    {
        // The cases share one manager, so what the case before loaded has to go first, or it would
        // be counted again.
        manager->getLibraryProjectsNode().removeAllChildren (nullptr);
        responder.boxes.clear();
        responder.fileAnswers = { { c.directory } };
        responder.yesNoCancelAnswers = c.answers;

        // A ValueTree is a handle to shared data, so the projects added by the call can be read
        // through this variable afterwards.
        auto folder = manager->getLibraryProjectsNode();
        loadLibraryProjects (folder);

        // Joined into one string to make a failure easy to read. The -1 in the message stands for
        // a case without an answer.
        EXPECT_EQ (listedNames (folder).joinIntoString (","), c.expected.joinIntoString (",")) << c.directory.getFileName() << " " << (c.answers.empty() ? -1 : c.answers[0]);
        EXPECT_EQ (responder.boxes.size(), c.questions);
    }
}

TEST_F (ProjectFolderActionsTest, DeletingAProjectTakesItsFolderAndItsListEntryEvenWhenPartOfItHasGone)
{
    auto song = addProject ("Song");
    auto keep = addProject ("Keep");
    auto edit = song->createNewEdit();
    ASSERT_NE (edit, nullptr);
    ASSERT_TRUE (song->save());
    const auto folder = song->getProjectFolder();
    // The project is shown in the media list when it is deleted, so the deletion is tried on one
    // that is in use.
    list().selectProject (*song);
    ASSERT_EQ (tab->getProjectShownInMediaList(), song);

    // Cancelled: nothing happens.
    deleteProject (song);
    // No answer had been queued for the question, and the responder treats that as a cancel.
    EXPECT_TRUE (folder.isDirectory());

    // Part of the folder has gone already (the edit file): the rest goes, and the entry.
    ASSERT_TRUE (edit->getSourceFile().deleteFile());
    // Lets go of the test's own reference to the edit before its project is deleted.
    edit = nullptr;
    responder.okCancelAnswers = { true };
    deleteProject (song);
    song = nullptr;

    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (listedNames (manager->getActiveProjectsNode()), juce::StringArray ("Keep"));
    EXPECT_TRUE (keep->getProjectFile().existsAsFile());
    // One task after two calls: the cancelled attempt must not have started any.
    ASSERT_EQ (responder.tasks.size(), 1u);
    EXPECT_TRUE (responder.tasks[0].reportedFinished);
}

TEST_F (ProjectFolderActionsTest, AFolderThatHoldsMoreThanTheProjectIsNeitherMovedNorDeleted)
{
    // `extra` puts the foreign file into the project's folder and returns it, so that its survival
    // can be checked; `reason` is the text both refusals must contain.
    struct Case { const char* what; std::function<juce::File (const juce::File& projectFolder)> extra; const char* reason; };

    const Case cases[] = {
        { "another project",  [] (const juce::File& f) { return writeProjectFile (f.getChildFile ("Inner/Other.quorvelle"), "Other"); },
          "It also holds another project" },
        { "a stranger's file", [] (const juce::File& f) { auto x = f.getChildFile ("taxes.pdf"); x.replaceWithText ("x"); return x; },
          "It holds a file that is not part of the project" },
    };

    for (auto& c : cases)
    {
        manager->loadList();
        responder.boxes.clear();
        auto p = addProject (juce::String ("Project with ") + c.what);
        const auto extra = c.extra (p->getProjectFolder());

        // The deletion is confirmed in advance, so a missing confirmation can't be what saves the
        // folder.
        responder.okCancelAnswers = { true };
        deleteProject (p);

        responder.fileAnswers = { { temp.folder.getChildFile ("Elsewhere") } };
        // The destination really exists, which leaves the project folder's contents as the reason
        // for the refusal.
        temp.folder.getChildFile ("Elsewhere").createDirectory();
        moveProject (p);

        // One box for the deletion and one for the move. Both are checked for the reason, so a
        // plain confirmation question among them would fail the test.
        ASSERT_EQ (responder.boxes.size(), 2u) << c.what;

        for (auto& box : responder.boxes)
        {
            EXPECT_TRUE (box.message.contains (c.reason)) << c.what << ": " << box.message;
            EXPECT_TRUE (box.message.contains (p->getProjectFolder().getFullPathName())) << box.message;
        }

        EXPECT_TRUE (extra.existsAsFile()) << c.what;
        EXPECT_TRUE (p->getProjectFile().existsAsFile()) << c.what;
        EXPECT_FALSE (temp.folder.getChildFile ("Elsewhere").getChildFile (p->getProjectFolder().getFileName()).exists());
        // The list of tasks is not cleared between the cases, so this also covers the ones before:
        // no copy or delete job was ever started.
        EXPECT_TRUE (responder.tasks.empty());
    }

    // A project file kept straight in a standard folder: that folder is never taken.
    manager->loadList();
    responder.boxes.clear();
    const auto tempRoot = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // The file lies directly in the system's temporary directory, which makes that directory the
    // project's folder. Deleting it as such would take everything else in there too.
    auto loose = manager->loadProject (writeProjectFile (tempRoot.getChildFile ("r59loose.quorvelle"), "Loose"), false,
                                       manager->getActiveProjectsNode(), -1);
    ASSERT_NE (loose, nullptr);
    responder.okCancelAnswers = { true };
    deleteProject (loose);
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_TRUE (responder.boxes[0].message.contains ("It is a folder of the system or of your home folder"));
    EXPECT_TRUE (tempRoot.isDirectory());
    // The file lies outside the test's own temporary folder, so it has to be removed by hand.
    EXPECT_TRUE (loose->getProjectFile().deleteFile());
}

TEST_F (ProjectFolderActionsTest, MovingAProjectKeepsItsPlaceInTheListAndRefusesAnExistingFolder)
{
    auto folder = addFolder (manager->getActiveProjectsNode(), "Work");
    // A project on either side of "Song" puts it at index 1, so a move that appended it or put it
    // first would show.
    addProject ("First", folder);
    auto song = addProject ("Song", folder);
    addProject ("Last", folder);
    const auto oldFolder = song->getProjectFolder();
    const auto destination = temp.folder.getChildFile ("Moved");
    destination.createDirectory();

    // A folder of that name is there already: nothing is copied.
    destination.getChildFile ("Song").createDirectory();
    responder.fileAnswers = { { destination } };
    moveProject (song);
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, "Move project failed");
    EXPECT_EQ (responder.boxes[0].message, "Folder already exists");
    EXPECT_TRUE (responder.tasks.empty());
    EXPECT_TRUE (oldFolder.getChildFile ("Song.quorvelle").existsAsFile());
    // Removes the obstacle, so that the next two attempts get as far as copying.
    ASSERT_TRUE (destination.getChildFile ("Song").deleteRecursively());

    // Cancelled half-way: no partial copy, the project stays where it was.
    responder.cancelTasks = true;
    responder.fileAnswers = { { destination } };
    moveProject (song);
    // Switched off before the real move, which would otherwise be cancelled too.
    responder.cancelTasks = false;
    EXPECT_FALSE (destination.getChildFile ("Song").exists());
    // The last box is read because the one from the first refusal is still in the responder.
    EXPECT_EQ (responder.boxes.back().message, "Could not move files");
    EXPECT_EQ (song->getProjectFile(), oldFolder.getChildFile ("Song.quorvelle"));
    EXPECT_EQ (listedNames (folder), juce::StringArray ({ "First", "Song", "Last" }));

    // Moved: at the same place of the same list folder, now pointing into the new folder.
    responder.fileAnswers = { { destination } };
    moveProject (song);
    song = nullptr;
    EXPECT_FALSE (oldFolder.exists());
    EXPECT_TRUE (destination.getChildFile ("Song/Song.quorvelle").existsAsFile());
    EXPECT_EQ (listedNames (folder), juce::StringArray ({ "First", "Song", "Last" }));
    // Index 1 is the middle place "Song" had before. The stored path is checked as well as the
    // name, since a stale entry could still carry the right name.
    EXPECT_EQ (folder.getChild (1)[ModelIds::file].toString(), destination.getChildFile ("Song/Song.quorvelle").getFullPathName());
    // What is remembered is the folder the user picked, "Moved", and not the "Song" folder made
    // inside it.
    EXPECT_EQ (getLastUsedPath ("moveProject"), destination);
}

TEST_F (ProjectFolderActionsTest, TheDeleteAndCopyJobsTakeLinksAsLinksAndNeverWhatTheyPointTo)
{
    const auto outside = temp.folder.getChildFile ("Outside");
    ASSERT_TRUE (outside.getChildFile ("precious.wav").create());

    const auto folder = temp.folder.getChildFile ("Project");
    ASSERT_TRUE (folder.getChildFile ("Audio/take.wav").create());
    ASSERT_TRUE (folder.getChildFile ("song.quorvelle").replaceWithText ("x"));
    // One link to a directory and one to a file, as following each would do different harm: the
    // first would lead into "Outside", the second to a single file there. symlink() returns 0 when
    // it succeeds.
    ASSERT_EQ (symlink (outside.getFullPathName().toRawUTF8(), folder.getChildFile ("Audio/linked").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink (outside.getChildFile ("precious.wav").getFullPathName().toRawUTF8(),
                        folder.getChildFile ("file-link.wav").getFullPathName().toRawUTF8()), 0);

    const auto copyTarget = temp.folder.getChildFile ("Copy");
    CopyDirectoryTask copy (folder, copyTarget);
    // Called directly instead of through a thread pool, so the job is finished when the call
    // returns and its results can be read without waiting.
    copy.runJob();
    EXPECT_TRUE (copy.succeeded);
    // The four are take.wav, song.quorvelle, "linked" and file-link.wav. Had "linked" been
    // followed, precious.wav inside it would have been met as well.
    EXPECT_EQ (copy.filesTotal.load(), 4);   // two files and two links
    EXPECT_EQ (copy.filesDone.load(), 4);
    EXPECT_TRUE (copyTarget.getChildFile ("Audio/take.wav").existsAsFile());
    EXPECT_TRUE (copyTarget.getChildFile ("Audio/linked").isSymbolicLink());
    EXPECT_EQ (copyTarget.getChildFile ("file-link.wav").getLinkedTarget(), outside.getChildFile ("precious.wav"));

    // The copy is deleted too, as its links point to the same outside folder and could do the same
    // damage.
    for (auto& f : { folder, copyTarget })
    {
        DeleteDirectoryTask remove (f);
        remove.runJob();
        EXPECT_TRUE (remove.succeeded) << f.getFullPathName();
        EXPECT_FALSE (f.exists()) << f.getFullPathName();
        EXPECT_EQ (remove.itemsDone.load(), remove.itemsTotal.load());
    }

    // Still exactly one file, so nothing was removed from the outside folder and nothing was
    // copied into it through a link.
    EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_TRUE (outside.getChildFile ("precious.wav").existsAsFile());
}

TEST_F (ProjectFolderActionsTest, AStoppedDeleteVisitsNoFurtherChildren)
{
    const auto folder = temp.folder.getChildFile ("Big");

    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE (folder.getChildFile ("f" + juce::String (i)).create());

    DeleteDirectoryTask remove (folder);
    // The stop is requested before the job starts, which makes the outcome independent of timing:
    // the very first check must already end it.
    remove.signalJobShouldExit();
    remove.runJob();
    EXPECT_FALSE (remove.succeeded);
    EXPECT_EQ (remove.itemsDone.load(), 0);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 5);
    // With nothing done, the progress has to be a plain 0 and not some leftover or undefined
    // value.
    EXPECT_EQ (remove.getCurrentTaskProgress(), 0.0f);
}
