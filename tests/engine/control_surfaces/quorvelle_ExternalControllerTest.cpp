// Control surfaces over fake MIDI ports: the incoming queue, the back channel, the
// deferred refresh, the followed edit and the channel mapping.

#include "../quorvelle_PlaybackContextTestHelpers.h"
#include "../quorvelle_DeviceTestHelpers.h"
#include "quorvelle_TestControlSurface.h"

#include <quorvelle_engine/model/automation/quorvelle_AutomationRecordManager.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_MidiLearn.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOutput.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_AuxSendFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_InsertFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>

#include <thread>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    struct ExternalControllerTest  : public PlaybackTest
    {
        void SetUp() override
        {
            PlaybackTest::SetUp();
            ports.inputs = { "Surface In", "Keys" };
            ports.outputs = { "Surface Out", "Synth" };
            startDevices (false, 512);

            for (auto* d : manager->midiInputs)
                d->setEnabled (true);

            for (auto* d : manager->midiOutputs)
                d->setEnabled (true);

            edit = Edit::createNewEdit();
        }

        void TearDown() override
        {
            surfaces.reset();
            PlaybackTest::TearDown();
        }

        PhysicalMidiInputDevice& input (int i)  { return *dynamic_cast<PhysicalMidiInputDevice*> (manager->midiInputs[i]); }
        MidiOutputDevice& output (int i)        { return *manager->midiOutputs[i]; }
        ExternalControllerManager& surfaceManager()   { return ScopedTestSurfaces::manager(); }

        static void deliverPending()   { juce::MessageManager::getInstance()->runDispatchLoopUntil (50); }

        void addAudioTracks (int count)
        {
            while (edit->getTracksOfType<AudioTrack>().size() < count)
                edit->insertNewAudioTrack ({}, nullptr);
        }

        std::unique_ptr<ScopedTestSurfaces> surfaces = std::make_unique<ScopedTestSurfaces>();
    };

    juce::StringArray trackOutputNames()
    {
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

    std::thread midiThread ([this]
    {
        ports.deliver (0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
        ports.deliver (0, juce::MidiMessage::controllerEvent (1, 7, 64));
    });
    midiThread.join();

    EXPECT_TRUE (surface.askedOffMessageThread);
    EXPECT_TRUE (surface.received.isEmpty());   // queued, not yet handed over

    deliverPending();

    ASSERT_EQ (surface.received.size(), 2);
    EXPECT_TRUE (surface.received[0].isNoteOn());
    EXPECT_TRUE (surface.received[1].isController());
    EXPECT_TRUE (surface.receivedOnMessageThread);
    EXPECT_FALSE (input (0).hasNoteActivity (60));   // the engine never saw the note

    // Deleting the controller hands the port back.
    surfaceManager().shutdown();
    EXPECT_EQ (input (0).getExternalController(), nullptr);
    EXPECT_TRUE (input (0).isEnabled());
}

TEST_F (ExternalControllerTest, MessagesTheSurfaceRefusesGoOnToTheEngine)
{
    auto& surface = surfaces->add ("Partial", [] (TestControlSurface& s)
    {
        s.onlyControllers = true;
        s.wholePort = false;
    });

    surface.owner->setMidiInputDevice ("Surface In");
    EXPECT_TRUE (input (0).isEnabled());   // the surface shares the port

    ASSERT_TRUE (ports.deliver (0, juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100)));
    ASSERT_TRUE (ports.deliver (0, juce::MidiMessage::controllerEvent (1, 10, 3)));
    deliverPending();

    EXPECT_TRUE (input (0).hasNoteActivity (61));
    ASSERT_EQ (surface.received.size(), 1);
    EXPECT_TRUE (surface.received[0].isController());
}

