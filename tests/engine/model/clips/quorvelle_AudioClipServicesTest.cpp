// Audio clip services: transpose choices, clip effects on and off, marks of the source
// item, broadcast-wave time stamps and the media the clip references.
#include "quorvelle_ProjectTestHelpers.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_UndoTransactionTimer.h>
#include <quorvelle_engine/model/automation/quorvelle_PitchSequence.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipServices.h>

using namespace quorvelle_engine;
using quorvelle_test::TestCallouts;

namespace
{
    // Gives each test a listed project for source items and an edit for clips. Clips refer to
    // items by ID, so both must exist together.
    class AudioClipServicesTest  : public quorvelle_test::ProjectTest
    {
    protected:
        void SetUp() override
        {
            ProjectTest::SetUp();
            SelectableUpdateTimer::createInstance();
            project = createListedProject ("Clips");
            edit = Edit::createNewEdit();
        }

        void TearDown() override
        {
            // The edit goes before the project its clips refer to, and both go before the base
            // class clears up.
            edit.reset();
            project = nullptr;
            ProjectTest::TearDown();
        }

        /** A 30-second file (1 kHz) as an item of the project. */
        ProjectItem::Ptr addSource (const juce::String& name = "source")
        {
            // 30000 frames at 1 kHz make 30 s while keeping the file small. The name becomes the
            // file name, so two sources in one test need different names.
            auto file = writeWav (project->getProjectFolder().getChildFile (name + ".wav"), 30000, 1000.0);
            auto item = project->createNewItem (file, "wave", name, {}, ProjectItem::imported, false);
            // A non-fatal check, because GoogleTest's ASSERT macros return void and cannot be used
            // in a function that returns a value.
            EXPECT_NE (item, nullptr);
            return item;
        }

        // Makes a clip the way a loaded edit would: the state is added to the first audio track
        // and the track answers by creating the clip object. Returns null if no wave clip came of
        // it, so callers check before use.
        WaveAudioClip* addClip (const juce::NamedValueSet& properties)
        {
            juce::ValueTree v (ModelIds::CLIP);
            v.setProperty (ModelIds::type, "wave", nullptr);
            v.setProperty (ModelIds::name, "clip", nullptr);

            // Applied after the defaults, so a caller can also replace the type or the name.
            for (auto& p : properties)
                v.setProperty (p.name, p.value, nullptr);

            auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
            track->state.appendChild (v, nullptr);

            // ValueTree equality means the same underlying node, not equal contents, so this finds
            // the clip just made even when another has identical properties.
            for (auto* c : track->getClips())
                if (c->state == v)
                    return dynamic_cast<WaveAudioClip*> (c);

            ADD_FAILURE() << "no wave clip was made";
            return nullptr;
        }

        /** A source marked at 12 s and 25 s, and a clip of it from 2 s, 10 s long, playing it
            from 1 s and looping its 10 s to 14 s.
        */
        struct LoopedClip
        {
            // The reference-counted pointer keeps the item alive for tests that go on to inspect
            // its marks.
            ProjectItem::Ptr source;
            WaveAudioClip* clip = nullptr;
        };

        LoopedClip addLoopedClipOfMarkedSource()
        {
            auto item = addSource();
            setMarkedPoints (*item, { 12.0, 25.0 });
            return { item, addClip ({ { ModelIds::start, 2.0 }, { ModelIds::length, 10.0 }, { ModelIds::offset, 1.0 },
                                      { ModelIds::loopStart, 10.0 }, { ModelIds::loopLength, 4.0 },
                                      { ModelIds::source, item->getID().toString() } }) };
        }

        Project::Ptr project;
        std::unique_ptr<Edit> edit;
    };
}

