// The ReWire plug-in and its device: opening and choosing channels, the audio, MIDI and
// transport of each block, the device's requests to the edit, and edits from elsewhere
// that hold ReWire plug-ins where ReWire is off.
#include "../../rewire/quorvelle_FakeReWireLibrary.h"
#include <quorvelle_engine/plugins/internal/rewire/quorvelle_ReWireFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/playback/quorvelle_PlayHead.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>

using namespace quorvelle_engine;
using namespace quorvelle_engine::ReWireRecords;
using namespace quorvelle_test;

namespace
{
    // A block of 256 samples at this rate lasts about 5.8 ms. The whole block is used for the
    // playback calls here, so stream time moves on in steps of that size.
    constexpr double rewireRate = 44100.0;
    constexpr int rewireBlock = 256;

    // Fixture with three fake devices, for tests that play blocks by hand. A test makes plug-ins
    // with makeFilter(), sets buses or channels, calls prepare() and then runBlock(); what reached
    // the device is read from library->drives, and problems shown to the user from TestCallouts.
    class ReWireFilterTest  : public ReWireTest
    {
    protected:
        // The base fixture goes first, as the library and the edit used below come from it. The
        // devices are in the list before buildSystem() is called.
        void SetUp() override
        {
            ReWireTest::SetUp();
            // Channel positions matter to the audio tests: the fake renders (index + 1) / 100, so
            // Mix L gives 0.01, Mix R 0.02, Kick 0.03 and Snare 0.04.
            FakeReWireDevice drums { "Drum Machine", { "Mix L", "Mix R", "Kick", "Snare" } };
            drums.servedChannels.setRange (0, 4, true);
            // The buses have a gap at index 1, and the name of bus 2 is only spaces. The listing
            // test relies on both.
            drums.buses = { { 0, "Drums" }, { 2, "  " } };
            // Bits 0 and 2 are set, which matches the two channels named on the next line.
            drums.channelsUsed = 0b101;
            drums.channelNamesOnBus = { { 0, "Kit" }, { 2, "Perc" } };
            drums.noteNames = { { 36, "Bass Drum" } };
            library->devices.push_back (drums);
            library->devices.push_back ({ "Mono Synth", { "Out" } });
            library->devices.push_back ({ "Silent Box", {} });
            library->buildSystem();
        }

        // Plug-ins a test left initialised are shut down before the base fixture takes its own
        // things apart. The count is checked so that a test may also deinitialise a plug-in
        // itself.
        void TearDown() override
        {
            for (auto& f : prepared)
                if (f->getInitialiseCount() > 0)
                    f->baseClassDeinitialise();

            // These are raw pointers, valid only because the filters array still holds a reference
            // to the same plug-ins.
            prepared.clear();
            ReWireTest::TearDown();
        }

        // The state is filled in completely before the cache builds the plug-in from it, so the
        // device and channel names are there when the plug-in first reads them. The reference
        // returned stays valid for the whole test because the filters array keeps one count on the
        // object.
        ReWireFilter& makeFilter (const juce::String& device, const juce::String& left = {}, const juce::String& right = {})
        {
            auto v = ReWireFilter::create();
            // No undo manager is passed, so this set-up leaves nothing in the undo history that a
            // later undo() could take back.
            v.setProperty (ModelIds::device, device, nullptr);
            v.setProperty (ModelIds::channelL, left, nullptr);
            v.setProperty (ModelIds::channelR, right, nullptr);
            filters.add (edit->getFilterCache()->getOrCreateFilterForState (v));
            return dynamic_cast<ReWireFilter&> (*filters.getLast());
        }

        // Kept apart from makeFilter() so that a test can change channels, buses or the fake's
        // answers between opening the device and starting it. The plug-in is noted for TearDown().
        void prepare (ReWireFilter& f)
        {
            AudioNodePrepareInfo info;
            info.sampleRate = rewireRate;
            info.blockSizeSamples = rewireBlock;
            f.baseClassInitialise (info);
            prepared.add (&f);
        }

