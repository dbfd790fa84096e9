// The base of every component that shows one item on a track's clip lane (placement,
// selection gestures, hover overlay), its variant for key and time-signature changes
// that drags them by beats, and the process-wide manager that creates and owns them.
#pragma once

#include "../../SelectableComponent.h"

#include <quorvelle_engine/model/clips/quorvelle_TrackItem.h>

#include <functional>
#include <map>

class TrackItemHolder;
class TrackItemComponentManager;
namespace quorvelle_engine { class EditViewState; }

//==============================================================================
/** Shows one item of a track on its lane.

    Lanes never own these: the TrackItemComponentManager creates and owns them, a lane
    only adds them as children while their item is in view. The component places itself
    from the item's times and the lane's time window, owns the hover overlay (the strip
    buttons of a clip strip) that shows while the mouse is over it or the item is
    selected, and hands the gestures it does not take itself (lasso with alt, presses
    on a selected item, pop-up clicks, drags past 11 pixels) to the lane.
*/
class TrackItemComponent  : public juce::Component,
                            public SelectableComponent,
                            public juce::AsyncUpdater
{
public:
    /** Binds the component to the item and the selection manager. With showNow the
        component is made visible and, when the item is selected, shows its overlay
        right after creation.
    */
    TrackItemComponent (quorvelle_engine::TrackItem&, quorvelle_engine::SelectionManager&, bool showNow);
    ~TrackItemComponent() override;

    //==============================================================================
    /** The live component of the item, or a new one of the kind its class needs when
        there is none and createIfMissing is set. Null for a null item, a null manager,
        an item kind without a component, or no match without creation. Every look-up
        restarts the manager's purge timer with 1000 ms.
    */
    static TrackItemComponent* createComponentFor (TrackItemComponentManager*, quorvelle_engine::TrackItem*,
                                                   quorvelle_engine::SelectionManager&, bool createIfMissing);

    //==============================================================================
    /** Calls createOverlay (posted by the constructor of a selected item's component). */
    void handleAsyncUpdate() override;

    /** The item's start to its end (never shorter than empty). */
    virtual juce::Range<double> getTimeRange() const;

    /** Places the component in the lane: from the lane's item rectangle when the lane
        placed it in this pass, else as an empty rectangle at the item's start.
    */
    virtual void updatePosition (TrackItemHolder&);

    /** Draws the item frame over the component (called from paintOverChildren). */
    virtual void paintOverlay (juce::Graphics&);

    /** Draws the item into a rectangle of a folder track's ghost view; nothing here. */
    virtual void paintGhost (juce::Graphics&, juce::Rectangle<int> area);

    void selectionStatusChanged (bool isNowSelected) override;

    /** Brings the siblings that lie inside this item, more than 4 pixels in from both of
        its ends, in front of it.
    */
    void bringEnclosedItemsToFront();

    /** The item reported a change: placed again in its lane and repainted. */
    virtual void changeToSelectable();

    /** Selection by click; shift on a clip selects the range from the selected items
        to this one.
    */
    void userPressedMouse (const juce::MouseEvent&) override;

    /** Makes the hover overlay when there is none; nothing here. */
    virtual void createOverlay() {}

    //==============================================================================
    /** The only way the overlay changes: deletes the old one (and its hide timer), and
        for a new one (taken over) starts a 100 ms hide timer and adds it on top.
    */
    void setOverlayComponent (juce::Component* newOverlay);

    juce::Component* getOverlayComponent() const noexcept   { return overlayComponent.get(); }
    bool hasHideTimer() const noexcept                      { return hideTimer != nullptr; }

    /** One tick of the hide timer: removes the overlay unless the item is selected or
        the mouse lies inside the component.
    */
    void hideTimerTick();

    /** The shown item (held until the component goes, or its edit does). Use only
        while isItemAlive().
    */
    quorvelle_engine::TrackItem& getItem() const noexcept   { return *itemPointer; }

    /** The shown item's address, which may be tested after the item has gone. */
    const quorvelle_engine::TrackItem* getItemPointer() const noexcept  { return itemPointer; }

    /** False once the item has reported its deletion or its edit is being deleted. */
    bool isItemAlive() const noexcept                       { return getSelectable() != nullptr && item != nullptr; }

    /** The item's edit is being deleted: the component lets go of the item so that the
        edit can delete it (the component itself waits for the purge). Derived
        components that hold the item again release it and call this version.
    */
    virtual void editIsBeingDeleted();

    /** The view state of the item's edit window: the lane's, else that of the edit tab
        that shows the item's edit; null when neither exists.
    */
    quorvelle_engine::EditViewState* findViewState() const;

    //==============================================================================
    /** Times and the placed flag of the last position update. */
    double itemStart = 0.0, leftEdgeTime = 0.0, rightEdgeTime = 0.0;

    /** Set by the lane while it lays the component out in the current pass. */
    bool placedByHolder = false;

    //==============================================================================
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    juce::MouseCursor getMouseCursor() override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    /** The overlay's buttons depend on where the component lies in its lane. */
    void moved() override;

    /** The frame's look and the two clipping flags that paintOverlay passes. */
    bool isClippedLeft() const noexcept                     { return getX() < 0; }
    bool isClippedRight() const noexcept;

protected:
    /** True when the point (in this component's coordinates) lies inside it and the
        deepest component there is this one or one of its descendants.
    */
    bool isMouseOverThisOrChild (juce::Point<int> localPoint) const;

    /** Repaints the component of the item's group clip, when the item is in a group. */
    void repaintGroupClip();

    /** Sets the view state's paste-after-selection flag when the item is selected. */
    void markPasteAfterSelection();

    /** The press state of the current gesture. */
    bool lassoGesture = false, clickHandledHere = false;

    /** Friends of the gesture code: the draggable variant reuses the lasso steps. */
    void updateLasso (const juce::MouseEvent&);
    void endLasso();

private:
    class HideTimer;
    friend class HideTimer;
    class EditWatcher;

    quorvelle_engine::TrackItem* itemPointer;
    std::unique_ptr<EditWatcher> editWatcher;

    std::unique_ptr<HideTimer> hideTimer;
    std::unique_ptr<juce::Component> overlayComponent;
    juce::ReferenceCountedObjectPtr<quorvelle_engine::TrackItem> item;

    void selectableChanged() override       { changeToSelectable(); }
    void showEditOpsMenuLater();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackItemComponent)
};