//==============================================================================
TEST_F (AudioClipServicesTest, TransposeChoicesDependOnTheModeAndTheKey)
{
    struct Case { int mode, rootNote; bool autoPitch; int editKey; int size; const char* first; const char* middle; const char* last; };

    // Mode 5 offers 12 steps each way plus zero, 25 in all; mode 0 offers 24 each way, 49 in all.
    // The note name is that of the root note, or of the edit's key with auto pitch on, and does
    // not move with the transposition. Key 127 gives G, as 127 % 12 = 7; root 61 gives C# / Db, as
    // 61 % 12 = 1. A root of -1 leaves the name off.
    const Case cases[] =
    {
        { 5, -1, false, 60, 25, "+12", "0", "-12" },
        { 0, -1, false, 60, 49, "+24", "0", "-24" },
        { 0, 60, false, 62, 49, "+24 : C", "0 : C", "-24 : C" },
        { 0, 60, true, 62, 49, "+24 : D", "0 : D", "-24 : D" },
        { 5, 69, false, 60, 25, "+12 : A", "0 : A", "-12 : A" },
        { 0, 61, false, 60, 49, "+24 : C# / Db", "0 : C# / Db", "-24 : C# / Db" },
        { 0, 120, true, 127, 49, "+24 : G", "0 : G", "-24 : G" },
    };

    auto* clip = addClip ({ { ModelIds::start, 0.0 }, { ModelIds::length, 1.0 } });
    ASSERT_NE (clip, nullptr);

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + " " + juce::String (c.rootNote));
        // One clip serves all rows, so every setting is written each time; otherwise a row would
        // inherit values from the one before.
        clip->state.setProperty (ModelIds::elastiqueMode, c.mode, nullptr);
        clip->loopInfo.setInt (ModelIds::rootNote, c.rootNote);
        clip->setAutoPitch (c.autoPitch);
        edit->getPitchSequence().getPitch (0)->pitch = c.editKey;

        const auto choices = getTransposeChoices (*clip);
        ASSERT_EQ (choices.size(), c.size);
        EXPECT_EQ (choices[0], c.first);
        // The sizes are odd, so integer division lands on the middle entry: 25 / 2 = 12 and 49 / 2
        // = 24.
        EXPECT_EQ (choices[c.size / 2], c.middle);
        EXPECT_EQ (choices[c.size - 1], c.last);
        // The entry after zero is one semitone down, which proves the list descends. Two
        // characters are compared so that any note name after them is ignored.
        EXPECT_EQ (choices[c.size / 2 + 1].substring (0, 2), "-1");
    }
}

TEST_F (AudioClipServicesTest, ClipEffectsAreAddedAndRemovedOnlyWhenAgreed)
{
    auto* clip = addClip ({ { ModelIds::start, 0.0 }, { ModelIds::length, 1.0 } });
    ASSERT_NE (clip, nullptr);

    // The second argument turns effects on or off; the third says whether to ask before removing
    // them.
    enableClipEffects (*clip, true, false);
    auto effects = clip->state.getChildWithName (ModelIds::EFFECTS);
    ASSERT_TRUE (effects.isValid());
    EXPECT_TRUE (clip->effectsVisible.get());
    EXPECT_NE (edit->getUndoTransactionTimer(), nullptr);

    // A clip that has effects keeps that very child.
    enableClipEffects (*clip, true, false);
    // Compares node identity, so an equal but newly made child would fail.
    EXPECT_EQ (clip->state.getChildWithName (ModelIds::EFFECTS), effects);

    // Cancelled: nothing goes.
    TestCallouts::get().yesNoCancelAnswers.clear();
    enableClipEffects (*clip, false, true);
    EXPECT_TRUE (clip->state.getChildWithName (ModelIds::EFFECTS).isValid());
    ASSERT_EQ (TestCallouts::get().questionsAsked.size(), 1);
    EXPECT_EQ (TestCallouts::get().questionsAsked[0].title, "Remove Clip Effects");
    EXPECT_EQ (TestCallouts::get().questionsAsked[0].message, "Are you sure you want to remove all clip effects?");

    // Answer 1 is the yes that lets the removal go ahead.
    TestCallouts::get().yesNoCancelAnswers.push_back (1);
    enableClipEffects (*clip, false, true);
    EXPECT_FALSE (clip->state.getChildWithName (ModelIds::EFFECTS).isValid());
    // The property must be gone altogether, not merely set to false.
    EXPECT_FALSE (clip->state.hasProperty (ModelIds::effectsVisible));

    // Without the question it goes at once, and undo brings it back.
    enableClipEffects (*clip, true, false);
    // Starts a new transaction so that undo takes back only the removal. Without it the adding
    // just above could be undone in the same step, and no effects would return.
    edit->getUndoManager().beginNewTransaction();
    enableClipEffects (*clip, false, false);
    EXPECT_FALSE (clip->state.getChildWithName (ModelIds::EFFECTS).isValid());
    edit->getUndoManager().undo();
    EXPECT_TRUE (clip->state.getChildWithName (ModelIds::EFFECTS).isValid());
    // Only the two calls that passed true for asking may have raised a question.
    EXPECT_EQ (TestCallouts::get().questionsAsked.size(), 2);
}

