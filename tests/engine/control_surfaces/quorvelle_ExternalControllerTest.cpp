// Control surfaces over fake MIDI ports: the incoming queue, the back channel, the
// deferred refresh, the followed edit and the channel mapping.

#include "quorvelle_SurfacePortsTest.h"

#include <quorvelle_engine/model/automation/quorvelle_AutomationRecordManager.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_MidiLearn.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOutput.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_CompressorFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_AuxSendFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_InsertFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VcaFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_LevelMeterFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>

#include <thread>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Only the sample rate and the block size are set; the other fields keep their defaults. The
    // two level meter tests pass this to baseClassInitialise, so a meter can be started without
    // any playback running.
    AudioNodePrepareInfo blockOf512()
    {
        AudioNodePrepareInfo info;
        info.sampleRate = 44100.0;
        info.blockSizeSamples = 512;
        return info;
    }

    struct ExternalControllerTest  : public SurfacePortsTest
    {
        // The count is a total, not an increment: tracks the edit already has are counted, so with
        // three audio tracks present addAudioTracks (3) inserts nothing. A count below the present
        // number removes nothing either.
        void addAudioTracks (int count)
        {
            while (edit->getTracksOfType<AudioTrack>().size() < count)
                edit->insertNewAudioTrack ({}, nullptr);
        }
    };

    juce::StringArray trackOutputNames()
    {
        // The call fills four results, but the tests compare device names, so only the first list
        // is returned. It is asked for afresh at every call, which lets a test see the choices
        // change as a controller becomes active.
        juce::StringArray names, shown;
        juce::BigInteger audio, midi;
        TrackOutput::getPossibleOutputDeviceNames (true, names, shown, audio, midi);
        return names;
    }

    juce::StringArray insertSendNames()
    {
        juce::StringArray names, shown;
        juce::BigInteger audio, midi;
        InsertFilter::getOutputDeviceChoices (names, shown, audio, midi);
        return names;
    }
}

