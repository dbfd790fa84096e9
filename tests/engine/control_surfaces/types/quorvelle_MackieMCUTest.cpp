// A Mackie Control Universal desk with its XT extenders, played by the desk simulator over
// fake MIDI ports: start-up, what the boxes are sent for the edit's state (byte for byte),
// what their controls do to the edit, the desk order, and damaged or foreign SysEx.

#include "quorvelle_MackieDeskSimulator.h"
#include "../quorvelle_TestControlSurface.h"
#include "../../quorvelle_PlaybackContextTestHelpers.h"
#include "quorvelle_TestEditWindow.h"

#include <quorvelle_engine/control_surfaces/types/quorvelle_MackieXT.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationRecordManager.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>
#include <quorvelle_engine/model/edit/quorvelle_MarkerManager.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_AuxSendFilter.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    const juce::String mcuName = "Mackie Control Universal";

    struct MackieDeskTest  : public PlaybackTest
    {
        void SetUp() override
        {
            PlaybackTest::SetUp();
            ports.inputs = { "MCU In", "XT1 In", "XT2 In", "XT3 In" };
            ports.outputs = { "MCU Out", "XT1 Out", "XT2 Out", "XT3 Out" };
            startDevices (false, 512);

            for (auto* d : manager->midiInputs)
                d->setEnabled (true);

            for (auto* d : manager->midiOutputs)
                d->setEnabled (true);

            edit = Edit::createNewEdit();
            TestCallouts::get().currentEdit = edit.get();
            TestCallouts::get().activeEdit = edit.get();
            selection.editViewState = &edit->getViewState();

            for (int i = 0; i < 4; ++i)
                boxes.push_back (std::make_unique<MackieBox> (ports, i, i));
        }

        void TearDown() override
        {
            surfaces.reset();
            TestEditWindow::bigInputMetersShown = false;
            TestEditWindow::trackAreaHeight = 0;
            boxes.clear();
            PlaybackTest::TearDown();
        }

        /** Starts the manager with the Mackie unit and its extenders on their ports. */
        void startDesk (int numExtenders, const juce::String& order = "0 1 2 3", bool followEdit = true)
        {
            GlobalFunctions::setProperty ("xtCount", numExtenders);
            GlobalFunctions::setProperty ("xtIndices", order);
            GlobalFunctions::setProperty ("externControlIn_" + mcuName, "MCU In");
            GlobalFunctions::setProperty ("externControlOut_" + mcuName, "MCU Out");

            for (int k = 0; k < 3; ++k)
            {
                GlobalFunctions::setProperty ("externControlIn_" + MackieXT::getNameForExtender (k), "XT" + juce::String (k + 1) + " In");
                GlobalFunctions::setProperty ("externControlOut_" + MackieXT::getNameForExtender (k), "XT" + juce::String (k + 1) + " Out");
            }

            surfaceManager().initialise();
            mcu = dynamic_cast<MackieMCU*> (surfaceManager().getController (0)->surface.get());
            ASSERT_NE (mcu, nullptr);
            mcu->getMillisecondCounter = [this] { return clock; };

            if (followEdit)
            {
                surfaceManager().setCurrentEdit (&edit->getViewState(), &selection);
                surfaceManager().updateAllDevices();
            }

            settle();
        }

        /** Lets queued input, the start-up's second half and the LCD updates run until
            nothing more goes out.
        */
        void settle()
        {
            size_t lastCount = SIZE_MAX;
            int quietRounds = 0;

            // Quiet for 50 ms (the edit watcher's period) with no start-up, deferred
            // refresh or short mode timer still to come; the 1.5 s bank display and the
            // 2 s aux readouts are not waited for.
            for (int i = 0; i < 400 && quietRounds < 2; ++i)
            {
                juce::MessageManager::getInstance()->runDispatchLoopUntil (25);
                size_t count;

                {
                    std::lock_guard<std::mutex> l (ports.lock);
                    count = ports.sent.size();
                }

                const bool pending = mcu != nullptr
                                      && (mcu->isInitialising() || (mcu->isTimerRunning() && mcu->getTimerInterval() < 100)
                                           || surfaceManager().isRefreshPending());
                quietRounds = (count == lastCount && ! pending) ? quietRounds + 1 : 0;
                lastCount = count;
            }

            for (auto& b : boxes)
                b->collect();
        }

        /** Waits (pumping the message loop) until the condition holds; false after 3 s. */
        bool waitUntil (const std::function<bool()>& condition)
        {
            for (int i = 0; i < 300 && ! condition(); ++i)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

            return condition();
        }

        /** Makes the edit hold that many audio tracks (new edits come with one), named
            T0, T1 ... in the edit's order, each with a volume plug-in.
        */
        void addTracks (int count, const juce::StringArray& names = {})
        {
            while (edit->getTracksOfType<AudioTrack>().size() < count)
                edit->insertNewAudioTrack ({}, nullptr);

            for (int i = 0; i < count; ++i)
            {
                auto& t = track (i);
                t.setName (i < names.size() ? names[i] : "T" + juce::String (i));

                if (ExternalController::findFirstFilter<VolumeAndPanFilter> (t) == nullptr)
                    t.getFilterList()->insertFilter (VolumeAndPanFilter::create(), 0);
            }
        }

        AudioTrack& track (int i)               { return *edit->getTracksOfType<AudioTrack>()[i]; }
        VolumeAndPanFilter& volumeOf (int i)    { return *ExternalController::findFirstFilter<VolumeAndPanFilter> (track (i)); }
        ExternalController& mcuController()     { return *mcu->owner; }
        ExternalControllerManager& surfaceManager() { return ScopedTestSurfaces::manager(); }
        MackieBox& box (int port)               { return *boxes[(size_t) port]; }

        /** Sends from the box and lets the driver act on it. */
        void play (int port, const juce::String& hex)   { box (port).send (hex); settle(); }

        std::unique_ptr<ScopedTestSurfaces> surfaces = std::make_unique<ScopedTestSurfaces>();
        std::vector<std::unique_ptr<MackieBox>> boxes;
        SelectionManager selection;
        MackieMCU* mcu = nullptr;
        juce::uint32 clock = 100000;
    };

    juce::String centred (const juce::String& name)
    {
        return (juce::String::repeatedString (" ", (6 - name.length()) / 2) + name).paddedRight (' ', 6);
    }
}

