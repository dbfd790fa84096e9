// A clip's file deleted while the edit plays: the clip falls silent and the loss is told.

#include "quorvelle_PlaybackContextTestHelpers.h"
#include "quorvelle_AudioClipTestHelpers.h"
#include <quorvelle_engine/playback/quorvelle_PlaybackGraphSources.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

// Renders a playing clip block by block, deletes its wave file midway and checks that the output
// drops from audible to exactly zero. The check for vanished files is called directly, and the
// message loop has to run after it before silence is measured.
TEST_F (PlaybackTest, AClipWhoseFileVanishesWhilePlayingFallsSilentWithAMessage)
{
    CapturingLogger log;
    startDevices (false);
    PlaybackGraphSources::get().createAudioTrackNode = [] (AudioTrack& t, const AudioNodeBuildParams& p) { return t.createAudioNode (p); };

    ScopedTempFolder temp;
    // 44100 * 4 frames at 44100 Hz give 4 s, the clip's length. The 44 blocks of 512 frames
    // rendered below come to about 0.5 s at that rate, well short of the clip's end.
    auto wav = writeGeneratedFile (temp.folder.getChildFile ("vanishing.wav"), 2, 44100 * 4, 44100.0, 24);

    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);
    track->getOutput().setOutputToDefaultDevice (false);

    juce::ValueTree v (ModelIds::CLIP);
    v.setProperty (ModelIds::type, "wave", nullptr);
    v.setProperty (ModelIds::start, 0.0, nullptr);
    v.setProperty (ModelIds::length, 4.0, nullptr);
    track->state.appendChild (v, nullptr);
    auto* clip = dynamic_cast<WaveAudioClip*> (track->getClips().getLast());
    ASSERT_NE (clip, nullptr);
    clip->setSourceItemFile (wav);

    auto& cache = AudioFileManager::getInstance()->cache;
    transport().play (false);
    ASSERT_TRUE (transport().playing);
    // Mapping finishes some time after play starts, so blocks rendered sooner could be silent and
    // fail the peak check.
    ASSERT_TRUE (pumpUntil ([&] { return cache.isFileMapped (AudioFile (wav)); }, 5000));

    std::vector<std::vector<float>> out (2);
    // Each call renders further blocks, so it also moves the output on; the peak covers both
    // channels.
    auto loudestOf = [&] (int numBlocks)
    {
        float peak = 0.0f;

        for (int b = 0; b < numBlocks; ++b)
        {
            renderBlock (out, 512);

            for (auto& c : out)
                for (auto s : c)
                    peak = std::max (peak, std::abs (s));
        }

        return peak;
    };

    ASSERT_GT (loudestOf (20), 0.1f);                       // the clip plays
    EXPECT_EQ (transport().checkForVanishedClipFiles(), 0);  // nothing is missing yet

    ASSERT_TRUE (wav.deleteFile());
    EXPECT_EQ (transport().checkForVanishedClipFiles(), 1);
    EXPECT_EQ (transport().checkForVanishedClipFiles(), 0);  // told once only
    pumpMessageLoop (100);                                   // the graph is rebuilt

    // The peak of these four blocks is ignored, leaving room for a tail of the old sound before
    // exact silence is required.
    loudestOf (4);
    EXPECT_EQ (loudestOf (20), 0.0f);
    EXPECT_TRUE (log.hasLineStartingWith ("*** ERROR: Audio file missing: " + wav.getFullPathName()));
    EXPECT_FALSE (TestCallouts::get().bubbleErrors.isEmpty());
}
