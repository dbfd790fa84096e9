// A finished render put back into its edit: where the new clip goes for each add-render
// mode, what happens to the rendered clips and tracks, and that one undo takes it all back.
#include "quorvelle_ProjectTestHelpers.h"
#include "quorvelle_AudioClipTestHelpers.h"
#include <quorvelle_engine/model/export/quorvelle_RenderOptions.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>

#include <algorithm>

using namespace quorvelle_engine;

namespace
{
    constexpr double appliedRenderSeconds = 3.5;   // the range is 3 s; the rest is a plug-in tail

    // Fixture with a fixed layout on three audio tracks: a1 [1, 3] and a2 [5, 6] on a, b1 [2, 4]
    // on b, and c empty. The expected positions in the tests below are worked out from these
    // times. The edit owns the tracks and clips, so the raw pointers must be fetched again after
    // an undo that may have rebuilt them.
    class ApplyRenderToEditTest  : public quorvelle_test::ProjectTest
    {
    protected:
        void SetUp() override
        {
            ProjectTest::SetUp();
            project = createListedProject ("Song");
            const auto folder = project->getProjectFolder();

            // Six seconds of audio is longer than any clip cut from it; the longest here is 2 s.
            auto src = quorvelle_test::writeGeneratedFile (folder.getChildFile ("src.wav"), 2, (int) (6 * quorvelle_test::clipTestRate));
            source = project->createNewItem (src, "wave", "Source", {}, ProjectItem::recorded, true);
            auto out = quorvelle_test::writeGeneratedFile (folder.getChildFile ("render.wav"), 2,
                                                           (int) (appliedRenderSeconds * quorvelle_test::clipTestRate));
            rendered = project->createNewItem (out, "wave", "render", {}, ProjectItem::rendered, true);
            ASSERT_NE (source, nullptr);
            ASSERT_NE (rendered, nullptr);

            edit = Edit::createNewEdit (ProjectItemID (project->getProjectId(), 1001));

            // Each new track goes after the current last one, so the order stays stable. getLast()
            // is dereferenced, which means the new edit must already hold at least one track.
            while (edit->getTracksOfType<AudioTrack>().size() < 3)
                edit->insertNewAudioTrack (TrackPlacement ({}, edit->getAllTracks (false).getLast()->itemID), nullptr);

            auto tracks = edit->getTracksOfType<AudioTrack>();
            a = tracks[0];
            b = tracks[1];
            c = tracks[2];
            // The name matters later: a track that replaces the rendered ones is expected to be
            // called "Guitar" again. The third track keeps its default name because no test reads
            // it.
            a->setName ("Guitar");
            b->setName ("Keys");

            a1 = addClip (*a, "a1", 1.0, 2.0);
            a2 = addClip (*a, "a2", 5.0, 1.0);
            b1 = addClip (*b, "b1", 2.0, 2.0);
            view = std::make_unique<EditViewState> (*edit);
        }

        void TearDown() override
        {
            // The view was built on *edit, so it has to go before the edit does.
            view.reset();
            edit.reset();
            ProjectTest::TearDown();
        }

        // Takes a start and a length, not an end: 1.0 and 2.0 give a clip over [1, 3]. The
        // returned pointer is not owned by the caller.
        Clip* addClip (AudioTrack& t, const char* name, double start, double length)
        {
            return insertNewClipWithNewID (t, name, TrackItem::Type::wave, source->getID(), false, false, start, length, 0.0, {});
        }

        int numAudioTracks()    { return edit->getTracksOfType<AudioTrack>().size(); }

        // Names come in the track's own clip order, so callers that don't care about order sort
        // the result before comparing.
        static juce::StringArray clipNames (AudioTrack& t)
        {
            juce::StringArray names;

            for (auto* clip : t.getClips())
                names.add (clip->getName());

            return names;
        }

        /** The edit's tracks as settled (clip order sorted), in order, for comparing
            before and after.
        */
        juce::String snapshot()
        {
            for (auto* t : edit->getTracksOfType<ClipTrack>())
                t->sortTrackState();

            // The condition is never true, so this runs the message loop for the full 50 ms and
            // lets pending updates reach the state before it is read.
            quorvelle_test::pumpUntil ([] { return false; }, 50);
            juce::String text;

            // Only child trees with "TRACK" in their type name are compared; a change elsewhere in
            // the edit's state goes unnoticed here.
            for (auto child : edit->state)
                if (child.getType().toString().contains ("TRACK"))
                    text << child.toXmlString();

            return text;
        }

