/*
 * Checks the MIDI that an audio track injects into its own playback node: guide notes, and the All
 * Notes Off messages that follow the muting of a MIDI clip. The fixture builds the node, drives it
 * block by block and hands back each block's messages as raw bytes, which the tests compare
 * exactly. When no live node takes a message, the edit's listeners are told instead, and a
 * recorder logs those calls. Tests that expect MIDI therefore add their clips before playback
 * starts, and muting needs a turn of the message loop before its messages appear.
 */
#include "quorvelle_MidiClipTestHelpers.h"
#include "quorvelle_AudioNodeTestNodes.h"
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioNodeBuildParams.h>
#include <quorvelle_engine/playback/quorvelle_PlayHead.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <array>
#include <functional>

using namespace quorvelle_engine;
using quorvelle_test::BlockDriver;

namespace
{
    using RawMessage = std::array<int, 3>;
    using RawMessages = std::vector<RawMessage>;

    /** Writes down, in order, which listener heard of lost MIDI and with what. */
    struct WastedMidiRecorder  : public Edit::WastedMidiMessagesListener
    {
        // The listener number lets several recorders share one log and still show in which order
        // they were called.
        struct Call { int listener; InputDevice* device; Track* track; };

        WastedMidiRecorder (int listenerNumber, std::vector<Call>& callLog)
            : number (listenerNumber), log (callLog) {}

        void warnOfWastedMidiMessages (InputDevice* d, Track* t) override   { log.push_back ({ number, d, t }); }

        int number;
        // Held by reference, so the log must outlive the recorder.
        std::vector<Call>& log;
    };

    class TrackGuideNoteTest  : public quorvelle_test::MidiClipTest
    {
    protected:
        void SetUp() override
        {
            MidiClipTest::SetUp();
            track->audible = true;
            setGuideNotesOn (true);
        }

        // The driver was built on the node, so it goes first, and the node releases its resources
        // before it is destroyed. The setting is put back because user settings are shared beyond
        // a single test.
        void TearDown() override
        {
            if (node != nullptr)
                node->releaseAudioNodeResources();

            driver.reset();
            node.reset();
            setGuideNotesOn (true);
            MidiClipTest::TearDown();
        }

        static void setGuideNotesOn (bool on)   { UserSettings::getInstance().setValue ("playMidiGuideNotes", on); }

        /** Builds the track's playback node, prepares it and lets it play a few blocks. */
        void startPlaying()
        {
            AudioNodeBuildParams params;
            params.forRender = false;
            params.includePlugins = true;
            node.reset (track->createAudioNode (params));
            ASSERT_NE (node, nullptr);

            playHead.play (0.0, 100.0, false);
            driver = std::make_unique<BlockDriver> (*node, playHead);
            driver->prepare();
            // Two blocks are rendered and thrown away, so that anything the start of playback
            // sends does not land in a test's first block.
            renderMidi();
            renderMidi();
        }

        /** The MIDI of the next block, as status, first and second data byte. */
        RawMessages renderMidi()
        {
            // The driver's MIDI buffer is cleared first, so only what the next block adds is
            // returned.
            driver->midi.clearQuick();
            driver->renderBlock();
            RawMessages result;

            for (auto& m : driver->midi)
            {
                const auto* d = m.getRawData();
                EXPECT_EQ (m.getRawDataSize(), 3);
                EXPECT_EQ (m.getTimeStamp(), 0.0) << "injected messages open the block";
                result.push_back ({ d[0], d[1], d[2] });
            }

            return result;
        }

        /** Lets pending asynchronous updates run. */
        static void runMessageLoop()    { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }

        static RawMessages allNotesOffOnEveryChannel()
        {
            RawMessages r;

            // Controller 123 is All Notes Off. The channel sits in the low four bits of the status
            // byte, counted from zero: channel 1 gives 0xb0, channel 16 gives 0xbf.
            for (int channel = 1; channel <= 16; ++channel)
                r.push_back ({ 0xb0 + channel - 1, 123, 0 });

            return r;
        }

        std::unique_ptr<AudioNode> node;
        std::unique_ptr<BlockDriver> driver;
        PlayHead playHead;
    };
}

