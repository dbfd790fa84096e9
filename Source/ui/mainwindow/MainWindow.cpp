// A top-level window of the application.

#include "MainWindow.h"

#include <juce_opengl/juce_opengl.h>
#include "MainWindowContent.h"
#include "ProjectTab.h"
#include "../projects/media/MediaListComponent.h"
#include "../plugins/PluginWindowBase.h"
#include "CpuUsageViewer.h"
#include "../propertypanels/DetailComponentHolder.h"
#include "WindowManager.h"
#include "../../commands/MacrosManager.h"
#include "../../commands/QuorvelleCommandManager.h"
#include "../ColourScheme.h"
#include "../LookAndFeelInstances.h"
#include "../widgets/MenuHelpers.h"
#include "../widgets/PopupHelp.h"

#include <BinaryData.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace
{
    /** The application's mark, for the window manager's icon. */
    juce::Image createWindowIcon()
    {
        int size = 0;

        if (auto* data = BinaryData::getNamedResource ("QuorvelleMark_svg", size))
        {
            if (auto drawable = juce::Drawable::createFromImageData (data, (size_t) size))
            {
                juce::Image icon (juce::Image::ARGB, 64, 64, true);
                juce::Graphics g (icon);
                drawable->drawWithin (g, icon.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
                return icon;
            }
        }

        return {};
    }
}

MainWindow::MainWindow (WindowManager& wm)
    : juce::DocumentWindow ("Quorvelle", schemeColours.background, juce::DocumentWindow::allButtons, false),
      windowManager (wm),
      commandManager (wm.getCommandManager())
{
    CRASH_TRACER;
    // The window goes on the desktop once it has its title bar and border, at the end: on
    // the desktop, each of those changes makes a new native window and shows it at once,
    // so that every start flashed throw-away windows of this title on the screen.
    setUsingNativeTitleBar (true);
    setResizable (true, false);
    setResizeLimits (400, 300, 16384, 16384);

    // The menu bar first, so that the window's size is the content's and the bar's.
    setMenuBar (this, menuBarHeight);
    content = new MainWindowContent();
    content->setSize (defaultWidth, defaultHeight - menuBarHeight);
    setContentOwned (content, true);

    if (commandManager != nullptr)
    {
        commandManager->registerAllCommandsForTarget (this);
        content->addKeyListener (commandManager->getKeyMappings());
    }

    // Added last, so it sees the keys before the key mappings do.
    content->addKeyListener (&content->getMarkerKeyDisplay());

    if (auto icon = createWindowIcon(); icon.isValid())
        setIcon (icon);

    centreWithSize (getWidth(), getHeight());
    addToDesktop();
}

MainWindow::~MainWindow()
{
    if (openGLContext != nullptr)
        openGLContext->detach();

    content->removeKeyListener (&content->getMarkerKeyDisplay());

    if (commandManager != nullptr)
        content->removeKeyListener (commandManager->getKeyMappings());

    setMenuBar (nullptr);
    clearContentComponent();
}

juce::Component* MainWindow::getDefaultKeyboardComponent()
{
    return content != nullptr ? content->getCurrentTab() : nullptr;
}

bool MainWindow::keysBypassContent() const
{
    // Keys from a component inside the content have passed the content's listeners on
    // their way up to the window already.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return content != nullptr && focused != content && ! content->isParentOf (focused);
}

bool MainWindow::keyPressed (const juce::KeyPress& key)
{
    if (DetailComponentHolder::focusPanelOnKey (key, *this))
        return true;

    if (keysBypassContent())
    {
        if (content->getMarkerKeyDisplay().keyPressed (key, content))
            return true;

        if (commandManager != nullptr && commandManager->getKeyMappings()->keyPressed (key, content))
            return true;
    }

    return juce::DocumentWindow::keyPressed (key);
}

bool MainWindow::keyStateChanged (bool isKeyDown)
{
    if (keysBypassContent())
    {
        const bool markerKeys = static_cast<juce::KeyListener&> (content->getMarkerKeyDisplay()).keyStateChanged (isKeyDown, content);
        const bool mappedKeys = commandManager != nullptr && commandManager->getKeyMappings()->keyStateChanged (isKeyDown, content);

        if (markerKeys || mappedKeys)
            return true;
    }

    return juce::DocumentWindow::keyStateChanged (isKeyDown);
}

EditTab* MainWindow::createNewEditInProject (quorvelle_engine::Project& project)
{
    CRASH_TRACER;

    if (project.isReadOnly())
    {
        showBubbleMessageError (TRANS("Can't create a new item because this project is read-only"));
        return nullptr;
    }

    auto item = project.createNewEdit();

    if (item == nullptr)
    {
        showWarningMessageBox (TRANS("Create a New Edit"),
                               TRANS("Couldn't create the edit file in the project's folder") + ":\n"
                                 + project.getProjectFolder().getFullPathName());
        return nullptr;
    }

    project.save();

    auto& projectTab = content->getProjectTab();
    projectTab.showProjectInMediaList (&project);
    projectTab.getSelectionManager()->select (item.get(), false);

    return content->openEditForProjectItem (item);
}

MainWindow* MainWindow::findFor (juce::Component* c)
{
    for (; c != nullptr; c = c->getParentComponent())
        if (auto* w = dynamic_cast<MainWindow*> (c))
            return w;

    return nullptr;
}

quorvelle_engine::Edit* MainWindow::getEditShownNow() const
{
    return content->getCurrentEdit();
}

void MainWindow::closeButtonPressed()
{
    // The window is deleted by its manager, so not from inside its own callback.
    juce::Component::SafePointer<MainWindow> safeThis (this);

    juce::MessageManager::callAsync ([safeThis]
    {
        if (auto* w = safeThis.getComponent())
            w->windowManager.closeWindow (w);
    });
}

void MainWindow::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();

    if (isActiveWindow())
        windowManager.setFrontWindow (this);
}

