// User-mapped MIDI controllers over fake MIDI ports: the command table, learning, dispatch to a
// real edit, the stored setting, controller files and the mapping query of the learn overlay.

#include "quorvelle_SurfacePortsTest.h"

#include <quorvelle_engine/control_surfaces/quorvelle_CustomControlSurface.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_MidiLearn.h>
#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>
#include <quorvelle_engine/model/edit/quorvelle_MarkerManager.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

#include <set>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    using Mapping = CustomControlSurface::Mapping;

    // Gives each test empty user settings, the fake ports of the base fixture and short ways to
    // build controllers, rows and tracks. Tests write to a surface's public fields directly, so
    // they must make the follow-up calls themselves, as the helpers do.
    struct CustomControlSurfaceTest  : public SurfacePortsTest
    {
        void SetUp() override
        {
            // The settings live in one shared instance, so controllers stored by an earlier test
            // would still be there. They are emptied before the base set-up runs.
            UserSettings::getInstance().replaceXml ({});
            SurfacePortsTest::SetUp();
        }

        void TearDown() override
        {
            // The learn switch is static. Turning it off here also covers a test that an assertion
            // ended early.
            MidiLearn::setActive (false);
            SurfacePortsTest::TearDown();
        }

        /** A new custom controller made the way the settings page makes one. */
        CustomControlSurface& addCustom (const juce::String& name, int channels = 8)
        {
            // The new controller is expected at the end of the manager's list, which is where the
            // next line picks it up.
            surfaceManager().createCustomController (name);
            auto& s = *dynamic_cast<CustomControlSurface*> (surfaceManager().getControllers().getLast()->surface.get());

            if (channels != s.numChannels)
            {
                // The per-channel actions are built from the channel count, so a new count shows
                // in the table after loadFunctions() has run again.
                s.numChannels = channels;
                s.loadFunctions();
            }

            return s;
        }

        // The fields of a row are id, note, channel and function. A controller has an id of
        // 0x10000 plus its number and note -1, so { 0x10007, -1, 1, 1 } is controller 7 on channel
        // 1 driving action 1. A note has id 0 and its note number, as in { 0, 60, 10, 2 }.
        static void addMapping (CustomControlSurface& s, Mapping m)
        {
            s.mappings.add (new Mapping (m));
            // The row was put into the list behind the surface's back, so the surface has to be
            // told.
            s.mappingsChanged();
        }

        static juce::MidiMessage cc (int channel, int number, int value)
        {
            return juce::MidiMessage::controllerEvent (channel, number, value);
        }

        // Tests dereference the result of findFirstFilter() on these tracks without a check, so
        // the track must hold a volume filter. One is inserted at the front only if the new track
        // came without it.
        AudioTrack& addAudioTrackWithVolume()
        {
            auto* t = edit->insertNewAudioTrack ({}, nullptr);

            if (ExternalController::findFirstFilter<VolumeAndPanFilter> (*t) == nullptr)
                t->getFilterList()->insertFilter (VolumeAndPanFilter::create(), 0);

            return *t;
        }
    };

    // Keeps the order of the table, so comparing the result with a list checks the order of the
    // actions as well as which ones are there.
    juce::Array<int> idsOfCategory (const CustomControlSurface& s, const juce::String& category)
    {
        juce::Array<int> ids;

        for (auto* r : s.actionFunctionList)
            if (r->category == category)
                ids.add (r->id);

        return ids;
    }

    // Consecutive ids: range (1800, 8) is 1800 to 1807, and a count of 0 gives an empty list.
    juce::Array<int> range (int first, int count)
    {
        juce::Array<int> ids;

        for (int i = 0; i < count; ++i)
            ids.add (first + i);

        return ids;
    }

    // The left side is taken by value, so the sum is built in a copy and several ranges can be
    // chained in order.
    juce::Array<int> operator+ (juce::Array<int> a, const juce::Array<int>& b)
    {
        a.addArray (b);
        return a;
    }

    // Gives null when the table has no action with the id, which tests use to show that a channel
    // is beyond the count. The record belongs to the surface's table, so look it up again after a
    // rebuild.
    const CustomControlSurface::ActionFunctionInfo* findRecord (const CustomControlSurface& s, int id)
    {
        for (auto* r : s.actionFunctionList)
            if (r->id == id)
                return r;

        return nullptr;
    }
}

//==============================================================================
TEST_F (CustomControlSurfaceTest, TheCommandTableHoldsEveryFamilyMemberForTheChannelCount)
{
    auto& s = addCustom ("Desk");
    ASSERT_EQ (s.numChannels, 8);

    // Each family has a base id and adds the channel index to it: 1800 is the volume of the first
    // channel and 1807 that of the eighth. The families appear in table order, not in order of
    // their ids.
    EXPECT_EQ (idsOfCategory (s, "Track"), range (1800, 8) + range (1700, 8) + range (1100, 8) + range (1200, 8)
                                             + range (1300, 8) + range (1400, 8) + range (1500, 8));

    const auto navigation = idsOfCategory (s, "Navigation");
    // Two families of 8 channels make up at least 16 entries. Their ends are checked below: 1900
    // to 1907, and a last entry of 2007.
    ASSERT_GE (navigation.size(), 16);
    EXPECT_EQ (navigation.getLast(), 2007);
    EXPECT_TRUE (navigation.contains (1900) && navigation.contains (1907) && navigation.contains (2000));
    // 1908 would belong to a ninth channel.
    EXPECT_FALSE (navigation.contains (1908));

    // The parameter family always has 16 members, whatever the channel count.
    EXPECT_EQ (idsOfCategory (s, "Plugin"), juce::Array<int> ({ 8, 9, 24 }) + range (1600, 16));
    // The order here is not numeric either: 208 comes first and 209 stands between the two
    // directions.
    EXPECT_EQ (idsOfCategory (s, "Switch fader bank"), juce::Array<int> ({ 208, 200, 201, 202, 206, 209, 203, 204, 205, 207 }));

    // Names count from one and the parameter from zero, so id 1803 is "Volume Track #4" with
    // parameter 3. Actions outside a numbered family have parameter 0.
    struct Case { int id; const char* name; int param; };
    const Case cases[] = {
        { 1,    "Play",                          0 },
        { 2,    "Stop",                          0 },
        { 20,   "Jog",                           0 },
        { 23,   "Automation Record",             0 },
        { 51,   "Toggle loop",                   0 },
        { 1803, "Volume Track #4",               3 },
        { 1500, "Aux Track #1",                  0 },
        { 1615, "Automatable parameters Parameter #16", 15 },
        { 1905, "Select clip in track Track #6", 5 },
        { 206,  "Left 16",                       0 },
        { 209,  "Right",                         0 },
    };

    for (auto& c : cases)
    {
        auto* r = findRecord (s, c.id);
        // Stops the test on a missing id, since the lines after it read through the pointer.
        ASSERT_NE (r, nullptr) << c.id;
        EXPECT_EQ (r->name, c.name) << c.id;
        EXPECT_EQ (r->param, c.param) << c.id;
        EXPECT_NE (r->function, nullptr) << c.id;
    }

    // Ids stay unique up to 100 channels.
    s.numChannels = 100;
    // The family bases lie 100 apart, so with 100 channels the pans end at 1799, just below the
    // first volume at 1800. One channel more would give two actions the same id.
    s.loadFunctions();
    std::set<int> unique;

    // Inserting into the set reports false for an id that is already there.
    for (auto* r : s.actionFunctionList)
        EXPECT_TRUE (unique.insert (r->id).second) << r->id;
}

