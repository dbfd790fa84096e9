// The centred one-line text editor: its text model operations, undo actions, the child
// that draws the text, its keys, mouse, focus and messages.
#include "quorvelle_CentredTextEditor.h"
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle
{

namespace
{
    // Edits a single line of text held as a list of sections with a font and colour. User edits
    // pass through insertTextAtCaret(), which calls remove() and insert(). Given an undo manager,
    // these two wrap the edit in an action, and the action calls them back without one to make the
    // change. Changing the sections marks the cached length and the shared value as stale, and
    // textChanged() then informs listeners and the value. Painting, caret placement and hit
    // testing share layOutGlyphs(), so they agree on where characters stand.
    constexpr int maxActionsPerTransaction = 100;

    // Letters and digits, white space, anything else: the classes word breaks skip over.
    int getCharacterCategory (juce::juce_wchar c) noexcept
    {
        return juce::CharacterFunctions::isLetterOrDigit (c) ? 2 : (juce::CharacterFunctions::isWhitespace (c) ? 0 : 1);
    }

    bool isWordCharacter (juce::juce_wchar c) noexcept
    {
        // Characters above 128 count as part of a word for double-clicks, whereas
        // getCharacterCategory() puts a sign such as the euro among the punctuation.
        return juce::CharacterFunctions::isLetterOrDigit (c) || c > 128;
    }
}

//==============================================================================
class CentredTextEditor::InsertAction  : public juce::UndoableAction
{
public:
    InsertAction (CentredTextEditor& ed, const juce::String& t, int index, int oldCaret, int newCaret,
                  const juce::Font& f, juce::Colour c)
        : owner (ed), text (t), insertIndex (index), oldCaretPosition (oldCaret), newCaretPosition (newCaret),
          font (f), colour (c)
    {
    }

    bool perform() override
    {
        // The null undo manager makes insert() change the sections directly; passing the manager
        // here would record another action without end. Redo comes through here as well.
        owner.insert (text, insertIndex, font, colour, nullptr, newCaretPosition);
        return true;
    }

    bool undo() override
    {
        // Later actions have been undone by now, so the text still occupies its original range:
        // "abc" inserted at 2 is removed as 2..5.
        owner.remove ({ insertIndex, insertIndex + text.length() }, nullptr, oldCaretPosition);
        return true;
    }

    // The undo manager weighs its history by these units; the constant 16 gives even a
    // one-character action some weight.
    int getSizeInUnits() override   { return text.length() + 16; }

private:
    CentredTextEditor& owner;
    const juce::String text;
    const int insertIndex, oldCaretPosition, newCaretPosition;
    const juce::Font font;
    const juce::Colour colour;

    JUCE_DECLARE_NON_COPYABLE (InsertAction)
};

//==============================================================================
class CentredTextEditor::RemoveAction  : public juce::UndoableAction
{
public:
    RemoveAction (CentredTextEditor& ed, juce::Range<int> r, int oldCaret, int newCaret,
                  juce::OwnedArray<TextSection>&& removed)
        : owner (ed), range (r), oldCaretPosition (oldCaret), newCaretPosition (newCaret)
    {
        // The swap takes over the section copies and leaves the caller's list with this action's
        // empty one.
        removedSections.swapWith (removed);
    }

    bool perform() override
    {
        owner.remove (range, nullptr, newCaretPosition);
        return true;
    }

    bool undo() override
    {
        // reinsert() copies the sections, so this action keeps its own set and can be undone again
        // after a redo. It does not move the caret, which is why that follows separately.
        owner.reinsert (range.getStart(), removedSections);
        owner.moveCaretTo (oldCaretPosition, false);
        return true;
    }

    int getSizeInUnits() override
    {
        int n = 16;

        for (auto* s : removedSections)
            n += s->getTotalLength();

        return n;
    }

private:
    CentredTextEditor& owner;
    const juce::Range<int> range;
    const int oldCaretPosition, newCaretPosition;
    juce::OwnedArray<TextSection> removedSections;

    JUCE_DECLARE_NON_COPYABLE (RemoveAction)
};

//==============================================================================
class CentredTextEditor::TextHolderComponent  : public juce::Component,
                                                public juce::Timer,
                                                public juce::Value::Listener
{
public:
    explicit TextHolderComponent (CentredTextEditor& ed) : owner (ed)
    {
        setWantsKeyboardFocus (false);
        // Clicks fall through the holder to the editor beneath, which does the hit testing; the
        // holder's own children may still receive them.
        setInterceptsMouseClicks (false, true);
        setMouseCursor (juce::MouseCursor::ParentCursor);
        owner.textValue.addListener (this);
    }

    ~TextHolderComponent() override
    {
        // Text that was not yet written to the value is delivered here, so the editor's sections
        // and value must still exist when the holder is destroyed.
        owner.updateValueFromText();
        owner.textValue.removeListener (this);
    }

    void paint (juce::Graphics& g) override
    {
        juce::GlyphArrangement glyphs;
        owner.layOutGlyphs (glyphs);

        const auto textColour = owner.findColour (textColourId);
        const auto selectedColour = owner.findColour (highlightedTextColourId);
        const auto selection = owner.selection;

        if (! selection.isEmpty())
        {
            juce::Point<float> start, end;
            float height = 0.0f, endHeight = 0.0f;
            owner.getCharPosition (selection.getStart(), start, height);
            owner.getCharPosition (selection.getEnd(), end, endHeight);
            g.setColour (owner.findColour (highlightColourId).withMultipliedAlpha (owner.hasKeyboardFocus (true) ? 1.0f : 0.5f));
            // One rectangle is enough for a selection because the text is a single line. It is
            // drawn before the glyphs so that they stay on top of it.
            g.fillRect (juce::Rectangle<float> (start.x, start.y, end.x - start.x, height));
        }

        // The layout drops leading white space, so glyph 0 is character number leading. In "  ab"
        // the glyph for "a" is 0 and its character index is 2.
        const int leading = owner.getText().length() - owner.getText().trimStart().length();

        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        {
            auto& glyph = glyphs.getGlyph (i);

            if (glyph.isWhitespace())
                continue;

            g.setColour (selection.contains (i + leading) ? selectedColour : textColour);
            glyph.draw (g);
        }
    }

    // A restart postpones the tick, so typing with gaps under 350 ms holds off holderTimerTicked()
    // and the new undo transaction it may begin.
    void restartTimer()     { startTimer (350); }

    void timerCallback() override           { owner.holderTimerTicked(); }
    void valueChanged (juce::Value&) override { owner.textWasChangedByValue(); }

private:
    CentredTextEditor& owner;

    JUCE_DECLARE_NON_COPYABLE (TextHolderComponent)
};

//==============================================================================
CentredTextEditor::CentredTextEditor()
{
    setOpaque (true);
    setMouseCursor (juce::MouseCursor::IBeamCursor);
    setWantsKeyboardFocus (true);

    // The holder must exist before recreateCaret() runs, because the caret is added to it as a
    // child.
    textHolder = std::make_unique<TextHolderComponent> (*this);
    addAndMakeVisible (textHolder.get());
    recreateCaret();
}

CentredTextEditor::~CentredTextEditor()
{
    if (hasKeyboardFocus (true))
        if (auto* peer = getPeer())
            peer->closeInputMethodContext();

    // The holder goes first, while textValue and the sections are alive, since its destructor uses
    // both. Only then does textValue let go of the shared source.
    textHolder.reset();
    textValue.referTo (juce::Value());
    caret.reset();
}

void CentredTextEditor::addListener (Listener* l)      { listeners.add (l); }
void CentredTextEditor::removeListener (Listener* l)   { listeners.remove (l); }

CentredTextEditor::LookAndFeelMethods* CentredTextEditor::getMethods() const
{
    // Gives null when the look and feel does not implement the editor's methods; callers have to
    // check, and then go without the background, outline or caret.
    return dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel());
}

