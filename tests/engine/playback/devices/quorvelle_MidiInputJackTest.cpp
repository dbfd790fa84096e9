// MIDI recorded from a JACK MIDI port: a private JACK server with the dummy backend, a JACK
// client of the test's own that plays notes and a controller into the engine's port and a
// virtual input listening to it, and the recorded clips compared with what was sent.

#include "quorvelle_PlaybackContextTestHelpers.h"
#include "quorvelle_DeviceTestHelpers.h"
#include "quorvelle_JackServer.h"
#include "quorvelle_JackMidiFeed.h"
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDeviceInstance.h>
#include <quorvelle_engine/playback/devices/quorvelle_JackMidiInput.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>

#include <jack/jack.h>
#include <jack/midiport.h>
#include <quorvelle_engine/playback/devices/quorvelle_JackLibrary.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    /** The play head's position now. */
    double positionNow (TransportControl& t)
    {
        auto& ph = t.playbackContext->playHead;
        const juce::ScopedLock sl (ph.lock);
        return ph.getPositionForStreamTime (ph.currentStreamTime);
    }
}

TEST_F (JackPlaybackTest, MidiFromAJackPortIsRecordedByThePortAndAVirtualInputListeningToIt)
{
    if (! JackServer::isInstalled())
        GTEST_SKIP() << "jackd is not installed";

    auto& lib = JackLibrary::get();
    ASSERT_TRUE (lib.isLoaded());
    ASSERT_TRUE (JackMidiPorts::isAvailable());

    ASSERT_TRUE (server.start (44100, 256)) << "the JACK server did not start";

    PlayingClient player (lib);
    ASSERT_TRUE (player.active) << "the playing client did not start";

    // The system's ports this time, not the fake ones.
    MidiPortProvider::install (nullptr);
    GlobalFunctions::setProperty ("virtualmididevices", "Both");
    juce::XmlElement virtualSettings ("SETTINGS");
    virtualSettings.setAttribute ("inputDevices", "qvmidifeed:out");
    virtualSettings.setAttribute ("enabled", 1);
    GlobalFunctions::setXmlProperty ("virtualmidiin_Both", &virtualSettings);

    manager = std::make_unique<DeviceManager>();
    storeJackSetup (manager->deviceManager);
    manager->initialise();
    ASSERT_NE (manager->deviceManager.getCurrentAudioDevice(), nullptr);
    struct Stopper { ~Stopper() { m.deviceManager.closeAudioDevice(); } DeviceManager& m; } stopper { *manager };

    MidiInputDevice* port = nullptr;
    MidiInputDevice* both = nullptr;

    for (auto* d : manager->midiInputs)
    {
        if (d->getName() == "qvmidifeed:out")   port = d;
        if (d->getName() == "Both")             both = d;
    }

    ASSERT_NE (port, nullptr) << "the engine does not list the JACK port";
    ASSERT_NE (both, nullptr);
    port->setEnabled (true);
    both->setEnabled (true);
    ASSERT_TRUE (port->isEnabled()) << TestCallouts::get().bubbleErrors.joinIntoString ("|");
    // The engine's client connects to the player's port in its own time (later on a loaded
    // machine): play a probe note until it has come through both inputs.
    auto probeArrived = [&] { return port->hasNoteActivity (72) && both->hasNoteActivity (72); };

    for (int i = 0; i < 100 && ! probeArrived(); ++i)
    {
        ASSERT_TRUE (player.send ({ 0x92, 72, 1 }));
        ASSERT_TRUE (player.send ({ 0x82, 72, 0 }));
        pumpMessageLoop (50);
    }

    ASSERT_TRUE (probeArrived()) << "nothing played into the JACK port reached the engine";

    edit = Edit::createNewEdit();

    while (edit->getTracksOfType<AudioTrack>().size() < 2)
        edit->insertNewAudioTrack ({}, nullptr);

    auto tracks = edit->getTracksOfType<AudioTrack>();
    ASSERT_GE (tracks.size(), 2);

    transport().ensureContextAllocated (false);

    for (auto [device, track] : { std::pair { port, tracks[0] }, std::pair { both, tracks[1] } })
    {
        auto* armed = transport().playbackContext->getInputFor (*device);
        ASSERT_NE (armed, nullptr);
        armed->setTargetTrack (track, 0);
        armed->setRecordingEnabled (true, true);
    }

    edit->getViewState().cursorPosition = 1.0;
    transport().record (false);
    ASSERT_TRUE (transport().recording) << TestCallouts::get().bubbleErrors.joinIntoString ("|");
    auto* device = manager->deviceManager.getCurrentAudioDevice();
    const int xrunsBefore = device->getXRunCount();

    // The play head's position and the wall clock at each step: messages are stamped from
    // the clock, so the comparison below only holds while the server keeps real time.
    std::vector<std::pair<double, double>> marks;
    auto mark = [&]
    {
        marks.emplace_back (juce::Time::getMillisecondCounterHiRes() * 0.001, positionNow (transport()));
        return marks.back().second;
    };

    mark();
    pumpMessageLoop (400);

    // A note with a controller in the middle; the play head's positions when each went out.
    ASSERT_TRUE (player.send ({ 0x92, 60, 100 }));
    const double onAt = mark();
    pumpMessageLoop (250);
    ASSERT_TRUE (player.send ({ 0xb2, 7, 64 }));
    const double controllerAt = mark();
    pumpMessageLoop (250);
    ASSERT_TRUE (player.send ({ 0x82, 60, 0 }));
    const double offAt = mark();
    pumpMessageLoop (600);   // the port's delivery thread hands the last message on
    mark();

    transport().stop (false, false, false, false);

    const int xruns = device->getXRunCount() - xrunsBefore;
    double worstDrift = 0.0;

    for (size_t i = 1; i < marks.size(); ++i)
        worstDrift = std::max (worstDrift, std::abs ((marks[i].first - marks[i - 1].first)
                                                       - (marks[i].second - marks[i - 1].second)));

    // Lost cycles alone do no harm; a play head that falls behind the clock does.
    if (worstDrift > 0.05)
        GTEST_SKIP() << "the JACK server did not keep real time while recording (" << xruns
                     << " lost cycles, the play head " << worstDrift
                     << " s off the clock): the machine was too busy";

    // Delivery goes through JACK's cycle (256 frames) and the port's own thread.
    const double tolerance = 0.1;

    for (auto* track : { tracks[0], tracks[1] })
    {
        SCOPED_TRACE (track->getName());
        ASSERT_EQ (track->getClips().size(), 1);
        auto* clip = dynamic_cast<MidiClip*> (track->getClips()[0]);
        ASSERT_NE (clip, nullptr);
        auto& list = clip->getSequence();
        EXPECT_EQ (list.getMidiChannel(), 3);

        auto& tempo = edit->getTempoSequence();
        const double zeroBeat = tempo.timeToBeats (clip->getStartTime() - clip->getOffset());
        auto toTime = [&] (double beat) { return tempo.beatsToTime (zeroBeat + beat); };

        ASSERT_EQ (list.getNumNotes(), 1);
        auto* note = list.getNotes()[0];
        EXPECT_EQ (note->getNoteNumber(), 60);
        EXPECT_EQ (note->getVelocity(), 100);
        EXPECT_NEAR (toTime (note->getStartBeat()), onAt, tolerance);
        EXPECT_NEAR (toTime (note->getEndBeat()), offAt, tolerance);

        ASSERT_EQ (list.getNumControllerEvents(), 1);
        auto* controller = list.getControllerEvents()[0];
        EXPECT_EQ (controller->getType(), 7);
        EXPECT_EQ (controller->getControllerValue() >> 7, 64);
        EXPECT_NEAR (toTime (controller->getBeatPosition()), controllerAt, tolerance);
    }
}

