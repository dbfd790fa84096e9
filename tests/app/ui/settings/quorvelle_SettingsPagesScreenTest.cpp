// Three settings pages in the real application under Xvfb, in both colour schemes: on the
// Plugins page the custom menu editor is switched on and a plug-in is dragged from the
// table into it; on the General page "Get Additional Languages" lists the languages of a
// wiki on a local server and a pick installs one; on the Marketplace page a typed folder
// becomes the download folder and is added to the scan paths. Each change is checked in
// the files the application leaves when it has closed.

#include "../../quorvelle_XTestSupport.h"
#include "../../online/quorvelle_MarketplaceTestServer.h"

#include <misc/AppRequests.h>

using namespace quorvelle_app_test;

namespace
{
    // Window coordinates: the 24-pixel menu bar and the 30-pixel tab bar, the "Settings"
    // tab's button, and the page list's 30-pixel rows from 6 pixels in; pages start 204
    // pixels in (the 200-pixel list column and a 4-pixel gap).
    constexpr int top = 24 + 30, pageX = 204;
    enum PageRow { pluginsRow = 2, generalRow = 3, loopsRow = 5, marketplaceRow = 7 };

    juce::Point<int> pageRowCentre (int row)     { return { 100, top + 6 + row * 30 + 15 }; }

    /** The application in a home of its own at 1280 x 800 on the test's display. */
    struct AppOnDisplay
    {
        explicit AppOnDisplay (JackScreenSession& s) : app (s), display (s.server.displayName) {}

        ::testing::AssertionResult start (const AppHome& h)
        {
            if (auto r = app.start (h, {}, { 1280, 800 }); ! r)
                return r;

            if (! waitFor ([&] { return h.getLogFile().loadFileAsString().contains ("Main window shown"); }, 10000))
                return ::testing::AssertionFailure() << "the main window was not shown";

            return app.waitUntilSteady();
        }

        bool move (juce::Point<int> p)
        {
            return runXdotool (display, { "mousemove", std::to_string (app.origin.x + p.x), std::to_string (app.origin.y + p.y) });
        }

        bool click (juce::Point<int> p)     { return clickAt (display, app.origin + p); }

        /** Clicks the point (window coordinates) and waits until the area has changed and
            holds still; the last grab in shot.
        */
        ::testing::AssertionResult clickUntilShown (juce::Point<int> p, juce::Rectangle<int> area, juce::Image& shot)
        {
            return app.clickAndWaitUntilAreaChanges (app.origin + p, area, shot);
        }

        ::testing::AssertionResult clickUntilShown (juce::Point<int> p, juce::Rectangle<int> area)
        {
            juce::Image shot;
            return clickUntilShown (p, area, shot);
        }

        /** Where the tab shows its page list and the page: below the menu and tab bars. */
        juce::Rectangle<int> tabArea() const    { return { 0, top, app.size.x, app.size.y - top }; }
        juce::Rectangle<int> pageArea() const   { return tabArea().withTrimmedLeft (pageX); }
        bool key (const char* k)            { return runXdotool (display, { "key", k }); }
        juce::Image grab()                  { return app.grab(); }

        /** Opens the Settings tab and the page of that row, and waits until the page has
            been drawn.
        */
        ::testing::AssertionResult openPage (int row)
        {
            if (auto shown = clickUntilShown (settingsTabCentre, tabArea()); ! shown)
                return shown << " (the Settings tab)";

            if (auto shown = clickUntilShown (pageRowCentre (row), pageArea()); ! shown)
                return shown << " (the page of row " << row << ")";

            return ::testing::AssertionSuccess();
        }

        /** Leaving the page for another writes the user settings. Then the window closes. */
        ::testing::AssertionResult close()
        {
            if (auto shown = clickUntilShown (pageRowCentre (loopsRow), pageArea()); ! shown)
                return shown << " (the Loops page)";

            return app.quit (20000);
        }

        ApplicationOnScreen app;
        std::string display;
    };

