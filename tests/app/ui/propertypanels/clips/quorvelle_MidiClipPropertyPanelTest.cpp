// The MIDI clip panel against a real edit: its rows for one clip, several and a mixed
// selection, the values they show, their writes with undo, refused input, the
// content and program-change menus, merging, and the panel emptying when its clip goes.

#include "quorvelle_MidiPanelTestSupport.h"

#include <ui/propertypanels/clips/MidiClipPropertyPanel.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <ui/properties/UIPropertyPanel.h>

#include <quorvelle_engine/midi/quorvelle_MidiControllerEvent.h>
#include <quorvelle_engine/model/automation/quorvelle_QuantisationType.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <cmath>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Gives each test one MIDI clip, from 1 s to 5 s on the track, with an empty undo history.
    // Tests write a value to a row by its ID with set, read it back with get, and compare that
    // with what the clip itself holds. Rows that open a menu take their choice from the answers
    // queued in responder, and undo() takes back what was written since the last newTransaction().
    class MidiClipPanelTest  : public MidiPanelTest
    {
    protected:
        void SetUp() override
        {
            // An override replaces the base SetUp, so it has to be called by hand, and before the
            // lines that use the edit.
            MidiPanelTest::SetUp();
            clip = addClip (1.0, 4.0);          // edit beats 2 to 10
            // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
            // clip without checking it.
            ASSERT_NE (clip, nullptr);
            // Without this an undo in a test could reach back to the making of the clip.
            undo().clearUndoHistory();
        }



        // Keeps the track of each message reported as lost, so the size of the vector is the
        // number of messages. It must be taken off the edit's listeners before it goes out of
        // scope.
        struct WastedMidiCounter  : public Edit::WastedMidiMessagesListener
        {
            void warnOfWastedMidiMessages (InputDevice*, Track* t) override    { tracks.push_back (t); }
            std::vector<Track*> tracks;
        };

        // Not owned here: the clip belongs to the edit, and a test that removes it must not use
        // the pointer afterwards.
        MidiClip* clip = nullptr;
    };
}

//==============================================================================
TEST_F (MidiClipPanelTest, RowsOfOneClipSeveralAndAMixedSelection)
{
    const auto one = selectionOf ({ clip });
    auto& panel = panelOf (one);
    ASSERT_NE (dynamic_cast<MidiClipSelectableClass*> (&panel), nullptr);

    // The view state passed here is what brings in the current-program row; createPropertySet,
    // used further down, gets none.
    auto ids = rowIds (panel.createPropertySetForView (one, &edit->getViewState()));

    for (auto* id : { "Name", "Start", "Length", "End", "Offset", "Colour", "MIDI Channel", "Velocity", "Quantise",
                      "Amount", "Groove", "Multi Channel", "Mute", "Insert Program Change<p>", "Delete MIDI Content<p>",
                      "currentProg", "Looping", "Remap on Tempo Change", "Show Note Automation", "Render Clip", "Delete" })
        EXPECT_TRUE (ids.contains (id)) << id;

    // Outside an edit window there is no cursor to follow: no current-program row, the
    // other rows of one clip stay.
    const auto outside = rowIds (panel.createPropertySet (one));
    EXPECT_FALSE (outside.contains ("currentProg"));
    // One row fewer, so the missing view state costs the current-program row and nothing else.
    EXPECT_EQ (outside.size(), ids.size() - 1);

    EXPECT_FALSE (ids.contains ("Rename"));
    EXPECT_FALSE (ids.contains ("Merge MIDI Clips"));
    EXPECT_FALSE (ids.contains ("Create Audio Comp<p>"));      // one take only

    auto* other = addClip (6.0, 2.0);
    const auto two = selectionOf ({ clip, other });
    // With two MIDI clips the rows about one clip's own content or name give way to those that can
    // act on several clips at once.
    ids = rowIds (panel.createPropertySet (two));

    for (auto* id : { "Rename", "MIDI Channel", "Quantise", "Groove", "Multi Channel", "Mute", "Merge MIDI Clips", "Create Comp" })
        EXPECT_TRUE (ids.contains (id)) << id;

    for (auto* id : { "Name", "Insert Program Change<p>", "Delete MIDI Content<p>", "Looping", "Show Note Automation", "currentProg" })
        EXPECT_FALSE (ids.contains (id)) << id;

    // With a clip of another kind only the shared rows show.
    auto* wave = addClipOfType ("wave", 10.0, 1.0);
    ASSERT_NE (wave, nullptr);
    // The MIDI panel is asked directly with a wave clip in the list, so it has to drop its own
    // MIDI rows and keep the shared ones.
    ids = rowIds (panel.createPropertySet (selectionOf ({ clip, wave })));
    EXPECT_TRUE (ids.contains ("Rename"));
    EXPECT_FALSE (ids.contains ("MIDI Channel"));
    EXPECT_FALSE (ids.contains ("Quantise"));
    EXPECT_TRUE (panel.canClassesBeSelectedTogether (SelectableClassWithPropertyPanel::findPanelClassFor (selectionOf ({ wave }))));
}

