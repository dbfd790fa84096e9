// The options menu behind the tabs' "Marketplace<p>" button.

#include "MarketplaceMenu.h"
#include "BazaarBrowser.h"
#include "BazaarTab.h"
#include "MarketplaceListing.h"
#include "MarketplaceWebView.h"

#include <ui/edit/StripWindow.h>
#include <ui/mainwindow/EditTab.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/TabWithMenu.h>
#include <ui/widgets/MenuHelpers.h>

#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

namespace MarketplaceMenu
{
// Only asks whether a view could be made; none is created by the call.
bool isAvailable()
{
    return MarketplaceWebView::isAvailable();
}

BazaarTab* openMarketplaceTab (juce::Component& from)
{
    if (auto* tab = findBazaarTab())
        return tab;

    // The component may itself be the window content. findParentComponentOfClass starts at the
    // parent and would miss it, hence the cast first.
    auto* content = dynamic_cast<MainWindowContent*> (&from);

    if (content == nullptr)
        content = from.findParentComponentOfClass<MainWindowContent>();

    if (content == nullptr)
        return nullptr;

    // An existing tab of this window is reused before a new one is made, and either is then
    // brought to the front by showTab.
    auto* tab = content->getMarketplaceTab();

    if (tab == nullptr)
        tab = content->createMarketplaceTab();

    if (tab != nullptr)
        content->showTab (tab);

    return tab;
}

BazaarBrowser* showMarketplace (juce::Component& from)
{
    // As in openMarketplaceTab, the component itself is tried before its parents; show passes the
    // tab itself.
    auto* editTab = dynamic_cast<EditTab*> (&from);

    if (editTab == nullptr)
        editTab = from.findParentComponentOfClass<EditTab>();

    // If any of these steps yields null, control falls through to the Marketplace tab below.
    if (editTab != nullptr)
        if (auto* window = editTab->getStripWindow())
            if (auto* pane = window->showMarketplacePanel())
                return pane;

    auto* tab = openMarketplaceTab (from);
    return tab != nullptr ? &tab->getBrowser() : nullptr;
}

quorvelle_engine::AudioClipBase* getSingleSelectedAudioClip (quorvelle_engine::SelectionManager* selection)
{
    if (selection == nullptr || selection->getNumObjectsSelected() != 1)
        return nullptr;

    // The cast gives null when the single selected object is of another kind, so callers need just
    // one null check.
    return dynamic_cast<quorvelle_engine::AudioClipBase*> (selection->getSelectedObject (0));
}

// The marketplace is brought up first, as an argument of the call, so it's on show even when the
// clip's source turns out to be unreadable and a warning follows. A null browser is accepted:
// showMarketplaceListing then does nothing.
void sellClip (const quorvelle_engine::AudioClipBase& clip, juce::Component& from)
{
    MarketplaceListing::createMarketplaceListing (clip, showMarketplace (from));
}

void show (TabWithMenu& tab)
{
    if (! isAvailable())
        return;

    // This pointer only decides whether the sell item is enabled; it isn't used once the menu has
    // been shown.
    auto* clip = getSingleSelectedAudioClip (tab.getSelectionManager());

    juce::PopupMenu menu;
    menu.addItem (showMarketplaceItem, TRANS("Show the Marketplace"));
    menu.addItem (newListingItem, TRANS("Create a new Marketplace listing"));
    menu.addItem (sellClipItem, TRANS("Sell the selected clip in the Marketplace"), clip != nullptr);
    menu.addSeparator();
    menu.addItem (settingsItem, TRANS("Marketplace settings") + "...");

    // The item ids start at 1 because PopupMenu reserves 0 for a menu closed without a choice,
    // which ends in the default case.
    switch (showMenuAtButtonUnderMouse (menu))
    {
        case showMarketplaceItem:
            showMarketplace (tab);
            break;

        case newListingItem:
            // The empty URL means that no listing values are passed to the page.
            if (auto* browser = showMarketplace (tab))
                BazaarBrowser::showNewListingPage (*browser, juce::URL());
            break;

        case sellClipItem:
            // Looked up again: the selection may have changed while the menu was open.
            if (auto* selected = getSingleSelectedAudioClip (tab.getSelectionManager()))
                sellClip (*selected, tab);
            break;

        case settingsItem:
            // Does nothing when the tab isn't inside a window content.
            if (auto* content = tab.findParentComponentOfClass<MainWindowContent>())
                content->showSettingsPage ("Marketplace");
            break;

        default:
            break;
    }
}
}
