// Tempo curve sections on the clipboard.
#include <quorvelle_engine/model/automation/quorvelle_TempoCurveClipboard.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoChangeSnapshot.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvelle_engine
{

namespace
{
    const char* const sectionTag = "TEMPOCURVESECTION";

    // Halves round up, so beat 2.5 becomes 3 and -0.5 becomes 0. The cast needs a value that an
    // int can hold.
    int nearestBeat (double beat)   { return (int) std::floor (beat + 0.5); }

    /** The longest section (beats of the longest edit at the highest tempo) and the
        highest tempo a pasted point may carry.
    */
    constexpr double maxSectionBeats = 172800.0 * 300.0 / 60.0;
    // Tempos above 300 and up to 1000 bpm pass the paste check and are stored as they are;
    // TempoSectionTable::sanitised() limits them when the table is built.
    constexpr float maxSectionBpm = 1000.0f;

    void addPoint (juce::XmlElement& section, double beat, double bpm, double curve)
    {
        auto* p = section.createNewChildElement ("TEMPOSETTING");
        p->setAttribute ("beat", juce::String (beat, 20));
        p->setAttribute ("bpm", juce::String (bpm, 20));
        p->setAttribute ("curve", juce::String (curve, 20));
    }
}

std::unique_ptr<juce::XmlElement> copyTempoSection (TempoSequence& tempo, double startTime, double endTime)
{
    CRASH_TRACER;

    auto section = std::make_unique<juce::XmlElement> (sectionTag);
    section->setAttribute ("name", "automation curve section");

    const int s = nearestBeat (tempo.timeToBeats (startTime));
    const int e = nearestBeat (tempo.timeToBeats (endTime));
    bool pointAtStart = false, pointAtEnd = false;
    juce::Array<TempoSetting*> taken;

    for (int i = 0; i < tempo.getNumTempos(); ++i)
    {
        auto* t = tempo.getTempo (i);
        pointAtStart = pointAtStart || t->getStartBeat() == s;
        pointAtEnd = pointAtEnd || t->getStartBeat() == e;

        if (t->getStartTime() >= startTime && t->getStartTime() <= endTime)
            taken.add (t);
    }

    // The point in force is the last one at or before the beat, or the first when all start later.
    auto curveAt = [&] (int beat)
    {
        auto* t = tempo.getTempoAtBeat (beat);
        return t != nullptr ? (double) t->getCurve() : 0.0;
    };

    // The stretch may begin in the middle of a curve, between two points. With points at beats 4
    // and 12 and a start at beat 6, this adds beat 0 with the tempo the map gives at 6, and the
    // point at 12 is then stored as 6.
    if (! pointAtStart)
        addPoint (*section, 0, tempo.getBpmAt (tempo.beatsToTime (s)), curveAt (s));

    for (auto* t : taken)
        addPoint (*section, t->getStartBeat() - s, t->getBpm(), t->getCurve());

    if (! pointAtEnd)
        addPoint (*section, e - s, tempo.getBpmAt (tempo.beatsToTime (e)), curveAt (e));

    return section;
}

void pasteTempoSection (TempoSequence& tempo, const juce::XmlElement& section, EditViewState& viewState,
                        double startTime, double endTime)
{
    CRASH_TRACER;

    if (! section.getTagName().equalsIgnoreCase (sectionTag))
        return;

    auto& edit = tempo.getEdit();
    // Has to be made before the first change, because it records the content's beats with the old
    // tempo map.
    Edit::TempoChangeSnapshot snapshot (edit);

    struct Point { double beat; float bpm, curve; };
    std::vector<Point> points;

    // A missing attribute reads as 0, so a point without a bpm fails the check below, while one
    // without a beat counts as the section's start.
    for (auto* p : section.getChildIterator())
        if (p->getTagName().equalsIgnoreCase ("TEMPOSETTING"))
            points.push_back ({ p->getDoubleAttribute ("beat"), (float) p->getDoubleAttribute ("bpm"),
                                (float) p->getDoubleAttribute ("curve") });

    // Beats become ints below: a section from outside whose beats no int can hold, that
    // run backwards, or whose tempos are no numbers is refused whole.
    const auto isUsable = [] (const Point& p)
    {
        return std::isfinite (p.beat) && p.beat >= 0.0 && p.beat <= maxSectionBeats
                && std::isfinite (p.bpm) && p.bpm > 0.0f && p.bpm <= maxSectionBpm && std::isfinite (p.curve);
    };

    if (! std::all_of (points.begin(), points.end(), isUsable))
    {
        juce::Logger::writeToLog ("*** ERROR: refused a tempo section with beats or tempos out of range");
        return;
    }

    if (! points.empty())
    {
        auto* um = &edit.getUndoManager();
        // The last point's beat serves as the length of the section.
        const double q = points.back().beat;
        const bool atCursor = ! (startTime < endTime);
        int s, e;

        if (atCursor)
        {
            s = nearestBeat (tempo.timeToBeats (viewState.cursorPosition.get()));
            e = (int) (s + q);
        }
        else
        {
            s = nearestBeat (tempo.timeToBeats (startTime));
            e = nearestBeat (tempo.timeToBeats (endTime));
        }

        tempo.removeTemposBetween (tempo.beatsToTime (s), tempo.beatsToTime (e));
        tempo.insertTempo (tempo.beatsToTime (s), um);
        tempo.insertTempo (tempo.beatsToTime (e), um);
        tempo.flushPendingUpdates();

        auto tree = tempo.getState();

        for (auto& p : points)
        {
            // With q = 4, s = 8 and e = 16, a point at beat 2 goes to 2 / 4 * 8 + 8 = 12; at a
            // cursor on beat 8 it goes to 10. A section of zero length puts its points on s
            // instead of dividing by zero.
            const double target = atCursor ? p.beat + s : (q == 0.0 ? (double) s : p.beat / q * (e - s) + s);
            const int b = (int) std::rint (target);

            // Right after the last point at or before the beat (after the first when none is).
            TempoSetting* before = tempo.getNumTempos() > 0 ? tempo.getTempo (0) : nullptr;

            for (int i = 0; i < tempo.getNumTempos(); ++i)
                if (tempo.getTempo (i)->getStartBeat() <= b)
                    before = tempo.getTempo (i);

            // The tree also holds the time signatures, so the position comes from the tree and not
            // from the tempo list. Points that land on the same beat keep their pasted order.
            const int index = before != nullptr ? tree.indexOf (before->state) + 1 : tree.getNumChildren();
            tree.addChild (TempoSequence::createTempoTree (b, p.bpm, p.curve), index, um);
            tempo.flushPendingUpdates();
        }

        // Runs backwards so that a removal does not shift the points still to be visited.
        for (int i = tempo.getNumTempos(); --i >= 1;)
        {
            auto* t = tempo.getTempo (i);
            auto* prev = tempo.getTempo (i - 1);
            const int beat = t->getStartBeat();

            if (beat >= s && beat <= e && beat == prev->getStartBeat() && t->getBpm() == prev->getBpm())
            {
                tempo.removeTempo (i, false);
                tempo.flushPendingUpdates();
            }
        }
    }

    // Writes the content back once, after the last change to the points. removeTemposBetween() has
    // already remapped it for its own removals, but the beats used here date from before them.
    snapshot.applyToEdit (edit);
}

} // namespace quorvelle_engine