//==============================================================================
TEST_F (ExternalControllerTest, PortMessagesReachTheSurfaceInOrderOnTheMessageThread)
{
    // The logger has to exist before the input is chosen, since the assignment line is looked for
    // in what it captured.
    CapturingLogger log;
    auto& surface = surfaces->add();
    auto& controller = *surface.owner;

    EXPECT_TRUE (input (0).isEnabled());
    controller.setMidiInputDevice ("Surface In");

    EXPECT_TRUE (controller.isActive());
    EXPECT_TRUE (log.getLines().contains ("MIDI External controller assigned: Surface In"));
    EXPECT_EQ (GlobalFunctions::getProperty ("externControlIn_Test Surface").toString(), "Surface In");

    // The port belongs to the surface now; the other port stays the engine's.
    EXPECT_FALSE (input (0).isEnabled());
    EXPECT_TRUE (input (1).isEnabled());

    // The messages are delivered from a second thread, as a MIDI port would do it. The join makes
    // sure both deliveries are over before anything is checked, and as this thread has not run its
    // message loop since, nothing can have been handed over yet.
    std::thread midiThread ([this]
    {
        ports.deliver (0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
        ports.deliver (0, juce::MidiMessage::controllerEvent (1, 7, 64));
    });
    midiThread.join();

    // The surface is consulted on the delivering thread, while the message itself waits for the
    // message thread. Whatever a surface does to answer that question must therefore be fit to run
    // off the message thread.
    EXPECT_TRUE (surface.askedOffMessageThread);
    EXPECT_TRUE (surface.received.isEmpty());   // queued, not yet handed over

    // Handed over by a message: on a loaded machine it may come after several others.
    EXPECT_TRUE (pumpUntil ([&] { return surface.received.size() >= 2; }, 5000));

    // The wait ends at two or more messages, so the exact count here catches a message handed over
    // twice. It is an ASSERT because the next lines index the array.
    ASSERT_EQ (surface.received.size(), 2);
    EXPECT_TRUE (surface.received[0].isNoteOn());
    EXPECT_TRUE (surface.received[1].isController());
    EXPECT_TRUE (surface.receivedOnMessageThread);
    EXPECT_FALSE (input (0).hasNoteActivity (60));   // the engine never saw the note

    // Deleting the controller hands the port back.
    surfaceManager().shutdown();
    // The shutdown has deleted the controller, so the reference taken at the top must not be used
    // from here on; the remaining checks go through the input device.
    EXPECT_EQ (input (0).getExternalController(), nullptr);
    EXPECT_TRUE (input (0).isEnabled());
}

TEST_F (ExternalControllerTest, SettingsAreReadAtCreationAndWrittenOnChange)
{
    // Defaults: no devices, switched off, no marking, red at saturation 0.7.
    auto& fresh = surfaces->add ("Fresh", [] (TestControlSurface& s) { s.needsMidiInput = false; });
    // Needing no MIDI input is not enough to be active: the enable setting starts as off, and for
    // such a surface that setting decides.
    EXPECT_FALSE (fresh.owner->isActive());
    EXPECT_FALSE (fresh.owner->showSelection);
    EXPECT_EQ (fresh.owner->selectionColour, juce::Colour (0xffff0000).withSaturation (0.7f));
    // -1 stands for no aux bank. The surface below that sets usesAuxBanks starts at bank 0
    // instead.
    EXPECT_EQ (fresh.owner->auxBank, -1);

    // Each key is a prefix followed by the surface's name. The values have to be stored before the
    // surface is added, because the controller reads them while it is being created.
    GlobalFunctions::setProperty ("externControlEnable_Stored", true);
    GlobalFunctions::setProperty ("externControlShowSelection_Stored", true);
    GlobalFunctions::setProperty ("externControlSelectionColour_Stored", "ff00ff00");
    GlobalFunctions::setProperty ("externControlOut_Stored", "Synth");

    auto& stored = surfaces->add ("Stored", [] (TestControlSurface& s) { s.needsMidiInput = false; s.usesAuxBanks = true; });
    EXPECT_TRUE (stored.owner->isActive());
    EXPECT_TRUE (stored.owner->showSelection);
    EXPECT_EQ (stored.owner->selectionColour, juce::Colour (0xff00ff00));
    // The setting holds a device name, and the controller has already resolved it to the device:
    // "Synth" is the second fake output.
    EXPECT_EQ (stored.owner->backChannelDevice, &output (1));
    EXPECT_EQ (stored.owner->auxBank, 0);

    // The colour is stored as eight hex digits with alpha first, so 0xff0000ff becomes "ff0000ff".
    // This is the same form as the "ff00ff00" read above.
    stored.owner->setSelectionColour (juce::Colour (0xff0000ff));
    EXPECT_EQ (GlobalFunctions::getProperty ("externControlSelectionColour_Stored").toString(), "ff0000ff");

    stored.owner->setEnabled (false);
    EXPECT_FALSE (stored.owner->isActive());
    EXPECT_FALSE ((bool) GlobalFunctions::getProperty ("externControlEnable_Stored"));

    // A surface that needs its input ignores the switch and writes nothing.
    auto& needsInput = surfaces->add ("Needs Input");
    // This surface keeps its need for an input and has none assigned, so it stays inactive
    // whatever the switch says.
    needsInput.owner->setEnabled (true);
    EXPECT_FALSE (needsInput.owner->isActive());
    EXPECT_EQ (GlobalFunctions::getProperty ("externControlEnable_Needs Input", "<none>").toString(), "<none>");
}

TEST_F (ExternalControllerTest, TracksAreMarkedInTheColoursOfTheActiveControllersShowingThem)
{
    addAudioTracks (10);
    const juce::Colour red (0xffff0000), blue (0xff0000ff);

    // Gives back a set-up function for surfaces->add that stores the settings under the new
    // surface's own name. It relies on being run before the controller reads its settings. Colour
    // and switch are captured by value because the returned function outlives this call.
    auto marking = [] (juce::Colour colour, bool on)
    {
        return [colour, on] (TestControlSurface& s)
        {
            s.needsMidiInput = false;
            GlobalFunctions::setProperty ("externControlEnable_" + s.surfaceName, on);
            GlobalFunctions::setProperty ("externControlShowSelection_" + s.surfaceName, true);
            GlobalFunctions::setProperty ("externControlSelectionColour_" + s.surfaceName, colour.toString());
        };
    };

    surfaces->add ("Red", marking (red, true));
    // The banks are eight channels wide. Red stays at the start and covers 0 to 7, Blue covers 1
    // to 8, so channel 0 has one colour, channel 5 has two and channel 9 has none.
    surfaces->add ("Blue", marking (blue, true)).owner->channelStart = 1;   // channels 1 to 8
    // This one would show channels 0 to 7 as well. Being inactive it must add no green, which the
    // exact colour checks below would reveal.
    surfaces->add ("Off", marking (juce::Colour (0xff00ff00), false));

    auto& m = surfaceManager();
    m.setCurrentEdit (&edit->getViewState(), nullptr);

    // The colour calls take a track's index in the edit's list, which is not the channel number
    // when the list also holds tracks that are no channels. Hence the detour through the channel's
    // track.
    auto indexOfChannel = [&] (int channel) { return m.getChannelTrack (channel)->getIndexInEditTrackList(); };

    // Channel 0: red only. Channel 5: both, blue laid over red. Channel 9: nobody.
    EXPECT_TRUE (m.shouldTrackBeColoured (indexOfChannel (0)));
    EXPECT_EQ (m.getTrackColour (indexOfChannel (0)), red);
    // An alpha of 204 out of 255 is 0.8, so the result is about four fifths blue and one fifth
    // red. The order matters: the controller added later is laid over the earlier one.
    EXPECT_EQ (m.getTrackColour (indexOfChannel (5)), red.overlaidWith (blue.withAlpha ((juce::uint8) 204)));
    EXPECT_FALSE (m.shouldTrackBeColoured (indexOfChannel (9)));
    EXPECT_EQ (m.getTrackColour (indexOfChannel (9)), juce::Colour());
}

TEST_F (ExternalControllerTest, MessagesTheSurfaceRefusesGoOnToTheEngine)
{
    auto& surface = surfaces->add ("Partial", [] (TestControlSurface& s)
    {
        // onlyControllers makes the surface turn down the note sent below. Clearing wholePort
        // leaves the input enabled for the engine, where the first test saw it disabled as soon as
        // the surface took the port.
        s.onlyControllers = true;
        s.wholePort = false;
    });

    surface.owner->setMidiInputDevice ("Surface In");
    EXPECT_TRUE (input (0).isEnabled());   // the surface shares the port

    // The note goes first on purpose. Once the controller message has arrived, the note has
    // already been offered, so a single received message means that the note was refused and not
    // merely late.
    ASSERT_TRUE (ports.deliver (0, juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100)));
    ASSERT_TRUE (ports.deliver (0, juce::MidiMessage::controllerEvent (1, 10, 3)));
    EXPECT_TRUE (pumpUntil ([&] { return ! surface.received.isEmpty(); }, 5000));

    EXPECT_TRUE (input (0).hasNoteActivity (61));
    ASSERT_EQ (surface.received.size(), 1);
    EXPECT_TRUE (surface.received[0].isController());
}

TEST_F (ExternalControllerTest, AnInputServesOneControllerAtATime)
{
    auto& first = surfaces->add ("First");
    auto& second = surfaces->add ("Second");

    // Both controllers ask for the same port and the later one wins. The order of these two calls
    // decides which of them the checks below expect to lose it.
    first.owner->setMidiInputDevice ("Surface In");
    second.owner->setMidiInputDevice ("Surface In");

    EXPECT_FALSE (first.owner->isActive());
    EXPECT_EQ (GlobalFunctions::getProperty ("externControlIn_First", "<none>").toString(), "");
    EXPECT_EQ (input (0).getExternalController(), second.owner);

    // A name that differs in case attaches the port but does not count as chosen.
    first.owner->setMidiInputDevice ("keys");
    EXPECT_EQ (input (1).getExternalController(), first.owner);
    EXPECT_FALSE (first.owner->isActive());
}

