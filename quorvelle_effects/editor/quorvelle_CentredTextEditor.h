// The one-line text entry of the effect editors, whose text is fitted into its bounds
// with a justification (centred unless told otherwise).
#pragma once

#include "quorvelle_TextSection.h"

namespace quorvelle
{

/** A single-line text editor: undoable typing grouped into steps, a selection with a
    caret, the clipboard, a right-click edit menu and a juce::Value mirror of the text.
    It has no scrolling, border, password character or word wrap: its text is laid out as
    one line fitted into the whole editor (squeezed, then cut with an ellipsis when too
    wide) and placed by the justification. The look-and-feel draws its background, outline
    and caret through CentredTextEditor::LookAndFeelMethods.
*/
class CentredTextEditor  : public juce::Component,
                           public juce::TextInputTarget,
                           public juce::SettableTooltipClient
{
public:
    CentredTextEditor();
    ~CentredTextEditor() override;

    /** The same numbers as juce::TextEditor's, so colours set for those apply here too. */
    enum ColourIds
    {
        backgroundColourId       = 0x1000200,
        textColourId             = 0x1000201,
        highlightColourId        = 0x1000202,
        highlightedTextColourId  = 0x1000203,
        outlineColourId          = 0x1000205,
        focusedOutlineColourId   = 0x1000206,
        shadowColourId           = 0x1000207
    };

    //==============================================================================
    /** Told of the editor's changes and keys, later on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void textEditorTextChanged (CentredTextEditor&) {}
        virtual void textEditorReturnKeyPressed (CentredTextEditor&) {}
        virtual void textEditorEscapeKeyPressed (CentredTextEditor&) {}
        virtual void textEditorFocusLost (CentredTextEditor&) {}
    };

    void addListener (Listener*);
    void removeListener (Listener*);

    /** What a look-and-feel draws for the editor. */
    struct LookAndFeelMethods
    {
        virtual ~LookAndFeelMethods() = default;
        virtual void fillTextEditorBackground (juce::Graphics&, int width, int height, CentredTextEditor&) = 0;
        virtual void drawTextEditorOutline (juce::Graphics&, int width, int height, CentredTextEditor&) = 0;
        virtual juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) = 0;
    };

    //==============================================================================
    /** Replaces the whole text, without undo, and clears the undo history; the same text
        again changes nothing. A caret at the old end goes to the new end.
    */
    void setText (const juce::String&);
    juce::String getText() const;
    juce::String getTextInRange (const juce::Range<int>&) const override;
    int getTotalNumChars() const override;
    bool isEmpty() const                                { return getTotalNumChars() == 0; }

    /** The mirror of the text; a juce::Value that shares its source follows the text. */
    juce::Value& getTextValue()                         { return textValue; }

    void setFont (const juce::Font&);
    const juce::Font& getFont() const noexcept          { return currentFont; }
    void setJustification (juce::Justification);
    juce::Justification getJustificationType() const noexcept { return justification; }

    void setReadOnly (bool);
    bool isReadOnly() const noexcept                    { return readOnly; }
    void setCaretVisible (bool);
    void setPopupMenuEnabled (bool b) noexcept          { popupMenuEnabled = b; }
    void setSelectAllWhenFocused (bool b) noexcept      { selectAllTextWhenFocused = b; }
    void setTabKeyUsedAsCharacter (bool b) noexcept     { tabKeyUsed = b; }
    void setEscapeAndReturnKeysConsumed (bool b) noexcept { consumeEscAndReturnKeys = b; }
    void setTextToShowWhenEmpty (const juce::String&, juce::Colour);

    /** Rewrites a text before it is inserted at the caret. */
    struct InputFilter
    {
        virtual ~InputFilter() = default;
        virtual juce::String filterNewText (CentredTextEditor&, const juce::String& newInput) = 0;
    };

    void setInputFilter (InputFilter*, bool takeOwnership);
    void setKeyboardType (VirtualKeyboardType t) noexcept { keyboardType = t; }

    //==============================================================================
    void insertTextAtCaret (const juce::String&) override;
    int getCaretPosition() const override               { return caretPosition; }
    void setCaretPosition (int index)                   { moveCaretTo (index, false); }
    void moveCaretTo (int index, bool selecting);
    void setHighlightedRegion (const juce::Range<int>&) override;
    juce::Range<int> getHighlightedRegion() const override { return selection; }
    juce::Rectangle<int> getCaretRectangle() const      { return getCaretRectangleForCharIndex (caretPosition); }
    juce::Rectangle<int> getCaretRectangleForCharIndex (int index) const override;
    int getCharIndexForPoint (juce::Point<int>) const override;
    juce::RectangleList<int> getTextBounds (juce::Range<int>) const override;
    bool isTextInputActive() const override;
    void setTemporaryUnderlining (const juce::Array<juce::Range<int>>&) override;
    VirtualKeyboardType getKeyboardType() override      { return keyboardType; }

