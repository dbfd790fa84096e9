// The dialog that edits one program-name set: the names and bank-select numbers of its
// sixteen banks and the names of each bank's 128 programs.
#pragma once

#include "../widgets/StandardDialogueBox.h"

namespace quorvelle_engine { class MidiProgramManager; }

class ProgramNameListBox;

//==============================================================================
/** Edits go straight into the set the program-name manager holds; the manager stores
    every set when the dialog goes. Set index 0 is General MIDI, which shows its built-in
    names and takes no edit. "Done" or the close button deletes the dialog.
*/
class MidiProgramManagerDialog  : public SimpleDialogBox,
                                  private juce::ComboBox::Listener
{
public:
    explicit MidiProgramManagerDialog (int setIndex);
    ~MidiProgramManagerDialog() override;

    /** Puts a new dialog for the set on the screen in the modal state, without waiting. */
    static MidiProgramManagerDialog* show (int setIndex);

    /** The dialog that is open, if any. */
    static MidiProgramManagerDialog* getCurrent() noexcept;

    const int setIndex;
    int bankIndex = 0;

    /** Shows another bank: closes a name being edited (keeping it for the bank it was
        typed in), deselects the programs and shows the new bank's names and numbers.
    */
    void showBank (int newBankIndex);

    /** The shown bank gets the name (trimmed; a blank one changes nothing). */
    void renameBank (const juce::String& newName);

    /** The options menu's items. */
    enum OptionItems
    {
        generalMidiNamesItem = 1, resetBankItem = 2, clearBankItem = 3,
        exportItem = 4, importItem = 5, zeroBasedItem = 6
    };

    void performOption (int item);

    /** The program-number text of a list row: from 0 for a zero-based set, else from 1. */
    juce::String getProgramNumberText (int programNumber) const;

    quorvelle_engine::MidiProgramManager& getManager() const noexcept  { return manager; }
    ProgramNameListBox& getProgramList() const noexcept     { return *programList; }
    juce::ComboBox& getBankCombo() const noexcept           { return *bankCombo; }

    void setProperty (const juce::String& caption, const juce::var& value) override;
    juce::var getProperty (const juce::String& caption) override;
    void closeButtonPressed() override;

    /** Stores a program's name in the shown set (nothing for General MIDI). */
    void setProgramName (int bank, int programNumber, const juce::String& name);

    void refreshList();
    void rebuildBankCombo();

private:
    quorvelle_engine::MidiProgramManager& manager;
    ProgramNameListBox* programList = nullptr;
    juce::ComboBox* bankCombo = nullptr;

    void comboBoxChanged (juce::ComboBox*) override;
    void exportSet();
    void importSet();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiProgramManagerDialog)
};

//==============================================================================
/** The 128 programs of the shown bank, one editable name a row. */
class ProgramNameListBox  : public juce::ListBox,
                            private juce::ListBoxModel
{
public:
    explicit ProgramNameListBox (MidiProgramManagerDialog&);

    /** Selects the next row (or, backwards, the one before), wrapping round. */
    void moveSelection (bool backwards);

    class Row;

private:
    MidiProgramManagerDialog& dialog;

    int getNumRows() override                   { return 128; }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
    void listWasScrolled() override             { deselectAllRows(); }
};

/** One program's row: its number, and a label edited with a single click. */
class ProgramNameListBox::Row  : public juce::Component,
                                 private juce::Label::Listener
{
public:
    Row (MidiProgramManagerDialog&, ProgramNameListBox&);
    ~Row() override;

    /** Commits what the row showed, then shows the program of the dialog's shown bank. */
    void fill (int programNumber);

    /** Stores an edit still open in the label for the program the row showed. */
    void commitEdit();

    juce::Label& getLabel() noexcept            { return *label; }
    int getProgramNumber() const noexcept       { return programNumber; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    class ProgramLabel;
    class ProgramLabelTextEditor;

    MidiProgramManagerDialog& dialog;
    ProgramNameListBox& list;
    std::unique_ptr<juce::Label> label;
    juce::String shownName, numberText;
    int programNumber = -1, filledBank = 0;

    void labelTextChanged (juce::Label*) override;
};
