// The control-surface manager: its controllers, the followed edit, channel mapping and event fan-out.
#include "quorvelle_ExternalControllerManager.h"
#include "types/quorvelle_AlphaTrack.h"
#include "types/quorvelle_MackieC4.h"
#include "types/quorvelle_NovationRemoteSl.h"
#include "types/quorvelle_Tranzport.h"

#include <quorvelle_engine/control_surfaces/quorvelle_CustomControlSurface.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_MackieMCU.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_MackieXT.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_NovationAutomap.h>
#include <quorvelle_engine/model/automation/quorvelle_TimecodeFormat.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackList.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterComponent.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VcaFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>

namespace quorvelle_engine
{

//==============================================================================
/** Gives the lights of implied mute and solo states a new phase every 750 ms. */
class ExternalControllerManager::BlinkTimer  : public juce::Timer
{
public:
    // The period runs from construction and the timer is never stopped here, so the blinking ends
    // when the manager resets its blinkTimer pointer.
    explicit BlinkTimer (ExternalControllerManager& m) : manager (m)    { startTimer (750); }

    void timerCallback() override
    {
        // The phase flips before the lights are sent, because updateMuteSoloLights reads isBright
        // back through the manager. Passing true limits the resend to channels with an implied
        // state, as the others do not blink.
        isBright = ! isBright;
        manager.updateMuteSoloLights (true);
    }

