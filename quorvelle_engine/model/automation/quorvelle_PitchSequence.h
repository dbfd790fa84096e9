#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/model/clips/quorvelle_TrackItem.h>
#include <quorvelle_engine/utilities/quorvelle_ValueTreeObjectList.h>

namespace quorvelle_engine
{

class Edit;
class Track;
class PitchSequence;

//==============================================================================
/** One key change: a PITCH child of the edit's PITCHSEQUENCE tree, giving the key's
    root (a MIDI note number) from a beat position on. It is an item of the edit's tempo
    track; its tree carries no id, so it has item id 0 and is not entered in the edit's
    registry of elements.
*/
class PitchSetting  : public TrackItem
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PitchSetting>;

    PitchSetting (PitchSequence&, const juce::ValueTree&);
    ~PitchSetting() override;

    juce::String getSelectableDescription() override;

    /** The note name of the pitch without octave ("C", "C#" ...); empty outside 0 ... 127. */
    juce::String getName() override;
    /** The edit's tempo track, where key changes are shown. */
    Track* getTrack() const override;
    /** The start beat in seconds, through the edit's tempo sequence. */
    double getStartTime() const override;
    /** The start of the next key change, or this one's start + 1 s for the last. */
    double getEndTime() const override;
    double getLength() const override           { return getEndTime() - getStartTime(); }
    double getOffset() const override           { return 0.0; }

    /** Removes this key change unless it is the only one. */
    void removeFromEdit();

    PitchSequence& sequence;
    juce::ValueTree state;
    juce::CachedValue<double> startBeat;   // property "start", in beats
    juce::CachedValue<int> pitch;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchSetting)
};

//==============================================================================
/** The key changes of an edit, kept sorted by their start beat. */
class PitchSequence
{
public:
    explicit PitchSequence (Edit&);
    ~PitchSequence();

    /** Attaches the sequence to its PITCHSEQUENCE tree: builds the list, adds pitch 60 at
        beat 0 when there is no key change, and sorts the children.
    */
    void loadFromState (Edit&, const juce::ValueTree& pitchSequenceTree);

    Edit& getEdit() const noexcept                      { return *edit; }
    const juce::ValueTree& getState() const noexcept    { return state; }

    int getNumPitches() const;
    PitchSetting* getPitch (int index) const;
    int indexOfPitch (const PitchSetting*) const;

    /** The last key change whose start is at or before the beat, else the first; null
        when there is none.
    */
    PitchSetting* getPitchAtBeat (double beat) const;

    /** Adds a key change at a beat, or sets the pitch of the one already starting there
        (limited to 127). A negative pitch copies the key in force.
    */
    PitchSetting::Ptr insertPitch (int pitch, double beat);

    /** Moves a key change (never the first) by a number of beats, snapped to 1/32 beat
        (1/24 under a triplet time signature), and keeps the list sorted.
    */
    void movePitchStart (int index, double deltaBeats);

    /** Sorts the PITCH children by their start, keeping the order of equal starts. */
    void sortPitches();

    /** Delivers a pending list update at once. */
    void flushPendingUpdates();

    class PitchList;

private:
    Edit* edit = nullptr;
    juce::ValueTree state;
    std::unique_ptr<PitchList> list;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchSequence)
};

class PitchSequence::PitchList  : public ValueTreeObjectList<PitchSetting, juce::DummyCriticalSection>,
                                  private juce::AsyncUpdater
{
public:
    PitchList (PitchSequence&, const juce::ValueTree&);
    ~PitchList() override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    bool isSuitableChild (const juce::ValueTree&) const override;
    PitchSetting* createNewObject (const juce::ValueTree&) override;
    void destroyObject (PitchSetting*) override;
    void objectWasAdded (PitchSetting*) override       { triggerUpdate(); }
    void objectWasRemoved (PitchSetting*) override     { triggerUpdate(); }
    void objectsWereReordered() override               { triggerUpdate(); }

    void flush()                                       { handleUpdateNowIfNeeded(); }

private:
    PitchSequence& sequence;

    void triggerUpdate();
    void handleAsyncUpdate() override;
};

} // namespace quorvelle_engine