//==============================================================================
TEST_F (AudioClipServicesTest, MarksAreShownInClipTime)
{
    auto item = addSource();
    setMarkedPoints (*item, { 5.0 });
    EXPECT_EQ (item->getMarkedPoints(), juce::Array<double> ({ 5.0 }));

    // Source time is (clip time + offset) * speed. The mark at 5 s is therefore shown at 5 / 2 - 1
    // = 1.5 s, inside the 4 s clip, which covers 2 s to 10 s of the source.
    auto* clip = addClip ({ { ModelIds::start, 0.0 }, { ModelIds::length, 4.0 }, { ModelIds::offset, 1.0 },
                            { ModelIds::speed, 2.0 }, { ModelIds::source, item->getID().toString() } });
    ASSERT_NE (clip, nullptr);

    juce::Array<double> times;
    juce::Array<int> indices;
    getMarkTimesWithIndices (*clip, times, indices);
    ASSERT_EQ (times.size(), 1);
    EXPECT_NEAR (times[0], 1.5, 1.0e-9);
    // The index points into the item's own list of marks, which is what ties a shown time back to
    // the stored mark.
    EXPECT_EQ (indices[0], 0);
    EXPECT_NEAR (clipTimeToMarkTime (*clip, 1.5), 5.0, 1.0e-9);

    // Adding maps back to source time; the nearest mark moves or goes.
    addMark (*clip, 0.5);                                     // (0.5 + 1) * 2 = 3
    // The new mark is appended, not sorted in, so list order is not time order.
    EXPECT_EQ (item->getMarkedPoints(), juce::Array<double> ({ 5.0, 3.0 }));
    moveNearestMark (*clip, 1.4);                             // nearest is 1.5 (source 5) -> 4.8
    // Moving replaces the value in place: the count and the positions in the list stay as they
    // were.
    EXPECT_EQ (item->getMarkedPoints().size(), 2);
    EXPECT_NEAR (item->getMarkedPoints()[0], 4.8, 1.0e-9);
    EXPECT_NEAR (item->getMarkedPoints()[1], 3.0, 1.0e-9);
    removeNearestMark (*clip, 0.0);                           // shown at 1.4 and 0.5: the one at 0.5 goes
    ASSERT_EQ (item->getMarkedPoints().size(), 1);
    EXPECT_NEAR (item->getMarkedPoints()[0], 4.8, 1.0e-9);
    // The survivor at 4.8 s lies at 1.4 s of clip time, so it is still shown.
    EXPECT_EQ (getMarkTimes (*clip).size(), 1);
}

