// The Novation ReMOTE SL driver against a simulated device: start-up, the cells and the
// spans of the four display lines, the online report, parameter and mixer controls, the
// select buttons' pages, tempo, the messages it claims, and bad SysEx.

#include "quorvelle_SurfaceSimulator.h"
#include "../../quorvelle_PluginTestFilters.h"
#include "../../plugins/quorvelle_ExternalPluginTestHelpers.h"

#include <quorvelle_engine/control_surfaces/types/quorvelle_NovationRemoteSl.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    /** A plug-in with twelve continuous parameters "P1" .. "P12", each 0 .. 10. */
    class SlTwelveFilter  : public quorvelle_test::SilentTestFilter
    {
    public:
        explicit SlTwelveFilter (const AudioFilterCreationInfo& info) : SilentTestFilter (info, "Twelve")
        {
            // IDs and names count from 1 while the array counts from 0, so P1 is params[0] and P9
            // is params[8]. The conversions print two decimals and read them back as a plain
            // float.
            for (int i = 1; i <= 12; ++i)
                params.add (addParam ("p" + juce::String (i), "P" + juce::String (i), [] (float v) { return juce::String (v, 2); },
                                      [] (const juce::String& s) { return s.getFloatValue(); }, 0.0f, 10.0f));
        }

        // The same string is the registration key and the type the instance reports, so the two
        // can't drift apart.
        static const char* getTypeName()                    { return "slTestTwelve"; }
        juce::String getPluginType() override               { return getTypeName(); }

        // Raw pointers in the order of creation; the array does not own them, so they are good for
        // as long as the plug-in is.
        juce::Array<AutomatableParameter*> params;
    };

    // The tests insert this plug-in by its type name, through createDefaultFilterState, which is
    // why it has to be registered.
    QV_REGISTER_BUILT_IN_FILTER_TYPE (SlTwelveFilter, SlTwelveFilter::getTypeName())

    Bytes sysex (std::initializer_list<int> body)
    {
        // Callers pass the body without the four opening bytes or the closing 0xf7, so body byte n
        // ends up at index n + 4 of the message.
        Bytes b { 0xf0, 0x00, 0x20, 0x29 };
        b.insert (b.end(), body);
        b.push_back (0xf7);
        return b;
    }

    Bytes writeText (int column, int line, const juce::String& text)
    {
        // Fifteen bytes precede the text, with the column at index 12 and the line at index 13.
        // The redraw test relies on both the length and the column's place.
        Bytes b { 0xf0, 0x00, 0x20, 0x29, 0x03, 0x03, 0x11, 0x04, 0x03, 0x00, 0x02, 0x01, column, line, 0x04 };

        for (auto c : text)
            b.push_back ((int) c);

        b.push_back (0xf7);
        return b;
    }

    // Tests here talk to the device in controller messages, so this press hides the base fixture's
    // press, which sends notes.
    struct NovationRemoteSlTest  : public SimulatedSurfaceTest<NovationRemoteSl>
    {
        // Attaching the edit makes the driver draw. Running the pending update here and clearing
        // last means a test sees just the messages its own steps cause.
        void follow()
        {
            followEditAndSelection();
            sim->controller->updateDeviceState();
            driver->handleAsyncUpdate();
            sim->clear();
        }

        // 0xb0 is a controller message on MIDI channel 1. Each call returns after the wrapper has
        // been asked to handle the message, so its effect can be checked on the next line.
        void control (int number, int value)    { sim->play ({ 0xb0, number, value }); }
        void press (int number)                 { control (number, 1); control (number, 0); }
    };
}

//==============================================================================
TEST (NovationRemoteSlCells, CellsAreNineCharactersCentredOrCut)
{
    struct Case { const char* text; const char* cell; };
    const Case cases[] =
    {
        { "Vol",         "   Vol   " },
        { "Eight888",    "Eight888 " },   // one space left over goes behind
        { "TenLetters",  "TenLetter" },
        { "NineNine9",   "NineNine9" },
        { "",            "         " },
    };

    // Spare characters are split evenly and an odd one goes behind: "Vol" leaves 6, so 3 on each
    // side, while "Eight888" leaves 1, so 0 in front and 1 behind.
    for (auto& c : cases)
        EXPECT_EQ (NovationRemoteSl::formatCell (c.text), juce::String (c.cell)) << c.text;
}

