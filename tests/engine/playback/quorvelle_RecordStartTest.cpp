// Where a recording starts: the loop and punch refusals, the record start the marks and the
// cursor give, and the pre-roll shortened to whole blocks so that the start falls on one.

#include "quorvelle_RecordingTestHelpers.h"
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDeviceInstance.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/edit/quorvelle_EditMidiSync.h>

#include <cmath>
#include <cstring>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    struct RecordStartTest  : public ProjectRecordingTest
    {
        // Allocates the context first, because the input instance is looked up in playbackContext.
        // It is called again for each recording, after the marks and the cursor have been set. If
        // the instance is missing, ASSERT_NE leaves arm() but not the calling test, which then
        // carries on with nothing armed.
        void arm()
        {
            transport().ensureContextAllocated (false);
            auto* i = transport().playbackContext->getInputFor (*manager->waveInputs[0]);
            ASSERT_NE (i, nullptr);
            i->setTargetTrack (&track (0), 0);
            i->setRecordingEnabled (true, true);
        }

        // Writes the property straight into the edit's state tree, without an undo manager. The
        // VIEWSTATE child has to exist already: getChildWithName gives an invalid tree when it
        // finds none.
        void setPunch (bool on)
        {
            edit->state.getChildWithName (ModelIds::VIEWSTATE).setProperty (ModelIds::recordPunchInOut, on, nullptr);
        }
    };

    // About 11.61 ms. 17 blocks make 0.19737 s, so a recording from 10.0 has its play head
    // starting at 9.80263.
    constexpr double block = 512.0 / 44100.0;
}

TEST_F (RecordStartTest, TheMarksAndTheCursorGiveTheRecordStartAndTheBlockAlignedPlayStart)
{
    struct Case
    {
        const char* what;
        bool loop, punch;
        double markIn, markOut, cursor;
        int countInMode;
        const char* refusal;      // null when recording starts
        // Both are compared only when refusal is null, so the refused cases leave them at 0.
        double recordStart, playStart;
    };

    // The marks may come in either order: 12.0 and 10.0 still give a loop starting at 10.0. A
    // length of exactly 2 s is accepted while 1.5 s is refused. With punch on and the range 5 to
    // 8, a cursor at 8.1 counts as past the end, and recording starts at 4.0, a second before the
    // punch-in; at 8.05 it still starts at the cursor. A cursor at 0.003 is pulled to 0, which
    // puts the play start below zero.
    const Case cases[] = {
        { "loop shorter than 2 s", true, false, 10.0, 11.5, 0.0, 0,
          "To record in loop mode, the length of loop must be greater than 2 seconds.", 0, 0 },
        { "loop and punch", true, true, 10.0, 12.0, 0.0, 0,
          "Recording can be done in either loop mode or punch in/out mode, but not both at the same time!", 0, 0 },
        { "loop of 2 s", true, false, 12.0, 10.0, 0.0, 0, nullptr, 10.0, 10.0 - 17 * block },
        { "punch, cursor past the punch-out", false, true, 8.0, 5.0, 8.1, 0, nullptr, 4.0, 4.0 - 17 * block },
        { "punch, cursor just before that", false, true, 5.0, 8.0, 8.05, 0, nullptr, 8.05, 8.05 - 17 * block },
        { "cursor next to 0", false, false, 0.0, 0.0, 0.003, 0, nullptr, 0.0, -17 * block },
        { "no count-in", false, false, 0.0, 0.0, 10.0, 0, nullptr, 10.0, 9.80263 },
        // Four beats at 120 bpm and half a beat more: 2.25 s, of which 193 whole blocks.
        { "count-in of a bar", false, false, 0.0, 0.0, 8.0, 1, nullptr, 8.0, 8.0 - 193 * block },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The callouts object is shared between the cases, so a refusal left from an earlier one
        // could satisfy the contains() check below.
        TestCallouts::get().bubbleErrors.clear();
        UserSettings::getInstance().setValue ("countInMode", c.countInMode);
        auto& view = edit->getViewState();
        view.markIn = c.markIn;
        view.markOut = c.markOut;
        view.loopPlayback = c.loop;
        setPunch (c.punch);
        view.cursorPosition = c.cursor;
        arm();

        transport().record (false);
        const auto shown = TestCallouts::get().bubbleErrors.joinIntoString ("|");

        if (c.refusal != nullptr)
        {
            // A refusal must leave the transport idle, without even plain playback. Nothing has
            // started, so the case can skip the stop() at the end of the loop.
            EXPECT_FALSE (transport().recording);
            EXPECT_FALSE (transport().playing);
            EXPECT_TRUE (shown.contains (c.refusal)) << shown;
            continue;
        }

        ASSERT_TRUE (transport().recording) << shown;
        EXPECT_NEAR (transport().playRangeStart, c.recordStart, 1.0e-9);
        // Read before a block is fed, so the play head still stands where record() put it.
        const double playStart = transport().playbackContext->playHead.getPosition();
        // The "no count-in" case writes its play start out to five decimals instead of computing
        // it from block, hence the wider tolerance. Comparing with a juce::String compares the
        // text, not the pointers.
        EXPECT_NEAR (playStart, c.playStart, c.what == juce::String ("no count-in") ? 1.0e-5 : 1.0e-9);

        // The record start is a whole number of blocks after the play start.
        const double blocks = (c.recordStart - playStart) / block;
        // Comparing with the nearest whole number accepts rounding errors on both sides, such as
        // 16.9999999 or 17.0000001 for 17 blocks.
        EXPECT_NEAR (blocks, std::round (blocks), 1.0e-6);
        // Discards the take and frees the transport for the next case.
        transport().stop (true, false, false, false);
        EXPECT_FALSE (transport().recording);
    }

    // The settings object outlives this test, so a count-in left on would move the play start in
    // later ones.
    UserSettings::getInstance().setValue ("countInMode", 0);
}

