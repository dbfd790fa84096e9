#include "quorvelle_ClipTrack.h"
#include "quorvelle_ClipTrackRegions.h"
#include "quorvelle_ClipInsertion.h"
#include <quorvelle_engine/model/clips/quorvelle_ClipFactory.h>
#include <quorvelle_engine/model/clips/quorvelle_CollectionClip.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <limits>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_NumberText.h>

namespace quorvelle_engine
{

namespace
{
    struct TrackChildOrder
    {
        static int rank (const juce::ValueTree& v)
        {
            auto t = v.getType();

            if (t == ModelIds::AUTOMATIONTRACK)  return 0;
            if (t == ModelIds::CLIP)             return 1;
            if (t == ModelIds::FILTER)           return 2;
            if (t == ModelIds::OUTPUTDEVICES)    return 3;
            if (t == ModelIds::LFOS)             return 4;
            return -1;
        }

        /** A child's kind (rank), its start when it is a clip, and its place. */
        struct Key { int rank; double start; int index; };

        /** A stored start as the clip made from it holds it: a clip brings a start that
            editing could never have stored (not a number, infinite, negative or past the
            longest clip) into range as it is made, as its constructor does, and the track
            is sorted by the starts its clips will have.
        */
        static double startOnceLoaded (const juce::ValueTree& clip)
        {
            const double t = toDouble (clip.getProperty (ModelIds::start));
            return std::isfinite (t) ? juce::jlimit (0.0, Clip::maximumLength, t) : 0.0;
        }

