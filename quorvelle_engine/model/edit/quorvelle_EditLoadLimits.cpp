// Cutting an edit document to the edit's track and plug-in limits.

#include "quorvelle_EditLoadLimits.h"
#include "quorvelle_Edit.h"
#include "quorvelle_OldEditConversion.h"
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <unordered_set>
#include <utility>

namespace quorvelle_engine
{

namespace
{
    // Tag names are compared exactly, as the tree types that the track lists accept.
    bool hasTag (const juce::XmlElement& e, const juce::Identifier& tag)
    {
        return e.getTagName() == tag.toString();
    }

    bool isTrackTag (const juce::XmlElement& e)
    {
        return hasTag (e, ModelIds::TRACK) || hasTag (e, ModelIds::FOLDERTRACK) || hasTag (e, ModelIds::AUTOMATIONTRACK)
                || hasTag (e, ModelIds::MARKERTRACK) || hasTag (e, ModelIds::TEMPOTRACK);
    }

    bool isSubTrackTag (const juce::XmlElement& e)
    {
        return hasTag (e, ModelIds::TRACK) || hasTag (e, ModelIds::FOLDERTRACK) || hasTag (e, ModelIds::AUTOMATIONTRACK);
    }

    /** A track's children become tracks of its own list only when one of them is of a
        sub-track kind (Track::updateTrackList); the edit's children always do.
    */
    bool childrenBecomeTracks (const juce::XmlElement& parent, bool isEditRoot)
    {
        if (isEditRoot)
            return true;

        for (auto* child : parent.getChildIterator())
            if (isSubTrackTag (*child))
                return true;

        return false;
    }

    /** Removes the given children. The framework's elements keep their children in a
        singly linked list, where removing one costs a walk from the first; so the ones to
        go are moved to the front in one stable sort and removed from there.
    */
    void removeChildren (juce::XmlElement& parent, const std::unordered_set<const juce::XmlElement*>& toRemove)
    {
        if (toRemove.empty())
            return;

        struct DroppedFirst
        {
            const std::unordered_set<const juce::XmlElement*>& dropped;

            int compareElements (const juce::XmlElement* a, const juce::XmlElement* b) const
            {
                return (dropped.count (a) != 0 ? 0 : 1) - (dropped.count (b) != 0 ? 0 : 1);
            }
        };

        DroppedFirst comparator { toRemove };
        parent.sortChildElements (comparator, true);

        for (size_t i = 0; i < toRemove.size(); ++i)
            parent.removeChildElement (parent.getFirstChildElement(), true);
    }

    struct Cutter
    {
        EditLoadLimits result;
        int numTracksKept = 0;

        /** The FILTER children beyond the list's limit go. */
        void limitFilters (juce::XmlElement& owner, int maximum)
        {
            std::unordered_set<const juce::XmlElement*> dropped;
            int count = 0;

            for (auto* child : owner.getChildIterator())
                if (hasTag (*child, ModelIds::FILTER) && ++count > maximum)
                    dropped.insert (child);

            result.numFiltersDropped += (int) dropped.size();
            removeChildren (owner, dropped);
        }

        /** Tracks inside a track that is left out, for the count of the file's tracks. */
        int countTracksWithin (const juce::XmlElement& track)
        {
            int n = 0;

            if (childrenBecomeTracks (track, false))
                for (auto* child : track.getChildIterator())
                    if (isTrackTag (*child))
                        n += 1 + countTracksWithin (*child);

            return n;
        }

        /** Keeps or drops one track element, and its sub-tracks after it. A track that
            does not count against the limit is always kept.
        */
        void limitTrack (juce::XmlElement& track, std::unordered_set<const juce::XmlElement*>& dropped,
                         bool countsAgainstLimit = true)
        {
            ++result.numTracksInFile;

            if (countsAgainstLimit)
            {
                if (numTracksKept >= Edit::maxNumTracks)
                {
                    const int within = countTracksWithin (track);
                    result.numTracksInFile += within;
                    result.numTracksDropped += 1 + within;
                    dropped.insert (&track);
                    return;
                }

                ++numTracksKept;
            }

            limitFilters (track, AudioFilterList::maxNumTrackFilters);

            for (auto* clip : track.getChildIterator())
                if (hasTag (*clip, ModelIds::CLIP))
                    limitFilters (*clip, AudioFilterList::maxNumClipFilters);

            limitSubTracks (track);
        }

