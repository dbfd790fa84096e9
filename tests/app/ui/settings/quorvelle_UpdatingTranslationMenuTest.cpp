// The menu of the languages offered online: the wait popup at the button, the list of
// languages read from a wiki on a local server, a pick that downloads and installs the
// language, a dismissed or early-closed popup, and the two warnings when nothing is found.

#include "../../quorvelle_AppTestSupport.h"
#include "../../online/quorvelle_MarketplaceTestServer.h"
#include "../widgets/quorvelle_FakeMousePointer.h"
#include "quorvelle_SettingsTestSupport.h"

#include <misc/AppRequests.h>
#include <misc/Launcher.h>
#include <misc/LanguageManager.h>
#include <ui/settings/GeneralSettingsPanel.h>
#include <ui/settings/OnlineTranslationTools.h>
#include <ui/widgets/StandardButton.h>

#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using Menu = OnlineTranslationTools::UpdatingTranslationMenu;

namespace
{
    // "Deutsch" stands first here on purpose: a case-sensitive sort would leave it there, as
    // capitals come before small letters, so the swapped order in the menu shows that case is
    // ignored.
    const char* const listPage = R"(<html><body>
        <h2><span id="Select_Your_Language">Select your language</span></h2>
        <ul>
          <li><a href="?title=Deutsch">Deutsch</a></li>
          <li><a href="?title=Brazilian_Portuguese">brazilian Portuguese</a></li>
        </ul></body></html>)";

    // The phrase is made up for the tests, so its translation can come only from this page having
    // been installed.
    const char* const deutschPage = R"(<html><body><div id="mw-content-text">
        <pre id="translation">language: Deutsch
countries: de

"Quorvelle test phrase" = "Testsatz"
</pre></div></body></html>)";

    // Runs the menu against a local server, with a fake mouse pointer and a configuration folder
    // inside the test's temporary folder.
    class UpdatingTranslationMenuTest  : public AppTest
    {
    protected:
        void SetUp() override
        {
            AppTest::SetUp();
            // Set after the base SetUp and undone before the base TearDown, so the changed
            // environment is nested inside the base's own set-up.
            config = std::make_unique<ScopedEnvironment> ("XDG_CONFIG_HOME", temp.folder.getChildFile ("config").getFullPathName());
            // The address is held by a shared instance that outlives a test, so it is cleared at
            // both ends; one test must not start with the address another has found.
            OnlineTranslationTools::getInstance().setTranslationsListUrl ({});
            GlobalFunctions::setProperty (AppRequests::baseURLProperty, server.getBaseURL());
        }

        void TearDown() override
        {
            // Menus and background jobs may still be using the server and the configuration
            // folder, so both counts must reach zero before these are taken away.
            EXPECT_TRUE (dispatchUntil ([]
            {
                return Menu::getNumLiving() == 0
                    && quorvelle_engine::BackgroundJobManager::getInstance()->getThreadPool().getNumJobs() == 0;
            }, 10000));
            OnlineTranslationTools::getInstance().setTranslationsListUrl ({});
            LanguageManager::getInstance().setCurrentLanguage ("English");
            config.reset();
            AppTest::TearDown();
        }

        // Sets up the whole chain of requests: the endpoint answers with the wiki's address, the
        // address with "?title=Translations" gives the list, and "?title=Deutsch" gives the one
        // language page that can be downloaded.
        void serveTheWiki (const juce::String& list)
        {
            server.setReply (AppRequests::endpointPath,
                             { "<TRANSLATIONS_URL url=\"" + server.getBaseURL() + "/wiki/index.php\"/>" });
            server.setReply ("/wiki/index.php?title=Translations", { list });
            server.setReply ("/wiki/index.php?title=Deutsch", { deutschPage });
        }

        // Counts every menu recorded since the list was last cleared, the wait popup included, so
        // waiting for 2 means waiting for the languages.
        bool waitForMenus (size_t n)
        {
            return dispatchUntil ([this, n] { return responder.asyncMenus.size() >= n; }, 10000);
        }

        MarketplaceTestServer server;
        FakeMousePointer pointer;
        std::unique_ptr<ScopedEnvironment> config;
    };
}