//==============================================================================
void CentredTextEditor::setText (const juce::String& newText)
{
    // The cached length is compared first, which often avoids building the whole string. Setting
    // identical text leaves the caret and undo history alone.
    if (newText.length() == getTotalNumChars() && newText == getText())
        return;

    writeTextValue (newText);
    const int oldCaret = caretPosition;
    // This has to be read before the text is replaced. A caret at the end follows the new end: at
    // 5 in "hello" it goes to 8 in "hi there", while a caret at 2 stays at 2.
    const bool caretWasAtEnd = oldCaret >= getTotalNumChars();

    // Emptying the text clamps the caret to 0, so the position to restore comes from oldCaret and
    // not from caretPosition.
    remove ({ 0, getTotalNumChars() }, nullptr, caretPosition);
    insert (newText, 0, currentFont, findColour (textColourId), nullptr, caretPosition);

    moveCaretTo (caretWasAtEnd ? getTotalNumChars() : oldCaret, false);
    textChanged();
    // Recorded actions hold character indices into the replaced text, so they could not be undone
    // correctly any more.
    undoManager.clearUndoHistory();
    repaint();
}

juce::String CentredTextEditor::getText() const
{
    juce::String s;

    for (auto* section : sections)
        s += section->getText();

    return s;
}

juce::String CentredTextEditor::getTextInRange (const juce::Range<int>& range) const
{
    if (range.isEmpty())
        return {};

    juce::String s;
    int index = 0;

    for (auto* section : sections)
    {
        const int next = index + section->getTotalLength();

        // The range is shifted into the section's own coordinates and may overrun it at either
        // end. For sections "abc" and "def", the range 2..5 becomes 2..5 for the first and -1..2
        // for the second.
        if (range.getStart() < next && range.getEnd() > index)
            s += section->getTextInRange (range - index);

        index = next;
    }

    return s;
}

int CentredTextEditor::getTotalNumChars() const
{
    // A negative count means stale. Code that changes the sections must set it to -1 before
    // anything asks for the length, including the clamp in moveCaret().
    if (totalNumChars < 0)
    {
        totalNumChars = 0;

        for (auto* section : sections)
            totalNumChars += section->getTotalLength();
    }

    return totalNumChars;
}

void CentredTextEditor::setFont (const juce::Font& f)
{
    currentFont = f;
    repaint();
}

void CentredTextEditor::setJustification (juce::Justification j)
{
    if (justification != j)
    {
        justification = j;
        updateCaretPosition();
        repaint();
    }
}

void CentredTextEditor::setReadOnly (bool shouldBeReadOnly)
{
    if (readOnly != shouldBeReadOnly)
    {
        readOnly = shouldBeReadOnly;
        // Whether a caret exists depends on the read-only state as well as on enablement, so the
        // same refresh serves both.
        enablementChanged();
    }
}

void CentredTextEditor::setCaretVisible (bool visible)
{
    if (caretVisible != visible)
    {
        caretVisible = visible;
        recreateCaret();
    }
}

void CentredTextEditor::setTextToShowWhenEmpty (const juce::String& text, juce::Colour colour)
{
    textToShowWhenEmpty = text;
    colourForTextWhenEmpty = colour;
}

void CentredTextEditor::setInputFilter (InputFilter* filter, bool takeOwnership)
{
    inputFilter.set (filter, takeOwnership);
}

//==============================================================================
void CentredTextEditor::textChanged()
{
    // The message is posted, so listeners run from handleCommandMessage() after the edit has
    // finished and not in the middle of it.
    if (listeners.size() != 0)
        postCommandMessage (textChangeMessageId);

    // A count above 1 means that something besides textValue holds the source. Without such a
    // holder the write is put off until updateValueFromText() runs on focus loss or destruction.
    if (textValue.getValueSource().getReferenceCount() > 1)
    {
        valueTextNeedsUpdating = false;
        writeTextValue (getText());
    }
}