//==============================================================================
TEST_F (MackieDeskTest, StartUpGreetsEveryBoxSwitchesTheMetersOnAndShowsPan)
{
    startDesk (1, "0 1 2 3", false);

    EXPECT_EQ (box (0).lcdLine (0), juce::String ("             - Mackie Control Universal - ").paddedRight (' ', 56));
    EXPECT_EQ (box (0).lcdLine (1).trim(), "");
    EXPECT_EQ (box (1).lcdLine (0), juce::String ("            - Mackie Control Universal XT - ").paddedRight (' ', 56));
    EXPECT_EQ (box (0).assignmentText(), "pn");
    EXPECT_EQ (box (0).lights[0x28], 1);   // pan
    EXPECT_EQ (box (0).lights[0x2a], 0);
    EXPECT_EQ (box (0).lights[0x32], 0);   // flip off

    // Each strip's meter is switched on, set up and zeroed, on both boxes, each with its device byte.
    for (auto [port, device] : { std::pair { 0, "14" }, std::pair { 1, "15" } })
    {
        const auto sent = box (port).receivedHex();

        for (int s = 0; s < 8; ++s)
        {
            const auto on = juce::String ("F0 00 00 66 ") + device + " 20 0" + juce::String (s) + " 03 F7";
            const int at = sent.indexOf (on);
            ASSERT_GE (at, 0) << on;
            EXPECT_EQ (sent[at + 1], juce::String ("F0 00 00 66 ") + device + " 21 00 F7");
            EXPECT_EQ (sent[at + 2], "D0 " + juce::String::toHexString (s * 16 + 15).toUpperCase().paddedLeft ('0', 2));
        }
    }

    // 16 channels across the two boxes.
    EXPECT_EQ (mcu->numChannels, 16);
    EXPECT_EQ (mcu->numParameterSlots, 16);
    EXPECT_EQ (mcu->numMarkerSlots, 16);
}

TEST_F (MackieDeskTest, TheBankShowsItsTracksNamesAcrossTheBoxesAndOnlyChangedTextIsSent)
{
    const juce::StringArray names { "Kick", "Track 12", "Lead Vocals", "Bs", "Gtr", "Pno", "Strings", "Pad",
                                    "Choir", "Sax" };
    addTracks (names.size(), names);
    startDesk (1);

    // Names longer than 6 are shortened; "Track" and a number shows the number.
    // (The edit keeps "Track" names numbered by position.)
    ASSERT_TRUE (track (1).getName().startsWith ("Track "));
    const auto number = juce::String (track (1).getName().getTrailingIntValue());
    const juce::StringArray shown { "Kick", number, "Ld Vcl", "Bs", "Gtr", "Pno", "Strngs", "Pad", "Choir", "Sax" };

    for (int c = 0; c < 16; ++c)
    {
        const auto expected = c < shown.size() ? shown[c] : juce::String();
        const auto text = expected.length() <= 4 ? centred (expected) : expected.paddedRight (' ', 6);
        EXPECT_EQ (box (c / 8).lcdField (c % 8, 0), text) << "channel " << c;
    }

    // Renaming one track sends only the span of its field that changed.
    box (0).forget();
    track (3).setName ("Bass");
    mcuController().updateDeviceState();
    settle();

    juce::StringArray lcdMessages;

    for (auto& m : box (0).receivedHex())
        if (m.startsWith ("F0 00 00 66 14 12"))
            lcdMessages.add (m);

    // Field 3 starts at 21: "  Bs  " becomes " Bass ", so 22 to 25 change.
    EXPECT_EQ (lcdMessages, juce::StringArray ("F0 00 00 66 14 12 16 42 61 73 73 F7"));

    // Showing the same text again sends nothing.
    box (0).forget();
    mcuController().updateDeviceState();
    settle();

    for (auto& m : box (0).receivedHex())
        EXPECT_FALSE (m.startsWith ("F0 00 00 66 14 12")) << m;
}