TEST_F (CustomControlSurfaceTest, GroupsAreNumberedInMenuOrderAndARebuildContinuesCounting)
{
    auto& s = addCustom ("Desk");

    // The groups are kept sorted by number. Fifteen of them with 50000 first and 50014 last leave
    // no room for a gap.
    ASSERT_EQ (s.commandGroups.size(), 15u);
    EXPECT_EQ (s.commandGroups.begin()->first, 50000);
    EXPECT_EQ (s.commandGroups.rbegin()->first, 50014);

    // Transport, Options, Plugin, Automatable parameters, Volume, ...
    EXPECT_EQ (s.commandGroups[50000], idsOfCategory (s, "Transport"));
    EXPECT_EQ (s.commandGroups[50002], juce::Array<int> ({ 8, 9, 24 }));
    // The parameter family shares the "Plugin" category with 8, 9 and 24, but it is a group of its
    // own.
    EXPECT_EQ (s.commandGroups[50003], range (1600, 16));
    EXPECT_EQ (s.commandGroups[50004], range (1800, 8));
    EXPECT_EQ (s.commandGroups[50010], range (1500, 8));
    // This group holds only the clip family, not the whole "Navigation" category.
    EXPECT_EQ (s.commandGroups[50012], range (1900, 8));
    EXPECT_EQ (s.commandGroups[50014], idsOfCategory (s, "Switch fader bank"));

    // With no channels every per-channel group is empty; the count goes on from 50015.
    s.numChannels = 0;
    // A rebuild replaces the groups instead of adding to them, so there are still 15. Their
    // numbers do not start again, though: each group is now 15 higher, as with Volume, which goes
    // from 50004 to 50019.
    s.loadFunctions();
    ASSERT_EQ (s.commandGroups.size(), 15u);
    EXPECT_EQ (s.commandGroups.begin()->first, 50015);
    // count() looks without touching the map, whereas the subscript would add an empty entry for a
    // missing number.
    EXPECT_EQ (s.commandGroups.count (50000), 0u);
    EXPECT_TRUE (s.commandGroups[50019].isEmpty());   // Volume
    EXPECT_TRUE (s.commandGroups[50027].isEmpty());   // Select clip in track
    // The parameter family does not depend on the channel count, so it is still complete with no
    // channels at all.
    EXPECT_EQ (s.commandGroups[50018], range (1600, 16));

    // The menu has the six categories, each a sub-menu.
    juce::StringArray names;

    // The iterator does not go into sub-menus by default, so it yields the top-level entries only.
    for (juce::PopupMenu::MenuItemIterator it (s.functionMenu); it.next();)
        names.add (it.getItem().text);

    EXPECT_EQ (names, juce::StringArray ({ "Transport", "Options", "Plugin", "Track", "Navigation", "Switch fader bank" }));
}

TEST_F (CustomControlSurfaceTest, NamesComeFromTheFirstCustomControllerOnly)
{
    // The first controller has 2 channels and the second 16, so action 1803 exists in the second
    // alone. The empty name expected for it below shows that the second is not asked.
    addCustom ("Small", 2);
    addCustom ("Large", 16);

    EXPECT_EQ (CustomControlSurface::getNameForActionID (1801), "Volume Track #2");
    EXPECT_EQ (CustomControlSurface::getNameForActionID (1803), "");   // only the first one is asked
    EXPECT_EQ (CustomControlSurface::getNameForActionID (1), "Play");
    EXPECT_EQ (CustomControlSurface::getNameForActionID (9999), "");

    // After the shutdown there is no controller left to ask, so even an action that had a name
    // gives an empty one.
    surfaceManager().shutdown();
    EXPECT_EQ (CustomControlSurface::getNameForActionID (1), "");
}

//==============================================================================
TEST_F (CustomControlSurfaceTest, AcceptedMessagesSetTheLastValuesAndTheLiveRowText)
{
    auto& s = addCustom ("Desk");
    // No row exists yet, so row 0 is the empty last one. While it listens, its text shows the
    // message that came in last.
    s.listenOnRow (0);

    // The value of a controller is its position divided by 127, so 64 gives 0.50394. A note counts
    // as fully on whatever its velocity: velocity 1 gives 1.0. A note-on with velocity 0 is a
    // release in MIDI and is ignored like a note-off.
    struct Case { juce::MidiMessage message; bool accepted; int id, note, channel; float value; const char* text; };
    const Case cases[] = {
        { cc (1, 7, 64),                                      true,  0x10007, -1, 1,  0.50394f, "Controller #7 (Volume (coarse)) [1]: 50%" },
        { cc (3, 1, 127),                                     true,  0x10001, -1, 3,  1.0f,     "Controller #1 (Modulation Wheel (coarse)) [3]: 100%" },
        { cc (2, 3, 0),                                       true,  0x10003, -1, 2,  0.0f,     "Controller #3 [2]: 0%" },
        { juce::MidiMessage::noteOn (10, 60, (juce::uint8) 1), true,  0,       60, 10, 1.0f,     "Note On C4 [10]" },
        { juce::MidiMessage::noteOn (10, 61, (juce::uint8) 0), false, 0,       0,  0,  0.0f,     "" },
        { juce::MidiMessage::noteOff (10, 60),                 false, 0,       0,  0,  0.0f,     "" },
        { juce::MidiMessage::pitchWheel (1, 9000),             false, 0,       0,  0,  0.0f,     "" },
        { juce::MidiMessage::programChange (1, 4),             false, 0,       0,  0,  0.0f,     "" },
    };

    for (auto& c : cases)
    {
        // An ignored message must leave the values of the last accepted one in place, so the
        // comparison is with what was there before, not with the zeros in the table.
        const int idBefore = s.lastControllerID, noteBefore = s.lastControllerNote;
        s.acceptMidiMessage (c.message);

        if (! c.accepted)
        {
            EXPECT_EQ (s.lastControllerID, idBefore) << c.message.getDescription();
            EXPECT_EQ (s.lastControllerNote, noteBefore) << c.message.getDescription();
            continue;
        }

        EXPECT_EQ (s.lastControllerID, c.id) << c.message.getDescription();
        EXPECT_EQ (s.lastControllerNote, c.note) << c.message.getDescription();
        EXPECT_EQ (s.lastControllerChannel, c.channel) << c.message.getDescription();
        EXPECT_NEAR (s.lastControllerValue, c.value, 1.0e-5f) << c.message.getDescription();
        EXPECT_EQ (s.getTextForRow (0).first, c.text);
    }
}

