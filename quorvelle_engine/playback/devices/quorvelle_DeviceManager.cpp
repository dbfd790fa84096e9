/*
 * Opens the audio device through JUCE, builds the wave and MIDI device objects from its channels
 * and the MIDI ports, and renders the active playback contexts from the audio callback. The
 * enabled and pairing bits, stored per device type, are turned into a description of the wave
 * devices, and a difference from the last description triggers a rebuild. Changes to the device
 * objects are bracketed by the contexts releasing their device lists and building them again. The
 * context lock guards the list of contexts and is held while a block is rendered. Work on contexts
 * and transports goes through optional callbacks, the seams, which are tested before each use.
 */
#include "quorvelle_DeviceManager.h"
#include <quorvelle_engine/plugins/host/quorvelle_PluginProcessManager.h>
#include <quorvelle_engine/midi/quorvelle_MidiProgramManager.h>
#include <quorvelle_engine/playback/quorvelle_MixerThreadPool.h>
#include "quorvelle_MidiInputDevice.h"
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include "quorvelle_MidiOutputDevice.h"
#include "quorvelle_WaveInputDevice.h"
#include "quorvelle_WaveOutputDevice.h"
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

#include <cmath>

namespace quorvelle_engine
{

namespace
{
    std::atomic<DeviceManager*> singleton { nullptr };
    std::atomic<bool> singletonCreated { false }, singletonBeingCreated { false };
    std::mutex singletonLock;

    void logLine (const juce::String& s)      { juce::Logger::writeToLog (s); }
    void logError (const juce::String& s)     { juce::Logger::writeToLog ("*** ERROR: " + s); }

    juce::String bitsToString (const juce::BigInteger& b)
    {
        // Written in base 2 with the highest bit first, as loadSettings() parses it: bits 0 and 2
        // give "101". JUCE returns no digits for an empty set, hence the explicit "0".
        auto s = b.toString (2);
        return s.isEmpty() ? juce::String ("0") : s;
    }

    template <typename ArrayType>
    void deleteFromLastToFirst (ArrayType& array)
    {
        // Going backwards keeps the indexes still to be visited valid while the array shrinks.
        for (int i = array.size(); --i >= 0;)
            array.remove (i);
    }

    juce::StringArray withNumberedDuplicates (juce::StringArray names)
    {
        // Two ports called "Synth" become "Synth" and "Synth (2)"; names that differ only in case
        // count as duplicates too.
        names.appendNumbersToDuplicates (true, false, juce::CharPointer_UTF8 (" ("), juce::CharPointer_UTF8 (")"));
        return names;
    }

    juce::StringArray splitVirtualDeviceNames()
    {
        juce::StringArray names;

        // Blank entries are dropped, but a kept name is not trimmed, so it still equals the name
        // it was saved under.
        for (auto& n : juce::StringArray::fromTokens (GlobalFunctions::getProperty ("virtualmididevices", juce::String()).toString(), ";", {}))
            if (n.trim().isNotEmpty())
                names.add (n);

        return names;
    }

    bool endsWithDigits (const juce::String& s, juce::String& prefix, juce::String& digits)
    {
        int i = s.length();

        // "Input 12" splits into "Input " and "12". The prefix keeps its trailing space, which
        // getPairName() relies on when it joins the parts again.
        while (i > 0 && juce::CharacterFunctions::isDigit (s[i - 1]))
            --i;

        if (i == s.length())
            return false;

        prefix = s.substring (0, i);
        digits = s.substring (i);
        return true;
    }

