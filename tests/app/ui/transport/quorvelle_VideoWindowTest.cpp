// The video window on real movies: where it opens and how big, the sizes of its menu,
// the movie following the edit's cursor less the video offset, the drift correction
// while playing, the end of the file, the black "No movie open" window, its mute item
// and the settings it keeps between windows.

#include "../../quorvelle_XTestSupport.h"
#include "../quorvelle_MovieFixtures.h"

#include <ui/transport/VideoWindow.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    using MenuRecorder = MenuStateRecorder;

    class VideoWindowTest  : public AppTest
    {
    protected:
        void SetUp() override
        {
            AppTest::SetUp();

            if (! findFfmpeg().existsAsFile())
                GTEST_SKIP() << "ffmpeg is not installed";

            VideoWindow::getSharedSettings() = {};
            edit = Edit::createNewEdit();
            ASSERT_NE (edit, nullptr);
            movie = makeMovie (temp.folder.getChildFile ("coded.mp4"), frameCodedSource (8.0));
            ASSERT_TRUE (movie.existsAsFile());
        }

        void TearDown() override
        {
            edit.reset();
            AppTest::TearDown();
        }

        EditViewState& view()           { return edit->getViewState(); }

        /** The frame number the window's movie shows once its picture is decoded. */
        static int shownFrame (VideoWindow& w)
        {
            auto& player = w.getMovieComponent().getPlayer();
            EXPECT_TRUE (player.waitForFrame (10000));
            return readFrameCode (player.getCurrentFrame());
        }

        /** Loads the movie into the window, on a clock the test moves, and plays it from a
            jump to 1 s.
        */
        void playFromAJump (VideoWindow& w, std::atomic<double>& now)
        {
            w.getMovieComponent().getPlayer().clock = [&now] { return now.load(); };
            w.setFile (movie, &view());
            w.setPosition (true, 1.0);
            w.play();
        }

        std::unique_ptr<Edit> edit;
        juce::File movie;
    };
}

//==============================================================================
TEST_F (VideoWindowTest, AFirstWindowOpensAt100By100AtNaturalSizeAndTheNextWhereTheLastWas)
{
    {
        VideoWindow w;
        w.setFile (movie, &view());
        EXPECT_TRUE (w.isMovieLoaded());
        EXPECT_EQ (w.getBounds(), juce::Rectangle<int> (100, 100, movieWidth, movieHeight));
        EXPECT_EQ (w.getName(), "coded.mp4");
        EXPECT_NEAR (w.getMovieLength(), 8.0, 0.05);
        EXPECT_EQ (w.getMovieComponent().getBounds(), w.getLocalBounds());

        w.setTopLeftPosition (230, 170);
    }

    // Its going stored the place in the application properties, which the next reads.
    EXPECT_EQ ((int) GlobalFunctions::getProperty ("videoX"), 230);
    EXPECT_EQ ((int) GlobalFunctions::getProperty ("videoY"), 170);
    VideoWindow::getSharedSettings() = {};

    VideoWindow next;
    next.setFile (movie, &view());
    EXPECT_EQ (next.getPosition(), juce::Point<int> (230, 170));
}

TEST_F (VideoWindowTest, TheSizeItemsScaleTheNaturalSizeAndTickTheSizeShown)
{
    const auto wide = makeMovie (temp.folder.getChildFile ("wide.mp4"), "testsrc2=s=640x360:r=25:d=1");
    ASSERT_TRUE (wide.existsAsFile());

    MenuRecorder recorder;
    const UIInteraction::ScopedResponder scoped (recorder);

    VideoWindow w;
    w.setFile (wide, &view());

    const struct { int item; juce::Point<int> size; const char* ticked; } cases[] =
    {
        { VideoWindow::doubleSize,    { 1280, 720 }, "Double size" },
        { VideoWindow::quarterSize,   { 160, 90 },   "Quarter size" },
        { VideoWindow::halfSize,      { 320, 180 },  "Half size" },
        { VideoWindow::quadrupleSize, { 2560, 1440 }, "Quadruple size" },
        { VideoWindow::normalSize,    { 640, 360 },  "Normal size" },
    };

    for (const auto& c : cases)
    {
        recorder.menuAnswers.push_back (c.item);
        w.showWindowMenu();
        EXPECT_EQ (juce::Point<int> (w.getWidth(), w.getHeight()), c.size) << c.ticked;
        EXPECT_EQ (w.getPosition(), juce::Point<int> (100, 100));

        // The next menu ticks that size and nothing else.
        w.showWindowMenu();
        EXPECT_EQ (recorder.tickedItems.back(), juce::StringArray (c.ticked));
    }

    EXPECT_EQ (recorder.menusShown.back(),
               juce::StringArray ({ "Hide window", "Keep window on top", "", "Quarter size", "Half size", "Normal size",
                                    "Double size", "Quadruple size", "", "Mute audio track" }));
}

