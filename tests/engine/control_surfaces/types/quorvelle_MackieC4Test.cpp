// The Mackie C4 driver against a simulated C4: the connection handshake, LED rings, the
// display cells and the spans sent, the mixer, parameter, aux-send and function modes, the
// bank buttons, the plug-in lock, bad SysEx and a device that goes away while playing.

#include "quorvelle_SurfaceSimulator.h"
#include "../../quorvelle_PluginTestFilters.h"
#include "../../../support/quorvelle_TestEditWindow.h"

#include <quorvelle_engine/control_surfaces/types/quorvelle_MackieC4.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

#include <cmath>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    /** A plug-in with a continuous "Cutoff" and "Drive" and a four-state "Mode". */
    class C4KnobsFilter  : public quorvelle_test::SilentTestFilter
    {
    public:
        explicit C4KnobsFilter (const AudioFilterCreationInfo& info) : SilentTestFilter (info, "Knobs")
        {
            cutoff = addParam ("cutoff", "Cutoff", [] (float v) { return juce::String (v, 1); },
                               [] (const juce::String& s) { return s.getFloatValue(); }, 0.0f, 100.0f);
            auto* m = new DiscreteLabelledParameter ("mode", "Mode", *this, 0.0f, 3.0f, 4, { "A", "B", "C", "D" });
            addAutomatableParameter (m);
            mode = m;
            drive = addParam ("drive", "Drive", [] (float v) { return juce::String (v, 2); },
                              [] (const juce::String& s) { return s.getFloatValue(); }, 0.0f, 1.0f);
        }

        static const char* getTypeName()                    { return "c4TestKnobs"; }
        juce::String getPluginType() override               { return getTypeName(); }

        AutomatableParameter* cutoff = nullptr;
        AutomatableParameter* mode = nullptr;
        AutomatableParameter* drive = nullptr;
    };

    QV_REGISTER_BUILT_IN_FILTER_TYPE (C4KnobsFilter, C4KnobsFilter::getTypeName())

    const quorvelle_test::Bytes identityReply { 0xf0, 0x7e, 0x00, 0x06, 0x02, 0x00, 0x00, 0x66, 0x12, 0x34, 0x17, 0x00, 1, 2, 3, 4, 0xf7 };

    quorvelle_test::Bytes connectionQuery()
    {
        quorvelle_test::Bytes b { 0xf0, 0x00, 0x00, 0x66, 0x17, 0x01 };
        b.insert (b.end(), 11, 0x20);
        b.push_back (0xf7);
        return b;   // 18 bytes
    }

    juce::String cellOf (const MackieC4& c4, int pot, int row)
    {
        return juce::String (c4.wantedText[pot / 8][row] + 7 * (pot % 8), 6);
    }

    struct MackieC4Test  : public SimulatedSurfaceTest<MackieC4>
    {
        /** Follows the edit, answers the identity request and sends everything waiting. */
        void connect()
        {
            followEditAndSelection();
            sim->play (identityReply);
            driver->handleAsyncUpdate();
            sim->clear();
        }

        /** The display messages among the messages. */
        static std::vector<quorvelle_test::Bytes> displayMessages (const std::vector<quorvelle_test::Bytes>& messages)
        {
            std::vector<quorvelle_test::Bytes> result;

            for (auto& m : messages)
                if (m.size() > 6 && m[0] == 0xf0 && m[4] == 0x17 && m[5] >= 0x30 && m[5] <= 0x33)
                    result.push_back (m);

            return result;
        }
    };
}