    bool splitParenthesised (const juce::String& s, juce::String& prefix, juce::String& inner)
    {
        if (! s.endsWithChar (')'))
            return false;

        // The last bracket counts: "Card (A) (Left)" splits into "Card (A)" and "Left". Empty
        // brackets make the split fail.
        const int open = s.lastIndexOfChar ('(');

        if (open < 0)
            return false;

        const int close = s.indexOfChar (open, ')');
        inner = s.substring (open + 1, close).trim();
        prefix = s.substring (0, open).trim();
        return inner.isNotEmpty();
    }
}

//==============================================================================
DeviceManager::DeviceManager()
{
    CRASH_TRACER;

    // A manager made directly (by a host or a test) serves as the instance while no
    // other one exists, so that the playback contexts find the devices they play to.
    DeviceManager* none = nullptr;
    singleton.compare_exchange_strong (none, this);

    // The devices' recordings and the playback graphs need the audio files' registry.
    AudioFileManager::getInstance();

    // No context is registered yet, so this just sets the number; text that is not a number reads
    // as 0 and is limited to 1.
    setInternalBufferMultiplier (GlobalFunctions::getProperty ("internalBuffer", 1).toString().getIntValue());
    deviceManager.addChangeListener (this);
}

DeviceManager::~DeviceManager()
{
    CRASH_TRACER;
    // Unregistered before shutdown(), so that a device change cannot start a rebuild while the
    // devices are being deleted.
    deviceManager.removeChangeListener (this);
    shutdown();

    DeviceManager* self = this;
    // Clears the pointer only if it is this manager; a second manager made beside the instance
    // leaves it in place.
    singleton.compare_exchange_strong (self, nullptr);
}

DeviceManager* DeviceManager::getInstance()
{
    if (auto* d = singleton.load())
        return d;

    const std::lock_guard<std::mutex> sl (singletonLock);

    // Another thread may have made the instance while this one waited for the lock.
    if (auto* d = singleton.load())
        return d;

    // singletonCreated is never reset, so once the manager made here has been destroyed, later
    // calls return null instead of building a second one during shutdown.
    if (singletonCreated || singletonBeingCreated)
        return nullptr;

    singletonBeingCreated = true;
    auto* d = new DeviceManager();
    singletonCreated = true;
    singletonBeingCreated = false;
    singleton = d;
    return d;
}

DeviceManager* DeviceManager::getInstanceIfExists() noexcept
{
    return singleton.load();
}

//==============================================================================
void DeviceManager::initialise()
{
    CRASH_TRACER;
    initialiseMidi();
    loadSettings();
    // Set before the wave list is built, because checkDefaultDevices(), called from the rebuild,
    // does nothing until this is true. The settings must be loaded by then, as the rebuild reads
    // the enabled and pairing bits and saves them again.
    finishedInitialising = true;
    rebuildWaveDeviceList();
    updateNumberOfCpus();
}

void DeviceManager::updateNumberOfCpus()
{
    CRASH_TRACER;

    {
        // Holding JUCE's callback lock keeps a block from running while the number of processors
        // changes.
        const juce::ScopedLock sl (deviceManager.getAudioCallbackLock());
        MultiCPU::updateNumCPUs();
    }

    // Outside the callback lock: stopping the plug-in host's call threads may wait.
    PluginProcessManager::stopCallThreads();
}

void DeviceManager::loadSettings()
{
    CRASH_TRACER;
    auto saved = GlobalFunctions::getXmlProperty ("audio_device_setup");
    // Three cases follow: nothing stored opens the default devices, a usable setup is passed to
    // JUCE, and stored XML with some other tag is passed on as null, which also ends in the
    // defaults.
    const bool usable = saved != nullptr && saved->getTagName().equalsIgnoreCase ("DEVICESETUP");

    // JUCE only accepts the tag in its own spelling.
    if (usable)
        saved->setTagName ("DEVICESETUP");

    // Without stored settings JUCE's last explicit settings are cleared as well.
    auto error = saved == nullptr ? deviceManager.initialiseWithDefaultDevices (512, 512)
                                  : deviceManager.initialise (512, 512, usable ? saved.get() : nullptr, true);

    if (error.isNotEmpty())
        logError ("AudioDeviceManager init: " + error);

    if (usable && deviceManager.getCurrentAudioDevice() == nullptr)
        rescanForSavedDeviceType (*saved);

    checkOpenedDeviceAgainstSetup (usable ? saved.get() : nullptr);

    // The pairing sets have one bit per channel pair and the enabled sets one per channel. Empty
    // pairing sets mean stereo outputs and mono inputs, so the defaults are one stereo output and
    // two mono inputs, all enabled.
    monoChansOut.clear();
    stereoChansIn.clear();
    outEnabled.clear();
    outEnabled.setRange (0, 2, true);
    inEnabled.clear();
    inEnabled.setRange (0, 2, true);

    if (auto e = GlobalFunctions::getXmlProperty ("audiosettings_" + getCurrentDeviceTypeName()))
    {
        // A missing attribute leaves the default set above in place.
        auto read = [&e] (const char* att, juce::BigInteger& bits)
        {
            if (e->hasAttribute (att))
                bits.parseString (e->getStringAttribute (att), 2);
        };

        read ("monoChansOut", monoChansOut);
        read ("stereoChansIn", stereoChansIn);
        read ("outEnabled", outEnabled);
        read ("inEnabled", inEnabled);
    }

    auto* device = deviceManager.getCurrentAudioDevice();
    logLine ("Audio block size: " + juce::String (device != nullptr ? device->getCurrentBufferSizeSamples() : 16)
               + "  Rate: " + juce::String ((int) (device != nullptr ? device->getCurrentSampleRate() : 44100.0)));

    if (device != nullptr)
    {
        // Remembered so that reportUnexpectedDeviceChange() can tell when this device goes away.
        lastOpenDeviceName = device->getName();
        lastOpenDeviceType = device->getTypeName();
    }
}

void DeviceManager::rescanForSavedDeviceType (const juce::XmlElement& saved)
{
    const auto typeName = saved.getStringAttribute ("deviceType");
    juce::AudioIODeviceType* type = nullptr;

    for (auto* t : deviceManager.getAvailableDeviceTypes())
        if (t->getTypeName() == typeName)
            type = t;

    auto listsADevice = [&type]
    {
        // Dereferences type, so the null test has to come before each call.
        return ! type->getDeviceNames (false).isEmpty() || ! type->getDeviceNames (true).isEmpty();
    };

    // A kind that listed a device which then failed to open is not helped by a new scan.
    if (type == nullptr || listsADevice())
        return;

    constexpr int scans = 3, pauseMs = 300;

    for (int scan = 1; scan <= scans; ++scan)
    {
        // Sleeps before each scan, so a device kind that stays empty delays the start by 900 ms
        // plus the scans themselves.
        juce::Thread::sleep (pauseMs);
        type->scanForDevices();

        if (! listsADevice())
            continue;

        // Numbered from 2, because the scan made when the device manager was initialised counts as
        // the first.
        logLine ("Audio devices of " + typeName + " found on scan " + juce::String (scan + 1) + " at start");
        const auto error = deviceManager.initialise (512, 512, &saved, true);

        if (error.isNotEmpty())
            logError ("AudioDeviceManager init: " + error);

        // One attempt is made as soon as a device is listed; if it does not open, no further scan
        // follows.
        return;
    }
}

void DeviceManager::checkOpenedDeviceAgainstSetup (const juce::XmlElement* saved)
{
    // JUCE falls back to its default device without returning an error when the saved
    // one cannot be opened, or silently picks the nearest rate and buffer size; the
    // user must still be told that the stored setup was not used.
    auto* device = deviceManager.getCurrentAudioDevice();

    if (device == nullptr)
    {
        logError ("AudioDeviceManager init: no audio device could be opened");

        // What each kind of device offered: no device of a kind, or one that was there and
        // did not open.
        for (auto* type : deviceManager.getAvailableDeviceTypes())
            logLine ("Audio devices of " + type->getTypeName() + ": "
                       + type->getDeviceNames (false).joinIntoString (", "));

        return;
    }

    if (saved == nullptr)
        return;

    // A stored setup may hold one name for the whole device or separate input and output names; in
    // the second case the output name is compared.
    auto wantedName = saved->getStringAttribute ("audioDeviceName");

    if (wantedName.isEmpty())
        wantedName = saved->getStringAttribute ("audioOutputDeviceName");

    if (wantedName.isNotEmpty() && wantedName != device->getName())
    {
        logError ("AudioDeviceManager init: couldn't open the audio device \"" + wantedName
                    + "\"; using \"" + device->getName() + "\" instead");
        // The stored rate and buffer size belonged to the other device, so comparing them with
        // this one would say nothing.
        return;
    }

    if (saved->hasAttribute ("audioDeviceRate"))
    {
        const double wantedRate = saved->getDoubleAttribute ("audioDeviceRate");

        // Half a hertz of tolerance keeps rounding in the stored or reported rate from being
        // logged as a mismatch.
        if (wantedRate > 0 && std::abs (wantedRate - device->getCurrentSampleRate()) > 0.5)
            logError ("AudioDeviceManager init: the device doesn't offer the sample rate "
                        + juce::String (wantedRate) + "; using " + juce::String (device->getCurrentSampleRate()));
    }

    if (saved->hasAttribute ("audioDeviceBufferSize"))
    {
        const int wantedSize = saved->getIntAttribute ("audioDeviceBufferSize");

        if (wantedSize > 0 && wantedSize != device->getCurrentBufferSizeSamples())
            logError ("AudioDeviceManager init: the device doesn't offer the buffer size "
                        + juce::String (wantedSize) + "; using " + juce::String (device->getCurrentBufferSizeSamples()));
    }
}

void DeviceManager::saveSettings()
{
    CRASH_TRACER;

    // JUCE returns no state when there are no explicitly chosen settings; the stored setup is then
    // blanked, so that an older one is not picked up at the next start.
    if (auto state = deviceManager.createStateXml())
        GlobalFunctions::setXmlProperty ("audio_device_setup", state.get());
    else
        GlobalFunctions::setProperty ("audio_device_setup", juce::String());

    // The channel bits belong to a device type and are left as stored while no device is open.
    if (deviceManager.getCurrentAudioDevice() == nullptr)
        return;

    juce::XmlElement e ("AUDIODEVICE");
    e.setAttribute ("outEnabled", bitsToString (outEnabled));
    e.setAttribute ("inEnabled", bitsToString (inEnabled));
    e.setAttribute ("monoChansOut", bitsToString (monoChansOut));
    e.setAttribute ("stereoChansIn", bitsToString (stereoChansIn));
    GlobalFunctions::setXmlProperty ("audiosettings_" + getCurrentDeviceTypeName(), &e);
}

void DeviceManager::resetToDefaults (bool resetWaveInputs, bool resetWaveOutputs)
{
    CRASH_TRACER;
    logLine ("Returning audio settings to defaults");
    // No block may run while the settings are replaced and the device is reopened; the callback
    // goes back in after loadSettings().
    deviceManager.removeAudioCallback (this);

    GlobalFunctions::setProperty ("audio_device_setup", juce::String());
    // Has to come before loadSettings(), which may open a device of another type and so change the
    // key.
    GlobalFunctions::setProperty ("audiosettings_" + getCurrentDeviceTypeName(), juce::String());

    GlobalFunctions::setProperty ("cpu", juce::SystemStats::getNumCpus());
    updateNumberOfCpus();

    GlobalFunctions::setProperty ("maxLatency", 5.0);
    GlobalFunctions::setProperty ("lowLatencyBuffer", 5.800000190734863);
    GlobalFunctions::setProperty ("internalBuffer", 1);
    setInternalBufferMultiplier (1);
    GlobalFunctions::setProperty ("use64Bit", false);
    GlobalFunctions::setProperty ("showOnlyEnabledDevices", false);

    auto& props = GlobalFunctions::PropsFileHolder::getInstance().getPropertiesFile();

    if (resetWaveInputs)
    {
        for (auto* d : waveInputs)
        {
            // Removed before the device reloads, so that the reload does not find the old values.
            props.removeValue (d->getSettingsKey());
            d->reloadSettings();
        }
    }

    if (resetWaveOutputs)
    {
        for (auto* d : waveOutputs)
        {
            props.removeValue ("waveout_" + d->getName());
            d->loadProps();
        }
    }

    loadSettings();
    deviceManager.addAudioCallback (this);

    callTransports (PlaybackSeams::TransportCall::stopRecordingAndRestart);
    SelectionManager::refreshAllPropertyPanels();
}

void DeviceManager::setInternalBufferMultiplier (int multiplier)
{
    // Out of range values are pulled in: 0 becomes 1 and 25 becomes 10.
    internalBufferMultiplier = juce::jlimit (1, 10, multiplier);

    const juce::ScopedLock sl (contextLock);

    for (auto* c : activeContexts)
    {
        if (seams.clearNodes)          seams.clearNodes (*c);
        if (seams.requestEditRestart)  seams.requestEditRestart (*c);
    }
}

void DeviceManager::changeListenerCallback (juce::ChangeBroadcaster*)
{
    CRASH_TRACER;
    reportUnexpectedDeviceChange();

    // A rebuild restarts the transports and reloads the contexts' devices itself, so the contexts
    // are asked for a restart only when the list still matches.
    if (waveDeviceListNeedsRebuilding())
    {
        rebuildWaveDeviceList();
    }
    else
    {
        const juce::ScopedLock sl (contextLock);

        for (auto* c : activeContexts)
        {
            if (seams.requestEditRestart)          seams.requestEditRestart (*c);
            if (seams.updateInputDevicesFromEdit)  seams.updateInputDevicesFromEdit (*c);
        }
    }
}

void DeviceManager::reportUnexpectedDeviceChange()
{
    // A device that vanished (unplugged, server gone) is replaced by JUCE with another
    // one, or with none; say so, because the user's chosen setup is no longer in use.
    auto* device = deviceManager.getCurrentAudioDevice();

    if (device == nullptr && lastOpenDeviceName.isNotEmpty())
    {
        logError ("The audio device \"" + lastOpenDeviceName + "\" has disappeared");
        const auto name = lastOpenDeviceName;
        // Cleared so that the comparison further down does not report the same loss a second time;
        // the name lives on in the local copy for the messages.
        lastOpenDeviceName = {};
        openFallbackDevice();
        device = deviceManager.getCurrentAudioDevice();

        if (device != nullptr)
            logLine ("Audio device \"" + name + "\" replaced by \"" + device->getName() + "\"");
        else
            logError ("No audio device could be opened in place of \"" + name + "\"");
    }

    const juce::String nowName = device != nullptr ? device->getName() : juce::String();
    const juce::String nowType = device != nullptr ? device->getTypeName() : juce::String();

    if (lastOpenDeviceName.isNotEmpty() && (nowName != lastOpenDeviceName || nowType != lastOpenDeviceType))
    {
        bool stillListed = false;

        // A device that is still listed under the current type has been switched away from, not
        // lost, and is not reported.
        if (auto* type = deviceManager.getCurrentDeviceTypeObject())
            stillListed = type->getTypeName() == lastOpenDeviceType
                           && type->getDeviceNames (false).contains (lastOpenDeviceName);

        if (! stillListed)
            logError ("The audio device \"" + lastOpenDeviceName + "\" has disappeared; now using \"" + nowName + "\"");
    }

    lastOpenDeviceName = nowName;
    lastOpenDeviceType = nowType;
}

void DeviceManager::openFallbackDevice()
{
    // JUCE tries the stored setup again, which names the lost device; take the default
    // device of the current type instead, or of any type that has one.
    auto tryType = [this] (juce::AudioIODeviceType& type)
    {
        type.scanForDevices();
        const auto outs = type.getDeviceNames (false), ins = type.getDeviceNames (true);

        if (outs.isEmpty() && ins.isEmpty())
            return false;

        // Passing false here and to setAudioDeviceSetup() tells JUCE that this is not the user's
        // choice, so the explicit settings that saveSettings() stores go on naming the chosen
        // device.
        if (deviceManager.getCurrentAudioDeviceType() != type.getTypeName())
            deviceManager.setCurrentAudioDeviceType (type.getTypeName(), false);

        auto setup = deviceManager.getAudioDeviceSetup();
        // The default index may be -1, which becomes 0. A type with devices in one direction only
        // gets an empty name for the other, since a StringArray returns an empty string for an
        // index it does not have.
        setup.outputDeviceName = outs[juce::jmax (0, type.getDefaultDeviceIndex (false))];
        setup.inputDeviceName = ins[juce::jmax (0, type.getDefaultDeviceIndex (true))];
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
        const auto error = deviceManager.setAudioDeviceSetup (setup, false);

        if (error.isNotEmpty())
            logError ("Audio device fall-back: " + error);

        // Judged by whether a device is open, not by the error text, so a failure lets the caller
        // try the next type.
        return deviceManager.getCurrentAudioDevice() != nullptr;
    };

    // The current type goes first, so that the replacement stays on the same kind of device when
    // it can.
    if (auto* current = deviceManager.getCurrentDeviceTypeObject())
        if (tryType (*current))
            return;

    for (auto* type : deviceManager.getAvailableDeviceTypes())
        if (tryType (*type))
            return;
}

void DeviceManager::reloadAllContextDevices()
{
    CRASH_TRACER;
    const juce::ScopedLock sl (contextLock);

    for (auto* c : activeContexts)
    {
        // The order matters: a context drops its nodes first, then its device list, and only then
        // builds a new list from the present device objects.
        if (seams.clearNodesAllocated)  seams.clearNodesAllocated (*c);
        if (seams.releaseDeviceList)    seams.releaseDeviceList (*c);
        if (seams.rebuildDeviceList)    seams.rebuildDeviceList (*c);
    }
}

void DeviceManager::releaseAllContextDevices()
{
    const juce::ScopedLock sl (contextLock);

    // Called before device objects are deleted; the callers that go on playing follow it with
    // reloadAllContextDevices().
    if (seams.releaseDeviceList)
        for (auto* c : activeContexts)
            seams.releaseDeviceList (*c);
}

void DeviceManager::restartAllTransports (bool keepPlaying)
{
    CRASH_TRACER;
    callTransports (keepPlaying ? PlaybackSeams::TransportCall::restartKeepingPlaying
                                : PlaybackSeams::TransportCall::stopRecordingAndRestart);
}

void DeviceManager::callTransports (PlaybackSeams::TransportCall call)
{
    if (seams.transports)
        seams.transports (call);
}

void DeviceManager::shutdown()
{
    CRASH_TRACER;

    if (isShutDown)
        return;

    // Set first: it makes a later call, such as the destructor's, return at once, and it keeps
    // rebuildWaveDeviceList() from registering the audio callback again.
    isShutDown = true;
    releaseAllContextDevices();
    // renderBlock() walks midiInputs, so the callback has to be gone before the arrays are
    // emptied.
    deviceManager.removeAudioCallback (this);

    deleteFromLastToFirst (midiOutputs);
    deleteFromLastToFirst (midiInputs);
    ExternalControllerManager::midiDevicesChanged();   // let go of the deleted ports
    deleteFromLastToFirst (waveInputs);
    deleteFromLastToFirst (waveOutputs);
}

void DeviceManager::addActiveContext (EditPlaybackContext& c)
{
    const juce::ScopedLock sl (contextLock);
    activeContexts.addIfNotAlreadyThere (&c);
}

void DeviceManager::removeActiveContext (EditPlaybackContext& c)
{
    // renderBlock() holds this lock for the whole pass over the contexts, so this call waits for a
    // block under way, and afterwards no block renders the context.
    const juce::ScopedLock sl (contextLock);
    activeContexts.removeAllInstancesOf (&c);
}

//==============================================================================
void DeviceManager::audioDeviceIOCallbackWithContext (const float* const* in, int numIn,
                                                      float* const* out, int numOut, int numSamples,
                                                      const juce::AudioIODeviceCallbackContext&)
{
    audioDeviceIOCallback (in, numIn, out, numOut, numSamples);
}

void DeviceManager::audioDeviceIOCallback (const float* const* in, int numIn,
                                           float* const* out, int numOut, int numSamples)
{
    // Overload guard: silence, a lower load figure and a short pause, so that a
    // saturated processor cannot stall the device.
    if (currentLoad.load() > 0.95)
    {
        for (int i = 0; i < numOut; ++i)
            if (out[i] != nullptr)
                juce::FloatVectorOperations::clear (out[i], numSamples);

        // The input still reaches the inputs, so that a recording loses none of it.
        if (seams.acceptInputBlock)
            seams.acceptInputBlock (in, numIn, numSamples, streamTime.load());

        // The cap of 0.9 lies below the 0.95 limit, so the next callback renders again: a load of
        // 0.98 would only fall to 0.97 by the factor, but the cap makes it 0.9. One overload thus
        // costs one block, and renderBlock() then measures the load afresh.
        currentLoad = juce::jmin (currentLoad.load() * 0.99, 0.9);
        ++blocksSkipped;
        juce::Thread::sleep (1);
        return;
    }

    renderBlock (in, numIn, out, numOut, numSamples);
    ++blocksRendered;
}

void DeviceManager::renderBlock (const float* const* in, int numIn, float* const* out, int numOut, int numSamples)
{
    // The MIDI inputs learn where the audio stream is, so that they can stamp incoming
    // messages in stream time.
    const double inputStreamTime = streamTime.load() + outputLatencySeconds.load();

    // Disabled inputs are passed over and keep the stream time they were last given.
    for (auto* d : midiInputs)
        if (d->enabled)
            d->updateStreamTime (inputStreamTime);

    if (seams.acceptInputBlock)
        seams.acceptInputBlock (in, numIn, numSamples, streamTime.load());

    // Cleared before the contexts render, so that channels nobody fills, or all of them when no
    // context is active, give silence. A device may pass null for channels that are not in use.
    for (int i = numOut; --i >= 0;)
        if (out[i] != nullptr)
            juce::FloatVectorOperations::clear (out[i], numSamples);

    const double rate = currentSampleRate.load() > 0 ? currentSampleRate.load() : 44100.0;
    // 480 samples at 48000 Hz last 10 ms; with compensation the stream time advances by 10.1 or
    // 9.9 ms for the same number of samples.
    double blockDuration = numSamples / rate;
    const int compensation = speedCompensation.load();

    if (compensation > 0)       blockDuration *= 1.01;
    else if (compensation < 0)  blockDuration *= 0.99;

    const double start = streamTime.load();

    {
        // Held until the stream time has moved on, so no context joins, leaves or changes its
        // device list in the middle of a block.
        const juce::ScopedLock sl (contextLock);
        // The stream time never runs backwards, and all contexts get the same start and end.
        const double end = juce::jmax (start + blockDuration, start);

        if (seams.fillNextAudioBlock)
        {
            for (auto* c : activeContexts)
            {
                // An exception escaping a context's rendering is reported and the
                // block goes on with the next context.
                try
                {
                    seams.fillNextAudioBlock (*c, start, end, out, numOut, numSamples);
                }
                catch (const std::exception& e)
                {
                    ++renderExceptions;
                    juce::JUCEApplicationBase::sendUnhandledException (&e, __FILE__, __LINE__);
                }
                catch (...)
                {
                    ++renderExceptions;
                    juce::JUCEApplicationBase::sendUnhandledException (nullptr, __FILE__, __LINE__);
                }
            }
        }

        streamTime = end;
    }

    // Samples that are not normal floats never reach a channel that an enabled wave
    // output plays into.
    for (int i = numOut; --i >= 0;)
    {
        // std::isnormal() is false for NaN, infinities and denormals, and also for 0, which is
        // merely written again as 0.
        if (auto* d = out[i]; d != nullptr && activeOutChannels[i])
            for (int s = 0; s < numSamples; ++s)
                if (! std::isnormal (d[s]))
                    d[s] = 0.0f;
    }

    // This is the figure the overload guard tests at the start of the next callback.
    currentLoad = juce::jlimit (0.0, 1.0, deviceManager.getCpuUsage());
}

void DeviceManager::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    CRASH_TRACER;
    juce::FloatVectorOperations::disableDenormalisedNumberSupport (true);

