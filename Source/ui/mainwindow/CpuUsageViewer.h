// The "CPU Usage" window of an edit: the processing load and latency of each of its
// plug-ins, or of each track, with the means to freeze tracks, to monitor with low
// latency and to switch plug-ins off.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>

namespace quorvelle_engine { class Edit; class AudioFilter; class AudioTrack; class SelectionManager; }
class StandardButton;

//==============================================================================
/** A table of the edit's plug-ins (or tracks, grouped) refreshed every second, sorted
    by the column the user picks, and buttons that act on the selected rows.
*/
class CpuUsageViewer  : public juce::Component,
                        private juce::Timer,
                        private juce::Button::Listener,
                        private quorvelle_engine::SelectableListener
{
public:
    explicit CpuUsageViewer (quorvelle_engine::Edit&);
    ~CpuUsageViewer() override;

    static constexpr int refreshIntervalMs = 1000;

    /** Shows the window of the edit's viewer, bringing an open one to the front or
        making a new one; returns the viewer.
    */
    static CpuUsageViewer* showWindowForEdit (quorvelle_engine::Edit&);

    /** The viewer of the edit in an open window, or null. */
    static CpuUsageViewer* findViewerForEdit (const quorvelle_engine::Edit&);

    /** Deletes the window that shows a viewer of the edit, if there is one. */
    static void closeWindowForEdit (const quorvelle_engine::Edit&);

    /** Closes the window that holds this viewer as its close button does (remembering
        its place), on the next message: not under the key or command that asked.
    */
    void closeWindowSoon();

    /** True when no task with a progress bar is running; otherwise says so in a box and
        returns false.
    */
    static bool checkNoTaskIsRunning();

    //==============================================================================
    /** One line of the table: a plug-in, a track or the audio file reading. */
    struct Row
    {
        quorvelle_engine::ProjectItemID id;
        juce::String name, trackName;
        int trackNumber = -1;    // 1-based among all tracks; see the constants below
        bool enabled = true, frozen = false, hasLiveInput = false, instrument = false;
        double latency = 0.0, cpuLoad = 0.0, cpuPercent = 0.0;
        bool selected = false;
    };

    static constexpr int fileReadingTrackNumber = -2, insideRackTrackNumber = -3;

    enum ColumnIds { idColumn = 1, nameColumn, trackColumn, cpuTimeColumn, cpuPercentColumn, latencyColumn, monitoringColumn };

    //==============================================================================
    class CpuTableModel  : public juce::TableListBoxModel
    {
    public:
        CpuTableModel (quorvelle_engine::Edit&, juce::TableListBox&);

        /** Brings the plug-in rows in line with the edit's plug-ins and their figures. */
        void updateRows();

        /** Fills the track rows from the plug-in rows (when grouped by track). */
        void updateTrackRows();

        /** Sorts the rows of the current array by the model's column and direction. */
        void sortRows (juce::OwnedArray<Row>&) const;
        void sortCurrentRows()                              { sortRows (getCurrentRows()); }

        /** The rows shown: the track rows when grouped, else the plug-in rows. */
        juce::OwnedArray<Row>& getCurrentRows() noexcept    { return groupByTrack ? trackRows : pluginRows; }
        juce::OwnedArray<Row>& getPluginRows() noexcept     { return pluginRows; }
        juce::OwnedArray<Row>& getTrackRows() noexcept      { return trackRows; }

        bool isGroupedByTrack() const noexcept              { return groupByTrack; }
        void setGroupByTrack (bool);

        /** The text of the track column for a row. */
        static juce::String getTrackText (const Row&);

        /** More frozen than unfrozen audio tracks among the selected rows. */
        bool areSelectedTracksMostlyFrozen() const;

        /** Selects in the edit's tab the plug-ins or tracks of the row (-1: of every
            selected row).
        */
        void showSelectionInEdit (int rowIndex);

        /** Switches the selected rows' plug-ins (or every plug-in of the selected
            tracks) on or off.
        */
        void setSelectedPluginsEnabled (bool);

        /** The plug-ins the low-latency mode bypasses for a maximum latency (ms). */
        juce::Array<quorvelle_engine::ProjectItemID> choosePluginsToBypass (double maxLatencyMs) const;

        /** Where the tab's selection is found; by default the edit tab that shows the
            edit, brought to the front.
        */
        std::function<quorvelle_engine::SelectionManager*()> findSelectionManager;

        int getNumRows() override;
        void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
        void paintCell (juce::Graphics&, int row, int column, int width, int height, bool selected) override;
        void cellClicked (int row, int column, const juce::MouseEvent&) override;
        void cellDoubleClicked (int row, int column, const juce::MouseEvent&) override;
        void backgroundClicked (const juce::MouseEvent&) override;
        void sortOrderChanged (int newSortColumnId, bool isForwards) override;

        /** Sets the selected flag of each shown row from the table's selection. */
        void copySelectionFromTable();

        /** The context menu of a plug-in row, as a pop-up click shows it. */
        void showPluginMenu (int row);

        /** The cell text of a row in a column (the monitoring column has none). */
        juce::String getCellText (const Row&, int column) const;

    private:
        quorvelle_engine::AudioTrack* findAudioTrack (quorvelle_engine::ProjectItemID) const;
        void selectRowsInTable();

        quorvelle_engine::Edit& edit;
        juce::TableListBox& table;
        juce::Font font;
        juce::OwnedArray<Row> pluginRows, trackRows;
        int sortColumn = cpuPercentColumn;
        bool groupByTrack = false;
        bool sortForwards = false;

        friend class CpuUsageViewer;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CpuTableModel)
    };

    //==============================================================================
    /** Reads the figures again and redraws the table, keeping the selection. */
    void refresh();

    CpuTableModel& getModel() noexcept              { return *model; }
    juce::TableListBox& getTable() noexcept         { return table; }
    quorvelle_engine::Edit& getEdit() const noexcept { return edit; }

    enum ButtonIndex { lowLatencyButton, freezeEditButton, freezeSelectedButton, showSelectionButton,
                       disableSelectedButton, enableSelectedButton, groupByTrackButton, numButtons };

    StandardButton& getButton (ButtonIndex i) const  { return *buttons[(size_t) i]; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    /** Escape closes the viewer's window; any other key goes to the application's key
        mappings, so that command keys work in the window.
    */
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;

private:
    void timerCallback() override                   { refresh(); }
    void buttonClicked (juce::Button*) override;
    void selectableObjectChanged (quorvelle_engine::Selectable*) override {}
    void selectableObjectDeleted (quorvelle_engine::Selectable*) override;
    void closeWindow();

    quorvelle_engine::Edit& edit;
    bool listening = true;
    juce::TableListBox table;
    std::unique_ptr<CpuTableModel> model;
    std::array<std::unique_ptr<StandardButton>, numButtons> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CpuUsageViewer)
};
