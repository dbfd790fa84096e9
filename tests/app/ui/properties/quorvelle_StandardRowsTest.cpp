// The text entry, choice, button, file, colour, information and custom rows with their
// editors: what each shows, what it writes and when, what it refuses, and what happens
// when the panel goes away under a write.

#include "quorvelle_PropertyRowTestSupport.h"

#include <ui/properties/StringPropertyComp.h>
#include <ui/properties/ChoicePropertyComp.h>
#include <ui/properties/ButtonPropertyComp.h>
#include <ui/properties/FilePropertyComp.h>
#include <ui/properties/HuePropertyComp.h>
#include <ui/properties/InfoPropertComp.h>
#include <ui/properties/CustomPropertyComp.h>
#include <ui/properties/UIPropertyPanel.h>
#include <ui/PredefinedGraphics.h>
#include <ui/propertypanels/DetailComponentHolder.h>

using namespace quorvelle_app_test;

class StandardRowsTest  : public PropertyRowTest {};

//==============================================================================
TEST_F (StandardRowsTest, ATextRowWritesTypedTextOnReturnOrFocusLossAndEscapePutsTheValueBack)
{
    enum class Key { returnKey, escapeKey, focusLost };
    // A null written means that the gesture must leave the target without any write, which is
    // different from writing an empty string. shownAfter is read only after the message loop has
    // run.
    struct Case { const char* stored; juce::String typed; Key key; const char* written; const char* shownAfter; };
    const auto longText = juce::String::repeatedString ("w", 10000);
    const Case cases[] =
    {
        { "Bass", "Lead",  Key::returnKey, "Lead",   "Lead" },
        { "Bass", "Bass",  Key::returnKey, nullptr,  "Bass" },
        { "Bass", "Lead",  Key::escapeKey, nullptr,  "Bass" },
        { "Bass", "Lead",  Key::focusLost, "Lead",   "Lead" },
        { "Bass", "Bass",  Key::focusLost, nullptr,  "Bass" },
        { "",     "",      Key::returnKey, nullptr,  "" },
    };

    for (const auto& c : cases)
    {
        // Each case gets its own target, so the list of writes starts empty and a count is never
        // carried over from the case before.
        RowTarget t;
        t.set (PropertyID ("Name"), c.stored);
        StringPropertyComp row (PropertyID ("Name"), {}, listOf (&t), false, false, 2.0f);
        row.setSize (300, 22);
        row.refresh();
        auto* editor = row.getEditor();
        EXPECT_EQ (editor->getText(), c.stored);

        // Typing is what the field takes at the caret, within its length limit.
        editor->selectAll();
        // The selection made just before is replaced by the inserted text, so "Bass" becomes
        // "Lead" and not "BassLead". The empty case inserts nothing over nothing and so ends on an
        // unchanged text.
        editor->insertTextAtCaret (c.typed);
        EXPECT_TRUE (t.writes.empty()) << "nothing is written while typing";

        // The editor's callbacks are called directly, so the test needs neither a window on screen
        // nor real keyboard focus.
        if (c.key == Key::returnKey)        editor->textEditorReturnKeyPressed (*editor);
        else if (c.key == Key::escapeKey)   editor->textEditorEscapeKeyPressed (*editor);
        else                                editor->focusLost (juce::Component::focusChangedDirectly);

        // This is checked before any pump(), so the write has to happen inside the callback itself
        // and not in a message posted from it.
        if (c.written == nullptr)
        {
            EXPECT_TRUE (t.writes.empty()) << c.typed;
        }
        else
        {
            EXPECT_EQ (writtenTexts (t), juce::StringArray (c.written));
        }

        // Letting queued messages run first shows that no late refresh puts a different text into
        // the field than the one the gesture left there.
        pump();
        EXPECT_EQ (editor->getText(), c.shownAfter);
    }

    // 10,000 characters typed: the field takes 2048 of them.
    RowTarget t;
    StringPropertyComp row (PropertyID ("Name"), {}, listOf (&t), false, false, 2.0f);
    row.getEditor()->insertTextAtCaret (longText);
    row.getEditor()->textEditorReturnKeyPressed (*row.getEditor());
    // One Return gives one write even for the overlong text, and the value is already cut to
    // maxTypedLength, so the limit applies at typing and not only to what is displayed.
    ASSERT_EQ (t.writes.size(), 1u);
    EXPECT_EQ (t.writes[0].value.toString(), juce::String::repeatedString ("w", StringPropComp::maxTypedLength));
}