TEST_F (MidiClipPanelTest, RowsWriteTheClipWithUndo)
{
    const auto s = selectionOf ({ clip });

    // One write through a row. The model's value is read by stored and the row's text is compared
    // with shown, so a wrong write and a wrong display fail separately.
    struct Case
    {
        const char* id;
        // A var, because the rows take numbers, switches and menu texts.
        juce::var typed;
        std::function<double()> stored;
        double expected;
        juce::String shown;         // the row's text afterwards, or empty for none to check
    };

    auto db = [this] { return (double) clip->getVolumeDb(); };
    auto amount = [this] { return (double) clip->getQuantisation().getAmount(); };

    // Velocity is a percentage of gain stored in dB on a natural exponent: 100 * e^(-6/20) is
    // 74.08, which stores -6 dB and shows as 74.1%. Zero is stored as -100 dB. Amount is stored as
    // a fraction, so 2 becomes 0.02, and 120 stops at 1.0. An unknown Multi Channel text stores 0,
    // the single channel mode. Mute carries "playing", the inverse of the stored flag: true
    // unmutes and false mutes.
    const Case cases[] = {
        { "MIDI Channel", 5, [this] { return (double) clip->getSequence().getMidiChannel(); }, 5, "5" },
        { "Velocity", 100.0, db, 0.0, "100.0%" },
        { "Velocity", 0.0, db, -100.0, "0.0%" },
        { "Velocity", 250.0, db, 0.0, "100.0%" },                                  // above 100 %: 0 dB
        { "Velocity", 100.0 * std::exp (-6.0 / 20.0), db, -6.0, "74.1%" },
        { "Amount", 2, amount, 0.02, "2 %" },
        { "Amount", 120, amount, 1.0, "100 %" },
        { "Multi Channel", "4 channels", [this] { return (double) clip->maxNumChannels.get(); }, 4, "4 channels" },
        { "Multi Channel", "nonsense", [this] { return (double) clip->maxNumChannels.get(); }, 0, "Single channel mode" },
        { "Show Note Automation", true, [this] { return clip->isShowingNoteAutomation() ? 1.0 : 0.0; }, 1, {} },
        { "Mute", true, [this] { return clip->isMuted() ? 1.0 : 0.0; }, 0, {} },     // the row showed "playing"
        { "Mute", false, [this] { return clip->isMuted() ? 1.0 : 0.0; }, 1, {} },
    };

    for (auto& c : cases)
    {
        // Read ahead of the write, so that the undo can be held against the value this case
        // started from.
        const double before = c.stored();
        // Each case gets a transaction of its own; the undo at the end of the loop then takes back
        // this write alone, and the next case starts from the same clip.
        newTransaction();
        set (s, c.id, c.typed);
        EXPECT_NEAR (c.stored(), c.expected, 1.0e-4) << c.id << " " << c.typed.toString();

        if (c.shown.isNotEmpty())
        {
            const auto value = get (s, c.id).toString();
            // A row's value can be plain text or a number with a separate display text. The
            // display text is what the user sees, so it is compared when there is one.
            const NumericValueText parsed (value);
            EXPECT_EQ (parsed.hasDisplayText ? parsed.displayText : value, c.shown) << c.id;
        }

        undo().undo();
        EXPECT_NEAR (c.stored(), before, 1.0e-4) << c.id << " undo";
    }
}

