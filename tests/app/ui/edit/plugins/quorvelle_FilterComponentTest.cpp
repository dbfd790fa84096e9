// The plug-in tiles against real plug-in lists: the factory's choice of tile, the context
// menu's items and actions with undo, drags that move and copy tiles within and between
// tracks and the master row, clicks that open an external plug-in's editor, the pictures
// of the drawn tiles, and a plug-in that is missing when the edit loads.

#include "../quorvelle_TrackListTestSupport.h"
#include "../../widgets/quorvelle_PopupHelpKeyChecks.h"
#include "../../widgets/quorvelle_FakeMousePointer.h"

#include <ui/edit/TrackViewHelpers.h>
#include <ui/edit/plugins/FilterComponent.h>
#include <ui/edit/plugins/FilterComponentTypes.h>
#include <ui/widgets/LevelMeterComponent.h>
#include <ui/LightLookAndFeel.h>
#include <ui/edit/plugins/FilterConnectorComponent.h>
#include <ui/transport/MasterFilterChain.h>
#include <ui/plugins/PluginChooser.h>
#include <ui/PredefinedGraphics.h>
#include <ui/widgets/SmallWidgets.h>
#include <ui/widgets/VolumeControlComponent.h>
#include <ui/widgets/LevelMeterComponent.h>
#include <ui/widgets/PopupHelp.h>
#include <quorvelle_effects/quorvelle_EffectSuite.h>
#include <projects/PresetDetailsDialog.h>
#include <projects/PresetLibrary.h>
#include <tests/engine/control_surfaces/quorvelle_TestControlSurface.h>
#include <tests/engine/plugins/quorvelle_ExternalPluginTestHelpers.h>
#include <tests/support/quorvelle_FakeAudioDevice.h>

#include <quorvelle_engine/model/tracks/quorvelle_TempoTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOutput.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveOutputDevice.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_EqualiserFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_LevelMeterFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VcaFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilter.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/model/automation/quorvelle_LFO.h>
#include <ui/edit/NewItemGenerators.h>
#include <ui/plugins/ParameterLearnComponent.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** A look-and-feel that notes what it is asked to draw as an input level. */
    template <class Base>
    struct NotingInputLevels  : public Base
    {
        void drawInputLevel (juce::Graphics& g, juce::Rectangle<int>& area, float level) override
        {
            calls.push_back ({ area, level });
            Base::drawInputLevel (g, area, level);
        }

        std::vector<std::pair<juce::Rectangle<int>, float>> calls;
    };
}

namespace
{
    juce::ValueTree tileFilterState (const juce::String& type)
    {
        juce::ValueTree v (ModelIds::FILTER);
        v.setProperty (ModelIds::type, type, nullptr);
        return v;
    }

    /** The parent that gives tiles a selection manager, as an edit tab does. */
    struct SelectionHolder  : public juce::Component,
                              public SelectionManager::ComponentWithSelectionManager
    {
        explicit SelectionHolder (SelectionManager& m) : manager (m)   { setBounds (0, 0, 400, 100); }
        SelectionManager* getSelectionManager() override                { return &manager; }
        SelectionManager& manager;
    };

    juce::StringArray itemTexts (const juce::PopupMenu& m)
    {
        juce::StringArray texts;

        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
            texts.add (it.getItem().isSeparator ? juce::String ("-") : it.getItem().text);

        return texts;
    }

    const juce::PopupMenu::Item* findItem (const juce::PopupMenu& m, const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
            if (it.getItem().text == text)
                return &it.getItem();

        return nullptr;
    }

    /** A drag source whose drop asks for a copy: the tile's source with a modifier held. */
    void setModifiers (juce::ModifierKeys mods)     { juce::ModifierKeys::currentModifiers = mods; }

    juce::DragAndDropTarget::SourceDetails dragOf (FilterDragSource* source, juce::Component* from)
    {
        return { juce::var (source), from, { 2, 2 } };
    }

    juce::Colour pixel (const juce::Image& im, int x, int y)    { return im.getPixelAt (x, y); }

    /** A drag entering the place and dropped there, as a real drag reaches it. */
    void dropOnFilter (juce::DragAndDropTarget& target, const juce::DragAndDropTarget::SourceDetails& d)
    {
        target.itemDragEnter (d);
        target.itemDropped (d);
    }
}

//==============================================================================
class FilterComponentTest  : public TrackListTest
{
protected:
    void SetUp() override
    {
        TrackListTest::SetUp();
        makeEdit (2);
        holder = std::make_unique<SelectionHolder> (*selection);
    }

    void TearDown() override
    {
        tiles.clear();
        holder.reset();
        setModifiers ({});
        TrackListTest::TearDown();
    }

    AudioFilterList& listOf (int trackIndex)     { return *audioTracks()[trackIndex]->getFilterList(); }

    AudioFilter* insert (int trackIndex, const juce::String& type, int index = -1)
    {
        auto f = listOf (trackIndex).insertFilter (tileFilterState (type), index);
        EXPECT_NE (f, nullptr) << type;
        return f.get();
    }

    /** A tile of the plug-in inside the selection holder, as a track header shows it. */
    FilterComponent& tileFor (AudioFilter& f, Track* ownerTrack, int w = 80, int h = 40)
    {
        auto tile = createFilterComponent (f, *selection);
        tile->setTrack (ownerTrack);
        tile->setBounds (0, 0, w, h);
        holder->addAndMakeVisible (*tile);
        tiles.add (tile.release());
        return *tiles.getLast();
    }

    juce::StringArray menuOf (FilterComponent& t)
    {
        juce::PopupMenu m;
        t.showPopupMenu (m);
        return itemTexts (m);
    }

    std::unique_ptr<SelectionHolder> holder;
    juce::OwnedArray<FilterComponent> tiles;
};

//==============================================================================
TEST_F (FilterComponentTest, EachPluginKindGetsItsTileClassColourEntryAndRepaintRule)
{
    struct Case
    {
        const char* type;
        std::function<bool (FilterComponent&)> isRightClass;
        const juce::Colour* entry;
        bool anyChange;
    };

    auto exactlyText = [] (FilterComponent& t) { return typeid (t) == typeid (TextOnlyFilterComponent); };
    auto& c = schemeColours;

    const Case cases[] =
    {
        { "reverb",       exactlyText,                                                                   &c.defaultFilterColour,     false },
        { "compressor",   exactlyText,                                                                   &c.defaultFilterColour,     false },
        { "text",         exactlyText,                                                                   &c.textFilterColour,        true },
        { "sampler",      exactlyText,                                                                   &c.instrumentFilterColour,  false },
        { "auxsend",      [] (FilterComponent& t) { return dynamic_cast<AuxFilterComponent*> (&t) != nullptr; },         &c.routingFilterColour, true },
        { "auxreturn",    exactlyText,                                                                   &c.routingFilterColour,     true },
        { "patchbay",     [] (FilterComponent& t) { return dynamic_cast<PatchBayFilterComponent*> (&t) != nullptr; },    &c.defaultFilterColour, true },
        { "midipatchbay", [] (FilterComponent& t) { return dynamic_cast<PatchBayFilterComponent*> (&t) != nullptr; },    &c.defaultFilterColour, true },
        { "4bandEq",      [] (FilterComponent& t) { return dynamic_cast<EqComponent*> (&t) != nullptr; },                &c.defaultFilterColour, true },
        { "freezePoint",  [] (FilterComponent& t) { return dynamic_cast<FreezePointFilterComponent*> (&t) != nullptr; }, &c.freezeFilterBackground, true },
        { "level",        [] (FilterComponent& t) { return dynamic_cast<LevelMeterFilterComp*> (&t) != nullptr; },       &c.levelMeterFilterColour, true },
        { "volume",       [] (FilterComponent& t) { return dynamic_cast<VolumeAndPanFilterComponent*> (&t) != nullptr; },&c.volumeFilterColour, true },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.type);
        auto f = edit->getFilterCache()->getOrCreateFilterForState (tileFilterState (k.type));
        ASSERT_NE (f, nullptr);
        auto tile = createFilterComponent (*f, *selection);
        EXPECT_TRUE (k.isRightClass (*tile));
        EXPECT_EQ (&tile->getColourEntry(), k.entry);
        EXPECT_EQ (tile->repaintsOnAnyChange(), k.anyChange);

        // A tile that names a pop-up help key has a text for it (the level meter also on
        // its meter, which covers the tile).
        if (RolloverHelpDisplay::getHelpKey (tile->getTooltip()).isNotEmpty())
            EXPECT_TRUE (namesPopupHelpWithText (tile->getTooltip()));

        for (auto* child : tile->getChildren())
            for (auto* inner : child->getChildren())
                if (auto* meter = dynamic_cast<LevelMeterComponent*> (inner))
                    EXPECT_TRUE (namesPopupHelpWithText (meter->getTooltip()));
    }

    // The ReWire tile carries the ReWire icon, drawn under its name in a darker shade.
    {
        auto rewire = edit->getFilterCache()->getOrCreateFilterForState (tileFilterState ("ReWire"));
        ASSERT_NE (rewire, nullptr);
        auto tile = createFilterComponent (*rewire, *selection);
        auto* text = dynamic_cast<TextOnlyFilterComponent*> (tile.get());
        ASSERT_NE (text, nullptr);
        ASSERT_NE (text->getIcon(), nullptr);
        EXPECT_EQ (text->getIconOpacity(), 0.2f);
        EXPECT_EQ (text->getIcon()->getBounds(), PredefinedGraphics::getInstance().reWire.getBounds());

        // Against the same tile with a blank name, the icon shows in the block colour
        // dimmed by 1 / 1.2, and only within the icon's band (below the top fifth).
        tile->setName ({});
        tile->setBounds (0, 0, 80, 40);
        const auto withIcon = paintComponent (*tile, juce::Colours::white);
        auto plain = createFilterComponent (*insert (0, "reverb"), *selection);
        plain->setName ({});
        plain->setBounds (0, 0, 80, 40);
        const auto withoutIcon = paintComponent (*plain, juce::Colours::white);

        const auto& block = text->getColourEntry();
        const auto iconColour = juce::Colour ((juce::uint8) (block.getRed() / 1.2f), (juce::uint8) (block.getGreen() / 1.2f),
                                              (juce::uint8) (block.getBlue() / 1.2f), block.getAlpha());
        ASSERT_FALSE (coloursMatch (iconColour, pixel (withoutIcon, 40, 20), 30));
        int inIconColour = 0, outsideBand = 0;

        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 80; ++x)
                if (! coloursMatch (pixel (withIcon, x, y), pixel (withoutIcon, x, y), 12))
                {
                    if (y < 10 || y > 31)
                        ++outsideBand;
                    else if (coloursMatch (pixel (withIcon, x, y), iconColour, 12))
                        ++inIconColour;
                }

        EXPECT_GT (inIconColour, 60);
        EXPECT_EQ (outsideBand, 0);
    }

    // The colour is read from the table at each paint: a new scheme recolours old tiles.
    auto* reverb = insert (0, "reverb");
    auto& tile = tileFor (*reverb, nullptr);
    const auto before = paintComponent (tile, juce::Colours::black);
    instances().setLightColourScheme (true);
    const auto after = paintComponent (tile, juce::Colours::black);
    EXPECT_FALSE (coloursMatch (pixel (before, 40, 30), pixel (after, 40, 30), 8));
    EXPECT_EQ (tile.getColourEntry(), schemeColours.light);
    instances().setLightColourScheme (false);
}