TEST_F (StandardRowsTest, ATextRowTakesTheFirstFocusAndMultiLineFieldsKeepReturnForNewLines)
{
    // Both flags are off here and on in the next row, and the checks below read them back as the
    // multi-line and read-only states of the editor.
    StringPropertyComp single (PropertyID ("Name"), {}, listOf (&target), false, false, 2.0f);
    StringPropertyComp multi (PropertyID ("Notes"), {}, listOf (&target), true, true, 2.0f);

    EXPECT_TRUE (single.wantsFirstFocus());
    EXPECT_TRUE (single.getWantsKeyboardFocus());
    EXPECT_FALSE (single.getEditor()->isMultiLine());
    EXPECT_TRUE (multi.getEditor()->isMultiLine());
    EXPECT_TRUE (multi.getEditor()->getReturnKeyStartsNewLine());
    EXPECT_TRUE (multi.getEditor()->isReadOnly());
    EXPECT_FALSE (single.getEditor()->isReadOnly());

    // The label keeps its area: with label width 2 of 8 columns the field starts at a quarter.
    single.setSize (400, 22);
    // 400 × 2 / 8 = 100 pixels go to the label, which leaves 300 for the field over the full
    // height of the row.
    EXPECT_EQ (single.getEditor()->getBounds(), juce::Rectangle<int> (100, 0, 300, 22));
}

TEST_F (StandardRowsTest, AWriteThatRebuildsThePanelLeavesTheEditorAliveUntilItHasReturned)
{
    quorvelle_engine::SelectionManager manager;
    RowTarget second;
    second.description = "Second";
    // The hook is shared by the panel class and not owned by one panel, so it is set before the
    // first selection. It takes the selection from the set, so the same rows serve whichever
    // target is selected later.
    RowTargetPanelClass::buildRows = [] (RowTarget& t, UIPropertySet& set)
    {
        set.addProperty (new StringPropertyComp (PropertyID ("Name"), {}, set.selection, false, false, 2.0f), 0, 0, 16);
        set.addProperty (new HuePropertyComp (PropertyID ("Colour"), {}, set.selection, true, 0.0f), 16, 0, 16);
        juce::ignoreUnused (t);
    };

    // Declared after the manager and the second target, the holder is destroyed before both of
    // them.
    DetailComponentHolder holder (manager);
    holder.setSize (800, 220);
    // Selecting only announces the change. The holder builds its panel while pump() runs, so the
    // panel is looked up after that.
    manager.select (&target, false);
    pump();
    ASSERT_NE (holder.getPanel(), nullptr);

    // The panel class moves the selection on at each write and rebuilds the panel at
    // once, as a panel that turns into another object's would.
    target.afterWrite = [&] (const juce::var&) { manager.select (&second, false); holder.updateContent(); };

    // Rows keep the order in which the hook added them: index 0 is the text row and index 1 the
    // colour row.
    auto* row = dynamic_cast<StringPropertyComp*> (holder.getPanel()->getPropertySet().rows[0].get());
    ASSERT_NE (row, nullptr);
    // A SafePointer turns null when its component is deleted, which lets the test watch the
    // editor's lifetime without touching freed memory.
    juce::Component::SafePointer<StringPropComp> editor (row->getEditor());
    // Passing false sends no change message, so the write that follows comes from the Return
    // callback alone.
    editor->setText ("Renamed", false);
    editor->textEditorReturnKeyPressed (*editor);

    EXPECT_EQ (writtenTexts (target), juce::StringArray ("Renamed"));
    // The holder already shows the second object although no message has run since the write, so
    // the rebuild really took place inside the write callback.
    EXPECT_EQ (holder.getPanel()->getPropertySet().selection.getFirst(), &second);
    EXPECT_NE (editor, nullptr) << "the old rows go only after the write";
    pump();
    EXPECT_EQ (editor, nullptr);

    // The colour strip: a click writes twice, the panel is rebuilt at the first write.
    auto* hueRow = dynamic_cast<HuePropertyComp*> (holder.getPanel()->getPropertySet().rows[1].get());
    ASSERT_NE (hueRow, nullptr);
    // The hook now selects the first target again, so the panel is replaced while this strip is
    // still handling its mouse press.
    second.afterWrite = [&] (const juce::var&) { manager.select (&target, false); holder.updateContent(); };
    auto* hue = hueRow->getEditor();
    // The press writes and triggers the rebuild; the release is then sent to the same old strip
    // through a raw pointer. That works only because the old rows are kept until the message loop
    // runs.
    hue->mouseDown (rowMouseEvent (*hue, { 20.0f, 5.0f }));
    hue->mouseUp (rowMouseEvent (*hue, { 20.0f, 5.0f }));
    pump();
    // Both writes reach the second object, because the old row keeps its own selection although
    // the panel has moved on to the first one.
    EXPECT_EQ (second.writes.size(), 2u);
}

