// The clip-set clipboard element: writing copied clips (and the automation under them)
// as a "CLIPSET", and the clip and range look-ups that copying works from.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/selection/quorvelle_SelectableList.h>

namespace quorvelle_engine
{

class Clip;
class Track;
class TrackItem;

/** The clips a selection stands for: each selected clip once, in selection order, a
    selected collection clip followed by each of its clips that is still alive.
*/
juce::Array<Clip*> getClipsOfSelection (const SelectableList&);

/** The object as a clip or a collection clip; null for anything else, such as the time
    signatures and key changes of the tempo track.
*/
TrackItem* asClipOrCollection (Selectable*);

/** A time range on one track. */
struct TrackItemRange
{
    double start = 0.0, end = 0.0;
    Track* track = nullptr;
};

/** Joins items of the same track that touch within 0.1 ms into one range each, in the
    order the ranges were opened.
*/
juce::Array<TrackItemRange> mergeItemRangesPerTrack (const juce::Array<TrackItem*>&);

/** Appends a "CLIPSET" of the selected clips' parts inside [rangeStart, rangeEnd] and,
    when the edit locks automation to clips, an "AUTOMATIONSET" with the plug-in
    automation under them. Nothing is appended unless the first selected object is a
    track item and the selection holds at least one clip.
*/
void writeClipSet (const SelectableList& selected, juce::OwnedArray<juce::XmlElement>& entries,
                   double rangeStart, double rangeEnd);

} // namespace quorvelle_engine
