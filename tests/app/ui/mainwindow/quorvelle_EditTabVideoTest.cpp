// The edit tab's video window: the "Movies" menu that sets the edit's movie and shows
// it, the window kept in line with the edit's video settings, the transport's positions,
// starts and stops passed on to it, hiding with the tab, and the bubble for a movie that
// cannot be played while the edit plays on.

#include "../../quorvelle_EditTabTestSupport.h"
#include "../../quorvelle_XTestSupport.h"
#include "../quorvelle_MovieFixtures.h"

#include <misc/LanguageManager.h>
#include <ui/transport/VideoWindow.h>
#include <ui/mainwindow/VideoOffsetDialog.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/transport/CommandListComponent.h>
#include <quorvelle_engine/model/edit/quorvelle_EditProjectServices.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    void pumpVideoMessages (int ms = 60)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    enum { showItem = 1, setFileItem = 2, offsetItem = 3 };

    /** Types the digits into the time field's field with the index, as the keyboard
        does once the field has the focus.
    */
    void typeIntoField (TimeCodeComponent& field, int index, const juce::String& digits)
    {
        field.buildPartsIfNeeded();
        auto* part = field.getPartWithIndex (index);
        ASSERT_NE (part, nullptr);
        part->focusGained (juce::Component::focusChangedDirectly);

        for (auto c : digits)
            part->keyPressed (juce::KeyPress (c, 0, c));

        part->applyTypedValue();
    }
}

class EditTabVideoTest : public DefaultSchemeAppTest
{
protected:
    void SetUp() override
    {
        DefaultSchemeAppTest::SetUp();

        if (! findFfmpeg().existsAsFile())
            GTEST_SKIP() << "ffmpeg is not installed";

        scoped = std::make_unique<UIInteraction::ScopedResponder> (recorder);
        VideoWindow::getSharedSettings() = {};
        projects.setUp (temp.folder);
        item = createEditItem (*projects.project, "video");
        ASSERT_NE (item, nullptr);

        tab = showEditInNewContent (content, item);
        ASSERT_TRUE (tab != nullptr);

        ASSERT_TRUE (temp.folder.getChildFile ("outside").createDirectory());
        movie = makeMovie (temp.folder.getChildFile ("outside").getChildFile ("coded.mp4"), frameCodedSource (8.0));
        ASSERT_TRUE (movie.existsAsFile());
    }

    void TearDown() override
    {
        content.reset();
        item = nullptr;
        projects.tearDown();
        scoped.reset();
        DefaultSchemeAppTest::TearDown();
    }

    EditViewState& view()       { return *tab->getViewState(); }

    /** Clicks the tab's "Movies" button and answers its menu with the item. */
    void chooseFromMoviesMenu (int itemId)
    {
        recorder.menuAnswers.push_back (itemId);
        auto* button = tab->getCommandList()->findButton (translateLabel ("Movies<p>"));
        ASSERT_NE (button, nullptr);
        button->triggerClick();
        ASSERT_TRUE (waitFor ([&] { pumpVideoMessages (10); return recorder.menuAnswers.empty(); }, 5000));
        pumpVideoMessages();
    }

    /** Makes the file the edit's movie and switches the video on, as the menu does. */
    void useMovie (const juce::File& f)
    {
        setEditVideoFile (*tab->getEdit(), f, {});
        view().videoActive = true;
        pumpVideoMessages();
    }

    int shownFrame()
    {
        auto& player = tab->getVideoWindow()->getMovieComponent().getPlayer();
        EXPECT_TRUE (player.waitForFrame (10000));
        return readFrameCode (player.getCurrentFrame());
    }

    MenuStateRecorder recorder;
    std::unique_ptr<UIInteraction::ScopedResponder> scoped;
    EditTabProjects projects;
    ProjectItem::Ptr item;
    std::unique_ptr<MainWindowContent> content;
    juce::Component::SafePointer<EditTab> tab;
    juce::File movie;
};

