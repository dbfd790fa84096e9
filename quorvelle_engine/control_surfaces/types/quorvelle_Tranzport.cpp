// The Frontier Design Group Tranzport driver.
#include "quorvelle_Tranzport.h"
#include "quorvelle_SurfaceDriverHelpers.h"

#include <quorvelle_engine/control_surfaces/quorvelle_ExternalController.h>
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationRecordManager.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/edit/quorvelle_MarkerManager.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/utilities/quorvelle_EngineActions.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>

#include <cmath>
#include <cstring>

namespace quorvelle_engine
{

using namespace SurfaceDriverHelpers;

TranzportControlSurface::TranzportControlSurface (ExternalControllerManager& m)
    : ControlSurface (m)
{
    surfaceName = "Frontier Design Group Tranzport";
    needsMidiInput = true;
    needsMidiOutput = true;
    flagsOutputDevice = false;
    supportsMidiLearn = false;
    numChannels = 1;
    trackNameLength = 11;
    numParameterSlots = parameterLabelLength = numMarkerSlots = markerLabelLength = 0;
    bankFollowsSelectedTrack = true;
}

//==============================================================================
void TranzportControlSurface::writeDisplay (int position, const juce::String& text)
{
    juce::MemoryBlock data;
    const juce::uint8 header[] = { 0xf0, 0x00, 0x01, 0x40, 0x10, 0x00, (juce::uint8) position };
    data.append (header, sizeof (header));
    appendDeviceText (data, text);
    const juce::uint8 end = 0xf7;
    data.append (&end, 1);
    send (*this, juce::MidiMessage (data.getData(), (int) data.getSize()));
}

void TranzportControlSurface::setLight (int note, bool on)
{
    send (*this, juce::MidiMessage (0x90, note, on ? 0x7f : 0x00));
}

void TranzportControlSurface::lightsOff()
{
    for (int note : { 0x5f, 0x00, 0x10, 0x08, 0x73, 0x78, 0x56 })
        setLight (note, false);
}

void TranzportControlSurface::initialiseDevice (bool)
{
    sendBytes (*this, { 0xf0, 0x00, 0x01, 0x40, 0x10, 0x01, 0x00, 0xf7 });
    sendBytes (*this, { 0xf0, 0x7e, 0x00, 0x06, 0x01, 0xf7 });
    writeDisplay (0, juce::String::repeatedString (" ", 40));
    lightsOff();
}

void TranzportControlSurface::shutDownDevice()
{
    writeDisplay (0, juce::String::repeatedString (" ", 40));
    lightsOff();
}

Track* TranzportControlSurface::getFollowedTrack() const
{
    return owner != nullptr ? manager.getChannelTrack (owner->channelStart) : nullptr;
}

//==============================================================================
void TranzportControlSurface::moveFader (int ch, float position)
{
    if (ch == 0)
        faderPosition = position;

    updateTrackDisplay();
}

void TranzportControlSurface::movePanPot (int ch, float pan)
{
    if (ch == 0)
        panPosition = pan;

    if (identityReceived)
        updateTrackDisplay();
}

void TranzportControlSurface::soloAndMuteChanged (int ch, int flags, bool isBright)
{
    if (ch != 0 || ! identityReceived)
        return;

    setLight (0x08, (flags & 1) != 0 || (isBright && (flags & 2) != 0));
    setLight (0x10, (flags & 8) != 0 || (isBright && (flags & 16) != 0));
}

void TranzportControlSurface::anySoloChanged (bool b)       { if (identityReceived) setLight (0x73, b); }
void TranzportControlSurface::recordStateChanged (bool b)   { if (identityReceived) setLight (0x5f, b); }
void TranzportControlSurface::trackArmChanged (int, bool b) { if (identityReceived) setLight (0x00, b); }
void TranzportControlSurface::loopChanged (bool b)          { if (identityReceived) setLight (0x56, b); }
void TranzportControlSurface::punchChanged (bool b)         { if (identityReceived) setLight (0x78, b); }

void TranzportControlSurface::faderBankChanged (int firstChannel, const juce::StringArray& names)
{
    if (! identityReceived || firstChannel == channel)
        return;

    channel = firstChannel;
    trackName = cleanTrackName (names.isEmpty() ? juce::String() : names[0], firstChannel);
    updateTrackDisplay();
}

void TranzportControlSurface::timecodeChanged (int a, int b, int c, int d, bool isBarsBeats, bool isFrames)
{
    if (! identityReceived)
        return;

    juce::String text;

    if (isBarsBeats)
        text = juce::String::formatted ("%d|%d|%03d", a, b, c);
    else if (isFrames)
        text = juce::String::formatted ("%02d:%02d:%02d.%02d", a, b, c, d);
    else
        text = juce::String::formatted ("%02d:%02d:%02d.%03d", a, b, c, d);

    text = text.substring (0, 15);

    if (text.length() == 15)
        text = text.substring (1);

    writeDisplay (26, text.paddedLeft (' ', 14));
}

//==============================================================================
juce::String TranzportControlSurface::buildFirstLine() const
{
    char line[20];
    std::memset (line, ' ', sizeof (line));

    auto putText = [&line] (int column, const juce::String& text)
    {
        const auto reduced = toDeviceText (text);

        for (int i = 0; i < reduced.length() && column + i < 20; ++i)
            line[column + i] = (char) reduced[i];
    };

    putText (0, trackName.paddedRight (' ', 10));
    line[10] = jogControlsPan ? ' ' : '~';

    const float db = faderPosition > 0.0f ? 20.0f * std::log (faderPosition) + 6.0f : -1000.0f;

    if (faderPosition > 0.0f && db >= -99.0f)
    {
        putText (11, juce::String::formatted ("%+4.1f", (double) db));

        if (line[14] == '.')
            line[14] = ' ';

        line[15] = line[16] = ' ';
    }
    else
    {
        putText (11, "-INF");
    }

    const int p = (int) (panPosition * 100.0f);

    if (p != 0)
        putText (16, juce::String::formatted ("%3d", std::abs (p)));
    else
        line[16] = line[17] = line[18] = ' ';

    line[19] = p == 0 ? 'C' : panPosition < 0.0f ? 'L' : 'R';

    if (jogControlsPan)
        for (int i = 19; --i >= 0;)
            if (line[i] == ' ')
            {
                line[i] = '~';
                break;
            }

    return juce::String (line, 20);
}

juce::String TranzportControlSurface::buildSecondLine() const
{
    juce::String text;

    if (auto* track = manager.getChannelTrack (channel))
    {
        if (auto* audio = dynamic_cast<AudioTrack*> (track))
            text = juce::String::formatted ("%s %d   ", "trk", track->edit.getTracksOfType<AudioTrack>().indexOf (audio) + 1);
        else if (auto* folder = dynamic_cast<FolderTrack*> (track))
            text = juce::String::formatted ("%s %d   ", "fld", folder->getFolderTrackNumber());
    }

    return text.substring (0, 6).paddedRight (' ', 20);
}

void TranzportControlSurface::updateTrackDisplay()
{
    writeDisplay (0, buildFirstLine());
    writeDisplay (20, buildSecondLine());
}

//==============================================================================
void TranzportControlSurface::acceptMidiMessage (const juce::MidiMessage& m)
{
    const auto* data = m.getRawData();
    const int size = m.getRawDataSize();

    if (size > 0 && data[0] == 0xf0)
    {
        const juce::uint8 reply[] = { 0xf0, 0x7e, 0x00, 0x06, 0x02, 0x00, 0x01, 0x40, 0x00, 0x00, 0x01, 0x00 };

        if (size == 17 && std::memcmp (data, reply, sizeof (reply)) == 0)
        {
            identityReceived = true;
            return;
        }

        writeLogLine (surfaceName + ": ignored a SysEx message of " + juce::String (size) + " bytes: "
                        + juce::String::toHexString (data, juce::jmin (size, 24)) + (size > 24 ? " ..." : ""));
        return;
    }

    if (size != 3)
        return;

    if (data[0] == 0xb0 && data[1] == 0x3c)
    {
        const int v = data[2];
        handleJog (v < 65 ? v : 64 - v);
    }
    else if (data[0] == 0x90 && data[2] == 0x7f)
    {
        handleButton (data[1], true);
    }
    else if (data[0] == 0x90 && data[2] == 0x00 && (data[1] == 0x5b || data[1] == 0x5c || data[1] == 0x79))
    {
        handleButton (data[1], false);
    }
}

void TranzportControlSurface::handleJog (int delta)
{
    if (! shiftDown)
    {
        if (! isSafeRecording() && transport != nullptr)
            transport->scrub (true, snapOn ? delta / 20.0 : (double) delta);
    }
    else if (jogControlsPan)
    {
        const float pan = panPosition + (float) delta / 75.0f;

        if (! isSafeRecording())
            setTrackPan (getFollowedTrack(), pan);
    }
    else if (! isSafeRecording() && owner != nullptr)
    {
        manager.userMovedFader (owner->channelStart, faderPosition + (float) delta / 75.0f);
    }
}

void TranzportControlSurface::handleButton (int note, bool pressed)
{
    const bool shift = shiftDown;
    const bool guarded = isSafeRecording();

    if (! pressed)
    {
        if (note == 0x79)
            shiftDown = false;
        else if (! guarded && transport != nullptr)
            (note == 0x5b) ? transport->setRewindButtonDown (false) : transport->setFastForwardButtonDown (false);

        return;
    }

    auto* currentEdit = ::getCurrentEdit();
    auto* currentView = currentEdit != nullptr ? &currentEdit->getViewState() : nullptr;
    auto* followed = getFollowedTrack();

    if (note == 0x79)
    {
        shiftDown = true;
        return;
    }

    if (note == 0x56 && shift)
    {
        jogControlsPan = ! jogControlsPan;
        updateTrackDisplay();
        return;
    }

    if (note == 0x00 && ! shift)
    {
        userPressedRecordArm (0, false);
        return;
    }

    if ((note == 0x10 || note == 0x08) && shift)
    {
        if (note == 0x10)
            userClearedAllMutes();
        else
            userClearedAllSolos();

        return;
    }

    // Everything else is ignored while recording safely.
    if (guarded)
        return;

    switch (note)
    {
        case 0x5b:
            if (shift)                      EngineActions::moveTransportToStart();
            else if (transport != nullptr)  transport->setRewindButtonDown (true);
            break;

        case 0x5c:
            if (shift)                      EngineActions::moveTransportToEnd();
            else if (transport != nullptr)  transport->setFastForwardButtonDown (true);
            break;

        case 0x5d:
            if (shift)
                EngineActions::togglePlayAudioEngineWhenStopped();
            else if (transport != nullptr && (transport->playing || transport->recording))
                transport->stop (false, false, true, false);
            else if (transport != nullptr)
                transport->setCurrentPosition (0.0, false, true);
            break;

        case 0x5e:
            if (! shift)
                EngineActions::startStopPlayback();
            else if (editViewState != nullptr)
            {
                auto& record = getAutomationRecordManager (editViewState->edit);
                record.setReadingAutomation (! record.isReadingAutomation());
            }
            break;

        case 0x5f:
            if (! shift)
                EngineActions::record();
            else if (editViewState != nullptr)
                getAutomationRecordManager (editViewState->edit).toggleWritingAutomation();
            break;

        case 0x30:
            if (! shift && owner != nullptr)    owner->changeFaderBank (-1, bankFollowsSelectedTrack);
            else if (shift && currentEdit)      currentEdit->save (true, true, true, false);
            break;

        case 0x31:
            if (! shift && owner != nullptr)    owner->changeFaderBank (1, bankFollowsSelectedTrack);
            else if (shift && currentView)      currentView->setSnapToTimecode (! currentView->snapToTimecode.get());
            break;

        case 0x00:
            EngineActions::armOrDisarmAllInputs();
            break;

        case 0x10:
            if (followed != nullptr)
                followed->setMute (! followed->isMuted (false));
            break;

        case 0x08:
            if (followed != nullptr)
                followed->setSolo (! followed->isSolo (false));
            break;

        case 0x57:
        case 0x58:
            if (currentView == nullptr)
                break;

            if (shift)
            {
                if (note == 0x57)
                    currentView->setMarkIn (currentView->cursorPosition.get());
                else
                    currentView->setMarkOut (currentView->cursorPosition.get());
            }
            else if (auto* t = currentEdit->getTransport())
            {
                const double in = currentView->markIn.get(), out = currentView->markOut.get();
                t->setCurrentPosition (note == 0x57 ? juce::jmin (in, out) : juce::jmax (in, out), false, true);
            }
            break;

        case 0x78:
            if (shift)  EngineActions::toggleClick();
            else        EngineActions::togglePunchRecording();
            break;

        case 0x56:
            if (currentView != nullptr)
                currentView->setLoopPlayback (! currentView->loopPlayback.get());
            break;

        case 0x54:
            if (shift)  EngineActions::zoomIn();
            else        EngineActions::moveTransportToPreviousMarker();
            break;

        case 0x55:
            if (shift)  EngineActions::zoomOut();
            else        EngineActions::moveTransportToNextMarker();
            break;

        case 0x52:
            if (shift)
            {
                if (currentView != nullptr)
                    currentView->zoomToFitHorizontally();
            }
            else if (editViewState != nullptr && &editViewState->edit == currentEdit)
            {
                auto& view = *editViewState;
                MarkerManager markers (view.edit);
                markers.createMarker (view, -1, markers.getDefaultMarkerType(), findSelectionManagerFor (editViewState),
                                      view.cursorPosition.get(), 0.0);
            }
            break;

        case 0x4c:
            if (currentEdit != nullptr)
                currentEdit->undoOrRedo (! shift);
            break;

        case 0x67:
            EngineActions::record();
            break;

        default:
            break;
    }
}

} // namespace quorvelle_engine
