// The content of a main window, headless: its tab bar and tabs, painted into images
// without a window, and the part of the saved window layout it writes and reads.

#include "quorvelle_XTestSupport.h"

#include <ui/ColourScheme.h>
#include <ui/LookAndFeelInstances.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/ProjectTab.h>
#include <ui/mainwindow/SettingsTab.h>

using namespace quorvelle_app_test;

namespace
{
    juce::Colour entry (const ColourScheme& scheme, int index)   { return scheme.colours[index]; }

    int indexOf (const char* name)   { return ColourSchemeColours::getEntryIndex (name); }

    juce::Image paint (juce::Component& c)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    }
}

class MainWindowContentTest : public DefaultSchemeAppTest
{
};

TEST_F (MainWindowContentTest, TheTabBarRunsAlongTheTopAndTheSelectedTabFillsTheRest)
{
    MainWindowContent content;
    content.setSize (800, 600);

    ASSERT_EQ (content.getTabs().size(), 2);
    EXPECT_EQ (content.getTabs()[0], &content.getProjectTab());
    EXPECT_EQ (content.getTabs()[1], &content.getSettingsTab());
    EXPECT_EQ (content.getTabBar().getTabNames(), juce::StringArray ({ "Projects", "Settings" }));

    // The status displays take the right end of the bar's row.
    EXPECT_EQ (content.getTabBar().getBounds(),
               juce::Rectangle<int> (0, 0, 800 - juce::jmin (400, MainWindowContent::rolloverHelpWidth + MainWindowContent::retrospectiveButtonSize + 10
                                                                       + MainWindowContent::markerKeyDisplayWidth + 6
                                                                       + 2 * (MainWindowContent::gaugeSize + 4)),
                                     MainWindowContent::tabBarDepth));

    // The projects tab is selected at first; only the selected tab is visible.
    EXPECT_EQ (content.getCurrentTab(), &content.getProjectTab());
    EXPECT_TRUE (content.getProjectTab().isVisible());
    EXPECT_FALSE (content.getSettingsTab().isVisible());
    EXPECT_EQ (content.getProjectTab().getBounds(), juce::Rectangle<int> (0, 30, 800, 570));

    content.showSettingsPage();
    EXPECT_EQ (content.getCurrentTab(), &content.getSettingsTab());
    EXPECT_EQ (content.getTabBar().getCurrentTabIndex(), 1);
    EXPECT_FALSE (content.getProjectTab().isVisible());
    EXPECT_EQ (content.getSettingsTab().getBounds(), juce::Rectangle<int> (0, 30, 800, 570));

    content.setSize (640, 480);
    EXPECT_EQ (content.getSettingsTab().getBounds(), juce::Rectangle<int> (0, 30, 640, 450));

    content.showWorkspace();
    EXPECT_EQ (content.getCurrentTab(), &content.getProjectTab());
    EXPECT_TRUE (content.getProjectTab().isVisible());
    EXPECT_FALSE (content.getSettingsTab().isVisible());

    // The projects tab has a selection manager of its own; the settings tab has the one
    // of the page it shows, and without a device layer (none runs here) it shows no
    // device page.
    EXPECT_NE (content.getProjectTab().getSelectionManager(), nullptr);
    EXPECT_EQ (content.getSettingsTab().getSelectionManager(), nullptr);
}

