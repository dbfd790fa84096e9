// The "Marketplace" settings page: typed and chosen plug-in download folders, the reset,
// no rows for the formats not hosted here (VST2, Audio Units) and the scan-path button.

#include "../../quorvelle_AppTestSupport.h"
#include "../../online/quorvelle_MarketplaceTestServer.h"
#include "quorvelle_SettingsTestSupport.h"

#include <online/MarketplaceAssets.h>
#include <ui/settings/MarketplaceSettingsPanel.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;

// Drives the Marketplace settings page with typed paths and scripted menu and chooser answers, and
// compares the stored folder with what the rows show. Each test gets a page of its own, built
// while XDG_CONFIG_HOME points into the temporary folder. Values go in through `setProperty`, or
// in the last test through a real click. They are checked twice: `stored()` reads the raw setting,
// while `getProperty` reads what the page makes of it. Answers must be queued in `responder`
// before the call that opens the menu or chooser.
class MarketplaceSettingsPanelTest  : public DefaultSchemeAppTest
{
protected:
    void SetUp() override
    {
        DefaultSchemeAppTest::SetUp();
        // The variable is set before the page is built and held until TearDown, so the page's
        // whole life falls inside the redirected config folder.
        config = std::make_unique<ScopedEnvironment> ("XDG_CONFIG_HOME", temp.folder.getChildFile ("config").getFullPathName());
        page = std::make_unique<MarketplaceSettingsPanel>();
        page->rebuildPropertyPanel();
    }

    void TearDown() override
    {
        // The reverse of SetUp: the page goes while the config folder is still redirected, and
        // both go before the base class tears down.
        page.reset();
        config.reset();
        DefaultSchemeAppTest::TearDown();
    }

    // No fallback is given, so an empty text means that nothing has been stored yet.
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

    // The cases run in order on one page, so each starts from the folder the one before it left. A
    // file gives its parent folder, and so does a path that does not exist: "not yet/x" stores
    // "not yet". An empty or relative text stores the full default path, not an empty setting.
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
        // Both labels are read after each case, whichever one was typed into, because they share
        // one setting.
        EXPECT_EQ (page->getProperty ("VST Download Path").toString(), c.expected) << c.typed;
        EXPECT_EQ (page->getProperty ("VST3 Download Path").toString(), c.expected) << c.typed;
    }

    EXPECT_TRUE (responder.boxes.empty());
}

TEST_F (MarketplaceSettingsPanelTest, TheBrowseMenuChoosesResetsOrLeavesTheFolder)
{
    const auto chosen = temp.folder.getChildFile ("Chosen");
    chosen.createDirectory();

    // Menu answers count from 1 in the order shown: 1 is "Browse...", which goes on to the chooser
    // and uses up the file answer, and 2 is "Reset to default".
    responder.menuAnswers.push_back (1);
    responder.fileAnswers.push_back ({ chosen });
    page->setProperty ("VST Download Path", "$browse");
    EXPECT_EQ (stored(), chosen.getFullPathName());
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0].joinIntoString ("|"), "Browse...|Reset to default");
    ASSERT_EQ (responder.fileRequests.size(), 1u);
    // Nothing was stored before this first browse, so the chooser opens at the default download
    // folder.
    EXPECT_EQ (responder.fileRequests[0].initialLocation, getPluginsDownloadFolder());

    // A cancelled chooser keeps the folder.
    responder.menuAnswers.push_back (1);
    // The one file answer is used up, so the chooser comes back empty. The capitals show that the
    // browse request is matched whatever its case.
    page->setProperty ("VST3 Download Path", "$BROWSE");
    EXPECT_EQ (stored(), chosen.getFullPathName());

    // A dismissed menu keeps it too; "Reset to default" goes back to the download folder.
    page->setProperty ("VST3 Download Path", "$browse");
    EXPECT_EQ (stored(), chosen.getFullPathName());
    responder.menuAnswers.push_back (2);
    page->setProperty ("VST Download Path", "$browse");
    // A reset writes the default folder's full path into the setting; it does not clear it.
    EXPECT_EQ (stored(), standard());
}