        /** One block of the given plug-ins, in order, with the MIDI given to each; returns
            their audio.
        */
        std::vector<juce::AudioBuffer<float>> runBlock (std::vector<ReWireFilter*> fs, std::vector<MidiMessageArray*> midi = {})
        {
            std::vector<juce::AudioBuffer<float>> out;

            // All plug-ins are prepared before the first one plays. Plug-ins sharing a device
            // depend on this: the device must know of the whole block before audio is fetched from
            // it.
            for (size_t i = 0; i < fs.size(); ++i)
            {
                // There is no audio buffer in this pass. A plug-in beyond the end of the MIDI list
                // gets a null array, so { &midi } with two plug-ins gives MIDI to the first only.
                AudioRenderContext rc { playHead, { streamTime, streamTime + rewireBlock / rewireRate }, nullptr, 0, rewireBlock,
                                        i < midi.size() ? midi[i] : nullptr };
                fs[i]->prepareForNextBlock (rc);
            }

            for (size_t i = 0; i < fs.size(); ++i)
            {
                // The buffer starts silent, so whatever it holds afterwards came from the plug-in.
                // Its address is used only within this turn of the loop, as a later emplace_back
                // may move the buffers.
                out.emplace_back (2, rewireBlock);
                out.back().clear();
                AudioRenderContext rc { playHead, { streamTime, streamTime + rewireBlock / rewireRate }, &out.back(), 0, rewireBlock,
                                        i < midi.size() ? midi[i] : nullptr };
                fs[i]->applyToBuffer (rc);
            }

            // The next call follows on without a gap, which the play state test needs to tell
            // continuing from jumping.
            streamTime += rewireBlock / rewireRate;
            return out;
        }

        // Events are raw bytes, so fields are read by their offset with getInt16() and not through
        // a struct.
        static int eventStatusOf (const ReWireDevice::Event& e)  { return getInt16 (e.data(), eventStatus); }
        static int eventNoteOf (const ReWireDevice::Event& e)    { return getInt16 (e.data(), eventData1); }

        // This array owns a share of the plug-ins; the one below only points at them.
        juce::ReferenceCountedArray<AudioFilter> filters;
        juce::Array<AudioFilter*> prepared;
        PlayHead playHead;
        double streamTime = 0.0;
    };
}

//==============================================================================
TEST_F (ReWireFilterTest, OpensItsDeviceAndMendsChannelNamesTheDeviceNoLongerHas)
{
    struct Case { const char* device; const char* left; const char* right; const char* wantLeft; const char* wantRight; };

    // Names the device has are kept. Missing ones are replaced by position: the first channel on
    // the left and the second on the right, or the only channel on both, or an empty name when
    // there are no channels.
    const Case cases[] = {
        { "Drum Machine", "Kick", "Snare", "Kick", "Snare" },     // both still there
        { "Drum Machine", "Gone", "Also gone", "Mix L", "Mix R" },
        { "Mono Synth", "Mix L", "Mix R", "Out", "Out" },         // one channel: both sides get it
        { "Silent Box", "Mix L", "Mix R", "", "" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.device);
        auto& f = makeFilter (c.device, c.left, c.right);
        ASSERT_NE (f.getDevice(), nullptr);
        EXPECT_EQ (f.getName(), c.device);
        EXPECT_EQ (f.leftChannelName.get(), c.wantLeft);
        EXPECT_EQ (f.rightChannelName.get(), c.wantRight);
    }

    // Mending a name is silent, even for the device without channels.
    EXPECT_TRUE (TestCallouts::get().bubbleErrors.isEmpty());
}

