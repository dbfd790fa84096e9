// The plug-in tile: the arrow-tag block every plug-in of a track, clip or master chain is
// drawn as, the tile of one plug-in with its state overlays, selection, quick control,
// menu, parameter choice and drag and drop, and the tile that writes the plug-in's name.
#pragma once

#include "../../SelectableComponent.h"
#include "../NewItemGenerators.h"

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterComponent.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationDragDropTarget.h>
#include <quorvelle_engine/utilities/quorvelle_MouseHoverDetector.h>

class VolumeAndPanControl;
class LevelMeterComponent;
class FilterComponent;

//==============================================================================
/** The plug-in block: an arrow tag whose left edge is notched in and whose right edge
    points out, filled and outlined by the look-and-feel in a colour read at every paint.
*/
class StandardFilterDrawComponent  : public juce::Component
{
public:
    /** The colour is a reference to an entry of the colour table, read at every paint. */
    explicit StandardFilterDrawComponent (const juce::Colour& blockColour);

    virtual bool shouldFillBackground() = 0;
    virtual juce::Colour getHighlightColour()               { return juce::Colours::transparentBlack; }
    virtual bool isBlockSelected()                          { return false; }

    bool hitTest (int x, int y) override;
    void lookAndFeelChanged() override                      { resized(); }
    void paint (juce::Graphics&) override;
    void resized() override;

    const juce::Path& getOutline() const noexcept           { return outline; }

    /** The colour-table entry the block is drawn in. */
    const juce::Colour& getColourEntry() const noexcept     { return colour; }

    /** The block outline of a w × h block. */
    static juce::Path createOutline (float w, float h);

protected:
    juce::Colour highlightColour { juce::Colours::transparentBlack };
    juce::Path outline, outlineStroke;
    const juce::Colour& colour;
};

//==============================================================================
/** An owner that moves tiles itself (the rack editor's blocks): it gets the presses,
    drags and releases outside the quick-control bar, and the tile starts no drag.
*/
class FilterComponentMouseDragListener
{
public:
    virtual ~FilterComponentMouseDragListener() = default;
    virtual void filterMouseDown (FilterComponent*, int x, int y) = 0;
    virtual void filterMouseDrag (FilterComponent*, int x, int y) = 0;
    virtual void filterMouseUp (FilterComponent*, int x, int y) = 0;
};

