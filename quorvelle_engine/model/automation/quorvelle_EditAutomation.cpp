// The edit's automation services (its recorder and its controller mappings, with their loading and storing) and its queries over LFOs and parameters.
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationRecordManager.h>
#include <quorvelle_engine/model/automation/quorvelle_LFO.h>
#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <map>

namespace quorvelle_engine
{

namespace
{
    /** What an edit keeps for its automation; deleted when the edit is. */
    struct EditAutomationServices  : public SelectableListener
    {
        explicit EditAutomationServices (Edit& e) : edit (e)
        {
            // Listening to the edit is how this object learns that it must go.
            edit.addSelectableListener (this);
        }

        ~EditAutomationServices() override
        {
            // This still calls into the edit, so the object has to be destroyed before the edit is
            // gone.
            edit.removeSelectableListener (this);

            // The recorder goes before the transport it listens to, the rest with it.
            recorder.reset();
            // Left to the language, members would go in reverse order of declaration, with the
            // mappings before the recorder. The explicit resets put the recorder first.
            mappings.reset();
        }

        void selectableObjectChanged (Selectable*) override {}
        void selectableObjectDeleted (Selectable*) override;

        Edit& edit;
        // Both pointers stay null until the matching getter is first called, so asking for one
        // service does not make the other.
        std::unique_ptr<AutomationRecordManager> recorder;
        std::unique_ptr<ParameterControlMappings> mappings;
    };

    // Entries are keyed by the address of the edit. They must be removed with it, or a later edit
    // at the same address would find the services of the old one.
    struct ServicesRegistry
    {
        // Guards the map itself, not the recorder and mappings held by its entries.
        juce::CriticalSection lock;
        std::map<const Edit*, std::unique_ptr<EditAutomationServices>> services;
    };

    ServicesRegistry& getRegistry()
    {
        // Made on the first call; the language makes that initialisation happen once even when
        // threads race for it.
        static ServicesRegistry registry;
        return registry;
    }

    EditAutomationServices* findServices (const Edit& edit)
    {
        auto& r = getRegistry();
        const juce::ScopedLock sl (r.lock);
        // Uses find rather than the index operator, which would insert an entry for an edit that
        // has none. The pointer is used after the lock is released, so it holds only while the
        // edit lives.
        auto found = r.services.find (&edit);
        return found != r.services.end() ? found->second.get() : nullptr;
    }

    EditAutomationServices& getServices (Edit& edit)
    {
        auto& r = getRegistry();
        const juce::ScopedLock sl (r.lock);
        // The index operator inserts a null entry for a new edit, and it is filled under the same
        // lock, so two callers cannot both make one. The services sit on the heap, so the
        // reference stays good when other edits are added.
        auto& s = r.services[&edit];

        if (s == nullptr)
            s = std::make_unique<EditAutomationServices> (edit);

        return *s;
    }

