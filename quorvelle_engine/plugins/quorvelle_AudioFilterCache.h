#pragma once

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>

namespace quorvelle_engine
{

class RackFilterTypeList;

//==============================================================================
/** The live plug-in objects of one edit. Every way of getting the plug-in of a FILTER
    tree goes through here, so that one tree always gives one object while that object
    lives; plug-ins that nothing else holds any more are deleted about a second later.

    The edit makes its cache before anything else that may hold plug-ins and starts its
    1000 ms timer.
*/
class AudioFilterCache  : private juce::Timer
{
public:
    explicit AudioFilterCache (Edit&);
    ~AudioFilterCache() override;

    /** The edit's rack types, kept here with the plug-ins they hold; null until the edit
        builds its plug-ins and after it releases them.
    */
    RackFilterTypeList* getRackList() const noexcept        { return rackList.get(); }

    /** Builds the rack type list over the edit's RACKFILTERS tree; the edit calls it
        before it builds any plug-in list, so that rack instances find their types.
    */
    void initialiseRackList (const juce::ValueTree& rackFiltersTree);

    /** Deletes the rack types (and their references to plug-ins). */
    void releaseRackList();

    /** Starts the purge of unused plug-ins. */
    void startPurgeTimer()                                  { startTimer (1000); }

    /** The plug-in of this very tree (not of an equal copy), made by its "type" when the
        cache has none. Null, with an error line in the log, when no creator knows the
        type.
    */
    AudioFilter::Ptr getOrCreateFilterForState (const juce::ValueTree&);

    /** A new plug-in of a type with a fresh state: built-in types by exact name. Null
        for a type no creator knows; nothing is logged.
    */
    AudioFilter::Ptr createNewFilter (const juce::String& type, const juce::PluginDescription&);

    /** The first cached plug-in whose state's "id" is this id; null for the zero id. */
    AudioFilter::Ptr getFilterFor (ProjectItemID) const;

    /** The cached plug-in of this very tree, or null; never makes one. */
    AudioFilter::Ptr findFilterForState (const juce::ValueTree&) const;

    /** Deletes the cached plug-ins that nothing else holds (the timer's work). */
    void purgeUnused();

    /** Every cached plug-in, in order of creation. */
    juce::ReferenceCountedArray<AudioFilter> getAllFilters() const;

    /** Gives every FILTER element new random ids (elements inside a FILTER keep theirs):
        pasted plug-ins never share an id with the ones they were copied from. Returns
        the (old, new) id pairs in document order, so that references can follow.
    */
    static juce::Array<std::pair<ProjectItemID, ProjectItemID>> assignNewIDsToFilters (juce::XmlElement&);
    static void assignNewIDsToFilterStates (juce::ValueTree&, juce::UndoManager*);

    Edit& edit;

private:
    void timerCallback() override                           { purgeUnused(); }
    AudioFilter::Ptr createFilter (const juce::String& type, const AudioFilterCreationInfo&);

    juce::ReferenceCountedArray<AudioFilter> filters;
    juce::CriticalSection lock;

    struct RackListDeleter { void operator() (RackFilterTypeList*) const noexcept; };
    std::unique_ptr<RackFilterTypeList, RackListDeleter> rackList;

    JUCE_DECLARE_NON_COPYABLE (AudioFilterCache)
};

} // namespace quorvelle_engine