        /** Reads every child's kind and clip start into keys, in the children's order, and
            says whether a stable sort would leave the children where they are (no child
            belongs before the one before it). A stored start is text: each is read once
            here, and a sort that follows takes the keys instead of reading the starts again.
        */
        static bool readKeys (const juce::ValueTree& parent, std::vector<Key>& keys)
        {
            keys.clear();
            keys.reserve ((size_t) parent.getNumChildren());

            int previousRank = std::numeric_limits<int>::min();
            double previousStart = 0.0;
            bool inOrder = true;

            for (const auto& child : parent)
            {
                const int r = rank (child);
                const double start = r == 1 ? startOnceLoaded (child) : 0.0;

                if (r < previousRank || (r == 1 && r == previousRank && start < previousStart))
                    inOrder = false;

                if (r == 1)
                    previousStart = start;

                previousRank = r;
                keys.push_back ({ r, start, (int) keys.size() });
            }

            return inOrder;
        }
    };
}

//==============================================================================
ClipTrack::ClipTrack (Edit& e, const juce::ValueTree& v, int t, int projectIDForNewItemIDs,
                      double defaultH, double maximumH)
    : Track (e, v, t, projectIDForNewItemIDs, defaultH, maximumH)
{
    // A tree sorted as the file was read is in order already.
    if (! edit.wasClipTrackTreeSortedOnLoad (state))
        sortTrackState();

    collectionClipList = std::make_unique<CollectionClipList> (*this);

    // The list exists before its clips are made: a clip that corrects a bad property of
    // its tree while it is built reaches the track's listeners, and they look the clips
    // up in this list.
    clipList = std::make_unique<ClipList> (*this);
    clipList->populateObjects();
    clipList->startLoadFinishedCallback();
    trackItemsDirty = true;
}

ClipTrack::~ClipTrack()
{
    trackItems.clear();
    collectionClipList.reset();
    clipList.reset();
}

void ClipTrack::sortTrackState()
{
    // While the edit loads there is nothing to undo (the history is cleared once the load
    // is done), so no move is recorded.
    sortChildren (state, edit.getUndoManagerForDefaults());
}

namespace
{
    /** Sorts a clip track's children known not to be in order, by their keys. */
    void sortChildrenOutOfOrder (juce::ValueTree& tree, std::vector<TrackChildOrder::Key>& keys,
                                 juce::UndoManager* um)
    {
        CRASH_TRACER;

        // Children by kind (rank), clips by start, each kind's and start's ties kept in their
        // order, by the keys read once for each child: a stored start is text, and reading it
        // twice for each of a crowded track's millions of comparisons was most of the sort.
        // The keys hold each child's place rather than the child itself, so that sorting
        // moves plain values and no tree handles.
        std::stable_sort (keys.begin(), keys.end(), [] (const TrackChildOrder::Key& a, const TrackChildOrder::Key& b)
        {
            if (a.rank != b.rank)
                return a.rank < b.rank;

            return a.rank == 1 && a.start < b.start;
        });

        std::vector<juce::ValueTree> order;
        order.reserve (keys.size());

        for (auto& k : keys)
            order.push_back (tree.getChild (k.index));

        // Moved into place as juce::ValueTree::sort moves them: one undoable move for each
        // child that is not where it belongs yet. Those not moved yet keep their first order
        // behind the ones moved, so a child's place is the number moved plus the number not
        // moved that came before it. Every first place below the lowest not yet taken is
        // taken; the child at that lowest place has none before it. The others taken (those
        // that came before children still left) are counted in a binary indexed tree over
        // the first places, so that a child's count takes two sums of it instead of a search
        // of the children (a reversed track of n clips took n searches of n children), and a
        // track nearly in order (most of a crowded one) no sums at all.
        const int n = (int) order.size();
        std::vector<int> takenAhead ((size_t) n + 1, 0);
        std::vector<bool> taken ((size_t) n, false);
        int lowestNotTaken = 0;

        const auto addTakenAhead = [&] (int firstPlace)
        {
            for (int p = firstPlace + 1; p <= n; p += p & -p)
                ++takenAhead[(size_t) p];
        };

        const auto takenAheadBefore = [&] (int firstPlace)
        {
            int count = 0;

            for (int p = firstPlace; p > 0; p -= p & -p)
                count += takenAhead[(size_t) p];

            return count;
        };

        for (int i = 0; i < n; ++i)
        {
            const int firstPlace = keys[(size_t) i].index;
            int place = i;

            if (firstPlace == lowestNotTaken)
            {
                taken[(size_t) firstPlace] = true;

                while (lowestNotTaken < n && taken[(size_t) lowestNotTaken])
                    ++lowestNotTaken;
            }
            else
            {
                // The places before it not taken: all but the lowest ones (every one taken)
                // and those taken ahead between them and it.
                place += firstPlace - lowestNotTaken - (takenAheadBefore (firstPlace) - takenAheadBefore (lowestNotTaken));
                addTakenAhead (firstPlace);
                taken[(size_t) firstPlace] = true;
            }

            // A listener that moved children itself: the child is looked for.
            if (tree.getChild (place) != order[(size_t) i])
                place = tree.indexOf (order[(size_t) i]);

            if (place != i)
                tree.moveChild (place, i, um);
        }
    }
}

void ClipTrack::sortChildrenBeforeLoading (juce::ValueTree& trackState)
{
    std::vector<TrackChildOrder::Key> keys;

    if (! TrackChildOrder::readKeys (trackState, keys))
        sortChildrenOutOfOrder (trackState, keys, nullptr);
}

void ClipTrack::sortChildren (juce::ValueTree& tree, juce::UndoManager* um)
{
    std::vector<TrackChildOrder::Key> keys;

    if (! TrackChildOrder::readKeys (tree, keys))
        sortChildrenOutOfOrder (tree, keys, um);
}

int ClipTrack::getNumClipStates() const
{
    int n = 0;

    for (const auto& child : state)
        if (child.hasType (ModelIds::CLIP))
            ++n;

    return n;
}

double ClipTrack::getLatestClipEnd() const
{
    // A CLIP tree of a kind without a clip class keeps its times unchecked: an end that
    // is not a finite number does not count.
    double end = 0.0;

    // While the edit loads, each clip holds the times of its tree as numbers (its tree's
    // texts read as here), and no other listener of the tree can ask before the clip has
    // heard of a change: the clips are in the order of their trees, and a tree without a
    // clip (or whose clip has not heard of it yet) is read. Once loaded, every tree is.
    const juce::Array<Clip*> noClips;
    const auto& clips = clipList != nullptr && edit.isLoadInProgress ? clipList->getClips() : noClips;
    int next = 0;

    for (const auto& child : state)
    {
        if (! child.hasType (ModelIds::CLIP))
            continue;

        double e;

        if (next < clips.size() && clips.getUnchecked (next)->state == child)
        {
            auto* clip = clips.getUnchecked (next++);
            e = clip->start.get() + clip->length.get();
        }
        else
        {
            e = toDouble (child.getProperty (ModelIds::start)) + toDouble (child.getProperty (ModelIds::length));
        }

        if (std::isfinite (e))
            end = juce::jmax (end, e);
    }

    return end;
}

//==============================================================================
Clip* ClipTrack::findClipForID (ProjectItemID id) const
{
    for (auto* c : getClips())
        if (c->itemID == id)
            return c;

    return nullptr;
}

//==============================================================================
void ClipTrack::audioClipSpansChanged() noexcept
{
    const juce::ScopedLock sl (spansLock);
    spans.upToDate = false;
}

void ClipTrack::updateAudioClipSpans() const
{
    spans.clips.clear();
    spans.starts.clear();
    spans.ends.clear();
    spans.indexOfClip.clear();

    for (auto* c : getClips())
    {
        if (auto* audio = dynamic_cast<const AudioClipBase*> (c))
        {
            spans.indexOfClip[audio] = (int) spans.clips.size();
            spans.clips.push_back (audio);
            spans.starts.push_back (audio->getStartTime());
            spans.ends.push_back (audio->getEndTime());
        }
    }

    // A time that is not a number never passes a test, and is passed over here too.
    const auto n = spans.clips.size();
    spans.latestEndUpTo.resize (n);
    spans.earliestStartFrom.resize (n);
    double latest = -std::numeric_limits<double>::infinity();

    for (size_t i = 0; i < n; ++i)
    {
        if (spans.ends[i] > latest)
            latest = spans.ends[i];

        spans.latestEndUpTo[i] = latest;
    }

    double earliest = std::numeric_limits<double>::infinity();

    for (size_t i = n; i-- > 0;)
    {
        if (spans.starts[i] < earliest)
            earliest = spans.starts[i];

        spans.earliestStartFrom[i] = earliest;
    }

    spans.upToDate = true;
}

AudioClipBase* ClipTrack::findOverlappingAudioClip (const AudioClipBase& clip, bool atStart) const
{
    const juce::ScopedLock sl (spansLock);

    if (! spans.upToDate)
        updateAudioClipSpans();

    const auto found = spans.indexOfClip.find (&clip);

    if (found == spans.indexOfClip.end())
        return nullptr;

    const int index = found->second;
    const double s = clip.getStartTime(), e = clip.getEndTime();
    auto inside = [s, e] (double t) { return t >= s && t < e; };
    constexpr double margin = 0.01;

    if (atStart)
    {
        // Every clip from here back ends at or before latestEndUpTo: once that, less the
        // margin, lies before the start, none of them can end inside the clip.
        for (int i = index; --i >= 0;)
        {
            if (spans.latestEndUpTo[(size_t) i] - margin < s)
                break;

            if (inside (spans.ends[(size_t) i] - margin) && ! inside (spans.starts[(size_t) i]))
                return const_cast<AudioClipBase*> (spans.clips[(size_t) i]);
        }
    }
    else
    {
        // Every clip from here on starts at or after earliestStartFrom.
        for (size_t i = (size_t) index + 1; i < spans.clips.size(); ++i)
        {
            if (! (spans.earliestStartFrom[i] + margin < e))
                break;

            if (inside (spans.starts[i] + margin) && ! inside (spans.ends[i]))
                return const_cast<AudioClipBase*> (spans.clips[i]);
        }
    }

    return nullptr;
}

bool ClipTrack::addClip (const Clip::Ptr& clip)
{
    CRASH_TRACER;

    if (clip == nullptr)
        return false;

    if (getNumClipStates() >= maxNumClips)
    {
        showBubbleMessageError (TRANS("Can't add any more clips to a single track!"));
        return false;
    }

    auto* um = &edit.getUndoManager();
    auto clipState = clip->state;

    if (auto parent = clipState.getParent(); parent.isValid())
        parent.removeChild (clipState, um);

    state.appendChild (clipState, um);
    changed();
    edit.restartUndoTransactionTimer();
    return true;
}

Clip::Ptr ClipTrack::splitClip (Clip& clip, double time)
{
    const ScopedCrashTrace crashTrace (__FILE__, "splitClip", __LINE__);
    setFrozen (false, groupFreeze);

    if (! getClips().contains (&clip)
         || ! (clip.getStartTime() < time - 0.001)
         || ! (clip.getEndTime() > time + 0.001)
         || clip.isPartOfGroup())
        return {};

    if (getNumClipStates() >= maxNumClips)
    {
        showBubbleMessageError (TRANS("Can't add any more clips to a single track!"));
        return {};
    }

    edit.restartUndoTransactionTimer();

    auto copy = clip.state.createCopy();
    Clip::addUnmadeChildrenToCopy (edit, copy);
    Clip::Ptr newClip (insertNewClip (*this, edit.createNewItemID(), clip.getName(), clip.type, clip.sourceId.get(),
                                      false, clip.getStartTime(), clip.getLength(), clip.getOffset(),
                                      false, copy));

    if (newClip == nullptr)
    {
        // No clip class for this kind: take the copy out again rather than leave a
        // duplicate of the material behind.
        if (copy.getParent() == state)
            state.removeChild (copy, &edit.getUndoManager());

        return {};
    }

    if (auto* newAudio = dynamic_cast<AudioClipBase*> (newClip.get()))
        newAudio->setFadeIn (0.0);

    if (auto* oldAudio = dynamic_cast<AudioClipBase*> (&clip))
        oldAudio->setFadeOut (0.0);

    const double t = juce::jlimit (0.0, Clip::maximumLength, time);
    const double oldStart = clip.getStartTime(), oldOffset = clip.getOffset();
    const double newEnd = newClip->getEndTime();

    newClip->setPosition (t, juce::jmax (0.0, newEnd - t), juce::jmax (0.0, t - newClip->getStartTime() + newClip->getOffset()));
    clip.setPosition (oldStart, juce::jlimit (0.0, Clip::maximumLength - oldStart, time - oldStart), oldOffset);

    auto* oldMarker = dynamic_cast<MarkerClip*> (&clip);
    auto* newMarker = dynamic_cast<MarkerClip*> (newClip.get());

    if (oldMarker != nullptr && newMarker != nullptr)
    {
        const int oldNumber = oldMarker->getMarkerID();
        const int newNumber = MarkerClip::getNextUniqueID (edit, oldNumber);
        newMarker->setMarkerID (newNumber);

        const auto oldName = oldMarker->getName();
        juce::String newName;

        if (oldName == TRANS("Marker") + " " + juce::String (oldNumber))
        {
            newName = TRANS("Marker") + " " + juce::String (newNumber);
        }
        else
        {
            const auto digits = oldName.substring (oldName.trimCharactersAtEnd ("0123456789").length());

            if (digits.isNotEmpty())
                newName = oldName.dropLastCharacters (digits.length()) + juce::String (digits.getLargeIntValue() + 1);
            else
                newName = oldName + " 2";
        }

        newMarker->setName (newName);
    }

    if (const double loopBeats = newClip->getLoopLengthBeats(); loopBeats > 0.0)
    {
        // Keep the offset within one loop: the material plays the same either way.
        auto* tempo = edit.getTempoSequence().getTempoAt (newClip->getStartTime());
        const double bps = (tempo != nullptr ? tempo->getBpm() : 120.0) / 60.0;
        const double offsetBeats = newClip->getOffset() * bps;
        const auto loops = (juce::int64) (offsetBeats / loopBeats + 0.00001);

        if (loops != 0)
            newClip->setPosition (newClip->getStartTime(), newClip->getLength(),
                                  juce::jmax (0.0, (offsetBeats - (double) loops * loopBeats) / bps));
    }

    return newClip;
}

void splitAt (ClipTrack& track, double time)
{
    const ScopedCrashTrace crashTrace (__FILE__, "splitAt", __LINE__);
    juce::ReferenceCountedArray<Clip> spanning;

    for (auto* c : track.getClips())
        if (c->getStartTime() <= time && c->getStartTime() + c->getLength() > time)
            spanning.add (c);

    for (int i = spanning.size(); --i >= 0;)
        track.splitClip (*spanning.getUnchecked (i), time);
}

void deleteRegion (ClipTrack& track, double start, double end, SelectionManager* selectionManager)
{
    const ScopedCrashTrace crashTrace (__FILE__, "deleteRegion", __LINE__);
    track.setFrozen (false, Track::groupFreeze);
    track.setFrozen (false, Track::individualFreeze);

    juce::ReferenceCountedArray<Clip> overlapping;

    for (auto* c : track.getClips())
        if (c->getStartTime() < end && c->getStartTime() + c->getLength() > start)
            overlapping.add (c);

    for (int i = overlapping.size(); --i >= 0;)
        deleteRegionOfClip (track, *overlapping.getUnchecked (i), selectionManager, start, end);
}

void ClipTrack::insertSpaceIntoTrack (double time, double amount)
{
    const ScopedCrashTrace crashTrace (__FILE__, "insertSpaceIntoTrack", __LINE__);

    Track::insertSpaceIntoTrack (time, amount);

    // The tree is re-sorted a message-loop turn after a change; walk the clips in start
    // order now, so that a split just before this call is seen in its place.
    juce::ReferenceCountedArray<Clip> later;
    auto clips = getClips();
    std::stable_sort (clips.begin(), clips.end(),
                      [] (const Clip* a, const Clip* b) { return a->getStartTime() < b->getStartTime(); });

    for (int i = clips.size(); --i >= 0;)
    {
        auto* c = clips.getUnchecked (i);

        if (c->getStartTime() + c->getLength() / 2.0 < time)
            break;

        later.insert (0, c);
    }

    for (auto* c : later)
        c->setPosition (juce::jlimit (0.0, Clip::maximumLength, c->getStartTime() + amount), c->getLength(), c->getOffset());
}

//==============================================================================
Clip* insertNewClip (ClipTrack& track, ProjectItemID newClipID, const juce::String& name, TrackItem::Type clipType,
                     ProjectItemID sourceID, bool deleteExistingClips,
                     double start, double length, double offset,
                     bool allowSpottingAdjustment, const juce::ValueTree& stateToUse)
{
    const ScopedCrashTrace crashTrace (__FILE__, "insertNewClip", __LINE__);

    if (start >= Clip::maximumLength)
        return nullptr;

    track.setFrozen (false, Track::groupFreeze);

    if (start + length > Clip::maximumLength)
        length = Clip::maximumLength - start;

    if (deleteExistingClips)
        deleteRegion (track, start, start + length, nullptr);

    juce::ValueTree v;

    {
        const ScopedCrashTrace createTrace (__FILE__, "createNewClip", __LINE__);

        v = stateToUse.isValid() ? stateToUse : juce::ValueTree (ModelIds::CLIP);
        v.setProperty (ModelIds::name, name, nullptr);
        v.setProperty (ModelIds::type, TrackItem::typeToString (clipType), nullptr);
        v.setProperty (ModelIds::start, start, nullptr);
        v.setProperty (ModelIds::length, length, nullptr);
        v.setProperty (ModelIds::offset, offset, nullptr);

        if (sourceID.isValid())
            v.setProperty (ModelIds::source, sourceID.toString(), nullptr);

        loadRemapOnTempoSettings();

        if (clipType == TrackItem::Type::midi)
        {
            if (! v.hasProperty (ModelIds::sync))
                v.setProperty (ModelIds::sync, remapMidiOnTempo.load() ? 0 : 1, nullptr);
        }
        else if (clipType == TrackItem::Type::wave || clipType == TrackItem::Type::edit)
        {
            if (sourceID.isValid() && ! v.getChildWithName (ModelIds::LOOPINFO).isValid())
            {
                const auto loop = AudioFile (sourceID).getInfo().loopInfo.getState();
                const LoopInfo info (loop);

                if (info.getRootNote() != -1)
                    v.setProperty (ModelIds::autoPitch, true, nullptr);

                if (info.isLoopable())
                {
                    v.setProperty (ModelIds::autoTempo, true, nullptr);
                    v.setProperty (ModelIds::stretchMode, true, nullptr);
                    v.setProperty (ModelIds::elastiqueMode, 6, nullptr);

                    auto& tempo = track.edit.getTempoSequence();
                    const double startBeat = tempo.timeToBeats (start);
                    v.setProperty (ModelIds::length, tempo.beatsToTime (startBeat + info.getNumBeats()) - start, nullptr);
                }

                if (loop.isValid() && (loop.getNumProperties() > 0 || loop.getNumChildren() > 0))
                    v.appendChild (loop.createCopy(), nullptr);
            }

            if (! v.hasProperty (ModelIds::sync))
            {
                const bool remap = (bool) v.getProperty (ModelIds::autoTempo, false) ? remapAutoTempoOnTempo.load()
                                                                                     : remapAudioOnTempo.load();
                v.setProperty (ModelIds::sync, remap ? 0 : 1, nullptr);
            }

            if (! v.hasProperty (ModelIds::autoCrossfade) && UserSettings::getInstance().getInt ("xFade", 0) != 0)
                v.setProperty (ModelIds::autoCrossfade, true, nullptr);
        }

        v.setProperty (ModelIds::mediaId, newClipID.toString(), nullptr);

        if (clipType == TrackItem::Type::marker && ! v.hasProperty (ModelIds::sync))
        {
            if (track.type == Track::timecodeMarkerTrack)          v.setProperty (ModelIds::sync, 1, nullptr);
            else if (track.type == Track::barsBeatsMarkerTrack)    v.setProperty (ModelIds::sync, 0, nullptr);
        }

        // After the track's clips but before its plug-ins, output devices and LFOs, where
        // the track's sort would move it: that sort comes later, as an undo step of its own
        // that the user's first undo would take back unseen.
        int index = track.state.getNumChildren();

        while (index > 0 && TrackChildOrder::rank (track.state.getChild (index - 1)) > TrackChildOrder::rank (v))
            --index;

        track.state.addChild (v, index, &track.edit.getUndoManager());

        Clip* clip = nullptr;

        for (auto* c : track.getClips())
            if (c->state == v)
                clip = c;

        if (clip != nullptr)
        {
            if (dynamic_cast<AudioTrack*> (&track) != nullptr && clip->getColour() == clip->getDefaultColour())
            {
                const auto audioTracks = track.edit.getTracksOfType<AudioTrack>();
                const int index = audioTracks.indexOf (dynamic_cast<AudioTrack*> (&track));
                const auto d = clip->getDefaultColour();
                const float r = d.getFloatRed(), g = d.getFloatGreen(), b = d.getFloatBlue();
                const float largest = juce::jmax (r, g, b), smallest = juce::jmin (r, g, b);
                const float saturation = largest > 0.0f ? (largest - smallest) / largest : 0.0f;
                const int hueIndex = ((index % 9) + 9) % 9;
                clip->colour = juce::Colour::fromHSV ((float) hueIndex / 9.0f, saturation, largest, d.getFloatAlpha());
            }

            if (allowSpottingAdjustment)
            {
                // Puts the source's first marked point on the requested start. The marks
                // are in clip time already, the offset taken off: it is not taken off again.
                const auto marks = clip->getRescaledMarkPoints();
                const double d = marks.isEmpty() ? 0.0
                                                 : juce::jlimit (0.0, clip->getLength(), marks.getFirst());
                const double end = clip->getEndTime();
                const double newStart = juce::jlimit (0.0, Clip::maximumLength, clip->getStartTime() - d);
                clip->setPosition (newStart, juce::jmax (0.0, end - newStart), clip->getOffset());
            }
        }
    }

    return track.findClipForID (newClipID);
}

Clip* insertNewClipWithNewID (ClipTrack& track, const juce::String& name, TrackItem::Type clipType, ProjectItemID sourceID,
                              bool deleteExistingClips, bool allowSpottingAdjustment,
                              double start, double length, double offset,
                              const juce::ValueTree& stateToUse)
{
    return insertNewClip (track, track.edit.createNewItemID(), name, clipType, sourceID, deleteExistingClips,
                          start, length, offset, allowSpottingAdjustment, stateToUse);
}

//==============================================================================
void deleteRegionOfClip (ClipTrack& track, Clip& clip, SelectionManager* selectionManager, double start, double end)
{
    const ScopedCrashTrace crashTrace (__FILE__, "deleteRegionOfClip", __LINE__);
    track.setFrozen (false, Track::groupFreeze);
    track.setFrozen (false, Track::individualFreeze);

    const Clip::Ptr keepAlive (&clip);
    const double clipStart = clip.getStartTime(), clipEnd = clip.getEndTime(), clipOffset = clip.getOffset();
    const double e = juce::jlimit (0.0, Clip::maximumLength, end);

    auto trimTail = [start] (Clip& c)
    {
        c.setPosition (c.getStartTime(), juce::jlimit (0.0, Clip::maximumLength - c.getStartTime(), start - c.getStartTime()),
                       c.getOffset());
    };

    if (clipStart >= start && clipEnd <= end)
    {
        if (auto parent = clip.state.getParent(); parent.isValid())
            parent.removeChild (clip.state, &track.edit.getUndoManager());
    }
    else if (clipStart < start && clipEnd > end)
    {
        if (auto piece = track.splitClip (clip, start))
        {
            piece->setPosition (e, juce::jmax (0.0, piece->getEndTime() - e),
                                juce::jmax (0.0, e - piece->getStartTime() + piece->getOffset()));
            trimTail (clip);
            for (auto* sm : SelectionManager::getAllSelectionManagers())
                sm->deselect (&clip);

            if (selectionManager != nullptr)
                selectionManager->select (piece.get(), true);
        }
    }
    else if (clipStart >= start && clipStart < end && clipEnd > end)
    {
        clip.setPosition (e, juce::jmax (0.0, clipEnd - e), juce::jmax (0.0, e - clipStart + clipOffset));
    }
    else if (clipStart < start && clipEnd > start && clipEnd <= end)
    {
        trimTail (clip);
    }
}

//==============================================================================
void ClipTrack::refreshTrackItems()
{
    if (! trackItemsDirty)
        return;

    trackItemsDirty = false;
    trackItems.clearQuick();
    trackItems.ensureStorageAllocated (getClips().size() + getCollectionClips().size());

    for (auto* c : getClips())
        trackItems.add (c);

    for (auto* cc : getCollectionClips())
        trackItems.add (cc);

    // The clips are usually in order already (a track keeps its clip trees sorted).
    const auto startsEarlier = [] (TrackItem* a, TrackItem* b) { return a->getStartTime() < b->getStartTime(); };

    if (! std::is_sorted (trackItems.begin(), trackItems.end(), startsEarlier))
        std::sort (trackItems.begin(), trackItems.end(), startsEarlier);
}

void ClipTrack::flushPluginStates()
{
    Track::flushPluginStates();

    for (auto* clip : getClips())
        clip->flushPluginStates();
}

void ClipTrack::sendMirrorUpdateToAllPlugins (AudioFilter& changed)
{
    Track::sendMirrorUpdateToAllPlugins (changed);

    for (auto* clip : getClips())
        clip->forwardToClipFilters (changed);
}

void ClipTrack::collectFilters (juce::ReferenceCountedArray<AudioFilter>& result) const
{
    Track::collectFilters (result);

    for (auto* clip : getClips())
        clip->collectFilters (result);
}

bool ClipTrack::containsFilter (const AudioFilter* f) const
{
    if (Track::containsFilter (f))
        return true;

    for (auto* clip : getClips())
        if (auto* list = clip->getFilterList())
            if (list->contains (f))
                return true;

    return false;
}

int ClipTrack::getNumItems()
{
    refreshTrackItems();
    return trackItems.size();
}

TrackItem* ClipTrack::getItem (int index)
{
    refreshTrackItems();
    return trackItems[index];
}

int ClipTrack::indexOfItem (const TrackItem* item)
{
    refreshTrackItems();
    return trackItems.indexOf (const_cast<TrackItem*> (item));
}

int ClipTrack::getIndexOfNextItemAt (double time)
{
    refreshTrackItems();
    return findIndexOfNextItemAt (trackItems.size(), time, [this] (int i) { return trackItems.getUnchecked (i); });
}

bool ClipTrack::containsItem (const TrackItem* item)
{
    for (auto* c : getClips())
        if (c == item)
            return true;

    for (auto* cc : getCollectionClips())
        if (cc == item)
            return true;

    return false;
}

void ClipTrack::addCollectionClip (CollectionClip* cc)
{
    if (cc != nullptr && ! collectionClipList->collectionClips.contains (cc))
    {
        collectionClipList->collectionClips.add (cc);
        trackItemsDirty = true;
    }
}

void ClipTrack::removeCollectionClip (CollectionClip* cc)
{
    collectionClipList->collectionClips.removeObject (cc);
    trackItemsDirty = true;
}

//==============================================================================
ClipTrack::CollectionClipList::CollectionClipList (ClipTrack& t)
    : track (t), state (t.state)
{
    state.addListener (this);
}

ClipTrack::CollectionClipList::~CollectionClipList()
{
    state.removeListener (this);

    while (! collectionClips.isEmpty())
        collectionClips.remove (collectionClips.size() - 1);
}

CollectionClip* ClipTrack::CollectionClipList::getOrCreateCollectionClip (ProjectItemID groupID)
{
    for (auto* cc : collectionClips)
        if (cc->groupID == groupID)
            return cc;

    auto* cc = collectionClips.add (new CollectionClip (track, groupID));
    track.trackItemsDirty = true;
    return cc;
}

void ClipTrack::CollectionClipList::addToGroup (Clip& clip)
{
    if (! clip.isPartOfGroup())
        return;

    auto* cc = getOrCreateCollectionClip (clip.groupId.get());
    cc->addClip (&clip);
    cc->updateSpan();
    track.trackItemsDirty = true;
}

void ClipTrack::CollectionClipList::removeFromCollections (ProjectItemID clipID)
{
    for (int i = 0; i < collectionClips.size(); ++i)
    {
        auto cc = collectionClips.getUnchecked (i);
        bool removed = false;

        for (int j = 0; j < cc->getNumClips(); ++j)
        {
            if (auto* c = cc->getTrackItem (j); c != nullptr && c->itemID == clipID)
            {
                cc->removeClip (c);
                removed = true;
                break;
            }
        }

        if (! removed)
            continue;

        track.trackItemsDirty = true;

        if (cc->getNumClips() > 0)
        {
            cc->updateSpan();
        }
        else
        {
            collectionClips.remove (i);
            return;
        }
    }
}

void ClipTrack::CollectionClipList::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& id)
{
    if (! v.hasType (ModelIds::CLIP) || v.getParent() != state)
        return;

    if (id == ModelIds::groupId)
    {
        if (auto* clip = track.findClipForID (ProjectItemID::fromProperty (v, ModelIds::mediaId)))
        {
            // The clip's own cached group id may not have seen the change yet.
            clip->groupId.forceUpdateOfCachedValue();

            for (int i = collectionClips.size(); --i >= 0;)
            {
                auto cc = collectionClips.getUnchecked (i);

                while (cc->removeClip (clip))
                    track.trackItemsDirty = true;

                if (cc->getNumClips() == 0)
                    collectionClips.remove (i);
                else
                    cc->updateSpan();
            }

            if (clip->isPartOfGroup())
            {
                addToGroup (*clip);

                for (auto* sm : SelectionManager::getAllSelectionManagers())
                    sm->deselect (clip);
            }
        }
    }
    else if (id == ModelIds::start || id == ModelIds::length)
    {
        if (auto* clip = track.findClipForID (ProjectItemID::fromProperty (v, ModelIds::mediaId)))
        {
            if (clip->isPartOfGroup())
            {
                for (auto* cc : collectionClips)
                    if (cc->groupID == clip->groupId.get())
                        cc->updateSpan();

                track.trackItemsDirty = true;
            }
        }
    }
}