TEST_F (ExternalControllerTest, TheSurfacesOutputSendsClockAndIsNoLongerOfferedElsewhere)
{
    auto& surface = surfaces->add ("Clocked", [] (TestControlSurface& s) { s.flagsOutputDevice = true; });
    auto& controller = *surface.owner;

    // Choosing the output is enough to request clock on it, even though the controller is still
    // inactive. Counting as in use takes more: the input has to be assigned as well.
    controller.setBackChannelDevice ("Surface Out");
    EXPECT_EQ (controller.backChannelDevice, &output (0));
    EXPECT_TRUE (output (0).clockRequested);
    EXPECT_FALSE (output (1).clockRequested);

    // Without its input the controller is inactive: the output is still everybody's.
    EXPECT_FALSE (surfaceManager().isUsingOutputDevice (&output (0)));
    EXPECT_TRUE (trackOutputNames().contains ("Surface Out"));

    controller.setMidiInputDevice ("Surface In");
    EXPECT_TRUE (surfaceManager().isUsingOutputDevice (&output (0)));
    EXPECT_FALSE (surfaceManager().isUsingOutputDevice (&output (1)));

    // Both choosers, the track outputs and the insert sends, must drop the device. The checks for
    // "Synth" make sure that only the surface's own output is gone and the lists are not simply
    // empty.
    EXPECT_FALSE (trackOutputNames().contains ("Surface Out"));
    EXPECT_TRUE (trackOutputNames().contains ("Synth"));
    EXPECT_FALSE (insertSendNames().contains ("Surface Out"));
    EXPECT_TRUE (insertSendNames().contains ("Synth"));

    // Disabling the port lets the controller go of it.
    output (0).setEnabled (false);
    EXPECT_EQ (controller.backChannelDevice, nullptr);
}

TEST_F (ExternalControllerTest, RefreshesComeAtMostEvery250Milliseconds)
{
    auto& surface = surfaces->add();
    auto& m = surfaceManager();
    // The manager reads its time through a function that captures this variable by reference, so
    // adding to it moves the clock without any waiting.
    juce::uint32 now = 1000000;
    m.getMillisecondCounter = [&now] { return now; };
    m.setCurrentEdit (&edit->getViewState(), nullptr);

    // Settle: whatever came before, the last refresh is now.
    m.updateAllDevices();

    // If an earlier refresh lies less than 250 ms back on the manager's clock, the call above only
    // defers. Running the timer callback by hand carries out the deferred refresh, so in either
    // case the interval starts at the present value of now.
    if (m.isRefreshPending())
        m.timerCallback();

    const int settled = surface.numFullRefreshes;
    ASSERT_GT (settled, 0);

    // 300 ms is more than the interval, so this request is carried out directly and becomes the
    // new start from which the next 250 ms are counted.
    now += 300;
    m.updateAllDevices();
    EXPECT_EQ (surface.numFullRefreshes, settled + 1);   // at once
    EXPECT_FALSE (m.isRefreshPending());

    now += 100;
    m.updateAllDevices();
    EXPECT_EQ (surface.numFullRefreshes, settled + 1);   // deferred to the end of the interval
    ASSERT_TRUE (m.isRefreshPending());
    // 100 ms of the 250 have passed since the last refresh, so the timer is set for the remaining
    // 150.
    EXPECT_EQ (m.getTimerInterval(), 150);

    now += 50;
    m.updateAllDevices();                                 // one is pending already: dropped
    EXPECT_EQ (surface.numFullRefreshes, settled + 1);

    // This completes 100 + 50 + 100 = 250 ms since the last refresh. The clock is simulated, so
    // the callback is called directly; the two requests made in the meantime result in one
    // refresh.
    now += 100;
    m.timerCallback();
    EXPECT_EQ (surface.numFullRefreshes, settled + 2);
    EXPECT_FALSE (m.isRefreshPending());
}

TEST_F (ExternalControllerTest, AutomationModesReachEverySurfaceReadThenWrite)
{
    auto& a = surfaces->add ("A");
    auto& b = surfaces->add ("B");
    auto& modes = getAutomationRecordManager (*edit);
    // The reading mode is taken as found and then inverted, so the test does not depend on how a
    // new edit starts out. Writing is expected to start switched off.
    const bool wasReading = modes.isReadingAutomation();

    // Clearing after both surfaces were added leaves just the calls caused by the two mode
    // changes.
    a.calls.clear();
    b.calls.clear();
    modes.setReadingAutomation (! wasReading);
    modes.toggleWritingAutomation();

    const auto r = "read " + juce::String ((int) ! wasReading);
    // Either change sends both modes, reading first. Switching the reading mode gives its new
    // value and "write 0"; toggling the writing mode then repeats the unchanged reading value and
    // gives "write 1".
    const juce::StringArray expected { r, "write 0", r, "write 1" };

    EXPECT_EQ (a.calls, expected);
    EXPECT_EQ (b.calls, expected);
}

