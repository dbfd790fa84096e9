// Low-frequency oscillators that live on tracks and modulate other parameters, and the track's list of them.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>   // the colour converter of cached values
#include <quorvelle_engine/model/edit/quorvelle_EditElement.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableEditElement.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/utilities/quorvelle_ValueTreeObjectList.h>
#include <quorvelle_engine/utilities/quorvelle_LambdaTimer.h>

namespace quorvelle_engine
{

class Track;
class SelectionManager;

//==============================================================================
/** An oscillator stored as an LFO element under a track's LFOS child. Its output, a
    value in 0..1, drives every parameter that names it as automation source; its own
    settings are automatable parameters tied to the element's properties.
*/
class LFO  : public EditElement,
             public AutomatableEditElement,
             private juce::ValueTree::Listener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LFO>;

    /** Builds the LFO over its element; a missing or unreadable "mediaId" gets a new id
        in the given project, written to the element.
    */
    LFO (Edit&, const juce::ValueTree& lfoState, int projectID);
    ~LFO() override;

    //==============================================================================
    /** The values one output is computed from, read together at one time. */
    struct ParameterSnapshot
    {
        double time = 0.0;
        bool enabled = true;
        int wave = 0, beat = 2, sync = 1;
        float intensity = 50.0f, frequency = 5.0f, phase = 0.0f, offset = 0.0f;

        /** The output in 0..1 at the snapshot's time; the tempo section is searched from
            the position's section.
        */
        float getValue (const TempoPosition&) const;

        /** The length of one cycle in seconds at the snapshot's time (0 for a sync mode
            other than free or synced).
        */
        float getPeriod (const TempoPosition&) const;

        /** The phase in 0..1 that the output's wave shape is evaluated at. */
        float getPhase (const TempoPosition&) const;
    };

    /** The wave shape s(p) of a shape index for a phase p; 0 for an unknown index. */
    static float getWaveShapeValue (int wave, float phase) noexcept;

    /** The length of one synced cycle in quarter notes for a note-length index. */
    static double getCycleLengthInQuarterNotes (int beat, int denominator) noexcept;

    /** The output at an edit time: the LFO's own parameters are brought to the time
        under the LFO's lock and read into a snapshot.
    */
    float getValueAt (double time);

    /** The values of the eight parameters' curves at a time (the current value for a
        parameter without points), rounded like a snapshot.
    */
    ParameterSnapshot getCurveSnapshot (double time) const;

    /** Whether the LFO is on at a time: from the Enabled curve when it has points, else
        from the cached "enabled" value.
    */
    bool isEnabledAt (double time);

    /** Deselects the LFO, clears it as source of every parameter of the edit, removes its
        element from its track and stops tracks showing its parameters.
    */
    void removeFromEdit();

    /** Whether the LFO's element sits under a track's LFOS in its edit. An LFO outside
        (its element removed, its track deleted) may still be held by the parameters it
        drove; they leave it alone until an undo puts it back. Any thread.
    */
    bool isInEdit() const noexcept                      { return inEdit.load(); }

    static juce::StringArray getWaveNames();
    static juce::StringArray getSyncNames();
    static juce::StringArray getBeatNames();

    //==============================================================================
    juce::String getName() override;
    juce::String getSelectableDescription() override;
    Edit& getEdit() const override                      { return EditElement::edit; }

    juce::ValueTree state;
    juce::CachedValue<float> enabled, wave, beat, sync, intensity, frequency, phase, offset;
    juce::CachedValue<juce::Colour> colour;

    AutomatableParameter::Ptr enabledParam, waveParam, syncParam, beatParam,
                              intensityParam, frequencyParam, phaseParam, offsetParam;

    /** Serialises evaluation of the LFO (its parameters brought to a time and read). */
    juce::CriticalSection lfoLock;

    /** The default display colour: hue 1/9, full saturation and brightness. */
    static juce::Colour getDefaultColour();

private:
    LambdaTimer changeTimer;
    std::atomic<bool> inEdit { false };

    void updateInEdit();

    ParameterSnapshot readSnapshot (double time) const;
    void valueTreeChanged();
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override          { valueTreeChanged(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override   { valueTreeChanged(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override           { valueTreeChanged(); }
    void valueTreeParentChanged (juce::ValueTree&) override                          { updateInEdit(); valueTreeChanged(); }
    void valueTreeRedirected (juce::ValueTree&) override                             { valueTreeChanged(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LFO)
};

//==============================================================================
/** A track's LFOs, one per LFO child of its LFOS element, in child order. */
class LFOList  : public ValueTreeObjectList<LFO, juce::CriticalSection>,
                 private juce::AsyncUpdater
{
public:
    LFOList (Track&, const juce::ValueTree& lfosState);
    ~LFOList() override;

    /** The LFOs in child order. */
    juce::ReferenceCountedArray<LFO> getLFOs() const;

    /** Pastes an LFO element into a track's LFOS (made when missing) before the LFO at
        the index, or at the end for an index past the last; selects the new LFO in the
        selection manager when given and returns it (null when none was made).
    */
    static LFO::Ptr pasteLFO (Track&, int index, const juce::ValueTree& lfoState, SelectionManager*);

    Track& track;

private:
    bool isSuitableChild (const juce::ValueTree&) const override;
    LFO* createNewObject (const juce::ValueTree&) override;
    void destroyObject (LFO*) override;
    void objectWasAdded (LFO*) override                 { triggerAsyncUpdate(); }
    void objectWasRemoved (LFO*) override               { triggerAsyncUpdate(); }
    void objectsWereReordered() override                {}
    void handleAsyncUpdate() override;

    JUCE_DECLARE_NON_COPYABLE (LFOList)
};

} // namespace quorvelle_engine