        void limitSubTracks (juce::XmlElement& track)
        {
            if (! childrenBecomeTracks (track, false))
                return;

            std::unordered_set<const juce::XmlElement*> dropped;

            for (auto* child : track.getChildIterator())
                if (isTrackTag (*child))
                    limitTrack (*child, dropped);

            removeChildren (track, dropped);
        }

        /** The edit sorts its own children by kind (tempo tracks, then marker tracks, then
            the rest, each in file order), so its tracks are counted in that order. The
            edit's own tempo track and its three marker tracks (the first of each kind at
            the top level) do not count: the edit adds them itself, past the limit, when
            a file has none, and what it writes must load again as it was.
        */
        void limitEditTracks (juce::XmlElement& root)
        {
            juce::Array<juce::XmlElement*> tempoTracks, markerTracks, others;

            for (auto* child : root.getChildIterator())
            {
                if (hasTag (*child, ModelIds::TEMPOTRACK))        tempoTracks.add (child);
                else if (hasTag (*child, ModelIds::MARKERTRACK))  markerTracks.add (child);
                else if (isTrackTag (*child))                     others.add (child);
            }

            std::unordered_set<const juce::XmlElement*> dropped;

            for (int i = 0; i < tempoTracks.size(); ++i)
                limitTrack (*tempoTracks.getUnchecked (i), dropped, i > 0);

            bool markerKindSeen[3] = { false, false, false };

            for (auto* track : markerTracks)
            {
                // As the edit reads the kind: 1 and 2 as they are, anything else as 0.
                const int type = track->getIntAttribute (ModelIds::trackType);
                auto& seen = markerKindSeen[(type == 1 || type == 2) ? type : 0];
                limitTrack (*track, dropped, seen);
                seen = true;
            }

            for (auto* track : others)
                limitTrack (*track, dropped);

            removeChildren (root, dropped);
        }
    };
}

juce::String EditLoadLimits::describe() const
{
    juce::StringArray parts;

    if (numTracksDropped > 0)
        parts.add ("it holds " + juce::String (numTracksInFile) + " tracks, of which only the first "
                     + juce::String (numTracksInFile - numTracksDropped) + " were loaded");

    if (numFiltersDropped > 0)
        parts.add (juce::String (numFiltersDropped) + " plug-ins beyond the most that their lists may hold were left out");

    return parts.joinIntoString ("; ");
}

EditLoadLimits EditLoadLimits::apply (juce::XmlElement& editRoot)
{
    CRASH_TRACER;
    Cutter cutter;
    cutter.limitEditTracks (editRoot);

    // The edit's master list is made over its first MASTERFILTERS child.
    for (auto* child : editRoot.getChildIterator())
    {
        if (hasTag (*child, ModelIds::MASTERFILTERS))
        {
            cutter.limitFilters (*child, AudioFilterList::maxNumMasterFilters);
            break;
        }
    }

    return cutter.result;
}

namespace
{
    bool isTrackType (const juce::Identifier& t)
    {
        return t == ModelIds::TRACK || t == ModelIds::FOLDERTRACK || t == ModelIds::AUTOMATIONTRACK
                || t == ModelIds::MARKERTRACK || t == ModelIds::TEMPOTRACK;
    }

    bool isSubTrackType (const juce::Identifier& t)
    {
        return t == ModelIds::TRACK || t == ModelIds::FOLDERTRACK || t == ModelIds::AUTOMATIONTRACK;
    }

    int numFilters (const juce::ValueTree& owner)
    {
        int n = 0;

        for (const auto& c : owner)
            if (c.getType() == ModelIds::FILTER)
                ++n;

        return n;
    }

