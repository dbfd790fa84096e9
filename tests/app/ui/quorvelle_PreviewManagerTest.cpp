// File previews played through the tests' private JACK server: the sound reaches the
// engine's output port at the preview volume, a new one-shot preview stops the one
// before, stopAll silences every player, and the media list's thumbnail player plays,
// ends and rewinds by itself. A strip's audition plays its clip from a time inside it,
// never moves the user's edit, and ends past the clip.

#include "../quorvelle_AppTestSupport.h"
#include "../quorvelle_JackTestSupport.h"

#include <quorvelle_TestEdits.h>

#include <ui/PreviewManager.h>
#include <ui/PreviewVolume.h>
#include <ui/projects/media/AudioFileThumbnailPlayer.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>

#include <quorvelle_engine/playback/devices/quorvelle_WaveOutputDevice.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_PreviewLevelAudioNode.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using quorvelle_test::pumpUntil;

namespace
{
    /** The level client, with a measure of the peak over the next period. */
    struct SinkClient  : public LevelClient
    {
        using LevelClient::LevelClient;

        float measure (int ms)
        {
            peak.store (0.0f);
            quorvelle_test::pumpMessageLoop (ms);
            return peak.load();
        }
    };

    /** A mono 16-bit WAV of a 440 Hz sine at the amplitude. */
    juce::File writeMonoSine (const juce::File& f, double seconds, float amplitude)
    {
        f.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (f), 44100.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> b (1, (int) (seconds * 44100.0));

        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (0, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / 44100.0));

        w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
        return f;
    }

    class PreviewPlaybackTest  : public AppTest
    {
    protected:
        void SetUp() override
        {
            if (! quorvelle_test::JackServer::isInstalled() || ! juce::File ("/usr/bin/jack_lsp").existsAsFile())
                GTEST_SKIP() << "jackd or its tools are not installed";

            AppTest::SetUp();
            PreviewVolume::deleteInstance();
            GlobalFunctions::setProperty ("audioFilepreviewDb", {});
            UserSettings::getInstance().setValue ("loopPreviewsSynced", false);

            ASSERT_TRUE (JackLibrary::get().isLoaded());
            ASSERT_TRUE (server.start (44100, 256)) << "the JACK server did not start";

            devices = &openJackDeviceManager (ownDevices);
            ASSERT_NE (devices->deviceManager.getCurrentAudioDevice(), nullptr);

            sink = std::make_unique<SinkClient> (JackLibrary::get());
            ASSERT_TRUE (sink->active);

            const auto enginePort = quorvelle_test::JackServer::findEnginePort ("out_1");
            ASSERT_TRUE (enginePort.isNotEmpty()) << "the engine has no output port";
            ASSERT_TRUE (quorvelle_test::JackServer::connectPorts (enginePort, "qvlisten:in"));
            // Until its device has restarted for the connection, the engine writes nothing
            // to the port: a short audition could end before the sink heard it.
            ASSERT_TRUE (quorvelle_test::JackServer::waitForActiveChannel (*devices->deviceManager.getCurrentAudioDevice(), false, 0))
                << "the engine's device never took in its first output";
        }

        void TearDown() override
        {
            if (auto* m = PreviewManager::getInstanceIfExists())
                m->stopAll();

            sink.reset();

            if (devices != nullptr)
                devices->deviceManager.closeAudioDevice();

            ownDevices.reset();
            devices = nullptr;
            PreviewVolume::deleteInstance();
            AppTest::TearDown();
        }

        quorvelle_test::JackServer server;
        DeviceManager* devices = nullptr;
        std::unique_ptr<DeviceManager> ownDevices;
        std::unique_ptr<SinkClient> sink;
    };
}