void ClipTrack::CollectionClipList::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent == state && child.hasType (ModelIds::CLIP))
        if (auto* clip = track.findClipForID (ProjectItemID::fromProperty (child, ModelIds::mediaId)))
            addToGroup (*clip);
}

void ClipTrack::CollectionClipList::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent == state && child.hasType (ModelIds::CLIP))
        removeFromCollections (ProjectItemID::fromProperty (child, ModelIds::mediaId));
}

//==============================================================================
ClipTrack::ClipList::ClipList (ClipTrack& t)
    : ValueTreeObjectList<Clip> (t.state), track (t)
{
}

void ClipTrack::ClipList::startLoadFinishedCallback()
{
    loadFinishedCallback = std::make_unique<Edit::LoadFinishedCallback<ClipList>> (*this, track.edit);
}

ClipTrack::ClipList::~ClipList()
{
    track.audioClipSpansChanged();

    // Each clip stops pointing at the track as it is let go, in the one walk that lets
    // them all go (a clip held elsewhere outlives the track).
    releasingAll = true;
    releaseAllObjects();
    loadFinishedCallback.reset();
    cancelPendingUpdate();
}

bool ClipTrack::ClipList::isSuitableChild (const juce::ValueTree& v) const
{
    return v.hasType (ModelIds::CLIP);
}