TEST_F (FilterComponentTest, TheMenuOffersTrackItemsOnlyInATrackHeaderAndItsActionsUndo)
{
    auto* track = audioTracks()[0];
    auto* reverb = insert (0, "reverb", 0);
    auto* delay = insert (0, "delay", 1);
    auto* otherReverb = insert (1, "reverb", 0);
    auto& inHeader = tileFor (*reverb, track);
    auto& elsewhere = tileFor (*reverb, nullptr);

    const auto headerMenu = menuOf (inHeader);
    EXPECT_TRUE (headerMenu.contains (TRANS("Disable all plugins in this track")));
    EXPECT_TRUE (headerMenu.contains (TRANS("Select all plugins in this track")));
    EXPECT_TRUE (headerMenu.contains (TRANS("Add new plugin")));
    EXPECT_EQ (headerMenu[0], TRANS("Disable"));
    EXPECT_EQ (headerMenu[headerMenu.size() - 1], TRANS("Delete this plugin"));

    const auto otherMenu = menuOf (elsewhere);
    EXPECT_FALSE (otherMenu.contains (TRANS("Disable all plugins in this track")));
    EXPECT_FALSE (otherMenu.contains (TRANS("Enable all plugins in this track")));
    EXPECT_FALSE (otherMenu.contains (TRANS("Select all plugins in this track")));

    // Disable all, from an enabled plug-in, disables every plug-in whatever its own state.
    newTransaction();
    delay->setEnabled (false);
    newTransaction();
    inHeader.handleMenuResult (FilterComponent::enableAllItem);

    for (auto* f : listOf (0).getFilters())
        if (f->canBeDisabled())
        {
            EXPECT_FALSE (f->isEnabled()) << f->getName();
        }

    EXPECT_TRUE (menuOf (inHeader).contains (TRANS("Enable all plugins in this track")));
    newTransaction();
    edit->getUndoManager().undo();
    EXPECT_TRUE (reverb->isEnabled());
    EXPECT_FALSE (delay->isEnabled());

    // Same type: both reverbs, added to what was selected.
    selection->select (delay, false);
    inHeader.handleMenuResult (FilterComponent::selectSameTypeItem);
    EXPECT_TRUE (selection->isSelected (reverb));
    EXPECT_TRUE (selection->isSelected (otherReverb));
    EXPECT_TRUE (selection->isSelected (delay));

    // Delete, and undo brings the same plug-in state back.
    const int before = listOf (0).size();
    const auto reverbID = reverb->state.getProperty (ModelIds::id).toString();
    newTransaction();
    inHeader.handleMenuResult (FilterComponent::deleteItem);
    EXPECT_EQ (listOf (0).size(), before - 1);
    EXPECT_FALSE (listOf (0).contains (reverb));
    newTransaction();
    edit->getUndoManager().undo();
    ASSERT_EQ (listOf (0).size(), before);
    EXPECT_EQ (listOf (0).getFilters()[0]->state.getProperty (ModelIds::id).toString(), reverbID);

    // Without a selection-manager ancestor the actions do nothing.
    auto lonely = createFilterComponent (*delay, *selection);
    lonely->handleMenuResult (FilterComponent::deleteItem);
    EXPECT_TRUE (listOf (0).contains (delay));
}

TEST_F (FilterComponentTest, TheWrapItemWrapsTheRightClickedTilesPluginOrTheSelectionItIsPartOf)
{
    auto* reverbOnFirst = insert (0, "reverb", 0);
    auto* delayOnSecond = insert (1, "delay", 0);
    auto* reverbOnSecond = insert (1, "reverb", 1);
    const int firstSize = listOf (0).size(), secondSize = listOf (1).size();
    auto& tile = tileFor (*delayOnSecond, audioTracks()[1]);

    const auto rightClick = [&]
    {
        tile.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, 10.0f },
                                          juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                          &tile, &tile, juce::Time::getCurrentTime(), { 10.0f, 10.0f }, juce::Time::getCurrentTime(),
                                          1, false));
    };

    // Another track's plug-in selected: the item names and wraps the pressed tile's
    // plug-in alone, and the selection stays as it was.
    selection->select (reverbOnFirst, false);
    newTransaction();
    responder.menuTextAnswers = { TRANS("Wrap this plugin in a new rack plugin") };
    rightClick();

    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_TRUE (responder.menusShown[0].contains (TRANS("Wrap this plugin in a new rack plugin")));
    EXPECT_TRUE (selection->isSelected (reverbOnFirst));
    ASSERT_EQ (listOf (0).size(), firstSize);
    EXPECT_TRUE (listOf (0).contains (reverbOnFirst));
    ASSERT_EQ (listOf (1).size(), secondSize);

    auto* rack = dynamic_cast<RackFilter*> (listOf (1).getFilters()[0]);
    ASSERT_NE (rack, nullptr) << listOf (1).getFilters()[0]->getName();
    ASSERT_NE (rack->getRackType(), nullptr);
    ASSERT_EQ (rack->getRackType()->getFilters().size(), 1);
    EXPECT_EQ (rack->getRackType()->getFilters()[0]->getPluginType(), "delay");
    EXPECT_TRUE (listOf (1).contains (reverbOnSecond));

    newTransaction();
    edit->getUndoManager().undo();
    ASSERT_EQ (listOf (1).size(), secondSize);
    EXPECT_EQ (listOf (1).getFilters()[0]->getPluginType(), "delay");
    EXPECT_EQ (listOf (0).getFilters()[0]->getPluginType(), "reverb");

    // Part of a selection of its track's two plug-ins: the item wraps them both.
    auto* delayAgain = listOf (1).getFilters()[0];
    selection->select (delayAgain, false);
    selection->select (listOf (1).getFilters()[1], true);
    auto& again = tileFor (*delayAgain, audioTracks()[1]);
    juce::PopupMenu menu;
    again.showPopupMenu (menu);
    EXPECT_TRUE (itemTexts (menu).contains (TRANS("Wrap these plugins in a new rack plugin")));
    EXPECT_EQ (again.getObjectsToWrap (*selection).size(), 2);
}

TEST_F (FilterComponentTest, SavingTheSelectedPluginsMakesOnePresetOfThemInChainOrder)
{
    juce::SharedResourcePointer<PresetLibrary> library;
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return library->state.isValid(); }, 10000));
    const int before = library->state.getNumChildren();

    auto* reverb = insert (0, "reverb", 0);
    auto* delay = insert (0, "delay", 1);
    auto* chorus = insert (1, "chorus", 0);
    auto& tile = tileFor (*delay, audioTracks()[0]);

    juce::PopupMenu m;
    tile.showPopupMenu (m);
    const auto* item = findItem (m, TRANS("Save selected plugins as a preset"));
    ASSERT_NE (item, nullptr);
    EXPECT_TRUE (item->isEnabled);
    EXPECT_EQ (item->itemID, (int) FilterComponent::saveAsPresetItem);

    // Selected delay first, then reverb: the preset keeps the chain's order, and the
    // unselected chorus stays out.
    selection->select (delay, false);
    selection->select (reverb, true);
    juce::String offeredName;
    responder.dialogAnswers.push_back ([&] (juce::Component& c)
    {
        auto& dialog = dynamic_cast<PresetDetailsDialog&> (c);
        offeredName = dialog.nameEditor.getText();
        dialog.nameEditor.setText ("Space");
        return 1;
    });

    tile.handleMenuResult (FilterComponent::saveAsPresetItem);
    ASSERT_EQ (library->state.getNumChildren(), before + 1);
    EXPECT_TRUE (responder.dialogAnswers.empty());
    EXPECT_TRUE (offeredName.startsWith (TRANS("Plugins") + ": ")) << offeredName;

    const auto preset = library->state.getChild (before);
    EXPECT_EQ (preset[ModelIds::name].toString(), "Space");
    ASSERT_EQ (preset.getNumChildren(), 2);
    EXPECT_EQ (preset.getChild (0)[ModelIds::type].toString(), "reverb");
    EXPECT_EQ (preset.getChild (1)[ModelIds::type].toString(), "delay");
    EXPECT_TRUE (listOf (1).contains (chorus));

    // Cancelled, nothing is added.
    responder.dialogAnswers.push_back ([] (juce::Component&) { return 2; });
    tile.handleMenuResult (FilterComponent::saveAsPresetItem);
    EXPECT_EQ (library->state.getNumChildren(), before + 1);

    // Without a selection nothing is asked.
    selection->deselectAll();
    tile.handleMenuResult (FilterComponent::saveAsPresetItem);
    EXPECT_EQ (library->state.getNumChildren(), before + 1);
    EXPECT_EQ (responder.dialogsRun.size(), 2u);
}

namespace
{
    /** A surface that shows one plug-in on its displays. */
    struct ShowingSurface  : public quorvelle_test::TestControlSurface
    {
        using TestControlSurface::TestControlSurface;
        bool showsPlugin (AudioFilter* f) override      { return f != nullptr && f == shown; }
        AudioFilter* shown = nullptr;
    };
}

TEST_F (FilterComponentTest, ATileShowsTheBlendedColourOfTheSurfacesShowingItsPlugin)
{
    auto* reverb = insert (0, "reverb", 0);
    auto* delay = insert (0, "delay", 1);
    auto& reverbTile = tileFor (*reverb, audioTracks()[0]);
    auto& delayTile = tileFor (*delay, audioTracks()[0]);

    auto& surfaces = ExternalControllerManager::getInstance();
    struct Cleanup { ~Cleanup() { ExternalControllerManager::getInstance().shutdown(); } } cleanup;

    auto addSurface = [&] (const juce::String& name, juce::Colour colour, bool showSelection) -> ShowingSurface&
    {
        auto surface = std::make_unique<ShowingSurface> (surfaces, name);
        surface->needsMidiInput = false;
        auto* raw = surface.get();
        surfaces.addController (std::move (surface));
        raw->owner->setEnabled (true);
        raw->owner->setShowSelection (showSelection);
        raw->owner->setSelectionColour (colour);
        return *raw;
    };

    const auto green = juce::Colour (0xff30d050), blue = juce::Colour (0xff2040ff);
    auto& first = addSurface ("First", green, true);
    auto& second = addSurface ("Second", blue, true);
    auto& hidden = addSurface ("Not Marking", juce::Colours::green, false);
    ASSERT_TRUE (first.owner->isActive());

    struct Case { const char* what; bool firstShows, secondShows, hiddenShows; juce::Colour expected; };
    const Case cases[] =
    {
        { "nothing shows it",                false, false, false, juce::Colours::transparentBlack },
        { "a surface without marking",       false, false, true,  juce::Colours::transparentBlack },
        { "one surface",                     true,  false, false, green },
        { "the second only",                 false, true,  true,  blue },
        { "both, the second laid over",      true,  true,  false, green.overlaidWith (blue.withAlpha ((juce::uint8) 0xcc)) },
    };

    for (const auto& c : cases)
    {
        first.shown = c.firstShows ? reverb : nullptr;
        second.shown = c.secondShows ? reverb : nullptr;
        hidden.shown = c.hiddenShows ? reverb : nullptr;
        reverbTile.updateColour();
        delayTile.updateColour();
        EXPECT_EQ (reverbTile.getHighlightColour(), c.expected) << c.what;
        EXPECT_EQ (delayTile.getHighlightColour(), juce::Colours::transparentBlack) << c.what;
    }

    // The marking outranks the selection's red outline in the drawn tile.
    first.shown = reverb;
    second.shown = nullptr;
    selection->select (reverb, false);
    reverbTile.updateColour();
    auto image = reverbTile.createComponentSnapshot (reverbTile.getLocalBounds());
    const auto edge = image.getPixelAt (40, 2);
    EXPECT_GT (edge.getGreen(), 150) << edge.toDisplayString (true);
    EXPECT_LT (edge.getRed(), 120) << edge.toDisplayString (true);

    // A surface switched off no longer marks it.
    first.owner->setEnabled (false);
    reverbTile.updateColour();
    EXPECT_EQ (reverbTile.getHighlightColour(), juce::Colours::transparentBlack);
}

TEST_F (FilterComponentTest, TracksAControlSurfaceShowsAreMarkedInItsColourWhereverTrackColoursAreDrawn)
{
    auto& surfaces = ExternalControllerManager::getInstance();
    struct Cleanup { ~Cleanup() { ExternalControllerManager::getInstance().setCurrentEdit (nullptr, nullptr);
                                  ExternalControllerManager::getInstance().shutdown(); } } cleanup;

    auto surface = std::make_unique<quorvelle_test::TestControlSurface> (surfaces, "Marker");
    surface->needsMidiInput = false;
    auto* raw = surface.get();
    surfaces.addController (std::move (surface));
    raw->owner->setEnabled (true);
    raw->owner->setSelectionColour (juce::Colour (0xff30d050));

    auto* track = audioTracks()[0];
    const auto own = TrackViewHelpers::getTrackColour (*track);

    // Not following the edit, or not marking: the track's own colour.
    raw->owner->setShowSelection (true);
    EXPECT_EQ (TrackViewHelpers::getTrackColour (*track), own);

    surfaces.setCurrentEdit (&edit->getViewState(), selection.get());
    ASSERT_TRUE (surfaces.shouldTrackBeColoured (track->getIndexInEditTrackList()));
    // A tint of the surface's colour at 0x33 over the track's own, which still shows.
    const auto surfaceColour = surfaces.getTrackColour (track->getIndexInEditTrackList());
    ASSERT_TRUE (surfaceColour.isOpaque());
    const auto marked = own.overlaidWith (surfaceColour.withAlpha ((juce::uint8) 0x33));
    EXPECT_EQ (TrackViewHelpers::getTrackColour (*track), marked);
    EXPECT_NE (marked, own);
    EXPECT_NE (marked, own.overlaidWith (surfaceColour));

    raw->owner->setShowSelection (false);
    EXPECT_EQ (TrackViewHelpers::getTrackColour (*track), own);
}

