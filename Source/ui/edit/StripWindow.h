// The edit window: the body of an edit tab, holding the time bar, the track area, the
// side panels, the zoom bars, the show/hide strip, the resizers and the position lines.
#pragma once

#include "TimeBar.h"
#include "ZoomComponent.h"
#include "VerticalComponents.h"
#include "NewItemGenerators.h"
#include "sidebar/FilePreviewSet.h"

namespace quorvelle_engine { class Edit; class EditViewState; class InputDevice; class SelectionManager; class Track; class TransportControl; }
class StandardButton;
class PluginSelector;
class MidiLearnTransport;
class Panel;
class BrowserPanel;
class SearchPanel;
class BazaarBrowser;

//==============================================================================
/** The window that shows one open edit inside its tab.

    Its layout follows the view state: the side-panel region at the left, right or top
    (the user setting "sidePanelPosition"), sliding in and out with "sidePanelsShown";
    in the main area the time bar and the show/hide strip along the top, the track area
    below them, the vertical zoom bar at the right, the horizontal one along the bottom
    with the fit button in the corner. The cursor and mark lines run over the track area;
    while MIDI learn is on, the MIDI-learn strip covers it.

    The track area is where the list of track rows goes (getTrackAreaBounds): until a
    track list is placed there with setTrackList, the area shows the window's
    background. The window never polls the model: its TreeWatcher turns changes of the
    edit's tree into one refresh per message-loop turn.
*/
class TransportComponent;
class StripWindow  : public juce::Component,
                     public juce::ChangeListener
{
public:
    StripWindow (quorvelle_engine::Edit&, quorvelle_engine::EditViewState&,
                 quorvelle_engine::TransportControl&, quorvelle_engine::SelectionManager*);
    ~StripWindow() override;

    //==============================================================================
    /** One side panel of the window (the panes of the browser, search, markers and so on
        are its business): the window lays the panels out, tells each its index and
        opens or collapses the first.
    */
    class SidePanel  : public juce::Component
    {
    public:
        /** Refreshes the panel for its index among the window's side panels. */
        virtual void showPane (int sidePanelIndex) = 0;

        /** The collapsed state, in which only the panel's show/hide button shows. */
        virtual void setCollapsed (bool) = 0;
        virtual bool isCollapsed() const = 0;

        /** The pane the view state names for this side panel, or null. */
        virtual Panel* getCurrentPane() const = 0;

        /** The pane of that name this side panel holds, or null when it has none. */
        virtual Panel* findPane (const juce::String& paneName) const = 0;

        /** The side panel's position in its window's list, as showPane last gave it. */
        virtual int getSidePanelIndex() const = 0;
    };

    /** The strip of new-item tiles and show/hide buttons at the right of the time bar. */
    class ItemVisibilityPanel  : public juce::Component,
                                 private juce::Button::Listener
    {
    public:
        explicit ItemVisibilityPanel (StripWindow&);
        ~ItemVisibilityPanel() override;

        /** Lights each button from the state it shows. */
        void updateButtonStates();

        void paint (juce::Graphics&) override;
        void resized() override;

        StripWindow& owner;
        NewClipGenerator newClipTile;
        NewFilterGenerator newPluginTile;
        NewLFOGenerator newLFOTile;
        std::unique_ptr<StandardButton> tempoButton, markerButton, inputsButton,
                                        filtersButton, controlsButton, sidePanelButton;

    private:
        void buttonClicked (juce::Button*) override;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ItemVisibilityPanel)
    };

    /** The draggable strip on the edge of the side-panel region (sets "sidePanelsWidth")
        or of the track list's plug-in area (sets "filterAreaWidth"); a double-click
        toggles between the smallest and the largest size.
    */
    class UprightResizeComponent  : public juce::Component,
                                    public juce::TooltipClient
    {
    public:
        explicit UprightResizeComponent (bool isFilterAreaResizer);

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        juce::String getTooltip() override;

        const bool isFilterAreaResizer;

    private:
        int dragStartX = 0, dragStartY = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UprightResizeComponent)
    };

    /** Watches the edit's whole tree and carries out the window's refreshes once per
        message-loop turn, in a fixed order.
    */
    class TreeWatcher  : private juce::ValueTree::Listener,
                         public juce::AsyncUpdater
    {
    public:
        TreeWatcher (StripWindow&, const juce::ValueTree& editState);
        ~TreeWatcher() override;

        void handleAsyncUpdate() override;

        bool trackLayoutChanged = false, visibleRangeChanged = false, markersMoved = false,
             muteSoloChanged = false, trackHeadersChanged = false, filtersVisibilityChanged = false,
             inputsVisibilityChanged = false, controlsVisibilityChanged = false, inputDevicesChanged = false,
             masterPluginsChanged = false, masterVolumeChanged = false, sidePanelsShownChanged = false,
             sidePanelsCountChanged = false, sidePanelsSizeChanged = false, folderClipsChanged = false,
             lfosChanged = false;

        juce::Array<juce::ValueTree> changedFolderTracks;

    private:
        StripWindow& owner;
        juce::ValueTree state;

        void set (bool& flag);
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
        void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;
        void childAddedOrRemoved (juce::ValueTree& parent, juce::ValueTree& child);

        JUCE_DECLARE_NON_COPYABLE (TreeWatcher)
    };

    //==============================================================================
    /** Lays out every child for the shown fraction of the side panels (1 shown, 0 hidden,
        negative: no side-panel region at all).
    */
    void updateLayout (float shownFraction);

    /** How thick the zoom bars are, and so how large their buttons and the zoom-to-fit
        button: a row of the look-and-feel's menus, so that each is as easy to hit.
    */
    int getZoomBarThickness();

    /** The side panels' extent for the position: the nominal share of the window, snapped
        to 20 % less 4 pixels at the sides when it comes within 14 pixels of it.
    */
    static int getSidePanelExtent (int width, int height, float sidePanelsWidth, int position, bool snap);

    /** Brings the view state's zoom, scroll, cursor, marks and panel sizes into range
        when the stored edit holds values that are not numbers or lie out of range: the
        view opens at the nearest valid one. Returns one line per value it changed.
    */
    static juce::StringArray repairViewState (quorvelle_engine::EditViewState&);

    /** The latest time the view may show (48 hours), and its default length. */
    static constexpr double maxViewTime = 172800.0, defaultViewLength = 37.0;

    /** The most side panels a window opens with. */
    static constexpr int maxSidePanels = 8;

    /** Places the cursor and mark lines from the view state, hiding those out of view. */
    void updateVerticalLines();

    /** Starts (or turns round) the 333 ms slide of the side panels. */
    void sidePanelChanged();

    /** Registers the "panel" hover zone of the edit tab above, for the position. */
    void updateHoverZones (int position);

    /** Stores "filterAreaWidth" for the proportion (0.4 .. 0.95) of the track area at
        which the clip lanes end, and lays the window out again.
    */
    void setFilterAreaProportion (float proportion);

    /** The proportion setFilterAreaProportion last gave (from "filterAreaWidth" at
        first).
    */
    float getFilterAreaProportion() const noexcept          { return filterAreaProportion; }

    /** Zooms the track heights by the factor, keeping the track under the mouse in place. */
    void zoomTracksVertically (float factor);

    /** Shows the snap display for a moment after a zoom. */
    void showQuantiseLevel (int milliseconds = 500);

    //==============================================================================
    /** Places the list of track rows in the track area; the window owns it. The clip-area
        range tells the horizontal pixel range of the clip lanes inside the list (the
        time bar spans it); without one the lanes take the list's whole width.
    */
    void setTrackList (std::unique_ptr<juce::Component>, std::function<juce::Range<int>()> clipAreaRange);

    /** The list of track rows, or null while none is placed. */
    juce::Component* getTrackList() const noexcept           { return trackComponentHolder.get(); }

    /** Gives the track list the keyboard focus, from where the keys reach the edit's key
        commands; nothing while it is not on the screen.
    */
    void giveKeysToTrackList();

    /** Where the track list is (or goes). */
    juce::Rectangle<int> getTrackAreaBounds() const noexcept    { return trackArea; }

    /** The clip lanes' pixel range inside the track area. */
    juce::Range<int> getClipAreaRange() const;

    /** Adds a side panel (the window owns it), at the end of the list. */
    void addSidePanel (std::unique_ptr<SidePanel>);

    /** Inserts a side panel at the index (appended when beyond the end), without telling
        it its index: the caller calls showPane on every side panel afterwards.
    */
    void insertSidePanel (std::unique_ptr<SidePanel>, int index);

    /** Takes the side panel out of the list and hides it; it is deleted with the window
        or at the next close. Does nothing for a panel that is not in the list.
    */
    void closeSidePanel (SidePanel*);

    /** The side panel's position in the list, or -1. */
    int indexOfSidePanel (const SidePanel* p) const noexcept  { return sidePanels.indexOf (p); }
    int getNumSidePanels() const noexcept                    { return sidePanels.size(); }
    SidePanel* getSidePanel (int index) const noexcept       { return sidePanels[index]; }
    juce::Component& getSidePanelContainer() noexcept         { return sidePanelContainer; }

    /** Shows the side panels and makes the pane of that name the one side panel index
        shows (recorded in "currentSidePanel"). Returns the pane, or null when that side
        panel has no such pane: then only the side panels are shown.
    */
    Panel* showSidePanelPane (int sidePanelIndex, const juce::String& paneName);

    /** showSidePanelPane for the file browser of the side panel. */
    BrowserPanel* showBrowserPanel (int sidePanelIndex);

    /** showSidePanelPane for the search pane of the side panel. */
    SearchPanel* showSearchPanel (int sidePanelIndex);

    /** Shows the search pane of the side panel and searches the loop library (switched
        on, its tag filter cleared) for the text; nothing when that side panel has no
        search pane.
    */
    void searchFor (const juce::String& text, int sidePanelIndex);

    /** Shows the side panels and, when the first side panel holds a marketplace pane,
        makes it that panel's shown pane and returns it. The side panel's panes are the
        six of EditSidePanel, none of them a marketplace browser: the answer is then
        null, and marketplace pages open in the Marketplace tab.
    */
    BazaarBrowser* showMarketplacePanel();

    /** showSidePanelPane in the first side panel for the notifications and the clipboard. */
    void showNotificationPanel();
    void showClipboardPanel();

    /** The files selected in the current pane of each side panel, in side-panel order. */
    juce::Array<juce::File> getSelectedFilesInSidePanels() const;

    //==============================================================================
    /** Shows the plug-in selector over the track area (making it, from a fresh type tree,
        when there is none), or hides it: a hidden selector is deleted once no drag that
        started from it is still going on (looked at at once and then every 200 ms).
    */
    void showPluginSelector (bool show);

    /** The plug-in selector, shown or waiting for its deletion; null when there is none. */
    PluginSelector* getPluginSelector() const noexcept      { return pluginSelector.get(); }

    /** Makes the MIDI-learn strip over the track area when MIDI learn is switched on and
        deletes it when it is switched off, then lays the window out again.
    */
    void midiLearnStatusChanged (bool isActive);

    /** Tells the user, in a bubble at the input's control or the track's row, why the
        MIDI of an input device or a track is not heard: the stopped engine, or a track
        that leads to no MIDI device or synthesiser. Only with the user setting
        "showMidiLossWarning" on and the window showing; after a report (shown or not)
        nothing is shown until reports have stopped for more than 10 seconds.
    */
    void showMidiLossWarning (quorvelle_engine::InputDevice*, quorvelle_engine::Track*,
                              juce::int64 nowMs = juce::Time::currentTimeMillis());

    /** How long reports must pause before another one is shown. */
    static constexpr juce::int64 midiLossQuietMs = 10000;

    /** Forgets the last report (a test starts from a quiet state). */
    static void resetMidiLossReportTime();

    /** The MIDI-learn strip while MIDI learn is on; null otherwise. */
    MidiLearnTransport* getMidiLearnTransport() const noexcept  { return midiLearnTransport.get(); }

    /** Deletes the window's plug-in selector once no drag-and-drop of the container is
        going on; the window owns at most one.
    */
    class PluginSelectorDeleter  : private juce::Timer
    {
    public:
        explicit PluginSelectorDeleter (StripWindow&);
        ~PluginSelectorDeleter() override;

        /** Waits for the drags of the container (none: deletes at the first check). */
        void start (juce::DragAndDropContainer*);

        /** Deletes the selector and this deleter unless the container is dragging. */
        void check();

    private:
        StripWindow& owner;
        juce::DragAndDropContainer* container = nullptr;

        void timerCallback() override           { check(); }

        JUCE_DECLARE_NON_COPYABLE (PluginSelectorDeleter)
    };

    //==============================================================================
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void mouseMagnify (const juce::MouseEvent&, float scaleFactor) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    //==============================================================================
    quorvelle_engine::Edit& edit;
    quorvelle_engine::EditViewState& viewState;
    quorvelle_engine::TransportControl& transport;

    /** The previews of the side panels' panes, played and stopped together; it outlives
        the side panels, whose panes register with it.
    */
    FilePreviewSet filePreviewSet { edit };

    /** The edit tab's transport bar and panel, which the tree watcher keeps in step with
        the edit's time format, master volume and master plug-ins; set by the tab.
    */
    std::vector<TransportComponent*> transportComponents;
    quorvelle_engine::SelectionManager* selectionManager;

    std::unique_ptr<TreeWatcher> treeWatcher;
    TimeBar timeBar;
    std::unique_ptr<juce::Component> trackComponentHolder;
    std::unique_ptr<ZoomComponent> horizontalZoom, verticalZoom;
    std::unique_ptr<ZoomComponent::ZoomButton> zoomToFitButton;
    juce::Component sidePanelContainer;
    juce::OwnedArray<SidePanel> sidePanels, closingPanels;
    std::unique_ptr<ItemVisibilityPanel> itemVisibilityPanel;
    std::unique_ptr<UprightResizeComponent> filterAreaResizer, sidePanelResizer;
    std::unique_ptr<CurrentQuantiseLevelComp> quantiseLevelComp;
    juce::OwnedArray<VerticalComponent> verticalComponents;
    CursorComponent* cursorLine = nullptr;
    MarkInOutComponent* markInLine = nullptr;
    MarkInOutComponent* markOutLine = nullptr;

    /** The user's side-panel position; replaceable by tests. */
    std::function<int()> getSidePanelPosition;

private:
    struct MidiLearnWatcher;
    struct MidiLossListener;
    std::unique_ptr<MidiLossListener> midiLossListener;
    std::unique_ptr<MidiLearnTransport> midiLearnTransport;
    std::unique_ptr<MidiLearnWatcher> midiLearnWatcher;
    std::unique_ptr<PluginSelector> pluginSelector;
    std::unique_ptr<PluginSelectorDeleter> pluginSelectorDeleter;
    std::function<juce::Range<int>()> clipAreaRangeOfTrackList;
    juce::Rectangle<int> trackArea;
    float filterAreaProportion = 0.75f;
    float lastShownFraction = 1.0f;

    float getCurrentShownFraction() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StripWindow)
};
