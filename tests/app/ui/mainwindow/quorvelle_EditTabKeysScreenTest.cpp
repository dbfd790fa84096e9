// Keys given to an edit tab while one of its panels' text fields has the keyboard.

#include "../../quorvelle_InProcessAppSupport.h"

#include <quorvelle_engine/model/edit/quorvelle_MarkerManager.h>
#include <ui/properties/StringPropertyComp.h>

using namespace quorvelle_engine;

namespace quorvelle_app_test
{
namespace
{
    class EditTabKeysScreenTest  : public AppTest
    {
    protected:
        void SetUp() override
        {
            AppTest::SetUp();

            if (! findProgram ("Xvfb").existsAsFile())
                GTEST_SKIP() << "Xvfb is not installed";

            inProcess.setUp (temp.folder);

            if (HasFatalFailure())
                return;

            auto item = createEditItem (*inProcess.projects.project, "keys");
            ASSERT_NE (item, nullptr);
            tab = inProcess.openEditInNewWindow (item);
            ASSERT_NE (tab, nullptr);
            edit = tab->getEdit();
        }

        void TearDown() override
        {
            inProcess.tearDown();
            AppTest::TearDown();
        }

        InProcessApp inProcess;
        juce::Component::SafePointer<EditTab> tab;
        Edit* edit = nullptr;
    };
}
}

using namespace quorvelle_app_test;

TEST_F (EditTabKeysScreenTest, SavingWorksWhileANewMarkersNameFieldHasTheKeyboard)
{
    auto* window = tab->getTopLevelComponent();
    window->toFront (true);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return window->isShowing(); }));

    MarkerManager markers (*edit);
    auto* marker = markers.createMarker (*tab->getViewState(), -1, 0, tab->getSelectionManager(), 2.0, 0.0);
    ASSERT_NE (marker, nullptr);

    StringPropComp* field = nullptr;
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&]
    {
        field = dynamic_cast<StringPropComp*> (juce::Component::getCurrentlyFocusedComponent());
        return field != nullptr;
    }, 5000)) << "focused: " << (juce::Component::getCurrentlyFocusedComponent() != nullptr
                                   ? typeid (*juce::Component::getCurrentlyFocusedComponent()).name() : "nothing");

    ASSERT_TRUE (edit->hasChangedSinceSaved());
    auto* peer = field->getPeer();
    ASSERT_NE (peer, nullptr);
    peer->handleKeyPress (juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 19));
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return ! edit->hasChangedSinceSaved(); }, 5000))
        << "ctrl+s did not save while the name field had the keyboard";
}
