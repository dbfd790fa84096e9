// Checks made on whole tracks before they are rendered to a new track.

#include "quorvelle_TrackOperations.h"
#include "quorvelle_AudioTrack.h"
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <map>

namespace quorvelle_engine
{

namespace
{
    // Gathers the clips of several tracks into one span. A track with a clip at 4 to 6 s and
    // another with one at 10 to 12 s give start 4, end 12 and numClips 2. The initial start lies
    // above the initial end, so the span means nothing until a clip has been added, and numClips
    // has to be checked first.
    struct Material
    {
        double start = 172800.0, end = 0.0;
        int numClips = 0;

        void add (const AudioTrack& t)
        {
            const auto& clips = t.getClips();
            numClips += clips.size();

            if (clips.isEmpty())
                return;

            // Only the first clip is asked for its start, which relies on getClips() being ordered
            // by start time. The ends are compared over all clips, because a long early clip can
            // outlast the ones that begin after it.
            start = juce::jmin (start, clips.getFirst()->getStartTime());

            for (auto* c : clips)
                end = juce::jmax (end, c->getEndTime());
        }
    };
}

bool checkTracksCanBeRendered (const juce::Array<Track*>& tracks, juce::Range<double> markedRange)
{
    if (tracks.isEmpty())
        return false;

    Material material;

    for (auto* t : tracks)
    {
        auto* at = dynamic_cast<AudioTrack*> (t);

        if (at == nullptr)
            continue;

        // The first silent track ends the check, so the user sees one bubble however many tracks
        // are silent. The tracks feeding a selected one are not tested for this.
        if (! at->audible.load())
        {
            showBubbleMessageError (TRANS("This operation can only be performed on tracks that are not muted or soloed"));
            return false;
        }

        // A feeding track that is also selected is added twice. That leaves the span as it is and
        // only raises numClips, which is compared with nothing but zero.
        material.add (*at);

        for (auto* feeding : at->getInputTracks())
            material.add (*feeding);
    }

    if (material.numClips != 0)
    {
        // The span counts gaps as well: clips at 4.0 to 4.1 s and 10.0 to 10.1 s span 6.1 s and
        // pass, though each lasts only 0.1 s.
        if (material.end > material.start + 0.2)
            return true;

        showBubbleMessageError (TRANS("The material in the selected tracks is too short to render"));
        return false;
    }

    if (markedRange.getLength() > 0.2)
        return showOkCancelBoxAsync (TRANS("Render"), TRANS("There aren't any clips in these tracks to render, render anyway?"),
                                     TRANS("Render"), TRANS("Cancel"));

    showBubbleMessageError (TRANS("There aren't any clips in these tracks to render"));
    return false;
}

//==============================================================================
namespace
{
    // Serves both as a time margin in seconds and as the difference below which two parameter
    // values count as equal.
    constexpr double automationTolerance = 0.0001;
    using Point = AutomationCurve::AutomationPoint;

    /** The parameters of the track's plug-ins and LFOs, in order. */
    juce::Array<AutomatableParameter*> getTrackParameters (const Track& t)
    {
        juce::Array<AutomatableParameter*> result;

        for (auto* element : t.getAllAutomatableEditElements())
            if (element != nullptr)
                result.addArray (element->getAutomatableParameters());

        return result;
    }

    /** A merged section: the parameters whose curves move and their points as they were. */
    struct WorkingSection
    {
        double start, end;
        Track* src;
        Track* dst;
        juce::ReferenceCountedArray<AutomatableParameter> params;
        std::vector<std::vector<Point>> snapshots;
    };

    /** The shape of the last point at or before the time; 0 when there is none. */
    float shapeAtOrBefore (const std::vector<Point>& points, double time)
    {
        float c = 0.0f;

        // The last match wins, so the points must be in time order; of several points at one time,
        // the last gives the shape. With shapes 0.2 at 1 s and 0.5 at 3 s, time 2 gives 0.2.
        for (auto& p : points)
            if (p.time <= time)
                c = p.curve;

        return c;
    }

    /** The same parameter on another track: the one at the same index of the first of its
        plug-ins with the same name as the parameter's plug-in.
    */
    AutomatableParameter* findDestinationParameter (AutomatableParameter& param, Track& dst)
    {
        auto* ownerFilter = dynamic_cast<AudioFilter*> (&param.getOwner());

        if (ownerFilter == nullptr)
            return nullptr;

        const int index = ownerFilter->getAutomatableParameters().indexOf (&param);
        auto* list = dst.getFilterList();

        if (index < 0 || list == nullptr)
            return nullptr;

        // A plug-in of the right name that has no parameter at this index is passed over and the
        // search goes on to the next one of that name.
        for (auto* f : list->getFilters())
            if (f != nullptr && f->getName() == ownerFilter->getName())
                if (auto* p = f->getAutomatableParameters()[index].get())
                    return p;

        return nullptr;
    }

