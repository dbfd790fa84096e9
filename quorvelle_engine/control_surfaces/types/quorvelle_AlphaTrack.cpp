// The Frontier Design Group AlphaTrack driver.
#include "quorvelle_AlphaTrack.h"
#include "quorvelle_SurfaceDriverHelpers.h"

#include <quorvelle_engine/control_surfaces/quorvelle_ExternalController.h>
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationRecordManager.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/clips/quorvelle_SelectedClipEdits.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditMidiSync.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/edit/quorvelle_MarkerManager.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_EqualiserFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VcaFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_AuxSendFilter.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CommandKeyCallouts.h>
#include <quorvelle_engine/utilities/quorvelle_EngineActions.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>

#include <cmath>
#include <cstring>

namespace quorvelle_engine
{

using namespace SurfaceDriverHelpers;

namespace
{
    // Indexed by mode, so the order has to match the mode constants. Both plug-in modes share
    // 0x2b, and each value is also the note of the button that selects the mode in handleNote, so
    // a button lights its own lamp.
    const int modeLights[] = { 0x2a, 0x29, 0x2c, 0x2b, 0x2b, 0x4a };

    /** Writes at most width characters of the text into the image from the column. */
    void put (char* image, int line, int column, const juce::String& text, int width)
    {
        // The text is reduced first, so the width counts device characters. The length is also
        // clipped at the right edge: a width of 16 from column 12 writes at most 4 cells. Cells
        // beyond the text keep what they had, which is why callers pad fields that must cover
        // older content.
        const auto reduced = toDeviceText (text);
        const int n = juce::jmin (width, reduced.length(), 16 - column);

        for (int i = 0; i < n; ++i)
            image[line * 16 + column + i] = (char) reduced[i];
    }

    /** The text left-aligned and padded to the width (printf's "%-Ns"). */
    juce::String leftAligned (const juce::String& text, int width)
    {
        return text.paddedRight (' ', width);
    }

    // Collects the sends in filter-list order, so encoder n and display field n of the send page
    // refer to the same entry. A track without a filter list gives an empty array.
    juce::Array<AuxSendFilter*> getSends (Track& track)
    {
        juce::Array<AuxSendFilter*> sends;

        if (auto* list = track.getFilterList())
            for (auto* f : list->getFilters())
                if (auto* send = dynamic_cast<AuxSendFilter*> (f))
                    sends.add (send);

        return sends;
    }

    // Gives null for a null track and for any track that is not an audio track, so callers can
    // pass the result of getFollowedTrack unchecked.
    EqualiserFilter* findEqualiser (Track* track)
    {
        return track != nullptr && track->isAudioTrack() ? ExternalController::findFirstFilter<EqualiserFilter> (*track)
                                                         : nullptr;
    }

