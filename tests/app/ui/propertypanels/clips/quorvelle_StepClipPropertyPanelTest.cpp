// The step clip and step section panels against a real step clip: their rows, the
// writes of velocity, mute, repeat, channels and patterns with undo, the render to a
// MIDI clip, and the section operations on patterns and the sequence.

#include "quorvelle_MidiPanelTestSupport.h"

#include <ui/propertypanels/clips/StepClipPropertyPanel.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <ui/properties/NumberPropertyComp.h>
#include <projects/PresetLibrary.h>

#include <quorvelle_engine/model/automation/quorvelle_GrooveTemplate.h>
#include <quorvelle_engine/model/clips/quorvelle_StepClip.h>

#include <cmath>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using Sections = StepClipPatternSelectableClass;

namespace
{
    // Writes to a step clip and its sections through the rows of their property panels, then reads
    // the model back to see what changed. A test builds a selection, calls set() with a row's id
    // and a value, and checks the clip, the pattern or the row's own text. Rows that open a menu
    // or dialog take their answer from the queues in responder, so the answer has to be pushed
    // before the set() call. The fixture supplies one fresh clip per test with an empty undo
    // history. Tests that check undo open a transaction first, so that a single undo takes back
    // just the write under test.
    class StepClipPanelTest  : public MidiPanelTest
    {
    protected:
        // The assertions here are fatal: if the clip, a pattern or a section is absent, GoogleTest
        // skips the test body, so the tests can use index 0 without checking. The history is
        // cleared last, which keeps a test's undo from reaching back to the creation of the clip.
        void SetUp() override
        {
            MidiPanelTest::SetUp();
            clip = dynamic_cast<StepClip*> (addClipOfType ("sequencer", 2.0, 4.0));    // edit beats 4 to 12
            ASSERT_NE (clip, nullptr);
            ASSERT_FALSE (clip->getPatterns().isEmpty());
            ASSERT_FALSE (clip->getPatternInstances().isEmpty());
            undo().clearUndoHistory();
        }

        // Deselects before the base fixture is taken down, so that the selection no longer holds
        // the clip, one of its sections or a rendered clip at that point.
        void TearDown() override
        {
            manager->deselectAll();
            MidiPanelTest::TearDown();
        }


        // Returns the pattern index of each section in playing order, for example { 3, 1 } for a
        // section on pattern 3 followed by one on pattern 1. The result is a copy, so a test can
        // keep it and compare it after the clip has changed.
        std::vector<int> sequence()
        {
            std::vector<int> r;

            for (auto& s : clip->getPatternInstances())
                r.push_back (s->patternIndex);

            return r;
        }

        // Not owned by the fixture. SetUp() fills it in again for each test.
        StepClip* clip = nullptr;
    };
}

//==============================================================================
TEST_F (StepClipPanelTest, RowsOfOneClipSeveralAndAMixedSelection)
{
    const auto one = selectionOf ({ clip });
    auto& panel = panelOf (one);
    ASSERT_NE (dynamic_cast<StepClipSelectableClass*> (&panel), nullptr);
    auto set = panel.createPropertySet (one);
    auto ids = rowIds (set);

    for (auto* id : { "Name", "Start", "Speed", "Reset Ratio", "Colour", "Velocity", "Mute", "Clear All Patterns",
                      "Delete All Unused Patterns", "Repeat Whole Sequence", "Add Channel", "Create Preset<p>",
                      "Render to MIDI Clip", "Render Clip" })
        EXPECT_TRUE (ids.contains (id)) << id;

    // This row is missing for a step clip even when it is selected alone.
    EXPECT_FALSE (ids.contains ("copyWithinMarks"));
    EXPECT_TRUE (set.rows[ids.indexOf ("Create Preset<p>")]->isEnabled());
    EXPECT_TRUE (set.rows[ids.indexOf ("Render to MIDI Clip")]->isEnabled());

    // Starts at 8 seconds, after the first clip has ended at 6, so the two do not overlap. With
    // two step clips the name row gives way to "Rename", and the preset row, which saves a single
    // clip, goes.
    auto* other = dynamic_cast<StepClip*> (addClipOfType ("sequencer", 8.0, 2.0));
    ids = rowIds (panel.createPropertySet (selectionOf ({ clip, other })));
    EXPECT_TRUE (ids.contains ("Rename"));
    EXPECT_TRUE (ids.contains ("Create Comp"));
    EXPECT_FALSE (ids.contains ("Create Preset<p>"));

    // One clip of another type is enough to drop the rows that work on patterns and sequences.
    auto* midi = addClip (12.0, 2.0);
    ids = rowIds (panel.createPropertySet (selectionOf ({ clip, midi })));
    EXPECT_FALSE (ids.contains ("Clear All Patterns"));
    EXPECT_FALSE (ids.contains ("Repeat Whole Sequence"));
}