    // Empties the range and bridges it with a flat line that meets the untouched curve on both
    // sides. With s = 2, e = 5, a value of 0.8 before and 0.3 after, the points become 0.8 and 0.3
    // at 2 s and 0.3 at 5 s. With the values swapped, the line stays at 0.3 until 5 s and jumps to
    // 0.8 there.
    void clearSourceRange (AutomationCurve& curve, double s, double e)
    {
        // The values and the shape must be read before the points are removed, since the removal
        // changes what the curve gives at both edges. They are taken just outside the range, so
        // points lying exactly on an edge don't decide them.
        const float vBefore = curve.getValueAt (s - automationTolerance);
        const float vAfter = curve.getValueAt (e + automationTolerance);
        const float cAtEnd = shapeAtOrBefore (curve.getAllPoints(), e + automationTolerance);

        curve.removePointsInRange (s - automationTolerance, e + automationTolerance);

        if (std::abs (vBefore - vAfter) < automationTolerance)
        {
            curve.addPoint (s, vBefore, 0.0f);
            // The end point takes over the shape that was in force there, so the stretch from e to
            // the next remaining point keeps its form.
            curve.addPoint (e, vAfter, cAtEnd);
        }
        else if (vBefore > vAfter)
        {
            curve.addPoint (s, vBefore, 0.0f);
            curve.addPoint (s, vAfter, 0.0f);
            curve.addPoint (e, vAfter, cAtEnd);
        }
        else
        {
            curve.addPoint (s, vBefore, 0.0f);
            curve.addPoint (e, vBefore, 0.0f);
            curve.addPoint (e, vAfter, cAtEnd);
        }

        curve.removeNonChangingPoints (s - automationTolerance, e + automationTolerance);
    }