TEST_F (RecordStartTest, StoppingPutsTheCursorBackOrWhereThePlayHeadGot)
{
    // Discarded: back to the record start. Kept: where the play head stood, wrapped into
    // the loop when looping.
    struct Case { bool loop, discard; double expected; };
    // 3 s is 258.4 blocks, cut to 258. Starting 17 blocks before 10.0, the play head ends 241
    // blocks after it, at about 12.798. In the loop from 10 to 12 that wraps to 10.798.
    const int blocksPlayed = (int) (3.0 / block);
    const double unlooped = 10.0 - 17 * block + blocksPlayed * block;

    for (auto c : { Case { false, true, 10.0 }, Case { false, false, unlooped },
                    Case { true, false, 10.0 + std::fmod (unlooped - 10.0, 2.0) } })
    {
        SCOPED_TRACE (juce::String ((int) c.loop) + " " + juce::String ((int) c.discard));
        auto& view = edit->getViewState();
        view.markIn = 10.0;
        view.markOut = 12.0;
        view.loopPlayback = c.loop;
        view.cursorPosition = 10.0;
        arm();
        transport().record (false);
        ASSERT_TRUE (transport().recording);

        // The transport's timer turns the loop on once the pre-roll has run into it.
        feedBlocks (blocksPlayed / 3);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
        // Subtracting, rather than feeding two thirds, keeps the total at blocksPlayed even when
        // it does not divide by three.
        feedBlocks (blocksPlayed - blocksPlayed / 3);
        transport().stop (c.discard, false, false, false);
        EXPECT_NEAR (view.cursorPosition.get(), c.expected, 2 * block);
    }
}

namespace
{
    /** Recording with a MIDI output that receives machine control. */
    struct RecordMachineControlTest  : public RecordStartTest
    {
        void SetUp() override
        {
            // The port has to be listed before the base SetUp runs, because midiOutputs[0] is used
            // straight after it.
            ports.outputs = { "MMC A" };
            RecordStartTest::SetUp();
            manager->midiOutputs[0]->setEnabled (true);
            EditMidiSync::setMidiMachineControlDestDevice (*edit, manager->midiOutputs[0]);
        }