namespace
{
    /** A surface that shows the listed plug-ins on its displays, or (showingParameters)
        the parameters of the plug-in it follows.
    */
    struct ListShowingSurface  : public quorvelle_test::TestControlSurface
    {
        using TestControlSurface::TestControlSurface;
        bool showsPlugin (AudioFilter* f) override      { return f != nullptr && shown.contains (f); }
        bool isShowingPluginParameters() override       { return showingParameters; }
        juce::Array<AudioFilter*> shown;
        bool showingParameters = false;
    };
}

TEST_F (FilterComponentTest, EveryTileOfTheShownPluginsRepaintsWhenASurfacesMarkingChanges)
{
    // The reverb in a track's row and a second time elsewhere (as a rack shows a
    // plug-in), the delay in the master section's row, and the chorus that no surface
    // shows.
    auto* reverb = insert (0, "reverb");
    auto* delay = edit->getMasterFilterList()->insertFilter (tileFilterState ("delay"), -1).get();
    auto* chorus = insert (1, "chorus");
    MasterFilterChainComponent masterRow (*edit, *selection);
    holder->addAndMakeVisible (masterRow);
    masterRow.setBounds (0, 50, 300, 40);
    masterRow.updateFilterComponents();
    ASSERT_EQ (masterRow.tiles.size(), 1);

    FilterComponent* const shownTiles[] = { &tileFor (*reverb, audioTracks()[0]), &tileFor (*reverb, nullptr),
                                            masterRow.tiles[0] };
    auto& unshownTile = tileFor (*chorus, audioTracks()[1]);

    // The middle of the top edge of a tile's block, where a marking's outline is drawn,
    // as painted.
    const auto edgeOf = [] (FilterComponent& t)
    {
        return paintComponent (t, juce::Colours::black).getPixelAt (t.getWidth() / 2, 2);
    };
    std::vector<juce::Colour> plain;

    for (auto* t : shownTiles)
        plain.push_back (edgeOf (*t));

    const auto plainUnshown = edgeOf (unshownTile);

    auto& surfaces = ExternalControllerManager::getInstance();
    struct Cleanup { ~Cleanup() { ExternalControllerManager::getInstance().shutdown(); } } cleanup;

    auto addSurface = [&] (const juce::String& name, juce::Colour colour, bool showingParameters = false) -> ListShowingSurface&
    {
        auto surface = std::make_unique<ListShowingSurface> (surfaces, name);
        surface->needsMidiInput = false;
        surface->showingParameters = showingParameters;

        if (! showingParameters)
            surface->shown = { reverb, delay };

        auto* raw = surface.get();
        surfaces.addController (std::move (surface));
        raw->owner->setSelectionColour (colour);
        raw->owner->setShowSelection (true);
        raw->owner->setEnabled (true);
        return *raw;
    };

    const auto green = juce::Colour (0xff30d050), blue = juce::Colour (0xff2040ff), red = juce::Colour (0xffe03020);
    const auto blended = [] (juce::Colour under, juce::Colour over) { return under.overlaidWith (over.withAlpha ((juce::uint8) 0xcc)); };
    auto& first = addSurface ("First", green);
    auto& second = addSurface ("Second", blue);

    // Each change reaches every tile without the tiles being asked: the painted edge
    // shows the colour (fully transparent: no marking, the tile as it was).
    const auto expectEdges = [&] (juce::Colour expected, const char* what)
    {
        for (size_t i = 0; i < std::size (shownTiles); ++i)
        {
            const auto edge = edgeOf (*shownTiles[i]);

            if (expected.isTransparent())
                EXPECT_COLOUR_NEAR (edge, plain[i]) << what << ", tile " << i;
            else
                EXPECT_COLOUR_NEAR (edge, expected) << what << ", tile " << i;
        }

        EXPECT_COLOUR_NEAR (edgeOf (unshownTile), plainUnshown) << what << ", the unshown plug-in's tile";
    };

    expectEdges (blended (green, blue), "two surfaces added");

    struct Step { const char* what; std::function<void()> change; juce::Colour expected; };
    const Step steps[] =
    {
        { "the second recoloured",            [&] { second.owner->setSelectionColour (red); },  blended (green, red) },
        { "the second's marking off",         [&] { second.owner->setShowSelection (false); },  green },
        { "the second's marking on again",    [&] { second.owner->setShowSelection (true); },   blended (green, red) },
        { "the first disabled",               [&] { first.owner->setEnabled (false); },         red },
        { "the second disabled too",          [&] { second.owner->setEnabled (false); },        juce::Colours::transparentBlack },
        { "the first enabled again",          [&] { first.owner->setEnabled (true); },          green },
        { "the first deleted",                [&] { surfaces.deleteController (first.owner); }, juce::Colours::transparentBlack },
    };

    for (const auto& step : steps)
    {
        step.change();
        expectEdges (step.expected, step.what);
    }

    // A surface that shows the parameters of the plug-in it follows marks every tile of
    // the followed plug-in, and unmarks them when it follows another.
    auto& follower = addSurface ("Follower", blue, true);
    expectEdges (juce::Colours::transparentBlack, "a follower added that follows nothing");

    struct Follow { AudioFilter* plugin; juce::Colour reverbEdge, delayEdge; };

    for (auto f : { Follow { reverb, blue, juce::Colours::transparentBlack }, Follow { delay, juce::Colours::transparentBlack, blue } })
    {
        SCOPED_TRACE (f.plugin->getName());
        follower.owner->selectedPlugin = f.plugin;
        follower.owner->updateParameters();

        const juce::Colour expected[] = { f.reverbEdge, f.reverbEdge, f.delayEdge };

        for (size_t i = 0; i < std::size (shownTiles); ++i)
            EXPECT_COLOUR_NEAR (edgeOf (*shownTiles[i]), expected[i].isTransparent() ? plain[i] : expected[i]) << "tile " << i;
    }

    follower.owner->selectedPlugin = nullptr;
}

TEST_F (FilterComponentTest, TheQuickControlBarIsTheLookAndFeelsInputLevelInBothSchemes)
{
    auto* reverb = insert (0, "reverb");
    auto& tile = tileFor (*reverb, audioTracks()[0]);
    tile.handleMenuResult (FilterComponent::quickControlBase + 1);
    auto* p = reverb->getQuickControlParameter();
    ASSERT_NE (p, nullptr);
    const auto range = p->getValueRange();
    p->setParameter (range.getStart() + 0.25f * range.getLength(), false);
    const auto area = tile.getQuickControlArea();
    ASSERT_FALSE (area.isEmpty());

    for (const bool lightScheme : { false, true })
    {
        SCOPED_TRACE (lightScheme ? "Light" : "Default");
        instances().setLightColourScheme (lightScheme);
        NotingInputLevels<DarkLookAndFeel> dark;
        NotingInputLevels<LightLookAndFeel> light;
        auto& calls = lightScheme ? light.calls : dark.calls;
        tile.setLookAndFeel (lightScheme ? static_cast<juce::LookAndFeel*> (&light) : &dark);
        const auto image = paintComponent (tile, juce::Colours::black);
        tile.setLookAndFeel (nullptr);

        ASSERT_EQ (calls.size(), 1u);
        EXPECT_EQ (calls[0].first, area);
        EXPECT_NEAR (calls[0].second, 0.25f, 1.0e-4f);

        // The bar fills a quarter of the groove's inside, from its left; the rest is empty.
        const int inside = area.getWidth() - 4, y = area.getCentreY();
        const auto filled = image.getPixelAt (area.getX() + 2 + inside / 8, y);
        const auto empty = image.getPixelAt (area.getX() + 2 + inside * 3 / 4, y);
        EXPECT_GT (colourDistance (filled, empty), 30) << describe (filled) << " " << describe (empty);
    }

    instances().setLightColourScheme (false);
}

TEST_F (FilterComponentTest, QuickControlChoicesAndParameterMenusFollowThePluginsParameters)
{
    auto* reverb = insert (0, "reverb");
    auto& tile = tileFor (*reverb, audioTracks()[0]);
    ASSERT_GT (reverb->getNumAutomatableParameters(), 1);

    // Parameter i becomes the quick control; the timer follows it and the bar area appears.
    EXPECT_TRUE (tile.getQuickControlArea().isEmpty());
    EXPECT_FALSE (tile.isTimerRunning());
    tile.handleMenuResult (FilterComponent::quickControlBase + 1);
    EXPECT_EQ (reverb->getQuickControlParameter(), reverb->getAutomatableParameter (1));
    EXPECT_TRUE (tile.isTimerRunning());
    EXPECT_EQ (tile.getQuickControlArea(), juce::Rectangle<int> (14, 24, 63 - 14, 32 - 24));

    // An index that is not a parameter clears it; so does "None".
    tile.handleMenuResult (FilterComponent::quickControlBase + 511);
    EXPECT_EQ (reverb->getQuickControlParameter(), nullptr);
    tile.handleMenuResult (FilterComponent::quickControlBase);
    tile.handleMenuResult (FilterComponent::noQuickControlItem);
    EXPECT_EQ (reverb->getQuickControlParameter(), nullptr);
    EXPECT_FALSE (reverb->state.hasProperty ("quickParamName"));

    // A parameter with a curve is coloured in the parameter menu; "Learn" leads it.
    reverb->getAutomatableParameter (0)->getCurve().addPoint (1.0, 0.5f, 0.0f);
    juce::PopupMenu m;
    FilterComponent::addParameterMenuItems (*reverb, FilterComponent::quickControlBase, reverb->getParameterTreeRoot(), m, nullptr, true);
    const auto texts = itemTexts (m);
    EXPECT_EQ (texts[0], TRANS("Learn"));
    EXPECT_EQ (texts[1], "-");
    const auto* first = findItem (m, reverb->getAutomatableParameter (0)->getParameterName());
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->itemID, FilterComponent::quickControlBase);
    EXPECT_EQ (first->colour, schemeColours.automatedParameterColour);

    // A parameter drop picks from that menu: the user's choice, or nothing when dismissed.
    responder.menuAnswers = { FilterComponent::quickControlBase + 2, 0 };
    bool learn = false;
    EXPECT_EQ (tile.chooseParameterForDrop (&learn), reverb->getAutomatableParameter (2));
    EXPECT_EQ (tile.chooseParameterForDrop (&learn), nullptr);
    EXPECT_FALSE (learn);

    // The clear item empties every curve of the plug-in, with undo.
    newTransaction();
    tile.handleMenuResult (FilterComponent::clearAutomationItem);
    EXPECT_EQ (reverb->getAutomatableParameter (0)->getCurve().getNumPoints(), 0);
    newTransaction();
    edit->getUndoManager().undo();
    EXPECT_EQ (reverb->getAutomatableParameter (0)->getCurve().getNumPoints(), 1);
}

