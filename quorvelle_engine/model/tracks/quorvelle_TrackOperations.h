// Checks made on whole tracks before they are rendered to a new track, and moving the
// automation of tracks along with their clips.

#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationCurve.h>

namespace quorvelle_engine
{

class Track;
class AutomatableParameter;

/** Whether the selected tracks can and should be rendered over the marked range (in
    seconds). Refuses, with an error bubble, a muted or solo-silenced audio track among
    them and material (their clips and those of the audio tracks feeding them) of 0.2 s or
    less; with no clips at all, asks the user when the marked range is longer than 0.2 s,
    else refuses. Tracks that are not audio tracks are skipped; an empty list gives false.
*/
bool checkTracksCanBeRendered (const juce::Array<Track*>& tracks, juce::Range<double> markedRange);

/** One time range of a track whose automation goes to a place on another (or the same)
    track. The curves to move may be given; moveAutomation adds every automated curve
    of the source track's plug-ins and LFOs.
*/
struct TrackAutomationSection
{
    double start = 0.0, end = 0.0;
    Track* src = nullptr;
    Track* dst = nullptr;
    juce::Array<AutomationCurve> curves;
};

/** Moves (or copies) the automation of the sections by timeDelta seconds, to their
    destination tracks, after their clips were moved or copied. Sections of the same
    tracks that overlap or touch are merged first. Moving leaves a flat line at the lower
    of the values around each vacated range; at the new place the moved automation
    jumps in from the destination's own and back. On another track a curve goes to the
    parameter at the same index of the first plug-in with the same name (skipped when
    there is none), and the track shows the parameter the source showed. Undoable.
*/
void moveAutomation (const TrackAutomationSection* sections, int numSections, bool copy, double timeDelta);

/** The parameter a track shows when every track is asked to show its automation: the
    last automated one, else the last volume parameter of a volume-and-pan plug-in,
    else the first; null for a track without parameters.
*/
AutomatableParameter* findAutomationParamToShow (const Track&);

} // namespace quorvelle_engine