TEST_F (MidiClipPanelTest, AmountStepsOfOnePointPass)
{
    const auto s = selectionOf ({ clip });
    struct Case { int from, to; double expected; };
    // Steps of a single point near zero and in the middle of the range have to arrive, 5 to 6
    // giving 0.06 for example. Writing the value already there keeps it, and -10 stops at 0.
    const Case cases[] = { { 0, 1, 0.01 }, { 5, 6, 0.06 }, { 50, 51, 0.51 }, { 40, 40, 0.40 }, { 30, -10, 0.0 } };

    for (auto& c : cases)
    {
        // The starting amount is set on the model, past the row, so that the row's write is the
        // one step under test.
        clip->getQuantisation().setAmount ((float) c.from * 0.01f);
        set (s, "Amount", c.to);
        EXPECT_NEAR (clip->getQuantisation().getAmount(), c.expected, 1.0e-6) << c.from << " to " << c.to;
    }
}

TEST_F (MidiClipPanelTest, ValuesShown)
{
    const auto s = selectionOf ({ clip });

    clip->getQuantisation().setType ("1/16 beat");
    EXPECT_EQ (get (s, "Quantise").toString(), "1/16 beat");

    // The number keeps the fraction, 25.7, while the display text cuts it off: 25 % and not 26 %.
    // The tolerance below allows for the float the amount is stored in.
    clip->getQuantisation().setAmount (0.257f);
    const NumericValueText amount (get (s, "Amount").toString());
    EXPECT_NEAR (amount.number, 25.7, 1.0e-3);
    EXPECT_EQ (amount.displayText, "25 %");

    // Zero has a text of its own, 1 takes the singular, and 17, one above the 16 MIDI channels,
    // gives an empty text.
    struct Channels { int n; const char* text; };
    for (auto& c : { Channels { 0, "Single channel mode" }, Channels { 1, "1 channel" }, Channels { 16, "16 channels" },
                     Channels { 17, "" } })
    {
        // Assigned straight to the clip, since 17 is there to test the display and not the row's
        // write.
        clip->maxNumChannels = c.n;
        EXPECT_EQ (get (s, "Multi Channel").toString(), c.text) << c.n;
    }

    // The text names what a press would do, not the present state, so it changes once the clip has
    // a loop range.
    EXPECT_EQ (get (s, "Looping").toString(), "Loop this Clip<p>");
    clip->setLoopRangeBeats (0.0, 4.0);
    EXPECT_EQ (get (s, "Looping").toString(), "Disable Looping");

    // Values outside the MIDI channels are shown as the nearest end of 1 to 16: 0 reads as 1 and
    // 20 as 16.
    clip->getSequence().setMidiChannel (0);
    EXPECT_EQ ((int) get (s, "MIDI Channel"), 1);
    clip->getSequence().setMidiChannel (20);
    EXPECT_EQ ((int) get (s, "MIDI Channel"), 16);
}