TEST_F (StandardRowsTest, ARowWhoseObjectIsDeletedWhileShownEmptiesItsPanel)
{
    quorvelle_engine::SelectionManager manager;
    RowTargetPanelClass::buildRows = [] (RowTarget&, UIPropertySet& set)
    {
        set.addChoiceProperty (PropertyID ("Mode"), { "A", "B" }, {}, 0, 0, 8);
        set.addButtonProperty (PropertyID ("Reset"), {}, 3, 8, 0, 8);
        set.addNumberProperty (PropertyID ("Gain"), {}, 16, 0, 8, 0.0, 1.0, 0.01, 4.0f, 1.0, false);
    };

    DetailComponentHolder holder (manager);
    holder.setSize (800, 220);
    auto doomed = std::make_unique<RowTarget>();
    manager.select (doomed.get(), false);
    pump();
    ASSERT_NE (holder.getPanel(), nullptr);
    // The set is copied, and the copy keeps its rows alive after the panel has gone. Without it
    // there would be no rows left to question below.
    auto set = holder.getPanel()->getPropertySet();

    // The object is deleted while it is still selected and shown, with no deselection first. The
    // panel has to notice that by itself once messages run.
    doomed.reset();
    pump();
    EXPECT_EQ (holder.getPanel(), nullptr);

    // The rows still held answer nothing and write nothing.
    for (auto* row : set.rows)
    {
        // The row's own selection list drops the deleted object, so refresh() and getValue() work
        // on an empty list and the value comes back void.
        EXPECT_TRUE (row->getSelection().isEmpty());
        row->refresh();
        EXPECT_TRUE (row->getValue().isVoid());
    }

    auto* button = dynamic_cast<ButtonPropertyComp*> (set.rows[1].get())->getEditor();
    // No result is compared here. The point is that a click on a row with an empty selection runs
    // to its end without reaching for the deleted object.
    button->triggerClick();
    pump();
}

//==============================================================================
TEST_F (StandardRowsTest, AChoiceRowShowsItsLabelAndValueAndWritesThePickedString)
{
    // The answer is the menu's one-based item number, with 0 for a dismissed menu. With the
    // options Stereo, Mono, Left, Mono, answer 3 writes "Left", answers 2 and 4 both write "Mono",
    // and 9 lies outside the list. The text is written, not the number.
    struct Case { const char* label; const char* stored; int answer; const char* caption; const char* written; };
    const Case cases[] =
    {
        { "Mode",  "Stereo", 3, "Mode: Stereo",  "Left" },
        { "Mode:", "Stereo", 2, "Mode: Stereo",  "Mono" },
        { "Mode",  "",       0, "Mode: ",        nullptr },
        // A text that stands for several values shows as it is.
        { "Mode",  "(mixed)", 4, "Mode: (mixed)", "Mono" },
        // An answer the menu could not give writes nothing.
        { "Mode",  "Stereo", 9, "Mode: Stereo",  nullptr },
    };

    for (const auto& c : cases)
    {
        RowTarget t;
        // The property's name doubles as the row's label, so the case with "Mode:" shows that a
        // colon already in the name is not doubled in the caption.
        t.set (PropertyID (c.label), c.stored);
        UIPropertySet set (listOf (&t));
        set.addChoiceProperty (PropertyID (c.label), { "Stereo", "Mono", "Left", "Mono" }, {}, 0, 0, 8);
        auto* row = dynamic_cast<ChoicePropertyComp*> (set.rows[0].get());
        ASSERT_NE (row, nullptr);
        row->setSize (200, 22);
        row->refresh();
        auto* option = row->getEditor();
        EXPECT_EQ (option->getBounds(), row->getLocalBounds());
        EXPECT_EQ (option->getName(), juce::String (c.caption) + "<p>");
        EXPECT_FALSE (row->getWantsKeyboardFocus());

        // The answer is queued before the click, because the menu opens while pump() runs and
        // takes its answer at that moment.
        responder.menuAnswers.push_back (c.answer);
        option->triggerClick();
        pump();

        // The responder lives as long as the whole test, so its list is emptied after each case to
        // keep this count at one.
        ASSERT_EQ (responder.menusShown.size(), 1u);
        EXPECT_EQ (responder.menusShown.back(), juce::StringArray ({ "Stereo", "Mono", "Left", "Mono" }));
        responder.menusShown.clear();

        if (c.written == nullptr)
        {
            EXPECT_TRUE (t.writes.empty()) << c.answer;
        }
        else
        {
            ASSERT_EQ (t.writes.size(), 1u);
            EXPECT_TRUE (t.writes[0].value.isString());
            EXPECT_EQ (t.writes[0].value.toString(), c.written);
            // The text after the last colon is cut and ": " put back, so "Mode" and "Mode:" both
            // end up as "Mode: Mono<p>" after Mono is picked. A label without a colon is returned
            // whole by that call.
            EXPECT_EQ (option->getName(), juce::String (c.label).upToLastOccurrenceOf (":", false, false)
                                            + ": " + c.written + "<p>");
        }
    }

    // Without a row the button shows only its arrow.
    OptionComp loose ({ "A" });
    EXPECT_EQ (loose.getName(), "<p>");
}