void CentredTextEditor::updateValueFromText()
{
    if (valueTextNeedsUpdating)
    {
        valueTextNeedsUpdating = false;
        writeTextValue (getText());
    }
}

void CentredTextEditor::writeTextValue (const juce::String& text)
{
    // The text is remembered before the write, so that textWasChangedByValue() can recognise the
    // notification as the editor's own.
    textWrittenToValue = text;
    textValue = text;
}

void CentredTextEditor::textWasChangedByValue()
{
    // The value's source is always shared while it tells its listeners (it holds itself),
    // and the editor's own writes come back this way later, after more typing perhaps:
    // only a text some other holder of the value wrote is taken.
    const auto valueText = textValue.toString();

    if (textValue.getValueSource().getReferenceCount() > 1 && valueText != textWrittenToValue)
        setText (valueText);
}

void CentredTextEditor::newTransaction()
{
    lastTransactionTime = juce::Time::getApproximateMillisecondCounter();
    undoManager.beginNewTransaction();
}

void CentredTextEditor::holderTimerTicked()
{
    // Once the editor has held focus for a tick, the next mouse press places the caret instead of
    // keeping the select-all made on focus.
    if (hasKeyboardFocus (false) && ! isCurrentlyBlockedByAnotherModalComponent())
        wasFocused = true;

    // A pause in typing closes the undo step, so one undo takes back a burst of typing and not the
    // whole session.
    if (juce::Time::getApproximateMillisecondCounter() > lastTransactionTime + 200)
        newTransaction();
}

//==============================================================================
void CentredTextEditor::insertTextAtCaret (const juce::String& t)
{
    auto newText = inputFilter != nullptr ? inputFilter->filterNewText (*this, t) : t;
    // Line breaks become spaces to keep the text on one line; "\r\n" turns into two spaces. The
    // filter has already run and sees the breaks themselves.
    newText = newText.replaceCharacter ('\r', ' ').replaceCharacter ('\n', ' ');

    // New text replaces the selection: with 2..5 selected in "abcdef", inserting "xy" at 2 gives
    // "abxyf" and a caret at 4.
    const int insertIndex = selection.getStart();
    const int caretAfterInsert = insertIndex + newText.length();
    // A read-only editor gets no undo record here, but the change itself still goes ahead.
    // Refusing user edits is left to the isWritable() checks in the callers.
    auto* um = readOnly ? nullptr : &undoManager;

    remove (selection, um, newText.isNotEmpty() ? caretAfterInsert - 1 : caretAfterInsert);
    insert (newText, insertIndex, currentFont, findColour (textColourId), um, caretAfterInsert);
    textChanged();
}

void CentredTextEditor::insert (const juce::String& text, int insertIndex, const juce::Font& font,
                                juce::Colour colour, juce::UndoManager* um, int caretAfter)
{
    if (text.isEmpty())
        return;

    if (um != nullptr)
    {
        if (um->getNumActionsInCurrentTransaction() > maxActionsPerTransaction)
            newTransaction();

        // perform() runs the action at once, which re-enters insert() with a null manager. The
        // return below keeps the text from being inserted a second time. The undo manager takes
        // ownership of the action.
        um->perform (new InsertAction (*this, text, insertIndex, caretPosition, caretAfter, font, colour));
        return;
    }

    repaintText ({ insertIndex, getTotalNumChars() });

    int index = 0, next = 0;

    for (int i = 0; i < sections.size(); ++i)
    {
        next = index + sections.getUnchecked (i)->getTotalLength();

        // On a boundary the new section goes in front of the one that starts there; inside a
        // section, that section is split first. With "abc" and "de", index 3 needs no split, and
        // index 4 splits "de" after "d".
        if (insertIndex == index)
        {
            sections.insert (i, new TextSection (text, font, colour));
            break;
        }

        if (insertIndex > index && insertIndex < next)
        {
            splitSection (i, insertIndex - index);
            sections.insert (i + 1, new TextSection (text, font, colour));
            break;
        }

        index = next;
    }

    // Reached with equality when the index is the end of the text, or when there are no sections
    // and both are 0. After a break, next lies beyond the index, so the text is not added twice.
    if (next == insertIndex)
        sections.add (new TextSection (text, font, colour));

    // Typed characters that look like their neighbour merge into it; otherwise each key press
    // would leave a section of its own.
    coalesceSimilarSections();
    // The count must be marked stale before moveCaretTo(), which clamps against it: with the old
    // length, a caret after text typed at the end would stop short.
    totalNumChars = -1;
    valueTextNeedsUpdating = true;
    moveCaretTo (caretAfter, false);
    repaintText ({ insertIndex, getTotalNumChars() });
}

void CentredTextEditor::reinsert (int insertIndex, const juce::OwnedArray<TextSection>& toInsert)
{
    int index = 0;
    bool placed = false;

    for (int i = 0; i < sections.size(); ++i)
    {
        const int next = index + sections.getUnchecked (i)->getTotalLength();

        if (insertIndex == index || (insertIndex > index && insertIndex < next))
        {
            int at = i;

            if (insertIndex > index)
            {
                splitSection (i, insertIndex - index);
                at = i + 1;
            }

            // Inserting from last to first at a fixed index keeps the order: for x and y, y goes
            // in at 1 and then x at 1, pushing y to 2.
            for (int j = toInsert.size(); --j >= 0;)
                sections.insert (at, new TextSection (*toInsert.getUnchecked (j)));

            placed = true;
            break;
        }

        index = next;
    }

    // Without a match in the loop, index is now the total length, so this covers text that was
    // removed from the end or was the whole content.
    if (! placed && insertIndex == index)
        for (auto* s : toInsert)
            sections.add (new TextSection (*s));

    coalesceSimilarSections();
    totalNumChars = -1;
    valueTextNeedsUpdating = true;
    repaintText ({ insertIndex, getTotalNumChars() });
}