    /** Counts the track and its sub-tracks as the cutter reaches them, and says whether
        one of the plug-in lists it would look at is too long.
    */
    bool countTrack (const juce::ValueTree& track, int& numTracks)
    {
        ++numTracks;

        if (numFilters (track) > AudioFilterList::maxNumTrackFilters)
            return true;

        bool childrenAreTracks = false;

        for (const auto& c : track)
        {
            if (c.getType() == ModelIds::CLIP && numFilters (c) > AudioFilterList::maxNumClipFilters)
                return true;

            childrenAreTracks = childrenAreTracks || isSubTrackType (c.getType());
        }

        if (childrenAreTracks)
            for (const auto& c : track)
                if (isTrackType (c.getType()) && countTrack (c, numTracks))
                    return true;

        return false;
    }
}

bool EditLoadLimits::wouldCut (const juce::ValueTree& editRoot)
{
    CRASH_TRACER;

    // The tracks that count against the limit: all but the first tempo track and the
    // first marker track of each kind at the top, as the cutter counts them.
    int numTracks = 0, numNotCounted = 0;
    bool tempoTrackSeen = false;
    bool markerKindSeen[3] = { false, false, false };

    for (const auto& c : editRoot)
    {
        const auto type = c.getType();

        if (! isTrackType (type))
            continue;

        if (type == ModelIds::TEMPOTRACK && ! std::exchange (tempoTrackSeen, true))
            ++numNotCounted;

        if (type == ModelIds::MARKERTRACK)
        {
            // As the cutter reads the kind; a Base64 block is no number in the element.
            const auto* value = c.getPropertyPointer (ModelIds::trackType);
            const int kind = value != nullptr && value->isString() ? value->toString().getIntValue() : 0;

            if (! std::exchange (markerKindSeen[(kind == 1 || kind == 2) ? kind : 0], true))
                ++numNotCounted;
        }

        if (countTrack (c, numTracks))
            return true;
    }

    if (numTracks - numNotCounted > Edit::maxNumTracks)
        return true;

    for (const auto& c : editRoot)
        if (c.getType() == ModelIds::MASTERFILTERS)
            return numFilters (c) > AudioFilterList::maxNumMasterFilters;

    return false;
}

//==============================================================================
EditLoadLimits::CuttingFilter::CuttingFilter()
{
    kept.push_back ({ Kind::root });
}

bool EditLoadLimits::CuttingFilter::isExact() const noexcept
{
    // Tracks out of the edit's order change what is cut only once there is a cut.
    return ! unsure && ! skippedMayNeedConversion && (! outOfOrder || result.numTracksDropped == 0);
}

bool EditLoadLimits::CuttingFilter::keepElement (const juce::ValueTree& element)
{
    const auto type = element.getType();
    auto& owner = kept.back();

    switch (owner.kind)
    {
        case Kind::root:
        {
            // The edit's own tempo track and the first marker track of each kind do not
            // count, as apply() counts them.
            int rank = -1;
            bool counts = true;

            if (type == ModelIds::TEMPOTRACK)
            {
                rank = 0;
                counts = std::exchange (tempoTrackSeen, true);
            }
            else if (type == ModelIds::MARKERTRACK)
            {
                rank = 1;
                const auto* value = element.getPropertyPointer (ModelIds::trackType);
                const int markerKind = value != nullptr && value->isString() ? value->toString().getIntValue() : 0;
                counts = std::exchange (markerKindSeen[(markerKind == 1 || markerKind == 2) ? markerKind : 0], true);
            }
            else if (isSubTrackType (type))
            {
                rank = 2;
            }

            if (rank >= 0)
            {
                outOfOrder = outOfOrder || rank < latestTopLevelRank;
                latestTopLevelRank = std::max (latestTopLevelRank, rank);

                if (keepTrack (counts))
                    return true;

                break;
            }

            if (type == ModelIds::MASTERFILTERS && ! std::exchange (masterFiltersSeen, true))
                kept.push_back ({ Kind::masterFilters });
            else
                kept.push_back ({ Kind::other });

            return true;
        }

        case Kind::track:
            if (type == ModelIds::FILTER)
            {
                if (keepFilter (owner, AudioFilterList::maxNumTrackFilters))
                    return true;

                break;
            }

            if (type == ModelIds::CLIP)
            {
                kept.push_back ({ Kind::clip });
                return true;
            }

            if (isSubTrackType (type))
            {
                // A marker or tempo track before it was taken for no track.
                unsure = unsure || owner.unsureChildren;
                owner.childrenAreTracks = true;

                if (keepTrack (true))
                    return true;

                break;
            }

            if (isTrackType (type))
            {
                if (owner.childrenAreTracks)
                {
                    if (keepTrack (true))
                        return true;

                    break;
                }

                // A track only if a sibling of a sub-track kind follows.
                owner.unsureChildren = true;
            }

            kept.push_back ({ Kind::other });
            return true;

        case Kind::clip:
        case Kind::masterFilters:
            if (type == ModelIds::FILTER)
            {
                if (keepFilter (owner, owner.kind == Kind::clip ? AudioFilterList::maxNumClipFilters
                                                                : AudioFilterList::maxNumMasterFilters))
                    return true;

                break;
            }

            kept.push_back ({ Kind::other });
            return true;

        case Kind::other:
        default:
            kept.push_back ({ Kind::other });
            return true;
    }

    // Left out: an element that would have needed converting must be seen converted.
    juce::ValueTree holder (ModelIds::EDIT);
    juce::ValueTree leftOut (element);
    holder.appendChild (leftOut, nullptr);
    skippedMayNeedConversion = skippedMayNeedConversion || OldEditConversion::needsConversion (holder);
    holder.removeChild (leftOut, nullptr);
    return false;
}

bool EditLoadLimits::CuttingFilter::keepTrack (bool countsAgainstLimit)
{
    ++result.numTracksInFile;

    if (countsAgainstLimit)
    {
        if (numTracksKept >= Edit::maxNumTracks)
        {
            ++result.numTracksDropped;
            leaveOut (true, true);
            return false;
        }

        ++numTracksKept;
    }

    kept.push_back ({ Kind::track });
    return true;
}

bool EditLoadLimits::CuttingFilter::keepFilter (KeptElement& owner, int maximum)
{
    if (++owner.numFilters > maximum)
    {
        ++result.numFiltersDropped;
        leaveOut (false, false);
        return false;
    }

    kept.push_back ({ Kind::other });
    return true;
}

void EditLoadLimits::CuttingFilter::leaveOut (bool isTrack, bool droppedTrack)
{
    skipped.push_back ({ isTrack, droppedTrack });
}

void EditLoadLimits::CuttingFilter::keptElementEnded()
{
    if (kept.size() > 1)
        kept.pop_back();
}

void EditLoadLimits::CuttingFilter::skippedElementStarted (const XmlTreeReader::SkippedTag& tag)
{
    skippedMayNeedConversion = skippedMayNeedConversion || OldEditConversion::skippedElementMayNeedConversion (tag);

    if (skipped.empty())
        return;

    if (isSubTrackType (tag.type))
        skipped.back().childrenAreTracks = true;

    skipped.push_back ({ isTrackType (tag.type), false });
}

void EditLoadLimits::CuttingFilter::skippedElementEnded()
{
    if (skipped.empty())
        return;

    // The tracks inside a track left out count among the file's: those of its children
    // when one of them is of a sub-track kind, as apply() counts them.
    const auto ended = skipped.back();
    skipped.pop_back();
    const int within = ended.childrenAreTracks ? ended.tracksWithin : 0;

    if (skipped.empty())
    {
        if (ended.droppedTrack)
        {
            result.numTracksInFile += within;
            result.numTracksDropped += within;
        }

        return;
    }

    if (ended.isTrack)
        skipped.back().tracksWithin += 1 + within;
}

} // namespace quorvelle_engine
