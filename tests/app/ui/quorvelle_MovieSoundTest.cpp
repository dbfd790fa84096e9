// The movie's sound: on a movie whose two channels are ramps that tell the time, the
// samples played are those of the movie's time, at the volume, after starts, jumps and
// stops, on a stereo and a mono output; a movie without sound plays its pictures
// silently; and through the tests' private JACK server the video window's movie sounds
// on the engine's output until "Mute audio track" silences it.

#include "../quorvelle_AppTestSupport.h"
#include "../quorvelle_JackTestSupport.h"
#include "quorvelle_MovieFixtures.h"

#include <ui/MoviePlayer.h>
#include <ui/transport/VideoWindow.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // The sound track's channels: two ramps of different slopes.
    double leftAt (double t)    { return 0.05 * t; }
    double rightAt (double t)   { return -0.02 * t; }

    constexpr double outputRate = 48000.0;
    constexpr int blockSize = 480;   // 10 ms at the output's rate

    // 16-bit steps and the resampler's few samples of delay.
    constexpr double tolerance = 0.0015;

    class MovieSoundTest  : public AppTest
    {
    protected:
        void SetUp() override
        {
            AppTest::SetUp();

            if (! findFfmpeg().existsAsFile())
                GTEST_SKIP() << "ffmpeg is not installed";

            movie = makeMovieWithSound (temp.folder.getChildFile ("ramps.mov"), 4.0, "0.05*t", "-0.02*t");
            ASSERT_TRUE (movie.existsAsFile());
        }

        /** Renders one block into out (two channels unless told otherwise). */
        void renderBlock (MovieSound& sound, int numOutputs = 2)
        {
            sound.render (out.getArrayOfWritePointers(), numOutputs, blockSize);
        }

        bool isSilent() const
        {
            return out.getMagnitude (0, 0, blockSize) == 0.0f && out.getMagnitude (1, 0, blockSize) == 0.0f;
        }

        /** Checks the block against the ramps from movie time t at the gain. */
        void expectRampsFrom (double t, double gain)
        {
            for (const int i : { 0, blockSize / 2, blockSize - 1 })
            {
                const double at = t + i / outputRate;
                EXPECT_NEAR (out.getSample (0, i), gain * leftAt (at), tolerance) << "left, sample " << i << " (t = " << at << ")";
                EXPECT_NEAR (out.getSample (1, i), gain * rightAt (at), tolerance) << "right, sample " << i << " (t = " << at << ")";
            }
        }

        juce::File movie;
        juce::AudioBuffer<float> out { 2, blockSize };
    };
}

//==============================================================================
TEST_F (MovieSoundTest, TheSoundPlayedIsTheMoviesAtItsTimeAtTheVolumeAfterStartsJumpsAndStops)
{
    // The player's clock stands still: its time is where it was put.
    MoviePlayer player;
    player.clock = [] { return 100.0; };
    ASSERT_TRUE (player.load (movie)) << player.getLoadError();

    auto& sound = player.getSound();
    ASSERT_TRUE (sound.hasSound()) << sound.getError();
    sound.prepare (outputRate, 0);

    // Stopped: silence.
    player.setTime (1.5);
    renderBlock (sound);
    EXPECT_TRUE (isSilent());

    // Playing from 1.5 s: the first block fades in, the next is the sound at 1.51 s.
    player.play();
    ASSERT_TRUE (sound.waitUntilReady (10000));
    renderBlock (sound);
    EXPECT_NEAR (out.getSample (0, 0), 0.0, tolerance) << "the first block starts from silence";
    EXPECT_NEAR (out.getSample (0, blockSize - 1), leftAt (1.5 + (blockSize - 1) / outputRate), 0.01);
    renderBlock (sound);
    expectRampsFrom (1.51, 1.0);

    // Half the volume: after one block of change, the sound at half.
    player.setVolume (0.5f);
    renderBlock (sound);
    renderBlock (sound);
    expectRampsFrom (1.53, 0.5);

    // A jump while playing: the sound goes on from the new time, backwards as forwards.
    for (const double t : { 3.0, 0.25 })
    {
        SCOPED_TRACE ("jump to " + juce::String (t));
        player.setTime (t);
        ASSERT_TRUE (sound.waitUntilReady (10000));
        renderBlock (sound);
        expectRampsFrom (t, 0.5);
    }

    // Stopped: silence again.
    player.stop();
    renderBlock (sound);
    EXPECT_TRUE (isSilent());

    // Playing again starts where the movie stands, not where the sound had got to.
    player.play();
    ASSERT_TRUE (sound.waitUntilReady (10000));
    renderBlock (sound);
    renderBlock (sound);
    expectRampsFrom (0.25 + blockSize / outputRate, 0.5);

    // A mono output gets both channels' mean.
    out.clear();
    renderBlock (sound, 1);
    const double at = 0.25 + 2 * blockSize / outputRate;
    EXPECT_NEAR (out.getSample (0, 0), 0.5 * 0.5 * (leftAt (at) + rightAt (at)), tolerance);
    EXPECT_EQ (out.getSample (1, 0), 0.0f) << "the second channel was not the output's";

    // Past the end of the sound: silence, the pictures' time runs on.
    player.setTime (5.0);
    ASSERT_TRUE (sound.waitUntilReady (10000));
    renderBlock (sound);
    EXPECT_TRUE (isSilent());
}

