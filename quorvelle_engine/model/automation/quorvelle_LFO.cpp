// The LFO's output formula, its parameters and element, the track's LFO list and the edit's LFO queries.
#include <quorvelle_engine/model/automation/quorvelle_LFO.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <cmath>

namespace quorvelle_engine
{

namespace
{
    // Single-precision factors for the phase arithmetic: the first turns cycles into radians, the
    // second degrees into a fraction of a cycle, so 90 degrees becomes 0.25.
    constexpr float twoPi = 6.2831855f;
    constexpr float oneOver360 = 0.0027777778f;

    /** The id stored in "mediaId", or a new one written there when it is missing. */
    ProjectItemID readOrCreateLFOID (juce::ValueTree state, int projectID)
    {
        // The tree is passed by value but still refers to the caller's element, so an id written
        // here lands in the LFO's own state. The write bypasses the undo manager, so no undo step
        // is recorded for it.
        auto id = ProjectItemID::fromProperty (state, ModelIds::mediaId);

        if (! id.isValid())
        {
            id = ProjectItemID::createNewID (projectID);
            state.setProperty (ModelIds::mediaId, id.toString(), nullptr);
        }

        return id;
    }

    // Automated switches and indices arrive as floats and are rounded to the nearest whole state:
    // 0.6 gives 1, while 0.5 goes to the even neighbour 0 in the default rounding mode. The finite
    // test comes first because converting NaN or infinity to int is undefined.
    int roundToState (float v) noexcept
    {
        return std::isfinite (v) ? (int) std::nearbyint (v) : 0;
    }

    // Stands in for a tempo section when a position carries no table. It is static because callers
    // keep a reference to the result.
    const TempoSection& defaultSection()
    {
        static const TempoSection section;
        return section;
    }

    /** The section holding a time, searched from the position's section. */
    int findSectionIndex (const TempoSectionTable& table, const TempoPosition& pos, double t) noexcept
    {
        // The table must not be empty, which both callers check first. The position's index is
        // only a hint and is clamped, in case it does not fit this table.
        const int num = table.size();
        int i = juce::jlimit (0, num - 1, pos.index);

        if (t < pos.time)
        {
            while (i > 0 && t < table.sections[(size_t) i].startTime)
                --i;
        }
        else
        {
            // A time equal to a section's start belongs to that section. With starts at 0, 10 and
            // 20 and a position at time 12 in section 1, t = 20 moves on to section 2, while t = 5
            // walks back to section 0. A time before the first start also gives 0.
            while (i + 1 < num && table.sections[(size_t) i + 1].startTime <= t)
                ++i;
        }

        return i;
    }