TEST_F (MarketplaceSettingsPanelTest, NoAudioUnitRowWhereThereAreNoneAndTheButtonAddsTheScanPath)
{
    // Audio Units are not hosted here: no row offers a folder for them, and none is named.
    ASSERT_FALSE (hostsAudioUnits());
    EXPECT_EQ (page->getPropertySet().findProperty ("AU Download Path"), nullptr);
    EXPECT_EQ (page->getProperty ("AU Download Path").toString(), "");
    EXPECT_EQ (getDefaultMarketplacePluginFolder (MarketplacePluginFormat::audioUnit), "");
    EXPECT_EQ (stored(), "");

    juce::VST3PluginFormat vst3;
    auto& props = GlobalFunctions::PropsFileHolder::getInstance().getPropertiesFile();
    const auto other = temp.folder.getChildFile ("other");
    other.createDirectory();
    // One unrelated folder is put in the scan list first, so that adding to the list can be told
    // from replacing it.
    juce::PluginListComponent::setLastSearchPath (props, vst3, juce::FileSearchPath (other.getFullPathName()));

    // Pressed twice on purpose: the second press must not add the folder again. The list ends with
    // two paths, the unrelated one still at index 0 and the download folder after it.
    page->setProperty ("Ensure Marketplace Downloads are Added to Plugin Scan Paths", true);
    page->setProperty ("Ensure Marketplace Downloads are Added to Plugin Scan Paths", true);
    const auto path = juce::PluginListComponent::getLastSearchPath (props, vst3);
    ASSERT_EQ (path.getNumPaths(), 2);
    EXPECT_EQ (path[1], getPluginsDownloadFolder());

    EXPECT_EQ (page->getProperty ("Show Marketplace Account Settings").toString(), "Show Marketplace Account Settings");
    EXPECT_TRUE (page->getDescription().endsWith ("\r\nHere you can set Marketplace preferences and login information."));
}

TEST_F (MarketplaceSettingsPanelTest, TheRowsSpanTheGridOneRowEachAndAClickOnAFolderRowsBrowseButtonAsksWhatToDo)
{
    // VST (VST2) plug-ins are not hosted here: their row is not shown, and the VST3 row
    // shows the folder they share.
    ASSERT_FALSE (hostsVST2());
    EXPECT_EQ (page->getPropertySet().findProperty ("VST Download Path"), nullptr);

    page->setSize (1000, 500);
    auto* panel = page->getPropertyPanel();
    ASSERT_NE (panel, nullptr);
    // The panel is inset by 6 pixels, so its height is 500 - 12 = 488, but its width stays at 700
    // although 988 would fit.
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (6, 6, 700, 488));

    // Grid rows are 23 pixels high, so these tops are grid rows 0, 3 (3 * 23 = 69) and 5 (5 * 23 =
    // 115).
    const struct { const char* label; int y; } rows[] =
    {
        { "Show Marketplace Account Settings", 0 }, { "VST3 Download Path", 69 },
        { "Ensure Marketplace Downloads are Added to Plugin Scan Paths", 115 },
    };

    for (auto& r : rows)
    {
        SCOPED_TRACE (r.label);
        auto* row = page->getPropertySet().findProperty (r.label);
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (row->getBounds(), juce::Rectangle<int> (2, r.y, 696, 23));
    }

    // Painted, every row's text shows on the page and grid row 1 stays empty.
    const auto shot = page->createComponentSnapshot (page->getLocalBounds());
    // The panel ends at x = 706, so this pixel shows the bare page.
    const auto background = shot.getPixelAt (800, 250);
    // Counts the pixels that differ clearly in brightness from the bare page, in a band of seven
    // lines in the middle of a grid row. `y0` is in page coordinates, so callers add the panel's
    // offset of 6: the row at 69 starts at 75 and is scanned from 83 to 89.
    const auto inkIn = [&] (int y0)
    {
        int n = 0;

        for (int y = y0 + 8; y < y0 + 15; ++y)
            for (int x = 10; x < 690; ++x)
                if (std::abs (shot.getPixelAt (x, y).getPerceivedBrightness() - background.getPerceivedBrightness()) > 0.2f)
                    ++n;

        return n;
    };

    for (auto& r : rows)
        EXPECT_GT (inkIn (6 + r.y), 20) << r.label;

    EXPECT_EQ (inkIn (6 + 23), 0);
    EXPECT_EQ (inkIn (6 + 46), 0);    // where a VST folder would be
    EXPECT_EQ (inkIn (6 + 92), 0);    // where an Audio Unit folder would be

    // The VST3 row's browse button sends "$browse": the menu asks what to do.
    auto* vst3 = page->getPropertySet().findProperty ("VST3 Download Path");
    ASSERT_NE (vst3, nullptr);
    auto* browse = [vst3]() -> juce::Button*
    {
        for (auto* child : vst3->getChildren())
            if (auto* b = dynamic_cast<juce::Button*> (child))
                return b;

        return nullptr;
    }();
    ASSERT_NE (browse, nullptr);
    responder.menuAnswers.push_back (2);
    // `triggerClick` only posts the click, so messages have to be dispatched before the menu can
    // appear. The answer is queued beforehand because the menu takes it as it opens.
    browse->triggerClick();
    ASSERT_TRUE (dispatchUntil ([this] { return ! responder.menusShown.empty(); }, 5000));
    EXPECT_EQ (responder.menusShown[0].joinIntoString ("|"), "Browse...|Reset to default");
    EXPECT_EQ (stored(), standard());
}