    ExternalControllerManager& manager;
    bool isBright = false;
};

//==============================================================================
namespace
{
    // Guards the instance pointer and the creation flag below. A juce::CriticalSection is
    // re-entrant, so it keeps other threads out but not a second call from the thread that already
    // holds it.
    juce::CriticalSection instanceLock;
    ExternalControllerManager* instance = nullptr;
    bool instanceBeingCreated = false;
}

ExternalControllerManager& ExternalControllerManager::getInstance()
{
    // The lock is held for the whole construction, so a second thread asking at the same time
    // waits and then gets the finished manager instead of making another.
    const juce::ScopedLock sl (instanceLock);

    if (instance == nullptr)
    {
        // A constructor that asked for the manager again would otherwise recurse.
        jassert (! instanceBeingCreated);
        instanceBeingCreated = true;
        // Construction only starts the blink timer. The controllers come from initialise, so a
        // manager that has just been made has none.
        instance = new ExternalControllerManager();
        instanceBeingCreated = false;
    }

    return *instance;
}

// Returns null until getInstance has made the manager, and again once the destructor has cleared
// the pointer, so callers must test the result.
ExternalControllerManager* ExternalControllerManager::getInstanceIfExists() noexcept
{
    const juce::ScopedLock sl (instanceLock);
    return instance;
}

void ExternalControllerManager::midiDevicesChanged()
{
    // Asks for the existing manager only, so that a MIDI device change never creates one as a side
    // effect.
    if (auto* m = getInstanceIfExists())
        for (auto* c : m->controllers)
            c->midiInOutDevicesChanged();
}

ExternalControllerManager::ExternalControllerManager()
    : blinkTimer (std::make_unique<BlinkTimer> (*this))
{
}

ExternalControllerManager::~ExternalControllerManager()
{
    // The timer goes first, since its callback walks the edit's tracks and the controllers that
    // are taken down below.
    blinkTimer.reset();
    // Runs while the controllers still exist, so that each surface hears that its edit is gone,
    // and removes this object from the transport's and selection manager's listeners.
    setCurrentEdit (nullptr, nullptr);

    {
        const juce::ScopedLock sl (instanceLock);

        if (instance == this)
            instance = nullptr;
    }

    // Removes from the end, so the extenders go before the Mackie unit at index 0, to which they
    // were given a reference.
    while (! controllers.isEmpty())
        controllers.removeLast();

    editTreeWatcher.reset();
}

void ExternalControllerManager::initialise()
{
    juce::Logger::writeToLog ("Creating Default Controllers...");

    auto mcu = std::make_unique<MackieMCU> (*this);
    // The reference is taken before release() empties the pointer, because each extender below
    // needs the unit while the controller already owns it.
    auto& mackie = *mcu;
    controllers.add (new ExternalController (mcu.release()));

    // The extenders must follow the Mackie unit directly: getMackieUnit looks only at index 0, and
    // refreshXTOrder and setXTCount expect extender k at index k + 1.
    for (int k = 0; k < getExtenderCountSetting(); ++k)
        controllers.add (new ExternalController (new MackieXT (*this, mackie, k)));

    // Needs the unit and its extenders in the list, as it hands each of them its position.
    refreshXTOrder();

    // The other hardware surfaces, after the Mackie unit and its extenders; the Automap
    // surface last, which stays inactive until its controller is enabled and, without the
    // Automap library, maps through the null connection.
    for (auto* surface : std::initializer_list<ControlSurface*> { new MackieC4 (*this), new TranzportControlSurface (*this),
                                                                  new AlphaTrackControlSurface (*this), new NovationRemoteSl (*this),
                                                                  new NovationAutomap (*this) })
        controllers.add (new ExternalController (surface));

    juce::Logger::writeToLog ("Loading Custom Controllers...");

    // Every controller exists before the first wrapper is made.
    std::vector<std::unique_ptr<CustomControlSurface>> custom;

    if (auto* stored = UserSettings::getInstance().getSettingElement ("customMidiControllers"))
    {
        for (auto* child : stored->getChildIterator())
        {
            auto surface = std::make_unique<CustomControlSurface> (*this, child->getStringAttribute ("name"));
            // The settings and functions are loaded before the wrapper is made further down, since
            // the wrapper's constructor reads the surface and pushes the whole state to it.
            surface->loadFromXml (*child);
            surface->loadFunctions();
            custom.push_back (std::move (surface));
        }
    }

    for (auto& surface : custom)
        controllers.add (new ExternalController (surface.release()));

    sendChangeMessage();
}

int ExternalControllerManager::getExtenderCountSetting()
{
    // A missing setting counts as 0, and a stored number outside 0 to maxExtenders is pulled into
    // that range, so callers can use the result as a loop bound.
    return juce::jlimit (0, maxExtenders, (int) GlobalFunctions::getProperty ("xtCount", 0));
}

MackieMCU* ExternalControllerManager::getMackieUnit() const
{
    // The cast gives null when the first controller holds some other surface, and setXTCount and
    // refreshXTOrder then do nothing.
    return controllers.isEmpty() ? nullptr : dynamic_cast<MackieMCU*> (controllers.getFirst()->surface.get());
}

void ExternalControllerManager::setXTCount (int count)
{
    auto* mcu = getMackieUnit();

    if (mcu == nullptr)
        return;

    count = juce::jlimit (0, maxExtenders, count);
    // Must be read before the new count is stored below, as both loops work on the difference
    // between the two.
    const int old = getExtenderCountSetting();

    // New extenders go in behind the existing ones and ahead of the other surfaces. Going from 1
    // to 3 runs k = 1 and 2, which insert at indices 2 and 3. The jmin keeps the index within the
    // list.
    for (int k = old; k < count; ++k)
        controllers.insert (juce::jmin (k + 1, controllers.size()),
                            new ExternalController (new MackieXT (*this, *mcu, k)));

    // Counts down so that a removal does not shift the extenders still to be removed. Going from 3
    // to 1 removes indices 3 and 2 and keeps index 1. The cast makes sure that no other kind of
    // surface is removed.
    for (int i = old; i > count; --i)
        if (auto* c = controllers[i]; c != nullptr && dynamic_cast<MackieXT*> (c->surface.get()) != nullptr)
            controllers.remove (i);

    // Stored before refreshXTOrder, which reads the count back from the settings to decide which
    // positions are valid.
    GlobalFunctions::setProperty ("xtCount", count);
    refreshXTOrder();
    sendChangeMessage();
}

// Works out from the "xtIndices" setting where the Mackie unit and each extender stand. Token 0
// means the main unit and token k + 1 means extender k; the place of a token in the list becomes
// the unitIndex. With "1 0 2" and two extenders the main unit gets 1, the first extender 0 and the
// second 2.
void ExternalControllerManager::refreshXTOrder()
{
    auto* mcu = getMackieUnit();

    if (mcu == nullptr)
        return;

    juce::Array<MackieXT*> extenders;

    // Looks only at the places directly behind the main unit. The cast skips the other surfaces,
    // which move into this range when there are fewer than maxExtenders extenders.
    for (int i = 1; i <= maxExtenders && i < controllers.size(); ++i)
        if (auto* x = dynamic_cast<MackieXT*> (controllers.getUnchecked (i)->surface.get()))
            extenders.add (x);

    juce::StringArray tokens;
    tokens.addTokens (GlobalFunctions::getProperty ("xtIndices", "0 1 2 3").toString(), " \t\r\n", {});
    tokens.removeEmptyStrings();
    const int count = getExtenderCountSetting();

    // Drops tokens of extenders that are not in use, so that they leave no gaps in the positions.
    // With "0 3 1 2" and a count of 1 the list becomes "0 1", and the first extender gets 1
    // instead of 2. The loop runs backwards because it removes as it goes.
    for (int i = tokens.size(); --i >= 0;)
        if (tokens[i].getIntValue() > count)
            tokens.remove (i);

    // indexOf gives -1 when the setting does not name the unit, and the same holds for the
    // extenders below.
    mcu->unitIndex = tokens.indexOf ("0");

    for (int k = 0; k < extenders.size(); ++k)
        extenders.getUnchecked (k)->unitIndex = tokens.indexOf (juce::String (k + 1));
}

bool ExternalControllerManager::createCustomController (const juce::String& name)
{
    auto surface = std::make_unique<CustomControlSurface> (*this, name);
    CustomControlSurface::saveAllSettings();
    // Done before addController, whose wrapper pushes the whole state to the surface as soon as it
    // is constructed.
    surface->loadFunctions();
    addController (std::move (surface));
    return true;
}

void ExternalControllerManager::shutdown()
{
    // The edit is released first, so that the surfaces are told while they still exist and no
    // edit, transport or selection notice arrives during the removal.
    setCurrentEdit (nullptr, nullptr);

    while (! controllers.isEmpty())
        controllers.removeLast();

    automapSurface = nullptr;
    currentEditViewState = nullptr;
}

ExternalController* ExternalControllerManager::addController (std::unique_ptr<ControlSurface> surface)
{
    auto* controller = controllers.add (new ExternalController (surface.release()));

    // A surface whose stored settings mark plug-ins marks them from now on.
    AudioFilterComponent::updateColoursOfAllTiles();
    sendChangeMessage();
    return controller;
}

void ExternalControllerManager::deleteController (ExternalController* controller)
{
    // Compares pointers only, so null or a controller that is no longer in the list is turned away
    // without being dereferenced.
    if (! controllers.contains (controller))
        return;

    // The surface gets its call before the removal, because the controller owns it and takes it
    // along.
    controller->surface->deleteController();
    controllers.removeObject (controller);

    // The plug-ins it marked are no longer marked by it.
    AudioFilterComponent::updateColoursOfAllTiles();
    sendChangeMessage();
}

//==============================================================================
void ExternalControllerManager::setCurrentEdit (EditViewState* viewState, SelectionManager* selectionManager)
{
    // The edit and the selection manager are compared separately, since either can change while
    // the other stays. Listeners move only on a real change, so calling again with the same pair
    // does not register this object anew.
    if (viewState != currentEditViewState)
    {
        // The watcher holds a reference to the old edit and listens to its state, so it has to go
        // before the pointer to that edit is replaced.
        editTreeWatcher.reset();

        if (listenedTransport != nullptr)
            listenedTransport->removeChangeListener (this);

        listenedTransport = nullptr;
        currentEditViewState = viewState;

        if (viewState != nullptr)
        {
            listenedTransport = &viewState->edit.getTransportControl();
            listenedTransport->addChangeListener (this);
            editTreeWatcher = std::make_unique<EditTreeWatcher> (*this, viewState->edit);
        }
    }

    if (selectionManager != currentSelectionManager)
    {
        if (currentSelectionManager != nullptr)
            currentSelectionManager->removeChangeListener (this);

        currentSelectionManager = selectionManager;

        if (selectionManager != nullptr)
            selectionManager->addChangeListener (this);
    }

    auto* transport = currentEditViewState != nullptr ? currentEditViewState->edit.getTransport() : nullptr;

    // Sent on every call, even when neither argument changed, and with two nulls when no edit is
    // followed. It comes last, so that a surface that asks the manager back sees the new edit and
    // selection.
    forEachSurface ([&] (ControlSurface& s) { s.currentEditChanged (currentEditViewState, transport); });
}

bool ExternalControllerManager::isFollowing (const Edit& edit) const noexcept
{
    return currentEditViewState != nullptr && &currentEditViewState->edit == &edit;
}

//==============================================================================
void ExternalControllerManager::updateAllDevices()
{
    // A refresh is already due and will read the state as it is then, so further requests until it
    // runs can be dropped.
    if (isTimerRunning())
        return;

    const auto now = getMillisecondCounter();
    const auto elapsed = (int) (now - lastUpdateTime);

    // Limits full refreshes to one per 250 ms. After a refresh at 1000, a call at 1100 finds 100
    // ms elapsed and starts a 150 ms timer, so the refresh comes at about 1250. A negative
    // difference, as after a counter wrap, refreshes at once.
    if (elapsed >= 0 && elapsed < 250)
    {
        startTimer (juce::jmax (1, 250 - elapsed));
        return;
    }

    lastUpdateTime = now;
    runFullRefresh();
}

void ExternalControllerManager::timerCallback()
{
    // Makes the timer fire once. If it kept running, updateAllDevices would return at its first
    // test every time.
    stopTimer();
    lastUpdateTime = getMillisecondCounter();
    runFullRefresh();
}

void ExternalControllerManager::runFullRefresh()
{
    // Each kind of state is sent to all controllers before the next kind begins.
    for (auto* c : controllers)
        c->updateDeviceState();

    for (auto* c : controllers)
        c->updateParameters();

    for (auto* c : controllers)
        c->updateMarkers();
}

bool ExternalControllerManager::isUsingOutputDevice (const MidiOutputDevice* device) const
{
    for (auto* c : controllers)
        if (c->backChannelDevice == device && c->isActive())
            return true;

    return false;
}

//==============================================================================
bool ExternalControllerManager::marksTrackChannel (const ExternalController& c, int channel) const
{
    // The bank is a half-open range: with channelStart 8 and 8 channels it covers 8 to 15. A bank
    // on the right channel still marks nothing unless its surface is showing tracks, its marking
    // is switched on and the controller is active.
    return c.surface != nullptr
            && channel >= c.channelStart && channel < c.channelStart + c.surface->numChannels
            && c.surface->isShowingTracks() && c.showSelection && c.isActive();
}

bool ExternalControllerManager::marksPlugin (const ExternalController& c, AudioFilter* plugin) const
{
    // A surface can claim the plug-in itself, or the controller has it as its parameter source
    // while the surface shows plug-in parameters. The null test matters for the second way,
    // because shownPlugin is null when there is no source.
    return c.surface != nullptr
            && (c.surface->showsPlugin (plugin)
                 || (plugin != nullptr && c.shownPlugin == plugin && c.surface->isShowingPluginParameters()))
            && c.showSelection && c.isActive();
}

bool ExternalControllerManager::shouldTrackBeColoured (int trackIndex) const
{
    const int channel = mapTrackNumToChannelNum (trackIndex);

    for (int i = controllers.size(); --i >= 0;)
        if (marksTrackChannel (*controllers.getUnchecked (i), channel))
            return true;

    return false;
}

namespace
{
    /** The first colour as it is, each later one laid over at alpha 204. */
    juce::Colour blendMarking (juce::Colour current, juce::Colour next)
    {
        // A default-constructed colour stands for "no marking yet". Alpha 204 of 255 is 80
        // percent, so blue laid over opaque red leaves about a fifth of the red.
        return current == juce::Colour() ? next : current.overlaidWith (next.withAlpha ((juce::uint8) 204));
    }
}

// Uses the same test as shouldTrackBeColoured, so the two agree. Overlapping banks blend in
// controller order, and a track that nobody marks gets the default, transparent colour.
juce::Colour ExternalControllerManager::getTrackColour (int trackIndex) const
{
    const int channel = mapTrackNumToChannelNum (trackIndex);
    juce::Colour colour;

    for (auto* c : controllers)
        if (marksTrackChannel (*c, channel))
            colour = blendMarking (colour, c->selectionColour);

    return colour;
}

bool ExternalControllerManager::shouldPluginBeColoured (AudioFilter* plugin) const
{
    for (auto* c : controllers)
        if (marksPlugin (*c, plugin))
            return true;

    return false;
}

juce::Colour ExternalControllerManager::getPluginColour (AudioFilter* plugin) const
{
    juce::Colour colour;

    for (auto* c : controllers)
        if (marksPlugin (*c, plugin))
            colour = blendMarking (colour, c->selectionColour);

    return colour;
}

//==============================================================================
void ExternalControllerManager::visitChannelTracks (const std::function<bool (Track&, int, int)>& f) const
{
    // With no edit there are no channels: the count is 0, the mapping gives -1 and the channel
    // lookup gives null.
    if (currentEditViewState == nullptr)
        return;

    auto& viewState = *currentEditViewState;
    int trackIndex = 0, channel = 0;

    TrackList::visitAllTracksRecursive (viewState.edit.getTrackList(), [&] (Track& t)
    {
        // Counts every visited track, including those skipped below, because callers pass in
        // positions from getIndexInEditTrackList. With an audio track, a track of another kind, a
        // hidden audio track and a folder, the indices are 0 to 3, but only 0 and 3 become
        // channels, numbered 0 and 1.
        const int index = trackIndex++;

        if (! (t.isAudioTrack() || dynamic_cast<FolderTrack*> (&t) != nullptr))
            return true;

        // Without a track manager every audio and folder track counts as visible.
        if (viewState.trackManager != nullptr && ! viewState.trackManager->isTrackVisible (t))
            return true;

        // The two visitors have opposite meanings: f returns true to stop, while the track list
        // goes on for as long as it gets true. The channel number advances only for tracks that
        // reach this line.
        return ! f (t, index, channel++);
    });
}

int ExternalControllerManager::getNumChannelTracks() const
{
    int count = 0;
    visitChannelTracks ([&] (Track&, int, int) { ++count; return false; });
    return count;
}

int ExternalControllerManager::mapTrackNumToChannelNum (int trackIndex) const
{
    int result = -1;

    if (trackIndex >= 0)
        visitChannelTracks ([&] (Track&, int index, int channel)
        {
            if (index == trackIndex)
                result = channel;

            // Indices only rise, so the walk can stop at the first channel track at or past the
            // wanted one. If track 2 is hidden, the visit to track 3 ends the search and the
            // result stays -1.
            return index >= trackIndex;
        });

    return result;
}

// The reverse of mapTrackNumToChannelNum, but it returns the track itself; null for a negative
// channel or one past the last.
Track* ExternalControllerManager::getChannelTrack (int channel) const
{
    Track* result = nullptr;

    if (channel >= 0)
        visitChannelTracks ([&] (Track& t, int, int ch)
        {
            if (ch == channel)
                result = &t;

            return ch >= channel;
        });

    return result;
}

//==============================================================================
void ExternalControllerManager::forEachSurface (const std::function<void (ControlSurface&)>& f) const
{
    for (auto* c : controllers)
        if (c->surface != nullptr)
            f (*c->surface);
}

void ExternalControllerManager::forEachControllerShowing (int channel,
                                                          const std::function<void (ExternalController&, int)>& f) const
{
    // Lets callers pass on the -1 of a track that has no channel without testing it first.
    if (channel < 0)
        return;

    // Several controllers may show the same channel, and each gets the number relative to its own
    // bank: channel 10 is 2 for a bank that starts at 8. Only the range counts here, not whether
    // the controller is active.
    for (auto* c : controllers)
        if (c->surface != nullptr
             && channel >= c->channelStart && channel < c->channelStart + c->surface->numChannels)
            f (*c, channel - c->channelStart);
}

void ExternalControllerManager::automationModeChanged (bool isReading, bool isWriting)
{
    forEachSurface ([&] (ControlSurface& s)
    {
        s.automationReadModeChanged (isReading);
        s.automationWriteModeChanged (isWriting);
    });
}

void ExternalControllerManager::channelLevelChanged (int trackIndex, float level)
{
    forEachControllerShowing (mapTrackNumToChannelNum (trackIndex), [&] (ExternalController& c, int channel)
    {
        c.surface->channelLevelChanged (channel, level);
    });
}

void ExternalControllerManager::snapChanged (bool b)    { forEachSurface ([b] (ControlSurface& s) { s.snapChanged (b); }); }
void ExternalControllerManager::loopChanged (bool b)    { forEachSurface ([b] (ControlSurface& s) { s.loopChanged (b); }); }
void ExternalControllerManager::clickChanged (bool b)   { forEachSurface ([b] (ControlSurface& s) { s.clickChanged (b); }); }

void ExternalControllerManager::undoStateChanged (bool canUndo, bool canRedo)
{
    forEachSurface ([=] (ControlSurface& s) { s.undoStateChanged (canUndo, canRedo); });
}

void ExternalControllerManager::punchOnOffChanged()
{
    forEachSurface ([] (ControlSurface& s)
    {
        // Reads the punch state from the surface's own edit, so a surface that has none is passed
        // over.
        if (s.editViewState != nullptr)
            s.punchChanged (s.editViewState->edit.isRecordPunchInOut());
    });
}

void ExternalControllerManager::editPositionChanged (Edit* edit, double time)
{
    if (edit == nullptr)
        return;

    const auto format = TimecodeFormat::fromEditSettings (edit->state.getProperty (ModelIds::timecodeFormat).toString(),
                                                          edit->state.getProperty (ModelIds::fps));

    // The fraction first, then beats and bars, or seconds, minutes and hours.
    juce::StringArray parts;
    TimecodeFormat::getString (format, edit->getTempoSequence(), false, parts, time);

    auto part = [&parts] (int i) { return parts[i].getIntValue(); };

    forEachSurface ([&] (ControlSurface& s)
    {
        // The parts run from smallest to largest, so they are passed in reverse: "04", "03", "02",
        // "01" goes out as 1, 2, 3, 4. Bars and beats have three parts, and 0 fills the fourth
        // place. A missing part reads as an empty string and so as 0.
        if (format.isBarsBeats())
            s.timecodeChanged (part (2), part (1), part (0), 0, true, false);
        else
            s.timecodeChanged (part (3), part (2), part (1), part (0), false, format.isFrames());
    });
}

void ExternalControllerManager::updateMuteSoloLights (bool onlyImpliedStates)
{
    if (currentEditViewState == nullptr)
        return;

    // The timer pointer is null once the destructor has reset it, and the lights then count as
    // dark.
    const bool isBright = blinkTimer != nullptr && blinkTimer->isBright;

    visitChannelTracks ([&] (Track& t, int, int channel)
    {
        const int flags = t.getMuteSoloFlags();

        // Bits 2 and 16 select the channels that the blink timer resends: flags of 3 pass because
        // bit 2 is set, flags of 1 do not. With onlyImpliedStates false every channel is sent,
        // whatever its flags.
        if ((flags & (2 | 16)) != 0 || ! onlyImpliedStates)
            forEachControllerShowing (channel, [&] (ExternalController& c, int relative)
            {
                c.surface->soloAndMuteChanged (relative, flags, isBright);
            });

        return false;
    });
}

//==============================================================================
ExternalControllerManager::EditTreeWatcher::EditTreeWatcher (ExternalControllerManager& m, Edit& e)
    : manager (m), edit (e)
{
    edit.state.addListener (this);
    // Changes are only noted as they happen and sent on this 40 ms tick, so a fast fader move
    // reaches the surfaces at most about 25 times a second.
    startTimer (40);
}

ExternalControllerManager::EditTreeWatcher::~EditTreeWatcher()
{
    edit.state.removeListener (this);
}

void ExternalControllerManager::EditTreeWatcher::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& id)
{
    if (! v.hasType (ModelIds::FILTER))
        return;

    if (id == ModelIds::volume || id == ModelIds::pan)
    {
        const juce::ScopedLock sl (pendingLock);
        // Two ValueTrees are equal when they share the same underlying node, so repeated changes
        // to one plug-in between ticks leave a single entry.
        pendingStates.addIfNotAlreadyThere (v);
    }
    else if ((id == ModelIds::gain || id == ModelIds::auxSendSliderPos)
              && v.getProperty (ModelIds::type).toString() == "auxsend")   // the send level is kept in "auxSendSliderPos"
    {
        auxSendsChanged = true;
    }
}

