// Tests of the export job: an edit with trimmed media into a new project, a whole project
// into an archive, and what a stopped export leaves behind.
#include "quorvelle_ProjectTestHelpers.h"
#include "quorvelle_AudioClipTestHelpers.h"
#include <quorvelle_engine/model/export/quorvelle_ExportJob.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/project/quorvelle_ArchiveFile.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;
using quorvelle_test::clipTestRate;
using quorvelle_test::generatedSample;

namespace
{
    // Adds to the project fixture what the export tests share: a way to write a wave file and list
    // it, a way to build clips straight into an edit's state, and a reader that takes the clips
    // back out of a saved edit file. The checks on clips thus see what the export wrote to disk,
    // not what an Edit still holds in memory.
    class ExportJobTest  : public quorvelle_test::ProjectTest
    {
    protected:
        void TearDown() override
        {
            // Left to the member's own destructor, the edits would outlive the base fixture's
            // clean-up, so they are destroyed here while what ProjectTest set up still exists.
            edits.clear();
            ProjectTest::TearDown();
        }

        // The file holds generatedSample() values, so a test can tell from a sample which frame of
        // the original it came from. The description carries the property "mood" with the value
        // "calm", which the first test reads back from the exported copy.
        ProjectItem::Ptr addWave (Project& project, const juce::File& file, int frames, const juce::String& name,
                              int bits = 32)
        {
            EXPECT_TRUE (file.getParentDirectory().createDirectory());
            quorvelle_test::writeGeneratedFile (file, 2, frames, clipTestRate, bits);
            return project.createNewItem (file, "wave", name, "a take|mood|calm", ProjectItem::recorded, true);
        }

        /** Adds a clip of the item to the edit's first audio track. */
        static void addClip (Edit& edit, ProjectItemID source, double start, double length, double offset)
        {
            // The clip is built as plain state with no undo manager. The edit must already have an
            // audio track, since the first one is used without a check.
            juce::ValueTree v (ModelIds::CLIP);
            v.setProperty (ModelIds::type, "wave", nullptr);
            v.setProperty (ModelIds::name, "clip " + source.toString(), nullptr);
            v.setProperty (ModelIds::start, start, nullptr);
            v.setProperty (ModelIds::length, length, nullptr);
            v.setProperty (ModelIds::offset, offset, nullptr);
            v.setProperty (ModelIds::source, source.toString(), nullptr);
            edit.getTracksOfType<AudioTrack>().getFirst()->state.appendChild (v, nullptr);
        }

        // Gives copies of the clips in the order they stand in the file, so callers can index them
        // in the order they were added. A file that does not parse fails the expectation and gives
        // an empty tree.
        static juce::ValueTree clipsOf (const juce::File& editFile)
        {
            auto xml = juce::parseXML (editFile);
            EXPECT_NE (xml, nullptr);
            juce::ValueTree clips ("CLIPS");

            if (xml == nullptr)
                return clips;

            // A std::function because the lambda calls itself: clips lie at some depth below
            // tracks, and the walk goes down through each child in turn.
            std::function<void (const juce::ValueTree&)> collect = [&] (const juce::ValueTree& v)
            {
                // A ValueTree has one parent at most, so a copy is collected; moving the clip
                // itself would change the tree during the walk.
                if (v.hasType (ModelIds::CLIP))
                    clips.appendChild (v.createCopy(), nullptr);

                for (const auto& c : v)
                    collect (c);
            };

            collect (juce::ValueTree::fromXml (*xml));
            return clips;
        }

        // Jobs get a plain pointer to an edit, so the edits are owned here and stay alive until
        // TearDown().
        std::vector<std::unique_ptr<Edit>> edits;
    };
}

