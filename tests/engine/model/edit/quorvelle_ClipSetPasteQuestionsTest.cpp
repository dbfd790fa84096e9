// Pasting dropped files that are not silent: how several files are laid out, clips placed
// at their broadcast-wave time stamps, and the tempo of a MIDI file brought into the edit.
#include "../../quorvelle_ProjectTestHelpers.h"
#include "../../../support/quorvelle_DroppedFiles.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditPaste.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;
using quorvelle_test::TestCallouts;

namespace
{
    // Runs each paste against a real edit in a listed project while TestCallouts supplies the
    // answers a user would give. A test makes source files with addWave or addMidi, wraps their
    // IDs in a clip set with droppedSet, queues an answer and calls drop. It then checks two
    // things: where the clips landed, through clipPlaces, and which questions were put, through
    // the shared questionsAsked list. That list lives outside the fixture, so it has to be emptied
    // before a paste whose questions are counted.
    class ClipSetPasteQuestionsTest  : public quorvelle_test::ProjectTest
    {
    protected:
        void SetUp() override
        {
            ProjectTest::SetUp();
            SelectableUpdateTimer::createInstance();
            project = createListedProject ("Drops");
            ASSERT_NE (project, nullptr);
            // The edit's ID is built on the project's own ID, so the edit belongs to the project
            // that holds the dropped sources.
            edit = Edit::createNewEdit (ProjectItemID (project->getProjectId(), 77));
            selection = std::make_unique<SelectionManager>();
            selection->editViewState = &edit->getViewState();
            selection->edit = edit.get();
        }

        // The selection manager holds raw pointers to the edit and its view state, so it goes
        // first. The project reference is let go before the base class tears down.
        void TearDown() override
        {
            selection.reset();
            edit.reset();
            project = nullptr;
            ProjectTest::TearDown();
        }

        // Tests leave timeReferenceSamples at -1 for a file that should carry no time stamp.
        ProjectItemID addWave (const juce::String& name, juce::int64 timeReferenceSamples = -1)
        {
            return quorvelle_test::addDroppedWave (*project, name, timeReferenceSamples);
        }

        ProjectItemID addMidi (const juce::String& name, double bpm, int numerator, int denominator)
        {
            return quorvelle_test::addDroppedMidi (*project, name, bpm, numerator, denominator);
        }

        static std::unique_ptr<juce::XmlElement> droppedSet (const juce::Array<ProjectItemID>& sources, const char* type)
        {
            return quorvelle_test::droppedClipSet (sources, type);
        }

        // Pastes onto the first audio track and hands back pasteClipSet's result, which the layout
        // test compares with the end of the pasted material. With silent set, no question is
        // expected.
        double drop (juce::XmlElement& set, double insertTime, bool silent = false)
        {
            auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
            return pasteClipSet (*edit, edit->getViewState(), set, track, false, false, insertTime, silent, 0, false, false);
        }

        /** Takes every clip off the edit's tracks. */
        void removeAllClips()
        {
            // Takes the first clip again and again instead of iterating, because removing a clip
            // changes the list that would be walked.
            for (auto* t : edit->getTracksOfType<AudioTrack>())
                while (! t->getClips().isEmpty())
                    t->getClips().getFirst()->removeFromParent();
        }

        /** The test call-outs with no question asked yet, answering the next yes/no/cancel
            question with the button given.
        */
        static TestCallouts& answerNextQuestionWith (int answer)
        {
            // The call-outs object is shared, so questions from an earlier case would otherwise
            // still be counted. Tick-box answers are not touched here; a test that needs one sets
            // it after this call.
            auto& callouts = TestCallouts::get();
            callouts.questionsAsked.clear();
            callouts.yesNoCancelAnswers = { answer };
            return callouts;
        }

        /** Every clip of the edit as (track index, start). */
        juce::StringArray clipPlaces()
        {
            juce::StringArray places;
            const auto tracks = edit->getTracksOfType<AudioTrack>();

            for (int t = 0; t < tracks.size(); ++t)
                for (auto* c : tracks[t]->getClips())
                    places.add (juce::String (t) + "@" + juce::String (c->getStartTime(), 3));

            return places;
        }

        // Members are destroyed in reverse order, so selection, declared last, goes before the
        // edit it points to.
        Project::Ptr project;
        std::unique_ptr<Edit> edit;
        std::unique_ptr<SelectionManager> selection;
    };
}

TEST_F (ClipSetPasteQuestionsTest, SeveralFilesGoEndToEndOnOneTrackOrEachOnATrackOfItsOwn)
{
    const juce::Array<ProjectItemID> sources { addWave ("a"), addWave ("b"), addWave ("c") };

    struct Case { int answer; juce::StringArray expected; double expectedEnd; };
    const Case cases[] = {
        { 1, { "0@2.000", "0@3.000", "0@4.000" }, 5.0 },   // "One track"
        { 0, { "0@2.000", "1@2.000", "2@2.000" }, 3.0 },   // "Separate tracks"
    };

    // Both answers start at 2.0 with files one second long. End to end they start at 2, 3 and 4
    // and finish at 5.0; on separate tracks they all start at 2 and finish at 3.0.
    for (auto& c : cases)
    {
        removeAllClips();
        auto& callouts = answerNextQuestionWith (c.answer);

        auto set = droppedSet (sources, "wave");
        EXPECT_NEAR (drop (*set, 2.0), c.expectedEnd, 1.0e-6) << c.answer;
        EXPECT_EQ (clipPlaces(), c.expected) << c.answer;

        ASSERT_EQ (callouts.questionsAsked.size(), 1);
        EXPECT_EQ (callouts.questionsAsked[0].title, "Add multiple files");
        EXPECT_EQ (callouts.questionsAsked[0].button1, "One track");
        EXPECT_EQ (callouts.questionsAsked[0].button2, "Separate tracks");
    }
}