    void EditAutomationServices::selectableObjectDeleted (Selectable* s)
    {
        if (s == &edit)
        {
            // Declared outside the locked block so that the services are destroyed after the
            // registry lock is released. By then the entry has been erased, and a lookup during
            // the teardown finds nothing. As this is the object whose method is running, no member
            // may be used after the block.
            std::unique_ptr<EditAutomationServices> self;

            {
                auto& r = getRegistry();
                const juce::ScopedLock sl (r.lock);
                auto found = r.services.find (&edit);

                if (found != r.services.end())
                {
                    self = std::move (found->second);
                    r.services.erase (found);
                }
            }

            // self goes here, while the edit is still whole
        }
    }
}

//==============================================================================
AutomationRecordManager& getAutomationRecordManager (Edit& edit)
{
    auto& s = getServices (edit);

    // This check and the creation run after getServices has released the registry lock, so they
    // rely on calls coming from one thread.
    if (s.recorder == nullptr)
        s.recorder = std::make_unique<AutomationRecordManager> (edit);

    return *s.recorder;
}

AutomationRecordManager* getAutomationRecordManagerIfExists (const Edit& edit)
{
    auto* s = findServices (edit);
    return s != nullptr ? s->recorder.get() : nullptr;
}

ParameterControlMappings& getParameterControlMappings (Edit& edit)
{
    auto& s = getServices (edit);

    if (s.mappings == nullptr)
        s.mappings = std::make_unique<ParameterControlMappings> (edit);

    return *s.mappings;
}

ParameterControlMappings* getParameterControlMappingsIfExists (const Edit& edit)
{
    auto* s = findServices (edit);
    // Null has two causes: the edit has no services yet, or it has them but only the recorder was
    // made.
    return s != nullptr ? s->mappings.get() : nullptr;
}

//==============================================================================
juce::ReferenceCountedArray<LFO> Edit::getAllLFOs() const
{
    // The array holds references, so the LFOs in it stay alive for as long as the caller keeps the
    // result.
    juce::ReferenceCountedArray<LFO> result;

    visitAllTracks ([&result] (Track& t)
    {
        if (auto* list = t.getLFOList())
            result.addArray (list->getLFOs());

        return true;
    }, true);

    return result;
}

Track* Edit::getTrackContainingLFO (const LFO* lfo) const
{
    Track* found = nullptr;

    // Must come before the visit, which reads the state of the LFO.
    if (lfo == nullptr)
        return nullptr;

    visitAllTracks ([&found, lfo] (Track& t)
    {
        // The LFO is looked up by its state rather than by its address, so the track's list is
        // asked which object belongs to that state.
        if (auto* list = t.getLFOList())
            if (list->indexOfObjectFor (lfo->state) >= 0)
                found = &t;

        // The visit goes on while this is true and ends at the first track that holds the LFO.
        return found == nullptr;
    }, true);

    return found;
}

// Collects in a fixed order: track elements, master plug-ins, rack plug-ins, then the master
// volume.
juce::Array<AutomatableEditElement*> Edit::getAllAutomatableEditElements() const
{
    CRASH_TRACER;
    juce::Array<AutomatableEditElement*> result;

    visitAllTracks ([&result] (Track& t)
    {
        result.addArray (t.getAllAutomatableEditElements());
        return true;
    }, true);

    if (auto* list = getMasterFilterList())
        for (auto* f : list->getFilters())
            result.add (f);

    if (auto* racks = getRackList (*this))
        for (auto* rack : racks->getTypes())
            for (auto* f : rack->getFilters())
                result.add (f);

    result.add (getMasterVolumeFilter());
    return result;
}

// Runs in nearly the reverse order of getAllAutomatableEditElements: the master volume, master
// plug-ins and racks come first and the tracks last. The flag affects the tracks alone. The result
// holds references to the parameters.
juce::ReferenceCountedArray<AutomatableParameter> Edit::getAllAutomatableParams (bool includeTrackParams) const
{
    juce::ReferenceCountedArray<AutomatableParameter> result;

    const auto addElement = [&result] (const AutomatableEditElement& element)
    {
        for (auto* p : element.getAutomatableParameters())
            result.add (p);
    };

    if (auto* volume = getMasterVolumeFilter())
        addElement (*volume);

    if (auto* list = getMasterFilterList())
        for (auto* f : list->getFilters())
            addElement (*f);

    if (auto* racks = getRackList (*this))
        for (auto* rack : racks->getTypes())
            for (auto* f : rack->getFilters())
                addElement (*f);

    if (includeTrackParams)
        visitAllTracks ([&addElement] (Track& t)
        {
            for (auto* element : t.getAllAutomatableEditElements())
                addElement (*element);

            return true;
        }, true);

    return result;
}

//==============================================================================
void Edit::loadControllerMappings (juce::ValueTree& mappingsTree)
{
    CRASH_TRACER;
    // Makes the mapping table if the edit has none yet.
    getParameterControlMappings (*this).loadFrom (mappingsTree);
}

void Edit::relinkControllerMappings()
{
    // Without a table there is nothing to relink, so none is made for it.
    if (auto* mappings = getParameterControlMappingsIfExists (*this))
        mappings->relinkParameters();
}

void Edit::storeControllerMappings()
{
    CRASH_TRACER;

    // The child tree is looked up once and then kept. The null undo manager keeps its creation out
    // of the undo history.
    if (! controllerMappingsState.isValid())
        controllerMappingsState = state.getOrCreateChildWithName (ModelIds::CONTROLLERMAPPINGS, nullptr);

    // The table is made if needed, so storing leaves a mappings child in the state even when
    // nothing has been mapped.
    getParameterControlMappings (*this).saveTo (controllerMappingsState);
}

void Edit::updateAutomationCurvePoints()
{
    CRASH_TRACER;

    // Plug-ins and LFOs are gathered separately because getAllFilters does not supply the LFOs.
    for (auto* f : getAllFilters (true))
        f->updateCurvePointsNow();

    for (auto* lfo : getAllLFOs())
        lfo->updateCurvePointsNow();
}

} // namespace quorvelle_engine

namespace quorvelle_engine
{

//==============================================================================
void updateNonPlayingAutomatedFilters (Edit& edit, double time)
{
    CRASH_TRACER;

    // While the transport plays, the playback graph applies automation block by block.
    if (auto* transport = edit.getTransport(); transport != nullptr && transport->playing)
        return;

    // Read once, so all plug-ins of this pass are judged against the same moment.
    const auto now = juce::Time::getApproximateMillisecondCounter();
    const bool reading = edit.isReadingAutomation();

    // Every plug-in of the edit: the tracks' and their clips', the master plug-ins, the
    // rack types' and the master volume.
    for (auto* f : edit.getAllFilters (true))
    {
        // The times are compared exactly: a second call at 4.0 passes over a plug-in already
        // handled at 4.0, while the smallest move of the position handles it again.
        if (! f->hasActiveAutomation() || f->getLastTime() == time)
            continue;

        // A parameter the user has just moved by hand is not moved back at once.
        if (f->wasChangedByHandWithin (AutomatableEditElement::manualChangeHoldMs, now))
            continue;

        // Set after the hand-move check on purpose. A plug-in held back there is not marked as
        // done, so a later call at the same time still reaches it once the hold has run out.
        // Marking it earlier would leave it at the hand-set value until the position moved.
        f->setLastTime (time);

        if (reading)
            f->updateParametersAtTime (time);
    }
}

} // namespace quorvelle_engine