TEST_F (FilterComponentTest, DraggedTilesMoveWithinAndBetweenTracksAndCopyWithAModifier)
{
    list->setBounds (0, 0, 1200, 400);
    auto* a = insert (0, "reverb", 0);
    auto* b = insert (0, "delay", 1);
    auto& row0 = rowOf (*audioTracks()[0]);
    auto& row1 = rowOf (*audioTracks()[1]);
    row0.updateFilters();
    row1.updateFilters();
    ASSERT_EQ (row0.getNumFilterConnectors(), listOf (0).size() + 1);
    ASSERT_EQ (row1.getNumFilterConnectors(), listOf (1).size() + 1);

    auto& tileA = tileFor (*a, audioTracks()[0]);

    // Onto the place just after itself: nothing moves.
    const auto orderBefore = listOf (0).getFilters();
    newTransaction();
    dropOnFilter (*row0.getFilterConnector (1), dragOf (new FilterComponent::DragSource (tileA), &tileA));
    EXPECT_EQ (listOf (0).getFilters(), orderBefore);

    // After b, within the track.
    newTransaction();
    dropOnFilter (*row0.getFilterConnector (2), dragOf (new FilterComponent::DragSource (tileA), &tileA));
    EXPECT_EQ (listOf (0).indexOf (a), 1);
    EXPECT_EQ (listOf (0).indexOf (b), 0);
    newTransaction();
    edit->getUndoManager().undo();
    EXPECT_EQ (listOf (0).indexOf (a), 0);

    // To the front of the other track: the same plug-in moves there.
    row0.updateFilters();
    row1.updateFilters();
    const int sizeBefore0 = listOf (0).size(), sizeBefore1 = listOf (1).size();
    newTransaction();
    dropOnFilter (*row1.getFilterConnector (0), dragOf (new FilterComponent::DragSource (tileA), &tileA));
    EXPECT_EQ (listOf (1).indexOf (a), 0);
    EXPECT_FALSE (listOf (0).contains (a));
    EXPECT_EQ (listOf (0).size(), sizeBefore0 - 1);
    EXPECT_EQ (listOf (1).size(), sizeBefore1 + 1);
    newTransaction();
    edit->getUndoManager().undo();
    EXPECT_TRUE (listOf (0).contains (a));
    EXPECT_FALSE (listOf (1).contains (a));

    // With shift held a copy with a new id goes there and the original stays.
    row1.updateFilters();
    setModifiers (juce::ModifierKeys::shiftModifier);
    newTransaction();
    dropOnFilter (*row1.getFilterConnector (0), dragOf (new FilterComponent::DragSource (tileA), &tileA));
    setModifiers ({});
    EXPECT_TRUE (listOf (0).contains (a));
    ASSERT_EQ (listOf (1).size(), sizeBefore1 + 1);
    auto* copy = listOf (1).getFilters()[0];
    EXPECT_NE (copy, a);
    EXPECT_EQ (copy->getName(), a->getName());
    EXPECT_NE (copy->state.getProperty (ModelIds::id), a->state.getProperty (ModelIds::id));
    newTransaction();
    edit->getUndoManager().undo();
    EXPECT_EQ (listOf (1).size(), sizeBefore1);
}

TEST_F (FilterComponentTest, TheMasterRowRebuildsOnlyForAChangedListAndItsConnectorsMoveTiles)
{
    MasterFilterChainComponent row (*edit, *selection);
    holder->addAndMakeVisible (row);
    row.setBounds (0, 0, 300, 40);
    row.updateFilterComponents();
    EXPECT_EQ (row.tiles.size(), 0);
    EXPECT_EQ (row.connectors.size(), 1);

    auto& master = *edit->getMasterFilterList();
    auto* r = master.insertFilter (tileFilterState ("reverb"), -1).get();
    auto* d = master.insertFilter (tileFilterState ("delay"), -1).get();
    row.updateFilterComponents();
    ASSERT_EQ (row.tiles.size(), 2);
    auto* firstTile = row.tiles[0];
    const int rebuilds = row.numRebuilds;
    row.updateFilterComponents();
    EXPECT_EQ (row.numRebuilds, rebuilds);
    EXPECT_EQ (row.tiles[0], firstTile);

    // Next to itself: unchanged, and the plug-in is selected.
    selection->deselectAll();
    dropOnFilter (*row.connectors[1], dragOf (new FilterComponent::DragSource (*row.tiles[0]), row.tiles[0]));
    EXPECT_EQ (master.indexOf (r), 0);
    EXPECT_TRUE (selection->isSelected (r));

    // A real move rebuilds the row, which deletes the connector; the master list's
    // insert selects the moved plug-in alone.
    selection->select (d, false);
    newTransaction();
    juce::Component::SafePointer<juce::Component> target (row.connectors[2]);
    dropOnFilter (*row.connectors[2], dragOf (new FilterComponent::DragSource (*row.tiles[0]), row.tiles[0]));
    EXPECT_EQ (master.indexOf (d), 0);
    EXPECT_EQ (master.indexOf (r), 1);
    EXPECT_GT (row.numRebuilds, rebuilds);
    EXPECT_EQ (target.getComponent(), nullptr);
    EXPECT_EQ (selection->getNumObjectsSelected(), 1);
    EXPECT_TRUE (selection->isSelected (r));
    newTransaction();
    edit->getUndoManager().undo();
    EXPECT_EQ (master.indexOf (r), 0);
}

//==============================================================================
TEST_F (FilterComponentTest, TheBlockShowsItsStatesOverlaysAndFillAsDrawn)
{
    auto* reverb = insert (0, "reverb");
    auto& inHeader = tileFor (*reverb, audioTracks()[0], 80, 40);
    auto& elsewhere = tileFor (*reverb, nullptr, 80, 40);
    const auto black = juce::Colours::black;

    // The arrow outline: notched left edge, pointed right edge.
    struct Hit { int x, y; bool inside; };
    const Hit hits[] = { { 40, 20, true }, { 3, 20, false }, { 6, 20, true }, { 3, 5, true },
                         { 74, 20, true }, { 76, 20, false }, { 73, 3, false }, { 40, 1, false } };

    for (auto h : hits)
        EXPECT_EQ (elsewhere.hitTest (h.x, h.y), h.inside) << h.x << ", " << h.y;

    // Only a tile outside a track header is filled behind the block.
    const auto plainHeader = paintComponent (inHeader, black);
    const auto plainElsewhere = paintComponent (elsewhere, black);
    EXPECT_FALSE (coloursMatch (pixel (plainHeader, 40, 30), pixel (plainElsewhere, 40, 30), 3));

    // Disabled: the red cross at the centre, repainted although only enabling changed.
    newTransaction();
    reverb->setEnabled (false);
    const auto crossed = paintComponent (elsewhere, black);
    const auto centre = pixel (crossed, 40, 20);
    EXPECT_GT (centre.getRed(), centre.getGreen() + 40);
    EXPECT_TRUE (coloursMatch (pixel (crossed, 40, 8), pixel (plainElsewhere, 40, 8), 3));
    reverb->setEnabled (true);

    // Selected: a red outline along the top edge.
    selection->select (reverb, false);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return elsewhere.isBlockSelected(); }));
    const auto selected = paintComponent (elsewhere, black);
    EXPECT_GT (pixel (selected, 40, 2).getRed(), pixel (plainElsewhere, 40, 2).getRed() + 60);
    selection->deselectAll();

    // Frozen: the light veil, and clicks pass through.
    reverb->frozen = true;
    const auto frozen = paintComponent (elsewhere, black);
    EXPECT_GT (pixel (frozen, 40, 30).getBrightness(), pixel (plainElsewhere, 40, 30).getBrightness() + 0.1f);
    EXPECT_FALSE (elsewhere.hitTest (40, 20));
    reverb->frozen = false;

    // Nothing at all for a block without width.
    elsewhere.setSize (0, 40);
    juce::Image empty (juce::Image::ARGB, 10, 40, true);
    {
        juce::Graphics g (empty);
        elsewhere.paint (g);
    }
    EXPECT_EQ (empty.getPixelAt (5, 20).getAlpha(), 0);
}

TEST_F (FilterComponentTest, SmallTilesShowTheirTooltipInABubbleWithoutTheHelpKey)
{
    auto* reverb = insert (0, "reverb");
    auto& small = tileFor (*reverb, nullptr, 34, 40);
    auto& big = tileFor (*reverb, nullptr, 35, 35);

    big.mouseHovered (10, 10);
    EXPECT_FALSE (big.isHoverBubbleShown());
    quorvelle_test::pumpMessageLoop (50);
    EXPECT_TRUE (responder.bubbles.empty());

    small.mouseHovered (10, 10);
    EXPECT_TRUE (small.isHoverBubbleShown());
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return ! responder.bubbles.empty(); }));
    EXPECT_EQ (responder.bubbles.back().text, reverb->getName());
    EXPECT_FALSE (responder.bubbles.back().text.containsChar ('$'));

    small.mouseMovedAfterHover();
    EXPECT_FALSE (small.isHoverBubbleShown());
}

TEST_F (FilterComponentTest, TheEqualiserCurveSpansEighteenDecibelsAroundHalfHeight)
{
    struct Case { float gainDb; float expectedY; };
    const Case cases[] = { { 0.0f, 50.0f }, { 9.0f, 25.0f }, { 18.0f, 0.0f }, { 30.0f, 0.0f }, { -18.0f, 100.0f }, { -40.0f, 100.0f } };

    for (auto k : cases)
    {
        const auto curve = EqComponent::createCurve ([&] (float) { return k.gainDb; });
        const auto bounds = curve.getBounds();
        // The closed shape runs along the bottom; its top edge is the response.
        EXPECT_NEAR (bounds.getY(), juce::jmin (k.expectedY, 100.0f), 0.01f) << k.gainDb;
        EXPECT_NEAR (bounds.getWidth(), 100.0f, 0.01f);
    }

    // The tile's curve is made at its first paint and again after a change only.
    auto* eq = dynamic_cast<EqualiserFilter*> (insert (0, "4bandEq"));
    ASSERT_NE (eq, nullptr);
    auto& tile = dynamic_cast<EqComponent&> (tileFor (*eq, nullptr, 80, 40));
    EXPECT_TRUE (tile.isCurveStale());
    paintComponent (tile);
    EXPECT_FALSE (tile.isCurveStale());
    tile.setSize (80, 12);
    paintComponent (tile);
    EXPECT_FALSE (tile.isCurveStale());
    tile.selectableChanged();
    EXPECT_TRUE (tile.isCurveStale());
}

TEST_F (FilterComponentTest, TheLevelMeterFramesWidthFollowsTheTileAndItsMenuComesFirst)
{
    auto* meter = insert (0, "level");
    struct Case { int width, frameX, frameWidth; };
    const Case cases[] = { { 30, 9, 11 }, { 60, 17, 25 }, { 41, 10, 21 } };

    for (auto k : cases)
    {
        auto& tile = dynamic_cast<LevelMeterFilterComp&> (tileFor (*meter, nullptr, k.width, 40));
        EXPECT_EQ (tile.getFrame().getX(), k.frameX) << k.width;
        EXPECT_EQ (tile.getFrame().getWidth(), k.frameWidth) << k.width;
        EXPECT_EQ (tile.getFrame().getY(), 2 + 2);
    }

    auto& tile = *tiles.getLast();
    const auto texts = menuOf (tile);
    const auto meterItems = itemTexts (tile.getMeter()->createMenu());
    ASSERT_GT (meterItems.size(), 0);

    for (int i = 0; i < meterItems.size(); ++i)
        EXPECT_EQ (texts[i], meterItems[i]);

    EXPECT_EQ (texts[meterItems.size()], "-");
    EXPECT_EQ (texts[meterItems.size() + 1], TRANS("Disable"));
}

TEST_F (FilterComponentTest, TheLevelMeterTakesTheSchemesMeterColourAgainWhenTheSchemeChanges)
{
    auto& tile = dynamic_cast<LevelMeterFilterComp&> (tileFor (*insert (0, "level"), nullptr, 60, 40));
    auto& meter = *tile.getMeter();
    const auto darkColour = schemeColours.meterBackgroundColour;
    EXPECT_EQ (meter.backgroundColour, darkColour);

    // The meter fills its whole area with the colour; read in its middle, above the bar.
    const auto drawnColour = [&]
    {
        const auto image = paintComponent (tile, juce::Colours::black);
        const auto middle = tile.getLocalArea (&meter, meter.getLocalBounds()).getCentre();
        return pixel (image, middle.x, middle.y);
    };

    const auto drawnDark = drawnColour();
    instances().setLightColourScheme (true);
    const auto lightColour = schemeColours.meterBackgroundColour;
    ASSERT_FALSE (coloursMatch (lightColour, darkColour, 20));
    tile.sendLookAndFeelChange();
    EXPECT_EQ (meter.backgroundColour, lightColour);
    EXPECT_TRUE (coloursMatch (drawnColour(), lightColour, 8)) << drawnColour().toDisplayString (true);
    EXPECT_FALSE (coloursMatch (drawnColour(), drawnDark, 8));

    instances().setLightColourScheme (false);
    tile.sendLookAndFeelChange();
    EXPECT_EQ (meter.backgroundColour, darkColour);
}