        Project::Ptr project;
        ProjectItem::Ptr source, rendered;
        std::unique_ptr<Edit> edit;
        std::unique_ptr<EditViewState> view;
        AudioTrack* a = nullptr, * b = nullptr, * c = nullptr;
        Clip* a1 = nullptr, * a2 = nullptr, * b1 = nullptr;
    };
}

//==============================================================================
TEST_F (ApplyRenderToEditTest, EachModePlacesTheRenderAndOneUndoTakesItBack)
{
    // Where the new clip is expected: on a fresh track right after b, on a track that takes the
    // first rendered one's place, on the existing c, or on a itself.
    enum Where { newAfterKeys, inPlaceOfRendered, thirdTrack, guitar };

    struct Case
    {
        const char* what;
        RenderOptions::AddRenderOptions mode;
        juce::Range<double> range;
        bool thirdTrackBusy;
        Where where;
        // Change in the number of audio tracks. Replacing removes the two rendered tracks and adds
        // one, hence -1.
        int trackDelta;
        // guitarAfter also lists "render" when the new clip lands on a.
        juce::StringArray guitarAfter, keysAfter;   // names of the source tracks' other clips (when they survive)
    };

    // "this track" leaves a1 in place under the render, while "replace whole clips" takes a1 and
    // b1 out and leaves a2, which was not rendered. With the third track busy, the next-track mode
    // is expected to act like adding a track.
    const Case cases[] =
    {
        { "add a track",            RenderOptions::addTrack,     { 1.0, 4.0 }, false, newAfterKeys,      1, { "a1", "a2" }, { "b1" } },
        { "replace the tracks",     RenderOptions::replaceTrack, { 1.0, 4.0 }, false, inPlaceOfRendered, -1, {}, {} },
        { "next track, free",       RenderOptions::nextTrack,    { 1.0, 4.0 }, false, thirdTrack,        0, { "a1", "a2" }, { "b1" } },
        { "next track, busy",       RenderOptions::nextTrack,    { 1.0, 4.0 }, true,  newAfterKeys,      1, { "a1", "a2" }, { "b1" } },
        { "this track",             RenderOptions::thisTrack,    { 1.0, 4.0 }, false, guitar,            0, { "a1", "a2", "render" }, { "b1" } },
        { "replace whole clips",    RenderOptions::replaceClips, { 1.0, 4.0 }, false, guitar,            0, { "a2", "render" }, {} },
    };

    // All cases run on the same edit, so each one relies on the undo and the clean-up at the end
    // of the previous pass.
    for (auto& k : cases)
    {
        SCOPED_TRACE (k.what);

        // c1 covers [3.5, 4.5] and so collides with a render placed at [1, 4.5]. It is added
        // before the snapshot and the new transaction, so it belongs to the "before" state and the
        // undo leaves it alone.
        if (k.thirdTrackBusy)
            addClip (*c, "c1", 3.5, 1.0);

        auto options = RenderOptions::forClipRender ({ a1, b1 });
        ASSERT_NE (options, nullptr);
        options->addRenderOptions = (int) k.mode;

        const auto before = snapshot();
        const int tracksBefore = numAudioTracks();
        // Begun after snapshot(), whose sorting and message pumping could otherwise record changes
        // inside the step that is undone below.
        edit->getUndoManager().beginNewTransaction();

        auto* clip = options->applyRenderToEdit (*view, rendered, k.range);
        ASSERT_NE (clip, nullptr);
        EXPECT_NEAR (clip->getStartTime(), k.range.getStart(), 1e-9);
        // The range is 3 s but the file is 3.5 s, so the clip runs from 1.0 to 4.5 and keeps the
        // tail.
        EXPECT_NEAR (clip->getLength(), appliedRenderSeconds, 1e-6) << "as long as the rendered file";
        EXPECT_EQ (clip->state[ModelIds::source].toString(), rendered->getID().toString());
        EXPECT_EQ (numAudioTracks(), tracksBefore + k.trackDelta);

        auto tracks = edit->getTracksOfType<AudioTrack>();
        auto* on = dynamic_cast<AudioTrack*> (clip->getTrack());
        ASSERT_NE (on, nullptr);

        switch (k.where)
        {
            case newAfterKeys:
                // With a at 0 and b at 1, the new track is at 2 and c moves to 3. Since c used to
                // sit at b + 1 itself, the index alone would not tell the two apart; the next
                // check does.
                EXPECT_EQ (tracks.indexOf (on), tracks.indexOf (b) + 1);
                EXPECT_NE (on, c);
                break;
            case inPlaceOfRendered:
                EXPECT_EQ (tracks.indexOf (on), 0) << "the rendered tracks were the first two";
                EXPECT_EQ (on->getName(), "Guitar");
                // a and b are compared only as addresses here, because the tracks they pointed to
                // have been taken out.
                EXPECT_FALSE (tracks.contains (a));
                EXPECT_FALSE (tracks.contains (b));
                break;
            case thirdTrack:
                EXPECT_EQ (on, c);
                break;
            case guitar:
                EXPECT_EQ (on, a);
                break;
        }

        // Skipped when the tracks were replaced, as a and b must not be dereferenced then. In
        // these cases both go or both stay, so testing a covers b too.
        if (tracks.contains (a))
        {
            auto names = clipNames (*a);
            names.sort (false);
            auto expected = k.guitarAfter;
            expected.sort (false);
            EXPECT_EQ (names, expected);
            EXPECT_EQ (clipNames (*b), k.keysAfter);
        }

        EXPECT_TRUE (edit->getUndoManager().undo());
        EXPECT_EQ (snapshot(), before) << "one undo step";

        // The next case starts from the original edit again.
        a = edit->getTracksOfType<AudioTrack>()[0];
        b = edit->getTracksOfType<AudioTrack>()[1];
        c = edit->getTracksOfType<AudioTrack>()[2];
        // The first clip is a1 because snapshot() has just sorted the track and a1 starts at 1 s,
        // a2 at 5 s. The next pass builds its options from a1 and b1, so stale pointers would
        // break it. a2 is not refreshed, as this loop only refers to it by name.
        a1 = a->getClips()[0];
        b1 = b->getClips()[0];

        // Only the busy case leaves a clip here. It must go, or the later cases would not start
        // from the original layout.
        for (auto* extra : c->getClips())
            extra->removeFromParent();
    }
}