TEST_F (MidiClipPanelTest, QuantiseAndChannelWritesReachEverySelectedClip)
{
    auto* other = addClip (6.0, 2.0);
    const auto s = selectionOf ({ clip, other });
    // Both writes below fall into this one transaction, so the single undo takes back the
    // quantisation and the channel together.
    newTransaction();
    set (s, "Quantise", "1/8 beat");
    set (s, "MIDI Channel", 7);
    EXPECT_EQ (clip->getQuantisation().getType(), "1/8 beat");
    EXPECT_EQ (other->getQuantisation().getType(), "1/8 beat");
    // "1/8 beat" is entry 7 of the quantisation types; entry 0, expected after the undo, is the
    // state without quantisation.
    EXPECT_EQ (other->getQuantisation().typeIndex, 7);
    EXPECT_EQ (other->getSequence().getMidiChannel(), 7);
    undo().undo();
    EXPECT_EQ (other->getQuantisation().typeIndex, 0);
    EXPECT_NE (other->getSequence().getMidiChannel(), 7);

    // Mute: each press gives every clip the opposite of what the row showed.
    other->setMuted (true);
    // One clip plays and one is muted. The row reads true here, so false is sent and both clips
    // end up muted instead of swapping their states.
    set (s, "Mute", ! (bool) get (s, "Mute"));
    EXPECT_TRUE (clip->isMuted());
    EXPECT_TRUE (other->isMuted());
}

TEST_F (MidiClipPanelTest, DeleteContentMenu)
{
    // Three notes, one controller and one sysex event, written without the undo manager. The undo
    // in the loop can therefore take back the deletion but not the content itself.
    auto addContent = [this]
    {
        auto& seq = clip->getSequence();
        seq.addNote (60, -1.0, 2.0, 100, 0, nullptr);      // sticks out before the start
        seq.addNote (62, 1.0, 1.0, 100, 0, nullptr);
        seq.addNote (64, 7.0, 2.0, 100, 0, nullptr);       // sticks out past the end (8 beats)
        seq.addControllerEvent (7, 100, 1.0, nullptr);
        seq.addSysExEvent (juce::MidiMessage::createSysExMessage ("\x01", 1), 2.0, nullptr);
    };

    // The menu answer and what is left after it: 4 deletes the notes, 5 the controllers, 6 the
    // sysex events, and 0 is a dismissed menu.
    struct Case { int answer; int notes, controllers, sysex; };
    const Case cases[] = { { 4, 0, 1, 1 }, { 5, 3, 0, 1 }, { 6, 3, 1, 0 }, { 0, 3, 1, 1 } };

    for (auto& c : cases)
    {
        // Also without undo, so each case starts from the same content whatever the one before
        // left behind.
        clip->getSequence().state.removeAllChildren (nullptr);
        addContent();
        // Queued before the write, because the row asks for its menu while set runs.
        responder.menuAnswers.push_back (c.answer);
        newTransaction();
        set (selectionOf ({ clip }), "Delete MIDI Content<p>", "Delete MIDI Content");
        EXPECT_EQ (clip->getSequence().getNumNotes(), c.notes) << c.answer;
        EXPECT_EQ (clip->getSequence().getNumControllerEvents(), c.controllers) << c.answer;
        EXPECT_EQ (clip->getSequence().getNumSysexEvents(), c.sysex) << c.answer;

        // A dismissed menu writes nothing, so there is no step of this case to take back.
        if (c.answer != 0)
        {
            undo().undo();
            EXPECT_EQ (clip->getSequence().getNumNotes(), 3) << c.answer;
        }
    }

    ASSERT_FALSE (responder.menusShown.empty());
    // Six entries, matching the answers 1 to 6 used in this test.
    EXPECT_EQ (responder.menusShown.back().size(), 6);

    // Trimming drops what lies outside the clip's visible part: ID 1 before its start, 2
    // after its end, 3 both. This clip shows its content from beat 2 to beat 10.
    struct Trim { int answer; std::vector<int> pitches; };
    const Trim trims[] = { { 1, { 62, 64 } }, { 2, { 60, 62 } }, { 3, { 62 } } };

    for (auto& t : trims)
    {
        // The third argument shifts the content by 1 s, which is 2 beats. Pitch 60 at beats 0 to 1
        // lies before the visible part, 62 at 3 to 4 inside it and 64 at 11 to 12 after it.
        auto* shown = addClip (20.0, 4.0, 1.0);
        ASSERT_NE (shown, nullptr);
        shown->getSequence().addNote (60, 0.0, 1.0, 100, 0, nullptr);
        shown->getSequence().addNote (62, 3.0, 1.0, 100, 0, nullptr);
        shown->getSequence().addNote (64, 11.0, 1.0, 100, 0, nullptr);
        responder.menuAnswers.push_back (t.answer);
        set (selectionOf ({ shown }), "Delete MIDI Content<p>", "Delete MIDI Content");
        std::vector<int> pitches;

        for (auto* n : shown->getSequence().getNotes())
            pitches.push_back (n->getNoteNumber());

        EXPECT_EQ (pitches, t.pitches) << t.answer;
        // The next case puts its clip in the same place, so this one has to go first.
        shown->removeFromParent();
    }
}

