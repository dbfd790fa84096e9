// The centred text editor headless: its text sections and atoms, the fitted line it lays
// out (caret positions, clicks, squeezing), typing undone in steps, the selection with
// Shift, the keys it leaves alone, its messages, and its drawing of the selection.

#include "../quorvelle_EffectTestHelpers.h"
#include <quorvelle_effects/editor/quorvelle_CentredTextEditor.h>
#include <quorvelle_effects/lookandfeel/quorvelle_PluginLookAndFeel.h>

using namespace quorvelle;
using namespace quorvelle_test;

namespace
{
    // Joins each atom's text with its own character count, so a count that disagrees with the text
    // shows up in the comparison. Line breaks are spelled out to be readable in a failure message:
    // an atom holding a single line feed becomes "<LF>/1".
    juce::StringArray atomTexts (const TextSection& s)
    {
        juce::StringArray texts;

        for (auto& a : s.atoms)
            texts.add (a.text.replace ("\r", "<CR>").replace ("\n", "<LF>") + "/" + juce::String (a.numChars));

        return texts;
    }

    // Keeps the callbacks in the order they arrive, so one comparison checks both which messages
    // came and their sequence. Escape also records whether text was still selected at the moment
    // of the call, which a check made afterwards could not tell.
    struct Messages  : CentredTextEditor::Listener
    {
        void textEditorTextChanged (CentredTextEditor&) override        { log.add ("changed"); }
        void textEditorReturnKeyPressed (CentredTextEditor&) override   { log.add ("return"); }
        void textEditorEscapeKeyPressed (CentredTextEditor& e) override
        {
            log.add (e.getHighlightedRegion().isEmpty() ? "escape, nothing selected" : "escape, text selected");
        }
        void textEditorFocusLost (CentredTextEditor&) override          { log.add ("focus lost"); }

        juce::StringArray log;
    };

    /** Lets every posted message arrive. */
    void deliverMessages()
    {
        bool done = false;
        // The callback is queued behind the messages already waiting, so once it has set the flag
        // those have been delivered. Tests call this before reading the log, and before clearing
        // it when an earlier message must not leak into the next check.
        juce::MessageManager::callAsync ([&] { done = true; });
        pumpUntil ([&] { return done; });
    }

    // Builds an event to hand straight to the editor's mouse methods, without a real mouse. x is
    // in the component's own coordinates and y is half its height, on the single line of text.
    // Position and mouse-down position are the same point and the dragged flag is false, so it
    // reads as a plain click.
    juce::MouseEvent clickAt (juce::Component& c, float x, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                              int clicks = 1)
    {
        const juce::Point<float> at (x, (float) c.getHeight() / 2.0f);
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), clicks, false);
    }

    void type (CentredTextEditor& e, const juce::String& text)
    {
        // Sends one key press per character, with key code 0 and only the text character set, so
        // no shortcut or navigation key can match. The message loop does not run between the
        // characters, so no timer can fire in the middle of a call.
        for (auto c : text)
            e.keyPressed (juce::KeyPress (0, {}, c));
    }

    // commandModifier is Ctrl on Windows and Linux and Cmd on macOS, so the same key press means
    // undo on each platform.
    const juce::KeyPress ctrlZ ('z', juce::ModifierKeys::commandModifier, 0);

    // Gives each test a fresh editor of 200 by 24 pixels with scheme 0. The tests work out centres
    // and click positions from that width: x = 3 lies left of a short text and x = 197 right of
    // it.
    class CentredTextEditorTest  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            editor.setLookAndFeel (&PluginLookAndFeelInstances::getInstance()->getScheme (0));
            editor.setBounds (0, 0, 200, 24);
            editor.addListener (&messages);
        }

        void TearDown() override
        {
            // messages is declared after editor and so is destroyed first. Removing it here keeps
            // the editor from holding a pointer to a listener that is gone. The look and feel
            // belongs to the shared instances, so it is detached as well.
            editor.removeListener (&messages);
            editor.setLookAndFeel (nullptr);
        }

        CentredTextEditor editor;
        Messages messages;
    };
}

