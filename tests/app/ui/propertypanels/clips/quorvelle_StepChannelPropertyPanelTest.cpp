// The step channel panel against a real step clip: its rows and values, typed notes
// and names, the pattern buttons, the toggler and shifter strips, the keyboard row,
// the test note's MIDI on the track, deleting and selecting channels, and the
// destination menu's racks and patch bays.

#include "quorvelle_MidiPanelTestSupport.h"
#include "../../edit/quorvelle_StripWindowTestSupport.h"
#include "../../../../engine/quorvelle_AudioNodeTestNodes.h"

#include <ui/propertypanels/clips/StepChannelPropertyPanel.h>
#include <ui/properties/UIPropertyPanel.h>

#include <quorvelle_engine/model/clips/quorvelle_StepClip.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioNodeBuildParams.h>
#include <quorvelle_engine/playback/quorvelle_PlayHead.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_SamplerFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_MidiModifierFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_MidiPatchBayFilter.h>

#include <map>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using ChannelClass = StepClipChannelSelectableClass;
using Channel = StepClip::Channel;

namespace
{
    // Gives each test a step clip with exactly five channels and a first pattern of 16 steps, so
    // tests can use channel indexes 0 to 4 and spell out step lists. Tests drive the panel through
    // get and set, then read the clip directly to see what arrived. Nothing plays until a test
    // calls startPlaying; renderMidi needs the driver made there.
    class StepChannelPanelTest  : public MidiPanelTest
    {
    protected:
        void SetUp() override
        {
            MidiPanelTest::SetUp();
            clip = dynamic_cast<StepClip*> (addClipOfType ("sequencer", 0.0, 2.0));
            // A failed assertion here skips the test body, but TearDown still runs, so TearDown
            // has to cope with a fixture that is only half set up.
            ASSERT_NE (clip, nullptr);
            clip->setName ("Beat");

            // Whatever number of channels a new clip starts with, this loop and the next bring it
            // to five; at most one of them does anything. Surplus channels go from the end, so the
            // indexes of the others stay put.
            while (clip->getChannels().size() < 5)
                clip->insertNewChannel (-1);

            while (clip->getChannels().size() > 5)
                clip->removeChannel (clip->getChannels().size() - 1);

            ASSERT_FALSE (clip->getPatterns().isEmpty());
            pattern().setNumNotes (16);
            // Without this, the changes made above would still be in the history, and a test's
            // undo() or canUndo() could pick up the setup instead of its own edit.
            undo().clearUndoHistory();
        }

        void TearDown() override
        {
            // Test notes end after a second; none may outlive the edit.
            EXPECT_TRUE (quorvelle_test::pumpUntil ([] { return ChannelClass::NoteTester::getPendingTesters().isEmpty(); }, 5000));

            // The node is null unless the test called startPlaying.
            if (node != nullptr)
                node->releaseAudioNodeResources();

            // The driver was built on *node, so it has to go before the node does.
            driver.reset();
            node.reset();
            manager->deselectAll();
            MidiPanelTest::TearDown();
        }

        // Looks the channel up afresh on each call and does no range check. After an insertion, a
        // deletion or an undo, the same index can mean another channel.
        Channel* channel (int i)                { return clip->getChannels()[i]; }
        // The Pattern comes back by value, yet it acts as a handle on the clip:
        // pattern().setNumNotes (16) on the temporary changes the clip's own pattern.
        StepClip::Pattern pattern (int i = 0)   { return clip->getPatterns()[i]; }

        /** The indexes of the steps that are on in the channel's row of the first pattern. */
        std::vector<int> stepsOn (int channelIndex)
        {
            std::vector<int> r;
            const auto steps = pattern().getChannelSteps (channelIndex);

            // Stops at the pattern's length, so a bit set beyond the last step is not reported;
            // tests that care about those count the bits instead.
            for (int i = 0; i < pattern().getNumNotes(); ++i)
                if (steps[i])
                    r.push_back (i);

            return r;
        }


        //==============================================================================
        /** Builds the track's playback node and plays two blocks, as the live engine would. */
        void startPlaying()
        {
            track->audible = true;
            AudioNodeBuildParams params;
            params.forRender = false;
            params.includePlugins = true;
            node.reset (track->createAudioNode (params));
            // ASSERT_NE can only be used in a function returning void, which is why this helper
            // hands its results over in node and driver.
            ASSERT_NE (node, nullptr);
            playHead.play (0.0, 100.0, false);
            driver = std::make_unique<quorvelle_test::BlockDriver> (*node, playHead);
            driver->prepare();
            // The messages of these two blocks are dropped, so the first renderMidi a test calls
            // itself returns the third block.
            renderMidi();
            renderMidi();
        }

