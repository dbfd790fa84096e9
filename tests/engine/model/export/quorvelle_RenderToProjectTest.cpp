// Tests of renders that become items of the edit's project, one per file written.
#include "quorvelle_ProjectTestHelpers.h"
#include "quorvelle_AudioClipTestHelpers.h"
#include <quorvelle_engine/model/export/quorvelle_EditRenderJob.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>

using namespace quorvelle_engine;

namespace
{
    // Keeps the edit as a member so that TearDown decides when it is destroyed, even if an ASSERT
    // returns early from the test body.
    class RenderToProjectTest  : public quorvelle_test::ProjectTest
    {
    protected:
        void TearDown() override
        {
            // A job started by the test may still be running when an ASSERT bails out, so jobs are
            // pumped down to zero before the edit they render is destroyed.
            quorvelle_test::pumpUntil ([] { return RenderManager::getInstance()->getNumRunningJobs() == 0; });
            edit.reset();
            ProjectTest::TearDown();
        }

        std::unique_ptr<Edit> edit;
    };
}

TEST_F (RenderToProjectTest, EachFileOfASeparateTracksRenderBecomesAnItem)
{
    auto project = createListedProject ("Song");
    auto src = quorvelle_test::writeGeneratedFile (project->getProjectFolder().getChildFile ("src.wav"), 2,
                                                   (int) quorvelle_test::clipTestRate);
    auto srcItem = project->createNewItem (src, "wave", "Source", {}, ProjectItem::recorded, true);
    ASSERT_NE (srcItem, nullptr);

    edit = Edit::createNewEdit (ProjectItemID (project->getProjectId(), 1001));
    auto tracks = edit->getTracksOfType<AudioTrack>();
    ASSERT_GE (tracks.size(), 2);

    // Bits in tracksToRender are positions in this list of all tracks, not in the audio-only
    // `tracks`, so each index is looked up with indexOf below.
    juce::Array<Track*> allTracks;
    edit->findAllTracks (allTracks, true);

    Renderer::Parameters p (*edit);
    p.audioFormat = AudioFileFormatManager::getInstance()->formatWav.get();
    p.sampleRate = quorvelle_test::clipTestRate;
    p.time = { 0.0, 0.5 };
    p.separateTracks = true;
    p.addToProjectType = ProjectItem::rendered;

    // Clip 0 covers 0.0 to 0.25 and clip 1 covers 0.1 to 0.35, so both lie inside the 0.0 to 0.5
    // render range. The names "Part 1" and "Part 2" reappear in the expected file names.
    for (int i = 0; i < 2; ++i)
    {
        juce::ValueTree v (ModelIds::CLIP);
        v.setProperty (ModelIds::type, "wave", nullptr);
        v.setProperty (ModelIds::start, 0.1 * i, nullptr);
        v.setProperty (ModelIds::length, 0.25, nullptr);
        v.setProperty (ModelIds::source, srcItem->getID().toString(), nullptr);
        tracks[i]->state.appendChild (v, nullptr);
        tracks[i]->setName ("Part " + juce::String (i + 1));
        p.tracksToRender.setBit (allTracks.indexOf (tracks[i]));
    }

    enum Way { modal, job };

    for (auto way : { modal, job })
    {
        SCOPED_TRACE (way == modal ? "rendered under the progress display" : "rendered as a job");
        // Each way gets its own folder, so the second pass can't match files or items left by the
        // first.
        p.destFile = project->getProjectFolder().getChildFile (way == modal ? "Modal/mix.wav" : "Job/mix.wav");
        juce::ReferenceCountedArray<ProjectItem> items;

        if (way == modal)
        {
            juce::String error;
            auto first = Renderer::render ("Render", p, &error);
            ASSERT_NE (first, nullptr) << error;

            // render returns a single item, so both are looked up by file. A failed lookup still
            // adds a null entry, which the loop below catches rather than the size check.
            for (auto& name : { "mix - Part 1.wav", "mix - Part 2.wav" })
                items.add (project->getProjectItemForFile (p.destFile.getSiblingFile (name)));

            EXPECT_EQ (first, items[0]) << "the first file's item is the result";
        }
        else
        {
            auto renderJob = EditRenderJob::findOrStartRenderJob (p);
            ASSERT_NE (renderJob, nullptr);
            // The job finishes asynchronously, so its result and items are read only after this
            // wait succeeds.
            ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return renderJob->isFinished(); }, 20000));
            ASSERT_TRUE (renderJob->hasCompletedOk()) << renderJob->getErrorMessage();
            items = renderJob->getItemsCreated();
        }

        ASSERT_EQ (items.size(), 2);

        for (int i = 0; i < 2; ++i)
        {
            ASSERT_NE (items[i], nullptr) << i;
            EXPECT_EQ (items[i]->getSourceFile(), p.destFile.getSiblingFile ("mix - Part " + juce::String (i + 1) + ".wav"));
            EXPECT_EQ (items[i]->getCategory(), (int) ProjectItem::rendered);
            EXPECT_TRUE (items[i]->isWave());
            EXPECT_EQ (project->getProjectItemForID (items[i]->getID()), items[i]);
        }

        // With separate tracks, destFile only supplies the folder and the "mix" stem: "mix - Part
        // 1.wav" is written, "mix.wav" is not.
        EXPECT_FALSE (p.destFile.exists());
    }
}