TEST (TextSectionTest, TextIsCutIntoWordsBlanksAndLineBreaks)
{
    struct Case { const char* text; const char* atoms; };
    // Expected atoms in the format of atomTexts. A run of blanks is one atom, a carriage return
    // with its line feed counts as one character, and a lone carriage return keeps an atom of its
    // own. Sign, digits and point stay together as one word, and empty text gives no atoms at all.
    const Case cases[] = {
        { "ab  cd",     "ab/2|  /2|cd/2" },
        { "a\r\nb",     "a/1|<LF>/1|b/1" },
        { "a\rb\nc",    "a/1|<CR>/1|b/1|<LF>/1|c/1" },
        { "\t x",       "\t /2|x/1" },
        { "-6.5 dB",    "-6.5/4| /1|dB/2" },
        { "",           "" },
    };

    const juce::Font font (14.0f);

    for (auto& c : cases)
    {
        TextSection s (c.text, font, juce::Colours::white);
        EXPECT_EQ (atomTexts (s).joinIntoString ("|"), c.atoms) << c.text;

        // The width stored in an atom has to equal a fresh measurement of its whole text, since a
        // line laid out from stored widths would drift from what is drawn.
        for (auto& a : s.atoms)
            EXPECT_FLOAT_EQ (a.width, font.getStringWidthFloat (a.text)) << c.text;
    }
}

TEST (TextSectionTest, SplittingAndAppendingKeepTheCharactersAndMergeWordsAtTheSeam)
{
    const juce::Font font (14.0f);

    // Split inside a word: both halves measured again.
    TextSection hello ("hello", font, juce::Colours::white);
    // split keeps the first two characters in hello and hands back the rest as a new section. The
    // cut falls inside the only atom, so that atom becomes "he" and "llo", and neither half can go
    // on using the old width.
    auto rest = hello.split (2);
    EXPECT_EQ (atomTexts (hello).joinIntoString ("|"), "he/2");
    EXPECT_EQ (atomTexts (*rest).joinIntoString ("|"), "llo/3");
    EXPECT_FLOAT_EQ (hello.atoms[0].width, font.getStringWidthFloat ("he"));
    EXPECT_FLOAT_EQ (rest->atoms[0].width, font.getStringWidthFloat ("llo"));

    // Split at an atom's start moves that atom and the later ones.
    TextSection words ("ab cd", font, juce::Colours::white);
    // Index 2 is where the blank begins, so no atom has to be cut, and neither side may be left
    // with an empty one.
    auto second = words.split (2);
    EXPECT_EQ (atomTexts (words).joinIntoString ("|"), "ab/2");
    EXPECT_EQ (atomTexts (*second).joinIntoString ("|"), " /1|cd/2");

    struct Case { const char* first; const char* second; const char* joined; };
    // Atoms merge only where a word meets a word. In "x y" + "z w" the seam joins "y" and "z" into
    // "yz", while a blank on either side of the seam keeps the words apart. An empty first section
    // adds no empty atom.
    const Case cases[] = {
        { "ab", "cd",   "abcd/4" },
        { "ab ", "cd",  "ab/2| /1|cd/2" },
        { "ab", " cd",  "ab/2| /1|cd/2" },
        { "", "cd",     "cd/2" },
        { "x y", "z w", "x/1| /1|yz/2| /1|w/1" },
    };

    for (auto& c : cases)
    {
        TextSection a (c.first, font, juce::Colours::white), b (c.second, font, juce::Colours::white);
        a.append (b);
        EXPECT_EQ (atomTexts (a).joinIntoString ("|"), c.joined) << c.first << "+" << c.second;
        // append takes the atoms out of b, so b must not be used afterwards as if it still held
        // its text.
        EXPECT_TRUE (b.atoms.isEmpty());
        EXPECT_EQ (a.getText(), juce::String (c.first) + c.second);

        // A merged word is measured as a whole: "abcd" must carry its own width, which need not be
        // the sum of "ab" and "cd" where the font kerns.
        for (auto& atom : a.atoms)
            EXPECT_FLOAT_EQ (atom.width, font.getStringWidthFloat (atom.text)) << atom.text;
    }
}