    // Each device start begins a new stream at 0, and the load is forgotten so that an old
    // overload does not cost the new device its first block.
    streamTime = 0.0;
    currentLoad = 0.0;

    const double rate = device->getCurrentSampleRate();
    currentSampleRate = rate;
    // 512 samples at 48000 Hz give about 10.67 ms; a device reporting no rate gives 0 instead of a
    // division by zero.
    blockLengthMs = rate > 0 ? (double) ((float) device->getCurrentBufferSizeSamples() * 1000.0f) / rate : 0.0;
    outputLatencySeconds = rate > 0 ? device->getOutputLatencyInSamples() / rate : 0.0;

    defaultWaveOutIndex = GlobalFunctions::getProperty ("defaultWaveDevice_" + device->getTypeName(), 0).toString().getIntValue();

    // The stored index may name an output that is now disabled; a default must be
    // playable, so fall back to the first enabled one (or none).
    if (auto* d = waveOutputs[defaultWaveOutIndex]; d == nullptr || ! d->isEnabled())
    {
        // The replacement is not written to the settings here; checkDefaultDevices() does that.
        defaultWaveOutIndex = -1;

        for (int i = 0; i < waveOutputs.size() && defaultWaveOutIndex < 0; ++i)
            if (waveOutputs.getUnchecked (i)->isEnabled())
                defaultWaveOutIndex = i;
    }

