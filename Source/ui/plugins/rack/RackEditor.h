#pragma once

// The rack editor: a rack type's graph of plug-in blocks and wires between its input
// and output pins, the panels that wire the rack's instances on tracks to its pins, and
// the floating window that holds them.

#include "../PluginWindowBase.h"
#include "../../SelectableComponent.h"
#include "../../SparseCachedImage.h"
#include "../../edit/plugins/FilterComponent.h"
#include "../../widgets/FocusReturningDragContainer.h"

#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterType.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_ValueTreeObjectList.h>

class DetailComponentHolder;
class NewFilterGenerator;

namespace RackEditorClasses
{
class ConnectorCompBase;
class RackInputOutputEditor;
class RackFilterEditor;

/** The rack instance of the edit with that plug-in id, or null. */
quorvelle_engine::RackFilter* findRackFilterForID (quorvelle_engine::Edit&, quorvelle_engine::ProjectItemID);

/** Writes one of the four routing properties of an instance ("leftTo", "rightTo",
    "leftFrom", "rightFrom") through the edit's undo manager when it changes.
*/
void setTrackPinProperty (quorvelle_engine::RackFilter&, const juce::Identifier& property, int value);

/** The current value of a routing property of an instance; -1 for another property. */
int getTrackPinProperty (const quorvelle_engine::RackFilter&, const juce::Identifier& property);

//==============================================================================
/** The name of a pin, shown beside it in the window while the mouse stays on what was
    under it when the label appeared; then it fades out and deletes itself.
*/
class RackTooltip  : public juce::Component,
                     private juce::Timer
{
public:
    RackTooltip (juce::Component& pin, juce::Point<int> pointInPin, const juce::String& text, bool onLeft);
    ~RackTooltip() override;

    /** Deletes the label shown for the pin, if there is one (no fade). */
    static void hideTooltipFor (juce::Component* pin);

    /** Shows a pin's label: the old one goes first. */
    static void showFor (juce::Component& pin, juce::Point<int> centreInPin, bool onLeft);

    void paint (juce::Graphics&) override;
    bool hitTest (int, int) override                        { return false; }

    juce::Component* getPin() const noexcept                { return pin; }

    static constexpr float fontHeight = 14.0f;

private:
    void timerCallback() override;

    juce::Component* pin;
    juce::Component* componentUnderMouse;
    juce::Font font;
    juce::GlowEffect glow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RackTooltip)
};

//==============================================================================
/** A connection point: one of the rack's own pins, a plug-in block's pin or a track
    entry's channel pin. Dragging from it draws a rubber band; releasing on a pin that
    may take the connection makes it. Pins are counted from 0, the MIDI pin.
*/
class ConnectionNodule  : public juce::Component,
                          public juce::TooltipClient
{
public:
    ConnectionNodule (quorvelle_engine::ProjectItemID filterID, quorvelle_engine::RackFilterType&, juce::Colour,
                      const juce::String& name, int pinIndex, bool destinationSide, bool isMidi, bool isTrackPin);
    ~ConnectionNodule() override;

    static constexpr int radius = 4;

    /** Places the pin: its circle about the centre, its rectangle reaching to the anchor
        (both in the parent's coordinates).
    */
    void setCentreAndAnchor (int cx, int cy, juce::Point<int> anchor);

    juce::Point<int> getCentre() const noexcept             { return centre; }

    /** The centre in the coordinates of the canvas or panel that holds the wires. */
    juce::Point<int> getCentreInWireParent() const;

    /** Whether a wire may run between this pin and another: opposite sides, both MIDI or
        both audio, and a connection the rack allows.
    */
    bool canConnectTo (const ConnectionNodule* other) const;

    /** True when the other pin would take a wire from this one but the rack refuses it
        because the wire would close a loop through its plug-ins.
    */
    bool wouldMakeLoopWith (const ConnectionNodule* other) const;

    void showHighlight();
    void clearHighlight();
    bool isHighlighted() const noexcept                     { return highlighted; }

    /** The remove-pin menu of a rack pin. */
    void showRackTypeMenu();

    /** The side-chain menu of a plug-in input. */
    void showSidechainMenu();

    //==============================================================================
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paintOverChildren (juce::Graphics&) override;
    juce::String getTooltip() override;

    const quorvelle_engine::ProjectItemID filterID;
    quorvelle_engine::RackFilterType& rackType;
    const juce::Colour colour;
    const int pinIndex;
    const bool destinationSide, isMidi, isTrackPin;

    ConnectorCompBase* getDragWire() const noexcept         { return dragWire.get(); }

private:
    juce::Point<int> centre, anchor;
    juce::Path circle, circleOutline, anchorLine, anchorLineOutline, hitArea;
    std::unique_ptr<ConnectorCompBase> dragWire;
    juce::Component::SafePointer<ConnectionNodule> dropTarget;
    bool highlighted = false;

    juce::Component* getWireParent() const;
    void setDropTarget (ConnectionNodule*);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectionNodule)
};