//==============================================================================
TEST_F (EditTabVideoTest, SetVideoFileCopiesTheMovieIntoTheProjectAndShowsItsWindow)
{
    view().cursorPosition = 2.0;

    recorder.fileAnswers.push_back ({ movie });
    recorder.okCancelAnswers.push_back (true);
    chooseFromMoviesMenu (setFileItem);

    ASSERT_FALSE (recorder.menusShown.empty());
    EXPECT_EQ (recorder.menusShown.front(),
               juce::StringArray ({ "Show video window", "Set video file...", "Change video start time offset..." }));
    EXPECT_EQ (recorder.enabledItems.front(), juce::StringArray ({ "Set video file...", "Change video start time offset..." }))
        << "no video yet";

    const auto moviesFolder = projects.project->getDirectoryForMedia (ProjectItem::video);
    ASSERT_EQ (recorder.fileRequests.size(), 1u);
    EXPECT_EQ (recorder.fileRequests[0].title, "Select a movie file to use..");
    EXPECT_EQ (recorder.fileRequests[0].filePatterns, "*.mov;*.mp4;*.avi;*.m4a;*.m4v");
    EXPECT_EQ (recorder.fileRequests[0].initialLocation, moviesFolder);

    ASSERT_EQ (recorder.boxes.size(), 1u);
    EXPECT_EQ (recorder.boxes[0].title, "Copy Movie");
    EXPECT_EQ (recorder.boxes[0].message, "Copy video file into project folder?");

    // The copy in the project's "Movies" folder is the edit's movie, described by where
    // it came from, and its window is up showing the picture at the cursor.
    const auto copy = moviesFolder.getChildFile ("coded.mp4");
    EXPECT_TRUE (copy.existsAsFile());
    EXPECT_EQ (getEditVideoFile (*tab->getEdit()), copy);
    auto videoItem = projects.project->getProjectItemForFile (copy);
    ASSERT_NE (videoItem, nullptr);
    EXPECT_TRUE (videoItem->getDescription().contains ("Imported from directory: " + movie.getParentDirectory().getFullPathName()));
    EXPECT_TRUE (view().videoActive.get());

    auto* w = tab->getVideoWindow();
    ASSERT_NE (w, nullptr);
    EXPECT_TRUE (w->isVisible());
    EXPECT_EQ (w->getFile(), copy);
    EXPECT_EQ (shownFrame(), 50);

    // Now the first item is there, ticked, and takes the window away.
    chooseFromMoviesMenu (showItem);
    EXPECT_EQ (recorder.enabledItems[1], juce::StringArray ({ "Show video window", "Set video file...", "Change video start time offset..." }));
    EXPECT_EQ (recorder.tickedItems[1], juce::StringArray ({ "Show video window" }));
    EXPECT_FALSE (view().videoActive.get());
    EXPECT_EQ (tab->getVideoWindow(), nullptr);
}

TEST_F (EditTabVideoTest, AMovieInsideTheProjectIsUsedWhereItIsAndACancelledChooserStillShowsTheVideo)
{
    const auto inside = projects.project->getProjectFolder().getChildFile ("clip.mp4");
    ASSERT_TRUE (movie.copyFileTo (inside));

    recorder.fileAnswers.push_back ({ inside });
    chooseFromMoviesMenu (setFileItem);
    EXPECT_TRUE (recorder.boxes.empty()) << "nothing to ask";
    EXPECT_EQ (getEditVideoFile (*tab->getEdit()), inside);
    ASSERT_NE (tab->getVideoWindow(), nullptr);

    // Switched off, then the chooser cancelled: the edit's video comes back.
    view().videoActive = false;
    pumpVideoMessages();
    EXPECT_EQ (tab->getVideoWindow(), nullptr);

    chooseFromMoviesMenu (setFileItem);
    EXPECT_TRUE (view().videoActive.get());
    ASSERT_NE (tab->getVideoWindow(), nullptr);
    EXPECT_EQ (tab->getVideoWindow()->getFile(), inside);
}

TEST_F (EditTabVideoTest, TheWindowFollowsTheVideoSettingsAndComesBackWhereItWas)
{
    useMovie (movie);
    auto* w = tab->getVideoWindow();
    ASSERT_NE (w, nullptr);
    EXPECT_EQ (w->getPosition(), juce::Point<int> (100, 100));
    w->setTopLeftPosition (300, 220);

    // Muting reloads nothing (the movie stays where it was put) but sets the volume.
    w->setPosition (true, 3.0);
    VideoSettings::setMuted (view(), true);
    pumpVideoMessages();
    EXPECT_EQ (tab->getVideoWindow(), w);
    EXPECT_DOUBLE_EQ (w->getMovieComponent().getPlayer().getTime(), 3.0);
    EXPECT_EQ (w->getMovieComponent().getPlayer().getVolume(), 0.0f);

    // Off deletes the window; on again makes a new one at the stored place.
    view().videoActive = false;
    pumpVideoMessages();
    EXPECT_EQ (tab->getVideoWindow(), nullptr);

    view().videoActive = true;
    pumpVideoMessages();
    ASSERT_NE (tab->getVideoWindow(), nullptr);
    EXPECT_EQ (tab->getVideoWindow()->getPosition(), juce::Point<int> (300, 220));

    // A movie file that has gone deletes the window.
    setEditVideoFile (*tab->getEdit(), temp.folder.getChildFile ("gone.mp4"), {});
    pumpVideoMessages();
    EXPECT_EQ (tab->getVideoWindow(), nullptr);
}