TEST_F (NovationRemoteSlTest, StartUpAnnouncesTheHostClearsTheDisplaysAndLights)
{
    ASSERT_NE (driver, nullptr);
    // Connecting the fixture may already have sent messages; they are dropped so that the
    // comparison covers one explicit initialisation.
    sim->clear();
    driver->initialiseDevice (true);

    // The whole list is compared, so order and repeats count as well as content.
    std::vector<Bytes> expected
    {
        sysex ({ 0x03, 0x03, 0x20, 0x02, 0x03, 0x00, 0x01, 0x01 }),              // online
        sysex ({ 0x03, 0x03, 0x11, 0x04, 0x03, 0x00, 0x02, 0x02, 0x04 }),        // clear left
        sysex ({ 0x03, 0x03, 0x11, 0x04, 0x03, 0x00, 0x02, 0x02, 0x05 }),        // clear right
        { 0xb0, 0x4c, 0x00 },
    };

    // Eight lights, 0x50 to 0x57, go off in ascending order before the current mode's light is
    // set.
    for (int c = 0x50; c <= 0x57; ++c)
        expected.push_back ({ 0xb0, c, 0x00 });

    expected.push_back ({ 0xb0, 0x55, 0x00 });   // the right mode's light, off and on again
    expected.push_back ({ 0xb0, 0x55, 0x01 });
    EXPECT_EQ (sim->take(), expected) << describe (sim->take());

    driver->shutDownDevice();
    const auto down = sim->take();
    ASSERT_FALSE (down.empty());
    // Other messages may come first, but the last must be the online message with its final body
    // byte 0 instead of 1.
    EXPECT_EQ (down.back(), sysex ({ 0x03, 0x03, 0x20, 0x02, 0x03, 0x00, 0x01, 0x00 }));
}

TEST_F (NovationRemoteSlTest, LinesShowLevelsPansAndSendOnlyTheChangedSpan)
{
    auto& kick = addTrack ("Kick");
    auto& bass = addTrack ("Bass");
    follow();

    // The channel is looked up rather than taken as 0 and 1, because it depends on the track's
    // index in the edit. It must be within 0 to 7 for the 9-character cell offsets below to stay
    // inside a 72-character line.
    const int kickChannel = surfaceManager().mapTrackNumToChannelNum (kick.getIndexInEditTrackList());
    const int bassChannel = surfaceManager().mapTrackNumToChannelNum (bass.getIndexInEditTrackList());
    ASSERT_TRUE (juce::isPositiveAndBelow (kickChannel, 8) && juce::isPositiveAndBelow (bassChannel, 8));

    // Levels: silence and 0 dB.
    driver->moveFader (kickChannel, 0.0f);
    // Both positions used here fit 20 * ln (position) + 6: 0.7408182 gives 0 dB, and 0.5 gives
    // -13.86 + 6 = -7.86 dB.
    driver->moveFader (bassChannel, 0.7408182f);
    driver->handleAsyncUpdate();
    // "-100.00 db" has ten characters, one more than a cell, so the final b is cut.
    EXPECT_EQ (driver->sentLines[4].substring (9 * kickChannel, 9 * kickChannel + 9), juce::String ("-100.00 d"));
    EXPECT_EQ (driver->sentLines[4].substring (9 * bassChannel, 9 * bassChannel + 9), juce::String (" 0.00 db "));
    EXPECT_EQ (driver->sentLines[2].substring (9 * kickChannel, 9 * kickChannel + 9), juce::String ("  Kick   "));
    sim->clear();

    // One level changes: one message, from the first changed character to the last.
    driver->moveFader (bassChannel, 0.5f);      // -7.86 dB
    driver->handleAsyncUpdate();
    const auto sent = sim->take();
    const auto expectedCell = NovationRemoteSl::formatCell ("-7.86 db");
    // The expected span is worked out from the two cells. " 0.00 db " against "-7.86 db " differs
    // first at index 0 and last at index 4, so "-7.86" is sent, including the unchanged point in
    // the middle.
    ASSERT_EQ (sent.size(), 1u) << describe (sent);
    int first = 0;

    // Neither this loop nor the one below has a bound; they end because the two cells are known to
    // differ.
    while (expectedCell[first] == juce::String (" 0.00 db ")[first])
        ++first;

    int last = 8;

    while (expectedCell[last] == juce::String (" 0.00 db ")[last])
        --last;

    EXPECT_EQ (sent[0], writeText (9 * bassChannel + first, 4, expectedCell.substring (first, last + 1)));

    // Pans, after the pans key.
    press (0x55);
    EXPECT_EQ (driver->rightMode, NovationRemoteSl::RightMode::pans);
    driver->movePanPot (kickChannel, -0.5f);
    driver->movePanPot (bassChannel, 0.0f);
    driver->handleAsyncUpdate();
    // The sign becomes a letter: -0.5 reads "0.50 L", six characters, with one space in front and
    // two behind.
    EXPECT_EQ (driver->sentLines[4].substring (9 * kickChannel, 9 * kickChannel + 9), juce::String (" 0.50 L  "));
    EXPECT_EQ (driver->sentLines[4].substring (9 * bassChannel, 9 * bassChannel + 9), juce::String (" 0.00 C  "));
}