TEST_F (CentredTextEditorTest, SettingTheSameTextAgainSendsNothingAndKeepsTheUndoHistory)
{
    editor.setText ("12");
    deliverMessages();
    EXPECT_EQ (messages.log, juce::StringArray ("changed"));
    EXPECT_FALSE (editor.getUndoManager().canUndo()) << "setText is not undoable";

    // The caret of the empty editor stood at the end, so setText moved it behind "12" and the
    // typed character is appended, giving "123".
    type (editor, "3");
    ASSERT_TRUE (editor.getUndoManager().canUndo());
    // The message for the typed "3" has to arrive before the log is cleared, or it would be taken
    // for one sent by the setText below.
    deliverMessages();
    messages.log.clear();

    editor.setText ("123");
    deliverMessages();
    EXPECT_TRUE (messages.log.isEmpty());
    EXPECT_TRUE (editor.getUndoManager().canUndo());

    // A text that differs replaces the content and empties the undo history. The caret stood at 3,
    // the end of "123", and moves to 1, the end of "4".
    editor.setText ("4");
    EXPECT_FALSE (editor.getUndoManager().canUndo());
    EXPECT_EQ (editor.getCaretPosition(), 1) << "a caret at the old end goes to the new end";
}

TEST_F (CentredTextEditorTest, LineBreaksTypedOrPastedBecomeSpaces)
{
    // Here each break character becomes a space of its own, so the pair "\r\n" gives two. The
    // eight characters inserted stay eight, which puts the caret at 8.
    editor.insertTextAtCaret ("1\r\n2\n3\r4");
    EXPECT_EQ (editor.getText(), "1  2 3 4");
    EXPECT_EQ (editor.getCaretPosition(), 8);

    // Typing over a selection replaces it, the caret after the new text.
    editor.setHighlightedRegion ({ 2, 5 });
    type (editor, "x");
    EXPECT_EQ (editor.getText(), "1 x3 4");
    EXPECT_EQ (editor.getCaretPosition(), 3);
    EXPECT_TRUE (editor.getHighlightedRegion().isEmpty());
}

TEST_F (CentredTextEditorTest, TheCaretOfAnEmptyEditorStandsInItsMiddle)
{
    // Without any text the caret is placed from the editor's width: 200 / 2 = 100. After the
    // resize to 51 the middle is 25.5, which is cut down to 25.
    EXPECT_EQ (editor.getCaretRectangle(), juce::Rectangle<int> (100, 1, 2, 14));

    editor.setSize (51, 24);
    EXPECT_EQ (editor.getCaretRectangle().getX(), 25);
}

TEST_F (CentredTextEditorTest, ClicksAndKeysPutTheCaretAtEitherEndOfCentredText)
{
    editor.setText ("-12.5");
    const auto first = editor.getCaretRectangleForCharIndex (0);
    const auto last = editor.getCaretRectangleForCharIndex (5);
    const float width = editor.getFont().getStringWidthFloat ("-12.5");

    // Centred: as much room on either side.
    EXPECT_NEAR ((float) first.getX(), (200.0f - width) / 2.0f, 1.0f);
    EXPECT_NEAR ((float) last.getX(), (200.0f + width) / 2.0f, 1.0f);
    EXPECT_GT (first.getY(), 0);
    EXPECT_EQ (first.getHeight(), juce::roundToInt (editor.getFont().getAscent() + editor.getFont().getDescent()));

    struct Case { const char* what; std::function<void()> act; int caret; };
    const juce::KeyPress home (juce::KeyPress::homeKey), end (juce::KeyPress::endKey), up (juce::KeyPress::upKey),
                         down (juce::KeyPress::downKey), left (juce::KeyPress::leftKey);
    // The click inside a glyph lands one pixel right of the first character's left edge, nearer to
    // that edge than to the next one, so the caret goes to 0. On a single line Up and Down have no
    // other line to go to and act like Home and End.
    const Case cases[] = {
        { "click left of the text",  [&] { editor.mouseDown (clickAt (editor, 3.0f)); },     0 },
        { "click right of the text", [&] { editor.mouseDown (clickAt (editor, 197.0f)); },   5 },
        { "click inside a glyph",    [&] { editor.mouseDown (clickAt (editor, (float) first.getX() + 1.0f)); }, 0 },
        { "Home",                    [&] { editor.keyPressed (home); },                      0 },
        { "End",                     [&] { editor.keyPressed (end); },                       5 },
        { "Up",                      [&] { editor.keyPressed (up); },                        0 },
        { "Down",                    [&] { editor.keyPressed (down); },                      5 },
        { "Left from the end",       [&] { editor.setCaretPosition (5); editor.keyPressed (left); }, 4 },
    };

    for (auto& c : cases)
    {
        // Each case starts from 2, a position that none of them expects, so an action that does
        // nothing cannot pass.
        editor.setCaretPosition (2);
        c.act();
        EXPECT_EQ (editor.getCaretPosition(), c.caret) << c.what;
        EXPECT_TRUE (editor.getHighlightedRegion().isEmpty()) << c.what;
    }

    // Shift extends the selection from where the caret was.
    editor.setCaretPosition (2);
    editor.keyPressed (juce::KeyPress (juce::KeyPress::endKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (2, 5));
    // The fixed end of the selection stays at 2 while the caret jumps from 5 to 0. The range is
    // still reported with its smaller end first, as 0 to 2.
    editor.mouseDown (clickAt (editor, 3.0f, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier)));
    EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (0, 2)) << "the caret passed the fixed start";

    // Ctrl with the arrows and Backspace go by words.
    editor.setText ("ab cd.ef");
    editor.setCaretPosition (8);
    // From the end at 8 the caret goes to 6, the start of "ef". Ctrl with Backspace then removes
    // only the point at index 5, not "cd." as one word.
    editor.keyPressed (juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_EQ (editor.getCaretPosition(), 6);
    editor.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey, juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_EQ (editor.getText(), "ab cdef") << "the point is a word of its own";
}