TEST_F (MidiClipPanelTest, DeletingControllersCentresThePitchWheelOnEveryChannel)
{
    // Nothing plays the track here, so the sixteen messages are reported as lost.
    WastedMidiCounter counter;
    edit->addWastedMidiMessagesListener (&counter);
    responder.menuAnswers.push_back (5);
    set (selectionOf ({ clip }), "Delete MIDI Content<p>", "Delete MIDI Content");
    // The counter is a local object, so the edit must let go of it before the test ends.
    edit->removeWastedMidiMessagesListener (&counter);
    // One message for each of the 16 channels. It is an ASSERT because front() on an empty vector
    // is undefined.
    ASSERT_EQ (counter.tracks.size(), 16u);
    EXPECT_EQ (counter.tracks.front(), track);
}

TEST_F (MidiClipPanelTest, ProgramChangeMenuSetsInsertsAndRemoves)
{
    // The settings are shared by the whole run. The bank count is fixed here and put back to 1
    // after the part that changes it.
    auto& settings = UserSettings::getInstance();
    settings.setValue ("numberOfMidiBanks", 1);
    const auto s = selectionOf ({ clip });
    // Beat, value and metadata of each program change. The value is the program times 128 and the
    // metadata holds the bank.
    auto programs = [this]
    {
        std::vector<std::tuple<double, int, int>> r;

        for (auto* e : clip->getSequence().getControllerEvents())
            if (e->getType() == MidiControllerEvent::programChangeType)
                r.emplace_back (e->getBeatPosition(), e->getControllerValue(), e->getMetadata());

        return r;
    };

    // Set: program index 5 of bank 2 leaves one change at beat 0.
    clip->getSequence().addControllerEvent (MidiControllerEvent::programChangeType, 9 * 128, 0, 3.0, nullptr);
    // The answer packs the action, the bank and the program: 0x20000 sets, 2 * 256 is bank 2 and 5
    // the program. That stores 5 * 128 = 640 with bank 2, and the change already at beat 3 is
    // replaced.
    responder.menuAnswers.push_back (0x20000 + 2 * 256 + 5);
    newTransaction();
    set (s, "Insert Program Change<p>", "Insert Program Change");
    EXPECT_EQ (programs(), (std::vector<std::tuple<double, int, int>> { { 0.0, 640, 2 } }));

    // Insert at the cursor (2 s: content beat 2).
    edit->getViewState().cursorPosition = 2.0;
    // 0x10000 inserts and keeps the change at beat 0. Bank 0 and program 7 give 7 * 128 = 896.
    responder.menuAnswers.push_back (0x10000 + 7);
    set (s, "Insert Program Change<p>", "Insert Program Change");
    EXPECT_EQ (programs(), (std::vector<std::tuple<double, int, int>> { { 0.0, 640, 2 }, { 2.0, 896, 0 } }));

    // The menu lists programs counted from 1, although the answers and stored values count from 0.
    const auto& items = responder.menusShown.back();
    EXPECT_TRUE (items.contains ("Insert a program change at the cursor position"));
    EXPECT_TRUE (std::any_of (items.begin(), items.end(), [] (const juce::String& t) { return t.startsWith ("1.  "); }));
    EXPECT_FALSE (std::any_of (items.begin(), items.end(), [] (const juce::String& t) { return t.startsWith ("0.  "); }));

    // Remove all, then undo brings all back.
    responder.menuAnswers.push_back (2147483647);
    set (s, "Insert Program Change<p>", "Insert Program Change");
    EXPECT_TRUE (programs().empty());
    // Set, insert and remove share the transaction opened before the first of them. One undo goes
    // back past all three, to the change at beat 3 that was added without the undo manager.
    undo().undo();
    EXPECT_EQ (programs().size(), 1u);
    EXPECT_DOUBLE_EQ (std::get<0> (programs()[0]), 3.0);

    // The bank count is a setting and changes no clip.
    const auto before = programs();
    // Answer 52 is the entry for three banks.
    responder.menuAnswers.push_back (52);
    set (s, "Insert Program Change<p>", "Insert Program Change");
    EXPECT_EQ (settings.getValue ("numberOfMidiBanks").toString(), "3");
    EXPECT_EQ (programs(), before);
    settings.setValue ("numberOfMidiBanks", 1);

    // Sending bank changes flips.
    const bool send = clip->getSendBankChange();
    responder.menuAnswers.push_back (2147483646);
    set (s, "Insert Program Change<p>", "Insert Program Change");
    EXPECT_NE (clip->getSendBankChange(), send);
}

