// A clip inserted with spotting: the first marked point of its source lands on the time
// the clip was asked for, the clip's end staying where it was asked to end.
#include "quorvelle_ProjectTestHelpers.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipServices.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>

using namespace quorvelle_engine;

namespace
{
    class ClipTrackSpottingTest  : public quorvelle_test::ProjectTest
    {
    protected:
        void SetUp() override
        {
            ProjectTest::SetUp();
            SelectableUpdateTimer::createInstance();
            project = createListedProject ("Spotting");
            edit = Edit::createNewEdit();
        }

        void TearDown() override
        {
            edit.reset();
            project = nullptr;
            ProjectTest::TearDown();
        }

        Project::Ptr project;
        std::unique_ptr<Edit> edit;
    };
}

TEST_F (ClipTrackSpottingTest, TheSourcesFirstMarkLandsOnTheRequestedStartWhateverTheOffset)
{
    // A 30-second source marked 2.5 s in; clips asked for at 10 s, 4 s long, playing the
    // source from the offset.
    auto file = writeWav (project->getProjectFolder().getChildFile ("marked.wav"), 30000, 1000.0);
    auto item = project->createNewItem (file, "wave", "marked", {}, ProjectItem::imported, false);
    ASSERT_NE (item, nullptr);
    setMarkedPoints (*item, { 2.5 });

    struct Case { double offset; bool spotting; double expectedStart; };
    const Case cases[] =
    {
        { 0.0, true,  7.5 },    // the mark is 2.5 s into the clip
        { 1.0, true,  8.5 },    // 1.5 s into the clip
        { 2.5, true,  10.0 },   // at the clip's start
        { 3.0, true,  10.0 },   // before the clip: nothing to move
        { 1.0, false, 10.0 },
    };

    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.offset) + (c.spotting ? " spotted" : " not spotted"));
        auto* clip = insertNewClipWithNewID (*track, "take", TrackItem::Type::wave, item->getID(), true, c.spotting,
                                             10.0, 4.0, c.offset, {});
        ASSERT_NE (clip, nullptr);
        EXPECT_NEAR (clip->getStartTime(), c.expectedStart, 1.0e-9);
        EXPECT_NEAR (clip->getEndTime(), 14.0, 1.0e-9);
        EXPECT_NEAR (clip->getOffset(), c.offset, 1.0e-9);
    }
}