TEST_F (MackieDeskTest, StateOfTheEditGoesOutAsTheBoxesMessages)
{
    addTracks (10);
    startDesk (1);

    struct Case { const char* what; std::function<void (MackieMCU&)> push; int port; const char* expected; };

    const Case cases[] =
    {
        { "master at 0.5 each side",        [] (MackieMCU& m) { m.moveMasterLevelFader (0.5f, 0.5f); },        0, "E8 7F 3F" },
        { "fader 2 at 0.51",                [] (MackieMCU& m) { m.moveFader (2, 0.51f); },                     0, "E2 23 41" },
        { "fader 2 moved by less than 3",   [] (MackieMCU& m) { m.moveFader (2, 0.51005f); },                  0, "" },
        { "fader 9 on the extender",        [] (MackieMCU& m) { m.moveFader (9, 1.0f); },                      1, "E1 7F 7F" },
        { "pan centre",                     [] (MackieMCU& m) { m.movePanPot (3, 0.0f); },                     0, "B0 33 06" },
        { "pan hard left",                  [] (MackieMCU& m) { m.movePanPot (3, -1.0f); },                    0, "B0 33 01" },
        { "pan hard right",                 [] (MackieMCU& m) { m.movePanPot (3, 1.0f); },                     0, "B0 33 0B" },
        { "soloed and muted",               [] (MackieMCU& m) { m.soloAndMuteChanged (1, 1 | 8, false); },     0, "90 09 7F|90 11 7F" },
        { "implied solo, bright",           [] (MackieMCU& m) { m.soloAndMuteChanged (1, 2, true); },          0, "90 09 7F|90 11 00" },
        { "implied mute, dark",             [] (MackieMCU& m) { m.soloAndMuteChanged (1, 16, false); },        0, "90 09 00|90 11 00" },
        { "solo on the extender",           [] (MackieMCU& m) { m.soloAndMuteChanged (12, 1, false); },        1, "90 0C 7F|90 14 00" },
        { "playing",                        [] (MackieMCU& m) { m.playStateChanged (true); },                  0, "90 5E 7F|90 5D 00" },
        { "recording",                      [] (MackieMCU& m) { m.recordStateChanged (true); },                0, "90 5F 7F|90 5D 00" },
        { "undo and no redo",               [] (MackieMCU& m) { m.undoStateChanged (true, false); },           0, "90 4E 7F|90 4F 00" },
        { "click, snap, loop",              [] (MackieMCU& m) { m.clickChanged (true); m.snapChanged (true); m.loopChanged (false); }, 0, "90 56 7F|90 57 7F|90 54 00" },
        { "sync, punch, any solo",          [] (MackieMCU& m) { m.slaveChanged (true); m.punchChanged (true); m.anySoloChanged (true); }, 0, "90 5A 7F|90 55 7F|90 73 7F" },
        { "automation read, write",         [] (MackieMCU& m) { m.automationReadModeChanged (true); m.automationWriteModeChanged (false); }, 0, "90 51 7F|90 50 00" },
        { "selected",                       [] (MackieMCU& m) { m.trackSelectedChanged (4, true); },           0, "90 1C 7F" },
        { "armed, then armed again",        [] (MackieMCU& m) { m.trackArmChanged (5, true); m.trackArmChanged (5, true); }, 0, "90 05 7F" },
        { "full meter",                     [] (MackieMCU& m) { m.channelLevelChanged (2, 1.0f); },            0, "D0 2D" },
        { "same meter again",               [] (MackieMCU& m) { m.channelLevelChanged (2, 0.99f); },           0, "" },
        { "meter on the extender",          [] (MackieMCU& m) { m.channelLevelChanged (10, 0.5f); },           1, "D0 26" },
        { "bars and beats",                 [] (MackieMCU& m) { m.timecodeChanged (1, 1, 0, 0, true, false); }, 0,
          "B0 49 20|B0 48 20|B0 47 31|B0 46 30|B0 45 31|B0 44 20|B0 43 20|B0 42 30|B0 41 30|B0 40 30|90 71 00|90 72 7F" },
        { "one tick later",                 [] (MackieMCU& m) { m.timecodeChanged (1, 1, 1, 0, true, false); }, 0, "B0 40 31" },
        { "seconds with frames",            [] (MackieMCU& m) { m.timecodeChanged (1, 2, 3, 4, false, true); }, 0,
          "B0 48 30|B0 45 32|B0 44 30|B0 43 33|B0 42 20|B0 40 34|90 71 7F|90 72 00" },
    };

    for (auto& c : cases)
    {
        for (auto& b : boxes)
            b->forget();

        c.push (*mcu);
        settle();

        EXPECT_EQ (box (c.port).receivedHex().joinIntoString ("|"), c.expected) << c.what;
        EXPECT_TRUE (box (1 - c.port).receivedHex().isEmpty()) << c.what << ": the other box heard " << box (1 - c.port).receivedHex().joinIntoString ("|");
    }

    // Meters show in pan mode only.
    play (0, "90 2B 7F");   // markers
    box (0).forget();
    mcu->channelLevelChanged (3, 1.0f);
    settle();
    EXPECT_EQ (box (0).receivedHex().indexOf ("D0 3D"), -1);
}