TEST_F (ReWireFilterTest, AnUnknownDeviceIsReportedAndPlaysNothing)
{
    auto& f = makeFilter ("Piano");
    EXPECT_EQ (f.getDevice(), nullptr);
    EXPECT_EQ (f.getName(), "ReWire Device");
    // Comparing the whole list also proves that the message came once. It is there before
    // prepare(), so it comes from making the plug-in.
    EXPECT_EQ (TestCallouts::get().bubbleErrors, juce::StringArray ("ReWire error - Couldn't open device: Unknown device"));

    // A plug-in without a device must still go through the normal cycle: it is prepared and asked
    // for a block, leaves silence, and the library is not driven at all.
    prepare (f);
    auto out = runBlock ({ &f });
    EXPECT_EQ (out[0].getMagnitude (0, rewireBlock), 0.0f);
    EXPECT_TRUE (library->drives.empty());

    // A plug-in naming no device opens nothing and says nothing.
    TestCallouts::get().bubbleErrors.clear();
    makeFilter ("");
    EXPECT_TRUE (TestCallouts::get().bubbleErrors.isEmpty());
}

TEST_F (ReWireFilterTest, PlaysTheChosenChannelsOfTheDevice)
{
    // The sides are crossed against the device's order, so a mix-up of left and right would show:
    // Snare (index 3) is expected on the left, Kick (index 2) on the right.
    auto& f = makeFilter ("Drum Machine", "Snare", "Kick");
    prepare (f);
    EXPECT_EQ (library->lastAudioInfoRate, 44100);
    // The device is told a maximum above the real block, here 256 + 512 = 768 frames, while the
    // drive itself asks for 256.
    EXPECT_EQ (library->lastAudioInfoMaxFrames, rewireBlock + 512);

    auto out = runBlock ({ &f });
    ASSERT_EQ (library->drives.size(), 1u);
    EXPECT_EQ (library->drives[0].frames, rewireBlock);

    // The fake renders (channel + 1) / 100 on every channel it serves.
    EXPECT_FLOAT_EQ (out[0].getSample (0, 0), 0.04f);
    EXPECT_FLOAT_EQ (out[0].getSample (0, rewireBlock - 1), 0.04f);
    EXPECT_FLOAT_EQ (out[0].getSample (1, 17), 0.03f);

    // A channel the device does not serve leaves the block as it was.
    library->devices[0].servedChannels.clear();
    // runBlock() hands over a cleared buffer, which could not show the difference between
    // untouched and silenced. This one carries a single 0.5 that has to survive.
    juce::AudioBuffer<float> through (2, rewireBlock);
    through.clear();
    through.setSample (0, 5, 0.5f);
    AudioRenderContext rc { playHead, { streamTime, streamTime + rewireBlock / rewireRate }, &through, 0, rewireBlock, nullptr };
    f.prepareForNextBlock (rc);
    f.applyToBuffer (rc);
    EXPECT_FLOAT_EQ (through.getSample (0, 5), 0.5f);
    EXPECT_FLOAT_EQ (through.getSample (1, 5), 0.0f);
}

TEST_F (ReWireFilterTest, ChoosingAnotherChannelPlaysItOnceTheDeviceIsPreparedAgainAndUndoes)
{
    auto& f = makeFilter ("Drum Machine", "Mix L", "Mix R");
    // Both choices fall into one transaction, so the single undo() below has to bring back both
    // names.
    edit->getUndoManager().beginNewTransaction();
    f.setLeftChannel ("Kick");
    f.setRightChannel ("Snare");
    EXPECT_EQ (f.state.getProperty (ModelIds::channelL).toString(), "Kick");
    EXPECT_EQ (f.state.getProperty (ModelIds::channelR).toString(), "Snare");

    // The choice was made before this call, so the audio comes from Kick (0.03) and Snare (0.04)
    // and not from the channels the plug-in was made with.
    prepare (f);
    auto out = runBlock ({ &f });
    EXPECT_FLOAT_EQ (out[0].getSample (0, 0), 0.03f);
    EXPECT_FLOAT_EQ (out[0].getSample (1, 0), 0.04f);

    edit->getUndoManager().undo();
    EXPECT_EQ (f.leftChannelName.get(), "Mix L");
    EXPECT_EQ (f.rightChannelName.get(), "Mix R");
}