//==============================================================================
TEST_F (MackieC4Test, ConnectionQueryReinitialisesAndTextWaitsForTheIdentityReply)
{
    ASSERT_NE (driver, nullptr);
    EXPECT_EQ (driver->surfaceName, "Mackie C4");
    sim->clear();

    // Before the reply, a rotation changes nothing.
    sim->play ({ 0xb0, 0x00, 0x01 });
    EXPECT_FLOAT_EQ (driver->potValues[0], 0.0f);
    EXPECT_TRUE (sim->take().empty());

    // The device's connection query is handled even so.
    sim->play (connectionQuery());
    driver->handleAsyncUpdate();
    const auto sent = sim->take();

    std::vector<quorvelle_test::Bytes> expected { { 0xf0, 0x7e, 0x00, 0x06, 0x01, 0xf7 } };

    for (int pot = 31; pot >= 0; --pot)
        expected.push_back ({ 0xb0, 0x20 + pot, 0x00 });

    for (int k = 0; k < 16; ++k)
        expected.push_back ({ 0xf0, 0x00, 0x00, 0x66, 0x17, 0x20, 2 * k + 1, 0x00, 0xf7 });

    ASSERT_GE (sent.size(), expected.size()) << describe (sent);
    EXPECT_EQ (std::vector<quorvelle_test::Bytes> (sent.begin(), sent.begin() + (long) expected.size()), expected) << describe (sent);

    // Then only button lights; no text before the identity reply.
    for (size_t i = expected.size(); i < sent.size(); ++i)
        EXPECT_EQ (sent[i][0], 0x90) << describe ({ sent[i] });

    EXPECT_TRUE (displayMessages (sent).empty());

    // The reply lets the waiting text go out: every row of every display, in full.
    sim->play (identityReply);
    EXPECT_TRUE (driver->identityReceived);
    driver->handleAsyncUpdate();
    const auto rows = displayMessages (sim->take());
    ASSERT_EQ (rows.size(), 8u) << describe (rows);

    for (int d = 0; d < 4; ++d)
    {
        for (int r = 0; r < 2; ++r)
        {
            quorvelle_test::Bytes row { 0xf0, 0x00, 0x00, 0x66, 0x17, 0x30 + d, 56 * r };
            row.insert (row.end(), 55, ' ');   // column 55 is never sent
            row.push_back (0xf7);
            EXPECT_EQ (rows[(size_t) (2 * d + r)], row) << d << " " << r;
        }
    }

    // A rotation counts now.
    sim->play ({ 0xb0, 0x00, 0x01 });
    EXPECT_FLOAT_EQ (driver->potValues[0], 0.025f);
}

TEST_F (MackieC4Test, RingsSendOneLitLedForAValueAndOnlyWhenTheStateChanges)
{
    connect();

    struct Case { bool light; float value; quorvelle_test::Bytes wire; };   // empty wire: nothing sent
    const Case cases[] =
    {
        { false, 0.0f,   { 0xb0, 0x27, 0x01 } },    // the first LED
        { false, 1.0f,   { 0xb0, 0x27, 0x0b } },    // the last
        { false, 0.05f,  { 0xb0, 0x27, 0x02 } },    // 1.5 rounds to even
        { false, -1.0f,  { 0xb0, 0x27, 0x00 } },    // dark
        { false, -1.0f,  {} },                      // the same state again
        { false, std::nanf (""), {} },              // not a number is dark too
        { false, 0.5f,   { 0xb0, 0x27, 0x06 } },
        { true,  1.0f,   { 0xb0, 0x27, 0x0b } },    // fully lit
        { false, 1.0f,   { 0xb0, 0x27, 0x0b } },    // LED 11 is another state, though the same on the wire
        { false, 1.0f,   {} },
    };

    for (auto& c : cases)
    {
        if (c.light)
            driver->setPotLight (7, c.value > 0.0f);
        else
            driver->setPotRing (7, c.value);

        const auto sent = sim->take();

        if (c.wire.empty())
            EXPECT_TRUE (sent.empty()) << c.value << "\n" << describe (sent);
        else
            EXPECT_EQ (sent, std::vector<quorvelle_test::Bytes> { c.wire }) << c.value << "\n" << describe (sent);
    }

    // Pots past 31 keep their state without a message.
    driver->setPotRing (35, 0.5f);
    EXPECT_EQ (driver->potRingStates[35], 6);
    EXPECT_TRUE (sim->take().empty());
}

