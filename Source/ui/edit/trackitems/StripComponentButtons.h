// The hover overlay of a clip strip: a bar along its top that drags whole clips, with
// small dragger buttons that trim, slip, stretch and copy, and the loop, linked-copy
// and clip-effects buttons.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TrackItemComponent;
class DragClipsOperation;
namespace quorvelle_engine { class TrackItem; }

/** The kind of a dragger button, which is also the kind of drag it starts. */
using StripDraggerButtonType = int;

namespace StripDraggerButtonTypes
{
    constexpr StripDraggerButtonType trimStart = 0, trimStartWithContents = 1, moveEdges = 2, slipContents = 3,
                                     toggleLoop = 4, linkedCopy = 5, clipEffectsMenu = 6, trimEndWithContents = 7,
                                     trimEnd = 8, markerStart = 9, markerEnd = 10, wholeItem = 11;
}

//==============================================================================
class StripComponentButtons  : public juce::Component,
                               public juce::TooltipClient
{
public:
    /** The bar of a strip, with the buttons of the given types (by default every type
        from trimStart to markerEnd, in order).
    */
    StripComponentButtons (quorvelle_engine::TrackItem&, TrackItemComponent& owner);
    StripComponentButtons (quorvelle_engine::TrackItem&, TrackItemComponent& owner,
                           const juce::Array<StripDraggerButtonType>& buttonTypes);
    ~StripComponentButtons() override;

    class StripDraggerButton;

    /** Creates a button of the type, appends it and adds it visible. */
    StripDraggerButton* addDraggerButton (StripDraggerButtonType);

    /** The click action of toggleLoop, linkedCopy and clipEffectsMenu; nothing for
        other types or items of the wrong kind.
    */
    void buttonToggled (StripDraggerButtonType);

    /** The first button of the type, or null. */
    StripDraggerButton* getButton (StripDraggerButtonType) const;
    int getNumButtons() const noexcept                  { return buttons.size(); }
    StripDraggerButton* getButtonAt (int index) const noexcept  { return buttons[index]; }

    quorvelle_engine::TrackItem& getItem() const noexcept   { return item; }
    TrackItemComponent& getOwner() const noexcept       { return owner; }

    /** True when the item is in the selection of the nearest ancestor's manager. */
    bool isItemSelected() const;

    bool dragsHorizontally = true, dragsVertically = true, allowsStretch = true;

    /** Starts the drag of the type (none outside an edit window), committing any drag
        still held first.
    */
    void startDrag (const juce::MouseEvent&, StripDraggerButtonType, bool stretch);

    /** A drag step to the screen position, its hint shown in a bubble over the
        component; nothing without a drag.
    */
    void showDragHint (juce::Point<int> screenPosition, juce::Component& bubbleTarget);

    /** Commits the drag in progress (when there is one) and hides its bubble. */
    bool endDrag();

    /** The drag in progress, or null. */
    DragClipsOperation* getDragOperation() const noexcept   { return dragOperation.get(); }

    /** Where a drag event puts the pointer: the event's point, or the press point on an
        axis the bar does not drag along; in screen coordinates.
    */
    juce::Point<int> getDragPosition (const juce::MouseEvent&) const;

    juce::String getTooltip() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

protected:
    quorvelle_engine::TrackItem& item;
    TrackItemComponent& owner;
    juce::OwnedArray<StripDraggerButton> buttons;
    std::unique_ptr<DragClipsOperation> dragOperation;

private:
    void showLinkMenu();
    void showClipEffectsMenu();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StripComponentButtons)
};

//==============================================================================
/** One small button of the bar: drags (all types but the two click types) or clicks. */
class StripComponentButtons::StripDraggerButton  : public juce::Component,
                                                   public juce::TooltipClient,
                                                   public juce::AsyncUpdater
{
public:
    StripDraggerButton (StripDraggerButtonType, StripComponentButtons&);
    ~StripDraggerButton() override;

    /** The state shown in light green: looping, linked, with clip effects. */
    bool isOn() const;

    juce::String getTooltip() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void handleAsyncUpdate() override;

    const StripDraggerButtonType type;
    StripComponentButtons& owner;
    const bool isClickButton;
    bool isPressed = false;
    juce::Point<int> lastDragPosition;
    juce::Path icon;
};
