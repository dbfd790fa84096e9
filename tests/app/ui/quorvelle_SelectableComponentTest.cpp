// Selecting a tile's object with the mouse, on the tile itself and through the level
// meter and the volume fader that sit on it.

#include "quorvelle_LookAndFeelTestSupport.h"

#include <ui/SelectableComponent.h>
#include <ui/widgets/LevelMeterComponent.h>
#include <ui/widgets/VolumeControlComponent.h>

using namespace quorvelle_app_test;

namespace
{
    struct Thing  : public quorvelle_engine::Selectable
    {
        // Announcing here, in the derived destructor's body, means listeners hear of it while the
        // object is still a whole Thing, its description included.
        // ATileWhoseObjectWentSelectsNothing destroys one with its tile still alive.
        ~Thing() override       { notifyListenersOfDeletion(); }
        juce::String getSelectableDescription() override    { return "Thing"; }
    };

    // Being a component as well lets a meter or a fader sit on it as a child. Every status it is
    // told of is kept in order, so a test can look at the latest.
    struct Tile  : public juce::Component,
                   public SelectableComponent
    {
        Tile (Thing& t, quorvelle_engine::SelectionManager& m) : SelectableComponent (&t, m) {}
        void selectionStatusChanged (bool now) override     { changes.add (now); }
        juce::Array<bool> changes;
    };

    // The overrides return fixed values or do nothing: the tests only use the base class's
    // selectOnMouseDown.
    struct Fader  : public VolumeControlComponent
    {
        Fader() : VolumeControlComponent (true) {}
        void setVolumeFaderPosition (float) override    {}
        float getVolumeFaderPosition (bool) override     { return 0.5f; }
        void resetToDefault() override                   {}
        juce::String getVolumeText() override            { return {}; }
        void setPan (float) override                     {}
        float getPan (bool) override                     { return 0.0f; }
        juce::String getVolumeTooltip() override         { return {}; }
        juce::String getPanTooltip() override            { return {}; }
        bool acceptsMouseWheel() override                { return true; }
        juce::Colour getControlColour() override         { return juce::Colours::red; }
    };

    class SelectableComponentTest  : public LookAndFeelTest
    {
    protected:
        // The timer is created before a test body makes its managers, things and tiles, and after
        // the base fixture's own set-up.
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            quorvelle_engine::SelectableUpdateTimer::createInstance();
        }

        // Builds a single click at (2, 2) that names c as both the event's component and its
        // originator. The tests hand it straight to a handler, so no window or real mouse is
        // needed.
        static juce::MouseEvent press (juce::Component& c, juce::ModifierKeys mods)
        {
            return { juce::Desktop::getInstance().getMainMouseSource(), { 2.0f, 2.0f }, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                     &c, &c, juce::Time::getCurrentTime(), { 2.0f, 2.0f }, juce::Time::getCurrentTime(), 1, false };
        }

        // Runs the message loop for 20 ms so that a tile can hear of a selection change. A
        // manager's own answers are checked without it, straight after the press.
        static void pump()      { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }
    };
}

TEST_F (SelectableComponentTest, APressSelectsAloneShiftAddsAndCommandToggles)
{
    // The managers are declared first and so destroyed last, after the tiles and then the things
    // that refer to them.
    quorvelle_engine::SelectionManager manager, other;
    Thing a, b;
    Tile tileA (a, manager), tileB (b, manager);
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

    tileA.userPressedMouse (press (tileA, left));
    EXPECT_TRUE (manager.isSelected (&a));

    tileB.userPressedMouse (press (tileB, left));
    EXPECT_FALSE (manager.isSelected (&a));
    EXPECT_TRUE (manager.isSelected (&b));

    tileA.userPressedMouse (press (tileA, left.withFlags (juce::ModifierKeys::shiftModifier)));
    EXPECT_EQ (manager.getNumObjectsSelected(), 2);

    // Command deselects a selected object in every manager, and adds an unselected one.
    other.select (&a, false);
    tileA.userPressedMouse (press (tileA, left.withFlags (juce::ModifierKeys::commandModifier)));
    EXPECT_FALSE (manager.isSelected (&a));
    EXPECT_FALSE (other.isSelected (&a));
    EXPECT_TRUE (manager.isSelected (&b));
    tileA.userPressedMouse (press (tileA, left.withFlags (juce::ModifierKeys::commandModifier)));
    EXPECT_EQ (manager.getNumObjectsSelected(), 2);

    // isSelected and changes are the tile's own state, so they are read after the loop has run.
    // Only the last change is checked, not how many of the quick changes before it were reported.
    pump();
    EXPECT_TRUE (tileA.isSelected());
    EXPECT_FALSE (tileA.changes.isEmpty());
    EXPECT_TRUE (tileA.changes.getLast());
}

TEST_F (SelectableComponentTest, AMeterOnATileSelectsItsObjectOnEveryPress)
{
    quorvelle_engine::SelectionManager manager;
    Thing a, b;
    Tile tile (a, manager);
    quorvelle_engine::LevelMeasurer measurer;
    LevelMeterComponent meter (measurer, "Meter", true);
    tile.addAndMakeVisible (meter);

    // Passing false replaces the selection, so b is selected alone before the press, which must
    // both add a and drop b.
    manager.select (&b, false);
    meter.mouseDown (press (meter, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (manager.isSelected (&a));
    EXPECT_FALSE (manager.isSelected (&b));

    // A menu click selects too.
    manager.select (&b, false);
    meter.mouseDown (press (meter, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (manager.isSelected (&a));

    // A meter anywhere else selects nothing.
    juce::Component plain;
    LevelMeterComponent loose (measurer, "Loose", true);
    plain.addAndMakeVisible (loose);
    manager.select (&b, false);
    loose.mouseDown (press (loose, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (manager.isSelected (&b));
}

TEST_F (SelectableComponentTest, AFaderSelectsAnUnselectedTileButKeepsAMultipleSelection)
{
    quorvelle_engine::SelectionManager manager;
    Thing a, b;
    Tile tileA (a, manager), tileB (b, manager);
    Fader fader;
    tileA.addAndMakeVisible (fader);
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

    manager.select (&b, false);
    // The tile's own flag has to be up to date before the fader is pressed, as the assertion
    // before the second press also demands.
    pump();
    fader.selectOnMouseDown (press (fader, left));
    EXPECT_TRUE (manager.isSelected (&a));
    EXPECT_FALSE (manager.isSelected (&b));

    manager.select (&b, true);
    pump();
    ASSERT_TRUE (tileA.isSelected());
    // The same plain press on the tile itself would leave one object selected; through the fader
    // both stay.
    fader.selectOnMouseDown (press (fader, left));
    EXPECT_EQ (manager.getNumObjectsSelected(), 2);
}

TEST_F (SelectableComponentTest, ATileWhoseObjectWentSelectsNothing)
{
    quorvelle_engine::SelectionManager manager;
    // Held by pointer so that it can be destroyed while the tile that refers to it lives on.
    auto thing = std::make_unique<Thing>();
    Tile tile (*thing, manager);
    thing.reset();
    EXPECT_EQ (tile.getSelectable(), nullptr);
    tile.userPressedMouse (press (tile, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (manager.getNumObjectsSelected(), 0);
}