TEST_F (MackieC4Test, CellsHoldSixCharactersCentredWithASpacer)
{
    connect();

    struct Case { const char* text; const char* cell; };
    const Case cases[] =
    {
        { "Track1",  "Track1" },   // six characters: not padded in front
        { "Level",   " Level" },   // five: one space in front
        { "Seven77", "Seven7" },   // seven: the last does not fit
        { "Pan",     "  Pan " },
        { "",        "      " },
        { "Zo\xc3\xab", "  Zo? " },    // reduced to 7-bit ASCII before it reaches the device
    };

    for (auto& c : cases)
    {
        driver->setDisplaySegment (10, 1, juce::String::fromUTF8 (c.text));
        EXPECT_EQ (cellOf (*driver, 10, 1), juce::String (c.cell)) << c.text;
        EXPECT_EQ (driver->wantedText[1][1][7 * 2 + 6], ' ') << "the spacer of " << c.text;
    }
}

TEST_F (MackieC4Test, OnlyTheChangedSpanOfARowIsSent)
{
    connect();

    // One cell in the upper row of display 1: its three changed columns.
    driver->setDisplaySegment (9, 0, "Abc");
    driver->handleAsyncUpdate();
    EXPECT_EQ (sim->take(), (std::vector<quorvelle_test::Bytes> { { 0xf0, 0x00, 0x00, 0x66, 0x17, 0x31, 9, 'A', 'b', 'c', 0xf7 } }));
    EXPECT_EQ (juce::String (driver->sentText[1][0], 14), juce::String ("         Abc  "));

    // A change in column 0 of a lower row goes to offset 56.
    driver->wantedText[3][1][0] = 'Q';
    driver->handleAsyncUpdate();
    EXPECT_EQ (sim->take(), (std::vector<quorvelle_test::Bytes> { { 0xf0, 0x00, 0x00, 0x66, 0x17, 0x33, 56, 'Q', 0xf7 } }));

    // Column 55 is kept but never sent.
    driver->wantedText[2][0][55] = 'Z';
    driver->handleAsyncUpdate();
    EXPECT_TRUE (sim->take().empty());
    EXPECT_EQ (driver->sentText[2][0][55], 'Z');

    // Two changes far apart are one span, from the first to the last.
    driver->setDisplaySegment (16, 0, "L");
    driver->setDisplaySegment (18, 0, "R");
    driver->handleAsyncUpdate();
    const auto sent = sim->take();
    ASSERT_EQ (sent.size(), 1u) << describe (sent);
    EXPECT_EQ (sent[0][6], 3);                      // "   L   " puts L in column 3
    EXPECT_EQ (sent[0].size(), (size_t) (7 + (14 + 3) - 3 + 1 + 1));
}