    /** Selects the whole text, the caret at its end. */
    void selectAll();
    void copy();
    void cut();
    void paste();
    bool undo();
    bool redo();

    /** Where a character is drawn: its x, its top and its line height (see the layout). */
    void getCharPosition (int index, juce::Point<float>& anchor, float& lineHeight) const;

    /** The character index a click at x stands before. */
    int indexAtPosition (float x) const;

    /** Posts the Return and Escape messages to the listeners. */
    virtual void returnPressed();
    virtual void escapePressed();

    /** The right-click menu's items, and what a chosen one does. */
    virtual void addPopupMenuItems (juce::PopupMenu&, const juce::MouseEvent*);
    virtual void performPopupMenuAction (int menuItemId);

    /** The result of the right-click menu: performed only while the editor still exists. */
    static void menuCallback (int result, CentredTextEditor*);

    /** Makes or deletes the caret by whether one is wanted now. */
    void recreateCaret();

    juce::UndoManager& getUndoManager() noexcept        { return undoManager; }

    /** The text's runs of one font and colour, in order. */
    const juce::OwnedArray<TextSection>& getSections() const noexcept { return sections; }

    /** The text drawn, laid out as one fitted line (one glyph per character). */
    void layOutGlyphs (juce::GlyphArrangement&) const;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void resized() override;
    void colourChanged() override;
    void lookAndFeelChanged() override;
    void enablementChanged() override;
    void parentHierarchyChanged() override;
    void handleCommandMessage (int commandId) override;

    enum MessageIds
    {
        textChangeMessageId  = 0x10003001,
        returnKeyMessageId   = 0x10003002,
        escapeKeyMessageId   = 0x10003003,
        focusLossMessageId   = 0x10003004
    };

    enum MenuIds
    {
        deleteItemId     = 0x1002,
        cutItemId        = 0x1003,
        copyItemId       = 0x1004,
        pasteItemId      = 0x1005,
        selectAllItemId  = 0x1006,
        undoItemId       = 0x1008,
        redoItemId       = 0x1009
    };

    class InsertAction;
    class RemoveAction;
    class TextHolderComponent;

private:
    friend class InsertAction;
    friend class RemoveAction;
    friend class TextHolderComponent;

    enum class DragType { notDragging, draggingSelectionStart, draggingSelectionEnd };

    void newTransaction();
    void textChanged();
    void updateValueFromText();
    void textWasChangedByValue();
    void writeTextValue (const juce::String&);
    void holderTimerTicked();
    void insert (const juce::String&, int index, const juce::Font&, juce::Colour, juce::UndoManager*, int caretAfter);
    void reinsert (int index, const juce::OwnedArray<TextSection>&);
    void remove (juce::Range<int>, juce::UndoManager*, int caretAfter);
    void splitSection (int sectionIndex, int offset);
    void coalesceSimilarSections();
    void moveCaret (int index);
    void repaintText (juce::Range<int>);
    void updateCaretPosition();
    bool isWritable() const;
    bool moveCaretWithTransaction (int index, bool selecting);
    void deleteSelection();
    int findWordBreakBefore (int position) const;
    int findWordBreakAfter (int position) const;
    int getLineStart() const    { return indexAtPosition (0.0f); }
    int getLineEnd() const      { return indexAtPosition ((float) getWidth()); }
    LookAndFeelMethods* getMethods() const;

    std::unique_ptr<TextHolderComponent> textHolder;
    bool readOnly = false, caretVisible = true, popupMenuEnabled = true, selectAllTextWhenFocused = false,
         wasFocused = false, tabKeyUsed = false, valueTextNeedsUpdating = false, consumeEscAndReturnKeys = true;
    juce::UndoManager undoManager { 30000, 30 };
    std::unique_ptr<juce::CaretComponent> caret;
    juce::Range<int> selection;
    juce::uint32 lastTransactionTime = 0;
    juce::Font currentFont { 14.0f };
    mutable int totalNumChars = 0;
    int caretPosition = 0;
    juce::OwnedArray<TextSection> sections;
    juce::String textToShowWhenEmpty;
    juce::Colour colourForTextWhenEmpty;
    juce::OptionalScopedPointer<InputFilter> inputFilter;
    juce::Value textValue;
    juce::String textWrittenToValue;
    VirtualKeyboardType keyboardType = TextInputTarget::textKeyboard;
    juce::Justification justification { juce::Justification::centred };
    DragType dragType = DragType::notDragging;
    juce::ListenerList<Listener> listeners;
    juce::Array<juce::Range<int>> underlinedSections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CentredTextEditor)
};

} // namespace quorvelle