TEST_F (MackieDeskTest, TheEditsChangesReachTheLightsAndFaders)
{
    addTracks (3);
    startDesk (0);

    // A mute and a solo in the edit come back on the strip's buttons.
    track (1).setMute (true);
    surfaceManager().updateMuteSoloLights (false);
    settle();
    EXPECT_EQ (box (0).lights[0x11], 1);
    EXPECT_EQ (box (0).lights[0x09], 0);

    // A volume change in the edit moves the motor fader through the edit watcher.
    volumeOf (2).volumeParameter->setParameter (1.0f, false);
    ASSERT_TRUE (waitUntil ([&] { box (0).collect(); return box (0).faders[2] == 16383; }));

    // The undo notice lights undo.
    surfaceManager().undoStateChanged (true, false);
    settle();
    EXPECT_EQ (box (0).lights[0x4e], 1);
    EXPECT_EQ (box (0).lights[0x4f], 0);

    // A level from the track's meter reaches the strip's meter.
    surfaceManager().channelLevelChanged (track (0).getIndexInEditTrackList(), 1.0f);
    settle();
    EXPECT_EQ (box (0).meters[0], 13);
}

//==============================================================================
TEST_F (MackieDeskTest, FadersAndEncodersMoveTheTracksAndTheMotorHoldsTheFader)
{
    addTracks (10);
    startDesk (1);

    struct Case { const char* what; int port; const char* message; int trackIndex; float volume; float pan; };

    // Each row starts from the track's volume 0.7408182 and its encoder at the centre.
    const Case cases[] =
    {
        { "fader top (16256 reads as 1)",   0, "E0 00 7F", 0, 1.0f,      0.0f },
        { "fader half",                     0, "E1 00 40", 1, 0.50443f,  0.0f },
        { "extender fader 0 is channel 8",  1, "E0 00 40", 8, 0.50443f,  0.0f },
        { "encoder right by 3",             0, "B0 12 03", 2, -1.0f,     0.06f },
        { "encoder left by 3",              0, "B0 13 43", 3, -1.0f,    -0.06f },
        { "encoder by 1 is not the centre", 0, "B0 14 01", 4, -1.0f,     0.02f },
        { "extender encoder 1",             1, "B0 11 05", 9, -1.0f,     0.1f },
    };

    for (auto& c : cases)
    {
        box (c.port).forget();
        const float volumeBefore = volumeOf (c.trackIndex).volume.get();
        play (c.port, c.message);

        if (c.volume >= 0.0f)
        {
            EXPECT_NEAR (volumeOf (c.trackIndex).volume.get(), c.volume, 1.0e-4f) << c.what;
            // The fader's message is echoed at once to the box it came from.
            ASSERT_FALSE (box (c.port).received.empty()) << c.what;
            EXPECT_EQ (toHex (box (c.port).received.front()), c.message) << c.what;
        }
        else
        {
            EXPECT_FLOAT_EQ (volumeOf (c.trackIndex).volume.get(), volumeBefore) << c.what;
        }

        EXPECT_NEAR (volumeOf (c.trackIndex).pan.get(), c.pan, 1.0e-5f) << c.what;
    }

    // Turning on from 0.99 stops at the right end.
    volumeOf (5).panParameter->setParameter (0.99f, false);
    ASSERT_TRUE (waitUntil ([&] { return std::abs (mcu->getPotValue (5) - 0.99f) < 1.0e-6f; }));
    play (0, "B0 15 05");
    EXPECT_FLOAT_EQ (volumeOf (5).pan.get(), 1.0f);

    // Pushing the encoder centres it.
    play (0, "90 25 7F");
    EXPECT_FLOAT_EQ (volumeOf (5).pan.get(), 0.0f);
}

TEST_F (MackieDeskTest, FlipSwapsFadersAndEncoders)
{
    addTracks (2);
    startDesk (0);
    volumeOf (0).panParameter->setParameter (0.5f, false);
    mcuController().updateDeviceState();
    settle();

    play (0, "90 32 7F");
    EXPECT_EQ (box (0).lights[0x32], 1);
    // The fader now shows the pan, the ring the volume.
    EXPECT_EQ (box (0).faders[0], (int) ((0.5f + 1.0f) * 8191.5f));

    // The fader moves the pan, the encoder push sets 0 dB.
    play (0, "E1 00 00");
    EXPECT_FLOAT_EQ (volumeOf (1).pan.get(), -1.0f);
    volumeOf (1).volumeParameter->setParameter (0.2f, false);
    play (0, "90 21 7F");
    EXPECT_NEAR (volumeOf (1).volume.get(), 0.7408182f, 1.0e-6f);

    play (0, "90 32 7F");
    EXPECT_EQ (box (0).lights[0x32], 0);
}