TEST_F (NovationRemoteSlTest, TheOnlineReportRedrawsEveryLineInFullAndOfflineStopsHandling)
{
    addTrack ("Kick");
    follow();

    const auto online = sysex ({ 0x03, 0x03, 0x20, 0x02, 0x03, 0x00, 0x01, 0x01 });
    auto offline = online;
    // Index 11 is the last body byte, just before 0xf7: 1 reports online, 0 offline.
    offline[11] = 0x00;

    sim->play (online);
    driver->handleAsyncUpdate();
    const auto sent = sim->take();
    // One message for each of the four display lines, although nothing in the edit has changed
    // since the last drawing.
    ASSERT_EQ (sent.size(), 4u) << describe (sent);

    for (auto& m : sent)
    {
        EXPECT_EQ (m[12], 0);             // from column 0
        // 15 bytes of header, 8 cells of 9 characters, and the closing 0xf7 make 88.
        EXPECT_EQ (m.size(), 15u + 72u + 1u);
    }

    // Offline: controls do nothing until the device is back.
    sim->play (offline);
    EXPECT_FALSE (driver->online);
    // The same key press is played offline and then online, so the unchanged mode here is down to
    // the offline state and not to the key.
    control (0x55, 1);
    EXPECT_EQ (driver->rightMode, NovationRemoteSl::RightMode::levels);
    sim->play (online);
    control (0x55, 1);
    EXPECT_EQ (driver->rightMode, NovationRemoteSl::RightMode::pans);
}