Clip* ClipTrack::ClipList::createNewObject (const juce::ValueTree& v)
{
    CRASH_TRACER;
    Clip::Ptr clip;

    // A clip whose tree moves here from another track keeps its object. Another tree
    // that only carries the same id (a copy put back while the old clip object is still
    // held somewhere) gets a clip of its own: the old object is bound to the old tree.
    const auto id = ProjectItemID::fromProperty (v, ModelIds::mediaId);

    if (id.isValid())
        if (auto* existing = dynamic_cast<Clip*> (track.edit.findEditElementForID (id)); existing != nullptr && existing->state == v)
            clip = existing;

    if (clip != nullptr)
        clip->setTrack (&track);
    else
        clip = createNewClip (v, track, track.edit.getProjectID(), id);

    if (clip == nullptr)
        return nullptr;

    if (clip->isPartOfGroup())
        track.collectionClipList->addToGroup (*clip);

    track.trackItemsDirty = true;
    clip->incReferenceCount();
    return clip.get();
}

void ClipTrack::ClipList::destroyObject (Clip* c)
{
    if (c != nullptr)
    {
        if (releasingAll)
            c->setTrack (nullptr);

        track.trackItemsDirty = true;
        c->decReferenceCount();
    }
}

void ClipTrack::ClipList::editFinishedLoading()
{
    // Now that every clip of the edit exists, each audio clip works out its automatic
    // crossfades with its neighbours (a loaded edit would otherwise play without them
    // until a clip moved), here at once rather than in a message of its own each.
    updateAutoCrossfades();
    track.trackItemsDirty = true;
    loadFinishedCallback.reset();
}

