// Smaller services of audio clips: transpose choices, clip effects on and off, the marks
// of the source item, broadcast-wave time stamps and the media the clip references.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>

namespace quorvelle_engine
{

class AudioClipBase;
class AudioFile;
class ProjectItem;

/** The texts of the clip panel's transpose menu: from +R down to -R semitones (R is 12
    in the Melodyne mode, else 24), each with its note name when the source has a root
    note (the key of the edit at the clip's start when the clip follows the key).
*/
juce::StringArray getTransposeChoices (const AudioClipBase&);

/** Adds the clip's EFFECTS child (showing it), or removes it with "effectsVisible" after
    asking when warn is set; the change becomes one undo step.
*/
void enableClipEffects (AudioClipBase&, bool enable, bool warn);

/** Source seconds of a time in clip seconds: the inverse of how marks are shown. */
double clipTimeToMarkTime (const AudioClipBase&, double clipTime);

/** The source item's marks in clip seconds (a mark inside a loop once per pass), each
    with the index of its stored mark. Nothing when the source item is missing.
*/
void getMarkTimesWithIndices (const AudioClipBase&, juce::Array<double>& times, juce::Array<int>& indices);

/** The marks as shown, without their indices. */
juce::Array<double> getMarkTimes (const AudioClipBase&);

/** Adds a mark at a time in clip seconds to the source item. */
void addMark (AudioClipBase&, double clipTime);

/** Moves the shown mark nearest to the time there; nothing when there is none. */
void moveNearestMark (AudioClipBase&, double clipTime);

/** Removes the shown mark nearest to the time; nothing when there is none. */
void removeNearestMark (AudioClipBase&, double clipTime);

/** Stores the marks as the item's "marks" (numbers joined by single spaces); nothing
    when the item's project is not open or is read-only.
*/
void setMarkedPoints (ProjectItem&, const juce::Array<double>& times);

/** True when the current file's metadata holds a "bwav time reference". */
bool hasBWavTimeReference (const AudioClipBase&);

/** True when the file's metadata holds a non-empty "bwav time reference" (key compared
    ignoring case).
*/
bool hasBWavTimeReference (const AudioFile&);

/** Moves the clip so that its source plays at the file's broadcast-wave time stamp. */
void moveToBWavTimeReference (AudioClipBase&);

} // namespace quorvelle_engine
