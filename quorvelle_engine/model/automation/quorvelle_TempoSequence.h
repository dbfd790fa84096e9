#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSections.h>
#include <quorvelle_engine/model/clips/quorvelle_TrackItem.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>
#include <quorvelle_engine/utilities/quorvelle_CurveEditorPoint.h>
#include <quorvelle_engine/utilities/quorvelle_ValueTreeObjectList.h>

#include <atomic>
#include <memory>
#include <vector>

namespace quorvelle_engine
{

class Edit;
class Track;
class TempoSequence;

//==============================================================================
/** One tempo point: a TEMPO child of the edit's TEMPOSEQUENCE tree. Selected on the
    tempo curve, it is that curve's point: the tempo curve editor sets its index and
    editor when it selects it.
*/
class TempoSetting  : public juce::ReferenceCountedObject,
                      public CurveEditorPoint
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TempoSetting>;

    TempoSetting (TempoSequence&, const juce::ValueTree&);
    ~TempoSetting() override;

    juce::String getSelectableDescription() override;

    /** Sets start beat, tempo and curve. The tempo is limited to 20 ... 300 bpm and the
        curve to -1 ... 1; nothing happens when nothing would change. With
        keepContentInPlace, the edit's tempo-following content keeps its beats.
    */
    void set (int startBeat, double bpm, float curve, bool keepContentInPlace);

    /** Removes this point (even the first, while others remain), keeping the content
        at its musical positions.
    */
    void removeFromEdit();

    double getStartTime() const noexcept        { return startTime; }
    double getBpm() const                       { return bpm.get(); }
    float getCurve() const                      { return curve.get(); }
    int getStartBeat() const                    { return startBeat.get(); }

    TempoSequence& getSequence() const noexcept { return ownerSequence; }
    Edit& getEdit() const noexcept;

    TempoSequence& ownerSequence;
    juce::ValueTree state;
    juce::CachedValue<int> startBeat;
    juce::CachedValue<double> bpm;
    juce::CachedValue<float> curve;
    double startTime = 0.0;     // written by every rebuild of the section table

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoSetting)
};

//==============================================================================
/** One time signature: a TIMESIG child of the edit's TEMPOSEQUENCE tree, shown as an
    item of the edit's tempo track. Its tree carries no id, so it has item id 0 and is
    not entered in the edit's registry of elements.
*/
class TimeSigSetting  : public TrackItem
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TimeSigSetting>;

    TimeSigSetting (TempoSequence&, const juce::ValueTree&);
    ~TimeSigSetting() override;

    juce::String getSelectableDescription() override;

    /** The numerator, "/" and the denominator, e.g. "6/8". */
    juce::String getName() override;
    /** The edit's tempo track, where time signatures are shown. */
    Track* getTrack() const override;
    double getStartTime() const override        { return startTime; }
    /** The start of the next time signature, or this one's start + 1 s for the last. */
    double getEndTime() const override;
    double getLength() const override           { return getEndTime() - getStartTime(); }
    double getOffset() const override           { return 0.0; }

    /** Parses a text such as "6/8": the number before the first "/" becomes the
        numerator, that after the last "/" the denominator. Text without "/" is ignored.
    */
    void setStringTimeSig (const juce::String&);

    TempoSequence& ownerSequence;
    juce::ValueTree state;
    juce::CachedValue<int> startBeat, numerator, denominator;
    juce::CachedValue<bool> triplets;
    double startTime = 0.0;     // written by every rebuild of the section table

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeSigSetting)
};

//==============================================================================
/** The base of the two lists of a tempo sequence: mirrors one kind of child of the
    TEMPOSEQUENCE tree and asks for a table rebuild after every change.
*/
template <typename SettingType>
class TempoAndTimeSigListBase  : public ValueTreeObjectList<SettingType, juce::DummyCriticalSection>,
                                 private juce::AsyncUpdater
{
public:
    TempoAndTimeSigListBase (TempoSequence& ts, const juce::ValueTree& parent, const juce::Identifier& childType)
        : ValueTreeObjectList<SettingType, juce::DummyCriticalSection> (parent), sequence (ts), type (childType)
    {
        this->populateObjects();
    }

    ~TempoAndTimeSigListBase() override
    {
        cancelPendingUpdate();
        this->releaseAllObjects();
    }

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&) override
    {
        if (tree.getParent() == this->parentTree && isSuitableChild (tree))
            triggerRebuild();
    }

    bool isSuitableChild (const juce::ValueTree& v) const override      { return v.hasType (type); }

    SettingType* createNewObject (const juce::ValueTree& v) override
    {
        auto* s = new SettingType (sequence, v);
        s->incReferenceCount();
        return s;
    }

    void destroyObject (SettingType* s) override                         { s->decReferenceCount(); }
    void objectWasAdded (SettingType*) override                          { triggerRebuild(); }
    void objectWasRemoved (SettingType*) override                        { triggerRebuild(); }
    void objectsWereReordered() override                                 { triggerRebuild(); }

    /** Runs a pending rebuild request now (tests and immediate readers). */
    void flushPendingRebuild()                                           { handleUpdateNowIfNeeded(); }

protected:
    void triggerRebuild();
    void handleAsyncUpdate() override;

    TempoSequence& sequence;
    juce::Identifier type;
};