void ClipTrack::ClipList::updateAutoCrossfades()
{
    crossfadesNeedUpdate = false;

    for (auto* c : objectArray)
        if (auto* audioClip = c->getAsAudioClip())
            audioClip->updateAutoCrossfades (false);
}

void ClipTrack::ClipList::clipsChanged()
{
    track.changed();
    track.setFrozen (false, Track::groupFreeze);

    if (! track.edit.isLoadInProgress)
        noteClipsChangedForSort();

    track.trackItemsDirty = true;
}

void ClipTrack::ClipList::noteClipsChangedForSort()
{
    if (! track.edit.getUndoManager().isPerformingUndoRedo())
        sortNeeded = true;

    triggerAsyncUpdate();
}

void ClipTrack::ClipList::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& id)
{
    if (v.hasType (ModelIds::CLIP) && (id == ModelIds::start || id == ModelIds::length))
    {
        track.audioClipSpansChanged();
        crossfadesNeedUpdate = true;
        noteClipsChangedForSort();
        track.trackItemsDirty = true;
        track.edit.invalidateLength();
    }
}

bool ClipTrack::ClipList::isKnownClip (const juce::ValueTree& child) const
{
    const int index = indexOfObjectFor (child);
    return index >= 0 && objectArray.getUnchecked (index)->type != TrackItem::Type::unknown;
}