TEST_F (PreviewPlaybackTest, APreviewSoundsAtThePreviewVolumeAndStopsWhenAnotherStarts)
{
    const auto first = writeMonoSine (temp.folder.getChildFile ("first.wav"), 20.0, 0.5f);
    const auto second = writeMonoSine (temp.folder.getChildFile ("second.wav"), 20.0, 0.5f);

    // Silence before anything plays.
    EXPECT_LT (sink->measure (200), 0.01f);

    FilePreviewPlayer a, b;
    a.loadFile (first, false, nullptr, 0);
    ASSERT_NE (a.edit, nullptr);
    EXPECT_TRUE (a.isPlaying());
    EXPECT_EQ (a.file, first);

    // The preview edit's first master plug-in applies the preview volume.
    auto* masters = a.edit->getMasterFilterList();
    ASSERT_NE (masters, nullptr);
    ASSERT_GT (masters->size(), 0);
    EXPECT_NE (dynamic_cast<PreviewVolumeFilter*> (masters->getFilters()[0]), nullptr);

    ASSERT_TRUE (pumpUntil ([&] { return sink->measure (100) > 0.3f; }, 5000)) << "no sound reached the output port";
    // The file's level at 0 dB preview volume, less at most the pan law's 3 dB of a mono
    // file spread over two outputs: never boosted.
    const float full = sink->measure (300);
    EXPECT_GT (full, 0.5f * 0.69f);
    EXPECT_LT (full, 0.5f * 1.05f);

    // -20 dB on the preview volume: a tenth of the level.
    PreviewVolume::getInstance().setGainDb (0, -20.0f);
    ASSERT_TRUE (pumpUntil ([&] { return sink->measure (100) < full * 0.2f; }, 3000));
    EXPECT_NEAR (sink->measure (300), full * 0.1f, full * 0.02f);
    PreviewVolume::getInstance().setGainDb (0, 0.0f);

    // A second one-shot preview stops the first.
    b.loadFile (second, false, nullptr, 0);
    EXPECT_TRUE (b.isPlaying());
    EXPECT_FALSE (a.isPlaying());
    EXPECT_NE (a.edit, nullptr) << "the first preview stays loaded, only stopped";
    ASSERT_TRUE (pumpUntil ([&] { return sink->measure (100) > 0.3f; }, 3000));
    EXPECT_LT (sink->measure (300), full * 1.2f) << "two previews sounded together";

    // stopAll unloads every player and the output falls silent.
    PreviewManager::getInstance().stopAll();
    EXPECT_EQ (a.edit, nullptr);
    EXPECT_EQ (b.edit, nullptr);
    EXPECT_TRUE (b.file == juce::File());
    ASSERT_TRUE (pumpUntil ([&] { return sink->measure (100) < 0.01f; }, 3000)) << "the output did not fall silent";
}

TEST_F (PreviewPlaybackTest, LoopingPreviewsMayPlayTogetherButAOneShotStopsThem)
{
    const auto file = writeMonoSine (temp.folder.getChildFile ("loop.wav"), 1.0, 0.25f);
    FilePreviewPlayer a, b, c;

    a.loadFile (file, true, nullptr, 0);
    b.loadFile (file, true, nullptr, 0);
    EXPECT_TRUE (a.isPlaying());
    EXPECT_TRUE (b.isPlaying());
    EXPECT_TRUE (a.edit->getViewState().loopPlayback.get());

    // Both loops keep playing (a set of loop previews plays together) and sound.
    ASSERT_TRUE (pumpUntil ([&] { return sink->measure (100) > 0.05f; }, 5000)) << "the loops made no sound";
    EXPECT_TRUE (a.isPlaying());
    EXPECT_TRUE (b.isPlaying());
    // A loop runs on past the file's end.
    pumpUntil ([&] { return a.viewState->cursorPosition.get() > 0.9; }, 3000);
    sink->measure (400);
    EXPECT_TRUE (a.isPlaying());

    c.loadFile (file, false, nullptr, 0);
    EXPECT_FALSE (a.isPlaying());
    EXPECT_FALSE (b.isPlaying());
    EXPECT_TRUE (c.isPlaying());
}