TEST_F (StandardRowsTest, EachButtonModeWritesWhatItsModeSays)
{
    // Momentary: the caption follows a non-empty value and is what a click writes.
    UIPropertySet set (listOf (&target));
    set.addButtonProperty (PropertyID ("Play"), "Plays it", 3, 0, 0, 8, 'p');
    set.addToggleButtonProperty (PropertyID ("Loop"), {}, 3, 8, 0, 8);
    set.addIconButtonProperty (PropertyID ("Solo"), {}, 16, 0, 8, 0.6f, new juce::Path (PredefinedGraphics::getInstance().information));

    auto* play = dynamic_cast<ButtonPropertyComp*> (set.rows[0].get())->getEditor();
    auto* loop = dynamic_cast<ButtonPropertyComp*> (set.rows[1].get())->getEditor();
    auto* solo = dynamic_cast<ButtonPropertyComp*> (set.rows[2].get())->getEditor();
    ASSERT_TRUE (play != nullptr && loop != nullptr && solo != nullptr);

    // Nothing is stored under "Play" yet, so the caption falls back to the property's name.
    set.rows[0]->refresh();
    EXPECT_EQ (play->getName(), "Play");
    target.set (PropertyID ("Play"), "Stop");
    set.rows[0]->refresh();
    EXPECT_EQ (play->getName(), "Stop");
    EXPECT_EQ (play->getTooltip(), "Plays it");
    EXPECT_TRUE (play->isRegisteredForShortcut (juce::KeyPress ('p')));
    EXPECT_FLOAT_EQ (play->iconIndent, 0.5f);
    play->triggerClick();
    pump();
    // The click writes the caption as it stands, here the stored "Stop" and not the property's
    // name "Play".
    EXPECT_EQ (writtenTexts (target), juce::StringArray ("Stop"));
    target.writes.clear();

    // Toggle: the light flips at once, from its own state, even when the panel ignores the write.
    target.storeWrites = false;
    // The light is on before the first click although nothing is stored. The two clicks then write
    // true and false in turn, which could not come from the target, as it keeps neither.
    EXPECT_TRUE (loop->isShowingActiveLight());
    loop->triggerClick();
    pump();
    loop->triggerClick();
    pump();
    ASSERT_EQ (target.writes.size(), 2u);
    EXPECT_TRUE (target.writes[0].value.isBool());
    EXPECT_TRUE ((bool) target.writes[0].value);
    EXPECT_FALSE ((bool) target.writes[1].value);
    target.writes.clear();
    target.storeWrites = true;

    // Highlight: the opposite of the stored value, lit to match.
    for (const bool stored : { false, true })
    {
        // With false stored the click writes true and lights the button; with true stored it
        // writes false and puts the light out. The writes pile up over the two passes, so the last
        // one is read.
        target.set (PropertyID ("Solo"), stored);
        solo->triggerClick();
        pump();
        ASSERT_FALSE (target.writes.empty());
        EXPECT_EQ ((bool) target.writes.back().value, ! stored);
        EXPECT_EQ (solo->isHighlighted(), ! stored);
    }

    // A button whose first object has gone does nothing.
    auto gone = std::make_unique<RowTarget>();
    // The row is built while its object still exists, and the object is deleted afterwards. As
    // with the emptied panel, running the click and the refresh to the end is the whole check.
    ButtonPropertyComp orphan (PropertyID ("Play"), {}, listOf (gone.get()), 3, 0, 0.4f, false, nullptr, nullptr);
    gone.reset();
    orphan.getEditor()->triggerClick();
    orphan.refresh();
    pump();
}

