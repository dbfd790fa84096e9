// The comp model: counting takes, the comp hash, following the clip's offset and speed,
// the render trigger and the editing of a comp's sections.
#include "quorvelle_CompTestHelpers.h"
#include <quorvelle_engine/audio_files/quorvelle_SmartThumbnail.h>

using namespace quorvelle_engine;
using quorvelle_test::getSections;
using quorvelle_test::setSections;

namespace
{
    using Sections = std::vector<std::pair<int, double>>;

    /** A manager over any tree, counting the rebuild requests it gets. */
    struct CountingCompManager  : public CompManager
    {
        CountingCompManager (Clip& c, const juce::ValueTree& t) : CompManager (c, t) {}

        juce::int64 getTakeHash (int i) const override      { return 1000 + i; }
        double getTakeLength (int) const override           { return 4.0; }
        double getOffset() const override                   { return 0.0; }
        double getLoopLength() const override               { return 4.0; }
        bool isBeatBased() const override                   { return false; }
        double getSourceTempo() const override              { return 120.0; }
        // Counts the request and makes no file, so a test reads from numRenders how often the base
        // class asked for a rebuild.
        void triggerCompRender() override                   { ++numRenders; }
        void flatten (SelectionManager*, int, bool) override {}
        juce::ValueTree addNewComp() override               { return {}; }

        int numRenders = 0;
    };

    // Builds a free-standing TAKES tree with one TAKE per flag, in the order given. A plain take
    // gets no isComp property at all, and an empty list gives a tree without children.
    juce::ValueTree makeTakesTree (std::initializer_list<bool> isComp)
    {
        juce::ValueTree takes (ModelIds::TAKES);

        for (bool c : isComp)
        {
            juce::ValueTree t (ModelIds::TAKE);

            if (c)
                t.setProperty (ModelIds::isComp, true, nullptr);

            takes.appendChild (t, nullptr);
        }

        return takes;
    }

    // Keeps two plain takes of 4 s at indices 0 and 1, so the first comp added to a clip over both
    // lands at index 2. In the section lists, a pair is a take index and an end time in clip
    // seconds; a section starts where the one before it ends, and take -1 is silence.
    class CompManagerTest  : public quorvelle_test::TakesTest
    {
    protected:
        void SetUp() override
        {
            TakesTest::SetUp();

            // Two takes of 4 s.
            for (int i = 0; i < 2; ++i)
                items.add (addTakeItem ("Guitar_take_" + juce::String (i + 1), i, 4 * (int) quorvelle_test::takeRate));
        }

        void TearDown() override
        {
            // The modifiers are static state shared by the whole process. A mouse button left down
            // here would hold back comp rebuilds in the tests that follow.
            juce::ModifierKeys::currentModifiers = {};
            TakesTest::TearDown();
        }

        /** A clip over both takes whose current take is a new comp with these sections. */
        WaveCompManager* makeComp (WaveAudioClip*& clip, const Sections& sections, double offset = 0.0)
        {
            clip = addClipWithTakes (items, 0.0, 4.0, offset);
            auto* cm = clip->getCompManager();
            // The ASSERT macros return without a value and cannot be used in a function that
            // returns a pointer, so the failure is recorded here and the null is returned by hand
            // below.
            EXPECT_NE (cm, nullptr);

            if (cm == nullptr)
                return nullptr;

            // addNewComp returns the new comp's own tree and makes it the current take, so the
            // sections written into it are the ones currentComp reads back.
            setSections (cm->addNewComp(), sections);
            return cm;
        }

        // Finds the comp through the current take index on each call, so after a switch to a plain
        // take it returns that take's tree instead. The returned ValueTree is a handle on the
        // clip's live state: setting a property on it changes the comp itself.
        juce::ValueTree currentComp (WaveAudioClip& clip)
        {
            return clip.state.getChildWithName (ModelIds::TAKES).getChild (clip.getCurrentTake());
        }

        juce::Array<ProjectItem::Ptr> items;
    };
}

