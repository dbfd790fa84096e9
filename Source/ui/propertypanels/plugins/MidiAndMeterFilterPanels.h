// The panels of the MIDI patch bay, MIDI modifier, level meter and freeze point plug-ins.
#pragma once

#include "AudioFilterBaseSelectableClass.h"

/** The MIDI patch bay: a destination chooser per source channel, reset and block all. */
class MidiPatchBayFilterSelectableClass  : public AudioFilterBaseSelectableClass
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** "Block channel", then "1" to "16": a choice's index is the destination it sets. */
    static juce::StringArray getChoices();
};

/** The MIDI modifier: the transposition in semitones and a menu of intervals. */
class MidiModifierFilterSelectableClass  : public AudioFilterBaseSelectableClass
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;
};

/** The level meter: its mode, MIDI activity and a large meter. */
class LevelMeterFilterSelectableClass  : public AudioFilterBaseSelectableClass
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** "Peak", "RMS", "Sum & difference", by mode. */
    static juce::StringArray getModeNames();
};

/** The freeze point: freezing or unfreezing its track. */
class FreezePointFilterSelectableClass  : public AudioFilterBaseSelectableClass
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;
};