    // Has to come before the contexts reload, so that they find the device objects of this device.
    // When the start was caused by a rebuild registering the callback, the flag in
    // rebuildWaveDeviceList() makes the nested call return at once.
    if (waveDeviceListNeedsRebuilding())
        rebuildWaveDeviceList();

    reloadAllContextDevices();

    const juce::ScopedLock sl (contextLock);

    // Told last, when each context already has its new device list.
    if (seams.deviceStarted)
        for (auto* c : activeContexts)
            seams.deviceStarted (*c, streamTime.load());
}

void DeviceManager::audioDeviceStopped()
{
    currentLoad = 0.0;

    // The inputs go with the contexts' device lists. A recording under way is finished
    // first, keeping what it took, as a change of the device lists finishes it: otherwise
    // its file would stay on the disk and never become a clip. (The device stops on the
    // message thread when it is closed or restarted, a JACK port being connected among
    // the reasons; the transports can only be stopped there.)
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
        callTransports (PlaybackSeams::TransportCall::stopRecordingAndRestart);

    releaseAllContextDevices();
}

void DeviceManager::audioDeviceError (const juce::String& message)
{
    logError ("Audio device: " + message);
}

//==============================================================================
juce::String DeviceManager::getCurrentDeviceTypeName() const
{
    // The open device decides; the selected type only counts while none is open. The name is part
    // of the keys under which channel bits and the default output are stored, so both are kept
    // separately per type.
    if (auto* d = deviceManager.getCurrentAudioDevice())
        return d->getTypeName();

    return deviceManager.getCurrentAudioDeviceType();
}