TEST_F (MidiClipPanelTest, ProgramInsertIsOfferedOnlyWithTheCursorInTheClip)
{
    const auto s = selectionOf ({ clip });

    // The clip covers 1 s up to but not including 5 s, so a cursor at exactly 5 s counts as
    // outside.
    for (double cursor : { 0.5, 5.0, 7.0 })         // before, at the end, after
    {
        edit->getViewState().cursorPosition = cursor;
        responder.menuAnswers.push_back (1);        // the disabled item: nothing happens
        set (s, "Insert Program Change<p>", "Insert Program Change");
        EXPECT_EQ (clip->getSequence().getNumControllerEvents(), 0) << cursor;
    }
}

TEST_F (MidiClipPanelTest, MergeJoinsTheSelectedClips)
{
    clip->getSequence().addNote (60, 0.0, 1.0, 100, 0, nullptr);
    auto* other = addClip (6.0, 2.0);
    other->getSequence().addNote (62, 0.0, 1.0, 100, 0, nullptr);
    newTransaction();
    set (selectionOf ({ clip, other }), "Merge MIDI Clips", "Merge MIDI Clips");
    // The merged clip is fetched from the track again; clip and other may no longer be part of it.
    ASSERT_EQ (track->getClips().size(), 1);
    auto* merged = dynamic_cast<MidiClip*> (track->getClips().getFirst());
    ASSERT_NE (merged, nullptr);
    EXPECT_EQ (merged->getSequence().getNumNotes(), 2);
    undo().undo();
    EXPECT_EQ (track->getClips().size(), 2);
}

TEST_F (MidiClipPanelTest, PanelEmptiesWhenItsClipIsDeletedMidEdit)
{
    // A real holder follows the selection by messages, so both the arrival and the loss of the
    // panel have to be waited for.
    DetailComponentHolder holder (*manager);
    holder.setBounds (0, 0, 1200, 220);
    manager->select (clip, false);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return holder.getPanel() != nullptr; }));
    ASSERT_NE (holder.getPanel()->getPropertySet().findProperty (translateLabel (PropertyID ("Velocity"))), nullptr);

    // A drag of the velocity row is under way when the clip goes.
    set (selectionOf ({ clip }), "Velocity", 50.0);
    clip->removeFromParent();
    // The removed clip may be gone, so nothing may reach it through the fixture any more.
    clip = nullptr;
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return holder.getPanel() == nullptr; }));
}