        /** The note-on and note-off messages of the next block as (status, note, velocity). */
        std::vector<std::array<int, 3>> renderMidi()
        {
            // Emptied before the render, so that the result holds this block's messages and none
            // of an earlier one.
            driver->midi.clearQuick();
            driver->renderBlock();
            std::vector<std::array<int, 3>> result;

            // The status byte is kept raw, with the MIDI channel less one in its low four bits:
            // 0x92 is a note-on on channel 3. A note-on with velocity 0 passes this filter too, so
            // callers who want sounding notes must check the velocity.
            for (auto& m : driver->midi)
                if (m.isNoteOnOrOff())
                    result.push_back ({ m.getRawData()[0], m.getNoteNumber(), m.getVelocity() });

            return result;
        }

        // Not owned by the fixture, which does not delete it.
        StepClip* clip = nullptr;
        std::unique_ptr<AudioNode> node;
        std::unique_ptr<quorvelle_test::BlockDriver> driver;
        PlayHead playHead;
    };
}

//==============================================================================
TEST_F (StepChannelPanelTest, RowsOfOneAndOfSeveralChannels)
{
    auto one = selectionOf ({ channel (0) });
    auto& panel = panelOf (one);
    // The row ids used below belong to this class, so first make sure that the selection was
    // matched to it and not to another panel.
    ASSERT_NE (dynamic_cast<ChannelClass*> (&panel), nullptr);

    auto set = panel.createPropertySet (one);
    ASSERT_NE (rowOf (set, "Note"), nullptr);
    // With one channel, Note is 10 wide and Test Note begins at column 10, right after it. With
    // two channels the test button is gone and Note grows to 16.
    EXPECT_EQ (rowOf (set, "Note")->gridWidth, 10);
    ASSERT_NE (rowOf (set, "Test Note"), nullptr);
    EXPECT_EQ (rowOf (set, "Test Note")->gridX, 10);
    EXPECT_EQ (rowOf (set, "Note")->getTooltip(), "Change the MIDI note of the selected channel");
    EXPECT_EQ (rowOf (set, "k")->gridY, 5);
    EXPECT_EQ (rowOf (set, "k")->gridHeight, 3);

    auto two = selectionOf ({ channel (0), channel (1) });
    set = panel.createPropertySet (two);
    EXPECT_EQ (rowOf (set, "Note")->gridWidth, 16);
    EXPECT_EQ (rowOf (set, "Test Note"), nullptr);
    // The wording follows the number of channels selected: singular in the Note tooltip above,
    // plural here.
    EXPECT_EQ (rowOf (set, "Delete Channel")->getTooltip(), "Delete the selected channels");
}