TEST_F (MackieDeskTest, StripButtonsMuteSoloAndArmTheirTracksAndShiftChangesThem)
{
    addTracks (10);
    startDesk (1);

    play (0, "90 10 7F");                   // mute strip 0
    EXPECT_TRUE (track (0).isMuted (false));
    play (0, "90 10 00");                   // the release does nothing
    EXPECT_TRUE (track (0).isMuted (false));
    play (0, "90 10 7F");
    EXPECT_FALSE (track (0).isMuted (false));

    play (1, "90 08 7F");                   // solo strip 0 of the extender: channel 8
    EXPECT_TRUE (track (8).isSolo (false));

    play (0, "90 46 7F");                   // shift down
    play (0, "90 09 7F");                   // solo isolate strip 1
    play (0, "90 46 00");
    EXPECT_TRUE (track (1).isSoloIsolate (false));
    EXPECT_FALSE (track (1).isSolo (false));

    // While safe-recording, nothing of the edit changes.
    auto& t = edit->getTransportControl();
    t.recording = true;
    t.safeRecording = true;
    play (0, "90 12 7F");
    play (0, "E2 00 7F");
    t.recording = false;
    t.safeRecording = false;
    EXPECT_FALSE (track (2).isMuted (false));
    EXPECT_NEAR (volumeOf (2).volume.get(), 0.7408182f, 1.0e-6f);
}

TEST_F (MackieDeskTest, TransportButtonsPlayRecordAndRewind)
{
    addTracks (1);
    startDesk (0);
    auto& t = edit->getTransportControl();

    play (0, "90 5E 00");                   // a release alone does nothing
    EXPECT_FALSE (t.playing);

    play (0, "90 5E 7F");
    ASSERT_TRUE (waitUntil ([&] { return t.playing; }));
    ASSERT_TRUE (waitUntil ([&] { box (0).collect(); return box (0).lights[0x5e] == 1; }));

    play (0, "90 5D 7F");                   // stop
    ASSERT_TRUE (waitUntil ([&] { return ! t.playing; }));

    // Record held, then play: asks to record (which, with no input armed, says so).
    const auto recordRefusal = TRANS("Recording is only possible when at least one active input device is assigned to a track");
    EXPECT_FALSE (TestCallouts::get().bubbleErrors.contains (recordRefusal));
    play (0, "90 5F 7F");
    play (0, "90 5E 7F");
    play (0, "90 5F 00");
    ASSERT_TRUE (waitUntil ([&] { return TestCallouts::get().bubbleErrors.contains (recordRefusal); }));
    t.stop (false, false, true, false);

    // Rewind twice 250 ms apart goes to the start; 350 ms apart it rewinds twice.
    edit->getViewState().setCursorPosition (20.0, false);
    play (0, "90 5B 7F");
    EXPECT_EQ (box (0).lights[0x5b], 1);
    play (0, "90 5B 00");
    EXPECT_EQ (box (0).lights[0x5b], 0);
    clock += 250;
    play (0, "90 5B 7F");
    play (0, "90 5B 00");
    EXPECT_DOUBLE_EQ (edit->getViewState().cursorPosition.get(), 0.0);

    edit->getViewState().setCursorPosition (20.0, false);
    clock += 1000;
    play (0, "90 5B 7F");
    play (0, "90 5B 00");
    clock += 350;
    box (0).forget();
    play (0, "90 5B 7F");
    EXPECT_EQ (box (0).lights[0x5b], 1);   // a second rewind, not a jump
    play (0, "90 5B 00");
    EXPECT_GT (edit->getViewState().cursorPosition.get(), 0.0);

    // The jog wheel scrubs the cursor forwards and back.
    const double before = edit->getViewState().cursorPosition.get();
    play (0, "B0 3C 01");
    const double forwards = edit->getViewState().cursorPosition.get();
    EXPECT_GT (forwards, before);
    play (0, "B0 3C 41");
    EXPECT_LT (edit->getViewState().cursorPosition.get(), forwards);
}

TEST_F (MackieDeskTest, BankButtonsMoveTheBankAndTheDisplayShowsItsFirstChannel)
{
    addTracks (20);
    startDesk (1);

    play (0, "90 2F 7F");                   // a bank right: 16 channels, but only 4 more tracks
    EXPECT_EQ (mcuController().channelStart, 4);
    EXPECT_EQ (box (0).assignmentText(), "05");
    EXPECT_EQ (box (0).lcdField (0, 0), centred ("T4"));
    EXPECT_EQ (box (1).lcdField (0, 0), centred ("T12"));

    // 1.5 s later the mode letters come back.
    ASSERT_TRUE (waitUntil ([&] { box (0).collect(); return box (0).assignmentText() == "pn"; }));

    play (0, "90 30 7F");                   // one channel left
    EXPECT_EQ (mcuController().channelStart, 3);
    play (0, "90 2E 7F");                   // a bank left, limited to 0
    EXPECT_EQ (mcuController().channelStart, 0);
    EXPECT_EQ (box (0).assignmentText(), "01");
}

TEST_F (MackieDeskTest, ModeButtonsSwitchWhatTheEncodersShow)
{
    addTracks (2);
    startDesk (0);

    struct Case { const char* note; int light; const char* letters; MackieMCU::AssignmentMode mode; };
    const Case cases[] =
    {
        { "2A", 0x2a, "pl", MackieMCU::pluginParameters },
        { "29", 0x29, "au", MackieMCU::auxSends },
        { "2B", 0x2b, "mm", MackieMCU::markers },
        { "28", 0x28, "pn", MackieMCU::pan },
    };

    for (auto& c : cases)
    {
        play (0, juce::String ("90 ") + c.note + " 7F");
        EXPECT_EQ (mcu->getAssignmentMode(), c.mode) << c.note;
        EXPECT_EQ (box (0).assignmentText(), c.letters) << c.note;

        for (int light : { 0x28, 0x29, 0x2a, 0x2b })
            EXPECT_EQ (box (0).lights[light], light == c.light ? 1 : 0) << c.note << " light " << light;
    }

    // Choosing the current mode again sends nothing.
    box (0).forget();
    play (0, "90 28 7F");
    EXPECT_TRUE (box (0).receivedHex().isEmpty()) << box (0).receivedHex().joinIntoString ("|");
}

