// The tabs' Marketplace options menu over a recording web view: the button live only
// where pages can be shown, the Marketplace tab opened once and selected, the new-listing
// page, selling the one selected audio clip, and the settings page.

#include "../quorvelle_EditTabTestSupport.h"
#include "quorvelle_FakeWebView.h"
#include "quorvelle_MarketplaceTestServer.h"

#include <misc/LanguageManager.h>
#include <online/Bazaar.h>
#include <online/BazaarBrowser.h>
#include <online/BazaarTab.h>
#include <online/MarketplaceMenu.h>
#include <online/MarketplaceWebView.h>

#include <dlfcn.h>
#include <ui/mainwindow/EditTab.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/SettingsTab.h>
#include <ui/settings/SettingsPanel.h>
#include <ui/transport/CommandListComponent.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** Keeps each menu shown, for its enabled flags. */
    struct MarketplaceMenuResponder  : public TestResponder
    {
        int showPopupMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& o) override
        {
            menus.push_back (menu);
            return TestResponder::showPopupMenu (menu, o);
        }

        const juce::PopupMenu::Item* find (const juce::String& text) const
        {
            if (! menus.empty())
                for (juce::PopupMenu::MenuItemIterator it (menus.back(), true); it.next();)
                    if (it.getItem().text == text)
                        return &it.getItem();

            return nullptr;
        }

        std::vector<juce::PopupMenu> menus;
    };

    const char* const sellText = "Sell the selected clip in the Marketplace";
}

class MarketplaceMenuTest  : public DefaultSchemeAppTest
{
protected:
    void SetUp() override
    {
        DefaultSchemeAppTest::SetUp();
        Bazaar::setRequestStarter ([this] (const juce::URL&, Bazaar::ReplyHandler h) { handlers.push_back (std::move (h)); });
        GlobalFunctions::setProperty (BazaarBrowser::probeAddressesProperty, "");
        bazaar = std::make_unique<juce::SharedResourcePointer<Bazaar>>();

        projects.setUp (temp.folder.getChildFile ("projects"));
        item = createEditItem (*projects.project, "market");
        ASSERT_NE (item, nullptr);
        content = std::make_unique<MainWindowContent>();
        content->setSize (1000, 640);
        tab = content->showEdit (item);
        ASSERT_TRUE (waitUntilLoaded (tab));
        ASSERT_TRUE (waitUntilSettled (tab));
    }

    void TearDown() override
    {
        menus.menus.clear();
        content.reset();
        item = nullptr;
        projects.tearDown();
        waitForMarketplaceJobs();
        bazaar.reset();
        Bazaar::setRequestStarter ({});
        DefaultSchemeAppTest::TearDown();
    }

    void answer (Bazaar::Slot slot, const juce::String& xml)
    {
        handlers.at ((size_t) slot) (juce::parseXML (xml));
    }

    /** The start page, the download marker and the new-listing reply. */
    void answerMarketplace()
    {
        answer (Bazaar::marketplaceUrl, "<r url=\"https://market.example/store\"/>");
        answer (Bazaar::downloadString, "<r downloadString=\"/download-item/\"/>");
        answer (Bazaar::newListingUrl, "<r newListingUrl=\"https://market.example/new\" "
                                       "completeListingUrl=\"https://market.example/complete\" assetName=\"title\"/>");
    }

    /** Presses the tab's Marketplace button, answering its menu with the item id. */
    void choose (int itemId)
    {
        menus.menuAnswers.push_back (itemId);
        tab->showHelpMenu (translateLabel (juce::String ("Marketplace<p>")));
    }

    int countMarketplaceTabs() const
    {
        int n = 0;

        for (auto* t : content->getTabs())
            n += dynamic_cast<BazaarTab*> (t) != nullptr ? 1 : 0;

        return n;
    }

    FakeWebView* viewOf (BazaarBrowser& b)
    {
        return b.pimpl != nullptr ? dynamic_cast<FakeWebView*> (b.pimpl->browser.get()) : nullptr;
    }