TEST_F (StepChannelPanelTest, NoteRowReadsNamesAndTakesTypedNames)
{
    // Set before the transaction begun further down, so the undo there comes back to 60.
    channel (0)->note = 60;
    const auto s = selectionOf ({ channel (0) });
    // The property's text carries both a number and the words to display, and NumericValueText
    // takes the two apart.
    EXPECT_EQ (NumericValueText (get (s, "Note").toString()).displayText, "C4 (60)");
    EXPECT_DOUBLE_EQ (NumericValueText (get (s, "Note").toString()).number, 60.0);

    struct Case { const char* typed; double note; };
    // A name counts as (octave + 1) * 12 plus the semitone above C: E-1 is 0 + 4 = 4, Bb3 is 48 +
    // 10 = 58 and G9 is 120 + 7 = 127. Text that is no note name is read as a number from its
    // start, giving 0 for "abc" and -3 for "-3x"; the conversion itself does not limit the result
    // to 0 to 127.
    const Case cases[] = { { "c#4", 61 }, { "C#4", 61 }, { "Db4", 61 }, { "E-1", 4 }, { "64", 64 },
                           { "abc", 0 }, { "  Bb3 ", 58 }, { "G9", 127 }, { "-3x", -3 } };

    for (auto& c : cases)
        EXPECT_DOUBLE_EQ (ChannelClass::noteTextToNumber (c.typed), c.note) << c.typed;

    // Every note's sharp and flat names read back as the note; the two differ on the
    // black keys alone.
    const bool blackKey[] = { false, true, false, true, false, false, true, false, true, false, true, false };

    // Covers the octaves from -1 to 9, so names with a negative octave are read back as well.
    for (int n = 0; n < 128; ++n)
    {
        const auto sharp = ChannelClass::getNoteName (n, false), flat = ChannelClass::getNoteName (n, true);
        EXPECT_DOUBLE_EQ (ChannelClass::noteTextToNumber (sharp), n) << sharp;
        EXPECT_DOUBLE_EQ (ChannelClass::noteTextToNumber (flat), n) << flat;
        // For 61, 61 % 12 is 1, a black key, so the two names must differ; for 60 the index is 0
        // and they must be equal.
        EXPECT_EQ (sharp != flat, blackKey[n % 12]) << sharp << " " << flat;
    }

    // A write goes to every selected channel, once each, with undo.
    channel (1)->note = 40;
    // The first channel is in the selection twice on purpose, to show that a repeated entry does
    // no harm.
    const auto both = selectionOf ({ channel (0), channel (1), channel (0) });
    newTransaction();
    // The value is a number followed by quoted text, and the number is what gets stored. The 61
    // has to be a juce::String first, as adding an int to a literal would only move the pointer.
    set (both, "Note", juce::String (61) + "\"release\"");
    EXPECT_EQ (channel (0)->note.get(), 61);
    EXPECT_EQ (channel (1)->note.get(), 61);
    // Both writes fell into one transaction, so a single undo restores the two channels to their
    // different old notes.
    undo().undo();
    EXPECT_EQ (channel (0)->note.get(), 60);
    EXPECT_EQ (channel (1)->note.get(), 40);
}

TEST_F (StepChannelPanelTest, VelocityChannelAndNameWrites)
{
    auto* c = channel (2);
    c->name = juce::String();
    const auto s = selectionOf ({ c });
    EXPECT_EQ (get (s, "Name").toString(), "3");            // unnamed: its position

    // read looks at the channel itself, while get goes through the panel; each case checks both,
    // so a value stored correctly but shown wrongly is caught too. The expected value differs from
    // the written one where the panel tidies it: a name loses its outer spaces and is cut to 32
    // characters.
    struct Case { const char* id; juce::var value; std::function<juce::var()> read; juce::var expected; };
    const Case cases[] = {
        { "Velocity", 100, [c] { return juce::var (c->velocity.get()); }, 100 },
        { "MIDI Channel", 3, [c] { return juce::var (c->channel.get()); }, 3 },
        { "Name", "  Kick  ", [c] { return juce::var (c->name.get()); }, "Kick" },
        { "Name", juce::String::repeatedString ("n", 40), [c] { return juce::var (c->name.get()); },
          juce::String::repeatedString ("n", 32) },
    };

    for (auto& k : cases)
    {
        // Each case undoes its own write, so the next one starts from the same state; the second
        // Name case again begins with an empty name.
        const auto before = k.read();
        newTransaction();
        set (s, k.id, k.value);
        EXPECT_EQ (k.read(), k.expected) << k.id;
        EXPECT_EQ (get (s, k.id), k.expected) << k.id;
        undo().undo();
        EXPECT_EQ (k.read(), before) << k.id;
    }

    // The same name again stores nothing.
    c->name = "Kick";
    // Assigning the name directly may itself be undoable, so the history is emptied before the
    // write under test; otherwise canUndo() would prove nothing.
    undo().clearUndoHistory();
    newTransaction();
    set (s, "Name", "Kick");
    EXPECT_FALSE (undo().canUndo());
}

TEST_F (StepChannelPanelTest, DescriptionNamesTheChannelsInSelectionOrder)
{
    struct Case { std::vector<int> indexes; const char* text; };
    // Channels are numbered from 1 in the order they were selected, and after four of them the
    // rest become "...": indexes 1, 4, 0, 2 read as 2, 5, 1, 3, and index 3 is left out.
    const Case cases[] = { { { 2 }, "Beat  -  Channel 3" },
                           { { 1, 4, 0, 2, 3 }, "Beat  -  Channels 2, 5, 1, 3, ..." },
                           { { 3, 0 }, "Beat  -  Channels 4, 1" } };

    for (auto& c : cases)
    {
        SelectableList s;

        for (int i : c.indexes)
            s.add (channel (i));

        EXPECT_EQ (panelOf (s).getDescriptionOfSelectedGroup (s), c.text);
    }

    // A selection holding a track and no channel gives an empty description, even when the channel
    // panel is asked.
    EXPECT_TRUE (panelOf (selectionOf ({ channel (0) })).getDescriptionOfSelectedGroup (selectionOf ({ track })).isEmpty());
}