TEST_F (ReWireFilterTest, SendsChannelMessagesOnItsBusAndChannelAndNoMoreThanTwoHundred)
{
    auto& f = makeFilter ("Drum Machine");
    // Both differ from what the messages carry (channels 1 and 5), so the check below proves that
    // the plug-in's own settings win.
    f.midiBus = 2;
    f.midiChannel = 3;
    prepare (f);

    MidiMessageArray midi;

    // Given in reverse time order: the device gets the earliest 200.
    for (int i = 249; i >= 0; --i)
        midi.add (juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) 100).withTimeStamp (i * 0.5 / rewireRate));

    midi.add (juce::MidiMessage (0xf8, 0.0));                                      // clock: never sent
    // A note-on with velocity 0 counts as a note-off. It is added last but timed first, so it
    // reaches the device only if the messages are sorted before the cut at 200.
    midi.add (juce::MidiMessage::noteOn (5, 60, (juce::uint8) 0).withTimeStamp (0.0));  // a note-off
    runBlock ({ &f }, { &midi });

    ASSERT_EQ (library->drives.size(), 1u);
    const auto& events = library->drives[0].events;
    ASSERT_EQ (events.size(), 200u);

    for (auto& e : events)
    {
        EXPECT_EQ (getInt16 (e.data(), eventType), midiEvent);
        EXPECT_EQ (getInt16 (e.data(), eventBus), 2);
        EXPECT_EQ (getInt16 (e.data(), eventChannel), 3);
        // The value is the frame within the block. The note-off and notes 0 to 198 make up the
        // 200, and note 198 lies at frame 99.
        EXPECT_LT (getInt32 (e.data(), eventValue), 100);   // only the first 200 by time
    }

    int noteOffs = 0;

    for (auto& e : events)
        if (eventStatusOf (e) == 0x80)
            ++noteOffs;

    // The note-on with velocity 0 arrives with status 0x80, not as 0x90 with a zero velocity.
    EXPECT_EQ (noteOffs, 1);
    // The clock message and the notes beyond the limit are gone too; they are not kept for the
    // next block.
    EXPECT_TRUE (midi.isEmpty());
}

TEST_F (ReWireFilterTest, TwoPluginsOnOneDeviceDriveItOnceAndTheirMidiArrivesABlockLate)
{
    auto& a = makeFilter ("Drum Machine", "Mix L", "Mix R");
    auto& b = makeFilter ("Drum Machine", "Kick", "Snare");
    ASSERT_EQ (a.getDevice(), b.getDevice());
    // Both plug-ins hold the same device object, which counts its users.
    EXPECT_EQ (a.getDevice()->useCount, 2);
    prepare (a);
    prepare (b);

    MidiMessageArray ma, mb;
    ma.add (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 90).withTimeStamp (10 / rewireRate));
    mb.add (juce::MidiMessage::noteOn (1, 41, (juce::uint8) 90).withTimeStamp (20 / rewireRate));
    auto out = runBlock ({ &a, &b }, { &ma, &mb });

    // One drive serves both plug-ins, though each plays its own channels from it. It carries no
    // events: with a shared device the MIDI is queued for the next drive, while a plug-in alone on
    // its device sends within the same block.
    ASSERT_EQ (library->drives.size(), 1u);
    EXPECT_TRUE (library->drives[0].events.empty());
    EXPECT_FLOAT_EQ (out[0].getSample (0, 0), 0.01f);
    EXPECT_FLOAT_EQ (out[1].getSample (0, 0), 0.03f);
    EXPECT_FLOAT_EQ (out[1].getSample (1, 0), 0.04f);

    // No MIDI is given this time, so the two events below can only be those queued in the block
    // before.
    runBlock ({ &a, &b });
    ASSERT_EQ (library->drives.size(), 2u);
    const auto& late = library->drives[1].events;
    ASSERT_EQ (late.size(), 2u);
    EXPECT_EQ (eventNoteOf (late[0]), 40);
    EXPECT_EQ (eventNoteOf (late[1]), 41);
}