//==============================================================================
/** An S-shaped wire with an arrow at its middle between two pins. Its ends are kept as
    proportions of the parent's size; either end can be dragged to another pin, or into
    empty space to remove the wire.
*/
class ConnectorCompBase  : public juce::Component
{
public:
    ConnectorCompBase();
    ~ConnectorCompBase() override;

    virtual ConnectionNodule* getSourceNodule() = 0;
    virtual ConnectionNodule* getDestNodule() = 0;
    virtual bool acceptsNodulePair (ConnectionNodule*, ConnectionNodule*)   { return false; }
    virtual void reconnect (bool secondEndDragged, ConnectionNodule* target) = 0;
    virtual void connectNodules (ConnectionNodule* a, ConnectionNodule* b) = 0;
    virtual bool isArrowReversed()                          { return false; }

    /** Re-reads the ends (from the pins, or as stored) and rebuilds the wire. */
    void updateEndPositions (bool fromPins);

    /** Sets an end in pixels of the parent. */
    void setEnd (bool second, juce::Point<int> positionInParent);

    juce::Point<float> getFirstEnd() const noexcept         { return first; }
    juce::Point<float> getSecondEnd() const noexcept        { return second; }

    bool isNewWire = false, isMidiWire = false;

    //==============================================================================
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void parentSizeChanged() override                       { updateEndPositions (true); }

    /** The paths, in the wire's coordinates. */
    juce::Path wireOutline, shadowOutline, hitOutline, arrow, arrowOutline;

protected:
    enum class End { none, first, second };

    juce::Point<float> first, second;
    End draggedEnd = End::none;
    juce::Component::SafePointer<ConnectionNodule> hoveredPin;

    juce::Point<int> toPixels (juce::Point<float>) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectorCompBase)
};

/** A connection of the rack graph, drawn for one FILTERCONNECTION of the rack state. */
class ConnectorComp  : public ConnectorCompBase
{
public:
    ConnectorComp (quorvelle_engine::RackFilterType&, const juce::ValueTree& connection);

    ConnectionNodule* getSourceNodule() override;
    ConnectionNodule* getDestNodule() override;
    void reconnect (bool secondEndDragged, ConnectionNodule* target) override;
    void connectNodules (ConnectionNodule* a, ConnectionNodule* b) override;

    quorvelle_engine::RackFilterType& rackType;
    juce::ValueTree state;

private:
    RackFilterEditor* findCanvas() const;
};

/** The routing between a track's channel and a rack pin for one rack instance: one of
    its "leftTo", "rightTo", "leftFrom" or "rightFrom" properties. The first end is the
    track pin, the second the rack pin.
*/
class TrackConnectorComp  : public ConnectorCompBase
{
public:
    TrackConnectorComp (quorvelle_engine::RackFilterType&, quorvelle_engine::ProjectItemID instance,
                        const juce::Identifier& property);

    ConnectionNodule* getSourceNodule() override;
    ConnectionNodule* getDestNodule() override;
    bool acceptsNodulePair (ConnectionNodule*, ConnectionNodule*) override;
    void reconnect (bool secondEndDragged, ConnectionNodule* target) override;
    void connectNodules (ConnectionNodule* a, ConnectionNodule* b) override;
    bool isArrowReversed() override;

    /** The routing property for a track pin's channel (0 left, 1 right) and side. */
    static juce::Identifier propertyFor (int channel, bool destinationSide);

    quorvelle_engine::RackFilterType& rackType;
    const quorvelle_engine::ProjectItemID instanceID;
    const juce::Identifier property;
};

//==============================================================================
/** A plus-sign button of the rack editor. */
class RackEditorMenuButton  : public EmptyShapeButton
{
public:
    RackEditorMenuButton();
    void lookAndFeelChanged() override;
};

/** What a component needs to take plug-in drags: a red highlight while one is over it. */
class FilterDropTargetBase  : public juce::DragAndDropTarget
{
public:
    virtual ~FilterDropTargetBase() = default;

    virtual void addDroppedFilter (quorvelle_engine::AudioFilter&, juce::Point<int> position) = 0;
    virtual quorvelle_engine::Edit& getEdit() = 0;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override   {}
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    bool shouldDrawDragImageWhenOver() override         { return true; }