TEST_F (AudioClipServicesTest, AMarkInsideALoopIsShownOncePerPass)
{
    const auto [item, clip] = addLoopedClipOfMarkedSource();
    ASSERT_NE (clip, nullptr);
    ASSERT_TRUE (clip->isLooping());

    juce::Array<double> times;
    juce::Array<int> indices;
    getMarkTimesWithIndices (*clip, times, indices);
    // The mark lies 2 s into the loop and playback starts 1 s into it, so it first sounds at 1 s
    // and again every 4 s. A fourth pass would fall at 13 s, beyond the 10 s clip, and the mark at
    // 25 s lies outside the loop.
    ASSERT_EQ (times.size(), 3);
    EXPECT_NEAR (times[0], 1.0, 1.0e-9);
    EXPECT_NEAR (times[1], 5.0, 1.0e-9);
    EXPECT_NEAR (times[2], 9.0, 1.0e-9);
    // All three times refer to the same stored mark, the first in the item's list.
    EXPECT_EQ (indices, juce::Array<int> ({ 0, 0, 0 }));

    // Going back, the time wraps within the loop: 10 + (5 + 1) % 4 = 12, and for 3.5 s, 10 + 4.5 %
    // 4 = 10.5.
    EXPECT_NEAR (clipTimeToMarkTime (*clip, 5.0), 12.0, 1.0e-9);
    EXPECT_NEAR (clipTimeToMarkTime (*clip, 3.5), 10.5, 1.0e-9);

    // Any pass moves the one stored mark.
    moveNearestMark (*clip, 8.5);
    // The nearest showing is the third, at 9 s. The new source time is 10 + (8.5 + 1) % 4 = 11.5,
    // so one move shifts the mark in every pass.
    EXPECT_NEAR (item->getMarkedPoints()[0], 11.5, 1.0e-9);
    EXPECT_NEAR (item->getMarkedPoints()[1], 25.0, 1.0e-9);
}

TEST_F (AudioClipServicesTest, AClipWithoutASourceItemHasNoMarks)
{
    auto* clip = addClip ({ { ModelIds::start, 0.0 }, { ModelIds::length, 4.0 } });
    ASSERT_NE (clip, nullptr);
    EXPECT_TRUE (getMarkTimes (*clip).isEmpty());
    // With no item to hold marks, adding and removing must both be harmless and leave nothing
    // behind.
    addMark (*clip, 1.0);
    removeNearestMark (*clip, 1.0);
    EXPECT_TRUE (getMarkTimes (*clip).isEmpty());
}

//==============================================================================
TEST_F (AudioClipServicesTest, TheBroadcastWaveTimeStampMovesTheClip)
{
    // The reference is a sample count from the file's time origin, at the file's rate of 44100 Hz.
    struct Case { juce::int64 reference; double offset, length, expectedStart; };

    // The file's first sample belongs at reference / 44100, and the clip begins offset seconds
    // into the file: 441000 / 44100 + 2 = 12. In the last row 200000 s exceeds the edit's 172800
    // s, so the start is held at 172799. The cast there comes before the multiplication because
    // 44100 * 200000 overflows a 32-bit int.
    const Case cases[] =
    {
        { 441000, 2.0, 1.0, 12.0 },
        { 0, 0.5, 1.0, 0.5 },
        // Beyond the edit's end the start is held so that the clip still ends in time.
        { (juce::int64) 44100 * 200000, 0.0, 1.0, 172800.0 - 1.0 },
    };

    // Numbers the files so that no row writes over the file of an earlier one.
    int n = 0;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.reference);
        auto file = project->getProjectFolder().getChildFile ("bwav" + juce::String (n++) + ".wav");
        {
            // The block ends the writer's life before the file becomes a project item, so the
            // header and data are complete when the stamp is read.
            juce::AudioBuffer<float> b (1, 44100 * 4);
            b.clear();
            juce::WavAudioFormat wav;
            auto meta = juce::WavAudioFormat::createBWAVMetadata ("d", "o", "r", juce::Time::getCurrentTime(), c.reference, {});
            // Once created, the writer owns the stream and closes it when destroyed.
            std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, meta, 0));
            ASSERT_NE (w, nullptr);
            w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
        }

        auto item = project->createNewItem (file, "wave", file.getFileNameWithoutExtension(), {}, ProjectItem::imported, false);
        auto* clip = addClip ({ { ModelIds::start, 3.0 }, { ModelIds::length, c.length }, { ModelIds::offset, c.offset },
                                { ModelIds::source, item->getID().toString() } });
        ASSERT_NE (clip, nullptr);
        EXPECT_TRUE (hasBWavTimeReference (*clip));

        moveToBWavTimeReference (*clip);
        EXPECT_NEAR (clip->getStartTime(), c.expectedStart, 1.0e-6);
        // Only the start may change: the clip keeps its length and goes on playing the same part
        // of the file.
        EXPECT_NEAR (clip->getLength(), c.length, 1.0e-9);
        EXPECT_NEAR (clip->getOffset(), c.offset, 1.0e-9);
    }

    // A file without the stamp leaves the clip where it is.
    auto plain = addSource ("plain");
    auto* clip = addClip ({ { ModelIds::start, 3.0 }, { ModelIds::length, 1.0 }, { ModelIds::source, plain->getID().toString() } });
    ASSERT_NE (clip, nullptr);
    EXPECT_FALSE (hasBWavTimeReference (*clip));
    moveToBWavTimeReference (*clip);
    // Compared without a loose tolerance, because the start must not be touched at all.
    EXPECT_DOUBLE_EQ (clip->getStartTime(), 3.0);
}