TEST_F (MackieDeskTest, OnlyTheMarkerModeShowsTheEditsMarkersOnTheDisplay)
{
    addTracks (2);
    startDesk (0);

    MarkerManager markers (*edit);
    auto* verse = markers.createMarker (edit->getViewState(), 3, 0, nullptr, 1.0, 0.0);
    auto* bridge = markers.createMarker (edit->getViewState(), 7, 1, nullptr, 5.0, 0.0);
    ASSERT_TRUE (verse != nullptr && bridge != nullptr);
    verse->setName ("Verse");
    bridge->setName ("Marker B");

    // Pan mode shows the tracks: a marker refresh leaves the display alone.
    mcuController().updateMarkers();
    settle();
    EXPECT_EQ (box (0).lcdField (0, 0), centred ("T0"));
    EXPECT_EQ (box (0).lcdField (1, 0), centred ("T1"));

    // The marker mode shows each marker's number over its label ("marker" shortened).
    play (0, "90 2B 7F");
    ASSERT_EQ (mcu->getAssignmentMode(), MackieMCU::markers);
    EXPECT_EQ (box (0).lcdField (0, 0), juce::String ("3").paddedRight (' ', 6));
    EXPECT_EQ (box (0).lcdField (0, 1), juce::String ("Verse").paddedRight (' ', 6));
    EXPECT_EQ (box (0).lcdField (1, 0), juce::String ("7").paddedRight (' ', 6));
    EXPECT_EQ (box (0).lcdField (1, 1), juce::String ("mk B").paddedRight (' ', 6));
    EXPECT_EQ (box (0).lcdField (2, 0), juce::String ("      "));

    // Back in pan mode, a renamed marker does not reach the display.
    play (0, "90 28 7F");
    verse->setName ("Chorus");
    mcuController().updateMarkers();
    settle();
    EXPECT_EQ (box (0).lcdField (0, 0), centred ("T0"));
    EXPECT_EQ (box (0).lcdLine (1).indexOf ("Chorus"), -1);
}

TEST_F (MackieDeskTest, PluginModeShowsTheSelectedPluginsParametersAndTheEncodersSetThem)
{
    addTracks (1);
    startDesk (0);

    auto* plugin = ExternalController::findFirstFilter<VolumeAndPanFilter> (track (0));
    selection.select (plugin, false);
    surfaceManager().changeListenerCallback (&selection);
    play (0, "90 2A 7F");

    // Slot 0 shows the track, slot 1 the plug-in, then its parameters.
    EXPECT_EQ (box (0).lcdField (0, 0).trim(), "T0");
    EXPECT_FALSE (box (0).lcdField (1, 0).trim().isEmpty());
    EXPECT_EQ (box (0).lcd[13], '|');     // the first bank marks the name slots off

    const auto& params = mcuController().parameters;
    int slot = -1;

    for (int i = 0; i < params.size() && slot < 0; ++i)
        if (params[i] == plugin->panParameter)
            slot = i;

    ASSERT_GE (slot, 2);
    const float before = plugin->panParameter->getCurrentValue();
    play (0, "B0 1" + juce::String (slot) + " 05");
    EXPECT_GT (plugin->panParameter->getCurrentValue(), before);
}

TEST_F (MackieDeskTest, TheDeskOrderPlacesEachBoxsChannels)
{
    addTracks (24);
    startDesk (2, "2 0 1 3");

    // The XT #2 is leftmost (channels 0-7), then the MCU (8-15), then the XT #1 (16-23).
    EXPECT_EQ (mcu->unitIndex, 1);
    EXPECT_EQ (mcu->getExtenders()[0]->unitIndex, 2);
    EXPECT_EQ (mcu->getExtenders()[1]->unitIndex, 0);
    EXPECT_EQ (mcu->numChannels, 24);

    EXPECT_EQ (box (2).lcdField (0, 0), centred ("T0"));
    EXPECT_EQ (box (0).lcdField (0, 0), centred ("T8"));
    EXPECT_EQ (box (1).lcdField (0, 0), centred ("T16"));

    // Strip controls follow the order; global lights stay on the MCU.
    play (2, "90 10 7F");
    EXPECT_TRUE (track (0).isMuted (false));
    play (1, "E3 00 7F");
    EXPECT_FLOAT_EQ (volumeOf (19).volume.get(), 1.0f);

    for (auto& b : boxes)
        b->forget();

    mcu->playStateChanged (true);
    settle();
    EXPECT_EQ (box (0).receivedHex().joinIntoString ("|"), "90 5E 7F|90 5D 00");
    EXPECT_TRUE (box (1).receivedHex().isEmpty());
    EXPECT_TRUE (box (2).receivedHex().isEmpty());
}