//==============================================================================
TEST_F (CompManagerTest, PlainTakesCountUpToTheFirstComp)
{
    // The clip is there for the constructor; the takes are counted in the tree handed over with
    // it, not in the clip's own.
    auto* clip = addClipWithTakes ({ items[0] });

    // Counting stops at the first comp, so { true, false } gives 0 although a plain take follows
    // it, and { false, false, false, true, true } gives 3.
    struct Case { juce::ValueTree tree; int numTakes; };
    const Case cases[] =
    {
        { makeTakesTree ({ false, false, false, true, true }), 3 },
        { makeTakesTree ({ false, false }), 2 },
        { makeTakesTree ({ true, false }), 0 },
        { makeTakesTree ({}), 0 },
    };

    for (auto& c : cases)
    {
        CompManager::Ptr m (new CountingCompManager (*clip, c.tree));
        EXPECT_EQ (m->getNumTakes(), c.numTakes);
        // The number of children is the first index past the end; for the empty tree that is 0.
        EXPECT_FALSE (m->isTakeComp (c.tree.getNumChildren())) << "an index outside the tree is no comp";
    }
}

TEST_F (CompManagerTest, TheCompHashFollowsEverySectionChange)
{
    WaveAudioClip* clip = nullptr;
    auto* cm = makeComp (clip, { { 0, 1.0 }, { 1, 4.0 } });
    const int compIndex = clip->getCurrentTake();
    const auto before = cm->getCompHash (compIndex);

    // The two changes touch different properties of the first section, first its take (0 to 1) and
    // then its end (1.0 to 1.5). Each hash is compared with the one just before it, so a hash that
    // ignored either property would fail.
    currentComp (*clip).getChild (0).setProperty (ModelIds::takeIndex, 1, nullptr);
    const auto otherTake = cm->getCompHash (compIndex);
    currentComp (*clip).getChild (0).setProperty (ModelIds::endTime, 1.5, nullptr);
    const auto otherEnd = cm->getCompHash (compIndex);

    EXPECT_NE (before, otherTake);
    EXPECT_NE (otherTake, otherEnd);
    // With two takes and one comp the indices run from 0 to 2, so compIndex + 1 is just past the
    // end. Both bad indices give -1 instead of a hash.
    EXPECT_EQ (cm->getCompHash (compIndex + 1), -1);
    EXPECT_EQ (cm->getCompHash (-1), -1);
    EXPECT_EQ (cm->getCompHash (1), cm->getTakeHash (1)) << "a plain take's hash is its take hash";
    EXPECT_EQ (cm->getTakeHash (1), (juce::int64) items[1]->getID().getItemID());
}

TEST_F (CompManagerTest, SectionsFollowTheClipsOffsetAndSpeed)
{
    WaveAudioClip* clip = nullptr;
    auto* cm = makeComp (clip, { { 0, 1.0 }, { 1, 2.0 }, { 0, 3.0 } }, 0.5);
    ASSERT_NE (cm, nullptr);

    // A property that has no bearing on time must leave the section ends alone.
    clip->state.setProperty (ModelIds::name, "renamed", nullptr);
    EXPECT_EQ (getSections (currentComp (*clip)), (Sections { { 0, 1.0 }, { 1, 2.0 }, { 0, 3.0 } }));

    // Half a second more cut from the start: every section ends half a second earlier.
    clip->state.setProperty (ModelIds::offset, 1.0, nullptr);
    EXPECT_EQ (getSections (currentComp (*clip)), (Sections { { 0, 0.5 }, { 1, 1.5 }, { 0, 2.5 } }));

    // Twice the speed halves the section ends; the 4 s takes now end 1 s into the clip.
    clip->state.setProperty (ModelIds::speed, 2.0, nullptr);
    // The ends are scaled by the ratio and then limited to the material. The last section would
    // end at 2.5 * 0.5 = 1.25, but the takes end at 4.0 * 0.5 - 1.0 = 1.0 in clip time, so it is
    // cut to 1.0.
    EXPECT_DOUBLE_EQ (cm->sourceToEditRatio, 0.5);
    EXPECT_EQ (getSections (currentComp (*clip)), (Sections { { 0, 0.25 }, { 1, 0.75 }, { 0, 1.0 } }));
}

