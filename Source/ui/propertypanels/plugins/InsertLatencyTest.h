// The "Device Latency Test" of an insert plug-in: a test signal played through the send
// device (or, for a MIDI send, a note played into it) comes back on the return device,
// and the delay found can become the insert's time adjustment.
#pragma once

#include "InsertFilterPanel.h"
#include "../../settings/RecordSyncDialogue.h"

namespace quorvelle_engine { class Edit; class InsertFilter; }

/** A latency test dialogue whose "Run Test" needs an open audio device. It plays the test
    signal on the send device's channels only and records its return channels only; it
    deletes itself when it is finished.

    With a MIDI send, a one-track edit of its own plays into the send device: a run
    sends a note through that track and times the first sound that comes back.
*/
class InsertFilterSelectableClass::AutoLatencyTester  : public LatencyTestDialogue
{
public:
    /** The measuring object: the recording synchronisation test's tester, confined to
        the insert's channels.
    */
    using LatencyTester = RecordSyncDialogue::LatencyTester;

    /** Copies the insert's devices and their channels, stops every transport and adds
        the tester to the device manager's audio callbacks.
    */
    AutoLatencyTester (quorvelle_engine::InsertFilter&, quorvelle_engine::DeviceManager&);
    ~AutoLatencyTester() override;

    /** Opens the dialog for the insert, centred, in front and modal without waiting; the
        pointer is valid until the dialog deletes itself.
    */
    static AutoLatencyTester* show (quorvelle_engine::InsertFilter&);

    /** An open audio device, whatever its channels. */
    bool hasAudioDevice() const override;

    void runTest() override;

    /** Sets the insert's time adjustment to the result, when there is one and the insert
        still exists.
    */
    void applyResult() override;

    juce::Point<int> sendChannels { -1, -1 }, returnChannels { -1, -1 };
    std::unique_ptr<LatencyTester> tester;

    /** The edit whose track plays the note into a MIDI send; null for an audio send. */
    std::unique_ptr<quorvelle_engine::Edit> temporaryEdit;

private:
    void createTemporaryEdit (const juce::String& sendDeviceName);
    void sendNote (const juce::MidiMessage&);

    void showResult (int delaySamples);

    quorvelle_engine::InsertFilter* insert;
    quorvelle_engine::DeviceManager& deviceManager;

    JUCE_DECLARE_NON_COPYABLE (AutoLatencyTester)
};
