#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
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
    stopTimer();

    juce::ReferenceCountedArray<AudioFilter> old;

    {
        const juce::ScopedLock sl (lock);
        old.swapWith (filters);
    }

    // Released outside the lock, last made first.
    while (! old.isEmpty())
        old.removeLast();
}

AudioFilter::Ptr AudioFilterCache::findFilterForState (const juce::ValueTree& v) const
{
    for (auto* f : filters)
        if (f->state == v)
            return f;

    return {};
}

AudioFilter::Ptr AudioFilterCache::createFilter (const juce::String& type, const AudioFilterCreationInfo& info)
{
    // External plug-ins have a creator of their own. A type without a creator (among
    // them "rack") keeps its state untouched, like any unknown type.
    if (type == VSTPlugin::xmlTypeName)
        return AudioFilter::Ptr (new VSTPlugin (info));

    if (auto* manager = FilterManager::getInstance())
        return manager->createBuiltInFilter (type, info);

    return {};
}

AudioFilter::Ptr AudioFilterCache::getOrCreateFilterForState (const juce::ValueTree& v)
{
    CRASH_TRACER;
    const juce::ScopedLock sl (lock);

    if (auto existing = findFilterForState (v))
        return existing;

    const auto type = v.getProperty (ModelIds::type).toString();
    auto f = createFilter (type, AudioFilterCreationInfo (edit, v, false, ! PluginProcessManager::externalPluginsRunInSeparateProcess()));

    if (f == nullptr)
    {
        const auto line = "*** ERROR: Failed to create plugin: " + type;

        if (juce::Logger::getCurrentLogger() != nullptr)
            juce::Logger::writeToLog (line);
        else
            std::cerr << line << std::endl;

        return {};
    }

    filters.add (f.get());
    f->initialiseFully();
    return f;
}

AudioFilter::Ptr AudioFilterCache::createNewFilter (const juce::String& type, const juce::PluginDescription& description)
{
    CRASH_TRACER;
    const juce::ScopedLock sl (lock);

    juce::ValueTree v (ModelIds::FILTER);
    v.setProperty (ModelIds::type, type, nullptr);

    if (type == VSTPlugin::xmlTypeName)
        v = VSTPlugin::create (description);

    auto f = createFilter (type, AudioFilterCreationInfo (edit, v, true, ! PluginProcessManager::externalPluginsRunInSeparateProcess()));

    if (f == nullptr)
        return {};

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
    return filters;
}

void AudioFilterCache::purgeUnused()
{
    CRASH_TRACER;
    juce::ReferenceCountedArray<AudioFilter> unused;

    {
        const juce::ScopedLock sl (lock);

        for (int i = filters.size(); --i >= 0;)
            if (filters.getObjectPointerUnchecked (i)->getReferenceCount() == 1)
                unused.add (filters.removeAndReturn (i));
    }

    // The last taken goes first.
    while (! unused.isEmpty())
        unused.removeLast();
}

//==============================================================================
void AudioFilterCache::assignNewIDsToFilters (juce::XmlElement& e)
{
    if (e.getTagName().equalsIgnoreCase (ModelIds::FILTER.toString()))
    {
        e.setAttribute (ModelIds::id, ProjectItemID::createNewID (0).toString());
        return;
    }

    for (auto* child : e.getChildIterator())
        assignNewIDsToFilters (*child);
}

void AudioFilterCache::assignNewIDsToFilterStates (juce::ValueTree& v, juce::UndoManager* um)
{
    if (v.hasType (ModelIds::FILTER))
    {
        v.setProperty (ModelIds::id, ProjectItemID::createNewID (0).toString(), um);
        return;
    }

    for (auto child : v)
        assignNewIDsToFilterStates (child, um);
}

} // namespace quorvelle_engine
