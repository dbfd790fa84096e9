// The insert plug-in's device latency test.

#include "InsertLatencyTest.h"
#include "../../PreviewVolume.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOutput.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveOutputDevice.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_InsertFilter.h>

using namespace quorvelle_engine;

namespace
{
    // Turns a left/right channel pair into a channel mask for the tester. A negative entry means
    // no channel and is left out, so { 2, 3 } sets bits 2 and 3, { 4, -1 } sets bit 4 alone, and {
    // -1, -1 } gives an empty mask.
    juce::BigInteger channelBits (juce::Point<int> pair)
    {
        juce::BigInteger bits;

        for (int c : { pair.x, pair.y })
            if (c >= 0)
                bits.setBit (c);

        return bits;
    }
}

// Everything a run needs is set up here, so runTest() has only to start the tester. The insert's
// devices are read once, and later changes to its send or return do not reach an open dialog.
InsertFilterSelectableClass::AutoLatencyTester::AutoLatencyTester (InsertFilter& f, DeviceManager& dm)
    : LatencyTestDialogue (TRANS("Device Latency Test")), insert (&f), deviceManager (dm)
{
    // Devices are matched by name. A MIDI send, or a name that no wave output bears, leaves the
    // pair at { -1, -1 } and so the tester with an empty send mask.
    if (f.getSendDeviceType() == InsertFilter::DeviceType::audio)
        for (auto* out : dm.waveOutputs)
            if (out->getName() == f.outputDevice.get())
                sendChannels = { out->getLeftChannel(), out->getRightChannel() };

    if (f.getReturnDeviceType() == InsertFilter::DeviceType::audio)
        for (auto* in : dm.waveInputs)
            if (in->getName() == f.inputDevice.get())
                returnChannels = { in->getLeftChannel(), in->getRightChannel() };

    RecordSyncDialogue::stopAllTransports (false);

    tester = std::make_unique<LatencyTester> (dm.deviceManager, [this] (int d) { showResult (d); });
    // The channels are set before the tester joins the audio callbacks, so the first block it
    // handles is already confined to them.
    tester->setChannels (channelBits (sendChannels), channelBits (returnChannels));
    dm.deviceManager.addAudioCallback (tester.get());

    if (f.getSendDeviceType() == InsertFilter::DeviceType::midi)
    {
        // The edit is built before the note sender is installed, so a note asked for by the tester
        // finds a track to play through.
        createTemporaryEdit (f.outputDevice.get());
        tester->setNoteSender ([this] (const juce::MidiMessage& m) { sendNote (m); });
    }

    message = TRANS("Make sure your device is connected correctly.")
                + "\n\n"
                + TRANS("Then click the button below, which will play a test signal several times and measure the time it takes to loop back in.");

    refreshContent();
}

InsertFilterSelectableClass::AutoLatencyTester::~AutoLatencyTester()
{
    // The tester leaves the audio callbacks before anything it reports to goes.
    tester.reset();

    if (temporaryEdit != nullptr)
    {
        // The context is released through the edit's own transport, so this has to come before the
        // edit is destroyed.
        temporaryEdit->getTransportControl().releasePlaybackContext();
        temporaryEdit.reset();
    }
}

void InsertFilterSelectableClass::AutoLatencyTester::createTemporaryEdit (const juce::String& sendDeviceName)
{
    temporaryEdit = Edit::createSingleTrackEdit();
    addPreviewVolumeFilter (*temporaryEdit, 0);

    if (auto* track = temporaryEdit->getTracksOfType<AudioTrack>().getFirst())
    {
        insertNewClip (*track, { 0.0, 30.0 }, TrackItem::Type::midi, nullptr);
        // Routing the track to the insert's send device is what makes a note injected by
        // sendNote() come out there.
        track->getOutput().setOutputFromName (sendDeviceName);
    }

    // The context is allocated last, once the track and its output are in place.
    temporaryEdit->getTransportControl().ensureContextAllocated (false);
}

void InsertFilterSelectableClass::AutoLatencyTester::sendNote (const juce::MidiMessage& m)
{
    if (temporaryEdit == nullptr)
        return;

    // A measured run stops every transport with its nodes cleared, this edit's too: a
    // note needs them back, or the next run would play nothing.
    if (m.isNoteOn())
        temporaryEdit->getTransportControl().ensureContextAllocated (false);

    // A note-off takes this path without reallocating the context, since it only ends a note that
    // is already playing.
    if (auto* track = temporaryEdit->getTracksOfType<AudioTrack>().getFirst())
        track->injectLiveMidiMessage (m);
}

InsertFilterSelectableClass::AutoLatencyTester* InsertFilterSelectableClass::AutoLatencyTester::show (InsertFilter& f)
{
    auto* dm = DeviceManager::getInstance();

    // Without a device manager there is nothing to test with, so callers must be ready for a null
    // result.
    if (dm == nullptr)
        return nullptr;

    auto* dialog = new AutoLatencyTester (f, *dm);
    open (*dialog);
    return dialog;
}

bool InsertFilterSelectableClass::AutoLatencyTester::hasAudioDevice() const
{
    return deviceManager.deviceManager.getCurrentAudioDevice() != nullptr;
}

void InsertFilterSelectableClass::AutoLatencyTester::runTest()
{
    // This only starts the measurement. The outcome arrives in showResult(), through the callback
    // given to the tester in the constructor.
    tester->startTest();
}

void InsertFilterSelectableClass::AutoLatencyTester::applyResult()
{
    // The dialog holds a plain pointer to the insert, which may be deleted while the dialog is
    // open, so it is checked before it is dereferenced.
    if (result <= noResult || ! Selectable::isAlive (insert))
        return;

    if (insert->manualAdjustMs.get() != result)
        insert->manualAdjustMs = result;
}

// Converts the delay from samples to milliseconds, rounded to a tenth, then adds one audio block.
// With d = 441 at 44100 Hz and 512-sample blocks, that is 10.0 + 11.61, or about 21.61 ms.
void InsertFilterSelectableClass::AutoLatencyTester::showResult (int d)
{
    if (d == LatencyTester::failedSearch)
    {
        showSignalNotFound();
        return;
    }

    // These values apply only if the device has gone by the time the result arrives: a block of 16
    // samples at 44100 Hz, about 0.36 ms.
    double rate = 44100.0, blockMs = 16000.0 / 44100.0;

    if (auto* device = deviceManager.deviceManager.getCurrentAudioDevice())
    {
        rate = device->getCurrentSampleRate();
        blockMs = device->getCurrentBufferSizeSamples() * 1000.0 / rate;
    }

    // The insert's path is heard one block after it is sent.
    result = std::round (d / rate * 10000.0) * 0.1 + blockMs;
    // The number 123 is part of the translated phrase and marks where the measured value goes, so
    // translations must keep it.
    message = TRANS("A delay of 123 milliseconds was detected.").replace ("123", juce::String (result, 0))
                + "\n\n"
                + TRANS("Click 'apply' to set the time adjust to this value.");
    refreshContent();

    RecordSyncDialogue::stopAllTransports (true);
}
