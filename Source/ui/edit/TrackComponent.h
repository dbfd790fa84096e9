// One row of the track list: the track's header (indent, expand box, name, inputs,
// picture), its clip lane and its plug-in column with the LFO tiles and the mute and
// solo block.
#pragma once

#include "../SelectableComponent.h"
#include "../MidiLearnComponents.h"

#include <quorvelle_engine/model/tracks/quorvelle_Track.h>

class TrackItemHolder;
class TrackComponentHolder;
class InputDeviceComponent;
class MuteSoloComponent;
class FilterComponent;
class FilterConnectorComponent;
class FilterConnectorDropArea;
class LFOComponent;
class LFOConnectorComponent;
namespace quorvelle_engine { class EditViewState; class ClipTrack; }

//==============================================================================
/** The object carried by a drag of track headers: the dragged tracks. */
class DraggedTracks  : public juce::DynamicObject
{
public:
    explicit DraggedTracks (const juce::Array<quorvelle_engine::Track*>&);
    ~DraggedTracks() override;

    /** The tracks of a drag description, or null when it carries none. */
    static DraggedTracks* getFrom (const juce::var& description);

    juce::ReferenceCountedArray<quorvelle_engine::Track> tracks;
};

//==============================================================================
/** The expand and collapse box of a folder track. */
class PlusButton  : public juce::Button
{
public:
    PlusButton (quorvelle_engine::EditViewState&, quorvelle_engine::Track&);

    void clicked() override;
    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;

private:
    quorvelle_engine::EditViewState& viewState;
    quorvelle_engine::Track& track;
};

/** The warning sign of a header: its text shows as a bubble while the mouse is over it,
    and a press is a press on the header.
*/
class TrackWarningComponent  : public juce::Component
{
public:
    TrackWarningComponent();

    void setWarning (const juce::String& text)      { warning = text; repaint(); }
    const juce::String& getWarning() const noexcept { return warning; }

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    juce::String warning;
};