TEST_F (VideoWindowTest, TheMovieFollowsTheCursorLessTheOffsetFromLoadingOn)
{
    view().state.setProperty (ModelIds::videoOffset, 10.0, nullptr);
    view().cursorPosition = 12.5;

    VideoWindow w;
    w.setFile (movie, &view());
    EXPECT_DOUBLE_EQ (w.getMovieComponent().getPlayer().getTime(), 2.5);
    EXPECT_EQ (shownFrame (w), 62);

    // The tab passes max (0, edit time - offset): 4 s of the edit is the movie's start.
    const struct { double movieTime; int frame; } jumps[] = { { 0.0, 0 }, { 2.5, 62 }, { 7.99, 199 }, { 0.5, 12 } };

    for (const auto& j : jumps)
    {
        w.setPosition (true, j.movieTime);
        EXPECT_EQ (shownFrame (w), j.frame) << j.movieTime;
        EXPECT_FALSE (w.isPastEndOfFile());
    }
}

TEST_F (VideoWindowTest, AJumpPastTheEndShowsEndOfFileUntilTheTimeComesBack)
{
    VideoWindow w;
    w.setFile (movie, &view());
    const double length = w.getMovieLength();

    w.setPosition (true, 20.0);
    EXPECT_TRUE (w.isPastEndOfFile());
    EXPECT_FALSE (w.getMovieComponent().isVisible());
    EXPECT_NEAR (w.getMovieComponent().getPlayer().getTime(), length - 0.00001, 1.0e-9);
    EXPECT_EQ (shownFrame (w), 199);

    // Black, with the text in white in the middle.
    const auto image = w.createComponentSnapshot (w.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (3, 3), juce::Colours::black);
    EXPECT_GT (countPixelsUnlike (image, w.getLocalBounds().withSizeKeepingCentre (100, 16), juce::Colours::black, 100), 20);

    w.setPosition (true, 3.0);
    EXPECT_FALSE (w.isPastEndOfFile());
    EXPECT_TRUE (w.getMovieComponent().isVisible());
    EXPECT_EQ (shownFrame (w), 75);
}

TEST_F (VideoWindowTest, APlayingMovieIsPutBackInStepOnlyWhenItDriftsAndNotSoonAfterAJump)
{
    std::atomic<double> now { 50.0 };

    VideoWindow w;
    playFromAJump (w, now);
    auto& player = w.getMovieComponent().getPlayer();

    // The edit runs 0.5 s ahead of the movie's clock: the average distance grows past a
    // frame at 30 per second on the second update, yet the movie is left alone until
    // ten updates have passed since the jump.
    for (int update = 1; update <= 10; ++update)
    {
        now = now + 0.04;
        const double editTime = player.getTime() + 0.5;
        w.setPosition (false, editTime);
        EXPECT_NEAR (player.getTime(), editTime - 0.5, 1.0e-9) << "update " << update;
    }

    EXPECT_GT (w.getSmoothedError(), VideoWindow::maxSmoothedError);
    now = now + 0.04;
    const double editTime = player.getTime() + 0.5;
    w.setPosition (false, editTime);
    EXPECT_NEAR (player.getTime(), editTime, 1.0e-9) << "the eleventh update puts the movie in step";

    // A movie within a frame of the edit is never moved.
    w.setPosition (true, 2.0);

    for (int update = 1; update <= 30; ++update)
    {
        now = now + 0.04;
        const double before = player.getTime();
        w.setPosition (false, before + 0.01);
        EXPECT_DOUBLE_EQ (player.getTime(), before);
    }

    EXPECT_LT (w.getSmoothedError(), VideoWindow::maxSmoothedError);
    w.stop();
    EXPECT_FALSE (player.isPlaying());
}