TEST_F (CustomControlSurfaceTest, ControllerAndNoteTextsNameEveryKindOfController)
{
    struct Case { int id, channel; const char* text; };
    // The part above the low 16 bits tells the kind of controller and the low 16 bits its number:
    // 0x10014 is controller 20 and 0x20063 is NRPN 99. Channel pressure has no number to show. An
    // id below 0x10000 is no controller and gives an empty text.
    const Case cases[] = {
        { 0x10007, 1,  "Controller #7 (Volume (coarse)) [1]" },
        { 0x10014, 16, "Controller #20 [16]" },
        { 0x20063, 2,  "NRPN #99 [2]" },
        { 0x30005, 3,  "RPN #5 [3]" },
        { 0x40000, 4,  "Channel Pressure Controller [4]" },
        { 0x0ffff, 1,  "" },
    };

    for (auto& c : cases)
        EXPECT_EQ (CustomControlSurface::getControllerText (c.id, c.channel), c.text) << c.id;

    // Note 60 is written C4, so 61 is C#4.
    EXPECT_EQ (CustomControlSurface::getNoteText (61, 2), "Note On C#4 [2]");
    // Notes end at 127. One past that has no name, but the rest of the text is still built around
    // the gap.
    EXPECT_EQ (CustomControlSurface::getNoteText (128, 2), "Note On  [2]");

    // Rows show their controller, the prompt without one, and the action's name.
    auto& s = addCustom ("Desk");
    addMapping (s, { 0x10007, -1, 1, 1 });
    addMapping (s, { 0, 60, 10, 1803 });
    // Id 0 together with note -1 means that the row has no controller, and function 0 that it has
    // no action.
    addMapping (s, { 0, -1, 0, 0 });

    EXPECT_EQ (s.getTextForRow (0), std::make_pair (juce::String ("Controller #7 (Volume (coarse)) [1]"), juce::String ("Play")));
    EXPECT_EQ (s.getTextForRow (1), std::make_pair (juce::String ("Note On C4 [10]"), juce::String ("Volume Track #4")));
    EXPECT_EQ (s.getTextForRow (2), std::make_pair (juce::String ("Click here to choose a controller"), juce::String()));
    // Row 3 is one past the last mapping: the empty row kept for adding another. It reads just
    // like a row without a controller.
    EXPECT_EQ (s.getTextForRow (3), std::make_pair (juce::String ("Click here to choose a controller"), juce::String()));

    // While a row listens and nothing has arrived, it asks for a movement instead of a click.
    s.listenOnRow (3);
    EXPECT_EQ (s.getTextForRow (3).first, "(Move a MIDI controller)");
}

TEST_F (CustomControlSurfaceTest, LearningOnTheEmptyRowKeepsTheFirstMessageUntilCommitted)
{
    // This row stays out of the first part, so the row learnt next has index 1.
    auto& s = addCustom ("Desk");
    addMapping (s, { 0x10001, -1, 1, 2 });

    s.listenOnRow (1);   // the empty last row
    s.acceptMidiMessage (cc (1, 20, 10));
    deliverPending();

    // The first message turned the empty row into a real one. Its id 0x10014 is 0x10000 plus
    // controller 20.
    ASSERT_EQ (s.mappings.size(), 2);
    EXPECT_EQ (s.mappings[1]->id, 0x10014);
    // Learning goes on after the first message, now on the row it has just made.
    EXPECT_EQ (s.listeningOnRow.load(), 1);

    s.acceptMidiMessage (cc (2, 21, 10));
    deliverPending();
    ASSERT_EQ (s.mappings.size(), 2);
    // The second message is remembered as the last one but is not written into the row yet.
    EXPECT_EQ (s.mappings[1]->id, 0x10014);

    // Clicking elsewhere commits the last message into the row; its action stays.
    s.mappings[1]->function = 3;
    // Writes the last message, controller 21 on channel 2, into the listening row and ends the
    // listening, which the -1 below stands for. Only the controller part of the row is replaced.
    s.setLearntMapping (false);
    EXPECT_EQ (s.mappings[1]->id, 0x10015);
    EXPECT_EQ (s.mappings[1]->channel, 2);
    EXPECT_EQ (s.mappings[1]->function, 3);
    EXPECT_EQ (s.listeningOnRow.load(), -1);

    // Learning a note on an existing row replaces its controller.
    s.listenOnRow (0);
    s.acceptMidiMessage (juce::MidiMessage::noteOn (5, 40, (juce::uint8) 90));
    deliverPending();
    s.setLearntMapping (false);
    // A row has either a controller or a note, so learning a note sets the id back to 0.
    EXPECT_EQ (s.mappings[0]->id, 0);
    EXPECT_EQ (s.mappings[0]->note, 40);
    EXPECT_EQ (s.mappings[0]->channel, 5);
    EXPECT_EQ (s.mappings.size(), 2);

    // Listening without any message leaves the row as it was.
    s.listenOnRow (1);
    // The last message accepted was the note learnt on the other row. It came before this
    // listening began, so it must not end up in this row.
    s.setLearntMapping (false);
    EXPECT_EQ (s.mappings[1]->id, 0x10015);

    // The rows after the deleted one move up, so the former row 1 is now row 0.
    s.deleteRow (0);
    ASSERT_EQ (s.mappings.size(), 1);
    EXPECT_EQ (s.mappings[0]->id, 0x10015);
}

TEST_F (CustomControlSurfaceTest, ChoosingAGroupFillsRowsFromTheChosenOne)
{
    auto& s = addCustom ("Desk");

    // Four rows with controllers but no action. The group is then dropped on the last of them, so
    // one action meets an existing row and the others need new ones.
    for (int i = 0; i < 4; ++i)
        addMapping (s, { 0x10000 + i, -1, 1, 0 });

    const auto transport = s.commandGroups[50000];
    // A result from 50000 up names a group, not an action. Its actions go to consecutive rows from
    // the chosen one on, and rows are added when the list ends.
    s.assignMenuResult (3, 50000);

    // Row 3 is reused for the first action, so the total is the 3 rows before it plus one for each
    // action of the group.
    ASSERT_EQ (s.mappings.size(), 3 + transport.size());

    for (int j = 0; j < transport.size(); ++j)
        EXPECT_EQ (s.mappings[3 + j]->function, transport[j]) << j;

    EXPECT_EQ (s.mappings[3]->id, 0x10003);   // the existing row keeps its controller
    // An added row has its action but no controller yet.
    EXPECT_EQ (s.mappings[4]->id, 0);
    EXPECT_EQ (s.mappings[4]->note, -1);
    EXPECT_EQ (s.mappings[0]->function, 0);

    // A single action from the menu goes to the row; a dismissed menu changes nothing.
    TestCallouts::get().menuAnswers = { 1803, 0 };
    // Takes the first queued answer, 1803. The next call gets the 0, which stands for a menu
    // closed without a choice.
    s.showFunctionSelection (0);
    EXPECT_EQ (s.mappings[0]->function, 1803);
    s.showFunctionSelection (0);
    EXPECT_EQ (s.mappings[0]->function, 1803);
    // Both menus did open, so the second call left the row alone because of the answer and not
    // because nothing was shown.
    EXPECT_EQ (TestCallouts::get().menusShown.size(), 2u);

    // The empty last row becomes a row.
    const int count = s.mappings.size();
    // The row index equals the number of rows, so the action goes into an added row.
    s.assignMenuResult (count, 1);
    ASSERT_EQ (s.mappings.size(), count + 1);
    EXPECT_EQ (s.mappings.getLast()->function, 1);
}

TEST_F (CustomControlSurfaceTest, TheMappingsDialogNeedsAMidiInput)
{
    // The controller has just been made and has no input port, which is what the warning is about.
    auto& s = addCustom ("Desk");
    juce::DialogWindow::LaunchOptions options;

    s.showMappingsEditor (options);
    EXPECT_EQ (TestCallouts::get().warningsShown, juce::StringArray ("Error: You must set a MIDI input device!"));
}