    bool dropHighlight = false;

private:
    juce::Component* asComponent();
};

//==============================================================================
/** A plug-in of the rack on the canvas: its ordinary tile with a pin for each input at
    the left and each output at the right, placed from its FILTERINSTANCE's x and y.
*/
class FilterComp  : public juce::Component,
                    public FilterComponentMouseDragListener,
                    public juce::TooltipClient
{
public:
    FilterComp (const juce::ValueTree& instance, quorvelle_engine::RackFilterType&,
                quorvelle_engine::AudioFilter&, quorvelle_engine::SelectionManager&);
    ~FilterComp() override;

    void mouseDown (const juce::MouseEvent&) override   {}
    void mouseDrag (const juce::MouseEvent&) override   {}
    void mouseUp (const juce::MouseEvent&) override     {}
    void parentHierarchyChanged() override              { parentSizeChanged(); }
    bool hitTest (int x, int y) override;
    void resized() override;
    void parentSizeChanged() override;

    void filterMouseDown (FilterComponent*, int x, int y) override;
    void filterMouseDrag (FilterComponent*, int x, int y) override;
    void filterMouseUp (FilterComponent*, int x, int y) override;
    juce::String getTooltip() override                  { return "$rackfilter$"; }

    /** The pin of one side with that index, or null. */
    ConnectionNodule* findPin (bool destinationSide, int index) const;

    FilterComponent* getTile() const noexcept           { return tile.get(); }
    quorvelle_engine::ProjectItemID getFilterID() const;

    /** How far outside the canvas a move must go to become a plug-in drag. */
    static constexpr int dragOutDistance = 70;

    /** A block takes a sixth of the canvas width, at most the widest a block gets. */
    static constexpr int blocksAcross = 6, widestBlock = 128;

    juce::ValueTree state;
    quorvelle_engine::RackFilterType& rackType;

private:
    std::unique_ptr<FilterComponent> tile;
    juce::OwnedArray<ConnectionNodule> pins;
    juce::StringArray inputNames, outputNames;
    int pinRoom = 4;
    juce::Point<int> mouseDownInTile, positionAtMouseDown;
    bool draggedOut = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterComp)
};

