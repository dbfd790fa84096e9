// Closing an edit tab renders the edit's preview file in the background when it is
// missing or stale: the rendered Ogg file read back (also by ffprobe), the setting that
// turns it off, an up-to-date preview left alone, a failed render and a cancelled one
// leaving no file of their own, a second close joining the render still running, and a
// quit that stops a running render quietly but installs one that has just finished.

#include "../../quorvelle_EditTabTestSupport.h"
#include "../edit/trackitems/quorvelle_AudioStripTestSupport.h"
#include "../render/quorvelle_RenderReadBack.h"

#include <import/DroppedFileImport.h>
#include <import/Import.h>
#include <ui/mainwindow/EditPreviewRenderJob.h>
#include <ui/mainwindow/EditTab.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/export/quorvelle_RenderManager.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <thread>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace preview_render_test
{
    template <typename Condition>
    bool waitForCondition (Condition&& condition, int timeoutMs = 60000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        return condition();
    }

    /** Waits for what other threads bring about without running the message loop, as
        after the application's last message, when it quits.
    */
    template <typename Condition>
    bool waitWithoutMessages (Condition&& condition, int timeoutMs = 60000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition() && juce::Time::getMillisecondCounter() < end)
            std::this_thread::yield();

        return condition();
    }

    constexpr double previewToneSeconds = 2.0;
    constexpr float previewTonePeak = 0.25f;

    /** Counts the change notices of a project. */
    struct ChangeCounter  : public SelectableListener
    {
        void selectableObjectChanged (Selectable*) override                { ++numChanges; }
        void selectableObjectDeleted (Selectable*) override       {}
        int numChanges = 0;
    };
}

using namespace preview_render_test;

class EditPreviewRenderJobTest : public DefaultSchemeAppTest
{
protected:
    void SetUp() override
    {
        DefaultSchemeAppTest::SetUp();
        projects.setUp (temp.folder.getChildFile ("projects"));
        content = std::make_unique<MainWindowContent>();
        content->setSize (1000, 640);
    }

    void TearDown() override
    {
        content.reset();
        waitForCondition ([] { return previewJobs().isEmpty() && RenderManager::getInstance()->getNumRunningJobs() == 0; });
        item = nullptr;
        projects.tearDown();
        DefaultSchemeAppTest::TearDown();
    }

    /** The listed preview jobs. */
    static juce::Array<ThreadPoolJobWithProgress*> previewJobs()
    {
        juce::Array<ThreadPoolJobWithProgress*> found;
        auto* jobs = BackgroundJobManager::getInstance();
        const juce::ScopedLock sl (jobs->getLock());

        for (auto* r : jobs->getJobRecords())
            if (dynamic_cast<EditPreviewRenderJob*> (r->job) != nullptr)
                found.add (r->job);

        return found;
    }

    static bool waitUntilNoPreviewJob()   { return waitForCondition ([] { return previewJobs().isEmpty(); }); }

    /** Opens the item's tab and waits until its edit is loaded and settled. */
    void openTab()
    {
        if (item == nullptr)
            item = createEditItem (*projects.project, "preview");

        ASSERT_NE (item, nullptr);
        tab = content->showEdit (item);
        ASSERT_TRUE (waitUntilLoaded (tab));
        ASSERT_TRUE (waitUntilSettled (tab));
    }

    /** Places one clip of a mono sine of the length at 0 s (an unsaved change). */
    void addTone (double seconds = previewToneSeconds)
    {
        auto file = writeSine (temp.folder.getChildFile ("tone.wav"), { previewTonePeak }, seconds);
        tab->getViewState()->cursorPosition = 0.0;
        UserSettings::getInstance().setString (Import::importModeSetting, "2");   // the tone stays where it is
        const auto clips = DroppedFileImport::importDroppedFiles (*tab->getViewState(), { file.getFullPathName() }, true, 1, false);
        ASSERT_EQ (clips.size(), 1);
        ASSERT_TRUE (waitForCondition ([this] { return tab->getEdit()->getUndoManager().canUndo(); }));
    }