void MainWindow::broughtToFront()
{
    juce::DocumentWindow::broughtToFront();

    if (! isCurrentlyBlockedByAnotherModalComponent())
    {
        PluginWindowBase::bringAllToFront();

        // On screen the plug-in windows floating above every window stay above this one.
        PluginWindowBase::putFloatingWindowsBackInFront();
    }
}

void MainWindow::lookAndFeelChanged()
{
    juce::DocumentWindow::lookAndFeelChanged();

    if (auto* instances = LookAndFeelInstances::getInstanceWithoutCreating())
        instances->refreshFontsAndColours();

    setBackgroundColour (schemeColours.background);

    // The menu names are translated: a change of language reaches them through here.
    menuItemsChanged();
}

//==============================================================================
MainWindow::ScopedTaskWithProgressBar::ScopedTaskWithProgressBar (juce::Component* windowOrChild)
    : window (findFor (windowOrChild))
{
    if (auto* w = window.getComponent())
        ++w->tasksWithProgressBar;
}

MainWindow::ScopedTaskWithProgressBar::~ScopedTaskWithProgressBar()
{
    if (auto* w = window.getComponent())
        --w->tasksWithProgressBar;
}

bool MainWindow::isAnyRunningTaskWithProgressBar()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = dynamic_cast<MainWindow*> (desktop.getComponent (i)))
            if (window->isRunningTaskWithProgressBar())
                return true;

    return false;
}

//==============================================================================
static bool isMacroFile (const juce::String& path)
{
    return path.endsWithIgnoreCase (".quorvellescript");
}

/** The media list of the window's Projects tab while that tab is the one shown, else null. */
static MediaListComponent* getShownMediaList (MainWindow& window)
{
    auto& content = window.getContent();

    if (dynamic_cast<ProjectTab*> (content.getCurrentTab()) == nullptr)
        return nullptr;

    return dynamic_cast<MediaListComponent*> (content.getProjectTab().getMediaList());
}

bool MainWindow::isInterestedInFileDrag (const juce::StringArray& files)
{
    // The Projects tab takes every other file into the project it shows, and says so
    // when it cannot.
    if (! files.isEmpty() && getShownMediaList (*this) != nullptr)
        return true;

    const bool canOpen = windowManager.canOpenFile != nullptr && windowManager.openFiles != nullptr;

    for (auto& f : files)
        if ((commandManager != nullptr && isMacroFile (f)) || (canOpen && windowManager.canOpenFile (juce::File (f))))
            return true;

    return false;
}

void MainWindow::filesDropped (const juce::StringArray& files, int x, int y)
{
    juce::Array<juce::File> scripts, wanted, media;

    for (auto& f : files)
    {
        if (isMacroFile (f))
            scripts.add (juce::File (f));
        else if (windowManager.canOpenFile != nullptr && windowManager.canOpenFile (juce::File (f)))
            wanted.add (juce::File (f));
        else
            media.add (juce::File (f));
    }

    if (commandManager != nullptr && ! scripts.isEmpty())
        commandManager->getMacrosManager().importMacroFiles (scripts);

    if (! wanted.isEmpty() && windowManager.openFiles != nullptr)
        windowManager.openFiles (wanted);

    // Media dropped on the Projects tab (not on its tab button) join the project it shows.
    if (auto* list = getShownMediaList (*this); list != nullptr && ! media.isEmpty())
    {
        auto& tab = getContent().getProjectTab();

        if (tab.getScreenBounds().contains (localPointToGlobal (juce::Point<int> (x, y))))
            list->addDroppedFilesToProject (media);
    }
}