void ExternalControllerManager::EditTreeWatcher::timerCallback()
{
    juce::Array<juce::ValueTree> states;

    {
        const juce::ScopedLock sl (pendingLock);
        // Takes the whole list and leaves an empty one behind, so the lock is free again before
        // any surface is called. The values are read from the plug-ins below, so the surfaces get
        // the latest level, not each step in between.
        states.swapWith (pendingStates);
    }

    for (int i = states.size(); --i >= 0;)
    {
        auto* master = edit.getMasterVolumeFilter();

        // The master volume is matched by its state first and is not looked up in the plug-in
        // cache.
        if (master != nullptr && master->state == states.getReference (i))
        {
            manager.updateVolumePlugin (*master);
            continue;
        }

        auto* cache = edit.getFilterCache();
        auto plugin = cache != nullptr ? cache->findFilterForState (states.getReference (i)) : nullptr;

        // No live plug-in belongs to this state, so there is no level to show.
        if (plugin == nullptr)
            continue;

        if (dynamic_cast<VolumeAndPanFilter*> (plugin.get()) != nullptr)
        {
            manager.updateVolumePlugin (*plugin);
        }
        else if (auto* vca = dynamic_cast<VcaFilter*> (plugin.get()))
        {
            auto* folder = dynamic_cast<FolderTrack*> (edit.getTrackContainingFilter (vca));

            // Only the first VCA of a folder drives its fader, the same one that userMovedFader
            // picks, so both directions act on one plug-in.
            if (folder == nullptr || ExternalController::findFirstFilter<VcaFilter> (*folder) != vca)
                continue;

            manager.forEachControllerShowing (manager.mapTrackNumToChannelNum (folder->getIndexInEditTrackList()),
                                              [vca] (ExternalController& c, int channel)
            {
                c.surface->moveFader (channel, vca->volume.get());
                // A folder channel has no pan of its own here, so its pan pot is set to the
                // centre.
                c.surface->movePanPot (channel, 0.0f);
            });
        }
    }

    // The flag is cleared before the sends go out, so a change that arrives meanwhile sets it
    // again and is sent on the next tick.
    if (auxSendsChanged.exchange (false))
        for (auto* c : manager.controllers)
            c->updateAuxSends();
}

