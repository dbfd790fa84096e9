// Writes copied clips, and the automation under them, as clipboard elements.
#include <quorvelle_engine/model/clips/quorvelle_ClipSetClipboard.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/clips/quorvelle_CollectionClip.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

namespace
{
    // Twenty decimal places are written so that times and values lose next to nothing on their way
    // through text.
    juce::String number (double v)     { return juce::String (v, 20); }

    // Gives -1 for an item whose track is not in the list.
    int trackIndexOf (const juce::Array<Track*>& allTracks, const TrackItem& item)
    {
        return allTracks.indexOf (item.getTrack());
    }

    // Both comparisons are strict, so an item that merely touches the range stays out: one at 2..4
    // does not overlap a range of 4..8.
    bool overlaps (const TrackItem& item, double rangeStart, double rangeEnd)
    {
        return item.getEndTime() > rangeStart && item.getStartTime() < rangeEnd;
    }

    /** The length of the part of [a, b] inside [lo, hi], 0 when none. */
    double overlapLength (double a, double b, double lo, double hi)
    {
        return juce::jmax (0.0, juce::jmin (b, hi) - juce::jmax (a, lo));
    }

    // The fallback of 120 bpm keeps the beat sums defined when the sequence has no tempo for the
    // time.
    double bpmAt (Edit& edit, double time)
    {
        auto* tempo = edit.getTempoSequence().getTempoAt (time);
        return tempo != nullptr ? tempo->getBpm() : 120.0;
    }
}

TrackItem* asClipOrCollection (Selectable* s)
{
    if (auto* clip = dynamic_cast<Clip*> (s))
        return clip;

    return dynamic_cast<CollectionClip*> (s);
}

juce::Array<Clip*> getClipsOfSelection (const SelectableList& selected)
{
    // A clip can be selected by itself and again through its collection. The duplicate test leaves
    // it at its first place, so writeClipSet() does not write it twice.
    juce::Array<Clip*> clips;

    for (auto* s : selected)
    {
        if (auto* clip = dynamic_cast<Clip*> (s))
        {
            clips.addIfNotAlreadyThere (clip);
        }
        else if (auto* collection = dynamic_cast<CollectionClip*> (s))
        {
            // getTrackItem() gives null for a clip deleted since the collection was built; such
            // entries are passed over.
            for (int i = 0; i < collection->getNumClips(); ++i)
                if (auto* c = collection->getTrackItem (i))
                    clips.addIfNotAlreadyThere (c);
        }
    }

    return clips;
}

// Each item widens the first range of its track that it touches, or opens a new one. With the
// 0.0001 s tolerance, items at 0..2 and 2.00005..3 still become one range 0..3 in spite of
// rounding in their times.
juce::Array<TrackItemRange> mergeItemRangesPerTrack (const juce::Array<TrackItem*>& items)
{
    juce::Array<TrackItemRange> ranges;

    for (auto* item : items)
    {
        const double s = item->getStartTime(), e = item->getEndTime();
        auto* track = item->getTrack();
        bool joined = false;

        for (auto& r : ranges)
        {
            if (r.track == track && s <= r.end + 0.0001 && e >= r.start - 0.0001)
            {
                r.start = juce::jmin (r.start, s);
                r.end = juce::jmax (r.end, e);
                joined = true;
                break;
            }
        }

        if (! joined)
            ranges.add ({ s, e, track });
    }

    return ranges;
}