//==============================================================================
class TrackComponent  : public juce::Component,
                        public SelectableComponent,
                        public juce::TooltipClient,
                        public juce::DragAndDropTarget,
                        public MidiLearnOverlay
{
public:
    TrackComponent (quorvelle_engine::EditViewState&, quorvelle_engine::SelectionManager&, quorvelle_engine::Track&);
    ~TrackComponent() override;

    quorvelle_engine::Track* getTrack() const override     { return track.get(); }
    TrackItemHolder& getTrackItemHolder() const noexcept    { return *trackItemHolder; }

    //==============================================================================
    /** Rebuilds the plug-in tiles (and the mute and solo block) when the track's
        plug-in list differs from what is shown.
    */
    void updateFilters();

    /** Rebuilds the LFO tiles and the drop slots around them when the track's LFO list
        differs from what is shown.
    */
    void updateLFOs();

    /** Repositions the clips; with full also refreshes the warning, the plug-in tiles and
        the LFO tiles.
    */
    void updateClipPositions (bool full);

    /** For the row of an audio track: repaints the rows of the folder tracks that
        contain the track (their ghost views show its items).
    */
    void repaintContainingFolderRows();

    /** Refreshes the name, the indent and the visibility of the expand box. */
    void updateNameAndIndent();

    /** Matches the number of input selectors to the track's number of input slots. */
    void updateInputComponents();

    /** Opens the editor over the name that renames the track (an empty name keeps the
        old one).
    */
    void showTrackNameEditor();

    /** The insert items of a clip track (ids 10000 .. 10005) for any menu. */
    static void addInsertItemsToMenu (quorvelle_engine::ClipTrack&, juce::PopupMenu&);

    /** Puts the selected tracks into a new folder (or submix) track in their order. */
    void createFolderTrackContaining (bool submix);

    /** An output-device preset dropped on the header: an audio track plays to the
        preset's device, a folder sets it on every audio track inside it.
    */
    void handleDroppedOutputPreset (const juce::ValueTree& preset);

    /** A track preset dropped on an audio track's header: asked through a menu, then
        applied to the track.
    */
    void handleDroppedTrackPreset (const juce::ValueTree& preset);

    /** Builds the header's context menu. */
    juce::PopupMenu createContextMenu();

    /** Does what the context menu item with this id says. */
    void handleMenuResult (int result);

    //==============================================================================
    const juce::GlyphArrangement& getNameGlyphs() const noexcept   { return nameGlyphs; }
    juce::Rectangle<int> getNameBounds() const noexcept             { return nameBounds; }
    int getIndentLevel() const noexcept                             { return indentLevel; }
    int getNumInputComponents() const noexcept                      { return inputComponents.size(); }
    InputDeviceComponent* getInputComponent (int i) const noexcept { return inputComponents[i]; }
    MuteSoloComponent* getMuteSoloComponent() const noexcept       { return muteSoloComponent.get(); }
    int getNumFilterComponents() const noexcept                     { return filterComponents.size(); }
    FilterComponent* getFilterComponent (int i) const noexcept      { return filterComponents[i]; }
    int getNumFilterConnectors() const noexcept                     { return filterConnectors.size(); }
    FilterConnectorComponent* getFilterConnector (int i) const noexcept  { return filterConnectors[i]; }

    /** The drop target over the plug-in column, which hands a dragged plug-in to the drop
        place nearest the pointer; null for a track without a plug-in list.
    */
    FilterConnectorDropArea* getFilterDropArea() const noexcept     { return filterDropArea.get(); }
    int getNumLFOComponents() const noexcept                        { return lfoComponents.size(); }
    LFOComponent* getLFOComponent (int i) const noexcept            { return lfoComponents[i]; }
    int getNumLFOConnectors() const noexcept                        { return lfoConnectors.size(); }
    LFOConnectorComponent* getLFOConnector (int i) const noexcept   { return lfoConnectors[i]; }
    juce::Button* getPlusButton() const noexcept                    { return plusButton.get(); }
    juce::Component* getTrackImage() const noexcept;
    juce::Component* getFrozenCover() const noexcept;
    TrackWarningComponent& getWarningComponent() const noexcept     { return *warningComponent; }
    juce::Component* getDragIndicator() const noexcept;
    int getPluginRowY() const noexcept                              { return pluginRowY; }
    int getPluginRowHeight() const noexcept                         { return pluginRowHeight; }

    /** The index, in the edit's flat track order, of the track that anchors shift-click
        range selection; -1 for none.
    */
    static int shiftSelectAnchorIndex;

    /** Scrolls the MIDI note range of an audio track's row so that its top lies the given
        number of pixels into the whole range, keeping the visible proportion; repaints the
        row's MIDI strips.
    */
    void setVerticalOffset (int pixels);

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    /** The row's pop-out keyboard follows the row. */
    void moved() override;

    /** Puts the row's pop-out keyboard, while it shows, beside the row as it is now laid
        out (with its toolbar), or deletes it when the keyboard follows the strips and the
        mouse is over none.
    */
    void updateMidiPopupPosition();

    void userPressedMouse (const juce::MouseEvent&) override;
    void selectionStatusChanged (bool isNowSelected) override;
    void selectableChanged() override;

    juce::String getMidiAssignableDescription() const override;
    juce::Rectangle<int> getLearnArea() const override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    /** Scrolls the track view while a drag rests near the edit window's top or bottom. */
    void autoScrollForDrag (juce::Point<int>);

    juce::String getTooltip() override;

    class TrackImage;
    class FrozenTrackCover;
    class DragDestinationIndicator;
    class AutomationReadout;
    class GhostTrackContainer;
    class CompEditor;

    /** For an audio track: shows the faint clips of the tracks its ghost list names
        behind its lane, or removes that view when the list is empty.
    */
    void updateGhostTracks();

    /** For an automation track: makes the value readout once and points it at the
        track's current automation parameter.
    */
    void updateAutomationReadout();

    /** Repaints the rows of the audio tracks that show this track as a ghost. */
    void repaintGhostTrackOwners();

    /** For an audio track in a comp group: makes sure an editor of that group lies over
        the lane (keeping one that already edits it); for any other track removes it.
    */
    void updateCompEditor();

    GhostTrackContainer* getGhostTrackContainer() const noexcept    { return ghostTrackContainer.get(); }
    CompEditor* getCompEditor() const noexcept                      { return compEditor.get(); }
    AutomationReadout* getAutomationReadout() const noexcept        { return automationReadout.get(); }

    static constexpr int selectActionID = 1400;

private:
    quorvelle_engine::Track::Ptr track;
    quorvelle_engine::EditViewState& editViewState;
    quorvelle_engine::SelectionManager& selectionManager;
    std::unique_ptr<TrackItemHolder> trackItemHolder;
    std::unique_ptr<FrozenTrackCover> frozenCover;
    std::unique_ptr<TrackWarningComponent> warningComponent;
    std::unique_ptr<PlusButton> plusButton;
    juce::OwnedArray<InputDeviceComponent> inputComponents;
    std::unique_ptr<TrackImage> trackImage;
    juce::OwnedArray<FilterComponent> filterComponents;
    juce::OwnedArray<FilterConnectorComponent> filterConnectors;
    std::unique_ptr<FilterConnectorDropArea> filterDropArea;
    juce::OwnedArray<LFOComponent> lfoComponents;
    juce::OwnedArray<LFOConnectorComponent> lfoConnectors;
    std::unique_ptr<MuteSoloComponent> muteSoloComponent;
    std::unique_ptr<GhostTrackContainer> ghostTrackContainer;
    std::unique_ptr<AutomationReadout> automationReadout;
    std::unique_ptr<CompEditor> compEditor;
    int pluginRowY = 0, pluginRowHeight = 0;
    bool isDraggingTracks = false, selectionChangedOnMouseDown = false;
    juce::Rectangle<int> nameBounds;
    juce::GlyphArrangement nameGlyphs;
    juce::String trackName, outputDescription;
    int indentLevel = 0;
    std::unique_ptr<DragDestinationIndicator> dragIndicator;

    TrackComponentHolder* findTrackList() const;
    int getTrackIndex() const;
    juce::Font getHeaderFont() const;
    juce::String getWarningText() const;
    void layoutInputComponents (juce::Rectangle<int> area);
    void layoutPluginColumn (int clipRight, int pluginColumnWidth);
    void layoutFilterConnectors (int columnX, int columnWidth);
    void layoutLFOs (int columnX, int columnWidth, int rowY, int rowHeight);
    void startDraggingTracks();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackComponent)
};

