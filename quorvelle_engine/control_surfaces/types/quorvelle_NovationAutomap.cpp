// The Automap surface: keeps the mixer and plug-in mappings in step with the followed edit.
#include "quorvelle_NovationAutomap.h"
#include "quorvelle_HostAutoMap.h"
#include "quorvelle_PluginAutoMap.h"

#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/plugins/internal/quorvelle_LevelMeterFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VcaFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_engine
{

namespace
{
    // Guards the live surface pointer and the surface's set of mappings: the audio thread's
    // parameter notices read them while the message thread changes them. Mappings are made
    // and deleted outside it; only the pointers move under it.
    juce::CriticalSection& getSurfaceLock()
    {
        // A function-local static is built on first use, so the lock exists whichever thread or
        // static object asks for it first.
        static juce::CriticalSection lock;
        return lock;
    }

    // Read without the lock first, so that the audio threads' notices cost one atomic load
    // while there is no surface (always, outside tests, on this platform).
    std::atomic<NovationAutomap*> liveSurface { nullptr };

    // Callers convert to AudioFilter before the address becomes untyped. With several base classes
    // one object can have several addresses, so comparing pointers that took another route could
    // miss a match.
    const void* identityOf (const AudioFilter* f)   { return f; }

    // Empty items are kept, so "a;;b" gives three entries. That matters because the GUID keys and
    // values are stored as two separate lists and matched by position.
    juce::StringArray splitList (const juce::String& text)
    {
        juce::StringArray items;
        items.addTokens (text, ";", {});
        return items;
    }
}

//==============================================================================
NovationAutomap::NovationAutomap (ExternalControllerManager& m)
    : ControlSurface (m)
{
    surfaceName = "Novation Automap Universal";
    needsMidiInput = false;
    needsMidiOutput = false;
    flagsOutputDevice = false;
    supportsMidiLearn = false;
    numChannels = 128;
    trackNameLength = 32;
    numParameterSlots = 1024;
    parameterLabelLength = 128;
    numMarkerSlots = 0;
    markerLabelLength = 0;
    auxLabelLength = 0;
    usesAuxBanks = false;
    bankFollowsSelectedTrack = false;

    mapVstPlugins = GlobalFunctions::getProperty ("AutomapVst", false);
    mapNativePlugins = GlobalFunctions::getProperty ("AutomapNative", false);

    const auto keys = splitList (GlobalFunctions::getProperty ("AutomapGuids1", juce::String()).toString());
    const auto values = splitList (GlobalFunctions::getProperty ("AutomapGuids2", juce::String()).toString());

    // Pairs are matched by index and the longer list is cut: three keys with two values give two
    // pairs. A key that repeats, ignoring case, takes the later value.
    for (int i = 0; i < juce::jmin (keys.size(), values.size()); ++i)
        pluginGuids.set (keys[i], values[i]);

    const juce::ScopedLock sl (getSurfaceLock());
    jassert (liveSurface.load() == nullptr);   // one surface per process

    // The first surface keeps both pointers. A later one leaves them alone, which is why the
    // destructor clears each pointer only if it still refers to this object.
    if (liveSurface.load() == nullptr)
    {
        liveSurface = this;
        manager.automapSurface = this;
    }
}

NovationAutomap::~NovationAutomap()
{
    notifyListenersOfDeletion();
    // With a null view state this unhooks the selection listener and deletes the mappings. It must
    // run while the surface is still whole and registered: the mappings refer back to it, and a
    // plug-in deleted along with its mapping looks the surface up through getInstance().
    currentEditChanged (nullptr, nullptr);

    GlobalFunctions::setProperty ("AutomapVst", mapVstPlugins);
    GlobalFunctions::setProperty ("AutomapNative", mapNativePlugins);
    storePluginGuids();

    const juce::ScopedLock sl (getSurfaceLock());

    if (liveSurface.load() == this)
        liveSurface = nullptr;

    if (manager.automapSurface == this)
        manager.automapSurface = nullptr;
}

NovationAutomap* NovationAutomap::getInstance()
{
    // The manager's pointer, as the rest of the engine sees it; it never creates the manager.
    if (auto* m = ExternalControllerManager::getInstanceIfExists())
        return m->automapSurface;

    return nullptr;
}

//==============================================================================
void NovationAutomap::parameterChanged (AutomatableParameter& parameter)
{
    // Notices from edits that are not live stop here too, before any cast or lock is paid for.
    if (liveSurface.load() == nullptr || (parameter.getEdit().getRole() & Edit::roleNotLiveEdit) != 0)
        return;

    // The owner of a parameter need not be a plug-in. The cast then gives null, and only the mixer
    // mapping hears of the change.
    const auto* plugin = identityOf (dynamic_cast<const AudioFilter*> (&parameter.getOwner()));
    const juce::ScopedLock sl (getSurfaceLock());
    // The pointer is read again under the lock because the surface may have been destroyed since
    // the first test. While the lock is held, the destructor cannot get past clearing it.
    auto* surface = liveSurface.load();

    if (surface == nullptr)
        return;

    if (surface->mixerMapping != nullptr)
        surface->mixerMapping->queueParamChange (&parameter);

    if (plugin != nullptr)
        for (auto* mapping : surface->pluginMappings)
            if (mapping->getTarget() == plugin)
                mapping->queueParamChange (&parameter);
}

void NovationAutomap::pluginCreated (AudioFilter& plugin)
{
    if (auto* surface = getInstance())
        surface->filterChanged (plugin);
}

void NovationAutomap::pluginBeingDeleted (AudioFilter& plugin)
{
    if (auto* surface = getInstance())
        surface->removeMappingsOf (plugin);
}

void NovationAutomap::editLoaded (Edit& edit)
{
    if (auto* surface = getInstance())
        surface->load (edit);
}

void NovationAutomap::editBeingSaved (Edit& edit)
{
    if (auto* surface = getInstance())
        surface->save (edit);
}

//==============================================================================
Edit* NovationAutomap::getEdit() const
{
    return editViewState != nullptr ? &editViewState->edit : nullptr;
}

bool NovationAutomap::isEligible (AudioFilter& plugin) const
{
    // A plug-in without automatable parameters is refused before the settings are looked at. After
    // that the VST test decides alone, so mapNativePlugins has no effect on a VST plug-in.
    if (plugin.getNumAutomatableParameters() == 0)
        return false;

    if (dynamic_cast<VSTPlugin*> (&plugin) != nullptr)
        return mapVstPlugins;

    // Level meter, volume and pan, and VCA plug-ins get no mapping of their own, even with
    // mapNativePlugins on.
    if (dynamic_cast<LevelMeterFilter*> (&plugin) != nullptr
         || dynamic_cast<VolumeAndPanFilter*> (&plugin) != nullptr
         || dynamic_cast<VcaFilter*> (&plugin) != nullptr)
        return false;

    return mapNativePlugins;
}

void NovationAutomap::storePluginGuids() const
{
    // Both lists come from the same table in the same order, which is what lets the constructor
    // pair them again by index.
    GlobalFunctions::setProperty ("AutomapGuids1", pluginGuids.getAllKeys().joinIntoString (";"));
    GlobalFunctions::setProperty ("AutomapGuids2", pluginGuids.getAllValues().joinIntoString (";"));
}

AutomapGuid NovationAutomap::getEditGuid (Edit& edit) const
{
    const auto text = edit.state.getChildWithName (ModelIds::AUTOMAPXML)
                                .getProperty (ModelIds::guid).toString();

    // A missing AUTOMAPXML child or guid property gives an empty text and so ends here as well.
    // Each such call makes another GUID, so two calls agree only once save() has stored one.
    if (text.length() < 38)
        return createGuid();

    AutomapGuid guid;
    guidFromString (guid, text.toRawUTF8());
    return guid;
}

//==============================================================================
void NovationAutomap::addPluginMapping (AudioFilter& plugin)
{
    // The mapping is complete before the lock is taken, so other threads see either no entry or a
    // finished one. After release() the array owns it.
    auto mapping = std::make_unique<PluginAutoMap> (*this, plugin);
    const juce::ScopedLock sl (getSurfaceLock());
    pluginMappings.add (mapping.release());
}

void NovationAutomap::createPluginMappings (Edit& edit)
{
    for (auto* plugin : edit.getAllFilters (true))
        if (isEligible (*plugin))
            addPluginMapping (*plugin);
}

void NovationAutomap::rebuildMappings (Edit& edit)
{
    // Every mapping takes the focus as it connects: the mixer, made last, ends with it.
    createPluginMappings (edit);

    auto mixer = std::make_unique<HostAutoMap> (*this);

    {
        const juce::ScopedLock sl (getSurfaceLock());
        mixerMapping = std::move (mixer);
    }

    // This must follow the block above, because load() does nothing until mixerMapping is set and
    // follows this edit.
    load (edit);
}

void NovationAutomap::removeAllMappings()
{
    std::unique_ptr<HostAutoMap> mixer;
    juce::OwnedArray<PluginAutoMap> plugins;

    {
        // parameterChanged() queues under this same lock. Once the pointers have moved to the
        // locals, no notice can still be using a mapping or find one, so the deletions below can
        // run without the lock.
        const juce::ScopedLock sl (getSurfaceLock());
        mixer = std::move (mixerMapping);
        plugins.swapWith (pluginMappings);
    }

    // Deleting a plug-in mapping may delete its plug-in, whose destructor looks for its
    // mappings again: by now they are out of the array.
    mixer.reset();

    while (! plugins.isEmpty())
        plugins.removeLast();
}

void NovationAutomap::removeMappingsOf (const AudioFilter& plugin)
{
    juce::OwnedArray<PluginAutoMap> removed;

    {
        const juce::ScopedLock sl (getSurfaceLock());

        // Walking backwards keeps the indexes still to be visited valid after a removal. If
        // entries 0 and 2 of three belong to the plug-in, entry 2 goes first and entry 0 is still
        // entry 0.
        for (int i = pluginMappings.size(); --i >= 0;)
            if (pluginMappings.getUnchecked (i)->getTarget() == identityOf (&plugin))
                removed.add (pluginMappings.removeAndReturn (i));
    }

    // removed holds them last first; delete in that order.
    for (int i = 0; i < removed.size(); ++i)
        removed.set (i, nullptr, true);
}

//==============================================================================
void NovationAutomap::initialiseDevice (bool connected)
{
    // The flag is set before anything is rebuilt, since load(), called at the end of
    // rebuildMappings(), checks it.
    automapActive = connected;

    if (connected)
    {
        // An existing mixer mapping means the set has been built, so a repeated connect does not
        // add every plug-in a second time.
        if (auto* edit = getEdit(); edit != nullptr && mixerMapping == nullptr)
            rebuildMappings (*edit);
    }
    else
    {
        removeAllMappings();
    }
}

void NovationAutomap::listenToSelectionManagerOf (EditViewState* viewState)
{
    // The remembered manager may have been deleted in the meantime. Its address is first looked up
    // among the living managers, and it is dereferenced only when found there.
    if (listenedSelectionManager != nullptr
         && SelectionManager::getAllSelectionManagers().contains (listenedSelectionManager))
        listenedSelectionManager->removeChangeListener (this);

    listenedSelectionManager = nullptr;

    if (viewState == nullptr)
        return;

    // The first manager showing this view state is taken. If there is none, the pointer stays null
    // and no selection changes are heard.
    for (auto* sm : SelectionManager::getAllSelectionManagers())
        if (sm->editViewState == viewState)
        {
            listenedSelectionManager = sm;
            sm->addChangeListener (this);
            return;
        }
}

void NovationAutomap::currentEditChanged (EditViewState* viewState, TransportControl* transportControl)
{
    // The comparison needs the view state held so far, so it comes before the base class receives
    // the new one. Null passes even when nothing was followed before, which lets the destructor
    // rely on this call to unhook the listener.
    if (viewState != editViewState || viewState == nullptr)
        listenToSelectionManagerOf (viewState);

    ControlSurface::currentEditChanged (viewState, transportControl);

    // The mappings are dropped even when the same view state comes in again, then built afresh if
    // the surface is active and there is an edit.
    removeAllMappings();

    if (auto* edit = getEdit(); edit != nullptr && automapActive)
        rebuildMappings (*edit);
}

void NovationAutomap::soloAndMuteChanged (int channel, int muteSoloFlags, bool isBright)
{
    // Notices can arrive while the surface is inactive or has no edit, when there is no mixer
    // mapping. The handlers below make the same test for the same reason.
    if (mixerMapping != nullptr)
        mixerMapping->updateSoloAndMute (channel, muteSoloFlags, isBright);
}

void NovationAutomap::playStateChanged (bool isPlaying)
{
    if (mixerMapping != nullptr)
        mixerMapping->playStateChanged (isPlaying);
}

void NovationAutomap::recordStateChanged (bool isRecording)
{
    if (mixerMapping != nullptr)
        mixerMapping->recordStateChanged (isRecording);
}

void NovationAutomap::faderBankChanged (int, const juce::StringArray& trackNames)
{
    if (mixerMapping != nullptr)
        mixerMapping->faderBankChanged (trackNames);
}

void NovationAutomap::trackArmChanged (int channel, bool isArmed)
{
    if (mixerMapping != nullptr)
        mixerMapping->armChanged (channel, isArmed);
}

void NovationAutomap::timecodeChanged (int, int, int, int, bool, bool)
{
    // The time fields are ignored; the mapping is told only that the time has moved.
    if (mixerMapping != nullptr)
        mixerMapping->timeChanged();
}

//==============================================================================
void NovationAutomap::load (Edit& edit)
{
    // The target test matters because the engine reports every edit it loads, including ones the
    // controllers do not follow.
    if (automapActive && mixerMapping != nullptr && mixerMapping->getTarget() == &edit)
        mixerMapping->connection->LoadMapping (getEditGuid (edit));
}

void NovationAutomap::save (Edit& edit)
{
    // The node is created in both cases, so an edit saved without a mapping ends up with an empty
    // AUTOMAPXML. The null undo manager keeps these changes out of the undo history.
    auto automapState = edit.state.getOrCreateChildWithName (ModelIds::AUTOMAPXML, nullptr);

    if (automapActive && mixerMapping != nullptr && mixerMapping->getTarget() == &edit)
    {
        // One GUID is fetched and used twice, so the edit and Automap store the same one. Calling
        // getEditGuid() separately for each could give two different ones when none was stored
        // yet.
        const auto guid = getEditGuid (edit);
        automapState.setProperty (ModelIds::guid, guidToString (guid), nullptr);
        mixerMapping->connection->SaveMapping (guid);
    }
    else
    {
        automapState.removeAllProperties (nullptr);
        automapState.removeAllChildren (nullptr);
    }
}

void NovationAutomap::filterChanged (AudioFilter& plugin)
{
    if (! automapActive)
        return;

    // With no followed edit, getEdit() is null and every plug-in counts as foreign, so its
    // mappings are dropped here too.
    if (&plugin.getEdit() != getEdit())
    {
        removeMappingsOf (plugin);
        return;
    }

    if (isEligible (plugin))
    {
        // Old mappings go first; otherwise a changed plug-in would gather one more mapping with
        // each notice.
        removeMappingsOf (plugin);
        addPluginMapping (plugin);
    }
}

void NovationAutomap::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (! automapActive)
        return;

    // Only the address is kept, for comparing after the selection manager's lock is released. It
    // is not dereferenced.
    const void* selected = nullptr;

    for (auto* sm : SelectionManager::getAllSelectionManagers())
        if (editViewState != nullptr && sm->editViewState == editViewState)
        {
            const juce::ScopedLock sl (sm->getLock());

            // Only the first selected object counts. Anything but a plug-in casts to null and is
            // handled like an empty selection.
            if (sm->getNumObjectsSelected() > 0)
                selected = identityOf (dynamic_cast<AudioFilter*> (sm->getSelectedObject (0)));

            break;
        }

    if (selected != nullptr)
        for (auto* mapping : pluginMappings)
            if (mapping->getTarget() == selected)
            {
                pluginMappingHasFocus = true;
                mapping->select();
                return;
            }

    // The focus returns to the mixer once. Selecting a mapped plug-in sets the flag, selecting a
    // track then selects the mixer and clears it, and selecting a second track does nothing here.
    if (mixerMapping != nullptr && pluginMappingHasFocus)
    {
        pluginMappingHasFocus = false;
        mixerMapping->select();
    }
}

} // namespace quorvelle_engine