TEST_F (PreviewPlaybackTest, PreviewsThatFollowAnEditAreMeteredThroughThatEditsPreviewLevel)
{
    const auto file = writeMonoSine (temp.folder.getChildFile ("loop.wav"), 1.0, 0.5f);
    auto followed = quorvelle_test::createTestEdit ({});
    ASSERT_EQ (followed->getPreviewLevelSource(), nullptr);

    FilePreviewPlayer a, b, c;
    a.loadFile (file, true, followed.get(), 0);
    ASSERT_NE (a.edit, nullptr);
    const auto source = followed->getPreviewLevelSource();
    ASSERT_NE (source, nullptr) << "the first preview that follows the edit gives it a level source";
    EXPECT_EQ (a.edit->getPreviewLevelSource(), source);

    // A second preview of the same edit taps the same source.
    b.loadFile (file, true, followed.get(), 0);
    ASSERT_NE (b.edit, nullptr);
    EXPECT_EQ (b.edit->getPreviewLevelSource(), source);
    EXPECT_EQ (followed->getPreviewLevelSource(), source);

    LevelWatcher watcher;
    source->measurer.addClient (watcher);
    auto heardDb = [&] { return std::atomic_ref<float> (watcher.levels[0].dB).load (std::memory_order_relaxed); };
    auto resetHeard = [&] { std::atomic_ref<float> (watcher.levels[0].dB).store (-100.0f, std::memory_order_relaxed); };

    // What the previews play reaches the edit's meter: a half-scale sine, at most the
    // pan law's 3 dB lower on one side, more when both loops add up.
    ASSERT_TRUE (pumpUntil ([&] { return heardDb() > -10.0f; }, 5000)) << "the previews' level never reached the edit's source";
    EXPECT_LT (heardDb(), 1.0f);

    // Stopped, the meter hears nothing more.
    a.stop();
    b.stop();
    quorvelle_test::pumpMessageLoop (300);
    resetHeard();
    quorvelle_test::pumpMessageLoop (300);
    EXPECT_EQ (heardDb(), -100.0f);

    // A preview that follows no edit has no level source.
    c.loadFile (file, false, nullptr, 0);
    ASSERT_NE (c.edit, nullptr);
    EXPECT_EQ (c.edit->getPreviewLevelSource(), nullptr);
    EXPECT_EQ (followed->getPreviewLevelSource(), source);

    source->measurer.removeClient (watcher);
}

TEST_F (PreviewPlaybackTest, AFileThatMakesNoPreviewLeavesThePlayerIdleAndSilent)
{
    const auto notAudio = temp.folder.getChildFile ("notes.txt");
    notAudio.replaceWithText ("not audio");

    FilePreviewPlayer p;
    int changes = 0;

    struct Counter : juce::ChangeListener
    {
        int& n;
        explicit Counter (int& c) : n (c) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++n; }
    } counter (changes);

    p.addChangeListener (&counter);
    p.loadFile (notAudio, false, nullptr, 0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    p.removeChangeListener (&counter);

    EXPECT_EQ (p.edit, nullptr);
    EXPECT_FALSE (p.isPlaying());
    EXPECT_EQ (changes, 0);
    EXPECT_LT (sink->measure (200), 0.01f);
}

TEST_F (PreviewPlaybackTest, TheThumbnailPlayerPlaysToTheEndAndRewinds)
{
    const auto file = writeMonoSine (temp.folder.getChildFile ("short.wav"), 0.6, 0.5f);
    AudioFileThumbnailPlayer strip (file);
    strip.setBounds (0, 0, 300, 24);

    strip.getPlayStopButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return strip.getPlayer().isPlaying(); }, 2000));
    EXPECT_TRUE (strip.isShowingStopShape());
    EXPECT_TRUE (pumpUntil ([&] { return sink->peak.load() > 0.3f; }, 3000)) << "the strip's preview made no sound";

    // The end watch stops and rewinds at the end; the button shows play again.
    ASSERT_TRUE (pumpUntil ([&] { return ! strip.getPlayer().isPlaying(); }, 5000));
    EXPECT_FALSE (strip.isShowingStopShape());
    ASSERT_NE (strip.getPlayer().viewState, nullptr);
    EXPECT_NEAR (strip.getPlayer().viewState->cursorPosition.get(), 0.0, 1.0e-6);

    // The next click plays from the start, and another click stops it.
    strip.getPlayStopButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return strip.getPlayer().isPlaying(); }, 2000));
    EXPECT_LT (strip.getPlayer().viewState->cursorPosition.get(), 0.5);
    strip.getPlayStopButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! strip.getPlayer().isPlaying(); }, 2000));
    EXPECT_FALSE (strip.isShowingStopShape());
}

