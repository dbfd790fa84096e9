// The edit's automation services: its recorder, its controller mappings and the tracks' LFO lists, with their loading and storing.
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationRecordManager.h>
#include <quorvelle_engine/model/automation/quorvelle_LFO.h>
#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <map>

namespace quorvelle_engine
{

namespace
{
    /** Keeps a track's LFO list in step with its LFOS child while the track lives. */
    struct TrackLFOs  : private juce::ValueTree::Listener
    {
        explicit TrackLFOs (Track& t) : track (t)
        {
            update();
            track.state.addListener (this);
        }

        ~TrackLFOs() override
        {
            track.state.removeListener (this);
        }

        void update()
        {
            auto lfos = track.state.getChildWithName (ModelIds::LFOS);

            if (! lfos.isValid())
                list.reset();
            else if (list == nullptr || list->parentTree != lfos)
                list = std::make_unique<LFOList> (track, lfos);
        }

        void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override
        {
            if (parent == track.state && child.hasType (ModelIds::LFOS))
                update();
        }

        void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int) override
        {
            if (parent == track.state && child.hasType (ModelIds::LFOS))
                update();
        }

        Track& track;
        std::unique_ptr<LFOList> list;
    };

    /** What an edit keeps for its automation; deleted when the edit is. */
    struct EditAutomationServices  : public SelectableListener,
                                     private juce::ValueTree::Listener,
                                     private juce::AsyncUpdater
    {
        explicit EditAutomationServices (Edit& e) : edit (e)
        {
            edit.addSelectableListener (this);
            edit.state.addListener (this);
        }

        ~EditAutomationServices() override
        {
            cancelPendingUpdate();
            edit.state.removeListener (this);
            edit.removeSelectableListener (this);

            // The recorder goes before the transport it listens to, the rest with it.
            recorder.reset();
            mappings.reset();

            for (auto& t : tracks)
                t.first->removeSelectableListener (this);

            tracks.clear();
        }

        TrackLFOs& getTrackLFOs (Track& t)
        {
            auto& holder = tracks[&t];

            if (holder == nullptr)
            {
                holder = std::make_unique<TrackLFOs> (t);
                t.addSelectableListener (this);
            }

            return *holder;
        }

        /** Makes the LFO lists of every track that has LFOs. */
        void findAllTracksWithLFOs()
        {
            edit.visitAllTracks ([this] (Track& t)
            {
                if (t.state.getChildWithName (ModelIds::LFOS).isValid())
                    getTrackLFOs (t);

                return true;
            }, true);
        }

        void selectableObjectChanged (Selectable*) override {}
        void selectableObjectDeleted (Selectable*) override;

        // Tracks that arrive with LFOs (pasted, undone) get their lists once their track
        // objects exist.
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child) override
        {
            if (child.hasType (ModelIds::LFOS) || child.getChildWithName (ModelIds::LFOS).isValid())
                triggerAsyncUpdate();
        }

        void handleAsyncUpdate() override      { findAllTracksWithLFOs(); }

        Edit& edit;
        std::unique_ptr<AutomationRecordManager> recorder;
        std::unique_ptr<ParameterControlMappings> mappings;
        std::map<Track*, std::unique_ptr<TrackLFOs>> tracks;
    };

    struct ServicesRegistry
    {
        juce::CriticalSection lock;
        std::map<const Edit*, std::unique_ptr<EditAutomationServices>> services;
    };

    ServicesRegistry& getRegistry()
    {
        static ServicesRegistry registry;
        return registry;
    }

    EditAutomationServices* findServices (const Edit& edit)
    {
        auto& r = getRegistry();
        const juce::ScopedLock sl (r.lock);
        auto found = r.services.find (&edit);
        return found != r.services.end() ? found->second.get() : nullptr;
    }

    EditAutomationServices& getServices (Edit& edit)
    {
        auto& r = getRegistry();
        const juce::ScopedLock sl (r.lock);
        auto& s = r.services[&edit];

        if (s == nullptr)
            s = std::make_unique<EditAutomationServices> (edit);

        return *s;
    }

    void EditAutomationServices::selectableObjectDeleted (Selectable* s)
    {
        if (s == &edit)
        {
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

            return;   // self goes here, while the edit is still whole
        }

        for (auto it = tracks.begin(); it != tracks.end(); ++it)
        {
            if (it->first == s)
            {
                auto holder = std::move (it->second);
                tracks.erase (it);
                return;
            }
        }
    }
}

//==============================================================================
AutomationRecordManager& getAutomationRecordManager (Edit& edit)
{
    auto& s = getServices (edit);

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
    return s != nullptr ? s->mappings.get() : nullptr;
}