TEST_F (ReWireFilterTest, AQueuedNoteOffSharingAFrameWithItsNoteOnGoesFirst)
{
    // Two plug-ins are needed to get the queue into play; the second adds nothing else.
    auto& a = makeFilter ("Drum Machine");
    auto& b = makeFilter ("Drum Machine");
    prepare (a);
    prepare (b);

    MidiMessageArray midi;
    // The note-on is added first at the same time as the note-off. Sent in that order, the
    // note-off would end the note that had just begun.
    midi.add (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 77).withTimeStamp (8 / rewireRate));
    midi.add (juce::MidiMessage::noteOff (1, 50, (juce::uint8) 0).withTimeStamp (8 / rewireRate));
    runBlock ({ &a, &b }, { &midi });
    runBlock ({ &a, &b });

    // The first drive went out before the queue was filled, so the events are in the second.
    const auto& events = library->drives[1].events;
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (eventStatusOf (events[0]), 0x80);
    EXPECT_EQ (eventStatusOf (events[1]), 0x90);
    EXPECT_EQ (getInt16 (events[1].data(), eventData2), 77);
}

TEST_F (ReWireFilterTest, TellsTheDeviceTheTempoSignaturePositionAndPlayState)
{
    // The tempo changes are flushed before the plug-in is made, so the first block already sees
    // them.
    edit->getTempoSequence().getTempo (0)->set (0, 90.0, 0.0f, false);
    edit->getTempoSequence().getTimeSig (0)->setStringTimeSig ("6/8");
    edit->getTempoSequence().flushPendingUpdates();

    auto& f = makeFilter ("Drum Machine");
    prepare (f);

    runBlock ({ &f });   // stopped
    playHead.play (0.0, 100.0, false);
    // The play head is given the stream time of the coming block, so that it can relate its
    // position to the block that follows.
    playHead.setCurrentStreamTime (streamTime);
    runBlock ({ &f });   // starts: a jump from nowhere counts as continuing from 0
    runBlock ({ &f });   // continues
    playHead.setCurrentStreamTime (streamTime);
    playHead.setPosition (10.0);
    runBlock ({ &f });   // jumped

    ASSERT_EQ (library->drives.size(), 4u);
    EXPECT_EQ (library->drives[0].playState, stopped);
    EXPECT_EQ (library->drives[1].playState, playing);
    EXPECT_EQ (library->drives[2].playState, playing);
    EXPECT_EQ (library->drives[3].playState, playingAfterJump);

    for (auto& d : library->drives)
    {
        // The tempo is sent in thousandths of a beat per minute, and goes out with the stopped
        // block as well.
        EXPECT_EQ (d.tempo, 90000);
        EXPECT_EQ (d.numerator, 6);
        EXPECT_EQ (d.denominator, 8);
    }

    // The tempo counts quarter notes: 10 s at 90 a minute is 15 of them.
    EXPECT_EQ (library->drives[3].songPosition, 15 * 15360);
}

TEST_F (ReWireFilterTest, MidiFromTheDeviceReachesTheTrack)
{
    auto& f = makeFilter ("Drum Machine");
    prepare (f);

    auto e = FakeReWireLibrary::makeEvent (midiEvent);
    setInt16 (e.data(), eventStatus, 0x90);
    // 18 & 15 is 2, counted from zero, which is MIDI channel 3 in JUCE's counting from one.
    setInt16 (e.data(), eventChannel, 18);   // only the low four bits count
    setInt16 (e.data(), eventData1, 64);
    setInt16 (e.data(), eventData2, 99);
    library->devices[0].eventsToReturn = { e };

    MidiMessageArray midi;
    // This note goes to the device and must not stay on the track: afterwards the array holds just
    // the one event that came back.
    midi.add (juce::MidiMessage::noteOn (1, 30, (juce::uint8) 10));
    runBlock ({ &f }, { &midi });

    ASSERT_EQ (midi.size(), 1);
    EXPECT_TRUE (midi[0].isNoteOn());
    EXPECT_EQ (midi[0].getChannel(), 3);
    EXPECT_EQ (midi[0].getNoteNumber(), 64);
    EXPECT_EQ (midi[0].getVelocity(), 99);
    EXPECT_EQ (midi[0].getTimeStamp(), 0.0);
}