TEST_F (MackieC4Test, MixerModeMovesLevelsAndPansAndShowsMeters)
{
    auto& first = addTrack ("Kick");
    addTrack ("Snare");
    auto& third = addTrack ("Hats");
    connect();

    press (0x06);
    ASSERT_EQ (driver->mode, MackieC4::Mode::mixer);
    EXPECT_EQ (driver->numChannels, 16);
    driver->handleAsyncUpdate();
    const auto sent = sim->take();

    // The mode light, the meters on, the names and the separators.
    EXPECT_NE (std::find (sent.begin(), sent.end(), quorvelle_test::Bytes { 0x90, 0x06, 0x7f }), sent.end()) << describe (sent);
    EXPECT_NE (std::find (sent.begin(), sent.end(), quorvelle_test::Bytes { 0xf0, 0x00, 0x00, 0x66, 0x17, 0x20, 0x01, 0x02, 0xf7 }), sent.end());
    const int kickPot = 2 * surfaceManager().mapTrackNumToChannelNum (first.getIndexInEditTrackList());
    EXPECT_EQ (cellOf (*driver, kickPot, 1), juce::String (" Kick "));
    EXPECT_EQ (cellOf (*driver, kickPot, 0), juce::String (" Level"));
    EXPECT_EQ (cellOf (*driver, kickPot + 1, 0), juce::String ("  Pan "));

    for (int d = 0; d < 4; ++d)
        for (int r = 0; r < 2; ++r)
            for (int column : { 13, 27, 41 })
                EXPECT_EQ (driver->sentText[d][r][column], '|') << d << r << column;

    auto* thirdVolume = ExternalController::findFirstFilter<VolumeAndPanFilter> (third);
    const int channel = surfaceManager().mapTrackNumToChannelNum (third.getIndexInEditTrackList())
                          - driver->owner->channelStart;
    ASSERT_GE (channel, 0);
    const int panPot = 2 * channel + 1;

    // Turning the pan pot: the stored value moves by 0.025 a step and the pan follows.
    struct Case { float start; int value; float pan; };
    const Case cases[] =
    {
        { 0.5f,    0x00, 0.0f },
        { 0.5025f, 0x00, 0.0f },      // 0.005 is centred
        { 0.503f,  0x00, 0.006f },
        { 0.5f,    0x01, 0.05f },
        { 0.5f,    0x41, -0.05f },
        { 0.0f,    0x41, -1.0f },     // the value stops at 0
    };

    for (auto& c : cases)
    {
        driver->potValues[panPot] = c.start;
        sim->play ({ 0xb0, panPot, c.value });
        EXPECT_NEAR (thirdVolume->panParameter->getCurrentValue(), c.pan, 1.0e-5f) << c.start << " " << c.value;
    }

    // A push sets the level to 0 dB and centres the pan.
    thirdVolume->volumeParameter->setParameter (0.2f, false);
    sim->play ({ 0x90, 0x20 + 2 * channel, 0x7f });
    EXPECT_FLOAT_EQ (thirdVolume->volumeParameter->getCurrentValue(), 0.7408182f);
    sim->play ({ 0x90, 0x20 + panPot, 0x7f });
    EXPECT_FLOAT_EQ (thirdVolume->panParameter->getCurrentValue(), 0.0f);

    // Turning the level pot moves the fader.
    auto* firstVolume = ExternalController::findFirstFilter<VolumeAndPanFilter> (first);
    const int firstChannel = surfaceManager().mapTrackNumToChannelNum (first.getIndexInEditTrackList()) - driver->owner->channelStart;
    driver->potValues[2 * firstChannel] = 0.5f;
    sim->play ({ 0xb0, 2 * firstChannel, 0x04 });
    EXPECT_FLOAT_EQ (firstVolume->volumeParameter->getCurrentValue(), 0.6f);

    // Levels reach the LCD meters of the pan pots.
    sim->clear();
    driver->channelLevelChanged (5, 1.0f);
    driver->channelLevelChanged (0, 0.5f);
    driver->channelLevelChanged (40, 1.0f);     // past the last pot
    EXPECT_EQ (sim->take(), (std::vector<quorvelle_test::Bytes> { { 0xd1, 0x3c }, { 0xd0, 0x16 } }));
}