//==============================================================================
TEST_F (CustomControlSurfaceTest, OnlyMappedOrLearntMessagesAreClaimed)
{
    auto& s = addCustom ("Desk");
    auto& controller = *s.owner;
    // The port is set before the first check, so the refusal that follows is due to the missing
    // edit and not to an inactive controller.
    controller.setMidiInputDevice ("Surface In");
    ASSERT_TRUE (controller.isActive());

    // Without an edit nothing mapped is claimed, unless the controller listens or eats all.
    addMapping (s, { 0x10007, -1, 1, 1 });
    addMapping (s, { 0, 36, 10, 2 });
    EXPECT_FALSE (s.wantsMessage (cc (1, 7, 10)));

    // From here on the surface follows an edit, so mapped messages have something to act on.
    surfaceManager().setCurrentEdit (&edit->getViewState(), nullptr);

    // Both the channel and the number have to match a row. A release of a mapped note is claimed
    // too, so that the engine's input does not get a note-off without its note-on.
    struct Case { juce::MidiMessage message; bool claimed; };
    const Case cases[] = {
        { cc (1, 7, 10),                                       true },
        { cc (2, 7, 10),                                       false },   // another channel
        { cc (1, 8, 10),                                       false },
        { juce::MidiMessage::noteOn (10, 36, (juce::uint8) 9), true },
        { juce::MidiMessage::noteOff (10, 36),                 true },    // claimed, does nothing
        { juce::MidiMessage::noteOn (10, 37, (juce::uint8) 9), false },
        { juce::MidiMessage::pitchWheel (1, 100),              false },
    };

    for (auto& c : cases)
        EXPECT_EQ (s.wantsMessage (c.message), c.claimed) << c.message.getDescription();

    // An unclaimed message goes on to the engine's input; the port stays enabled.
    auto& input = this->input (0);
    EXPECT_TRUE (input.isEnabled());
    // Note 64 on channel 1 has no row, so it must pass the surface and show up as activity on the
    // engine's input.
    ports.deliver (0, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100));
    EXPECT_TRUE (input.hasNoteActivity (64));

    // Claiming everything leaves nothing for the engine's input on the same port, so that input is
    // switched off.
    s.setConsumesAllMessages (true);
    EXPECT_TRUE (s.wantsMessage (juce::MidiMessage::pitchWheel (1, 100)));
    EXPECT_FALSE (input.isEnabled());
    // Switched back, so that the last check depends on the listening row alone.
    s.setConsumesAllMessages (false);

    // With two rows, row 2 is the empty last one. A listening surface claims a message that has no
    // row, since it may be the one to learn.
    s.listenOnRow (2);
    EXPECT_TRUE (s.wantsMessage (cc (5, 5, 5)));
}

TEST_F (CustomControlSurfaceTest, MappedMessagesDriveTheFollowedEdit)
{
    auto& first = addAudioTrackWithVolume();
    auto& second = addAudioTrackWithVolume();
    auto& s = addCustom ("Desk");
    s.owner->setMidiInputDevice ("Surface In");
    // The surface gets an output port, so the check near the end that nothing was sent is made on
    // a port it could have used.
    s.owner->setBackChannelDevice ("Surface Out");
    TestCallouts::get().activeEdit = edit.get();
    TestCallouts::get().currentEdit = edit.get();

    SelectionManager selection;
    surfaceManager().setCurrentEdit (&edit->getViewState(), &selection);

    // Actions address channels, not tracks, so the channel of each new track is looked up instead
    // of assuming that the new tracks are the first in the edit.
    const int firstChannel = surfaceManager().mapTrackNumToChannelNum (first.getIndexInEditTrackList());
    const int secondChannel = surfaceManager().mapTrackNumToChannelNum (second.getIndexInEditTrackList());
    // The families have 8 members. A channel outside 0 to 7 would turn the sums below into ids of
    // no action or of another family.
    ASSERT_TRUE (juce::isPositiveAndBelow (firstChannel, 8) && juce::isPositiveAndBelow (secondChannel, 8));

    addMapping (s, { 0x10007, -1, 1, 1800 + firstChannel });    // fader: the first track's volume
    addMapping (s, { 0x1000a, -1, 1, 1700 + secondChannel });   // knob: the second track's pan
    addMapping (s, { 0, 36, 10, 1 });                           // pad: Play
    addMapping (s, { 0, 37, 10, 1100 + firstChannel });         // pad: mutes the first track
    addMapping (s, { 0, 37, 10, 1100 + secondChannel });        // the same pad mutes the second
    addMapping (s, { 0x10014, -1, 1, 1 });          // a knob on Play: 0 does nothing

    // Goes in through the port, so the claiming of messages is tested along with the action.
    // Pending work is run before the caller looks at the result.
    auto send = [&] (const juce::MidiMessage& m)
    {
        ports.deliver (0, m);
        deliverPending();
    };

    auto& volume = *ExternalController::findFirstFilter<VolumeAndPanFilter> (first)->volumeParameter;
    auto& pan = *ExternalController::findFirstFilter<VolumeAndPanFilter> (second)->panParameter;

    send (cc (1, 7, 64));
    EXPECT_NEAR (volume.getCurrentValue(), 64.0f / 127.0f, 1.0e-5f);
    send (cc (2, 7, 127));   // another channel
    EXPECT_NEAR (volume.getCurrentValue(), 64.0f / 127.0f, 1.0e-5f);

    // The pan is twice the position divided by 127, less 1. Position 64 gives 128 / 127 - 1 =
    // 0.007874 and 63 gives the same below zero, so no position lands exactly on the centre.
    struct PanCase { int value; float pan; };
    for (auto c : { PanCase { 64, 0.007874f }, PanCase { 63, -0.007874f }, PanCase { 0, -1.0f }, PanCase { 127, 1.0f } })
    {
        send (cc (1, 10, c.value));
        EXPECT_NEAR (pan.getCurrentValue(), c.pan, 1.0e-4f) << c.value;
    }

    // Two rows share this pad, and one press runs both.
    send (juce::MidiMessage::noteOn (10, 37, (juce::uint8) 100));
    EXPECT_TRUE (first.isMuted (false));
    EXPECT_TRUE (second.isMuted (false));
    // Mute toggles on a press. If a release counted too, the track would be heard again as soon as
    // the pad was let go.
    send (juce::MidiMessage::noteOff (10, 37));
    EXPECT_TRUE (first.isMuted (false));
    // The lightest press toggles like a hard one.
    send (juce::MidiMessage::noteOn (10, 37, (juce::uint8) 1));
    EXPECT_FALSE (first.isMuted (false));

    auto& transport = edit->getTransportControl();
    send (cc (1, 20, 0));
    EXPECT_FALSE (transport.playing);

    // While recording in safe mode the gated actions do nothing, Add Marker still works.
    addMapping (s, { 0, 38, 10, 17 });
    // The flags are set by hand, so no recording device is needed to get the transport into this
    // state.
    transport.recording = true;
    transport.safeRecording = true;
    send (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100));
    EXPECT_FALSE (transport.playing);
    // The fader is gated as well: the volume stays at 64 / 127 instead of dropping to 0.
    send (cc (1, 7, 0));
    EXPECT_NEAR (volume.getCurrentValue(), 64.0f / 127.0f, 1.0e-5f);
    send (juce::MidiMessage::noteOn (10, 38, (juce::uint8) 100));
    EXPECT_EQ (MarkerManager (*edit).getMarkers().size(), 1);
    transport.recording = false;
    transport.safeRecording = false;

    // Play toggles. The first press starts the transport, now that the flags are cleared, and the
    // second stops it.
    send (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100));
    EXPECT_TRUE (transport.playing);
    send (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100));
    EXPECT_FALSE (transport.playing);

    // Home and Previous Marker move the play position through the application's actions.
    addMapping (s, { 0, 39, 10, 4 });
    addMapping (s, { 0, 40, 10, 14 });

    for (int note : { 39, 40 })
    {
        // The position is put back to 5 s for each action, so the second cannot pass on what the
        // first one did.
        transport.setCurrentPosition (5.0, false, true);
        ASSERT_NEAR (edit->getViewState().cursorPosition.get(), 5.0, 1.0e-9);
        send (juce::MidiMessage::noteOn (10, note, (juce::uint8) 100));
        EXPECT_NEAR (edit->getViewState().cursorPosition.get(), 0.0, 1.0e-9) << note;
    }

    // The surface sends nothing back, whatever changes.
    surfaceManager().updateAllDevices();
    deliverPending();
    EXPECT_TRUE (ports.sentTo (0).empty());

    // The shared callouts and the surface manager hold plain pointers to the edit and to the local
    // selection. They are cleared before those objects go away.
    TestCallouts::get().activeEdit = nullptr;
    TestCallouts::get().currentEdit = nullptr;
    surfaceManager().setCurrentEdit (nullptr, nullptr);
}