TEST_F (ReWireFilterTest, ARefusedSampleRateIsReportedAndTheDeviceStaysSilent)
{
    auto& f = makeFilter ("Drum Machine");
    // The refusal is set after the device was opened, so that opening succeeds and only the audio
    // set-up fails.
    library->setAudioInfoResult = 204;
    prepare (f);
    EXPECT_EQ (TestCallouts::get().bubbleErrors, juce::StringArray ("Couldn't start ReWire plugin: Audio info invalid"));

    auto out = runBlock ({ &f });
    EXPECT_EQ (out[0].getMagnitude (0, rewireBlock), 0.0f);
}

TEST_F (ReWireFilterTest, ListsTheDevicesMidiBusesChannelsAndNoteNames)
{
    auto& f = makeFilter ("Drum Machine");
    // Numbers shown are the index plus one, so the gap at index 1 stays visible as a missing "2.",
    // and a blank name gets a placeholder.
    EXPECT_EQ (f.midiBusNames, juce::StringArray ({ "1. Drums", "3. (Unnamed)" }));
    EXPECT_EQ (f.midiChannelNames, juce::StringArray ({ "1. Kit", "3. Perc" }));
    EXPECT_FALSE (f.panelLaunched);
    // The result says whether anything changed since the last look. Nothing has, until the fake's
    // panel state is switched below.
    EXPECT_FALSE (f.updateMidiDestinations());

    library->panelLaunched = true;
    EXPECT_TRUE (f.updateMidiDestinations());
    EXPECT_TRUE (f.panelLaunched);

    // A bus the device does not have lists no channels.
    f.setMidiBus (-4);
    EXPECT_EQ (f.midiBus.get(), 0);
    f.setMidiBus (1);
    EXPECT_TRUE (f.midiChannelNames.isEmpty());

    juce::String name;
    EXPECT_TRUE (f.getMidiNoteName (36, 0, name));
    EXPECT_EQ (name, "Bass Drum");
    EXPECT_FALSE (f.getMidiNoteName (37, 0, name));

    library->launchResult = 107;
    f.launchPanelApp();
    EXPECT_EQ (TestCallouts::get().bubbleErrors, juce::StringArray ("ReWire error opening interface: Busy"));
}

//==============================================================================
namespace
{
    // Adds what is needed to test the device's requests to the edit. The tests call
    // timerCallback() themselves, so polling happens at a known point and not when a real timer
    // fires.
    class ReWireDeviceTest  : public ReWireFilterTest
    {
    protected:
        // The device returned is kept open by its plug-in, which the fixture holds. A test that
        // needs the plug-in finds it last in the filters array.
        ReWireDevice& openWithEdit()
        {
            edit->getTransportControl();
            auto& f = makeFilter ("Drum Machine");
            prepare (f);
            return *f.getDevice();
        }

        /** The timer's poll collects the events; the next tick applies them. */
        void deliver (ReWireDevice& d, std::vector<ReWireDevice::Event> events)
        {
            library->devices[0].eventsToReturn = std::move (events);
            // A last drive at 0 looks long past, so the device takes playback to be idle and the
            // timer is free to poll.
            d.lastDriveTime = 0;
            d.timerCallback();
            d.timerCallback();
            // Tempo and signature changes are flushed here so that the checks after deliver() read
            // the final state.
            edit->getTempoSequence().flushPendingUpdates();
        }
    };
}

TEST_F (ReWireDeviceTest, SignatureRequestsSetTheFirstTimeSignature)
{
    auto& d = openWithEdit();
    // The low byte is the numerator and the next byte the denominator: 0x0403 is 3 over 4. A zero
    // in either place is read as 1, so 0x0100 gives 1/1 and 0x0005 gives 5/1.
    const std::pair<int, const char*> cases[] = { { 0x0403, "3/4" }, { 0x0807, "7/8" }, { 0x0100, "1/1" }, { 0x0005, "5/1" } };

    for (auto& [value, text] : cases)
    {
        deliver (d, { FakeReWireLibrary::makeEvent (signatureEvent, value) });
        EXPECT_EQ (edit->getTempoSequence().getTimeSig (0)->getName(), text) << value;
    }
}