void ExternalControllerManager::updateVolumePlugin (AudioFilter& plugin)
{
    auto* volume = dynamic_cast<VolumeAndPanFilter*> (&plugin);

    if (volume == nullptr || currentEditViewState == nullptr)
        return;

    auto& edit = currentEditViewState->edit;
    auto* track = edit.getTrackContainingFilter (volume);

    if (track != nullptr && track->isAudioTrack())
    {
        // A second volume plug-in on the same track is ignored, since the channel's fader stands
        // for the first one.
        if (ExternalController::findFirstFilter<VolumeAndPanFilter> (*track) == volume)
            forEachControllerShowing (mapTrackNumToChannelNum (track->getIndexInEditTrackList()),
                                      [volume] (ExternalController& c, int channel)
            {
                c.surface->moveFader (channel, volume->volume.get());
                c.surface->movePanPot (channel, volume->pan.get());
            });
    }
    else if (edit.getMasterVolumeFilter() == volume)
    {
        const auto levels = ExternalController::getMasterFaderPositions (volume->volume.get(), volume->pan.get());
        forEachSurface ([&] (ControlSurface& s) { s.moveMasterLevelFader (levels.first, levels.second); });
    }
}

//==============================================================================
void ExternalControllerManager::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The manager listens to the transport and to the selection manager with this one callback;
    // whatever is not a transport is handled as a selection change.
    if (auto* transport = dynamic_cast<TransportControl*> (source))
    {
        forEachSurface ([&] (ControlSurface& s) { s.playStateChanged (transport->playing); });
        forEachSurface ([&] (ControlSurface& s) { s.recordStateChanged (transport->recording); });
        return;
    }

    if (currentSelectionManager == nullptr)
        return;

    auto& selection = *currentSelectionManager;

    if (selection.getNumObjectsSelected() == 1 && dynamic_cast<AudioFilter*> (selection.getSelectedObject (0)) != nullptr)
    {
        // A surface that does not follow the selection is still given a plug-in while it has none;
        // after that it keeps the one it has.
        for (auto* c : controllers)
            if (c->surface != nullptr && (c->surface->mayFollowPluginSelection() || c->selectedPlugin == nullptr))
                followPluginSelection (*c);

        return;
    }

    Track* selectedTrack = nullptr;

    // The first track among the selected objects decides, even when other kinds of object come
    // before it.
    for (int i = 0; i < selection.getNumObjectsSelected() && selectedTrack == nullptr; ++i)
        selectedTrack = dynamic_cast<Track*> (selection.getSelectedObject (i));

    if (selectedTrack == nullptr)
        return;

    const int channel = mapTrackNumToChannelNum (selectedTrack->getIndexInEditTrackList());

    if (channel < 0)
        return;

    for (auto* c : controllers)
        if (c->bankFollowsSelectedTrack && c->channelStart != channel)
            c->changeFaderBank (channel - c->channelStart, false);
}