TEST_F (StepChannelPanelTest, PatternButtonsChangeTheChannelInEveryPattern)
{
    clip->insertNewPattern (-1);
    ASSERT_EQ (clip->getPatterns().size(), 2);
    // The second pattern needs the same length, so that step 8, checked below, lies inside it.
    clip->getPatterns()[1].setNumNotes (16);
    const auto s = selectionOf ({ channel (1) });

    newTransaction();
    set (s, "Note On Every", 4);
    EXPECT_EQ (stepsOn (1), (std::vector<int> { 0, 4, 8, 12 }));
    EXPECT_TRUE (clip->getPatterns()[1].getChannelSteps (1)[8]);
    // The neighbouring channel was not selected and must keep its empty row.
    EXPECT_TRUE (stepsOn (0).empty());

    set (s, "Shift Notes", true);
    EXPECT_EQ (stepsOn (1), (std::vector<int> { 1, 5, 9, 13 }));
    // Going left twice takes 1, 5, 9, 13 to 0, 4, 8, 12 and then to 3, 7, 11. Step 0 does not wrap
    // round to 15.
    set (s, "Shift Notes", false);
    set (s, "Shift Notes", false);
    EXPECT_EQ (stepsOn (1), (std::vector<int> { 3, 7, 11 }));      // the first step drops off

    set (s, "Clear Channel", "Clear Channel");
    EXPECT_TRUE (stepsOn (1).empty());
    EXPECT_EQ (clip->getPatterns()[1].getChannelSteps (1).countNumberOfSetBits(), 0);

    // All the presses since newTransaction share one transaction, so this goes back to the empty
    // row from before the first press, not to the 3, 7, 11 that was there before the clear.
    undo().undo();
    EXPECT_TRUE (stepsOn (1).empty());
    // Counts every bit of the row, including those past the pattern's 16 steps, which stepsOn does
    // not look at.
    EXPECT_EQ (pattern().getChannelSteps (1).countNumberOfSetBits(), 0);

    // An interval below 1 is not applied.
    set (s, "Note On Every", 0);
    EXPECT_TRUE (stepsOn (1).empty());
}

TEST_F (StepChannelPanelTest, InsertAndDeleteChannels)
{
    // The unusual notes serve as labels, showing where each old channel ends up. They are written
    // before the transaction, so the undo leaves them in place.
    channel (1)->note = 71;
    channel (3)->note = 73;
    newTransaction();
    set (selectionOf ({ channel (1), channel (3) }), "Insert New Channel", "Insert New Channel");
    // The order is now old 0, new, old 1, old 2, new, old 3, old 4, which puts the old channels 1
    // and 3 at indexes 2 and 5.
    ASSERT_EQ (clip->getChannels().size(), 7);
    EXPECT_EQ (channel (2)->note.get(), 71);        // a new channel before each
    EXPECT_EQ (channel (5)->note.get(), 73);
    EXPECT_EQ (channel (1)->note.get(), 60);
    undo().undo();
    ASSERT_EQ (clip->getChannels().size(), 5);

    channel (0)->note = 10;
    channel (2)->note = 12;
    channel (4)->note = 14;
    newTransaction();
    // Each deletion moves the later channels down, so removing by the indexes held at the start
    // would hit the wrong ones: once 0 is gone, the old channel 2 is at index 1. The survivors
    // must be those labelled 71 and 73.
    set (selectionOf ({ channel (0), channel (2), channel (4) }), "Delete Channel", "Delete Channel");
    ASSERT_EQ (clip->getChannels().size(), 2);
    EXPECT_EQ (channel (0)->note.get(), 71);
    EXPECT_EQ (channel (1)->note.get(), 73);
    undo().undo();
    EXPECT_EQ (clip->getChannels().size(), 5);
    EXPECT_EQ (channel (2)->note.get(), 12);
}