    void deselectEverywhere (Selectable* s)
    {
        for (auto* sm : SelectionManager::getAllSelectionManagers())
            sm->deselect (s);
    }
}

//==============================================================================
LFO::LFO (Edit& e, const juce::ValueTree& lfoState, int projectID)
    : EditElement (e, readOrCreateLFOID (lfoState, projectID)),
      AutomatableEditElement (e, const_cast<juce::ValueTree&> (lfoState)),
      state (lfoState)
{
    CRASH_TRACER;
    auto* um = &e.getUndoManager();

    // Each setting falls back to the default given here while its property is missing from the
    // element, and changes made through these values are undoable.
    enabled.referTo (state, ModelIds::enabled, um, 1.0f);
    wave.referTo (state, ModelIds::wave, um, 0.0f);
    sync.referTo (state, ModelIds::sync, um, 1.0f);
    beat.referTo (state, ModelIds::beat, um, 2.0f);
    intensity.referTo (state, ModelIds::intensity, um, 50.0f);
    frequency.referTo (state, ModelIds::frequency, um, 5.0f);
    phase.referTo (state, ModelIds::phase, um, 0.0f);
    offset.referTo (state, ModelIds::offset, um, 0.0f);
    colour.referTo (state, ModelIds::colour, um, getDefaultColour());

    // Registers a parameter, ties it to its stored setting and returns the counted pointer that
    // the member keeps. The cached values must already refer to the state by then, which is why
    // the block above comes first.
    auto add = [this] (AutomatableParameter* p, juce::CachedValue<float>& value)
    {
        addAutomatableParameter (p);
        p->attachToCurrentValue (value);
        return AutomatableParameter::Ptr (p);
    };

    // The ranges of the discrete parameters are the indices the evaluation code switches on, so
    // the maximum, the state count and the name list must change together: nine waves means a
    // maximum of 8 and nine names.
    enabledParam   = add (new DiscreteLabelledParameter ("enabled", TRANS("Enabled"), *this, 0.0f, 1.0f, 2,
                                                         { TRANS("Disabled"), TRANS("Enabled") }), enabled);
    waveParam      = add (new DiscreteLabelledParameter ("wave", TRANS("Wave"), *this, 0.0f, 8.0f, 9, getWaveNames()), wave);
    syncParam      = add (new DiscreteLabelledParameter ("sync", TRANS("Sync"), *this, 0.0f, 1.0f, 2, getSyncNames()), sync);
    beatParam      = add (new DiscreteLabelledParameter ("beat", TRANS("Beat"), *this, 0.0f, 4.0f, 5, getBeatNames()), beat);
    intensityParam = add (new SuffixedParameter ("intensity", TRANS("Intensity"), *this, 0.0f, 100.0f, {}), intensity);
    frequencyParam = add (new SuffixedParameter ("frequency", TRANS("Frequency"), *this, 0.0f, 20.0f, "Hz"), frequency);
    phaseParam     = add (new SuffixedParameter ("phase", TRANS("Phase"), *this, -360.0f, 360.0f,
                                                 juce::String::charToString ((juce::juce_wchar) 0x00b0)), phase);
    offsetParam    = add (new SuffixedParameter ("offset", TRANS("Offset"), *this, -1.0f, 1.0f, {}), offset);

    // A damaged or hand-edited element may hold values no setting can take: they are
    // used limited to their ranges, and said so in the log.
    for (auto* p : getAutomatableParameters())
    {
        const auto stored = state.getProperty (p->getParamID());

        // A missing property is void and simply uses its default, so it is not reported.
        if (! stored.isVoid() && (float) stored != p->getCurrentValue())
            writeLogLine ("LFO " + itemID.toString() + ": the stored " + p->getParamID() + " "
                            + stored.toString() + " is out of range, using " + juce::String (p->getCurrentValue()));
    }

    // Makes the timer one-shot: it stops itself, then announces the change, so a burst of edits to
    // the element ends in a single notification.
    changeTimer.callback = [this]
    {
        changeTimer.stopTimer();
        changed();
    };

    // The flag gets its first value by hand, since the listener only hears of later moves.
    // Listening starts last, so nothing done during construction starts the change timer.
    updateInEdit();
    state.addListener (this);
}

// Testing the parent alone would not do: a deleted track keeps its LFOS child, so an LFO below it
// still has the right parent and only the root differs. The result is kept in an atomic so that
// other threads can ask without touching the tree.
void LFO::updateInEdit()
{
    // Ancestors' moves reach this listener too: removing the LFO's track from the edit
    // tells every tree below it that a parent changed.
    inEdit.store (state.getParent().hasType (ModelIds::LFOS) && state.getRoot() == getEdit().state);
}

LFO::~LFO()
{
    notifyListenersOfDeletion();
    // The listener goes before the timer is stopped; the other way round, a change arriving in
    // between could start the timer again.
    state.removeListener (this);
    changeTimer.stopTimer();

}

juce::Colour LFO::getDefaultColour()
{
    return juce::Colour::fromHSV (1.0f / 9.0f, 1.0f, 1.0f, 1.0f);
}

juce::String LFO::getName()                     { return TRANS("LFO"); }
juce::String LFO::getSelectableDescription()    { return TRANS("LFO"); }

// The order is a contract with getWaveShapeValue(): a name's position is its case number there, so
// "Saw Down" at 3 must stay the falling ramp.
juce::StringArray LFO::getWaveNames()
{
    return { TRANS("Sine"), TRANS("Triangle"), TRANS("Saw Up"), TRANS("Saw Down"), TRANS("Square"),
             TRANS("4 Steps Up"), TRANS("4 Steps Down"), TRANS("8 Steps Up"), TRANS("8 Steps Down") };
}

juce::StringArray LFO::getSyncNames()   { return { TRANS("Time"), TRANS("Beat") }; }

// Positions match the factor table in getCycleLengthInQuarterNotes(): "Quarter" at 2 selects 0.25.
juce::StringArray LFO::getBeatNames()
{
    return { TRANS("Whole"), TRANS("Half"), TRANS("Quarter"), TRANS("Eighth"), TRANS("Sixteenth") };
}

//==============================================================================
float LFO::getWaveShapeValue (int waveIndex, float p) noexcept
{
    // Turns a scaled phase into a staircase from 0 to 1. With four steps, p = 0.6 gives x = 2.4,
    // step 2 and a value of about 0.667. The limit is applied while still a float, because
    // converting an oversized float to int is undefined. The cap at the last step matters at the
    // ends: a falling staircase at p = 0 has x = 4, which must count as step 3 and give 1.
    const auto steps = [] (float x, int numSteps, float stepSize)
    {
        const float f = std::floor (x);
        int k = std::isfinite (f) ? (int) juce::jlimit (-1.0f, (float) numSteps, f) : 0;
        k = std::min (k, numSteps - 1);
        return k < 0 ? 0.0f : (float) k * stepSize;
    };

    switch (waveIndex)
    {
        case 0:  return (std::sin (twoPi * p) + 1.0f) * 0.5f;
        case 1:  return p < 0.5f ? 2.0f * p : 2.0f - 2.0f * p;
        case 2:  return p;
        case 3:  return 1.0f - p;
        case 4:  return p < 0.5f ? 1.0f : 0.0f;
        case 5:  return steps (4.0f * p, 4, 0.33333334f);
        case 6:  return steps (4.0f * (1.0f - p), 4, 0.33333334f);
        case 7:  return steps (8.0f * p, 8, 0.14285715f);
        case 8:  return steps (8.0f * (1.0f - p), 8, 0.14285715f);
        default: return 0.0f;
    }
}

double LFO::getCycleLengthInQuarterNotes (int beatIndex, int denominator) noexcept
{
    static constexpr double factors[] = { 1.0, 0.5, 0.25, 0.125, 0.0625 };

    // An unknown note length gives one quarter note whatever the time signature.
    if (! juce::isPositiveAndBelow (beatIndex, 5))
        return 1.0;

    // The factor is a fraction of a whole note, scaled by the time signature's denominator: a
    // quarter in 4/4 is 4 * 0.25 = 1 quarter note.
    return denominator * factors[beatIndex];
}

float LFO::ParameterSnapshot::getPhase (const TempoPosition& pos) const
{
    const double t = time;
    float p = 0.0f;

    if (sync == 0)
    {
        // Free-running mode counts cycles from edit time 0, with the phase setting added as a time
        // shift. At 5 Hz and 90 degrees the period is 0.2 s and the shift 0.05 s, so t = 0.3 gives
        // fmod (0.35, 0.2) / 0.2 = 0.75. A frequency of 0 makes the period infinite and the result
        // NaN, which the finite test further down turns into 0.
        const float period = 1.0f / frequency;
        const float phaseOffset = (oneOver360 * period) * phase;
        p = (float) std::fmod (t + (double) phaseOffset, (double) period) / period;
    }
    else if (sync == 1)
    {
        const TempoSectionTable* table = pos.table.get();
        const bool hasSections = table != nullptr && ! table->isEmpty();
        const int index = hasSections ? findSectionIndex (*table, pos, t) : 0;

        const auto sectionAt = [&] (int i) -> const TempoSection&
        {
            return hasSections ? table->sections[(size_t) i] : defaultSection();
        };

        // The time as quarter notes since the start of the tempo map: beats into the section,
        // converted by 4 / denominator, plus the quarter notes before it. At 120 bpm in 4/4 from
        // time 0, t = 1.25 s gives 2.5.
        const auto& s = sectionAt (index);
        const double q = (t - s.startTime) * s.beatsPerSecond * 4.0 / s.denominator + s.quarterNotesAtStart;

        int barIndex = index;
        double x = (t - sectionAt (barIndex).timeOfFirstBar) * sectionAt (barIndex).beatsPerSecond;
        double y = sectionAt (barIndex).beatsUntilFirstBar;

        // Beats are measured from the section's first bar line, so x is negative in front of it.
        // While the time lies more than the lead-in y before that line, an earlier section
        // supplies the bar grid.
        while (x < -y && barIndex > 0)
        {
            --barIndex;
            x = (t - sectionAt (barIndex).timeOfFirstBar) * sectionAt (barIndex).beatsPerSecond;
            y = sectionAt (barIndex).beatsUntilFirstBar;
        }

        // Finds the quarter-note position of the bar line at or before the time. The floor also
        // covers the lead-in: with 4 beats per bar, y = 1 and x = -0.5 it gives -4 + 1 = -3, a bar
        // that began three beats before the section. The numerator is held at 1 or more to keep
        // the division defined.
        const auto& barSection = sectionAt (barIndex);
        const int numerator = std::max (1, barSection.numerator);
        const double b = (std::floor (x / numerator) * numerator + y) * 4.0 / barSection.denominator
                           + barSection.quarterNotesAtStart;

        // The cycle restarts at each bar line, because only the distance from the bar start is
        // wrapped. With q = 2.5, b = 0 and half notes in 4/4, the cycle is 2 quarter notes and the
        // phase 1.25 wraps to 0.25, before the phase setting is added as a fraction of a cycle.
        const double cycle = getCycleLengthInQuarterNotes (beat, s.denominator);
        p = (float) std::fmod ((q - b) / cycle, 1.0) + phase * oneOver360;
    }
    else
    {
        return 0.0f;
    }

    // Values out of any stored range (an undefined rate) give the start of the cycle.
    if (! std::isfinite (p))
        return 0.0f;

    // Large values are brought down in one step, so the loops below run only a few times. Those
    // loops leave exactly 1.0 alone, so the wave shapes must accept both ends of the range.
    if (std::abs (p) > 4.0f)
        p -= std::floor (p);

    while (p < 0.0f)  p += 1.0f;
    while (p > 1.0f)  p -= 1.0f;

    return p;
}

float LFO::ParameterSnapshot::getValue (const TempoPosition& pos) const
{
    // The shape is centred on 0, scaled by the intensity and moved to 0.5 plus the offset.
    // Intensity 50 with offset 0 swings between 0.25 and 0.75; an offset of 0.5 would make that
    // 0.75 to 1.25, and the part above 1 is cut off. The enabled flag plays no part in this value.
    const float s = getWaveShapeValue (wave, getPhase (pos));
    const float v = (offset + 0.5f) + (intensity * 0.01f) * (s - 0.5f);
    return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
}

float LFO::ParameterSnapshot::getPeriod (const TempoPosition& pos) const
{
    // A frequency of 0 gives an infinite period, so callers must be ready for that.
    if (sync == 0)
        return 1.0f / frequency;

    if (sync != 1)
        return 0.0f;

    const TempoSectionTable* table = pos.table.get();
    const bool hasSections = table != nullptr && ! table->isEmpty();
    const auto& s = hasSections ? table->sections[(size_t) findSectionIndex (*table, pos, time)] : defaultSection();

    // Quarter notes divided by quarter notes per second: one quarter note at 120 bpm is 1 / 2 =
    // 0.5 s.
    return (float) (getCycleLengthInQuarterNotes (beat, s.denominator) / (s.bpm / 60.0));
}

//==============================================================================
LFO::ParameterSnapshot LFO::readSnapshot (double t) const
{
    // Reads whatever values the parameters hold now; the time is only recorded. The caller must
    // have brought the parameters to that time first and must still hold the lock, or the snapshot
    // could mix settings from two moments.
    ParameterSnapshot s;
    s.time = t;
    s.enabled = roundToState (enabledParam->getCurrentValue()) == 1;
    s.wave = roundToState (waveParam->getCurrentValue());
    s.beat = roundToState (beatParam->getCurrentValue());
    s.sync = roundToState (syncParam->getCurrentValue());
    s.intensity = intensityParam->getCurrentValue();
    s.frequency = frequencyParam->getCurrentValue();
    s.phase = phaseParam->getCurrentValue();
    s.offset = offsetParam->getCurrentValue();
    return s;
}

float LFO::getValueAt (double t)
{
    // Moving the parameters to the time and reading them back has to be one unit, since another
    // thread evaluating at a different time would move the same parameters in between.
    const juce::ScopedLock sl (lfoLock);
    updateParametersAtTime (t);
    const auto snapshot = readSnapshot (t);

    // The position starts at the first section, so the tempo search walks forward from there to
    // the requested time.
    TempoPosition pos (getEdit().getTempoSequence());
    pos.time = 0.0;
    pos.index = 0;
    return snapshot.getValue (pos);
}

LFO::ParameterSnapshot LFO::getCurveSnapshot (double t) const
{
    // Reads the curves directly instead of moving the parameters to the time, so the LFO's live
    // state is untouched. That makes it usable for times other than the one being played.
    const auto valueOf = [this, t] (const AutomatableParameter::Ptr& p)
    {
        auto& curve = p->getCurve();
        return curve.getNumPoints() > 0 ? curve.getValueAt (t) : p->getCurrentValue();
    };

    ParameterSnapshot s;
    s.time = t;
    s.enabled = roundToState (valueOf (enabledParam)) == 1;
    s.wave = roundToState (valueOf (waveParam));
    s.beat = roundToState (valueOf (beatParam));
    s.sync = roundToState (valueOf (syncParam));
    s.intensity = valueOf (intensityParam);
    s.frequency = valueOf (frequencyParam);
    s.phase = valueOf (phaseParam);
    s.offset = valueOf (offsetParam);
    return s;
}

bool LFO::isEnabledAt (double t)
{
    float value = 0.0f;

    {
        // The lock covers only the curve evaluation and is released before the fallback below.
        const juce::ScopedLock sl (lfoLock);

        if (getCurveValues (*enabledParam, t, 0.0, &value, 1))
            return roundToState (value) == 1;
    }

    return roundToState (enabledParam->getCurrentValue()) == 1;
}

//==============================================================================
void LFO::valueTreeChanged()
{
    // A running timer is not restarted, so a steady stream of changes still gets reported about
    // every 33 ms instead of being postponed until it ends.
    if (! changeTimer.isTimerRunning())
        changeTimer.startTimer (33);
}

void LFO::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    valueTreeChanged();

