// The property panel of the other hardware control surfaces on the Control Surfaces page:
// its rows, the port choices and their "none" entry, the colour text, and the page showing it.

#include "../../quorvelle_AppTestSupport.h"
#include "quorvelle_SettingsTestSupport.h"
#include "../quorvelle_MidiLearnTestSupport.h"
#include "../propertypanels/quorvelle_PanelTestSupport.h"

#include <ui/settings/ControlSurfacePanels.h>
#include <ui/settings/ExternalControllerSettingsPanel.h>
#include <ui/LookAndFeelInstances.h>

#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_AlphaTrack.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_MackieC4.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_NovationRemoteSl.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_Tranzport.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** The first component under the root, depth first, with the name. */
    juce::Component* findDescendantNamed (juce::Component& root, const juce::String& name)
    {
        // A child is tested before its own children, and its whole branch is searched before the
        // next sibling. The root's own name is not looked at, and null means no match.
        for (auto* child : root.getChildren())
        {
            if (child->getName() == name)
                return child;

            if (auto* found = findDescendantNamed (*child, name))
                return found;
        }

        return nullptr;
    }

    // The custom controllers are set up with the fixture object itself, before SetUp runs. On the
    // way out the page goes first, then the controllers it lists, then the base class's state.
    class HardwareSurfacePanelsTest  : public DefaultSchemeAppTest
    {
    protected:
        void SetUp() override
        {
            DefaultSchemeAppTest::SetUp();
            // The panel classes have to be registered before a selection of surfaces can be
            // matched to one.
            registerControlSurfacePanelClasses();
        }

        void TearDown() override
        {
            page.reset();
            controllers.reset();
            DefaultSchemeAppTest::TearDown();
        }

        template <typename SurfaceType>
        SurfaceType& add()
        {
            auto& manager = ExternalControllerManager::getInstance();
            auto surface = std::make_unique<SurfaceType> (manager);
            // The pointer is taken before ownership moves to the manager. The returned reference
            // is therefore borrowed, and holds only as long as the manager keeps the surface.
            auto* raw = surface.get();
            manager.addController (std::move (surface));
            return *raw;
        }

        static juce::StringArray rowNames (const UIPropertySet& set)   { return quorvelle_app_test::rowIdsOf (set); }

        std::unique_ptr<ScopedCustomControllers> controllers = std::make_unique<ScopedCustomControllers>();
        std::unique_ptr<ExternalControllerSettingsPanel> page;
    };
}

TEST_F (HardwareSurfacePanelsTest, EveryHardwareSurfaceHasPortAndColourRows)
{
    ControlSurface* surfaces[] = { &add<MackieC4>(), &add<NovationRemoteSl>(),
                                   &add<AlphaTrackControlSurface>(), &add<TranzportControlSurface>() };

    for (auto* s : surfaces)
    {
        SCOPED_TRACE (s->surfaceName.toStdString());
        SelectableList selection;
        selection.add (s);
        auto* panelClass = SelectableClassWithPropertyPanel::findPanelClassFor (selection);
        // The cast gives null both for a missing panel class and for one of another type. The
        // check is fatal because the pointer is used next.
        ASSERT_NE (dynamic_cast<ControlSurfaceSelectableClass*> (panelClass), nullptr);

        const auto set = panelClass->createPropertySet (selection);
        // Both the order and the exact set of rows count, so adding a row to the panel means
        // changing this list.
        EXPECT_EQ (rowNames (set), juce::StringArray ({ "Input Device", "Output Device", "Colour Selection", "Colour" }));
    }
}