TEST_F (StepClipPanelTest, WritesReachEverySelectedClipWithUndo)
{
    auto* other = dynamic_cast<StepClip*> (addClipOfType ("sequencer", 8.0, 2.0));
    ASSERT_NE (other, nullptr);
    // Adding the second clip must not be left in the history, or an undo below could remove it.
    undo().clearUndoHistory();
    const auto s = selectionOf ({ clip, other });

    // One row write: the value the row sends, how to read the result from a clip as a number, the
    // number expected, and the text the row should then show. A null text skips the text check.
    struct Case { const char* id; juce::var value; std::function<double (StepClip&)> read; double expected; const char* shown; };
    auto db = [] (StepClip& c) { return (double) c.volDb.get(); };
    // Velocity is typed in percent and stored on a logarithmic scale with the natural logarithm:
    // 50 becomes 20 * ln 0.5, about -13.86. Both ends are limited. 150 stores 0, the same as 100,
    // and 0.1 stores -100 where the bare formula would give 20 * ln 0.001, about -138.
    const Case cases[] = {
        { "Velocity", 100.0, db, 0.0, "100.0%" },
        { "Velocity", 150.0, db, 0.0, "100.0%" },
        { "Velocity", 0.1, db, -100.0, "0.0%" },
        { "Velocity", 50.0, db, 20.0 * std::log (0.5), "50.0%" },
        { "Mute", false, [] (StepClip& c) { return c.isMuted() ? 1.0 : 0.0; }, 1.0, nullptr },   // the lit icon sends false
        { "Repeat Whole Sequence", true, [] (StepClip& c) { return c.repeatSequence.get() ? 1.0 : 0.0; }, 1.0, nullptr },
        { "Add Channel", "Add Channel", [] (StepClip& c) { return (double) c.getChannels().size(); }, -1.0, nullptr },
    };

    for (auto& c : cases)
    {
        // Each clip gets its own starting value, because adding a channel is judged against the
        // count that clip had before.
        const double before = c.read (*clip);
        const double otherBefore = c.read (*other);
        // Starts a new undo step per case, so that the undo at the end of the loop takes back this
        // write and leaves the earlier ones alone.
        newTransaction();
        set (s, c.id, c.value);
        // The -1 of "Add Channel" is a marker for "one more than before". The id has to be tested
        // too, since the velocity cases -100 and -13.86 also lie below -0.5.
        const double expected = c.expected < -0.5 && juce::String (c.id) == "Add Channel" ? before + 1 : c.expected;

        if (juce::String (c.id) == "Mute")
        {
            // The icon showed "playing": the press mutes both.
            EXPECT_TRUE (clip->isMuted());
            EXPECT_TRUE (other->isMuted());
        }
        else
        {
            EXPECT_NEAR (c.read (*clip), expected, 1.0e-3) << c.id << " " << c.value.toString();
            EXPECT_NEAR (c.read (*other), juce::String (c.id) == "Add Channel" ? otherBefore + 1 : expected, 1.0e-3) << c.id;
        }

        if (c.shown != nullptr)
        {
            // The text is read while the write is still in place, so this check has to come before
            // the undo.
            EXPECT_EQ (NumericValueText (get (s, c.id).toString()).displayText, c.shown) << c.id;
        }

        undo().undo();
        EXPECT_NEAR (c.read (*clip), before, 1.0e-3) << c.id << " undo";
    }
}