//==============================================================================
/** The tile of one plug-in. */
class FilterComponent  : public quorvelle_engine::AudioFilterComponent,
                         public StandardFilterDrawComponent,
                         public SelectableComponent,
                         public juce::TooltipClient,
                         public quorvelle_engine::AutomationDragDropTarget,
                         public quorvelle_engine::MouseHoverDetector,
                         public juce::Timer
{
public:
    FilterComponent (quorvelle_engine::AudioFilter&, quorvelle_engine::SelectionManager&,
                     const juce::Colour& blockColour, bool repaintOnAnyChange);
    ~FilterComponent() override;

    quorvelle_engine::AudioFilter& getFilter() const noexcept     { return *filter; }

    /** The track whose header shows the tile; null elsewhere. */
    void setTrack (quorvelle_engine::Track* t) noexcept            { ownerTrack = t; }
    quorvelle_engine::Track* getOwnerTrack() const noexcept        { return ownerTrack; }

    /** The fader of a volume-and-pan tile, else null. */
    virtual VolumeAndPanControl* getVolumeControl() const noexcept  { return nullptr; }

    /** The meter of a level-meter tile, else null. */
    virtual LevelMeterComponent* getMeter() const noexcept          { return nullptr; }

    /** Set by an owner that moves the tile itself, right after creating it. */
    FilterComponentMouseDragListener* mouseDragListener = nullptr;

    //==============================================================================
    void updateColour() override;

    /** Fills the tile's context menu. */
    virtual void showPopupMenu (juce::PopupMenu&);

    /** Acts on a chosen context-menu item (never 0). */
    virtual void handleMenuResult (int itemId);

    /** What the menu's wrap item wraps in a new rack: the selection when this tile's
        plug-in is in it, else this plug-in alone.
    */
    juce::Array<quorvelle_engine::Selectable*> getObjectsToWrap (quorvelle_engine::SelectionManager&) const;

    /** The item ids of the context menu. */
    enum MenuIds
    {
        enableItem = 1, enableAllItem = 2, selectAllInTrackItem = 3, selectSameTypeItem = 4, deleteItem = 5,
        clearAutomationItem = 6, replaceItem = 7, wrapInRackItem = 8, saveAsPresetItem = 9, addNewItem = 10,
        showCurveBase = 0x123000, noQuickControlItem = 0x234000, quickControlBase = 0x234001,
        rackQuickControlBase = 0x440000, learnItem = 1000000
    };

    /** Adds the parameters of a tree node (and its groups as sub-menus) with ids base id
        + parameter index. With a ticked parameter that one is ticked and coloured;
        without one, parameters with automation are coloured. A parameter that cannot be
        assigned is shown disabled. The "Learn" item comes first when asked for and there
        is more than one parameter.
    */
    static void addParameterMenuItems (quorvelle_engine::AutomatableEditElement&, int baseId,
                                       const quorvelle_engine::ParameterTreeNode&, juce::PopupMenu&,
                                       quorvelle_engine::AutomatableParameter* ticked, bool addLearnItem);

    /** The parameter a drop onto the tile assigns: the only one at once, else one the user
        picks from a menu (with "Learn" when learnChosen is given; it is set when chosen).
    */
    quorvelle_engine::AutomatableParameter::Ptr chooseParameterForDrop (bool* learnChosen);

    /** The drag description of a dragged tile: the plug-in itself, or a copy of it with a
        new id while a modifier key is held.
    */
    struct DragSource  : public FilterDragSource
    {
        explicit DragSource (FilterComponent&);

        juce::ReferenceCountedObjectPtr<quorvelle_engine::AudioFilter> createFilter (quorvelle_engine::Edit&, int mode, bool create) override;
        bool createsNewFilter() override;

        quorvelle_engine::AudioFilter::Ptr filter;
        juce::Component::SafePointer<juce::Component> tile;
    };

    /** The quick-control area of a w × h tile (empty without a quick-control parameter). */
    juce::Rectangle<int> getQuickControlArea() const;

    bool isPresetDragOver() const noexcept                  { return presetDragOver; }
    bool isNewLfoDragOver() const noexcept                  { return newLfoDragOver; }
    bool isHoverBubbleShown() const noexcept                { return hoverBubbleShown; }
    bool repaintsOnAnyChange() const noexcept               { return repaintOnAnyChange; }

    //==============================================================================
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    bool hitTest (int x, int y) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override      {}
    void mouseHovered (int x, int y) override;
    void mouseMovedAfterHover() override;
    juce::MouseCursor getMouseCursor() override;
    void selectionStatusChanged (bool) override;
    void selectableChanged() override;
    bool hasAnAutomatableParameter() override;
    quorvelle_engine::AutomatableParameter::Ptr getAssociatedParameter() override   { return {}; }
    quorvelle_engine::AutomatableParameter::Ptr getParameterForDrop (bool& startLearn) override;
    /** Opens the Parameter Learn window for this plug-in: each parameter learnt goes to
        the source that was dropped.
    */
    void startParameterLearn (quorvelle_engine::ParameterisableDragDropSource*) override;
    juce::String getTooltip() override;
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    bool shouldFillBackground() override                    { return ownerTrack == nullptr; }
    juce::Colour getHighlightColour() override;
    bool isBlockSelected() override                         { return isSelected(); }
    void timerCallback() override;

protected:
    /** Starts the quick-control timer when there is a quick-control parameter, else stops it. */
    void updateQuickControlTimer();

    /** Whether the plug-in's state changed in a way the tile draws: its enabled state
        unless every change counts.
    */
    bool needsRepaintForChange() const;

    quorvelle_engine::AudioFilter::Ptr filter;
    quorvelle_engine::Track* ownerTrack = nullptr;
    const bool repaintOnAnyChange;
    bool drawnDisabled = false, hoverBubbleShown = false, quickControlPressed = false;
    bool presetDragOver = false, newLfoDragOver = false;
    juce::Path crossPath;
    float lastQuickControlValue = 0.0f;

private:
    void createLfoAndAssign();

    JUCE_DECLARE_WEAK_REFERENCEABLE (FilterComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterComponent)
};

//==============================================================================
/** A tile that writes the plug-in's name in the block, optionally over an icon, or shows
    an icon drawable instead, and draws the quick-control bar.
*/
class TextOnlyFilterComponent  : public FilterComponent
{
public:
    TextOnlyFilterComponent (quorvelle_engine::AudioFilter&, quorvelle_engine::SelectionManager&,
                             const juce::Colour& blockColour, std::unique_ptr<juce::Path> icon,
                             bool repaintOnAnyChange, float iconOpacity);

    /** Deletes the icon drawable and repaints. */
    void clearIconDrawable();

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void selectableChanged() override;

    float getIconOpacity() const noexcept                   { return iconOpacity; }
    const juce::Path* getIcon() const noexcept              { return icon.get(); }

protected:
    std::unique_ptr<juce::Path> icon;
    std::unique_ptr<juce::Drawable> iconDrawable;
    const float iconOpacity;
    juce::Font font;
};

/** The tile of a plug-in, of the class its kind calls for, with its colour entry, repaint
    rule and icon; the caller owns it. Kinds without a tile of their own get the text tile.
*/
std::unique_ptr<FilterComponent> createFilterComponent (quorvelle_engine::AudioFilter&, quorvelle_engine::SelectionManager&);