TEST_F (CustomControlSurfaceTest, JogIsARelativeEncoderAndStopReturnsAStoppedTransportToZero)
{
    auto& s = addCustom ("Desk");
    surfaceManager().setCurrentEdit (&edit->getViewState(), nullptr);
    addMapping (s, { 0x10010, -1, 1, 20 });   // Jog
    addMapping (s, { 0x10011, -1, 1, 2 });    // Stop

    auto& vs = edit->getViewState();
    auto& transport = edit->getTransportControl();
    // With snapping on, the cursor could be moved to a grid point and the small steps below could
    // not be measured.
    vs.setSnapToTimecode (false);
    vs.setVisibleTimeRange (false, 0.0, 100.0);
    ASSERT_DOUBLE_EQ (vs.viewRight.get() - vs.viewLeft.get(), 100.0);

    // A scrub step of 1 moves the cursor by 2 % of the visible range: 2 s here.
    struct Case { int value; double steps; };
    const Case cases[] = { { 1, 0.5 }, { 127, -0.5 }, { 64, 32.0 }, { 65, -31.5 }, { 0, 0.0 } };

    for (auto& c : cases)
    {
        // Starts far enough from zero for the longest turn back: 31.5 steps of 2 s are 63 s, which
        // ends at 37 s.
        transport.setCurrentPosition (100.0, false, false);
        const double before = vs.cursorPosition.get();
        s.acceptMidiMessage (cc (1, 16, c.value));
        EXPECT_NEAR (vs.cursorPosition.get() - before, c.steps * 2.0, 1.0e-6) << c.value;
    }

    // The transport is not playing, so Stop moves the cursor to the start.
    s.acceptMidiMessage (cc (1, 17, 127));
    EXPECT_DOUBLE_EQ (vs.cursorPosition.get(), 0.0);

    transport.setCurrentPosition (10.0, false, false);
    transport.play (false);
    ASSERT_TRUE (transport.playing);
    s.acceptMidiMessage (cc (1, 17, 0));   // a release does nothing
    EXPECT_TRUE (transport.playing);
    // On a playing transport the press stops it.
    s.acceptMidiMessage (cc (1, 17, 127));
    EXPECT_FALSE (transport.playing);

    surfaceManager().setCurrentEdit (nullptr, nullptr);
}

TEST_F (CustomControlSurfaceTest, SelectionBankAndMasterActionsReachTheirTargets)
{
    juce::Array<AudioTrack*> tracks;

    // More tracks than the surface's 8 channels, so the fader bank has room to move.
    for (int i = 0; i < 12; ++i)
        tracks.add (&addAudioTrackWithVolume());

    auto& s = addCustom ("Desk");
    SelectionManager selection;
    surfaceManager().setCurrentEdit (&edit->getViewState(), &selection);
    auto& controller = *s.owner;
    ASSERT_EQ (controller.channelStart, 0);

    // The tracks are taken from the manager by channel, as the actions do, and not from the list
    // of added ones.
    auto* firstTrack = surfaceManager().getChannelTrack (0);
    auto* secondTrack = surfaceManager().getChannelTrack (1);
    ASSERT_NE (firstTrack, nullptr);
    ASSERT_NE (secondTrack, nullptr);

    addMapping (s, { 0x10001, -1, 1, 1400 });   // Select Track #1
    addMapping (s, { 0x10002, -1, 1, 203 });    // bank Right 1
    addMapping (s, { 0x10003, -1, 1, 200 });    // bank Left 1
    addMapping (s, { 0x10004, -1, 1, 206 });    // bank Left 16
    addMapping (s, { 0x10005, -1, 1, 8 });      // Master volume

    // Select on one of several selected tracks takes only that one out.
    selection.select (firstTrack, false);
    selection.select (secondTrack, true);
    s.acceptMidiMessage (cc (1, 1, 127));
    EXPECT_FALSE (selection.isSelected (firstTrack));
    EXPECT_TRUE (selection.isSelected (secondTrack));
    // A second press puts the track back and leaves the other selected, so Select toggles one
    // track within the selection.
    s.acceptMidiMessage (cc (1, 1, 127));
    EXPECT_TRUE (selection.isSelected (firstTrack));
    EXPECT_TRUE (selection.isSelected (secondTrack));

    // The fader bank moves by the action's delta; the family members follow it.
    s.acceptMidiMessage (cc (1, 2, 127));
    EXPECT_EQ (controller.channelStart, 1);
    s.acceptMidiMessage (cc (1, 2, 0));         // a release moves nothing
    EXPECT_EQ (controller.channelStart, 1);
    // Clears the selection so that the next press shows which track the first channel now stands
    // for. With the bank at 1, "Select Track #1" reaches the second track.
    selection.deselectAll();
    s.acceptMidiMessage (cc (1, 1, 127));
    EXPECT_TRUE (selection.isSelected (secondTrack));
    EXPECT_FALSE (selection.isSelected (firstTrack));
    s.acceptMidiMessage (cc (1, 3, 127));
    EXPECT_EQ (controller.channelStart, 0);
    s.acceptMidiMessage (cc (1, 4, 127));
    // Left 16 from a bank start of 0 stays at 0 and does not go negative.
    EXPECT_EQ (controller.channelStart, 0);

    auto* master = dynamic_cast<VolumeAndPanFilter*> (edit->getMasterVolumeFilter());
    ASSERT_NE (master, nullptr);
    // The ends of the controller's travel give the ends of the volume, 1 and 0.
    s.acceptMidiMessage (cc (1, 5, 127));
    EXPECT_FLOAT_EQ (master->volumeParameter->getCurrentValue(), 1.0f);
    s.acceptMidiMessage (cc (1, 5, 0));
    EXPECT_FLOAT_EQ (master->volumeParameter->getCurrentValue(), 0.0f);

    surfaceManager().setCurrentEdit (nullptr, nullptr);
}