    // Changes in child trees arrive here too, hence the comparison with the LFO's own state.
    // Panels showing this LFO are refreshed at once, without waiting for the timer.
    if (tree == state && id == ModelIds::sync)
        SelectionManager::refreshSelectionsContaining (this);
}

void LFO::removeFromEdit()
{
    CRASH_TRACER;
    // Taking the element out makes the track's list drop its reference, which may be the last one.
    // This pointer keeps the object alive until the track visit below has finished reading its id.
    LFO::Ptr keepAlive (this);
    auto& e = getEdit();

    deselectEverywhere (this);

    for (auto* p : e.getAllAutomatableParams (true))
        if (p->getAutomationSourceID() == itemID)
            p->setAutomationSource (nullptr);

    if (auto* track = e.getTrackContainingLFO (this))
        track->removeLFO (*this);

    e.visitAllTracks ([this, &e] (Track& t)
    {
        // Tracks showing one of this LFO's parameters would be left with an id that no longer
        // leads to an element in the edit. Both values are reset through the undo manager, so
        // undoing the removal brings them back as well.
        if (t.currentAutoParamFilter.get() == itemID)
        {
            t.currentAutoParamFilter.setValue (ProjectItemID(), &e.getUndoManager());
            t.currentAutoParamTag.setValue ({}, &e.getUndoManager());
        }

        return true;
    }, true);
}