TEST_F (StepClipPanelTest, ClearAllPatternsKeepsTheirShapeAndResetRatioRestoresTheSpeed)
{
    // A pattern object is a handle on the clip's data: changes made through this local copy show
    // up in the clip.
    auto pattern = clip->getPatterns()[0];
    pattern.setNumNotes (16);
    pattern.setNoteLength (0.25);
    // The third argument is the step. Two cells in different places are switched on so that the
    // clearing has to reach both.
    clip->setCell (0, 0, 3, true);
    clip->setCell (0, 1, 5, true);
    const int channels = clip->getChannels().size();
    const auto before = sequence();

    newTransaction();
    set (selectionOf ({ clip }), "Clear All Patterns", "Clear All Patterns");
    // Clearing switches cells off but leaves the number of steps, the step length, the channels
    // and the order of sections as they were.
    EXPECT_FALSE (clip->getCell (0, 0, 3));
    EXPECT_FALSE (clip->getCell (0, 1, 5));
    EXPECT_EQ (clip->getPatterns()[0].getNumNotes(), 16);
    EXPECT_DOUBLE_EQ (clip->getPatterns()[0].getNoteLength(), 0.25);
    EXPECT_EQ (clip->getChannels().size(), channels);
    EXPECT_EQ (sequence(), before);
    undo().undo();
    EXPECT_TRUE (clip->getCell (0, 0, 3));

    set (selectionOf ({ clip }), "Speed", 2.0);
    // Fatal, because the reset below would prove nothing if the speed had not left 1.0 first.
    ASSERT_NEAR (clip->getSpeedRatio(), 2.0, 1.0e-9);
    set (selectionOf ({ clip }), "Reset Ratio", "Reset Ratio");
    EXPECT_NEAR (clip->getSpeedRatio(), 1.0, 1.0e-9);
}

TEST_F (StepClipPanelTest, RenderToMidiClipPlacesTheNotesOverTheStepClip)
{
    // 16 steps of 0.25 beats make a pattern 4 beats long, half of the clip's 8 beats.
    auto pattern = clip->getPatterns()[0];
    pattern.setNumNotes (16);
    pattern.setNoteLength (0.25);

    // Leaves a single section, so that the notes expected below come from this one pattern. The
    // list is fetched again on each pass because every removal shortens it.
    while (clip->getPatternInstances().size() > 1)
        Sections::removeSections ({ clip->getPatternInstances().getLast().get() });

    // Gives the channel a known note number to look for in the rendered clip.
    clip->getChannels()[0]->note = 40;
    clip->setCell (0, 0, 8, true);          // beat 2 of the clip
    clip->setCell (0, 0, 12, true);         // beat 3
    // Selecting the step clip first makes the change of selection at the end of the test visible.
    manager->select (clip, false);

    set (selectionOf ({ clip }), "Render to MIDI Clip", "Render to MIDI Clip");

    MidiClip* made = nullptr;

    // The row does not hand back the clip it makes, so the track is searched for it by type.
    for (auto* c : track->getClips())
        if (auto* m = dynamic_cast<MidiClip*> (c))
            made = m;

    ASSERT_NE (made, nullptr);
    EXPECT_NEAR (made->getStartTime(), clip->getStartTime(), 1.0e-6);
    EXPECT_NEAR (made->getLength(), clip->getLength(), 1.0e-6);

    // Pairs of start beat and note number. Beats count from the start of the clip: steps 8 and 12
    // times 0.25 give beats 2 and 3, and the second pass of the pattern adds 4, giving 6 and 7.
    std::vector<std::pair<double, int>> notes;

    for (auto* n : made->getSequence().getNotes())
        notes.emplace_back (n->getStartBeat(), n->getNoteNumber());

    // The sequence repeats its pattern of 4 beats over the clip's 8 beats.
    const std::vector<std::pair<double, int>> expected { { 2.0, 40 }, { 3.0, 40 }, { 6.0, 40 }, { 7.0, 40 } };
    // Fatal, since the loop below indexes both lists with the same i.
    ASSERT_EQ (notes.size(), expected.size());

    for (size_t i = 0; i < notes.size(); ++i)
    {
        EXPECT_NEAR (notes[i].first, expected[i].first, 1.0e-6) << i;
        EXPECT_EQ (notes[i].second, expected[i].second) << i;
    }

    // The render also moves the selection from the step clip to the new MIDI clip.
    ASSERT_EQ (manager->getNumObjectsSelected(), 1);
    EXPECT_EQ (manager->getSelectedObject (0), made);
}

