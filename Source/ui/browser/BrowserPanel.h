// The "Files" pane of the edit window's side panel: a folder of audio, MIDI and edit
// files, listed in the background, previewed row by row and dragged onto tracks.
#pragma once

#include "../edit/trackitems/WarningComponent.h"
#include "../widgets/StandardButton.h"
#include "../edit/sidebar/SearchableTaggedTable.h"

namespace quorvelle_engine { class Edit; }
class FilePreviewPlayer;
class PreviewVolComp;

//==============================================================================
/** The rows of the browser pane: folders and files of one listing. Folder rows open
    (double-click or return: the folder's path goes out as an action message); audio
    rows preview through the list's own preview player, the loaded row carrying a ring
    that shows the preview's progress; dragged rows carry a FileDragList, which the
    track list turns into clips. Message thread only.
*/
class AudioFileList  : public juce::Component,
                       public juce::ActionBroadcaster,
                       public juce::ListBoxModel,
                       private juce::Button::Listener,
                       private juce::ChangeListener,
                       private juce::Timer
{
public:
    explicit AudioFileList (quorvelle_engine::Edit&);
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

    /** Previews the selected file (nothing when it is not playable). */
    void startPlaying();

    /** Unloads the preview. */
    void stopPlaying();

    /** True while the list's preview plays. */
    bool isPreviewPlaying() const;

    /** Enables the play button for a playable selection. */
    void updatePlayButton();

    /** The index of the preview volume previews of this list use. */
    void setPreviewIndex (int);
    int getPreviewIndex() const noexcept                     { return previewIndex; }

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void returnKeyPressed (int row) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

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

    /** Its drag image is a badge with the file count when shift is held over several
        files selected in the side panels.
    */
    SidePanelListBoxWithRowCountBadge listBox;
    StandardButton playButton, stopButton;
    std::unique_ptr<FilePreviewPlayer> player;
    std::unique_ptr<PreviewTransportComponent> previewTransport;
    std::unique_ptr<PreviewVolComp> volumeControl;

private:
    quorvelle_engine::Edit& edit;
    juce::Array<juce::File> files;
    int previewIndex = 0;

    bool isLoadedFile (const juce::File&) const;
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioFileList)
};

//==============================================================================
/** The "Files" pane: a header with the folder's name and an up button over the
    folder's rows. The shown folder is remembered in the application property
    "browserDirectory". Listing runs on a background thread, so a huge folder or a
    slow disk never holds up the message thread; rows appear when it is done.
*/
class BrowserPanel  : public Panel,
                      public juce::TooltipClient,
                      private juce::Button::Listener,
                      private juce::ActionListener
{
public:
    explicit BrowserPanel (quorvelle_engine::Edit&);
    ~BrowserPanel() override;

    /** Shows a folder (a path; anything that is not an existing folder shows the
        drives). Nothing happens for the folder already shown.
    */
    void changeFolder (const juce::String& folder);

    /** Lists the folder again, even though it has not changed. */
    void refresh();

    /** What is shown: a folder path, or any other text for the drives. */
    const juce::String& getCurrentFolder() const noexcept  { return currentFolder; }

    /** True while a listing runs in the background. */
    bool isListing() const noexcept                         { return appliedGeneration != listingGeneration; }

    /** The rows of a folder as the pane lists them: listed files (audio and MIDI
        types), then sub-folders; hidden entries left out; folders first, each group by
        name ignoring case. At most maxEntries entries are read; the listing gives up
        early when shouldStop answers true. Runs on any thread.
    */
    static juce::Array<juce::File> listFolder (const juce::File& folder, int maxEntries,
                                               const std::function<bool()>& shouldStop);

    /** The drives view: the documents folder, then the file-system roots. */
    static juce::Array<juce::File> listDrives();

    /** The most entries a folder listing reads. */
    static constexpr int maxEntries = 200000;

    /** The header text for the folder text, shortened from the left to fit the width. */
    static juce::String getHeaderText (const juce::String& folder, const juce::Font&, int width);

    void stopPreview() override                            { fileList.stopPlaying(); }
    juce::Array<juce::File> getSelectedFiles() override;
    void setSidePanelIndex (int index) override           { fileList.setPreviewIndex (index); }

    void visibilityChanged() override                      { parentHierarchyChanged(); }
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    juce::String getTooltip() override;

    /** The header's icon buttons: up to the parent folder, and the folder menu. */
    class BrowseButton  : public juce::Button
    {
    public:
        explicit BrowseButton (bool isUpButton);
        void paintButton (juce::Graphics&, bool mouseOver, bool buttonDown) override;
        juce::Path icon;
    };

    BrowseButton upButton, browseButton;
    AudioFileList fileList;

private:
    class ListingJob;
    quorvelle_engine::Edit& edit;
    juce::String currentFolder;
    juce::ThreadPool listingPool { 1 };
    int listingGeneration = 0, appliedGeneration = 0;
    juce::Font headerFont { 14.0f };

    void applyListing (int generation, const juce::Array<juce::File>&);
    void buttonClicked (juce::Button*) override;
    void actionListenerCallback (const juce::String&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserPanel)
};
