// The questions a paste of dropped files asks, as the application puts them: question
// boxes whose answers lay the clips out and bring the tempo of a MIDI file in.

#include "quorvelle_AppTestSupport.h"
#include "quorvelle_EditTabTestSupport.h"
#include "quorvelle_PasteQuestionsTestSupport.h"
#include <quorvelle_DroppedFiles.h>

#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditPaste.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using Box = TestResponder::Box;

namespace
{
    // Drops wave or MIDI items on a new edit and checks both the question box this brings and what
    // its answer does to the edit. Each table row queues one answer in the responder before the
    // drop, because the paste asks while it runs. Afterwards the recorded box is compared with the
    // row, then either the clip positions or the tempo. The fixture holds the project folder and
    // the edit that the helpers and the test body share.
    class PasteQuestionsTest  : public AppTest
    {
    protected:
        void SetUp() override
        {
            AppTest::SetUp();
            projects.setUp (temp.folder);
        }

        void TearDown() override
        {
            // The edit's id is made from the project's id, so the edit goes before the project is
            // torn down.
            edit.reset();
            projects.tearDown();
            AppTest::TearDown();
        }

        /** Drops the set on a fresh edit's first audio track at 2 s, asking the user. */
        void dropOnNewEdit (juce::XmlElement& set)
        {
            // The new edit is built before the assignment destroys the one of the previous row,
            // which had the same item number.
            edit = Edit::createNewEdit (ProjectItemID (projects.project->getProjectId(), 77));
            auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
            // A failure here leaves only this helper; the test body goes on with its own checks.
            ASSERT_NE (track, nullptr);
            pasteClipSet (*edit, edit->getViewState(), set, track, false, false, 2.0, false, 0, false, false);
        }

        /** Every clip of the edit as (track index, start). */
        juce::StringArray clipPlaces() const    { return describeClipPlaces (*edit); }

        EditTabProjects projects;
        std::unique_ptr<Edit> edit;
    };
}

TEST_F (PasteQuestionsTest, EachQuestionIsAQuestionBoxWhoseAnswerDecides)
{
    auto& project = *projects.project;
    const auto stamped = quorvelle_test::addDroppedWave (project, "stamped", 44100 * 5);   // 5 s into the day
    const auto plainA = quorvelle_test::addDroppedWave (project, "a");
    const auto plainB = quorvelle_test::addDroppedWave (project, "b");
    const auto waltz = quorvelle_test::addDroppedMidi (project, "waltz", 90.0, 3, 4);

    struct Case
    {
        const char* what;
        juce::Array<ProjectItemID> sources;
        const char* type;
        // The queued answer: true picks buttons[0], false picks buttons[1].
        bool firstButton;
        const char* title;
        juce::StringArray buttons;
        juce::StringArray places;     // for the audio files
        // Also selects the check: above 0 the tempo is read, at 0 the clip places are compared.
        double bpm;                   // for the MIDI file
    };

    const Case cases[] =
    {
        { "BWAV timestamp",  { stamped }, "wave", true,  "BWAV Clip", { "BWAV timestamp", "Cursor position" }, { "0@5.000" }, 0 },
        { "Cursor position", { stamped }, "wave", false, "BWAV Clip", { "BWAV timestamp", "Cursor position" }, { "0@2.000" }, 0 },
        { "One track",       { plainA, plainB }, "wave", true,  "Add multiple files", { "One track", "Separate tracks" },
          { "0@2.000", "0@3.000" }, 0 },
        { "Separate tracks", { plainA, plainB }, "wave", false, "Add multiple files", { "One track", "Separate tracks" },
          { "0@2.000", "1@2.000" }, 0 },
        { "Import", { waltz }, "midi", true,  "MIDI Clip", { "Import", "Ignore" }, {}, 90.0 },
        { "Ignore", { waltz }, "midi", false, "MIDI Clip", { "Import", "Ignore" }, {}, 120.0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Boxes of earlier rows would break the count of exactly one below.
        responder.boxes.clear();
        responder.okCancelAnswers = { c.firstButton };

        auto set = quorvelle_test::droppedClipSet (c.sources, c.type);
        dropOnNewEdit (*set);
        ASSERT_NE (edit, nullptr);

        ASSERT_EQ (responder.boxes.size(), 1u);
        EXPECT_EQ (responder.boxes[0].kind, Box::Kind::okCancel);
        EXPECT_EQ (responder.boxes[0].icon, juce::MessageBoxIconType::QuestionIcon);
        EXPECT_EQ (responder.boxes[0].title, c.title);
        EXPECT_EQ (responder.boxes[0].buttons, c.buttons);

        // The drop is at 2.0 s, so 2.5 s lies behind it. At 90 bpm a beat lasts 666,666.67
        // microseconds; stored as 666,667 it reads back as about 89.99996 bpm, well inside the
        // tolerance.
        if (c.bpm > 0)
            EXPECT_NEAR (edit->getTempoSequence().getBpmAt (2.5), c.bpm, 1.0e-3);   // whole microseconds a beat in the file
        else
            EXPECT_EQ (clipPlaces(), c.places);
    }
}