    // Replaces the destination's range with the snapshot's points shifted by delta and builds a
    // jump at each edge. With s = 2, e = 4 and delta = 10, a destination resting at 0.5 and a
    // straight source ramp through 0.2 at 2 s and 0.4 at 4 s, the result goes from 0.5 to about
    // 0.2 at 12 s, and from about 0.4 back to 0.5 at 14 s.
    void writeDestinationRange (AutomationCurve& dest, const std::vector<Point>& snapshot, float valueWithoutPoints,
                                double s, double e, double delta)
    {
        const double s2 = s + delta, e2 = e + delta;

        const float cStart = shapeAtOrBefore (snapshot, s - automationTolerance);
        const float cEnd = shapeAtOrBefore (snapshot, e + automationTolerance);
        const float vStartSource = AutomationCurve::getValueAt (snapshot, s - automationTolerance, valueWithoutPoints);
        const float vEndSource = AutomationCurve::getValueAt (snapshot, e + automationTolerance, valueWithoutPoints);
        // Read before the removal below, while the destination still has its own points around the
        // range.
        const float vStartDest = dest.getValueAt (s2 - automationTolerance);
        const float vEndDest = dest.getValueAt (e2 + automationTolerance);

        dest.removePointsInRange (s2 - automationTolerance, e2 + automationTolerance);

        for (auto& p : snapshot)
            if (p.time >= s - automationTolerance && p.time <= e + automationTolerance)
                dest.addPoint (p.time + delta, p.value, p.curve);

        // Copied points that fall on an edge are lifted out and put back at exactly s2 or e2,
        // between the values added for the jump. The order of the addPoint calls is the order of
        // the jump: destination, source, edge points at the start, and edge points, source,
        // destination at the end.
        juce::Array<Point> startGroup, endGroup;
        dest.getPointsInRange (startGroup, s2 - automationTolerance, s2 + automationTolerance);
        dest.getPointsInRange (endGroup, e2 - automationTolerance, e2 + automationTolerance);
        dest.removePointsInRange (s2 - automationTolerance, s2 + automationTolerance * 1.5);
        dest.removePointsInRange (e2 - automationTolerance, e2 + automationTolerance * 1.5);

        dest.addPoint (s2, vStartDest, cStart);
        dest.addPoint (s2, vStartSource, cStart);

        for (auto& p : startGroup)
            dest.addPoint (s2, p.value, p.curve);

        for (auto& p : endGroup)
            dest.addPoint (e2, p.value, p.curve);

        dest.addPoint (e2, vEndSource, cEnd);
        dest.addPoint (e2, vEndDest, cEnd);

        dest.removeNonChangingPoints (s2 - automationTolerance, e2 + automationTolerance);
    }
}

// Works in passes over all sections, and the order of the passes matters. Snapshots come before
// any curve is changed, and every range is vacated before anything is written. When tracks A and B
// swap automation with a timeDelta of 0, clearing B after A's points had arrived there would wipe
// them.
void moveAutomation (const TrackAutomationSection* sections, int numSections, bool copy, double timeDelta)
{
    CRASH_TRACER;

    if (sections == nullptr || numSections <= 0)
        return;

    // 1. Merge sections of the same tracks that overlap or touch.
    std::vector<WorkingSection> working;

    for (int i = 0; i < numSections; ++i)
    {
        const auto& given = sections[i];

        if (given.src == nullptr || given.dst == nullptr)
            continue;

        WorkingSection* target = nullptr;

        // Sections at 1 to 2 s and 2 to 3 s with the same source and destination become one from 1
        // to 3 s, so no edge is built at 2 s.
        for (auto& w : working)
            if (w.src == given.src && w.dst == given.dst
                 && given.start <= w.end + automationTolerance && given.end >= w.start - automationTolerance)
            {
                target = &w;
                break;
            }

        if (target == nullptr)
        {
            working.push_back ({ given.start, given.end, given.src, given.dst, {}, {} });
            // The pointer is taken after push_back, which may move the vector's elements, and is
            // used only within this pass of the loop.
            target = &working.back();
        }
        else
        {
            target->start = std::min (target->start, given.start);
            target->end = std::max (target->end, given.end);
        }

        // The given curves only tell which parameters to move; their points are not read, as the
        // snapshots come from the parameters' own curves.
        for (auto& c : given.curves)
            if (auto* p = c.getOwnerParameter())
                target->params.addIfNotAlreadyThere (p);
    }

    // 2, 3. Every automated curve of the source, with its points as they are now.
    for (auto& w : working)
    {
        for (auto* p : getTrackParameters (*w.src))
            if (p->getCurve().getNumPoints() > 0)
                w.params.add (p);

        for (auto* p : w.params)
            w.snapshots.push_back (p->getCurve().getAllPoints());
    }

    // 4. The vacated ranges.
    if (! copy)
        for (auto& w : working)
            for (auto* p : w.params)
                clearSourceRange (p->getCurve(), w.start, w.end);

    // 5. The new places.
    for (auto& w : working)
    {
        for (int i = 0; i < w.params.size(); ++i)
        {
            auto* param = w.params.getObjectPointerUnchecked (i);
            // Within one track the parameter is its own destination, whatever owns it. Across
            // tracks only parameters owned by an AudioFilter can find a counterpart.
            auto* destParam = w.dst == w.src ? param : findDestinationParameter (*param, *w.dst);

            if (destParam != nullptr)
                writeDestinationRange (destParam->getCurve(), w.snapshots[(size_t) i], param->getCurrentValue(),
                                       w.start, w.end, timeDelta);
        }
    }

    // 6. A track that got automation from another shows what the source showed: the
    //    parameter of the same plug-in and name (the full names differ by the track).
    juce::Array<Track*> sourcesDone;

    for (auto& w : working)
    {
        if (w.dst == w.src || sourcesDone.contains (w.src))
            continue;

        // Marked on the first section that leaves this source, so when a source feeds several
        // tracks only the first of them changes what it shows.
        sourcesDone.add (w.src);

        if (auto* shown = w.src->getCurrentAutoParam())
            for (auto* p : getTrackParameters (*w.dst))
                if (p->getPluginAndParamName() == shown->getPluginAndParamName())
                {
                    w.dst->setCurrentAutoParam (p);
                    break;
                }
    }
}

AutomatableParameter* findAutomationParamToShow (const Track& track)
{
    const auto params = getTrackParameters (track);

    // Runs backwards so that the last parameter with points wins.
    for (int i = params.size(); --i >= 0;)
        if (params.getUnchecked (i)->getCurve().getNumPoints() > 0)
            return params.getUnchecked (i);

    // The name is compared with the translated word, so this depends on parameter names being in
    // the user's language too.
    for (int i = params.size(); --i >= 0;)
        if (dynamic_cast<VolumeAndPanFilter*> (&params.getUnchecked (i)->getOwner()) != nullptr
             && params.getUnchecked (i)->getParameterName().containsIgnoreCase (TRANS("Volume")))
            return params.getUnchecked (i);

    return params.getFirst();
}

} // namespace quorvelle_engine