TEST_F (FilterComponentTest, TheLevelMeterTilesBarsAreTheSchemesGreenInBothSchemes)
{
    auto* plugin = dynamic_cast<LevelMeterFilter*> (insert (0, "level"));
    ASSERT_NE (plugin, nullptr);
    auto& tile = dynamic_cast<LevelMeterFilterComp&> (tileFor (*plugin, nullptr, 60, 80));
    auto& meter = *tile.getMeter();

    // Half of full scale on both channels: both bars stand well above the meter's foot.
    const auto feedHalfScale = [&]
    {
        juce::AudioBuffer<float> block (2, 256);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                block.setSample (c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * i / 64.0));

        plugin->measurer.processBuffer (block, 0, 256);
        meter.updateLevels();
    };

    for (const bool lightScheme : { false, true })
    {
        SCOPED_TRACE (lightScheme ? "Light" : "Default");
        instances().setLightColourScheme (lightScheme);
        tile.sendLookAndFeelChange();
        feedHalfScale();
        ASSERT_GT (meter.getBarPosition (0), 10);

        // The scheme's green at 0xcc over the meter's background, at the left bar's foot
        // (the light scheme's green is darker than the one every other meter shows).
        const auto expected = schemeColours.meterBackgroundColour.overlaidWith (schemeColours.green.withAlpha ((juce::uint8) 0xcc));
        const auto foot = tile.getLocalPoint (&meter, juce::Point<int> (meter.getWidth() / 4, meter.getHeight() - 2));
        const auto drawn = pixel (paintComponent (tile, juce::Colours::black), foot.x, foot.y);
        EXPECT_TRUE (coloursMatch (drawn, expected, 8)) << describe (drawn) << " " << describe (expected);
    }

    instances().setLightColourScheme (false);
    tile.sendLookAndFeelChange();
}

TEST_F (FilterComponentTest, ALeftClickOnTheLevelMeterTileClearsItsOverloadLightsAndARightClickDoesNot)
{
    auto* plugin = dynamic_cast<LevelMeterFilter*> (insert (0, "level"));
    ASSERT_NE (plugin, nullptr);
    auto& tile = dynamic_cast<LevelMeterFilterComp&> (tileFor (*plugin, nullptr, 60, 80));
    auto& meter = *tile.getMeter();

    const auto overload = [&]
    {
        juce::AudioBuffer<float> block (2, 256);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                block.setSample (c, i, (i % 2) == 0 ? 1.5f : -1.5f);

        plugin->measurer.processBuffer (block, 0, 256);
        meter.updateLevels();
        ASSERT_TRUE (meter.isOverloadShown (0));
        ASSERT_TRUE (meter.isOverloadShown (1));
    };

    // The click lands where the framework sends it: on the component under the point.
    const auto clickMeterCentre = [&] (juce::ModifierKeys::Flags button)
    {
        const auto centre = tile.getLocalArea (&meter, meter.getLocalBounds()).getCentre();
        auto* target = tile.getComponentAt (centre);
        ASSERT_NE (target, nullptr);
        const auto p = target->getLocalPoint (&tile, centre).toFloat();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys (button),
                                  0.0f, 0.0f, 0.0f, 0.0f, 0.0f, target, target, juce::Time::getCurrentTime(), p,
                                  juce::Time::getCurrentTime(), 1, false);
        target->mouseDown (e);
        target->mouseUp (e);
    };

    meter.updateLevels();
    overload();

    responder.menuAnswers.push_back (0);
    clickMeterCentre (juce::ModifierKeys::rightButtonModifier);
    meter.updateLevels();
    EXPECT_TRUE (meter.isOverloadShown (0)) << "a right click is the tile's menu, not a clear";

    clickMeterCentre (juce::ModifierKeys::leftButtonModifier);
    EXPECT_FALSE (meter.isOverloadShown (0));
    EXPECT_FALSE (meter.isOverloadShown (1));
    EXPECT_TRUE (selection->isSelected (plugin)) << "the click still selects the plug-in";

    // A level above 0 dB lights them again.
    overload();
}

TEST_F (FilterComponentTest, AVolumeFaderMovesEverySelectedFaderKeepingTheirDifferences)
{
    auto* v0 = dynamic_cast<VolumeAndPanFilter*> (listOf (0).getFilters()[0]);
    VolumeAndPanFilter* v1 = nullptr;

    for (auto* f : listOf (1).getFilters())
        if (auto* v = dynamic_cast<VolumeAndPanFilter*> (f))
            v1 = v;

    if (v0 == nullptr)
        for (auto* f : listOf (0).getFilters())
            if (auto* v = dynamic_cast<VolumeAndPanFilter*> (f))
                v0 = v;

    ASSERT_NE (v0, nullptr);
    ASSERT_NE (v1, nullptr);

    auto& tile = tileFor (*v0, audioTracks()[0], 80, 20);
    auto* control = dynamic_cast<VolPanComp*> (tile.getVolumeControl());
    ASSERT_NE (control, nullptr);
    EXPECT_EQ (control->getBounds(), juce::Rectangle<int> (9, 3, 80 - 21, 14));

    const auto pos = [] (float dB) { return std::exp ((dB - 6.0f) * 0.05f); };
    v0->volume = pos (0.0f);
    v1->volume = pos (-6.0f);
    selection->select (v0, false);
    selection->select (v1, true);

    newTransaction();
    control->setVolumeDb (-3.0f);
    EXPECT_NEAR (v0->volume.get(), pos (-3.0f), 1.0e-5f);
    EXPECT_NEAR (v1->volume.get(), pos (-9.0f), 1.0e-5f);

    // Reset: 0 dB for the selection's first, the others keep their distance.
    control->resetToDefault();
    EXPECT_NEAR (v0->volume.get(), pos (0.0f), 1.0e-5f);
    EXPECT_NEAR (v0->volume.get(), 0.7408f, 1.0e-4f);

    // A selection led by something else moves nothing.
    auto* reverb = insert (0, "reverb");
    selection->select (reverb, false);
    selection->select (v0, true);
    const float before = v0->volume.get();
    control->setVolumeDb (-20.0f);
    EXPECT_FLOAT_EQ (v0->volume.get(), before);
}

TEST_F (FilterComponentTest, TwoSelectedVolumeTilesDraggedToTheTopAndBackKeepTheirDifference)
{
    // The fader kinds: a volume-and-pan plug-in on each audio track, a VCA on each of two
    // new folder tracks; each case gives the two plug-ins, their tracks and levels.
    struct Faders { AudioFilter* quiet; AudioFilter* loud; Track* quietTrack; Track* loudTrack; AutomatableParameter* quietLevel; AutomatableParameter* loudLevel; };

    const auto volumeOf = [this] (int t) -> VolumeAndPanFilter*
    {
        for (auto* f : listOf (t).getFilters())
            if (auto* v = dynamic_cast<VolumeAndPanFilter*> (f))
                return v;

        return nullptr;
    };

    const auto vcaOf = [this]() -> std::pair<FolderTrack*, VcaFilter*>
    {
        auto* folder = edit->insertNewFolderTrack ({}, nullptr, false);

        if (folder != nullptr)
            for (auto* f : folder->getFilterList()->getFilters())
                if (auto* v = dynamic_cast<VcaFilter*> (f))
                    return { folder, v };

        return { folder, nullptr };
    };

    struct Case { const char* what; std::function<Faders()> make; };
    const Case cases[] =
    {
        { "volume and pan", [&]
          {
              auto* a = volumeOf (0);
              auto* b = volumeOf (1);
              return Faders { a, b, audioTracks()[0], audioTracks()[1],
                              a != nullptr ? a->volumeParameter.get() : nullptr, b != nullptr ? b->volumeParameter.get() : nullptr };
          } },
        { "VCA", [&]
          {
              auto [fa, a] = vcaOf();
              auto [fb, b] = vcaOf();
              return Faders { a, b, fa, fb,
                              a != nullptr ? a->vcaParameter.get() : nullptr, b != nullptr ? b->vcaParameter.get() : nullptr };
          } },
    };

    const auto pos = [] (float dB) { return std::exp ((dB - 6.0f) * 0.05f); };
    const auto dB = [] (AutomatableParameter& p) { return 20.0f * std::log (p.getCurrentValue()) + 6.0f; };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto f = c.make();
        ASSERT_TRUE (f.quiet != nullptr && f.loud != nullptr && f.quietLevel != nullptr && f.loudLevel != nullptr);
        f.quietLevel->setParameter (pos (-3.8f), false);
        f.loudLevel->setParameter (pos (0.0f), false);

        // The quieter one is selected first and leads; its tile is the one dragged.
        tiles.clear();
        auto& tile = tileFor (*f.quiet, f.quietTrack, 80, 20);
        tileFor (*f.loud, f.loudTrack, 80, 20).setTopLeftPosition (0, 40);
        selection->select (f.quiet, false);
        selection->select (f.loud, true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);   // the tiles show it
        VolumeControlComponent* control = nullptr;

        for (auto* child : tile.getChildren())
            if (auto* v = dynamic_cast<VolumeControlComponent*> (child))
                control = v;

        ASSERT_NE (control, nullptr);

        FakeMousePointer pointer;
        pointer.position = { 30.0f, 10.0f };
        const auto eventAt = [&] (juce::Component& comp)
        {
            const auto p = comp.getLocalPoint (nullptr, pointer.position);
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
                                     0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &comp, &comp, juce::Time::getCurrentTime(), p,
                                     juce::Time::getCurrentTime(), 1, true);
        };

        /** Presses the fader, drags the pointer by each step in turn (in fader positions,
            up negative: one is the pop-up's whole travel) and lets go.
        */
        const auto drag = [&] (std::initializer_list<float> steps)
        {
            control->mouseDown (eventAt (*control));
            auto* popup = dynamic_cast<FloatingVolumeControl*> (control->getVolumePopup());
            ASSERT_NE (popup, nullptr);
            const auto origin = popup->getDragOrigin();
            const float travel = (float) popup->getHeight() - 68.0f;

            for (auto dy : steps)
            {
                pointer.position = origin + juce::Point<float> (0.0f, dy * travel);
                popup->mouseDrag (eventAt (*popup));
            }

            control->mouseUp (eventAt (*control));
        };

        // Far past the top, where the louder one is held at +6 dB, and back to the start.
        newTransaction();
        drag ({ -0.2f, -1.0f, -3.0f, -1.0f, 0.0f });
        EXPECT_NEAR (dB (*f.quietLevel), -3.8f, 0.01f);
        EXPECT_NEAR (dB (*f.loudLevel), 0.0f, 0.01f);
        EXPECT_EQ (selection->getNumObjectsSelected(), 2);

        // Up to the top, then down to -10 dB: the louder one follows 3.8 dB above; undo
        // brings both back.
        newTransaction();
        drag ({ -3.0f, pos (-3.8f) - pos (-10.0f) });
        EXPECT_NEAR (dB (*f.quietLevel), -10.0f, 0.05f);
        EXPECT_NEAR (dB (*f.loudLevel), -6.2f, 0.05f);

        newTransaction();
        edit->getUndoManager().undo();
        EXPECT_NEAR (dB (*f.quietLevel), -3.8f, 0.01f);
        EXPECT_NEAR (dB (*f.loudLevel), 0.0f, 0.01f);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);   // the pop-ups go
    }
}

//==============================================================================
TEST_F (FilterComponentTest, ARackTilesMenuSelectsAnInnerPluginOrDissolvesTheRack)
{
    auto* reverb = insert (0, "reverb", 0);
    auto* delay = insert (0, "delay", 1);
    selection->select (reverb, false);
    selection->select (delay, true);
    newTransaction();
    juce::Array<Selectable*> chosen { reverb, delay };
    AudioFilterList::wrapFiltersInRack (chosen);

    RackFilter* rack = nullptr;

    for (auto* f : listOf (0).getFilters())
        if (auto* r = dynamic_cast<RackFilter*> (f))
            rack = r;

    ASSERT_NE (rack, nullptr);
    auto& tile = tileFor (*rack, audioTracks()[0]);
    EXPECT_NE (dynamic_cast<RackFilterComponent*> (&tile), nullptr);
    EXPECT_TRUE (tile.shouldFillBackground());

    juce::PopupMenu m;
    tile.showPopupMenu (m);
    EXPECT_NE (findItem (m, TRANS("Replace rack with plugins")), nullptr);
    const auto* sub = findItem (m, TRANS("Select one of the plugins in this rack"));
    ASSERT_NE (sub, nullptr);
    ASSERT_NE (sub->subMenu, nullptr);
    EXPECT_TRUE (sub->isEnabled);
    EXPECT_EQ (itemTexts (*sub->subMenu).size(), 2);

    const auto inner = rack->getRackType()->getFilters();
    tile.handleMenuResult (RackFilterComponent::selectInnerBase + 1);
    EXPECT_EQ (selection->getNumObjectsSelected(), 1);
    EXPECT_TRUE (selection->isSelected (inner[1]));

    // An entry beyond the rack's plug-ins does nothing.
    tile.handleMenuResult (RackFilterComponent::selectInnerBase + 5);
    EXPECT_TRUE (selection->isSelected (inner[1]));
}