TEST_F (CustomControlSurfaceTest, ParameterMembersFindTheirPlaceInTheParameterWindowOnly)
{
    auto& track = addAudioTrackWithVolume();
    auto* plugin = ExternalController::findFirstFilter<VolumeAndPanFilter> (track);
    const auto& params = plugin->getAutomatableParameters();
    // The test needs a second parameter that stays outside the window.
    ASSERT_GE (params.size(), 2);

    // Three places: the two name entries and the first parameter.
    auto& s = addCustom ("Desk");
    // The two name entries take up places too, so three places leave room for only one parameter.
    s.numParameterSlots = 3;
    SelectionManager selection;
    selection.editViewState = &edit->getViewState();
    surfaceManager().setCurrentEdit (&edit->getViewState(), &selection);
    selection.select (plugin, false);
    // Called directly, so the controller takes up the selected plugin at once instead of waiting
    // for the selection's change message.
    surfaceManager().changeListenerCallback (&selection);
    ASSERT_EQ (s.owner->shownPlugin, plugin);
    ASSERT_EQ (s.owner->parameters.size(), 3);

    // Action 1600 stands for the first parameter and 1601 for the second, which has no place in
    // the window here.
    addMapping (s, { 0x10001, -1, 1, 1600 });
    addMapping (s, { 0x10002, -1, 1, 1601 });

    auto& firstParam = *params[0];
    auto& secondParam = *params[1];
    const float secondBefore = secondParam.getCurrentValue();
    const auto range = firstParam.getValueRange();

    // The position is spread over the parameter's own range: 0 is its start and 127 its end. A
    // stepped parameter moves to its nearest state, so the expected values are snapped the same
    // way.
    s.acceptMidiMessage (cc (1, 1, 0));
    EXPECT_FLOAT_EQ (firstParam.getCurrentValue(), firstParam.snapToState (range.getStart()));
    s.acceptMidiMessage (cc (1, 1, 127));
    EXPECT_FLOAT_EQ (firstParam.getCurrentValue(), firstParam.snapToState (range.getEnd()));

    // Both ends are sent, so the value cannot stay the same just because it was already at one of
    // them.
    s.acceptMidiMessage (cc (1, 2, 0));
    s.acceptMidiMessage (cc (1, 2, 127));
    EXPECT_FLOAT_EQ (secondParam.getCurrentValue(), secondBefore);

    surfaceManager().setCurrentEdit (nullptr, nullptr);
}

TEST_F (CustomControlSurfaceTest, MidiLearnBindsTheNextMessageToThePendingAction)
{
    auto& s = addCustom ("Desk");
    s.owner->setMidiInputDevice ("Surface In");
    surfaceManager().setCurrentEdit (&edit->getViewState(), nullptr);
    // A row for another action, which the learning must leave alone. The learnt row is therefore
    // row 1.
    addMapping (s, { 0x10001, -1, 1, 1801 });

    auto& handler = getParameterControlMappings (*edit).getChangeHandler();
    MidiLearn::setActive (true);
    // Learning needs both the switch and a pending action.
    handler.setPendingAction (1803);

    EXPECT_TRUE (s.wantsMessage (cc (4, 30, 1)));   // unmapped, but an action waits for it
    s.acceptMidiMessage (cc (4, 30, 1));
    // Binding the message uses up the pending action, and -1 means that none is left.
    EXPECT_EQ (handler.getPendingActionID(), -1);
    ASSERT_EQ (s.mappings.size(), 2);
    // 0x1001e is 0x10000 plus controller 30.
    EXPECT_EQ (s.mappings[1]->id, 0x1001e);
    EXPECT_EQ (s.mappings[1]->channel, 4);
    EXPECT_EQ (s.mappings[1]->function, 1803);

    // Learning the same action again replaces its row instead of adding one.
    handler.setPendingAction (1803);
    s.acceptMidiMessage (juce::MidiMessage::noteOn (2, 50, (juce::uint8) 100));
    // There are still two rows: the note has taken the place of controller 30 in the action's row.
    ASSERT_EQ (s.mappings.size(), 2);
    EXPECT_EQ (s.mappings[1]->id, 0);
    EXPECT_EQ (s.mappings[1]->note, 50);

    // Nothing is pending any more: the message no longer counts as learnt.
    EXPECT_FALSE (s.wantsMessage (cc (4, 31, 1)));

    // A single result shows that the old controller no longer leads to this action.
    const auto found = CustomControlSurface::getMappingsForActionID (1803);
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0].note, 50);
    EXPECT_EQ (found[0].channel, 2);
    EXPECT_EQ (found[0].controllerName, "Desk");
}

TEST_F (CustomControlSurfaceTest, MappingsOfAnActionComeFromActiveControllersLastRowFirst)
{
    // Only the first controller gets an input port. The second has a row for the same action but
    // must not be listed while it is inactive.
    auto& active = addCustom ("Active");
    auto& inactive = addCustom ("Inactive");
    active.owner->setMidiInputDevice ("Surface In");
    active.owner->setSelectionColour (juce::Colours::orange);
    ASSERT_TRUE (active.owner->isActive());
    ASSERT_FALSE (inactive.owner->isActive());

    addMapping (active, { 0x10001, -1, 1, 1 });
    addMapping (active, { 0x10002, -1, 1, 2 });
    addMapping (active, { 0, 60, 3, 1 });
    addMapping (inactive, { 0x10005, -1, 1, 1 });

    const auto found = CustomControlSurface::getMappingsForActionID (1);
    // Rows 0 and 2 of the active controller carry action 1. The note of row 2 is found first
    // because the rows are searched from the end.
    ASSERT_EQ (found.size(), 2);
    EXPECT_EQ (found[0].note, 60);
    EXPECT_EQ (found[0].channel, 3);
    EXPECT_EQ (found[1].controllerID, 0x10001);

    for (auto& f : found)
    {
        // Each result also carries the name and colour of the controller it came from, so the
        // caller need not look that up.
        EXPECT_EQ (f.actionID, 1);
        EXPECT_EQ (f.controllerName, "Active");
        EXPECT_EQ (f.colour, juce::Colours::orange);
    }

    EXPECT_TRUE (CustomControlSurface::getMappingsForActionID (3).isEmpty());

    // Once its input is present the second controller's mapping is listed after the first's.
    inactive.owner->setMidiInputDevice ("Keys");
    // The two rows found before and the one of the second controller make three.
    EXPECT_EQ (CustomControlSurface::getMappingsForActionID (1).size(), 3);
}

//==============================================================================
TEST_F (CustomControlSurfaceTest, EveryControllerIsStoredInTheUserSetting)
{
    // Gives the stored element as one line without an XML header, so it can be compared as text. A
    // setting that does not exist gives an empty string.
    auto stored = []
    {
        auto* e = UserSettings::getInstance().getSettingElement ("customMidiControllers");
        return e != nullptr ? e->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) : juce::String();
    };

    // With no controllers the root element is still written, so the setting says "none" rather
    // than being absent.
    CustomControlSurface::saveAllSettings();
    EXPECT_EQ (stored(), "<MIDICUSTOMCONTROLSURFACES/>");

    auto& desk = addCustom ("Desk");
    addMapping (desk, { 0x10007, -1, 1, 1 });
    addMapping (desk, { 0, 60, 10, 2 });
    CustomControlSurface::saveAllSettings();

    // Ids are stored in decimal: 65543 is 0x10007. The comparison is by text, so it also holds the
    // order of the attributes, and 8 channels and 18 parameters are the defaults of a new
    // controller.
    EXPECT_EQ (stored(), "<MIDICUSTOMCONTROLSURFACES><MIDICUSTOMCONTROLSURFACE name=\"Desk\" eatsMidi=\"0\" channels=\"8\" parameters=\"18\">"
                         "<MAPPING id=\"65543\" channel=\"1\" function=\"1\" note=\"-1\"/>"
                         "<MAPPING id=\"0\" channel=\"10\" function=\"2\" note=\"60\"/>"
                         "</MIDICUSTOMCONTROLSURFACE></MIDICUSTOMCONTROLSURFACES>");

    // Saving an edit stores the controllers too; a plain write (an autosave) does not.
    addMapping (desk, { 0x10008, -1, 2, 3 });
    ScopedTempFolder temp;
    auto saved = std::make_unique<Edit> (ProjectItemID(), 0, nullptr, 1, temp.folder.getChildFile ("Song.quorvelleedit"));
    // The new row, 65544 or 0x10008, has not been stored yet, so its absence after this call and
    // its presence after save() tell the two apart.
    ASSERT_TRUE (saved->writeToFile (temp.folder.getChildFile ("Copy.quorvelleedit")));
    EXPECT_FALSE (stored().contains ("<MAPPING id=\"65544\" channel=\"2\" function=\"3\" note=\"-1\"/>"));
    ASSERT_TRUE (saved->save (false, false, true, false));
    EXPECT_TRUE (stored().contains ("<MAPPING id=\"65544\" channel=\"2\" function=\"3\" note=\"-1\"/>"));
    saved.reset();

    // Deleting the second of three keeps the first and third, in order.
    addCustom ("Second");
    addCustom ("Third");
    // The two new controllers are last in the list, so the one before the end is "Second".
    surfaceManager().deleteController (surfaceManager().getController (surfaceManager().getNumControllers() - 2));

    // Nothing here calls saveAllSettings(), so the list without "Second" was stored by the
    // deletion itself.
    auto* e = UserSettings::getInstance().getSettingElement ("customMidiControllers");
    ASSERT_NE (e, nullptr);
    ASSERT_EQ (e->getNumChildElements(), 2);
    EXPECT_EQ (e->getChildElement (0)->getStringAttribute ("name"), "Desk");
    EXPECT_EQ (e->getChildElement (1)->getStringAttribute ("name"), "Third");
}