void CentredTextEditor::remove (juce::Range<int> range, juce::UndoManager* um, int caretAfter)
{
    if (range.isEmpty())
        return;

    // Sections are split at the range's ends first, so that the range covers whole sections.
    int index = 0;

    for (int i = 0; i < sections.size(); ++i)
    {
        const int next = index + sections.getUnchecked (i)->getTotalLength();

        if (range.getStart() > index && range.getStart() < next)
        {
            // After a split the same index is visited again, now holding the shorter first half.
            // For "abcdef" and range 2..4 this gives "ab" and "cdef", and the second branch then
            // makes "cd" and "ef".
            splitSection (i, range.getStart() - index);
            --i;
        }
        else if (range.getEnd() > index && range.getEnd() < next)
        {
            splitSection (i, range.getEnd() - index);
            --i;
        }
        else
        {
            index = next;

            if (index > range.getEnd())
                break;
        }
    }

    index = 0;

    if (um != nullptr)
    {
        juce::OwnedArray<TextSection> removed;

        for (auto* section : sections)
        {
            const int next = index + section->getTotalLength();

            // The copies must be taken before the action is performed, because performing it
            // deletes these sections and undo has nothing else to restore from.
            if (range.getStart() <= index && range.getEnd() >= next)
                removed.add (new TextSection (*section));

            index = next;
        }

        if (um->getNumActionsInCurrentTransaction() > maxActionsPerTransaction)
            newTransaction();

        um->perform (new RemoveAction (*this, range, caretPosition, caretAfter, std::move (removed)));
        return;
    }

    // The old extent is repainted while the sections still exist, since repaintText() measures
    // them; the call at the end covers the new extent.
    repaintText ({ range.getStart(), getTotalNumChars() });
    auto remaining = range;

    for (int i = 0; i < sections.size(); ++i)
    {
        const int next = index + sections.getUnchecked (i)->getTotalLength();

        if (remaining.getStart() <= index && remaining.getEnd() >= next)
        {
            sections.remove (i);
            // Removing a section moves the following text left by its length, so the end of the
            // range shrinks while its start stays. Removing "cd" for range 2..4 leaves 2..2, which
            // ends the loop.
            remaining.setEnd (remaining.getEnd() - (next - index));

            if (remaining.isEmpty())
                break;

            --i;
        }
        else
        {
            index = next;
        }
    }

    coalesceSimilarSections();
    totalNumChars = -1;
    valueTextNeedsUpdating = true;
    moveCaretTo (caretAfter, false);
    repaintText ({ range.getStart(), getTotalNumChars() });
}

void CentredTextEditor::splitSection (int sectionIndex, int offset)
{
    // The original keeps the part before offset, and the list takes ownership of the new second
    // part. Callers pass an offset strictly inside the section, so neither half is empty.
    sections.insert (sectionIndex + 1, sections.getUnchecked (sectionIndex)->split (offset).release());
}

void CentredTextEditor::coalesceSimilarSections()
{
    for (int i = 0; i < sections.size() - 1; ++i)
    {
        auto* a = sections.getUnchecked (i);
        auto* b = sections.getUnchecked (i + 1);

        if (a->hasSameLookAs (*b))
        {
            a->append (*b);
            sections.remove (i + 1);
            // The merged section is compared again with its new neighbour, so a run of matching
            // sections collapses into one.
            --i;
        }
    }
}

//==============================================================================
void CentredTextEditor::layOutGlyphs (juce::GlyphArrangement& glyphs) const
{
    // The whole text is fitted on one line in currentFont, whatever font its sections carry.
    // Painting, caret and clicks depend on this same layout, so a change here moves all three
    // together.
    glyphs.addFittedText (currentFont, getText(), 0.0f, 0.0f, (float) getWidth(), (float) getHeight(),
                          justification, 1);
}

void CentredTextEditor::getCharPosition (int index, juce::Point<float>& anchor, float& lineHeight) const
{
    juce::GlyphArrangement glyphs;
    layOutGlyphs (glyphs);
    const int n = glyphs.getNumGlyphs();

    if (n == 0)
    {
        // Text without glyphs puts the caret at the horizontal middle, whatever the justification.
        anchor = juce::Point<float> ((float) (getWidth() / 2), 1.0f);
        lineHeight = currentFont.getHeight();
        return;
    }

    // The layout trims white space at either end: those characters stand beside the
    // glyphs, a space's width apart (the editor otherwise has one glyph per character).
    const auto text = getText();
    const int leading = text.length() - text.trimStart().length();
    const int trimmedLength = text.trim().length();
    const int glyphIndex = index - leading;
    // The index may be one past the last character or fall on trimmed white space, so the nearest
    // real glyph serves as the reference.
    const auto& glyph = glyphs.getGlyph (juce::jlimit (0, n - 1, glyphIndex));
    const float space = currentFont.getStringWidthFloat (" ");

    if (index < 0 || index > getTotalNumChars())
    {
        anchor = juce::Point<float>();
        lineHeight = 0.0f;
        return;
    }

    float x;

    // For " ab  " there are two glyphs and one leading space. Index 0 lies one space left of "a",
    // index 3 at the right edge of "b", and index 5 two spaces beyond that edge.
    if (glyphIndex < 0)             x = glyph.getLeft() + (float) glyphIndex * space;
    else if (glyphIndex < n)        x = glyph.getLeft();
    else                            x = glyph.getRight() + (float) juce::jmax (0, index - leading - trimmedLength) * space;

    anchor = juce::Point<float> (x, glyph.getTop());
    lineHeight = glyph.getBottom() - glyph.getTop();
}

