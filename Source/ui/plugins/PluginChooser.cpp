#include "PluginChooser.h"
#include "FilterPopup.h"

#include <misc/UIInteraction.h>
#include <ui/ColourScheme.h>
#include <ui/LookAndFeelInstances.h>
#include <ui/PredefinedGraphics.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <cstdlib>

using quorvelle_engine::AudioFilter;

namespace
{
    void useChooserMenuLook (juce::PopupMenu& m)
    {
        if (auto* instances = LookAndFeelInstances::getInstanceWithoutCreating())
            if (instances->filterMenuLookAndFeel != nullptr)
                m.setLookAndFeel (instances->filterMenuLookAndFeel);
    }

    /** The presentation "filterSelection" names. The plug-in library's folders and tags
        are not kept by this program, so those presentations show the known plug-ins:
        2 as the menu, 3 as the window and 4 as the menu.
    */
    bool usesPopupWindow (int filterSelection)
    {
        return ! (filterSelection == 0 || filterSelection == 2 || filterSelection == 4);
    }

    AudioFilter::Ptr createChosenFilter (quorvelle_engine::Edit& edit, const FilterType* type)
    {
        if (type == nullptr || edit.getFilterCache() == nullptr)
            return {};

        return edit.getFilterCache()->createNewFilter (type->typeName, type->description);
    }

    AudioFilter::Ptr chooseTextPlugin (quorvelle_engine::Edit& edit)
    {
        if (UIInteraction::showPopupMenu (createTextPluginMenu()) != 1 || edit.getFilterCache() == nullptr)
            return {};

        juce::ValueTree v (ModelIds::FILTER);
        v.setProperty (ModelIds::type, "text", nullptr);
        return edit.getFilterCache()->getOrCreateFilterForState (v);
    }
}

//==============================================================================
FilterMenu::FilterMenu (FilterSubset& folder)
{
    menu = createMenu (folder);
}

juce::PopupMenu FilterMenu::createMenu (FilterSubset& folder)
{
    juce::PopupMenu m;
    useChooserMenuLook (m);

    if (! folder.isOpen())
        folder.setOpen (true);

    for (int i = 0; i < folder.getNumSubItems(); ++i)
        if (auto* sub = dynamic_cast<FilterSubset*> (folder.getSubItem (i)))
            m.addSubMenu (sub->name, createMenu (*sub), true,
                          createDrawableFromPath (PredefinedGraphics::getInstance().folder));

    for (int i = 0; i < folder.getNumSubItems(); ++i)
    {
        if (auto* type = dynamic_cast<FilterType*> (folder.getSubItem (i)))
        {
            types.add (type);
            m.addItem (types.size(), type->description.name, true, false, createDrawableFromPath (type->getIcon()));
        }
    }

    return m;
}

FilterType* FilterMenu::findFilterTypeForMenuID (int result) const
{
    return types[result - 1];
}

std::unique_ptr<juce::Drawable> createDrawableFromPath (const juce::Path& path)
{
    auto d = std::make_unique<juce::DrawablePath>();
    d->setPath (path);
    d->setFill (schemeColours.schemeTextColour);
    return d;
}

juce::PopupMenu createTextPluginMenu()
{
    auto badge = std::make_unique<juce::DrawablePath>();
    badge->setPath (PredefinedGraphics::getInstance().textPluginBadge);
    badge->setFill (juce::Colour (0xfff5f5f5).withAlpha (0.6f));

    juce::PopupMenu m;
    m.addItem (1, TRANS ("Text"), true, false, std::move (badge));
    return m;
}

//==============================================================================
AudioFilter::Ptr showPluginSelectionPopup (int mode, quorvelle_engine::Edit& edit)
{
    CRASH_TRACER;

    if (mode == ChooserMode::textOnly)
        return chooseTextPlugin (edit);

    if (mode != ChooserMode::trackPlugins && mode != ChooserMode::clipPlugins)
        return {};

    const int filterSelection = std::atoi (UserSettings::getInstance().getString ("filterSelection", "0").toRawUTF8());

    juce::Array<juce::PluginDescription> known;

    if (auto* manager = quorvelle_engine::FilterManager::getInstance())
        known = manager->knownPluginList.getTypes();

    auto plugins = juce::KnownPluginList::createTree (known, getPluginSortMethod());

    if (mode == ChooserMode::clipPlugins)
        removeInstrumentsFromTree (*plugins);

    auto root = std::make_unique<FilterSubset> (edit, *plugins, mode);

    if (! usesPopupWindow (filterSelection))
    {
        FilterMenu m (*root);
        return createChosenFilter (edit, m.findFilterTypeForMenuID (UIInteraction::showPopupMenu (m.menu)));
    }

    FilterPopup popup (std::move (root));

    if (UIInteraction::canShowWindows())
    {
        popup.addToDesktop (juce::ComponentPeer::windowHasDropShadow);
        popup.setVisible (true);
    }

    if (UIInteraction::runModalDialog (popup) != 1)
        return {};

    return createChosenFilter (edit, popup.chosenType);
}
