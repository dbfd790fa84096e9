// The Control Surfaces page's panels of the Mackie Control Universal and its extenders over
// the real control-surface manager: the rows and what they change, the extender count, and
// the unit order dialog, read, dragged, saved and cancelled, painted in both schemes.

#include "../quorvelle_LookAndFeelTestSupport.h"
#include "../quorvelle_MidiLearnTestSupport.h"
#include "quorvelle_SettingsTestSupport.h"
#include "../propertypanels/quorvelle_PanelTestSupport.h"

#include <ui/ColourScheme.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <ui/settings/ControlSurfacePanels.h>
#include <ui/settings/ExternalControllerSettingsPanel.h>

#include <quorvelle_engine/control_surfaces/quorvelle_ExternalController.h>
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_MackieMCU.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_MackieXT.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    using Dialog = MackieMCUSelectableClass::MCUOrderDialog;

    // Each test starts from the base fixture with the panel classes registered and its own
    // ScopedCustomControllers. Tests call startManager() when they need real Mackie surfaces, then
    // read and write rows through get() and set() with the row's label as the property id, so a
    // change takes the panel's own path to the surface. The order dialog is built directly, or run
    // from its row with a callback queued in responder.dialogAnswers.
    struct ControlSurfacePanelsTest  : public LookAndFeelTest
    {
        void SetUp() override
        {
            // The base goes first, so the panel classes are registered in an environment that is
            // already set up. The tests look them up through findPanelClassFor().
            LookAndFeelTest::SetUp();
            registerControlSurfacePanelClasses();
        }

        void TearDown() override
        {
            // Left to the destructor, the controllers would outlive the base's TearDown().
            // Resetting them here lets them go while the base environment still stands.
            controllers.reset();
            LookAndFeelTest::TearDown();
        }

        ExternalControllerManager& manager()    { return ScopedCustomControllers::manager(); }

        // Starts the manager with that many extenders. The returned Mackie is controller 0 and its
        // extenders follow from index 1. The order lists unit numbers by position from the left,
        // with 0 for the Mackie itself and n for its XT #n.
        MackieMCU& startManager (int numExtenders, const juce::String& order = "0 1 2 3")
        {
            // Both settings are written before initialise(), so the manager starts with this count
            // and order.
            GlobalFunctions::setProperty ("xtCount", numExtenders);
            GlobalFunctions::setProperty ("xtIndices", order);
            manager().initialise();
            return *dynamic_cast<MackieMCU*> (manager().getController (0)->surface.get());
        }

        static juce::StringArray rowNames (const UIPropertySet& set)   { return quorvelle_app_test::rowIdsOf (set); }

        juce::var get (SelectableClassWithPropertyPanel& panel, Selectable& s, const juce::String& id)
        {
            // The parameters are filled in by hand with a selection of one object, and the value
            // comes from the panel class, not from the surface itself.
            SelectableClassWithPropertyPanel::GetPropertyParams p;
            p.selection.add (&s);
            p.propertyID = PropertyID (id);
            return panel.getProperty (p);
        }

        void set (SelectableClassWithPropertyPanel& panel, Selectable& s, const juce::String& id, const juce::var& v)
        {
            // This is the counterpart of get(). For a button row such as the extender order,
            // setting the value is what presses it, and the call returns after the dialog has run.
            SelectableClassWithPropertyPanel::SetPropertyParams p;
            p.selection.add (&s);
            p.propertyID = PropertyID (id);
            p.value = v;
            panel.setProperty (p);
        }

        /** The texts of the dialog's rows, top to bottom. */
        static juce::StringArray shownUnits (Dialog& dialog)
        {
            // A ListBox makes components for the rows in view, so the dialog needs a size before
            // this is called. Rows without a component are skipped, and the name is worked out
            // from the item's unit number, not read from what is painted.
            auto& list = dialog.getContent().list;
            juce::StringArray texts;

            for (int row = 0; row < list.getNumRows(); ++row)
                if (auto* item = dynamic_cast<Dialog::MCUOrderListItem*> (list.getComponentForRowNumber (row)))
                    texts.add (Dialog::MCUOrderListItem::getUnitName (item->unit));

            return texts;
        }

        // This is created with the fixture object, thus before SetUp() runs.
        std::unique_ptr<ScopedCustomControllers> controllers = std::make_unique<ScopedCustomControllers>();
    };

    // The label doubles as the property id, so the same text is compared in the row list and used
    // to press the row.
    const char* const extenderOrderRow = "Set extender order...";

    SelectableList listOf (Selectable& s)
    {
        SelectableList list;
        list.add (&s);
        return list;
    }

    /** A row of that label among the component's children, at any depth. */
    PropertyComp* findRow (juce::Component& parent, const juce::String& label)
    {
        // The search is depth first. A child is tested before its own children, and the first
        // match in child order wins. The result is null when no row has the label.
        for (auto* child : parent.getChildren())
        {
            if (auto* row = dynamic_cast<PropertyComp*> (child); row != nullptr && row->propertyID.text == label)
                return row;

            if (auto* found = findRow (*child, label))
                return found;
        }

        return nullptr;
    }
}