//==============================================================================
TEST_F (StepClipPanelTest, SectionStepLengthAndNumberOfSteps)
{
    auto* section = clip->getPatternInstances()[0].get();
    const auto s = selectionOf ({ section });
    ASSERT_NE (dynamic_cast<Sections*> (&panelOf (s)), nullptr);

    // The cases run in order and the last one leans on the one before it: "0.3" matches no choice,
    // so the 1/64 just written has to stay. The stored lengths are compared exactly, so a choice
    // must store the same double as the fraction written here.
    struct Case { const char* typed; double stored; const char* shown; };
    const Case cases[] = { { "1/3 beat", 1.0 / 3.0, "1/3 beat" }, { "1 beat", 1.0, "1 beat" }, { "1/64 beat", 1.0 / 64.0, "1/64 beat" },
                           { "0.3", 1.0 / 64.0, "1/64 beat" } };      // no such choice: unchanged

    for (auto& c : cases)
    {
        set (s, "Step Length", c.typed);
        EXPECT_EQ (section->getPattern().getNoteLength(), c.stored) << c.typed;
        EXPECT_EQ (get (s, "Step Length").toString(), c.shown) << c.typed;
    }

    // Written straight to the pattern, as the row does not accept this length. A length that
    // matches no choice gives an empty text.
    section->getPattern().setNoteLength (0.3);
    EXPECT_EQ (get (s, "Step Length").toString(), "");

    set (s, "Number of Steps", 24);
    EXPECT_EQ (section->getPattern().getNumNotes(), 24);
    // Compares just the beginning, because the row can add the length in bars after the number, as
    // in "16 (1 Bars)".
    EXPECT_TRUE (get (s, "Number of Steps").toString().startsWith ("24"));
}

TEST_F (StepClipPanelTest, CommonPatternLengthUsesTheBarOfTheTimeSignature)
{
    // Appends a second pattern, then a section that plays pattern 1. The -1 means "at the end" in
    // both calls.
    clip->insertNewPattern (-1);
    clip->insertPatternInstance (1, -1);
    auto* first = clip->getPatternInstances()[0].get();
    auto* second = clip->getPatternInstances()[1].get();
    const int secondNotes = second->getPattern().getNumNotes();

    // Three beats to the bar tell a bar taken from the time signature from a fixed one: 16 steps
    // over 3 beats are 0.1875 beats each, where 4 beats would give 0.25.
    tempo().getTimeSig (0)->numerator = 3;
    responder.menuAnswers.push_back (116);      // 1 bar of 16 steps
    // The selection lists the second section before the first, yet the first section's pattern is
    // the one that changes, so the target is not simply the first item selected.
    set (selectionOf ({ second, first }), "Common Pattern Length Setups", "Common Pattern Length Setups");
    EXPECT_EQ (first->getPattern().getNumNotes(), 16);
    EXPECT_DOUBLE_EQ (first->getPattern().getNoteLength(), 0.1875);
    EXPECT_EQ (second->getPattern().getNumNotes(), secondNotes);      // only the first pattern
    // 16 steps of 0.1875 beats are 3 beats, which is one bar in this time signature.
    EXPECT_TRUE (get (selectionOf ({ first }), "Number of Steps").toString().contains ("1 Bars"));

    ASSERT_FALSE (responder.menusShown.empty());
    EXPECT_EQ (responder.menusShown.back()[0], "1 Bar, 8 Steps Per Bar");
    EXPECT_FALSE (responder.menusShown.back().contains ("2 Bars, 24 Steps Per Bar"));

    responder.menuAnswers.push_back (232);      // 2 bars of 32 steps read back as 2 bars
    set (selectionOf ({ first }), "Common Pattern Length Setups", "Common Pattern Length Setups");
    // Two bars of 32 steps make 64 steps, spread over 6 beats.
    EXPECT_EQ (first->getPattern().getNumNotes(), 64);
    EXPECT_TRUE (get (selectionOf ({ first }), "Number of Steps").toString().contains ("2 Bars"));
}