TEST_F (PreviewPlaybackTest, AnEditsOggPreviewRenderPlays)
{
    // Edits keep their preview renders as Ogg Vorbis files.
    const auto file = temp.folder.getChildFile ("preview.ogg");
    {
        juce::OggVorbisAudioFormat ogg;
        std::unique_ptr<juce::AudioFormatWriter> w (ogg.createWriterFor (new juce::FileOutputStream (file), 44100.0, 2, 16, {}, 5));
        ASSERT_NE (w, nullptr);
        juce::AudioBuffer<float> b (2, 44100);

        for (int i = 0; i < b.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                b.setSample (c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / 44100.0));

        ASSERT_TRUE (w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples()));
    }

    FilePreviewPlayer p;
    p.loadFile (file, false, nullptr, 0);
    ASSERT_NE (p.edit, nullptr) << "no preview edit for the Ogg file";
    EXPECT_NEAR (p.getPreviewEnd(), 1.0, 0.01);
    EXPECT_TRUE (pumpUntil ([&] { return sink->measure (100) > 0.3f; }, 5000)) << "the Ogg preview made no sound";
}

TEST_F (PreviewPlaybackTest, AStripsAuditionPlaysItsClipFromInsideItAndEndsPastItsEnd)
{
    const auto file = writeMonoSine (temp.folder.getChildFile ("clip.wav"), 2.0, 0.5f);
    quorvelle_test::TestEditSetup setup;
    setup.clipFile = [&] (int) { return file; };
    auto edit = quorvelle_test::createTestEdit (setup);
    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);
    ASSERT_EQ (track->getClips().size(), 1);
    auto* clip = track->getClips().getFirst();
    clip->setPosition (10.0, 1.0, 0.5);

    juce::Component strip, otherStrip;
    auto& manager = PreviewManager::getInstance();
    ASSERT_NE (manager.addStripPreview (strip, *clip), nullptr);
    auto& preview = *manager.getStripPreview();
    EXPECT_EQ (manager.addStripPreview (strip, *clip), &preview) << "the same strip made a second audition";
    EXPECT_TRUE (preview.belongsTo (strip));

    // Before the clip: nothing plays.
    preview.setPosition (9.0);
    EXPECT_FALSE (preview.isPlaying());
    EXPECT_LT (sink->measure (200), 0.01f);

    // Inside it: the clip sounds from there, and the user's edit stays where it was.
    preview.setPosition (10.2);
    preview.letPlay();
    EXPECT_TRUE (preview.isPlaying());
    ASSERT_TRUE (pumpUntil ([&] { return sink->measure (100) > 0.3f; }, 5000)) << "the audition made no sound";
    EXPECT_FALSE (edit->getTransportControl().playing);
    EXPECT_DOUBLE_EQ (edit->getViewState().cursorPosition.get(), 0.0);

    // Past the clip's end it stops by itself and falls silent.
    ASSERT_TRUE (pumpUntil ([&] { return ! preview.isPlaying(); }, 5000)) << "the audition ran on past the clip";
    ASSERT_TRUE (pumpUntil ([&] { return sink->measure (100) < 0.01f; }, 3000));

    // Another strip's audition replaces it; ending a strip's audition leaves others alone.
    ASSERT_NE (manager.addStripPreview (otherStrip, *clip), nullptr);
    auto& other = *manager.getStripPreview();
    EXPECT_TRUE (other.belongsTo (otherStrip));
    EXPECT_EQ (manager.getStripPreview(), &other);
    manager.endStripPreviewOf (strip);
    EXPECT_EQ (manager.getStripPreview(), &other);

    other.setPosition (10.5);
    other.letPlay();
    ASSERT_TRUE (pumpUntil ([&] { return sink->measure (100) > 0.3f; }, 5000));
    manager.stopAll();
    EXPECT_EQ (manager.getStripPreview(), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return sink->measure (100) < 0.01f; }, 3000)) << "stopAll left the audition playing";
}