// Both panels are found through the class lookup, so this also checks that an extender is not
// taken for a Mackie.
TEST_F (ControlSurfacePanelsTest, TheMackiePanelAddsTheExtenderRowsAndTheExtendersHaveNoColourRows)
{
    auto& mcu = startManager (1);
    auto& xt = *dynamic_cast<MackieXT*> (manager().getController (1)->surface.get());

    auto* mcuPanel = SelectableClassWithPropertyPanel::findPanelClassFor (listOf (mcu));
    auto* xtPanel = SelectableClassWithPropertyPanel::findPanelClassFor (listOf (xt));
    ASSERT_NE (dynamic_cast<MackieMCUSelectableClass*> (mcuPanel), nullptr);
    ASSERT_NE (xtPanel, nullptr);
    // The extender does get a panel, but not the Mackie's class, which is the one that adds the
    // extender rows.
    EXPECT_EQ (dynamic_cast<MackieMCUSelectableClass*> (xtPanel), nullptr);

    EXPECT_EQ (rowNames (mcuPanel->createPropertySet (listOf (mcu))),
               juce::StringArray ({ "Input Device", "Output Device", "Colour Selection", "Colour", "Extenders", extenderOrderRow }));
    EXPECT_EQ (rowNames (xtPanel->createPropertySet (listOf (xt))),
               juce::StringArray ({ "Input Device", "Output Device" }));

    // The extender count goes through the manager, which makes and deletes the extenders.
    EXPECT_EQ ((int) get (*mcuPanel, mcu, "Extenders"), 1);
    // Three extenders fill the manager's places 1 to 3, so XT #3 is found at index 3. The xt
    // reference from above is not used from here on, since changing the count can delete the
    // extender behind it.
    set (*mcuPanel, mcu, "Extenders", 3);
    EXPECT_EQ ((int) GlobalFunctions::getProperty ("xtCount"), 3);
    EXPECT_EQ (mcu.getExtenders().size(), 3);
    EXPECT_EQ (manager().getController (3)->surface->surfaceName, "Mackie Control Universal XT #3");
    // Zero is the low end of the count: the Mackie stays and its list of extenders is empty.
    set (*mcuPanel, mcu, "Extenders", 0);
    EXPECT_TRUE (mcu.getExtenders().isEmpty());
    EXPECT_EQ ((int) get (*mcuPanel, mcu, "Extenders"), 0);

    // Colour rows: the value text is the colour's hexadecimal ARGB; "#" and other
    // characters are skipped when writing.
    auto& controller = *mcu.owner;
    // The eight digits are read as alpha ff, red 00, green ff, blue 00, an opaque green. The text
    // read back has no "#".
    set (*mcuPanel, mcu, "Colour", "#ff00ff00");
    EXPECT_EQ (controller.selectionColour, juce::Colour (0xff00ff00));
    EXPECT_EQ (get (*mcuPanel, mcu, "Colour").toString(), "ff00ff00");
    set (*mcuPanel, mcu, "Colour Selection", true);
    EXPECT_TRUE (controller.showSelection);

    // An input the system no longer has shows as the no-device entry.
    controller.setMidiInputDevice ("Gone Desk");
    EXPECT_EQ (get (*mcuPanel, mcu, "Input Device").toString(), ExternalController::getNoDeviceText());
    // Choosing the no-device entry stores an empty name, not the entry's display text.
    set (*mcuPanel, mcu, "Input Device", ExternalController::getNoDeviceText());
    EXPECT_EQ (controller.midiInputDeviceName, "");
}

