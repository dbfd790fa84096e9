// The "Get Demo Songs" dialog: the example projects the maker's web service offers, and
// the background jobs that download, unpack and open the chosen ones.
#pragma once

#include "../ui/widgets/StandardDialogueBox.h"
#include "../ui/widgets/ToggleListBoxModel.h"

#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>

//==============================================================================
/** A property row that holds one component of any kind and deletes it with itself. */
class GenericPropertyComp  : public PropertyComp
{
public:
    GenericPropertyComp (std::unique_ptr<juce::Component>, const quorvelle_engine::SelectableList&);

    void paint (juce::Graphics&) override;
    void resized() override;

    std::unique_ptr<juce::Component> content;
};

//==============================================================================
/** Asks the web service for its demo songs, lists them with tick boxes and their sizes,
    and on "Download" starts one background download per ticked song into the project
    folder. Songs downloaded before (the application property "demoDownloadHisory") are
    hidden while "Show new songs only" is on.
*/
class DemoSongDialog  : public OkCancelDialogBox,
                        public ToggleListBoxModel
{
public:
    DemoSongDialog();
    ~DemoSongDialog() override;

    /** Builds the dialog and runs it modally (the help menu's "Get Demo Songs"). */
    static void show();

    struct SongInfo
    {
        juce::String title, id, date, url;
        int version = 0;
        juce::int64 size = 0;
        bool selected = false;
    };

    /** Takes the songs of a "getDemoSongs" reply (DEMOSONG children of the document
        element), sorted by title; false, with the list as it was, when it is not XML.
    */
    bool setSongList (const juce::String& replyText);

    void createProperties();

    void setProperty (const juce::String& caption, const juce::var& value) override;
    juce::var getProperty (const juce::String& caption) override;
    void okPressed() override;
    void closeButtonPressed() override;

    int getNumRows() override;
    juce::String getItemName (int row) override;
    void toggleItem (int row) override;
    bool isItemToggled (int row) override;

    /** The history property's name, as the application has always stored it. */
    static constexpr const char* historyProperty = "demoDownloadHisory";

    juce::Array<SongInfo> songs;
    juce::File projectFolder;
    bool showNewSongsOnly = true;
    juce::StringArray history;

    /** Whether "Download" started any download (the dialog then closes). */
    bool downloadsStarted = false;

    //==============================================================================
    /** Fetches the list on a pool thread and hands it to the dialog, if it still exists. */
    class GetSongListJob  : public quorvelle_engine::ThreadPoolJobWithProgress
    {
    public:
        explicit GetSongListJob (DemoSongDialog&);
        JobStatus runJob() override;
        float getCurrentTaskProgress() override     { return 0.0f; }

    private:
        juce::WeakReference<DemoSongDialog> dialog;
    };

    /** Downloads one song's archive, unpacks it into a new folder of the project folder
        and opens its projects among the active projects.
    */
    class DownloadSongJob  : public quorvelle_engine::ThreadPoolJobWithProgress
    {
    public:
        DownloadSongJob (const SongInfo&, const juce::File& projectFolder);
        JobStatus runJob() override;
        float getCurrentTaskProgress() override     { return progress.load(); }
        bool canCancel() override                   { return true; }

        /** The steps of runJob; what went wrong, or empty when the song was installed. */
        juce::String downloadAndInstall();

        const SongInfo song;
        juce::File projectFolder;
        std::atomic<float> progress { 0.0f };
    };

private:
    juce::Array<const SongInfo*> getVisibleSongs() const;
    void startJob (quorvelle_engine::ThreadPoolJobWithProgress*);

    JUCE_DECLARE_WEAK_REFERENCEABLE (DemoSongDialog)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DemoSongDialog)
};