int CentredTextEditor::indexAtPosition (float x) const
{
    juce::GlyphArrangement glyphs;
    layOutGlyphs (glyphs);
    const int n = glyphs.getNumGlyphs();

    // A click beyond the last glyph goes to the end of the text, past trailing spaces that have no
    // glyph.
    if (n == 0 || x >= glyphs.getGlyph (n - 1).getRight())
        return getTotalNumChars();

    const auto text = getText();
    const int leading = text.length() - text.trimStart().length();

    // Searching from the right finds the glyph under x, and the caret goes in front of it wherever
    // on the glyph the click fell; it does not pick the nearer edge.
    for (int i = n; --i >= 0;)
        if (glyphs.getGlyph (i).getLeft() <= x)
            return juce::jmin (getTotalNumChars(), i + leading);

    return 0;
}

juce::Rectangle<int> CentredTextEditor::getCaretRectangleForCharIndex (int index) const
{
    juce::Point<float> anchor;
    float height = 0.0f;
    getCharPosition (index, anchor, height);
    return { juce::roundToInt (anchor.x), juce::roundToInt (anchor.y), 2, juce::roundToInt (height) };
}

int CentredTextEditor::getCharIndexForPoint (juce::Point<int> p) const
{
    return indexAtPosition ((float) p.x);
}

juce::RectangleList<int> CentredTextEditor::getTextBounds (juce::Range<int> range) const
{
    juce::Point<float> start, end;
    float height = 0.0f, endHeight = 0.0f;
    getCharPosition (range.getStart(), start, height);
    getCharPosition (range.getEnd(), end, endHeight);
    return juce::Rectangle<float> (start.x, start.y, end.x - start.x, height).getSmallestIntegerContainer();
}

bool CentredTextEditor::isTextInputActive() const
{
    return ! readOnly && isEnabled();
}

void CentredTextEditor::setTemporaryUnderlining (const juce::Array<juce::Range<int>>& ranges)
{
    underlinedSections = ranges;
    repaint();
}

void CentredTextEditor::repaintText (juce::Range<int> range)
{
    if (range.isEmpty() || textHolder == nullptr)
        return;

    // The lines the range touches, across the whole width: the line is fitted and
    // justified as one, so a change anywhere moves all of it sideways.
    TextIterator i (sections, std::numeric_limits<float>::max());
    // A negative top means that no line in the range has been found yet; textHeight ends up as the
    // bottom of the last line.
    float top = -1.0f, bottom = 0.0f, textHeight = 0.0f;

    while (i.next())
    {
        textHeight = i.lineY + i.lineHeight;

        if (i.indexInText + i.atom->numChars < range.getStart() || i.indexInText > range.getEnd())
            continue;

        if (top < 0.0f)
            top = i.lineY;

        bottom = i.lineY + i.lineHeight;
    }

    if (top < 0.0f)
        return;

    // Where the justification puts the text's lines in the editor.
    float offset = 0.0f;

    // In an editor 30 pixels high with 14 pixels of text, the offset is 16 at the bottom, 0 at the
    // top and 8 otherwise.
    if (justification.testFlags (juce::Justification::bottom))
        offset = (float) getHeight() - textHeight;
    else if (! justification.testFlags (juce::Justification::top))
        offset = ((float) getHeight() - textHeight) * 0.5f;

    // Rounding outwards, plus a pixel on either side, covers fractional positions and the edges of
    // antialiased glyphs.
    const int y1 = (int) std::floor (top + offset) - 1;
    const int y2 = (int) std::ceil (bottom + offset) + 1;
    textHolder->repaint (0, y1, getWidth(), y2 - y1);
}

//==============================================================================
void CentredTextEditor::moveCaret (int index)
{
    // Callers rely on this clamp and pass positions such as caretPosition - 1 at the start of the
    // text.
    index = juce::jlimit (0, getTotalNumChars(), index);

    if (index == caretPosition)
        return;

    caretPosition = index;
    textHolder->restartTimer();
    updateCaretPosition();
}

void CentredTextEditor::moveCaretTo (int newPosition, bool selecting)
{
    if (selecting)
    {
        moveCaret (newPosition);
        // The earlier selection is kept so that the union repainted below also covers characters
        // that have just been deselected.
        const auto oldSelection = selection;

        // The first selecting step picks the end to move, the nearer one: moving to 3 with 2..6
        // selected gives 3..6. From an empty selection both are equally far, and the end is
        // chosen.
        if (dragType == DragType::notDragging)
            dragType = std::abs (caretPosition - selection.getStart()) < std::abs (caretPosition - selection.getEnd())
                           ? DragType::draggingSelectionStart : DragType::draggingSelectionEnd;

        if (dragType == DragType::draggingSelectionStart)
        {
            // When the moving start passes the fixed end, the roles swap: 2..6 dragged to 8
            // becomes 6..8, and later moves keep 6 as the anchor.
            if (caretPosition >= selection.getEnd())
                dragType = DragType::draggingSelectionEnd;

            selection = juce::Range<int>::between (caretPosition, selection.getEnd());
        }
        else
        {
            if (caretPosition < selection.getStart())
                dragType = DragType::draggingSelectionStart;

            selection = juce::Range<int>::between (caretPosition, selection.getStart());
        }

        repaintText (selection.getUnionWith (oldSelection));
    }
    else
    {
        dragType = DragType::notDragging;
        repaintText (selection);
        moveCaret (newPosition);
        // Uses the clamped caretPosition and not newPosition, which may lie outside the text.
        selection = juce::Range<int>::emptyRange (caretPosition);
    }
}

void CentredTextEditor::setHighlightedRegion (const juce::Range<int>& range)
{
    // Collapsing at the start first makes it the anchor, so the second call extends from there and
    // leaves the caret at the range's end.
    moveCaretTo (range.getStart(), false);
    moveCaretTo (range.getEnd(), true);
}

void CentredTextEditor::updateCaretPosition()
{
    if (caret != nullptr)
        caret->setCaretPosition (getCaretRectangle());
}

void CentredTextEditor::recreateCaret()
{
    if (caretVisible && ! readOnly && isEnabled())
    {
        // An existing caret is kept, so a caller that wants a fresh one must reset it first, as
        // lookAndFeelChanged() does.
        if (caret == nullptr)
            if (auto* methods = getMethods())
            {
                caret.reset (methods->createCaretComponent (this));
                textHolder->addChildComponent (caret.get());
                updateCaretPosition();
            }
    }
    else
    {
        caret.reset();
    }
}