//==============================================================================
/** A cursor over the section table that steps by beats and bars without searching the
    table again. It keeps the table it was set on, so it stays consistent while the
    sequence is rebuilt.
*/
struct TempoPosition
{
    explicit TempoPosition (const TempoSequence&);

    /** Sets the time and finds the last section that starts at or before it. */
    void setTime (double time);
    /** Moves by a number of beats (negative moves back), crossing sections. */
    void addBeats (double beats);
    /** Moves by whole bars, one bar at a time, each bar being the numerator of the
        section the position is in.
    */
    void addBars (int bars);
    /** Moves to a zero-based bar and beat. */
    void setBarsBeats (int bars, double beats);

    double getTime() const noexcept             { return time; }
    double getBeats() const noexcept;
    const TempoSection& getCurrentSection() const noexcept;

    const TempoSequence& sequence;
    TempoSectionTablePtr table;
    double time = 0.0;
    int index = 0;
};

//==============================================================================
/** An edit's tempo points and time signatures, and the conversions between edit time
    (seconds) and musical position (beats, and bars with beats).

    The conversions read an immutable section table through a shared pointer, so any
    thread may call them without locks and without allocating; the message thread
    builds every new table in a fresh array and swaps the pointer. A replaced table is
    kept until no reader holds it, so it is never freed under a reader.
*/
class TempoSequence  : public Selectable,
                       private juce::AsyncUpdater
{
public:
    explicit TempoSequence (Edit&);
    ~TempoSequence() override;

    /** Attaches the sequence to its TEMPOSEQUENCE tree: builds both lists, adds a 120 bpm
        point and a 4/4 time signature when either list is empty, repairs the start beats
        and builds the section table.
    */
    void loadFromState (Edit&, const juce::ValueTree& tempoSequenceTree);

    juce::String getSelectableDescription() override;

    Edit& getEdit() const noexcept                      { return *edit; }
    const juce::ValueTree& getState() const noexcept    { return state; }

    //==============================================================================
    double timeToBeats (double time) const noexcept;
    double beatsToTime (double beats) const noexcept;
    void timeToBarsBeats (double time, int& bars, double& beats) const noexcept;
    double barsBeatsToTime (int bars, double beats) const noexcept;
    double getBpmAt (double time) const noexcept;
    double timeToQuarterNotes (double time) const noexcept;
    double quarterNotesToTime (double quarterNotes) const noexcept;

    TempoSetting* getTempoAtBeat (int beat) const;
    TempoSetting* getTempoAt (double time) const;
    TimeSigSetting* getTimeSigAtBeat (int beat) const;
    TimeSigSetting* getTimeSigAt (double time) const;

    int getNumTempos() const;
    TempoSetting* getTempo (int index) const;
    int getNumTimeSigs() const;
    TimeSigSetting* getTimeSig (int index) const;

    /** The current section table. Callable from any thread; hold the pointer for as long
        as the sections are used.
    */
    TempoSectionTablePtr getSections() const noexcept   { return sectionTable.load(); }

    /** The tempo on the curve from one point to the next at a beat. */
    static double getBpmBetween (const TempoSetting& from, const TempoSetting* next, double beat);

    //==============================================================================
    TempoSetting::Ptr insertTempo (double time, juce::UndoManager*);
    TimeSigSetting::Ptr insertTimeSig (double time, juce::UndoManager*);
    void removeTempo (int index, bool remapEdit);
    void removeTimeSig (int index);
    void removeTemposBetween (double startTime, double endTime);
    void moveTempoStart (int index, int deltaBeats);
    void moveTimeSigStart (int index, int deltaBeats);

    /** A TEMPO tree with the three properties. */
    static juce::ValueTree createTempoTree (int startBeat, double bpm, float curve);

    /** Rebuilds the section table from the two lists now. On the message thread the old
        table is kept until its readers have let it go and the change is announced; on the
        thread that loads the edit the old table simply goes.
    */
    void rebuildSections();

    /** Delivers any pending list updates and change notices at once. */
    void flushPendingUpdates();

    /** Upper limit for start beats moved by the move operations. */
    static constexpr int maxStartBeat = 134217727;

private:
    template <typename> friend class TempoAndTimeSigListBase;
    friend class TempoSetting;
    friend class TimeSigSetting;

    class TempoSettingList;
    class TimeSigList;

    Edit* edit = nullptr;
    juce::ValueTree state;
    std::unique_ptr<TempoSettingList> tempos;
    std::unique_ptr<TimeSigList> timeSigs;

    std::atomic<TempoSectionTablePtr> sectionTable;
    std::vector<TempoSectionTablePtr> retiredTables;   // message thread only

    void handleAsyncUpdate() override;
    void releaseUnusedTables();
    bool canScheduleUpdates() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoSequence)
};

class TempoSequence::TempoSettingList  : public TempoAndTimeSigListBase<TempoSetting>
{
public:
    TempoSettingList (TempoSequence&, const juce::ValueTree&);
};

class TempoSequence::TimeSigList  : public TempoAndTimeSigListBase<TimeSigSetting>
{
public:
    TimeSigList (TempoSequence&, const juce::ValueTree&);
};

} // namespace quorvelle_engine
