// Unpacking a project archive into a project: its files land in the project's folder,
// the items of its project file join the project under the project's id (and the clips
// of its edits follow them), and damaged or hostile archives change nothing.

#include "quorvelle_ImportTestSupport.h"
#include "quorvelle_HandMadeArchive.h"

#include <import/Import.h>

#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/project/quorvelle_ArchiveFile.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using quorvelle_test::listAll;

// The fixture project, temp.folder, outside and responder come from ImportTest. The tests here
// check both ways in: unpackArchive, which returns its error as text, and
// unpackArchiveIntoProject, which takes its file from the chooser.
class ArchiveImportTest  : public ImportTest
{
protected:
    /** An archive of a project "Band" with a take and an edit whose clip plays it. The
        project is made, packed, then taken off the list and deleted.
    */
    juce::File makeBandArchive()
    {
        // Has to be the folder that createListedProject makes for "Band", since the packing, the
        // removal from the list and the deletion below all go by this path.
        const auto bandFolder = temp.folder.getChildFile ("Band");
        auto band = createListedProject (*manager, temp.folder, "Band");
        bandId = band->getProjectId();
        auto take = band->createNewItem (writeWave (bandFolder.getChildFile ("Recorded/Take.wav"), 2.0),
                                         "wave", "Take", "played live", ProjectItem::recorded, true);
        auto editItem = band->createNewEdit();
        // Only the item half of each ID is kept. An ID is a project id plus an item part, and the
        // import swaps the first and keeps the second, so the tests can look the items up as { new
        // project id, old item part }.
        takeItemPart = take->getID().getItemID();
        editItemPart = editItem->getID().getItemID();

        {
            // The edit lives in its own block so that it is saved and gone before its file is
            // packed and the folder deleted.
            Edit e (editItem->getID(), Edit::roleNotLiveEdit, nullptr, 1);
            e.ensureNumberOfAudioTracks (1);
            auto* track = e.getTracksOfType<AudioTrack>()[0];
            // The clip spans the whole two-second take and names it by project item ID, which
            // still carries Band's project id. That is the reference the import has to rewrite.
            EXPECT_NE (insertNewClipWithNewID (*track, "Take", TrackItem::Type::wave, take->getID(),
                                               false, false, 0.0, 2.0, 0.0, {}), nullptr);
            EXPECT_TRUE (e.save (false, false, true, false));
        }

        // The archive is filled from the files on disk, so the project file must already list both
        // items.
        EXPECT_TRUE (band->save());
        const auto archiveFile = outside.getChildFile ("Band.qvlarch");

        {
            ArchiveFile archive (archiveFile);

            // Names are stored relative to the project folder, so the wave goes in as
            // "Recorded/Take.wav" and Band.quorvelle sits at the top level.
            for (auto& f : bandFolder.findChildFiles (juce::File::findFiles, true))
                EXPECT_TRUE (archive.addFile (f, f.getRelativePathFrom (bandFolder), 0)) << f.getFileName();

            EXPECT_TRUE (archive.writeIndex());
        }

        // From here on Band must be out of reach: with its list entry and its files gone, a clip
        // that still pointed at the old project could not find its take.
        band = nullptr;
        manager->removeProjectFromList (bandFolder.getChildFile ("Band.quorvelle"));
        bandFolder.deleteRecursively();
        return archiveFile;
    }

    // Zero until makeBandArchive has run.
    int bandId = 0, takeItemPart = 0, editItemPart = 0;
};

TEST_F (ArchiveImportTest, TheArchivesItemsJoinTheProjectAndItsEditsFollow)
{
    const auto archive = makeBandArchive();
    // Counted after makeBandArchive, which puts Band on the list and takes it off again.
    juce::ReferenceCountedArray<Project> listedBefore;
    manager->findAllProjects (manager->getListRoot(), listedBefore);

    ASSERT_EQ (Import::unpackArchive (*project, archive), "");

    const auto folder = project->getProjectFolder();
    EXPECT_FALSE (folder.getChildFile ("Band.quorvelle").exists()) << "the archive's project file is merged, then deleted";

    juce::ReferenceCountedArray<Project> listedAfter;
    manager->findAllProjects (manager->getListRoot(), listedAfter);
    EXPECT_EQ (listedAfter.size(), listedBefore.size());

    auto take = project->getProjectItemForID ({ project->getProjectId(), takeItemPart });
    ASSERT_NE (take, nullptr);
    EXPECT_EQ (take->getName(), "Take");
    EXPECT_EQ (take->getDescription(), "played live");
    EXPECT_EQ (take->getCategory(), ProjectItem::recorded);
    EXPECT_EQ (take->getSourceFile(), folder.getChildFile ("Recorded/Take.wav"));

    auto editItem = project->getProjectItemForID ({ project->getProjectId(), editItemPart });
    ASSERT_NE (editItem, nullptr);
    ASSERT_TRUE (editItem->isEdit());

    // The edit's clip now plays the take of this project.
    Edit e (editItem->getID(), Edit::roleNotLiveEdit, nullptr, 1);
    auto* track = e.getTracksOfType<AudioTrack>()[0];
    ASSERT_NE (track, nullptr);
    ASSERT_EQ (track->getClips().size(), 1);
    auto* clip = dynamic_cast<AudioClipBase*> (track->getClips()[0]);
    ASSERT_NE (clip, nullptr);
    EXPECT_EQ (clip->getSourceItemFile(), folder.getChildFile ("Recorded/Take.wav"));
    // The old id leads nowhere, so the clip's source file above can only have been found through
    // the new project's id.
    EXPECT_EQ (manager->findProjectWithId (bandId), nullptr);
}