// The region [2.5, 3.5] lies partly inside a1 and wholly inside b1, which covers both a trimmed
// end and a clip split in two. The render is as long as its file, so it reaches 6.0 and overlaps
// a2 at [5, 6]; a2 must survive that.
TEST_F (ApplyRenderToEditTest, ReplacingClipsOverARegionCutsOnlyTheRegionOutOfThem)
{
    auto options = RenderOptions::forClipRender ({ a1, b1 });
    options->addRenderOptions = (int) RenderOptions::replaceClips;

    auto* clip = options->applyRenderToEdit (*view, rendered, { 2.5, 3.5 });
    ASSERT_NE (clip, nullptr);
    EXPECT_EQ (clip->getTrack(), a);

    // a1 [1, 3] keeps [1, 2.5]; b1 [2, 4] keeps [2, 2.5] and [3.5, 4]; a2 is outside and untouched.
    juce::Array<juce::Range<double>> guitar;

    for (auto* x : a->getClips())
        if (x != clip)
            guitar.add ({ x->getStartTime(), x->getEndTime() });

    // Cutting may leave the pieces in any order on the track, so they are sorted by start before
    // being checked by index.
    std::sort (guitar.begin(), guitar.end(), [] (auto p, auto q) { return p.getStart() < q.getStart(); });

    ASSERT_EQ (guitar.size(), 2);
    EXPECT_NEAR (guitar[0].getStart(), 1.0, 1e-9);
    EXPECT_NEAR (guitar[0].getEnd(), 2.5, 1e-9);
    EXPECT_NEAR (guitar[1].getStart(), 5.0, 1e-9);
    juce::Array<juce::Range<double>> keys;

    for (auto* x : b->getClips())
        keys.add ({ x->getStartTime(), x->getEndTime() });

    std::sort (keys.begin(), keys.end(), [] (auto p, auto q) { return p.getStart() < q.getStart(); });
    ASSERT_EQ (keys.size(), 2) << "b1 across the whole region is cut in two";
    EXPECT_NEAR (keys[0].getEnd(), 2.5, 1e-9);
    EXPECT_NEAR (keys[1].getStart(), 3.5, 1e-9);
    EXPECT_NEAR (keys[1].getEnd(), 4.0, 1e-9);
}