TEST_F (PlaybackTest, MidiFromAnAlsaSequencerPortIsRecorded)
{
    if (! juce::File ("/dev/snd/seq").exists())
        GTEST_SKIP() << "this machine has no ALSA sequencer (/dev/snd/seq), so no sequencer port can be tested";

    // A sequencer source of the test's own, which the engine lists among its inputs.
    auto source = juce::MidiOutput::createNewDevice ("qvseqfeed");
    ASSERT_NE (source, nullptr);
    MidiPortProvider::install (nullptr);

    manager = std::make_unique<DeviceManager>();
    manager->deviceManager.addAudioDeviceType (std::make_unique<FakeAudioIODeviceType> (fake));
    fake->runCallbacks = true;
    manager->initialise();

    MidiInputDevice* port = nullptr;

    for (auto* d : manager->midiInputs)
        if (d->getName().contains ("qvseqfeed"))
            port = d;

    ASSERT_NE (port, nullptr) << "the engine does not list the sequencer port";
    port->setEnabled (true);
    ASSERT_TRUE (port->isEnabled());

    edit = Edit::createNewEdit();
    auto* track = edit->getTracksOfType<AudioTrack>()[0];
    transport().ensureContextAllocated (false);
    auto* armed = transport().playbackContext->getInputFor (*port);
    ASSERT_NE (armed, nullptr);
    armed->setTargetTrack (track, 0);
    armed->setRecordingEnabled (true, true);

    transport().record (false);
    ASSERT_TRUE (transport().recording);
    pumpMessageLoop (300);
    source->sendMessageNow (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90));
    pumpMessageLoop (200);
    source->sendMessageNow (juce::MidiMessage::noteOff (1, 64));
    pumpMessageLoop (300);
    transport().stop (false, false, false, false);

    ASSERT_EQ (track->getClips().size(), 1);
    auto* clip = dynamic_cast<MidiClip*> (track->getClips()[0]);
    ASSERT_NE (clip, nullptr);
    ASSERT_EQ (clip->getSequence().getNumNotes(), 1);
    EXPECT_EQ (clip->getSequence().getNotes()[0]->getNoteNumber(), 64);
    EXPECT_EQ (clip->getSequence().getNotes()[0]->getVelocity(), 90);
}