// Expects a controller with a surface, which the caller has checked. It moves the listener from
// the old plug-in to the newly selected one, then updates the surface.
void ExternalControllerManager::followPluginSelection (ExternalController& c)
{
    auto& s = *c.surface;

    // Has to happen before the pointer is overwritten, or the controller would stay registered
    // with the old object. The isAlive test comes first because that object may have been deleted
    // since.
    if (c.selectedPlugin != nullptr && Selectable::isAlive (c.selectedPlugin))
        c.selectedPlugin->removeSelectableListener (&c);

    c.selectedPlugin = nullptr;
    SelectionManager* surfaceSelection = nullptr;

    // Looks for the selection of the edit that this surface shows, which need not be
    // currentSelectionManager. If several managers share the view state, the last one found is
    // used.
    for (auto* sm : SelectionManager::getAllSelectionManagers())
        if (sm->editViewState != nullptr && sm->editViewState == s.editViewState)
            surfaceSelection = sm;

    if (surfaceSelection != nullptr)
    {
        {
            const juce::ScopedLock sl (surfaceSelection->getLock());
            c.selectedPlugin = surfaceSelection->getSelectedObject (0);
        }

        if (c.selectedPlugin != nullptr && Selectable::isAlive (c.selectedPlugin))
            c.selectedPlugin->addSelectableListener (&c);
    }

    // The surface hears of the new selection before updateParameters sends it the slots that
    // belong to it.
    s.pluginSelectionChanged();
    c.updateParameters();

    if (s.editViewState != nullptr && surfaceSelection != nullptr)
        for (int ch = 0; ch < s.numChannels; ++ch)
            if (auto* t = getChannelTrack (c.channelStart + ch))
                s.trackSelectedChanged (ch, surfaceSelection->isSelected (t));
}