TEST_F (NovationRemoteSlTest, ParameterControlsMoveTheirSlotsParameters)
{
    auto& track = addTrack ("Synth");
    auto plugin = track.getFilterList()->insertFilter (AudioFilterList::createDefaultFilterState (SlTwelveFilter::getTypeName()), -1);
    auto* twelve = dynamic_cast<SlTwelveFilter*> (plugin.get());
    ASSERT_NE (twelve, nullptr);
    follow();

    // Choose the track, then the plug-in, with the select buttons.
    const int channel = surfaceManager().mapTrackNumToChannelNum (track.getIndexInEditTrackList());
    // 0x18 to 0x1f are the eight select buttons. Their meaning follows the left mode: the first
    // press picks a track and shows its plug-ins, the next picks a plug-in and shows its
    // parameters.
    press (0x18 + channel);
    ASSERT_EQ (driver->leftMode, NovationRemoteSl::LeftMode::plugins);
    const int index = track.getFilterList()->getFilters().indexOf (twelve);
    // There are eight buttons, so a plug-in further down the list could not be reached with 0x18 +
    // index.
    ASSERT_LT (index, 8);
    press (0x18 + index);
    ASSERT_EQ (driver->leftMode, NovationRemoteSl::LeftMode::encoderParameters);
    // The selection does not reach the controller within the press itself, so messages are pumped
    // until it shows the plug-in.
    ASSERT_TRUE (pumpUntil ([&] { return sim->controller->shownPlugin == twelve; }, 3000));
    ASSERT_EQ (sim->controller->parameters.size(), 14);   // two names and twelve parameters

    // Relative control 03 is P2 (after the two name entries): 70 adds 6/150, 58 takes it away.
    twelve->params[1]->setParameter (5.0f, false);
    // The parameter was set directly, so the slots are refreshed first; a relative step starts
    // from the slot's stored value.
    sim->controller->updateParameters();
    control (0x03, 70);
    // 64 means no movement, so 70 is +6. 6 / 150 = 0.04 of the 0 to 10 range, which is 0.4, and
    // 5.0 becomes 5.4.
    EXPECT_NEAR (twelve->params[1]->getCurrentValue(), 5.4f, 1.0e-4f);
    control (0x03, 58);
    EXPECT_NEAR (twelve->params[1]->getCurrentValue(), 5.0f, 1.0e-4f);

    // Slot 0 shows the track's name: it has a label but no parameter.
    control (0x00, 70);
    // With no parameter behind it, the step still lands in the slot's own value: 0 + 6 / 150 =
    // 0.04.
    EXPECT_NEAR (driver->parameterSlots[0].value, 0.04f, 1.0e-5f);

    // An absolute control goes to the other page and sets entry 10 (P9) to its range end.
    control (0x0a, 127);
    EXPECT_EQ (driver->leftMode, NovationRemoteSl::LeftMode::controlParameters);
    // Control 0x0a is entry 10; less the two name entries that is params[8]. The value is a
    // position, so 127 gives the full 10.0.
    EXPECT_FLOAT_EQ (twelve->params[8]->getCurrentValue(), 10.0f);

    // A relative control brings the first page back.
    control (0x04, 64);
    // The value 64 carries no movement, so touching the control is enough to change the page.
    EXPECT_EQ (driver->leftMode, NovationRemoteSl::LeftMode::encoderParameters);

    // An empty slot label lets the relative control do nothing.
    driver->parameterSlots[5] = {};
    const float before = twelve->params[3]->getCurrentValue();
    // Slot 5 belongs to params[3]. With a label, 100 would add 36 / 150 = 0.24 of the range, so an
    // unchanged value shows the step was dropped.
    control (0x05, 100);
    EXPECT_FLOAT_EQ (twelve->params[3]->getCurrentValue(), before);
    EXPECT_FLOAT_EQ (driver->parameterSlots[5].value, 0.0f);
}

TEST_F (NovationRemoteSlTest, MixerControlsSetLevelsAndPansOfTheBank)
{
    for (int i = 0; i < 3; ++i)
        addTrack ("T" + juce::String (i));

    follow();
    auto* third = edit->getTracksOfType<AudioTrack>()[2];
    auto* volume = ExternalController::findFirstFilter<VolumeAndPanFilter> (*third);
    const int channel = surfaceManager().mapTrackNumToChannelNum (third->getIndexInEditTrackList());

    press (0x55);   // pans
    struct Case { int value; float pan; };
    // Pan is 2 * value / 127 - 1. 64 gives 1 / 127 and 63 gives -1 / 127, so no controller value
    // lands exactly on the centre.
    const Case cases[] = { { 127, 1.0f }, { 64, 1.0f / 127.0f }, { 63, -1.0f / 127.0f }, { 0, -1.0f } };

    for (auto& c : cases)
    {
        control (0x10 + channel, c.value);
        EXPECT_NEAR (volume->panParameter->getCurrentValue(), c.pan, 1.0e-5f) << c.value;
    }

    // In the mutes page, a level control goes back to levels first, then moves the fader.
    press (0x56);
    ASSERT_EQ (driver->rightMode, NovationRemoteSl::RightMode::mutes);
    control (0x10 + channel, 127);
    EXPECT_EQ (driver->rightMode, NovationRemoteSl::RightMode::levels);
    // The page change does not swallow the movement: the same message that leaves the mutes page
    // also sets the fader to 127 / 127.
    EXPECT_FLOAT_EQ (volume->volumeParameter->getCurrentValue(), 1.0f);

    // Mute buttons mute; the page follows them.
    press (0x28 + channel);
    // 0x28 to 0x2f mute and 0x30 to 0x37 solo, one button for each channel. Each press also brings
    // up the page that matches it.
    EXPECT_TRUE (third->isMuted (false));
    EXPECT_EQ (driver->rightMode, NovationRemoteSl::RightMode::mutes);
    press (0x30 + channel);
    EXPECT_TRUE (third->isSolo (false));
    EXPECT_EQ (driver->rightMode, NovationRemoteSl::RightMode::solos);
}