TEST_F (CentredTextEditorTest, TypingIsUndoneInStepsThatEndAfterAPause)
{
    editor.setText ("");
    type (editor, "12");

    // The holder's timer ends the step once 200 ms have passed without typing: a new
    // transaction is begun, with nothing in it yet.
    ASSERT_TRUE (pumpUntil ([&] { return editor.getUndoManager().getNumActionsInCurrentTransaction() == 0; }, 3000));
    type (editor, "3");
    EXPECT_EQ (editor.getText(), "123");

    EXPECT_TRUE (editor.keyPressed (ctrlZ));
    EXPECT_EQ (editor.getText(), "12");
    EXPECT_TRUE (editor.keyPressed (ctrlZ));
    EXPECT_EQ (editor.getText(), "");

    // Redo brings both steps back.
    const juce::KeyPress ctrlY ('y', juce::ModifierKeys::commandModifier, 0);
    editor.keyPressed (ctrlY);
    editor.keyPressed (ctrlY);
    EXPECT_EQ (editor.getText(), "123");
}

TEST_F (CentredTextEditorTest, UndoingAnInsertionOrARemovalRestoresTextCaretAndColours)
{
    editor.setText ("abcd");
    editor.setCaretPosition (2);
    // Four characters inserted at 2 move the caret to 6. The undo has to put the caret back as
    // well as the text, or the next key would type in the wrong place.
    editor.insertTextAtCaret ("WXYZ");
    EXPECT_EQ (editor.getText(), "abWXYZcd");
    EXPECT_EQ (editor.getCaretPosition(), 6);
    editor.keyPressed (ctrlZ);
    EXPECT_EQ (editor.getText(), "abcd");
    EXPECT_EQ (editor.getCaretPosition(), 2);

    // Two runs of different colours, a selection across both deleted and undone: both
    // runs come back with their colours, and the pieces of each run are one run again.
    CentredTextEditor coloured;
    coloured.setSize (200, 24);
    coloured.setColour (CentredTextEditor::textColourId, juce::Colours::red);
    coloured.insertTextAtCaret ("ab");
    // Changing the text colour affects only what is inserted from now on. "ab" stays red, and "cd"
    // starts a second run.
    coloured.setColour (CentredTextEditor::textColourId, juce::Colours::blue);
    coloured.insertTextAtCaret ("cd");

    // Lists each section with its colour. Two neighbouring sections of one colour would show as
    // two entries, such as "a red|b red", so comparing this string also checks that the pieces
    // were merged.
    const auto runs = [&]
    {
        juce::StringArray texts;

        for (auto* section : coloured.getSections())
            texts.add (section->getText() + (section->colour == juce::Colours::red ? " red" : section->colour == juce::Colours::blue ? " blue" : " other"));

        return texts.joinIntoString ("|");
    };

    ASSERT_EQ (runs(), "ab red|cd blue");

    // Selected with the keys (each caret move ends the typing's undo step).
    const juce::KeyPress shiftRight (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0);
    coloured.keyPressed (juce::KeyPress (juce::KeyPress::homeKey));
    coloured.keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    coloured.keyPressed (shiftRight);
    coloured.keyPressed (shiftRight);
    ASSERT_EQ (coloured.getHighlightedRegion(), juce::Range<int> (1, 3));
    // The selection from 1 to 3 crosses the boundary between the runs at 2, so the removal cuts
    // both: "b" leaves the red run and "c" the blue one. The undo has to put each piece back into
    // its own run.
    coloured.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_EQ (runs(), "a red|d blue");
    coloured.keyPressed (ctrlZ);
    EXPECT_EQ (runs(), "ab red|cd blue");
    EXPECT_EQ (coloured.getCaretPosition(), 3) << "the caret goes back where it was before the removal";

    // Typing in one colour inside a run of the same colour keeps one run.
    coloured.setCaretPosition (1);
    // The current colour is still blue from above. Without going back to red, the "X" could not
    // share a run with the characters around it.
    coloured.setColour (CentredTextEditor::textColourId, juce::Colours::red);
    coloured.insertTextAtCaret ("X");
    EXPECT_EQ (runs(), "aXb red|cd blue");
}