TEST_F (ArchiveImportTest, DamagedAndHostileArchivesChangeNothing)
{
    const auto good = writeWave (outside.getChildFile ("good.wav"));
    juce::MemoryBlock goodData;
    good.loadFileAsData (goodData);

    // The names become the archive's members in this order, and error is the exact text that
    // unpackArchive must return.
    struct Case { const char* what; std::vector<std::string> names; bool truncate; const char* error; };

    // In most cases a harmless member comes first, so an import that wrote files before checking
    // all the names would leave good.txt behind and fail the listing check. The nested climb goes
    // down one folder and up three, ending two levels above its start.
    const Case cases[] =
    {
        { "a member named ../x",   { "good.txt", "../x" },          false, "Errors occurred whilst trying to unpack this archive" },
        { "a member named /etc/x", { "good.txt", "/etc/x" },        false, "Errors occurred whilst trying to unpack this archive" },
        { "a nested climb",        { "Audio/../../../x" },          false, "Errors occurred whilst trying to unpack this archive" },
        { "a truncated archive",   { "good.txt", "more.txt" },      true,  "This file wasn't a valid quorvelle archive file" },
        { "the project's own file", { "good.txt", "Songs.quorvelle" }, false, "This archive holds a file that would replace this project's own file" },
    };

    const auto projectFolder = project->getProjectFolder();
    // Taken once for all the cases, so something left behind by one case also fails those after
    // it.
    const auto before = listAll (temp.folder);
    const int itemsBefore = numItems();

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        quorvelle_test::HandMadeArchive h;

        for (auto& n : c.names)
            h.addBytes (n, "content of " + juce::String (n));

        auto data = h.build();

        // Cuts the last nine bytes off an otherwise complete archive.
        if (c.truncate)
            data.setSize (data.getSize() - 9);

        const auto archive = outside.getChildFile ("bad.qvlarch");
        archive.replaceWithData (data.getData(), data.getSize());

        EXPECT_EQ (Import::unpackArchive (*project, archive), c.error);
        archive.deleteFile();
        EXPECT_EQ (listAll (temp.folder), before);
        EXPECT_EQ (numItems(), itemsBefore);
        // JUCE's getChildFile returns an absolute path as it is, so a member name joined to the
        // project folder without a check would point here.
        EXPECT_FALSE (juce::File ("/etc/x").exists());
        EXPECT_FALSE (temp.folder.getChildFile ("x").exists());
        // unpackArchive reports through its return value alone and shows no message box.
        EXPECT_TRUE (responder.boxes.empty());
    }

    // Reads the file afresh from disk: had the last case overwritten it, it would hold only the
    // text "content of Songs.quorvelle".
    EXPECT_TRUE (Project (project->getProjectFile()).isValid()) << "the project's file is whole";

    // Something that is no archive at all.
    const auto notArchive = outside.getChildFile ("notes.qvlarch");
    notArchive.replaceWithText ("plain text");
    EXPECT_EQ (Import::unpackArchive (*project, notArchive), "This file wasn't a valid quorvelle archive file");
}

TEST_F (ArchiveImportTest, TheChooserTakesOnlyArchives)
{
    const auto archive = makeBandArchive();
    const auto renamed = outside.getChildFile ("Band.zip");
    // The same bytes under another extension, so only the name can be the reason for turning it
    // down.
    archive.copyFileTo (renamed);
    const int before = numItems();

    responder.fileAnswers.push_back ({ renamed });
    Import::unpackArchiveIntoProject (*project);
    EXPECT_EQ (numItems(), before);

    responder.fileAnswers.push_back ({ archive });
    Import::unpackArchiveIntoProject (*project);
    // Two more items: the take and the edit.
    EXPECT_EQ (numItems(), before + 2);
    EXPECT_EQ (getLastUsedPath ("importFile"), archive);
}
