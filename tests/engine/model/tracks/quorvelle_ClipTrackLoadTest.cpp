// What a clip track does with its tree when its edit loads: its children put in order
// (automation, clips by start, plug-ins, outputs, LFOs), and what it finishes once the
// edit has loaded: the automatic crossfades of its audio clips, which follow the clips
// as they move.
#include "../../../support/quorvelle_EditFromTextTest.h"
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>

using namespace quorvelle_engine;

namespace
{
    class ClipTrackLoadTest  : public quorvelle_test::EditFromTextTest {};

    /** The neighbours and automatic fades of every audio clip of a track, worked out by
        walking the whole clip list as the rule says: the nearest audio clip before it
        whose end minus 0.01 s lies within the clip (start inclusive, end exclusive) and
        whose start does not, the nearest after it whose start plus 0.01 s lies within it
        and whose end does not; the fades are the overlaps, or the stored fades without a
        neighbour, scaled together into the clip's length.
    */
    struct ExpectedCrossfade
    {
        AudioClipBase* clip = nullptr;
        AudioClipBase* previous = nullptr;
        AudioClipBase* next = nullptr;
        double fadeIn = 0.0, fadeOut = 0.0;
    };

    std::vector<ExpectedCrossfade> expectedCrossfades (ClipTrack& track)
    {
        std::vector<AudioClipBase*> audio;

        for (auto* c : track.getClips())
            if (auto* a = dynamic_cast<AudioClipBase*> (c))
                audio.push_back (a);

        std::vector<ExpectedCrossfade> result;

        for (size_t i = 0; i < audio.size(); ++i)
        {
            ExpectedCrossfade x;
            x.clip = audio[i];
            const double s = x.clip->getStartTime(), e = x.clip->getEndTime();
            auto inside = [s, e] (double t) { return t >= s && t < e; };

            for (size_t j = i; j-- > 0 && x.previous == nullptr;)
                if (inside (audio[j]->getEndTime() - 0.01) && ! inside (audio[j]->getStartTime()))
                    x.previous = audio[j];

            for (size_t j = i + 1; j < audio.size() && x.next == nullptr; ++j)
                if (inside (audio[j]->getStartTime() + 0.01) && ! inside (audio[j]->getEndTime()))
                    x.next = audio[j];

            x.fadeIn = x.previous != nullptr ? x.previous->getEndTime() - s : x.clip->fadeIn.get();
            x.fadeOut = x.next != nullptr ? e - x.next->getStartTime() : x.clip->fadeOut.get();

            if (x.fadeIn + x.fadeOut > e - s)
            {
                const double scale = (e - s) / (x.fadeIn + x.fadeOut);
                x.fadeIn *= scale;
                x.fadeOut *= scale;
            }

            result.push_back (x);
        }

        return result;
    }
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

TEST_F (ClipTrackLoadTest, ChildrenAreInKindAndStartOrderAfterLoading)
{
    // Each child is written as kind:name; clips are MIDI clips named by their start.
    struct Case { const char* description; std::vector<const char*> children; std::vector<const char*> expected; };

    const Case cases[] =
    {
        { "in order already",    { "AUTOMATIONTRACK:a", "CLIP:0", "CLIP:1", "CLIP:1.5", "FILTER:f", "LFOS:l" },
                                 { "AUTOMATIONTRACK:a", "CLIP:0", "CLIP:1", "CLIP:1.5", "FILTER:f", "LFOS:l" } },
        { "clips reversed",      { "CLIP:3", "CLIP:2", "CLIP:1" },                 { "CLIP:1", "CLIP:2", "CLIP:3" } },
        { "equal starts stay",   { "CLIP:2:x", "CLIP:1", "CLIP:2:y", "CLIP:2:z" }, { "CLIP:1", "CLIP:2:x", "CLIP:2:y", "CLIP:2:z" } },
        { "filter before clips", { "FILTER:f", "CLIP:1", "AUTOMATIONTRACK:a" },    { "AUTOMATIONTRACK:a", "CLIP:1", "FILTER:f" } },
        { "one late clip",       { "CLIP:0", "CLIP:5", "CLIP:1", "CLIP:2" },       { "CLIP:0", "CLIP:1", "CLIP:2", "CLIP:5" } },
        { "unknown goes first",  { "CLIP:0", "NOTES:n", "FILTER:f" },              { "NOTES:n", "CLIP:0", "FILTER:f" } },
        // Starts out of range are put right by their clips: not a number and infinite to
        // 0, negative to 0, past the longest clip to the longest clip (172,800 s).
        { "starts out of range", { "CLIP:3", "CLIP:nan", "CLIP:1", "FILTER:f", "CLIP:2", "CLIP:inf", "CLIP:-2", "CLIP:1e12", "CLIP:200000" },
                                 { "CLIP:nan", "CLIP:inf", "CLIP:-2", "CLIP:1", "CLIP:2", "CLIP:3", "CLIP:1e12", "CLIP:200000", "FILTER:f" } },
        { "kinds and starts shuffled",
                                 { "LFOS:l", "CLIP:2:x", "FILTER:f", "CLIP:4", "CLIP:0", "AUTOMATIONTRACK:a", "CLIP:2:y", "FILTER:g", "CLIP:1" },
                                 { "AUTOMATIONTRACK:a", "CLIP:0", "CLIP:1", "CLIP:2:x", "CLIP:2:y", "CLIP:4", "FILTER:f", "FILTER:g", "LFOS:l" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        juce::String text ("<EDIT><TRACK name=\"A\">");

        for (auto* child : c.children)
        {
            auto parts = juce::StringArray::fromTokens (child, ":", {});

            if (parts[0] == "CLIP")
                text << "<CLIP type=\"midi\" name=\"" << child << "\" start=\"" << parts[1] << "\" length=\"0.25\"/>";
            else
                text << "<" << parts[0] << " name=\"" << child << "\"/>";
        }

        text << "</TRACK></EDIT>";
        auto edit = loadEdit (text);
        auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
        ASSERT_NE (track, nullptr);

        std::vector<juce::String> order;

        for (const auto& child : track->state)
            if (child.hasProperty (ModelIds::name))
                order.push_back (child[ModelIds::name].toString());

        EXPECT_EQ (order, std::vector<juce::String> (c.expected.begin(), c.expected.end()));
    }
}

TEST_F (ClipTrackLoadTest, AClipTreeMovedToAnotherTrackKeepsItsObjectButACopyWithItsIdGetsItsOwn)
{
    auto edit = loadEdit ("<EDIT><TRACK name=\"A\"><CLIP type=\"midi\" name=\"first\" start=\"0\" length=\"2\" mediaId=\"0/77\"/></TRACK>"
                          "<TRACK name=\"B\"/></EDIT>");
    const auto tracks = edit->getTracksOfType<AudioTrack>();
    ASSERT_EQ (tracks.size(), 2);
    auto* a = tracks[0];
    auto* b = tracks[1];
    ASSERT_EQ (a->getClips().size(), 1);
    Clip::Ptr held (a->getClips().getFirst());
    auto tree = held->state;

    // The same tree moved: the clip object goes with it.
    tree.getParent().removeChild (tree, nullptr);
    b->state.appendChild (tree, nullptr);
    ASSERT_EQ (b->getClips().size(), 1);
    EXPECT_EQ (b->getClips().getFirst(), held.get());

    // A copy put back while the old object is still held: it plays the copy, not the old
    // tree the held object is bound to.
    auto copy = tree.createCopy();
    copy.setProperty ("name", "second", nullptr);
    b->state.removeChild (tree, nullptr);
    b->state.appendChild (copy, nullptr);
    ASSERT_EQ (b->getClips().size(), 1);
    auto* replaced = b->getClips().getFirst();
    EXPECT_NE (replaced, held.get());
    EXPECT_EQ (replaced->state, copy);
    EXPECT_EQ (replaced->getName(), "second");
}

TEST_F (ClipTrackLoadTest, TheTracksItemsComeInStartOrderAndFollowAClipThatMoves)
{
    // Named by their starts; "d" is written first but starts last.
    auto edit = loadEdit ("<EDIT><TRACK name=\"A\">"
                          "<CLIP type=\"midi\" name=\"d\" start=\"6\" length=\"0.5\"/>"
                          "<CLIP type=\"midi\" name=\"a\" start=\"0\" length=\"0.5\"/>"
                          "<CLIP type=\"midi\" name=\"b\" start=\"2\" length=\"0.5\"/>"
                          "<CLIP type=\"midi\" name=\"c\" start=\"4\" length=\"0.5\"/>"
                          "</TRACK></EDIT>");
    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);

    const auto itemNames = [track]
    {
        juce::StringArray names;

        for (int i = 0; i < track->getNumItems(); ++i)
            names.add (track->getItem (i)->getName());

        return names.joinIntoString (",");
    };

    EXPECT_EQ (itemNames(), "a,b,c,d");

    const auto clipNamed = [track] (const juce::String& name) -> Clip*
    {
        for (auto* c : track->getClips())
            if (c->getName() == name)
                return c;

        return nullptr;
    };

    // Moved before the others, moved past them, and undone: the list follows each time.
    struct Step { const char* clip; double start; const char* expected; };
    const Step steps[] = { { "d", 1.0, "a,d,b,c" }, { "a", 9.0, "d,b,c,a" }, { "b", 4.5, "d,c,b,a" } };

    for (auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.clip) + " to " + juce::String (s.start));
        auto* clip = clipNamed (s.clip);
        ASSERT_NE (clip, nullptr);
        edit->getUndoManager().beginNewTransaction();
        clip->setPosition (s.start, clip->getLength(), clip->getOffset());
        EXPECT_EQ (itemNames(), s.expected);
    }

