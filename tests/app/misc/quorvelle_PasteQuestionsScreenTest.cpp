// The question that several dropped files with a broadcast-wave time stamp bring, on an X
// display of this process: a question box with its 200 by 20 "Snap to BWAV" tick box and
// the "One track" and "Separate tracks" buttons, answered with real clicks, lays the clips
// out as answered; in both colour schemes, with screenshots.

#include "../quorvelle_AppTestSupport.h"
#include "../quorvelle_EditTabTestSupport.h"
#include "../quorvelle_InProcessDisplay.h"
#include "../quorvelle_XTestSupport.h"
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
    template <typename ComponentType>
    ComponentType* findChild (juce::Component& parent, const juce::String& text)
    {
        for (auto* c : parent.getChildren())
        {
            if (auto* b = dynamic_cast<ComponentType*> (c); b != nullptr && b->getButtonText() == text)
                return b;

            if (auto* b = findChild<ComponentType> (*c, text))
                return b;
        }

        return nullptr;
    }

    bool clickAt (juce::Point<int> screenPoint)
    {
        return runXdotool (getDisplayForThisProcess(), { "mousemove", std::to_string (screenPoint.x),
                                                         std::to_string (screenPoint.y), "click", "1" });
    }

    class PasteQuestionsScreenTest  : public AppTest
    {
    protected:
        void SetUp() override
        {
            AppTest::SetUp();

            if (! findProgram ("Xvfb").existsAsFile() || ! findProgram ("xdotool").existsAsFile())
                GTEST_SKIP() << "Xvfb or xdotool is not installed";

            ASSERT_FALSE (getDisplayForThisProcess().empty()) << "Xvfb would not start";
            ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr)
                << "no screen: run this test in a process of its own, as ctest does";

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
        juce::StringArray clipPlaces() const
        {
            juce::StringArray places;
            const auto tracks = edit->getTracksOfType<AudioTrack>();

            for (int t = 0; t < tracks.size(); ++t)
                for (auto* c : tracks[t]->getClips())
                    places.add (juce::String (t) + "@" + juce::String (c->getStartTime(), 3));

            return places;
        }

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

        responder.dialogAnswers.push_back ([&] (juce::Component& dialog)
        {
            auto* box = dynamic_cast<juce::AlertWindow*> (&dialog);
            EXPECT_NE (box, nullptr);

            if (box == nullptr)
                return -1;

            EXPECT_EQ (box->getAlertType(), juce::MessageBoxIconType::QuestionIcon);
            EXPECT_EQ (box->getName(), "Add multiple files");

            auto* snap = findChild<juce::ToggleButton> (dialog, "Snap to BWAV");
            auto* button = findChild<juce::TextButton> (dialog, c.button);
            EXPECT_NE (findChild<juce::TextButton> (dialog, "One track"), nullptr);
            EXPECT_NE (findChild<juce::TextButton> (dialog, "Separate tracks"), nullptr);

            if (snap == nullptr || button == nullptr)
                return -1;

            EXPECT_EQ (snap->getWidth(), 200);
            EXPECT_EQ (snap->getHeight(), 20);
            EXPECT_FALSE (snap->getToggleState());

            int result = -1;
            dialog.enterModalState (true, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }), false);

            if (! quorvelle_test::pumpUntil ([&] { return dialog.isShowing(); }, 5000))
            {
                ADD_FAILURE() << "the question box did not show";
                return -1;
            }

            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
            const auto shot = x->grabScreen (dialog.getScreenBounds());
            saveScreenshot (shot, "paste question " + name);

            // The tick box's text is drawn in the box's own text colour, which reads on the
            // box in either scheme (the icon lies behind its left part, so pixels of that
            // colour are counted rather than pixels unlike the background).
            const auto textColour = dialog.findColour (juce::AlertWindow::textColourId);
            const auto text = snap->getBounds().withTrimmedLeft (snap->getHeight() + 2);
            const int inTextColour = text.getWidth() * text.getHeight() - countPixelsUnlike (shot, text, textColour, 110);
            EXPECT_GT (inTextColour, 40) << "the tick box's text is not in the text colour " << textColour.toDisplayString (false);

            if (c.tick)
            {
                // The tick at the box's left end.
                EXPECT_TRUE (clickAt (snap->getScreenPosition() + juce::Point<int> (10, 10)));
                EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return snap->getToggleState(); }, 5000))
                    << "a click on the tick box did not tick it";
            }

            EXPECT_TRUE (clickAt (button->getScreenBounds().getCentre()));
            EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return result >= 0; }, 5000))
                << "a click on \"" << c.button << "\" did not answer the box";
            return result;
        });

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
