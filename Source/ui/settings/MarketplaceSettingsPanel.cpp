// The "Marketplace" settings page: the marketplace account page, the folders downloaded
// plug-ins are installed into, and adding those folders to the plug-in scan paths.

#include "MarketplaceSettingsPanel.h"

#include <misc/UIInteraction.h>
#include <online/BazaarBrowser.h>
#include <online/BazaarTab.h>
#include <online/MarketplaceAssets.h>
#include <ui/properties/PropertyID.h>
#include <ui/properties/UIPropertySet.h>
#include <ui/widgets/MenuHelpers.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace
{
    const char* const accountID = "Show Marketplace Account Settings";
    const char* const vstID = "VST Download Path";
    const char* const vst3ID = "VST3 Download Path";
    const char* const auID = "AU Download Path";
    const char* const scanPathsID = "Ensure Marketplace Downloads are Added to Plugin Scan Paths";

    bool isMarketplaceRow (const juce::String& label, const char* id)   { return label == translateLabel (PropertyID (id)); }

    juce::File folderOf (const juce::String& path)
    {
        return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }
}

MarketplaceSettingsPanel::MarketplaceSettingsPanel()
    : PropertySetSettingsPanel ("Marketplace", false)
{
}

MarketplaceSettingsPanel::~MarketplaceSettingsPanel() = default;

juce::String MarketplaceSettingsPanel::getDescription()
{
    return getDescriptionHeader() + "\r\n" + TRANS("Here you can set Marketplace preferences and login information.");
}

void MarketplaceSettingsPanel::createProperties (UIPropertySet& set)
{
    const auto help = TRANS("Sets the location for VST plugin downloads");
    set.addButtonProperty (PropertyID (accountID), TRANS("Opens the Marketplace browser at the account settings page"), 1, 0, 0, 24);

    // VST (VST2) plug-ins and Audio Units have a row only where they are hosted;
    // elsewhere grid rows 2 and 4 stay empty. The VST3 row shows the folder both VST
    // formats share.
    if (hostsVST2())
        set.addFileProperty (PropertyID (vstID), help, 2, 24, true, 5.0f);

    set.addFileProperty (PropertyID (vst3ID), help, 3, 24, true, 5.0f);

    if (hostsAudioUnits())
        set.addFileProperty (PropertyID (auID), help, 4, 24, true, 5.0f);

    set.addButtonProperty (PropertyID (scanPathsID), TRANS("Adds the paths to the plugin scan locations"), 3, 0, 5, 24);
}

void MarketplaceSettingsPanel::setProperty (const juce::String& label, const juce::var& value)
{
    if (isMarketplaceRow (label, accountID))
    {
        auto* tab = findBazaarTab();

        if (tab == nullptr)
            return;

        auto& browser = tab->getBrowser();

        if (! browser.bazaar->isRequestReady (Bazaar::settingsUrl) || browser.pimpl == nullptr)
            return;

        const auto url = browser.bazaar->results.size() >= 3 ? browser.bazaar->results[Bazaar::settingsUrl] : juce::String();
        browser.pimpl->createBrowser();

        if (browser.pimpl->browser != nullptr)
            browser.pimpl->browser->goToURL (url);
    }
    else if (isMarketplaceRow (label, vstID))
    {
        setDownloadFolder ((int) MarketplacePluginFormat::vst, value);
    }
    else if (isMarketplaceRow (label, vst3ID))
    {
        setDownloadFolder ((int) MarketplacePluginFormat::vst3, value);
    }
    else if (isMarketplaceRow (label, auID))
    {
        showBubbleMessageError (TRANS("You can't change the location of Audio Unit downloads"));
    }
    else if (isMarketplaceRow (label, scanPathsID))
    {
        addMarketplaceFoldersToScanPaths();
    }
}

void MarketplaceSettingsPanel::setDownloadFolder (int formatNumber, const juce::var& value)
{
    const auto format = (MarketplacePluginFormat) formatNumber;
    const auto current = folderOf (getMarketplacePluginFolder (format));
    const auto text = value.toString();
    juce::File chosen;

    if (text.substring (0, 7).equalsIgnoreCase ("$browse"))
    {
        juce::PopupMenu menu;
        addItemWithShortcut (menu, TRANS("Browse") + "...", 1, 0, nullptr);
        addItemWithShortcut (menu, TRANS("Reset to default"), 2, 0, nullptr);

        switch (showMenuAtButtonUnderMouse (menu))
        {
            case 1:
            {
                UIResponder::FileChooserRequest request;
                request.mode = UIResponder::FileChooserRequest::Mode::chooseFolder;
                request.title = TRANS("Select the location to use");
                request.initialLocation = current;
                const auto result = UIInteraction::chooseFiles (request);

                if (result.isEmpty())
                    return;

                chosen = result.getFirst();
                break;
            }

            case 2:     break;
            default:    chosen = current; break;
        }
    }
    else
    {
        chosen = folderOf (text);

        if (text.isEmpty() || ! chosen.isDirectory())
            chosen = chosen.getFullPathName().isNotEmpty() ? chosen.getParentDirectory() : juce::File();
    }

    if (chosen.getFullPathName().isNotEmpty() && ! chosen.hasWriteAccess())
    {
        chosen = juce::File();
        juce::MessageManager::callAsync ([]
        {
            UIInteraction::showWarningBox (TRANS("Unable to Write to Folder"),
                                           TRANS("The selected folder doesn't have write access. Please choose another folder which does."));
        });
    }

    const auto path = chosen.getFullPathName().isNotEmpty() ? chosen.getFullPathName() : getDefaultMarketplacePluginFolder (format);
    UserSettings::getInstance().setString (marketplaceVSTPathSetting, path);
    refreshAllRows();
}

juce::var MarketplaceSettingsPanel::getProperty (const juce::String& label)
{
    if (isMarketplaceRow (label, vstID))   return getMarketplacePluginFolder (MarketplacePluginFormat::vst);
    if (isMarketplaceRow (label, vst3ID))  return getMarketplacePluginFolder (MarketplacePluginFormat::vst3);
    if (isMarketplaceRow (label, auID))    return getDefaultMarketplacePluginFolder (MarketplacePluginFormat::audioUnit);

    return label;
}