    edit->getUndoManager().undo();
    EXPECT_EQ (itemNames(), "d,b,c,a");
}

TEST_F (ClipTrackLoadTest, AutomaticCrossfadesMatchTheNeighboursAfterLoadingAndAfterClipsMoveOrChangeLength)
{
    // Each layout is a list of clips "start/length" (a MIDI clip marked "m") with the
    // automatic crossfade on, then one move or length change ("clip:start/length").
    struct Case { const char* name; const char* clips; const char* change; };
    const Case cases[] = {
        { "neighbours in a row",          "0/2 1.5/2 3/2 4.5/1",         "3:0.5/1" },
        { "a long clip under the others", "0/20 2/3 4/3 10/1 19/2",      "0:0/4.5" },
        { "a MIDI clip between",          "0/2 1/1m 1.5/2",              "2:1.8/2" },
        { "equal starts",                 "0/2 0/1 1.5/1 1.5/3",         "1:1/1" },
        { "overlaps under 10 ms",         "0/1 0.995/1 1.5/1",           "2:1.99/1" },
        { "moved past the others",        "0/2 1.5/2 3/2 4.5/2 6/2",     "0:7.5/1" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String text ("<EDIT><TRACK name=\"A\">");
        int n = 0;

        for (auto& clip : juce::StringArray::fromTokens (c.clips, " ", {}))
        {
            const bool midi = clip.endsWith ("m");
            const auto times = juce::StringArray::fromTokens (clip.trimCharactersAtEnd ("m"), "/", {});
            text << "<CLIP type=\"" << (midi ? "midi" : "wave") << "\" name=\"c" << n++ << "\" start=\"" << times[0]
                 << "\" length=\"" << times[1] << "\" offset=\"0\" autoCrossfade=\"1\" fadeIn=\"0.1\" fadeOut=\"0.2\"/>";
        }

        text << "</TRACK></EDIT>";
        auto edit = loadEdit (text);
        auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
        ASSERT_NE (track, nullptr);

        auto checkAll = [&] (const char* when)
        {
            SCOPED_TRACE (when);
            quorvelle_test::runMessagesUntilQuiet (50);

            for (auto& x : expectedCrossfades (*track))
            {
                SCOPED_TRACE (x.clip->getName());
                EXPECT_EQ (x.clip->getOverlappingClip (AudioClipBase::ClipSide::start), x.previous);
                EXPECT_EQ (x.clip->getOverlappingClip (AudioClipBase::ClipSide::end), x.next);
                EXPECT_NEAR (x.clip->getAutoFadeIn(), x.fadeIn, 1.0e-12);
                EXPECT_NEAR (x.clip->getAutoFadeOut(), x.fadeOut, 1.0e-12);
            }
        };

        checkAll ("loaded");

        const auto change = juce::StringArray::fromTokens (c.change, ":/", {});
        Clip* changed = nullptr;

        for (auto* clip : track->getClips())
            if (clip->getName() == "c" + change[0])
                changed = clip;

        ASSERT_NE (changed, nullptr);
        edit->getUndoManager().beginNewTransaction();
        changed->setPosition (change[1].getDoubleValue(), change[2].getDoubleValue(), changed->getOffset());
        checkAll ("changed");

        edit->getUndoManager().undo();
        checkAll ("undone");
    }
}

TEST_F (ClipTrackLoadTest, AClipOfAnUnknownKindNeitherUnfreezesNorResortsItsTrack)
{
    auto edit = loadEdit ("<EDIT><TRACK name=\"A\" frozen=\"1\">"
                          "<CLIP type=\"midi\" name=\"late\" start=\"6\" length=\"0.5\"/>"
                          "</TRACK></EDIT>");
    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);
    ASSERT_TRUE (track->isFrozen (Track::groupFreeze));

    const auto childNames = [track]
    {
        juce::StringArray names;

        for (const auto& c : track->state)
            if (c.hasType (ModelIds::CLIP))
                names.add (c.getProperty (ModelIds::name).toString());

        return names.joinIntoString (",");
    };

    // Added (before the known clip, by its start) and removed again: nothing changes.
    juce::ValueTree unknown (ModelIds::CLIP, { { ModelIds::type, "hologram" }, { ModelIds::name, "early" },
                                               { ModelIds::start, 1.0 }, { ModelIds::length, 0.5 } });
    track->state.appendChild (unknown, nullptr);
    quorvelle_test::pumpMessageLoop (30);
    EXPECT_TRUE (track->isFrozen (Track::groupFreeze));
    EXPECT_EQ (childNames(), "late,early");

    track->state.removeChild (unknown, nullptr);
    quorvelle_test::pumpMessageLoop (30);
    EXPECT_TRUE (track->isFrozen (Track::groupFreeze));

    // A known clip does both.
    track->state.appendChild (juce::ValueTree (ModelIds::CLIP, { { ModelIds::type, "midi" }, { ModelIds::name, "first" },
                                                                 { ModelIds::start, 0.0 }, { ModelIds::length, 0.5 } }), nullptr);
    quorvelle_test::pumpMessageLoop (30);
    EXPECT_FALSE (track->isFrozen (Track::groupFreeze));
    EXPECT_EQ (childNames(), "first,late");
}