//==============================================================================
TEST_F (ExportJobTest, AnEditGoesToANewProjectWithItsMediaTrimmedToWhatItUses)
{
    auto source = createListedProject ("Song");
    const int frames = 4 * (int) clipTestRate;
    auto used = addWave (*source, source->getProjectFolder().getChildFile ("Audio/used.wav"), frames, "Used");
    auto lost = addWave (*source, source->getProjectFolder().getChildFile ("Audio/lost.wav"), frames, "Lost");
    ASSERT_NE (used, nullptr);
    ASSERT_NE (lost, nullptr);

    // The two passes differ in what becomes of the clip whose file is missing: dropped, which
    // leaves two clips, or kept, which leaves three. Each pass works in its own folder.
    for (bool keepAllClips : { false, true })
    {
        SCOPED_TRACE (keepAllClips ? "keeping all clips" : "dropping clips of files that could not be copied");
        auto working = temp.folder.getChildFile (keepAllClips ? "keep" : "drop");
        ASSERT_TRUE (working.createDirectory());

        // What the export dialogue prepares: the new project and a copy of the edit in it.
        auto newProject = createListedProject ("Song_project", working);
        auto destEdit = working.getChildFile ("Song Edit 1.quorvelleedit");

        {
            // This edit exists only to write the file. It is gone at the end of the block, and the
            // exported edit is then opened from that file under its new item's id.
            auto original = Edit::createNewEdit();
            addClip (*original, used->getID(), 2.0, 0.5, 1.0);   // uses 1.0 s to 1.5 s of the file
            addClip (*original, used->getID(), 4.0, 0.25, 2.0);  // and 2.0 s to 2.25 s
            addClip (*original, lost->getID(), 6.0, 1.0, 0.0);
            ASSERT_TRUE (original->writeToFile (destEdit));
        }

        auto editItem = newProject->createNewItem (destEdit, "edit", "Song Edit 1", {}, ProjectItem::edit, true);
        ASSERT_NE (editItem, nullptr);
        edits.push_back (std::make_unique<Edit> (editItem->getID(), Edit::roleNotLiveEdit, nullptr, 1, destEdit));
        auto& edit = *edits.back();

        // The second file is gone by the time of the export.
        const auto lostCopy = temp.folder.getChildFile ("lost.bak");
        // Moved aside rather than deleted, because the second pass needs the file back in its
        // place to write the same edit and lose it again.
        ASSERT_TRUE (lost->getSourceFile().moveFileTo (lostCopy));

        juce::StringArray toDelete, failed;
        // The 0.25 s is kept on both sides of each used part: 1.0 to 1.5 s grows to 0.75 to 1.75
        // s, and 2.0 to 2.25 s grows to 1.75 to 2.5 s. The two meet, so one copy from 0.75 to 2.5
        // s serves both clips.
        ExportJob job (&edit, working, newProject, source, nullptr, 0.25, false, 0, toDelete, failed, true, keepAllClips);
        ASSERT_TRUE (runTaskWithProgressBar (nullptr, job));
        ASSERT_TRUE (job.hasCompleted()) << job.getErrorMessage();
        ASSERT_TRUE (lostCopy.moveFileTo (source->getProjectFolder().getChildFile ("Audio/lost.wav")));

        // Comparing the whole list also shows that the file that could be copied is not reported.
        EXPECT_EQ (failed, juce::StringArray ({ source->getProjectFolder().getChildFile ("Audio/lost.wav").getFullPathName() }));
        EXPECT_TRUE (toDelete.isEmpty()) << "nothing to tidy up without an archive";

        // One trimmed copy, from 0.75 s to 2.5 s of the original, an item of the new project.
        juce::Array<ProjectItemID> ids;
        newProject->getAllProjectItemIDs (ids);
        ProjectItem::Ptr copy;

        for (auto id : ids)
            if (auto item = newProject->getProjectItemForID (id); item != nullptr && item->isWave())
                copy = item;

        ASSERT_NE (copy, nullptr);
        EXPECT_EQ (copy->getName(), "Used");
        EXPECT_EQ (copy->getNamedProperty ("mood"), "calm");
        EXPECT_TRUE (copy->getSourceFile().isAChildOf (working));

        auto b = quorvelle_test::readWholeFile (copy->getSourceFile());
        const int first = (int) (0.75 * clipTestRate);
        ASSERT_EQ (b.getNumSamples(), (int) (2.5 * clipTestRate) - first);

        // Samples are compared exactly, against the original's frame first + i, so a copy that
        // began even one frame off would fail. Steps of 13 keep the loop short.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < b.getNumSamples(); i += 13)
                ASSERT_EQ (b.getSample (ch, i), generatedSample (ch, first + i)) << i;

        // The edit on disk refers to the copy, shifted to where the copy starts.
        auto clips = clipsOf (destEdit);
        ASSERT_EQ (clips.getNumChildren(), keepAllClips ? 3 : 2);
        EXPECT_EQ (ProjectItemID::fromProperty (clips.getChild (0), ModelIds::source), copy->getID());
        // Offsets count from the start of the copy: 1.0 - 0.75 = 0.25 here, and 2.0 - 0.75 = 1.25
        // for the second clip.
        EXPECT_NEAR ((double) clips.getChild (0).getProperty (ModelIds::offset), 0.25, 1.0e-9);
        EXPECT_EQ (ProjectItemID::fromProperty (clips.getChild (1), ModelIds::source), copy->getID());
        EXPECT_NEAR ((double) clips.getChild (1).getProperty (ModelIds::offset), 1.25, 1.0e-9);

        if (keepAllClips)
        {
            // With no copy to point to, the kept clip still names the item of the source project.
            EXPECT_EQ (ProjectItemID::fromProperty (clips.getChild (2), ModelIds::source), lost->getID());
        }
    }
}