//==============================================================================
TEST_F (TrackGuideNoteTest, MutingMidiClipsSendsAllNotesOffOnEveryChannelOncePerBurst)
{
    auto* first = addClip (0.0, 8.0);
    auto* second = addClip (10.0, 4.0);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    juce::ValueTree wave (ModelIds::CLIP);
    wave.setProperty (ModelIds::type, "wave", nullptr);
    wave.setProperty (ModelIds::start, 20.0, nullptr);
    wave.setProperty (ModelIds::length, 2.0, nullptr);
    track->state.appendChild (wave, nullptr);

    std::vector<WastedMidiRecorder::Call> wasted;
    WastedMidiRecorder recorder (1, wasted);
    edit->addWastedMidiMessagesListener (&recorder);

    startPlaying();

    // A wave clip holds no notes to silence.
    wave.setProperty (ModelIds::mute, true, nullptr);
    runMessageLoop();
    EXPECT_TRUE (renderMidi().empty());

    // Nothing is sent before the message thread gets its turn.
    first->state.setProperty (ModelIds::mute, true, nullptr);
    // Two mutes before the message loop runs make one burst: 16 messages come out, one for each
    // channel, not 32.
    second->state.setProperty (ModelIds::mute, true, nullptr);
    EXPECT_TRUE (renderMidi().empty());

    runMessageLoop();
    EXPECT_EQ (renderMidi(), allNotesOffOnEveryChannel());
    EXPECT_TRUE (renderMidi().empty());

    // Unmuting sends nothing; the next mute is silenced again.
    first->state.setProperty (ModelIds::mute, false, nullptr);
    runMessageLoop();
    EXPECT_TRUE (renderMidi().empty());

    first->state.setProperty (ModelIds::mute, true, nullptr);
    runMessageLoop();
    EXPECT_EQ (renderMidi(), allNotesOffOnEveryChannel());

    // A live node took the messages, so none was reported as lost.
    EXPECT_TRUE (wasted.empty());
    edit->removeWastedMidiMessagesListener (&recorder);
}

TEST_F (TrackGuideNoteTest, MidiThatNoLiveNodeTakesIsReportedToTheListenersLastFirst)
{
    std::vector<WastedMidiRecorder::Call> wasted;
    WastedMidiRecorder a (1, wasted), b (2, wasted), c (3, wasted);
    edit->addWastedMidiMessagesListener (&a);
    edit->addWastedMidiMessagesListener (&b);
    edit->addWastedMidiMessagesListener (&c);

    // One round is one lost message told to all three listeners. The last one added hears first,
    // so the remainders 0, 1 and 2 of i stand for listeners 3, 2 and 1. The log is emptied at the
    // end, so each call counts only what came since the one before.
    const auto expectRounds = [&] (size_t rounds, const char* what)
    {
        ASSERT_EQ (wasted.size(), 3 * rounds) << what;

        for (size_t i = 0; i < wasted.size(); ++i)
        {
            EXPECT_EQ (wasted[i].listener, 3 - (int) (i % 3)) << what << " " << i;
            EXPECT_EQ (wasted[i].device, nullptr) << what;
            EXPECT_EQ (wasted[i].track, track) << what;
        }

        wasted.clear();
    };

    // A playing track without clips has no live node to take its MIDI.
    startPlaying();
    track->playGuideNote (60, 1, 100, false, false);
    expectRounds (1, "note-on");
    EXPECT_TRUE (renderMidi().empty());

    track->playGuideNotes ({ 62, 64 }, 1, { 100, 100 }, false);
    expectRounds (2, "chord");

    // The track counts notes as sounding even when their note-ons were lost: 60, 62 and 64 give
    // three note-offs.
    track->turnOffGuideNotes (1);
    expectRounds (3, "note-offs");

    // A muted MIDI clip on a track that does not play: every All Notes Off is lost.
    auto* clip = addClip (0.0, 4.0);
    ASSERT_NE (clip, nullptr);
    clip->state.setProperty (ModelIds::mute, true, nullptr);
    runMessageLoop();
    // One message for each of the 16 channels, told to three listeners, makes 48 calls.
    expectRounds (16, "all notes off");

    // The recorders live on the stack, so they are taken off the edit's list before they go out of
    // scope.
    edit->removeWastedMidiMessagesListener (&c);
    edit->removeWastedMidiMessagesListener (&b);
    edit->removeWastedMidiMessagesListener (&a);
}

