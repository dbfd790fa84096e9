// Scoped changes of solo, mute and plug-in switches that renders of tracks and clips make
// and take back.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>

namespace quorvelle_engine
{

class Edit;
class Track;
class AudioTrack;

//==============================================================================
/** While it exists, the tracks given sound whatever else is soloed and even when they
    are muted: the ones not solo-isolated are isolated, the muted ones unmuted; the
    destructor takes exactly those changes back. Message thread.
*/
class ScopedSoloIsolator
{
public:
    ScopedSoloIsolator (Edit&, const juce::Array<Track*>& tracks);
    ~ScopedSoloIsolator();

private:
    Edit& edit;
    juce::ReferenceCountedArray<Track> tracks;
    juce::BigInteger isolated, unmuted;

    JUCE_DECLARE_NON_COPYABLE (ScopedSoloIsolator)
};

//==============================================================================
/** While it exists, no track of the edit is soloed or solo-isolated; the destructor
    sets the flags again on the same tracks, found by their ids, so that tracks added,
    moved or deleted meanwhile never pass a solo on to a neighbour. Message thread.
*/
class ScopedSoloDisabler
{
public:
    explicit ScopedSoloDisabler (Edit&);
    ~ScopedSoloDisabler();

private:
    Edit& edit;
    juce::Array<ProjectItemID> unsoloed, unisolated;

    JUCE_DECLARE_NON_COPYABLE (ScopedSoloDisabler)
};

//==============================================================================
/** Switches off the plug-ins of a track's list in a range of positions [first, end),
    the range limited to the list; apply (true) gives each its saved switch back.
    Plug-ins that cannot be switched off stay on.
*/
class ScopedFilterDisabler
{
public:
    ScopedFilterDisabler (AudioTrack&, int first, int end);

    void apply (bool restore);

private:
    AudioTrack& track;
    int first = 0, end = 0;
    juce::BigInteger wasEnabled;

    JUCE_DECLARE_NON_COPYABLE (ScopedFilterDisabler)
};

} // namespace quorvelle_engine
