#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

/** Walks the chunks and events of Standard MIDI File data without building anything
    and describes the first thing that makes it unreadable: a truncated or oversized
    chunk, a header that claims a track count the file does not hold, a time division
    that gives no tick length, an event that runs past its track, or a data byte with
    no status to run on. Returns an empty string for well-formed data.

    The check follows the same reading rules as juce::MidiFile::readFrom (an "RIFF"
    wrapper before the header, running status kept across meta and system-exclusive
    events), so data it accepts reads there in full rather than being cut short.
*/
juce::String findMidiFileProblem (const void* data, size_t numBytes);

} // namespace quorvelle_engine
