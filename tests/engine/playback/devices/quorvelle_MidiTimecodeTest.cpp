// Incoming MIDI timecode and machine control driving the transport, controller parsing,
// the edit's sync settings reaching the devices, and malformed or flooding input.

#include "quorvelle_PlaybackContextTestHelpers.h"
#include "quorvelle_DeviceTestHelpers.h"
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDeviceInstance.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiTimecodeReader.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_JackMidiInput.h>
#include <quorvelle_engine/model/edit/quorvelle_EditMidiSync.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    struct TimecodeTest  : public PlaybackTest
    {
        void SetUp() override
        {
            PlaybackTest::SetUp();
            ports.inputs = { "Sync", "Keys" };
            ports.outputs = { "Out A", "Out B" };
            startDevices (false, 512);
            edit = Edit::createNewEdit();

            for (auto* d : manager->midiInputs)
                d->setEnabled (true);

            transport().ensureContextAllocated (false);
            ASSERT_NE (transport().playbackContext, nullptr);
            ASSERT_NE (reader(), nullptr);

            // Messages for the message thread are kept, and delivered when a test says so.
            reader()->post = [this] (MidiTimecodeReader::TCMessage* m) { posted.emplace_back (m); };
        }

        void TearDown() override
        {
            posted.clear();
            PlaybackTest::TearDown();
        }

        PhysicalMidiInputDevice& input()      { return dynamic_cast<PhysicalMidiInputDevice&> (*manager->midiInputs[0]); }

        PhysicalMidiInputDeviceInstance& instance()
        {
            return dynamic_cast<PhysicalMidiInputDeviceInstance&> (*transport().playbackContext->getInputFor (input()));
        }

        MidiTimecodeReader* reader()          { return instance().timecodeReader.get(); }
        PlayHead& playHead()                  { return transport().playbackContext->playHead; }

        /** The port delivers raw bytes (one message). */
        void send (std::initializer_list<int> bytes)
        {
            std::vector<juce::uint8> data;

            for (auto b : bytes)
                data.push_back ((juce::uint8) b);

            ports.deliver (0, juce::MidiMessage (data.data(), (int) data.size()));
        }

        /** The eight quarter frames of one timecode. */
        void sendQuarterFrames (int rateCode, int h, int m, int s, int f)
        {
            const int values[] = { f & 15, f >> 4, s & 15, s >> 4, m & 15, m >> 4, h & 15, ((h >> 4) & 1) | (rateCode << 1) };

            for (int piece = 0; piece < 8; ++piece)
                send ({ 0xf1, (piece << 4) | values[piece] });
        }

        /** Hands the kept messages to the reader, in order, as the message thread would. */
        void deliverPosted()
        {
            auto messages = std::move (posted);
            posted.clear();

            for (auto& m : messages)
                reader()->handleMessage (*m);
        }

        std::vector<std::unique_ptr<MidiTimecodeReader::TCMessage>> posted;
    };
}

TEST_F (TimecodeTest, QuarterFramesAssembleTheTimecodeWithItsTransmissionDelay)
{
    struct Case { bool ignoreHours; double expected; };

    // 01:00:10:12 at 25 fps, plus two frames' time (0.08 s) for the eight quarter frames.
    for (auto c : { Case { false, 3600.0 + 10.0 + 12.0 / 25.0 + 0.08 }, Case { true, 10.0 + 12.0 / 25.0 + 0.08 } })
    {
        SCOPED_TRACE (c.ignoreHours);
        input().acceptsTimecode = true;
        input().ignoreTimecodeHours = c.ignoreHours;
        sendQuarterFrames (1, 1, 0, 10, 12);
        EXPECT_NEAR (reader()->timecodeTime.load(), c.expected, 1.0e-9);
        EXPECT_NEAR (reader()->timecodePosition.load(), c.expected, 1.0e-9);
    }

    // Timecode was consumed: it never reached the instance as a recorded message.
    EXPECT_EQ (instance().getRecordedCopy().getNumEvents(), 0);
}