TEST_F (ExternalControllerTest, AnInputServesOneControllerAtATime)
{
    auto& first = surfaces->add ("First");
    auto& second = surfaces->add ("Second");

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
    juce::uint32 now = 1000000;
    m.getMillisecondCounter = [&now] { return now; };
    m.setCurrentEdit (&edit->getViewState(), nullptr);

    // Settle: whatever came before, the last refresh is now.
    m.updateAllDevices();

    if (m.isRefreshPending())
        m.timerCallback();

    const int settled = surface.numFullRefreshes;
    ASSERT_GT (settled, 0);

    now += 300;
    m.updateAllDevices();
    EXPECT_EQ (surface.numFullRefreshes, settled + 1);   // at once
    EXPECT_FALSE (m.isRefreshPending());

    now += 100;
    m.updateAllDevices();
    EXPECT_EQ (surface.numFullRefreshes, settled + 1);   // deferred to the end of the interval
    ASSERT_TRUE (m.isRefreshPending());
    EXPECT_EQ (m.getTimerInterval(), 150);

    now += 50;
    m.updateAllDevices();                                 // one is pending already: dropped
    EXPECT_EQ (surface.numFullRefreshes, settled + 1);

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
    const bool wasReading = modes.isReadingAutomation();

    a.calls.clear();
    b.calls.clear();
    modes.setReadingAutomation (! wasReading);
    modes.toggleWritingAutomation();

    const auto r = "read " + juce::String ((int) ! wasReading);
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

    EXPECT_EQ (m.getNumChannelTracks(), 0);   // no edit followed
    EXPECT_EQ (m.mapTrackNumToChannelNum (0), -1);

    m.setCurrentEdit (&edit->getViewState(), nullptr);

    juce::Array<Track*> all;
    edit->visitAllTracks ([&] (Track& t) { all.add (&t); return true; }, true);

    juce::Array<int> channelOfEachTrack;

    for (auto* t : all)
        channelOfEachTrack.add (m.mapTrackNumToChannelNum (t->getIndexInEditTrackList()));

    // Counted by hand: audio and folder tracks that neither are nor sit in the hidden folder.
    juce::Array<int> expected;
    juce::Array<Track*> channelTracks;
    int nextChannel = 0;

    for (auto* t : all)
    {
        const bool isChannelKind = t->isAudioTrack() || dynamic_cast<FolderTrack*> (t) != nullptr;
        const bool isHidden = t == hiddenFolder || t->getParentTrack() == hiddenFolder;
        expected.add (isChannelKind && ! isHidden ? nextChannel++ : -1);

        if (isChannelKind && ! isHidden)
            channelTracks.add (t);
    }

    ASSERT_EQ (nextChannel, 4);

    EXPECT_EQ (channelOfEachTrack, expected);
    EXPECT_EQ (m.getNumChannelTracks(), 4);
    EXPECT_TRUE (channelTracks.contains (folder));

    for (int ch = 0; ch < channelTracks.size(); ++ch)
        EXPECT_EQ (m.getChannelTrack (ch), channelTracks[ch]) << ch;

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
    second.owner->channelStart = 4;

    const int trackIndex = edit->getTracksOfType<AudioTrack>()[9]->getIndexInEditTrackList();
    ASSERT_EQ (m.mapTrackNumToChannelNum (trackIndex), 9);

    first.calls.clear();
    second.calls.clear();
    m.channelLevelChanged (trackIndex, 0.5f);

    EXPECT_TRUE (first.callsStartingWith ("level").isEmpty());
    EXPECT_EQ (second.callsStartingWith ("level"), juce::StringArray ("level 5 0.5"));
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
    EXPECT_EQ (surface.editViewState, &edit->getViewState());

    surface.calls.clear();
    edit.reset();

    EXPECT_EQ (m.getCurrentEditViewState(), nullptr);
    EXPECT_EQ (surface.editViewState, nullptr);
    EXPECT_EQ (surface.transport, nullptr);
    EXPECT_EQ (surface.callsStartingWith ("edit"), juce::StringArray ("edit none"));
}

TEST_F (ExternalControllerTest, EditSwitchesReachTheSurfacesOfTheFollowedEditOnly)
{
    auto& surface = surfaces->add();
    auto& m = surfaceManager();
    m.setCurrentEdit (&edit->getViewState(), nullptr);
    surface.calls.clear();

    edit->state.getOrCreateChildWithName (ModelIds::VIEWSTATE, nullptr).setProperty (ModelIds::recordPunchInOut, true, nullptr);
    edit->state.getOrCreateChildWithName (ModelIds::CLICKTRACK, nullptr).setProperty (ModelIds::active, true, nullptr);

    EXPECT_EQ (surface.callsStartingWith ("punch"), juce::StringArray ("punch 1"));
    EXPECT_EQ (surface.callsStartingWith ("click"), juce::StringArray ("click 1"));

    auto other = Edit::createNewEdit();
    surface.calls.clear();
    other->state.getOrCreateChildWithName (ModelIds::CLICKTRACK, nullptr).setProperty (ModelIds::active, false, nullptr);
    EXPECT_TRUE (surface.callsStartingWith ("click").isEmpty());
}

