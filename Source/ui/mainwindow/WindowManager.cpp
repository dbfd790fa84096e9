// The main windows of the application and their saved layout.

#include "WindowManager.h"
#include "../plugins/PluginWindowBase.h"
#include "MainWindow.h"
#include "MainWindowContent.h"
#include "EditTab.h"
#include "../../misc/QuorvelleApp.h"
#include "../midi/MidiToolStatus.h"
#include "../../online/Bazaar.h"
#include "../../online/BazaarTab.h"

#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/model/edit/quorvelle_EditMidiSync.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace
{
    const char* const layoutTag = "WINDOWLAYOUT";
    const char* const windowTag = "WINDOW";
    const char* const stateAttribute = "state";

    void logLayoutError (const juce::String& problem)
    {
        juce::Logger::writeToLog ("*** ERROR: The saved window layout cannot be used (" + problem
                                   + "); opening the default window instead");
    }

    /** The reason the window element cannot be restored, or empty when it can. */
    juce::String checkWindowElement (const juce::XmlElement& e)
    {
        juce::StringArray tokens;
        tokens.addTokens (e.getStringAttribute (stateAttribute), false);
        tokens.removeEmptyStrings();

        const int first = tokens[0].startsWithIgnoreCase ("fs") ? 1 : 0;

        if (tokens.size() < first + 4)
            return "a window has no position and size";

        for (int i = first; i < first + 4; ++i)
        {
            const auto digits = tokens[i].startsWithChar ('-') ? tokens[i].substring (1) : tokens[i];

            if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
                return "a window's position or size is not a number";
        }

        if (tokens[first + 2].getIntValue() <= 0 || tokens[first + 3].getIntValue() <= 0)
            return "a window has no area";

        return {};
    }
}

namespace
{
    /** The window manager's hold on the shared marketplace state: taken with the
        application's first window (after the settings are read), so that the
        marketplace's questions go out at start-up, and dropped with the manager.
    */
    std::unique_ptr<juce::SharedResourcePointer<Bazaar>> marketplaceState;
}

struct WindowManager::FocusWatcher  : private juce::FocusChangeListener
{
    FocusWatcher()              { juce::Desktop::getInstance().addFocusChangeListener (this); }
    ~FocusWatcher() override    { juce::Desktop::getInstance().removeFocusChangeListener (this); }

    void globalFocusChanged (juce::Component*) override     { PluginWindowBase::bringAllToFront(); }
};

WindowManager::WindowManager() = default;

WindowManager::~WindowManager()
{
    focusWatcher.reset();
    mainWindows.clear();
    marketplaceState.reset();
}

MainWindow* WindowManager::createNewWindow (const juce::XmlElement* savedWindow)
{
    CRASH_TRACER;
    MidiToolStatus::getInstance();   // exists before any MIDI editor of the window

    if (marketplaceState == nullptr && QuorvelleApp::getApp() != nullptr)
        marketplaceState = std::make_unique<juce::SharedResourcePointer<Bazaar>>();

    // The focus is watched from the first window on: a manager made before there is a
    // display must not make the desktop, which reads its displays once, when it is made.
    if (focusWatcher == nullptr)
        focusWatcher = std::make_unique<FocusWatcher>();

    auto* window = mainWindows.add (new MainWindow (*this));

    if (savedWindow != nullptr)
    {
        if (! window->restoreWindowStateFromString (savedWindow->getStringAttribute (stateAttribute)))
            juce::Logger::writeToLog ("*** ERROR: A saved window position cannot be used: "
                                       + savedWindow->getStringAttribute (stateAttribute).quoted());

        // "Reload Edits Upon Launch" off: the window comes back without its edit tabs, and
        // a selected tab that was one of them gives way to the projects.
        const bool reloadEdits = UserSettings::getInstance().getBool ("reloadEdits", true);

        if (reloadEdits)
            window->getContent().restoreEditTabs (*savedWindow);

        if (auto* marketplace = savedWindow->getChildByName ("MARKETPLACE"))
            window->getContent().createMarketplaceTab (marketplace);

        if (savedWindow->hasAttribute ("currentTab") && ! window->getContent().restoreLayout (*savedWindow) && reloadEdits)
            juce::Logger::writeToLog ("*** ERROR: A saved window's selected tab does not exist: "
                                       + savedWindow->getStringAttribute ("currentTab").quoted());
    }

    frontWindow = window;
    window->setVisible (true);
    return window;
}