TEST_F (StepChannelPanelTest, UpAndDownSelectNeighboursAndStopAtTheEnds)
{
    struct Case { int from, direction, expected; };
    // Direction 0 goes to the previous channel and 1 to the next. At index 0 going up and at index
    // 4 going down, the same channel stays selected; there is no wrapping.
    const Case cases[] = { { 2, 0, 1 }, { 2, 1, 3 }, { 0, 0, 0 }, { 4, 1, 4 } };

    for (auto& c : cases)
    {
        manager->select (channel (c.from), false);
        SelectableClass::SelectOtherParams p;
        p.selectionManager = manager.get();
        p.items = manager->getSelectedObjects();
        p.direction = c.direction;
        panelOf (p.items).selectOtherObjects (p);
        ASSERT_EQ (manager->getNumObjectsSelected(), 1);
        EXPECT_EQ (manager->getSelectedObject (0), channel (c.expected)) << c.from << " " << c.direction;
    }

    SelectableClass::SelectOtherParams all;
    all.selectionManager = manager.get();
    all.items = manager->getSelectedObjects();
    // Direction 6 extends the single selected channel to all five of the clip.
    all.direction = 6;
    panelOf (all.items).selectOtherObjects (all);
    EXPECT_EQ (manager->getNumObjectsSelected(), 5);
}

TEST_F (StepChannelPanelTest, TogglerAndShifterStripsSendTheirValues)
{
    const auto s = selectionOf ({ channel (0) });
    ChannelClass::NoteTogglerPropertyComponent toggler (s, panelOf (s));
    auto& strip = toggler.getTogglers();
    // The strip is not in a window here, so it has to be given a size before its layout can be
    // checked.
    strip.setBounds (0, 0, 200, 20);
    ASSERT_EQ (strip.buttons.size(), 10);
    // The buttons are 19 pixels apart and 18 wide, leaving a gap of one: the last starts at 6 + 9
    // * 19 = 177.
    EXPECT_EQ (strip.buttons[0]->getX(), 6);
    EXPECT_EQ (strip.buttons[0]->getWidth(), 18);
    EXPECT_EQ (strip.buttons[1]->getX(), 25);
    EXPECT_EQ (strip.buttons[9]->getX(), 177);
    // A button's index is not its interval: index 3 stands for 4, but index 8 for 16.
    EXPECT_EQ (strip.buttons[8]->getButtonText(), "16");

    // triggerClick posts the click as a message, so the result shows up only once messages are
    // pumped. With an interval of 16 in 16 steps, step 0 alone is on.
    strip.buttons[8]->triggerClick();
    EXPECT_TRUE (quorvelle_test::pumpUntil ([this] { return stepsOn (0) == std::vector<int> { 0 }; }));

    strip.buttons[3]->triggerClick();           // every 4th
    EXPECT_TRUE (quorvelle_test::pumpUntil ([this] { return stepsOn (0) == std::vector<int> { 0, 4, 8, 12 }; }));

    ChannelClass::ShiftNotesPropertyComponent shifter (s, panelOf (s));
    auto& arrows = shifter.getShifters();
    arrows.setBounds (0, 0, 100, 20);
    // In a width of 100 the left arrow covers 1 to 49, inside a one pixel margin, and the right
    // one starts at 50.
    EXPECT_EQ (arrows.left.getBounds(), juce::Rectangle<int> (1, 1, 48, 18));
    EXPECT_EQ (arrows.right.getX(), 50);

    arrows.right.triggerClick();
    // This wait matters: the pattern expected after the left click equals the one before the right
    // click, so without it the last check could pass with neither click handled.
    EXPECT_TRUE (quorvelle_test::pumpUntil ([this] { return stepsOn (0) == std::vector<int> { 1, 5, 9, 13 }; }));
    arrows.left.triggerClick();
    EXPECT_TRUE (quorvelle_test::pumpUntil ([this] { return stepsOn (0) == std::vector<int> { 0, 4, 8, 12 }; }));
}

TEST_F (StepChannelPanelTest, TestNoteSendsTheChannelsNoteToTheTrackAndEndsItAfterASecond)
{
    auto* c = channel (0);
    c->note = 64;
    c->channel = 3;
    c->velocity = 90;
    // Has to come before the test note, as the two blocks it renders are thrown away.
    startPlaying();

    set (selectionOf ({ c }), "Test Note", "Test Note");
    // 0x92 is the note-on status 0x90 plus channel 3 less one. No step of the clip is on, so the
    // test note is the whole output.
    EXPECT_EQ (renderMidi(), (std::vector<std::array<int, 3>> { { 0x92, 64, 90 } }));
    // The list of pending testers is static and so shared between tests, which is why TearDown
    // waits for it to empty.
    ASSERT_EQ (ChannelClass::NoteTester::getPendingTesters().size(), 1);
    EXPECT_EQ (ChannelClass::NoteTester::getPendingTesters()[0]->midiChannel, 3);

    ASSERT_TRUE (quorvelle_test::pumpUntil ([] { return ChannelClass::NoteTester::getPendingTesters().isEmpty(); }, 3000));
    // No block is rendered during the wait, so the note-off comes out in this one.
    const auto off = renderMidi();
    ASSERT_EQ (off.size(), 1u);
    // Checks for a true note-off; a note-on with velocity 0 would leave 0x90 here.
    EXPECT_EQ (off[0][0] & 0xf0, 0x80);
    EXPECT_EQ (off[0][0] & 0x0f, 2);
    EXPECT_EQ (off[0][1], 64);
}