TEST_F (ExternalControllerTest, TheFaderBankStaysWithinTheChannelTracksAndShortensNames)
{
    addAudioTracks (10);
    auto tracks = edit->getTracksOfType<AudioTrack>();
    tracks[2]->setName ("Lead Vocals");
    tracks[3]->setName ("Track 12");
    tracks[4]->setName ("Bass");

    auto& surface = surfaces->add();
    surfaceManager().setCurrentEdit (&edit->getViewState(), nullptr);
    ASSERT_EQ (surfaceManager().getNumChannelTracks(), 10);
    auto& controller = *surface.owner;

    surface.calls.clear();
    controller.changeFaderBank (8, false);
    EXPECT_EQ (controller.channelStart, 2);   // the last full bank, not 8

    const auto banks = surface.callsStartingWith ("bank");
    ASSERT_EQ (banks.size(), 1);
    EXPECT_TRUE (banks[0].startsWith ("bank 2: Ld Vcl|12|Bass|")) << banks[0];

    controller.changeFaderBank (-100, false);
    EXPECT_EQ (controller.channelStart, 0);
}

TEST_F (ExternalControllerTest, AuxSendMovesFromTheSurfaceAndTheSafeRecordingGuard)
{
    addAudioTracks (2);
    auto& track = *edit->getTracksOfType<AudioTrack>()[1];
    track.getFilterList()->insertFilter (AuxSendFilter::create (3), -1);

    AuxSendFilter* send = nullptr;

    for (auto* f : track.getFilterList()->getFilters())
        if (auto* s = dynamic_cast<AuxSendFilter*> (f))
            send = s;

    ASSERT_NE (send, nullptr);

    auto& surface = surfaces->add();
    surfaceManager().setCurrentEdit (&edit->getViewState(), nullptr);
    const int channel = surfaceManager().mapTrackNumToChannelNum (track.getIndexInEditTrackList());
    ASSERT_GE (channel, 0);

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
    EXPECT_FLOAT_EQ (send->sendLevel->getCurrentValue(), 0.0f);

    // While the transport records with safe recording on, nothing changes.
    surface.userMovedAuxSend (channel, 0.6f);
    auto& transport = *surface.transport;
    transport.recording = transport.safeRecording = true;
    surface.userMovedAuxSend (channel, 0.2f);
    transport.recording = transport.safeRecording = false;
    EXPECT_FLOAT_EQ (send->sendLevel->getCurrentValue(), 0.6f);

    // A press silences an audible send and brings it back.
    surface.userPressedAuxSend (channel);
    EXPECT_FLOAT_EQ (send->sendLevel->getCurrentValue(), 0.0f);
    surface.userPressedAuxSend (channel);
    EXPECT_FLOAT_EQ (send->sendLevel->getCurrentValue(), 0.6f);
}

TEST_F (ExternalControllerTest, PositionsGoOutInTheEditsTimeFormat)
{
    auto& surface = surfaces->add();
    auto& m = surfaceManager();

    struct Case { const char* format; int fps; bool expectBarsBeats, expectFrames; };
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
        surface.calls.clear();
        m.editPositionChanged (edit.get(), 61.5);

        const auto times = surface.callsStartingWith ("time");
        ASSERT_EQ (times.size(), 1);
        EXPECT_EQ (times[0].endsWith (" bars"), c.expectBarsBeats) << times[0];
        EXPECT_EQ (times[0].endsWith (" frames"), c.expectFrames) << times[0];

        if (c.format == juce::String ("millisecs"))
            EXPECT_EQ (times[0], "time 0 1 1 500");
    }

    surface.calls.clear();
    m.editPositionChanged (nullptr, 1.0);
    EXPECT_TRUE (surface.callsStartingWith ("time").isEmpty());
}

//==============================================================================
namespace
{
    struct TrackControl  : public MidiAssignable
    {
        Track* track = nullptr;
        Track* getTrack() const override    { return track; }
    };

    /** "id:text" per item, sub-menus as "title[id:text,...]". */
    juce::StringArray describe (const juce::PopupMenu& menu)
    {
        juce::StringArray result;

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
    control.addAssignment ("Volume", 1800);
    control.addAssignment ("Parameters", 1600);
    control.addAssignment ("Clips", 1900);
    control.addAssignment ("Filters", 2000);

    auto learner = [] (TestControlSurface& s)
    {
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

    auto withSubMenus = [&] (const juce::String& first) { auto a = subMenus; a.insert (0, first); return a; };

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
        surfaces = std::make_unique<ScopedTestSurfaces>();
        surfaces->add ("Plain");   // not a learning controller: never chosen

        if (c.hasLearner)
        {
            auto& s = surfaces->add ("Learner", learner);
            s.owner->setEnabled (c.learnerEnabled);
            s.owner->channelStart = c.channelStart;
        }

        surfaceManager().setCurrentEdit (&edit->getViewState(), nullptr);
        control.track = c.trackNumber >= 0 ? tracks[c.trackNumber] : nullptr;

        EXPECT_EQ (MidiLearn::getFaderIndex (control), c.expectedFaderIndex);

        juce::PopupMenu menu;
        MidiLearn::buildMenu (control, menu);
        EXPECT_EQ (describe (menu), c.expectedMenu);
    }
}