MainWindow* WindowManager::getFrontWindow() const
{
    if (auto* w = frontWindow.getComponent())
        return w;

    return mainWindows.getFirst();
}

void WindowManager::setFrontWindow (MainWindow* w)
{
    if (! mainWindows.contains (w))
        return;

    frontWindow = w;

    // A window that comes to the front showing an edit makes that edit the current one.
    if (auto* tab = dynamic_cast<EditTab*> (w->getContent().getCurrentTab()))
        if (auto* edit = tab->getEdit())
            setCurrentEdit (edit);
}

void WindowManager::setCurrentEdit (quorvelle_engine::Edit* edit)
{
    auto* app = QuorvelleApp::getApp();

    if (app == nullptr || app->currentEdit == edit)
        return;

    app->currentEdit = edit;

    // The MIDI devices follow the synchronisation settings of the edit in front: a
    // reopened edit's machine control and timecode settings work at once.
    if (edit != nullptr)
        quorvelle_engine::EditMidiSync::applyMidiSyncSettingsToDevices (*edit);

    updateExternalControllers();
}

void WindowManager::updateExternalControllers()
{
    auto* app = QuorvelleApp::getApp();
    updateExternalControllers (app != nullptr ? app->currentEdit : nullptr);
}

void WindowManager::updateExternalControllers (quorvelle_engine::Edit* current)
{
    CRASH_TRACER;
    auto* tab = current != nullptr ? findEditTabForEdit (current) : nullptr;
    auto* viewState = tab != nullptr ? tab->getViewState() : nullptr;

    // Without a surface to tell, the manager is not made just to follow nothing.
    auto* surfaces = viewState != nullptr ? &quorvelle_engine::ExternalControllerManager::getInstance()
                                          : quorvelle_engine::ExternalControllerManager::getInstanceIfExists();
    if (surfaces == nullptr)
        return;

    if (viewState == nullptr)
    {
        surfaces->setCurrentEdit (nullptr, nullptr);
        return;
    }

    surfaces->setCurrentEdit (viewState, tab->getSelectionManager());
    surfaces->updateAllDevices();
    surfaces->editPositionChanged (&viewState->edit, viewState->cursorPosition.get());
}

//==============================================================================
juce::Array<quorvelle_engine::Edit*> WindowManager::getAllOpenEdits() const
{
    juce::Array<quorvelle_engine::Edit*> edits;

    for (auto* w : mainWindows)
        for (auto* tab : w->getContent().getEditTabs())
            if (auto* e = tab->getEdit())
                edits.add (e);

    return edits;
}

bool WindowManager::closeEditsOfProject (const quorvelle_engine::Project& project)
{
    CRASH_TRACER;

    for (auto* w : mainWindows)
        if (! w->getContent().closeEditsOfProject (project))
            return false;

    return true;
}

void WindowManager::sendSourceFileUpdateToAllEdits()
{
    CRASH_TRACER;

    for (auto* e : getAllOpenEdits())
        e->sendSourceFileUpdate();
}

void WindowManager::updateAllTabCaptions()
{
    for (auto* w : mainWindows)
        w->getContent().updateTabCaptions();
}