bool CentredTextEditor::isWritable() const
{
    return ! readOnly && isEnabled();
}

//==============================================================================
void CentredTextEditor::selectAll()
{
    newTransaction();
    moveCaretTo (0, false);
    moveCaretTo (getTotalNumChars(), true);
}

void CentredTextEditor::copy()
{
    newTransaction();
    const auto selected = getTextInRange (selection);

    // An empty selection leaves the clipboard's content as it was.
    if (selected.isNotEmpty())
        juce::SystemClipboard::copyTextToClipboard (selected);
}

void CentredTextEditor::cut()
{
    copy();
    deleteSelection();
}

void CentredTextEditor::paste()
{
    newTransaction();

    if (! isWritable())
        return;

    const auto clip = juce::SystemClipboard::getTextFromClipboard();

    // Without this check an empty clipboard would delete the selection, because inserting empty
    // text amounts to a removal.
    if (clip.isNotEmpty())
        insertTextAtCaret (clip);
}

void CentredTextEditor::deleteSelection()
{
    if (! isWritable())
        return;

    // moveCaret() leaves the selection in place, which moveCaretTo() would collapse. The caret at
    // its end is what the undo action records, so undo puts it back after the restored text.
    moveCaret (selection.getEnd());
    insertTextAtCaret ({});
}

bool CentredTextEditor::undo()
{
    if (! isWritable())
        return false;

    newTransaction();

    if (undoManager.undo())
    {
        repaint();
        // The undo actions change the sections without telling anyone, so listeners and the value
        // are informed here.
        textChanged();
        return true;
    }

    return false;
}

bool CentredTextEditor::redo()
{
    if (! isWritable())
        return false;

    newTransaction();

    if (undoManager.redo())
    {
        repaint();
        textChanged();
        return true;
    }

    return false;
}

void CentredTextEditor::returnPressed()   { postCommandMessage (returnKeyMessageId); }
void CentredTextEditor::escapePressed()   { postCommandMessage (escapeKeyMessageId); }

//==============================================================================
void CentredTextEditor::addPopupMenuItems (juce::PopupMenu& m, const juce::MouseEvent*)
{
    const bool writable = isWritable();
    m.addItem (cutItemId, TRANS("Cut"), writable);
    m.addItem (copyItemId, TRANS("Copy"), ! selection.isEmpty());
    m.addItem (pasteItemId, TRANS("Paste"), writable);
    m.addItem (deleteItemId, TRANS("Delete"), writable);
    m.addSeparator();
    m.addItem (selectAllItemId, TRANS("Select All"));
    m.addSeparator();

    if (! readOnly)
    {
        m.addItem (undoItemId, TRANS("Undo"), undoManager.canUndo());
        m.addItem (redoItemId, TRANS("Redo"), undoManager.canRedo());
    }
}

void CentredTextEditor::performPopupMenuAction (int id)
{
    switch (id)
    {
        case cutItemId:        cut(); break;
        case copyItemId:       copy(); break;
        case pasteItemId:      paste(); break;
        // deleteSelection() begins no transaction itself, so one is begun here to keep the
        // deletion apart from earlier typing.
        case deleteItemId:     newTransaction(); deleteSelection(); break;
        case selectAllItemId:  selectAll(); break;
        case undoItemId:       undo(); break;
        case redoItemId:       redo(); break;
        default:               break;
    }
}

void CentredTextEditor::menuCallback (int result, CentredTextEditor* editor)
{
    // A result of 0 means the menu was dismissed, and a null editor that it was destroyed while
    // the menu was open.
    if (result != 0 && editor != nullptr)
        editor->performPopupMenuAction (result);
}

//==============================================================================
void CentredTextEditor::mouseDown (const juce::MouseEvent& e)
{
    // Repeats the drag event every 100 ms while the button is held, even if the mouse rests.
    beginDragAutoRepeat (100);
    newTransaction();

    // The press that brings focus to a select-all editor stops here, so the selection made by
    // focusGained() survives it.
    if (! (wasFocused || ! selectAllTextWhenFocused))
        return;

    if (popupMenuEnabled && e.mods.isPopupMenu())
    {
        juce::PopupMenu m;
        m.setLookAndFeel (&getLookAndFeel());
        addPopupMenuItems (m, &e);

        // The menu goes through the application's dialog seam; the editor may be gone
        // by the time it is answered.
        juce::Component::SafePointer<CentredTextEditor> safeThis (this);
        const int result = ::showPopupMenuAtMouse (m);
        menuCallback (result, safeThis.getComponent());
        return;
    }

    moveCaretTo (indexAtPosition ((float) e.x), e.mods.isShiftDown());
}

void CentredTextEditor::mouseDrag (const juce::MouseEvent& e)
{
    if ((wasFocused || ! selectAllTextWhenFocused) && ! (popupMenuEnabled && e.mods.isPopupMenu()))
        moveCaretTo (indexAtPosition ((float) e.x), true);
}

void CentredTextEditor::mouseUp (const juce::MouseEvent& e)
{
    newTransaction();
    textHolder->restartTimer();

    if ((wasFocused || ! selectAllTextWhenFocused) && e.mouseWasClicked() && ! (popupMenuEnabled && e.mods.isPopupMenu()))
        moveCaret (indexAtPosition ((float) e.x));

    // From here on, presses place the caret, until focusLost() clears the flag again.
    wasFocused = true;
}

void CentredTextEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto text = getText();
    const int total = getTotalNumChars();
    int end = indexAtPosition ((float) e.x), start = 0;

    // Four or more clicks select everything. Two select a word, and three widen that to the
    // nearest line breaks, which setText() can still bring in.
    if (e.getNumberOfClicks() > 3)
    {
        end = total;
    }
    else
    {
        while (end < total && isWordCharacter (text[end]))
            ++end;

        // The end is found first and the start is then searched back from it, so both sides of the
        // click are covered: in "one two", a click at 5 gives 4..7.
        start = end;

        while (start > 0 && isWordCharacter (text[start - 1]))
            --start;

        if (e.getNumberOfClicks() > 2)
        {
            while (end < total && text[end] != '\r' && text[end] != '\n')
                ++end;

            while (start > 0 && text[start - 1] != '\r' && text[start - 1] != '\n')
                --start;
        }
    }

    // The end becomes the anchor and the caret finishes at the start of the selection.
    moveCaretTo (end, false);
    moveCaretTo (start, true);
}

void CentredTextEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    juce::Component::mouseWheelMove (e, wheel);
}

//==============================================================================
int CentredTextEditor::findWordBreakAfter (int position) const
{
    // The search looks at most 512 characters ahead, so a longer run is crossed in several steps.
    const auto t = getTextInRange ({ position, position + 512 });
    const int length = t.length();
    int i = 0;

    while (i < length && juce::CharacterFunctions::isWhitespace (t[i]))
        ++i;

    const int type = getCharacterCategory (t[i]);

    while (i < length && type == getCharacterCategory (t[i]))
        ++i;

    // White space after the word is skipped too: from 0 in "foo  bar" the result is 5, the start
    // of the next word. In "foo, bar" it is 3, since the comma is of another class.
    while (i < length && juce::CharacterFunctions::isWhitespace (t[i]))
        ++i;

    return position + i;
}

int CentredTextEditor::findWordBreakBefore (int position) const
{
    if (position <= 0)
        return 0;

    // Looking back is limited in the same way, and i is relative to this start. From 8 in "foo bar
    // " the space is skipped first and the result is 4.
    const int start = juce::jmax (0, position - 512);
    const auto t = getTextInRange ({ start, position });
    int i = position - start;

    while (i > 0 && juce::CharacterFunctions::isWhitespace (t[i - 1]))
        --i;

    if (i > 0)
    {
        const int type = getCharacterCategory (t[i - 1]);

        while (i > 0 && type == getCharacterCategory (t[i - 1]))
            --i;
    }

    return start + i;
}

bool CentredTextEditor::moveCaretWithTransaction (int index, bool selecting)
{
    newTransaction();
    moveCaretTo (index, selecting);
    // The constant true lets keyPressed() return this call directly as a handled key.
    return true;
}

bool CentredTextEditor::keyPressed (const juce::KeyPress& key)
{
    const auto command = juce::KeyPress ('c', juce::ModifierKeys::commandModifier, 0);

    if (! isWritable())
    {
        // Copying is the one shortcut left to an editor that cannot be written to; other keys are
        // reported as unhandled.
        if (key == command)
        {
            copy();
            return true;
        }

        return false;
    }

    const auto mods = key.getModifiers();
    const bool shift = mods.isShiftDown();
    const bool ctrlOrAlt = mods.isCtrlDown() || mods.isAltDown();
    // Counts held modifiers so that combinations of two or more, such as Ctrl+Alt, skip the
    // navigation and deletion branches below.
    int numCtrlAltCommand = (mods.isCtrlDown() ? 1 : 0) + (mods.isAltDown() ? 1 : 0);

   #if JUCE_MAC
    // Command is a key of its own only on macOS (elsewhere it is Control).
    if (mods.isCommandDown() && ! ctrlOrAlt)
    {
        if (key.isKeyCode (juce::KeyPress::upKey))      return moveCaretWithTransaction (0, shift);
        if (key.isKeyCode (juce::KeyPress::downKey))    return moveCaretWithTransaction (getTotalNumChars(), shift);
        if (key.isKeyCode (juce::KeyPress::leftKey))    return moveCaretWithTransaction (getLineStart(), shift);
        if (key.isKeyCode (juce::KeyPress::rightKey))   return moveCaretWithTransaction (getLineEnd(), shift);
    }

    if (mods.isCommandDown())
        ++numCtrlAltCommand;
   #endif

    if (numCtrlAltCommand < 2)
    {
        if (key.isKeyCode (juce::KeyPress::leftKey))
            return moveCaretWithTransaction (ctrlOrAlt ? findWordBreakBefore (caretPosition) : caretPosition - 1, shift);

        if (key.isKeyCode (juce::KeyPress::rightKey))
            return moveCaretWithTransaction (ctrlOrAlt ? findWordBreakAfter (caretPosition) : caretPosition + 1, shift);

        if (key.isKeyCode (juce::KeyPress::homeKey))
            return moveCaretWithTransaction (ctrlOrAlt ? 0 : getLineStart(), shift);

        if (key.isKeyCode (juce::KeyPress::endKey))
            return moveCaretWithTransaction (ctrlOrAlt ? getTotalNumChars() : getLineEnd(), shift);
    }

    if (numCtrlAltCommand == 0)
    {
        if (key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::pageUpKey))
            return moveCaretWithTransaction (getLineStart(), shift);

        if (key.isKeyCode (juce::KeyPress::downKey) || key.isKeyCode (juce::KeyPress::pageDownKey))
            return moveCaretWithTransaction (getLineEnd(), shift);
    }

    if (key == command)
    {
        copy();
        return true;
    }

    // Shift+Delete has to be tested before the plain delete branch, which compares only the key
    // code and would take it without copying.
    if (key == juce::KeyPress ('x', juce::ModifierKeys::commandModifier, 0)
         || key == juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys::shiftModifier, 0))
    {
        cut();
        return true;
    }

    if (key == juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0))
    {
        paste();
        return true;
    }

    if (numCtrlAltCommand < 2)
    {
        if (key.isKeyCode (juce::KeyPress::deleteKey))
        {
            // With nothing selected, the next character is selected first; at the end of the text
            // the caret cannot move, so nothing is removed.
            if (selection.isEmpty())
                moveCaretTo (caretPosition + 1, true);

            deleteSelection();
            return true;
        }

        if (key.isKeyCode (juce::KeyPress::backspaceKey))
        {
            // With Ctrl or Alt the selection is extended back to the word break, even when one
            // already exists.
            if (ctrlOrAlt)
                moveCaretTo (findWordBreakBefore (caretPosition), true);
            else if (selection.isEmpty() && selection.getStart() > 0)
                setHighlightedRegion ({ selection.getEnd() - 1, selection.getEnd() });

            deleteSelection();
            return true;
        }
    }

    if (key == juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0))
    {
        selectAll();
        return true;
    }

    if (key == juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0))
    {
        undo();
        return true;
    }

    if (key == juce::KeyPress ('y', juce::ModifierKeys::commandModifier, 0)
         || key == juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0))
    {
        redo();
        return true;
    }

    if (key == juce::KeyPress::returnKey)
    {
        newTransaction();
        returnPressed();
        // The message is posted either way; this result only decides whether the key may travel on
        // to other components.
        return consumeEscAndReturnKeys;
    }

    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        newTransaction();
        moveCaretTo (caretPosition, false);
        escapePressed();
        return consumeEscAndReturnKeys;
    }

    // Keys without a character yield 0 and fall through as unhandled; tab is taken only when
    // tabKeyUsed is set.
    if (key.getTextCharacter() >= ' ' || (tabKeyUsed && key.getTextCharacter() == '\t'))
    {
        insertTextAtCaret (juce::String::charToString (key.getTextCharacter()));
        // Typing pushes the time forward, so the pause in holderTimerTicked() is measured from the
        // last character.
        lastTransactionTime = juce::Time::getApproximateMillisecondCounter();
        return true;
    }

    return false;
}

