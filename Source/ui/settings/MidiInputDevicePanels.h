// The property panels of the MIDI inputs that the MIDI devices page shows for the input
// chosen in its list, with the on-screen keyboard that plays into the input.
#pragma once

#include "../properties/UIPropertySet.h"

namespace quorvelle_engine { class MidiInputDevice; }

//==============================================================================
/** The rows of a MIDI input: how recorded MIDI is added, the channels let in, the
    channel and program given to recorded MIDI, quantising, full velocity, the time
    adjustment, controller remapping, monitoring and recording to note automation. A
    virtual input also picks the ports it merges and can be deleted. Every write goes to
    each MIDI input of the selection.
*/
class MidiInputDeviceSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    explicit MidiInputDeviceSelectableClass (bool physical) noexcept   : isPhysical (physical) {}

    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The four ways newly recorded MIDI is added, as the "Action" row offers them. */
    static juce::StringArray getRecordActionNames();

    /** Stores the program (limited to 0 .. 128) and, when it is a program, sends the
        bank and program change; without a channel nothing can be sent and a bubble on
        the panel's "Channel" row says so.
    */
    static void setProgramAndSendChange (quorvelle_engine::MidiInputDevice&, int program);

    /** "+" for a positive value, the value with two decimals, " ms", then whether the
        recording moves earlier or later.
    */
    static juce::String getTimeAdjustText (double milliseconds);

    /** The bank, the shown program number and the program's name, as the "Program" row
        reads; "None" below program 1.
    */
    static juce::String getProgramText (quorvelle_engine::MidiInputDevice&);

private:
    const bool isPhysical;

    void showProgramMenu (quorvelle_engine::MidiInputDevice&);
    static void showSourceMenu (quorvelle_engine::MidiInputDevice&);
};

/** The panel of a MIDI input port of the system. */
class PhysicalMidiInputDeviceSelectableClass  : public MidiInputDeviceSelectableClass
{
public:
    PhysicalMidiInputDeviceSelectableClass() noexcept   : MidiInputDeviceSelectableClass (true) {}
};

/** The panel of a virtual MIDI input, which also names its "Delete" button. */
class VirtualMidiInputDeviceSelectableClass  : public MidiInputDeviceSelectableClass
{
public:
    VirtualMidiInputDeviceSelectableClass() noexcept   : MidiInputDeviceSelectableClass (false) {}

    juce::var getProperty (const GetPropertyParams&) override;
};

//==============================================================================
/** A keyboard whose keys play into a MIDI input as if the notes came from its device. */
class MidiSoftKeyboardComp  : public juce::MidiKeyboardComponent,
                              public juce::TooltipClient
{
public:
    explicit MidiSoftKeyboardComp (quorvelle_engine::MidiInputDevice&);

    juce::String getTooltip() override;
};

/** The panel row that holds the keyboard of the panel's first input; the keyboard goes
    before the input it plays into does.
*/
class MidiSoftKeyboardCompHolder  : public PropertyComp
{
public:
    explicit MidiSoftKeyboardCompHolder (const quorvelle_engine::SelectableList&);
    ~MidiSoftKeyboardCompHolder() override;

    MidiSoftKeyboardComp* getKeyboard() const noexcept      { return keyboard.get(); }

    void resized() override;
    void selectableObjectDeleted (quorvelle_engine::Selectable*) override;

private:
    std::unique_ptr<MidiSoftKeyboardComp> keyboard;
};