TEST_F (ClipSetPasteQuestionsTest, ASingleFileWithATimeStampGoesThereWhenTheUserSaysSo)
{
    // The stamp counts samples, not seconds: 44100 * 5 means 5 s at a rate of 44.1 kHz.
    const auto stamped = addWave ("stamped", 44100 * 5);   // 5 s into the day

    struct Case { int answer; const char* expected; };
    const Case cases[] = { { 1, "0@5.000" }, { 0, "0@2.000" } };   // "BWAV timestamp", "Cursor position"

    for (auto& c : cases)
    {
        removeAllClips();
        auto& callouts = answerNextQuestionWith (c.answer);

        auto set = droppedSet ({ stamped }, "wave");
        drop (*set, 2.0);
        EXPECT_EQ (clipPlaces(), juce::StringArray (c.expected)) << c.answer;
        ASSERT_EQ (callouts.questionsAsked.size(), 1);
        EXPECT_EQ (callouts.questionsAsked[0].title, "BWAV Clip");
    }

    // Silent: no question, and the time stamp is not used.
    removeAllClips();
    // Emptied by hand, as no answer is to be queued here; the question from the last loop case
    // would otherwise make the final check fail.
    TestCallouts::get().questionsAsked.clear();
    auto set = droppedSet ({ stamped }, "wave");
    drop (*set, 2.0, true);
    EXPECT_EQ (clipPlaces(), juce::StringArray ("0@2.000"));
    EXPECT_TRUE (TestCallouts::get().questionsAsked.isEmpty());
}

TEST_F (ClipSetPasteQuestionsTest, SeveralFilesWithATimeStampOfferTheSnapBox)
{
    const juce::Array<ProjectItemID> sources { addWave ("plain"), addWave ("stamped", 44100 * 7) };
    // The answers are numbered differently once the tick box is offered: 2 gives separate tracks
    // here, while 0 does so in the test without time stamps.
    auto& callouts = answerNextQuestionWith (2);   // "Separate tracks"
    callouts.toggleAnswers = { true };     // "Snap to BWAV" ticked

    auto set = droppedSet (sources, "wave");
    drop (*set, 2.0);

    // Snapping moves just the stamped file, to 7 s on its own track. The plain one has no stamp to
    // go to and stays at the drop time.
    EXPECT_EQ (clipPlaces(), juce::StringArray ({ "0@2.000", "1@7.000" }));
    ASSERT_EQ (callouts.questionsAsked.size(), 1);
    EXPECT_EQ (callouts.questionsAsked[0].title, "Add multiple files");
}

TEST_F (ClipSetPasteQuestionsTest, TheTempoOfADroppedMidiFileIsImportedOnlyWhenAskedFor)
{
    // At 90 bpm a beat lasts 666,666.67 microseconds; stored as 666,666 it reads back as about
    // 90.00009, hence the tolerance of 1.0e-3 on the tempo below.
    const auto midi = addMidi ("waltz", 90.0, 3, 4);

    struct Case { const char* what; bool silent; int answer; int expectedQuestions; double expectedBpm; int expectedNumerator; };
    // The silent case still queues the "Import" answer, so a question asked by mistake would show
    // up in the tempo as well as in the count.
    const Case cases[] = {
        { "Import", false, 1, 1,  90.0, 3 },
        { "Ignore", false, 0, 1, 120.0, 4 },
        { "silent", true,  1, 0, 120.0, 4 },
    };

    // An import changes the edit's tempo sequence, which removing the clips would not restore, so
    // the cases cannot share one edit.
    for (auto& c : cases)
    {
        // A fresh edit each time, with the selection manager following it.
        selection->deselectAll();
        // The view state belongs to the edit, so this pointer is cleared before the edit is
        // destroyed.
        selection->editViewState = nullptr;
        edit.reset();
        edit = Edit::createNewEdit (ProjectItemID (project->getProjectId(), 77));
        selection->editViewState = &edit->getViewState();
        selection->edit = edit.get();

        auto& callouts = answerNextQuestionWith (c.answer);

        auto set = droppedSet ({ midi }, "midi");
        drop (*set, 4.0, c.silent);

        auto& tempo = edit->getTempoSequence();
        // Has to be an ASSERT: the checks that follow read questionsAsked[0], which must exist.
        ASSERT_EQ (callouts.questionsAsked.size(), c.expectedQuestions) << c.what;

        if (c.expectedQuestions > 0)
        {
            EXPECT_EQ (callouts.questionsAsked[0].title, "MIDI Clip") << c.what;
            EXPECT_EQ (callouts.questionsAsked[0].button1, "Import") << c.what;
            EXPECT_EQ (callouts.questionsAsked[0].button2, "Ignore") << c.what;
        }

        // A MIDI file stores whole microseconds per beat: 90 bpm reads back a little above.
        EXPECT_NEAR (tempo.getBpmAt (4.5), c.expectedBpm, 1.0e-3) << c.what;
        // The probe at 4.5 lies just inside the clip dropped at 4.0, and the one at 1.0 lies
        // before it, so a tempo applied from the edit's start would be noticed.
        ASSERT_NE (tempo.getTimeSigAt (4.5), nullptr);
        EXPECT_EQ (tempo.getTimeSigAt (4.5)->numerator.get(), c.expectedNumerator) << c.what;
        EXPECT_NEAR (tempo.getBpmAt (1.0), 120.0, 1.0e-6) << c.what;   // before the clip: unchanged
        EXPECT_EQ (clipPlaces(), juce::StringArray ("0@4.000")) << c.what;
    }
}
