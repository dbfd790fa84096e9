// One control surface's wrapper: device choice, settings, the incoming queue and the state it pushes.
#include "quorvelle_ExternalController.h"
#include "quorvelle_ExternalControllerManager.h"
#include "types/quorvelle_NovationRemoteSl.h"
#include "types/quorvelle_SurfaceDriverHelpers.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/edit/quorvelle_MarkerManager.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationRecordManager.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterComponent.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiPortProvider.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VcaFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_AuxSendFilter.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>

#include <cmath>
#include <set>

namespace quorvelle_engine
{

namespace
{
    /** The fader position of 0 dB. */
    constexpr float zeroDbPosition = 0.7408182f;

    // The fallback is text and not a Colour because it stands in for a stored setting: both go
    // through Colour::fromString in the constructor, and setSelectionColour writes the same
    // toString form.
    juce::String defaultSelectionColourText()
    {
        return juce::Colour (0xffff0000).withSaturation (0.7f).toString();
    }

    /** Copies at most maxChars characters of the text, as UTF-8, into a 32-byte field. */
    void copyLabel (char (&field)[32], const juce::String& text, int maxChars)
    {
        // The clamp to 31 leaves room for the terminator in the 32-byte field, and a negative
        // maxChars gives an empty label. copyToUTF8 counts bytes, so text with multi-byte
        // characters can end up shorter than maxChars.
        const auto cut = text.substring (0, juce::jlimit (0, 31, maxChars));
        cut.copyToUTF8 (field, sizeof (field));
    }

}

//==============================================================================
ExternalController::ExternalController (ControlSurface* s)
    : surface (s)
{
    // The wrapper takes ownership of the surface and gives it a pointer back, which has to be set
    // before any of the calls below reach the surface.
    jassert (surface != nullptr);
    surface->owner = this;

    // These traits are copied once, at construction, so a later change in the surface does not
    // show here. Counts such as numChannels and numParameterSlots are read from the surface at
    // each use instead.
    trackNameLength = surface->trackNameLength;
    needsMidiOutput = surface->needsMidiOutput;
    needsMidiInput = surface->needsMidiInput;
    flagsOutputDevice = surface->flagsOutputDevice;
    bankFollowsSelectedTrack = surface->bankFollowsSelectedTrack;
    supportsMidiLearn = surface->supportsMidiLearn;
    auxBank = surface->usesAuxBanks ? 0 : -1;

    // The stored choices must be loaded before midiInOutDevicesChanged, which finds the ports by
    // these names, and before the surface is initialised, because isActive depends on them.
    midiInputDeviceName = GlobalFunctions::getProperty (settingKey ("externControlIn_")).toString();
    backChannelDeviceName = GlobalFunctions::getProperty (settingKey ("externControlOut_")).toString();
    showSelection = GlobalFunctions::getProperty (settingKey ("externControlShowSelection_"), false);
    selectionColour = juce::Colour::fromString (GlobalFunctions::getProperty (settingKey ("externControlSelectionColour_"),
                                                                             defaultSelectionColourText()).toString());
    enabled = GlobalFunctions::getProperty (settingKey ("externControlEnable_"), false);

    midiInOutDevicesChanged();
    initialiseAndPush();
}

// The order matters: inputs are detached while the surface still exists, then the device is shut
// down, and only then is the surface deleted. The queue and the parameter list go last, when
// nothing can use them through the surface.
ExternalController::~ExternalController()
{
    cancelPendingUpdate();

    // First, so that no MIDI input thread can reach the surface any more.
    detachFromInputs();

    surface->shutDownDevice();
    surface.reset();

    // The plug-in may have been deleted before this controller, so it is asked for by isAlive
    // before the listener is taken off it.
    if (selectedPlugin != nullptr && Selectable::isAlive (selectedPlugin))
        selectedPlugin->removeSelectableListener (this);

    {
        const juce::ScopedLock sl (pendingMessagesLock);
        pendingMessages.clear();
    }

    parameters.clear();
}

// The surface name is the only thing that tells one controller's settings from another's: a
// surface named "Desk" keeps its input under "externControlIn_Desk". Two surfaces with the same
// name share their entries, and renaming one makes it read and write different ones.
juce::String ExternalController::settingKey (const char* prefix) const
{
    return juce::String (prefix) + surface->surfaceName;
}

// Only inputs that point at this controller are released, so a port that another controller has
// taken over keeps its owner. The device manager is not created if it does not exist, which
// matters when this runs from the destructor.
void ExternalController::detachFromInputs()
{
    if (auto* dm = DeviceManager::getInstanceIfExists())
        for (auto* input : dm->midiInputs)
            if (auto* physical = dynamic_cast<PhysicalMidiInputDevice*> (input))
                if (physical->getExternalController() == this)
                    physical->setExternalController (nullptr);
}

// There are two separate rules. A surface that needs a MIDI input is active exactly while its
// chosen port is in the list, whatever the enabled flag says; any other surface goes by the flag
// alone.
bool ExternalController::isActive() const
{
    if (needsMidiInput)
        return getMidiInputDevice().isNotEmpty();

    return enabled;
}

juce::String ExternalController::getNoDeviceText()
{
    return "<" + TRANS ("No Device Selected") + ">";
}

juce::StringArray ExternalController::getMidiInputPorts()
{
    // The placeholder is the first entry, so the list has one item even when there is no device
    // manager or no port is switched on.
    juce::StringArray names (getNoDeviceText());

    // The raw switch, not isEnabled(): a port that a surface takes over reads as
    // disabled to the rest of the engine, yet it is still the surface's port.
    if (auto* dm = DeviceManager::getInstanceIfExists())
        for (auto* input : dm->midiInputs)
            if (input->enabled)
                names.add (input->getName());

    return names;
}

juce::StringArray ExternalController::getMidiOutputPorts()
{
    // The outputs are tested with isEnabled(), the same test that midiInOutDevicesChanged uses
    // when it connects one, so a port offered here is one that can be connected.
    juce::StringArray names (getNoDeviceText());

    if (auto* dm = DeviceManager::getInstanceIfExists())
        for (auto* output : dm->midiOutputs)
            if (output->isEnabled())
                names.add (output->getName());

    return names;
}

juce::String ExternalController::getMidiInputDevice() const
{
    // The stored name is kept while its port is away and only reported as empty. When the port
    // comes back, the controller is active again without the user choosing it anew.
    return getMidiInputPorts().contains (midiInputDeviceName) ? midiInputDeviceName : juce::String();
}

juce::String ExternalController::getBackChannelDevice() const
{
    return getMidiOutputPorts().contains (backChannelDeviceName) ? backChannelDeviceName : juce::String();
}

// Other controllers on this port are cleared first, and each of them saves its empty choice and
// lets go of the port before this one claims it. Otherwise two controllers would hold the same
// stored name and both claim the port at the next device change. The recursion is one level deep,
// since an empty name skips the loop.
void ExternalController::setMidiInputDevice (const juce::String& name)
{
    // One input serves at most one controller.
    if (name.isNotEmpty())
        for (auto* other : surface->manager.getControllers())
            if (other != this && other->getMidiInputDevice() == name)
                other->setMidiInputDevice ({});

    midiInputDeviceName = name;
    GlobalFunctions::setProperty (settingKey ("externControlIn_"), name);
    midiInOutDevicesChanged();
}

void ExternalController::setBackChannelDevice (const juce::String& name)
{
    // The same exclusive claim as for inputs: an empty name takes nothing from the others, which
    // also ends the recursion.
    if (name.isNotEmpty())
        for (auto* other : surface->manager.getControllers())
            if (other != this && other->getBackChannelDevice() == name)
                other->setBackChannelDevice ({});

    backChannelDeviceName = name;
    GlobalFunctions::setProperty (settingKey ("externControlOut_"), name);
    midiInOutDevicesChanged();
}

void ExternalController::midiInOutDevicesChanged()
{
    // The names of the last connection are kept so that a loss can be told from a new choice
    // further down. If "Pad" was connected, is still chosen and is not found, that is logged; if
    // the user has just chosen another port, the chosen name no longer equals "Pad" and nothing is
    // logged.
    const auto inputBefore = connectedInputName, outputBefore = connectedOutputName;
    backChannelDevice = nullptr;
    connectedInputName = {};

    if (auto* dm = DeviceManager::getInstanceIfExists())
    {
        for (int i = dm->midiInputs.size(); --i >= 0;)
        {
            auto* physical = dynamic_cast<PhysicalMidiInputDevice*> (dm->midiInputs.getUnchecked (i));

            if (physical == nullptr || ! physical->enabled)
                continue;

            if (physical->getName().equalsIgnoreCase (midiInputDeviceName))
            {
                writeLogLine ("MIDI External controller assigned: " + physical->getName());
                physical->setExternalController (this);
                connectedInputName = physical->getName();
            }
            else if (physical->getExternalController() == this)
            {
                // This is the port of an earlier choice. Without the release it would go on
                // offering its messages to this controller after the user has picked another one.
                physical->setExternalController (nullptr);
            }
        }

        reportIfInputHasGone();

        // Walking backwards lets the first matching device in the list win.
        for (int i = dm->midiOutputs.size(); --i >= 0;)
        {
            auto* output = dm->midiOutputs.getUnchecked (i);

            if (! output->isEnabled())
                continue;

            if (output->getName().equalsIgnoreCase (backChannelDeviceName))
            {
                backChannelDevice = output;
                output->clockRequested = flagsOutputDevice;
            }
        }
    }

    // Updated only after the search, so outputBefore and this name together describe the change.
    // The input's name was already set inside its loop.
    connectedOutputName = backChannelDevice != nullptr ? backChannelDevice->getName() : juce::String();

    // A device that went away while chosen (unplugged, or its driver gone) is reported;
    // the surface is then left without it and the edit goes on as before.
    if (inputBefore.isNotEmpty() && connectedInputName.isEmpty() && inputBefore.equalsIgnoreCase (midiInputDeviceName))
        writeLogLine (surface->surfaceName + ": the MIDI input \"" + inputBefore + "\" is no longer there");

    if (outputBefore.isNotEmpty() && connectedOutputName.isEmpty() && outputBefore.equalsIgnoreCase (backChannelDeviceName))
        writeLogLine (surface->surfaceName + ": the MIDI output \"" + outputBefore + "\" is no longer there");

    initialiseAndPush();
}

// Tells the user once per disappearance. The flag holds the result of the last check: for the
// sequence missing, missing, present, missing there are two reports, at the first and the last
// check. No chosen input counts as not missing.
void ExternalController::reportIfInputHasGone()
{
    // Asked of the system, not of the device list, which is empty for a moment while
    // the device layer rebuilds it.
    const bool missing = midiInputDeviceName.isNotEmpty()
                          && ! MidiPortProvider::get().getInputPortNames().contains (midiInputDeviceName, true);

    if (missing && ! inputReportedMissing)
    {
        writeLogLine ("MIDI External controller disconnected: " + midiInputDeviceName + " (" + surface->surfaceName + ")");
        // The surface name is put in after the translation, because the sentence is looked up by
        // its literal text and a translation may place the name elsewhere.
        showBubbleMessageError (TRANS("The MIDI input of the control surface \"XSRFX\" has gone: ").replace ("XSRFX", surface->surfaceName)
                                  + midiInputDeviceName);
    }

    inputReportedMissing = missing;
}

void ExternalController::initialiseAndPush()
{
    // The device is initialised before any state goes to it. The parameter list is rebuilt before
    // updateParameters, which sends the slots from that list.
    surface->initialiseDevice (isActive());
    updateDeviceState();
    updateParamList();
    updateParameters();

    // Enabled or disabled, or its input come or gone: the plug-ins it marks are marked or
    // unmarked with it.
    AudioFilterComponent::updateColoursOfAllTiles();
}

void ExternalController::setEnabled (bool shouldBeEnabled)
{
    // isActive ignores the flag for a surface with a MIDI input, so for such a surface neither the
    // flag nor the stored setting is touched.
    if (needsMidiInput)
        return;

    enabled = shouldBeEnabled;
    GlobalFunctions::setProperty (settingKey ("externControlEnable_"), shouldBeEnabled);
    initialiseAndPush();
}

void ExternalController::setShowSelection (bool b)
{
    // An unchanged value stops here, which spares the write to the settings and the repaint of
    // every plug-in tile.
    if (b == showSelection)
        return;

    showSelection = b;
    GlobalFunctions::setProperty (settingKey ("externControlShowSelection_"), b);
    surface->changed();
    AudioFilterComponent::updateColoursOfAllTiles();
}

void ExternalController::setSelectionColour (juce::Colour c)
{
    if (c == selectionColour)
        return;

    selectionColour = c;
    // Stored with toString because the constructor reads it back with Colour::fromString.
    GlobalFunctions::setProperty (settingKey ("externControlSelectionColour_"), c.toString());
    surface->changed();
    AudioFilterComponent::updateColoursOfAllTiles();
}

//==============================================================================
bool ExternalController::offerMidiMessage (const juce::MidiMessage& m)
{
    // This is called on the thread that delivers the MIDI input, so the surface only decides here
    // whether it takes the message; the work follows in handleAsyncUpdate. Returning false leaves
    // the message to the caller.
    if (surface == nullptr || ! surface->wantsMessage (m))
        return false;

    {
        const juce::ScopedLock sl (pendingMessagesLock);
        pendingMessages.add (m);
    }

    // Triggered after the message is in the queue, so the callback that follows finds it. Several
    // triggers can merge into one callback, which is why handleAsyncUpdate empties the whole queue
    // and does not take one message per call.
    triggerAsyncUpdate();
    return true;
}

void ExternalController::handleAsyncUpdate()
{
    if (surface == nullptr)
        return;

    juce::Array<juce::MidiMessage> messages;

    {
        const juce::ScopedLock sl (pendingMessagesLock);
        // Swapping with an empty array keeps the lock for a moment only, however many messages
        // wait, so the MIDI thread is hardly held up. The order of arrival is kept.
        messages.swapWith (pendingMessages);
    }

    // Outside the lock: a surface may take its time with a message.
    for (auto& m : messages)
        surface->acceptMidiMessage (m);
}

void ExternalController::selectableObjectChanged (Selectable*)
{
    updateParameters();
    updateMarkers();
}

void ExternalController::selectableObjectDeleted (Selectable* s)
{
    // When the deleted object is both shown and selected, this block first drops the pointer and
    // empties the parameter list. By the time updateParameters runs below, both pointers are null,
    // so it does not look at the plug-in again and clears every slot.
    if (s == shownPlugin)
    {
        shownPlugin = nullptr;
        updateParamList();
    }

    if (s == selectedPlugin)
    {
        s->removeSelectableListener (this);
        selectedPlugin = nullptr;
        updateParameters();
    }
}

//==============================================================================
float ExternalController::toAudiblePosition (float p)
{
    // The position maps to decibels as 20 * ln(p) + 6, so 0.7408182 is 0 dB and 1.0 is +6 dB.
    // Positions at or below -100 dB, about 0.005, become exactly 0: for 0.004 the formula gives
    // about -104 dB. The test for p > 0 comes first because the logarithm of 0 is not finite.
    return (p > 0.0f && 20.0f * std::log (p) + 6.0f > -100.0f) ? p : 0.0f;
}

void ExternalController::changeFaderBank (int delta, bool selectFirstTrack)
{
    if (surface == nullptr || surface->editViewState == nullptr)
        return;

    auto& manager = surface->manager;
    const int numChannels = surface->numChannels;

    // This starts as the old bank and ends as the channels that are in only one of the two banks.
    // Moving 8 channels from start 0 to start 1 removes 1 to 7 and adds 8, which leaves 0 and 8.
    std::set<int> changedChannels;

    for (int i = channelStart; i < channelStart + numChannels; ++i)
        changedChannels.insert (i);

    const int count = manager.getNumChannelTracks();
    // The bank stops where its last channel meets the last track. With 20 tracks and 8 channels, a
    // move of 8 from start 8 asks for 16 and gets 12. With fewer tracks than channels the start is
    // 0. A delta of 0 still brings the start back into range after tracks have been removed.
    channelStart = juce::jmin (juce::jlimit (0, 127, delta + channelStart), juce::jmax (0, count - numChannels));

    // What is left are the channels that entered or left the bank.
    for (int i = channelStart; i < channelStart + numChannels; ++i)
        if (changedChannels.erase (i) == 0)
            changedChannels.insert (i);

    updateDeviceState();

    // Only tracks whose place in the bank changed are told. A channel past the last track has no
    // track and is passed over.
    if (! changedChannels.empty() && showSelection && isActive())
        for (int ch : changedChannels)
            if (auto* t = manager.getChannelTrack (ch))
                t->changed();

    if (selectFirstTrack)
    {
        if (auto* t = manager.getChannelTrack (channelStart))
        {
            // Nothing is selected again if the track is already the sole selection, which avoids a
            // needless selection change.
            if (auto* sm = SurfaceDriverHelpers::findSelectionManagerFor (surface->editViewState))
                if (! (sm->getNumObjectsSelected() == 1 && sm->isSelected (t)))
                    sm->select (t, false);
        }
    }
}

void ExternalController::changeParamBank (int delta)
{
    // The sum may be out of range for a moment. updateParamList brings it back when a plug-in is
    // shown; with no plug-in the list is empty, and updateParameters then sets the start to 0. The
    // calls must therefore stay in this order.
    parameterBankStart += delta;
    updateParamList();
    updateParameters();
}

// Sends the complete state, not just what changed, so it also serves a device that has just been
// connected or a bank that has just moved. Without an edit view there is nothing to describe and
// the device is left as it is.
void ExternalController::updateDeviceState()
{
    if (surface == nullptr || surface->editViewState == nullptr)
        return;

    auto& s = *surface;
    auto& manager = s.manager;
    auto& edit = s.editViewState->edit;
    auto* selection = SurfaceDriverHelpers::findSelectionManagerFor (s.editViewState);
    const bool anySolo = edit.areAnyTracksSolo();

    for (int c = 0; c < s.numChannels; ++c)
    {
        if (auto* t = manager.getChannelTrack (channelStart + c))
        {
            auto* folder = dynamic_cast<FolderTrack*> (t);

            if (auto* vp = t->isAudioTrack() ? findFirstFilter<VolumeAndPanFilter> (*t) : nullptr)
            {
                s.moveFader (c, vp->volume.get());
                s.movePanPot (c, vp->pan.get());
            }
            else if (auto* vca = folder != nullptr ? findFirstFilter<VcaFilter> (*t) : nullptr)
            {
                // A folder's VCA gives a fader position but no pan, so the pan pot is centred.
                // Tracks with neither kind of filter get the 0 dB position in the next branch.
                s.moveFader (c, vca->volume.get());
                s.movePanPot (c, 0.0f);
            }
            else
            {
                s.moveFader (c, zeroDbPosition);
                s.movePanPot (c, 0.0f);
            }

            s.soloAndMuteChanged (c, t->getMuteSoloFlags(), true);
            s.channelLevelChanged (c, 0.0f);

            if (selection != nullptr)
                s.trackSelectedChanged (c, selection->isSelected (t));
        }
        else
        {
            // Channels beyond the last track are set to a neutral state; otherwise they would go
            // on showing the track that was there before the bank moved or the track was deleted.
            s.moveFader (c, zeroDbPosition);
            s.movePanPot (c, 0.0f);
            s.soloAndMuteChanged (c, 0, false);
            s.channelLevelChanged (c, 0.0f);
            s.trackSelectedChanged (c, false);
        }
    }

    s.anySoloChanged (anySolo);

    if (auto* master = edit.getMasterVolumeFilter())
    {
        const auto levels = getMasterFaderPositions (master->volume.get(), master->pan.get());
        s.moveMasterLevelFader (levels.first, levels.second);
    }

    // One name is added per channel, empty where there is no track, so that the index in the list
    // stays the channel number within the bank.
    juce::StringArray names;

    for (int c = 0; c < s.numChannels; ++c)
    {
        juce::String name;

        if (auto* t = manager.getChannelTrack (channelStart + c))
        {
            name = t->getName();

            // A name that fits is left whole. With a limit of 6, "Track 12" is too long and
            // becomes "12", which keeps the part that tells such tracks apart; other long names go
            // through shortenName.
            if (name.length() > trackNameLength)
            {
                if (name.startsWithIgnoreCase (TRANS ("Track") + " "))
                    name = juce::String (name.getTrailingIntValue());
                else
                    name = shortenName (name, trackNameLength);
            }

            name = name.substring (0, trackNameLength);
        }

        names.add (name);
    }

    s.faderBankChanged (channelStart, names);

    // The states from here on are sent only while the surface has a transport; the faders, names
    // and master level above do not depend on one.
    if (auto* transport = s.transport)
    {
        auto& recordManager = getAutomationRecordManager (edit);

        s.playStateChanged (transport->playing);
        s.recordStateChanged (transport->recording);
        s.automationReadModeChanged (recordManager.isReadingAutomation());
        s.automationWriteModeChanged (recordManager.isWritingAutomation());
        s.snapChanged (s.editViewState->snapToTimecode.get());
        s.loopChanged (s.editViewState->loopPlayback.get());
        s.clickChanged (edit.isClickTrackActive());
        s.punchChanged (edit.isRecordPunchInOut());
        s.slaveChanged (edit.isMidiTimecodeEnabled());
        s.masterMeterLevelsChanged (0.0f, 0.0f);

        for (int c = 0; c < s.numChannels; ++c)
            if (auto* t = manager.getChannelTrack (channelStart + c))
                s.trackArmChanged (c, isTrackArmed (*transport, *t));

        s.auxSendBankChanged (auxBank);
        updateAuxSends();
        s.updateOtherIndicators();
    }
}

// A track counts as armed when at least one wave or MIDI input is record-enabled and targets it.
// The inputs belong to the playback context, so without a context the answer is false.
bool ExternalController::isTrackArmed (const TransportControl& transport, const Track& track)
{
    auto* context = transport.playbackContext.get();

    if (context == nullptr)
        return false;

    for (auto* list : { &context->waveInputs, &context->midiInputs })
        for (auto* instance : *list)
            if (instance->recordingEnabled && instance->getTargetTrack() == &track)
                return true;

    return false;
}

// Turns one master volume and pan into separate left and right fader positions, by going to linear
// gain, applying the pan law and going back. A volume of 0.7408182 has a natural logarithm of
// -0.3, so its gain is 10 to the power 0, which is 1. With law 0 and centre pan both sides then
// return to 0.7408182.
std::pair<float, float> ExternalController::getMasterFaderPositions (float volume, float pan)
{
    const double gain = volume > 0.0f ? std::pow (10.0, std::log ((double) volume) + 0.3) : 0.0;
    double left, right;
    const int law = applicationPanLaw.load();

    if (law == 0)
    {
        left = gain * (1.0 - pan);
        right = gain * (1.0 + pan);
    }
    else
    {
        const double angle = (pan + 1.0) * juce::MathConstants<double>::pi / 4.0;
        // The exponent sets how far both sides drop at centre pan, where cosine and sine are each
        // 0.7071, or -3 dB. Law 1 gives about -2.5 dB, law 3 -4.5 dB, law 4 -6 dB, and other
        // non-zero laws -3 dB. Pan has to lie within -1 to 1: beyond that the cosine or the sine
        // turns negative, and a fractional power of it is not a number.
        const double exponent = law == 1 ? 0.8333333 : law == 3 ? 1.5 : law == 4 ? 2.0 : 1.0;
        left = gain * std::pow (std::cos (angle), exponent);
        right = gain * std::pow (std::sin (angle), exponent);
    }

    // The inverse of the gain formula above. A silent side, such as the right one at hard left
    // under law 0, gives position 0 without taking the logarithm of zero.
    auto toPosition = [] (double level) { return level > 0.0 ? (float) std::exp (std::log10 (level) - 0.3) : 0.0f; };
    return { toPosition (left), toPosition (right) };
}

void ExternalController::updateParamList()
{
    if (surface == nullptr)
        return;

    // Cleared before the early return, so that having no plug-in leaves an empty list, which
    // updateParameters turns into cleared slots.
    parameters.clear();

    // This check has to come before the dynamic_cast, which would read the object's memory even if
    // the plug-in had been deleted.
    if (shownPlugin != nullptr && ! Selectable::isAlive (shownPlugin))
        shownPlugin = nullptr;

    auto* plugin = dynamic_cast<AudioFilter*> (shownPlugin);

    if (plugin == nullptr)
        return;

    // The ReMOTE SL keeps the first page of an external plug-in for its name entries.
    const int numNameEntries = dynamic_cast<NovationRemoteSl*> (surface.get()) != nullptr
                                 && dynamic_cast<VSTPlugin*> (plugin) != nullptr ? 6 : 2;
    const auto& pluginParameters = plugin->getAutomatableParameters();
    const int total = numNameEntries + pluginParameters.size();

    // The last page is kept full. With 2 name entries, 20 parameters and 8 slots the total is 22,
    // so the start can be at most 14. If everything fits, the start is 0.
    parameterBankStart = juce::jlimit (0, juce::jmax (0, total - surface->numParameterSlots), parameterBankStart);

    // Name entries are stored as null and updateParameters fills them in. With 2 of them, list
    // position 2 holds the plug-in's first parameter, index 0; with 6, position 6 does.
    for (int i = parameterBankStart; i < total && parameters.size() < surface->numParameterSlots; ++i)
        parameters.add (i < numNameEntries ? nullptr : pluginParameters[i - numNameEntries].get());
}

void ExternalController::updateDeviceStateAndParameters()
{
    updateDeviceState();

    if (surface != nullptr)
    {
        updateParamList();
        updateParameters();
    }
}

void ExternalController::updateParameters()
{
    if (surface == nullptr)
        return;

    auto& s = *surface;

    // A new selection is taken over here, not where selectedPlugin is set, so the list always
    // belongs to the plug-in being shown when the slots are sent.
    if (shownPlugin != selectedPlugin)
    {
        auto* previous = shownPlugin;
        shownPlugin = selectedPlugin;
        updateParamList();

        // The tiles read the marking when asked: those of the plug-in shown before lose
        // it once the new one is shown, and the new one's take it.
        if (s.isShowingPluginParameters())
        {
            if (previous != nullptr && Selectable::isAlive (previous))
                if (auto* plugin = dynamic_cast<AudioFilter*> (previous))
                    AudioFilterComponent::updateColoursOfTilesFor (plugin);

            repaintParamSource();
        }
    }

    auto* plugin = Selectable::isAlive (shownPlugin) ? dynamic_cast<AudioFilter*> (shownPlugin) : nullptr;
    s.pluginBypassChanged (plugin != nullptr && ! plugin->isEnabled());

    // An empty list means that there is nothing to page through, so the next plug-in starts at its
    // first page and not at the position left by the last one.
    if (parameters.isEmpty())
        parameterBankStart = 0;

    for (int i = 0; i < parameters.size(); ++i)
    {
        ParameterSlotState state;

        if (auto* p = parameters.getUnchecked (i).get())
        {
            auto label = p->getParameterShortName (s.parameterLabelLength);

            if (label.length() > s.parameterLabelLength)
                label = shortenName (label, s.parameterLabelLength);

            copyLabel (state.label, label, s.parameterLabelLength);

            // The value is sent as a proportion of the parameter's range: 6 in a range of -12 to
            // 12 is 18 / 24, or 0.75. A range without length gives 0, which avoids a division by
            // zero.
            const auto range = p->getValueRange();
            state.value = range.getLength() > 0.0f
                            ? juce::jlimit (0.0f, 1.0f, (p->getCurrentValue() - range.getStart()) / range.getLength())
                            : 0.0f;

            auto text = p->getLabelForValue (p->getCurrentValue());

            if (text.isEmpty())
                text = p->getCurrentValueAsString();

            // Only a text too long for the six-character field loses its unit.
            if (text.length() > 6)
            {
                // The form with a space is tested first so that the space goes too: "-12.5 dB"
                // becomes "-12.5". A text of exactly six characters, such as "-3.0dB", does not
                // get here and keeps its unit.
                if (text.endsWithIgnoreCase (" dB"))
                    text = text.dropLastCharacters (3);
                else if (text.endsWithIgnoreCase ("dB"))
                    text = text.dropLastCharacters (2);
            }

            if (text.length() > s.parameterLabelLength)
                text = shortenName (text, s.parameterLabelLength);

            // Roughly centres a short text in the six-character field: 3 characters get 2 leading
            // spaces and 5 get 1, so the result is at most 6 long and copyLabel does not cut it.
            if (text.length() <= 5)
                text = juce::String::repeatedString (" ", (7 - text.length()) / 2) + text;

            copyLabel (state.valueText, text, 6);
            s.parameterSlotChanged (i, state);
        }
        else
        {
            if (shownPlugin != nullptr && ! Selectable::isAlive (shownPlugin))
            {
                shownPlugin = nullptr;
                continue;
            }

            if (plugin == nullptr)
                continue;

            // This is the position in the whole list, not the slot number. Position 0 is the name
            // of the owning track and 1 that of the plug-in; with the bank start at 1, slot 0
            // shows the plug-in's name. The remaining name entries of a longer first page stay
            // blank.
            const int n = parameterBankStart + i;

            if (n == 0 || n == 1)
            {
                juce::String name;

                if (n == 1)
                    name = plugin->getName();
                else if (auto* t = plugin->getOwnerTrack())
                    name = t->getName();

                copyLabel (state.label, shortenName (name, s.parameterLabelLength), s.parameterLabelLength);
                s.parameterSlotChanged (i, state);
            }
            else
            {
                s.clearParameterSlot (i);
            }
        }
    }

    // Slots past the end of the list are cleared, or they would still show parameters of a longer
    // page or an earlier plug-in.
    for (int i = parameters.size(); i < s.numParameterSlots; ++i)
        s.clearParameterSlot (i);
}

void ExternalController::updateAuxSends()
{
    if (surface == nullptr || surface->editViewState == nullptr)
        return;

    auto& s = *surface;

    for (int c = 0; c < s.numChannels; ++c)
    {
        auto* t = s.manager.getChannelTrack (channelStart + c);
        auto* audioTrack = dynamic_cast<AudioTrack*> (t);
        // An empty channel, a track that is not an audio track and a track without a send for this
        // bank all end as null and have their display cleared.
        auto* send = audioTrack != nullptr ? audioTrack->getAuxSendFilter (auxBank) : nullptr;

        if (send == nullptr)
        {
            s.clearAuxSend (c);
            continue;
        }

        auto name = send->getBusLabel();

        if (name.length() > s.auxLabelLength)
            name = shortenName (name, s.auxLabelLength);

        // The text pointer belongs to the local name and is valid only during this pass of the
        // loop, so a surface that needs the label later has to copy it. Levels at or below -100 dB
        // are sent as 0.
        s.moveAuxSend (c, name.toRawUTF8(), toAudiblePosition (send->sendLevel->getCurrentValue()));
    }
}

void ExternalController::updateMarkers()
{
    if (surface == nullptr)
        return;

    auto& s = *surface;
    // Counts the slots filled so far. It stays 0 when there is no edit or no marker, and the loop
    // at the end then clears every slot.
    int numSent = 0;

    if (s.editViewState != nullptr)
    {
        const auto markers = MarkerManager (s.editViewState->edit).getMarkers();

        if (! markers.isEmpty())
        {
            // Clamped at each update because markers may have been deleted since the last one.
            // With 10 markers and 8 slots the start is at most 2; with 8 or fewer it is 0.
            markerBankStart = juce::jlimit (0, juce::jmax (0, markers.size() - s.numMarkerSlots), markerBankStart);

            for (int i = 0; i < s.numMarkerSlots && markerBankStart + i < markers.size(); ++i)
            {
                auto* marker = markers.getUnchecked (markerBankStart + i).get();
                // The word is shortened whatever its case, so "Marker 3" becomes "mk 3" and its
                // number is more likely to fit. A marker without a name shows its ID instead.
                auto label = marker->getName().replace ("marker", "mk", true);

                if (label.isEmpty())
                    label = juce::String (marker->getMarkerID());

                if (label.length() > s.markerLabelLength)
                    label = shortenName (label, s.markerLabelLength);

                MarkerSlotState state;
                copyLabel (state.label, label, s.markerLabelLength);
                state.number = marker->getMarkerID();
                state.isBarsBeats = marker->getSyncType() == Clip::syncBarsBeats;
                s.markerSlotChanged (i, state);
                numSent = i + 1;
            }
        }
    }

    for (int i = numSent; i < s.numMarkerSlots; ++i)
        s.clearMarkerSlot (i);
}

void ExternalController::changePluginProgram (int delta)
{
    if (shownPlugin == nullptr || ! Selectable::isAlive (shownPlugin))
        return;

    if (auto* plugin = dynamic_cast<VSTPlugin*> (shownPlugin))
    {
        const int numPrograms = plugin->getNumPrograms();

        // The program stops at either end and does not wrap round: with 10 programs, a step of 1
        // from program 9 stays at 9. Plug-ins with a single program or none are left alone.
        if (numPrograms > 1)
            plugin->setCurrentProgram (juce::jlimit (0, numPrograms - 1, plugin->getCurrentProgram() + delta), true);
    }
}

void ExternalController::repaintParamSource()
{
    if (shownPlugin == nullptr || ! Selectable::isAlive (shownPlugin))
        return;

    // Every tile of it: the same plug-in may show in a track's row, the master section
    // and a rack at once.
    if (auto* plugin = dynamic_cast<AudioFilter*> (shownPlugin))
        AudioFilterComponent::updateColoursOfTilesFor (plugin);
}

void ExternalController::redrawTracks()
{
    if (surface == nullptr)
        return;

    // Goes through every channel track, not just those in the current bank, so tracks that the
    // bank has left are redrawn as well.
    auto& manager = surface->manager;

    for (int ch = 0, n = manager.getNumChannelTracks(); ch < n; ++ch)
        if (auto* t = manager.getChannelTrack (ch))
            t->changed();
}

} // namespace quorvelle_engine