TEST_F (HardwareSurfacePanelsTest, RowsReadAndWriteTheControllersSettings)
{
    auto& c4 = add<MackieC4>();
    auto& controller = *c4.owner;
    SelectableList selection;
    selection.add (&c4);
    ControlSurfaceSelectableClass panel;

    // These call the panel directly, without a page. Each call packs the selection and the ID into
    // the parameters, and writing adds the new value.
    auto get = [&] (const char* id) { return panel.getProperty (SelectableClassWithPropertyPanel::makeParams (selection, PropertyID (id), nullptr)); };
    auto set = [&] (const char* id, const juce::var& v) { panel.setProperty (SelectableClassWithPropertyPanel::makeParams (selection, PropertyID (id), nullptr, v)); };

    // A stored input that is not among the ports shows the "none" entry; choosing it clears the name.
    controller.midiInputDeviceName = "Gone Away";
    EXPECT_EQ (get ("Input Device").toString(), ExternalController::getNoDeviceText());
    // The "none" text is recognised as an entry of its own and is not stored as a device name.
    set ("Input Device", ExternalController::getNoDeviceText());
    EXPECT_TRUE (controller.midiInputDeviceName.isEmpty());
    // The settings key ends in the surface's name, so every kind of surface has its own entry.
    EXPECT_EQ (GlobalFunctions::getProperty ("externControlIn_Mackie C4").toString(), "");
    // The panel answers for this property although it is not one of the rows listed in the test
    // above.
    EXPECT_FALSE ((bool) get ("Enable"));

    // The colour as lower-case hexadecimal without leading zeros; written back skipping what is not a digit.
    struct Case { const char* text; juce::uint32 argb; const char* shown; };
    // The hash sign is skipped, so "#ff00ff00" gives the same colour as the plain digits.
    // "00FF0000" has zero alpha and reads back as "ff0000", its leading zeros gone, while a plain
    // zero still shows one digit.
    const Case cases[] = { { "FF00FF00", 0xff00ff00, "ff00ff00" }, { "#ff00ff00", 0xff00ff00, "ff00ff00" },
                           { "00FF0000", 0x00ff0000, "ff0000" }, { "0", 0, "0" } };

    for (auto& c : cases)
    {
        set ("Colour", c.text);
        EXPECT_EQ (controller.selectionColour.getARGB(), c.argb) << c.text;
        EXPECT_EQ (get ("Colour").toString(), juce::String (c.shown)) << c.text;
    }

    set ("Colour Selection", true);
    EXPECT_TRUE (controller.showSelection);
    EXPECT_TRUE ((bool) get ("Colour Selection"));
    // The choice must reach the stored property as well as the controller object.
    EXPECT_TRUE ((bool) GlobalFunctions::getProperty ("externControlShowSelection_Mackie C4"));

    // Hardware surfaces are never deleted from the page.
    panel.deleteSelected (selection, false);
    // The one controller left is the C4 added at the top.
    EXPECT_EQ (ExternalControllerManager::getInstance().getNumControllers(), 1);
}

TEST_F (HardwareSurfacePanelsTest, SelectingTheRowShowsTheSurfacesPanel)
{
    // The surface is added before the page is built, so the page finds it when it first fills its
    // list.
    add<TranzportControlSurface>();
    page = std::make_unique<ExternalControllerSettingsPanel>();
    page->setSize (900, 600);

    ASSERT_EQ (page->getControllerNames(), juce::StringArray ("Frontier Design Group Tranzport"));
    page->getDeviceList().selectRow (0);
    // The details may appear only after messages have been handled, so the test runs the message
    // loop until the row exists, for up to five seconds. A child in the holder is not enough, as
    // it could be there before its rows.
    ASSERT_TRUE (dispatchUntil ([this]
    {
        return page->getDetailComponentHolder()->getNumChildComponents() > 0
                && findDescendantNamed (*page->getDetailComponentHolder(), "Input Device") != nullptr;
    }, 5000));

    // Its rows are laid out inside the holder, one under the other.
    auto& holder = *page->getDetailComponentHolder();
    auto* input = findDescendantNamed (holder, "Input Device");
    auto* output = findDescendantNamed (holder, "Output Device");
    // The wait above looked only for the input row, so the output row still has to be checked
    // before use.
    ASSERT_NE (output, nullptr);
    // The rows may sit several components deep, where their own bounds are relative to different
    // parents. Converting both to the holder's coordinates makes them comparable.
    const auto inputArea = holder.getLocalArea (input, input->getLocalBounds());
    const auto outputArea = holder.getLocalArea (output, output->getLocalBounds());
    EXPECT_FALSE (inputArea.isEmpty());
    EXPECT_TRUE (holder.getLocalBounds().contains (inputArea)) << inputArea.toString();
    // Touching is allowed: an input row ending at 30 and an output row starting at 30 pass.
    EXPECT_GE (outputArea.getY(), inputArea.getBottom());

    // The page as drawn in both schemes, for a look when QV_SHOT_DIR names a folder.
    if (auto folder = juce::SystemStats::getEnvironmentVariable ("QV_SHOT_DIR", {}); folder.isNotEmpty())
    {
        for (bool light : { false, true })
        {
            LookAndFeelInstances::getInstance()->setLightColourScheme (light);
            // The page already exists, so it has to be told of the new colours before it is drawn.
            page->sendLookAndFeelChange();
            const auto shot = page->createComponentSnapshot (page->getLocalBounds());
            juce::File file (juce::File (folder).getChildFile (light ? "control-surface-panel-light.png" : "control-surface-panel.png"));
            // The output stream adds to the end of an existing file, so an old picture would
            // otherwise stay in front of the new one.
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (shot, out);
        }
    }
}