TEST_F (ApplyRenderToEditTest, TrackRendersGoToANewTrackOrReplaceTheTracks)
{
    for (auto mode : { RenderOptions::addTrack, RenderOptions::replaceTrack })
    {
        SCOPED_TRACE (mode == RenderOptions::addTrack ? "new track" : "replace");
        auto options = RenderOptions::forTrackRender ({ b }, mode);
        const auto before = snapshot();
        edit->getUndoManager().beginNewTransaction();

        // A whole-track render passes the empty range: the file starts at 0.
        auto* clip = options->applyRenderToEdit (*view, rendered, {});
        ASSERT_NE (clip, nullptr);
        EXPECT_NEAR (clip->getStartTime(), 0.0, 1e-9);

        auto tracks = edit->getTracksOfType<AudioTrack>();
        // Adding gives a, b, new, c, so index 2; replacing b gives a, new, c, so index 1.
        EXPECT_EQ (tracks.indexOf (dynamic_cast<AudioTrack*> (clip->getTrack())), 2 - (mode == RenderOptions::replaceTrack ? 1 : 0));
        EXPECT_EQ (tracks.contains (b), mode == RenderOptions::addTrack);
        EXPECT_TRUE (tracks.contains (a)) << "only the rendered track goes";

        EXPECT_TRUE (edit->getUndoManager().undo());
        EXPECT_EQ (snapshot(), before);
        // The next mode renders b again, so it needs the track as it stands after the undo.
        b = edit->getTracksOfType<AudioTrack>()[1];
        a = edit->getTracksOfType<AudioTrack>()[0];
    }
}

TEST_F (ApplyRenderToEditTest, NothingChangesForNoneAMissingItemOrAFileThatIsNoAudio)
{
    auto junk = project->getProjectFolder().getChildFile ("junk.wav");
    junk.replaceWithText ("not audio at all");
    // A proper project item with a .wav name; only reading the file shows that it holds no audio.
    auto junkItem = project->createNewItem (junk, "wave", "junk", {}, ProjectItem::rendered, true);

    struct Case { const char* what; RenderOptions::AddRenderOptions mode; ProjectItem::Ptr item; };
    const Case cases[] =
    {
        { "None",           RenderOptions::none,         rendered },
        { "no item",        RenderOptions::replaceClips, nullptr },
        { "not audio",      RenderOptions::replaceClips, junkItem },
    };

    for (auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        auto options = RenderOptions::forClipRender ({ a1, b1 });
        options->addRenderOptions = (int) k.mode;
        const auto before = snapshot();

        // Two of the cases use replaceClips, which would normally remove a1 and b1. The unchanged
        // snapshot shows that a failed apply doesn't cost the user the old clips.
        EXPECT_EQ (options->applyRenderToEdit (*view, k.item, { 1.0, 4.0 }), nullptr);
        EXPECT_EQ (snapshot(), before);
    }
}

TEST_F (ApplyRenderToEditTest, RenderedClipsDeletedMeanwhileAreSkipped)
{
    auto options = RenderOptions::forClipRender ({ a1, b1 });
    options->addRenderOptions = (int) RenderOptions::replaceClips;
    // Removed after the options were made, so they still list a clip that is no longer in the
    // edit. a1 must be replaced all the same.
    b1->removeFromParent();

    auto* clip = options->applyRenderToEdit (*view, rendered, { 1.0, 4.0 });
    ASSERT_NE (clip, nullptr);
    EXPECT_EQ (clip->getTrack(), a);
    auto names = clipNames (*a);
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "a2", "render" }));
}

TEST_F (ApplyRenderToEditTest, AClipRenderOverTheMarkedRegionCoversOnlyTheClipsShareOfIt)
{
    // a1 and b1 span [1, 4]; a2 is not rendered.
    struct Case { juce::Range<double> marks, expected; };
    // The expected range is the overlap of the marks with [1, 4]: marks [0, 2] start too early and
    // give [1, 2], marks [2.5, 10] end too late and give [2.5, 4], and marks inside the span stay
    // as they are.
    const Case cases[] = { { { 0.0, 2.0 }, { 1.0, 2.0 } }, { { 2.5, 10.0 }, { 2.5, 4.0 } }, { { 1.5, 3.0 }, { 1.5, 3.0 } } };

    auto options = RenderOptions::forClipRender ({ a1, b1 });
    options->markedRegion = true;

    for (auto& k : cases)
    {
        const auto p = options->getRenderParameters (*edit, nullptr, k.marks);
        EXPECT_NEAR (p.time.getStart(), k.expected.getStart(), 1e-9);
        EXPECT_NEAR (p.time.getEnd(), k.expected.getEnd(), 1e-9);
        // Both clips stay allowed even for the marks [0, 2], which b1 only touches at its start.
        EXPECT_EQ (p.allowedClips.size(), 2) << "the options' own clips, without a selection";
    }
}