TEST_F (ExternalControllerTest, ChannelsAreTheVisibleAudioAndFolderTracks)
{
    surfaces->add();
    auto& m = surfaceManager();

    // Tracks 0 audio, 1 folder (hidden), 2 audio, 3 folder, 4 audio.
    addAudioTracks (1);
    auto* hiddenFolder = edit->insertNewFolderTrack ({}, nullptr, false);
    addAudioTracks (2);
    auto* folder = edit->insertNewFolderTrack ({}, nullptr, false);
    addAudioTracks (3);
    ASSERT_NE (hiddenFolder, nullptr);
    hiddenFolder->hidden = true;

    // Without an edit there are no channels to count and no track to look up, so the answers are 0
    // and -1 rather than a failure.
    EXPECT_EQ (m.getNumChannelTracks(), 0);   // no edit followed
    EXPECT_EQ (m.mapTrackNumToChannelNum (0), -1);

    m.setCurrentEdit (&edit->getViewState(), nullptr);

    // The visitor returns true so that the visit goes on to the next track. The size of the
    // collected list serves further down as the first track index past the end.
    juce::Array<Track*> all;
    edit->visitAllTracks ([&] (Track& t) { all.add (&t); return true; }, true);

    juce::Array<int> channelOfEachTrack;

    for (auto* t : all)
        channelOfEachTrack.add (m.mapTrackNumToChannelNum (t->getIndexInEditTrackList()));

    // Counted by hand: audio and folder tracks that neither are nor sit in the hidden folder.
    juce::Array<int> expected;
    juce::Array<Track*> channelTracks;
    int nextChannel = 0;

    // The expected numbers are worked out here from the tracks themselves, without asking the
    // manager. A track that is hidden or of another kind gets -1 and uses up no number, so the
    // channels after it move up and leave no gap.
    for (auto* t : all)
    {
        const bool isChannelKind = t->isAudioTrack() || dynamic_cast<FolderTrack*> (t) != nullptr;
        // Looking at the direct parent is enough because this test builds no deeper nesting.
        const bool isHidden = t == hiddenFolder || t->getParentTrack() == hiddenFolder;
        expected.add (isChannelKind && ! isHidden ? nextChannel++ : -1);

        if (isChannelKind && ! isHidden)
            channelTracks.add (t);
    }

    // Three audio tracks and the visible folder make four. The check guards the hand count itself,
    // before the manager's answers are compared with it.
    ASSERT_EQ (nextChannel, 4);

    EXPECT_EQ (channelOfEachTrack, expected);
    EXPECT_EQ (m.getNumChannelTracks(), 4);
    EXPECT_TRUE (channelTracks.contains (folder));

    for (int ch = 0; ch < channelTracks.size(); ++ch)
        EXPECT_EQ (m.getChannelTrack (ch), channelTracks[ch]) << ch;

    // The four channels are 0 to 3, so 4 is the first one past the end. Numbers outside the range
    // give no track or -1; they are not moved to the nearest valid one.
    EXPECT_EQ (m.getChannelTrack (4), nullptr);
    EXPECT_EQ (m.getChannelTrack (-1), nullptr);
    EXPECT_EQ (m.mapTrackNumToChannelNum (-1), -1);
    EXPECT_EQ (m.mapTrackNumToChannelNum (all.size()), -1);
}

TEST_F (ExternalControllerTest, LevelsReachOnlyTheControllersThatShowTheChannel)
{
    addAudioTracks (10);
    auto& first = surfaces->add ("First");
    auto& second = surfaces->add ("Second");
    auto& m = surfaceManager();
    m.setCurrentEdit (&edit->getViewState(), nullptr);
    // The second bank now covers channels 4 to 11, while the first still covers 0 to 7. Channel 9
    // is therefore on the second surface alone.
    second.owner->channelStart = 4;

    const int trackIndex = edit->getTracksOfType<AudioTrack>()[9]->getIndexInEditTrackList();
    ASSERT_EQ (m.mapTrackNumToChannelNum (trackIndex), 9);

    // Adding surfaces and following the edit may already have sent levels, so both records are
    // emptied just before the change under test.
    first.calls.clear();
    second.calls.clear();
    m.channelLevelChanged (trackIndex, 0.5f);

    EXPECT_TRUE (first.callsStartingWith ("level").isEmpty());
    // The manager is given a track index, but the surface hears a position within its own bank:
    // channel 9 less the bank's start of 4 is 5.
    EXPECT_EQ (second.callsStartingWith ("level"), juce::StringArray ("level 5 0.5"));
}

TEST_F (ExternalControllerTest, ATracksLevelMeterSendsItsLevelToTheSurfacesEvery20Ms)
{
    addAudioTracks (3);
    auto& surface = surfaces->add();
    auto& m = surfaceManager();
    m.setCurrentEdit (&edit->getViewState(), nullptr);

    auto* track = edit->getTracksOfType<AudioTrack>()[2];
    // An index of -1 appends the meter to the end of the track's list. The result is held in a
    // variable so that the plain pointer taken from it stays valid for the rest of the test.
    auto made = track->getFilterList()->insertFilter (LevelMeterFilter::create(), -1);
    auto* meter = dynamic_cast<LevelMeterFilter*> (made.get());
    ASSERT_NE (meter, nullptr);
    const auto info = blockOf512();
    // Starting the meter by hand stands in for playback. It must be matched by
    // baseClassDeinitialise, which is also what ends the sending further down.
    meter->baseClassInitialise (info);
    ASSERT_EQ (meter->getTrackIndex(), track->getIndexInEditTrackList());

    // The meter on the tile stored -6.0206 dB: the surfaces hear a gain of 0.5.
    meter->measurer.setOwnLevel (-6.0206f);
    surface.calls.clear();
    const auto expected = "level " + juce::String (m.mapTrackNumToChannelNum (meter->getTrackIndex())) + " 0.5";
    // Waiting for three calls shows that the level is sent repeatedly and not once. At one every
    // 20 ms this takes about 60 ms; the limit of 2000 ms is slack for a busy machine.
    EXPECT_TRUE (pumpUntil ([&] { return surface.callsStartingWith ("level").size() >= 3; }, 2000));

    // Only the beginning is compared, because the conversion from decibels may leave further
    // digits after 0.5.
    for (auto& call : surface.callsStartingWith ("level"))
        EXPECT_TRUE (call.startsWith (expected)) << call;

    // Deinitialised, it stops.
    meter->baseClassDeinitialise();
    // Levels that were already on their way may still arrive after the meter stops. This short run
    // takes them in before the record is emptied; the 100 ms that follow would otherwise bring
    // about five more.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
    surface.calls.clear();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_TRUE (surface.callsStartingWith ("level").isEmpty());
}

TEST_F (ExternalControllerTest, AMasterLevelMeterSendsNothing)
{
    auto& surface = surfaces->add();
    surfaceManager().setCurrentEdit (&edit->getViewState(), nullptr);

    // The filter object is obtained from the cache first, and its state is then inserted into the
    // master list, so the test keeps hold of the very object it initialises.
    auto meter = edit->getFilterCache()->getOrCreateFilterForState (LevelMeterFilter::create());
    ASSERT_NE (meter, nullptr);
    edit->getMasterFilterList()->insertFilter (meter->state, -1);
    auto* l = dynamic_cast<LevelMeterFilter*> (meter.get());
    ASSERT_NE (l, nullptr);

    const auto info = blockOf512();
    l->baseClassInitialise (info);
    // A meter in the master list belongs to no track, hence -1, and without a track there is no
    // channel to send a level to. The level is set to 0 dB so that the silence cannot be put down
    // to a quiet signal.
    EXPECT_EQ (l->getTrackIndex(), -1);
    l->measurer.setOwnLevel (0.0f);
    surface.calls.clear();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_TRUE (surface.callsStartingWith ("level").isEmpty());
    l->baseClassDeinitialise();
}

