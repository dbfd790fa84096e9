// The tabs' Marketplace options menu over a recording web view: the button live only
// where pages can be shown, the Marketplace tab opened once and selected, the new-listing
// page, selling the one selected audio clip, and the settings page; from an edit tab the
// edit window's side panels shown first. Under Xvfb, the real application's edit tab
// button and menu do the same.

#include "../quorvelle_EditTabTestSupport.h"
#include "quorvelle_FakeWebView.h"
#include "quorvelle_MarketplaceTestServer.h"
#include "../quorvelle_XTestSupport.h"
#include "../quorvelle_LocalHttpsServer.h"
#include "../ui/render/quorvelle_RenderDialogDriver.h"

#include <misc/AppRequests.h>
#include <misc/LanguageManager.h>
#include <online/Bazaar.h>
#include <online/BazaarBrowser.h>
#include <online/BazaarTab.h>
#include <online/MarketplaceMenu.h>
#include <online/MarketplaceWebView.h>

#include <dlfcn.h>
#include <ui/mainwindow/EditTab.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/ProjectTab.h>
#include <ui/edit/StripWindow.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <ui/mainwindow/SettingsTab.h>
#include <ui/settings/SettingsPanel.h>
#include <ui/transport/CommandListComponent.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_TestEdits.h>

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
        tab = showEditInNewContent (content, item);
        ASSERT_TRUE (tab != nullptr);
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
        auto v = newClipState ("wave", name, start, 0.1);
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

TEST_F (MarketplaceMenuTest, FromAnEditTabTheMarketplaceShowsItsSidePanelsAndOpensInTheMarketplaceTab)
{
    auto* window = tab->getStripWindow();
    ASSERT_NE (window, nullptr);
    auto& view = *tab->getViewState();
    view.currentSidePanel = "Markers";

    // None of the side panel's panes is a marketplace browser: asked for one, the edit
    // window shows its side panels (shown or hidden before) and answers none, leaving
    // the pane they show alone.
    for (bool shownBefore : { false, true })
    {
        SCOPED_TRACE (shownBefore);
        view.sidePanelsShown = shownBefore;
        EXPECT_EQ (window->showMarketplacePanel(), nullptr);
        EXPECT_TRUE (view.sidePanelsShown.get());
        EXPECT_EQ (view.currentSidePanel.get(), "Markers");
    }

    // So the edit tab's menu shows the side panels and the pages in the Marketplace tab.
    view.sidePanelsShown = false;
    choose (MarketplaceMenu::showMarketplaceItem);
    EXPECT_TRUE (view.sidePanelsShown.get());
    ASSERT_EQ (countMarketplaceTabs(), 1);
    EXPECT_EQ (content->getCurrentTab(), content->getMarketplaceTab());
    EXPECT_EQ (MarketplaceMenu::showMarketplace (*tab), &content->getMarketplaceTab()->getBrowser());

    // From a tab that is no edit tab, no edit's side panels change.
    view.sidePanelsShown = false;
    EXPECT_EQ (MarketplaceMenu::showMarketplace (content->getProjectTab()), &content->getMarketplaceTab()->getBrowser());
    EXPECT_FALSE (view.sidePanelsShown.get());
    EXPECT_EQ (countMarketplaceTabs(), 1);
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
    const quorvelle_test::ScopedEnvironmentVariable someDisplay ("DISPLAY", display.isNotEmpty() ? display : juce::String (":98"));

    const bool available = MarketplaceMenu::isAvailable();
    EXPECT_EQ (available, juce::File ("/usr/lib/x86_64-linux-gnu/libwebkit2gtk-4.0.so").exists()
                            || juce::File ("/usr/lib/libwebkit2gtk-4.0.so").exists());
    EXPECT_EQ (dlopen ("libwebkit2gtk-4.0.so", RTLD_LAZY | RTLD_NOLOAD), nullptr);
    EXPECT_EQ (dlopen ("libgtk-3.so", RTLD_LAZY | RTLD_NOLOAD), nullptr);
}

//==============================================================================
namespace
{
    const juce::Point<int> menuScreenWindowSize (1280, 800);

    class MarketplaceMenuScreenTest  : public DefaultSchemeAppTest
    {
    protected:
        /** A listed project "Songs" with an edit of four tracks whose side panels are
            hidden; the edit's tab button in a main window of the test's size, measured on
            a window content made here (window coordinates).
        */
        juce::File createEdit()
        {
            auto* manager = quorvelle_engine::ProjectManager::getInstance();
            manager->loadList();
            auto project = createListedProject (*manager, temp.folder, "Songs");
            auto item = project->createNewEdit();

            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 4;
            setup.itemID = item->getID();
            setup.clipFile = [] (int track) { return quorvelle_test::getGeneratedWaveFile (track % 4, { 44100.0, 16, 4.0 }); };
            auto edit = quorvelle_test::createTestEdit (setup);
            edit->getViewState().sidePanelsShown = false;

            const auto file = item->getSourceFile();
            EXPECT_TRUE (edit->writeToFile (file));
            EXPECT_TRUE (project->save());
            edit.reset();

            {
                MainWindowContent content;
                content.setSize (menuScreenWindowSize.x, menuScreenWindowSize.y - MainWindow::menuBarHeight);
                juce::Component::SafePointer<EditTab> tab (content.showEdit (item));
                EXPECT_NE (tab.getComponent(), nullptr);
                EXPECT_TRUE (waitUntilLoaded (tab));
                content.resized();
                auto& bar = content.getTabBar();

                if (auto* button = bar.getTabButton (bar.getNumTabs() - 1))
                    editTabButton = content.getLocalArea (button, button->getLocalBounds()) + juce::Point<int> (0, MainWindow::menuBarHeight);

                EXPECT_FALSE (editTabButton.isEmpty()) << bar.getTabNames().joinIntoString (", ") << " in " << bar.getBounds().toString();
            }

            manager->loadList();
            return file;
        }

