// Two WAV files, one with a broadcast-wave time stamp, dragged from outside (over XDND, as
// a file manager drops them) onto a lane of an edit tab in a real main window on this
// process's X display: the "Add multiple files" box with its "Snap to BWAV" tick box
// comes up, and real clicks on it lay the files out as answered; undo takes the whole
// drop back. In the Default and the Light scheme, with screenshots.

#include "../../quorvelle_InProcessAppSupport.h"
#include "../../quorvelle_XdndSource.h"
#include "../../misc/quorvelle_SnapBoxClicks.h"
#include <quorvelle_DroppedFiles.h>

#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/edit/TrackItemHolder.h>

#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>

#include <atomic>
#include <thread>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    TrackComponentHolder* findTrackList (juce::Component& c)
    {
        if (auto* list = dynamic_cast<TrackComponentHolder*> (&c))
            return list;

        for (auto* child : c.getChildren())
            if (auto* list = findTrackList (*child))
                return list;

        return nullptr;
    }

    class StampedFileDropScreenTest  : public AppTest
    {
    protected:
        void SetUp() override
        {
            AppTest::SetUp();

            if (! findProgram ("Xvfb").existsAsFile() || ! findProgram ("xdotool").existsAsFile())
                GTEST_SKIP() << "Xvfb or xdotool is not installed";

            inProcess.setUp (temp.folder);

            if (HasFatalFailure())
                return;

            x = std::make_unique<XClient> (getDisplayForThisProcess());
            ASSERT_TRUE (x->isConnected());
        }

        void TearDown() override
        {
            x.reset();
            inProcess.tearDown();
            AppTest::TearDown();
        }

        /** Every clip of the edit as (audio track index, start). */
        static juce::StringArray clipPlaces (Edit& edit)
        {
            juce::StringArray places;
            const auto tracks = edit.getTracksOfType<AudioTrack>();

            for (int t = 0; t < tracks.size(); ++t)
                for (auto* c : tracks[t]->getClips())
                    places.add (juce::String (t) + "@" + juce::String (c->getStartTime(), 3));

            places.sort (false);
            return places;
        }

        InProcessApp inProcess;
        std::unique_ptr<XClient> x;
    };
}

TEST_F (StampedFileDropScreenTest, TheSnapBoxOfADroppedPairLaysItOutAsClickedAndUndoTakesItBack)
{
    auto& project = *inProcess.projects.project;
    const juce::Array<juce::File> files { project.getProjectItemForID (quorvelle_test::addDroppedWave (project, "plain"))->getSourceFile(),
                                          project.getProjectItemForID (quorvelle_test::addDroppedWave (project, "stamped", 44100 * 7))->getSourceFile() };

    struct Case { bool light; bool tick; const char* button; };
    const Case cases[] = { { false, true, "Separate tracks" }, { true, true, "Separate tracks" }, { true, false, "One track" } };

    for (auto& c : cases)
    {
        const juce::String name = juce::String (c.light ? "Light" : "Default") + " " + (c.tick ? "snap " : "") + c.button;
        SCOPED_TRACE (name);
        LookAndFeelInstances::getInstance()->setLightColourScheme (c.light);

        auto item = createEditItem (project, "drops " + name);
        juce::Component::SafePointer<EditTab> tab (inProcess.openEditInNewWindow (item));
        ASSERT_NE (tab, nullptr);
        auto& edit = *tab->getEdit();
        edit.ensureNumberOfAudioTracks (2);
        tab->getViewState()->snapToTimecode = false;
        edit.getUndoManager().beginNewTransaction();

        auto* window = tab->getTopLevelComponent();
        window->toFront (true);
        auto* track = edit.getTracksOfType<AudioTrack>().getFirst();
        ASSERT_NE (track, nullptr);

        TrackItemHolder* lane = nullptr;
        ASSERT_TRUE (quorvelle_test::pumpUntil ([&]
        {
            auto* list = findTrackList (*window);
            auto* row = list != nullptr ? list->getRowFor (track) : nullptr;
            lane = row != nullptr ? &row->getTrackItemHolder() : nullptr;
            return window->isShowing() && lane != nullptr && lane->isShowing() && lane->getWidth() > 300;
        }, 10000)) << "the first track's lane did not show";

        const juce::Point<int> inLane (200, lane->getHeight() / 2);
        const double dropTime = lane->xToTime ((double) inLane.x);
        const auto dropAt = lane->localPointToGlobal (inLane);
        const auto windowId = (unsigned long) (juce::pointer_sized_uint) lane->getPeer()->getNativeHandle();

        responder.dialogAnswers.push_back (clickSnapBoxAnswer (*x, "dropped pair " + name, c.tick, c.button));

        // The drag source waits for the window's answers, which this thread gives.
        std::atomic<bool> dropDone { false };
        ::testing::AssertionResult dropped = ::testing::AssertionFailure();
        std::thread source ([&] { dropped = dropFilesOnWindow (getDisplayForThisProcess(), windowId, dropAt, files); dropDone = true; });
        const bool finished = quorvelle_test::pumpUntil ([&] { return dropDone.load(); }, 20000);
        source.join();
        ASSERT_TRUE (finished);
        ASSERT_TRUE (dropped);

        const auto at = [] (int t, double time) { return juce::String (t) + "@" + juce::String (time, 3); };
        juce::StringArray expected;

        if (juce::String (c.button) == "One track")
            expected = { at (0, dropTime), at (0, dropTime + 1.0) };
        else
            expected = { at (0, dropTime), at (1, c.tick ? 7.0 : dropTime) };

        expected.sort (false);
        EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return clipPlaces (edit) == expected; }, 10000))
            << clipPlaces (edit).joinIntoString (", ") << " instead of " << expected.joinIntoString (", ");
        EXPECT_TRUE (responder.dialogAnswers.empty()) << "the drop asked no question";

        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        saveScreenshot (x->grabScreen (window->getScreenBounds()), "dropped pair " + name + " placed");

        edit.getUndoManager().beginNewTransaction();
        edit.getUndoManager().undo();
        EXPECT_TRUE (clipPlaces (edit).isEmpty()) << clipPlaces (edit).joinIntoString (", ");

        inProcess.app->getWindowManager().closeAllWindows (false);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
}