TEST_F (ExternalControllerTest, ClosingTheFollowedEditDetachesTheSurfaces)
{
    auto& surface = surfaces->add();
    auto& m = surfaceManager();
    m.setCurrentEdit (&edit->getViewState(), nullptr);
    ASSERT_EQ (surface.editViewState, &edit->getViewState());
    ASSERT_NE (surface.transport, nullptr);

    // Another edit closing leaves them alone.
    Edit::createNewEdit().reset();
    // The other edit was created and destroyed within one statement. The surfaces must compare the
    // closing edit with the one they follow rather than react to any edit that closes.
    EXPECT_EQ (surface.editViewState, &edit->getViewState());

    surface.calls.clear();
    // This destroys the fixture's edit, so nothing below may use it. The manager and the surface
    // must have dropped their pointers to its view state and transport by the time the call
    // returns.
    edit.reset();

    EXPECT_EQ (m.getCurrentEditViewState(), nullptr);
    EXPECT_EQ (surface.editViewState, nullptr);
    EXPECT_EQ (surface.transport, nullptr);
    // Comparing the whole list also checks that the surface is told once, not once for each
    // pointer that is cleared.
    EXPECT_EQ (surface.callsStartingWith ("edit"), juce::StringArray ("edit none"));
}

TEST_F (ExternalControllerTest, EditSwitchesReachTheSurfacesOfTheFollowedEditOnly)
{
    auto& surface = surfaces->add();
    auto& m = surfaceManager();
    m.setCurrentEdit (&edit->getViewState(), nullptr);
    surface.calls.clear();

    // The properties are written straight into the edit's state, so what reaches the surface comes
    // from watching that state and not from a setter. No message loop runs before the checks: the
    // calls have to arrive during the write.
    edit->state.getOrCreateChildWithName (ModelIds::VIEWSTATE, nullptr).setProperty (ModelIds::recordPunchInOut, true, nullptr);
    edit->state.getOrCreateChildWithName (ModelIds::CLICKTRACK, nullptr).setProperty (ModelIds::active, true, nullptr);

    EXPECT_EQ (surface.callsStartingWith ("punch"), juce::StringArray ("punch 1"));
    EXPECT_EQ (surface.callsStartingWith ("click"), juce::StringArray ("click 1"));

    auto other = Edit::createNewEdit();
    // The record is emptied after the second edit exists, so that nothing caused by creating it is
    // counted.
    surface.calls.clear();
    other->state.getOrCreateChildWithName (ModelIds::CLICKTRACK, nullptr).setProperty (ModelIds::active, false, nullptr);
    EXPECT_TRUE (surface.callsStartingWith ("click").isEmpty());
}

TEST_F (ExternalControllerTest, TheFaderBankStaysWithinTheChannelTracksAndShortensNames)
{
    addAudioTracks (10);
    auto tracks = edit->getTracksOfType<AudioTrack>();
    // The three names sit on channels 2, 3 and 4, which become the first three of the bank that
    // the move below arrives at.
    tracks[2]->setName ("Lead Vocals");
    tracks[3]->setName ("Track 12");
    tracks[4]->setName ("Bass");

    auto& surface = surfaces->add();
    surfaceManager().setCurrentEdit (&edit->getViewState(), nullptr);
    ASSERT_EQ (surfaceManager().getNumChannelTracks(), 10);
    auto& controller = *surface.owner;

    surface.calls.clear();
    controller.changeFaderBank (8, false);
    // Ten channels less a bank of eight leaves 2 as the highest start at which all eight faders
    // still have a track.
    EXPECT_EQ (controller.channelStart, 2);   // the last full bank, not 8

    const auto banks = surface.callsStartingWith ("bank");
    ASSERT_EQ (banks.size(), 1);
    // "Lead Vocals" is shortened to "Ld Vcl", "Track 12" to its number alone, and "Bass" is short
    // enough to stay. Only the beginning is compared, as five more names follow in the bank.
    EXPECT_TRUE (banks[0].startsWith ("bank 2: Ld Vcl|12|Bass|")) << banks[0];

    // The lower end is limited too: moving back by more than the present start stops at 0.
    controller.changeFaderBank (-100, false);
    EXPECT_EQ (controller.channelStart, 0);
}

TEST_F (ExternalControllerTest, AuxSendMovesFromTheSurfaceAndTheSafeRecordingGuard)
{
    addAudioTracks (2);
    auto& track = *edit->getTracksOfType<AudioTrack>()[1];
    track.getFilterList()->insertFilter (AuxSendFilter::create (3), -1);

    AuxSendFilter* send = nullptr;

    // The list may hold other filters beside the inserted one, so the send is found by its type.
    for (auto* f : track.getFilterList()->getFilters())
        if (auto* s = dynamic_cast<AuxSendFilter*> (f))
            send = s;

    ASSERT_NE (send, nullptr);

    auto& surface = surfaces->add();
    surfaceManager().setCurrentEdit (&edit->getViewState(), nullptr);
    const int channel = surfaceManager().mapTrackNumToChannelNum (track.getIndexInEditTrackList());
    ASSERT_GE (channel, 0);

    // The expected level equals the position in the first three cases, so sendLevel is on the
    // fader's scale and is not a linear gain. The last case is positive yet ends up at exactly 0.
    struct Case { float position, expectedLevel; };
    const Case cases[] = {
        { 0.5f,     0.5f },
        { 0.0f,     0.0f },
        { 0.9f,     0.9f },
        { 0.0005f,  0.0f },   // at or below -100 dB: silence
    };

    for (auto& c : cases)
    {
        surface.userMovedAuxSend (channel, c.position);
        EXPECT_FLOAT_EQ (send->sendLevel->getCurrentValue(), c.expectedLevel) << c.position;
    }

    // A surface bank of -1 finds the send whatever its bus; a channel without one is left alone.
    surface.userMovedAuxSend (channel - 1, 0.3f);
    // The table's last case left the send at 0, so a move of the neighbouring channel that strayed
    // to this track would show up here as 0.3.
    EXPECT_FLOAT_EQ (send->sendLevel->getCurrentValue(), 0.0f);

    // While the transport records with safe recording on, nothing changes.
    surface.userMovedAuxSend (channel, 0.6f);
    auto& transport = *surface.transport;
    // Both flags are set because the guard is about recording with safe recording on. They are
    // cleared again before the level is read, since the presses below have to get through.
    transport.recording = transport.safeRecording = true;
    surface.userMovedAuxSend (channel, 0.2f);
    transport.recording = transport.safeRecording = false;
    EXPECT_FLOAT_EQ (send->sendLevel->getCurrentValue(), 0.6f);

    // A press silences an audible send and brings it back.
    surface.userPressedAuxSend (channel);
    // The level from before the press, 0.6, has to be remembered: the second press finds the send
    // at 0 and can only return to a value kept elsewhere.
    EXPECT_FLOAT_EQ (send->sendLevel->getCurrentValue(), 0.0f);
    surface.userPressedAuxSend (channel);
    EXPECT_FLOAT_EQ (send->sendLevel->getCurrentValue(), 0.6f);
}