TEST_F (CentredTextEditorTest, ReturnEscapeAndTheirModifiers)
{
    editor.setText ("12");
    deliverMessages();
    messages.log.clear();

    // Return with Shift is not the editor's, and says nothing.
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0)));
    deliverMessages();
    EXPECT_TRUE (messages.log.isEmpty());

    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    deliverMessages();
    EXPECT_EQ (messages.log, juce::StringArray ("return"));

    // Escape collapses the selection before its message goes out.
    messages.log.clear();
    editor.selectAll();
    // Unlike with Return, Shift does not keep Escape from being handled.
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    deliverMessages();
    EXPECT_EQ (messages.log, juce::StringArray ("escape, nothing selected"));

    // Not consumed when the owner says so; the message still goes.
    messages.log.clear();
    editor.setEscapeAndReturnKeysConsumed (false);
    // Only the return value changes with this setting; the listener is told as before.
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    deliverMessages();
    EXPECT_EQ (messages.log, juce::StringArray ("return"));

    // Losing the focus says so, after the value mirror took the text typed before the
    // mirror was shared; once shared, each change reaches it at once, both ways.
    editor.setCaretPosition (2);
    type (editor, "3");
    juce::Value shared;
    // referTo makes shared follow the same value source as the editor's mirror. Typing has not
    // updated that mirror, because nothing shared it yet, so it still holds "12" while the editor
    // already shows "123".
    shared.referTo (editor.getTextValue());
    EXPECT_EQ (shared.toString(), "12");
    // This drops the earlier "return" from the log. The message loop has not run since the "3" was
    // typed, so a change posted for it is still waiting and comes out ahead of "focus lost".
    messages.log.clear();
    editor.focusLost (juce::Component::focusChangedDirectly);
    deliverMessages();
    EXPECT_EQ (messages.log, juce::StringArray ({ "changed", "focus lost" }));
    EXPECT_EQ (shared.toString(), "123");

    type (editor, "4");
    EXPECT_EQ (shared.toString(), "1234");
    shared = "-3 dB";
    // A juce::Value tells its listeners through the message loop, so the editor takes over the new
    // text only once messages are pumped. The opposite direction, checked just above, needs no
    // pumping.
    EXPECT_TRUE (pumpUntil ([&] { return editor.getText() == "-3 dB"; }));
}

