// A clip whose render fails, with the application's own call-outs: it plays silence,
// never its unprocessed file, and the user is told in a bubble which clip it is.

#include "../quorvelle_AppTestSupport.h"

#include <quorvelle_TestEdits.h>

#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/export/quorvelle_Renderer.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class ClipRenderFailureReportTest  : public AppTest
    {
    protected:
        void SetUp() override
        {
            AppTest::SetUp();
            source = quorvelle_test::getGeneratedWaveFile (7, { 44100.0, 16, 1.0 });

            quorvelle_test::TestEditSetup setup;
            setup.clipFile = [this] (int) { return source; };
            edit = quorvelle_test::createTestEdit (setup);
            ASSERT_NE (edit, nullptr);

            auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
            ASSERT_NE (track, nullptr);
            clip = dynamic_cast<WaveAudioClip*> (track->getClips().getFirst());
            ASSERT_NE (clip, nullptr);
            clip->setName ("Drums");
        }

        void TearDown() override
        {
            clip = nullptr;
            edit.reset();
            AppTest::TearDown();
        }

        /** The peak of the edit's whole render over the clip's second. */
        float renderedPeak()
        {
            juce::BigInteger tracks;
            tracks.setRange (0, edit->getTotalNumTracks(), true);
            return Renderer::getMagnitude ("Peak", *edit, tracks, false, 512, 0.0, 1.0);
        }

        juce::File source;
        std::unique_ptr<Edit> edit;
        WaveAudioClip* clip = nullptr;
    };
}

TEST_F (ClipRenderFailureReportTest, AReversedClipWhoseRenderFailsIsSilentAndTheUserIsTold)
{
    ASSERT_GT (renderedPeak(), 0.1f) << "the clip plays nothing even forwards";

    // The edit's temporary folder cannot be made (a file stands where it would be), so
    // the reversed render has nowhere to go.
    const auto tempFolder = edit->getTempDirectory (false);
    ASSERT_TRUE (tempFolder.deleteRecursively());
    ASSERT_TRUE (tempFolder.replaceWithText ("in the way"));

    clip->state.setProperty (ModelIds::isReversed, true, nullptr);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([this] { return clip->getRenderJob() == nullptr && ! responder.bubbles.empty(); }, 10000))
        << "the render never ended, or ended without a word";

    EXPECT_TRUE (clip->lastRenderFailed);
    EXPECT_EQ (responder.getBubbleTexts(), juce::StringArray ("Couldn't render the clip \"Drums\": it stays silent"));
    EXPECT_TRUE (responder.bubbles.front().onMessageThread);

    // The clip keeps to its render, which is not there: it never plays forwards, and a
    // render of the edit does not wait for a file that will not come.
    EXPECT_NE (clip->getAudioFile().file, source);
    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_EQ (renderedPeak(), 0.0f);
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 5000u);

    // Nothing asks for the failed render again by itself, nor reports it twice.
    quorvelle_test::pumpMessageLoop (800);
    EXPECT_EQ (clip->getRenderJob(), nullptr);
    EXPECT_EQ (responder.bubbles.size(), 1u);

    tempFolder.deleteFile();
}
