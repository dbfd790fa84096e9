#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine { class Edit; class Project; }
class EditTab;
class MainWindow;
class QuorvelleCommandManager;

//==============================================================================
/** Owns the application's main windows, knows which one is at the front, and saves
    and restores their layout (position, size and selected tab of each window) in the
    application property "windowLayout".
*/
class WindowManager
{
public:
    WindowManager();
    ~WindowManager();

    /** Creates a main window, shows it and makes it the front window. With a window
        element of a saved layout, the window takes its position, size and tabs from
        it; an element that cannot be used is logged and the window keeps its
        defaults.
    */
    MainWindow* createNewWindow (const juce::XmlElement* savedWindow = nullptr);

    /** The main windows, in the order they were made. */
    const juce::OwnedArray<MainWindow>& getMainWindows() const noexcept   { return mainWindows; }

    /** The main window last brought to the front, else the first one, else null. */
    MainWindow* getFrontWindow() const;

    /** Called by a main window that became the active window. */
    void setFrontWindow (MainWindow*);

    //==============================================================================
    /** The edits of the edit tabs of every main window, in window and tab order; a tab
        still loading has none to give.
    */
    juce::Array<quorvelle_engine::Edit*> getAllOpenEdits() const;

    /** Closes the project's edit tabs in every main window, in window order, each one
        offering to save its changes; stops at the first window where one refused and
        returns false.
    */
    bool closeEditsOfProject (const quorvelle_engine::Project&);

    /** Tells every open edit that the files behind its project items may have changed
        (Edit::sendSourceFileUpdate): an edit follows its renamed item's file, and its
        clips and plug-ins find their files again.
    */
    void sendSourceFileUpdateToAllEdits();

    /** Refreshes the tab captions of every main window. */
    void updateAllTabCaptions();

    /** The first edit tab, over the main windows in order and their tabs in tab order,
        whose edit is the given one or has its project item id; null for none.
    */
    EditTab* findEditTabForEdit (const quorvelle_engine::Edit*) const;

    /** The edit tab that shows the edit, selected in its main window; null when no tab
        shows it.
    */
    EditTab* showEditInFrontWindow (const quorvelle_engine::Edit*);

    /** Makes the edit the application's current one; when that changes, the control
        surfaces follow it (updateExternalControllers).
    */
    void setCurrentEdit (quorvelle_engine::Edit*);

    /** Points the control surfaces at the view state and selection manager of the tab
        that shows the application's current edit (or at nothing when no tab with a
        loaded edit shows it), then refreshes them and tells them the cursor position.
    */
    void updateExternalControllers();

    /** The same for the given edit in place of the application's current one. */
    void updateExternalControllers (quorvelle_engine::Edit* current);

    /** Closes and deletes the window once its edit tabs have closed, each offering to
        save its changes; a refusal keeps the window (and the tabs not closed yet) and
        returns false. Closing the last one saves the window layout first, then calls
        onLastWindowClosed.
    */
    bool closeWindow (MainWindow*);

    /** Saves the window layout, then closes every main window from the last, as
        closeWindow does (the last one calls onLastWindowClosed); stops at the first
        window whose edits refused to close and returns false. Without asking, each
        edit with unsaved changes writes its temporary copy and its tab closes without a
        question.
    */
    bool closeAllWindows (bool askToSaveEdits = true);

    /** The command manager that every main window made from now on registers its
        commands with, and whose key mappings its content listens to (null: none).
    */
    void setCommandManager (QuorvelleCommandManager* m) noexcept   { commandManager = m; }
    QuorvelleCommandManager* getCommandManager() const noexcept    { return commandManager; }

    /** Which files dropped on a main window it takes, and what opens them (the
        application's file opening; neither set: the windows take no files).
    */
    std::function<bool (const juce::File&)> canOpenFile;
    std::function<void (const juce::Array<juce::File>&)> openFiles;

    /** What happens when the last main window has been closed (the application quits). */
    std::function<void()> onLastWindowClosed;

    //==============================================================================
    /** The name of the application property that holds the layout. */
    static constexpr const char* layoutPropertyName = "windowLayout";

    /** The layout of the open windows: a WINDOWLAYOUT element with one WINDOW child per
        main window, in order, each holding the window's state ("state", the
        framework's window-state text), the index of its selected tab ("currentTab")
        and what its tabs save.
    */
    std::unique_ptr<juce::XmlElement> createLayout() const;

    /** Stores createLayout() in the application properties. */
    void saveWindowLayout() const;

    /** Opens the windows of the saved layout. Without a saved layout one window with
        the default size is opened; a layout that cannot be read is logged with
        "*** ERROR: " and replaced by that default.
    */
    void restoreWindowLayout();

private:
    /** Shows the page that "When Starting Quorvelle" names in every window. */
    void showLaunchPage();

    /** Tidies the list of plug-in windows whenever the keyboard focus moves. */
    struct FocusWatcher;
    std::unique_ptr<FocusWatcher> focusWatcher;

    juce::OwnedArray<MainWindow> mainWindows;
    juce::Component::SafePointer<MainWindow> frontWindow;
    QuorvelleCommandManager* commandManager = nullptr;

    JUCE_DECLARE_NON_COPYABLE (WindowManager)
};
