// Holding an edit document read from a file to the number of tracks and plug-ins that
// an edit may have, before any tree or object is built from it.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

/** What an edit document held beyond the edit's limits, and was left out of it.

    An edit holds at most Edit::maxNumTracks tracks counted over all levels, besides its
    own tempo track and three marker tracks (which it adds itself when missing); a track's
    plug-in list at most 16 plug-ins, a clip's 5 and the master list 4. A file may
    claim any number of either; building them all and refusing afterwards costs minutes
    for a file of a hundred thousand tracks, so the document itself is cut to the limits
    first: the tracks after the last one that fits (in the edit's depth-first track
    order, a folder before its sub-tracks) and the plug-ins after the last that fits in
    each list go, with everything inside them.

    A list's FILTER children are counted whether or not their plug-in can be made here,
    since telling would mean making them.
*/
struct EditLoadLimits
{
    int numTracksInFile = 0;       ///< track elements that would have become tracks
    int numTracksDropped = 0;      ///< of those, left out
    int numFiltersDropped = 0;     ///< plug-ins left out of full lists

    bool anythingDropped() const noexcept     { return numTracksDropped > 0 || numFiltersDropped > 0; }

    /** An untranslated description for the log, such as "it holds 100000 tracks, of
        which only the first 400 were loaded".
    */
    juce::String describe() const;

    /** Cuts an EDIT document to the limits, in time linear in its size, and says what
        went.
    */
    static EditLoadLimits apply (juce::XmlElement& editRoot);

    /** Whether apply would cut anything from the document whose tree (as made by
        juce::ValueTree::fromXml) this is.
    */
    static bool wouldCut (const juce::ValueTree& editRoot);
};

} // namespace quorvelle_engine