// Every case goes through a full round: store a count and an order, open the dialog, compare its
// rows, press OK and compare what is stored.
TEST_F (ControlSurfacePanelsTest, TheOrderDialogReadsTheStoredOrderAndRepairsIt)
{
    // The fields are the number of extenders, the order as stored, the rows expected from top to
    // bottom, and the order expected after OK.
    struct Case { int count; const char* stored; juce::StringArray shown; const char* saved; };
    // The dialog shows the units in use, while the saved text names all four. With one extender,
    // "3 2 1 0" keeps units 1 and 0 in that order for the rows, and 2 and 3 are added behind them,
    // giving "1 0 2 3". Text without a usable number falls back to "0 1 2 3".
    const Case cases[] =
    {
        { 0, "0 1 2 3", { "Mackie Control Universal" }, "0 1 2 3" },
        { 2, "2 0 1 3", { "Mackie Control Universal XT #2", "Mackie Control Universal", "Mackie Control Universal XT #1" }, "2 0 1 3" },
        { 1, "3 2 1 0", { "Mackie Control Universal XT #1", "Mackie Control Universal" }, "1 0 2 3" },
        { 1, "x",       { "Mackie Control Universal", "Mackie Control Universal XT #1" }, "0 1 2 3" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        // The settings must be in place before the dialog is built. The manager is not initialised
        // in this test, so there are no Mackie surfaces behind the dialog.
        GlobalFunctions::setProperty ("xtCount", c.count);
        GlobalFunctions::setProperty ("xtIndices", c.stored);

        Dialog dialog;
        // Without a size the list would have no row components and shownUnits() would come back
        // empty.
        dialog.setSize (350, 250);
        EXPECT_EQ (shownUnits (dialog), c.shown);

        auto& content = dialog.getContent();
        // The handler is called directly, so the dialog needs neither a window nor a modal loop.
        content.buttonClicked (&content.okButton);
        EXPECT_EQ (GlobalFunctions::getProperty ("xtIndices").toString(), c.saved);
    }
}

TEST_F (ControlSurfacePanelsTest, DraggingAUnitMovesItAndOkAppliesTheOrderToTheDesk)
{
    // Two extenders make three rows, so that a drop from the first to the last also shifts the one
    // between.
    auto& mcu = startManager (2);
    auto* panel = SelectableClassWithPropertyPanel::findPanelClassFor (listOf (mcu));
    ASSERT_NE (panel, nullptr);

    // The callback fills these by reference while the dialog is open. They are compared after it
    // has closed, because the dialog's rows no longer exist then.
    juce::StringArray shownBeforeDrop, shownAfterDrop;

    // The answer has to be queued before the row is pressed. The callback plays the user inside
    // the dialog, and its return value stands for the dialog's result.
    responder.dialogAnswers.push_back ([&] (juce::Component& c)
    {
        auto& dialog = dynamic_cast<Dialog&> (c);
        auto& list = dialog.getContent().list;
        shownBeforeDrop = shownUnits (dialog);

        auto* first = dynamic_cast<Dialog::MCUOrderListItem*> (list.getComponentForRowNumber (0));
        auto* third = dynamic_cast<Dialog::MCUOrderListItem*> (list.getComponentForRowNumber (2));

        // Dropping the first row onto the third.
        juce::DragAndDropTarget::SourceDetails details ("MCUOrderListItem", first, {});
        EXPECT_TRUE (third->isInterestedInDragSource (details));
        third->itemDragEnter (details);
        EXPECT_TRUE (third->dropHighlight);
        third->itemDropped (details);
        // No itemDragExit() is sent here, so the drop itself has to clear the highlight.
        EXPECT_FALSE (third->dropHighlight);
        shownAfterDrop = shownUnits (dialog);

        dialog.getContent().buttonClicked (&dialog.getContent().okButton);
        return 1;
    });

    set (*panel, mcu, extenderOrderRow, true);

    // If the dialog had not run, both lists would be empty, so the test stops here with the
    // clearer message.
    ASSERT_EQ (responder.dialogsRun.size(), 1u);
    EXPECT_EQ (shownBeforeDrop, juce::StringArray ({ "Mackie Control Universal", "Mackie Control Universal XT #1", "Mackie Control Universal XT #2" }));
    EXPECT_EQ (shownAfterDrop, juce::StringArray ({ "Mackie Control Universal XT #1", "Mackie Control Universal XT #2", "Mackie Control Universal" }));
    // The rows 0 1 2 become 1 2 0 after the drop. Unit 3 has no extender and keeps its place at
    // the end of the text.
    EXPECT_EQ (GlobalFunctions::getProperty ("xtIndices").toString(), "1 2 0 3");

    // The desk follows at once: the MCU is now the third box.
    EXPECT_EQ (mcu.unitIndex, 2);
    // A unit's index is its position in the stored order: in "1 2 0 3" unit 1 is at 0, unit 2 at 1
    // and the Mackie, unit 0, at 2.
    EXPECT_EQ (mcu.getExtenders()[0]->unitIndex, 0);
    EXPECT_EQ (mcu.getExtenders()[1]->unitIndex, 1);

    // Cancel saves nothing.
    responder.dialogAnswers.push_back ([] (juce::Component& c)
    {
        auto& dialog = dynamic_cast<Dialog&> (c);
        // The rows are changed before cancelling, so a dialog that saved them regardless would
        // show up in the checks below.
        dialog.getContent().list.moveUnit (0, 1);
        dialog.getContent().buttonClicked (&dialog.getContent().cancelButton);
        return 0;
    });

    set (*panel, mcu, extenderOrderRow, true);
    EXPECT_EQ (GlobalFunctions::getProperty ("xtIndices").toString(), "1 2 0 3");
    EXPECT_EQ (mcu.unitIndex, 2);
}

TEST_F (ControlSurfacePanelsTest, TheMackieIsListedOnTheSettingsPageAndSelectingItShowsItsPanel)
{
    // The controllers must exist before the page is built, as the list is read straight after.
    startManager (1);

    ExternalControllerSettingsPanel page;
    page.setSize (900, 600);
    // Other surfaces may follow in the list, so just the first two places are fixed.
    ASSERT_GE (page.getControllerNames().size(), 2);
    EXPECT_EQ (page.getControllerNames()[0], "Mackie Control Universal");
    EXPECT_EQ (page.getControllerNames()[1], "Mackie Control Universal XT #1");

    page.getDeviceList().selectRow (0);
    // The panel may appear after the selection returns, so the message loop is run until the row
    // turns up, for at most three seconds.
    ASSERT_TRUE (dispatchUntil ([&]
    {
        auto* holder = page.getDetailComponentHolder();
        return holder != nullptr && findRow (*holder, "Extenders") != nullptr;
    }, 3000)) << "the holder shows no extender row";
}

TEST_F (ControlSurfacePanelsTest, TheOrderDialogPaintsItsRowsInBothSchemes)
{
    GlobalFunctions::setProperty ("xtCount", 2);
    GlobalFunctions::setProperty ("xtIndices", "0 1 2 3");

    for (const char* schemeName : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (schemeName);

        // The scheme is picked by name and applied before the dialog is built and painted.
        for (auto& scheme : getColourSchemes())
            if (scheme.name == schemeName)
                applyColourScheme (scheme);

        Dialog dialog;
        dialog.setSize (350, 250);
        auto& content = dialog.getContent();
        // The content is painted without its window, so it gets its own size here.
        content.setSize (342, 220);
        content.list.selectRow (1);
        // This brings the row components up to date with the selection before the picture is
        // taken.
        content.list.updateContent();

        // Laying the container colour over white gives an opaque colour even if the scheme's is
        // translucent, so pixels can be compared with it.
        auto image = paintComponent (content, juce::Colours::white.overlaidWith (schemeColours.containerBackground));
        juce::PNGImageFormat png;
        auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile (juce::String ("mcu-order-") + (schemeName[0] == 'D' ? "dark" : "light") + ".png");
        // A FileOutputStream appends to an existing file, so an older picture has to go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        png.writeImageToStream (image, out);

        // The selected row is filled, the others are not; each row carries text.
        auto* selectedRow = content.list.getComponentForRowNumber (1);
        auto* otherRow = content.list.getComponentForRowNumber (0);
        ASSERT_NE (selectedRow, nullptr);
        ASSERT_NE (otherRow, nullptr);

        const auto background = juce::Colours::white.overlaidWith (schemeColours.containerBackground);
        // The rows sit deeper in the component tree, so their bounds are converted to the
        // content's coordinates, which are those of the picture.
        const auto selectedArea = content.getLocalArea (selectedRow, selectedRow->getLocalBounds());
        const auto otherArea = content.getLocalArea (otherRow, otherRow->getLocalBounds());
        // The pixel is taken three in from the right end at half height, away from the unit name
        // at the left, so it shows the row's fill.
        EXPECT_FALSE (coloursMatch (image.getPixelAt (selectedArea.getRight() - 3, selectedArea.getCentreY()), background));
        EXPECT_TRUE (coloursMatch (image.getPixelAt (otherArea.getRight() - 3, otherArea.getCentreY()), background));

        // Text is looked for in the first 120 pixels of the unselected row. Its background is the
        // plain one, so pixels clearly unlike that colour belong to the name.
        int textPixels = 0;

        for (int x = otherArea.getX(); x < otherArea.getX() + 120; ++x)
            for (int y = otherArea.getY(); y < otherArea.getBottom(); ++y)
                if (! coloursMatch (image.getPixelAt (x, y), background, 40))
                    ++textPixels;

        EXPECT_GT (textPixels, 30) << "no unit name drawn";

        // The OK and Cancel buttons sit side by side under the list.
        EXPECT_EQ (content.okButton.getY(), content.list.getBottom() + 2);
        EXPECT_EQ (content.cancelButton.getX(), content.okButton.getRight() + 4);
    }
}