TEST_F (CentredTextEditorTest, TheFirstClickIntoAnEditorThatSelectsAllOnFocusKeepsTheSelection)
{
    editor.setText ("-6.5 dB");
    editor.setSelectAllWhenFocused (true);
    editor.focusGained (juce::Component::focusChangedByMouseClick);
    ASSERT_EQ (editor.getHighlightedRegion(), juce::Range<int> (0, 7));

    // At x = 3 this click would normally put the caret at 0 and drop the selection. As the first
    // click after the focus selected everything, it leaves the range alone until the mouse button
    // is released.
    editor.mouseDown (clickAt (editor, 3.0f));
    EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (0, 7));

    // Once clicked (the mouse came up), clicks move the caret again.
    editor.mouseUp (clickAt (editor, 3.0f));
    editor.mouseDown (clickAt (editor, 197.0f));
    EXPECT_EQ (editor.getCaretPosition(), 7);
    EXPECT_TRUE (editor.getHighlightedRegion().isEmpty());

    // A double click takes the word, four clicks everything.
    editor.mouseDoubleClick (clickAt (editor, (float) editor.getCaretRectangleForCharIndex (5).getX() + 1.0f, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (5, 7));
    editor.mouseDoubleClick (clickAt (editor, 100.0f, juce::ModifierKeys::leftButtonModifier, 4));
    EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (0, 7));
}

TEST_F (CentredTextEditorTest, AReadOnlyEditorOnlyCopiesAndItsMenuHasNoUndo)
{
    // Builds the menu afresh at each call and returns the item texts, with "-" for a separator and
    // " (off)" after a disabled item. The menu depends on the editor's state at that moment, so it
    // has to be called after each change.
    const auto itemIds = [&]
    {
        juce::PopupMenu m;
        editor.addPopupMenuItems (m, nullptr);
        juce::StringArray ids;

        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
            ids.add (it.getItem().isSeparator ? "-" : it.getItem().text + (it.getItem().isEnabled ? "" : " (off)"));

        return ids.joinIntoString ("|");
    };

    editor.setText ("12");
    editor.selectAll();
    // Typing over the selection leaves "3" with nothing selected and one step to undo. Copy is
    // therefore off and Undo on. Cut, Paste and Delete depend on whether the editor is read-only,
    // not on the selection.
    type (editor, "3");
    EXPECT_EQ (itemIds(), "Cut|Copy (off)|Paste|Delete|-|Select All|-|Undo|Redo (off)");

    editor.setReadOnly (true);
    editor.selectAll();
    // With text selected Copy is the only editing item left on. Undo and Redo are left out rather
    // than disabled, though the separator before them stays.
    EXPECT_EQ (itemIds(), "Cut (off)|Copy|Paste (off)|Delete (off)|-|Select All|-");
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress (0, {}, '4')));
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_FALSE (editor.keyPressed (ctrlZ));
    EXPECT_EQ (editor.getText(), "3");

    // The menu's Delete, and its answer arriving after the editor is gone.
    editor.setReadOnly (false);
    editor.selectAll();
    CentredTextEditor::menuCallback (CentredTextEditor::deleteItemId, &editor);
    EXPECT_EQ (editor.getText(), "");
    // The callback must accept a null editor and simply return, since a menu can outlive the
    // editor it was opened for.
    CentredTextEditor::menuCallback (CentredTextEditor::deleteItemId, nullptr);
}

TEST_F (CentredTextEditorTest, ATextTooWideIsSqueezedThenCutAndTheCaretFollowsTheGlyphs)
{
    const juce::String text ("12345678");
    const float natural = editor.getFont().getStringWidthFloat (text);

    struct Case { float width; bool ellipsis; };
    // If the text measures 60 pixels, the editor is made 48 and then 24 wide. The first width is
    // reached by squeezing the glyphs and keeps all eight; the second is too narrow for that and
    // the line is cut.
    const Case cases[] = { { natural * 0.8f, false }, { natural * 0.4f, true } };

    for (auto& c : cases)
    {
        editor.setSize ((int) c.width, 24);
        // In the second round this is the text the editor already has, so the new line has to come
        // from the changed width alone.
        editor.setText (text);
        juce::GlyphArrangement glyphs;
        editor.layOutGlyphs (glyphs);
        ASSERT_GT (glyphs.getNumGlyphs(), 0);
        // The bounding box takes in all glyphs, blanks included. Half a pixel is allowed for
        // rounding.
        EXPECT_LE (glyphs.getBoundingBox (0, -1, true).getRight(), (float) editor.getWidth() + 0.5f) << c.width;
        EXPECT_EQ (glyphs.getNumGlyphs() < text.length(), c.ellipsis) << c.width;

        // Squeezed: each caret position sits on the drawn glyph's left edge.
        if (! c.ellipsis)
        {
            for (int i = 0; i < text.length(); ++i)
                EXPECT_EQ (editor.getCaretRectangleForCharIndex (i).getX(), juce::roundToInt (glyphs.getGlyph (i).getLeft())) << i;
        }

        // The end position is asked for in both cases. In the cut line the last characters have no
        // glyph of their own, and the caret must still not run off the right edge.
        EXPECT_LE (editor.getCaretRectangleForCharIndex (editor.getTotalNumChars()).getX(), editor.getWidth() + 1);
    }
}