TEST_F (TimecodeTest, SmallDriftNudgesTheSpeedAfterFiftyCyclesAndLargeDriftJumps)
{
    input().acceptsTimecode = true;
    // 00:01:40:00 at 25 fps stands for 100 s, plus the 0.08 s of transmission.
    const double timecodePosition = 100.08;

    {
        // 1.5 s ahead: the average passes 0.05 s at once, but the speed is only nudged
        // on the cycle that follows fifty counted ones; the next cycle runs normally.
        playHead().setPosition (timecodePosition - 1.5);
        std::vector<int> compensation;

        for (int cycle = 0; cycle < 60; ++cycle)
        {
            sendQuarterFrames (1, 0, 1, 40, 0);
            compensation.push_back (manager->speedCompensation.load());
        }

        for (int cycle = 0; cycle < 60; ++cycle)
        {
            SCOPED_TRACE (cycle);
            EXPECT_EQ (compensation[(size_t) cycle], cycle == 50 ? 1 : 0);
        }

        EXPECT_NEAR (playHead().getPosition(), timecodePosition - 1.5, 1.0e-9);
    }

    {
        // 2.5 s ahead: the play head jumps to the timecode on the first complete one.
        playHead().setPosition (timecodePosition - 2.5);
        sendQuarterFrames (1, 0, 1, 40, 0);
        EXPECT_NEAR (playHead().getPosition(), timecodePosition, 1.0e-9);
        EXPECT_EQ (reader()->correctionCount.load(), 0);
    }
}

TEST_F (TimecodeTest, AFullFrameStopsAndRepositionsAndQuarterFramesStartPlayback)
{
    input().acceptsTimecode = true;

    // Quarter frames while stopped ask for playback.
    send ({ 0xf1, 0x00 });
    ASSERT_FALSE (posted.empty());
    EXPECT_EQ (posted.back()->type, (int) MidiTimecodeReader::quarterFrameWhileStopped);
    deliverPosted();
    EXPECT_TRUE (transport().playing);

    // A full frame (30 fps code 3 in the hour byte's bits 5-6) stops and moves there.
    send ({ 0xf0, 0x7f, 0x7f, 0x01, 0x01, (3 << 5) | 0, 0, 2, 15, 0xf7 });
    EXPECT_TRUE (reader()->jumpPending.load());
    deliverPosted();
    EXPECT_FALSE (transport().playing);
    EXPECT_FALSE (reader()->jumpPending.load());
    EXPECT_NEAR (edit->getViewState().cursorPosition.get(), 2.5, 1.0e-9);

    // Shorter than ten bytes it is not a full frame, and goes on as an ordinary message.
    posted.clear();
    send ({ 0xf0, 0x7f, 0x7f, 0x01, 0x01, 0, 0, 2, 0xf7 });
    EXPECT_TRUE (posted.empty());
}

TEST_F (TimecodeTest, MachineControlCommandsDriveTheTransport)
{
    input().acceptsMMC = true;
    edit->state.setProperty (ModelIds::timecodeFormat, "beats", nullptr);
    edit->state.setProperty (ModelIds::fps, 25, nullptr);

    struct Step { const char* what; std::vector<int> bytes; bool playingAfter; double cursorAfter; };

    const Step steps[] =
    {
        { "play",           { 0xf0, 0x7f, 0x7f, 0x06, 0x02, 0xf7 }, true,  -1.0 },
        { "record pause",   { 0xf0, 0x7f, 0x10, 0x06, 0x08, 0xf7 }, true,  -1.0 },
        { "pause",          { 0xf0, 0x7f, 0x7f, 0x06, 0x09, 0xf7 }, false, -1.0 },
        { "pause again",    { 0xf0, 0x7f, 0x7f, 0x06, 0x09, 0xf7 }, true,  -1.0 },
        { "stop",           { 0xf0, 0x7f, 0x7f, 0x06, 0x01, 0xf7 }, false, -1.0 },
        { "deferred play",  { 0xf0, 0x7f, 0x7f, 0x06, 0x03, 0xf7 }, true,  -1.0 },
        { "record exit",    { 0xf0, 0x7f, 0x7f, 0x06, 0x07, 0xf7 }, false, -1.0 },
        // Hour byte 21: time-code type 1, hour 1 → 3600 + 120 + 3 + 4/25.
        { "locate",         { 0xf0, 0x7f, 0x7f, 0x06, 0x44, 0x06, 0x01, 0x21, 0x02, 0x03, 0x04, 0x00, 0xf7 }, false, 3723.16 },
        { "too short",      { 0xf0, 0x7f, 0x7f, 0x06, 0xf7 }, false, 3723.16 },
    };

    for (auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        std::vector<juce::uint8> data (s.bytes.begin(), s.bytes.end());
        ports.deliver (0, juce::MidiMessage (data.data(), (int) data.size()));
        deliverPosted();
        EXPECT_EQ (transport().playing, s.playingAfter);

        if (s.cursorAfter >= 0.0)
        {
            EXPECT_NEAR (edit->getViewState().cursorPosition.get(), s.cursorAfter, 1.0e-6);
        }
    }

    // Machine control is consumed: none of it was handed on as a message.
    EXPECT_EQ (instance().getRecordedCopy().getNumEvents(), 0);
}

