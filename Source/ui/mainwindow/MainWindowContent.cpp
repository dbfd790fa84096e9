// The content of a main window: the tab bar and the tabs below it.

#include "MainWindowContent.h"
#include "MainWindow.h"
#include "ProjectTab.h"
#include "SettingsTab.h"
#include "WindowManager.h"
#include "../ColourScheme.h"
#include "../LookAndFeelInstances.h"
#include "../../misc/QuorvelleApp.h"

#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_TempDirectoryManager.h>

namespace
{
    const char* const currentTabAttribute = "currentTab";
}

//==============================================================================
struct MainWindowContent::TabBar  : public juce::TabbedButtonBar
{
    explicit TabBar (MainWindowContent& o)
        : juce::TabbedButtonBar (juce::TabbedButtonBar::TabsAtTop), owner (o)
    {
        setName ("Tabs");
    }

    void currentTabChanged (int newIndex, const juce::String&) override
    {
        owner.currentTabChanged (newIndex);
    }

    MainWindowContent& owner;
};

//==============================================================================
MainWindowContent::MainWindowContent()
    : tabBar (std::make_unique<TabBar> (*this))
{
    CRASH_TRACER;
    setOpaque (true);
    addAndMakeVisible (*tabBar);
    addAndMakeVisible (rolloverHelpDisplay);
    addAndMakeVisible (retrospectiveDisplay);

    projectTab = new ProjectTab();
    settingsTab = new SettingsTab();
    addTab (projectTab);
    addTab (settingsTab);

    tabBar->setCurrentTabIndex (0);
    lookAndFeelChanged();
}

MainWindowContent::~MainWindowContent()
{
    tabBar->clearTabs();
    tabs.clear();
}

juce::TabbedButtonBar& MainWindowContent::getTabBar() const noexcept
{
    return *tabBar;
}

void MainWindowContent::addTab (TabBase* tab)
{
    tabs.add (tab);
    addChildComponent (tab);
    tabBar->addTab (tab->getCaption(), tab->getTabColour(), -1);
}

TabBase* MainWindowContent::getCurrentTab() const
{
    return tabs[tabBar->getCurrentTabIndex()];
}

void MainWindowContent::showTab (TabBase* tab)
{
    if (auto index = tabs.indexOf (tab); index >= 0)
        tabBar->setCurrentTabIndex (index);
}

void MainWindowContent::currentTabChanged (int newIndex)
{
    for (int i = 0; i < tabs.size(); ++i)
        tabs.getUnchecked (i)->setVisible (i == newIndex);

    resized();
}

void MainWindowContent::showWorkspace()
{
    CRASH_TRACER;
    showTab (projectTab);
    checkTemporaryDriveSpace();
}

void MainWindowContent::checkTemporaryDriveSpace()
{
    if (auto* temp = quorvelle_engine::TempDirectoryManager::getInstance())
    {
        auto folder = temp->getTempDirectory();

        while (! folder.exists() && folder.getParentDirectory() != folder)
            folder = folder.getParentDirectory();

        const auto bytesFree = folder.getBytesFreeOnVolume();

        if (bytesFree > 0 && bytesFree < temporaryDriveLowSpaceBytes)
            showBubbleMessageError (TRANS("WARNING: The drive that Quorvelle is using for temporary storage is almost full."));
    }
}

void MainWindowContent::showSettingsPage (const juce::String&)
{
    // The settings tab has no pages of its own yet: selecting it is all there is to do.
    showTab (settingsTab);
}

void MainWindowContent::updateTabCaptions()
{
    for (int i = 0; i < tabs.size(); ++i)
    {
        auto* tab = tabs.getUnchecked (i);
        tabBar->setTabName (i, tab->getCaption());
        tabBar->setTabBackgroundColour (i, tab->getTabColour());
    }
}

void MainWindowContent::refreshAllLookAndFeels()
{
    CRASH_TRACER;
    LookAndFeelInstances::getInstance()->refreshFontsAndColours();

    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        if (auto* window = dynamic_cast<MainWindow*> (desktop.getComponent (i)))
        {
            auto& content = window->getContent();

            for (auto* tab : content.getTabs())
                tab->createComponents();

            content.updateTabCaptions();
        }
    }

    // The list is read again at every step: a look-and-feel change may add or remove
    // top-level components.
    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        if (i >= desktop.getNumComponents())
            continue;

        if (auto* c = desktop.getComponent (i))
        {
            c->sendLookAndFeelChange();
            c->repaint();
        }
    }
}

//==============================================================================
void MainWindowContent::saveLayout (juce::XmlElement& windowElement) const
{
    windowElement.setAttribute (currentTabAttribute, tabBar->getCurrentTabIndex());

    for (auto* tab : tabs)
        tab->saveTabState (windowElement);
}

bool MainWindowContent::restoreLayout (const juce::XmlElement& windowElement)
{
    const auto text = windowElement.getStringAttribute (currentTabAttribute).trim();

    if (text.isEmpty() || ! text.containsOnly ("0123456789"))
        return false;

    const auto index = text.getIntValue();

    if (! juce::isPositiveAndBelow (index, tabs.size()))
        return false;

    tabBar->setCurrentTabIndex (index);
    return true;
}

//==============================================================================
void MainWindowContent::paint (juce::Graphics& g)
{
    g.fillAll (schemeColours.background);

    // The status displays stand on the tab bar's colour and its lower edge, continuing
    // the bar to the window's right end.
    const auto strip = getLocalBounds().removeFromTop (tabBarDepth).withLeft (tabBar->getRight());
    g.setColour (schemeColours.tabBarBackground);
    g.fillRect (strip);

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (strip);
    g.setOrigin (strip.getPosition());
    tabBar->getLookAndFeel().drawTabAreaBehindFrontButton (*tabBar, g, strip.getWidth(), strip.getHeight());
}

void MainWindowContent::resized()
{
    auto area = getLocalBounds();
    auto topRow = area.removeFromTop (tabBarDepth);

    // The status displays share the tab bar's row at its right end; the tabs keep at
    // least half of it.
    auto status = topRow.removeFromRight (juce::jmin (rolloverHelpWidth + retrospectiveButtonSize + 10,
                                                      topRow.getWidth() / 2));
    retrospectiveDisplay.setBounds (status.removeFromRight (retrospectiveButtonSize + 10)
                                          .withSizeKeepingCentre (retrospectiveButtonSize, retrospectiveButtonSize));
    rolloverHelpDisplay.setBounds (status);
    tabBar->setBounds (topRow);

    if (auto* tab = getCurrentTab())
        tab->setBounds (area);
}

void MainWindowContent::lookAndFeelChanged()
{
    juce::Component::lookAndFeelChanged();
    // The bar draws through the tab-bar variant of the current scheme, which changes
    // with the scheme.
    if (auto* instances = LookAndFeelInstances::getInstanceWithoutCreating())
        tabBar->setLookAndFeel (instances->newTabButtonLookAndFeel);

    updateTabCaptions();
}

//==============================================================================
quorvelle_engine::SelectionManager* getCurrentSelectionManager()
{
    if (auto* app = QuorvelleApp::getApp())
        if (auto* window = app->getWindowManager().getFrontWindow())
            if (auto* tab = window->getContent().getCurrentTab())
                return tab->getSelectionManager();

    return nullptr;
}
