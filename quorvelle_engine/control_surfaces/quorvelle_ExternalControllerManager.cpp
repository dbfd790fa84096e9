// The control-surface manager: its controllers, the followed edit, channel mapping and event fan-out.
#include "quorvelle_ExternalControllerManager.h"

#include <quorvelle_engine/model/automation/quorvelle_TimecodeFormat.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_engine
{

//==============================================================================
/** Gives the lights of implied mute and solo states a new phase every 750 ms. */
class ExternalControllerManager::BlinkTimer  : public juce::Timer
{
public:
    explicit BlinkTimer (ExternalControllerManager& m) : manager (m)    { startTimer (750); }

    void timerCallback() override
    {
        isBright = ! isBright;
        manager.updateMuteSoloLights (true);
    }

    ExternalControllerManager& manager;
    bool isBright = false;
};

//==============================================================================
namespace
{
    juce::CriticalSection instanceLock;
    ExternalControllerManager* instance = nullptr;
    bool instanceBeingCreated = false;
}

ExternalControllerManager& ExternalControllerManager::getInstance()
{
    const juce::ScopedLock sl (instanceLock);

    if (instance == nullptr)
    {
        // A constructor that asked for the manager again would otherwise recurse.
        jassert (! instanceBeingCreated);
        instanceBeingCreated = true;
        instance = new ExternalControllerManager();
        instanceBeingCreated = false;
    }

    return *instance;
}

ExternalControllerManager* ExternalControllerManager::getInstanceIfExists() noexcept
{
    const juce::ScopedLock sl (instanceLock);
    return instance;
}

void ExternalControllerManager::midiDevicesChanged()
{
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
    blinkTimer.reset();
    setCurrentEdit (nullptr, nullptr);

    {
        const juce::ScopedLock sl (instanceLock);

        if (instance == this)
            instance = nullptr;
    }

    while (! controllers.isEmpty())
        controllers.removeLast();
}

void ExternalControllerManager::shutdown()
{
    setCurrentEdit (nullptr, nullptr);

    while (! controllers.isEmpty())
        controllers.removeLast();

    automapSurface = nullptr;
    currentEditViewState = nullptr;
}

ExternalController* ExternalControllerManager::addController (std::unique_ptr<ControlSurface> surface)
{
    auto* controller = controllers.add (new ExternalController (surface.release()));
    sendChangeMessage();
    return controller;
}

void ExternalControllerManager::deleteController (ExternalController* controller)
{
    if (! controllers.contains (controller))
        return;

    controller->surface->deleteController();
    controllers.removeObject (controller);
    sendChangeMessage();
}

//==============================================================================
void ExternalControllerManager::setCurrentEdit (EditViewState* viewState, SelectionManager* selectionManager)
{
    if (viewState != currentEditViewState)
    {
        if (listenedTransport != nullptr)
            listenedTransport->removeChangeListener (this);

        listenedTransport = nullptr;
        currentEditViewState = viewState;

        if (viewState != nullptr)
        {
            listenedTransport = &viewState->edit.getTransportControl();
            listenedTransport->addChangeListener (this);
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

    forEachSurface ([&] (ControlSurface& s) { s.currentEditChanged (currentEditViewState, transport); });
}

bool ExternalControllerManager::isFollowing (const Edit& edit) const noexcept
{
    return currentEditViewState != nullptr && &currentEditViewState->edit == &edit;
}

//==============================================================================
void ExternalControllerManager::updateAllDevices()
{
    if (isTimerRunning())
        return;

    const auto now = getMillisecondCounter();
    const auto elapsed = (int) (now - lastUpdateTime);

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
    stopTimer();
    lastUpdateTime = getMillisecondCounter();
    runFullRefresh();
}

void ExternalControllerManager::runFullRefresh()
{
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
void ExternalControllerManager::visitChannelTracks (const std::function<bool (Track&, int, int)>& f) const
{
    if (currentEditViewState == nullptr)
        return;

    auto& viewState = *currentEditViewState;
    int trackIndex = 0, channel = 0;

    viewState.edit.visitAllTracks ([&] (Track& t)
    {
        const int index = trackIndex++;

        if (! (t.isAudioTrack() || dynamic_cast<FolderTrack*> (&t) != nullptr))
            return true;

        if (viewState.trackManager != nullptr && ! viewState.trackManager->isTrackVisible (t))
            return true;

        return ! f (t, index, channel++);
    }, true);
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

            return index >= trackIndex;
        });

    return result;
}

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
    if (channel < 0)
        return;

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

void ExternalControllerManager::punchOnOffChanged()
{
    forEachSurface ([] (ControlSurface& s)
    {
        if (s.editViewState != nullptr)
            s.punchChanged (s.editViewState->edit.isRecordPunchInOut());
    });
}

void ExternalControllerManager::editPositionChanged (Edit* edit, double time)
{
    if (edit == nullptr)
        return;

    const auto formatText = edit->state.getProperty (ModelIds::timecodeFormat).toString();
    TimecodeFormat format (TimecodeFormat::barsBeats);

    if (formatText == "millisecs")
    {
        format = TimecodeFormat::millisecs;
    }
    else if (formatText == "frames")
    {
        switch ((int) edit->state.getProperty (ModelIds::fps))
        {
            case 24: format = TimecodeFormat::fps24; break;
            case 25: format = TimecodeFormat::fps25; break;
            case 30: format = TimecodeFormat::fps30; break;
            default: break;
        }
    }

    // The fraction first, then beats and bars, or seconds, minutes and hours.
    juce::StringArray parts;
    TimecodeFormat::getString (format, edit->getTempoSequence(), false, parts, time);

    auto part = [&parts] (int i) { return parts[i].getIntValue(); };

    forEachSurface ([&] (ControlSurface& s)
    {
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

    const bool isBright = blinkTimer != nullptr && blinkTimer->isBright;

    visitChannelTracks ([&] (Track& t, int, int channel)
    {
        const int flags = t.getMuteSoloFlags();

        if ((flags & (2 | 16)) != 0 || ! onlyImpliedStates)
            forEachControllerShowing (channel, [&] (ExternalController& c, int relative)
            {
                c.surface->soloAndMuteChanged (relative, flags, isBright);
            });

        return false;
    });
}

//==============================================================================
void ExternalControllerManager::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (auto* transport = dynamic_cast<TransportControl*> (source))
    {
        forEachSurface ([&] (ControlSurface& s) { s.playStateChanged (transport->playing); });
        forEachSurface ([&] (ControlSurface& s) { s.recordStateChanged (transport->recording); });
    }
}

} // namespace quorvelle_engine