    void closeTab()
    {
        ASSERT_TRUE (content->removeEditTab (content->getTabs().indexOf (tab.getComponent()), false, false));
        ASSERT_EQ (tab.getComponent(), nullptr) << "closing does not wait for the preview";
    }

    juce::File previewFile() const          { return item->getPreviewFile(); }

    /** Every file of the previews folder that belongs to the item, by name. */
    juce::StringArray filesOfThePreview() const
    {
        juce::StringArray names;

        for (auto& f : previewFile().getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false))
            if (f.getFileName().contains (item->getID().toFileNameForm()))
                names.add (f.getFileName());

        names.sort (false);
        return names;
    }

    /** Waits until the preview job's render has written part of its file. */
    static bool waitUntilTheRenderIsUnderWay()
    {
        return waitForCondition ([]
        {
            const juce::ScopedLock sl (BackgroundJobManager::getInstance()->getLock());
            const auto jobs = previewJobs();
            return jobs.size() == 1 && jobs[0]->getCurrentTaskProgress() > 0.0f;
        });
    }

    juce::StringArray errorLines() const
    {
        juce::StringArray errors;

        for (auto& line : log->getLines())
            if (line.contains ("*** ERROR"))
                errors.add (line);

        return errors;
    }

    EditTabProjects projects;
    ProjectItem::Ptr item;
    std::unique_ptr<MainWindowContent> content;
    juce::Component::SafePointer<EditTab> tab;
};

//==============================================================================
TEST_F (EditPreviewRenderJobTest, ClosingAnEditWithClipsRendersItsPreviewAsOggOfTheEditsLength)
{
    openTab();
    addTone();
    ASSERT_FALSE (previewFile().exists());

    ChangeCounter changes;
    projects.project->addSelectableListener (&changes);

    closeTab();

    // The render runs in the background, listed by the item's name and cancellable.
    const auto jobs = previewJobs();
    ASSERT_EQ (jobs.size(), 1);
    EXPECT_TRUE (jobs[0]->canCancel());
    EXPECT_EQ (jobs[0]->getJobName(), "Rendering Edit preview: " + item->getName());

    ASSERT_TRUE (waitUntilNoPreviewJob());
    ASSERT_TRUE (waitForCondition ([&] { return changes.numChanges > 0; })) << "the project's views are told";
    projects.project->removeSelectableListener (&changes);

    ASSERT_TRUE (previewFile().existsAsFile());
    EXPECT_EQ (filesOfThePreview(), juce::StringArray (previewFile().getFileName())) << "no temporary file is left";

    const auto audio = readRenderedAudio (previewFile());
    EXPECT_NEAR (audio.seconds, previewToneSeconds, 0.05);
    EXPECT_EQ (audio.channels, 2);
    // The mono clip sits in the middle of the stereo mix: 3 dB down on each side.
    const auto expectedPeak = previewTonePeak * juce::Decibels::decibelsToGain (-3.0f);
    EXPECT_NEAR (audio.peaks[0], expectedPeak, 0.02f);
    EXPECT_NEAR (audio.peaks[1], expectedPeak, 0.02f);

    // Another program reads it as Vorbis of the same length.
    const auto probe = probeStream (previewFile());
    EXPECT_TRUE (probe.contains ("codec_name=vorbis")) << probe;
    EXPECT_TRUE (probe.contains ("channels=2")) << probe;
    const auto duration = probe.fromFirstOccurrenceOf ("duration=", false, false).upToFirstOccurrenceOf ("\n", false, false);
    EXPECT_NEAR (duration.getDoubleValue(), previewToneSeconds, 0.05) << probe;
}

