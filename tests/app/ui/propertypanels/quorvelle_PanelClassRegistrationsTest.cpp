// The registrations of the panel classes: made once, removed and made again.

#include "../properties/quorvelle_PropertyRowTestSupport.h"

#include <ui/propertypanels/PanelClassRegistrations.h>
#include <ui/widgets/StandardDialogueBox.h>

using namespace quorvelle_app_test;

// Checks that registering the panel classes twice adds nothing to registering them once, and that
// they can be removed and registered again. A dialogue object serves as the probe: whether a class
// is found for it shows whether the registrations are in force.
class PanelClassRegistrationsTest  : public PropertyRowTest {};

//==============================================================================
namespace
{
    struct PlainDialog  : public SimpleDialogBox
    {
        PlainDialog() : SimpleDialogBox ("Plain", 4, 2, 50, "OK") {}
        void setProperty (const juce::String&, const juce::var&) override   {}
        juce::var getProperty (const juce::String&) override                { return {}; }
    };
}

TEST_F (PanelClassRegistrationsTest, ThePanelClassesAreRegisteredOnceAndCanBeRemovedAgain)
{
    PlainDialog dialog;
    StandardDialogueBox::InternalSelectable dialogObject (dialog);

    registerPanelClasses();
    const int count = getNumPanelClassRegistrations();
    EXPECT_GE (count, 2);
    EXPECT_NE (dynamic_cast<StandardDialogueBoxSelectableClass*> (quorvelle_engine::SelectableClass::findClassFor (&dialogObject)), nullptr);

    registerPanelClasses();
    // The count from the first call is the measure here and after the removal, so the test does
    // not depend on how many classes there are.
    EXPECT_EQ (getNumPanelClassRegistrations(), count);

    unregisterPanelClasses();
    EXPECT_EQ (getNumPanelClassRegistrations(), 0);
    EXPECT_EQ (quorvelle_engine::SelectableClass::findClassFor (&dialogObject), nullptr);

    registerPanelClasses();
    EXPECT_EQ (getNumPanelClassRegistrations(), count);
    EXPECT_NE (quorvelle_engine::SelectableClass::findClassFor (&dialogObject), nullptr);
}
