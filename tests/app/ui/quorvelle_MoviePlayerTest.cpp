// The movie player on real files made by ffmpeg: the picture it shows at a time is the
// file's frame at that time (compared with the frame ffmpeg decodes on its own, and read
// from a picture that spells out its own frame number), its clock while playing, and
// damaged files and unknown codecs that it refuses with a reason.

#include "../quorvelle_XTestSupport.h"
#include "quorvelle_MovieFixtures.h"

#include <ui/MoviePlayer.h>

using namespace quorvelle_app_test;

namespace
{

    /** The index of the frame shown at t in a movie of movieFps frames a second and that
        many frames: the last one starting at or before t.
    */
    int expectedFrameAt (double t, int numFrames)
    {
        return juce::jlimit (0, numFrames - 1, (int) std::floor (t * movieFps + 1.0e-9));
    }

    class MoviePlayerTest  : public AppTest
    {
    protected:
        void SetUp() override
        {
            AppTest::SetUp();

            if (! findFfmpeg().existsAsFile())
                GTEST_SKIP() << "ffmpeg is not installed";
        }
    };
}

//==============================================================================
TEST_F (MoviePlayerTest, ThePictureAtATimeIsTheFramesFileHasThereForwardsBackwardsAndPastTheEnd)
{
    const auto movie = makeMovie (temp.folder.getChildFile ("pattern.mp4"), testPatternSource (4.0));
    ASSERT_TRUE (movie.existsAsFile());
    constexpr int numFrames = 4 * movieFps;

    MoviePlayer player;
    ASSERT_TRUE (player.load (movie)) << player.getLoadError();
    EXPECT_EQ (player.getNaturalSize(), juce::Point<int> (movieWidth, movieHeight));
    EXPECT_NEAR (player.getDuration(), 4.0, 0.05);
    EXPECT_NEAR (player.getFrameRate(), movieFps, 0.01);

    // In this order the player decodes on from where it is (small steps forward), seeks
    // back, seeks far forward and runs past the last frame.
    const double times[] = { 0.0, 0.01, 0.41, 0.47, 1.23, 0.61, 0.70, 3.99, 2.5, 10.0, 0.0 };

    for (const double t : times)
    {
        SCOPED_TRACE ("t = " + juce::String (t));
        player.setTime (t);
        ASSERT_TRUE (player.waitForFrame (10000));

        const int n = expectedFrameAt (t, numFrames);
        const auto shown = player.getCurrentFrame();
        EXPECT_NEAR (player.getCurrentFrameTime(), n / (double) movieFps, 1.0e-3);

        // The picture is ffmpeg's own decoding of frame n (up to the rounding of the
        // colour conversion), and clearly not its neighbours'.
        const auto own = extractFrame (movie, n);
        ASSERT_TRUE (own.isValid());
        const double same = shareOfDifferentPixels (shown, own);
        EXPECT_LT (same, 0.01) << "frame " << n;

        for (const int neighbour : { n - 1, n + 1 })
            if (neighbour >= 0 && neighbour < numFrames)
            {
                EXPECT_GT (shareOfDifferentPixels (shown, extractFrame (movie, neighbour)), same + 0.005)
                    << "frame " << n << " looks like frame " << neighbour;
            }
    }
}

