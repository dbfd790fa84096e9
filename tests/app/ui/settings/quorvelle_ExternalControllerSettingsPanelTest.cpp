// The control surfaces page over the real control-surface manager: one row per
// controller with its device columns, selection into the page's selection manager,
// reselection by name when the manager changes, and the layout and painting.

#include "../../quorvelle_AppTestSupport.h"
#include "quorvelle_SettingsTestSupport.h"
#include "../quorvelle_MidiLearnTestSupport.h"

#include "../propertypanels/quorvelle_PanelTestSupport.h"
#include <ui/settings/ControlSurfacePanels.h>
#include <ui/settings/ExternalControllerSettingsPanel.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_NovationAutomap.h>

#include <quorvelle_engine/control_surfaces/quorvelle_CustomControlSurface.h>
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalController.h>
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>

using namespace quorvelle_app_test;
using quorvelle_engine::ExternalControllerManager;

namespace
{
    // Each test fills the process-wide controller manager, builds the real page over it and then
    // reads the page back through its accessors or its painted pixels. The fixture owns the added
    // controllers and the page, and the tests add controllers before making the page, so its first
    // listing already holds them. Later changes to the manager arrive asynchronously, so a test
    // has to run the message loop before it looks at the page again.
    class ExternalControllerSettingsPanelTest  : public DefaultSchemeAppTest
    {
    protected:
        // Members would otherwise be destroyed only after the base class has torn down. The
        // explicit resets put the page first, then the controllers it lists, then the application
        // support beneath both.
        void TearDown() override
        {
            page.reset();
            controllers.reset();
            DefaultSchemeAppTest::TearDown();
        }

        std::unique_ptr<ScopedCustomControllers> controllers = std::make_unique<ScopedCustomControllers>();
        std::unique_ptr<ExternalControllerSettingsPanel> page;
    };
}

TEST_F (ExternalControllerSettingsPanelTest, RowsFollowTheManagerAndKeepTheSelectionByName)
{
    controllers->add ("Desk", juce::Colours::red);
    auto& mapped = controllers->add ("Pads", juce::Colours::blue);
    // Index 1 is "Pads", the second one added. The flag is set before the page exists, so no
    // change message is needed for row 1 to show its placeholder text.
    ExternalControllerManager::getInstance().getController (1)->needsMidiInput = true;   // an input, but no device chosen

    page = std::make_unique<ExternalControllerSettingsPanel>();
    page->setSize (900, 600);

    ASSERT_EQ (page->getControllerNames(), juce::StringArray ({ "Desk", "Pads" }));
    EXPECT_EQ (page->getDeviceList().getModel()->getNumRows(), 2);

    struct Row { int row; const char* input; const char* output; };
    const Row rows[] = {
        { 0, "", "" },                                    // neither direction used
        { 1, "<No Device Selected>", "" },
        { 7, "", "" },                                    // beyond the list
    };

    for (auto& r : rows)
    {
        SCOPED_TRACE (r.row);
        EXPECT_EQ (page->getInputText (r.row), juce::String (r.input));
        EXPECT_EQ (page->getOutputText (r.row), juce::String (r.output));
    }

    // Selecting a row selects its surface; a row beyond the list deselects.
    page->getDeviceList().selectRow (1);
    // Stops the test here if nothing is selected, since the next line reads object 0.
    ASSERT_EQ (page->getSelectionManager()->getNumObjectsSelected(), 1);
    EXPECT_EQ (page->getSelectionManager()->getSelectedObject (0), &mapped);

    // The manager's changes reach the page by message; the selection follows the name.
    auto& manager = ExternalControllerManager::getInstance();
    manager.createCustomController ("Another");
    // Runs messages until the new row shows, for at most five seconds. A timeout ends the test,
    // because the checks below assume three names.
    ASSERT_TRUE (dispatchUntil ([this] { return page->getControllerNames().size() == 3; }, 5000));
    EXPECT_EQ (page->getControllerNames()[2], "Another");
    EXPECT_EQ (page->getDeviceList().getSelectedRow(), 1);

    // Removing "Desk" moves "Pads" from row 1 to row 0 and "Another" to row 1. A selection kept by
    // row number would now be on "Another", so row 0 together with the same object proves it went
    // by name.
    manager.deleteController (manager.getController (0));
    ASSERT_TRUE (dispatchUntil ([this] { return page->getControllerNames().size() == 2; }, 5000));
    EXPECT_EQ (page->getDeviceList().getSelectedRow(), 0);
    EXPECT_EQ (page->getSelectionManager()->getSelectedObject (0), &mapped);

    // The selected one goes: nothing stays selected.
    manager.deleteController (manager.getController (0));
    // "Another" has now moved up to row 0, where "Pads" was selected, so an empty selection also
    // shows that the row number was not reused.
    ASSERT_TRUE (dispatchUntil ([this] { return page->getControllerNames().size() == 1; }, 5000));
    EXPECT_EQ (page->getDeviceList().getNumSelectedRows(), 0);
    EXPECT_EQ (page->getSelectionManager()->getNumObjectsSelected(), 0);
}

