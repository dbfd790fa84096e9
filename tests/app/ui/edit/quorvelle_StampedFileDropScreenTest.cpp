// Two WAV files, one with a broadcast-wave time stamp, dragged from outside (over XDND, as
// a file manager drops them) onto a lane of an edit tab in a real main window on this
// process's X display: the "Add multiple files" box with its "Snap to BWAV" tick box
// comes up, and real clicks on it lay the files out as answered; undo takes the whole
// drop back. Files from outside the project's folder bring the question whether to copy
// them into it, answered with real clicks: copied or referenced as clicked, and Cancel
// places nothing. In the Default and the Light scheme, with screenshots.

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
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_TestEdits.h>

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

    class StampedFileDropScreenTest  : public InProcessAppTest
    {
    protected:
        void SetUp() override
        {
            InProcessAppTest::SetUp();

            if (IsSkipped() || HasFatalFailure())
                return;

            if (! findProgram ("xdotool").existsAsFile())
                GTEST_SKIP() << "xdotool is not installed";

            x = std::make_unique<XClient> (getDisplayForThisProcess());
            ASSERT_TRUE (x->isConnected());
        }

        void TearDown() override
        {
            x.reset();
            InProcessAppTest::TearDown();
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

        /** Opens an edit of the project in a new window and waits for its first track's
            lane; null (with a failure) when it did not show.
        */
        TrackItemHolder* openLane (const juce::String& name, juce::Component::SafePointer<EditTab>& tab)
        {
            auto& project = *inProcess.projects.project;
            tab = inProcess.openEditInNewWindow (createEditItem (project, name));

            if (tab == nullptr)
                return nullptr;

            auto& edit = *tab->getEdit();
            edit.ensureNumberOfAudioTracks (2);
            tab->getViewState()->snapToTimecode = false;
            edit.getUndoManager().beginNewTransaction();

            auto* window = tab->getTopLevelComponent();
            window->toFront (true);
            auto* track = edit.getTracksOfType<AudioTrack>().getFirst();
            TrackItemHolder* lane = nullptr;

            EXPECT_TRUE (quorvelle_test::pumpUntil ([&]
            {
                auto* list = findTrackList (*window);
                auto* row = list != nullptr && track != nullptr ? list->getRowFor (track) : nullptr;
                lane = row != nullptr ? &row->getTrackItemHolder() : nullptr;
                return window->isShowing() && lane != nullptr && lane->isShowing() && lane->getWidth() > 300;
            }, 10000)) << "the first track's lane did not show";

            return lane;
        }

        /** Drops the files over XDND at the point of the lane, as a file manager does. */
        ::testing::AssertionResult dropOn (TrackItemHolder& lane, juce::Point<int> inLane, const juce::Array<juce::File>& files)
        {
            const auto dropAt = lane.localPointToGlobal (inLane);
            const auto windowId = (unsigned long) (juce::pointer_sized_uint) lane.getPeer()->getNativeHandle();

            // The drag source waits for the window's answers, which this thread gives.
            std::atomic<bool> dropDone { false };
            ::testing::AssertionResult dropped = ::testing::AssertionFailure();
            std::thread source ([&] { dropped = dropFilesOnWindow (getDisplayForThisProcess(), windowId, dropAt, files); dropDone = true; });
            const bool finished = quorvelle_test::pumpUntil ([&] { return dropDone.load(); }, 20000);
            source.join();

            if (! finished)
                return ::testing::AssertionFailure() << "the drop did not finish";

            return dropped;
        }

        std::unique_ptr<XClient> x;
    };

    /** A dialog answer for the question whether to copy a file into the project: checks
        that it is an "Import" question box with the question icon that names the file,
        offers both unticked boxes and the three buttons, and that its text and the boxes'
        texts are drawn in its own text colour, then clicks "Apply to All" (when asked) and
        the button.
    */
    std::function<int (juce::Component&)> clickCopyQuestionAnswer (XClient& x, const juce::String& screenshotName,
                                                                   const juce::String& fileName, bool applyToAll,
                                                                   const juce::String& buttonText)
    {
        return [&x, screenshotName, fileName, applyToAll, buttonText] (juce::Component& dialog)
        {
            auto* box = dynamic_cast<juce::AlertWindow*> (&dialog);
            auto* apply = findButtonWithText<juce::ToggleButton> (dialog, "Apply to All");
            auto* remember = findButtonWithText<juce::ToggleButton> (dialog, "Remember my Choice");
            auto* button = findButtonWithText<juce::TextButton> (dialog, buttonText);

            for (auto* text : { "Make Copy", "Don't Copy", "Cancel" })
                EXPECT_NE (findButtonWithText<juce::TextButton> (dialog, text), nullptr) << text;

            if (box == nullptr || apply == nullptr || remember == nullptr || button == nullptr)
            {
                ADD_FAILURE() << "the copy question is no question box, or lacks a box or a button";
                return -1;
            }

            EXPECT_EQ (box->getName(), "Import");
            EXPECT_EQ (box->getAlertType(), juce::MessageBoxIconType::QuestionIcon);
            EXPECT_TRUE (box->getDescription().endsWith ("Do you want to copy " + fileName + " into the project folder?"))
                << box->getDescription();
            EXPECT_TRUE (apply->isVisible());
            EXPECT_FALSE (apply->getToggleState());
            EXPECT_FALSE (remember->getToggleState());
            EXPECT_EQ (apply->getWidth(), 200);
            EXPECT_EQ (remember->getHeight(), 20);

            // The question reads in either scheme: its text (right of the icon, above the
            // boxes) and the boxes' texts are drawn in its text colour (the icon lies
            // behind the boxes' left part, so pixels of that colour are counted rather
            // than pixels unlike the background).
            const auto textColour = box->findColour (juce::AlertWindow::textColourId);
            const auto textArea = juce::Rectangle<int> (130, 10, 220, juce::jmax (10, apply->getY() - 14));
            const auto tickText = remember->getBounds().withTrimmedLeft (remember->getHeight() + 2);
            const auto inTextColour = [&] (const juce::Image& shot, juce::Rectangle<int> r)
            {
                return r.getWidth() * r.getHeight() - countPixelsUnlike (shot, r, textColour, 110);
            };

            return showAndClick (x, dialog, screenshotName, applyToAll ? apply : nullptr, *button, [&] (const juce::Image& shot)
            {
                return inTextColour (shot, textArea) > 60 && inTextColour (shot, tickText) > 40;
            });
        };
    }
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

        juce::Component::SafePointer<EditTab> tab;
        auto* lane = openLane ("drops " + name, tab);
        ASSERT_NE (lane, nullptr);
        auto& edit = *tab->getEdit();
        auto* window = tab->getTopLevelComponent();

        const juce::Point<int> inLane (200, lane->getHeight() / 2);
        const double dropTime = lane->xToTime ((double) inLane.x);

        responder.dialogAnswers.push_back (clickSnapBoxAnswer (*x, "dropped pair " + name, c.tick, c.button));
        ASSERT_TRUE (dropOn (*lane, inLane, files));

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

TEST_F (StampedFileDropScreenTest, FilesFromOutsideTheProjectAreCopiedInOrReferencedAsClickedInTheCopyQuestion)
{
    auto& project = *inProcess.projects.project;
    const auto outside = temp.folder.getChildFile ("Outside");
    outside.createDirectory();
    const juce::Array<juce::File> files { outside.getChildFile ("Kick.wav"), outside.getChildFile ("Snare.wav") };

    for (int i = 0; i < files.size(); ++i)
        ASSERT_TRUE (quorvelle_test::getGeneratedWaveFile (i + 1, { 44100.0, 16, 1.0 }).copyFileTo (files[i]));

    const auto imported = project.getDirectoryForMedia (ProjectItem::imported);

    struct Case { bool light; bool applyToAll; const char* button; int questions; bool placed; bool copied; };
    const Case cases[] =
    {
        { false, true,  "Make Copy",  1, true,  true },
        { true,  true,  "Make Copy",  1, true,  true },
        { true,  false, "Don't Copy", 2, true,  false },
        { false, false, "Cancel",     1, false, false },
    };

    for (auto& c : cases)
    {
        const juce::String name = juce::String (c.light ? "Light" : "Default") + " copy question " + (c.applyToAll ? "all " : "") + c.button;
        SCOPED_TRACE (name);
        LookAndFeelInstances::getInstance()->setLightColourScheme (c.light);
        imported.deleteRecursively();
        UserSettings::getInstance().setString ("ProjectImportMode", "0");

        juce::Component::SafePointer<EditTab> tab;
        auto* lane = openLane ("outside " + name, tab);
        ASSERT_NE (lane, nullptr);
        auto& edit = *tab->getEdit();
        const juce::Point<int> inLane (200, lane->getHeight() / 2);

        responder.dialogAnswers.clear();
        responder.okCancelAnswers = { true };   // "One track" for the two files

        for (int q = 0; q < c.questions; ++q)
            responder.dialogAnswers.push_back (clickCopyQuestionAnswer (*x, name + " " + juce::String (q + 1), files[q].getFileNameWithoutExtension(),
                                                                        c.applyToAll, c.button));

        ASSERT_TRUE (dropOn (*lane, inLane, files));
        auto* track = edit.getTracksOfType<AudioTrack>().getFirst();

        if (c.placed)
        {
            ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return track->getClips().size() == 2; }, 10000))
                << track->getClips().size() << " clips placed";

            for (auto* clip : track->getClips())
            {
                auto item = project.getProjectItemForID (clip->sourceId.get());
                ASSERT_NE (item, nullptr);
                const auto source = item->getSourceFile();
                EXPECT_EQ (source.getParentDirectory(), c.copied ? imported : outside) << source.getFullPathName();
            }
        }
        else
        {
            // (The lane takes a drop a moment after it arrives.)
            EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return responder.dialogAnswers.empty(); }, 10000));
            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
            EXPECT_EQ (track->getClips().size(), 0);
            EXPECT_TRUE (imported.findChildFiles (juce::File::findFiles, false).isEmpty());
        }

        EXPECT_TRUE (responder.dialogAnswers.empty()) << "fewer questions than expected";

        for (auto& f : files)
            EXPECT_TRUE (f.existsAsFile());

        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        saveScreenshot (x->grabScreen (tab->getTopLevelComponent()->getScreenBounds()), name + " placed");

        inProcess.app->getWindowManager().closeAllWindows (false);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
}
