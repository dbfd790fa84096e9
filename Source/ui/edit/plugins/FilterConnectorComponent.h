// The drop places before, between and after plug-in tiles, where dragged plug-ins (a
// tile being moved or copied, a new plug-in) are put into a plug-in list.
#pragma once

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>

namespace quorvelle_engine { class AudioFilterList; class Edit; class SelectionManager; class Track; }

//==============================================================================
/** A drop place between plug-in tiles: it accepts plug-in drags, highlights while one
    is over it, and hands the dropped plug-in to its owner.
*/
class FilterConnectorComponent  : public juce::Component,
                                  public juce::DragAndDropTarget
{
public:
    /** The mode is the chooser mode the dragged source is asked with (0 track and
        master plug-ins, 1 the text plug-in only, 2 clip plug-ins).
    */
    FilterConnectorComponent (quorvelle_engine::Edit&, int mode);

    /** The plug-in the drag stood for (the dragged one, a copy or a new one). */
    virtual void filterDroppedOnConnector (quorvelle_engine::AudioFilter::Ptr, bool selectIt) = 0;

    /** Whether the place takes the plug-in. */
    virtual bool canAcceptFilter (quorvelle_engine::AudioFilter&) = 0;

    /** Outside a plug-in drag the place lets the mouse through to what lies below. */
    bool hitTest (int x, int y) override;

    /** Whether a drag of this description is one the places take: a plug-in or a
        plug-in preset.
    */
    static bool isPluginDrag (const juce::var& description, juce::Component* sourceComponent);

    /** The description of the drag that a mouse source with a button down is running
        through the drag-and-drop container under it, or void when none is.
    */
    static juce::var getActiveDragDescription();

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    void paint (juce::Graphics&) override;

    bool isDragOver() const noexcept                        { return dragOver; }

    quorvelle_engine::Edit& edit;
    const int mode;

private:
    bool dragOver = false;
};

/** The index at which a plug-in goes so that it ends up before the plug-in now at the
    target index of the list (filters in their order): -1 when it is already there
    (the target is just before or just after it), else the target, lowered by one when
    the plug-in is in the list before it.
*/
int getIndexForMove (const juce::Array<quorvelle_engine::AudioFilter*>& filters, const quorvelle_engine::AudioFilter&, int target);

/** Moves (or inserts) a plug-in into a list before the plug-in now at the target index
    (past the end: at the end); nothing when it is already there. True when the list
    holds the plug-in afterwards.
*/
bool moveFilterIntoList (quorvelle_engine::AudioFilterList&, quorvelle_engine::AudioFilter&, int target);

//==============================================================================
/** The drop target of a whole plug-in area: a row of tiles with their drop places.

    While a plug-in is dragged over the area (a FilterDragSource: a tile, a new plug-in
    from the tile, the selector or a list), the place nearest the pointer lights as if
    the drag were over it, and a drop anywhere in the area goes to that place, so that a
    drop on a tile's middle, or on the free part of the row, puts the plug-in beside it.
    A place that refuses the plug-in stays dark, and a drop with no lit place says in a
    bubble that the plug-in cannot go there. Outside such drags the area lets the mouse
    through, and other drags (presets, LFOs, parameters) reach the tiles and places
    below it.
*/
class FilterConnectorDropArea  : public juce::Component,
                                 public juce::DragAndDropTarget
{
public:
    /** The function gives the area's places, in their order, when a drag needs them. */
    explicit FilterConnectorDropArea (std::function<juce::Array<FilterConnectorComponent*>()> getConnectors);

    /** Of the places, the one nearest a point of the area: the least distance from the
        point to the vertical line through its middle (over its height), the earlier place
        when two are as near. Null when there is none.
    */
    FilterConnectorComponent* findNearestConnector (juce::Point<int>) const;

    /** The place lit for the drag over the area, or null (also while the place nearest
        the pointer refuses the dragged plug-in).
    */
    FilterConnectorComponent* getTargetConnector() const noexcept
    {
        return target != nullptr && target->isDragOver() ? target.getComponent() : nullptr;
    }

    bool hitTest (int x, int y) override;
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

private:
    std::function<juce::Array<FilterConnectorComponent*>()> getConnectors;
    juce::Component::SafePointer<FilterConnectorComponent> target;
    bool dragInside = false;

    /** The details as the place sees them: the position in its own coordinates. */
    SourceDetails detailsFor (const FilterConnectorComponent&, const SourceDetails&) const;
    void moveTargetTo (FilterConnectorComponent*, const SourceDetails&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterConnectorDropArea)
};

//==============================================================================
/** A drop place in a track header's plug-in row, standing for an insert position of the
    track's plug-in list.

    Only audio and folder tracks take plug-ins here, and nothing goes into the frozen
    part of a chain: the place before a frozen plug-in takes no drops, nor the place
    before a frozen track's freeze point. A copy of a freeze point goes only to a track
    without one. A plug-in from elsewhere that the track's full list, or a folder,
    refuses is named in a bubble and stays where it was. A drop that leaves a
    synthesiser where it may not be heard, or after plug-ins it silences, says so in a
    bubble.
*/
class TrackFilterConnectorComponent  : public FilterConnectorComponent
{
public:
    TrackFilterConnectorComponent (quorvelle_engine::Track&, int index);

    bool isInterestedInDragSource (const SourceDetails&) override;
    void filterDroppedOnConnector (quorvelle_engine::AudioFilter::Ptr, bool selectIt) override;
    bool canAcceptFilter (quorvelle_engine::AudioFilter&) override;

    /** What a dropped plug-in leaves a track's chain open to, or empty: on an audio
        track with exactly one synthesiser (a hosted instrument taking no audio), that
        its sound may not be heard because the track plays to no audio device, or that
        the plug-ins before it may do nothing.
    */
    static juce::String getSynthWarning (quorvelle_engine::Track&);

    quorvelle_engine::Track& track;
    const int index;
};
