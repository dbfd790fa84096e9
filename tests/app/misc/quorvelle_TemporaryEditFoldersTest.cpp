// The start-up clean-up of the temporary folders of edits that no longer exist.

#include "quorvelle_AppTestSupport.h"

#include <misc/TemporaryEditFolders.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Creates the parent folders before writing, since the target may lie in a folder not made
    // yet. The file is handed back so that a call can stand directly as an argument, as it does
    // for createNewItem.
    juce::File writeFile (const juce::File& f)
    {
        f.getParentDirectory().createDirectory();
        f.replaceWithText ("data");
        return f;
    }
}

class TemporaryEditFoldersTest : public AppTest
{
protected:
    // The base fixture comes first. The list is then loaded so that every test starts from what is
    // stored, not from what an earlier test left in the shared manager.
    void SetUp() override
    {
        AppTest::SetUp();
        manager = ProjectManager::getInstance();
        ASSERT_NE (manager, nullptr);
        manager->loadList();
    }

    // The manager comes from getInstance and is not owned here, so its list is read again before
    // the base fixture is taken down.
    void TearDown() override
    {
        manager->loadList();
        AppTest::TearDown();
    }

    Project::Ptr createListedProject (const juce::String& name)
    {
        return quorvelle_app_test::createListedProject (*manager, temp.folder, name);
    }

    ProjectManager* manager = nullptr;
};

TEST_F (TemporaryEditFoldersTest, OnlyFoldersOfEditsWhoseItemOrFileIsGoneAreDeleted)
{
    auto project = createListedProject ("Songs");
    ASSERT_NE (project, nullptr);

    auto kept = project->createNewItem (writeFile (project->getProjectFolder().getChildFile ("kept.quorvelleedit")),
                                        "edit", "Kept", "", 0, false);
    // The item is made while its file exists, and the file is deleted afterwards. The project
    // therefore still knows the item, and only the file is missing.
    auto lostFile = writeFile (project->getProjectFolder().getChildFile ("lost.quorvelleedit"));
    auto lost = project->createNewItem (lostFile, "edit", "Lost", "", 0, false);
    ASSERT_NE (kept, nullptr);
    ASSERT_NE (lost, nullptr);
    ASSERT_TRUE (lostFile.deleteFile());

    // Two ways for an id to lead nowhere: a project number one above the only project made here,
    // and an item number that the project never gave to either of its two items.
    const ProjectItemID unlistedProject (project->getProjectId() + 1, 1);
    const ProjectItemID missingItem (project->getProjectId(), 0x7777);

    const auto tempFolder = temp.folder.getChildFile ("Temporary");
    auto editFolder = [&] (ProjectItemID id) { return tempFolder.getChildFile ("edit_" + id.toFileNameForm()); };

    const auto outside = temp.folder.getChildFile ("outside");
    writeFile (outside.getChildFile ("precious.txt"));

    // Each row is a name in the temporary folder and whether it must survive. Three rows have
    // shouldRemain false, which is where the 3 expected from the purge comes from.
    struct Entry { juce::File file; bool isFolder; bool shouldRemain; const char* what; };
    const Entry entries[] = {
        { editFolder (kept->getID()),         true,  true,  "an edit whose item and file exist" },
        { editFolder (lost->getID()),         true,  false, "an edit whose file is gone" },
        { editFolder (missingItem),           true,  false, "an item the project does not have" },
        { editFolder (unlistedProject),       true,  false, "a project that is not listed" },
        { tempFolder.getChildFile ("edit_notanid"), true, true, "a name that holds no id" },
        { tempFolder.getChildFile ("clip_" + lost->getID().toFileNameForm()), true, true, "not an edit folder" },
        { tempFolder.getChildFile ("edit_" + lost->getID().toFileNameForm() + ".txt"), false, true, "a file, not a folder" },
    };

    for (auto& e : entries)
        writeFile (e.isFolder ? e.file.getChildFile ("render_1.wav") : e.file);

    // A link named like an orphaned edit's folder is neither followed nor emptied.
    const auto link = editFolder (ProjectItemID (project->getProjectId() + 2, 5));
    // The link's id names a project that is not listed, so its name alone would qualify it for
    // deletion. Only its being a link keeps it out of the count.
    ASSERT_TRUE (outside.createSymbolicLink (link, true));

    log.reset();   // before the new one, which would otherwise be undone by the old one's end
    log = std::make_unique<CapturingLogger>();
    // The three deleted are the edit with the lost file, the missing item and the unlisted
    // project.
    EXPECT_EQ (purgeOrphanedEditFolders (tempFolder, *manager), 3);

    for (auto& e : entries)
        EXPECT_EQ (e.file.exists(), e.shouldRemain) << e.what;

    EXPECT_TRUE (outside.getChildFile ("precious.txt").existsAsFile());
    EXPECT_TRUE (link.isSymbolicLink());
    // The logger was renewed just before the purge, so these are its lines alone: one for each
    // deleted folder, none for what was kept.
    EXPECT_EQ (log->getLines().size(), 3) << log->getLines().joinIntoString ("\n");

    // Nothing left to do the second time.
    EXPECT_EQ (purgeOrphanedEditFolders (tempFolder, *manager), 0);
}
