// The pieces that the hardware surface drivers share.
#include "quorvelle_SurfaceDriverHelpers.h"

#include <quorvelle_engine/control_surfaces/quorvelle_ExternalController.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

#include <cmath>

namespace quorvelle_engine::SurfaceDriverHelpers
{

// Free functions that the surface drivers use to talk to their hardware and to the edit. Outgoing
// bytes funnel through send, which drops the message silently when the surface has no owner or no
// back channel device. Text for a device is first reduced to printable ASCII, and parameter
// helpers translate between a control's 0 to 1 travel and the parameter's own range. Nothing is
// kept between calls, and lookups that find nothing return nullptr, which callers have to check.
void send (const ControlSurface& surface, const juce::MidiMessage& m)
{
    if (surface.owner != nullptr && surface.owner->backChannelDevice != nullptr)
        surface.owner->backChannelDevice->sendMessageNow (m);
}

void sendBytes (const ControlSurface& surface, std::initializer_list<int> bytes)
{
    juce::MemoryBlock data;

    for (auto b : bytes)
    {
        // Each value is cut to its low eight bits, and the list has to form one complete MIDI
        // message, status byte included.
        const auto byte = (juce::uint8) b;
        data.append (&byte, 1);
    }

    send (surface, juce::MidiMessage (data.getData(), (int) data.getSize()));
}

juce::String toDeviceText (const juce::String& text)
{
    juce::String result;
    result.preallocateBytes ((size_t) text.length());

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        // One character in gives one character out, so "Café" becomes "Caf?" and column positions
        // on a display hold. The result stays below 0x80, as SysEx data bytes must.
        result += (c >= 0x20 && c < 0x7f) ? juce::String::charToString (c) : juce::String ("?");
    }

    return result;
}

void appendDeviceText (juce::MemoryBlock& data, const juce::String& text)
{
    const auto reduced = toDeviceText (text);
    // The byte count leaves out the terminating null, so none ends up in the message.
    data.append (reduced.toRawUTF8(), reduced.getNumBytesAsUTF8());
}

SelectionManager* findSelectionManagerFor (const EditViewState* viewState)
{
    // Without this check a null view state could match a selection manager that has no view state
    // of its own.
    if (viewState != nullptr)
        for (auto* sm : SelectionManager::getAllSelectionManagers())
            if (sm->editViewState == viewState)
                return sm;

    return nullptr;
}

VolumeAndPanFilter* findTrackVolumeFilter (Track* track)
{
    if (track == nullptr || ! track->isAudioTrack())
        return nullptr;

    return ExternalController::findFirstFilter<VolumeAndPanFilter> (*track);
}

void setTrackPan (Track* track, float pan)
{
    auto* filter = findTrackVolumeFilter (track);

    if (filter == nullptr || filter->panParameter == nullptr)
        return;

    // A small dead zone makes the exact centre reachable from a coarse control: 0.004 becomes 0,
    // while 0.01 is kept.
    if (pan >= -0.005f && pan <= 0.005f)
        pan = 0.0f;

    filter->panParameter->setParameter (juce::jlimit (-1.0f, 1.0f, pan), false);
}

float getNormalisedValue (const AutomatableParameter& p)
{
    const auto range = p.getValueRange();

    if (range.getLength() <= 0.0f)
        return 0.0f;

    // Clamped, so a value outside its range still gives a usable control position; 2.5 in a range
    // of 0 to 10 gives 0.25.
    return juce::jlimit (0.0f, 1.0f, (p.getCurrentValue() - range.getStart()) / range.getLength());
}

void setNormalisedValue (AutomatableParameter& p, float normalised)
{
    const auto range = p.getValueRange();
    // Snapping lets a continuous control drive a discrete parameter. The proportion is not clamped
    // here, so callers pass 0 to 1.
    p.setParameter (p.snapToState (range.getStart() + range.getLength() * normalised), false);
}

bool stepToNextState (AutomatableParameter& p)
{
    if (! p.isDiscrete() || p.getNumberOfStates() <= 0)
        return false;

    int state = p.getStateForValue (p.getCurrentValue()) + 1;

    // Wraps after the last state: with three states a button steps 0, 1, 2, 0. Continuous
    // parameters are left untouched and return false.
    if (state >= p.getNumberOfStates())
        state = 0;

    p.setParameter (p.getValueForState (state), false);
    return true;
}

float positionToDecibels (float position)
{
    // Uses the natural logarithm: position 1 gives +6 dB and 0.5 about -7.9 dB. Zero is handled
    // apart because its logarithm is minus infinity.
    return position > 0.0f ? 20.0f * std::log (position) + 6.0f : -100.0f;
}

juce::String getGainText (float decibels)
{
    // The -100 that positionToDecibels returns for a closed fader falls under this limit and shows
    // as "-INF dB".
    if (decibels <= -96.0f)
        return "-INF dB";

    return (decibels >= 0.0f ? "+" : "") + juce::String (decibels, 1) + " dB";
}

void sendKeyToFocusedComponent (const juce::KeyPress& key)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused == nullptr)
        return;

    // The press goes where a key typed on the computer would: the focused component,
    // then its parents and their key listeners, which hold the application's key
    // mappings. Given to the focused component alone, a surface key mapped to a command
    // could never reach its command.
    if (auto* peer = focused->getPeer())
        peer->handleKeyPress (key);
    else
        focused->keyPressed (key);
}

juce::String cleanTrackName (const juce::String& name, int firstChannel)
{
    auto text = name;

    // The channel is zero-based: "3" on channel 2 becomes "Track 3", while "3" on channel 4 stays
    // as it is.
    if (text.isNotEmpty() && text.containsOnly ("0123456789") && text.getIntValue() == firstChannel + 1)
        text = "Track " + juce::String (firstChannel + 1);

    static const juce::String allowed ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ()!\"#$%&'*+,-./:;<=>?@^_{|}`");
    // Characters outside the list are removed, not replaced as in toDeviceText, so the name can
    // get shorter; square brackets, backslash and tilde go too.
    return text.retainCharacters (allowed);
}

} // namespace quorvelle_engine::SurfaceDriverHelpers