void ExternalControllerManager::userMovedFader (int channel, float position)
{
    // The channel counts across all channel tracks, not within a surface's bank.
    auto* track = getChannelTrack (channel);

    if (track == nullptr)
        return;

    AutomatableParameter* volume = nullptr;

    if (auto* list = track->getFilterList())
    {
        for (auto* f : list->getFilters())
        {
            // Audio tracks are moved through their first volume plug-in and folder tracks through
            // their first VCA; the search stops at the first match.
            if (track->isAudioTrack())
                if (auto* vp = dynamic_cast<VolumeAndPanFilter*> (f))
                {
                    volume = vp->volumeParameter.get();
                    break;
                }

            if (dynamic_cast<FolderTrack*> (track) != nullptr)
                if (auto* vca = dynamic_cast<VcaFilter*> (f))
                {
                    volume = vca->vcaParameter.get();
                    break;
                }
        }
    }

    if (volume != nullptr)
    {
        // The surfaces that show the channel hear of the new level through the edit.
        volume->setParameter (juce::jlimit (0.0f, 1.0f, position), false);
        return;
    }

    // Nothing to move: the faders go back to 0 dB.
    forEachControllerShowing (channel, [] (ExternalController& c, int relative)
    {
        // On the scale 20 ln (p) + 6 dB this position gives 20 x (-0.3) + 6 = 0. Nothing in the
        // edit has changed, so no notice would follow from there and the faders have to be sent
        // back directly.
        c.surface->moveFader (relative, 0.7408182f);
    });
}

} // namespace quorvelle_engine