TEST_F (StepClipPanelTest, NewPatternsAndSectionsChangeTheSequence)
{
    // Pattern index 3 is used below, so at least four patterns have to exist.
    while (clip->getPatterns().size() < 4)
        clip->insertNewPattern (-1);

    clip->setPatternForInstance (0, 3);
    clip->insertPatternInstance (1, -1);
    ASSERT_EQ (sequence(), (std::vector<int> { 3, 1 }));
    // The count is also the index that the next new pattern gets: with four patterns, 0 to 3, the
    // new one is 4.
    const int patterns = clip->getPatterns().size();

    newTransaction();
    // Both selected sections end up on one shared new pattern, not on a new pattern each. Sections
    // are looked up again by index for each operation, so no pointer has to outlast the undo.
    set (selectionOf ({ clip->getPatternInstances()[0].get(), clip->getPatternInstances()[1].get() }), "New Pattern", "New Pattern");
    EXPECT_EQ (clip->getPatterns().size(), patterns + 1);
    EXPECT_EQ (sequence(), (std::vector<int> { patterns, patterns }));
    undo().undo();
    EXPECT_EQ (sequence(), (std::vector<int> { 3, 1 }));

    set (selectionOf ({ clip->getPatternInstances()[1].get() }), "Insert Duplicate Section", "Insert Duplicate Section");
    EXPECT_EQ (sequence(), (std::vector<int> { 3, 1, 1 }));
    // Appending puts the copy of section 0 at the very end. Inserting it beside its source would
    // have given { 3, 3, 1, 1 }.
    set (selectionOf ({ clip->getPatternInstances()[0].get() }), "Append Duplicate Section", "Append Duplicate Section");
    EXPECT_EQ (sequence(), (std::vector<int> { 3, 1, 1, 3 }));

    SelectableList all;

    for (auto& section : clip->getPatternInstances())
        all.add (section);

    // Removing all the sections at once is allowed and leaves an empty sequence.
    set (all, "Remove Section", "Remove Section");
    EXPECT_TRUE (sequence().empty());
}

TEST_F (StepClipPanelTest, CommonGrooveGoesToEveryChannel)
{
    auto* grooves = GrooveTemplateManager::getInstance();
    // Tests that ran before in this process may have left other templates, or none.
    grooves->reloadTemplates (GrooveTemplateManager::createBuiltInTemplates().get());
    // Fatal, because the first menu choice and getTemplate (0) both need a template to exist.
    ASSERT_GT (grooves->getNumTemplates(), 0);
    const auto s = selectionOf ({ clip->getPatternInstances()[0].get() });

    // Menu ids are one higher than template indices, so answer 1 picks template 0.
    responder.menuAnswers.push_back (1);
    set (s, "Apply Common Groove", "Apply Common Groove");

    for (auto* c : clip->getChannels())
        EXPECT_EQ (c->groove.get(), grooves->getTemplate (0)->name);

    responder.menuAnswers.push_back (grooves->getNumTemplates() + 1);      // beyond the templates: no groove
    // Runs after a groove has been applied, so an empty name here shows that it was taken away.
    // With 5 templates, for example, the answer would be 6.
    set (s, "Apply Common Groove", "Apply Common Groove");

    for (auto* c : clip->getChannels())
        EXPECT_TRUE (c->groove.get().isEmpty());
}

