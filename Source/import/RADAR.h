// Reading a RADAR project text file and rebuilding its arrangement in an edit.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine { class Edit; }

namespace RADAR
{
    /** The key=value entries of the file, in file order (keys may repeat). */
    using PairList = juce::Array<std::pair<juce::String, juce::String>>;

    /** A number of the file: its hexadecimal digits read in order, every other character
        skipped, as a 32-bit integer ("0000AC44" is 44100).
    */
    int parseHex (const juce::String&);

    /** Reads the file's entries and finds its audio folder ("Audio Files" beside the
        folder of the file). False when the folder is missing, a line has no '=', or the
        BEGIN and END lines of a block name do not pair up (a file cut short).
    */
    bool parse (const juce::File&, PairList& pairs, juce::File& audioFolder);

    /** Takes the first BEGIN=name ... END=name block out of the list and returns the
        entries strictly between them; empty, with the list unchanged, when there is no
        such block.
    */
    PairList extractBlock (PairList&, const juce::String& blockName);

    /** The value of the first entry with the key (ignoring case); empty when none. */
    juce::String lookUp (const PairList&, const juce::String& key);

    /** Names the edit after the song and the tracks after the song's track names, and
        puts one clip per region on the track of its region list. False when the song
        block, its name or a sample rate of at least 1000 Hz is missing.
    */
    bool createEdit (quorvelle_engine::Edit&, PairList pairs, const juce::File& audioFolder);

    /** parse and createEdit for a file; an error text, empty on success. */
    juce::String importFile (quorvelle_engine::Edit&, const juce::File&);

    /** Picks a RADAR project file and imports it into the edit, warning when it cannot. */
    void importRadarProject (quorvelle_engine::Edit&);
}