TEST_F (TimecodeTest, ControllersBecomeNormalisedValuesWithTheirIds)
{
    struct Case { const char* what; std::vector<std::vector<int>> messages; std::vector<MidiControllerParser::Entry> expected; };

    const Case cases[] =
    {
        { "controller",  { { 0xb0, 7, 127 } },                                 { { 0x10007, 1, 1.0f } } },
        { "nrpn",        { { 0xb2, 99, 1 }, { 0xb2, 98, 2 }, { 0xb2, 6, 64 } }, { { 0x20082, 3, 64.0f / 127.0f } } },
        { "rpn",         { { 0xb2, 101, 1 }, { 0xb2, 100, 2 }, { 0xb2, 6, 64 } }, { { 0x30082, 3, 64.0f / 127.0f } } },
        { "pressure",    { { 0xd4, 30 } },                                     { { 0x40000, 5, 30.0f / 127.0f } } },
        { "ignored",     { { 0xb0, 38, 5 }, { 0x90, 60, 100 }, { 0xe0, 0, 64 }, { 0xc0, 3 } }, {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MidiControllerParser parser;

        for (auto& bytes : c.messages)
        {
            std::vector<juce::uint8> data (bytes.begin(), bytes.end());
            parser.processMessage (juce::MidiMessage (data.data(), (int) data.size()));
        }

        const auto entries = parser.takePending();
        ASSERT_EQ (entries.size(), c.expected.size());

        for (size_t i = 0; i < entries.size(); ++i)
        {
            EXPECT_EQ (entries[i].controllerId, c.expected[i].controllerId);
            EXPECT_EQ (entries[i].channel, c.expected[i].channel);
            EXPECT_FLOAT_EQ (entries[i].value, c.expected[i].value);
        }
    }
}

TEST_F (TimecodeTest, TheEditsSyncSettingsChooseWhichDevicesFollowAndSend)
{
    auto* keys = manager->midiInputs[1];
    auto* outB = manager->midiOutputs[1];
    outB->sendTimecode = true;

    EditMidiSync::setTimecodeFormat (*edit, 3);   // frames at 25 fps
    EditMidiSync::setMidiMachineControlSourceDevice (*edit, keys);
    EditMidiSync::setMidiMachineControlDestDevice (*edit, outB);
    EditMidiSync::setMidiTimecodeOffset (*edit, 1.5);
    EditMidiSync::setMidiTimecodeEnabled (*edit, true);   // no source named yet: the first input

    auto& sync = input();
    auto& keysInput = dynamic_cast<PhysicalMidiInputDevice&> (*keys);
    EXPECT_TRUE (sync.acceptsTimecode.load());
    EXPECT_FALSE (keysInput.acceptsTimecode.load());
    EXPECT_FALSE (sync.acceptsMMC.load());
    EXPECT_TRUE (keysInput.acceptsMMC.load());
    EXPECT_FALSE (manager->midiOutputs[0]->isSendingMMC());
    EXPECT_TRUE (outB->isSendingMMC());

    EXPECT_EQ (outB->timecodeGenerator.framesPerSecond, 25);
    EXPECT_EQ (outB->timecodeGenerator.rateCode, 1);
    EXPECT_DOUBLE_EQ (outB->timecodeGenerator.quarterFrameInterval, 0.01);
    EXPECT_DOUBLE_EQ (outB->timecodeGenerator.offset, 1.5);

    // Timecode format codes: frames at 29 fps reads as bars and beats; 7 changes nothing.
    edit->state.setProperty (ModelIds::fps, 29, nullptr);
    EXPECT_EQ (EditMidiSync::getTimecodeFormat (*edit), 1);
    EditMidiSync::setTimecodeFormat (*edit, 4);
    EXPECT_EQ ((int) edit->state.getProperty (ModelIds::fps), 30);
    EXPECT_EQ (edit->state.getProperty (ModelIds::timecodeFormat).toString(), "frames");
    EditMidiSync::setTimecodeFormat (*edit, 7);
    EXPECT_EQ (EditMidiSync::getTimecodeFormat (*edit), 4);

    // Aux bus names: cut to 20 characters, removed by an empty name.
    EditMidiSync::setAuxBusName (*edit, 2, "abcdefghijklmnopqrstuvwxy");
    EXPECT_EQ (EditMidiSync::getAuxBusName (*edit, 2), "abcdefghijklmnopqrst");
    EditMidiSync::setAuxBusName (*edit, 2, {});
    EXPECT_EQ (EditMidiSync::getAuxBusName (*edit, 2), "");
    EXPECT_EQ (edit->state.getChildWithName (ModelIdsExtra::AUXBUSNAMES).getNumChildren(), 0);

    // A bus named twice (an edit written elsewhere): a rename changes the entry that is
    // read, and an empty name removes that one.
    auto names = edit->state.getChildWithName (ModelIdsExtra::AUXBUSNAMES);

    for (auto* n : { "First", "Second" })
    {
        juce::ValueTree child (ModelIds::NAME);
        child.setProperty (ModelIds::bus, 3, nullptr);
        child.setProperty (ModelIds::name, n, nullptr);
        names.appendChild (child, nullptr);
    }

    EditMidiSync::setAuxBusName (*edit, 3, "Drums");
    EXPECT_EQ (EditMidiSync::getAuxBusName (*edit, 3), "Drums");
    EXPECT_EQ (names.getChild (1).getProperty (ModelIds::name).toString(), "Second");
    EditMidiSync::setAuxBusName (*edit, 3, {});
    EXPECT_EQ (EditMidiSync::getAuxBusName (*edit, 3), "Second");
}

//==============================================================================
TEST_F (TimecodeTest, MalformedAndFloodingInputNeverCrashesBlocksOrGrowsWithoutBound)
{
    // Raw bytes as a port driver hands them over, parsed and given to the port one
    // message at a time; the input records meanwhile and has a live node and a
    // controller parser to feed.
    auto& i = instance();
    i.setTargetTrack (edit->getTracksOfType<AudioTrack>()[0], 0);
    i.setRecordingEnabled (true, true);
    ASSERT_TRUE (i.prepareToRecord (512, false, 0.0, 0.0, 44100.0).isEmpty());
    i.startRecording();
    playHead().play (0.0, 1000.0, false);

    std::unique_ptr<AudioNode> node (i.createLiveInputNode());
    AudioNodePrepareInfo info;
    info.blockSizeSamples = 512;
    info.sampleRate = 44100.0;
    node->prepareAudioNodeToPlay (info);

    // `lead` goes first, once; then `bytes`, `repeat` times. A flood's recording keeps
    // `expectedCount` messages (each played message is part of the take).
    struct Case { const char* what; std::vector<int> lead, bytes; int repeat; std::vector<int> expectedStatuses; int expectedCount; };

    const Case cases[] =
    {
        { "truncated note",           {}, { 0x90, 60 },                                1, {}, 0 },
        { "data without status",      {}, { 60, 100, 7 },                              1, {}, 0 },
        { "out-of-range data",        {}, { 0x90, 0x3c, 0x90, 0x3c, 0x40 },            1, { 0x90 }, 1 },
        { "real-time inside a note",  {}, { 0x90, 0xf8, 60, 0xfa, 100 },               1, { 0xf8, 0xfa, 0x90 }, 3 },
        { "running status",           {}, { 0x90, 60, 100, 62, 100 },                  1, { 0x90, 0x90 }, 2 },
        { "sysex without end",        {}, { 0xf0, 0x7e, 0x01, 0x02 },                  1, { 0xf0 }, 1 },
        { "end without start",        {}, { 0xf7, 0xb0, 7, 100 },                      1, { 0xb0 }, 1 },
        { "the engine's marker byte", {}, { 0xfd, 0x90, 60, 100, 0xfd },               1, { 0x90 }, 1 },
        { "flood",                    {}, { 0xb0, 7, 100 },                       300000, {}, 300000 },
        { "endless sysex",            { 0xf0 }, { 0x01 },                         200000, {}, 1 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (i.prepareToRecord (512, false, 0.0, 0.0, 44100.0).isEmpty());

        MidiByteParser parser;
        std::vector<juce::uint8> data (c.bytes.begin(), c.bytes.end());
        auto deliver = [this] (const juce::MidiMessage& m) { ports.deliver (0, m); };

        std::vector<juce::uint8> lead (c.lead.begin(), c.lead.end());
        parser.feed (lead.data(), (int) lead.size(), 0.0, deliver);

        for (int r = 0; r < c.repeat; ++r)
            parser.feed (data.data(), (int) data.size(), 0.0, deliver);

        parser.flush (0.0, deliver);
        const auto recorded = i.getRecordedCopy();

        if (c.repeat == 1)
        {
            std::vector<int> statuses;

            for (int e = 0; e < recorded.getNumEvents(); ++e)
                statuses.push_back (recorded.getEventPointer (e)->message.getRawData()[0]);

            EXPECT_EQ (statuses, c.expectedStatuses);
        }
        else
        {
            // Every kept list stays within its bound, and the thread was never held up
            // (the loop above returned).
            EXPECT_EQ (recorded.getNumEvents(), c.expectedCount);

            for (int e = 0; e < recorded.getNumEvents(); ++e)
                EXPECT_LE (recorded.getEventPointer (e)->message.getRawDataSize(), MidiByteParser::maxSysexBytes);

            EXPECT_LE (input().retrospectiveBuffer->getMessages().size(), (int) RetrospectiveMidiBuffer::maxMessages);
            EXPECT_LE (input().controllerParser->takePending().size(), MidiControllerParser::maxPending);

            MidiMessageArray midi;
            juce::AudioBuffer<float> audio (2, 512);
            AudioRenderContext rc { playHead(), { 0.0, 512 / 44100.0 }, &audio, 0, 512, &midi, 0.0, AudioRenderContext::contiguous };
            node->renderOver (rc);
            EXPECT_LE (midi.size(), MidiInputDeviceInstanceBase::InputAudioNode::poolSize);
        }
    }

    // The sysex kept what arrived and was closed.
    ASSERT_TRUE (i.prepareToRecord (512, false, 0.0, 0.0, 44100.0).isEmpty());
    MidiByteParser parser;
    const juce::uint8 unterminated[] = { 0xf0, 0x7e, 0x01, 0x02 };
    parser.feed (unterminated, 4, 0.0, [this] (const juce::MidiMessage& m) { ports.deliver (0, m); });
    parser.flush (0.0, [this] (const juce::MidiMessage& m) { ports.deliver (0, m); });
    const auto recorded = i.getRecordedCopy();
    ASSERT_EQ (recorded.getNumEvents(), 1);
    const auto& sysex = recorded.getEventPointer (0)->message;
    EXPECT_EQ (std::vector<juce::uint8> (sysex.getRawData(), sysex.getRawData() + sysex.getRawDataSize()),
               (std::vector<juce::uint8> { 0xf0, 0x7e, 0x01, 0x02, 0xf7 }));
}