TEST_F (EditTabVideoTest, TheTransportsPositionsStartsAndStopsMoveTheMovieLessTheOffset)
{
    view().state.setProperty (ModelIds::videoOffset, 10.0, nullptr);
    view().cursorPosition = 12.5;
    useMovie (movie);
    ASSERT_NE (tab->getVideoWindow(), nullptr);
    auto& player = tab->getVideoWindow()->getMovieComponent().getPlayer();

    // Loaded with the cursor at 12.5 s: the movie is at 2.5 s.
    EXPECT_DOUBLE_EQ (player.getTime(), 2.5);
    EXPECT_EQ (shownFrame(), 62);

    // Positions set on the transport while stopped, as a click in the time bar does.
    const struct { double editTime, movieTime; int frame; } cases[] =
    {
        { 4.0, 0.0, 0 }, { 12.5, 2.5, 62 }, { 10.0, 0.0, 0 }, { 15.0, 5.0, 125 }, { 11.23, 1.23, 30 },
    };

    for (const auto& c : cases)
    {
        tab->getTransport()->setCurrentPosition (c.editTime, false, false);
        EXPECT_NEAR (player.getTime(), c.movieTime, 1.0e-9) << c.editTime;
        EXPECT_EQ (shownFrame(), c.frame) << c.editTime;
    }

    // Starts and stops reach the movie as the transport tells its listener of them.
    auto* listener = tab->getTransport()->listener;
    ASSERT_NE (listener, nullptr);
    listener->playPositionMoved (true, 11.0);
    listener->playbackStarted();
    EXPECT_TRUE (player.isPlaying());
    EXPECT_NEAR (player.getTime(), 1.0, 0.5);

    // Stopped, the movie comes to rest at the cursor's picture, whatever its own clock
    // had got to.
    view().cursorPosition = 13.0;
    listener->playbackStopped();
    EXPECT_FALSE (player.isPlaying());
    EXPECT_DOUBLE_EQ (player.getTime(), 3.0);
    EXPECT_EQ (shownFrame(), 75);
}

TEST_F (EditTabVideoTest, TheOffsetDialogStoresATypedOffsetWithUndoAndTheMovieFollows)
{
    auto& edit = *tab->getEdit();
    edit.state.setProperty (ModelIds::timecodeFormat, "millisecs", nullptr);
    view().state.setProperty (ModelIds::videoOffset, 10.0, nullptr);
    view().cursorPosition = 13.0;
    useMovie (movie);
    ASSERT_NE (tab->getVideoWindow(), nullptr);
    auto& player = tab->getVideoWindow()->getMovieComponent().getPlayer();
    EXPECT_DOUBLE_EQ (player.getTime(), 3.0);
    edit.getUndoManager().clearUndoHistory();

    // Each answer checks the box it is shown, types seconds and milliseconds, and gives
    // the button's result.
    const auto answerWith = [this] (int result)
    {
        recorder.dialogAnswers.push_back ([result] (juce::Component& c)
        {
            auto* box = dynamic_cast<VideoOffsetDialog*> (&c);
            EXPECT_NE (box, nullptr);

            if (box == nullptr)
                return 0;

            EXPECT_EQ (box->title, "Change video timecode offset");
            EXPECT_EQ (box->message, "Please set the new time at which the video playback should begin:");
            auto& field = box->getTimeField();
            EXPECT_EQ (field.getFormatType(), 0) << "seconds and milliseconds";
            EXPECT_EQ (field.getWidth(), 300);
            EXPECT_EQ (field.getHeight(), 25);
            EXPECT_DOUBLE_EQ (field.getTime(), 10.0) << "the current offset";
            typeIntoField (field, 1, "12");
            typeIntoField (field, 0, "250");
            return result;
        });
    };

    // Cancelled: nothing changes and there is nothing to undo.
    answerWith (0);
    chooseFromMoviesMenu (offsetItem);
    EXPECT_EQ (recorder.enabledItems.back().contains ("Change video start time offset..."), true);
    EXPECT_TRUE (recorder.dialogAnswers.empty());
    EXPECT_DOUBLE_EQ (VideoSettings::getOffset (view()), 10.0);
    EXPECT_FALSE (edit.getUndoManager().canUndo());

    // OK: the offset is 12.25 s and the stopped movie shows the cursor's new movie time.
    answerWith (1);
    chooseFromMoviesMenu (offsetItem);
    EXPECT_TRUE (recorder.dialogAnswers.empty());
    EXPECT_DOUBLE_EQ (VideoSettings::getOffset (view()), 12.25);
    EXPECT_NEAR (player.getTime(), 0.75, 1.0e-9);
    EXPECT_EQ (shownFrame(), 18);
    EXPECT_EQ (tab->getVideoWindow()->getMovieComponent().getPlayer().getTime(), player.getTime())
        << "the same window, not a reloaded one";

    // Undo restores the offset and the movie's place.
    ASSERT_TRUE (edit.getUndoManager().canUndo());
    edit.getUndoManager().undo();
    pumpVideoMessages();
    EXPECT_DOUBLE_EQ (VideoSettings::getOffset (view()), 10.0);
    EXPECT_DOUBLE_EQ (player.getTime(), 3.0);
    EXPECT_EQ (shownFrame(), 75);

    // OK on the unchanged time stores nothing.
    edit.getUndoManager().clearUndoHistory();
    recorder.dialogAnswers.push_back ([] (juce::Component&) { return 1; });
    chooseFromMoviesMenu (offsetItem);
    EXPECT_DOUBLE_EQ (VideoSettings::getOffset (view()), 10.0);
    EXPECT_FALSE (edit.getUndoManager().canUndo());
}