TEST_F (CustomControlSurfaceTest, StartUpMakesOneControllerPerStoredElement)
{
    // Written by hand to cover odd input: a mapping tag in lower case that lacks most attributes,
    // a child with an unknown tag, and a controller that has only a name.
    auto stored = juce::parseXML ("<MIDICUSTOMCONTROLSURFACES>"
                                  "<MIDICUSTOMCONTROLSURFACE name=\"Desk\" eatsMidi=\"1\" channels=\"4\" parameters=\"10\">"
                                  "<MAPPING id=\"65543\" channel=\"1\" function=\"1803\" note=\"-1\"/><mapping function=\"2\"/><OTHER id=\"5\"/>"
                                  "</MIDICUSTOMCONTROLSURFACE>"
                                  "<MIDICUSTOMCONTROLSURFACE name=\"Bare\"/>"
                                  "</MIDICUSTOMCONTROLSURFACES>");
    UserSettings::getInstance().setSettingElement ("customMidiControllers", *stored);

    CapturingLogger log;
    surfaceManager().initialise();
    EXPECT_TRUE (log.getLines().contains ("Loading Custom Controllers..."));

    juce::Array<CustomControlSurface*> custom;

    // The manager may hold other kinds of controller, so only the custom ones are collected.
    for (auto* c : surfaceManager().getControllers())
        if (auto* s = dynamic_cast<CustomControlSurface*> (c->surface.get()))
            custom.add (s);

    ASSERT_EQ (custom.size(), 2);
    auto& desk = *custom[0];
    EXPECT_EQ (desk.surfaceName, "Desk");
    EXPECT_TRUE (desk.eatsMidi.load());
    EXPECT_EQ (desk.numChannels, 4);
    EXPECT_EQ (desk.numParameterSlots, 10);
    // The lower-case tag counts as a row and the unknown one is skipped.
    ASSERT_EQ (desk.mappings.size(), 2);
    EXPECT_EQ (desk.mappings[0]->function, 1803);
    // Missing attributes fall back to a row without a controller: id 0, note -1 and channel 0.
    EXPECT_EQ (desk.mappings[1]->id, 0);
    EXPECT_EQ (desk.mappings[1]->note, -1);
    EXPECT_EQ (desk.mappings[1]->channel, 0);
    EXPECT_EQ (desk.mappings[1]->function, 2);
    EXPECT_NE (findRecord (desk, 1803), nullptr);   // four channels: the table was built
    EXPECT_EQ (findRecord (desk, 1804), nullptr);

    auto& bare = *custom[1];
    EXPECT_FALSE (bare.eatsMidi.load());
    // The defaults for a stored controller match those of a new one.
    EXPECT_EQ (bare.numChannels, 8);
    EXPECT_EQ (bare.numParameterSlots, 18);
    EXPECT_TRUE (bare.mappings.isEmpty());
    EXPECT_NE (bare.owner, nullptr);
}

TEST_F (CustomControlSurfaceTest, ControllerFilesGoOutAndComeBackWhole)
{
    ScopedTempFolder temp;
    // Four channels, so that the count read from the file differs from the default of 8 in the
    // importing controller.
    auto& desk = addCustom ("Desk", 4);
    desk.eatsMidi = true;
    addMapping (desk, { 0x10007, -1, 1, 1803 });
    addMapping (desk, { 0, 60, 10, 2 });

    // The folder "sub" does not exist yet, so the export has to create it.
    const auto file = temp.folder.getChildFile ("sub/Desk.qvlctrlr");
    ASSERT_TRUE (desk.exportSettings (file));
    EXPECT_TRUE (file.getParentDirectory().getChildFile ("Desk.qvlctrlr").existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // The file holds one controller as its root, without the list element that surrounds
    // controllers in the user setting.
    EXPECT_EQ (juce::parseXML (file)->getTagName(), "MIDICUSTOMCONTROLSURFACE");

    auto& other = addCustom ("Other");
    // This row is not in the file. The two rows found after the import show that the old ones are
    // replaced and not added to.
    addMapping (other, { 0x10001, -1, 1, 5 });
    ASSERT_TRUE (other.importSettings (file));

    EXPECT_EQ (other.surfaceName, "Other");   // the name is its own
    EXPECT_TRUE (other.eatsMidi.load());
    EXPECT_EQ (other.numChannels, 4);
    ASSERT_EQ (other.mappings.size(), 2);
    EXPECT_EQ (other.mappings[0]->id, 0x10007);
    EXPECT_EQ (other.mappings[0]->function, 1803);
    EXPECT_EQ (other.mappings[1]->note, 60);
    EXPECT_NE (findRecord (other, 1803), nullptr);
    // The table was rebuilt for the imported count, so the fifth channel's volume is gone.
    EXPECT_EQ (findRecord (other, 1804), nullptr);

    // The import was saved with the other controllers.
    auto* e = UserSettings::getInstance().getSettingElement ("customMidiControllers");
    ASSERT_NE (e, nullptr);
    // "Other" was added second, so it is child 1, with its two imported rows.
    EXPECT_EQ (e->getChildElement (1)->getNumChildElements(), 2);

    // Another root tag still gives its attributes and mappings; no "channels" means 8.
    const auto foreign = temp.folder.getChildFile ("foreign.qvlctrlr");
    ASSERT_TRUE (foreign.replaceWithText ("<SOMETHING eatsMidi=\"0\"><MAPPING id=\"65544\" channel=\"2\" function=\"1807\"/></SOMETHING>"));
    // The controller still has 4 channels from the first import, so the 8 below comes from the
    // default and not from what was there before.
    ASSERT_TRUE (other.importSettings (foreign));
    EXPECT_EQ (other.numChannels, 8);
    ASSERT_EQ (other.mappings.size(), 1);
    EXPECT_EQ (other.mappings[0]->function, 1807);
    EXPECT_NE (findRecord (other, 1807), nullptr);
    EXPECT_TRUE (TestCallouts::get().warningsShown.isEmpty());
}

TEST_F (CustomControlSurfaceTest, ABrokenFileIsReportedAndLosesNothing)
{
    ScopedTempFolder temp;
    auto& desk = addCustom ("Desk");
    addMapping (desk, { 0x10007, -1, 1, 1 });

    const auto good = temp.folder.getChildFile ("Desk.qvlctrlr");
    ASSERT_TRUE (desk.exportSettings (good));
    const auto text = good.loadFileAsString();

    struct Case { const char* name; juce::String content; };
    // XML cut off half-way, text that is no XML at all, and a file with nothing in it.
    const Case cases[] = {
        { "truncated.qvlctrlr", text.substring (0, text.length() / 2) },
        { "garbage.qvlctrlr",   "this is not a controller" },
        { "empty.qvlctrlr",     "" },
    };

    for (auto& c : cases)
    {
        const auto f = temp.folder.getChildFile (c.name);
        ASSERT_TRUE (f.replaceWithText (c.content));

        CapturingLogger log;
        // The warnings pile up across cases, so they are cleared for each one and the exact
        // comparison below sees only its own.
        TestCallouts::get().warningsShown.clear();
        EXPECT_FALSE (desk.importSettings (f)) << c.name;

        EXPECT_EQ (TestCallouts::get().warningsShown, juce::StringArray ("Import: Import failed")) << c.name;
        EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains ("*** ERROR: Import failed: " + f.getFullPathName())) << c.name;
        // The row from before the import must still be there, so the failure has to be noticed
        // before the old rows are dropped.
        ASSERT_EQ (desk.mappings.size(), 1) << c.name;
        EXPECT_EQ (desk.mappings[0]->id, 0x10007) << c.name;
    }

    // An export that cannot be written is reported and leaves an existing file alone.
    CapturingLogger log;
    TestCallouts::get().warningsShown.clear();
    // A plain file stands where the export needs a folder, so the path can be neither created nor
    // written.
    const auto blocker = temp.folder.getChildFile ("plain-file");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    EXPECT_FALSE (desk.exportSettings (blocker.getChildFile ("Desk.qvlctrlr")));
    EXPECT_EQ (TestCallouts::get().warningsShown, juce::StringArray ("Export: Export failed"));
    EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains ("*** ERROR: Export failed: "));

    // Exporting over an existing file replaces it with the current rows.
    addMapping (desk, { 0, 61, 2, 2 });
    ASSERT_TRUE (desk.exportSettings (good));
    // The file held one row before. Two rows, not three, show that it was replaced and not
    // appended to.
    EXPECT_EQ (juce::parseXML (good)->getNumChildElements(), 2);
}