    /** The application properties a run left, in the form it saves them. */
    std::unique_ptr<juce::PropertiesFile> readProperties (const AppHome& home)
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Quorvelle";
        options.storageFormat = juce::PropertiesFile::storeAsBinary;
        options.millisecondsBeforeSaving = -1;
        return std::make_unique<juce::PropertiesFile> (home.getPropertiesFile(), options);
    }

    /** The value of a user setting in the settings file a run left. */
    juce::String readUserSetting (const AppHome& home, const juce::String& name)
    {
        if (auto xml = juce::parseXML (home.getUserSettingsFile()))
            for (auto* s : xml->getChildWithTagNameIterator ("SETTING"))
                if (s->getStringAttribute ("name").equalsIgnoreCase (name))
                    if (auto* v = s->getFirstChildElement())
                        return v->hasAttribute ("value") ? v->getStringAttribute ("value") : v->toString();

        return {};
    }

    /** How many pixels of the area differ from the colour by more than the tolerance. */
    int countChanged (const juce::Image& before, const juce::Image& after, juce::Rectangle<int> area)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! coloursMatch (before.getPixelAt (x, y), after.getPixelAt (x, y), 40))
                    ++n;

        return n;
    }

    class SettingsPagesScreenTest  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (auto missing = findMissingScreenTestTools(); ! missing.empty())
                GTEST_SKIP() << missing;

            // The pages need no audio device.
            ASSERT_TRUE (session.start (temp.folder, "1600x1000x24", JackScreenSession::Jack::down));
            x = session.x.get();
        }

        TempFolder temp;
        JackScreenSession session;
        XClient* x = nullptr;
    };

    using CustomPluginMenuScreenTest = SettingsPagesScreenTest;
    using LanguageMenuScreenTest = SettingsPagesScreenTest;
    using MarketplaceSettingsScreenTest = SettingsPagesScreenTest;
}

//==============================================================================
TEST_F (CustomPluginMenuScreenTest, APluginDraggedFromTheTableIntoTheEditorIsKeptInTheCustomMenu)
{
    for (auto* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        const bool light = juce::String (scheme) != "Default";
        const auto shot = [&] (const char* what) { return juce::String ("custom plugin menu ") + what + " " + scheme; };
        const AppHome home (temp.folder.getChildFile (juce::String (scheme).removeCharacters (" ")));
        ASSERT_TRUE (storeUserSettings (home, userSettingsInScheme (light)));

        AppOnDisplay app (session);
        ASSERT_TRUE (app.start (home));
        ASSERT_TRUE (app.openPage (pluginsRow));
        const auto before = app.grab();
        saveScreenshot (before, shot ("page"));

        // The page is 1076 x 746: its property panel (924 wide, 24 columns) at 4, 608;
        // "Show Custom Menu Editor" at columns 14 to 24 of its second row.
        ASSERT_TRUE (app.click ({ pageX + 4 + 731, top + 608 + 34 }));

        // The editor's frame takes 300 pixels at the table's right: 296 x 562 at 630, 6.
        const juce::Rectangle<int> frame (pageX + 630, top + 6, 296, 562);
        juce::Image shown;
        ASSERT_TRUE (waitFor ([&] { shown = app.grab(); return countChanged (before, shown, frame) > 2000; }, 5000))
            << "the editor did not show";
        ASSERT_TRUE (app.app.waitUntilSteady (shown));
        saveScreenshot (shown, shot ("editor shown"));

        // The table's first row (18 pixels below its 24-pixel header, from 10, 10 of the
        // page), dragged into the empty tree.
        const juce::Point<int> firstRow (pageX + 10 + 100, top + 10 + 24 + 9);
        ASSERT_TRUE (app.move (firstRow));
        ASSERT_TRUE (runXdotool (session.server.displayName, { "mousedown", "1" }));

        // The drag moves in steps paced as a hand moves; the button is let go where the
        // last step took it.
        for (int step = 1; step <= 20; ++step)
        {
            const auto p = firstRow + (frame.getCentre() - firstRow) * step / 20;
            ASSERT_TRUE (app.move (p));
            juce::Thread::sleep (30);
        }

        ASSERT_TRUE (runXdotool (session.server.displayName, { "mouseup", "1" }));

        // The tree's first row, below the editor's title, now names the plug-in.
        const juce::Rectangle<int> firstTreeRow (frame.getX() + 6, frame.getY() + 6 + 26, 284, 20);
        EXPECT_TRUE (waitFor ([&] { return countChanged (shown, app.grab(), firstTreeRow) > 40; }, 5000))
            << "no row in the tree";
        juce::Image dropped;
        ASSERT_TRUE (app.app.waitUntilSteady (dropped));
        saveScreenshot (dropped, shot ("plugin dropped"));

        ASSERT_TRUE (app.close());

        // The stored tree holds one plug-in, named by the key of the table's first row.
        const auto stored = home.getUserSettingsFile().loadFileAsString();
        auto xml = juce::parseXML (stored);
        ASSERT_NE (xml, nullptr);
        juce::ValueTree tree;

        for (auto* s : xml->getChildWithTagNameIterator ("SETTING"))
            if (s->getStringAttribute ("name").equalsIgnoreCase ("customPluginMenu") && s->getFirstChildElement() != nullptr)
                tree = juce::ValueTree::fromXml (*s->getFirstChildElement());

        ASSERT_TRUE (tree.hasType ("FOLDER")) << stored;
        ASSERT_EQ (tree.getNumChildren(), 1) << stored;
        EXPECT_TRUE (tree.getChild (0).hasType ("PLUGIN"));
        EXPECT_TRUE (tree.getChild (0)["idString"].toString().isNotEmpty());
        EXPECT_EQ (readUserSetting (home, "showCustomEditor"), "1");
    }
}

