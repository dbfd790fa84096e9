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
