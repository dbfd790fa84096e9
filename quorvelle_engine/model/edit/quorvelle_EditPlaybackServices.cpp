/*
 * Serves the edit while it plays: it creates the transport on demand, locates the edit's temp
 * folder and freeze files, resolves the click-track output and switches low-latency monitoring.
 * The click output is stored as a name and resolved at each query, so it may name a device that is
 * absent just then. Low-latency mode joins two changes, the bypass of listed plug-ins and a
 * shorter device buffer, and switching it off relies on what was remembered when it was switched
 * on. The device is changed through the transport hooks in a fixed order: free the context, set up
 * the device, allocate again, resume.
 */
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOutput.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_OutputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveOutputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>
#include <quorvelle_engine/utilities/quorvelle_TempDirectoryManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <iostream>

namespace quorvelle_engine
{

//==============================================================================
TransportControl& Edit::getTransportControl()
{
    // Made from the view state on first use and then kept, so later calls return the same object.
    if (transportControl == nullptr)
        transportControl.reset (new TransportControl (getViewState()));

    return *transportControl;
}

// Defined here, where the TransportControl header is included: deleting through an incomplete type
// would not run its destructor.
void Edit::TransportDeleter::operator() (TransportControl* t) const noexcept
{
    delete t;
}


//==============================================================================
juce::File Edit::getTempDirectory (bool createIfNeeded)
{
    CRASH_TRACER;

    // The path is worked out once and then reused. Without a manager it stays empty, and the next
    // call tries again.
    if (tempDirectoryPath.isEmpty())
        if (auto* manager = TempDirectoryManager::getInstance())
            tempDirectoryPath = manager->getTempDirectory()
                                  .getChildFile ("edit_" + itemID.toFileNameForm())
                                  .getFullPathName();

    if (tempDirectoryPath.isEmpty())
        return {};

    juce::File folder (tempDirectoryPath);

    // A folder that can't be made is logged and its path is still returned, so a caller that
    // writes there must be ready for it not to exist.
    if (createIfNeeded && ! folder.createDirectory())
        juce::Logger::writeToLog ("*** ERROR: Failed to create edit temp folder: " + folder.getFullPathName());

    return folder;
}

juce::String Edit::getFreezeFilePrefix (ProjectItemID editID)
{
    // The closing underscore ends the id, so an id form ending in 12 does not also match the files
    // of one ending in 123.
    return "freeze_" + editID.toFileNameForm() + "_";
}

juce::Array<juce::File> Edit::getFrozenTracksFiles()
{
    CRASH_TRACER;
    // A mere query must not create the folder. An empty path fails the directory test below and
    // gives an empty list too.
    auto folder = getTempDirectory (false);

    if (! folder.isDirectory())
        return {};

    // JUCE's wildcard ignores letter case; file names on this platform do not.
    const auto prefix = getFreezeFilePrefix (itemID);
    juce::Array<juce::File> result;

    for (auto& f : folder.findChildFiles (juce::File::findFiles, false, prefix + "*"))
        if (f.getFileName().startsWith (prefix))
            result.add (f);

    return result;
}

//==============================================================================
juce::String Edit::getClickTrackOutputName() const
{
    const auto s = clickTrackOutputDevice.get();

    if (s == TrackOutput::defaultAudioOutputName || s == TrackOutput::defaultMidiOutputName)
        return s;

    // A name whose device isn't found reads as the default audio output, but the stored name is
    // left alone, so the device counts again once it is back.
    if (auto* dm = DeviceManager::getInstanceIfExists())
        if (auto* device = dm->findOutputDeviceWithName (s))
            return device->getName();

    return TrackOutput::defaultAudioOutputName;
}

bool Edit::isClickTrackDevice (const OutputDevice& device) const
{
    auto* dm = DeviceManager::getInstanceIfExists();

    if (dm == nullptr)
        return false;

    const auto s = clickTrackOutputDevice.get();

    // A device found under the stored name decides alone. The defaults count only when the lookup
    // finds nothing, and a vanished device then falls to the default wave output, in line with
    // getClickTrackOutputName.
    if (auto* named = dm->findOutputDeviceWithName (s))
        return named == &device;

    // The casts bring both sides to the same pointer type; a null default device matches nothing.
    if (s == TrackOutput::defaultMidiOutputName)
        return static_cast<const OutputDevice*> (dm->getDefaultMidiOutDevice()) == &device;

    return static_cast<const OutputDevice*> (dm->getDefaultWaveOutDevice()) == &device;
}

void Edit::setClickTrackOutput (const juce::String& deviceName)
{
    if (clickTrackOutputDevice.get() != deviceName)
        clickTrackOutputDevice = deviceName;

    restartPlayback();
}

void Edit::setClickTrackVolume (float level)
{
    const auto limited = juce::jlimit (0.2f, 1.0f, level);

    if (clickTrackLevel.get() != limited)
        clickTrackLevel = limited;

    GlobalFunctions::setProperty ("lastClickTrackLevel", level);
}

int Edit::getNumCountInBeats() const
{
    const int mode = UserSettings::getInstance().getInt ("countInMode", 0);
    // The first time signature of the edit sets the bar length, wherever playback starts; without
    // one, 4 beats are assumed.
    auto* timeSig = tempoSequence != nullptr ? tempoSequence->getTimeSig (0) : nullptr;
    const int numerator = timeSig != nullptr ? timeSig->numerator.get() : 4;

    // With a numerator of 3, mode 1 counts 3 beats and mode 2 counts 6; mode 3 counts 2 in any
    // signature.
    switch (mode)
    {
        case 1:  return numerator;
        case 2:  return numerator * 2;
        case 3:  return 2;
        default: return 0;
    }
}

//==============================================================================
void Edit::setLowLatencyMonitoring (bool enable, const juce::Array<ProjectItemID>& pluginsToDisable)
{
    CRASH_TRACER;
    lowLatencyMonitoring = enable;

    auto* dm = DeviceManager::getInstanceIfExists();   // one made here would have no devices
    auto* device = dm != nullptr ? dm->deviceManager.getCurrentAudioDevice() : nullptr;
    juce::AudioDeviceManager::AudioDeviceSetup setup;

    if (dm != nullptr)
        setup = dm->deviceManager.getAudioDeviceSetup();

    const auto previousSetup = setup;

    if (enable)
    {
        if (device != nullptr && setup.sampleRate > 0.0)
        {
            // Remembered as a duration and not in samples, so that it survives a change of sample
            // rate: 512 samples at 44100 Hz are about 11.6 ms, which become 557 samples at 48000
            // Hz.
            bufferDurationBeforeLowLatency = setup.bufferSize / setup.sampleRate;
            const double ms = (double) GlobalFunctions::getProperty ("lowLatencyBuffer", 5.8);
            // The default of 5.8 ms gives 256 samples at 44100 Hz (255.78 rounded).
            setup.bufferSize = juce::roundToInt (ms * 0.001 * setup.sampleRate);
        }
        else
        {
            bufferDurationBeforeLowLatency = 0.0;
        }

        setLowLatencyDisabledFilters (pluginsToDisable);
    }
    else
    {
        setLowLatencyDisabledFilters ({});
        setup.bufferSize = juce::roundToInt (setup.sampleRate * bufferDurationBeforeLowLatency);
    }

    // With no open device the mode flag and the plug-in bypass are already in place; only the
    // buffer change is left out.
    if (device == nullptr)
        return;

    // Without a buffer length remembered from enabling there is nothing to go back to.
    if (! enable && bufferDurationBeforeLowLatency <= 0.0)
        return;

    if (enable)
    {
        // A device already running at the wanted size or less is left as it is, without
        // interrupting playback.
        if (setup.bufferSize >= device->getCurrentBufferSizeSamples())
            return;

        // Takes the first offered size that reaches the wanted one: 256 wanted from 64, 128 and
        // 480 gives 480. If none does, the computed size is tried as it is.
        for (auto size : device->getAvailableBufferSizes())
            if (size >= setup.bufferSize)
            {
                setup.bufferSize = size;
                break;
            }
    }

    auto& hooks = transportHooks;
    // Read before the context is freed, since playback resumes at the end only if it was running
    // here.
    const bool wasPlaying = hooks.isPlaying && hooks.isPlaying();

    if (hooks.freePlaybackContext)
        hooks.freePlaybackContext();

    const auto error = dm->deviceManager.setAudioDeviceSetup (setup, false);

    if (error.isNotEmpty())
    {
        juce::Logger::writeToLog ("*** ERROR: " + error);
        // After a refusal the former setup is put back, and the steps below run in either case, so
        // playback gets its context again.
        dm->deviceManager.setAudioDeviceSetup (previousSetup, false);
    }

    if (hooks.ensureContextAllocated)
        hooks.ensureContextAllocated (false);

    if (wasPlaying && hooks.play)
        hooks.play (true);
}

void Edit::setLowLatencyDisabledFilters (const juce::Array<ProjectItemID>& ids)
{
    CRASH_TRACER;

    // Each plug-in of the edit is bypassed when listed, and plays again when it was
    // listed before and is not now; a plug-in that can't be disabled plays on. The
    // bypass is not the plug-in's own enabled state: the mode is no step of the undo
    // history, a save while it is on writes what the user chose, and since the mode is
    // never restored at load nothing it bypassed stays switched off.
    for (auto* f : getAllFilters (false))
    {
        if (ids.contains (f->itemID))
            f->setBypassedForLowLatency (true);
        else if (lowLatencyDisabledFilterIDs.contains (f->itemID))
            f->setBypassedForLowLatency (false);
    }

    // Replaced after the loop, which needs the former list to know which plug-ins to release.
    lowLatencyDisabledFilterIDs = ids;
}

//==============================================================================
bool Edit::areAnyPluginsMissing() const
{
    for (auto* f : getAllFilters (false))
        if (f->isMissing())
            return true;

    return false;
}

void Edit::sendStartStopMessageToFilters()
{
    // Playback started or stopped: no parameter is being written by automation any more.
    for (auto* f : getAllFilters (true))
        for (auto* p : f->getAutomatableParameters())
            p->isRecording = false;
}

void Edit::prepareFiltersToPlay()
{
    CRASH_TRACER;

    for (auto* f : getAllFilters (true))
        f->prepareForPlayback();

    // Set after the loop, when each plug-in has been prepared.
    filtersPreparedToPlay = true;
}

} // namespace quorvelle_engine
