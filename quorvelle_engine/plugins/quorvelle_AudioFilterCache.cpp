/*
 * Hands out plug-in objects for FILTER trees and decides when they die. A request searches the
 * array under a re-entrant lock; on a miss, createFilter picks a creator by type, and the caller
 * adds the object to the array before initialising it. The array's own counted reference keeps a
 * plug-in alive, so a count of 1 tells purgeUnused that nobody else holds it. The rack type list
 * is separate state that must exist before a rack can be created from a description.
 */
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>
#include <quorvelle_engine/plugins/host/quorvelle_PluginProcessManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_engine
{

AudioFilterCache::AudioFilterCache (Edit& e) : edit (e)
{
}

AudioFilterCache::~AudioFilterCache()
{
    CRASH_TRACER;
    // No purge may start during teardown. The rack types go next, because they hold references
    // that would keep plug-ins alive past the loop below.
    stopTimer();
    releaseRackList();

    juce::ReferenceCountedArray<AudioFilter> old;

    {
        const juce::ScopedLock sl (lock);
        // Emptying the member first means that a plug-in destructor which asks the cache for
        // something finds an empty array, not one that is half torn down.
        old.swapWith (filters);
    }

    // Released outside the lock, last made first.
    while (! old.isEmpty())
        old.removeLast();
}

// Defined here because the header only forward-declares RackFilterTypeList, and deleting an
// incomplete type would not run its destructor properly.
void AudioFilterCache::RackListDeleter::operator() (RackFilterTypeList* list) const noexcept
{
    delete list;
}

void AudioFilterCache::initialiseRackList (const juce::ValueTree& rackFiltersTree)
{
    CRASH_TRACER;
    rackList.reset (new RackFilterTypeList (edit));
    // Runs after rackList is set, so that code reached from here already gets the list from
    // getRackList.
    rackList->initialise (rackFiltersTree);
}

void AudioFilterCache::releaseRackList()
{
    rackList.reset();
}

AudioFilter::Ptr AudioFilterCache::findFilterForState (const juce::ValueTree& v) const
{
    // The lock is re-entrant: getOrCreateFilterForState and createNewFilter call this while
    // holding it.
    const juce::ScopedLock sl (lock);

    for (auto* f : filters)
        if (f->state == v)
            return f;

    return {};
}

// Only constructs: callers must add the result to the array and initialise it, with the lock held
// throughout. Names are compared case-sensitively here.
AudioFilter::Ptr AudioFilterCache::createFilter (const juce::String& type, const AudioFilterCreationInfo& info)
{
    // External plug-ins and rack instances have creators of their own. A type without
    // a creator keeps its state untouched.
    if (type == VSTPlugin::xmlTypeName)
        return AudioFilter::Ptr (new VSTPlugin (info));

    if (type == RackFilter::xmlTypeName)
        return AudioFilter::Ptr (new RackFilter (info));

    if (auto* manager = FilterManager::getInstance())
        return manager->createBuiltInFilter (type, info);

    return {};
}

AudioFilter::Ptr AudioFilterCache::getOrCreateFilterForState (const juce::ValueTree& v)
{
    CRASH_TRACER;
    // Held from search to insertion; otherwise two threads could both miss the same tree and make
    // two plug-ins for it.
    const juce::ScopedLock sl (lock);

    if (auto existing = findFilterForState (v))
        return existing;

    const auto type = v.getProperty (ModelIds::type).toString();
    const AudioFilterCreationInfo info (edit, v, false, ! PluginProcessManager::externalPluginsRunInSeparateProcess());
    auto f = createFilter (type, info);

    // Types that only the application knows (the preview volume).
    if (f == nullptr)
        f = createPreviewVolumeFilter (info);

    if (f == nullptr)
    {
        const auto line = "*** ERROR: Failed to create plugin: " + type;

        if (juce::Logger::getCurrentLogger() != nullptr)
            juce::Logger::writeToLog (line);
        else
            std::cerr << line << std::endl;

        return {};
    }

    // Added before it is initialised, so that a request for the same tree made during
    // initialiseFully finds this object and does not create a second one.
    filters.add (f.get());
    f->initialiseFully();
    return f;
}

namespace
{
    /** The rack type that a chooser entry of type "rack" names: the edit's rack type at the
        identifier's trailing number, or for "rackpreset::" a new empty rack type (-1).
    */
    RackFilterType::Ptr findRackTypeForDescription (Edit& edit, const juce::PluginDescription& d)
    {
        auto* racks = edit.getFilterCache() != nullptr ? edit.getFilterCache()->getRackList() : nullptr;

        if (racks == nullptr)
            return {};

        // The trailing number of the identifier, negative with a minus right before it.
        const auto text = d.fileOrIdentifier;
        // Scans back from the end: "rackpreset::-1" has 14 characters, so start goes to 13 past
        // the digit, then to 12 past the minus, giving -1. Text without trailing digits gives 0.
        int start = text.length();

        while (start > 0 && juce::CharacterFunctions::isDigit (text[start - 1]))
            --start;

        if (start > 0 && text[start - 1] == '-')
            --start;

        const int number = text.substring (start).getIntValue();

        if (! text.startsWith ("rackpreset::"))
            return racks->getRackType (number);

        if (number < 0)
            return racks->addNewRackType();

        // Rack presets live in the application's preset library.
        return createNewRackFilterState (number, edit);
    }
}

AudioFilter::Ptr AudioFilterCache::createNewFilter (const juce::String& type, const juce::PluginDescription& description)
{
    CRASH_TRACER;
    const juce::ScopedLock sl (lock);

    juce::ValueTree v (ModelIds::FILTER);
    v.setProperty (ModelIds::type, type, nullptr);

    if (type.equalsIgnoreCase (VSTPlugin::xmlTypeName))
        v = VSTPlugin::create (description);

    if (type.equalsIgnoreCase (RackFilter::xmlTypeName))
    {
        auto rack = findRackTypeForDescription (edit, description);

        if (rack == nullptr)
            return {};

        v = RackFilter::create (*rack);
    }

    // The type is read back from the tree, since VSTPlugin::create and RackFilter::create may have
    // replaced it; the earlier checks ignore case but createFilter does not.
    auto f = createFilter (v.getProperty (ModelIds::type).toString(),
                           AudioFilterCreationInfo (edit, v, true, ! PluginProcessManager::externalPluginsRunInSeparateProcess()));

    if (f == nullptr)
        return {};

    // If the plug-in's state is already cached, the new object is dropped in favour of the cached
    // one, which keeps one object per tree.
    if (auto existing = findFilterForState (f->state))
        return existing;

    filters.add (f.get());
    f->initialiseFully();
    return f;
}


AudioFilter::Ptr AudioFilterCache::getFilterFor (ProjectItemID id) const
{
    if (id.isInvalid())
        return {};

    const juce::ScopedLock sl (lock);

    for (auto* f : filters)
        if (ProjectItemID::fromProperty (f->state, ModelIds::id) == id)
            return f;

    return {};
}

juce::ReferenceCountedArray<AudioFilter> AudioFilterCache::getAllFilters() const
{
    const juce::ScopedLock sl (lock);
    // The copy holds counted references, so purgeUnused takes none of these plug-ins while the
    // caller keeps it.
    return filters;
}

void AudioFilterCache::purgeUnused()
{
    CRASH_TRACER;
    juce::ReferenceCountedArray<AudioFilter> unused;

    {
        const juce::ScopedLock sl (lock);

        // Walks backwards because a removal shifts later entries down. With 0, 1 and 2 unused,
        // they are taken as 2, 1, 0 and deleted below as 0, 1, 2, outside the lock. A plug-in also
        // held by one of them still counts 2 here and waits for a later purge.
        for (int i = filters.size(); --i >= 0;)
            if (filters.getObjectPointerUnchecked (i)->getReferenceCount() == 1)
                unused.add (filters.removeAndReturn (i));
    }

    // The last taken goes first.
    while (! unused.isEmpty())
        unused.removeLast();
}

//==============================================================================
juce::Array<std::pair<ProjectItemID, ProjectItemID>> AudioFilterCache::assignNewIDsToFilters (juce::XmlElement& e)
{
    juce::Array<std::pair<ProjectItemID, ProjectItemID>> pairs;

    if (e.getTagName().equalsIgnoreCase (ModelIds::FILTER.toString()))
    {
        const auto oldID = ProjectItemID::fromString (e.getStringAttribute (ModelIds::id));
        const auto newID = ProjectItemID::createNewID (0);
        e.setAttribute (ModelIds::id, newID.toString());
        pairs.add ({ oldID, newID });
        return pairs;
    }

    for (auto* child : e.getChildIterator())
        pairs.addArray (assignNewIDsToFilters (*child));

    return pairs;
}

void AudioFilterCache::assignNewIDsToFilterStates (juce::ValueTree& v, juce::UndoManager* um)
{
    if (v.hasType (ModelIds::FILTER))
    {
        v.setProperty (ModelIds::id, ProjectItemID::createNewID (0).toString(), um);
        return;
    }

    // Each child is a handle to the same node, not a copy, so the new id reaches the original
    // tree.
    for (auto child : v)
        assignNewIDsToFilterStates (child, um);
}

} // namespace quorvelle_engine