TEST_F (NovationRemoteSlTest, NextEightStopsAtTheLastFullPageOfTracks)
{
    struct Case { int tracks; std::vector<int> offsets; };
    // The offset grows by 8 but stops at tracks - 8 and never goes below 0. With 20 tracks it runs
    // 8, then 12 instead of 16, then stays; with 5 it stays at 0.
    const Case cases[] = { { 5, { 0, 0 } }, { 20, { 8, 12, 12 } } };

    for (auto& c : cases)
    {
        // Tracks are added and never removed, so the cases must be in rising order. The first
        // leaves the offset at 0, where the second needs to start.
        while (edit->getTracksOfType<AudioTrack>().size() < c.tracks)
            edit->insertNewAudioTrack ({}, nullptr);

        follow();
        driver->setLeftMode (NovationRemoteSl::LeftMode::tracks);

        for (auto expected : c.offsets)
        {
            press (0x59);
            EXPECT_EQ (driver->trackOffset, expected) << c.tracks << " tracks";
        }
    }
}

TEST_F (NovationRemoteSlTest, TempoControlsSetTheTempoAtTheCursorWithinItsRange)
{
    follow();
    auto& tempos = edit->getTempoSequence();
    ASSERT_NE (tempos.getTempo (0), nullptr);

    struct Case { int high, low; double bpm; };
    // The two controls form one 14-bit number, high * 128 + low: 1 and 12 give 140. The range then
    // limits it: 7 and 127 give 1023, held to 300, and 5 is raised to 20.
    const Case cases[] = { { 0, 100, 100.0 }, { 1, 12, 140.0 }, { 7, 0x7f, 300.0 }, { 0, 5, 20.0 } };

    for (auto& c : cases)
    {
        control (0x5e, c.high);
        control (0x5f, c.low);
        EXPECT_DOUBLE_EQ (tempos.getTempo (0)->getBpm(), c.bpm) << c.high << " " << c.low;
    }
}