TEST_F (EditTabVideoTest, HidingTheTabHidesTheWindowAndShowingItLoadsTheMovieAgain)
{
    useMovie (movie);
    auto* w = tab->getVideoWindow();
    ASSERT_NE (w, nullptr);

    tab->setVisible (false);
    EXPECT_EQ (tab->getVideoWindow(), w);
    EXPECT_FALSE (w->isVisible());

    tab->setVisible (true);
    pumpVideoMessages();
    EXPECT_EQ (tab->getVideoWindow(), w);
    EXPECT_TRUE (w->isVisible());
    EXPECT_TRUE (w->isMovieLoaded());

    // "Hide window" in the window's own menu switches the video off.
    recorder.menuAnswers.push_back (VideoWindow::hideItem);
    w->showWindowMenu();
    EXPECT_FALSE (view().videoActive.get());
    pumpVideoMessages();
    EXPECT_EQ (tab->getVideoWindow(), nullptr);
}

TEST_F (EditTabVideoTest, AMovieThatCannotBePlayedGivesABubbleAndTheEditGoesOn)
{
    const auto mjpeg = makeMovie (temp.folder.getChildFile ("good.avi"), frameCodedSource (2.0), { "-c:v", "mjpeg" });
    ASSERT_TRUE (mjpeg.existsAsFile());

    struct Case { const char* name; std::function<bool (const juce::File&)> make; };
    const Case cases[] =
    {
        { "noise.mp4",   [] (const juce::File& f) { return f.replaceWithText (juce::String::repeatedString ("damaged ", 4000)); } },
        { "unknown.avi", [&] (const juce::File& f) { return replaceBytes (mjpeg, f, "MJPG", "QVZZ") == f; } },
        { "wiped.avi",   [&] (const juce::File& f) { return wipePictures (mjpeg, f) == f; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = temp.folder.getChildFile (c.name);
        ASSERT_TRUE (c.make (file));
        recorder.bubbles.clear();

        useMovie (file);

        // A bubble names the file and says why; the window is the black "No movie open" one.
        EXPECT_TRUE (waitFor ([&]
        {
            pumpVideoMessages (10);

            for (auto& b : recorder.bubbles)
                if (b.text.contains (c.name) && b.text.contains ("can't be played"))
                    return true;

            return false;
        }, 10000));

        auto* w = tab->getVideoWindow();
        ASSERT_NE (w, nullptr);
        EXPECT_TRUE (waitFor ([&] { pumpVideoMessages (10); return ! w->isMovieLoaded(); }, 10000));
        EXPECT_EQ (juce::Point<int> (w->getWidth(), w->getHeight()), juce::Point<int> (400, 300));

        // The edit's transport goes on moving and telling the window.
        tab->getTransport()->setCurrentPosition (3.0, false, false);
        EXPECT_DOUBLE_EQ (view().cursorPosition.get(), 3.0);
        tab->getTransport()->listener->playbackStarted();
        tab->getTransport()->listener->playPositionMoved (false, 3.04);
        tab->getTransport()->listener->playbackStopped();

        view().videoActive = false;
        pumpVideoMessages();
    }

    // A good movie after them plays.
    useMovie (movie);
    ASSERT_NE (tab->getVideoWindow(), nullptr);
    EXPECT_TRUE (tab->getVideoWindow()->isMovieLoaded());
}
