// The base of every control-surface driver: defaults, edit following and the shared text helpers.
#include "quorvelle_ControlSurface.h"
#include "quorvelle_ExternalController.h"

#include "quorvelle_ExternalControllerManager.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/playback/devices/quorvelle_InputDevice.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_AuxSendFilter.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <cmath>

#include <cstdio>

namespace quorvelle_engine
{

// Starts with owner, editViewState and transport null. Until an owner is assigned and
// currentEditChanged has run, the user operations below reach their null checks and return without
// touching a track.
ControlSurface::ControlSurface (ExternalControllerManager& m)
    : manager (m)
{
}

ControlSurface::~ControlSurface()
{
    notifyListenersOfDeletion();
}

juce::String ControlSurface::getSelectableDescription()
{
    return surfaceName;
}

void ControlSurface::currentEditChanged (EditViewState* newViewState, TransportControl* newTransport)
{
    // Compares the new pointers with the stored ones, so it has to come before the two assignments
    // below. The owner's refresh therefore runs while the members still hold the previous edit and
    // transport.
    if (owner != nullptr && (newViewState != editViewState || newTransport != transport))
        owner->updateParameters();

    editViewState = newViewState;
    transport = newTransport;
}

int ControlSurface::formatText (char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start (args, format);
    // The result is the length that the whole text needs, not the length stored: "12345" into a
    // buffer of 4 stores "123" and returns 5. A result of size or more means the text was cut, a
    // negative one that formatting failed.
    const int result = std::vsnprintf (buffer, size, format, args);
    va_end (args);
    return result;
}

bool ControlSurface::isSafeRecording() const
{
    // Without a transport nothing can be recording, so the answer is false and callers go on to
    // their own null checks.
    return transport != nullptr && transport->recording && transport->safeRecording;
}

//==============================================================================
Track* ControlSurface::getBankTrack (int channel) const
{
    // Turns the bank-relative channel into an absolute one: channel 2 of a bank that starts at 8
    // asks the manager for channel 10.
    return owner != nullptr ? manager.getChannelTrack (channel + owner->channelStart) : nullptr;
}

AuxSendFilter* ControlSurface::findBankAuxSend (int channel) const
{
    auto* track = dynamic_cast<AudioTrack*> (getBankTrack (channel));
    // A track also proves that owner is set, since getBankTrack returns null without one, so owner
    // needs no check of its own here. Tracks that are not an AudioTrack end as null in the cast
    // above.
    return track != nullptr ? track->getAuxSendFilter (owner->auxBank) : nullptr;
}

bool ControlSurface::followsActiveEdit() const
{
    return editViewState != nullptr && &editViewState->edit == ::getActiveEdit();
}

void ControlSurface::changeParamBank (int delta)
{
    if (isSafeRecording() || owner == nullptr || owner->surface == nullptr)
        return;

    owner->changeParamBank (delta);
}

void ControlSurface::userMovedAuxSend (int channel, float position)
{
    if (isSafeRecording())
        return;

    auto* send = findBankAuxSend (channel);

    if (send == nullptr)
        return;

    const float value = ExternalController::toAudiblePosition (position);

    // Both sides are on the scale that toAudiblePosition returns. A repeated position ends here
    // and does not mark the send as changed.
    if (send->sendLevel->getCurrentValue() == value)
        return;

    send->sendLevel->setParameter (value, false);
    send->changed();
}

void ControlSurface::userPressedAuxSend (int channel)
{
    if (isSafeRecording())
        return;

    if (auto* send = findBankAuxSend (channel))
    {
        const float level = send->sendLevel->getCurrentValue();
        // The first test keeps zero out of the logarithm. Level 1 gives 6 and is muted; level
        // 0.005 gives about -100, below the limit of -90, so the press unmutes. The border lies
        // near 0.0082.
        send->setMute (level > 0.0f && 20.0f * std::log (level) + 6.0f > -90.0f);
    }
}

void ControlSurface::userSelectedChannelPlugin (int channel)
{
    if (isSafeRecording())
        return;

    auto* selection = manager.getCurrentSelectionManager();

    if (selection == nullptr)
        return;

    auto* track = getBankTrack (channel);

    if (track == nullptr || track->getFilterList() == nullptr)
        return;

    const auto filters = track->getFilterList()->getFilters();

    // A track without plug-ins leaves the present selection as it was.
    if (! filters.isEmpty())
        selection->select (filters.getFirst(), false);
}

void ControlSurface::userClearedAllSolos()
{
    if (isSafeRecording() || ! followsActiveEdit())
        return;

    for (auto* t : editViewState->edit.getAllTracks (true))
        t->setSolo (false);
}

void ControlSurface::userClearedAllMutes()
{
    if (isSafeRecording() || ! followsActiveEdit())
        return;

    for (auto* t : editViewState->edit.getAllTracks (true))
        t->setMute (false);
}

void ControlSurface::userPressedRecordArm (int channel, bool toggleMonitoring)
{
    if (isSafeRecording() || ! followsActiveEdit() || owner == nullptr)
        return;

    auto& edit = editViewState->edit;
    auto* transport = edit.getTransport();

    if (getBankTrack (channel) == nullptr || transport == nullptr || transport->playbackContext == nullptr)
        return;

    auto* context = transport->playbackContext.get();
    const int absoluteChannel = channel + owner->channelStart;
    juce::Array<InputDeviceInstance*> armed, unarmed;

    // Sorts the enabled inputs that feed this channel before changing one, because the press is
    // decided by the whole group and not input by input.
    for (auto* list : { &context->waveInputs, &context->midiInputs })
    {
        for (auto* instance : *list)
        {
            if (! instance->owner.isEnabled())
                continue;

            auto* track = instance->getTargetTrack();

            if (track != nullptr && manager.mapTrackNumToChannelNum (track->getIndexInEditTrackList()) == absoluteChannel)
                (instance->recordingEnabled ? armed : unarmed).add (instance);
        }
    }

    if (toggleMonitoring)
    {
        for (auto* instance : armed)    instance->owner.flipEndToEnd();
        for (auto* instance : unarmed)  instance->owner.flipEndToEnd();
        return;
    }

    // One armed input is enough to make the press a disarm. With two inputs of which one is armed,
    // the first press disarms that one and the next press arms both.
    if (! armed.isEmpty())
    {
        for (auto* instance : armed)
            if (instance->recordingEnabled)
                instance->setRecordingEnabled (false, true);
    }
    else
    {
        for (auto* instance : unarmed)
            if (! instance->recordingEnabled)
                instance->setRecordingEnabled (true, true);
    }

    // Playback restarts only if the channel had an enabled input. The monitoring branch has
    // returned before this point and never restarts it.
    if (! armed.isEmpty() || ! unarmed.isEmpty())
        edit.restartPlayback();
}

//==============================================================================
juce::String shortenName (juce::String text, int maxLength)
{
    if (text.length() < maxLength)
        return text;

    // Both words go through the translation, so the replacement also works on names made in the
    // user's language.
    text = text.replace (TRANS ("Track"), TRANS ("Trk"));

    if (text.length() < maxLength)
        return text;

    // Vowels that begin the text or a word stay; those inside a word go.
    juce::String result;
    bool insideWord = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        // Only lower-case vowels count, so the capital in "Audio" is kept like a consonant.
        const bool isVowel = c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';

        if (! isVowel)
        {
            result += juce::String::charToString (c);
            // Whitespace ends a word, and a vowel that starts a word leaves the flag false. "Bass
            // Guitar" becomes "Bss Gtr", and "echo unit" becomes "ech unt".
            insideWord = ! juce::CharacterFunctions::isWhitespace (c);
        }
        else if (! insideWord)
        {
            result += juce::String::charToString (c);
        }
    }

    return result.substring (0, maxLength);
}

} // namespace quorvelle_engine
