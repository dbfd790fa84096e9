// The panels of the built-in reverb, phaser, low-pass / high-pass filter, delay and
// chorus plug-ins.
#pragma once

#include "AudioFilterBaseSelectableClass.h"

namespace quorvelle_engine { class Edit; class EditViewState; }

/** The length in seconds of one beat (a 1/denominator note) at the edit cursor: of the
    tempo in force at the cursor and the time signature in force at that tempo's start.
    0 when the edit has no tempo or time signature.
*/
double getBeatLengthAtCursor (quorvelle_engine::Edit&, const quorvelle_engine::EditViewState&);

/** The menu of intervals from two octaves up to two octaves down that the pitch rows
    offer; each item's id is 65536 + 256 x its shift in semitones.
*/
juce::PopupMenu createPitchMenu();

/** The shift in semitones of a pitch menu item. */
float getSemitonesForPitchMenuId (int id);

//==============================================================================
/** The reverb: six sliders bound to its parameters. */
class ReverbFilterSelectableClass  : public AudioFilterBaseSelectableClass
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;
};

//==============================================================================
/** The phaser: speed, depth and feedback, and a menu that sets the speed from the tempo. */
class PhaserFilterSelectableClass  : public AudioFilterBaseSelectableClass
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The rate in Hz of a tempo menu choice (32 x the length in beats) for a beat
        length in seconds.
    */
    static double getRateForChoice (int menuId, double beatSeconds);
};

//==============================================================================
/** The low-pass / high-pass filter: its cut-off and its mode. */
class LowPassFilterSelectableClass  : public AudioFilterBaseSelectableClass
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;
};

//==============================================================================
/** The delay: length, feedback, mix, and a menu that sets the length from the tempo. */
class DelayFilterSelectableClass  : public AudioFilterBaseSelectableClass
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The length in ms, limited to 1 .. 1000, of a tempo menu choice (the length in
        1/960 beat) for a beat length in seconds.
    */
    static int getLengthForChoice (int menuId, double beatSeconds);
};

//==============================================================================
/** The chorus: depth, speed, width and mix. */
class ChorusFilterSelectableClass  : public AudioFilterBaseSelectableClass
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;
};

//==============================================================================
/** The pitch shifter: the shift, a menu of intervals, the algorithm and its options. */
class PitchShiftFilterSelectableClass  : public AudioFilterBaseSelectableClass
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The time-stretch mode a "Type" choice stands for: the list's Elastique modes 6 to 9,
        Melodyne (5) after them, 0 for any other text.
    */
    static int getModeForChoice (const juce::String&);
};