//==============================================================================
TEST_F (StandardRowsTest, AFileRowPlacesItsFieldAndBrowseButtonAndBrowsesThroughThePanel)
{
    // The figures follow from a square button four pixels smaller than the row's height and two
    // from the right edge, with the field ending three pixels before it. For 300 by 20 the button
    // is 16 wide at 300 - 16 - 2 = 282, and the field runs from 100 to 279. For 10 by 3 the size
    // would be -1, which gives x = 9 and a width held at 0.
    struct Case { int width, height; float labelWidth; juce::Rectangle<int> field, button; };
    const Case cases[] =
    {
        { 300, 20, 8.0f / 3.0f, { 100, 0, 179, 20 }, { 282, 2, 16, 16 } },
        { 400, 24, 2.0f,        { 100, 0, 275, 24 }, { 378, 2, 20, 20 } },
        { 10,  3,  4.0f,        { 5, 0, 1, 3 },      { 9, 2, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        FilePropertyComp row (PropertyID ("File"), {}, listOf (&target), false, c.labelWidth);
        row.setSize (c.width, c.height);
        EXPECT_EQ (row.getEditor()->getBounds(), c.field) << c.width;
        EXPECT_EQ (row.getBrowseButton().getBounds(), c.button) << c.width;
    }

    target.set (PropertyID ("File"), "/tmp/a.wav");
    UIPropertySet set (listOf (&target));
    set.addFileProperty (PropertyID ("File"), {}, 2, 32, true, 4.0f);
    auto* row = dynamic_cast<FilePropertyComp*> (set.rows[0].get());
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->gridX, 0);
    EXPECT_EQ (row->gridY, 2);
    EXPECT_EQ (row->getBrowseButton().getTooltip(), "Click to change this file");
    row->refresh();
    EXPECT_EQ (row->getEditor()->getText(), "/tmp/a.wav");
    EXPECT_FALSE (row->getEditor()->isReadOnly());

    row->getBrowseButton().triggerClick();
    pump();
    // Browsing goes out as an ordinary write of a command text, so the panel class that receives
    // it is the one that decides what to open.
    EXPECT_EQ (writtenTexts (target), juce::StringArray ("$browse"));

    // Return with the same text writes nothing; typed text is written.
    target.writes.clear();
    row->getEditor()->textEditorReturnKeyPressed (*row->getEditor());
    EXPECT_TRUE (target.writes.empty());
    row->getEditor()->setText ("/tmp/b.wav", false);
    // setText() alone writes nothing. Return compares the field with the value and writes because
    // the two now differ.
    row->getEditor()->textEditorReturnKeyPressed (*row->getEditor());
    EXPECT_EQ (writtenTexts (target), juce::StringArray ("/tmp/b.wav"));

    // Read-only unless made editable.
    FilePropertyComp fixed (PropertyID ("File"), {}, listOf (&target), false, 4.0f);
    EXPECT_TRUE (fixed.getEditor()->isReadOnly());
}

TEST_F (StandardRowsTest, TheFieldsFontFollowsTheirHeight)
{
    // The font is 0.78 of the height, with the height held between 20 and 23: 22 gives 17.16,
    // while 18 and 19 count as 20 (15.6) and 40 counts as 23 (17.94).
    struct Case { int height; float font; };
    const Case cases[] = { { 18, 15.6f }, { 19, 15.6f }, { 20, 15.6f }, { 22, 17.16f }, { 23, 17.94f }, { 40, 17.94f } };

    for (const auto& c : cases)
    {
        FilePropComp file (true);
        file.setSize (100, c.height);
        EXPECT_NEAR (file.getFont().getHeight(), c.font, 1.0e-3f) << c.height;

        StringPropertyComp row (PropertyID ("Name"), {}, listOf (&target), false, false, 0.0f);
        row.setSize (100, c.height);
        EXPECT_NEAR (row.getEditor()->getFont().getHeight(), c.font, 1.0e-3f) << c.height;
    }
}

//==============================================================================
TEST_F (StandardRowsTest, AClickOnTheHueStripWritesTheColourOfTheCellUnderTheMouse)
{
    const auto hueColour = [] (float hue) { return juce::Colours::red.withHue (hue).withSaturation (0.7f); };
    const auto hex = [] (juce::Colour c) { return juce::String::toHexString ((int) c.getARGB()); };

    // With the "none" cell the 200 pixels hold ten cells, so x = 25 lies in cell 1, which is hue
    // 0. Without it there are nine, and x = 199 is hue 8/9 either way. Past the right end, hue
    // 0.99 selects cell 0.99 × 9 + 1 = 9.91, cut to 9.
    struct Case { bool allowNone; int x; juce::String written; int selectedAfter; };
    const Case cases[] =
    {
        { true,  15,  "0",                               0 },
        { true,  25,  hex (hueColour (0.0f)),            1 },
        { true,  199, hex (hueColour (8.0f / 9.0f)),     9 },
        // Past either end: the hue stays within 0 .. 0.99.
        { true,  260, hex (hueColour (0.99f)),           9 },
        { true,  -30, "0",                               0 },
        { false, -30, hex (hueColour (0.0f)),            0 },
        { false, 199, hex (hueColour (8.0f / 9.0f)),     8 },
        { false, 230, hex (hueColour (0.99f)),           8 },
    };

    for (const auto& c : cases)
    {
        RowTarget t;
        HuePropertyComp row (PropertyID ("Colour"), {}, listOf (&t), c.allowNone, 0.0f);
        row.setSize (200, 20);
        auto* strip = row.getEditor();
        ASSERT_EQ (strip->getBounds(), row.getLocalBounds());

        strip->mouseDown (rowMouseEvent (*strip, { (float) c.x, 10.0f }));
        strip->mouseUp (rowMouseEvent (*strip, { (float) c.x, 10.0f }));
        // The press and the release each write, so one click gives the same colour twice.
        EXPECT_EQ (writtenTexts (t), juce::StringArray (c.written, c.written)) << c.x;

        pump();
        EXPECT_EQ (strip->getSelectedIndex(), c.selectedAfter) << c.x;
    }
}

TEST_F (StandardRowsTest, TheHueStripSelectsTheCellOfTheStoredColour)
{
    // The cell is the hue times nine with the fraction cut off, plus one when a "none" cell comes
    // first. A text without digits reads as 0 and so selects the first cell.
    struct Case { bool allowNone; juce::String stored; int selected; };
    const Case cases[] =
    {
        { true,  "0",        0 },
        { false, "0",        0 },
        { true,  "ff4cc3ff", 6 },         // hue 0.556: 0.556 × 9 + 1 = 6.00
        { false, "ff4cc3ff", 5 },         // 0.556 × 9 = 5.00
        { true,  "#ffd941a5", 9 },        // hue 0.890, the "#" skipped
        { true,  "no digits", 0 },
    };

    for (const auto& c : cases)
    {
        RowTarget t;
        t.set (PropertyID ("Colour"), c.stored);
        HuePropertyComp row (PropertyID ("Colour"), {}, listOf (&t), c.allowNone, 0.0f);
        row.refresh();
        EXPECT_EQ (row.getEditor()->getSelectedIndex(), c.selected) << c.stored;
    }

    // Ten cells over 100 pixels: 9.8 each, rounded cumulatively.
    HueComp strip (true);
    strip.setSize (100, 20);
    // The cells lie between x = 1 and x = 99. Their edges fall at 1, 10.8, 20.6, 30.4 and so on,
    // rounded to 1, 11, 21, 30, which gives widths of 10, 10 and 9. Rounding the edges and not the
    // widths keeps the sum at 98.
    const int widths[] = { 10, 10, 9, 10, 10, 10, 10, 9, 10, 10 };
    int x = 1;
    for (int e = 0; e < 10; ++e)
    {
        EXPECT_EQ (strip.getCellBounds (e), juce::Rectangle<int> (x + 1, 2, widths[e] - 2, 16)) << e;
        x += widths[e];
    }

    EXPECT_EQ (HueComp (false).numCells, 9);
}

//==============================================================================
TEST_F (StandardRowsTest, TheInformationRowShowsItsTextInABubbleOnlyWhenThereIsText)
{
    InfoPropertComp row (PropertyID ("Why"), {}, listOf (&target));
    row.setSize (50, 30);
    EXPECT_EQ (row.getIconArea(), juce::Rectangle<float> (3.0f, 3.0f, 44.0f, 24.0f));

    // The target has no value for this property yet, so the press finds no text and opens nothing.
    row.mouseDown (rowMouseEvent (row, { 5.0f, 5.0f }));
    pump();
    EXPECT_TRUE (responder.bubbles.empty());

    target.set (PropertyID ("Why"), "Because the track feeds a sub-mix");
    row.mouseDown (rowMouseEvent (row, { 5.0f, 5.0f }));
    pump();
    ASSERT_EQ (responder.bubbles.size(), 1u);
    EXPECT_EQ (responder.bubbles[0].text, "Because the track feeds a sub-mix");
    EXPECT_EQ (responder.bubbles[0].target, &row);

    row.mouseExit (rowMouseEvent (row, { 60.0f, 5.0f }));
    pump();
    // At least one hide is asked for, not exactly one, so an additional hide does no harm to the
    // test.
    EXPECT_GE (responder.numBubbleHides, 1);

    // The icon is drawn in the scheme's text colour inside its area, centred.
    const auto image = paintComponent (row, juce::Colours::transparentBlack);
    // The bounds start crossed over, so a picture with nothing drawn leaves right below left and
    // fails the check after the loops. The alpha threshold leaves out the faint pixels of smoothed
    // edges.
    int left = 50, right = -1;
    for (int px = 0; px < 50; ++px)
        for (int py = 0; py < 30; ++py)
            if (image.getPixelAt (px, py).getAlpha() > 0x40)
            {
                left = std::min (left, px);
                right = std::max (right, px);
                EXPECT_TRUE (py >= 2 && py <= 27) << py;
            }
    ASSERT_GT (right, left);
    EXPECT_NEAR ((left + right) / 2.0, 25.0, 2.0);

    // A colour of another row follows the scheme as it changes.
    juce::Colour colour = juce::Colours::red;
    // The row follows the variable itself and not its value at this moment: it is changed to blue
    // after construction, and the painting below has to show blue.
    InfoPropertComp coloured (PropertyID ("Why"), {}, listOf (&target), PredefinedGraphics::getInstance().information, colour);
    coloured.setSize (30, 30);
    EXPECT_EQ (coloured.getIconArea(), juce::Rectangle<float> (0.0f, 0.0f, 30.0f, 30.0f));
    colour = juce::Colours::blue;
    const auto blue = paintComponent (coloured, juce::Colours::transparentBlack);
    bool anyBlue = false;
    for (int px = 0; px < 30; ++px)
        anyBlue = anyBlue || (blue.getPixelAt (px, 15).getAlpha() > 0x80 && blue.getPixelAt (px, 15).getBlue() > 0x80);
    EXPECT_TRUE (anyBlue);
}

TEST_F (StandardRowsTest, ACustomRowNeverDeletesTheComponentItShows)
{
    // It lives outside the block, so it outlasts the set, the row and the panel. Being on the
    // stack, it could not survive a row that deleted its content.
    juce::Component custom;
    {
        UIPropertySet set (listOf (&target));
        auto* row = new CustomPropertyComp (PropertyID ("Extra"), {}, set.selection);
        row->setContentComponent (&custom);
        set.addProperty (row, 0, 0, 8);
        UIPropertyPanel panel (set, 8, 1);
        panel.setSize (400, 24);
        EXPECT_EQ (custom.getParentComponent(), row);
        // The content gets the area right of the label, from the middle of the 400 pixels, and
        // ends four pixels before the right edge.
        EXPECT_EQ (custom.getBounds(), juce::Rectangle<int> (200, 0, 196, 24));

        juce::Component other;
        row->setContentComponent (&other);
        EXPECT_EQ (custom.getParentComponent(), nullptr);
        row->setContentComponent (nullptr);
        EXPECT_EQ (other.getParentComponent(), nullptr);
        // The component is put back so that the row is destroyed while it still shows it, which is
        // the case checked after the block.
        row->setContentComponent (&custom);
    }

    EXPECT_EQ (custom.getParentComponent(), nullptr);
}
