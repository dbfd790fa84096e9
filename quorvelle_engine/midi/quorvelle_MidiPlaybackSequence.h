#pragma once

#include <quorvelle_engine/midi/quorvelle_MidiList.h>

namespace quorvelle_engine
{

class GrooveTemplate;

/** The timing rules shared by the playback export and the channel assigners. Times are
    seconds from the clip's start; beats are positions in the clip's content.
*/
namespace MidiPlaybackTiming
{
    /** The note's quantised start as an edit time, moved by the groove, minus the
        clip's start.
    */
    double getNoteOnTime (const MidiClip&, const MidiNote&, const GrooveShape* groove);

    /** The note's quantised start plus its length as an edit time, limited to the clip's
        end, less 0.1 ms, moved by the groove, minus the clip's start.
    */
    double getNoteOffTime (const MidiClip&, const MidiNote&, const GrooveShape* groove);

    /** The quantised content position as an edit time minus the clip's start, never
        below 0 (controller and sysex events).
    */
    double getEventTime (const MidiClip&, double contentBeat);

    /** Muted notes and notes of 0.00001 beat or less play nothing. */
    bool isSilent (const MidiNote&) noexcept;

    /** The template the clip names, when it exists and moves anything; else null. */
    const GrooveTemplate* findGroove (const MidiClip&);

    /** The template of that name when it exists and moves anything; else null. */
    const GrooveTemplate* findGroove (const juce::String& templateName);

    /** Channels below 1 play on 1 and above 16 on 16. */
    inline int clampChannel (int channel) noexcept      { return juce::jlimit (1, 16, channel); }
}

} // namespace quorvelle_engine