TEST_F (ExternalControllerSettingsPanelTest, LayoutPutsTheHolderBelowAndTheButtonUnderTheList)
{
    page = std::make_unique<ExternalControllerSettingsPanel>();

    struct Case { int w, h; juce::Rectangle<int> holder, button, list; };
    // Worked for 1000 x 600: the holder starts at 600 - 150 = 450, the list is B - M = 438 - 32 =
    // 406 high and ends at 412, and the button follows 4 pixels lower at 416. At 200 wide, L is
    // 188 and the button narrows from 300 to match it.
    const Case cases[] = {
        // D = max(round(H/4), 100) = 150; B = 438; M = 32; L = 800.
        { 1000, 600, { 0, 450, 1000, 150 }, { 6, 416, 300, 24 }, { 6, 6, 800, 406 } },
        // Small: D = 100 (the minimum); B = 88; M = 32; L = 188.
        { 200, 200, { 0, 100, 200, 100 }, { 6, 66, 188, 24 }, { 6, 6, 188, 56 } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        // One page is resized for both cases, so the second also shows that nothing lingers from
        // the larger layout.
        page->setSize (c.w, c.h);
        EXPECT_EQ (page->getDetailComponentHolder()->getBounds(), c.holder);
        EXPECT_EQ (page->getCreateButton().getBounds(), c.button);
        // Bounds are relative to a component's parent, so the list's own would not compare with
        // the table; its container is measured instead.
        EXPECT_EQ (page->getDeviceList().getParentComponent()->getBounds(), c.list);
    }

    EXPECT_EQ (page->getCreateButton().getName(), "Create New Custom Control Surface...");
    EXPECT_TRUE (page->getDescription().startsWith ("Control Surfaces:\r\n\r\nIf you have any external control surfaces"));
}

TEST_F (ExternalControllerSettingsPanelTest, ActiveRowsDrawTheirNameFullAndInactiveOnesFaded)
{
    controllers->add ("On", juce::Colours::red, true);
    controllers->add ("Off", juce::Colours::red, false);
    page = std::make_unique<ExternalControllerSettingsPanel>();
    page->setSize (600, 400);

    auto maxAlphaOfRow = [this] (int row)
    {
        // The image starts cleared to transparent, so any alpha found later comes from the row's
        // painting.
        juce::Image image (juce::Image::ARGB, 600, 20, true);
        {
            // The inner scope ends the drawing context before the pixels are read.
            juce::Graphics g (image);
            page->paintListBoxItem (row, g, 600, 20, false);
        }

        // Glyph edges are antialiased, so the strongest pixel, not an average, stands for the
        // opacity of the text.
        int best = 0;

        for (int x = 6; x < 194; ++x)
            for (int y = 2; y < 18; ++y)
                best = std::max (best, (int) image.getPixelAt (x, y).getAlpha());

        return best;
    };

    const auto on = maxAlphaOfRow (0), off = maxAlphaOfRow (1);
    EXPECT_GT (on, 0);
    // For example, 255 for the active row and 153 for the inactive one give 0.6; the tolerance
    // accepts 141 to 165. Without the cast, integer division would give 0.
    EXPECT_NEAR ((double) off / on, 0.6, 0.05);
}

TEST_F (ExternalControllerSettingsPanelTest, StartUpListsTheAutomapSurfaceWithItsSettings)
{
    // The panel lookup near the end of this test depends on this registration.
    registerControlSurfacePanelClasses();
    auto& manager = ExternalControllerManager::getInstance();
    manager.initialise();

    page = std::make_unique<ExternalControllerSettingsPanel>();
    page->setSize (900, 600);
    const auto names = page->getControllerNames();
    const int row = names.indexOf ("Novation Automap Universal");
    ASSERT_GE (row, 0) << names.joinIntoString (", ");
    // Were the Automap row the first, index -1 would yield an empty string from the array, failing
    // this check without reading out of range.
    EXPECT_EQ (names[row - 1], "Novation ReMOTE SL");

    // Its row selects the surface, whose panel offers the Automap settings.
    page->getDeviceList().selectRow (row);
    ASSERT_EQ (page->getSelectionManager()->getNumObjectsSelected(), 1);
    auto* automap = dynamic_cast<quorvelle_engine::NovationAutomap*> (page->getSelectionManager()->getSelectedObject (0));
    ASSERT_NE (automap, nullptr);
    EXPECT_EQ (automap, quorvelle_engine::NovationAutomap::getInstance());

    // The lookup takes a list of selected objects, so the single surface is wrapped in one, and
    // the same list then builds the property rows.
    quorvelle_engine::SelectableList list;
    list.add (automap);
    auto* panel = SelectableClassWithPropertyPanel::findPanelClassFor (list);
    ASSERT_NE (panel, nullptr);
    const auto rows = rowIdsOf (panel->createPropertySet (list));
    EXPECT_TRUE (rows.contains ("Map native plugins")) << rows.joinIntoString (", ");
    EXPECT_TRUE (rows.contains ("Map VST plugins")) << rows.joinIntoString (", ");
    manager.shutdown();
}