//==============================================================================
LFOList::LFOList (Track& t, const juce::ValueTree& lfosState)
    : ValueTreeObjectList<LFO, juce::CriticalSection> (lfosState), track (t)
{
    // Called here and not from the base constructor, because building the objects needs this
    // class's overrides and the track reference.
    populateObjects();
}

LFOList::~LFOList()
{
    cancelPendingUpdate();
    // Must happen in this destructor: once the base destructor runs, the destroyObject() override
    // can no longer be reached.
    releaseAllObjects();
}

juce::ReferenceCountedArray<LFO> LFOList::getLFOs() const
{
    // The result holds its own references, so a caller can go through it without the lock even if
    // an LFO leaves the list meanwhile.
    juce::ReferenceCountedArray<LFO> result;
    const juce::ScopedLock sl (listLock);

    for (auto* l : objectArray)
        result.add (l);

    return result;
}

bool LFOList::isSuitableChild (const juce::ValueTree& v) const
{
    return v.hasType (ModelIds::LFO);
}

LFO* LFOList::createNewObject (const juce::ValueTree& v)
{
    auto& e = track.edit;
    const auto id = ProjectItemID::fromProperty (v, ModelIds::mediaId);

    // An element put back (by an undo) while its LFO is still referenced gets the same object.
    if (id.isValid())
        if (auto* existing = dynamic_cast<LFO*> (e.findEditElementForID (id)))
            if (existing->state == v)
            {
                existing->incReferenceCount();
                return existing;
            }

    auto* lfo = new LFO (e, v, e.getProjectID());
    // This is the list's own reference, taken by hand because the list stores plain pointers;
    // destroyObject() gives it back.
    lfo->incReferenceCount();
    return lfo;
}