TEST_F (MackieDeskTest, ExtenderCountAndOrderFollowTheSettings)
{
    startDesk (0);
    auto& m = surfaceManager();

    m.setXTCount (3);
    ASSERT_GE (m.getNumControllers(), 4);

    for (int k = 0; k < 3; ++k)
    {
        auto* x = dynamic_cast<MackieXT*> (m.getController (k + 1)->surface.get());
        ASSERT_NE (x, nullptr) << k;
        EXPECT_EQ (x->surfaceName, "Mackie Control Universal XT #" + juce::String (k + 1));
    }

    EXPECT_EQ (mcu->numChannels, 32);
    EXPECT_EQ ((int) GlobalFunctions::getProperty ("xtCount"), 3);

    // Lowering the count deletes from the last; the first stays.
    auto* first = m.getController (1);
    m.setXTCount (1);
    EXPECT_EQ (m.getController (1), first);
    EXPECT_EQ (mcu->getExtenders().size(), 1);
    EXPECT_EQ (mcu->numChannels, 16);
    EXPECT_EQ (dynamic_cast<MackieXT*> (m.getController (2) != nullptr ? m.getController (2)->surface.get() : nullptr), nullptr);

    // Raising it again inserts the new ones right after the first.
    m.setXTCount (2);
    EXPECT_EQ (m.getController (1), first);
    ASSERT_NE (dynamic_cast<MackieXT*> (m.getController (2)->surface.get()), nullptr);

    struct Case { int count; const char* order; int mcuPlace; int firstPlace; int secondPlace; };
    const Case cases[] =
    {
        { 2, "2 0 1 3",   1,  2,  0 },
        { 2, "0 1 2 3",   0,  1,  2 },
        { 2, "1 0",       1,  0, -1 },   // the second extender has no place
        { 2, "3 2 1 0",   2,  1,  0 },   // 3 is above the count and goes
        { 2, "0 x 2",     0, -1,  2 },   // the first extender's number is missing
    };

    for (auto& c : cases)
    {
        GlobalFunctions::setProperty ("xtIndices", c.order);
        m.refreshXTOrder();
        EXPECT_EQ (mcu->unitIndex, c.mcuPlace) << c.order;
        EXPECT_EQ (mcu->getExtenders()[0]->unitIndex, c.firstPlace) << c.order;
        EXPECT_EQ (mcu->getExtenders()[1]->unitIndex, c.secondPlace) << c.order;
    }

    m.setXTCount (0);
    EXPECT_EQ (mcu->numChannels, 8);
}

TEST_F (MackieDeskTest, AnnouncementsRestartTheirBoxAndBadSysExIsIgnoredWithALogLine)
{
    addTracks (10);
    startDesk (1);

    struct Case { const char* what; int port; const char* message; const char* logged; };
    const Case cases[] =
    {
        { "truncated",            0, "F0 00 00 66 F7",                     "truncated" },
        { "for another device",   0, "F0 00 00 66 15 01 F7",               "another device" },
        { "not Mackie's",         0, "F0 00 20 29 14 01 F7",               "another device" },
        { "too long",             0, nullptr,                              "too long" },
    };

    for (auto& c : cases)
    {
        CapturingLogger log;

        for (auto& b : boxes)
            b->forget();

        // The longest the boxes send is 32 bytes between F0 and F7.
        play (c.port, c.message != nullptr ? juce::String (c.message)
                                           : "F0 00 00 66 14 01" + juce::String::repeatedString (" 00", 28) + " F7");

        EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains (c.logged)) << c.what << ": " << log.getLines().joinIntoString ("|");
        EXPECT_TRUE (box (0).receivedHex().isEmpty()) << c.what;
        EXPECT_TRUE (box (1).receivedHex().isEmpty()) << c.what;
    }

    // The extender announcing itself on its port is set up again, alone, from what it was last sent.
    for (auto& b : boxes)
        b->forget();

    play (1, "F0 00 00 66 14 01 01 02 03 F7");
    EXPECT_TRUE (box (0).receivedHex().isEmpty());
    EXPECT_EQ (box (1).lcdLine (0), juce::String ("            - Mackie Control Universal XT - ").paddedRight (' ', 56));
    EXPECT_GE (box (1).receivedHex().indexOf ("F0 00 00 66 15 20 00 03 F7"), 0);

    // The MCU announcing itself restarts the whole desk.
    for (auto& b : boxes)
        b->forget();

    play (0, "F0 00 00 66 14 01 F7");
    EXPECT_EQ (box (0).lcdField (0, 0), centred ("T0"));
    EXPECT_GE (box (0).receivedHex().indexOf ("F0 00 00 66 14 20 00 03 F7"), 0);
}

TEST_F (MackieDeskTest, ShutdownSendsEachBoxItsOwnGoodbye)
{
    startDesk (1);

    for (auto& b : boxes)
        b->forget();

    surfaceManager().shutdown();

    EXPECT_GE (box (0).receivedHex().indexOf ("F0 00 00 66 14 08 00 F7"), 0);
    EXPECT_GE (box (1).receivedHex().indexOf ("F0 00 00 66 15 08 00 F7"), 0);
    EXPECT_EQ (box (1).receivedHex().indexOf ("F0 00 00 66 14 08 00 F7"), -1);
}