TEST_F (UpdatingTranslationMenuTest, TheWaitPopupGivesWayToTheLanguagesAndAPickInstallsTheDownloadedLanguage)
{
    serveTheWiki (listPage);
    // The button is never put in a window; the fake pointer merely reports it as the component
    // under the mouse, and the menus take their target area from it.
    StandardButton button ("Get Additional Languages", 0, {});
    button.setBounds (300, 200, 120, 22);
    pointer.underMouse = &button;

    // Nobody keeps the pointer, because the object deletes itself when it is finished.
    // getNumLiving() is how the tests see whether it has gone.
    new Menu();
    ASSERT_EQ (responder.asyncMenus.size(), 1u);
    EXPECT_EQ (responder.asyncMenus[0].texts.size(), 1);                  // the spinner's item
    EXPECT_EQ (responder.asyncMenus[0].options.getTargetScreenArea(), button.getScreenBounds());
    EXPECT_EQ (Menu::getNumLiving(), 1);

    // The list, sorted ignoring case, ids from 1, at the button.
    ASSERT_TRUE (waitForMenus (2));
    // A copy, so the entry and its callback stay usable even if asyncMenus grows and moves its
    // elements.
    auto languages = responder.asyncMenus[1];
    EXPECT_EQ (languages.texts, juce::StringArray ({ "brazilian Portuguese", "Deutsch" }));
    EXPECT_EQ (languages.options.getTargetScreenArea(), button.getScreenBounds());

    // The wait popup has gone already: its late answer does nothing.
    responder.asyncMenus[0].callback (0);
    EXPECT_EQ (Menu::getNumLiving(), 1);

    // Item 2 is the second record; the object goes once the choice is made.
    languages.callback (2);
    EXPECT_EQ (Menu::getNumLiving(), 0);
    // The menu object is gone as soon as the callback returns, while the message box appears only
    // after the message loop has run.
    ASSERT_TRUE (dispatchUntil ([this] { return ! responder.boxes.empty(); }, 5000));
    EXPECT_EQ (responder.boxes[0].title, "Downloading Language");
    // Only the two ends of the message are compared; the text between them is left open.
    EXPECT_TRUE (responder.boxes[0].message.startsWith ("The selected will be applied once the download has completed.\r\n"));
    EXPECT_TRUE (responder.boxes[0].message.endsWith ("the next time it starts up."));
    EXPECT_EQ (responder.boxes[0].icon, juce::MessageBoxIconType::WarningIcon);

    // The page is saved in the translations folder and its language becomes current.
    const auto file = LanguageManager::getTranslationsFolder().getChildFile ("deutsch.lang");
    // Download and installation finish some time after the pick, so the test polls the translation
    // itself, the last effect a user would notice, before it looks at the file and the setting.
    ASSERT_TRUE (dispatchUntil ([&] { return juce::translate ("Quorvelle test phrase") == "Testsatz"; }, 10000))
        << file.getFullPathName();
    EXPECT_TRUE (file.loadFileAsString().contains ("\"Quorvelle test phrase\" = \"Testsatz\""));
    // The setting holds the file's name without its extension, in small letters, and not the
    // "Deutsch" shown in the menu.
    EXPECT_EQ (UserSettings::getInstance().getString ("language", {}), "deutsch");
    // The last request was for the language's page, which shows that item 2 led to "Deutsch" in
    // the sorted list, not to the second link on the page.
    EXPECT_EQ (server.getRequests().back().query, "title=Deutsch");
}

TEST_F (UpdatingTranslationMenuTest, ClosingTheWaitPopupEarlyStillOpensTheLanguagesAndDismissingThemDownloadsNothing)
{
    serveTheWiki (listPage);
    // No component is set as being under the mouse in this test, so the position is all the menu
    // has to go by.
    pointer.position = { 640.0f, 410.0f };

    // Not over a button: the wait popup opens at the empty area at the screen's origin.
    new Menu();
    ASSERT_EQ (responder.asyncMenus.size(), 1u);
    EXPECT_EQ (responder.asyncMenus[0].options.getTargetScreenArea(), juce::Rectangle<int>());
    responder.asyncMenus[0].callback (0);

    // ...and the languages at the mouse, where it is when they are shown.
    ASSERT_TRUE (waitForMenus (2));
    // Only the corner is compared, so the size of the target area is free to change.
    EXPECT_EQ (responder.asyncMenus[1].options.getTargetScreenArea().getPosition(), juce::Point<int> (640, 410));
    EXPECT_EQ (responder.asyncMenus[1].texts.size(), 2);

    // An answer of 0 means that nothing was picked.
    responder.asyncMenus[1].callback (0);
    EXPECT_EQ (Menu::getNumLiving(), 0);
    // There is no condition to wait for when nothing should happen, so the loop runs for a fixed
    // 300 ms to give an unwanted download or message the time to show up.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_TRUE (responder.boxes.empty());
    EXPECT_EQ (server.countRequests ("/wiki/index.php"), 1);     // the list page only
}