//==============================================================================
TEST_F (AudioClipServicesTest, TheReferencedRegionIsWhatTheClipPlays)
{
    auto item = addSource();
    const auto id = item->getID().toString();

    struct Case { const char* name; juce::NamedValueSet properties; double start, length; };

    // Regions are in source seconds. The played part scales with speed: offset 1 * 2 = 2 and
    // length 3 * 2 = 6. A loop gives its own range, whatever the offset or the clip's length. With
    // auto tempo the whole 30 s file counts.
    const Case cases[] =
    {
        { "played part", { { ModelIds::offset, 1.0 }, { ModelIds::length, 3.0 }, { ModelIds::speed, 2.0 } }, 2.0, 6.0 },
        { "looped part", { { ModelIds::offset, 1.0 }, { ModelIds::length, 8.0 }, { ModelIds::loopStart, 10.0 },
                           { ModelIds::loopLength, 4.0 } }, 10.0, 4.0 },
        { "whole file with the tempo", { { ModelIds::offset, 1.0 }, { ModelIds::length, 3.0 }, { ModelIds::autoTempo, true } },
          0.0, 30.0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A copy, because the rows are const; the start and the source are the same for all and
        // are added here.
        auto properties = c.properties;
        properties.set (ModelIds::start, 0.0);
        properties.set (ModelIds::source, id);
        auto* clip = addClip (properties);
        ASSERT_NE (clip, nullptr);

        juce::Array<ProjectItemID> ids;
        juce::Array<double> starts, lengths;
        // Fills three parallel arrays, so entry 0 of each describes the same reference.
        clip->collectReferencedItems (ids, starts, lengths);
        ASSERT_EQ (ids.size(), 1);
        EXPECT_EQ (ids[0], item->getID());
        ASSERT_EQ (starts.size(), 1);
        ASSERT_EQ (lengths.size(), 1);
        EXPECT_NEAR (starts[0], c.start, 1.0e-9);
        EXPECT_NEAR (lengths[0], c.length, 1.0e-9);
    }

    auto* noSource = addClip ({ { ModelIds::start, 0.0 }, { ModelIds::length, 1.0 } });
    juce::Array<ProjectItemID> ids;
    juce::Array<double> starts, lengths;
    noSource->collectReferencedItems (ids, starts, lengths);
    // A clip without a source must add no entry, not one with an empty ID.
    EXPECT_TRUE (ids.isEmpty());
}

TEST_F (AudioClipServicesTest, ATrimmedCopyKeepsTheClipPlayingTheSameAudio)
{
    auto item = addSource();
    auto copy = addSource ("copy");

    auto* played = addClip ({ { ModelIds::start, 0.0 }, { ModelIds::length, 2.0 }, { ModelIds::offset, 3.0 },
                              { ModelIds::speed, 2.0 }, { ModelIds::source, item->getID().toString() } });
    ASSERT_NE (played, nullptr);

    // The copy starts 2 s into the old file: 1 s of clip time at speed 2.
    played->replaceReferencedItem (0, copy->getID(), 2.0);
    EXPECT_EQ (ProjectItemID::fromProperty (played->state, ModelIds::source), copy->getID());
    // The offset was 3 s of clip time, or 6 s of source. Less the 2 s trimmed away that leaves 4 s
    // of source, or 2 s at speed 2.
    EXPECT_NEAR (played->getOffset(), 2.0, 1.0e-9);
    // The clip stays put on the timeline; only its position in the file is adjusted.
    EXPECT_NEAR (played->getStartTime(), 0.0, 1.0e-9);
    EXPECT_NEAR (played->getLength(), 2.0, 1.0e-9);

    played->replaceReferencedItem (0, item->getID(), 100.0);
    // Taking away 100 s of source would make the offset negative, so it stops at zero.
    EXPECT_NEAR (played->getOffset(), 0.0, 1.0e-9);

    auto* looped = addClip ({ { ModelIds::start, 4.0 }, { ModelIds::length, 8.0 }, { ModelIds::offset, 1.0 },
                              { ModelIds::loopStart, 10.0 }, { ModelIds::loopLength, 4.0 },
                              { ModelIds::source, item->getID().toString() } });
    ASSERT_NE (looped, nullptr);
    looped->replaceReferencedItem (0, copy->getID(), 2.0);
    // For a looped clip the loop start takes the shift, 10 - 2 = 8. The offset is counted from the
    // loop start and so stays at 1; changing both would shift the audio twice.
    EXPECT_NEAR (looped->getLoopStart(), 8.0, 1.0e-9);
    EXPECT_NEAR (looped->getOffset(), 1.0, 1.0e-9);
    EXPECT_EQ (ProjectItemID::fromProperty (looped->state, ModelIds::source), copy->getID());
}

TEST_F (AudioClipServicesTest, EdgeAndSnapTimesFollowTheMarksOfEveryLoopPass)
{
    // Source marks 12 s and 25 s; the loop 10 s to 14 s plays from 11 s, so the mark at
    // 12 s sounds 1 s, 5 s and 9 s into the clip, the one at 25 s never.
    auto* clip = addLoopedClipOfMarkedSource().clip;
    ASSERT_NE (clip, nullptr);

    juce::Array<double> notable;
    clip->getNotableTimes (notable);
    // Edit times in ascending order: the clip's start at 2, its marks at 2 + 1, 2 + 5 and 2 + 9,
    // and its end at 2 + 10.
    const double expected[] = { 2.0, 3.0, 7.0, 11.0, 12.0 };
    // Stops the test on a wrong count, so the loop below cannot index past the expected values.
    ASSERT_EQ (notable.size(), (int) std::size (expected));

    for (int i = 0; i < notable.size(); ++i)
        EXPECT_NEAR (notable[i], expected[i], 1.0e-9) << i;

    // The edit's search stops at marks as well as clip ends: from 3.5 the next is the second pass
    // at 7, not the end at 12. Looking back from 10.5 finds the same 7, as the third pass at 11 is
    // still ahead.
    EXPECT_NEAR (edit->getNextClipEdgeTime (3.5), 7.0, 1.0e-9);
    EXPECT_NEAR (edit->getPreviousClipEdgeTime (10.5), 7.0, 1.0e-9);
}
