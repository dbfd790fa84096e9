// The Tranzport driver against a simulated device: start-up, what waits for the identity
// reply, both display lines, the time display, the jog wheel, the keys and bad SysEx.

#include "quorvelle_SurfaceSimulator.h"

#include <quorvelle_engine/control_surfaces/types/quorvelle_Tranzport.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>

#include <cmath>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // A universal identity reply of 17 bytes. The SysEx test below shortens, lengthens and alters
    // it, so its length and the byte at index 8 both matter.
    const Bytes tranzportIdentityReply { 0xf0, 0x7e, 0x00, 0x06, 0x02, 0x00, 0x01, 0x40, 0x00, 0x00, 0x01, 0x00, 9, 9, 9, 9, 0xf7 };

    // Builds the SysEx the driver should send to write text at a display position. Positions run
    // on through both 20-character lines: the whole display is 40 characters from 0, and the
    // time's 14 characters start at 26 and end in the last cell (26 + 14 = 40).
    Bytes tranzportDisplay (int position, const juce::String& text)
    {
        Bytes b { 0xf0, 0x00, 0x01, 0x40, 0x10, 0x00, position };

        for (auto c : text)
            b.push_back ((int) c);

        b.push_back (0xf7);
        return b;
    }

    struct TranzportTest  : public SimulatedSurfaceTest<TranzportControlSurface>
    {
        // The edit is set as current first, then the identity reply is played and the controller
        // pushes its state. The final clear() drops what that sent, so a test sees just its own
        // messages. Tests that need no current edit play the reply alone.
        void connect()
        {
            surfaceManager().setCurrentEdit (&edit->getViewState(), nullptr);
            TestCallouts::get().currentEdit = edit.get();
            sim->play (tranzportIdentityReply);
            sim->controller->updateDeviceState();
            sim->clear();
        }
    };
}

//==============================================================================
TEST_F (TranzportTest, StartUpAsksForTheIdentityAndLightsWaitForTheReply)
{
    ASSERT_NE (driver, nullptr);
    // Without this, messages sent while the fixture was set up would be compared with the expected
    // list as well.
    sim->clear();
    driver->initialiseDevice (true);

    // The comparison covers order as well as content: the first device message, then the universal
    // identity request (0x7e, 0x06, 0x01), then 40 blanks that wipe both display lines.
    std::vector<Bytes> expected { { 0xf0, 0x00, 0x01, 0x40, 0x10, 0x01, 0x00, 0xf7 },
                                  { 0xf0, 0x7e, 0x00, 0x06, 0x01, 0xf7 },
                                  tranzportDisplay (0, juce::String::repeatedString (" ", 40)) };

    // A note-on with velocity 0 switches a light off. The order of the notes is part of what is
    // checked.
    for (int note : { 0x5f, 0x00, 0x10, 0x08, 0x73, 0x78, 0x56 })
        expected.push_back ({ 0x90, note, 0x00 });

    EXPECT_EQ (sim->take(), expected);

    // Before the reply: no lights, no names, no time; a fader move still redraws.
    driver->recordStateChanged (true);
    // A bank change before the reply is dropped as a whole: it sends nothing, and channel keeps
    // its start value of -1.
    driver->faderBankChanged (3, { "Bass" });
    driver->timecodeChanged (1, 1, 0, 0, true, false);
    EXPECT_TRUE (sim->take().empty());
    EXPECT_EQ (driver->channel, -1);
    driver->moveFader (0, 1.0f);
    EXPECT_EQ (sim->take().size(), 2u);

    sim->play (tranzportIdentityReply);
    EXPECT_TRUE (driver->identityReceived);
    // The same call that sent nothing before the reply now lights 0x5f.
    driver->recordStateChanged (true);
    EXPECT_EQ (sim->take(), (std::vector<Bytes> { { 0x90, 0x5f, 0x7f } }));
}

TEST_F (TranzportTest, FirstLineShowsNameLevelAndPan)
{
    sim->play (tranzportIdentityReply);

    // Turns decibels into a fader position; the display does the reverse with 20 * ln (position) +
    // 6. So 1.0 shows +6.0, 0.5 shows -7.9 and -12 dB needs exp (-0.9), about 0.407.
    const float minus12 = std::exp ((-12.0f - 6.0f) / 20.0f);

    // The 20 cells are ten for the name, one for the level marker, four for the level and five for
    // the pan, right-aligned. A longer name is cut at ten, and -12 drops its decimal to fit.
    struct Case { const char* name; float fader, pan; bool jogPan; const char* line; };
    const Case cases[] =
    {
        { "Kick",              1.0f,    0.0f,   false, "Kick      ~+6.0    C" },
        { "Kick",              0.0f,    0.0f,   false, "Kick      ~-INF    C" },
        { "Kick",              minus12, -0.25f, false, "Kick      ~-12   25L" },
        { "Kick",              1.0f,    0.004f, false, "Kick      ~+6.0    C" },   // under 1 % is centred
        { "Kick",              1.0f,    0.6f,   false, "Kick      ~+6.0  60R" },
        { "Kick",              1.0f,    -0.25f, true,  "Kick       +6.0 ~25L" },   // the marker moves before the amount
        { "Kick",              1.0f,    0.0f,   true,  "Kick       +6.0   ~C" },
        { "VeryLongTrackName", 0.5f,    0.0f,   false, "VeryLongTr~-7.9    C" },
    };

    for (auto& c : cases)
    {
        // The fields are set directly, so this checks the formatting alone and not the callbacks
        // that fill them.
        driver->trackName = c.name;
        driver->faderPosition = c.fader;
        driver->panPosition = c.pan;
        driver->jogControlsPan = c.jogPan;
        EXPECT_EQ (driver->buildFirstLine(), juce::String (c.line)) << c.name << " " << c.fader << " " << c.pan;
    }
}