// Works in two passes: the first finds the block's start and top track, the second writes each
// clip relative to them. The automation uses the same two origins, so both elements line up when
// they are read together.
void writeClipSet (const SelectableList& selected, juce::OwnedArray<juce::XmlElement>& entries,
                   double rangeStart, double rangeEnd)
{
    CRASH_TRACER;

    auto* firstItem = dynamic_cast<TrackItem*> (selected.getFirst());

    // This item also supplies the edit, and with it the tempo sequence and the track list, for the
    // whole selection.
    if (firstItem == nullptr)
        return;

    const auto clips = getClipsOfSelection (selected);

    if (clips.isEmpty())
        return;

    auto& edit = firstItem->edit;
    auto& tempo = edit.getTempoSequence();
    const auto allTracks = edit.getAllTracks (true);

    // The block: the earliest copied start and the topmost track, marker clips aside.
    double blockStart = Clip::maximumLength;
    int firstTrackIndex = 8388607;

    for (auto* s : selected)
    {
        auto* item = asClipOrCollection (s);

        if (item == nullptr || ! overlaps (*item, rangeStart, rangeEnd))
            continue;

        // A clip that begins before the range counts from the range's start. With a range of 4..10
        // and clips starting at 2 and 6, the block starts at 4 and the clips are written with
        // starts of 0 and 2.
        blockStart = juce::jmin (blockStart, juce::jmax (item->getStartTime(), rangeStart));

        // Marker clips do count for the block's start above; it is the top track alone that they
        // leave unchanged. A track missing from the list counts as index 0.
        if (dynamic_cast<MarkerClip*> (item) == nullptr)
            firstTrackIndex = juce::jmin (firstTrackIndex, juce::jmax (0, trackIndexOf (allTracks, *item)));
    }

    const bool wholeClips = rangeStart == 0.0 && rangeEnd == Clip::maximumLength;
    auto clipSet = std::make_unique<juce::XmlElement> ("CLIPSET");

    for (auto* clip : clips)
    {
        // A collection may overlap the range while some of its clips do not, so each clip is
        // tested again.
        if (! overlaps (*clip, rangeStart, rangeEnd))
            continue;

        const double copyStart = juce::jmax (clip->getStartTime(), rangeStart);
        const double copyEnd = juce::jmin (clip->getEndTime(), rangeEnd);
        // What is cut from the front is added to the offset, so the copy starts at the same point
        // of its material: a clip at 2 with offset 0.5, copied from 3, gets 1.5.
        const double offset = copyStart - clip->getStartTime() + clip->getOffset();
        auto* audio = dynamic_cast<AudioClipBase*> (clip);

        auto* e = clipSet->createNewChildElement ("CLIP");
        e->setAttribute ("srcElementID", clip->itemID.toString());
        e->setAttribute ("name", clip->getName());
        e->setAttribute ("type", dynamic_cast<MarkerClip*> (clip) != nullptr ? juce::String ("marker")
                                                                              : TrackItem::typeToString (clip->type));
        e->setAttribute ("trackOffset", trackIndexOf (allTracks, *clip) - firstTrackIndex);
        e->setAttribute ("start", number (copyStart - blockStart));
        e->setAttribute ("length", number (copyEnd - copyStart));
        e->setAttribute ("offset", number (offset));
        e->setAttribute ("source", clip->sourceId.get().toString());

        if (audio != nullptr && ! wholeClips)
        {
            const double cs = copyStart, ce = juce::jmax (cs, copyEnd);
            const double start = clip->getStartTime(), end = clip->getEndTime();
            // What remains of each fade is the part of it inside the copy. For a clip at 10..20
            // with a fade-in of 2, a copy from 11 keeps 1 and a copy from 13 keeps 0.
            e->setAttribute ("fadeIn", number (overlapLength (start, start + audio->getFadeInLength(), cs, ce)));
            e->setAttribute ("fadeOut", number (overlapLength (end - audio->getFadeOutLength(), end, cs, ce)));
        }

        // Clips that are not audio, and audio clips with autoTempo set, also carry their place in
        // beats. Start and length are differences of beat positions, so tempo changes on the way
        // are counted; the offset is converted with the one tempo at the copy's start, 1.5 s at
        // 120 bpm being 3 beats.
        if (audio == nullptr || (bool) clip->state.getProperty (ModelIds::autoTempo, false))
        {
            e->setAttribute ("startBeats", number (tempo.timeToBeats (copyStart) - tempo.timeToBeats (blockStart)));
            e->setAttribute ("lengthBeats", number (tempo.timeToBeats (copyEnd) - tempo.timeToBeats (copyStart)));
            e->setAttribute ("offsetBeats", number (offset * bpmAt (edit, copyStart) / 60.0));
        }

        // The copy carries what its plug-ins (and clip effects) hold at this moment.
        clip->flushPluginStates();

        if (auto state = clip->state.createXml())
        {
            // Children that the clip has not yet put into its tree are added to the XML copy, so
            // the copy is complete without them.
            clip->addUnmadeChildrenTo (*state);

            e->addChildElement (state.release());
        }
    }

    // From here the array owns the element. It is added before the automation test, so a return
    // below still leaves the clips on the clipboard.
    entries.add (clipSet.release());

    // The edit keeps its "automationLocked" flag on its VIEWSTATE tree.
    if (! (bool) edit.state.getChildWithName (ModelIds::VIEWSTATE).getProperty (ModelIds::automationLocked, false))
        return;

    juce::Array<TrackItem*> items;

    for (auto* s : selected)
    {
        if (auto* clip = dynamic_cast<Clip*> (s))
        {
            items.add (clip);
        }
        else if (auto* collection = dynamic_cast<CollectionClip*> (s))
        {
            // The collection goes in ahead of its clips, so those on its own track fall into the
            // range it opens. Clips on other tracks open ranges of their own.
            items.add (collection);

            for (int i = 0; i < collection->getNumClips(); ++i)
                if (auto* c = collection->getTrackItem (i))
                    items.add (c);
        }
    }

    auto automationSet = std::make_unique<juce::XmlElement> ("AUTOMATIONSET");

    for (auto& range : mergeItemRangesPerTrack (items))
    {
        if (range.track == nullptr || range.track->getFilterList() == nullptr)
            continue;

        const double s = juce::jmax (rangeStart, range.start);
        const double e = juce::jmin (rangeEnd, range.end);
        const int trackOffset = allTracks.indexOf (range.track) - firstTrackIndex;

        for (auto* filter : range.track->getFilterList()->getFilters())
        {
            for (auto* param : filter->getAutomatableParameters())
            {
                auto& curve = param->getCurve();

                // A curve without points holds no automation to copy.
                if (curve.getNumPoints() == 0)
                    continue;

                juce::Array<AutomationCurve::AutomationPoint> points;

                // The tolerance keeps points that sit on an edge but differ from it by rounding.
                for (int i = 0; i < curve.getNumPoints(); ++i)
                    if (const double t = curve.getPointTime (i); t >= s - 0.0001 && t <= e + 0.0001)
                        points.add ({ t, curve.getPointValue (i), curve.getPointCurve (i) });

                if (points.isEmpty())
                {
                    // The curve runs through the range without a point in it. Its values at both
                    // edges are written instead: a curve with points at 0 and 10, copied over
                    // 4..6, gives points at 4 and 6.
                    points.add ({ s, curve.getValueAt (s), 1.0f });
                    points.add ({ e, curve.getValueAt (e), 0.0f });
                }
                else
                {
                    // An edge gets a point of its own unless one already lies there within the
                    // tolerance. For a range of 4..8 with points at 5 and 8, one is added at 4 and
                    // none at 8.
                    if (points.getFirst().time > s + 0.0001)
                        points.insert (0, { s, curve.getValueAt (s), 0.0f });

                    if (points.getLast().time < e - 0.0001)
                        points.add ({ e, curve.getValueAt (e), 0.0f });
                }

                auto* curveXml = automationSet->createNewChildElement ("AUTOMATIONCURVE");
                curveXml->setAttribute ("plugin", filter->getName());
                curveXml->setAttribute ("param", param->getParamID());
                curveXml->setAttribute ("trackOffset", trackOffset);
                auto* pointsXml = curveXml->createNewChildElement ("POINTS");

                for (auto& p : points)
                {
                    auto* point = pointsXml->createNewChildElement ("POINT");
                    // Times count from the block's start, as the clips' "start" does.
                    point->setAttribute ("time", number (p.time - blockStart));
                    point->setAttribute ("value", number (p.value));
                    point->setAttribute ("curve", number (p.curve));
                }
            }
        }
    }

    entries.add (automationSet.release());
}

} // namespace quorvelle_engine
