// The options menu behind the tabs' "Marketplace<p>" button: the Marketplace tab, a new
// listing, selling the selected clip and the marketplace's settings page.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

class BazaarBrowser;
class BazaarTab;
class TabWithMenu;
namespace quorvelle_engine { class AudioClipBase; class SelectionManager; }

namespace MarketplaceMenu
{
    /** Item ids of the menu. */
    enum Item { showMarketplaceItem = 1, newListingItem = 2, sellClipItem = 3, settingsItem = 4 };

    /** True when this build can show the marketplace's pages; without it the tabs keep the
        button disabled, as there is no Marketplace tab either.
    */
    bool isAvailable();

    /** Shows the menu at the button under the mouse and carries out the chosen item:
        "Show the Marketplace" (showMarketplace), "Create a new Marketplace listing" (the
        new-listing page there), "Sell the selected clip in the Marketplace" (enabled
        while the tab's selection is one audio clip: the listing of its source) and
        "Marketplace settings"... (the settings tab's page).
    */
    void show (TabWithMenu&);

    /** The Marketplace tab of the open main windows, made in the front window when there
        is none, brought forward and selected; without a window manager, the one of the
        window content the component is in. Null when none can be made.
    */
    BazaarTab* openMarketplaceTab (juce::Component& from);

    /** The browser the marketplace shows in for the component's tab: from an edit tab,
        the marketplace pane of its edit window's side panel (the side panels are shown
        in any case, showMarketplacePanel); where there is no such pane, the Marketplace
        tab's browser (openMarketplaceTab). Null when neither can be had.
    */
    BazaarBrowser* showMarketplace (juce::Component& from);

    /** The selection's only object when it is an audio clip, else null. */
    quorvelle_engine::AudioClipBase* getSingleSelectedAudioClip (quorvelle_engine::SelectionManager*);

    /** Opens the listing of the clip's source where showMarketplace shows the marketplace. */
    void sellClip (const quorvelle_engine::AudioClipBase&, juce::Component& from);
}