//==============================================================================
/** The middle of the rack editor: the rack's pins at its edges, the blocks and wires. */
class RackFilterEditor  : public juce::Component,
                          public juce::TooltipClient,
                          public SelectableComponent,
                          public FilterDropTargetBase,
                          private juce::ValueTree::Listener,
                          private juce::AsyncUpdater,
                          private juce::Button::Listener
{
public:
    RackFilterEditor (quorvelle_engine::RackFilterType&, quorvelle_engine::SelectionManager&);
    ~RackFilterEditor() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    juce::String getTooltip() override;

    quorvelle_engine::Edit& getEdit() override              { return rackType.edit; }
    void addDroppedFilter (quorvelle_engine::AudioFilter&, juce::Point<int> position) override;
    void selectionStatusChanged (bool) override             { repaint(); }

    /** The channel menu: add, rename or delete input and (or) output channels. */
    void showRackTypeMenu (bool inputs, bool outputs);

    /** Rebuilds and places the rack's own pins from the rack state. */
    void updateIONodules();

    /** The pin a wire end names: a rack pin for the null id, else a block's pin. */
    ConnectionNodule* findNodule (quorvelle_engine::ProjectItemID, bool sourceEnd, int pin) const;

    /** Acts on a channel-menu result (ids as the menu gives them). */
    void handleChannelMenuResult (int result);

    /** The blocks and wires, in list order. */
    juce::Array<FilterComp*> getBlocks() const;
    juce::Array<ConnectorComp*> getWires() const;
    const juce::OwnedArray<ConnectionNodule>& getInputNodules() const noexcept   { return inputNodules; }
    const juce::OwnedArray<ConnectionNodule>& getOutputNodules() const noexcept  { return outputNodules; }

    juce::Button& getInputChannelButton() noexcept          { return inputButton; }
    juce::Button& getOutputChannelButton() noexcept         { return outputButton; }
    NewFilterGenerator& getGenerator() noexcept             { return *generator; }

    quorvelle_engine::RackFilterType& rackType;
    quorvelle_engine::SelectionManager& selectionManager;

    /** Runs the pending rebuild now (tests and the window call it). */
    void flushUpdate()                                      { handleUpdateNowIfNeeded(); }

private:
    struct CompList;
    struct ConnectorList;

    juce::OwnedArray<ConnectionNodule> inputNodules, outputNodules;
    std::unique_ptr<NewFilterGenerator> generator;
    RackEditorMenuButton inputButton, outputButton;
    std::unique_ptr<CompList> blocks;
    std::unique_ptr<ConnectorList> wires;

    /** The canvas's flat background, kept as a picture: copying it is a few times cheaper
        than filling the canvas pixel by pixel at every paint.
    */
    juce::Image backgroundPicture;
    juce::Colour backgroundColour;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override  { triggerAsyncUpdate(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override               { triggerAsyncUpdate(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override        { triggerAsyncUpdate(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override                { triggerAsyncUpdate(); }
    void valueTreeParentChanged (juce::ValueTree&) override                              { triggerAsyncUpdate(); }
    void valueTreeRedirected (juce::ValueTree&) override                                 { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override;
    void buttonClicked (juce::Button*) override;
    void updateNodules (juce::OwnedArray<ConnectionNodule>&, const juce::StringArray& names, bool inputs);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RackFilterEditor)
};

//==============================================================================
class RackInputOutputEditor;

/** Tells an I/O panel when the edit's tracks, their plug-ins or an instance's routing
    change; any number of changes make one rebuild per kind at the next message.
*/
class TrackTreeWatcher  : private juce::ValueTree::Listener,
                          private juce::AsyncUpdater
{
public:
    TrackTreeWatcher (RackInputOutputEditor&, quorvelle_engine::RackFilterType&);
    ~TrackTreeWatcher() override;

    static bool isTrackTree (const juce::ValueTree&);
    static bool isTrackTreeChange (const juce::ValueTree& parent, const juce::ValueTree& child);

    void flush()                                            { handleUpdateNowIfNeeded(); }

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;
    void valueTreeParentChanged (juce::ValueTree&) override     {}
    void valueTreeRedirected (juce::ValueTree&) override        {}
    void handleAsyncUpdate() override;

    RackInputOutputEditor& owner;
    juce::ValueTree editTree;
    bool tracksChanged = false, wiringChanged = false;
};

/** A rack instance in an I/O panel: a box in its track's colour with its track's name,
    pins for the track's left and right channel and, when tall enough, the instance's
    level bars of that side.
*/
class TrackInputOutputComp  : public juce::Component,
                              public juce::TooltipClient
{
public:
    TrackInputOutputComp (quorvelle_engine::RackFilter&, quorvelle_engine::SelectionManager&, bool panelIsInputs,
                          float relativePosition);
    ~TrackInputOutputComp() override;

    /** The box: selects the instance when clicked, opens a level control on a bar. */
    class InputOutputComponent  : public juce::Component,
                                  public quorvelle_engine::SelectableListener,
                                  public juce::ChangeListener
    {
    public:
        InputOutputComponent (quorvelle_engine::RackFilterType&, quorvelle_engine::SelectionManager&,
                              quorvelle_engine::ProjectItemID, bool outputSide);
        ~InputOutputComponent() override;

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void paintOverChildren (juce::Graphics&) override;
        void resized() override;
        void selectableObjectChanged (quorvelle_engine::Selectable*) override;
        void selectableObjectDeleted (quorvelle_engine::Selectable*) override;
        void changeListenerCallback (juce::ChangeBroadcaster*) override;

        /** The bars' area, empty when the box is too low for bars or has no levels. */
        juce::Rectangle<int> getBarsArea() const;

        quorvelle_engine::RackFilterType& rackType;
        quorvelle_engine::SelectionManager& selectionManager;
        const quorvelle_engine::ProjectItemID instanceID;
        const bool outputSide;

        quorvelle_engine::RackFilter* instance = nullptr;
        quorvelle_engine::AutomatableParameter::Ptr leftParam, rightParam;
        bool levelsLinked = false, selected = false;
        juce::Path body, outline;
    };

    void mouseDown (const juce::MouseEvent&) override   {}
    void mouseDrag (const juce::MouseEvent&) override   {}
    void mouseUp (const juce::MouseEvent&) override     {}
    void parentHierarchyChanged() override              { parentSizeChanged(); }
    bool hitTest (int x, int y) override;
    void resized() override;
    void parentSizeChanged() override;
    juce::String getTooltip() override                  { return TRANS("Track Inputs"); }

    const juce::OwnedArray<ConnectionNodule>& getPins() const noexcept  { return pins; }

    quorvelle_engine::RackFilterType& rackType;
    const quorvelle_engine::ProjectItemID instanceID;
    const bool outputSide;
    float relativePosition;
    InputOutputComponent box;

private:
    juce::OwnedArray<ConnectionNodule> pins;
    int sizeStep = 4;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackInputOutputComp)
};

/** A side panel of the rack editor: the rack's inputs fed by its instances' tracks (the
    left panel) or its outputs going back to them (the right panel).
*/
class RackInputOutputEditor  : public juce::Component,
                               private juce::ValueTree::Listener,
                               private juce::AsyncUpdater,
                               private juce::Button::Listener
{
public:
    RackInputOutputEditor (quorvelle_engine::RackFilterType&, quorvelle_engine::SelectionManager&, bool inputs);
    ~RackInputOutputEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Rebuilds the entries, rack pins and wires from the model. */
    void updateComponents();

    /** The plus button's "Add to track" menu. */
    void showMenu();

    /** The rack instances of the edit that use this rack type: tracks in order, then
        the master plug-ins.
    */
    juce::Array<quorvelle_engine::RackFilter*> findInstances() const;

    const juce::OwnedArray<TrackInputOutputComp>& getEntries() const noexcept   { return entries; }
    const juce::OwnedArray<ConnectionNodule>& getRackPins() const noexcept      { return rackPins; }
    const juce::OwnedArray<TrackConnectorComp>& getWires() const noexcept       { return wires; }
    juce::Button& getPlusButton() noexcept                  { return plusButton; }
    TrackTreeWatcher& getWatcher() noexcept                 { return *watcher; }

    /** Runs the pending rebuilds now. */
    void flushUpdate()                                      { handleUpdateNowIfNeeded(); watcher->flush(); }

    quorvelle_engine::RackFilterType& rackType;
    quorvelle_engine::SelectionManager& selectionManager;
    const bool inputs;

private:
    RackEditorMenuButton plusButton;
    std::unique_ptr<TrackTreeWatcher> watcher;
    juce::OwnedArray<TrackInputOutputComp> entries;
    juce::OwnedArray<ConnectionNodule> rackPins;
    juce::OwnedArray<TrackConnectorComp> wires;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override               { triggerAsyncUpdate(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override        { triggerAsyncUpdate(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override                { triggerAsyncUpdate(); }
    void valueTreeParentChanged (juce::ValueTree&) override                              { triggerAsyncUpdate(); }
    void valueTreeRedirected (juce::ValueTree&) override                                 { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override;
    void buttonClicked (juce::Button*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RackInputOutputEditor)
};

//==============================================================================
/** The rack editor's content: the two I/O panels, the canvas and the properties panel,
    with a selection of its own in which the rack type starts selected.
*/
class RackEditorContentComp  : public juce::Component,
                               public quorvelle_engine::SelectionManager::ComponentWithSelectionManager,
                               public FocusReturningDragContainer
{
public:
    explicit RackEditorContentComp (quorvelle_engine::RackFilterType&);
    ~RackEditorContentComp() override;

    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    quorvelle_engine::SelectionManager* getSelectionManager() override  { return &selectionManager; }

    void setIOPanelsVisible (bool);
    void setDetailPanelVisible (bool);

    /** Runs every pending rebuild of the canvas and panels now. */
    void flushUpdates();

    /** The open rack editor content that shows the rack type, or null. */
    static RackEditorContentComp* findFor (const quorvelle_engine::RackFilterType&);

    quorvelle_engine::SelectionManager selectionManager;
    quorvelle_engine::RackFilterType& rackType;
    RackInputOutputEditor leftPanel, rightPanel;
    RackFilterEditor canvas;
    std::unique_ptr<DetailComponentHolder> detailPanel;

    static constexpr int ioPanelWidth = 150, detailPanelHeight = 200;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RackEditorContentComp)
};

//==============================================================================
/** The floating window of one rack type's editor. */
class RackEditorWindow  : public PluginWindowBase
{
public:
    RackEditorWindow (quorvelle_engine::RackFilterType&, RackEditorContentComp*);
    ~RackEditorWindow() override;

    void userTriedToCloseWindow() override;
    void lookAndFeelChanged() override;
    void resized() override;
    void moved() override;
    juce::String getWindowTitle() override;
    void buttonClicked (juce::Button*) override;

    void setIOPanelsVisible();
    void setDetailPanelVisible();

    RackEditorContentComp* getContent() const;

    quorvelle_engine::RackFilterType& rackType;
    EmptyShapeButton detailPanelButton, ioPanelsButton;

    static constexpr int minimumWidth = 500, minimumHeight = 400;

private:
    void storeBounds();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RackEditorWindow)
};

/** Opens (or brings to the front) the rack type's editor window. */
void showRackEditor (quorvelle_engine::RackFilterType&);

/** The open rack editor of a rack type, or null. */
RackEditorWindow* findRackEditorWindow (const quorvelle_engine::RackFilterType&);

/** Makes the rack types' window states open rack editor windows. */
void installRackEditorWindows();

} // namespace RackEditorClasses