TEST_F (MovieSoundTest, AnOutputRateChangeWhilePlayingPlaysOnAtTheNewRate)
{
    MoviePlayer player;
    player.clock = [] { return 7.0; };
    ASSERT_TRUE (player.load (movie)) << player.getLoadError();
    auto& sound = player.getSound();

    sound.prepare (44100.0, 0);
    player.setTime (2.0);
    player.play();
    ASSERT_TRUE (sound.waitUntilReady (10000));
    renderBlock (sound);

    // The device starts again at 48 kHz, 256 frames of latency: the sound is decoded
    // again from the movie's time, 256 frames ahead so that it leaves the device on time.
    sound.prepare (outputRate, 256);
    ASSERT_TRUE (sound.waitUntilReady (10000));
    renderBlock (sound);
    expectRampsFrom (2.0 + 256 / outputRate, 1.0);
}

TEST_F (MovieSoundTest, AMovieWithoutSoundPlaysItsPicturesSilentlyAndSaysWhy)
{
    const auto silent = makeMovie (temp.folder.getChildFile ("silent.mp4"), frameCodedSource (2.0));
    ASSERT_TRUE (silent.existsAsFile());

    MoviePlayer player;
    player.clock = [] { return 1.0; };
    ASSERT_TRUE (player.load (silent)) << player.getLoadError();
    EXPECT_FALSE (player.getSound().hasSound());
    EXPECT_EQ (player.getSound().getError(), "The movie has no sound");

    player.getSound().prepare (outputRate, 0);
    player.setTime (0.5);
    player.play();
    ASSERT_TRUE (player.waitForFrame (10000));
    EXPECT_EQ (readFrameCode (player.getCurrentFrame()), 12);

    for (int i = 0; i < 4; ++i)
    {
        renderBlock (player.getSound());
        EXPECT_TRUE (isSilent());
    }

    // A movie with sound loaded after it has its sound.
    ASSERT_TRUE (player.load (movie));
    EXPECT_TRUE (player.getSound().hasSound());
    EXPECT_TRUE (player.getSound().getError().isEmpty());
}

//==============================================================================
namespace
{
    /** The level client, counting the frames it has heard; a new measure starts on
        JACK's own thread, so that no block heard before it counts.
    */
    struct CountingLevelClient  : public OnePortClient
    {
        explicit CountingLevelClient (JackLibrary& l) : OnePortClient (l, "qvlisten", "in", JackPortIsInput)   { start(); }
        ~CountingLevelClient() override   { stop(); }

        void processBlock (float* in, jack_nframes_t n) override
        {
            float blockPeak = 0.0f;

            for (jack_nframes_t i = 0; i < n; ++i)
                blockPeak = std::max (blockPeak, std::abs (in[i]));

            peak = restart.exchange (false) ? blockPeak : std::max (peak.load(), blockPeak);
            frames += (int) n;
        }