TEST_F (ExternalControllerTest, PositionsGoOutInTheEditsTimeFormat)
{
    auto& surface = surfaces->add();
    auto& m = surfaceManager();

    struct Case { const char* format; int fps; bool expectBarsBeats, expectFrames; };
    // The table covers each format and the fallback. Milliseconds expects neither ending, and 29
    // frames per second is treated as if the edit were set to bars and beats.
    const Case cases[] = {
        { "millisecs", 0,  false, false },
        { "frames",    25, false, true },
        { "frames",    29, true,  false },   // no such frame rate: bars and beats
        { "barsbeats", 0,  true,  false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.format) + " " + juce::String (c.fps));
        edit->state.setProperty (ModelIds::timecodeFormat, c.format, nullptr);
        edit->state.setProperty (ModelIds::fps, c.fps, nullptr);
        // Emptied for every case, so that the size check below means exactly one position was sent
        // for this format.
        surface.calls.clear();
        m.editPositionChanged (edit.get(), 61.5);

        const auto times = surface.callsStartingWith ("time");
        ASSERT_EQ (times.size(), 1);
        EXPECT_EQ (times[0].endsWith (" bars"), c.expectBarsBeats) << times[0];
        EXPECT_EQ (times[0].endsWith (" frames"), c.expectFrames) << times[0];

        if (c.format == juce::String ("millisecs"))
        {
            // 61.5 seconds split into hours, minutes, seconds and milliseconds: 0, 1, 1 and 500.
            EXPECT_EQ (times[0], "time 0 1 1 500");
        }
    }

    surface.calls.clear();
    m.editPositionChanged (nullptr, 1.0);
    EXPECT_TRUE (surface.callsStartingWith ("time").isEmpty());
}

TEST_F (ExternalControllerTest, SurfaceFadersMoveTheFirstVolumeOrReturnToZeroDecibels)
{
    addAudioTracks (1);
    auto& track = *edit->getTracksOfType<AudioTrack>()[0];
    auto* folder = edit->insertNewFolderTrack ({}, nullptr, false);
    ASSERT_NE (folder, nullptr);

    // Two volume filters are placed one after the other, so that moving the first can be told from
    // moving both. A track may already come with one of its own, which is why the count is checked
    // with GE.
    track.getFilterList()->insertFilter (VolumeAndPanFilter::create(), 0);
    track.getFilterList()->insertFilter (VolumeAndPanFilter::create(), 1);

    juce::Array<VolumeAndPanFilter*> volumes;

    for (auto* f : track.getFilterList()->getFilters())
        if (auto* v = dynamic_cast<VolumeAndPanFilter*> (f))
            volumes.add (v);

    ASSERT_GE (volumes.size(), 2);
    const float secondBefore = volumes[1]->volumeParameter->getCurrentValue();

    auto& surface = surfaces->add();
    auto& m = surfaceManager();
    m.setCurrentEdit (&edit->getViewState(), nullptr);

    const int trackChannel = m.mapTrackNumToChannelNum (track.getIndexInEditTrackList());
    const int folderChannel = m.mapTrackNumToChannelNum (folder->getIndexInEditTrackList());
    ASSERT_GE (trackChannel, 0);
    ASSERT_GE (folderChannel, 0);

    m.userMovedFader (trackChannel, 1.5f);
    EXPECT_FLOAT_EQ (volumes[0]->volumeParameter->getCurrentValue(), 1.0f);   // clamped
    EXPECT_FLOAT_EQ (volumes[1]->volumeParameter->getCurrentValue(), secondBefore);

    // A folder moves its VCA, when it has one.
    VcaFilter* vca = nullptr;

    // Keeps the first VCA it finds and passes over the rest of the list.
    for (auto* f : folder->getFilterList()->getFilters())
        if (vca == nullptr)
            vca = dynamic_cast<VcaFilter*> (f);

    if (vca != nullptr)
    {
        m.userMovedFader (folderChannel, 0.2f);
        EXPECT_FLOAT_EQ (vca->vcaParameter->getCurrentValue(), 0.2f);
    }

    // Without a volume plug-in the surfaces' faders go back to 0 dB.
    track.getFilterList()->removeAllFilters();
    surface.calls.clear();
    m.userMovedFader (trackChannel, 0.2f);
    // The requested 0.2 has nowhere to go, so the surface is sent the position that stands for 0
    // dB, 0.7408, instead of the position the user moved to. The channel number is still valid,
    // because removing filters does not change the tracks.
    EXPECT_EQ (surface.callsStartingWith ("fader"), juce::StringArray ("fader " + juce::String (trackChannel) + " 0.7408"));
}

