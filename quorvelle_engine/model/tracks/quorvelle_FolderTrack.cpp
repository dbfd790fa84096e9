/*
 * Answers a folder's questions from three sources: its own tree, its plug-in list and the tracks
 * beneath it. The tree's FILTER children decide whether the folder is plain or a submix, and that
 * choice feeds its displayed name and the message shown when a plug-in is accepted. Mute, solo and
 * solo isolate climb through parent folders, while frozen state and output device are looked up
 * downwards in the audio sub-tracks. The item methods all read collectionClips, which
 * generateCollectionClips fills, so it has to run after collectionClipsDirty is set before the
 * items match the clips beneath.
 */
#include "quorvelle_FolderTrack.h"
#include "quorvelle_AudioTrack.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VcaFilter.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/model/clips/quorvelle_CollectionClip.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

namespace quorvelle_engine
{

FolderTrack::FolderTrack (Edit& e, const juce::ValueTree& v, int projectIDForNewItemIDs)
    : Track (e, v, folderTrack, projectIDForNewItemIDs, 50.0, 2000.0)
{
    // The null undo manager keeps these three switches out of the undo history; a tree without the
    // property reads as false.
    mute.referTo (state, ModelIds::mute, nullptr, false);
    solo.referTo (state, ModelIds::solo, nullptr, false);
    soloIsolate.referTo (state, ModelIds::soloIsolate, nullptr, false);
}

FolderTrack::~FolderTrack()
{
    // Listeners hear of the deletion first, while the members are still intact; the collection
    // clips, which were built with a reference to this folder, go next.
    notifyListenersOfDeletion();
    collectionClips.clear();

    // The sub-tracks go while this is still a whole folder: their clips mark the folders
    // above them as they are released.
    releaseSubTracks();
}

bool FolderTrack::isSubmixFolder() const
{
    // Reads the tree and not the plug-in list, so the answer needs no plug-in objects.
    for (const auto& child : state)
    {
        if (! child.hasType (ModelIds::FILTER))
            continue;

        auto pluginType = child.getProperty (ModelIds::type).toString();

        if (pluginType != "vca" && pluginType != "text")
            return true;
    }

    return false;
}

bool FolderTrack::acceptsFilter (AudioFilter& f)
{
    return f.getPluginType() != "freezePoint";
}

bool FolderTrack::acceptFilter (AudioFilter& f)
{
    // The order of the tests matters: a freeze point is refused first, then text and VCA plug-ins
    // return before the submix message, because neither changes the kind of folder.
    if (! acceptsFilter (f))
        return false;

    const auto pluginType = f.getPluginType();

    if (pluginType == "text")
        return true;

    if (pluginType == VcaFilter::xmlTypeName)
    {
        if (auto* list = getFilterList())
            for (auto* existing : list->getFilters())
                if (dynamic_cast<VcaFilter*> (existing) != nullptr)
                    return false;

        return true;
    }

    // Must be asked before the plug-in joins the tree: afterwards the folder would already count
    // as a submix and the user would not be told.
    if (! isSubmixFolder())
        showBubbleMessageError (TRANS("Converted to submix track"));

    return true;
}

float FolderTrack::getVcaDb (double editTime) const
{
    // Disabled VCAs are passed over, so a later enabled one can still supply the level.
    if (auto* list = getFilterList())
        for (auto* f : list->getFilters())
            if (auto* vca = dynamic_cast<VcaFilter*> (f))
                if (vca->isEnabled())
                    return vca->getVcaDb (editTime);

    return 0.0f;
}

juce::String FolderTrack::getKindWord() const
{
    return isSubmixFolder() ? TRANS("Submix") : TRANS("Folder");
}

juce::String FolderTrack::getSelectableDescription()
{
    return getKindWord() + " - \"" + getName() + "\"";
}

int FolderTrack::getFolderTrackNumber() const
{
    int number = 1;

    // Returning false ends the walk on reaching this folder, so only folders visited earlier raise
    // the number: with two before it, the result is 3.
    edit.visitAllTracks ([&] (Track& t)
                         {
                             if (&t == this)
                                 return false;

                             if (dynamic_cast<FolderTrack*> (&t) != nullptr)
                                 ++number;

                             return true;
                         }, true);

    return number;
}

juce::String FolderTrack::getName()
{
    auto n = name.get();

    if (n.isNotEmpty())
        return n;

    // The number is worked out on each call, so an unnamed folder's name follows its position
    // among the folders.
    return getKindWord() + " " + juce::String (getFolderTrackNumber());
}

bool FolderTrack::isFolderDefaultName (const juce::String& n, const juce::String& kindWord)
{
    if (! (n.startsWithIgnoreCase ("Folder ") || n.startsWithIgnoreCase (kindWord + " ")))
        return false;

    // Seven is the length of "Folder ": "Folder 12" leaves "12" and passes, "Folder Drums" leaves
    // "Drums" and does not.
    return n.substring (7).trim().containsOnly ("0123456789");
}

void FolderTrack::checkDefaultName()
{
    auto n = name.get();

    // A stored name that looks like a default is dropped, in either kind's wording, since the
    // folder may have changed kind after it was stored.
    if (isFolderDefaultName (n, TRANS("Folder")) || isFolderDefaultName (n, TRANS("Submix")))
        clearName();
}

bool FolderTrack::isFrozen (int freezeType) const
{
    // One frozen audio track at any depth is enough.
    for (auto* t : findAllAudioSubTracks (true))
        if (t->isFrozen (freezeType))
            return true;

    return false;
}

bool FolderTrack::isMuted (bool includeParents) const
{
    if (mute.get())
        return true;

    // The climb stops at a folder that is part of a submix; the recursive call repeats that test
    // at each level. The solo and solo isolate queries climb the same way.
    if (includeParents && ! isPartOfSubmix())
        if (auto* parent = getParentFolderTrack())
            return parent->isMuted (true);

    return false;
}

bool FolderTrack::isSolo (bool includeParents) const
{
    if (solo.get())
        return true;

    if (includeParents && ! isPartOfSubmix())
        if (auto* parent = getParentFolderTrack())
            return parent->isSolo (true);

    return false;
}

bool FolderTrack::isSoloIsolate (bool includeParents) const
{
    if (soloIsolate.get())
        return true;

    if (includeParents && ! isPartOfSubmix())
        if (auto* parent = getParentFolderTrack())
            return parent->isSoloIsolate (true);

    return false;
}

// These setters write only on a real change, so setting the current value again leaves the tree
// untouched.
void FolderTrack::setMute (bool b)          { if (b != mute.get()) mute = b; }
void FolderTrack::setSolo (bool b)          { if (b != solo.get()) solo = b; }
void FolderTrack::setSoloIsolate (bool b)   { if (b != soloIsolate.get()) soloIsolate = b; }

//==============================================================================
bool FolderTrack::outputsToDevice (const OutputDevice& device) const
{
    // A track that feeds another track names no device of its own.
    for (auto* t : findAllAudioSubTracks (true))
        if (t->getOutput().getOutputDevice (false) == &device)
            return true;

    return false;
}

VolumeAndPanFilter* FolderTrack::getVolumePlugin() const
{
    if (auto* list = getFilterList())
        for (auto* f : list->getFilters())
            if (auto* v = dynamic_cast<VolumeAndPanFilter*> (f))
                return v;

    return nullptr;
}

//==============================================================================
namespace
{
    // Serves twice: spans no longer than this count as empty, and it is the tolerance within which
    // two clips are taken to touch rather than overlap.
    constexpr double minimumClipLength = 0.000001;