TEST_F (EditPreviewRenderJobTest, WhetherClosingRendersFollowsTheSettingThePreviewAndTheUnsavedChanges)
{
    struct Case { bool settingOn, previewExists, changed, renders; const char* what; };
    const Case cases[] =
    {
        { true,  false, false, true,  "a never previewed edit is rendered even without changes" },
        { true,  true,  false, false, "an unchanged edit with its preview is left alone" },
        { true,  true,  true,  true,  "a changed edit renders its preview again" },
        { false, false, true,  false, "with the setting off nothing is rendered" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        item = nullptr;
        UserSettings::getInstance().setValue ("renderEditPreviews", c.settingOn);
        openTab();

        if (c.previewExists)
        {
            ASSERT_TRUE (previewFile().replaceWithText ("the older preview"));
        }

        addTone();

        if (! c.changed)
        {
            ASSERT_TRUE (tab->getEdit()->save (false, true, true, false));
        }

        closeTab();
        EXPECT_EQ (previewJobs().size(), c.renders ? 1 : 0);
        ASSERT_TRUE (waitUntilNoPreviewJob());

        if (c.renders)
            EXPECT_NEAR (readRenderedAudio (previewFile()).seconds, previewToneSeconds, 0.05) << "the edit's preview was installed";
        else if (c.previewExists)
            EXPECT_EQ (previewFile().loadFileAsString(), "the older preview");
        else
            EXPECT_FALSE (previewFile().exists());
    }

    UserSettings::getInstance().setValue ("renderEditPreviews", true);
}

TEST_F (EditPreviewRenderJobTest, AFailedRenderLeavesTheOlderPreviewAndNoFileOfItsOwn)
{
    openTab();
    addTone();
    ASSERT_TRUE (previewFile().replaceWithText ("the older preview"));

    // The render's file cannot be written: a folder stands where it goes.
    const auto blocked = EditPreviewRenderJob::getTemporaryFileFor (previewFile());
    ASSERT_TRUE (blocked.createDirectory());

    closeTab();
    ASSERT_EQ (previewJobs().size(), 1);
    ASSERT_TRUE (waitUntilNoPreviewJob());
    ASSERT_TRUE (waitForCondition ([] { return RenderManager::getInstance()->getNumRunningJobs() == 0; }));

    EXPECT_EQ (previewFile().loadFileAsString(), "the older preview");
    EXPECT_EQ (filesOfThePreview(), juce::StringArray (previewFile().getFileName()));
}

TEST_F (EditPreviewRenderJobTest, CancellingThePreviewJobStopsTheRenderAndLeavesNoFile)
{
    openTab();
    addTone (120.0);
    closeTab();

    const auto jobs = previewJobs();
    ASSERT_EQ (jobs.size(), 1);
    auto* job = dynamic_cast<EditPreviewRenderJob*> (jobs[0]);

    // Cancelled midway, as the task list does it.
    ASSERT_TRUE (waitForCondition ([&] { const juce::ScopedLock sl (BackgroundJobManager::getInstance()->getLock());
                                return previewJobs().contains (job) && job->getCurrentTaskProgress() > 0.0f; }));
    {
        const juce::ScopedLock sl (BackgroundJobManager::getInstance()->getLock());

        if (previewJobs().contains (job))
        {
            EXPECT_LT (job->getCurrentTaskProgress(), 1.0f) << "the render was still running";
            job->signalJobShouldExit();
        }
    }

    ASSERT_TRUE (waitUntilNoPreviewJob());
    ASSERT_TRUE (waitForCondition ([] { auto* rm = RenderManager::getInstance();
                               return rm->getNumRunningJobs() == 0 && rm->getNumFinishedJobs() == 0; }));
    EXPECT_TRUE (filesOfThePreview().isEmpty()) << filesOfThePreview().joinIntoString (", ");
}

TEST_F (EditPreviewRenderJobTest, ASecondCloseWhileThePreviewRendersJoinsThatRender)
{
    openTab();
    addTone();
    ASSERT_TRUE (tab->getEdit()->save (false, true, true, false));
    closeTab();
    ASSERT_EQ (previewJobs().size(), 1);
    ASSERT_EQ (RenderManager::getInstance()->getNumRunningJobs(), 1);

    // The same edit opened again and closed before the first render has even started
    // (its start waits on the message loop): unchanged, but with no preview yet.
    auto again = std::make_unique<Edit> (item->getID(), 0, nullptr, 1);
    EXPECT_TRUE (EditPreviewRenderJob::startIfNeeded (again));
    EXPECT_EQ (again, nullptr) << "the render took the edit";
    EXPECT_EQ (previewJobs().size(), 2);
    EXPECT_EQ (RenderManager::getInstance()->getNumRunningJobs(), 1) << "no second render";

    ASSERT_TRUE (waitUntilNoPreviewJob());
    const auto audio = readRenderedAudio (previewFile());
    EXPECT_NEAR (audio.seconds, previewToneSeconds, 0.05);
    EXPECT_EQ (filesOfThePreview(), juce::StringArray (previewFile().getFileName()));
}

TEST_F (EditPreviewRenderJobTest, QuittingWhileThePreviewRendersStopsTheRenderAtOnceAndQuietly)
{
    openTab();
    addTone (120.0);
    ASSERT_TRUE (previewFile().replaceWithText ("the older preview"));
    closeTab();
    ASSERT_TRUE (waitUntilTheRenderIsUnderWay());

    const auto hasPartialFile = [this]
    {
        for (auto& name : filesOfThePreview())
            if (name != previewFile().getFileName())
                return true;

        return false;
    };

    ASSERT_TRUE (hasPartialFile()) << "the render writes beside the preview";
    auto* renders = RenderManager::getInstance();
    ASSERT_EQ (renders->getNumRunningJobs(), 1);

    // What the application does when it quits, with no message handled in between.
    EditPreviewRenderJob::stopAllRenders();

    EXPECT_EQ (filesOfThePreview(), juce::StringArray (previewFile().getFileName())) << "the render's partial file is gone";
    EXPECT_EQ (previewFile().loadFileAsString(), "the older preview");
    EXPECT_EQ (renders->getNumRunningJobs() + renders->getNumFinishedJobs(), 0) << "the render, and the edit it owned, are gone";

    // Then the quit cleans the temporary folder, and the job ends on its own.
    ASSERT_TRUE (previewFile().getParentDirectory().deleteRecursively());
    ASSERT_TRUE (waitUntilNoPreviewJob());
    EXPECT_TRUE (errorLines().isEmpty()) << errorLines().joinIntoString ("\n");
}

TEST_F (EditPreviewRenderJobTest, APreviewWhoseRenderEndedJustBeforeTheQuitIsInstalledReadable)
{
    openTab();
    addTone (120.0);
    closeTab();
    ASSERT_TRUE (waitUntilTheRenderIsUnderWay());

    // The render ends on its thread; its completion waits for a message loop that does
    // not run again.
    auto* renders = RenderManager::getInstance();
    ASSERT_TRUE (waitWithoutMessages ([renders] { return renders->getNumRunningJobs() == 0; }));
    ASSERT_FALSE (previewFile().exists());

    EditPreviewRenderJob::stopAllRenders();

    ASSERT_TRUE (previewFile().existsAsFile()) << "a finished render is not thrown away";
    EXPECT_EQ (filesOfThePreview(), juce::StringArray (previewFile().getFileName()));
    const auto audio = readRenderedAudio (previewFile());
    EXPECT_NEAR (audio.seconds, 120.0, 0.05);
    EXPECT_EQ (audio.channels, 2);
    EXPECT_NEAR (audio.peaks[0], previewTonePeak * juce::Decibels::decibelsToGain (-3.0f), 0.02f);
    EXPECT_EQ (renders->getNumRunningJobs() + renders->getNumFinishedJobs(), 0);

    ASSERT_TRUE (waitUntilNoPreviewJob());
    EXPECT_TRUE (errorLines().isEmpty()) << errorLines().joinIntoString ("\n");
}