TEST_F (TrackGuideNoteTest, GuideNotesFollowTheSettingTheLimitsAndTheNotesSounding)
{
    using Action = std::function<void (AudioTrack&)>;

    struct Case
    {
        const char* name;
        Action before;      // played with the setting on, its MIDI discarded
        bool settingOn;
        Action action;
        RawMessages expected;
    };

    // The arguments are captured by value, since the action runs long after this call has
    // returned.
    const auto play = [] (int note, int channel = 1, int velocity = 100, bool stopOthers = false, bool force = false)
    {
        return [=] (AudioTrack& t) { t.playGuideNote (note, channel, velocity, stopOthers, force); };
    };

    const auto chord = [] (juce::Array<int> notes, juce::Array<int> velocities, int channel = 1, bool stopOthers = false)
    {
        return [=] (AudioTrack& t) { t.playGuideNotes (notes, channel, velocities, stopOthers); };
    };

    const auto both = [] (Action x, Action y) { return [=] (AudioTrack& t) { x (t); y (t); }; };
    const auto nothing = [] (AudioTrack&) {};

    // Velocity is cut to a byte before it is limited: 200 fits and becomes 127, but 300 wraps to
    // 44 (300 - 256). Channels are limited to 1 to 16, so 0 plays as 0x90 and 20 as 0x9f.
    // Note-offs run from the newest note to the oldest, and turnOffGuideNotes sends them on the
    // channel it is given, not the one the notes started on: notes begun on channel 1 end with
    // 0x81 when channel 2 is passed.
    const Case cases[] =
    {
        { "a note",                         nothing, true,  play (60),                       { { 0x90, 60, 100 } } },
        { "note and velocity above 127",    nothing, true,  play (200, 1, 200),              { { 0x90, 127, 127 } } },
        { "velocity taken as a byte",       nothing, true,  play (60, 1, 300),               { { 0x90, 60, 44 } } },
        { "negative note",                  nothing, true,  play (-1),                       {} },
        { "channel 0",                      nothing, true,  play (60, 0),                    { { 0x90, 60, 100 } } },
        { "channel 20",                     nothing, true,  play (61, 20),                   { { 0x9f, 61, 100 } } },
        { "note already sounding",          play (60), true, play (60),                      {} },
        { "stop the others first",          both (play (60), play (64)), true, play (67, 1, 90, true),
                                            { { 0x80, 64, 0 }, { 0x80, 60, 0 }, { 0x90, 67, 90 } } },
        { "setting off",                    nothing, false, play (60),                       {} },
        { "setting off, forced",            nothing, false, play (60, 1, 100, false, true),  { { 0x90, 60, 100 } } },
        { "setting off still stops",        play (60), false, play (62, 1, 100, true),       { { 0x80, 60, 0 } } },
        { "8 notes play nothing",           nothing, true,  chord ({ 60, 61, 62, 63, 64, 65, 66, 67 }, { 90, 90, 90, 90, 90, 90, 90, 90 }), {} },
        { "7 notes play",                   nothing, true,  chord ({ 60, 61, 62, 63, 64, 65, 66 }, { 1, 2, 3, 4, 5, 6, 7 }),
                                            { { 0x90, 60, 1 }, { 0x90, 61, 2 }, { 0x90, 62, 3 }, { 0x90, 63, 4 },
                                              { 0x90, 64, 5 }, { 0x90, 65, 6 }, { 0x90, 66, 7 } } },
        { "3 notes, one sounding",          play (64), true, chord ({ 60, 64, 67 }, { 100, 110, 120 }),
                                            { { 0x90, 60, 100 }, { 0x90, 67, 120 } } },
        { "chord notes limited",            nothing, true,  chord ({ -5, 130 }, { 200, 50 }, 3),
                                            { { 0x92, 0, 127 }, { 0x92, 127, 50 } } },
        { "chord with the setting off",     nothing, false, chord ({ 60 }, { 100 }),         {} },
        { "chord, setting off, stops",      play (60), false, chord ({ 62 }, { 100 }, 1, true), { { 0x80, 60, 0 } } },
        { "turn off, last first, forgets",  both (play (60), both (play (64), play (67))), true,
                                            [] (AudioTrack& t) { t.turnOffGuideNotes (2); t.turnOffGuideNotes (2); t.playGuideNote (60, 2, 100, false, false); },
                                            { { 0x81, 67, 0 }, { 0x81, 64, 0 }, { 0x81, 60, 0 }, { 0x91, 60, 100 } } },
        { "turn off on channel 40",         play (60), true, [] (AudioTrack& t) { t.turnOffGuideNotes (40); }, { { 0x8f, 60, 0 } } },
    };

    ASSERT_NE (addClip (0.0, 8.0), nullptr);   // a track with clips gets a live node

    std::vector<WastedMidiRecorder::Call> wasted;
    WastedMidiRecorder recorder (1, wasted);
    edit->addWastedMidiMessagesListener (&recorder);

    startPlaying();

    for (auto& c : cases)
    {
        // The notes that a case needs sounding are started first and their MIDI is thrown away, so
        // the comparison sees only the action's own messages.
        c.before (*track);
        renderMidi();

        setGuideNotesOn (c.settingOn);
        c.action (*track);
        EXPECT_EQ (renderMidi(), c.expected) << c.name;

        // Notes still sounding would change later cases, because a sounding note is not started
        // again. After the first case, for example, note 60 would be left on, and a later case
        // that plays 60 would give nothing.
        setGuideNotesOn (true);
        track->turnOffGuideNotes (1);
        renderMidi();
    }

    EXPECT_TRUE (wasted.empty());
    edit->removeWastedMidiMessagesListener (&recorder);
}