TEST_F (MackieDeskTest, ADeskThatGoesAwayWhileTheEditPlaysIsReportedAndTheEditPlaysOn)
{
    addTracks (2);
    startDesk (0);
    auto& t = edit->getTransportControl();

    play (0, "90 5E 7F");
    ASSERT_TRUE (waitUntil ([&] { return t.playing; }));
    ASSERT_TRUE (mcuController().isActive());

    CapturingLogger log;

    // The port vanishes from the system; the device layer rescans.
    ports.inputs = { "XT1 In", "XT2 In", "XT3 In" };
    ports.outputs = { "XT1 Out", "XT2 Out", "XT3 Out" };
    manager->rescanMidiDeviceList (false);
    settle();

    EXPECT_FALSE (mcuController().isActive());
    EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains ("Mackie Control Universal")) << log.getLines().joinIntoString ("|");
    EXPECT_TRUE (t.playing);
    t.stop (false, false, true, false);
}

TEST_F (MackieDeskTest, AuxModeTurnsTheSendAndShowsItsLevelUntilTheBusNameReturns)
{
    addTracks (2);
    track (1).getFilterList()->insertFilter (AuxSendFilter::create (3), -1);
    AuxSendFilter* send = nullptr;

    for (auto* f : track (1).getFilterList()->getFilters())
        if (auto* s = dynamic_cast<AuxSendFilter*> (f))
            send = s;

    ASSERT_NE (send, nullptr);
    send->sendLevel->setParameter (0.5f, false);
    startDesk (0);

    play (0, "90 29 7F");   // aux sends: each track's first send
    EXPECT_EQ (box (0).assignmentText(), "au");

    // The strip of the track with a send shows its bus; the ring its level.
    const auto busName = box (0).lcdField (1, 1);
    EXPECT_FALSE (busName.trim().isEmpty());
    EXPECT_EQ (box (0).rings[1], 6);                        // 0.5 is the ring's centre
    EXPECT_EQ (box (0).lcdField (0, 1).trim(), "");         // no send on track 0

    // Turning the encoder sets the send and shows the level in decibels...
    play (0, "B0 11 05");
    EXPECT_NEAR (send->sendLevel->getCurrentValue(), 0.55f, 1.0e-5f);
    // (20 ln 0.55 + 6 is -6.0 dB; the field keeps six characters of "-6.0 dB".)
    ASSERT_TRUE (waitUntil ([&] { box (0).collect(); return box (0).lcdField (1, 1) == "-6.0 d"; }))
        << box (0).lcdField (1, 1);

    // ... and 2 s after the last turn the bus name comes back.
    ASSERT_TRUE (waitUntil ([&] { box (0).collect(); return box (0).lcdField (1, 1) == busName; }))
        << box (0).lcdField (1, 1);

    // Pushing the encoder silences the send; the bank buttons step the bus.
    play (0, "90 21 7F");
    EXPECT_LT (send->sendLevel->getCurrentValue(), 0.01f);
    play (0, "90 2D 7F");
    EXPECT_EQ (mcuController().auxBank, 0);
    EXPECT_EQ (box (0).assignmentText(), "a1");
}

TEST_F (MackieDeskTest, ViewButtonsFitTheEditAndSwitchTheMetersAndTheEngineLight)
{
    addTracks (3);
    startDesk (0);
    auto& view = edit->getViewState();
    TestEditWindow::trackAreaHeight = 900;

    // Fit: the tracks fill the track area; with shift the time range is fitted first.
    struct Case { bool shift; bool fitsTime; };

    for (auto c : { Case { false, false }, Case { true, true } })
    {
        view.setVisibleTimeRange (false, 100.0, 101.0);
        view.scaleTrackHeights (0.5f);
        const double heightBefore = view.getTrackY (track (2));

        if (c.shift)
            play (0, "90 46 7F");

        play (0, "90 3E 7F");

        if (c.shift)
            play (0, "90 46 00");

        EXPECT_NE (view.getTrackY (track (2)), heightBefore) << c.shift;
        EXPECT_EQ (view.viewLeft.get() != 100.0, c.fitsTime) << c.shift;
    }

    // The big input meters switch, and their light follows.
    play (0, "90 4A 7F");
    EXPECT_TRUE (TestEditWindow::bigInputMetersShown);
    EXPECT_EQ (box (0).lights[0x4a], 1);
    play (0, "90 4A 7F");
    EXPECT_FALSE (TestEditWindow::bigInputMetersShown);
    EXPECT_EQ (box (0).lights[0x4a], 0);

    // Running the engine while stopped: the edit's switch flips, its light follows at
    // the next refresh.
    const bool engineOn = (bool) edit->state.getChildWithName (ModelIds::VIEWSTATE).getProperty (ModelIds::endToEnd, true);
    play (0, "90 58 7F");
    EXPECT_NE ((bool) edit->state.getChildWithName (ModelIds::VIEWSTATE).getProperty (ModelIds::endToEnd, true), engineOn);
    mcu->updateOtherIndicators();
    settle();
    EXPECT_EQ (box (0).lights[0x58], engineOn ? 0 : 1);
}