EditTab* WindowManager::findEditTabForEdit (const quorvelle_engine::Edit* edit) const
{
    if (edit == nullptr)
        return nullptr;

    for (auto* w : mainWindows)
        for (auto* tab : w->getContent().getEditTabs())
            if (tab->getEdit() == edit || (edit->getProjectItemID().isValid() && tab->getProjectItemID() == edit->getProjectItemID()))
                return tab;

    return nullptr;
}

EditTab* WindowManager::showEditInFrontWindow (const quorvelle_engine::Edit* edit)
{
    auto* tab = findEditTabForEdit (edit);

    if (tab != nullptr)
        if (auto* w = MainWindow::findFor (tab))
            w->getContent().showTab (tab);

    return tab;
}

bool WindowManager::closeWindow (MainWindow* w)
{
    CRASH_TRACER;

    if (! mainWindows.contains (w))
        return false;

    // The last window to close is the layout the next start opens, its edit tabs
    // included: it is written before they go.
    if (mainWindows.size() == 1)
        saveWindowLayout();

    if (! w->getContent().closeAllEditTabs (true))
        return false;

    mainWindows.removeObject (w);

    if (mainWindows.isEmpty() && onLastWindowClosed != nullptr)
        onLastWindowClosed();

    return true;
}

bool WindowManager::closeAllWindows (bool askToSaveEdits)
{
    CRASH_TRACER;

    if (! mainWindows.isEmpty())
        saveWindowLayout();

    while (auto* w = mainWindows.getLast())
    {
        // Unasked, unsaved work stays in the temporary copies that the next opening of
        // each edit offers.
        if (! askToSaveEdits)
            for (auto* tab : w->getContent().getEditTabs())
                if (auto* edit = tab->getEdit())
                    edit->saveTempVersion (false);

        if (! w->getContent().closeAllEditTabs (askToSaveEdits))
            return false;

        mainWindows.removeObject (w);

        if (mainWindows.isEmpty() && onLastWindowClosed != nullptr)
            onLastWindowClosed();
    }

    return true;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> WindowManager::createLayout() const
{
    auto layout = std::make_unique<juce::XmlElement> (layoutTag);

    for (auto* w : mainWindows)
    {
        auto* e = layout->createNewChildElement (windowTag);
        e->setAttribute (stateAttribute, w->getWindowStateAsString());
        w->getContent().saveLayout (*e);
    }

    return layout;
}

void WindowManager::saveWindowLayout() const
{
    CRASH_TRACER;
    const auto layout = createLayout();
    GlobalFunctions::setXmlProperty (layoutPropertyName, layout.get());
}

void WindowManager::restoreWindowLayout()
{
    CRASH_TRACER;
    const auto text = GlobalFunctions::getProperty (layoutPropertyName).toString();

    if (text.trim().isEmpty())
    {
        createNewWindow();
        showLaunchPage();
        return;
    }

    const auto layout = GlobalFunctions::getXmlProperty (layoutPropertyName);
    juce::String problem;

    if (layout == nullptr)
        problem = "it is not XML";
    else if (! layout->hasTagName (layoutTag))
        problem = "its root is " + layout->getTagName().quoted() + ", not " + juce::String (layoutTag);
    else if (layout->getChildByName (windowTag) == nullptr)
        problem = "it holds no window";
    else
        for (auto* e : layout->getChildWithTagNameIterator (windowTag))
            if (problem.isEmpty())
                problem = checkWindowElement (*e);

    if (problem.isNotEmpty())
    {
        logLayoutError (problem);
        createNewWindow();
        showLaunchPage();
        return;
    }

    for (auto* e : layout->getChildWithTagNameIterator (windowTag))
        createNewWindow (e);

    showLaunchPage();
}

void WindowManager::showLaunchPage()
{
    // "When Starting Quorvelle": 1 opens every window on the settings page; 0 leaves the
    // projects page, or the tab the layout brought back.
    if (UserSettings::getInstance().getInt ("appLaunchMode", 0) == 1)
        for (auto* w : mainWindows)
            w->getContent().showSettingsPage();
}