TEST_F (CustomControlSurfaceTest, NudgeTheOptionTogglesAndZoomActThroughTheSharedActions)
{
    auto& track = addAudioTrackWithVolume();
    auto& s = addCustom ("Desk");
    s.owner->setMidiInputDevice ("Surface In");
    TestCallouts::get().activeEdit = edit.get();
    TestCallouts::get().currentEdit = edit.get();

    // The transport exists before the surfaces follow the edit, so that they hold it from
    // the start (the safe-record gate below reads it).
    edit->getTransportControl();
    SelectionManager selection;
    selection.editViewState = &edit->getViewState();
    TestCallouts::get().currentSelectionManager = &selection;
    surfaceManager().setCurrentEdit (&edit->getViewState(), &selection);

    auto& view = edit->getViewState();
    auto viewTree = edit->state.getOrCreateChildWithName (ModelIds::VIEWSTATE, nullptr);

    const int first = 50;

    for (int id : { 15, 16, 50, 52, 53, 55, 56, 100, 101 })
        addMapping (s, { 0, first + id % 50, 10, id });

    auto press = [&] (int id)
    {
        ports.deliver (0, juce::MidiMessage::noteOn (10, first + id % 50, (juce::uint8) 100));
        deliverPending();
    };

    // The nudges move the selected clip by one step of the view's snap grid.
    auto* clip = insertNewClip (track, { 2.0, 3.0 }, TrackItem::Type::midi, nullptr);
    ASSERT_NE (clip, nullptr);
    selection.select (clip, false);
    // The snap grid is chosen from the visible range, so the range is fixed before the step is
    // worked out.
    view.setVisibleTimeRange (false, 0.0, 20.0);
    const auto snap = view.getBestSnapType();
    const double step = snap.getIntervalTime (*edit->getTempoSequence().getTempo (0), false);
    ASSERT_GT (step, 0.0);
    // The small addition keeps a start that lies on the grid from falling one point short through
    // rounding. With a step of 0.5 s, 2 / 0.5 + 1 is 5 and the next point is 2.5 s.
    const double nextPoint = std::floor (2.0 / step + 1.0 + 1.0e-9) * step;   // strictly after 2 s
    press (16);
    EXPECT_NEAR (clip->getStartTime(), nextPoint, 1.0e-6);
    const double afterRight = clip->getStartTime();
    // The clip now lies on a grid point, so the nudge left takes it back by exactly one step.
    press (15);
    EXPECT_NEAR (clip->getStartTime(), afterRight - step, 1.0e-6);

    // Each option is read before and after its press, so the test does not depend on how the
    // options start out.
    struct Flip { int id; std::function<bool()> read; };
    const Flip flips[] = {
        { 52, [&] { return (bool) viewTree.getProperty (ModelIds::recordPunchInOut); } },
        { 53, [&] { return edit->isClickTrackActive(); } },
        { 56, [&] { return (bool) viewTree.getProperty (ModelIds::endToEnd, true); } },
    };

    for (auto& f : flips)
    {
        const bool before = f.read();
        press (f.id);
        EXPECT_EQ (f.read(), ! before) << f.id;
    }

    // Timecode: bars and beats, then 24 fps.
    edit->state.setProperty (ModelIds::timecodeFormat, "bars", nullptr);
    press (50);
    EXPECT_EQ (edit->state.getProperty (ModelIds::timecodeFormat).toString(), "frames");
    EXPECT_EQ ((int) edit->state.getProperty (ModelIds::fps), 24);

    // Slave: with no MIDI input to follow, turning it on says so.
    const bool slave = edit->isMidiTimecodeEnabled();
    press (55);
    EXPECT_NE (edit->isMidiTimecodeEnabled(), slave);

    // Zoom in and out about the play position.
    view.setVisibleTimeRange (false, 10.0, 20.0);
    // The cursor is in the middle of the 10 s shown. Zooming in leaves 86 % of the width, 8.6 s.
    // Zooming out multiplies by 1.14 and gives 9.804 s, not the 10 s from before.
    view.cursorPosition = 15.0;
    press (100);
    EXPECT_NEAR (view.viewRight.get() - view.viewLeft.get(), 8.6, 1.0e-4);
    press (101);
    EXPECT_NEAR (view.viewRight.get() - view.viewLeft.get(), 8.6 * 1.14, 1.0e-3);

    // While recording in safe mode they are gated. The transport's own timer ends a
    // recording that no device makes, and may do so before the press is handled, when
    // the press zooms: a gate that works leaves the width alone on some attempt, one that
    // does not changes it on every one.
    auto& transport = edit->getTransportControl();
    bool gated = false;

    for (int attempt = 0; attempt < 20 && ! gated; ++attempt)
    {
        // Measured anew on each attempt, since an earlier one may have zoomed.
        const double width = view.viewRight.get() - view.viewLeft.get();
        // Both flags are set again on each attempt, because the timer may have cleared them since
        // the last one.
        transport.recording = transport.safeRecording = true;
        press (100);
        gated = std::abs (view.viewRight.get() - view.viewLeft.get() - width) < 1.0e-9;
    }

    EXPECT_TRUE (gated) << "a press zoomed on every attempt while safe recording";
    transport.recording = transport.safeRecording = false;

    // The selection is local to the test, so it is emptied and the pointers to it and to the edit
    // are dropped before it is destroyed.
    selection.deselectAll();
    TestCallouts::get().currentSelectionManager = nullptr;
    TestCallouts::get().activeEdit = nullptr;
    TestCallouts::get().currentEdit = nullptr;
    surfaceManager().setCurrentEdit (nullptr, nullptr);
}