    /** A clip's span, or that of its group's collection when it is in a clip group. */
    juce::Range<double> getEffectiveRange (Clip& c)
    {
        double start = c.getStartTime(), length = c.getLength();

        if (c.isPartOfGroup())
            if (auto* group = dynamic_cast<CollectionClip*> (c.getGroupClip()))
            {
                start = group->getStartTime();
                length = group->getLength();
            }

        // The maximum keeps the end from falling before the start if the length is negative.
        return { start, std::max (start + length, start) };
    }

    /** The span covering the clips of the collection that pass the test; 0..0 when none. */
    template <typename Test>
    void setSpanFrom (CollectionClip& cc, Test&& test)
    {
        juce::Range<double> span;
        // Tells an empty result from a real span. Without it the initial 0..0 would join the
        // union, and a lone clip at 5..8 would give 0..8.
        bool any = false;

        for (int i = 0; i < cc.getNumClips(); ++i)
            if (auto* c = cc.getTrackItem (i))
                if (auto r = test (*c); r.getLength() > minimumClipLength)
                {
                    span = any ? span.getUnionWith (r) : r;
                    any = true;
                }

        cc.start = any ? span.getStart() : 0.0;
        cc.end = any ? std::max (span.getEnd(), span.getStart()) : 0.0;
    }
}

void FolderTrack::generateCollectionClips (SelectionManager* sm)
{
    CRASH_TRACER;

    // While the flag is clear the grouping still holds, so only the spans are refreshed, and the
    // collection objects and their selection stay as they are.
    if (! collectionClipsDirty)
    {
        for (auto* cc : collectionClips)
            setSpanFrom (*cc, [] (Clip& c) { return getEffectiveRange (c); });

        return;
    }

    // Cleared before the work starts, so a change flagged during the rebuild survives and causes
    // another one.
    collectionClipsDirty = false;

    // 1. Keep what is being dragged; drop the rest, remembering what was selected.
    juce::Array<Clip*> wasSelected;

    // Runs backwards because removing an entry shifts those after it.
    for (int i = collectionClips.size(); --i >= 0;)
    {
        auto* cc = collectionClips.getObjectPointerUnchecked (i);

        if (cc->dragging)
            continue;

        if (sm != nullptr && sm->isSelected (cc))
        {
            // Deselected before removal, while the object still exists. Its clips are remembered
            // instead, since they outlast the collection and can identify its replacement in step
            // 6.
            sm->deselect (cc);

            for (int j = 0; j < cc->getNumClips(); ++j)
                if (auto* c = cc->getTrackItem (j))
                    wasSelected.add (c);
        }

        collectionClips.remove (i);
    }

    // 2. The kept ones follow their clips as they are now.
    for (auto* cc : collectionClips)
        if (cc->getNumClips() > 0)
            setSpanFrom (*cc, [] (Clip& c)
                         {
                             // A clip that is on no track gives an empty span, which setSpanFrom
                             // leaves out.
                             return c.getTrack() != nullptr ? juce::Range<double> (c.getStartTime(), c.getStartTime() + c.getLength())
                                                            : juce::Range<double>();
                         });

    // 3, 4. Every clip beneath, by start time, but those a kept collection holds.
    juce::Array<Clip*> clips;

    for (auto* t : findAllAudioSubTracks (true))
        for (auto* c : t->getClips())
        {
            // A clip held by a kept collection must not be gathered again, or it would end up in
            // two collections.
            bool held = false;

            for (auto* cc : collectionClips)
                held = held || cc->containsClip (c);

            if (! held)
                clips.add (c);
        }

    // Step 5 compares each clip with the latest collection only, which relies on this order. Clips
    // with equal starts stay in track order.
    std::stable_sort (clips.begin(), clips.end(),
                      [] (const Clip* a, const Clip* b) { return a->getStartTime() < b->getStartTime(); });

    // 5. Overlapping clips make one collection; clips that only touch start another.
    CollectionClip* current = nullptr;

    for (auto* c : clips)
    {
        const auto range = getEffectiveRange (*c);

        if (range.getLength() <= minimumClipLength)
            continue;

        // For clips at 0..4, 3..6 and 6..8, the second starts before 4 and joins, moving the end
        // to 6; the third starts at 6, so it opens a new collection.
        if (current == nullptr || range.getStart() + minimumClipLength >= current->end)
        {
            current = collectionClips.add (new CollectionClip (*this));
            current->start = range.getStart();
            current->end = range.getEnd();
            current->addClip (c);
        }
        else
        {
            current->addClip (c);
            // The maximum matters when a short clip lies inside a longer one: 1..2 within 0..4
            // must leave the end at 4.
            current->end = std::max (current->end, range.getEnd());
        }
    }

    // 6. Whatever held a selected clip is selected again.
    if (sm != nullptr && ! wasSelected.isEmpty())
        for (auto* cc : collectionClips)
            for (auto* c : wasSelected)
                if (cc->containsClip (c))
                {
                    sm->select (cc, true);
                    // One remembered clip is enough; stopping here selects each collection at most
                    // once.
                    break;
                }
}

int FolderTrack::getNumItems()                       { return collectionClips.size(); }
// The checked index operator gives null for an index out of range.
TrackItem* FolderTrack::getItem (int index)           { return collectionClips[index].get(); }

int FolderTrack::indexOfItem (const TrackItem* item)
{
    // Compares addresses as TrackItem pointers, so the argument is never dereferenced and a null
    // or foreign item gives -1.
    for (int i = 0; i < collectionClips.size(); ++i)
        if (static_cast<const TrackItem*> (collectionClips.getObjectPointerUnchecked (i)) == item)
            return i;

    return -1;
}

int FolderTrack::getIndexOfNextItemAt (double time)
{
    return findIndexOfNextItemAt (collectionClips.size(), time,
                                  [this] (int i) { return collectionClips.getObjectPointerUnchecked (i); });
}

bool FolderTrack::containsItem (const TrackItem* item)  { return indexOfItem (item) >= 0; }

} // namespace quorvelle_engine