    /** A clip of a wave item of the project on the edit's first track. */
    Clip* addAudioClip (const juce::String& name, double start)
    {
        const auto file = projects.project->getProjectFolder().getChildFile ("Audio/" + name + ".wav");
        file.getParentDirectory().createDirectory();

        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file),
                                                                                  44100.0, 1, 16, {}, 0));
            juce::AudioBuffer<float> silence (1, 4410);
            silence.clear();
            writer->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples());
        }

        auto wave = projects.project->createNewItem (file, "wave", name, {}, ProjectItem::recorded, true);

        if (wave == nullptr)
            return nullptr;

        auto* track = tab->getEdit()->getTracksOfType<AudioTrack>().getFirst();
        juce::ValueTree v (ModelIds::CLIP);
        v.setProperty (ModelIds::type, "wave", nullptr);
        v.setProperty (ModelIds::name, name, nullptr);
        v.setProperty (ModelIds::start, start, nullptr);
        v.setProperty (ModelIds::length, 0.1, nullptr);
        v.setProperty (ModelIds::source, wave->getID().toString(), nullptr);
        track->state.appendChild (v, nullptr);
        return track->getClips().getLast();
    }

    FakeWebView::ScopedFactory webViews;   // before the tab, whose buttons ask for it
    MarketplaceMenuResponder menus;
    std::vector<Bazaar::ReplyHandler> handlers;
    std::unique_ptr<juce::SharedResourcePointer<Bazaar>> bazaar;
    EditTabProjects projects;
    ProjectItem::Ptr item;
    std::unique_ptr<MainWindowContent> content;
    juce::Component::SafePointer<EditTab> tab;
};

//==============================================================================
TEST_F (MarketplaceMenuTest, TheButtonIsLiveOnlyWhereTheMarketplacesPagesCanBeShown)
{
    auto* button = tab->getCommandList()->findButton ("Marketplace<p>");
    ASSERT_NE (button, nullptr);
    EXPECT_TRUE (button->isEnabled());
    EXPECT_TRUE (button->getTooltip().startsWith ("Shows the Quorvelle Marketplace options menu"));
    EXPECT_FALSE (button->getTooltip().contains ("not available"));

    // Without a web view there is no Marketplace tab: the button stays, disabled.
    MarketplaceWebView::setFactory ({});
    ASSERT_FALSE (MarketplaceMenu::isAvailable());
    CommandListComponent list;
    TabWithMenu::addTabBaseButtons (list);
    ASSERT_NE (list.findButton ("Marketplace<p>"), nullptr);
    EXPECT_FALSE (list.findButton ("Marketplace<p>")->isEnabled());
    EXPECT_TRUE (list.findButton ("Marketplace<p>")->getTooltip().contains ("not available"));

    // And the menu, asked for anyway, shows nothing.
    const auto shown = menus.menusShown.size();
    tab->showHelpMenu (translateLabel (juce::String ("Marketplace<p>")));
    EXPECT_EQ (menus.menusShown.size(), shown);
}

TEST_F (MarketplaceMenuTest, ShowTheMarketplaceOpensOneTabAndSelectsItEachTime)
{
    choose (0);
    ASSERT_FALSE (menus.menusShown.empty());
    auto texts = menus.menusShown.back();
    texts.removeEmptyStrings();   // the separator
    EXPECT_EQ (texts, juce::StringArray ({ "Show the Marketplace", "Create a new Marketplace listing",
                                           sellText, "Marketplace settings..." }));
    EXPECT_EQ (countMarketplaceTabs(), 0) << "dismissed: nothing opens";

    choose (MarketplaceMenu::showMarketplaceItem);
    ASSERT_EQ (countMarketplaceTabs(), 1);
    EXPECT_EQ (content->getCurrentTab(), content->getMarketplaceTab());

    content->showTab (tab);
    choose (MarketplaceMenu::showMarketplaceItem);
    EXPECT_EQ (countMarketplaceTabs(), 1);
    EXPECT_EQ (content->getCurrentTab(), content->getMarketplaceTab());
}

