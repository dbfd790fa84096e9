// The "Marketplace" settings page: typed and chosen plug-in download folders, the reset,
// the fixed Audio Unit row and the scan-path button.

#include "../../quorvelle_AppTestSupport.h"
#include "../../online/quorvelle_MarketplaceTestServer.h"

#include <online/MarketplaceAssets.h>
#include <ui/settings/MarketplaceSettingsPanel.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;

class MarketplaceSettingsPanelTest  : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        config = std::make_unique<ScopedEnvironment> ("XDG_CONFIG_HOME", temp.folder.getChildFile ("config").getFullPathName());
        page = std::make_unique<MarketplaceSettingsPanel>();
        page->rebuildPropertyPanel();
    }

    void TearDown() override
    {
        page.reset();
        config.reset();
        AppTest::TearDown();
    }

    juce::String stored() const     { return UserSettings::getInstance().getString (marketplaceVSTPathSetting); }
    juce::String standard() const   { return getPluginsDownloadFolder().getFullPathName(); }

    std::unique_ptr<ScopedEnvironment> config;
    std::unique_ptr<MarketplaceSettingsPanel> page;
};

TEST_F (MarketplaceSettingsPanelTest, TypedPathsStoreAFolderAndBothRowsShowIt)
{
    const auto folder = temp.folder.getChildFile ("Plugins Here");
    folder.createDirectory();
    const auto file = folder.getChildFile ("readme.txt");
    file.replaceWithText ("x");

    const struct { const char* row; juce::String typed; juce::String expected; } cases[] =
    {
        { "VST Download Path", folder.getFullPathName(), folder.getFullPathName() },
        { "VST3 Download Path", file.getFullPathName(), folder.getFullPathName() },
        { "VST Download Path", folder.getChildFile ("not yet/x").getFullPathName(), folder.getChildFile ("not yet").getFullPathName() },
        { "VST3 Download Path", "", standard() },
        { "VST Download Path", "relative/path", standard() },
    };

    for (auto& c : cases)
    {
        page->setProperty (c.row, c.typed);
        EXPECT_EQ (stored(), c.expected) << c.typed;
        EXPECT_EQ (page->getProperty ("VST Download Path").toString(), c.expected) << c.typed;
        EXPECT_EQ (page->getProperty ("VST3 Download Path").toString(), c.expected) << c.typed;
    }

    EXPECT_TRUE (responder.boxes.empty());
}

TEST_F (MarketplaceSettingsPanelTest, TheBrowseMenuChoosesResetsOrLeavesTheFolder)
{
    const auto chosen = temp.folder.getChildFile ("Chosen");
    chosen.createDirectory();

    responder.menuAnswers.push_back (1);
    responder.fileAnswers.push_back ({ chosen });
    page->setProperty ("VST Download Path", "$browse");
    EXPECT_EQ (stored(), chosen.getFullPathName());
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0].joinIntoString ("|"), "Browse...|Reset to default");
    ASSERT_EQ (responder.fileRequests.size(), 1u);
    EXPECT_EQ (responder.fileRequests[0].initialLocation, getPluginsDownloadFolder());

    // A cancelled chooser keeps the folder.
    responder.menuAnswers.push_back (1);
    page->setProperty ("VST3 Download Path", "$BROWSE");
    EXPECT_EQ (stored(), chosen.getFullPathName());

    // A dismissed menu keeps it too; "Reset to default" goes back to the download folder.
    page->setProperty ("VST3 Download Path", "$browse");
    EXPECT_EQ (stored(), chosen.getFullPathName());
    responder.menuAnswers.push_back (2);
    page->setProperty ("VST Download Path", "$browse");
    EXPECT_EQ (stored(), standard());
}

TEST_F (MarketplaceSettingsPanelTest, TheAudioUnitRowIsFixedAndTheButtonAddsTheScanPath)
{
    page->setProperty ("AU Download Path", "/tmp/elsewhere");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (page->getProperty ("AU Download Path").toString(),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Library/Audio/Plug-Ins/Components").getFullPathName());
    ASSERT_EQ (responder.bubbles.size(), 1u);
    EXPECT_EQ (responder.bubbles[0].text, "You can't change the location of Audio Unit downloads");
    EXPECT_EQ (stored(), "");

    juce::VST3PluginFormat vst3;
    auto& props = GlobalFunctions::PropsFileHolder::getInstance().getPropertiesFile();
    const auto other = temp.folder.getChildFile ("other");
    other.createDirectory();
    juce::PluginListComponent::setLastSearchPath (props, vst3, juce::FileSearchPath (other.getFullPathName()));

    page->setProperty ("Ensure Marketplace Downloads are Added to Plugin Scan Paths", true);
    page->setProperty ("Ensure Marketplace Downloads are Added to Plugin Scan Paths", true);
    const auto path = juce::PluginListComponent::getLastSearchPath (props, vst3);
    ASSERT_EQ (path.getNumPaths(), 2);
    EXPECT_EQ (path[1], getPluginsDownloadFolder());

    EXPECT_EQ (page->getProperty ("Show Marketplace Account Settings").toString(), "Show Marketplace Account Settings");
    EXPECT_TRUE (page->getDescription().endsWith ("\r\nHere you can set Marketplace preferences and login information."));
}