juce::String DeviceManager::getPairName (const juce::String& a, const juce::String& b)
{
    juce::String prefixA, prefixB, innerA, innerB;

    // "Card (Left)" and "Card (Right)" become "Card (Left + Right)".
    if (splitParenthesised (a, prefixA, innerA) && splitParenthesised (b, prefixB, innerB) && prefixA == prefixB)
        return prefixA + " (" + innerA + " + " + innerB + ")";

    // "Input 1" and "Input 2" become "Input 1 + 2". The parts left by a bracket split that failed
    // do no harm, as both calls must succeed, and so overwrite them, before they are used.
    if (endsWithDigits (a, prefixA, innerA) && endsWithDigits (b, prefixB, innerB) && prefixA == prefixB)
        return prefixA + innerA + " + " + innerB;

    return a + " + " + b;
}

WaveDeviceDescription DeviceManager::describeWaveDevices() const
{
    WaveDeviceDescription desc;
    auto* device = deviceManager.getCurrentAudioDevice();

    // Without a device the description is empty, and a rebuild from it leaves no wave devices.
    if (device == nullptr)
        return desc;

    desc.deviceName = device->getName();

    auto namesFor = [] (juce::StringArray names, const char* pattern)
    {
        // A device with exactly two channels gets generic translated names in place of its own.
        // The 123 marks where the number goes, so a translation can put it elsewhere in the text.
        if (names.size() == 2)
        {
            names.set (0, TRANS(pattern).replace ("123", "1"));
            names.set (1, TRANS(pattern).replace ("123", "2"));
        }

        return names;
    };

    const auto inNames = namesFor (device->getInputChannelNames(), "Input 123");
    const auto outNames = namesFor (device->getOutputChannelNames(), "Output 123");

    for (int i = 0; i < inNames.size(); i += 2)
    {
        // A right channel of -1 marks a mono device. The last channel of an odd number has no
        // partner and stays mono whatever its pair bit says: with three inputs, channel 2 is
        // alone.
        if (stereoChansIn[i / 2] && i + 1 < inNames.size())
        {
            desc.inputs.add ({ getPairName (inNames[i], inNames[i + 1]), i, i + 1, inEnabled[i] || inEnabled[i + 1] });
        }
        else
        {
            desc.inputs.add ({ inNames[i], i, -1, inEnabled[i] });

            if (i + 1 < inNames.size())
                desc.inputs.add ({ inNames[i + 1], i + 1, -1, inEnabled[i + 1] });
        }
    }

    for (int j = 0; j < outNames.size(); j += 2)
    {
        // The bit has the opposite sense from the inputs: outputs are paired unless it is set.
        if (! monoChansOut[j / 2] && j + 1 < outNames.size())
        {
            desc.outputs.add ({ getPairName (outNames[j], outNames[j + 1]), j, j + 1, outEnabled[j] || outEnabled[j + 1] });
        }
        else
        {
            desc.outputs.add ({ outNames[j], j, -1, outEnabled[j] });

            if (j + 1 < outNames.size())
                desc.outputs.add ({ outNames[j + 1], j + 1, -1, outEnabled[j + 1] });
        }
    }

    return desc;
}