TEST_F (MoviePlayerTest, AFrameCodedMovieShowsTheNumberOfTheFrameAtEachTime)
{
    // MPEG-4 part 2 in AVI as well as H.264 in MP4: the player follows each container's
    // time stamps.
    struct Case { const char* name; juce::StringArray options; };
    const Case cases[] = { { "coded.mp4", h264Options() },
                           { "coded.avi", { "-c:v", "mpeg4", "-q:v", "2", "-g", "10" } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto movie = makeMovie (temp.folder.getChildFile (c.name), frameCodedSource (8.0), c.options);
        ASSERT_TRUE (movie.existsAsFile());

        MoviePlayer player;
        ASSERT_TRUE (player.load (movie)) << player.getLoadError();

        for (const double t : { 0.0, 0.039, 0.04, 1.0, 5.55, 7.96, 2.0, 0.12 })
        {
            player.setTime (t);
            ASSERT_TRUE (player.waitForFrame (10000));
            EXPECT_EQ (readFrameCode (player.getCurrentFrame()), expectedFrameAt (t, 8 * movieFps)) << "t = " << t;
        }
    }
}

TEST_F (MoviePlayerTest, WhilePlayingTheTimeRunsOnTheClockAndThePictureFollowsIt)
{
    const auto movie = makeMovie (temp.folder.getChildFile ("coded.mp4"), frameCodedSource (8.0));
    ASSERT_TRUE (movie.existsAsFile());

    std::atomic<double> now { 100.0 };
    MoviePlayer player;
    player.clock = [&now] { return now.load(); };
    ASSERT_TRUE (player.load (movie));

    player.setTime (1.0);
    player.play();
    EXPECT_TRUE (player.isPlaying());
    EXPECT_DOUBLE_EQ (player.getTime(), 1.0);

    // The clock runs on 2.5 s: the movie time with it, and the picture follows by itself.
    now = 102.5;
    EXPECT_DOUBLE_EQ (player.getTime(), 3.5);
    EXPECT_TRUE (waitFor ([&] { return readFrameCode (player.getCurrentFrame()) == expectedFrameAt (3.5, 200); }, 10000))
        << readFrameCode (player.getCurrentFrame());

    // Stopped, the time stays where it got to; a seek while playing goes on from there.
    player.stop();
    now = 110.0;
    EXPECT_DOUBLE_EQ (player.getTime(), 3.5);
    player.play();
    player.setTime (6.0);
    now = 110.4;
    EXPECT_NEAR (player.getTime(), 6.4, 1.0e-9);
    EXPECT_TRUE (waitFor ([&] { return readFrameCode (player.getCurrentFrame()) == expectedFrameAt (6.4, 200); }, 10000));

    // Each new picture is announced on the message thread.
    int repaints = 0;
    player.onFrameChanged = [&repaints] { ++repaints; };
    now = 111.0;
    EXPECT_TRUE (waitFor ([&] { quorvelle_test::pumpMessageLoop (20); return repaints > 0; }, 5000));
}

TEST_F (MoviePlayerTest, TheMovieComponentDrawsThePictureScaledToItsSize)
{
    const auto movie = makeMovie (temp.folder.getChildFile ("coded.mp4"), frameCodedSource (2.0));
    ASSERT_TRUE (movie.existsAsFile());

    MovieComponent component;
    ASSERT_TRUE (component.getPlayer().load (movie));
    component.getPlayer().setTime (1.0);
    ASSERT_TRUE (component.getPlayer().waitForFrame (10000));

    component.setSize (320, 240);
    const auto image = component.createComponentSnapshot (component.getLocalBounds());
    EXPECT_EQ (readFrameCode (image), 25);

    // Without a movie it is black.
    component.getPlayer().close();
    const auto empty = component.createComponentSnapshot (component.getLocalBounds());
    EXPECT_EQ (empty.getPixelAt (160, 120), juce::Colours::black);
}

TEST_F (MoviePlayerTest, DamagedFilesAndUnknownCodecsAreRefusedWithAReason)
{
    const auto good = makeMovie (temp.folder.getChildFile ("good.mp4"), frameCodedSource (2.0));
    const auto mjpeg = makeMovie (temp.folder.getChildFile ("good.avi"), frameCodedSource (2.0), { "-c:v", "mjpeg", "-q:v", "3" });
    ASSERT_TRUE (good.existsAsFile());
    ASSERT_TRUE (mjpeg.existsAsFile());

    juce::MemoryBlock goodData;
    good.loadFileAsData (goodData);

    juce::Random random (58);
    juce::MemoryBlock noise (65536);

    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt (256);

    const auto sound = temp.folder.getChildFile ("tone.wav");
    ASSERT_TRUE (runFfmpeg ({ "-f", "lavfi", "-i", "sine=frequency=440:duration=1", sound.getFullPathName() }));

    struct Case { const char* name; std::function<juce::File (const juce::File&)> make; };
    const Case cases[] =
    {
        { "missing.mp4",   [] (const juce::File&) { return juce::File(); } },
        { "empty.mp4",     [] (const juce::File& f) { f.create(); return f; } },
        { "noise.mp4",     [&] (const juce::File& f) { f.replaceWithData (noise.getData(), noise.getSize()); return f; } },
        { "truncated.mp4", [&] (const juce::File& f) { f.replaceWithData (goodData.getData(), 3000); return f; } },
        { "unknown.avi",   [&] (const juce::File& f) { return replaceBytes (mjpeg, f, "MJPG", "QVZZ"); } },
        { "sound.mp4",     [&] (const juce::File& f) { return sound.copyFileTo (f) ? f : juce::File(); } },
        { "wiped.avi",     [&] (const juce::File& f) { return wipePictures (mjpeg, f); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto file = temp.folder.getChildFile (c.name);
        c.make (file);

        MoviePlayer player;
        bool failedLater = false;
        player.onLoadFailed = [&failedLater] { failedLater = true; };

        // Refused at once from its headers, or (pictures that cannot be decoded) soon
        // after, on the message thread.
        if (player.load (file))
        {
            EXPECT_TRUE (waitFor ([&] { quorvelle_test::pumpMessageLoop (20); return failedLater; }, 10000)) << "a damaged file stays loaded";
        }

        EXPECT_FALSE (player.isLoaded());
        EXPECT_TRUE (player.getLoadError().isNotEmpty());
        EXPECT_EQ (player.getNaturalSize(), juce::Point<int>());
        EXPECT_EQ (player.getDuration(), 0.0);

        // What the player is asked afterwards does nothing harmful.
        player.setTime (1.0);
        player.play();
        player.stop();
        EXPECT_TRUE (player.waitForFrame (1000));
        EXPECT_FALSE (player.getCurrentFrame().isValid());
    }

    // The unknown codec is named as the reason.
    MoviePlayer player;
    EXPECT_FALSE (player.load (temp.folder.getChildFile ("unknown.avi")));
    EXPECT_TRUE (player.getLoadError().contains ("cannot be decoded")) << player.getLoadError();
    EXPECT_TRUE (player.getLoadError().contains ("QVZZ")) << player.getLoadError();

    // And the same player then loads a good file.
    EXPECT_TRUE (player.load (good)) << player.getLoadError();
    player.setTime (1.0);
    ASSERT_TRUE (player.waitForFrame (10000));
    EXPECT_EQ (readFrameCode (player.getCurrentFrame()), 25);
}