        /** The peak over the next that many frames (and at most a block more). */
        float peakOverNext (int numFrames)
        {
            const int from = frames.load();
            restart = true;
            EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return ! restart.load() && frames.load() >= from + numFrames; }, 10000));
            return peak.load();
        }

        /** Waits until the peak since the last measure rises above the level. */
        bool waitForPeakAbove (float level)
        {
            return quorvelle_test::pumpUntil ([&] { return ! restart.load() && peak.load() > level; }, 10000);
        }

        std::atomic<bool> restart { false };
        std::atomic<float> peak { 0.0f };
        std::atomic<int> frames { 0 };
    };

    /** The movie's sound through the engine's devices on a private JACK server. The
        server is the fixture's, so that TearDown closes the device on it while it still
        runs, also when an assertion leaves the test body early: a JACK client whose
        server has gone may still call back into a device that is being deleted.
    */
    class MovieSoundJackTest  : public MovieSoundTest
    {
    protected:
        void TearDown() override
        {
            if (devices != nullptr)
                devices->deviceManager.closeAudioDevice();

            ownDevices.reset();
            devices = nullptr;
            MovieSoundTest::TearDown();
        }

        quorvelle_test::JackServer server;
        DeviceManager* devices = nullptr;
        std::unique_ptr<DeviceManager> ownDevices;
    };
}

TEST_F (MovieSoundJackTest, TheVideoWindowsMovieSoundsOnTheEnginesOutputUntilMuted)
{
    if (! quorvelle_test::JackServer::isInstalled() || ! juce::File ("/usr/bin/jack_lsp").existsAsFile())
        GTEST_SKIP() << "jackd or its tools are not installed";

    ASSERT_TRUE (JackLibrary::get().isLoaded());
    ASSERT_TRUE (server.start (44100, 256)) << "the JACK server did not start";

    devices = &openJackDeviceManager (ownDevices);
    ASSERT_NE (devices->deviceManager.getCurrentAudioDevice(), nullptr);

    CountingLevelClient sink (JackLibrary::get());
    ASSERT_TRUE (sink.active);
    const auto enginePort = quorvelle_test::JackServer::findEnginePort ("out_1");
    ASSERT_TRUE (enginePort.isNotEmpty()) << "the engine has no output port";
    ASSERT_TRUE (quorvelle_test::JackServer::connectPorts (enginePort, "qvlisten:in"));

    // A steady 0.4 on the left channel, which the engine's first output port carries.
    const auto tone = makeMovieWithSound (temp.folder.getChildFile ("tone.mov"), 20.0, "0.4", "0.4");
    ASSERT_TRUE (tone.existsAsFile());

    auto edit = Edit::createNewEdit();
    ASSERT_NE (edit, nullptr);

    {
        VideoWindow window;
        EXPECT_EQ (window.getMovieComponent().getPlayer().getAudioOutput(), &devices->deviceManager);
        window.setFile (tone, &edit->getViewState());

        EXPECT_LT (sink.peakOverNext (4410), 0.01f) << "the movie sounded before it played";

        window.play();
        EXPECT_TRUE (sink.waitForPeakAbove (0.35f))
            << "the movie's sound never reached the engine's output (peak " << sink.peak.load() << ")";
        EXPECT_LT (sink.peak.load(), 0.45f);

        // "Mute audio track": the edit's flag, then the volume that follows it.
        VideoSettings::setMuted (edit->getViewState(), true);
        window.setMovieVolume();
        sink.peakOverNext (2048);   // the block that fades out
        EXPECT_LT (sink.peakOverNext (8820), 0.01f) << "a muted movie still sounded";

        VideoSettings::setMuted (edit->getViewState(), false);
        window.setMovieVolume();
        sink.peakOverNext (0);
        EXPECT_TRUE (sink.waitForPeakAbove (0.35f)) << "the sound did not come back after muting";

        window.stop();
        sink.peakOverNext (2048);
        EXPECT_LT (sink.peakOverNext (8820), 0.01f) << "a stopped movie still sounded";
    }

    // The window has gone, and its sound with it; the device plays on.
    EXPECT_LT (sink.peakOverNext (4410), 0.01f);
    EXPECT_NE (devices->deviceManager.getCurrentAudioDevice(), nullptr);

    sink.stop();
    devices->deviceManager.closeAudioDevice();
    edit.reset();
}