bool DeviceManager::waveDeviceListNeedsRebuilding()
{
    // Before the first build there is nothing to compare with, which counts as needing one.
    return lastWaveDeviceDescription == nullptr || ! (describeWaveDevices() == *lastWaveDeviceDescription);
}

void DeviceManager::rebuildWaveDeviceList()
{
    CRASH_TRACER;

    // Removing and adding the audio callback makes JUCE call audioDeviceStopped() and
    // audioDeviceAboutToStart() straight away when a device is open, and the latter may come back
    // here. The flag stops that recursion.
    if (isRebuildingWaveDevices)
        return;

    const juce::ScopedValueSetter<bool> rebuilding (isRebuildingWaveDevices, true);

    logLine ("Rebuilding Wave Device List...");
    // Transports stop, contexts let go of the devices and the callback is removed, in that order,
    // before any device object is deleted.
    callTransports (PlaybackSeams::TransportCall::stopAll);
    releaseAllContextDevices();
    deviceManager.removeAudioCallback (this);

    deleteFromLastToFirst (waveInputs);
    deleteFromLastToFirst (waveOutputs);

    // Starts one above the highest bit to include its partner. For a stereo pair either bit
    // enables both: with only bit 2 set, bits 2 and 3 end up set. An empty set gives a highest bit
    // of -1 and so a single pass for channel 0.
    for (int c = outEnabled.getHighestBit() + 1; c >= 0; --c)
    {
        if (! monoChansOut[c / 2])
        {
            const bool on = outEnabled[c & ~1] || outEnabled[c | 1];
            outEnabled.setBit (c & ~1, on);
            outEnabled.setBit (c | 1, on);
        }
    }

    for (int c = inEnabled.getHighestBit() + 1; c >= 0; --c)
    {
        // The same for the inputs, where a set bit means stereo; the bits of mono channels are
        // left as they are.
        if (stereoChansIn[c / 2])
        {
            const bool on = inEnabled[c & ~1] || inEnabled[c | 1];
            inEnabled.setBit (c & ~1, on);
            inEnabled.setBit (c | 1, on);
        }
    }

    // Done before the devices are built; 22050 and 200000 themselves are kept, and a rate of 0
    // becomes 44100.
    if (currentSampleRate.load() < 22050 || currentSampleRate.load() > 200000)
        currentSampleRate = 44100.0;

    // Taken after the enabled bits were evened out, since later checks compare against the state
    // the devices were built from.
    lastWaveDeviceDescription = std::make_unique<WaveDeviceDescription> (describeWaveDevices());

    auto logDevice = [] (const char* prefix, const juce::String& name, bool on, int l, int r)
    {
        logLine (prefix + name + (on ? " (enabled) " : " ") + juce::String (l) + ", " + juce::String (r));
    };

    for (auto& pair : lastWaveDeviceDescription->inputs)
    {
        auto* d = new WaveInputDevice (pair.name, TRANS("Wave Audio Input"), pair.left, pair.right, InputDevice::waveDevice);
        d->setEnabledFlagOnly (pair.enabled);
        waveInputs.add (d);
        logDevice ("Wave In: ", pair.name, pair.enabled, pair.left, pair.right);
    }

    // Runs once all inputs exist, because each alias is compared with those of the other inputs.
    for (auto* d : waveInputs)
        setDefaultInputDeviceAlias (*d);

    for (auto& pair : lastWaveDeviceDescription->outputs)
    {
        auto* d = new WaveOutputDevice (*this, pair.name, pair.left, pair.right);
        d->loadProps();
        // Set after loadProps(), so that the enabled state of the description has the last word.
        d->setEnabledFlagOnly (pair.enabled);
        waveOutputs.add (d);
        logDevice ("Wave Out: ", pair.name, pair.enabled, pair.left, pair.right);
    }

    juce::BigInteger active;

    for (auto* d : waveOutputs)
    {
        if (d->isEnabled())
        {
            // A mono output has -1 for a channel it does not use, which must not reach setBit().
            if (d->getLeftChannel() >= 0)   active.setBit (d->getLeftChannel());
            if (d->getRightChannel() >= 0)  active.setBit (d->getRightChannel());
        }
    }

    {
        // The callback is unregistered here, but the flag is read per block.
        const juce::ScopedLock sl (deviceManager.getAudioCallbackLock());
        activeOutChannels = active;
    }

    saveSettings();
    // The stored index may now point past the new outputs or at a disabled one. It may also end as
    // -1, for which the array lookup below returns null.
    checkDefaultDevices();

    auto* defaultWave = waveOutputs[defaultWaveOutIndex];
    auto* defaultMidi = midiOutputs[defaultMidiOutIndex];
    logLine ("Default Wave: " + (defaultWave != nullptr ? defaultWave->getName() : juce::String()));
    logLine ("Default MIDI: " + (defaultMidi != nullptr ? defaultMidi->getName() : juce::String()));

    sendChangeMessage();
    callTransports (PlaybackSeams::TransportCall::stopRecordingAndRestart);

    checkDefaultDevices();

    // JUCE starts the callback at once if a device is open. A manager that has been shut down must
    // not get any more blocks.
    if (! isShutDown)
        deviceManager.addAudioCallback (this);

    reloadAllContextDevices();
}

void DeviceManager::setDefaultInputDeviceAlias (InputDevice& device)
{
    const auto& name = device.getName();
    // The full name stands in first, so the early return for short names and track devices leaves
    // a usable alias.
    device.defaultAlias = name;

    if (device.isTrackDevice() || name.length() <= 20)
        return;

    juce::String inner;
    const auto trimmed = name.trim();

    if (trimmed.endsWithChar (')') && trimmed.containsChar ('('))
    {
        const int open = trimmed.lastIndexOfChar ('(');
        inner = trimmed.substring (open + 1, trimmed.indexOfChar (open, ')')).trim();
    }

    // Aims at 20 characters including the bracketed part, but keeps at least 10 of the front.
    // "Studio Interface (Mic 1)" has 5 inside the brackets, so 15 are taken: "Studio Interfac".
    auto shortName = name.substring (0, juce::jmax (20 - inner.length(), 10)).trim();

    // Cuts back to the last space so that no broken word remains, which turns the example into
    // "Studio" and, with the brackets added, "Studio (Mic 1)".
    if (shortName.containsChar (' '))
        shortName = shortName.substring (0, shortName.lastIndexOfChar (' ')).trim();

    if (inner.isNotEmpty())
        shortName << " (" << inner << ")";

    // Cutting a pair name can leave its joining sign at the end: "Longname Left +" becomes
    // "Longname Left".
    while (shortName.endsWithChar ('+') || shortName.endsWithChar ('-'))
        shortName = shortName.dropLastCharacters (1).trim();

    auto shows = [&shortName] (InputDevice* other)
    {
        // An alias of the device's own goes before the default one; inputs not given an alias yet
        // have empty text and never match.
        const auto text = other->getAlias().trim().isNotEmpty() ? other->getAlias() : other->defaultAlias;
        return text.isNotEmpty() && text == shortName;
    };

    bool taken = false;

    if (device.isMidi())
    {
        for (auto* other : midiInputs)
            taken = taken || (other != &device && shows (other));
    }
    else
    {
        for (auto* other : waveInputs)
            taken = taken || (other != &device && shows (other));
    }

    // Falls back to the first 40 characters of the full name, which are not checked for duplicates
    // again.
    if (taken)
        shortName = name.substring (0, 40);

    device.defaultAlias = shortName;
}