TEST_F (MackieC4Test, PluginParametersTurnAndStepFromTheirPots)
{
    auto& track = addTrack ("Synth");
    auto knobsPtr = track.getFilterList()->insertFilter (AudioFilterList::createDefaultFilterState (C4KnobsFilter::getTypeName()), -1);
    auto* knobs = dynamic_cast<C4KnobsFilter*> (knobsPtr.get());
    ASSERT_NE (knobs, nullptr);
    connect();

    // Track select: push the track's pot, then the plug-in's pot.
    ASSERT_EQ (driver->mode, MackieC4::Mode::trackSelect);
    const int channel = surfaceManager().mapTrackNumToChannelNum (track.getIndexInEditTrackList());
    sim->play ({ 0x90, 0x20 + channel, 0x7f });
    ASSERT_EQ (driver->mode, MackieC4::Mode::pluginSelect);

    const int index = track.getFilterList()->getFilters().indexOf (knobs);
    sim->play ({ 0x90, 0x20 + index, 0x7f });
    ASSERT_EQ (driver->mode, MackieC4::Mode::pluginParameters);
    ASSERT_TRUE (pumpUntil ([&] { return driver->owner->shownPlugin == knobs; }, 3000));

    // Slots: the track's name, the plug-in's name, then Cutoff, Mode and Drive.
    ASSERT_EQ (driver->owner->parameters.size(), 5);
    driver->handleAsyncUpdate();
    EXPECT_EQ (cellOf (*driver, 2, 0), juce::String ("Cutoff"));
    EXPECT_EQ (driver->sentText[0][0][13], '|');      // after the two name entries

    knobs->drive->setParameter (0.5f, false);
    driver->owner->updateParameters();
    ASSERT_FLOAT_EQ (driver->potValues[4], 0.5f);

    struct Turn { int value; float drive; };
    const Turn turns[] = { { 0x01, 0.525f }, { 0x41, 0.5f }, { 0x4f, 0.125f }, { 0x4f, 0.0f }, { 0x0f, 0.375f },
                           { 0x0f, 0.75f }, { 0x0f, 1.0f } };

    for (auto& t : turns)
    {
        sim->play ({ 0xb0, 0x04, t.value });
        EXPECT_NEAR (knobs->drive->getCurrentValue(), t.drive, 1.0e-5f) << t.value;
    }

    // A push steps a parameter with states, wrapping from the last to the first...
    knobs->mode->setParameter (2.0f, false);
    sim->play ({ 0x90, 0x23, 0x7f });
    EXPECT_FLOAT_EQ (knobs->mode->getCurrentValue(), 3.0f);
    sim->play ({ 0x90, 0x23, 0x7f });
    EXPECT_FLOAT_EQ (knobs->mode->getCurrentValue(), 0.0f);

    // ... and leaves one without states alone.
    sim->play ({ 0x90, 0x24, 0x7f });
    EXPECT_FLOAT_EQ (knobs->drive->getCurrentValue(), 1.0f);

    // While recording safely, turns change nothing but the stored value.
    transport().safeRecording = true;
    transport().recording = true;
    sim->play ({ 0xb0, 0x04, 0x41 });
    EXPECT_FLOAT_EQ (knobs->drive->getCurrentValue(), 1.0f);
    EXPECT_FLOAT_EQ (driver->potValues[4], 0.975f);
    transport().recording = false;
    transport().safeRecording = false;
}

TEST_F (MackieC4Test, LockButtonFollowsTheLockProtocol)
{
    connect();
    driver->mode = MackieC4::Mode::pluginParameters;

    struct Case { bool locked, pending; bool lockedAfter, pendingAfter; };
    const Case cases[] =
    {
        { false, true,  false, false },   // a pending relock is cleared
        { false, false, true,  false },   // pressed again it locks
        { true,  false, false, false },
    };

    for (auto& c : cases)
    {
        driver->pluginLocked = c.locked;
        driver->relockPending = c.pending;
        sim->clear();
        press (0x03);
        EXPECT_EQ (driver->pluginLocked, c.lockedAfter);
        EXPECT_EQ (driver->relockPending, c.pendingAfter);
        const auto sent = sim->take();
        const quorvelle_test::Bytes light { 0x90, 0x03, c.lockedAfter ? 0x7f : 0x00 };
        EXPECT_NE (std::find (sent.begin(), sent.end(), light), sent.end()) << describe (sent);
    }

    // Leaving the parameters turns a lock into a pending relock.
    driver->pluginLocked = true;
    press (0x0d);
    EXPECT_EQ (driver->mode, MackieC4::Mode::pluginSelect);
    EXPECT_FALSE (driver->pluginLocked);
    EXPECT_TRUE (driver->relockPending);
    EXPECT_TRUE (driver->mayFollowPluginSelection());

    // The wrapper's switch to a new plug-in locks again.
    driver->pluginSelectionChanged();
    EXPECT_EQ (driver->mode, MackieC4::Mode::pluginParameters);
    EXPECT_TRUE (driver->pluginLocked);
    EXPECT_FALSE (driver->relockPending);
}