TEST_F (ReWireDeviceTest, TempoRequestsChangeAnEditWithOneTempoOnly)
{
    auto& d = openWithEdit();
    auto& ts = edit->getTempoSequence();

    // 98500 thousandths make 98.5 beats per minute.
    deliver (d, { FakeReWireLibrary::makeEvent (tempoEvent, 98500) });
    EXPECT_DOUBLE_EQ (ts.getTempo (0)->getBpm(), 98.5);

    // From the second tempo on there is no single tempo to set, so the next request has to leave
    // the first one at 98.5.
    ts.insertTempo (4.0, &edit->getUndoManager());
    ts.flushPendingUpdates();
    ASSERT_EQ (ts.getNumTempos(), 2);
    deliver (d, { FakeReWireLibrary::makeEvent (tempoEvent, 140000) });
    EXPECT_DOUBLE_EQ (ts.getTempo (0)->getBpm(), 98.5);
}

TEST_F (ReWireDeviceTest, LoopRequestsSetTheMarkedRegionAndTheEditsLoopIsReportedBack)
{
    auto& d = openWithEdit();
    auto& vs = edit->getViewState();

    // At the edit's two beats a second, 15360 units are one beat, or 0.5 s, and 76800 units are
    // five beats, or 2.5 s. The last value switches looping on.
    deliver (d, { FakeReWireLibrary::makeEvent (loopEvent, 15360, 76800, 1) });
    EXPECT_DOUBLE_EQ (vs.markIn.get(), 0.5);
    EXPECT_DOUBLE_EQ (vs.markOut.get(), 2.5);
    EXPECT_TRUE (vs.loopPlayback.get());

    // Without a request the device hears of the edit's loop (the earlier mark first).
    vs.markIn = 1.0;
    vs.markOut = 0.25;
    vs.loopPlayback = false;
    d.timerCallback();
    EXPECT_EQ (d.loopStart, 7680);
    EXPECT_EQ (d.loopEnd, 30720);
    EXPECT_FALSE (d.loopOn);
}

TEST_F (ReWireDeviceTest, TheTimerPollsOnlyWhilePlaybackDoesNotDriveTheDevice)
{
    auto& d = openWithEdit();
    auto& f = dynamic_cast<ReWireFilter&> (*filters.getLast());

    // This drive has just set the time of the last one, so the tick right after it must not add a
    // drive of its own.
    runBlock ({ &f });
    ASSERT_EQ (library->drives.size(), 1u);
    d.timerCallback();
    EXPECT_EQ (library->drives.size(), 1u);

    // Moves the last drive one millisecond beyond the limit, instead of waiting for real time to
    // pass.
    d.lastDriveTime = juce::Time::getMillisecondCounter() - ReWireDevice::pollAfterMs - 1;
    d.timerCallback();
    ASSERT_EQ (library->drives.size(), 2u);
    // A poll is a drive of no frames in the stopped state: it collects the device's events without
    // rendering audio.
    EXPECT_EQ (library->drives[1].frames, 0);
    EXPECT_EQ (library->drives[1].playState, stopped);
}

//==============================================================================
namespace
{
    /** Where ReWire is off (this platform's default), an edit made elsewhere. */
    class ReWireElsewhereTest  : public EngineTest
    {
    protected:
        void SetUp() override
        {
            EngineTest::SetUp();
            SelectableUpdateTimer::createInstance();
            // The answer to whether ReWire is on is cached for the process, so it is dropped
            // before the test and again afterwards; otherwise one test's answer would reach the
            // next.
            ReWireSystem::resetCachedEnabledState();
        }

        void TearDown() override
        {
            ReWireSystem::resetCachedEnabledState();
            EngineTest::TearDown();
        }

        ScopedTempFolder temp;
    };
}