//==============================================================================
void DeviceManager::initialiseMidi()
{
    CRASH_TRACER;
    releaseAllContextDevices();

    deleteFromLastToFirst (midiInputs);
    deleteFromLastToFirst (midiOutputs);
    ExternalControllerManager::midiDevicesChanged();   // let go of the deleted ports

    defaultMidiOutIndex = GlobalFunctions::getProperty ("defaultMidiDevice", 0).toString().getIntValue();
    logLine ("Finding MIDI I/O");

    auto& ports = MidiPortProvider::get();
    // Kept with the numbers added, the form in which rescanMidiDeviceList() compares them.
    lastMidiInNames = withNumberedDuplicates (ports.getInputPortNames());
    lastMidiOutNames = withNumberedDuplicates (ports.getOutputPortNames());

    const bool sendControllerOff = UserSettings::getInstance().getBool ("sendControllerOffMessages", true);
    juce::String defaultProgramNames;

    // The seam, when set, is asked first, then the program manager; General MIDI is the last
    // resort.
    if (seams.programNameSets)
        defaultProgramNames = seams.programNameSets().contains (TRANS("Custom")) ? TRANS("Custom") : TRANS("General MIDI");
    else if (auto* programs = MidiProgramManager::getInstance())
        defaultProgramNames = programs->getDefaultSetName();
    else
        defaultProgramNames = TRANS("General MIDI");

    for (int j = 0; j < lastMidiOutNames.size(); ++j)
    {
        auto* d = new MidiOutputDevice (*this, TRANS("MIDI Output"), lastMidiOutNames[j], j);
        d->loadProps (defaultProgramNames);
        d->sendControllerOffMessages = sendControllerOff;
        midiOutputs.add (d);
    }

    for (int j = 0; j < lastMidiInNames.size(); ++j)
        midiInputs.add (new PhysicalMidiInputDevice (lastMidiInNames[j], j));

    // Virtual inputs come after the physical ones, so the first entry of the list is a physical
    // port whenever there is one.
    for (auto& n : splitVirtualDeviceNames())
        midiInputs.add (new VirtualMidiInputDevice (n, InputDevice::virtualMidiDevice));

    int numEnabled = 0;

    for (auto* d : midiOutputs)
    {
        logLine ("MIDI output: " + d->getName() + (d->isEnabled() ? " (enabled)" : ""));

        try
        {
            // Passes the state the device already has, so that it is acted on. An exception is
            // reported and the loop goes on, so one port that fails does not keep the others from
            // being set up.
            d->setEnabled (d->isEnabled());
        }
        catch (const std::exception& e)   { juce::JUCEApplicationBase::sendUnhandledException (&e, __FILE__, __LINE__); }
        catch (...)                       { juce::JUCEApplicationBase::sendUnhandledException (nullptr, __FILE__, __LINE__); }

        if (d->isEnabled())
            ++numEnabled;
    }

    for (auto* d : midiInputs)
    {
        logLine ("MIDI input: " + d->getName() + (d->isEnabled() ? " (enabled)" : ""));

        try
        {
            d->setEnabled (d->isEnabled());
            setDefaultInputDeviceAlias (*d);
        }
        catch (const std::exception& e)   { juce::JUCEApplicationBase::sendUnhandledException (&e, __FILE__, __LINE__); }
        catch (...)                       { juce::JUCEApplicationBase::sendUnhandledException (nullptr, __FILE__, __LINE__); }

        if (d->isEnabled())
            ++numEnabled;
    }

    // The stored value may be a number or the word "true"; both count as set.
    const auto stored = GlobalFunctions::getProperty ("hasEnabledMidiDefaultDevs", false).toString();
    const bool hadEnabledDefaults = stored.getIntValue() != 0 || stored.equalsIgnoreCase ("true");
    GlobalFunctions::setProperty ("hasEnabledMidiDefaultDevs", true);
    GlobalFunctions::saveSettings();

    // Happens once per settings store, as the flag was written above whatever the count. A user
    // who later turns everything off is not overruled at the next start.
    if (numEnabled == 0 && ! hadEnabledDefaults)
    {
        if (auto* first = midiInputs.getFirst())   first->setEnabled (true);
        if (auto* first = midiOutputs.getFirst())  first->setEnabled (true);
    }

    reloadAllContextDevices();
}

void DeviceManager::rescanMidiDeviceList (bool force)
{
    CRASH_TRACER;
    auto& ports = MidiPortProvider::get();
    const auto ins = withNumberedDuplicates (ports.getInputPortNames());
    const auto outs = withNumberedDuplicates (ports.getOutputPortNames());

    // Without force, an unchanged set of ports leaves the devices alone; otherwise all of them are
    // deleted and made again, which interrupts playback.
    if (force || ins != lastMidiInNames || outs != lastMidiOutNames)
        initialiseMidi();
}

juce::Result DeviceManager::createVirtualMidiDevice (const juce::String& name)
{
    CRASH_TRACER;

    // The names are stored as one list separated by ";": a blank name would be dropped
    // from it at the next start, and one holding ";" would come back as two inputs.
    if (name.trim().isEmpty())
        return juce::Result::fail (TRANS("Please enter a name for the virtual MIDI input"));

    if (name.containsChar (';'))
        return juce::Result::fail (TRANS("The name of a virtual MIDI input can't contain a ';'"));

    // Compared with the stored list by exact spelling, so names that differ in case are both
    // accepted.
    if (splitVirtualDeviceNames().indexOf (name) >= 0)
        return juce::Result::fail (TRANS("Name is already in use!"));

    releaseAllContextDevices();

    auto* d = new VirtualMidiInputDevice (name, InputDevice::virtualMidiDevice);
    midiInputs.add (d);
    d->setEnabled (true);
    setDefaultInputDeviceAlias (*d);
    d->saveProps();

    reloadAllContextDevices();
    saveVirtualMidiDevices();
    sendChangeMessage();
    return juce::Result::ok();
}