TEST_F (ExternalControllerTest, VolumeChangesInTheEditReachTheSurfacesOncePerPlugin)
{
    addAudioTracks (1);
    auto& track = *edit->getTracksOfType<AudioTrack>()[0];
    track.getFilterList()->insertFilter (VolumeAndPanFilter::create(), 0);
    // The search finds the filter just inserted at position 0. Taking the first one matters, since
    // that is the volume a surface's fader stands for.
    auto* volume = ExternalController::findFirstFilter<VolumeAndPanFilter> (track);
    ASSERT_NE (volume, nullptr);

    auto& shows = surfaces->add ("Shows");
    auto& elsewhere = surfaces->add ("Elsewhere");
    auto& m = surfaceManager();
    m.setCurrentEdit (&edit->getViewState(), nullptr);
    const int channel = m.mapTrackNumToChannelNum (track.getIndexInEditTrackList());
    // The bank starts one past the track's channel, which puts the track just outside what this
    // surface shows.
    elsewhere.owner->channelStart = channel + 1;

    shows.calls.clear();
    elsewhere.calls.clear();

    // Twenty writes in a row without running the message loop, ending at 0.02 * 20 = 0.4. Only
    // that last value may reach the surface, as "0.4000"; the nineteen before it are overwritten
    // before the watcher looks.
    for (int i = 1; i <= 20; ++i)
        volume->volume = 0.02f * (float) i;

    // The changes are gathered and sent at the watcher's next tick; a few ticks more show
    // that none is sent again.
    EXPECT_TRUE (pumpUntil ([&] { return ! shows.callsStartingWith ("fader").isEmpty(); }, 5000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);

    EXPECT_EQ (shows.callsStartingWith ("fader"), juce::StringArray ("fader " + juce::String (channel) + " 0.4000"));
    EXPECT_TRUE (elsewhere.callsStartingWith ("fader").isEmpty());

    // Following no edit, changes reach nobody.
    m.setCurrentEdit (nullptr, nullptr);
    shows.calls.clear();
    volume->volume = 0.7f;
    // Changes go out on a tick, so checking straight away would prove nothing. The loop has to run
    // long enough for a change to have been sent if anyone were still following.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_TRUE (shows.callsStartingWith ("fader").isEmpty());
}

TEST_F (ExternalControllerTest, SelectingOnePluginMakesItTheParameterSource)
{
    addAudioTracks (1);
    auto& track = *edit->getTracksOfType<AudioTrack>()[0];
    track.setName ("Drums");
    auto plugin = track.getFilterList()->insertFilter (VolumeAndPanFilter::create(), 0);
    ASSERT_NE (plugin, nullptr);

    SelectionManager selection;
    selection.editViewState = &edit->getViewState();
    // Declared after the selection manager and therefore run before it is destroyed, even when an
    // ASSERT leaves the test early. The manager of the surfaces thus lets go of the selection
    // while it still exists.
    const juce::ScopeGuard stopFollowing { [] { ScopedTestSurfaces::manager().setCurrentEdit (nullptr, nullptr); } };

    auto& follower = surfaces->add ("Follower", [] (TestControlSurface& s) { s.numParameterSlots = 4; s.parameterLabelLength = 8; });
    auto& m = surfaceManager();
    m.setCurrentEdit (&edit->getViewState(), &selection);

    follower.calls.clear();
    selection.select (plugin.get(), false);
    // A selection manager normally announces its changes through the message loop. Calling the
    // listener directly handles the selection at once and saves the test from waiting.
    m.changeListenerCallback (&selection);

    EXPECT_EQ (follower.owner->selectedPlugin, plugin.get());
    EXPECT_EQ (follower.owner->shownPlugin, plugin.get());
    EXPECT_TRUE (follower.calls.contains ("pluginSelection"));
    EXPECT_TRUE (follower.calls.contains ("slot 0 Drums"));   // the track's name, then the plug-in's

}

TEST_F (ExternalControllerTest, ParameterSlotsShowShortValuesAndKeepTheUnitOfShortTexts)
{
    addAudioTracks (1);
    auto& track = *edit->getTracksOfType<AudioTrack>()[0];
    auto plugin = track.getFilterList()->insertFilter (AudioFilterList::createDefaultFilterState (CompressorFilter::xmlTypeName), 0);
    ASSERT_NE (plugin, nullptr);

    // What the plug-in says for its values, and what the surface's six-character
    // value field shows for it.
    const struct { const char* text; const char* shown; } cases[] =
    {
        { "+0.00 dB", " +0.00" },   // longer than 6 and " dB": trimmed, then centred
        { "-12.5dB",  " -12.5" },   // longer than 6 and "dB": trimmed
        { "-6 dB",    " -6 dB" },   // 6 characters or fewer keep their unit
        { "12dB",     " 12dB"  },
        { "abc",      "  abc"  },   // (7 - 3) / 2 spaces in front
        { "100.0 ms", "100.0 " },   // no unit to trim: cut to 6 characters
    };

    // The centring uses whole numbers. "+0.00 dB" has 8 characters and is trimmed to 5, so (7 - 5)
    // / 2 puts one space in front. "12dB" has 4, and (7 - 4) / 2 is rounded down to one as well.
    // "100.0 ms" keeps all 8, gets no space and is cut after the sixth, which leaves a trailing
    // blank.
    const int numCases = (int) std::size (cases);
    ASSERT_GE (plugin->getNumAutomatableParameters(), numCases);

    for (int i = 0; i < numCases; ++i)
    {
        const juce::String text (cases[i].text);
        // Each case takes over one parameter. The text is captured by value because the function
        // outlives this pass of the loop, and it ignores the parameter's value so that the display
        // depends on the case alone. This is done before the plug-in is selected, so the surface
        // reads the new texts when it first shows it.
        plugin->getAutomatableParameter (i)->valueToStringFunction = [text] (float) { return text; };
    }

    SelectionManager selection;
    selection.editViewState = &edit->getViewState();
    const juce::ScopeGuard stopFollowing { [] { ScopedTestSurfaces::manager().setCurrentEdit (nullptr, nullptr); } };

    // Two slots for names and six for the cases make eight, so every case fits without changing
    // the parameter bank.
    auto& shows = surfaces->add ("Values", [numCases] (TestControlSurface& s) { s.numParameterSlots = 2 + numCases; s.parameterLabelLength = 8; });
    auto& m = surfaceManager();
    m.setCurrentEdit (&edit->getViewState(), &selection);

    selection.select (plugin.get(), false);
    m.changeListenerCallback (&selection);
    ASSERT_EQ (shows.owner->shownPlugin, plugin.get());

    // Slots 0 and 1 hold the track's and the plug-in's names; the parameters follow.
    for (int i = 0; i < numCases; ++i)
        EXPECT_EQ (shows.slotValueTexts[2 + i], juce::String (cases[i].shown)) << cases[i].text;
}

TEST_F (ExternalControllerTest, SelectingATrackMovesOnlyTheBanksThatFollowIt)
{
    addAudioTracks (8);
    SelectionManager selection;
    selection.editViewState = &edit->getViewState();
    const juce::ScopeGuard stopFollowing { [] { ScopedTestSurfaces::manager().setCurrentEdit (nullptr, nullptr); } };

    auto& fixed = surfaces->add ("Fixed");
    // With a bank of one channel the start must equal the selected track's channel exactly. Eight
    // tracks allow starts from 0 to 7, so the limit at the last full bank does not interfere with
    // the expected value.
    auto& single = surfaces->add ("Single", [] (TestControlSurface& s) { s.numChannels = 1; s.bankFollowsSelectedTrack = true; });
    auto& m = surfaceManager();
    m.setCurrentEdit (&edit->getViewState(), &selection);

    auto* track = edit->getTracksOfType<AudioTrack>()[5];
    const int channel = m.mapTrackNumToChannelNum (track->getIndexInEditTrackList());
    // Channel 0 would make the test worthless, since a bank that moved there could not be told
    // from one that never moved.
    ASSERT_GT (channel, 0);

    selection.select (track, false);
    m.changeListenerCallback (&selection);

    EXPECT_EQ (single.owner->channelStart, channel);
    EXPECT_EQ (fixed.owner->channelStart, 0);

}

//==============================================================================
namespace
{
    // The smallest control that learning can be tried on: it reports whichever track the test
    // points it at. The pointer is not owned, and null stands for a control that belongs to no
    // track.
    struct TrackControl  : public MidiAssignable
    {
        Track* track = nullptr;
        Track* getTrack() const override    { return track; }
    };

    /** "id:text" per item, sub-menus as "title[id:text,...]". */
    juce::StringArray describe (const juce::PopupMenu& menu)
    {
        // Turns a menu into plain texts so that it can be compared in one step. Sub-menus are
        // described by the same function and joined with commas, which works to any depth.
        juce::StringArray result;

        // The iterator starts in front of the first item, so next() has to succeed before
        // getItem() may be called.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            auto& item = it.getItem();

            if (item.subMenu != nullptr)
                result.add (item.text + "[" + describe (*item.subMenu).joinIntoString (",") + "]");
            else
                result.add (juce::String (item.itemID) + ":" + item.text);
        }

        return result;
    }
}