//==============================================================================
TEST_F (LanguageMenuScreenTest, AdditionalLanguagesAreListedFromTheWikiAndAPickInstallsOne)
{
    for (auto* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        const bool light = juce::String (scheme) != "Default";
        const auto shot = [&] (const char* what) { return juce::String ("language menu ") + what + " " + scheme; };
        const AppHome home (temp.folder.getChildFile (juce::String (scheme).removeCharacters (" ")));
        ASSERT_TRUE (storeUserSettings (home, userSettingsInScheme (light)));

        MarketplaceTestServer wiki;
        wiki.setReply (AppRequests::endpointPath, { "<TRANSLATIONS_URL url=\"" + wiki.getBaseURL() + "/wiki/index.php\"/>" });
        wiki.setReply ("/wiki/index.php?title=Translations", { R"(<html><body>
            <h2><span id="Select_Your_Language">Select your language</span></h2>
            <ul><li><a>Deutsch</a></li><li><a>Nederlands</a></li></ul></body></html>)" });
        wiki.setReply ("/wiki/index.php?title=Nederlands", { R"(<html><body><div id="mw-content-text"><pre id="translation">language: Nederlands
countries: nl

"Cancel" = "Annuleren"
</pre></div></body></html>)" });

        juce::StringPairArray properties;
        properties.set (AppRequests::baseURLProperty, wiki.getBaseURL());
        storeApplicationProperties (home.getPropertiesFile(), properties);

        AppOnDisplay app (session);
        ASSERT_TRUE (app.start (home));
        juce::Image general;
        ASSERT_TRUE (app.openPage (generalRow));
        ASSERT_TRUE (app.app.waitUntilSteady (general));
        saveScreenshot (general, shot ("general page"));

        // "Get Additional Languages" fills columns 12 to 24 of the third row of the
        // page's 700-pixel panel (6 pixels in, 23-pixel rows).
        const auto before = x->listViewableWindows();
        ASSERT_TRUE (app.click ({ pageX + 6 + 525, top + 6 + 2 * 23 + 11 }));

        // The spinner's popup gives way to the list of two languages.
        unsigned long menu = 0;
        ASSERT_TRUE (waitFor ([&]
        {
            menu = 0;

            for (auto& [w, name] : x->listViewableWindows())
                if (std::none_of (before.begin(), before.end(), [w = w] (auto& b) { return b.first == w; })
                     && x->getScreenBounds (w).getHeight() >= 45)
                    menu = w;

            return menu != 0;
        }, 10000)) << describeWindows (*x, app.app.window);
        juce::Image languages;
        ASSERT_TRUE (app.app.waitUntilSteady (languages)) << "the list of languages";
        saveScreenshot (languages, shot ("languages"));

        ASSERT_TRUE (app.key ("Down"));
        ASSERT_TRUE (app.key ("Down"));
        ASSERT_TRUE (app.key ("Return"));

        unsigned long box = 0;
        ASSERT_TRUE (waitFor ([&] { return (box = x->findViewableWindow ("Downloading Language")) != 0; }, 10000))
            << describeWindows (*x, app.app.window);
        juce::Image boxShot;
        ASSERT_TRUE (waitForSteadyPicture ([&] { return x->grabScreen (x->getScreenBounds (box)); }, boxShot)) << "the download box";
        saveScreenshot (boxShot, shot ("download started"));
        ASSERT_TRUE (app.key ("Return"));
        ASSERT_TRUE (waitFor ([&] { return x->findViewableWindow ("Downloading Language") == 0; }, 5000));

        const auto file = home.getUserSettingsFile().getSiblingFile ("Translations").getChildFile ("nederlands.lang");
        ASSERT_TRUE (waitFor ([&] { return file.existsAsFile(); }, 10000)) << home.getLogFile().loadFileAsString();
        ASSERT_TRUE (app.close());

        EXPECT_TRUE (file.loadFileAsString().contains ("\"Cancel\" = \"Annuleren\""));
        EXPECT_EQ (readUserSetting (home, "language"), "nederlands");
        EXPECT_TRUE (home.getLogFile().loadFileAsString().contains ("Downloading language file: Nederlands"));
    }
}

//==============================================================================
TEST_F (MarketplaceSettingsScreenTest, ATypedFolderBecomesTheDownloadFolderAndJoinsTheScanPaths)
{
    for (auto* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        const bool light = juce::String (scheme) != "Default";
        const auto shot = [&] (const char* what) { return juce::String ("marketplace page ") + what + " " + scheme; };
        const AppHome home (temp.folder.getChildFile (juce::String (scheme).removeCharacters (" ")));
        ASSERT_TRUE (storeUserSettings (home, userSettingsInScheme (light)));
        const auto folder = temp.folder.getChildFile (juce::String ("Downloads ") + (light ? "Light" : "Default"));
        ASSERT_TRUE (folder.createDirectory());

        AppOnDisplay app (session);
        ASSERT_TRUE (app.start (home));
        juce::Image page;
        ASSERT_TRUE (app.openPage (marketplaceRow));
        ASSERT_TRUE (app.app.waitUntilSteady (page));
        saveScreenshot (page, shot ("page"));

        // The rows, 23 pixels each from 6 pixels in. VST (VST2) plug-ins are not hosted
        // here: the third row, where their folder would be, is empty. The VST3 row's text
        // field, after its 5-column label, is on the fourth.
        const juce::Rectangle<int> vstRow (pageX + 6, top + 6 + 2 * 23, 700, 23);
        int inkInVstRow = 0;

        for (int y = vstRow.getY(); y < vstRow.getBottom(); ++y)
            for (int x = vstRow.getX(); x < vstRow.getRight(); ++x)
                inkInVstRow += coloursMatch (page.getPixelAt (x, y), page.getPixelAt (vstRow.getX(), vstRow.getY()), 40) ? 0 : 1;

        EXPECT_EQ (inkInVstRow, 0);
        // A click on the field opens its editor, which the keys then go to.
        const juce::Rectangle<int> vst3Row (pageX + 6 + 150, top + 6 + 3 * 23, 540, 23);
        ASSERT_TRUE (app.clickUntilShown ({ pageX + 6 + 350, top + 6 + 3 * 23 + 11 }, vst3Row)) << "the VST3 folder's editor";
        ASSERT_TRUE (app.key ("ctrl+a"));
        ASSERT_TRUE (runXdotool (session.server.displayName, { "type", "--delay", "10", folder.getFullPathName().toStdString() }));
        ASSERT_TRUE (app.key ("Return"));

        // The VST3 row shows it.
        EXPECT_TRUE (waitFor ([&] { return countChanged (page, app.grab(), vst3Row) > 100; }, 5000)) << "the VST3 row did not change";
        juce::Image typed;
        ASSERT_TRUE (app.app.waitUntilSteady (typed));
        saveScreenshot (typed, shot ("folder typed"));

        // "Ensure Marketplace Downloads are Added to Plugin Scan Paths", the sixth row: the
        // application saves the scan paths it adds to its properties file soon after.
        ASSERT_TRUE (app.click ({ pageX + 6 + 350, top + 6 + 5 * 23 + 11 }));
        EXPECT_TRUE (waitFor ([&] { return readProperties (home)->getValue ("lastPluginScanPath_VST3").contains (folder.getFullPathName()); },
                              10000))
            << "the scan paths were not saved with the folder: " << readProperties (home)->getValue ("lastPluginScanPath_VST3");

        ASSERT_TRUE (app.close());

        EXPECT_EQ (readUserSetting (home, "marketplaceVSTPath"), folder.getFullPathName());
        const auto props = readProperties (home);
        EXPECT_TRUE (props->getValue ("lastPluginScanPath_VST3").contains (folder.getFullPathName()))
            << props->getValue ("lastPluginScanPath_VST3");
    }
}