bool CentredTextEditor::keyStateChanged (bool isKeyDown)
{
    if (! isKeyDown)
        return false;

    if (! consumeEscAndReturnKeys
         && (juce::KeyPress (juce::KeyPress::escapeKey).isCurrentlyDown()
              || juce::KeyPress (juce::KeyPress::returnKey).isCurrentlyDown()))
        return false;

    // Key presses are claimed while the editor has them, except with the command key down, so that
    // shortcuts can be handled elsewhere.
    return ! juce::ModifierKeys::currentModifiers.isCommandDown();
}

//==============================================================================
void CentredTextEditor::focusGained (FocusChangeType)
{
    newTransaction();

    // wasFocused is still false when a click brings the focus, which is how mouseDown() knows to
    // leave this selection alone.
    if (selectAllTextWhenFocused)
    {
        moveCaretTo (0, false);
        moveCaretTo (getTotalNumChars(), true);
    }

    repaint();
    updateCaretPosition();

    if (isWritable())
        if (auto* peer = getPeer())
            peer->refreshTextInputTarget();
}

void CentredTextEditor::focusLost (FocusChangeType)
{
    newTransaction();
    wasFocused = false;
    textHolder->stopTimer();
    underlinedSections.clear();

    if (auto* peer = getPeer())
        peer->closeInputMethodContext();

    updateCaretPosition();
    postCommandMessage (focusLossMessageId);
    repaint();
}

void CentredTextEditor::handleCommandMessage (int commandId)
{
    // A listener may delete the editor; the checker notices this, and callChecked() stops before
    // the next listener.
    juce::Component::BailOutChecker checker (this);

    switch (commandId)
    {
        case textChangeMessageId:
            listeners.callChecked (checker, [this] (Listener& l) { l.textEditorTextChanged (*this); });
            break;

        case returnKeyMessageId:
            listeners.callChecked (checker, [this] (Listener& l) { l.textEditorReturnKeyPressed (*this); });
            break;

        case escapeKeyMessageId:
            listeners.callChecked (checker, [this] (Listener& l) { l.textEditorEscapeKeyPressed (*this); });
            break;

        case focusLossMessageId:
            // The value is brought up to date before the listeners are called, so one that reads
            // it sees the final text.
            updateValueFromText();
            listeners.callChecked (checker, [this] (Listener& l) { l.textEditorFocusLost (*this); });
            break;

        default:
            break;
    }
}

//==============================================================================
void CentredTextEditor::paint (juce::Graphics& g)
{
    if (auto* methods = getMethods())
        methods->fillTextEditorBackground (g, getWidth(), getHeight(), *this);
}

void CentredTextEditor::paintOverChildren (juce::Graphics& g)
{
    // The hint is painted here and not in paint() so that it lies above the text holder, which
    // covers the whole editor.
    if (textToShowWhenEmpty.isNotEmpty() && ! hasKeyboardFocus (false) && getTotalNumChars() == 0)
    {
        g.setColour (colourForTextWhenEmpty);
        g.setFont (currentFont);
        g.drawText (textToShowWhenEmpty, getLocalBounds(), justification, true);
    }

    if (auto* methods = getMethods())
        methods->drawTextEditorOutline (g, getWidth(), getHeight(), *this);
}

void CentredTextEditor::resized()
{
    textHolder->setBounds (getLocalBounds());
    updateCaretPosition();
}

void CentredTextEditor::colourChanged()
{
    // An opaque component promises to fill its whole area, so a translucent background must clear
    // the flag for the parent to be painted behind it.
    setOpaque (findColour (backgroundColourId).isOpaque());
    repaint();
}

void CentredTextEditor::lookAndFeelChanged()
{
    // The caret was made by the previous look and feel, and recreateCaret() would keep it if it
    // were not dropped first.
    caret.reset();
    recreateCaret();
    repaint();
}

void CentredTextEditor::enablementChanged()
{
    recreateCaret();
    repaint();
}

void CentredTextEditor::parentHierarchyChanged()
{
    // A new parent can bring a different inherited look and feel, so everything that depends on it
    // is rebuilt.
    lookAndFeelChanged();
}

} // namespace quorvelle