    // Falls back to the prefix and a number counted from 1 when the bus has no name: bus 0 with
    // the prefix "snd" becomes "snd1".
    juce::String busName (Edit& edit, int bus, const juce::String& prefix)
    {
        auto name = EditMidiSync::getAuxBusName (edit, bus);
        return name.isNotEmpty() ? name : prefix + juce::String (bus + 1);
    }
}

//==============================================================================
AlphaTrackControlSurface::AlphaTrackControlSurface (ExternalControllerManager& m)
    : ControlSurface (m)
{
    surfaceName = "Frontier Design Group AlphaTrack";
    needsMidiInput = true;
    needsMidiOutput = true;
    flagsOutputDevice = false;
    supportsMidiLearn = false;
    numChannels = 1;
    trackNameLength = 32;
    // The generic parameter and marker slots stay at zero because this driver pages through
    // parameters itself, with pageOffset and three encoders.
    numParameterSlots = parameterLabelLength = numMarkerSlots = markerLabelLength = 0;
    bankFollowsSelectedTrack = true;

    // Filled with a character pattern that no page here draws, so the first image built by
    // handleAsyncUpdate differs from it and is sent. Only the first 32 bytes are compared; the
    // last one is a terminator.
    std::memset (displayCache, '=', 32);
    displayCache[32] = 0;
}

// Both the timer and the async update call back into this object, so they are cancelled before its
// members go.
AlphaTrackControlSurface::~AlphaTrackControlSurface()
{
    stopTimer (parameterTimerId);
    cancelPendingUpdate();
}

// Keys 1 to 7 give 0x123003 to 0x123009 and key 8 gives 0x123010, so the codes are not contiguous.
// Keys 5 to 8 are the shifted ones, see the note handler.
int AlphaTrackControlSurface::getFunctionKeyCode (int n)
{
    return n == 8 ? 0x123010 : 0x123002 + n;
}

Track* AlphaTrackControlSurface::getFollowedTrack() const
{
    return manager.getChannelTrack (channel);
}

// Compares the edits, not the view states. Actions that reach the application's current edit
// through commands or the selection check this first, because the surface may be attached to a
// different one.
bool AlphaTrackControlSurface::followsCurrentEdit() const
{
    auto* current = ::getCurrentEdit();
    return editViewState != nullptr && current != nullptr && &editViewState->edit == current;
}

//==============================================================================
void AlphaTrackControlSurface::writeDisplayBytes (int position, const char* bytes, int length)
{
    // Position counts cells across both lines: 0 to 15 is the upper line, 16 to 31 the lower. The
    // payload travels inside a SysEx message, so each byte has to stay below 0x80; the flip
    // markers 0x7e and 0x7f in drawPage just fit.
    juce::MemoryBlock data;
    const juce::uint8 header[] = { 0xf0, 0x00, 0x01, 0x40, 0x20, 0x00, (juce::uint8) position };
    data.append (header, sizeof (header));
    data.append (bytes, (size_t) length);
    const juce::uint8 end = 0xf7;
    data.append (&end, 1);
    send (*this, juce::MidiMessage (data.getData(), (int) data.getSize()));
}

// Sends directly, without going through displayCache, and neither pads nor clips: a caller that
// wants to clear a line has to pass all 16 characters.
void AlphaTrackControlSurface::writeDisplay (int line, const juce::String& text)
{
    const auto reduced = toDeviceText (text);
    writeDisplayBytes (line * 16, reduced.toRawUTF8(), (int) reduced.getNumBytesAsUTF8());
}

// Lamps are addressed with note-on messages under the same note numbers that the buttons send,
// with velocity 0x7f for on and 0 for off.
void AlphaTrackControlSurface::setLight (int note, bool on)
{
    send (*this, juce::MidiMessage (0x90, note, on ? 0x7f : 0x00));
}

void AlphaTrackControlSurface::clearAllLights()
{
    for (int note : { 0x5f, 0x46, 0x57, 0x58, 0x56, 0x32, 0x10, 0x36, 0x37, 0x38, 0x39,
                      0x08, 0x2a, 0x29, 0x2c, 0x2b, 0x4a, 0x4e, 0x4b, 0x00, 0x73 })
        setLight (note, false);
}

void AlphaTrackControlSurface::initialiseDevice (bool)
{
    // The second message is the standard MIDI identity request. The answer arrives in
    // acceptMidiMessage, and only then is the first mode set, so the display stays blank until the
    // device has replied.
    sendBytes (*this, { 0xf0, 0x00, 0x01, 0x40, 0x20, 0x01, 0x00, 0xf7 });
    sendBytes (*this, { 0xf0, 0x7e, 0x00, 0x06, 0x01, 0xf7 });
    writeDisplay (0, juce::String::repeatedString (" ", 16));
    writeDisplay (1, juce::String::repeatedString (" ", 16));
    clearAllLights();
}

void AlphaTrackControlSurface::shutDownDevice()
{
    writeDisplay (0, juce::String::repeatedString (" ", 16));
    writeDisplay (1, juce::String::repeatedString (" ", 16));
    clearAllLights();
}

// Two lamps have a double meaning that depends on shift: 0x56 shows punch or loop, and 0x32 is lit
// throughout shift but otherwise shows whether the fader is flipped. It has to run after each
// change of shiftDown or flipEncoder made by a button.
void AlphaTrackControlSurface::updateOtherIndicators()
{
    if (shiftDown)
    {
        setLight (0x56, punchOn);
        setLight (0x32, true);
    }
    else
    {
        setLight (0x56, loopOn);
        setLight (0x32, flipEncoder > 0);
    }
}

//==============================================================================
void AlphaTrackControlSurface::moveFader (int ch, float position)
{
    if (ch == 0)
    {
        // Stored even while the fader is flipped to an encoder's parameter, so that
        // updateMotorFader can return to the track level when the flip ends.
        faderPosition = position;

        if (flipEncoder == 0)
        {
            // The position becomes a 10-bit value split over two data bytes, the low three bits in
            // the upper half of the first one. For 0.5, v is 512 and the bytes are 0x00 and 0x40;
            // for 1.0, v is 1023 and they are 0x70 and 0x7f. An unchanged value is not sent again.
            const int v = (int) std::nearbyint (position * 1023.0f);

            if (v != lastFaderValue)
            {
                lastFaderValue = v;
                send (*this, juce::MidiMessage (0xe0, (v & 7) << 4, (v >> 3) & 0x7f));
            }
        }
    }

    redraw();
}

void AlphaTrackControlSurface::movePanPot (int ch, float pan)
{
    if (ch == 0)
        panPosition = pan;

    if (mode == panMode)
        redraw();
}

void AlphaTrackControlSurface::soloAndMuteChanged (int, int flags, bool isBright)
{
    // Bits 1 and 8 light solo and mute steadily; bits 2 and 16 light them only while isBright is
    // set. With flags of 10, the solo lamp follows isBright and the mute lamp stays on. The
    // channel is ignored because there is just one strip.
    setLight (0x08, (flags & 1) != 0 || (isBright && (flags & 2) != 0));
    setLight (0x10, (flags & 8) != 0 || (isBright && (flags & 16) != 0));
}

void AlphaTrackControlSurface::anySoloChanged (bool b)      { setLight (0x73, b); }
void AlphaTrackControlSurface::recordStateChanged (bool b)  { setLight (0x5f, b); }
void AlphaTrackControlSurface::trackArmChanged (int, bool b) { setLight (0x00, b); }
void AlphaTrackControlSurface::pluginBypassChanged (bool)   { redraw(); }

void AlphaTrackControlSurface::automationReadModeChanged (bool b)
{
    automationReadOn = b;
    setLight (0x4e, b);

    if (mode == automationMode)
        redraw();
}

void AlphaTrackControlSurface::automationWriteModeChanged (bool b)
{
    automationWriteOn = b;
    setLight (0x4b, b);

    if (mode == automationMode)
        redraw();
}

void AlphaTrackControlSurface::loopChanged (bool b)
{
    // Remembered even when shift hides it, because the lamp is shared with punch and
    // updateOtherIndicators restores it from here when shift goes off.
    loopOn = b;

    if (! shiftDown)
        setLight (0x56, b);
}

void AlphaTrackControlSurface::punchChanged (bool b)
{
    punchOn = b;

    if (shiftDown)
        setLight (0x56, b);
}

// The answer depends on the mode: the chosen plug-in on the parameter page, the track's equaliser
// on the EQ page, and nothing elsewhere. On the EQ page of a track without an equaliser, a null
// plug-in counts as shown.
bool AlphaTrackControlSurface::showsPlugin (AudioFilter* plugin)
{
    if (editViewState == nullptr)
        return false;

    if (mode == pluginParameterMode)
        return plugin == selectedPlugin.get();

    if (mode == eqMode)
    {
        auto* eq = findEqualiser (getFollowedTrack());
        return eq != nullptr ? plugin == eq : plugin == nullptr;
    }

    return false;
}

void AlphaTrackControlSurface::faderBankChanged (int firstChannel, const juce::StringArray& names)
{
    // getFollowedTrack resolves this channel anew on each call, so a bank move redirects every
    // page, encoder and the EQ lookup at once. An empty name list is accepted and gives
    // cleanTrackName an empty string.
    channel = firstChannel;
    trackName = cleanTrackName (names.isEmpty() ? juce::String() : names[0], firstChannel);
    redraw();
}

//==============================================================================
void AlphaTrackControlSurface::setMode (int newMode)
{
    // The chosen plug-in survives only a change to the parameter page. selectPlugin relies on
    // this: it stores the new plug-in first and then calls here.
    if (selectedPlugin != nullptr)
    {
        selectedPlugin->changed();

        if (newMode != pluginParameterMode)
            selectedPlugin = nullptr;
    }

    // A parameter shown temporarily would otherwise cover the new page until its timer ran out.
    if (currentParameter != nullptr)
    {
        currentParameter = nullptr;
        redraw();
    }

    // The old lamp goes off before the new one goes on. The two plug-in modes share a lamp, so the
    // reverse order would leave it dark when switching between them.
    setLight (modeLights[mode], false);

    auto* track = getFollowedTrack();

    if (newMode == eqMode && mode == eqMode)
    {
        // Entering the mode that is already active means "next page". The offset steps through 0,
        // 3, 6 and 9, then wraps to 0, which gives four pages of three parameters.
        pageOffset = pageOffset + 3 > 9 ? 0 : pageOffset + 3;
    }
    else if (newMode == pluginParameterMode && mode == pluginParameterMode)
    {
        const int count = selectedPlugin != nullptr ? selectedPlugin->getNumAutomatableParameters() : 0;
        // Wraps once the next page would start at or past the end: with 7 parameters the offsets
        // are 0, 3, 6 and then 0 again. Without a plug-in the count is 0 and the offset stays at
        // 0.
        pageOffset = pageOffset + 3 >= count ? 0 : pageOffset + 3;
    }
    else if (newMode == pluginListMode && mode == pluginListMode)
    {
        const int count = editViewState != nullptr && track != nullptr && track->getFilterList() != nullptr
                            ? track->getFilterList()->getFilters().size() : 0;
        pageOffset = pageOffset + 3 >= count ? 0 : pageOffset + 3;
    }
    else
    {
        // Any real change of mode starts at the first page, since an offset from one list means
        // nothing in another.
        pageOffset = 0;
    }

    if (auto* eq = findEqualiser (track))
    {
        eq->changed();

        if (newMode == eqMode)
            if (auto* sm = findSelectionManagerFor (editViewState))
                sm->select (eq, false);
    }

    mode = newMode;
    setLight (modeLights[mode], true);
    redraw();
}

void AlphaTrackControlSurface::selectPlugin (int n)
{
    auto* track = getFollowedTrack();

    if (track == nullptr || track->getFilterList() == nullptr)
        return;

    // The slot is counted from the visible page: with an offset of 3, the second encoder (n = 1)
    // picks the filter at index 4. Slots past the end of the list are left alone by the null check
    // below.
    auto* plugin = track->getFilterList()->getFilters()[pageOffset + n];

    if (plugin == nullptr)
        return;

    // The order matters. setMode drops the chosen plug-in for other modes and resets pageOffset,
    // so the filter has to be looked up with the old offset and stored before the call.
    selectedPlugin = plugin;
    setMode (pluginParameterMode);

    if (auto* sm = findSelectionManagerFor (editViewState))
        sm->select (plugin, false);
}

// The single mapping from encoder to parameter, used for turning, touching, flipping and the flip
// marker. The result depends on mode, page and followed track, so it is looked up each time; null
// means the encoder has nothing to control, as on the plug-in list and automation pages.
AutomatableParameter::Ptr AlphaTrackControlSurface::getEncoderParameter (int n)
{
    if (editViewState == nullptr)
        return {};

    auto* track = getFollowedTrack();

    if (track == nullptr)
        return {};

    switch (mode)
    {
        case panMode:
            // Only the first encoder pans. Parameter 1 is the pan, next to the level at 0 that
            // showTrackLevel uses, so a filter with fewer than two parameters offers none.
            if (n == 0)
                if (auto* vp = findTrackVolumeFilter (track))
                    if (vp->getNumAutomatableParameters() >= 2)
                        return vp->getAutomatableParameters()[1];
            break;

        case sendMode:
        {
            auto sends = getSends (*track);

            // juce::Array returns a null pointer for an index past its end, so an encoder without
            // a matching send falls through to the empty result.
            if (auto* send = sends[n])
                if (send->getNumAutomatableParameters() > 0)
                    return send->getAutomatableParameters()[0];

            break;
        }

        case eqMode:
            if (auto* eq = findEqualiser (track))
                return eq->getAutomatableParameters()[pageOffset + n];
            break;

        case pluginParameterMode:
            if (selectedPlugin != nullptr)
                return selectedPlugin->getAutomatableParameters()[pageOffset + n];
            break;

        default:
            break;
    }

    return {};
}

void AlphaTrackControlSurface::makeCurrent (AutomatableParameter* p)
{
    // The value is read from the parameter only when a different one becomes current. Repeated
    // turns then add to currentParameterValue, so small steps still build up even if the parameter
    // rounds what it is given. p must not be null.
    if (p != currentParameter.get())
    {
        currentParameter = p;
        currentParameterValue = getNormalisedValue (*p);
        redraw();
    }

    // Restarted on each call, so the parameter stays on the display until two seconds after the
    // last touch or move; timerCallback then brings the page back.
    startTimer (parameterTimerId, 2000);
}

void AlphaTrackControlSurface::showEncoderParameter (int n)
{
    if (auto p = getEncoderParameter (n))
        makeCurrent (p.get());
}

// Makes the level of the followed track current: the volume filter of an audio track, or the VCA
// of a folder. Other tracks, and tracks without such a filter, show nothing.
void AlphaTrackControlSurface::showTrackLevel()
{
    auto* track = getFollowedTrack();

    if (track == nullptr)
        return;

    AudioFilter* filter = nullptr;

    if (track->isAudioTrack())
        filter = ExternalController::findFirstFilter<VolumeAndPanFilter> (*track);
    else if (dynamic_cast<FolderTrack*> (track) != nullptr)
        filter = ExternalController::findFirstFilter<VcaFilter> (*track);

    if (filter != nullptr && filter->getNumAutomatableParameters() > 0)
        makeCurrent (filter->getAutomatableParameters()[0].get());
}

// Drives the motor to the flipped encoder's parameter, or to the stored track level when there is
// no flip or that encoder has no parameter. It shares lastFaderValue with moveFader, so neither
// repeats a position the other has just sent.
void AlphaTrackControlSurface::updateMotorFader()
{
    AutomatableParameter::Ptr p;

    if (flipEncoder > 0)
        p = getEncoderParameter (flipEncoder - 1);

    const float position = p != nullptr ? getNormalisedValue (*p) : faderPosition;
    const int v = (int) std::nearbyint (position * 1023.0f);

    if (v != lastFaderValue)
    {
        lastFaderValue = v;
        send (*this, juce::MidiMessage (0xe0, (v & 7) << 4, (v >> 3) & 0x7f));
    }
}

void AlphaTrackControlSurface::timerCallback (int timerId)
{
    if (timerId != parameterTimerId)
        return;

    currentParameter = nullptr;
    redraw();
}

//==============================================================================
void AlphaTrackControlSurface::acceptMidiMessage (const juce::MidiMessage& m)
{
    const auto* data = m.getRawData();
    const int size = m.getRawDataSize();

    // The identity reply is recognised by its length and first 12 bytes; the last five are not
    // compared. Only the first reply sets the pan mode, so a later one does not throw the user off
    // the current page.
    if (size == 17 && data[0] == 0xf0)
    {
        const juce::uint8 reply[] = { 0xf0, 0x7e, 0x00, 0x06, 0x02, 0x00, 0x01, 0x40, 0x20, 0x00, 0x01, 0x00 };

        if (std::memcmp (data, reply, sizeof (reply)) == 0)
        {
            if (! identityReceived)
            {
                identityReceived = true;
                setMode (panMode);
            }

            return;
        }
    }

    // Other SysEx is logged, with at most 24 bytes in hex, and goes no further; the decoding below
    // handles three-byte messages only.
    if (size > 0 && data[0] == 0xf0)
    {
        writeLogLine (surfaceName + ": ignored a SysEx message of " + juce::String (size) + " bytes: "
                        + juce::String::toHexString (data, juce::jmin (size, 24)) + (size > 24 ? " ..." : ""));
        return;
    }

    if (size != 3)
        return;

    const int status = data[0], d1 = data[1], d2 = data[2];

    // A note counts as pressed only at velocity 0x7f; any other velocity is a release. The fader
    // value is packed as moveFader sends it: bytes 0x40 and 0x3e give 62 * 8 + 4 = 500. The strip
    // has 32 positions. Encoder steps up to 64 are positive and larger ones negative, so 3 means
    // +3 and 0x43 means -3.
    if (status == 0x90)
        handleNote (d1, d2 == 0x7f);
    else if (status == 0xe0)
        handleFaderMove ((d2 & 0x7f) * 8 + ((d1 >> 4) & 7));
    else if (status == 0xe9)
        handleStrip ((d2 >> 2) & 0x1f);
    else if (status == 0xb0 && d1 >= 0x10 && d1 <= 0x12)
        handleEncoderTurn (d1 - 0x10, d2 < 65 ? d2 : 64 - d2);
}

void AlphaTrackControlSurface::handleEncoderTurn (int k, int delta)
{
    showEncoderParameter (k);

    if (currentParameter == nullptr)
        return;

    // 75 steps cover the whole range: a step of 15 adds 0.2. The clamp keeps further turns at an
    // end from piling up, so turning back takes effect immediately.
    currentParameterValue = juce::jlimit (0.0f, 1.0f, currentParameterValue + (float) delta / 75.0f);
    setNormalisedValue (*currentParameter, currentParameterValue);
    redraw();
}

void AlphaTrackControlSurface::handleFaderMove (int v)
{
    // While flipped, the fader edits the encoder's parameter and the track level is not touched.
    // The motor is updated afterwards from the parameter itself, so the fader settles where the
    // parameter really ended up.
    if (flipEncoder != 0)
    {
        showEncoderParameter (flipEncoder - 1);

        if (currentParameter != nullptr)
        {
            currentParameterValue = juce::jlimit (0.0f, 1.0f, (float) v / 1023.0f);
            setNormalisedValue (*currentParameter, currentParameterValue);
            redraw();
            updateMotorFader();
        }

        return;
    }

    if (editViewState == nullptr)
        return;

    // The level is shown even when the move is refused during safe recording. The manager expects
    // an absolute channel, hence the bank start from the owner rather than 0.
    showTrackLevel();

    if (! isSafeRecording() && owner != nullptr)
        manager.userMovedFader (owner->channelStart, (float) v / 1023.0f);
}

void AlphaTrackControlSurface::handleStrip (int p)
{
    // The first report after a touch only records where the finger is; scrubbing starts with the
    // second and uses the difference. Moving from 10 to 13 scrubs by 2.0. stripMoved is set even
    // when scrubbing is blocked, so the release is not taken for a tap.
    if (stripPosition != -1)
    {
        if (! isSafeRecording() && transport != nullptr)
            transport->scrub (true, (p - stripPosition) * 2.0 / 3.0);

        stripMoved = true;
    }

    stripPosition = p;
}

void AlphaTrackControlSurface::handleEncoderPush (int k)
{
    // The order of these tests sets the priority: page-specific pushes first, then choosing from
    // the plug-in list, then moving the flip to the pushed encoder, and last stepping a plug-in
    // parameter. The third encoder therefore adds a marker on the pan page even while the fader is
    // flipped.
    if (mode == panMode && k == 2)
    {
        if (! isSafeRecording() && followsCurrentEdit())
        {
            auto& view = *editViewState;
            MarkerManager markers (view.edit);
            markers.createMarker (view, -1, markers.getDefaultMarkerType(), findSelectionManagerFor (editViewState),
                                  view.cursorPosition.get(), 0.0);
        }
    }
    else if (mode == automationMode && k == 0)
    {
        if (! isSafeRecording() && editViewState != nullptr)
        {
            auto& record = getAutomationRecordManager (editViewState->edit);
            record.setReadingAutomation (! record.isReadingAutomation());
        }
    }
    else if (mode == automationMode && k == 2)
    {
        if (! isSafeRecording() && editViewState != nullptr)
            getAutomationRecordManager (editViewState->edit).toggleWritingAutomation();
    }
    else if (mode == pluginListMode)
    {
        selectPlugin (k);
    }
    else if (flipEncoder != 0)
    {
        // flipEncoder counts from 1, with 0 meaning no flip, so encoder k is stored as k + 1 and
        // read back as flipEncoder - 1. The motor has to move at once because the fader now stands
        // for another parameter.
        flipEncoder = k + 1;
        updateMotorFader();
        redraw();
    }
    else if (mode == pluginParameterMode)
    {
        showEncoderParameter (k);

        if (auto p = getEncoderParameter (k))
            stepToNextState (*p);
    }
}

void AlphaTrackControlSurface::pressFunctionKey (int n)
{
    const juce::KeyPress key (getFunctionKeyCode (n));

    // A command the user mapped to the key wins over the built-in action. Without one, the key
    // goes to the focused component if the surface does not follow the current edit; the built-in
    // actions below run only when it does.
    if (invokeCommandMappedToKey (key))
        return;

    if (! followsCurrentEdit())
    {
        sendKeyToFocusedComponent (key);
        return;
    }

    if (n > 4)
    {
        // Shifted keys arrive as 5 to 8, so n - 5 indexes F5 to F8 and key 6 invokes whatever is
        // mapped to F6.
        const int functionKeys[] = { juce::KeyPress::F5Key, juce::KeyPress::F6Key, juce::KeyPress::F7Key, juce::KeyPress::F8Key };
        invokeCommandMappedToKey (juce::KeyPress (functionKeys[n - 5]));
        return;
    }

    switch (n)
    {
        case 1:
            if (auto* sm = findSelectionManagerFor (editViewState))
                splitSelectedClips (*sm, sm->getSelectedObjects(), editViewState->cursorPosition.get());
            break;

        case 2: if (! isSafeRecording()) EngineActions::cutSelected(); break;
        case 3: if (! isSafeRecording()) EngineActions::copy(); break;
        case 4: if (! isSafeRecording()) EngineActions::paste(); break;
        default: break;
    }
}

void AlphaTrackControlSurface::handleNote (int note, bool pressed)
{
    if (! pressed)
    {
        // Most buttons act on the press alone. Only rewind, fast forward and the strip need the
        // release, the first two because they work while held.
        if (note == 0x5b && ! isSafeRecording() && transport != nullptr)
            transport->setRewindButtonDown (false);
        else if (note == 0x5c && ! isSafeRecording() && transport != nullptr)
            transport->setFastForwardButtonDown (false);
        else if (note == 0x74 || note == 0x7b)
        {
            // A touch that never moved counts as a tap: positions up to 8 jump to the previous
            // marker, 24 and above to the next, and the middle does nothing. The strip state is
            // then reset in every case, so the next touch starts without a jump.
            if (! stripMoved && ! isSafeRecording())
            {
                if (stripPosition <= 8)
                    EngineActions::moveTransportToPreviousMarker();
                else if (stripPosition >= 24)
                    EngineActions::moveTransportToNextMarker();
            }

            stripPosition = -1;
            stripMoved = false;
        }

        return;
    }

    // Shift is read once for the whole press. The targets differ on purpose of use: solo and mute
    // act on the first track of the owner's bank, while loop and the in and out marks act on the
    // application's current edit, and either can be null.
    const bool shift = shiftDown;
    const bool guarded = isSafeRecording();
    auto* currentEdit = ::getCurrentEdit();
    auto* currentView = currentEdit != nullptr ? &currentEdit->getViewState() : nullptr;
    auto* bankTrack = owner != nullptr ? manager.getChannelTrack (owner->channelStart) : nullptr;

    switch (note)
    {
        case 0x00:
            if (! shift)                userPressedRecordArm (0, false);
            else if (! guarded)         EngineActions::armOrDisarmAllInputs();
            break;

        case 0x08:
            if (shift)                          userClearedAllSolos();
            else if (! guarded && bankTrack)    bankTrack->setSolo (! bankTrack->isSolo (false));
            break;

        case 0x10:
            if (shift)                          userClearedAllMutes();
            else if (! guarded && bankTrack)    bankTrack->setMute (! bankTrack->isMuted (false));
            break;

        case 0x20: case 0x21: case 0x22:
            handleEncoderPush (note - 0x20);
            break;

        case 0x29: setMode (sendMode); break;
        case 0x2a: setMode (panMode); break;
        case 0x2c: setMode (eqMode); break;
        case 0x4a: setMode (automationMode); break;

        case 0x2b:
            // The same button enters the plug-in list, pages through it, and pages through the
            // parameters once a plug-in is chosen. Shift returns from the parameters to the list
            // and does nothing on other pages.
            if (mode == pluginParameterMode)
                setMode (shift ? pluginListMode : pluginParameterMode);
            else if (! shift)
                setMode (pluginListMode);
            break;

        case 0x32:
            if (shift)
            {
                EngineActions::toggleAllPanels();
            }
            else
            {
                // Flipping starts on the first encoder; pushing another one moves it. Motor,
                // display and lamp each depend on flipEncoder, so all three are refreshed here.
                flipEncoder = flipEncoder == 0 ? 1 : 0;
                updateMotorFader();
                redraw();
                updateOtherIndicators();
            }
            break;

        case 0x36: case 0x37: case 0x38: case 0x39:
            pressFunctionKey (note - 0x36 + 1 + (shift ? 4 : 0));
            break;

        case 0x46:
            // Shift latches: one press turns it on and the next turns it off, with the release
            // ignored. The lamps with a double meaning have to be redrawn with it.
            shiftDown = ! shiftDown;
            setLight (0x46, shiftDown);
            updateOtherIndicators();
            break;

        case 0x56:
            if (guarded)                break;
            if (shift)                  EngineActions::togglePunchRecording();
            else if (currentView)       currentView->setLoopPlayback (! currentView->loopPlayback.get());
            break;

        case 0x57:
        case 0x58:
            if (guarded)
                break;

            if (! shift)
            {
                if (owner != nullptr)
                    owner->changeFaderBank (note == 0x57 ? -1 : 1, bankFollowsSelectedTrack);
            }
            else if (currentView != nullptr)
            {
                if (note == 0x57)
                    currentView->setMarkIn (currentView->cursorPosition.get());
                else
                    currentView->setMarkOut (currentView->cursorPosition.get());
            }
            break;

        case 0x5b:
        case 0x5c:
            if (guarded)
                break;

            if (shift)
            {
                if (note == 0x5b) EngineActions::moveTransportToStart();
                else              EngineActions::moveTransportToEnd();
            }
            else if (transport != nullptr)
            {
                if (note == 0x5b) transport->setRewindButtonDown (true);
                else              transport->setFastForwardButtonDown (true);
            }
            break;

        case 0x5d:
            if (! guarded && transport != nullptr)
            {
                // Stops when running; pressed again while stopped, it returns to position 0.
                if (transport->playing || transport->recording)
                    transport->stop (false, false, true, false);
                else
                    transport->setCurrentPosition (0.0, false, true);
            }
            break;

        case 0x5e: if (! guarded) EngineActions::startStopPlayback(); break;
        case 0x5f: if (! guarded) EngineActions::record(); break;

        case 0x67:
            sendKeyToFocusedComponent (juce::KeyPress (0x123011));
            break;

        case 0x68:
            // Touching the fader shows what it controls before it moves: the flipped parameter or
            // the track level.
            if (flipEncoder != 0)
                showEncoderParameter (flipEncoder - 1);
            else
                showTrackLevel();
            break;

        case 0x74:
        case 0x7b:
            stripPosition = -1;
            stripMoved = false;
            break;

        // Touching an encoder only displays its parameter and restarts the two-second timer; the
        // value is not changed.
        case 0x78: case 0x79: case 0x7a:
            showEncoderParameter (note - 0x78);
            break;

        default:
            break;
    }
}

//==============================================================================
void AlphaTrackControlSurface::drawPage (char* image)
{
    // Needs a followed edit and a non-null track; handleAsyncUpdate checks both before calling.
    auto& edit = editViewState->edit;
    auto* track = getFollowedTrack();
    // Three fields fill 16 cells: 0 to 4, 6 to 10 and 12 to 15. Cells 5 and 11 are the gaps, which
    // the flip marker uses.
    const int widths[] = { 5, 5, 4 };
    const int columns[] = { 0, 6, 12 };

    switch (mode)
    {
        case panMode:
            put (image, 0, 0, leftAligned (trackName, 16), 16);

            if (track->isAudioTrack())
            {
                // Truncates towards zero and shows the sign as a letter: -0.5 gives "50L", 0.256
                // gives "25R", and anything within one percent of the centre gives "C".
                const int p = (int) (panPosition * 100.0f);
                put (image, 1, 0, p == 0 ? juce::String ("C")
                                         : juce::String (std::abs (p)) + (panPosition >= 0.0f ? "R    " : "L    "), 16);
            }

            put (image, 1, 12, "mark", 4);
            break;

        case sendMode:
        {
            auto sends = getSends (*track);

            if (sends.isEmpty())
            {
                put (image, 0, 0, track->getName(), 16);
                put (image, 1, 0, "No send", 16);
                break;
            }

            for (int k = 0; k < juce::jmin (3, sends.size()); ++k)
            {
                auto* send = sends.getUnchecked (k);
                const auto name = shortenName (busName (edit, send->busNumber.get(), "snd"), widths[k]);
                const float value = send->sendLevel != nullptr ? send->sendLevel->getCurrentValue() : 0.0f;
                // The natural logarithm is intended for this scale: a send value of 1.0 shows
                // "+6.0" and 0.5 shows "-7.9". Zero is caught first because its logarithm is not
                // finite, and everything below -96 reads "-INF".
                const float level = value <= 0.0f ? -100.0f : 20.0f * std::log (value) + 6.0f;
                const auto levelText = level >= -96.0f ? juce::String::formatted ("%+.1f", (double) level) : juce::String ("-INF");
                put (image, 0, columns[k], leftAligned (name, widths[k]), widths[k]);
                put (image, 1, columns[k], leftAligned (levelText.substring (0, widths[k]), widths[k]), widths[k]);
            }
            break;
        }

        case eqMode:
            if (auto* eq = findEqualiser (track))
            {
                // The heading lines up with the field columns: "frq" with the band number at 0,
                // "gain" at 6 and "q" at 12. An offset of 6 shows band 3.
                put (image, 0, 0, juce::String::formatted ("frq %d gain  q", pageOffset / 3 + 1), 16);

                for (int k = 0; k < 3; ++k)
                    if (auto* p = eq->getAutomatableParameters()[pageOffset + k].get())
                        put (image, 1, columns[k], leftAligned (p->getCurrentValueAsString().substring (0, widths[k]), widths[k]), widths[k]);
            }
            else
            {
                put (image, 0, 0, track->getName(), 16);
                put (image, 1, 0, "No EQ", 16);
            }
            break;

        case pluginListMode:
            if (auto* list = track->getFilterList())
            {
                const auto filters = list->getFilters();

                for (int k = 0; k < 3; ++k)
                    if (auto* f = filters[pageOffset + k])
                        put (image, 0, columns[k], shortenName (f->getName(), widths[k]), widths[k]);
            }
            break;

        case pluginParameterMode:
            if (selectedPlugin != nullptr)
            {
                const auto& params = selectedPlugin->getAutomatableParameters();

                for (int k = 0; k < 3; ++k)
                {
                    auto* p = params[pageOffset + k].get();

                    if (p == nullptr)
                        continue;

                    const auto name = shortenName (p->getParameterShortName (widths[k]), widths[k]);
                    // A parameter's own label for the value comes first; the plain value text is
                    // used only when there is none.
                    auto value = p->getLabelForValue (p->getCurrentValue());

                    if (value.isEmpty())
                        value = p->getCurrentValueAsString();

                    put (image, 0, columns[k], leftAligned (name, widths[k]), widths[k]);
                    put (image, 1, columns[k], leftAligned (value.substring (0, widths[k]), widths[k]), widths[k]);
                }
            }
            break;

        case automationMode:
            put (image, 0, 0, "read auto  write", 16);
            put (image, 1, 1, automationReadOn ? "on" : "off", 3);
            put (image, 1, 12, automationWriteOn ? "on" : "off", 3);
            break;

        default:
            break;
    }

    // Marks the encoder the fader stands for, and only if it has a parameter. The first two are
    // marked in the gap to their right. The third ends at the display edge, so it uses the gap to
    // its left with a different character.
    if (flipEncoder != 0 && (mode == panMode || mode == sendMode || mode == eqMode || mode == pluginParameterMode)
         && getEncoderParameter (flipEncoder - 1) != nullptr)
    {
        if (flipEncoder == 1)       image[16 + 5] = 0x7f;
        else if (flipEncoder == 2)  image[16 + 11] = 0x7f;
        else                        image[16 + 11] = 0x7e;
    }
}

void AlphaTrackControlSurface::handleAsyncUpdate()
{
    char image[32] = {};

    // Lets the motor follow the flipped parameter when something other than this surface has
    // changed it.
    if (flipEncoder != 0)
        updateMotorFader();

    auto* track = editViewState != nullptr ? getFollowedTrack() : nullptr;

    if (track != nullptr)
    {
        if (mode == pluginParameterMode)
        {
            // The chosen plug-in may have been removed or moved, or the bank may now show another
            // track. The page then falls back to the plug-in list, so the encoders do not edit a
            // plug-in of a track that is not shown.
            auto* holder = selectedPlugin != nullptr ? editViewState->edit.getTrackContainingFilter (selectedPlugin.get()) : nullptr;

            if (holder == nullptr || holder != track)
                setMode (pluginListMode);
        }

        // A touched or moved parameter takes the whole display until its timer ends. Sends are
        // titled with their bus name, and volume and VCA levels with their track's name, since the
        // parameter's own name would not say which one it is.
        if (currentParameter != nullptr)
        {
            auto& p = *currentParameter;
            auto name = p.getParameterShortName (16);

            if (auto* send = dynamic_cast<AuxSendFilter*> (&p.getOwner()))
                name = busName (editViewState->edit, send->busNumber.get(), "Send #");
            else if (auto* filter = dynamic_cast<AudioFilter*> (&p.getOwner());
                     filter != nullptr && (dynamic_cast<VolumeAndPanFilter*> (filter) != nullptr || dynamic_cast<VcaFilter*> (filter) != nullptr))
                if (auto* owningTrack = filter->getOwnerTrack())
                    name = owningTrack->getName();

            auto value = p.getLabelForValue (p.getCurrentValue());

            if (value.isEmpty())
                value = p.getCurrentValueAsString();

            put (image, 0, 0, name, 16);
            put (image, 1, 0, value, 16);
        }
        else
        {
            drawPage (image);
        }
    }

    // Cells nobody wrote become spaces, so leftovers of the previous page are overwritten. Without
    // an edit or track the whole display goes blank this way.
    for (auto& c : image)
        if (c == 0)
            c = ' ';

    // Redraws are requested freely throughout the driver; this comparison keeps those that change
    // nothing off the MIDI line. The cache has to be updated with each send, or later comparisons
    // would be made against a page no longer shown.
    if (std::memcmp (image, displayCache, 32) != 0)
    {
        writeDisplayBytes (0, image, 32);
        std::memcpy (displayCache, image, 32);
    }
}

} // namespace quorvelle_engine