TEST_F (StepClipPanelTest, CreatePresetSavesTheClipWithOrWithoutItsPatterns)
{
    juce::SharedResourcePointer<PresetLibrary> library;
    // The library's state becomes valid some time after creation, so messages are pumped until
    // then, for up to 10 seconds.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return library->state.isValid(); }, 10000));
    // The library may already hold presets. The two made here are therefore expected at the
    // indices before and before + 1.
    const int before = library->state.getNumChildren();
    clip->setName ("Beat");

    // Unpacks the clip stored in a preset: the first child names the clip type and holds its state
    // as a binary ValueTree in the text encoding of juce::MemoryBlock, which has to be read back
    // by the same class.
    auto savedClipState = [&] (int index)
    {
        const auto content = library->state.getChild (index).getChild (0);
        EXPECT_EQ (content[ModelIds::type].toString(), "sequencer");
        juce::MemoryBlock block;
        block.fromBase64Encoding (content[ModelIds::state].toString());
        return juce::ValueTree::readFromData (block.getData(), block.getSize());
    };

    // Saves the clip twice, first without and then with its patterns. Each save uses up one menu
    // answer and one dialog answer, where 1 confirms the details box.
    for (int choice : { 1, 2 })
    {
        responder.menuAnswers.push_back (choice);
        responder.dialogAnswers.push_back ([] (juce::Component&) { return 1; });
        set (selectionOf ({ clip }), "Create Preset<p>");
    }

    ASSERT_EQ (library->state.getNumChildren(), before + 2);
    EXPECT_EQ (responder.menusShown[0], juce::StringArray ({ "Exclude patterns", "Include patterns" }));

    const auto preset = library->state.getChild (before);
    EXPECT_EQ (preset[ModelIds::name].toString(), "Step Clip: Beat");
    EXPECT_EQ (preset[ModelIds::tags].toString(), "Step_Clips");

    const auto without = savedClipState (before), with = savedClipState (before + 1);
    // Leaving out the patterns also leaves out the sequence and offset properties.
    EXPECT_FALSE (without.getChildWithName (ModelIds::PATTERNS).isValid());
    EXPECT_FALSE (without.hasProperty (ModelIds::sequence));
    EXPECT_FALSE (without.hasProperty (ModelIds::offset));
    EXPECT_TRUE (with.getChildWithName (ModelIds::PATTERNS).isEquivalentTo (clip->state.getChildWithName (ModelIds::PATTERNS)));
    // An unreadable state would pass the absence checks above as well. Finding the channels shows
    // that the state was decoded.
    EXPECT_TRUE (without.getChildWithName (ModelIds::CHANNELS).isValid());

    // A cancelled details box says so and adds nothing.
    responder.menuAnswers.push_back (2);
    // No dialog answer is queued this time, so the details box counts as cancelled.
    set (selectionOf ({ clip }), "Create Preset<p>");
    EXPECT_EQ (library->state.getNumChildren(), before + 2);
    // The message may appear after set() has returned, so the test pumps messages until it finds
    // the bubble.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([this]
    {
        for (auto& b : responder.bubbles)
            if (b.text == "Unable to create preset")
                return true;

        return false;
    }));
}

// The number row of the pattern panel shows the pattern's length in bars beside its steps.
TEST_F (StepClipPanelTest, TheNumberOfStepsRowShowsTheBarsTheStepsMake)
{
    auto* section = clip->getPatternInstances()[0].get();
    // With 3 beats to the bar, 16 steps have to come out as 0.1875 beats each for the row to read
    // one bar.
    tempo().getTimeSig (0)->numerator = 3;
    responder.menuAnswers.push_back (116);      // 1 bar of 16 steps
    set (selectionOf ({ section }), "Common Pattern Length Setups", "Common Pattern Length Setups");
    ASSERT_EQ (section->getPattern().getNumNotes(), 16);

    DetailComponentHolder holder (*manager);
    holder.setBounds (0, 0, 1200, 220);
    manager->select (section, false);
    // The holder builds its panel from the message loop after the selection changes, so the loop
    // has to run before getPanel() is asked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    ASSERT_NE (holder.getPanel(), nullptr);
    // Takes the row from the panel on screen, because the check needs the live editor and not just
    // the row's value.
    auto* row = dynamic_cast<NumberPropertyComp*> (holder.getPanel()->getPropertySet().findProperty ("Number of Steps"));
    ASSERT_NE (row, nullptr);
    auto* editor = row->getEditor();
    ASSERT_NE (editor, nullptr);

    // The bars appear in the text alone. The editor's value stays the plain number of steps.
    EXPECT_EQ (editor->getValue(), 16.0);
    EXPECT_TRUE (editor->getTextFromValue (editor->getValue()).contains ("16 (1 Bars)")) << editor->getTextFromValue (editor->getValue());
}