TEST_F (MackieC4Test, TrackSelectOffsetsStopAtTheLastFullPage)
{
    struct Case { int tracks, offset, button, expected; };
    const Case cases[] = { { 40, 8, 0x0b, 7 }, { 40, 8, 0x0c, 8 }, { 40, 7, 0x0c, 8 }, { 20, 0, 0x0b, 0 }, { 20, 0, 0x0c, 0 } };

    for (auto& c : cases)
    {
        while (edit->getTracksOfType<AudioTrack>().size() < c.tracks)
            edit->insertNewAudioTrack ({}, nullptr);

        while (edit->getTracksOfType<AudioTrack>().size() > c.tracks)
            edit->deleteTrack (edit->getTracksOfType<AudioTrack>().getLast());

        connect();
        driver->mode = MackieC4::Mode::trackSelect;
        driver->trackOffset = c.offset;
        press (c.button);
        EXPECT_EQ (driver->trackOffset, c.expected) << c.tracks << " tracks from " << c.offset;
    }
}

TEST_F (MackieC4Test, AuxSendModeMovesTheLitBusPot)
{
    addTrack ("Vox");
    connect();

    press (0x07);
    ASSERT_EQ (driver->mode, MackieC4::Mode::auxSends);
    EXPECT_EQ (driver->numChannels, 24);
    EXPECT_EQ (driver->potRingStates[0], 12);    // bus 1 is the aux bank
    driver->handleAsyncUpdate();
    EXPECT_EQ (cellOf (*driver, 0, 0), juce::String ("Bus #1"));
    sim->clear();

    // Turning a bus pot only keeps its value.
    sim->play ({ 0xb0, 0x03, 0x02 });
    EXPECT_FLOAT_EQ (driver->potValues[3], 0.05f);
    EXPECT_TRUE (sim->take().empty());

    // Pushing it makes that bus the aux bank: the old bus goes dark, the new one lights.
    sim->play ({ 0x90, 0x23, 0x7f });
    EXPECT_EQ (driver->owner->auxBank, 3);
    EXPECT_EQ (driver->auxBankPot, 3);
    const auto sent = sim->take();
    ASSERT_GE (sent.size(), 2u) << describe (sent);
    EXPECT_EQ (sent[0], (quorvelle_test::Bytes { 0xb0, 0x20, 0x00 }));
    EXPECT_EQ (sent[1], (quorvelle_test::Bytes { 0xb0, 0x23, 0x0b }));
}