void LFOList::destroyObject (LFO* lfo)
{
    deselectEverywhere (lfo);
    // Deletes the LFO only if nobody else holds it. A parameter still pointing to it keeps it
    // alive, and createNewObject() can then pick it up again after an undo.
    lfo->decReferenceCount();
}

void LFOList::handleAsyncUpdate()
{
    // Runs later on the message thread, once for a whole batch of additions and removals. Any
    // parameter in the edit may name an LFO that has just come or gone, so all of them are told to
    // update their source.
    track.changed();

    for (auto* p : track.edit.getAllAutomatableParams (true))
        p->updateAutomationSource();
}

LFO::Ptr LFOList::pasteLFO (Track& track, int index, const juce::ValueTree& lfoState, SelectionManager* sm)
{
    CRASH_TRACER;
    auto& e = track.edit;
    auto* um = &e.getUndoManager();
    auto lfos = track.state.getChildWithName (ModelIds::LFOS);

    if (! lfos.isValid())
    {
        lfos = juce::ValueTree (ModelIds::LFOS);
        track.state.addChild (lfos, -1, um);
    }

    // The index counts LFOs, whereas the tree needs a child position, and the two can differ if
    // LFOS has other children. The LFO at the index is therefore looked up in the tree; -1 means
    // append, which also covers a negative index.
    int childIndex = -1;

    if (auto* list = track.getLFOList())
    {
        const auto existing = list->getLFOs();

        if (juce::isPositiveAndBelow (index, existing.size()))
            childIndex = lfos.indexOf (existing.getObjectPointerUnchecked (index)->state);
    }

    auto newState = lfoState;

    // A tree can have only one parent, so a state still attached somewhere is copied. A detached
    // one is inserted as it is and becomes the new LFO's element.
    if (newState.getParent().isValid())
        newState = lfoState.createCopy();

    lfos.addChild (newState, childIndex, um);

    // The track's list creates the LFO in response to the added child, so it is found afterwards
    // by its element.
    for (auto* lfo : e.getAllLFOs())
    {
        if (lfo->state == newState)
        {
            if (sm != nullptr)
                sm->select (lfo, false);

            return lfo;
        }
    }

    return {};
}

} // namespace quorvelle_engine
