// A Mackie Control Universal box played by a JACK client of the test's own through the
// private JACK server: its messages reach the driver over a JACK MIDI port, and the
// driver's replies come back on the output port (the engine sends MIDI out through the
// system's sequencer only, so the output is the port layer's in-memory one).

#include "../../quorvelle_PlaybackContextTestHelpers.h"
#include "../../quorvelle_DeviceTestHelpers.h"
#include "../../quorvelle_JackMidiFeed.h"
#include "quorvelle_JackServer.h"
#include "quorvelle_MackieDeskSimulator.h"
#include "../quorvelle_TestControlSurface.h"

#include <quorvelle_engine/playback/devices/quorvelle_JackLibrary.h>
#include <quorvelle_engine/playback/devices/quorvelle_JackMidiInput.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>

#include <jack/jack.h>
#include <jack/midiport.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    /** Inputs from the JACK server, outputs in memory. */
    struct JackInputsMemoryOutputs  : public FakeMidiPorts
    {
        juce::StringArray getInputPortNames() override      { return JackMidiPorts::getSourcePortNames(); }

        std::unique_ptr<MidiInputPort> openInputPort (int index, juce::MidiInputCallback& cb) override
        {
            const auto names = JackMidiPorts::getSourcePortNames();
            return juce::isPositiveAndBelow (index, names.size()) ? JackMidiPorts::openInputPort (names[index], cb) : nullptr;
        }
    };
}

TEST_F (JackPlaybackTest, AMackieBoxOnAJackPortMovesItsTrackAndTheMotorHoldsTheFader)
{
    if (! JackServer::isInstalled())
        GTEST_SKIP() << "jackd is not installed";

    auto& lib = JackLibrary::get();
    ASSERT_TRUE (lib.isLoaded());

    ASSERT_TRUE (server.start (44100, 256)) << "the JACK server did not start";

    PlayingClient jackBox (lib, "qvmackie");
    ASSERT_TRUE (jackBox.active) << "the box's client did not start";

    // The server lists a new client's port in its own time, which on a loaded machine can
    // be more than two seconds.
    for (int i = 0; i < 500 && ! JackMidiPorts::getSourcePortNames().contains ("qvmackie:out"); ++i)
        juce::Thread::sleep (20);

    ASSERT_TRUE (JackMidiPorts::getSourcePortNames().contains ("qvmackie:out"));

    JackInputsMemoryOutputs ports;
    ports.outputs = { "MCU Out" };
    startDevices (false, 512);

    MidiInputDevice* jackInput = nullptr;

    for (auto* d : manager->midiInputs)
        if (d->getName() == "qvmackie:out")
            jackInput = d;

    ASSERT_NE (jackInput, nullptr) << "the engine does not list the box's JACK port";
    jackInput->setEnabled (true);

    for (auto* d : manager->midiOutputs)
        d->setEnabled (true);

    edit = Edit::createNewEdit();
    auto* track = edit->insertNewAudioTrack ({}, nullptr);

    if (ExternalController::findFirstFilter<VolumeAndPanFilter> (*track) == nullptr)
        track->getFilterList()->insertFilter (VolumeAndPanFilter::create(), 0);

    auto* volume = ExternalController::findFirstFilter<VolumeAndPanFilter> (*track);

    GlobalFunctions::setProperty ("xtCount", 0);
    GlobalFunctions::setProperty ("externControlIn_Mackie Control Universal", "qvmackie:out");
    GlobalFunctions::setProperty ("externControlOut_Mackie Control Universal", "MCU Out");
    ScopedTestSurfaces surfaces;
    ScopedTestSurfaces::manager().initialise();
    ScopedTestSurfaces::manager().setCurrentEdit (&edit->getViewState(), nullptr);
    ScopedTestSurfaces::manager().updateAllDevices();

    MackieBox box (ports, 0, 0);
    auto* mcu = dynamic_cast<MackieMCU*> (ScopedTestSurfaces::manager().getController (0)->surface.get());
    ASSERT_NE (mcu, nullptr);
    ASSERT_TRUE (mcu->owner->isActive());

    auto waitFor = [] (const std::function<bool()>& condition)
    {
        for (int i = 0; i < 500 && ! condition(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        return condition();
    };

    ASSERT_TRUE (waitFor ([&] { return ! mcu->isInitialising(); }));
    box.forget();

    // The fader to the top: the track's volume follows and the same bytes come back at once.
    ASSERT_TRUE (jackBox.send ({ 0xe0, 0x00, 0x7f }));
    ASSERT_TRUE (waitFor ([&] { return volume->volume.get() == 1.0f; })) << "the fader move did not arrive";
    // The echo comes before the fader's update from the edit.
    ASSERT_TRUE (waitFor ([&] { return box.receivedHex().contains ("E0 7F 7F"); }));
    const auto sent = box.receivedHex();
    ASSERT_TRUE (sent.contains ("E0 00 7F")) << sent.joinIntoString ("|");
    EXPECT_LT (sent.indexOf ("E0 00 7F"), sent.indexOf ("E0 7F 7F"));

    // The mute button of strip 0 comes back lit once the edit has muted the track.
    ASSERT_TRUE (jackBox.send ({ 0x90, 0x10, 0x7f }));
    ASSERT_TRUE (waitFor ([&] { return track->isMuted (false); }));
    ScopedTestSurfaces::manager().updateMuteSoloLights (false);
    box.collect();
    EXPECT_EQ (box.lights[0x10], 1);
}