TEST_F (ExportJobTest, AWholeProjectUnpacksFromItsArchiveWithEveryFileAndItsItemsFound)
{
    auto source = createListedProject ("Album");
    auto inside = addWave (*source, source->getProjectFolder().getChildFile ("Audio/inside.wav"), 3000, "Inside", 24);
    auto outside = addWave (*source, temp.folder.getChildFile ("elsewhere/outside.wav"), 5000, "Outside", 24);
    ASSERT_TRUE (source->save());

    auto archiveFile = temp.folder.getChildFile ("out/Album Archive 1.qvlarch");
    auto working = temp.folder.getChildFile ("out/quorvelle_archive_temp");
    juce::StringArray toDelete, failed;

    {
        ArchiveFile archive (archiveFile);
        // With neither an edit nor a new project given, the job packs the whole source project
        // into the archive.
        ExportJob job (nullptr, working, nullptr, source, &archive, 0.0, true, 2, toDelete, failed, true, true);
        ASSERT_TRUE (runTaskWithProgressBar (nullptr, job));
        ASSERT_TRUE (job.hasCompleted()) << job.getErrorMessage();
        EXPECT_EQ (job.getCurrentTaskProgress(), 1.0f);
        // The index is written by the caller once the job is done, and has to be there before the
        // file is opened again for reading below.
        ASSERT_TRUE (archive.writeIndex());
    }

    EXPECT_TRUE (failed.isEmpty()) << failed.joinIntoString (", ");
    // The job only reports its working folder; deleting it is left to the caller.
    EXPECT_EQ (toDelete, juce::StringArray ({ working.getFullPathName() }));

    ArchiveFile archive (archiveFile);
    archive.readIndex();
    ASSERT_TRUE (archive.isValid());

    auto unpacked = temp.folder.getChildFile ("unpacked");
    juce::Array<juce::File> written;
    ASSERT_TRUE (archive.extractAll (unpacked, written).wasOk());
    // The project file and the two wave files.
    EXPECT_EQ (written.size(), 3);

    auto projectCopy = unpacked.getChildFile ("Album.quorvelle");
    ASSERT_TRUE (projectCopy.existsAsFile());

    {
        // The copy has the source's id, so its items are read from it alone, not through
        // the project manager (which finds the source by that id).
        Project::Ptr copy (new Project (projectCopy));
        ASSERT_TRUE (copy->isValid());
        EXPECT_EQ (copy->getProjectId(), source->getProjectId());
        EXPECT_EQ (copy->getName(), "Album");

        // A file inside the project folder keeps its relative path. The one from elsewhere gets a
        // place under Recorded/, so that the unpacked project needs nothing outside its own
        // folder.
        for (auto& [original, expectedPath] : { std::pair (inside, "Audio/inside.wav"),
                                                std::pair (outside, "Recorded/outside.wav") })
        {
            auto item = copy->getProjectItemForID (original->getID());
            ASSERT_NE (item, nullptr) << expectedPath;
            EXPECT_EQ (item->getFileText(), expectedPath);
            EXPECT_EQ (readBytes (unpacked.getChildFile (expectedPath)), readBytes (original->getSourceFile()))
                << "stored as FLAC, unpacked bit for bit";
        }
    }
}

TEST_F (ExportJobTest, AStoppedExportOnTheBackgroundPoolLeavesNoArchiveAndNoCopies)
{
    auto source = createListedProject ("Big");

    // Four takes of 40 s each give the job enough work to be stopped midway.
    for (int i = 0; i < 4; ++i)
        addWave (*source, source->getProjectFolder().getChildFile ("Audio/take" + juce::String (i) + ".wav"),
                 40 * (int) clipTestRate, "Take");

    ASSERT_TRUE (source->save());

    auto archiveFile = temp.folder.getChildFile ("out/Big.qvlarch");
    auto working = temp.folder.getChildFile ("out/quorvelle_archive_temp");
    juce::StringArray toDelete, failed;

    {
        ArchiveFile archive (archiveFile);
        ExportJob job (nullptr, working, nullptr, source, &archive, 0.0, true, 1, toDelete, failed, true, true);

        auto& pool = BackgroundJobManager::getInstance()->getThreadPool();
        // The false keeps ownership with the test: the job lives on the stack, so the pool must
        // not delete it.
        pool.addJob (&job, false);

        // Past the copies, into the packing.
        ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return job.getCurrentTaskProgress() > 0.55f; }, 60000));
        // Had the job already finished, the stop would prove nothing.
        EXPECT_FALSE (job.hasCompleted());
        job.signalJobShouldExit();
        // The job, the archive and both lists are locals that the pool's thread still uses, so the
        // thread has to be done with them before the block ends.
        ASSERT_TRUE (pool.waitForJobToFinish (&job, 60000));

        EXPECT_FALSE (job.hasCompleted());
        EXPECT_TRUE (job.getErrorMessage().isEmpty()) << "a stop is no failure";
    }

    EXPECT_FALSE (archiveFile.exists()) << "not even once the archive object has gone";
    EXPECT_EQ (toDelete, juce::StringArray ({ working.getFullPathName() }));
    // Searched recursively for files only: the empty folder may stay, as it is in the list to
    // delete.
    EXPECT_TRUE (working.findChildFiles (juce::File::findFiles, true).isEmpty());
}
