// What a clip track finishes once its edit has loaded: the automatic crossfades of its
// audio clips.
#include "../../../support/quorvelle_EditFromTextTest.h"
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>

using namespace quorvelle_engine;

namespace
{
    class ClipTrackLoadTest  : public quorvelle_test::EditFromTextTest {};
}

TEST_F (ClipTrackLoadTest, OverlappingClipsOfALoadedEditGetTheirAutomaticCrossfades)
{
    // The clips overlap from 1.5 s to 2 s; the third one only touches the second.
    auto edit = loadEdit ("<EDIT><TRACK name=\"A\">"
                          "<CLIP type=\"wave\" name=\"a\" start=\"0\" length=\"2\" offset=\"0\" autoCrossfade=\"1\"/>"
                          "<CLIP type=\"wave\" name=\"b\" start=\"1.5\" length=\"2\" offset=\"0\" autoCrossfade=\"1\"/>"
                          "<CLIP type=\"wave\" name=\"c\" start=\"3.5\" length=\"1\" offset=\"0\" autoCrossfade=\"1\"/>"
                          "</TRACK></EDIT>");
    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);
    const auto clips = track->getClips();
    ASSERT_EQ (clips.size(), 3);

    auto* a = dynamic_cast<AudioClipBase*> (clips[0]);
    auto* b = dynamic_cast<AudioClipBase*> (clips[1]);
    auto* c = dynamic_cast<AudioClipBase*> (clips[2]);
    ASSERT_TRUE (a != nullptr && b != nullptr && c != nullptr);

    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return b->getAutoFadeIn() > 0.0 && a->getAutoFadeOut() > 0.0; }, 3000));
    EXPECT_NEAR (b->getAutoFadeIn(), 0.5, 1.0e-12);
    EXPECT_NEAR (a->getAutoFadeOut(), 0.5, 1.0e-12);
    EXPECT_NEAR (b->getFadeInLength(), 0.5, 1.0e-12);
    EXPECT_EQ (c->getAutoFadeIn(), 0.0);
    EXPECT_EQ (a->getAutoFadeIn(), 0.0);
}
