// The panels of step clips and of the sections of their sequence.
#pragma once

#include "ClipPropertyPanelBase.h"

#include <quorvelle_engine/model/clips/quorvelle_StepClip.h>

namespace quorvelle_engine { class MidiClip; }

//==============================================================================
/** The panel class of step clips: times, speed, colour, velocity and mute of the
    output, the whole-clip pattern buttons, adding a channel and rendering to a MIDI clip.
*/
class StepClipSelectableClass  : public ClipSelectableClass
{
public:
    bool canClassesBeSelectedTogether (const quorvelle_engine::SelectableClass*) override;
    bool pasteClipboard (const quorvelle_engine::SelectableList&, quorvelle_engine::EditViewState*) override   { return false; }

    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The step clips of the list, each once, in list order. */
    static juce::Array<quorvelle_engine::StepClip*> getStepClips (const quorvelle_engine::SelectableList&);

    /** Puts a MIDI clip over the step clip's time range on its track, holding the notes
        the step clip plays at the same places. Null when none could be made.
    */
    static quorvelle_engine::MidiClip* renderToMidiClip (quorvelle_engine::StepClip&, quorvelle_engine::EditViewState&,
                                                        quorvelle_engine::SelectionManager*);

    /** Saves the clip as a step-clip preset, after the "Create Preset" menu's choice:
        1 without its patterns, 2 with them, 0 nothing.
    */
    static void saveStepClipPreset (int menuResult, quorvelle_engine::StepClip*);
};

//==============================================================================
/** The panel class of the sections of a step clip's sequence: which pattern a section
    plays, the pattern's steps, new and copied patterns, and inserting, appending and
    removing sections.
*/
class StepClipPatternSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    bool canObjectsBeSelectedTogether (quorvelle_engine::Selectable*, quorvelle_engine::Selectable*) override;
    void deleteSelected (const quorvelle_engine::SelectableList&, bool partOfCut) override;

    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    using Section = quorvelle_engine::StepClip::PatternInstance;

    /** The sections of the list, each once, in list order. */
    static juce::Array<Section*> getPatternInstances (const quorvelle_engine::SelectableList&);

    /** Takes the sections out of their clip's sequence. */
    static void removeSections (const juce::Array<Section*>&);

    /** "1 Bar, 8 Steps Per Bar", "2 Bars, 16 Steps Per Bar". */
    static juce::String getPatternLengthMenuText (int bars, int stepsPerBar);

    /** The twelve step lengths, "1 beat" to "1/64 beat", and their values in beats. */
    static const juce::StringArray& getStepLengthNames();
    static double getStepLength (int index);

    /** The beats of a bar of the time signature in force at the clip's start (4 without one). */
    static int getBeatsPerBar (const quorvelle_engine::StepClip&);
};
