// The question that several dropped files with a broadcast-wave time stamp bring, on an X
// display of this process: a question box with its 200 by 20 "Snap to BWAV" tick box and
// the "One track" and "Separate tracks" buttons, answered with real clicks, lays the clips
// out as answered; in both colour schemes, with screenshots.

#include "quorvelle_SnapBoxClicks.h"
#include "quorvelle_PasteQuestionsTestSupport.h"
#include "../quorvelle_EditTabTestSupport.h"
#include <quorvelle_DroppedFiles.h>

#include <ui/LookAndFeelInstances.h>

#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditPaste.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class PasteQuestionsScreenTest  : public AppTest
    {
    protected:
        void SetUp() override
        {
            AppTest::SetUp();

            if (! findProgram ("Xvfb").existsAsFile() || ! findProgram ("xdotool").existsAsFile())
                GTEST_SKIP() << "Xvfb or xdotool is not installed";

            ASSERT_TRUE (hasScreenForThisProcess());

            LookAndFeelInstances::getInstance()->createLookAndFeels();
            x = std::make_unique<XClient> (getDisplayForThisProcess());
            ASSERT_TRUE (x->isConnected());
            projects.setUp (temp.folder);
        }

        void TearDown() override
        {
            edit.reset();
            projects.tearDown();

            if (auto* instances = LookAndFeelInstances::getInstanceWithoutCreating())
                instances->setLightColourScheme (false);

            x.reset();
            AppTest::TearDown();
        }

        /** Every clip of the edit as (track index, start). */
        juce::StringArray clipPlaces() const    { return describeClipPlaces (*edit); }

        std::unique_ptr<XClient> x;
        EditTabProjects projects;
        std::unique_ptr<Edit> edit;
    };
}

TEST_F (PasteQuestionsScreenTest, TheSnapBoxAndTheButtonClickedLayTheStampedFilesOut)
{
    const juce::Array<ProjectItemID> sources { quorvelle_test::addDroppedWave (*projects.project, "plain"),
                                               quorvelle_test::addDroppedWave (*projects.project, "stamped", 44100 * 7) };

    struct Case { bool light; bool tick; const char* button; juce::StringArray places; };
    const Case cases[] =
    {
        { false, true,  "Separate tracks", { "0@2.000", "1@7.000" } },   // the stamped file at its stamp
        { true,  false, "Separate tracks", { "0@2.000", "1@2.000" } },
        { true,  false, "One track",       { "0@2.000", "0@3.000" } },   // end to end
    };

    for (auto& c : cases)
    {
        const juce::String name = juce::String (c.light ? "Light" : "Default") + " " + (c.tick ? "snap " : "") + c.button;
        SCOPED_TRACE (name);
        LookAndFeelInstances::getInstance()->setLightColourScheme (c.light);

        responder.dialogAnswers.push_back (clickSnapBoxAnswer (*x, "paste question " + name, c.tick, c.button));

        edit = Edit::createNewEdit (ProjectItemID (projects.project->getProjectId(), 77));
        auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
        ASSERT_NE (track, nullptr);
        auto set = quorvelle_test::droppedClipSet (sources, "wave");
        pasteClipSet (*edit, edit->getViewState(), *set, track, false, false, 2.0, false, 0, false, false);

        EXPECT_TRUE (responder.dialogAnswers.empty()) << "the question was not asked";
        EXPECT_EQ (clipPlaces(), c.places);
        edit.reset();
    }
}