//==============================================================================
/** The base of the key and time-signature strips: a press selects the setting, and a
    drag moves every selected key and time-signature setting of the edit by the same
    number of beats, as one undo step.
*/
class DraggableTrackItemComponent  : public TrackItemComponent
{
public:
    using TrackItemComponent::TrackItemComponent;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** These items draw no frame. */
    void paintOverlay (juce::Graphics&) override   {}

    double dragStartBeat = 0.0;
    int mouseDownX = 0;
    bool isDragging = false;
};

//==============================================================================
/** Owns every TrackItemComponent of the process, in creation order, and deletes those
    that have had no parent for a while (1000 ms after the last look-up, then every
    3000 ms while components exist).

    Which component an item gets is decided by the registered kinds: each kind is one
    function that makes the component for the items it shows (null for any other item),
    registered under a rank; kinds are tried from the lowest rank up and the first
    component made wins. Adding the strip of a new clip kind is one registerKind call.
*/
class TrackItemComponentManager  : public juce::Timer,
                                   private juce::DeletedAtShutdown
{
public:
    /** The singleton, made on first use; null while it is being made. */
    static TrackItemComponentManager* getInstance();

    /** The singleton if it exists. */
    static TrackItemComponentManager* getInstanceWithoutCreating() noexcept;

    /** Makes the component for an item it shows, else null. */
    using Creator = std::function<TrackItemComponent* (quorvelle_engine::TrackItem&, quorvelle_engine::SelectionManager&)>;

    /** The ranks of the item kinds: the order in which the item's class is tested, so
        that a kind whose class derives from another's is tested first.
    */
    enum KindRank
    {
        midiClipRank        = 100,
        editClipRank        = 200,
        timeSigRank         = 300,
        pitchRank           = 400,
        markerClipRank      = 500,
        collectionClipRank  = 600,
        stepClipRank        = 700,
        audioClipRank       = 800
    };

    /** Registers (or, for a rank already taken, replaces) the kind of that rank. */
    static void registerKind (int rank, Creator);

    /** Registers the kind that shows every item of the class ItemType (and of classes
        derived from it) with a ComponentType made from the item and the manager.
    */
    template <typename ItemType, typename ComponentType>
    static void registerKindOf (int rank)
    {
        registerKind (rank, [] (quorvelle_engine::TrackItem& i, quorvelle_engine::SelectionManager& sm) -> TrackItemComponent*
        {
            if (auto* item = dynamic_cast<ItemType*> (&i))
                return new ComponentType (*item, sm);

            return nullptr;
        });
    }

    /** Takes the kind of that rank out (tests); nothing when none is registered. */
    static void unregisterKind (int rank);

    /** Makes the component of the first kind that shows the item, or null. */
    static TrackItemComponent* createComponentOfKind (quorvelle_engine::TrackItem&, quorvelle_engine::SelectionManager&);

    /** The components, in creation order. */
    int getNumComponents() const noexcept                   { return components.size(); }
    TrackItemComponent* getComponent (int index) const noexcept    { return components[index]; }

    /** The live component that shows the item, or null. */
    TrackItemComponent* findComponentFor (const quorvelle_engine::TrackItem*) const;

    /** Appends a new component (taken over). */
    void addComponent (TrackItemComponent*);

    /** The purge: deletes every component without a parent; then restarts with
        3000 ms while components remain, else stops.
    */
    void timerCallback() override;

private:
    TrackItemComponentManager() = default;
    ~TrackItemComponentManager() override;

    juce::OwnedArray<TrackItemComponent> components;

    static std::map<int, Creator>& getKinds();

    JUCE_DECLARE_NON_COPYABLE (TrackItemComponentManager)
};
