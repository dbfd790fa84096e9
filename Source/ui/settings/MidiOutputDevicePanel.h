// The property panel of the MIDI outputs that the MIDI devices page shows for the output
// chosen in its list.
#pragma once

#include "../properties/UIPropertySet.h"

namespace quorvelle_engine { class MidiOutputDevice; }

//==============================================================================
/** The rows of a MIDI output: its shown name, MIDI timecode and clock, the pre-delay of
    its notes, and the program-name set of the instrument behind it, with rows that make a
    new set (empty or from a ready-made one) and delete the output's set.
*/
class MidiOutputDeviceSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** A positive delay reads "20 ms (Late)", a negative one "-5 ms (Early)", none "0". */
    static juce::String getPreDelayText (int milliseconds);

    /** The ready-made sets offered for a new set: "<None>" first, then the library's
        entries sorted ignoring case.
    */
    static juce::StringArray getPresetChoices();

    /** Asks for the new set's name and the ready-made set it starts from, makes it and
        gives it to the output; Cancel makes nothing.
    */
    static void createNewSet (quorvelle_engine::MidiOutputDevice&);

    /** Keeps the name field of the new-set box following the chosen ready-made set for as
        long as the user has typed no name of their own.
    */
    struct ComboBoxListenerEx  : public juce::ComboBox::Listener
    {
        ComboBoxListenerEx (juce::ComboBox& c, juce::TextEditor& f) noexcept  : combo (c), field (f) {}

        void comboBoxChanged (juce::ComboBox*) override;

        juce::String lastText;
        juce::ComboBox& combo;
        juce::TextEditor& field;
    };

    /** The box that asks for a new set's name and ready-made set: a question in the look of
        the application's alert boxes, with a "setName" field and a "Preset:" choice;
        OK (Return) ends it with 1, Cancel (Escape) with 0.
    */
    class NewSetBox;
};