TEST_F (ReWireElsewhereTest, AnEditWithReWirePluginsLoadsSilentlyAndSavesThemUnchanged)
{
    auto file = temp.folder.getChildFile ("Song.quorvelleedit");
    // Starts listening before the first plug-in exists, so no report can be missed in the count
    // below.
    CapturingLogger log;

    {
        auto source = Edit::createNewEdit();
        auto* track = source->getTracksOfType<AudioTrack>().getFirst();
        ASSERT_NE (track, nullptr);
        auto v = ReWireFilter::create();
        v.setProperty (ModelIds::device, "Reason", nullptr);
        v.setProperty (ModelIds::channelL, "Mix L", nullptr);
        v.setProperty (ModelIds::channelR, "Mix R", nullptr);
        v.setProperty (ModelIds::bus, 1, nullptr);
        v.setProperty (ModelIds::channel, 2, nullptr);
        track->getFilterList()->insertFilter (v, 0);
        // The state is written out directly and not through save(), so the file does not depend on
        // the code that is tested at the end.
        auto xml = source->state.createXml();
        ASSERT_TRUE (xml->writeTo (file));
    }

    // Returns the stored plug-in as one line of text, so that a plain string comparison covers its
    // attributes and any children. It looks only at tracks directly under the root, and gives an
    // empty string if there is no such plug-in.
    const auto storedFilter = [] (const juce::File& f)
    {
        auto xml = juce::parseXML (f);
        juce::String found;

        for (auto* track : xml->getChildWithTagNameIterator ("TRACK"))
            for (auto* filter : track->getChildWithTagNameIterator ("FILTER"))
                if (filter->getStringAttribute ("type") == "ReWire")
                    found = filter->toString (juce::XmlElement::TextFormat().singleLine());

        return found;
    };

    const auto before = storedFilter (file);
    // Without this check, two empty strings would compare as equal at the end and the test would
    // pass with the plug-in lost.
    ASSERT_TRUE (before.contains ("Reason"));

    auto edit = std::make_unique<Edit> (ProjectItemID(), 0, nullptr, 1, file);
    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    auto* f = dynamic_cast<ReWireFilter*> (track->getFilterList()->getFilters()[0]);
    ASSERT_NE (f, nullptr);
    EXPECT_EQ (f->getName(), "ReWire Device");
    EXPECT_EQ (f->getDevice(), nullptr);
    // A further attempt to open, made by hand. It returns the reason to the caller but must add
    // neither a message to the user nor a second log line.
    EXPECT_EQ (f->openDevice ("Reason"), "ReWire is disabled");
    EXPECT_TRUE (TestCallouts::get().bubbleErrors.isEmpty());

    // The silent plug-ins are reported once, however often they are asked to open.
    int reports = 0;

    for (auto& line : log.getLines())
        if (line.startsWith ("ReWire is disabled"))
            ++reports;

    EXPECT_EQ (reports, 1);
    // Asking must not have created the ReWire system as a side effect.
    EXPECT_EQ (ReWireSystem::getInstanceWithoutCreating(), nullptr);

    AudioNodePrepareInfo info;
    info.sampleRate = rewireRate;
    info.blockSizeSamples = rewireBlock;
    // The plug-in is still part of the playback graph, so it has to take the full cycle and pass
    // audio on: the 0.25 on the right must come through.
    f->baseClassInitialise (info);
    PlayHead ph;
    juce::AudioBuffer<float> buffer (2, rewireBlock);
    buffer.clear();
    buffer.setSample (1, 3, 0.25f);
    AudioRenderContext rc { ph, { 0.0, rewireBlock / rewireRate }, &buffer, 0, rewireBlock, nullptr };
    f->prepareForNextBlock (rc);
    f->applyToBuffer (rc);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 3), 0.25f);
    // This fixture keeps no list of prepared plug-ins, so the test undoes its own initialise
    // before saving.
    f->baseClassDeinitialise();

    ASSERT_TRUE (edit->save (false, false, true, false));
    // Device, channel names, bus and channel must be unchanged. Channel names are mended only
    // against an open device; doing so here would lose the settings for a machine that has ReWire.
    EXPECT_EQ (storedFilter (file), before);
}
