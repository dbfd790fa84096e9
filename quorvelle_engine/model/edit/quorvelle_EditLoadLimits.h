// Holding an edit document read from a file to the number of tracks and plug-ins that
// an edit may have, before any tree or object is built from it.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/utilities/quorvelle_XmlTreeReader.h>

#include <vector>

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

    class CuttingFilter;
};

//==============================================================================
/** Cuts an edit document to the limits as it is read into a tree (XmlTreeReader): the
    tracks and plug-ins that apply() would cut are left out, skipped in the text and
    never built.

    Reading goes through the document once, in its order, while apply() counts an edit's
    top-level tracks by kind (tempo tracks, then marker tracks, then the rest): the two
    agree when the document has its tracks in that order, as the edit writes them, and
    no marker or tempo track inside another track is found to be a track only after it
    was read. A document that needs converting is cut only after its conversion, which
    may move tracks. isExact() says whether the tree read is what apply() would leave
    of the document; when it is not, the tree must not be used.
*/
class EditLoadLimits::CuttingFilter  : public XmlTreeReader::ElementFilter
{
public:
    CuttingFilter();

    /** Whether the tree read holds what apply() would leave, and nothing that would have
        needed converting was left out unseen.
    */
    bool isExact() const noexcept;

    /** What was left out (when isExact()). */
    const EditLoadLimits& getResult() const noexcept    { return result; }

    bool keepElement (const juce::ValueTree&) override;
    void keptElementEnded() override;
    void skippedElementStarted (const XmlTreeReader::SkippedTag&) override;
    void skippedElementEnded() override;

private:
    enum class Kind { root, track, clip, masterFilters, other };

    struct KeptElement
    {
        Kind kind;
        int numFilters = 0;
        bool childrenAreTracks = false;     // a child of a sub-track kind came
        bool unsureChildren = false;        // a marker or tempo track came before that
    };

    struct SkippedElement
    {
        bool isTrack, droppedTrack;
        bool childrenAreTracks = false;
        int tracksWithin = 0;
    };

    bool keepTrack (bool countsAgainstLimit);
    bool keepFilter (KeptElement& owner, int maximum);
    void leaveOut (bool isTrack, bool droppedTrack);

    EditLoadLimits result;
    int numTracksKept = 0;
    std::vector<KeptElement> kept;
    std::vector<SkippedElement> skipped;
    int latestTopLevelRank = 0;
    bool tempoTrackSeen = false, masterFiltersSeen = false;
    bool markerKindSeen[3] = { false, false, false };
    bool outOfOrder = false, unsure = false, skippedMayNeedConversion = false;
};

} // namespace quorvelle_engine