//==============================================================================
LFOList* getLFOList (const Track& track)
{
    auto& t = const_cast<Track&> (track);

    if (! t.state.getChildWithName (ModelIds::LFOS).isValid())
    {
        if (auto* s = findServices (t.edit))
        {
            auto found = s->tracks.find (&t);
            return found != s->tracks.end() ? found->second->list.get() : nullptr;
        }

        return nullptr;
    }

    return getServices (t.edit).getTrackLFOs (t).list.get();
}

LFO* insertNewLFO (Track& track, int index, SelectionManager* sm)
{
    auto lfo = LFOList::pasteLFO (track, index, juce::ValueTree (ModelIds::LFO), sm);

    if (lfo != nullptr
         && (bool) GlobalFunctions::getProperty ("remapPluginAutomationOnTempo", false)
         && ! lfo->remapOnTempoChange.get())
        lfo->remapOnTempoChange = true;

    return lfo.get();
}

void removeLFO (Track& track, LFO& lfo)
{
    auto* um = &track.edit.getUndoManager();
    auto lfos = track.state.getChildWithName (ModelIds::LFOS);

    if (! lfos.isValid() || lfo.state.getParent() != lfos)
        return;

    lfos.removeChild (lfo.state, um);

    if (lfos.getNumChildren() == 0)
        track.state.removeChild (lfos, um);
}

//==============================================================================
juce::ReferenceCountedArray<LFO> getAllLFOs (const Edit& edit)
{
    juce::ReferenceCountedArray<LFO> result;

    edit.visitAllTracks ([&result] (Track& t)
    {
        if (auto* list = getLFOList (t))
            result.addArray (list->getLFOs());

        return true;
    }, true);

    return result;
}

Track* getTrackContainingLFO (const Edit& edit, const LFO* lfo)
{
    Track* found = nullptr;

    if (lfo == nullptr)
        return nullptr;

    edit.visitAllTracks ([&found, lfo] (Track& t)
    {
        if (auto* list = getLFOList (t))
            if (list->indexOfObjectFor (lfo->state) >= 0)
                found = &t;

        return found == nullptr;
    }, true);

    return found;
}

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
void setAutomationSource (AutomatableParameter& p, LFO* lfo)
{
    if (lfo != nullptr && &p.getOwner() == static_cast<AutomatableEditElement*> (lfo))
        return;

    auto& edit = p.getEdit();
    auto* um = &edit.getUndoManager();
    auto source = p.getAutomationSourceTree();
    auto parentState = p.getOwner().getElementState();

    if (lfo != nullptr)
    {
        if (! source.isValid())
        {
            source = juce::ValueTree (ModelIds::AUTOMATIONSOURCE);
            source.setProperty (ModelIds::paramName, p.paramID, nullptr);
            parentState.addChild (source, -1, um);
        }

        source.setProperty (ModelIds::lfoSource, lfo->itemID.toString(), um);
        lfo->changed();
    }
    else if (source.isValid())
    {
        parentState.removeChild (source, um);
    }
}

LFO* getAutomationSource (const AutomatableParameter& p)
{
    const auto id = p.getAutomationSourceID();

    if (! id.isValid())
        return nullptr;

    auto* lfo = dynamic_cast<LFO*> (p.getEdit().findEditElementForID (id));

    if (lfo != nullptr && &p.getOwner() == static_cast<AutomatableEditElement*> (lfo))
        return nullptr;

    return lfo;
}

ProjectItemID getOwnerID (const AutomatableParameter& p)
{
    if (auto* f = dynamic_cast<AudioFilter*> (&p.getOwner()))
        return f->itemID;

    if (auto* lfo = dynamic_cast<LFO*> (&p.getOwner()))
        return lfo->itemID;

    return {};
}

//==============================================================================
void Edit::loadControllerMappings (juce::ValueTree& mappingsTree)
{
    CRASH_TRACER;
    getParameterControlMappings (*this).loadFrom (mappingsTree);
}

void Edit::relinkControllerMappings()
{
    if (auto* mappings = getParameterControlMappingsIfExists (*this))
        mappings->relinkParameters();
}

void Edit::storeControllerMappings()
{
    CRASH_TRACER;

    if (! controllerMappingsState.isValid())
        controllerMappingsState = state.getOrCreateChildWithName (ModelIds::CONTROLLERMAPPINGS, nullptr);

    getParameterControlMappings (*this).saveTo (controllerMappingsState);
}

void Edit::updateAutomationCurvePoints()
{
    CRASH_TRACER;

    // The LFOs exist from here on, so that the parameters can find their sources.
    getServices (*this).findAllTracksWithLFOs();

    for (auto* f : getAllFilters (true))
        f->updateCurvePointsNow();

    for (auto* lfo : getAllLFOs (*this))
        lfo->updateCurvePointsNow();
}

} // namespace quorvelle_engine
