// The rows of the "Files" pane: folders and files of one listing, previewed, tagged and
// dragged onto tracks, with the preview strip below them.
#pragma once

#include "../widgets/StandardButton.h"
#include "../edit/sidebar/FilePreviewSet.h"
#include "../edit/sidebar/SearchableTaggedTable.h"

class FilePreviewPlayer;
class FramedComponent;
class LevelMeterComponent;
class PreviewVolComp;
class Thumbnail;

//==============================================================================
/** The rows of the browser pane: folders and files of one listing. Folder rows open
    (double-click or return: the folder's path goes out as an action message); audio
    rows preview through the list's own preview player, the loaded row carrying a ring
    that shows the preview's progress; dragged rows carry a FileDragList, which the
    track list turns into clips. A right-click on an existing file offers its tags, its
    folder on the desktop and its folder in the pane.

    The list is one of the previews of its edit window's FilePreviewSet, so that "Play
    all", "Stop all" and re-triggering reach it. It previews only while it is on screen
    in a main window, following that window's current edit. Message thread only.
*/
class AudioFileList  : public juce::Component,
                       public juce::ActionBroadcaster,
                       public FilePreviewSetCallback,
                       public juce::ListBoxModel,
                       private juce::Button::Listener,
                       private juce::MultiTimer,
                       private juce::ChangeListener
{
public:
    explicit AudioFileList (FilePreviewSet&);
    ~AudioFileList() override;

    /** Shows a new listing: selection cleared, preview unloaded. */
    void setFiles (const juce::Array<juce::File>&);

    /** The rows, as the browser pane gave them. */
    const juce::Array<juce::File>& getFiles() const noexcept    { return files; }

    /** True for a file the preview player can play (readable audio). */
    static bool isPlayable (const juce::File&);

    /** In row order, the rows of the set that are playable audio, MIDI or edit files. */
    juce::Array<juce::File> getSelectedFiles (const juce::SparseSet<int>& rows) const;

    /** The first selected row's file, or an empty file. */
    juce::File getSelectedFile() const;

    /** Previews the selected file: nothing unless it is playable and the list is on
        screen in a main window.
    */
    void startPlaying();

    /** Enables the play button for a playable selection; with auto-play on, a playable
        selection starts its preview shortly after when mayAutoPlay is true, and any
        other selection cancels a pending start.
    */
    void updatePlayButton (bool mayAutoPlay);

    /** The two lines describing the selected file, in the two labels. */
    void updateFileInfo();

    void startPreview() override;
    void stopPreview() override;
    bool isPreviewPlaying() override;

    /** The index of the preview volume previews of this list use. */
    void setPreviewIndex (int);
    int getPreviewIndex() const noexcept;

    //==============================================================================
    /** The items of a file row's context menu. */
    enum RowMenuItem
    {
        setTagsItem = 1,        // "Set tags..."
        revealItem,             // "Open the folder containing this file..."
        browseToFolderItem      // "Browse to folder containing this file"
    };

    /** The items of the options menu. */
    enum OptionsMenuItem
    {
        playAllItem = 1,
        stopAllItem,
        retriggerItem,
        autoPlayItem,
        loopItem
    };

    /** Carries out a choice of the options menu. */
    void handleOptionsMenuResult (int result);

    /** Carries out a choice of the context menu of the row's file. */
    void handleRowMenuResult (int result, const juce::File& clickedFile);

    /** Whether the browser pane of this list's side panel shows the folder already (then
        "Browse to folder" has nothing to do).
    */
    bool isFolderShownInOwnPane (const juce::File& folder);

    /** "Set tags": the selected files that lie in a loop folder and are not in the loop
        library yet are added to it, then the tag dialog edits the selected files'
        library entries (an invalid entry for a file that has none).
    */
    void showTagDialogForSelection();

    /** The end watch: a preview that does not loop goes back to the play button once it
        has played to its end.
    */
    void checkForEnd();

    static constexpr int autoPlayTimer = 1, endWatchTimer = 2;

    //==============================================================================
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void returnKeyPressed (int row) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    /** The ring in the loaded file's row: progress of the preview, with a play or stop
        sign that starts or stops it; only its square at the row's right end takes clicks.
    */
    class PreviewTransportComponent  : public juce::Component,
                                       private juce::Timer,
                                       private juce::ChangeListener
    {
    public:
        PreviewTransportComponent (AudioFileList&, FilePreviewPlayer&);
        ~PreviewTransportComponent() override;

        bool hitTest (int x, int y) override;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        /** How far the preview has played, 0 .. 1 (0 with nothing loaded). */
        float getProgress() const;

    private:
        AudioFileList& owner;
        FilePreviewPlayer& player;
        juce::Path playIcon, stopIcon;

        void timerCallback() override           { repaint(); }
        void changeListenerCallback (juce::ChangeBroadcaster*) override;
    };

    /** The row component that hosts the ring; clicks go through to its children only. */
    class PreviewTransportHolder  : public juce::Component
    {
    public:
        PreviewTransportHolder();
        void setContent (juce::Component*);
        void resized() override;

    private:
        juce::Component::SafePointer<juce::Component> content;
    };

    //==============================================================================
    FilePreviewSet& previewSet;

    /** Its drag image is a badge with the file count when shift is held over several
        files selected in the side panels.
    */
    SidePanelListBoxWithRowCountBadge listBox;
    StandardButton playButton, stopButton, optionsButton;
    juce::Label infoLabel, infoLabel2;
    std::unique_ptr<FilePreviewPlayer> player;
    std::unique_ptr<Thumbnail> thumbnail;
    std::unique_ptr<PreviewTransportComponent> previewTransport;
    bool autoPlay = true, loopPlay = true;
    std::unique_ptr<LevelMeterComponent> levelMeter;
    std::unique_ptr<FramedComponent> meterFrame;
    std::unique_ptr<PreviewVolComp> volumeControl;

private:
    juce::Array<juce::File> files;

    bool isLoadedFile (const juce::File&) const;
    void unloadPreview();
    void showOptionsMenu();
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback (int timerId) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioFileList)
};