TEST_F (MainWindowContentTest, TheNewTabButtonFollowsTheLastTabButtonAndWithoutAProjectShowsTheProjectsTab)
{
    MainWindowContent content;
    content.setSize (800, 600);
    auto& bar = content.getTabBar();
    auto& button = content.getNewTabButton();

    // A child of the bar, named "New Tab", drawn by the bar's look-and-feel right after
    // the last tab button and taking no keyboard focus.
    EXPECT_EQ (button.getParentComponent(), &bar);
    EXPECT_EQ (button.getName(), "New Tab");
    EXPECT_TRUE (button.isVisible());
    EXPECT_EQ (&button.getLookAndFeel(), &bar.getLookAndFeel());
    EXPECT_FALSE (button.getWantsKeyboardFocus());
    ASSERT_NE (bar.getTabButton (1), nullptr);
    EXPECT_EQ (button.getX(), bar.getTabButton (1)->getRight() + 2);
    EXPECT_EQ (button.getWidth(), MainWindowContent::NewTabButton::width);
    EXPECT_GT (button.getHeight(), 10);

    // In the light scheme too it stays with the bar's look-and-feel.
    LookAndFeelInstances::getInstance()->setLightColourScheme (true);
    content.sendLookAndFeelChange();
    EXPECT_EQ (&button.getLookAndFeel(), &bar.getLookAndFeel());
    LookAndFeelInstances::getInstance()->setLightColourScheme (false);
    content.sendLookAndFeelChange();

    // No edit open and no project listed: a click shows the projects tab, where one is
    // chosen, and opens nothing.
    content.showSettingsPage();
    ASSERT_EQ (content.getCurrentTab(), &content.getSettingsTab());
    button.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (content.getCurrentTab(), &content.getProjectTab());
    EXPECT_TRUE (content.getEditTabs().isEmpty());
}

TEST_F (MainWindowContentTest, ItIsDrawnInTheColoursOfTheSchemeInUseAndFollowsASwitch)
{
    MainWindowContent content;
    content.setSize (800, 600);

    struct Probe { int x, y; const char* entryName; const char* what; };

    // The far right of the bar has no tab button; the middle of the content is the
    // selected tab's surface.
    const Probe probes[] = {
        { 795, 3,   "tabBarBackground", "the tab bar beyond its buttons" },
        { 770, 15,  "tabBarBackground", "the tab bar's middle, between the two gauges" },
        { 400, 300, "background",       "the selected tab" },
        { 5,   595, "background",       "the selected tab's corner" },
    };

    for (auto* schemeName : { "Default", "Light Scheme", "Default" })
    {
        SCOPED_TRACE (schemeName);
        LookAndFeelInstances::getInstance()->setLightColourScheme (juce::String (schemeName) == "Light Scheme");
        const auto scheme = getColourSchemeNamed (schemeName);

        const auto image = paint (content);
        saveScreenshot (image, juce::String ("content ") + schemeName);

        for (auto& p : probes)
            EXPECT_EQ (image.getPixelAt (p.x, p.y).getARGB(), entry (scheme, indexOf (p.entryName)).getARGB())
                << p.what << " at " << p.x << ", " << p.y;
    }

    // The two schemes differ where the probes look, so the test cannot pass by
    // drawing one of them always.
    EXPECT_NE (entry (getColourSchemeNamed ("Default"), indexOf ("tabBarBackground")),
               entry (getColourSchemeNamed ("Light Scheme"), indexOf ("tabBarBackground")));
    EXPECT_NE (entry (getColourSchemeNamed ("Default"), indexOf ("background")),
               entry (getColourSchemeNamed ("Light Scheme"), indexOf ("background")));
}

TEST_F (MainWindowContentTest, TheSelectedTabIsWrittenToTheLayoutAndReadBackOnlyWhenItExists)
{
    MainWindowContent content;
    content.showSettingsPage();

    juce::XmlElement saved ("WINDOW");
    content.saveLayout (saved);
    EXPECT_EQ (saved.getStringAttribute ("currentTab"), "1");

    MainWindowContent restored;
    EXPECT_TRUE (restored.restoreLayout (saved));
    EXPECT_EQ (restored.getCurrentTab(), &restored.getSettingsTab());

    for (auto* bad : { "2", "-1", "one", "", " ", "1.5", "0x1" })
    {
        juce::XmlElement e ("WINDOW");
        e.setAttribute ("currentTab", bad);
        EXPECT_FALSE (restored.restoreLayout (e)) << bad;
        EXPECT_EQ (restored.getCurrentTab(), &restored.getSettingsTab()) << bad;
    }

    juce::XmlElement zero ("WINDOW");
    zero.setAttribute ("currentTab", 0);
    EXPECT_TRUE (restored.restoreLayout (zero));
    EXPECT_EQ (restored.getCurrentTab(), &restored.getProjectTab());
}