        // Counts exact matches of the whole message, including its first and last byte. The size
        // is compared first, so memcmp doesn't read beyond a shorter message.
        int numRecordStrobesSent()
        {
            const juce::uint8 strobe[] = { 0xf0, 0x7f, 0x00, 0x06, 0x06, 0xf7 };
            int n = 0;

            for (auto& m : ports.sentTo (0))
                if (m.getRawDataSize() == (int) sizeof (strobe) && std::memcmp (m.getRawData(), strobe, sizeof (strobe)) == 0)
                    ++n;

            return n;
        }

        void clearSent()
        {
            std::lock_guard<std::mutex> l (ports.lock);
            ports.sent.clear();
        }
    };
}

TEST_F (RecordMachineControlTest, TheRecordStrobeGoesOutOnceAndTimecodeMakesTheRecordingWait)
{
    struct Case { const char* what; bool followsTimecode, justSendMMC; int strobes; bool recording; };
    // The transport holds back only when it follows timecode and record() is asked just to send
    // the MMC. Either flag alone lets the recording start, and the strobe count is 1 in all four
    // cases.
    const Case cases[] = {
        { "following timecode: the machine starts, the transport waits", true,  true,  1, false },
        { "not following timecode: the strobe, then the recording",      false, true,  1, true },
        { "a plain record: the strobe after the start",                  false, false, 1, true },
        { "a plain record while following timecode",                     true,  false, 1, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditMidiSync::setMidiTimecodeEnabled (*edit, c.followsTimecode);
        ASSERT_EQ (edit->isMidiTimecodeEnabled(), c.followsTimecode);
        edit->getViewState().cursorPosition = 1.0;
        arm();
        // Cleared after arming and right before record(), so that the count covers this call
        // alone.
        clearSent();

        transport().record (c.justSendMMC);
        EXPECT_EQ (numRecordStrobesSent(), c.strobes);
        EXPECT_EQ (transport().recording, c.recording);

        transport().stop (true, false, false, false);
        EXPECT_FALSE (transport().recording);
    }
}

TEST_F (RecordStartTest, SafeRecordingShowsItsWindowUntilTheRecordingStops)
{
    auto& callouts = TestCallouts::get();
    edit->getViewState().cursorPosition = 1.0;

    for (bool safe : { false, true })
    {
        SCOPED_TRACE (safe ? "safe" : "not safe");
        UserSettings::getInstance().setValue ("safeRecord", safe);
        // The counter adds up over both passes. Starting from 0 lets the check below tell one
        // window from two.
        callouts.safeRecordDialogsShown = 0;
        arm();

        transport().record (false);
        ASSERT_TRUE (transport().recording);
        EXPECT_EQ (transport().safeRecording, safe);
        EXPECT_EQ (GlobalFunctions::SafeRecordDialog::isShowingFor (transport()), safe);
        EXPECT_EQ (callouts.safeRecordDialogsShown, safe ? 1 : 0);

        // This stop keeps the take, unlike the discarding stops above; the window has to close on
        // this path too.
        transport().stop (false, false, false, false);
        EXPECT_FALSE (GlobalFunctions::SafeRecordDialog::isShowingFor (transport()));
    }

    UserSettings::getInstance().setValue ("safeRecord", false);
}

TEST_F (RecordStartTest, AnotherTransportStoppingLeavesTheSafeRecordWindowOpen)
{
    UserSettings::getInstance().setValue ("safeRecord", true);
    edit->getViewState().cursorPosition = 1.0;
    arm();
    transport().record (false);
    ASSERT_TRUE (GlobalFunctions::SafeRecordDialog::isShowingFor (transport()));

    // The second edit has a transport of its own that has not been started. Its stop() must close
    // a window belonging to itself only, which is why isShowingFor takes a transport.
    auto other = Edit::createNewEdit();
    other->getTransportControl().stop (false, false, false, false);
    EXPECT_TRUE (GlobalFunctions::SafeRecordDialog::isShowingFor (transport()));

    transport().stop (false, false, false, false);
    UserSettings::getInstance().setValue ("safeRecord", false);
}