TEST_F (StepChannelPanelTest, KeyboardRowPicksNotesAndVelocities)
{
    auto* a = channel (0);
    auto* b = channel (1);
    // Different channels, so that the two testers can be told apart below.
    a->channel = 2;
    b->channel = 5;
    const auto s = selectionOf ({ a, b });
    ChannelClass::KeySelectorComponent row (s);
    row.setBounds (0, 0, 600, 60);              // too narrow for every key: it scrolls
    EXPECT_EQ (row.keyboard.getY(), 15);
    EXPECT_EQ (row.keyboard.getLowestVisibleKey(), 12);

    // A key pressed at half velocity: 63.5 rounds to the even 64, for both channels,
    // and a test note starts for each on its own MIDI channel.
    row.keyboardState.noteOn (1, 62, 0.5f);
    EXPECT_EQ (a->velocity.get(), 64);
    EXPECT_EQ (b->velocity.get(), 64);
    EXPECT_EQ (a->note.get(), 62);
    EXPECT_EQ (b->note.get(), 62);
    ASSERT_EQ (ChannelClass::NoteTester::getPendingTesters().size(), 2);
    EXPECT_EQ (ChannelClass::NoteTester::getPendingTesters()[0]->midiChannel, 2);
    EXPECT_EQ (ChannelClass::NoteTester::getPendingTesters()[1]->midiChannel, 5);
    // Lets go of the key in the keyboard's state; the testers end by themselves.
    row.keyboardState.allNotesOff (1);

    // The strip above the keys: 64 twice sounds once; 64, 65, 64 three times.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([] { return ChannelClass::NoteTester::getPendingTesters().isEmpty(); }, 3000));
    const auto single = selectionOf ({ a });
    ChannelClass::KeySelectorComponent strip (single);
    strip.setBounds (0, 0, 1300, 60);           // wider than the keys (1200 pixels)
    const auto& keys = strip.keyboard;

    // testers is the running total of pending notes, not the number a click adds. Nothing in the
    // loop waits, so the earlier notes are still pending and counted.
    struct Step { float x; int note; int testers; };
    const Step steps[] = { { strip.getMarkerX (64), 64, 1 },
                           { strip.getMarkerX (64), 64, 1 },            // the same key again: no new note
                           { strip.getMarkerX (65), 65, 2 },
                           { strip.getMarkerX (64), 64, 3 },
                           { keys.getKeyStartPosition (66) + 2.0f, 66, 4 },   // the black key over F and G wins
                           { 1250.0f, 66, 4 } };                        // beyond the keys: nothing

    for (auto& st : steps)
    {
        // A y of 5 falls in the strip above the keys, which start at 15 in a row of this height.
        strip.mouseDown (makeMouseEvent (strip, { st.x, 5.0f }));
        EXPECT_EQ (a->note.get(), st.note) << st.x;
        EXPECT_EQ (ChannelClass::NoteTester::getPendingTesters().size(), st.testers) << st.x;
    }
}

TEST_F (StepChannelPanelTest, KeyboardArrowMarksTheFirstChannelsNote)
{
    auto* a = channel (0);
    a->note = 64;
    const auto s = selectionOf ({ a });
    ChannelClass::KeySelectorComponent row (s);
    // The keys take 1200 pixels, so at this width all of them fit.
    row.setBounds (0, 0, 1200, 60);
    const float x = row.getMarkerX (64);
    // Painted over black, so any yellow comes from the row itself.
    const auto image = paintComponent (row, juce::Colours::black);
    EXPECT_COLOUR_NEAR (image.getPixelAt (juce::roundToInt (x), 12), juce::Colours::yellow);
    EXPECT_FALSE (coloursMatch (image.getPixelAt (juce::roundToInt (row.getMarkerX (70)), 3), juce::Colours::yellow));
}