TEST_F (CompManagerTest, BurstsOfChangesRebuildOnceAndNotWhileAButtonIsHeld)
{
    auto* clip = addClipWithTakes ({ items[0] });
    auto tree = makeTakesTree ({ false, true });
    // The manager and the test hold handles on the same tree, so the property changes made below
    // reach the manager as a listener.
    juce::ReferenceCountedObjectPtr<CountingCompManager> m (new CountingCompManager (*clip, tree));

    // The value differs on every pass because a ValueTree sends no message when a property is set
    // to the value it already has.
    for (int i = 0; i < 5; ++i)
        tree.getChild (1).setProperty (ModelIds::endTime, i, nullptr);

    quorvelle_test::pumpMessageLoop (60);
    EXPECT_EQ (m->numRenders, 1);

    // Sets the static modifier state directly, which stands for a drag in progress without any
    // real mouse event.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    tree.getChild (1).setProperty (ModelIds::endTime, 9, nullptr);
    quorvelle_test::pumpMessageLoop (60);
    EXPECT_EQ (m->numRenders, 1) << "held back while the button is down";

    juce::ModifierKeys::currentModifiers = {};
    // No further change is made after the release: the rebuild held back earlier has to come by
    // itself, and it comes once.
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return m->numRenders == 2; }, 1000));
}

//==============================================================================
TEST_F (CompManagerTest, LookupsByTimeAndSectionRanges)
{
    WaveAudioClip* clip = nullptr;
    auto* cm = makeComp (clip, { { 0, 1.0 }, { 1, 2.0 } }, 0.5);
    const int comp = clip->getCurrentTake();
    auto tree = currentComp (*clip);

    // A section includes its start and excludes its end. Time 1.0 therefore belongs to the second
    // section, and 2.0, where the last one ends, belongs to none.
    EXPECT_EQ (cm->findSectionAtTime (1.0), tree.getChild (1));
    // With an offset of 0.5 the material begins half a second before the clip, and the first
    // section is found from there on, although its times as given below start at 0.0.
    EXPECT_EQ (cm->findSectionAtTime (-0.5), tree.getChild (0));
    EXPECT_FALSE (cm->findSectionAtTime (2.0).isValid());

    EXPECT_EQ (cm->getSectionTimes (comp, 0), juce::Range<double> (0.0, 1.0)) << "not from the comp range's start";
    EXPECT_EQ (cm->getSectionTimes (comp, 1), juce::Range<double> (1.0, 2.0));
    EXPECT_EQ (cm->getSectionTimes (comp, 2), juce::Range<double>());
    // The takes' 4 s moved back by the offset of 0.5.
    EXPECT_EQ (cm->getCompRange(), juce::Range<double> (-0.5, 3.5));

    bool startsTake = false;
    // The range holds the boundary at 1.0. The result is the index of the section that ends there,
    // 0 for both takes, and the flag tells which side the take is on: take 1 starts at the
    // boundary, take 0 ends at it.
    EXPECT_EQ (cm->findSectionEdge ({ 0.9, 1.1 }, 1, startsTake), 0);
    EXPECT_TRUE (startsTake);
    EXPECT_EQ (cm->findSectionEdge ({ 0.9, 1.1 }, 0, startsTake), 0);
    EXPECT_FALSE (startsTake);
    EXPECT_EQ (cm->findSectionEdge ({ 1.2, 1.9 }, 0, startsTake), -1);

    clip->setCurrentTake (0);
    EXPECT_EQ (cm->findSectionAtTime (1.0), clip->state.getChildWithName (ModelIds::TAKES).getChild (0))
        << "with a plain take current, the take itself";
    // Splitting needs a comp as the current take; with a plain one it changes nothing and returns
    // -1.
    EXPECT_EQ (cm->splitSectionAtTime (0.5), -1);
}

TEST_F (CompManagerTest, DraggingASectionEdge)
{
    WaveAudioClip* clip = nullptr;
    auto* cm = makeComp (clip, { { 0, 1.0 }, { 1, 2.0 }, { 0, 3.0 }, { 1, 4.0 } });

    // Section 1 starts at 1.0, so an end at 1.004 would leave it 4 ms long. The end is held at
    // 1.01, which keeps a length of 10 ms.
    EXPECT_EQ (cm->moveSectionEndTime (1, 1.004), 1);
    EXPECT_NEAR (getSections (currentComp (*clip))[1].second, 1.01, 1e-12) << "at least the minimum length";

    // The ends at 1.01 and 3.0 lie before 3.5, so those two sections vanish. The last one survives
    // with its start pushed to 3.5.
    EXPECT_EQ (cm->moveSectionEndTime (0, 3.5), 0);
    EXPECT_EQ (getSections (currentComp (*clip)), (Sections { { 0, 3.5 }, { 1, 4.0 } })) << "the two it swept over go";

    // The target is limited to 4.0, which leaves the last section no length, so it goes as well.
    EXPECT_EQ (cm->moveSectionEndTime (0, 9.0), 0);
    EXPECT_EQ (getSections (currentComp (*clip)), (Sections { { 0, 4.0 } })) << "stops at the end of the material";
}

