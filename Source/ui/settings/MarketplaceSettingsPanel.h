// The "Marketplace" settings page: the marketplace account page, the folders downloaded
// plug-ins are installed into, and adding those folders to the plug-in scan paths.
#pragma once

#include "SettingsPanelComponent.h"

/** The "Marketplace" page. The VST and VST3 rows show and set one stored folder,
    "marketplaceVSTPath"; the Audio Unit folder is fixed.
*/
class MarketplaceSettingsPanel  : public PropertySetSettingsPanel
{
public:
    MarketplaceSettingsPanel();
    ~MarketplaceSettingsPanel() override;

    juce::String getDescription() override;
    void createProperties (UIPropertySet&) override;
    void setProperty (const juce::String& label, const juce::var& value) override;
    juce::var getProperty (const juce::String& label) override;

private:
    void setDownloadFolder (int format, const juce::var& value);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarketplaceSettingsPanel)
};
