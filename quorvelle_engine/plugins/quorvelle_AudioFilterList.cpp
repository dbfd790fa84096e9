/*
 * Presents the FILTER children of a track, clip or master tree as an ordered list of live
 * plug-ins. The tree is the source of truth: insertions and removals edit it through the undo
 * manager, and the nested FilterList turns its FILTER children into objects obtained from the
 * edit's cache, holding one reference on each. initialise must succeed before plug-ins can be
 * listed or inserted. The free functions at the end work out which selected plug-ins can be
 * wrapped together in a rack and whether a rack contains a given plug-in.
 */
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/internal/quorvelle_LevelMeterFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <algorithm>
#include <map>

namespace quorvelle_engine
{

//==============================================================================
AudioFilterList::FilterList::FilterList (AudioFilterList& o, const juce::ValueTree& v)
    : ValueTreeObjectList<AudioFilter, juce::DummyCriticalSection> (v), owner (o)
{
}

AudioFilterList::FilterList::~FilterList()
{
    // Must happen in this destructor: once the base destructor runs, the virtual destroyObject of
    // this class can no longer be reached.
    releaseAllObjects();
}

void AudioFilterList::FilterList::fill()
{
    populateObjects();
}

bool AudioFilterList::FilterList::isSuitableChild (const juce::ValueTree& v) const
{
    return v.hasType (ModelIds::FILTER);
}

// Null when there is no cache or no creator for the type; the state then stays in the tree without
// an object, and getUnavailableFilterStates reports it.
AudioFilter* AudioFilterList::FilterList::createNewObject (const juce::ValueTree& v)
{
    auto* cache = owner.edit.getFilterCache();

    if (cache == nullptr)
        return nullptr;

    if (auto f = cache->getOrCreateFilterForState (v))
    {
        // The object array stores raw pointers, so the list counts its reference by hand and
        // destroyObject gives it back. Without this the cache would see a count of 1 and purge a
        // plug-in that is still listed.
        f->incReferenceCount();
        return f.get();
    }

    return nullptr;
}

void AudioFilterList::FilterList::destroyObject (AudioFilter* f)
{
    // Taken out of the tree (not moved): it goes from every selection.
    if (! f->state.getParent().isValid())
        for (auto* sm : SelectionManager::getAllSelectionManagers())
            sm->deselect (f);

    // Comes after the deselection, since this may be the last reference. Normally the cache still
    // holds one, and its purge deletes the plug-in later.
    f->decReferenceCount();
}

//==============================================================================
AudioFilterList::AudioFilterList (Edit& e, Track* track, Clip* clip)
    : edit (e), ownerTrack (track), ownerClip (clip)
{
}

AudioFilterList::~AudioFilterList()
{
    filterList.reset();
}

// A tree of another type is refused before anything changes, so an earlier successful
// initialisation stays in force.
bool AudioFilterList::initialise (const juce::ValueTree& v)
{
    CRASH_TRACER;

    if (! (v.hasType (ModelIds::TRACK) || v.hasType (ModelIds::CLIP) || v.hasType (ModelIds::MASTERFILTERS)
            || v.hasType (ModelIds::TEMPOTRACK) || v.hasType (ModelIds::FOLDERTRACK)
            || v.hasType (ModelIds::MARKERTRACK) || v.hasType (ModelIds::AUTOMATIONTRACK)))
        return false;

    state = v;
    filterList.reset();
    // Construction and filling are separate steps, so filterList is already set when plug-ins are
    // created and code that queries this list meanwhile does not find it null.
    filterList = std::make_unique<FilterList> (*this, state);

    // Filled on the calling thread, also an edit-loading one: the cache's lock makes the
    // creation safe there, and waiting for the message thread would stall a load that the
    // message thread itself waits for. Plug-in kinds whose instances must be made on the
    // message thread hand that step over themselves.
    filterList->fill();
    return true;
}

// Returns a copy of raw pointers: safe to walk while the list changes, but it keeps no plug-in
// alive. Use addFiltersTo for counted references.
juce::Array<AudioFilter*> AudioFilterList::getFilters() const
{
    if (filterList == nullptr)
        return {};

    return filterList->objectArray;
}

int AudioFilterList::size() const
{
    return filterList != nullptr ? filterList->objectArray.size() : 0;
}

bool AudioFilterList::contains (const AudioFilter* f) const
{
    return indexOf (f) >= 0;
}

int AudioFilterList::indexOf (const AudioFilter* f) const
{
    return filterList != nullptr ? filterList->objectArray.indexOf (const_cast<AudioFilter*> (f)) : -1;
}

void AudioFilterList::addFiltersTo (juce::ReferenceCountedArray<AudioFilter>& result) const
{
    for (auto* f : getFilters())
        result.add (f);
}

juce::Array<juce::ValueTree> AudioFilterList::getUnavailableFilterStates() const
{
    juce::Array<juce::ValueTree> result;

    if (filterList != nullptr)
        for (const auto& child : state)
            if (child.hasType (ModelIds::FILTER) && filterList->indexOfObjectFor (child) < 0)
                result.add (child);

    return result;
}

// The clip is tested first, so a list with both owners gets the clip limit here; insertFilter
// applies the track limit on top.
int AudioFilterList::getMaximumNumFilters() const noexcept
{
    if (ownerClip != nullptr)   return maxNumClipFilters;
    if (ownerTrack != nullptr)  return maxNumTrackFilters;
    return maxNumMasterFilters;
}

AudioFilter::Ptr AudioFilterList::insertFilter (const juce::ValueTree& filterState, int index)
{
    CRASH_TRACER;
    auto* cache = edit.getFilterCache();

    if (cache == nullptr || filterList == nullptr)
        return {};

    // The plug-in is created before the checks because acceptFilter and acceptsFilter need the
    // object. A newly made one that is then refused is held only by the cache once this returns,
    // and gets purged.
    auto f = cache->getOrCreateFilterForState (filterState);

    if (f == nullptr)
        return {};

    if (ownerTrack != nullptr)
    {
        if (auto* folder = dynamic_cast<FolderTrack*> (ownerTrack))
            if (! folder->acceptFilter (*f))
                return {};

        if (! ownerTrack->acceptsFilter (*f))
            return {};
    }

    const int count = size();

    if (count >= getMaximumNumFilters() || (ownerTrack != nullptr && count >= maxNumTrackFilters))
        return {};

    // index counts live plug-ins, while position counts all children of the tree. With children
    // FILTER A, CLIP, FILTER B, index 1 becomes position 2, and index -1 becomes 3, just after B.
    // In an empty list position stays -1, which appends.
    int position = -1;
    const auto filters = getFilters();

    if (index < 0 || index >= count)
    {
        if (auto* last = filters.getLast())
            position = state.indexOf (last->state) + 1;
    }
    else
    {
        position = state.indexOf (filters[index]->state);
    }

    f->removeAllReferences();

    // Checked again at this point because dropping the references may have taken the state out of
    // this same tree, leaving fewer children than when position was worked out.
    if (position > state.getNumChildren())
        position = -1;

    state.addChild (f->state, position, &edit.getUndoManager());
    return f;
}

void AudioFilterList::insertFilterAndSelect (AudioFilter& f, int index, SelectionManager* sm)
{
    // The cache finds plug-ins by tree identity, so passing f.state gives back f itself. Nothing
    // is selected when the insertion is refused.
    if (auto inserted = insertFilter (f.state, index))
        if (sm != nullptr)
            sm->select (inserted.get(), false);
}

void AudioFilterList::removeAllFilters()
{
    auto* um = &edit.getUndoManager();

    // Goes by the tree and not by the object list, so states without a live plug-in are removed
    // too. Backwards, since each removal shifts the later children.
    for (int i = state.getNumChildren(); --i >= 0;)
        if (state.getChild (i).hasType (ModelIds::FILTER))
            state.removeChild (i, um);
}

void AudioFilterList::addFiltersFromState (const juce::ValueTree& v, bool clearFirst, bool insertAtStart)
{
    if (clearFirst)
        removeAllFilters();

    int index = 0;

    // Each child is copied, as inserting the original would give the plug-in that already belongs
    // to that tree. At the start, the rising index keeps the order: A goes to 0 and B to 1, ahead
    // of what was there.
    for (const auto& child : v)
        insertFilter (child.createCopy(), insertAtStart ? index++ : -1);
}

juce::ValueTree AudioFilterList::createDefaultFilterState (const juce::String& type)
{
    juce::ValueTree v (ModelIds::FILTER);
    v.setProperty (ModelIds::type, type, nullptr);
    return v;
}

void AudioFilterList::ensureVolumeAndLevelMeter()
{
    for (const auto* type : { VolumeAndPanFilter::xmlTypeName, LevelMeterFilter::xmlTypeName })
    {
        // Read again for each type, since the previous pass may have inserted a plug-in. The
        // volume comes first, so when both are missing the meter ends up after it.
        const auto filters = getFilters();
        const bool has = std::any_of (filters.begin(), filters.end(),
                                      [type] (AudioFilter* f) { return f->getPluginType() == type; });

        if (! has)
            insertFilter (createDefaultFilterState (type), -1);
    }
}

void AudioFilterList::addDefaultFilters (bool useVcaInsteadOfVolume)
{
    CRASH_TRACER;

    // Appended to the tree as they are: a new submix folder is not "converted" by its
    // own fader.
    auto* um = &edit.getUndoManager();

    if (useVcaInsteadOfVolume)
    {
        state.appendChild (createDefaultFilterState ("vca"), um);
    }
    else
    {
        state.appendChild (createDefaultFilterState ("volume"), um);
        state.appendChild (createDefaultFilterState ("level"), um);
    }

    if (! (bool) GlobalFunctions::getProperty ("remapPluginAutomationOnTempo", false))
        return;

    // Only the faders follow tempo changes: the first VCA and the first volume plug-in.
    for (const auto* type : { "vca", "volume" })
    {
        // Searches the whole list, not just what was appended above, and stops at the first match,
        // so later plug-ins of the same type keep their setting.
        for (auto* f : getFilters())
        {
            if (f->getPluginType() == type)
            {
                if (! f->remapOnTempoChange.get())
                    f->remapOnTempoChange = true;

                break;
            }
        }
    }
}

bool AudioFilterList::canWrapFiltersInRack (const juce::Array<Selectable*>& selected)
{
    return ! collectFiltersToWrap (selected).isEmpty();
}

//==============================================================================
juce::ReferenceCountedArray<AudioFilter> collectFiltersToWrap (const juce::Array<Selectable*>& selected)
{
    juce::Array<AudioFilter*> filters;

    for (auto* s : selected)
        if (auto* f = dynamic_cast<AudioFilter*> (s))
            filters.add (f);

    if (filters.isEmpty())
        return {};

    const auto parent = filters.getFirst()->state.getParent();
    // A temporary list over the shared parent, used only to get positions. It receives the same
    // objects from the cache, and because their states still have a parent, its destruction
    // deselects nothing.
    AudioFilterList list (filters.getFirst()->edit);

    if (! list.initialise (parent))
        return {};

    // Keyed by list position, so the result follows the order of the list and not the order of
    // selection.
    std::map<int, AudioFilter*> byIndex;

    for (auto* f : filters)
    {
        if (! f->canBeAddedToRack() || f->isInRack() || f->state.getParent() != parent)
            break;

        const int index = list.indexOf (f);

        if (index < 0)
            break;

        byIndex[index] = f;
    }

    juce::ReferenceCountedArray<AudioFilter> result;
    // The positions must form one unbroken run: 2, 3, 4 passes, while 2, 4 fails at 4 because 3
    // was expected, and the result is empty.
    int expected = byIndex.empty() ? 0 : byIndex.begin()->first;

    for (auto& [index, f] : byIndex)
    {
        if (index != expected++)
            return {};

        result.add (f);
    }

    return result;
}

// Looks only at the first FILTER inside each direct FILTERINSTANCE child; a plug-in inside a
// nested rack is not found.
bool rackHoldsFilter (const juce::ValueTree& rack, ProjectItemID id)
{
    for (int i = rack.getNumChildren(); --i >= 0;)
    {
        auto instance = rack.getChild (i);

        if (instance.hasType (ModelIds::FILTERINSTANCE))
        {
            auto f = instance.getChildWithName (ModelIds::FILTER);

            if (f.isValid() && ProjectItemID::fromProperty (f, ModelIds::id) == id)
                return true;
        }
    }

    return false;
}

} // namespace quorvelle_engine