TEST_F (MackieC4Test, FunctionPageRunsItsActionsAndHoldsTheWindKeys)
{
    connect();
    auto& view = edit->getViewState();
    press (0x08);
    ASSERT_EQ (driver->mode, MackieC4::Mode::functions);
    driver->handleAsyncUpdate();
    EXPECT_EQ (cellOf (*driver, 3, 0), juce::String ("  Fit "));
    EXPECT_EQ (cellOf (*driver, 3, 1), juce::String ("Tracks"));

    // Holding pot 28 rewinds until it is let go.
    sim->play ({ 0x90, 0x3c, 0x7f });
    EXPECT_EQ (TransportControl::getNumButtonsHeld(), 1);
    sim->play ({ 0x90, 0x3c, 0x00 });
    EXPECT_EQ (TransportControl::getNumButtonsHeld(), 0);

    const bool loopBefore = view.loopPlayback.get(), snapBefore = view.snapToTimecode.get();
    press (0x20 + 8);
    press (0x20 + 11);
    EXPECT_NE (view.loopPlayback.get(), loopBefore);
    EXPECT_NE (view.snapToTimecode.get(), snapBefore);
    driver->updateFunctionLights();
    EXPECT_EQ (driver->potRingStates[8], view.loopPlayback.get() ? 12 : 0);
    EXPECT_EQ (driver->potRingStates[11], view.snapToTimecode.get() ? 12 : 0);

    const bool bigMeters = TestEditWindow::bigInputMetersShown;
    press (0x20 + 5);
    EXPECT_NE (TestEditWindow::bigInputMetersShown, bigMeters);
    TestEditWindow::bigInputMetersShown = bigMeters;
    press (0x20 + 0);
    EXPECT_EQ (TestCallouts::get().screensShown, juce::Array<int> ((int) MainScreen::projects));

    // In another mode the same note is an ordinary push.
    press (0x06);
    sim->play ({ 0x90, 0x3c, 0x7f });
    EXPECT_EQ (TransportControl::getNumButtonsHeld(), 0);
}

TEST_F (MackieC4Test, SysExThatIsCutShortTooLongOrForAnotherDeviceIsLoggedAndIgnored)
{
    sim->clear();
    CapturingLogger log;

    auto truncated = identityReply;
    truncated.erase (truncated.end() - 2);
    auto tooLong = connectionQuery();
    tooLong.insert (tooLong.end() - 1, 0x20);
    auto otherDevice = identityReply;
    otherDevice[10] = 0x14;                 // the Mackie Control's device byte
    const quorvelle_test::Bytes otherMaker { 0xf0, 0x00, 0x20, 0x29, 0x03, 0x03, 0x20, 0x02, 0x03, 0x00, 0x01, 0x01, 0xf7 };
    auto shortQuery = connectionQuery();
    shortQuery.erase (shortQuery.begin() + 7);

    for (auto& message : { truncated, tooLong, otherDevice, otherMaker, shortQuery })
    {
        const int before = log.getLines().size();
        sim->play (message);
        EXPECT_FALSE (driver->identityReceived) << describe ({ message });
        EXPECT_TRUE (sim->take().empty()) << describe ({ message });
        ASSERT_EQ (log.getLines().size(), before + 1) << describe ({ message });
        EXPECT_TRUE (log.getLines()[log.getLines().size() - 1].startsWith ("Mackie C4: ignored a SysEx message of "
                                                          + juce::String ((int) message.size()) + " bytes"));
    }

    // The two replies the device volunteers are known and need no log line.
    quorvelle_test::Bytes reply1b { 0xf0, 0x00, 0x00, 0x66, 0x17, 0x1b, 0, 0, 0, 0, 0, 0, 0, 0xf7 };
    const int before = log.getLines().size();
    sim->play (reply1b);
    EXPECT_EQ (log.getLines().size(), before);
}

TEST_F (MackieC4Test, ADeviceThatDisappearsWhilePlayingIsReportedAndPlaybackGoesOn)
{
    addTrack ("Bass");
    connect();
    press (0x06);

    transport().play (false);
    ASSERT_TRUE (transport().playing);

    CapturingLogger log;
    ports.inputs = { "Keys" };
    ports.outputs = { "Synth" };
    manager->rescanMidiDeviceList (true);

    EXPECT_TRUE (transport().playing);
    EXPECT_FALSE (sim->controller->isActive());
    EXPECT_EQ (sim->controller->backChannelDevice, nullptr);
    EXPECT_TRUE (log.contains ("Mackie C4")) << log.getLines().joinIntoString ("\n");

    // What still reaches the driver changes the edit no more than a stray message would.
    driver->acceptMidiMessage (juce::MidiMessage (0xb0, 0x00, 0x01));
    EXPECT_TRUE (transport().playing);
    transport().stop (false, false, false, false);
}