TEST_F (ExternalControllerTest, LearnMenusFollowTheFirstActiveLearningController)
{
    addAudioTracks (10);
    auto tracks = edit->getTracksOfType<AudioTrack>();

    TrackControl control;
    // The second argument is the number the menu IDs are counted from. "Volume" becomes a single
    // item, while the other three become sub-menus with one entry per number, as the expected
    // menus below show.
    control.addAssignment ("Volume", 1800);
    control.addAssignment ("Parameters", 1600);
    control.addAssignment ("Clips", 1900);
    control.addAssignment ("Filters", 2000);

    auto learner = [] (TestControlSurface& s)
    {
        // Without the need for an input, being active depends on the enable switch alone, which is
        // what the cases vary.
        s.needsMidiInput = false;
        s.supportsMidiLearn = true;
        s.numParameterSlots = 3;
    };

    struct Case
    {
        const char* what;
        bool hasLearner, learnerEnabled;
        int trackNumber, channelStart;
        int expectedFaderIndex;
        juce::StringArray expectedMenu;
    };

    const juce::StringArray subMenus {
        "Parameters[1600:Parameter #1,1601:Parameter #2,1602:Parameter #3]",
        "Clips[1900:Track #1,1901:Track #2,1902:Track #3]",
        "Filters[2000:Track #1,2001:Track #2,2002:Track #3]"
    };

    // Works on a copy of the shared list, so inserting the volume item for one case does not
    // change the next.
    auto withSubMenus = [&] (const juce::String& first) { auto a = subMenus; a.insert (0, first); return a; };

    // The fader index is the track's channel less the bank's start: 3 - 0 = 3 and 3 - 2 = 1.
    // Channel 9 lies outside a bank of eight starting at 0 and gives -1. The volume item's ID adds
    // the index to 1800, giving 1803, 1801 or 1799. A control without a track also has index -1,
    // yet its item keeps 1800.
    const Case cases[] = {
        { "no learning controller",  false, false, 3, 0, -1, { "1799:Volume" } },
        { "learner switched off",    true,  false, 3, 0, -1, { "1799:Volume" } },
        { "track in the bank",       true,  true,  3, 0,  3, withSubMenus ("1803:Volume") },
        { "bank moved along",        true,  true,  3, 2,  1, withSubMenus ("1801:Volume") },
        { "track beyond the bank",   true,  true,  9, 0, -1, withSubMenus ("1799:Volume") },
        { "no track",                true,  true, -1, 0, -1, withSubMenus ("1800:Volume") },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every case gets its own set of surfaces, so that no controller of the previous case is
        // left to be chosen.
        surfaces = std::make_unique<ScopedTestSurfaces>();
        surfaces->add ("Plain");   // not a learning controller: never chosen

        if (c.hasLearner)
        {
            auto& s = surfaces->add ("Learner", learner);
            // setEnabled stores its value under the surface's name, and the name is the same in
            // every case. It is therefore set both ways explicitly instead of relying on what an
            // earlier case left behind.
            s.owner->setEnabled (c.learnerEnabled);
            s.owner->channelStart = c.channelStart;
        }

        surfaceManager().setCurrentEdit (&edit->getViewState(), nullptr);
        control.track = c.trackNumber >= 0 ? tracks[c.trackNumber] : nullptr;

        // The index and the menu are checked separately, because the menu alone cannot explain a
        // -1: it occurs with no active learner, with a track outside the bank and with no track at
        // all.
        EXPECT_EQ (MidiLearn::getFaderIndex (control), c.expectedFaderIndex);

        juce::PopupMenu menu;
        MidiLearn::buildMenu (control, menu);
        EXPECT_EQ (describe (menu), c.expectedMenu);
    }
}