TEST_F (NovationRemoteSlTest, OnlyItsOwnControllersAndSysExAreClaimed)
{
    // Most values sit at the edge of a claimed range, such as 0x1f against 0x20 or 0x4d against
    // 0x4e, so a limit moved by one shows up.
    const int claimed[] = { 0x00, 0x1f, 0x25, 0x37, 0x48, 0x4d, 0x50, 0x51, 0x53, 0x5b, 0x5e, 0x5f };
    const int refused[] = { 0x20, 0x24, 0x38, 0x47, 0x4e, 0x4f, 0x52, 0x5c, 0x5d, 0x60, 0x7f };

    for (auto c : claimed)
        EXPECT_TRUE (driver->wantsMessage (juce::MidiMessage::controllerEvent (3, c, 1))) << c;

    for (auto c : refused)
        EXPECT_FALSE (driver->wantsMessage (juce::MidiMessage::controllerEvent (1, c, 1))) << c;

    EXPECT_FALSE (driver->wantsMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
    // SysEx is claimed whatever it contains; the driver sorts out its content later, when it
    // handles the message.
    EXPECT_TRUE (driver->wantsMessage (juce::MidiMessage::createSysExMessage ("\x01\x02", 2)));

    // A refused message is not queued for the driver.
    EXPECT_FALSE (sim->controller->offerMidiMessage (juce::MidiMessage::controllerEvent (1, 0x60, 1)));
    EXPECT_TRUE (sim->controller->offerMidiMessage (juce::MidiMessage::controllerEvent (1, 0x55, 1)));
}

TEST_F (NovationRemoteSlTest, SysExOtherThanTheOnlineReportIsLoggedAndIgnored)
{
    follow();
    CapturingLogger log;

    const auto online = sysex ({ 0x03, 0x03, 0x20, 0x02, 0x03, 0x00, 0x01, 0x01 });
    auto truncated = online;
    // Each variant breaks one thing and keeps the 0xf0 and 0xf7 framing: this one loses the state
    // byte, the next gains a byte before 0xf7, and the third has another maker's number.
    truncated.erase (truncated.end() - 2);
    auto tooLong = online;
    tooLong.insert (tooLong.end() - 1, 0x00);
    auto otherMaker = online;
    otherMaker[2] = 0x21;

    for (auto& message : { truncated, tooLong, otherMaker })
    {
        const int before = log.getLines().size();
        sim->play (message);
        // A redraw is sent from this update, so without running it an empty output would not show
        // that the message was ignored.
        driver->handleAsyncUpdate();
        EXPECT_TRUE (sim->take().empty()) << describe ({ message });
        // Exactly one line for each message, counted from just before it was played.
        ASSERT_EQ (log.getLines().size(), before + 1);
        EXPECT_TRUE (log.getLines()[log.getLines().size() - 1].startsWith ("Novation ReMOTE SL: ignored a SysEx message of "));
    }
}

TEST_F (NovationRemoteSlTest, AnExternalPluginKeepsItsFirstSixSlotsForNames)
{
    const auto description = scanIntoKnownList ("VST3", testGainBundle().getFullPathName());
    ASSERT_TRUE (description.name.isNotEmpty()) << "the test plug-in was not found";

    auto& track = addTrack ("Keys");
    auto plugin = track.getFilterList()->insertFilter (VSTPlugin::create (description), -1);
    auto* external = dynamic_cast<VSTPlugin*> (plugin.get());
    ASSERT_NE (external, nullptr);
    ASSERT_NE (external->getAudioPluginInstance(), nullptr) << external->getLoadError();
    const auto& pluginParameters = external->getAutomatableParameters();
    ASSERT_FALSE (pluginParameters.isEmpty());
    follow();

    // The track, then the plug-in, with the select buttons.
    press (0x18 + surfaceManager().mapTrackNumToChannelNum (track.getIndexInEditTrackList()));
    ASSERT_EQ (driver->leftMode, NovationRemoteSl::LeftMode::plugins);
    const int index = track.getFilterList()->getFilters().indexOf (external);
    ASSERT_TRUE (juce::isPositiveAndBelow (index, 8));
    press (0x18 + index);
    ASSERT_TRUE (pumpUntil ([&] { return sim->controller->shownPlugin == external; }, 3000));

    // Six name entries, then the plug-in's parameters in its order.
    auto& slots = sim->controller->parameters;
    // The list is cut at the number of slots the driver has, so a plug-in with many parameters
    // fills it and one with few leaves it shorter.
    ASSERT_EQ (slots.size(), juce::jmin (driver->numParameterSlots, 6 + pluginParameters.size()));

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (slots[i], nullptr) << "slot " << i;

    if (slots.size() > 6)
    {
        EXPECT_EQ (slots[6].get(), pluginParameters[0].get());
    }

    // The first shows the track's name, the second the plug-in's, the other four stay blank.
    sim->controller->updateParameters();
    EXPECT_EQ (juce::String (driver->parameterSlots[0].label), "Keys");
    EXPECT_EQ (juce::String (driver->parameterSlots[1].label), "QrvllTst");   // "QuorvelleTestGain", shortened

    for (int i = 2; i < 6; ++i)
        EXPECT_EQ (juce::String (driver->parameterSlots[i].label), "") << "slot " << i;

    // A built-in plug-in keeps two: its first parameter comes third.
    // (Selected in the edit's selection, which the controller follows: it listens to the
    // plug-in it follows, and a pointer set behind its back would outlive that listening.)
    auto builtIn = track.getFilterList()->insertFilter (AudioFilterList::createDefaultFilterState (SlTwelveFilter::getTypeName()), -1);
    // The external plug-in is still the one shown at this point, so this also checks that the name
    // slots shrink from six to two.
    selection.select (builtIn.get(), false);
    ASSERT_TRUE (pumpUntil ([&] { return sim->controller->selectedPlugin == builtIn.get(); }, 3000));
    sim->controller->updateParameters();
    // slots is a reference to the controller's list, so it now holds the built-in plug-in's
    // entries.
    ASSERT_GE (slots.size(), 3);
    EXPECT_EQ (slots[1], nullptr);
    EXPECT_NE (slots[2], nullptr);
}
