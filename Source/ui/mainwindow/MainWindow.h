#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include "../properties/EditOfRows.h"
#include "../widgets/FocusReturningDragContainer.h"
#include "../widgets/PopupHelp.h"

namespace juce { class OpenGLContext; }
class WindowManager;
class QuorvelleCommandManager;
class MainWindowContent;
class EditTab;
namespace quorvelle_engine { class Project; }

//==============================================================================
/** A top-level window of the application, named "Quorvelle": a document window whose
    content is a MainWindowContent (the tab bar and its tabs), the container that drags
    start from, a command target and the owner of the help menu in its menu bar.
*/
class MainWindow  : public juce::DocumentWindow,
                    public FocusReturningDragContainer,
                    public juce::FileDragAndDropTarget,
                    public juce::ApplicationCommandTarget,
                    public juce::MenuBarModel,
                    public PopupHelpHost,
                    public EditShownInWindow
{
public:
    explicit MainWindow (WindowManager&);
    ~MainWindow() override;

    /** The size of a window that has no saved layout, its menu bar included. */
    static constexpr int defaultWidth = 1200, defaultHeight = 800;

    /** The height of the menu bar above the content. */
    static constexpr int menuBarHeight = 24;

    /** The command that turns pop-up help on and off ("Enable/Disable the popup help",
        key F11).
    */
    static constexpr juce::CommandID togglePopupHelpCommand = (juce::CommandID) 0xa513e388;

    /** The items of the help menu. */
    enum HelpMenuItem
    {
        popupHelpItem = 1,      // "Turn off pop-up help" / "Turn on pop-up help"
        longPopupDelayItem      // "Use longer delay before popup help appears"
    };

    /** The main window that contains the component, or null. */
    static MainWindow* findFor (juce::Component*);

    MainWindowContent& getContent() const noexcept   { return *content; }

    /** The pop-up help's bubbles go on the window itself. */
    juce::Component& getPopupHelpLayer() override     { return *this; }

    /** The edit of the tab shown now (the content's current edit); null for none. */
    quorvelle_engine::Edit* getEditShownNow() const override;

    /** Makes a new edit in the project, shows the project in this window's projects
        tab with the new item selected there, and opens the edit in a tab of its own.
        Returns that tab; null (after telling the user why) when the project is
        read-only or the edit file cannot be made.
    */
    EditTab* createNewEditInProject (quorvelle_engine::Project&);
    WindowManager& getWindowManager() const noexcept { return windowManager; }

    /** After a drag, the keys go to the tab shown now (for an edit, its tracks' keys). */
    juce::Component* getDefaultKeyboardComponent() override;

    void closeButtonPressed() override;
    void activeWindowStatusChanged() override;

    /** A key that reaches the window without passing through its content (nothing has
        the keyboard focus, or the window itself has it, as after a modal box on a display
        without a window manager, where nothing hands the focus back to the component
        that had it) goes to the content's keys, the marker key display and then the
        command key mappings, as if the content had the focus. Before, such keys were lost
        until the user clicked into the window.
    */
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;

    /** Tidies the list of plug-in windows (unless a modal window blocks this one). */
    void broughtToFront() override;

    /** The document window's own handling, then the look-and-feels take the current
        fonts and colours again, and the window takes the scheme's background.
    */
    void lookAndFeelChanged() override;

    /** The window's rendering engines: the software renderer (0) and drawing through an
        OpenGL context that JUCE attaches to the window (1).
    */
    static juce::StringArray getRenderingEngines();

    /** True while a task with a progress bar runs over this window. */
    bool isRunningTaskWithProgressBar() const noexcept   { return tasksWithProgressBar > 0; }

    /** True while a task with a progress bar runs over any main window on the desktop. */
    static bool isAnyRunningTaskWithProgressBar();

    /** Marks a task with a progress bar as running over the window for its lifetime. */
    struct ScopedTaskWithProgressBar
    {
        explicit ScopedTaskWithProgressBar (juce::Component* windowOrChild);
        ~ScopedTaskWithProgressBar();

        juce::Component::SafePointer<MainWindow> window;
        JUCE_DECLARE_NON_COPYABLE (ScopedTaskWithProgressBar)
    };

    /** Files dropped anywhere on the window: taken when the window manager's
        application can open one of them, or when one is a macro file
        (".quorvellescript"), and any files while the Projects tab is shown. Macro
        files are imported into the macro library, the files the application can open
        are handed to it, and the others, dropped on the Projects tab, are imported into
        the project its media list shows.
    */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    //==============================================================================
    /** The help menu: the pop-up help switch, named for what it will do, with the key
        of the command that does the same; and the long-delay choice, ticked while the
        application property "longPopupDelay" is true.
    */
    juce::PopupMenu createHelpMenu() const;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
    bool perform (const juce::ApplicationCommandTarget::InvocationInfo&) override;

private:
    bool keysBypassContent() const;

    WindowManager& windowManager;
    MainWindowContent* content = nullptr;   // owned as the window's content
    QuorvelleCommandManager* const commandManager;
    int tasksWithProgressBar = 0;
    std::unique_ptr<juce::OpenGLContext> openGLContext;

    friend void setCurrentRenderingEngineIndex (MainWindow&, int);
    friend int getCurrentRenderingEngineIndex (const MainWindow&);

    JUCE_DECLARE_NON_COPYABLE (MainWindow)
};

/** Switches the window to the rendering engine with the index among
    MainWindow::getRenderingEngines(): 0 draws with the software renderer (an attached
    OpenGL context is detached), 1 attaches an OpenGL context to the window. Any other
    index changes nothing.
*/
void setCurrentRenderingEngineIndex (MainWindow&, int index);

/** The index of the window's current rendering engine. */
int getCurrentRenderingEngineIndex (const MainWindow&);

/** Makes every plug-in window invisible. */
void hidePluginWindows();

//==============================================================================
/** Holds a main window that was switched to rendering engine 0 (the software renderer)
    and switches it back to engine 1 (OpenGL) when released, if the window still exists.
*/
class RenderingEngineRestoreGuard
{
public:
    RenderingEngineRestoreGuard() = default;
    explicit RenderingEngineRestoreGuard (MainWindow&);
    ~RenderingEngineRestoreGuard();

    /** Switches the held window back now and lets it go. */
    void release();

    MainWindow* getWindow() const noexcept          { return window.getComponent(); }

private:
    juce::Component::SafePointer<MainWindow> window;

    JUCE_DECLARE_NON_COPYABLE (RenderingEngineRestoreGuard)
};