//==============================================================================
/** The picture of an audio or folder track, from the track image library. */
class TrackComponent::TrackImage  : public juce::Component,
                                    public juce::SettableTooltipClient
{
public:
    TrackImage();

    /** Looks the reference up in the image library; true when a picture was found. */
    bool setImageId (const juce::String&);
    const juce::String& getImageId() const noexcept  { return imageId; }
    bool hasImage() const noexcept                   { return imageComponent.getImage().isValid(); }

    void resized() override;

private:
    juce::String imageId;
    juce::ImageComponent imageComponent;
};

/** The cover over the clip lane of a frozen track. */
class TrackComponent::FrozenTrackCover  : public juce::Component
{
public:
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
};

/** The value of an automation track's parameter, at the right of its row, read every
    100 ms: the label of the value when the parameter names its values, else the value
    and its unit.
*/
class TrackComponent::AutomationReadout  : public juce::Component,
                                          public quorvelle_engine::SelectableListener,
                                          private juce::Timer
{
public:
    explicit AutomationReadout (quorvelle_engine::Track&);
    ~AutomationReadout() override;

    /** Shows this parameter (or none) from now on. */
    void setParameter (quorvelle_engine::AutomatableParameter*);
    quorvelle_engine::AutomatableParameter* getParameter() const noexcept    { return parameter.get(); }
    const juce::String& getText() const noexcept                             { return text; }

    /** Reads the text again; repaints when it changed. */
    void updateText();

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void selectableObjectChanged (quorvelle_engine::Selectable*) override;
    void selectableObjectDeleted (quorvelle_engine::Selectable*) override;

private:
    quorvelle_engine::Track::Ptr track;
    juce::ReferenceCountedObjectPtr<quorvelle_engine::AutomatableParameter> parameter;
    juce::Colour textColour { juce::Colours::white };
    juce::String text;

    void timerCallback() override       { updateText(); }
};

/** The clips of other tracks (an audio track's ghost list), drawn faintly over its lane
    from their live clip components; it takes no mouse clicks.
*/
class TrackComponent::GhostTrackContainer  : public juce::Component,
                                            public quorvelle_engine::SelectableListener
{
public:
    explicit GhostTrackContainer (quorvelle_engine::EditViewState&);
    ~GhostTrackContainer() override;

    /** Draws these tracks from now on, listening to them instead of the old ones. */
    void setGhostTracks (const juce::Array<quorvelle_engine::Track*>&);
    const juce::Array<quorvelle_engine::Track*>& getGhostTracks() const noexcept    { return ghostTracks; }

    void paint (juce::Graphics&) override;
    void selectableObjectChanged (quorvelle_engine::Selectable*) override   {}
    void selectableObjectDeleted (quorvelle_engine::Selectable*) override;

private:
    quorvelle_engine::EditViewState& viewState;
    juce::Array<quorvelle_engine::Track*> ghostTracks;
};

/** Where dragged tracks would land: a band over the row (mode 1) or a line between rows. */
class TrackComponent::DragDestinationIndicator  : public juce::Component
{
public:
    explicit DragDestinationIndicator (TrackComponent&);
    void paint (juce::Graphics&) override;

    TrackComponent& owner;
    int mode = 1;
};