TEST_F (CompManagerTest, DraggingAWholeSection)
{
    WaveAudioClip* clip = nullptr;
    auto* cm = makeComp (clip, { { 0, 1.0 }, { 1, 2.0 }, { 0, 4.0 } });

    // The time passed is the section's new end and its length is kept. An end at 0.5 would put the
    // start of this 1 s section at -0.5, so the call leaves the comp as it was.
    EXPECT_EQ (cm->moveSection (0, 0.5), 0);
    EXPECT_EQ (getSections (currentComp (*clip)), (Sections { { 0, 1.0 }, { 1, 2.0 }, { 0, 4.0 } }))
        << "the first section cannot move earlier";

    // The section now covers 0.5 to 1.5. A silent section fills the gap in front of it, which
    // shifts the moved one to index 1, and that new index is what the call returns.
    EXPECT_EQ (cm->moveSection (0, 1.5), 1);
    EXPECT_EQ (getSections (currentComp (*clip)), (Sections { { -1, 0.5 }, { 0, 1.5 }, { 1, 2.0 }, { 0, 4.0 } }));

    // Between two neighbours nothing is inserted: the section before stretches from 1.5 to 2.0 and
    // the one after starts at 2.5 instead of 2.0.
    EXPECT_EQ (cm->moveSection (2, 2.5), 2);
    EXPECT_EQ (getSections (currentComp (*clip)), (Sections { { -1, 0.5 }, { 0, 2.0 }, { 1, 2.5 }, { 0, 4.0 } }));
}

TEST_F (CompManagerTest, ShiftClickRemovesOrSilencesTheSection)
{
    // A take of -1 accepts whichever take the section at that time plays. Any other value has to
    // match it, so take 0 leaves a section of take 1 untouched in the last case.
    struct Case { Sections before; int take; double time; Sections after; };
    const Case cases[] =
    {
        { { { 0, 1.0 }, { 0, 2.0 }, { 0, 3.0 } },   -1, 1.5, { { 0, 3.0 } } },                    // both neighbours play it
        { { { 0, 1.0 }, { 1, 2.0 }, { 0, 3.0 } },   -1, 1.5, { { 0, 1.0 }, { -1, 2.0 }, { 0, 3.0 } } },
        { { { 0, 1.0 }, { -1, 2.0 } },              -1, 0.5, { { -1, 2.0 } } },                   // silence follows
        { { { 0, 1.0 }, { 1, 2.0 } },               -1, 1.5, { { 0, 1.0 } } },                    // the last one
        { { { 1, 4.0 } },                           -1, 1.0, { { 1, 4.0 } } },                    // the only one stays
        { { { 0, 1.0 }, { 1, 2.0 }, { 0, 3.0 } },    0, 1.5, { { 0, 1.0 }, { 1, 2.0 }, { 0, 3.0 } } }, // another take's
    };

    for (auto& c : cases)
    {
        WaveAudioClip* clip = nullptr;
        auto* cm = makeComp (clip, c.before);
        cm->removeSectionAtTime (c.take, c.time);
        EXPECT_EQ (getSections (currentComp (*clip)), c.after) << "at " << c.time;
        // The cases share one track, so the clip is taken out again before the next case adds its
        // own.
        clip->removeFromParent();
    }
}

TEST_F (CompManagerTest, AddingAndSplittingSections)
{
    auto* clip = addClipWithTakes (items);
    auto* cm = clip->getCompManager();
    ASSERT_NE (cm, nullptr);

    // A plain take is current here, so addSection first adds a comp. The new section ends at 1.0
    // and a silent one fills the rest up to 4.0.
    EXPECT_EQ (cm->addSection (1, 1.0), 0) << "makes a comp first";
    ASSERT_TRUE (clip->isCurrentTakeComp());
    EXPECT_EQ (getSections (currentComp (*clip)), (Sections { { 1, 1.0 }, { -1, 4.0 } }));

    // The section from 1.0 to 4.0 becomes two that keep its take, and the index returned is that
    // of the earlier half.
    EXPECT_EQ (cm->splitSectionAtTime (2.5), 1);
    EXPECT_EQ (getSections (currentComp (*clip)), (Sections { { 1, 1.0 }, { -1, 2.5 }, { -1, 4.0 } }));

    // Time 3.0 lies in the half from 2.5 to 4.0, so that one changes its take and the silence
    // before it stays.
    cm->setTakeAtTime (0, 3.0);
    EXPECT_EQ (getSections (currentComp (*clip)), (Sections { { 1, 1.0 }, { -1, 2.5 }, { 0, 4.0 } }));
}

