#pragma once

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>

#include <vector>

namespace quorvelle_engine
{

/** The positions of an edit that follow the music, recorded in beats before a tempo
    edit and written back in seconds after it, so that they keep their bars and beats.

    Recorded: the start, end and content start of every clip of every track (the CLIP
    children of the track trees, folders' sub-tracks included); the point times of every
    automation curve whose element has "remapOnTempoChange" set; the cursor and the two
    marks of the edit's view state. Made on the stack around one tempo edit.
*/
struct Edit::TempoChangeSnapshot
{
    explicit TempoChangeSnapshot (Edit&);

    /** Rebuilds the tempo map at once and puts every recorded position back on its beat,
        through the edit's undo manager (the cursor excepted).
    */
    void applyToEdit (Edit&);

    struct ClipPosition
    {
        juce::ValueTree clip;
        double startBeat = 0, endBeat = 0, contentStartBeat = 0;
    };

    struct CurvePoints
    {
        juce::ValueTree curve;
        std::vector<double> beats;   // one per POINT, in point order
    };

    struct ViewPosition
    {
        juce::ValueTree viewState;
        double markInBeat = 0, markOutBeat = 0, cursorBeat = 0;
    };

    std::vector<ClipPosition> clips;
    std::vector<CurvePoints> curves;
    std::vector<ViewPosition> views;
};

} // namespace quorvelle_engine