TEST_F (CentredTextEditorTest, TheSelectionIsHighlightedAtHalfStrengthWithoutTheFocus)
{
    editor.setColour (CentredTextEditor::backgroundColourId, juce::Colours::black);
    editor.setColour (CentredTextEditor::highlightColourId, juce::Colours::white);
    editor.setColour (CentredTextEditor::textColourId, juce::Colours::red);
    // Dots have ink only near the baseline, so the upper part of the line shows the plain
    // highlight and can be sampled without hitting a glyph.
    editor.setText ("....");
    editor.selectAll();

    const auto start = editor.getCaretRectangleForCharIndex (0);
    auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);

    // Above the dots' ink, inside the highlight; outside it, the background.
    const auto highlight = image.getPixelAt (start.getX() + 2, start.getY() + 1);
    // White at half strength over black gives 255 / 2, about 128. Red equal to blue shows a
    // neutral grey with none of the red text colour in it.
    EXPECT_NEAR (highlight.getRed(), 128, 3);
    EXPECT_EQ (highlight.getRed(), highlight.getBlue());
    EXPECT_EQ (image.getPixelAt (2, 12), juce::Colours::black);

    // The selected dots are drawn in the highlighted-text colour, not the text colour.
    int red = 0;

    // Counts strongly red pixels over the whole image. Dots drawn in the text colour would show up
    // here, so the count has to be zero.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getRed() > 200 && image.getPixelAt (x, y).getGreen() < 60)
                ++red;

    EXPECT_EQ (red, 0);
}

TEST (PluginLookAndFeelTextEditorTest, NeitherSchemeOutlinesATextEditor)
{
    // An outline colour set on the editors themselves, which a drawn outline would show.
    for (int scheme : { 0, 1 })
    {
        auto& lf = PluginLookAndFeelInstances::getInstance()->getScheme (scheme);

        juce::TextEditor framework;
        CentredTextEditor centred;

        for (juce::Component* c : { (juce::Component*) &framework, (juce::Component*) &centred })
        {
            c->setLookAndFeel (&lf);
            c->setSize (60, 20);
            // Both editors are given the colours under juce::TextEditor's ids. The centred editor
            // reads its outline colour under the same ids, which the red frame expected of it
            // below relies on.
            c->setColour (juce::TextEditor::outlineColourId, juce::Colours::red);
            c->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::red);
            c->setColour (juce::TextEditor::backgroundColourId, juce::Colours::black);
        }

        // Looks only at the top and bottom rows, where a frame would run. At a width of 60 there
        // are 120 such pixels, so a full frame passes the limit of 100 with some room at the
        // corners.
        const auto redOnTheEdges = [] (juce::Component& c)
        {
            auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
            int n = 0;

            for (int x = 0; x < image.getWidth(); ++x)
                for (int y : { 0, image.getHeight() - 1 })
                    if (image.getPixelAt (x, y).getRed() > 128 && image.getPixelAt (x, y).getGreen() < 60)
                        ++n;

            return n;
        };

        EXPECT_EQ (redOnTheEdges (framework), 0) << scheme;

        // The suite's own editor draws its outline through the scheme: a 1-pixel frame in
        // the outline colour while it has no focus.
        EXPECT_GT (redOnTheEdges (centred), 100) << scheme;

        // The scheme is shared and outlives this loop, so both editors let go of it before they
        // are destroyed at the end of each round.
        framework.setLookAndFeel (nullptr);
        centred.setLookAndFeel (nullptr);
    }
}
