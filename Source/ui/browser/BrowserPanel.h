// The "Files" pane of the edit window's side panel: a folder of audio, MIDI and edit
// files, listed in the background, previewed row by row and dragged onto tracks.
#pragma once

#include "AudioFileList.h"
#include "../edit/trackitems/WarningComponent.h"

namespace quorvelle_engine { class Edit; }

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
    /** The pane of a side panel, whose list previews through the side panel's set. */
    BrowserPanel (quorvelle_engine::Edit&, FilePreviewSet&);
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

    /** The folder text of the project's media view. */
    static constexpr const char* projectFolderName = "!!!!PROJECT!!!!";

    /** The most entries a folder listing reads. */
    static constexpr int maxEntries = 200000;

    /** The header text for the folder text, shortened from the left to fit the width. */
    static juce::String getHeaderText (const juce::String& folder, const juce::Font&, int width);

    void stopPreview() override                            { fileList.stopPreview(); }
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