TEST_F (FilterComponentTest, ClickingAnExternalPluginsTileOpensItsEditorAndADoubleClickClosesIt)
{
    const auto eq = quorvelle_test::scanIntoKnownList ("LV2", "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo");

    if (eq.name.isEmpty())
        GTEST_SKIP() << "lsp-plugins-lv2 is not installed";

    // A plain component stands in for the editor window.
    const auto savedCreator = VSTPlugin::WindowState::windowCreator;
    int windowsMade = 0;
    VSTPlugin::WindowState::windowCreator = [&] (VSTPlugin&) { ++windowsMade; return std::make_unique<juce::Component>(); };

    auto f = listOf (0).insertFilter (VSTPlugin::create (eq), 0);
    auto* vst = dynamic_cast<VSTPlugin*> (f.get());
    ASSERT_NE (vst, nullptr);
    auto& tile = tileFor (*vst, audioTracks()[0]);
    EXPECT_NE (dynamic_cast<VSTPluginFilterComponent*> (&tile), nullptr);
    EXPECT_EQ (&tile.getColourEntry(), &schemeColours.effectFilterColour);

    // A single click selects the tile and opens the window; the double click's second
    // click, within 300 ms, leaves it open.
    clickOn (tile, { 40.0f, 20.0f });
    EXPECT_TRUE (selection->isSelected (vst));
    EXPECT_TRUE (vst->windowState.isWindowShowing());
    EXPECT_EQ (windowsMade, 1);

    // Its pop-up help tells of that click, and of the double-click only as the setting's.
    const auto help = PopupHelp::getHelpTextForKey (tile.getTooltip().fromFirstOccurrenceOf ("$", false, false));
    EXPECT_TRUE (help.contains ("Click its tile to open")) << help;
    EXPECT_FALSE (help.contains ("Double-click to open")) << help;
    tile.userPressedMouse (mouseEventOn (tile, { 40.0f, 20.0f }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_TRUE (vst->windowState.isWindowShowing());

    // A single click on a showing window changes nothing.
    clickOn (tile, { 40.0f, 20.0f });
    EXPECT_EQ (windowsMade, 1);

    // A double click 300 ms or more after the showing closes it, and it stays closed.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return juce::Time::currentTimeMillis() - vst->windowState.getLastShownMs() >= 300; }));
    tile.userPressedMouse (mouseEventOn (tile, { 40.0f, 20.0f }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_FALSE (vst->windowState.isWindowShowing());
    EXPECT_TRUE (vst->windowState.wasClosedByUser());

    // A command-click that deselects does not touch the window.
    tile.userPressedMouse (mouseEventOn (tile, { 40.0f, 20.0f }, juce::ModifierKeys::commandModifier));
    EXPECT_FALSE (selection->isSelected (vst));
    EXPECT_FALSE (vst->windowState.isWindowShowing());

    // With double-click opening, a single click only selects; the tooltip says so.
    UserSettings::getInstance().setValue ("windowsDoubleClick", true);
    clickOn (tile, { 40.0f, 20.0f });
    EXPECT_TRUE (selection->isSelected (vst));
    EXPECT_FALSE (vst->windowState.isWindowShowing());
    EXPECT_EQ (tile.getTooltip(), vst->getName() + " - " + TRANS("Double-click to edit") + "$vstfilter");
    tile.userPressedMouse (mouseEventOn (tile, { 40.0f, 20.0f }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_TRUE (vst->windowState.isWindowShowing());
    UserSettings::getInstance().setValue ("windowsDoubleClick", false);

    vst->windowState.deleteWindow();
    VSTPlugin::WindowState::windowCreator = savedCreator;
}

TEST_F (FilterComponentTest, TheTileOfEachSuiteEffectHasThePopupHelpOfItsOwnKind)
{
    auto& known = quorvelle_test::filterManager().knownPluginList;
    const struct KnownListCleaner { juce::KnownPluginList& list; ~KnownListCleaner() { list.clear(); } } cleaner { known };
    quorvelle::installEffectSuite (quorvelle_test::filterManager());

    // The key the rollover display takes from a tooltip: after the first "$", up to the next.
    const auto helpOf = [] (FilterComponent& tile)
    {
        const auto key = tile.getTooltip().fromFirstOccurrenceOf ("$", false, false).upToFirstOccurrenceOf ("$", false, false).trim();
        return PopupHelp::getHelpTextForKey (key);
    };

    juce::StringArray helpTexts;

    for (auto& d : known.getTypes())
    {
        if (d.pluginFormatName != "QuorvelleInternal")
            continue;

        SCOPED_TRACE (d.name.toStdString());
        listOf (0).removeAllFilters();
        auto f = listOf (0).insertFilter (VSTPlugin::create (d), 0);
        ASSERT_NE (f, nullptr);
        auto& tile = tileFor (*f, audioTracks()[0]);

        // Its name shows as the tooltip; its help is titled with the name it has in its
        // own window (after "#Q") and says it is one of the program's effects.
        EXPECT_TRUE (tile.getTooltip().startsWith (d.name + "$"));
        const auto help = helpOf (tile);
        EXPECT_TRUE (help.startsWith ("<b>" + d.name.fromFirstOccurrenceOf ("#Q", false, false) + "</b>")) << help;
        EXPECT_TRUE (help.contains ("One of Quorvelle's own effects")) << help;
        EXPECT_FALSE (help.contains ("another manufacturer")) << help;
        helpTexts.addIfNotAlreadyThere (help);
    }

    EXPECT_EQ (helpTexts.size(), 16);

    // An external plug-in keeps the help of external plug-ins.
    const auto gain = quorvelle_test::scanIntoKnownList ("VST3", quorvelle_test::testGainBundle().getFullPathName());
    ASSERT_TRUE (gain.name.isNotEmpty());
    auto external = listOf (1).insertFilter (VSTPlugin::create (gain), 0);
    ASSERT_NE (external, nullptr);
    EXPECT_EQ (helpOf (tileFor (*external, audioTracks()[1])), PopupHelp::getHelpTextForKey ("vstfilter"));
}

TEST_F (FilterComponentTest, APluginMissingWhenTheEditLoadsShowsAsUnavailableAndKeepsItsState)
{
    auto state = tileFilterState (VSTPlugin::xmlTypeName);
    state.setProperty (ModelIds::name, "Gone Plugin", nullptr);
    state.setProperty (ModelIds::filename, "/nonexistent/gone-plugin.lv2", nullptr);
    state.setProperty (ModelIds::uid, "1a2b3c", nullptr);
    state.setProperty ("format", "LV2", nullptr);
    state.setProperty (ModelIds::state, "c2F2ZWQgc3RhdGU=", nullptr);

    auto f = listOf (0).insertFilter (state, 0);
    ASSERT_NE (f, nullptr);
    f->initialiseFully();
    EXPECT_TRUE (f->hasNoWorkingInstance());

    // The predefined warning sign in the top-left corner, which an available plug-in
    // lacks: a black triangle edged in the scheme's warning colour, in both schemes.
    auto& tile = tileFor (*f, audioTracks()[0], 80, 40);
    auto& available = tileFor (*insert (0, "reverb"), audioTracks()[0], 80, 40);

    for (const bool lightScheme : { false, true })
    {
        SCOPED_TRACE (lightScheme ? "Light" : "Default");
        instances().setLightColourScheme (lightScheme);
        const auto warned = paintComponent (tile, schemeColours.containerBackground);
        const auto plain = paintComponent (available, schemeColours.containerBackground);

        const auto inside = pixel (warned, 4, 13);
        EXPECT_TRUE (coloursMatch (inside, juce::Colours::black, 24)) << describe (inside);
        EXPECT_FALSE (coloursMatch (pixel (plain, 4, 13), juce::Colours::black, 24));

        // Where the edge crosses a pixel, the warning colour shows over the black.
        const auto edge = pixel (warned, 1, 14);
        const auto warningInk = schemeColours.warning;
        EXPECT_GT (edge.getRed(), edge.getBlue() + 80) << describe (edge);
        EXPECT_LT (std::abs (edge.getHue() - warningInk.getHue()), 0.05f) << describe (edge) << " " << describe (warningInk);
    }

    instances().setLightColourScheme (false);

    // Writing the state back (as saving does) keeps what was read.
    f->flushPluginStateToValueTree();
    EXPECT_EQ (f->state.getProperty (ModelIds::state).toString(), "c2F2ZWQgc3RhdGU=");
    EXPECT_EQ (f->state.getProperty (ModelIds::filename).toString(), "/nonexistent/gone-plugin.lv2");
    const auto saved = edit->state.toXmlString();
    EXPECT_TRUE (saved.contains ("c2F2ZWQgc3RhdGU="));

    // The user is told in a bubble, which comes once the message loop runs: it is waited
    // for here, so that it never lands in a later test.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([this]
    {
        for (auto& b : responder.bubbles)
            if (b.text.startsWith ("The plugin \"Gone Plugin\" could not be loaded"))
                return true;

        return false;
    }));
}

TEST_F (FilterComponentTest, TheEngineFindsTheFirstLiveTileOfAPlugin)
{
    auto* reverb = insert (0, "reverb");
    EXPECT_EQ (AudioFilterComponent::findTileFor (reverb), nullptr);
    auto& first = tileFor (*reverb, nullptr);
    tileFor (*reverb, audioTracks()[0]);
    EXPECT_EQ (AudioFilterComponent::findTileFor (reverb), static_cast<AudioFilterComponent*> (&first));
    tiles.remove (0);
    EXPECT_EQ (AudioFilterComponent::findTileFor (reverb), static_cast<AudioFilterComponent*> (tiles[0]));
    tiles.clear();
    EXPECT_EQ (AudioFilterComponent::findTileFor (reverb), nullptr);
}

TEST_F (FilterComponentTest, TrackConnectorsRefuseAFullListTheFrozenPartOfAChainAndASecondFreezePoint)
{
    list->setBounds (0, 0, 1200, 400);
    auto* a = insert (0, "reverb", 0);
    insert (0, "delay", 1);

    while (listOf (1).size() < AudioFilterList::maxNumTrackFilters)
        insert (1, "delay", 0);

    auto& row0 = rowOf (*audioTracks()[0]);
    auto& row1 = rowOf (*audioTracks()[1]);
    row0.updateFilters();
    row1.updateFilters();
    auto& tileA = tileFor (*a, audioTracks()[0]);

    // A full list refuses a plug-in from another track with a bubble; both stay as they were.
    responder.bubbles.clear();
    dropOnFilter (*row1.getFilterConnector (0), dragOf (new FilterComponent::DragSource (tileA), &tileA));
    EXPECT_EQ (listOf (1).size(), AudioFilterList::maxNumTrackFilters);
    EXPECT_EQ (listOf (0).indexOf (a), 0);
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] {
        return responder.getBubbleTexts().contains ("Can't insert that type of filter here!"); }, 2000));

    // Nor does a move within the full list change it.
    auto* fifth = listOf (1).getFilters()[5];
    auto& fifthTile = tileFor (*fifth, audioTracks()[1]);
    dropOnFilter (*row1.getFilterConnector (0), dragOf (new FilterComponent::DragSource (fifthTile), &fifthTile));
    EXPECT_EQ (listOf (1).indexOf (fifth), 5);

    // With room again the same move is made.
    listOf (1).getFilters()[0]->removeFilter();
    row1.updateFilters();
    fifth = listOf (1).getFilters()[5];
    auto& movedTile = tileFor (*fifth, audioTracks()[1]);
    dropOnFilter (*row1.getFilterConnector (0), dragOf (new FilterComponent::DragSource (movedTile), &movedTile));
    EXPECT_EQ (listOf (1).indexOf (fifth), 0);

    // The place before a frozen plug-in takes no drops; the one before an unfrozen one does.
    listOf (0).getFilters()[1]->frozen = true;
    row0.updateFilters();
    auto drag = dragOf (new FilterComponent::DragSource (tileA), &tileA);
    EXPECT_TRUE (row0.getFilterConnector (0)->isInterestedInDragSource (drag));
    EXPECT_FALSE (row0.getFilterConnector (1)->isInterestedInDragSource (drag));
    listOf (0).getFilters()[1]->frozen = false;

    // A freeze point is copied (with a modifier) only onto a track without one; moving it is allowed.
    auto* point = insert (0, "freezePoint", 0);
    ASSERT_NE (point, nullptr);
    row0.updateFilters();
    auto& pointTile = tileFor (*point, audioTracks()[0]);

    struct Case { const char* name; juce::ModifierKeys mods; int track; bool interested; };
    const Case cases[] =
    {
        { "copied onto its own track",      juce::ModifierKeys::shiftModifier, 0, false },
        { "moved along its own track",      {},                                0, true  },
        { "copied onto a track without one", juce::ModifierKeys::shiftModifier, 1, true  },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setModifiers (c.mods);
        auto& row = c.track == 0 ? row0 : row1;
        EXPECT_EQ (row.getFilterConnector (row.getNumFilterConnectors() - 1)->isInterestedInDragSource (
                       dragOf (new FilterComponent::DragSource (pointTile), &pointTile)), c.interested);
    }

    setModifiers ({});

    // Tracks other than audio and folder tracks take no plug-ins on a connector.
    TrackFilterConnectorComponent onTempo (*edit->getTempoTrack(), 0);
    EXPECT_FALSE (onTempo.isInterestedInDragSource (dragOf (new FilterComponent::DragSource (tileA), &tileA)));
}

TEST_F (FilterComponentTest, TrackConnectorsLetClicksThroughOutsideAPluginDrag)
{
    list->setBounds (0, 0, 1200, 400);
    auto* a = insert (0, "reverb", 0);
    auto& row = rowOf (*audioTracks()[0]);
    row.updateFilters();
    auto* connector = row.getFilterConnector (1);
    ASSERT_NE (connector, nullptr);
    ASSERT_GT (connector->getWidth(), 0);
    const auto centre = connector->getBounds().getCentre();

    // Without a drag a click there reaches what lies under the place.
    EXPECT_FALSE (connector->hitTest (connector->getWidth() / 2, connector->getHeight() / 2));
    EXPECT_NE (row.getComponentAt (centre), connector);

    // While a plug-in drag is over it, it takes the mouse.
    auto& tile = tileFor (*a, audioTracks()[0]);
    auto drag = dragOf (new FilterComponent::DragSource (tile), &tile);
    connector->itemDragEnter (drag);
    EXPECT_TRUE (connector->hitTest (connector->getWidth() / 2, connector->getHeight() / 2));
    EXPECT_EQ (row.getComponentAt (centre), connector);
    connector->itemDragExit (drag);
    EXPECT_FALSE (connector->hitTest (connector->getWidth() / 2, connector->getHeight() / 2));
}

TEST_F (FilterComponentTest, ATrackConnectorLightsOnlyForAPluginItsTrackTakes)
{
    list->setBounds (0, 0, 1200, 400);
    auto* reverb = insert (0, "reverb", 0);
    auto* point = insert (0, "freezePoint", 1);
    ASSERT_NE (point, nullptr);
    auto* folder = edit->insertNewFolderTrack (TrackPlacement(), nullptr, false);
    ASSERT_NE (folder, nullptr);

    TrackFilterConnectorComponent onFolder (*folder, 0);
    onFolder.setBounds (0, 0, 20, 30);

    auto glowAt = [&] (int x)
    {
        juce::Image image (juce::Image::ARGB, 20, 30, true);
        {
            juce::Graphics g (image);
            onFolder.paintEntireComponent (g, false);
        }
        return image.getPixelAt (x, 15);
    };

    struct Case { const char* name; AudioFilter* plugin; bool lit; };
    const Case cases[] = { { "a reverb", reverb, true }, { "a freeze point, which folders refuse", point, false } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& tile = tileFor (*c.plugin, audioTracks()[0]);
        auto drag = dragOf (new FilterComponent::DragSource (tile), &tile);
        onFolder.itemDragEnter (drag);
        EXPECT_EQ (onFolder.isDragOver(), c.lit);

        // Lit: the glow fades in to the middle and out to the edges.
        const auto middle = glowAt (10), edge = glowAt (1);
        EXPECT_EQ (middle.getAlpha() > 0x80, c.lit) << (int) middle.getAlpha();
        EXPECT_EQ (edge.getAlpha(), 0) << (int) edge.getAlpha();
        onFolder.itemDragExit (drag);
        EXPECT_EQ (glowAt (10).getAlpha(), 0);
    }
}

TEST_F (FilterComponentTest, APluginDroppedAnywhereInTheColumnGoesToThePlaceNearestThePointer)
{
    list->setBounds (0, 0, 1200, 400);
    listOf (0).removeAllFilters();
    insert (0, "reverb", 0);
    insert (0, "chorus", 1);
    auto& row = rowOf (*audioTracks()[0]);
    row.updateFilters();
    row.resized();
    ASSERT_EQ (row.getNumFilterComponents(), 2);
    auto* area = row.getFilterDropArea();
    ASSERT_NE (area, nullptr);
    ASSERT_TRUE (area->isVisible());

    // The area covers every tile and place of the column, in front of them.
    for (int i = 0; i < row.getNumFilterComponents(); ++i)
    {
        EXPECT_TRUE (area->getBounds().contains (row.getFilterComponent (i)->getBounds()));
        EXPECT_GT (row.getIndexOfChildComponent (area), row.getIndexOfChildComponent (row.getFilterComponent (i)));
    }

    for (int i = 0; i < row.getNumFilterConnectors(); ++i)
        EXPECT_GT (row.getIndexOfChildComponent (area), row.getIndexOfChildComponent (row.getFilterConnector (i)));

    // Points in the row's coordinates: a quarter into a tile goes before it, three
    // quarters in after it; the free column left of the tiles before the first.
    const auto tile0 = row.getFilterComponent (0)->getBounds(), tile1 = row.getFilterComponent (1)->getBounds();
    const int y = tile0.getCentreY();
    struct Case { const char* where; juce::Point<int> at; int index; };
    const Case cases[] =
    {
        { "a quarter into the first tile",          { tile0.getX() + tile0.getWidth() / 4, y },     0 },
        { "three quarters into the first tile",     { tile0.getX() + 3 * tile0.getWidth() / 4, y }, 1 },
        { "a quarter into the second tile",         { tile1.getX() + tile1.getWidth() / 4, y },     1 },
        { "three quarters into the second tile",    { tile1.getX() + 3 * tile1.getWidth() / 4, y }, 2 },
        { "the free column left of the tiles",      { area->getX() + 4, y },                        0 },
        { "below the second tile, right of its middle", { tile1.getX() + 3 * tile1.getWidth() / 4, row.getHeight() - 2 }, 2 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        row.updateFilters();
        row.resized();
        const juce::var drag (new NewPluginDragSource ("delay"));
        const juce::DragAndDropTarget::SourceDetails details (drag, nullptr, area->getLocalPoint (&row, c.at));

        ASSERT_TRUE (area->isInterestedInDragSource (details));
        area->itemDragEnter (details);
        area->itemDragMove (details);

        // The release comes with the button up already: the area the drag is over still
        // takes it, in front of the tile.
        EXPECT_EQ (row.getComponentAt (c.at), area);

        // Only the nearest place lights.
        EXPECT_EQ (area->getTargetConnector(), row.getFilterConnector (c.index));

        for (int i = 0; i < row.getNumFilterConnectors(); ++i)
            EXPECT_EQ (row.getFilterConnector (i)->isDragOver(), i == c.index) << i;

        newTransaction();
        const int before = listOf (0).size();
        area->itemDropped (details);
        ASSERT_EQ (listOf (0).size(), before + 1);
        EXPECT_EQ (listOf (0).getFilters()[c.index]->getPluginType(), "delay");

        // One undo takes it away.
        newTransaction();
        edit->getUndoManager().undo();
        EXPECT_EQ (listOf (0).size(), before);
    }

    // A tile dragged onto its own right half stays where it is; onto the next tile's right
    // half it moves after that tile.
    row.updateFilters();
    row.resized();
    auto* reverb = listOf (0).getFilters()[0];
    auto& reverbTile = *row.getFilterComponent (0);
    const auto tileDrag = [&] (juce::Point<int> at)
    {
        return juce::DragAndDropTarget::SourceDetails (juce::var (new FilterComponent::DragSource (reverbTile)), &reverbTile,
                                                       area->getLocalPoint (&row, at));
    };

    newTransaction();
    dragInAndDrop (*area, tileDrag ({ tile0.getX() + 3 * tile0.getWidth() / 4, y }));
    EXPECT_EQ (listOf (0).indexOf (reverb), 0);
    dragInAndDrop (*area, tileDrag ({ tile1.getX() + 3 * tile1.getWidth() / 4, y }));
    EXPECT_EQ (listOf (0).indexOf (reverb), 1);

    // Outside a drag the area lets clicks through to the tiles.
    row.updateFilters();
    row.resized();
    EXPECT_FALSE (area->hitTest (4, 4));
    EXPECT_EQ (row.getComponentAt (row.getFilterComponent (0)->getBounds().getCentre()), row.getFilterComponent (0));

    // The header and the lane take no plug-in drag: it snaps back there.
    const juce::var drag (new NewPluginDragSource ("delay"));
    EXPECT_FALSE (row.isInterestedInDragSource ({ drag, nullptr, { 10, 10 } }));
    EXPECT_FALSE (row.getTrackItemHolder().isInterestedInDragSource ({ drag, nullptr, { 10, 10 } }));
}

TEST_F (FilterComponentTest, APluginDroppedWhereNoPlaceTakesItIsRefusedInABubble)
{
    list->setBounds (0, 0, 1200, 400);
    auto* point = insert (0, "freezePoint", 0);
    ASSERT_NE (point, nullptr);
    auto* folder = edit->insertNewFolderTrack (TrackPlacement(), nullptr, false);
    ASSERT_NE (folder, nullptr);
    list->resized();
    auto& folderRow = rowOf (*folder);
    folderRow.updateFilters();
    folderRow.resized();
    auto* area = folderRow.getFilterDropArea();
    ASSERT_NE (area, nullptr);

    // A folder takes no freeze point: its place stays dark and the drop says so.
    auto& tile = tileFor (*point, audioTracks()[0]);
    const juce::DragAndDropTarget::SourceDetails details (juce::var (new FilterComponent::DragSource (tile)), &tile,
                                                          { area->getWidth() / 2, area->getHeight() / 2 });
    const auto folderPlugins = folder->getFilterList()->getFilters();
    responder.bubbles.clear();
    area->itemDragEnter (details);
    area->itemDragMove (details);
    EXPECT_EQ (area->getTargetConnector(), nullptr);

    for (int i = 0; i < folderRow.getNumFilterConnectors(); ++i)
        EXPECT_FALSE (folderRow.getFilterConnector (i)->isDragOver());

    area->itemDropped (details);
    quorvelle_test::pumpMessageLoop (20);
    EXPECT_EQ (folder->getFilterList()->getFilters(), folderPlugins);
    EXPECT_TRUE (listOf (0).contains (point));
    EXPECT_TRUE (responder.getBubbleTexts().contains ("Can't insert that type of filter here!")) << responder.getBubbleTexts().joinIntoString (" | ");
}

TEST_F (FilterComponentTest, AConnectorTakesOnlyADropThatLitIt)
{
    list->setBounds (0, 0, 1200, 400);
    auto* reverb = insert (0, "reverb", 0);
    auto& row1 = rowOf (*audioTracks()[1]);
    row1.updateFilters();
    auto& tile = tileFor (*reverb, audioTracks()[0]);
    auto* connector = row1.getFilterConnector (0);
    ASSERT_NE (connector, nullptr);

    // A drag that left the place again, or never entered it, is not dropped there.
    const int numOnSecond = listOf (1).size();
    const auto drag = dragOf (new FilterComponent::DragSource (tile), &tile);
    connector->itemDragEnter (drag);
    connector->itemDragExit (drag);
    connector->itemDropped (drag);
    EXPECT_EQ (listOf (0).indexOf (reverb), 0);
    EXPECT_EQ (listOf (1).size(), numOnSecond);

    dropOnFilter (*connector, drag);
    EXPECT_EQ (listOf (1).indexOf (reverb), 0);
    EXPECT_FALSE (connector->isDragOver());
}

TEST_F (FilterComponentTest, ADroppedSynthesiserSaysWhenItMayNotBeHeard)
{
    const auto synth = quorvelle_test::scanIntoKnownList ("LV2", quorvelle_test::lspSamplerURI);

    if (synth.name.isEmpty())
        GTEST_SKIP() << "lsp-plugins-lv2 is not installed";

    // Without the LV2 core classes the scan cannot tell an instrument from an effect.
    if (! juce::File ("/usr/lib/lv2/core.lv2").isDirectory())
        GTEST_SKIP() << "lv2-dev is not installed (scripts/setup.sh)";

    // A device manager on a fake device, whose output the first track plays to.
    auto fake = std::make_shared<quorvelle_test::FakeAudioDeviceSetup>();
    DeviceManager devices;
    devices.deviceManager.addAudioDeviceType (std::make_unique<quorvelle_test::FakeAudioIODeviceType> (fake));
    devices.deviceManager.setCurrentAudioDeviceType (quorvelle_test::FakeAudioIODeviceType::typeName, false);
    auto setup = devices.deviceManager.getAudioDeviceSetup();
    setup.outputDeviceName = fake->deviceNames[0];
    ASSERT_TRUE (devices.deviceManager.setAudioDeviceSetup (setup, false).isEmpty());
    devices.rebuildWaveDeviceList();
    ASSERT_FALSE (devices.waveOutputs.isEmpty());
    devices.waveOutputs.getFirst()->setEnabled (true);
    ASSERT_FALSE (devices.waveOutputs.isEmpty());
    const auto deviceName = devices.waveOutputs.getFirst()->getName();

    const juce::String afterOthers = "This track contains a synthesizer after some other filters - these filters may not have any effect on the sound";
    const juce::String notToADevice = "This track contains a synthesizer but doesn't output to a wave device, so the synth may not be audible";

    struct Case
    {
        const char* name;
        bool equaliserFirst, toDevice, secondSynth;
        float dry;
        juce::String expected;
    };

    const Case cases[] = {
        { "after an equaliser, to a device",          true,  true,  false, 0.0f, afterOthers  },
        { "first, to a device",                       false, true,  false, 0.0f, {}           },
        { "first, to no device",                      false, false, false, 0.0f, notToADevice },
        { "after an equaliser, to no device",         true,  false, false, 0.0f, notToADevice },
        { "after an equaliser, passing its input on", true,  true,  false, 1.0f, {}           },
        { "beside another synthesiser",               true,  false, true,  0.0f, {}           },
    };

    list->setBounds (0, 0, 1200, 400);
    auto* target = audioTracks()[0];

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        while (listOf (0).size() > 0)
            listOf (0).getFilters().getFirst()->removeFilter();

        target->getOutput().setOutputFromName (c.toDevice ? deviceName : juce::String ("No Such Device"));
        ASSERT_EQ (target->getOutput().outputsToAudioDevice(), c.toDevice);

        if (c.equaliserFirst)
            insert (0, "4bandEq", 0);

        if (c.secondSynth)
            listOf (0).insertFilter (VSTPlugin::create (synth), -1);

        // The synthesiser comes from the second track, its tile dragged onto the place
        // after the first track's last plug-in.
        auto plugin = listOf (1).insertFilter (VSTPlugin::create (synth), 0);
        auto* vst = dynamic_cast<VSTPlugin*> (plugin.get());
        ASSERT_NE (vst, nullptr);
        vst->dryValue = c.dry;

        auto& row = rowOf (*target);
        row.updateFilters();
        auto& tile = tileFor (*vst, audioTracks()[1]);
        auto* connector = row.getFilterConnector (row.getNumFilterConnectors() - 1);
        responder.bubbles.clear();
        dropOnFilter (*connector, dragOf (new FilterComponent::DragSource (tile), &tile));
        ASSERT_EQ (listOf (0).getFilters().getLast(), vst);
        EXPECT_EQ (TrackFilterConnectorComponent::getSynthWarning (*target), c.expected);

        // Bubbles arrive in the order they were asked for: once a later one is there,
        // the drop's own is too, if it made one.
        BubbleController::showBubbleMessage ("after the drop", list.get());
        ASSERT_TRUE (quorvelle_test::pumpUntil ([&] {
            return responder.getBubbleTexts().contains ("after the drop"); }, 2000));

        juce::StringArray synthBubbles;

        for (auto& b : responder.bubbles)
            if (b.text.contains ("synthesizer"))
                synthBubbles.add (b.text);

        EXPECT_EQ (synthBubbles, c.expected.isEmpty() ? juce::StringArray() : juce::StringArray (c.expected));
        tiles.clear();
    }

    while (listOf (0).size() > 0)
        listOf (0).getFilters().getFirst()->removeFilter();
}

// Learning a parameter of an external plug-in brings up its editor, even one the user
// closed, and then the learn window; here for a new LFO dropped on the tile with
// "Learn" chosen from its parameter menu.
TEST_F (FilterComponentTest, LearningAnExternalPluginsParameterShowsItsEditorAndThenTheLearnWindow)
{
    const auto eq = quorvelle_test::scanIntoKnownList ("LV2", "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo");

    if (eq.name.isEmpty())
        GTEST_SKIP() << "lsp-plugins-lv2 is not installed";

    const auto savedCreator = VSTPlugin::WindowState::windowCreator;
    VSTPlugin::WindowState::windowCreator = [] (VSTPlugin&) { return std::make_unique<juce::Component>(); };

    auto f = listOf (0).insertFilter (VSTPlugin::create (eq), 0);
    auto* vst = dynamic_cast<VSTPlugin*> (f.get());
    ASSERT_NE (vst, nullptr);
    ASSERT_GT (vst->getNumAutomatableParameters(), 1);
    auto& tile = tileFor (*vst, audioTracks()[0]);
    vst->windowState.showAtOnce();
    vst->windowState.closedByUser();
    ASSERT_FALSE (vst->windowState.isWindowShowing());

    responder.menuAnswers = { 1000000 };         // "Learn"
    dropOnFilter (tile, { juce::var (new NewLFODrag()), nullptr, { 2, 2 } });

    EXPECT_EQ (audioTracks()[0]->getLFOList()->getLFOs().size(), 1);
    EXPECT_TRUE (vst->windowState.isWindowShowing());
    auto* learn = ParameterLearnComponent::findOpenWindowFor (*edit);
    ASSERT_NE (learn, nullptr);

    learn->getCancelButton().triggerClick();
    quorvelle_test::pumpUntil ([&] { return ParameterLearnComponent::findOpenWindowFor (*edit) == nullptr; });
    vst->windowState.deleteWindow();
    VSTPlugin::WindowState::windowCreator = savedCreator;
}

// A new LFO dropped on a plug-in's tile in its track row asks which parameter it drives
// and drives the one chosen.
TEST_F (FilterComponentTest, ANewLFODroppedOnATileInItsTrackRowDrivesTheChosenParameter)
{
    list->setBounds (0, 0, 1200, 400);
    listOf (0).removeAllFilters();
    auto* reverb = insert (0, "reverb", 0);
    ASSERT_GT (reverb->getNumAutomatableParameters(), 2);
    auto& row = rowOf (*audioTracks()[0]);
    row.updateFilters();
    row.resized();
    ASSERT_EQ (row.getNumFilterComponents(), 1);
    juce::Component::SafePointer<FilterComponent> tile (row.getFilterComponent (0));

    responder.menuAnswers = { FilterComponent::quickControlBase + 2 };
    dropOnFilter (*tile, { juce::var (new NewLFODrag()), nullptr, { 2, 2 } });
    quorvelle_test::pumpMessageLoop (50);

    auto lfos = audioTracks()[0]->getLFOList()->getLFOs();
    ASSERT_EQ (lfos.size(), 1);
    EXPECT_EQ (reverb->getAutomatableParameter (2)->getAutomationSource(), lfos.getFirst());
    EXPECT_EQ (responder.menusShown.size(), 1u);
    EXPECT_NE (tile.getComponent(), nullptr);
}

// The parameter menu of a drop offers only the parameters that can be assigned: a new LFO
// dropped on a reverb's tile lists a parameter that cannot (here one of a kind of its
// own, added to the reverb) disabled, every one of the reverb's own enabled.
TEST_F (FilterComponentTest, ADropsParameterMenuOffersOnlyTheParametersThatCanBeAssigned)
{
    struct UnassignableParameter  : public AutomatableParameter
    {
        using AutomatableParameter::AutomatableParameter;
        bool canBeAssigned() const override     { return false; }
    };

    listOf (0).removeAllFilters();
    auto* reverb = insert (0, "reverb", 0);
    ASSERT_GT (reverb->getNumAutomatableParameters(), 1);
    juce::StringArray ownNames;

    for (auto* p : reverb->getAutomatableParameters())
        ownNames.add (p->getParameterName());

    reverb->addAutomatableParameter (new UnassignableParameter ("unassignable", "Unassignable", *reverb, 0.0f, 1.0f));
    auto& tile = tileFor (*reverb, audioTracks()[0]);

    responder.menuAnswers = { 0 };
    dropOnFilter (tile, { juce::var (new NewLFODrag()), nullptr, { 2, 2 } });

    ASSERT_EQ (responder.menusShown.size(), 1u);
    const auto& texts = responder.menusShown[0];
    const auto& enabled = responder.menuItemsEnabled[0];
    ASSERT_EQ (texts.size(), enabled.size());
    ASSERT_TRUE (texts.contains ("Unassignable"));
    EXPECT_FALSE (enabled[texts.indexOf ("Unassignable")]);

    for (auto& name : ownNames)
    {
        ASSERT_TRUE (texts.contains (name)) << name;
        EXPECT_TRUE (enabled[texts.indexOf (name)]) << name;
    }

    // Dismissed, the menu assigns nothing; the new LFO stays on the track.
    EXPECT_EQ (audioTracks()[0]->getLFOList()->getLFOs().size(), 1);

    for (auto* p : reverb->getAutomatableParameters())
        EXPECT_EQ (p->getAutomationSource(), nullptr) << p->getParameterName();
}

TEST_F (FilterComponentTest, EachDragOfATilesFaderIsAnUndoStepOfItsOwn)
{
    VolumeAndPanFilter* volume = nullptr;

    for (auto* f : listOf (0).getFilters())
        if (auto* v = dynamic_cast<VolumeAndPanFilter*> (f))
            volume = v;

    ASSERT_NE (volume, nullptr);
    auto& level = *volume->volumeParameter;
    auto& tile = tileFor (*volume, audioTracks()[0], 80, 20);
    selection->select (volume, false);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);   // the tile shows it
    VolumeControlComponent* control = nullptr;

    for (auto* child : tile.getChildren())
        if (auto* v = dynamic_cast<VolumeControlComponent*> (child))
            control = v;

    ASSERT_NE (control, nullptr);
    auto& um = edit->getUndoManager();
    const auto dB = [&] { return 20.0f * std::log (level.getCurrentValue()) + 6.0f; };
    const float start = dB();

    FakeMousePointer pointer;
    pointer.position = { 30.0f, 10.0f };
    const auto eventAt = [&] (juce::Component& comp)
    {
        const auto p = comp.getLocalPoint (nullptr, pointer.position);
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
                                 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &comp, &comp, juce::Time::getCurrentTime(), p,
                                 juce::Time::getCurrentTime(), 1, true);
    };

    // Presses the fader, drags it by a part of the pop-up's travel (up negative), lets go.
    const auto drag = [&] (float dy)
    {
        control->mouseDown (eventAt (*control));
        auto* popup = dynamic_cast<FloatingVolumeControl*> (control->getVolumePopup());
        ASSERT_NE (popup, nullptr);
        const auto origin = popup->getDragOrigin();
        for (auto part : { 0.5f, 1.0f })
        {
            pointer.position = origin + juce::Point<float> (0.0f, part * dy * ((float) popup->getHeight() - 68.0f));
            popup->mouseDrag (eventAt (*popup));
        }

        control->mouseUp (eventAt (*control));
        pointer.position = { 30.0f, 10.0f };
    };

    // Two drags, the second once the first is over; no operation asks for a step.
    um.beginNewTransaction();
    drag (0.3f);
    const float first = dB();
    ASSERT_LT (first, start - 0.5f);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return um.getNumActionsInCurrentTransaction() == 0; }, 2000))
        << "the drag's step stayed open";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);   // the pop-up goes
    drag (0.3f);
    ASSERT_LT (dB(), first - 0.5f);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return um.getNumActionsInCurrentTransaction() == 0; }, 2000));

    // One undo takes back the second drag alone.
    edit->undoOrRedo (true);
    EXPECT_NEAR (dB(), first, 0.01f);
    edit->undoOrRedo (true);
    EXPECT_NEAR (dB(), start, 0.01f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