//==============================================================================
TEST_F (StepChannelPanelTest, DestinationMenuWrapsThePluginAndRoutesThroughAPatchBay)
{
    auto* list = track->getFilterList();
    ASSERT_NE (list, nullptr);
    auto& cache = *edit->getFilterCache();
    auto sampler = cache.createNewFilter (SamplerFilter::xmlTypeName, {});
    auto modifier = cache.createNewFilter (MidiModifierFilter::xmlTypeName, {});
    ASSERT_NE (sampler, nullptr);
    ASSERT_NE (modifier, nullptr);
    list->insertFilter (sampler->state, 0);
    list->insertFilter (modifier->state, 1);

    // With channel 1 on MIDI channel 1 and the others on 10, the lowest free numbers are 2 and 3,
    // the ones expected below.
    for (int i = 0; i < 5; ++i)
        channel (i)->channel = 10;

    channel (1)->channel = 1;

    // The menu lists the MIDI plug-ins of the track; the first is picked.
    responder.menuAnswers.push_back (1);
    newTransaction();
    set (selectionOf ({ channel (0), channel (3) }), "Set Destination<p>", "Set Destination");
    ASSERT_FALSE (responder.menusShown.empty());
    EXPECT_EQ (responder.menusShown.back()[0], sampler->getName());
    EXPECT_EQ (responder.menusShown.back()[1], modifier->getName());

    // The sampler now sits in a rack at its old place, behind a patch bay that passes
    // the lowest free MIDI channels (2, then 3 for the second channel) on as 10.
    auto* rackFilter = dynamic_cast<RackFilter*> (list->getFilters()[0]);
    ASSERT_NE (rackFilter, nullptr);
    auto* rack = rackFilter->getRackType();
    ASSERT_NE (rack, nullptr);
    EXPECT_TRUE (rack->getFilters().contains (sampler.get()));

    MidiPatchBayFilter* bay = nullptr;

    for (auto* f : rack->getFilters())
        if (auto* b = dynamic_cast<MidiPatchBayFilter*> (f))
            bay = b;

    ASSERT_NE (bay, nullptr);
    const auto table = bay->getMappings();
    // The table is indexed by the incoming MIDI channel, counted from 1, and holds the outgoing
    // one; 0 marks an entry without a mapping. The step channels move from 10 to 2 and 3, and the
    // bay turns both back into 10, so the plug-in is still played on channel 10.
    EXPECT_EQ ((int) table[2], 10);
    EXPECT_EQ ((int) table[3], 10);

    for (int i = 0; i < 17; ++i)
        if (i != 2 && i != 3)
        {
            EXPECT_EQ ((int) table[(size_t) i], 0) << i;
        }

    EXPECT_EQ (channel (0)->channel.get(), 2);
    EXPECT_EQ (channel (3)->channel.get(), 3);      // the second gets an entry of its own in the same patch bay
    EXPECT_NEAR (rack->getFilterPosition (bay).x, 0.1f, 1.0e-6f);

    // Picking the same plug-in again, now inside the rack, changes nothing.
    const int numFilters = rack->getFilters().size();
    responder.menuAnswers.push_back (2);            // the modifier first, then the sampler in the rack
    set (selectionOf ({ channel (0) }), "Set Destination<p>", "Set Destination");
    EXPECT_TRUE (responder.menusShown.back().contains (sampler->getName()));
    // A second wrapping would have added another patch bay to the rack.
    EXPECT_EQ (rack->getFilters().size(), numFilters);
    EXPECT_EQ (channel (0)->channel.get(), 2);

    // No new transaction was begun for the second press, so one undo takes back the rack, the
    // patch bay and the channel numbers together.
    undo().undo();
    EXPECT_EQ (channel (0)->channel.get(), 10);
    EXPECT_EQ (channel (3)->channel.get(), 10);
    ASSERT_NE (list->getFilters()[0], nullptr);
    EXPECT_EQ (list->getFilters()[0]->getPluginType(), SamplerFilter::xmlTypeName);
}

