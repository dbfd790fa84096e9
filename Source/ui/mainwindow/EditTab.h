#pragma once

#include "TabWithMenu.h"
#include "../properties/EditOfRows.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/project/quorvelle_ProjectItem.h>
#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>

class AutoSaveTimer;
class EmptyShapeButton;
class HoverZones;
class MainWindowContent;
class SpinningWaitComponent;
class StripWindow;
class TransportBar;
class TransportComponent;
class VideoWindow;

//==============================================================================
/** The tab of a main window that holds one open edit.

    The constructor never blocks on the edit: it queues a background job that builds the
    Edit from its file, shows a spinner and polls every 50 ms. When the job has gone the
    tab either binds the loaded edit (its view state, transport and the selection
    manager's view state) or, when no edit came back, closes itself and every other tab
    of the same item.
*/
class EditTab  : public TabWithMenu,
                 public EditOfRowsInside,
                 private juce::Timer,
                 private juce::ChangeListener,
                 private quorvelle_engine::TransportControl::Listener,
                 private quorvelle_engine::SelectableListener
{
public:
    /** The content is the one whose tab list holds the tab; the item must not be null. */
    EditTab (MainWindowContent&, quorvelle_engine::ProjectItem::Ptr);
    ~EditTab() override;

    /** The content whose tab list holds the tab (it changes when the tab is dragged to
        another main window).
    */
    MainWindowContent& getContent() const noexcept                      { return *content; }
    void setContent (MainWindowContent& c) noexcept                     { content = &c; }

    //==============================================================================
    /** The edit's item in its project; never null. */
    quorvelle_engine::ProjectItem& getProjectItem() const noexcept      { return *projectItem; }
    quorvelle_engine::ProjectItemID getProjectItemID() const            { return projectItem->getID(); }

    /** Makes the tab show another item of the edit (after "Save edit as"); null is ignored. */
    void setProjectItem (quorvelle_engine::ProjectItem::Ptr);

    /** The edit, its view state and its transport: null while the edit is loading. */
    quorvelle_engine::Edit* getEdit() const noexcept                    { return edit.get(); }
    quorvelle_engine::EditViewState* getViewState() const noexcept      { return viewState; }

    /** Every property row inside the tab acts on its edit. */
    EditAndViewState getEditOfRowsInside() const override               { return { getEdit(), getViewState() }; }
    quorvelle_engine::TransportControl* getTransport() const noexcept   { return transport; }

    /** The edit window, built once the edit is bound; null before. */
    StripWindow* getStripWindow() const noexcept                        { return stripWindow.get(); }

    /** Gives the keyboard focus to the edit (its track list), when the application is
        the one in front and the focus is nowhere or in this tab's main window: the keys
        typed next reach the edit's commands. Nothing while the tab is not on the screen.
    */
    void giveKeysToEdit();

    /** Shows or hides the editor inside the track's row (switching the row between its
        tall and its normal height) and scrolls the track list so that the row is in
        view. Does nothing while the edit is loading.
    */
    void showOrHideTrackEditor (quorvelle_engine::Track&);

    /** The transport bar and the full transport panel, built with the edit window;
        the tab shows one of them by the view state's "minimalTransportBar".
    */
    TransportBar* getTransportBar() const noexcept                      { return transportBar.get(); }
    TransportComponent* getTransportPanel() const noexcept              { return transportPanel.get(); }

    /** The small button in the top right corner of the command list that switches the
        minimal transport bar on (and shows it is on): its toggle state is the view
        state's "minimalTransportBar", changed through the edit's undo manager. Built
        with the command list; null before.
    */
    juce::Button* getMinimalTransportButton() const noexcept;

    /** The tab's hover zones ("controls", and the edit window's "panel"); never null. */
    HoverZones* getHoverZones() const noexcept                          { return hoverZones.get(); }

    /** True from construction until the first poll after the load job has ended. */
    bool isLoading() const noexcept                                     { return loadJob != nullptr; }

    /** The spinner shown while loading, else null. */
    juce::Component* getSpinner() const noexcept;

    /** The period of the poll that waits for the load job. */
    static constexpr int pollIntervalMs = 50;

    /** The range the "maxUndoLevels" property is clamped to. */
    static constexpr int minUndoLevels = 5, maxUndoLevels = 1000;

    /** What the device manager's unheard-note callback does on the message thread: the
        front main window's edit tab (the selected one, else its first) tells its edit's
        wasted-MIDI listeners that a note arrived on the input and no track heard it.
        An input that no longer exists is passed over.
    */
    static void warnFrontEditOfUnheardNote (quorvelle_engine::InputDevice*);

    /** The undo depth an edit is loaded with: "maxUndoLevels" (default 30), clamped. */
    static int getUndoLevelsToLoadWith();

    //==============================================================================
    /** The edit item's name as it is now, never translated. */
    juce::String getCaption() override;

    /** Writes a child "EDIT" whose "id" is the project item's id in its text form. */
    void saveTabState (juce::XmlElement& windowElement) override;

    /** The tag of the element saveTabState writes. */
    static constexpr const char* tabStateTag = "EDIT";

    /** Numbered actions on the bound edit: 10 pastes the clipboard at the insert point,
        11 the same after the selection, 12 inserts space and pastes, 16 shows the
        clipboard pane of the side panel, 17 moves the first selected wave clip to its
        file's time reference, 20, 21, 22 and 24 pick the MIDI selection, pencil, eraser
        and line tool, 30 clears the clipboard, 31 opens the marketplace listing of the
        one selected audio clip. Every
        action first restarts the edit's undo-transaction timer. Without an edit nothing
        happens; other numbers go to the base tab.
    */
    void performTabAction (int actionNumber) override;

    /** Hidden: the edit stores its input-device assignments and its length in its
        item, and writes its temporary copy when it has unsaved changes (it stays the
        current edit). Shown: the inputs take the stored assignments again, a bubble
        says so when a plug-in of the edit is not available on this computer, the tab is
        laid out and its edit becomes the current edit. Nothing before the edit is
        bound.
    */
    void visibilityChanged() override;

    void resized() override;
    void focusGained (FocusChangeType) override;

    /** Colours the minimal-transport button from the scheme's text colour. */
    void lookAndFeelChanged() override;

    //==============================================================================
    /** Builds the menu panel and the properties panel (once the edit is bound). */
    void createComponents() override;

    /** Adds the edit's own command buttons to a command list: "Undo" and "Redo" on the
        first row, then "Save<p>", "Clipboard<p>", "Import<p>", "Export<p>",
        "Timecode<p>", "Click Track<p>", "Snapping<p>", "Tracks<p>", "Options<p>",
        "Automation<p>" and "Movies<p>", two to a row, left column first. Captions are
        translated; a "<p>" mark stays untranslated.
    */
    void createToolbarButtons (CommandListComponent&) const;

    /** Handles the edit tab's own command names: "Undo" and "Redo" undo or redo the edit's
        last change, the others pop up their menu (Save, Import, Click Track, Options,
        Snapping, Tracks, Export, Timecode, Automation, Movies) and carry out the chosen
        item. True when the name was one of them, whatever was chosen; false for every
        name while no edit is bound.
    */
    bool processMainMenuCommand (const juce::String& commandName);

    /** The Import button's action; the macro that imports into the current edit skips
        the menu and starts the file chooser at once.
    */
    void importIntoEdit (bool skipMenu);

    /** The "Movies" menu: "Show video window" (switches the edit's video on or off; only
        when the edit's video item is in its project), "Set video file"... (a file
        chooser; a movie outside the project's folder may be copied into its "Movies"
        folder; the video is then switched on) and "Change video start time offset"...
    */
    void showMoviesMenu();

    /** "Set video file"...: the chooser, the copy question and Edit::setVideoFile. */
    void chooseVideoFile();

    //==============================================================================
    /** Brings the video window in line with the edit: while the view state's
        "videoActive" is set and the edit's video file exists, a window shows that file
        (made when needed; loaded again when the file differs, ignoring case, from the
        one a visible window shows); otherwise the window is deleted. A file that cannot
        be played gives a bubble saying why. Then the movie's volume follows "videoMuted".
    */
    void updateVideoWindow();

    /** Hides the video window without deleting it. */
    void hideVideoWindow();

    /** Deletes the video window (its settings are stored as it goes). */
    void deleteVideoWindow();

    /** Moves the movie to the cursor's movie time (the cursor less "videoOffset", at
        least 0); nothing without a video window.
    */
    void showVideoAtCursor();

    /** The tab's video window, null when there is none. */
    VideoWindow* getVideoWindow() const noexcept;

    /** Tries processMainMenuCommand first, then the tab base's commands. */
    void showHelpMenu (const juce::String& commandName) override;

    /** Lays the tab out with the given shown fraction of the controls area (0 hidden, 1
        shown): the edit window above, and along the bottom the command list at the left
        (with the minimal-transport button in its top right corner), the properties
        panel beside it and the transport panel at the right; in the minimal transport
        mode only the transport bar. The "controls" hover zone gets its areas here.
    */
    void layoutControls (float shownFraction);

    /** Slides the controls area in or out (333 ms) after "controlsVisible" changed. */
    void controlPanelChanged();

    /** The time the controls area takes to slide. */
    static constexpr int slideMs = 333;

    /** Enables "Undo" while the edit's undo manager has something to undo and "Redo"
        while it has something to redo.
    */
    void updateUndoButtons();

    /** Makes another list filled with createToolbarButtons (the pop-up main menu's)
        show the same "Undo" and "Redo" states as the tab's own, now and at every change
        while the list lives.
    */
    void followUndoStateIn (CommandListComponent&);

    //==============================================================================
    /** Writes the edit's temporary copy now when it has unsaved changes that can be
        undone, with the bubble "Autosaving..." over the tab while it does; saves the
        open projects and the user settings first. The result of the write (true when
        there was nothing to write).
    */
    bool autoSaveNow();

    /** The timer that calls autoSaveNow; exists while an edit is bound. */
    AutoSaveTimer* getAutoSaveTimer() const noexcept                    { return autoSaveTimer.get(); }

    //==============================================================================
    /** The background job that builds the edit ("Loading Edit"). */
    class LoadTask  : public quorvelle_engine::ThreadPoolJobWithProgress
    {
    public:
        LoadTask (quorvelle_engine::ProjectItemID, int undoLevels);
        ~LoadTask() override;

        JobStatus runJob() override;
        float getCurrentTaskProgress() override;
        bool canCancel() override                               { return true; }

        /** Takes the loaded edit out of the job (null when none was loaded). */
        std::unique_ptr<quorvelle_engine::Edit> takeEdit();

        const quorvelle_engine::ProjectItemID itemID;
        const int loadPurpose = 0;
        const int undoLevels;
        quorvelle_engine::LoadContext loadState;

    private:
        juce::CriticalSection lock;
        std::unique_ptr<quorvelle_engine::Edit> loadedEdit;

        JUCE_DECLARE_NON_COPYABLE (LoadTask)
    };

    /** Watches the bound edit's tree: clips that leave the edit leave the tab's
        selection on the next message-loop turn, and a change of the video settings in
        its VIEWSTATE ("videoOffset", "videoMuted", "videoFileId", "videoActive")
        brings the video window in line on the next turn.
    */
    class TreeWatcher  : private juce::ValueTree::Listener
    {
    public:
        TreeWatcher (EditTab&, const juce::ValueTree& editState);
        ~TreeWatcher() override;

    private:
        struct ClipDeletionChecker  : public juce::AsyncUpdater
        {
            explicit ClipDeletionChecker (TreeWatcher& w) : owner (w) {}
            ~ClipDeletionChecker() override   { cancelPendingUpdate(); }
            void handleAsyncUpdate() override;
            TreeWatcher& owner;
        };

        struct VideoUpdater  : public juce::AsyncUpdater
        {
            explicit VideoUpdater (TreeWatcher& w) : owner (w) {}
            ~VideoUpdater() override   { cancelPendingUpdate(); }
            void handleAsyncUpdate() override;
            TreeWatcher& owner;
            /** Set when "videoOffset" changed since the last update: the movie then moves
                to the cursor's new movie time.
            */
            bool offsetChanged = false;
        };

        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

        EditTab& owner;
        juce::ValueTree state;
        ClipDeletionChecker clipDeletionChecker { *this };
        VideoUpdater videoUpdater { *this };

        JUCE_DECLARE_NON_COPYABLE (TreeWatcher)
    };

    /** The poll: public so that tests can run a tick without waiting for the timer. */
    void timerCallback() override;

private:
    MainWindowContent* content;
    quorvelle_engine::ProjectItem::Ptr projectItem;
    quorvelle_engine::EditViewState* viewState = nullptr;
    quorvelle_engine::TransportControl* transport = nullptr;
    std::unique_ptr<quorvelle_engine::Edit> edit;
    std::unique_ptr<StripWindow> stripWindow;
    std::unique_ptr<TransportBar> transportBar;
    std::unique_ptr<TransportComponent> transportPanel;
    std::unique_ptr<HoverZones> hoverZones;
    std::unique_ptr<EmptyShapeButton> minimalTransportButton;
    juce::Value minimalTransportValue;
    std::unique_ptr<SpinningWaitComponent> spinner;
    std::unique_ptr<LoadTask> loadJob;
    std::unique_ptr<TreeWatcher> treeWatcher;
    std::unique_ptr<AutoSaveTimer> autoSaveTimer;

    // Deleted by the tab, or by the framework at shutdown when it is still there then.
    juce::Component::SafePointer<VideoWindow> videoWindow;

    void addToRecentFiles();
    void fillCommandList();
    static void installUnheardNoteCallback();
    void checkForTemporaryVersion();
    void bindLoadedEdit();

    /** Tells the user, in a box, that the bound edit's file could not be read whole: the
        file, what was wrong and where the file as it was is kept.
    */
    void reportFileNotReadWhole();
    void closeTabsOfThisItem();
    void unbindSelectionManager();
    bool isCurrentEdit() const;
    void setCurrentEdit (quorvelle_engine::Edit*);

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // The item's changes (a rename) reach the tab's caption and, through the edit's own
    // change notice, every panel that names the edit.
    void selectableObjectChanged (quorvelle_engine::Selectable*) override;
    void selectableObjectDeleted (quorvelle_engine::Selectable*) override {}
    void setMetersActive (bool) override;
    void recordingStopped (double) override;
    void deferAutoSave() override;
    void playPositionMoved (bool jump, double editTime) override;
    void playbackStarted() override;
    void playbackStopped() override;
    void showVideoLoadFailure (const juce::File&, const juce::String& reason);
    void createStripWindow();
    void createMinimalTransportButton();
    void sanitiseViewState();
    void setControlsZoneCallbacks();

    // The other lists whose "Undo" and "Redo" follow the edit's undo manager.
    juce::Array<juce::Component::SafePointer<CommandListComponent>> undoStateFollowers;
    void updateUndoButtons (CommandListComponent&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditTab)
};