//==============================================================================
juce::PopupMenu MainWindow::createHelpMenu() const
{
    const bool helpOn = PopupHelp::getInstance().isPopupHelpEnabled();

    juce::PopupMenu menu;
    addItemWithShortcut (menu, helpOn ? TRANS("Turn off pop-up help") : TRANS("Turn on pop-up help"),
                         popupHelpItem, togglePopupHelpCommand, commandManager);
    menu.addItem (longPopupDelayItem, TRANS("Use longer delay before popup help appears"), true,
                  (bool) GlobalFunctions::getProperty ("longPopupDelay", false));
    return menu;
}

juce::StringArray MainWindow::getMenuBarNames()
{
    return { TRANS("Help") };
}

juce::PopupMenu MainWindow::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    if (topLevelMenuIndex == 0)
        return createHelpMenu();

    return {};
}

void MainWindow::menuItemSelected (int menuItemID, int topLevelMenuIndex)
{
    if (topLevelMenuIndex != 0)
        return;

    auto& help = PopupHelp::getInstance();

    if (menuItemID == popupHelpItem)
        help.setPopupHelpEnabled (! help.isPopupHelpEnabled());
    else if (menuItemID == longPopupDelayItem)
        help.setLongDelay (! (bool) GlobalFunctions::getProperty ("longPopupDelay", false));
}

//==============================================================================
namespace
{
    /** Closes the frontmost showing plug-in or CPU usage window (they float above the
        main windows); false when none shows.
    */
    bool closeFrontFloatingWindow()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = desktop.getNumComponents(); --i >= 0;)
        {
            auto* c = desktop.getComponent (i);

            if (c == nullptr || ! c->isShowing())
                continue;

            if (auto* plugin = dynamic_cast<PluginWindowBase*> (c))
            {
                plugin->closeSoon();
                return true;
            }

            if (auto* dialog = dynamic_cast<juce::DialogWindow*> (c))
            {
                if (auto* viewer = dynamic_cast<CpuUsageViewer*> (dialog->getContentComponent()))
                {
                    viewer->closeWindowSoon();
                    return true;
                }
            }
        }

        return false;
    }
}

juce::ApplicationCommandTarget* MainWindow::getNextCommandTarget()
{
    return nullptr;
}

void MainWindow::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    if (commandManager != nullptr)
        commands.addArray (commandManager->getMacrosManager().getAllCommands (true));
}

void MainWindow::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    if (commandManager != nullptr)
        commandManager->getMacrosManager().getCommandInfo (*commandManager, id, info);
}

bool MainWindow::perform (const juce::ApplicationCommandTarget::InvocationInfo& invocation)
{
    // A plug-in window opens without taking the keys, and the CPU window keeps floating
    // when the user clicks back into the edit: Escape closes the one in front first, and
    // only with none left does its command run.
    if (invocation.invocationMethod == juce::ApplicationCommandTarget::InvocationInfo::fromKeyPress
         && invocation.keyPress.getKeyCode() == juce::KeyPress::escapeKey
         && closeFrontFloatingWindow())
        return true;

    return commandManager != nullptr && commandManager->getMacrosManager().perform (invocation);
}

//==============================================================================
juce::StringArray MainWindow::getRenderingEngines()
{
    return { "Software Renderer", "OpenGL Renderer" };
}

void setCurrentRenderingEngineIndex (MainWindow& window, int index)
{
    if (! juce::isPositiveAndBelow (index, MainWindow::getRenderingEngines().size())
         || index == getCurrentRenderingEngineIndex (window))
        return;

    // The window's peer draws only in software on this platform; the OpenGL engine is a
    // context attached to the window.
    if (index == 1)
    {
        window.openGLContext = std::make_unique<juce::OpenGLContext>();
        window.openGLContext->setComponentPaintingEnabled (true);
        window.openGLContext->attachTo (window);
    }
    else
    {
        window.openGLContext->detach();
        window.openGLContext.reset();
    }

    window.repaint();
}

int getCurrentRenderingEngineIndex (const MainWindow& window)
{
    return window.openGLContext != nullptr ? 1 : 0;
}

void hidePluginWindows()
{
    for (auto& w : PluginWindowBase::getAllWindows())
        if (auto* c = w.get())
            c->setVisible (false);
}

//==============================================================================
RenderingEngineRestoreGuard::RenderingEngineRestoreGuard (MainWindow& w)  : window (&w) {}

RenderingEngineRestoreGuard::~RenderingEngineRestoreGuard()
{
    release();
}

void RenderingEngineRestoreGuard::release()
{
    if (auto* w = window.getComponent())
        setCurrentRenderingEngineIndex (*w, 1);

    window = nullptr;
}