void DeviceManager::deleteVirtualMidiDevice (MidiInputDevice* device)
{
    CRASH_TRACER;
    releaseAllContextDevices();

    // The pointer is looked up before it is used, so null or a device that is no longer in the
    // list is ignored. The settings key is built from the name and must be removed before
    // removeObject() deletes the device.
    if (device != nullptr && midiInputs.contains (device))
    {
        GlobalFunctions::PropsFileHolder::getInstance().getPropertiesFile().removeValue ("virtualmidiin_" + device->getName());
        midiInputs.removeObject (device);
    }

    saveVirtualMidiDevices();
    sendChangeMessage();
    reloadAllContextDevices();
}

void DeviceManager::saveVirtualMidiDevices()
{
    juce::String list;

    // Each name is followed by a separator, as in "A;B;", which splitVirtualDeviceNames() takes
    // apart again.
    for (auto& n : VirtualMidiInputDevice::getAllVirtualDeviceNames())
        list << n << ";";

    GlobalFunctions::setProperty ("virtualmididevices", list);
}

//==============================================================================
void DeviceManager::checkDefaultDevices()
{
    // The device lists are still being set up until initialise() has got this far, so a default
    // judged earlier would be judged against an incomplete list.
    if (! finishedInitialising)
        return;

    auto* wave = waveOutputs[defaultWaveOutIndex];

    if (wave == nullptr || ! wave->isEnabled())
    {
        // Takes the first enabled output and stores it. With none enabled the index stays -1 and
        // the stored setting is left alone.
        defaultWaveOutIndex = -1;

        for (int i = 0; i < waveOutputs.size(); ++i)
        {
            if (waveOutputs.getUnchecked (i)->isEnabled())
            {
                defaultWaveOutIndex = i;
                GlobalFunctions::setProperty ("defaultWaveDevice_" + getCurrentDeviceTypeName(), i);
                break;
            }
        }
    }

    auto* midi = midiOutputs[defaultMidiOutIndex];

    if (midi == nullptr || ! midi->isEnabled())
    {
        // The same rule for MIDI, stored under one key for all device types.
        defaultMidiOutIndex = -1;

        for (int i = 0; i < midiOutputs.size(); ++i)
        {
            if (midiOutputs.getUnchecked (i)->isEnabled())
            {
                defaultMidiOutIndex = i;
                GlobalFunctions::setProperty ("defaultMidiDevice", i);
                break;
            }
        }
    }
}

void DeviceManager::setDefaultWaveOutDevice (int index)
{
    // A missing or disabled output cannot become the default; the list is rebuilt in either case.
    if (auto* d = waveOutputs[index]; d != nullptr && d->isEnabled())
    {
        defaultWaveOutIndex = index;
        GlobalFunctions::setProperty ("defaultWaveDevice_" + getCurrentDeviceTypeName(), index);
    }

    checkDefaultDevices();
    rebuildWaveDeviceList();
}

void DeviceManager::setDefaultMidiOutDevice (int index)
{
    if (auto* d = midiOutputs[index]; d != nullptr && d->isEnabled())
    {
        defaultMidiOutIndex = index;
        GlobalFunctions::setProperty ("defaultMidiDevice", index);
    }

    checkDefaultDevices();
    // A new MIDI default goes through the wave rebuild as well, which restarts the transports,
    // reloads the contexts and sends the change message.
    rebuildWaveDeviceList();
}

void DeviceManager::setWaveOutChannelsStereo (int channel, bool stereo)
{
    CRASH_TRACER;
    const int pair = channel / 2;
    const bool isStereoNow = channel < 0 || ! monoChansOut[pair];

    if (isStereoNow && ! stereo)
    {
        // Channel 5 belongs to pair 2, channels 4 and 5. Splitting keeps both enabled bits, which
        // are equal after the last rebuild, so both mono outputs start in the state of the pair.
        monoChansOut.setBit (pair);
        rebuildWaveDeviceList();
    }
    else if (! isStereoNow && stereo)
    {
        monoChansOut.clearBit (pair);
        // The joined pair is enabled if either of its channels was.
        const bool on = outEnabled[pair * 2] || outEnabled[pair * 2 + 1];
        outEnabled.setBit (pair * 2, on);
        outEnabled.setBit (pair * 2 + 1, on);
        rebuildWaveDeviceList();
    }

    checkDefaultDevices();
}

WaveOutputDevice* DeviceManager::getDefaultWaveOutDevice() const   { return waveOutputs[defaultWaveOutIndex]; }
MidiOutputDevice* DeviceManager::getDefaultMidiOutDevice() const   { return midiOutputs[defaultMidiOutIndex]; }

juce::String DeviceManager::getDefaultAudioOutDeviceName (bool translated)
{
    // The untranslated text is what findOutputDeviceWithName() recognises, so it must not change
    // with the language; the translated one is for display.
    return translated ? "(" + TRANS("Default audio output") + ")" : juce::String ("(default audio output)");
}

juce::String DeviceManager::getDefaultMidiOutDeviceName (bool translated)
{
    return translated ? "(" + TRANS("Default MIDI output") + ")" : juce::String ("(default MIDI output)");
}

OutputDevice* DeviceManager::findOutputDeviceWithName (const juce::String& name) const
{
    // The two placeholder names are resolved first and follow the current default, which may be
    // null. After them the wave outputs are searched before the MIDI ones, so a wave output wins a
    // shared name.
    if (name == getDefaultAudioOutDeviceName (false))
        return getDefaultWaveOutDevice();

    if (name == getDefaultMidiOutDeviceName (false))
        return getDefaultMidiOutDevice();

    for (auto* d : waveOutputs)
        if (d->getName() == name)
            return d;

    for (auto* d : midiOutputs)
        if (d->getName() == name)
            return d;

    return nullptr;
}

juce::String DeviceManager::getOutputDeviceID (const OutputDevice& device) const
{
    // A wave output's ID contains the device type, so the same name under another type gets
    // another ID; MIDI outputs use a fixed suffix.
    const auto text = device.getName() + (device.isMidi() ? juce::String ("MIDI") : getCurrentDeviceTypeName());
    juce::uint32 h = 0;

    // Unsigned arithmetic wraps at 32 bits. The two characters "ab" would give 97 * 31 + 98 =
    // 3105, or "c21" in hex. Stored IDs depend on this formula and on the text above, so changing
    // either would make them unfindable.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        h = h * 31u + (juce::uint32) p.getAndAdvance();

    return juce::String::toHexString ((juce::int64) h);
}

OutputDevice* DeviceManager::findOutputDeviceForID (const juce::String& id) const
{
    // IDs are computed afresh for each device and not cached; if two agree, the first match is
    // returned, wave outputs before MIDI.
    for (auto* d : waveOutputs)
        if (getOutputDeviceID (*d) == id)
            return d;

    for (auto* d : midiOutputs)
        if (getOutputDeviceID (*d) == id)
            return d;

    return nullptr;
}

} // namespace quorvelle_engine
