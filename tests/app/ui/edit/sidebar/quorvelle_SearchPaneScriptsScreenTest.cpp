// The search pane's script functions in the real application under Xvfb, each run from a
// key the user gave to a macro: switching a library off and putting a text into the search
// box both bring the hidden side panels out with the search pane in front, the box takes
// the keyboard, and the text leaves the libraries as they were. In both colour schemes.

#include "../../../quorvelle_XTestSupport.h"
#include "../../../quorvelle_ScreenTestEdits.h"
#include "../quorvelle_SidePanelHeaderLayout.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/edit/EditSidePanel.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace quorvelle_SearchPaneScriptsScreenTest
{
    /** An edit of one track whose side panels are hidden, the Files pane their current one. */
    juce::File createEditWithHiddenSidePanels (const juce::File& folder)
    {
        quorvelle_test::TestEditSetup setup;
        setup.numTracks = 1;

        return writeProjectEdit (folder, setup, [] (Edit& edit)
        {
            auto& view = edit.getViewState();
            view.sidePanelsShown = false;
            view.currentSidePanel = "Files";
            view.searchPanelTagHeight = -1.0f;
        });
    }

    /** Two macros of the user's with keys of their own: F8 switches the loop library off,
        F9 puts "Bass" into the search box.
    */
    void storeMacrosWithKeys (const AppHome& home)
    {
        const auto prefs = home.getPropertiesFile().getParentDirectory();
        prefs.createDirectory();

        juce::XmlElement macros ("MACROS");
        const std::pair<int, const char*> scripts[] = { { 0x4000, "Quorvelle.enableSearchLibrary ('loop', false);" },
                                                        { 0x4001, "Quorvelle.setSearchPanelText ('Bass');" } };

        for (auto& s : scripts)
        {
            auto* macro = macros.createNewChildElement ("MACRO");
            macro->setAttribute ("commandID", s.first);
            macro->setAttribute ("name", juce::String ("Search ") + juce::String (s.first));
            macro->setAttribute ("script", s.second);
        }

        EXPECT_TRUE (macros.writeTo (prefs.getChildFile ("ScriptLibrary.xml")));

        // The keys as the Keyboard Shortcuts page stores them, beside the other settings.
        auto settings = juce::parseXML (home.getUserSettingsFile());

        if (settings == nullptr)
            settings = std::make_unique<juce::XmlElement> ("USERSETTINGS");

        auto* setting = settings->createNewChildElement ("SETTING");
        setting->setAttribute ("name", "keyMappingsDiff");
        auto* keys = setting->createNewChildElement ("KEYMAPPINGS");
        keys->setAttribute ("basedOnDefaults", 1);

        for (auto [id, key] : { std::pair<const char*, const char*> { "4000", "F8" }, { "4001", "F9" } })
        {
            auto* mapping = keys->createNewChildElement ("MAPPING");
            mapping->setAttribute ("commandId", id);
            mapping->setAttribute ("key", key);
        }

        EXPECT_TRUE (settings->writeTo (home.getUserSettingsFile()));
    }

    /** The edit file's view-state value, or "(none)". */
    juce::String readViewProperty (const juce::File& editFile, const juce::String& name)
    {
        if (auto xml = SafeXmlParser::parseFile (editFile).xml)
            if (auto* view = xml->getChildByName ("VIEWSTATE"))
                return view->getStringAttribute (name, "(none)");

        return "(no view state)";
    }

    class SearchPaneScriptsScreenTest  : public AppTest {};
}

using namespace quorvelle_SearchPaneScriptsScreenTest;