TEST_F (MarketplaceMenuTest, CreateANewListingLoadsTheNewListingPageInTheMarketplaceTab)
{
    answerMarketplace();
    choose (MarketplaceMenu::showMarketplaceItem);
    auto* marketplace = content->getMarketplaceTab();
    ASSERT_NE (marketplace, nullptr);
    ASSERT_TRUE (marketplace->getBrowser().tryToCreateBrowser());
    auto* view = viewOf (marketplace->getBrowser());
    ASSERT_NE (view, nullptr);

    content->showTab (tab);
    choose (MarketplaceMenu::newListingItem);
    EXPECT_EQ (view->lastURL(), "https://market.example/new");
    EXPECT_EQ (content->getCurrentTab(), marketplace);
    EXPECT_EQ (countMarketplaceTabs(), 1);
}

TEST_F (MarketplaceMenuTest, SellingIsOfferedForOneSelectedAudioClipAndListsItsSource)
{
    answerMarketplace();
    auto* first = addAudioClip ("Groove", 1.0);
    auto* second = addAudioClip ("Fill", 2.0);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    auto& selection = *tab->getSelectionManager();

    // Enabled for exactly one audio clip.
    const struct { std::vector<Clip*> selected; bool enabled; } cases[] =
    {
        { {}, false }, { { first }, true }, { { first, second }, false },
    };

    for (auto& c : cases)
    {
        selection.deselectAll();

        for (auto* clip : c.selected)
            selection.select (clip, true);

        ASSERT_EQ (selection.getNumObjectsSelected(), (int) c.selected.size());

        choose (0);
        ASSERT_NE (menus.find (sellText), nullptr);
        EXPECT_EQ (menus.find (sellText)->isEnabled, c.enabled) << c.selected.size() << " selected";
    }

    // The listing of the clip's source item, in the Marketplace tab's browser.
    choose (MarketplaceMenu::showMarketplaceItem);
    ASSERT_TRUE (content->getMarketplaceTab()->getBrowser().tryToCreateBrowser());
    auto* view = viewOf (content->getMarketplaceTab()->getBrowser());
    ASSERT_NE (view, nullptr);

    content->showTab (tab);
    selection.select (second, false);
    choose (MarketplaceMenu::sellClipItem);
    EXPECT_EQ (view->lastURL(), "https://market.example/complete?title=Fill");

    // The edit tab's numbered action does the same.
    selection.select (first, false);
    tab->performTabAction (31);
    EXPECT_EQ (view->lastURL(), "https://market.example/complete?title=Groove");
}

TEST_F (MarketplaceMenuTest, MarketplaceSettingsShowsTheSettingsTabAtTheMarketplacePage)
{
    choose (MarketplaceMenu::settingsItem);
    EXPECT_EQ (content->getCurrentTab(), &content->getSettingsTab());
    auto* panel = content->getSettingsTab().getSettingsPanelIfBuilt();
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (panel->getCurrentPage(), nullptr);
    EXPECT_EQ (panel->getCurrentPage()->getName(), "Marketplace");
}

TEST_F (MarketplaceMenuTest, AskingWhetherTheMarketplaceCanShowLoadsNoWebEngine)
{
    // Every tab's menu panel asks. Loading GTK and WebKit to answer started their threads
    // in the process, and a hosted plug-in's child then outlived its last instance.
    MarketplaceWebView::setFactory ({});
    const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    setenv ("DISPLAY", display.isNotEmpty() ? display.toRawUTF8() : ":98", 1);

    const bool available = MarketplaceMenu::isAvailable();
    EXPECT_EQ (available, juce::File ("/usr/lib/x86_64-linux-gnu/libwebkit2gtk-4.0.so").exists()
                            || juce::File ("/usr/lib/libwebkit2gtk-4.0.so").exists());
    EXPECT_EQ (dlopen ("libwebkit2gtk-4.0.so", RTLD_LAZY | RTLD_NOLOAD), nullptr);
    EXPECT_EQ (dlopen ("libgtk-3.so", RTLD_LAZY | RTLD_NOLOAD), nullptr);

    if (display.isEmpty())
        unsetenv ("DISPLAY");
    else
        setenv ("DISPLAY", display.toRawUTF8(), 1);
}