TEST_F (TranzportTest, SecondLineShowsTheTrackNumberCutToSixCharacters)
{
    // Enough tracks for a three-digit number: "trk 101" has seven characters and loses the last,
    // so it reads like track 10.
    for (int i = 0; i < 101; ++i)
        edit->insertNewAudioTrack ({}, nullptr);

    connect();
    auto tracks = edit->getTracksOfType<AudioTrack>();
    ASSERT_GE (tracks.size(), 101);

    struct Case { int trackNumber; const char* text; };
    const Case cases[] = { { 1, "trk 1 " }, { 12, "trk 12" }, { 101, "trk 10" } };

    for (auto& c : cases)
    {
        // The channel is mapped from the index in the edit's whole track list, which need not
        // match the position among the audio tracks.
        driver->channel = surfaceManager().mapTrackNumToChannelNum (tracks[c.trackNumber - 1]->getIndexInEditTrackList());
        EXPECT_EQ (driver->buildSecondLine(), juce::String (c.text).paddedRight (' ', 20)) << c.trackNumber;
    }

    // A channel with no track behind it gives a full line of blanks, not an empty string.
    driver->channel = 100000;
    EXPECT_EQ (driver->buildSecondLine(), juce::String::repeatedString (" ", 20));
}

TEST_F (TranzportTest, TimeIsRightAlignedAtTheEndOfTheSecondLine)
{
    sim->play (tranzportIdentityReply);
    sim->clear();

    // With bars the parts are split by | and the third is padded to three digits. Otherwise d ends
    // the text, with two digits when frames is set and three when it is not.
    struct Case { int a, b, c, d; bool bars, frames; const char* text; };
    const Case cases[] =
    {
        { 12, 3, 45, 0, true, false,    "      12|3|045" },
        { 1, 2, 3, 4, false, true,      "   01:02:03.04" },
        { 1, 2, 3, 4, false, false,     "  01:02:03.004" },
        { 12345, 0, 0, 0, false, false, "2345:00:00.000" },   // fifteen characters lose the first
    };

    for (auto& c : cases)
    {
        driver->timecodeChanged (c.a, c.b, c.c, c.d, c.bars, c.frames);
        // The message has a fixed position and width, so the leading spaces also wipe a longer
        // time shown before.
        EXPECT_EQ (sim->take(), (std::vector<Bytes> { tranzportDisplay (26, c.text) })) << c.text;
    }
}

TEST_F (TranzportTest, ANewNameForTheSameChannelIsNotShown)
{
    sim->play (tranzportIdentityReply);
    // A name that is just the track's own number gets "Track " in front. Channel 2 is track 3, so
    // "3" becomes "Track 3"; on channel 0 the same "3" is an ordinary name and stays.
    driver->faderBankChanged (2, { "3" });
    EXPECT_EQ (driver->trackName, "Track 3");
    driver->faderBankChanged (2, { "Renamed" });
    EXPECT_EQ (driver->trackName, "Track 3");
    driver->faderBankChanged (0, { "3" });
    EXPECT_EQ (driver->trackName, "3");
    // The two UTF-8 bytes of the u-umlaut and the square brackets are removed before the name is
    // stored.
    driver->faderBankChanged (1, { "Gr\xc3\xbcn [x]" });
    EXPECT_EQ (driver->trackName, "Grn x");
}