        juce::Rectangle<int> editTabButton;
    };
}

TEST_F (MarketplaceMenuScreenTest, TheEditTabsMarketplaceItemShowsItsSidePanelsAndOpensTheMarketplaceTab)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    const auto editFile = createEdit();
    ASSERT_FALSE (editTabButton.isEmpty());

    LocalHttpsServer server ([] (const HttpRequest&) { return HttpReply::text ("not here", 404); },
                             LocalHttpsServer::Certificate::plainHttp, 200);
    ASSERT_TRUE (server.isRunning());

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1600x1000x24"));
    auto& x = *session.x;
    const auto d = session.server.displayName;

    const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
    // Where a shown side panel lies at the left of the edit window; hidden, the track
    // headers are there.
    const juce::Rectangle<int> sidePanelArea (12, tabTop + 60, 180, 240);

    // Each run starts from the edit as written, its side panels hidden.
    const auto writtenEdit = editFile.loadFileAsString();

    for (auto* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        ASSERT_TRUE (editFile.replaceWithText (writtenEdit));
        const AppHome home (temp.folder.getChildFile (juce::String (scheme).removeCharacters (" ")));
        ASSERT_TRUE (prepareJackHome (home, juce::String (scheme) != "Default", editFile));
        juce::StringPairArray properties;
        properties.set (AppRequests::baseURLProperty, server.getBaseURL());
        properties.set (BazaarBrowser::probeAddressesProperty, "");
        storeApplicationProperties (home.getPropertiesFile(), properties);

        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, { editFile.getFullPathName().toStdString() }, menuScreenWindowSize));
        const auto window = app.window;
        const auto screenArea = x.getScreenBounds (window);
        const auto origin = screenArea.getPosition();

        // The tab is laid out once its Save button is drawn.
        const auto saveButton = findCommandListButton (screenArea, 0, 2);
        const auto container = getSchemeColour (scheme, "containerBackground");
        ASSERT_TRUE (waitFor ([&] { return countPixelsUnlike (x.grabScreen (saveButton), saveButton.withZeroOrigin(), container, 40) > 30; }, 30000))
            << home.getLogFile().loadFileAsString();
        juce::Thread::sleep (500);
        const auto before = x.grabScreen (screenArea);
        saveScreenshot (before, juce::String ("marketplace menu before ") + scheme);

        // "Show the Marketplace", the menu's first item: the tab area becomes the
        // Marketplace tab's.
        const auto marketplaceButton = findCommandListButton (screenArea, 1, 7);
        const juce::Rectangle<int> tabArea (0, tabTop, menuScreenWindowSize.x, menuScreenWindowSize.y - tabTop);
        bool opened = false;

        for (int attempt = 0; attempt < 3 && ! opened; ++attempt)
            if (chooseFromMenuWithKeys (x, d, marketplaceButton.getCentre(), { "Down", "Return" }))
                opened = waitFor ([&] { return meanPixelDifference (before, x.grabScreen (screenArea), tabArea) > 20.0; }, 10000);

        const auto marketplace = x.grabScreen (screenArea);
        saveScreenshot (marketplace, juce::String ("marketplace menu tab ") + scheme);
        ASSERT_TRUE (opened) << home.getLogFile().loadFileAsString();

        // The edit's tab again: its edit window shows the side panels now.
        clickAt (d, origin + editTabButton.getCentre());
        juce::Image back;
        const bool panelsShown = waitFor ([&]
        {
            back = x.grabScreen (screenArea);
            return meanPixelDifference (marketplace, back, tabArea) > 20.0
                && meanPixelDifference (before, back, sidePanelArea) > 30.0;
        }, 10000);
        saveScreenshot (back, juce::String ("marketplace menu back on the edit ") + scheme);
        EXPECT_TRUE (panelsShown) << "from the marketplace " << meanPixelDifference (marketplace, back, tabArea)
                                  << ", side panel area " << meanPixelDifference (before, back, sidePanelArea);

        // The edit saved from the keyboard keeps its side panels shown.
        ASSERT_TRUE (saveWithCtrlS (d, editFile));
        auto saved = juce::parseXML (editFile);
        ASSERT_NE (saved, nullptr);
        auto* view = saved->getChildByName ("VIEWSTATE");
        ASSERT_NE (view, nullptr);
        EXPECT_TRUE (view->getBoolAttribute ("sidePanelsShown", true)) << view->toString();

        EXPECT_TRUE (app.quit (15000));
    }
}