TEST_F (CompManagerTest, TidyingRepairsSectionsOutsideTheMaterialAndOutOfOrder)
{
    WaveAudioClip* clip = nullptr;
    auto* cm = makeComp (clip, { { 0, 1.0 }, { 1, 3.0 }, { 0, 2.0 }, { 1, 9.0 }, { 0, 12.0 } });
    // Created before the call so that it catches the message tidyComp logs about its repair.
    quorvelle_test::CapturingLogger log;

    cm->tidyComp();

    // Sorted by end time the list reads 1, 2, 3, 9, 12. The end at 9 is cut to the takes' 4.0, and
    // the section up to 12, which would start past that, is dropped. Neighbours that play the same
    // take are not joined.
    EXPECT_EQ (getSections (currentComp (*clip)), (Sections { { 0, 1.0 }, { 0, 2.0 }, { 1, 3.0 }, { 1, 4.0 } }));
    EXPECT_TRUE (log.contains ("repaired"));

    cm->tidyComp();
    EXPECT_EQ (getSections (currentComp (*clip)), (Sections { { 0, 1.0 }, { 0, 2.0 }, { 1, 3.0 }, { 1, 4.0 } }))
        << "a tidy comp stays as it is";
}

TEST_F (CompManagerTest, ACompEditIsOneUndoStep)
{
    WaveAudioClip* clip = nullptr;
    auto* cm = makeComp (clip, { { 0, 2.0 }, { 1, 4.0 } });
    auto& um = edit->getUndoManager();
    // Keeps the set-up of the clip and its comp out of the transaction that is undone below.
    um.beginNewTransaction();

    // No new transaction starts between the two edits, so a single undo has to bring back both the
    // end time and the take.
    cm->moveSectionEndTime (0, 3.0);
    cm->setTakeAtTime (-1, 0.5);
    EXPECT_EQ (getSections (currentComp (*clip)), (Sections { { -1, 3.0 }, { 1, 4.0 } }));

    um.undo();
    EXPECT_EQ (getSections (currentComp (*clip)), (Sections { { 0, 2.0 }, { 1, 4.0 } }));
}

TEST_F (CompManagerTest, TakeLaneThumbnailsFollowTheTakesFiles)
{
    auto* clip = addClipWithTakes (items);
    ASSERT_NE (clip, nullptr);
    auto* cm = clip->getCompManager();
    ASSERT_NE (cm, nullptr);

    // Declared before the thumbnails so that it outlives them: locals are destroyed in reverse
    // order, and the thumbnails were made for this component.
    juce::Component strip;
    juce::OwnedArray<SmartThumbnail> thumbnails;
    cm->updateThumbnails (strip, thumbnails);

    ASSERT_EQ (thumbnails.size(), 2);

    for (int i = 0; i < 2; ++i)
    {
        ASSERT_NE (thumbnails[i], nullptr);
        EXPECT_EQ (thumbnails[i]->file.file, items[i]->getSourceFile());
    }

    // Unchanged takes keep their thumbnails.
    auto* first = thumbnails[0];
    cm->updateThumbnails (strip, thumbnails);
    // Compares the pointers, since a thumbnail made anew for the same file would pass a comparison
    // of files.
    EXPECT_EQ (thumbnails[0], first);

    // The second take now plays another file; the first has lost its item.
    auto third = addTakeItem ("Guitar_take_3", 2, (int) quorvelle_test::takeRate);
    auto takes = clip->state.getChildWithName (ModelIds::TAKES);
    takes.getChild (1).setProperty (ModelIds::mediaId, third->getID().toString(), nullptr);
    // No item in the project has this ID, so the take has no file to draw.
    takes.getChild (0).setProperty (ModelIds::mediaId, ProjectItemID (project->getProjectId(), 9999).toString(), nullptr);
    cm->updateThumbnails (strip, thumbnails);

    ASSERT_EQ (thumbnails.size(), 2);
    // The lost take leaves a null entry instead of a shorter array, so an index into the
    // thumbnails still matches the take index.
    EXPECT_EQ (thumbnails[0], nullptr);
    ASSERT_NE (thumbnails[1], nullptr);
    EXPECT_EQ (thumbnails[1]->file.file, third->getSourceFile());
}