void ClipTrack::ClipList::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    track.audioClipSpansChanged();
    ValueTreeObjectList<Clip>::valueTreeChildAdded (parent, child);
    track.audioClipSpansChanged();

    // A clip of a kind this version does not know is kept as it is: it neither unfreezes
    // the track nor re-sorts it.
    if (parent == track.state && child.hasType (ModelIds::CLIP) && isKnownClip (child))
    {
        track.edit.invalidateLength();
        clipsChanged();
    }
}

void ClipTrack::ClipList::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    const bool known = parent == track.state && child.hasType (ModelIds::CLIP) && isKnownClip (child);

    track.audioClipSpansChanged();
    ValueTreeObjectList<Clip>::valueTreeChildRemoved (parent, child, index);
    track.audioClipSpansChanged();

    if (known)
    {
        track.edit.invalidateLength();
        clipsChanged();
    }
}

void ClipTrack::ClipList::valueTreeChildOrderChanged (juce::ValueTree& parent, int a, int b)
{
    track.audioClipSpansChanged();
    ValueTreeObjectList<Clip>::valueTreeChildOrderChanged (parent, a, b);
    track.audioClipSpansChanged();

    if (parent == track.state)
    {
        track.changed();
        track.trackItemsDirty = true;
    }
}

void ClipTrack::ClipList::handleAsyncUpdate()
{
    if (std::exchange (sortNeeded, false))
        track.sortTrackState();

    // Once per burst of moves, with the clips in order: the audio clips whose
    // crossfades follow their neighbours work them out again (work arriving while the
    // edit loads waits for its end, when every clip works them out anyway).
    if (crossfadesNeedUpdate && ! track.edit.isLoadInProgress)
        updateAutoCrossfades();
}

} // namespace quorvelle_engine