TEST_F (SearchPaneScriptsScreenTest, LibraryAndTextKeysShowTheSearchPaneAndTheBoxTakesTheKeyboard)
{
    ColourSchemeRuns runs;
    runs.name = "search pane scripts";
    runs.size = { 1280, 800 };
    runs.userSettings.set ("popupHelpEnabled", "0");
    runs.closeTimeoutMs = 5000;
    const auto size = runs.size;

    runs.prepareHome = [&] (const AppHome& home, const juce::File&)
    {
        juce::StringPairArray properties;
        ASSERT_TRUE (writeLoopFolder (home.home, properties).existsAsFile());
        storeApplicationProperties (home.getPropertiesFile(), properties);
        storeMacrosWithKeys (home);
    };

    int starts = 0;

    forEachColourScheme (temp.folder, runs,
                         [&] { return createEditWithHiddenSidePanels (temp.folder.getChildFile ("search keys " + juce::String (++starts))); },
                         [&] (ColourSchemeRun& run)
    {
        if (run.warmUp)
            return;

        // Where the side panels come out: at the left, below the side panel's header.
        const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
        const int tabHeight = size.y - tabTop;
        const int stripHeight = tabHeight - juce::jlimit (100, 250, juce::roundToInt (tabHeight * 0.25));
        const auto header = layOutLeftSidePanelHeader (size.x - 8, stripHeight, 0.2f);
        const int paneTop = tabTop + header.contentArea.getY();
        const juce::Rectangle<int> paneArea (10, paneTop, 230, 160);
        const int filesIndex = EditSidePanel::getPaneNames().indexOf ("Files");
        ASSERT_FALSE (header.usesCombo);
        ASSERT_TRUE (juce::isPositiveAndBelow (filesIndex, header.paneButtons.size()));
        const auto filesButton = header.paneButtons[filesIndex].getCentre() + juce::Point<int> (0, tabTop);

        const auto changedFrom = [&] (const juce::Image& before, int pixels)
        {
            return waitFor ([&] { return countPixelsChanged (before, run.grab(), paneArea) > pixels; }, 5000);
        };

        juce::Image shot;
        ASSERT_TRUE (run.app.waitUntilSteady (shot, 20000)) << run.log();
        saveScreenshot (shot, run.name + " side panels hidden");

        // F9 with the side panels hidden: they come out with the search pane in front and
        // "Bass" in its box, which has the keyboard: the digits typed next take the
        // place of the selected text.
        ASSERT_TRUE (run.xdo ({ "key", "F9" }));
        EXPECT_TRUE (changedFrom (shot, 400)) << "the text key did not bring out the search pane";
        ASSERT_TRUE (run.app.waitUntilSteady (shot));
        saveScreenshot (shot, run.name + " after the text key");

        ASSERT_TRUE (run.xdo ({ "type", "--delay", "40", "42" }));
        EXPECT_TRUE (changedFrom (shot, 20)) << "the typed digits did not reach the search box";
        ASSERT_TRUE (run.app.waitUntilSteady (shot));
        saveScreenshot (shot, run.name + " after typing");

        // The Files pane in front, then F8: the loop library off and the search pane in
        // front again.
        ASSERT_TRUE (clickAt (run.displayName(), run.app.origin + filesButton));
        EXPECT_TRUE (changedFrom (shot, 400)) << "the Files pane did not come to the front";
        ASSERT_TRUE (run.app.waitUntilSteady (shot));
        saveScreenshot (shot, run.name + " files pane");

        ASSERT_TRUE (run.xdo ({ "key", "F8" }));
        EXPECT_TRUE (changedFrom (shot, 400)) << "the library key did not bring the search pane to the front";
        ASSERT_TRUE (run.app.waitUntilSteady (shot));
        saveScreenshot (shot, run.name + " after the library key");

        // F9 again leaves the library off. Saved, the view says so.
        ASSERT_TRUE (run.xdo ({ "key", "F9" }));
        ASSERT_TRUE (run.app.waitUntilSteady (shot));
        ASSERT_TRUE (saveWithCtrlS (run.displayName(), run.editFile));
        EXPECT_EQ (readViewProperty (run.editFile, "disabledSearchLibraries"), "loop");
        EXPECT_EQ (readViewProperty (run.editFile, "currentSidePanel"), "Search");
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