TEST_F (TranzportTest, JogScrubsOrMovesLevelAndPanWithShift)
{
    auto& track = addTrack ("Bass");
    edit->getViewState().setSnapToTimecode (false);
    connect();
    auto& view = edit->getViewState();
    view.setVisibleTimeRange (false, 0.0, 100.0);
    auto* volume = ExternalController::findFirstFilter<VolumeAndPanFilter> (track);
    // Puts the new track on the surface's fader, so that the shifted wheel steps below reach this
    // track's volume and pan.
    sim->controller->changeFaderBank (surfaceManager().mapTrackNumToChannelNum (track.getIndexInEditTrackList()), false);

    // One step scrubs 2 % of the view; with snap on, a twentieth of that.
    transport().setCurrentPosition (50.0, false, false);
    sim->play ({ 0xb0, 0x3c, 0x01 });
    // Only the direction is checked here. The measured distance then serves as the reference for
    // the snapped step.
    const double plain = view.cursorPosition.get() - 50.0;
    EXPECT_GT (plain, 0.0);

    driver->snapChanged (true);
    // Back to 50 s, so that both steps are measured from the same place.
    transport().setCurrentPosition (50.0, false, false);
    sim->play ({ 0xb0, 0x3c, 0x01 });
    EXPECT_NEAR (view.cursorPosition.get() - 50.0, plain / 20.0, 1.0e-9);
    driver->snapChanged (false);

    // With shift: the level by 1/75 a step, from the position the surface was last told.
    sim->play ({ 0x90, 0x79, 0x7f });
    // Shift counts as held until its release at the end of the test, so the wheel moves in between
    // are all shifted.
    ASSERT_TRUE (driver->shiftDown);
    // Sets the position the driver works from: three steps from 0.5 give 0.5 + 3/75 = 0.54.
    driver->moveFader (0, 0.5f);
    sim->play ({ 0xb0, 0x3c, 0x03 });
    EXPECT_NEAR (volume->volumeParameter->getCurrentValue(), 0.5f + 3.0f / 75.0f, 1.0e-6f);

    // Shift and loop switch the wheel to the pan.
    press (0x56);
    EXPECT_TRUE (driver->jogControlsPan);

    struct Case { float from; int value; float pan; };
    // Values from 0x41 turn the wheel back. From 0.01, one step back gives about -0.0033, which
    // snaps to the centre; from 0.99, five steps forward give about 1.057, which is limited to 1.
    const Case cases[] = { { 0.004f, 0x01, 0.004f + 1.0f / 75.0f }, { 0.01f, 0x41, 0.0f },   // -1 lands within 0.005
                           { 0.99f, 0x05, 1.0f } };

    for (auto& c : cases)
    {
        driver->movePanPot (0, c.from);
        sim->play ({ 0xb0, 0x3c, c.value });
        EXPECT_NEAR (volume->panParameter->getCurrentValue(), c.pan, 1.0e-6f) << c.from;
    }

    sim->play ({ 0x90, 0x79, 0x00 });
    EXPECT_FALSE (driver->shiftDown);
}

TEST_F (TranzportTest, KeysDriveTheTransportMarksAndUndo)
{
    auto& track = addTrack ("Bass");
    connect();
    auto& view = edit->getViewState();
    // The marks are given in reverse order, which shows that the two keys go by time and not by
    // which mark was set first.
    view.setMarkedRegion (8.0, 3.0);

    press (0x57);
    EXPECT_DOUBLE_EQ (view.cursorPosition.get(), 3.0);    // the earlier mark
    press (0x58);
    EXPECT_DOUBLE_EQ (view.cursorPosition.get(), 8.0);

    // Undo and, with shift, redo.
    const auto nameBefore = track.getName();
    // A transaction is begun on each side of the rename, so one undo takes back the name and
    // nothing done before it.
    edit->getUndoManager().beginNewTransaction();
    track.setName ("Renamed");
    edit->getUndoManager().beginNewTransaction();
    press (0x4c);
    EXPECT_EQ (track.getName(), nameBefore);
    sim->play ({ 0x90, 0x79, 0x7f });
    press (0x4c);
    EXPECT_EQ (track.getName(), "Renamed");

    // Shift and loop is not guarded by safe recording, loop alone is.
    transport().recording = transport().safeRecording = true;
    const bool jogPan = driver->jogControlsPan;
    press (0x56);
    EXPECT_NE (driver->jogControlsPan, jogPan);
    // Shift was still held from the redo above. Once it is released, the same key is a plain loop
    // press.
    sim->play ({ 0x90, 0x79, 0x00 });
    const bool loop = view.loopPlayback.get();
    press (0x56);
    EXPECT_EQ (view.loopPlayback.get(), loop);
    transport().recording = transport().safeRecording = false;
    press (0x56);
    EXPECT_NE (view.loopPlayback.get(), loop);

    // Stop when stopped returns to zero.
    transport().setCurrentPosition (5.0, false, false);
    press (0x5d);
    EXPECT_DOUBLE_EQ (view.cursorPosition.get(), 0.0);
}

TEST_F (TranzportTest, SysExOtherThanTheIdentityReplyIsLoggedAndIgnored)
{
    CapturingLogger log;
    auto truncated = tranzportIdentityReply;
    // Removes one of the 9s and keeps the closing 0xf7, so the message is still well framed but
    // one byte short.
    truncated.erase (truncated.end() - 3);
    auto alphaTrack = tranzportIdentityReply;
    alphaTrack[8] = 0x20;                   // the AlphaTrack's reply
    auto tooLong = tranzportIdentityReply;
    tooLong.insert (tooLong.end() - 1, 0x00);

    // No valid reply is played in this test, as it would set identityReceived and the check below
    // could not hold.
    for (auto& message : { truncated, alphaTrack, tooLong })
    {
        const int before = log.getLines().size();
        sim->play (message);
        EXPECT_FALSE (driver->identityReceived);
        // Each message must log exactly one line; the assertion also guards the index into the
        // lines below.
        ASSERT_EQ (log.getLines().size(), before + 1);
        EXPECT_TRUE (log.getLines()[log.getLines().size() - 1].startsWith ("Frontier Design Group Tranzport: ignored a SysEx message"));
    }
}