TEST_F (VideoWindowTest, EveryUpdateSinceAJumpCountsSoADriftIsPutRightAsSoonAsItsAveragePassesAFrame)
{
    // Updates that stay in step count towards the ten after a jump as well as those that
    // drift. A steady drift of 50 ms from the jump on averages 0.05 (1 - 0.9^n) after n
    // updates, past 1/30 s first at n = 11 (0.9^n < 1/3); a movie in step for twelve
    // updates that then falls a second behind is past it at its first drifting update
    // (0.1 s), with twelve updates already counted.
    struct Case { const char* name; int updatesInStep; double drift; int correctedAt; };
    const Case cases[] = { { "a steady 50 ms drift", 0, 0.05, 11 },
                           { "a second's drift after twelve updates in step", 12, 1.0, 13 } };

    for (const auto& c : cases)
    {
        std::atomic<double> now { 50.0 };
        VideoWindow w;
        playFromAJump (w, now);
        auto& player = w.getMovieComponent().getPlayer();

        for (int update = 1; update <= c.correctedAt; ++update)
        {
            now = now + 0.04;
            const double ahead = update > c.updatesInStep ? c.drift : 0.0;
            const double editTime = player.getTime() + ahead;
            w.setPosition (false, editTime);

            if (update < c.correctedAt)
            {
                EXPECT_NEAR (player.getTime(), editTime - ahead, 1.0e-9) << c.name << ", update " << update;
            }
            else
            {
                EXPECT_NEAR (player.getTime(), editTime, 1.0e-9) << c.name << ": put in step at update " << update;
            }
        }

        w.stop();
    }
}

TEST_F (VideoWindowTest, AFileThatIsNoMovieLeavesABlack400By300WindowSayingNoMovieOpen)
{
    const auto notAMovie = temp.folder.getChildFile ("notes.mp4");
    notAMovie.replaceWithText ("not a movie at all");

    VideoWindow w;
    w.setFile (movie, &view());
    w.setFile (notAMovie, &view());

    EXPECT_FALSE (w.isMovieLoaded());
    EXPECT_TRUE (w.getLoadError().isNotEmpty());
    EXPECT_EQ (w.getBounds(), juce::Rectangle<int> (100, 100, 400, 300));
    EXPECT_FALSE (w.getMovieComponent().isVisible());
    EXPECT_EQ (w.getMovieLength(), 0.0);

    const auto image = w.createComponentSnapshot (w.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (10, 10), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (390, 290), juce::Colours::black);
    EXPECT_GT (countPixelsUnlike (image, { 150, 140, 100, 20 }, juce::Colours::black, 100), 20) << "no text in the middle";
    EXPECT_EQ (countPixelsUnlike (image, { 0, 0, 400, 120 }, juce::Colours::black, 10), 0);

    // Positions and playing do nothing harmful.
    w.setPosition (true, 3.0);
    w.play();
    w.setPosition (false, 3.1);
    w.stop();
    EXPECT_FALSE (w.isMovieLoaded());
}

TEST_F (VideoWindowTest, MuteAudioTrackSwitchesTheEditsVideoMutedFlagAndTheVolumeFollowsIt)
{
    MenuRecorder recorder;
    const UIInteraction::ScopedResponder scoped (recorder);

    VideoWindow w;
    w.setFile (movie, &view());
    EXPECT_EQ (w.getMovieComponent().getPlayer().getVolume(), 1.0f);

    recorder.menuAnswers.push_back (VideoWindow::muteItem);
    w.showWindowMenu();
    EXPECT_TRUE ((bool) view().state.getProperty (ModelIds::videoMuted));
    EXPECT_FALSE (edit->getUndoManager().canUndo()) << "the flag is written without undo";

    w.setMovieVolume();
    EXPECT_EQ (w.getMovieComponent().getPlayer().getVolume(), 0.0f);

    w.showWindowMenu();
    EXPECT_TRUE (recorder.tickedItems.back().contains ("Mute audio track"));

    recorder.menuAnswers.push_back (VideoWindow::muteItem);
    w.showWindowMenu();
    w.setMovieVolume();
    EXPECT_FALSE ((bool) view().state.getProperty (ModelIds::videoMuted));
    EXPECT_EQ (w.getMovieComponent().getPlayer().getVolume(), 1.0f);

    // A window without an edit has no mute item.
    VideoWindow bare;
    bare.showWindowMenu();
    EXPECT_FALSE (recorder.menusShown.back().contains ("Mute audio track"));
}

TEST_F (VideoWindowTest, KeepWindowOnTopIsPostedTogglesTheSettingAndTheNextWindowStaysOnTop)
{
    MenuRecorder recorder;
    const UIInteraction::ScopedResponder scoped (recorder);

    {
        VideoWindow w;
        EXPECT_FALSE (w.isAlwaysOnTop());
        recorder.menuAnswers.push_back (VideoWindow::onTopItem);
        w.showWindowMenu();

        // Not at once: the command is posted.
        EXPECT_FALSE (VideoWindow::getSharedSettings().onTop);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_TRUE (VideoWindow::getSharedSettings().onTop);
    }

    EXPECT_TRUE ((bool) GlobalFunctions::getProperty ("videoOnTop"));
    VideoWindow::getSharedSettings() = {};

    VideoWindow next;
    EXPECT_TRUE (next.isAlwaysOnTop());
}