TEST_F (StepChannelPanelTest, ChannelsRoutedToOnePluginReachItOnTheirOwnMidiChannels)
{
    auto* list = track->getFilterList();
    ASSERT_NE (list, nullptr);
    auto modifier = edit->getFilterCache()->createNewFilter (MidiModifierFilter::xmlTypeName, {});
    ASSERT_NE (modifier, nullptr);
    list->insertFilter (modifier->state, 0);

    // Two channels of a multi-timbral part: notes 40 on MIDI channel 10, 50 on 5, each
    // on the first step; the other channels are silent.
    struct Case { int index, note, midiChannel; };
    const Case routed[] = { { 0, 40, 10 }, { 2, 50, 5 } };

    // Empties all five rows, so that notes 40 and 50 are the only ones the clip can play.
    for (int i = 0; i < 5; ++i)
        pattern().setChannelSteps (i, {});

    for (const auto& c : routed)
    {
        channel (c.index)->note = c.note;
        channel (c.index)->channel = c.midiChannel;
        pattern().setStep (c.index, 0, true);
    }

    // One press routes both, then the second again on its own: nothing changes then.
    responder.menuTextAnswers = { modifier->getName(), modifier->getName() };
    newTransaction();
    set (selectionOf ({ channel (0), channel (2) }), "Set Destination<p>", "Set Destination");
    const int first = channel (0)->channel.get(), second = channel (2)->channel.get();
    // If the two shared a number, the patch bay could not tell them apart and send one on as 10
    // and the other as 5.
    EXPECT_NE (first, second);
    set (selectionOf ({ channel (2) }), "Set Destination<p>", "Set Destination");
    EXPECT_EQ (channel (2)->channel.get(), second);

    // What the track plays reaches the plug-in as each channel's own MIDI channel.
    startPlaying();
    std::map<int, int> channelOfNote;

    // Ends as soon as both notes have been heard, or after 40 blocks, so a missing note fails the
    // test instead of hanging it.
    for (int block = 0; block < 40 && channelOfNote.size() < 2; ++block)
        for (const auto& m : renderMidi())
            if ((m[0] & 0xf0) == 0x90 && m[2] > 0)
                channelOfNote[m[1]] = (m[0] & 0x0f) + 1;

    for (const auto& c : routed)
        EXPECT_EQ (channelOfNote[c.note], c.midiChannel) << "note " << c.note;
}

TEST_F (StepChannelPanelTest, DestinationMenuWithoutMidiPluginsOffersNothing)
{
    // An answer is ready although there is nothing to pick: choosing the notice itself must leave
    // the channel on the 10 it started with.
    responder.menuAnswers.push_back (1);
    set (selectionOf ({ channel (0) }), "Set Destination<p>", "Set Destination");
    ASSERT_FALSE (responder.menusShown.empty());
    EXPECT_EQ (responder.menusShown.back(), juce::StringArray ("No plugins on track"));
    EXPECT_EQ (channel (0)->channel.get(), 10);
}

TEST_F (StepChannelPanelTest, ClearOfOthersMovesDownThenRight)
{
    auto& racks = *getRackList (*edit);
    auto rack = racks.addNewRackType();
    ASSERT_NE (rack, nullptr);
    auto& cache = *edit->getFilterCache();
    auto a = cache.createNewFilter (MidiModifierFilter::xmlTypeName, {});
    auto b = cache.createNewFilter (MidiModifierFilter::xmlTypeName, {});
    // The order of adding fixes the positions used further down: a is 0 and b is 1.
    rack->addFilter (a, { 0.5f, 0.5f }, false);
    rack->addFilter (b, { 0.52f, 0.48f }, false);
    // b lies 0.02 from a on both axes. One step of 0.1 down takes it from 0.48 to 0.58 with x
    // unchanged, and 0.08 below a is already enough.
    ChannelClass::placeFilterClearOfOthers (*rack, *b);
    EXPECT_NEAR (rack->getFilterPosition (b.get()).x, 0.52f, 1.0e-6f);
    EXPECT_NEAR (rack->getFilterPosition (b.get()).y, 0.58f, 1.0e-6f);

    rack->setFilterPosition (0, { 0.3f, 0.95f });
    rack->setFilterPosition (1, { 0.3f, 0.95f });
    // Both now share one spot at 0.95. A further step down would give 1.05, so b goes right from
    // 0.3 to 0.4 and keeps its height.
    ChannelClass::placeFilterClearOfOthers (*rack, *b);
    EXPECT_NEAR (rack->getFilterPosition (b.get()).x, 0.4f, 1.0e-6f);
    EXPECT_NEAR (rack->getFilterPosition (b.get()).y, 0.95f, 1.0e-6f);
}