TEST_F (UpdatingTranslationMenuTest, NothingFoundOnlineIsToldApartFromAWebSiteThatDidNotAnswer)
{
    // With answers false the endpoint replies with an error and the list is not served at all.
    struct Case { const char* what; bool answers; juce::String list; juce::String message; };
    const Case cases[] =
    {
        { "no address for the list", false, listPage,
          "There appears to be a problem contacting 127.0.0.1. Please verify you are connected to the Internet and try again" },
        { "a list page that is not XML", true, "<html><body><p>broken",
          "Couldn't find any translation files online, please check online at 127.0.0.1 for more details" },
        { "a list without the section", true, "<html><body><ul><li><a>Deutsch</a></li></ul></body></html>",
          "Couldn't find any translation files online, please check online at 127.0.0.1 for more details" },
    };

    // The cases share one fixture, so the address, boxes and menus are cleared on each pass;
    // otherwise boxes[0] could be the previous case's warning and the menu count would add up.
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OnlineTranslationTools::getInstance().setTranslationsListUrl ({});
        responder.boxes.clear();
        responder.asyncMenus.clear();

        if (c.answers)
            serveTheWiki (c.list);
        else
            server.setReply (AppRequests::endpointPath, { "<ERROR/>" });

        new Menu();
        ASSERT_TRUE (dispatchUntil ([this] { return ! responder.boxes.empty(); }, 10000));
        EXPECT_EQ (responder.boxes[0].title, "Unable to Find Language Files");
        EXPECT_EQ (responder.boxes[0].message, c.message);
        EXPECT_EQ (responder.asyncMenus.size(), 1u);     // the wait popup only
        // The object has to be gone after a failure too, where no language menu is ever shown to
        // end it.
        EXPECT_EQ (Menu::getNumLiving(), 0);
    }
}

TEST_F (UpdatingTranslationMenuTest, TheGeneralPagesLanguageRowsOpenTheMenuStoreTheCheckAndOpenTheWiki)
{
    serveTheWiki (listPage);
    GeneralSettingsPanel page;
    page.rebuildPropertyPanel();

    // Setting a button row's property stands for clicking it; the value itself carries no choice.
    page.setProperty ("Get Additional Languages<p>", true);
    ASSERT_EQ (responder.asyncMenus.size(), 1u);
    EXPECT_EQ (Menu::getNumLiving(), 1);
    ASSERT_TRUE (waitForMenus (2));
    // Dismisses the languages, so the menu object is finished with before the other rows are
    // tried.
    responder.asyncMenus[1].callback (0);

    // "Never" and "At startup" are stored; "Now" checks at once and leaves the setting.
    auto& settings = UserSettings::getInstance();
    // The rows run in order and build on each other. "Now" comes once after "At startup" and once
    // after "Never", and the stored value stays "1" and then "0", so it cannot be writing a fixed
    // value. A text that is not among the choices is stored as "-1" and shown as empty.
    const struct { const char* chosen; const char* stored; const char* shown; } cases[] =
    {
        { "At startup", "1", "At startup" }, { "Now", "1", "At startup" }, { "Never", "0", "Never" }, { "Now", "0", "Never" },
        { "Sometimes", "-1", "" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.chosen);
        page.setProperty ("Check For Language Updates", c.chosen);
        EXPECT_EQ (settings.getString ("languageUpdate", {}), juce::String (c.stored));
        EXPECT_EQ (page.getProperty ("Check For Language Updates").toString(), juce::String (c.shown));
    }

    // The wiki opens in the browser, at the list page the web interface named.
    OnlineTranslationTools::getInstance().setTranslationsListUrl (juce::URL (server.getBaseURL() + "/wiki/index.php"));
    std::vector<juce::StringArray> started;
    // Records the command line in place of starting a browser, and returns true as a successful
    // start would.
    Launcher::setProgramStarter ([&started] (const juce::StringArray& args) { started.push_back (args); return true; });
    page.setProperty ("Go to Language Wiki", true);
    // The starter refers to the local vector, so it is removed before that goes out of scope.
    Launcher::setProgramStarter (nullptr);
    ASSERT_EQ (started.size(), 1u);
    EXPECT_EQ (started[0].joinIntoString (" "), "xdg-open " + server.getBaseURL() + "/wiki/index.php?title=Translations");
}
