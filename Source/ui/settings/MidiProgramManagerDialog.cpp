// The dialog that edits one program-name set.
#include "MidiProgramManagerDialog.h"

#include "../ColourScheme.h"
#include "../widgets/MenuHelpers.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/midi/quorvelle_MidiProgramManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    MidiProgramManagerDialog* currentDialog = nullptr;
    const char* const lastFileKey = "importProgramSetFile";

    bool isCaption (const juce::String& caption, const char* text)   { return caption == TRANS(text); }

    juce::File getLastFile()
    {
        return juce::File (GlobalFunctions::getProperty (lastFileKey, juce::String()).toString());
    }

    void rememberFile (const juce::File& f)
    {
        GlobalFunctions::setProperty (lastFileKey, f.getFullPathName());
    }

    /** The row with the bank chooser, labelled "Bank name". */
    class BankNameComponent  : public PropertyComp
    {
    public:
        BankNameComponent (const SelectableList& list)
            : PropertyComp (PropertyID ("Bank"), {}, list)
        {
            combo.setName ("comboBox");
            addAndMakeVisible (combo);
        }

        void paint (juce::Graphics& g) override
        {
            g.setColour (schemeColours.schemeTextColour);
            g.setFont (std::min (15.0f, 0.6f * (float) getHeight()));
            g.drawFittedText (TRANS("Bank name"), 2, 0, getWidth() - 7, getHeight(), juce::Justification::centredLeft, 4);
        }

        void resized() override
        {
            combo.setBounds (getWidth() / 3, 0, 2 * getWidth() / 3, getHeight());
        }

        juce::ComboBox combo;
    };

    /** The row that holds the program list. */
    class ProgramNameComp  : public PropertyComp
    {
    public:
        ProgramNameComp (const SelectableList& list, MidiProgramManagerDialog& dialog)
            : PropertyComp (PropertyID (juce::String()), {}, list), programs (dialog)
        {
            addAndMakeVisible (programs);
        }

        void resized() override     { programs.setBounds (getLocalBounds()); }

        ProgramNameListBox programs;
    };
}

//==============================================================================
MidiProgramManagerDialog::MidiProgramManagerDialog (int set)
    : SimpleDialogBox (TRANS("MIDI program names"), 8, 15, 50, TRANS("Done")),
      setIndex (set), manager (*MidiProgramManager::getInstance())
{
    currentDialog = this;
    setName (TRANS("MIDI program names"));

    auto& rows = *internalSelectable->propertySet;
    const auto& list = internalSelectable->selection;

    auto* bankRow = new BankNameComponent (list);
    bankCombo = &bankRow->combo;
    rows.addProperty (bankRow, 0, 0, 5);
    rows.addButtonProperty (PropertyID ("Rename"), {}, 3, 5, 0, 3);

    auto* programRow = new ProgramNameComp (list, *this);
    programList = &programRow->programs;
    rows.addProperty (programRow, 0, 2, 8, 8);

    rows.addNumberProperty (PropertyID ("MSB"), {}, 0, 11, 5, 0.0, 128.0, 1.0, 2.0f, 1.0, false);
    rows.addNumberProperty (PropertyID ("LSB"), {}, 0, 12, 5, 0.0, 256.0, 1.0, 2.0f, 1.0, false);
    rows.addButtonProperty (PropertyID ("Options<p>"), {}, 3, 0, 14, 3);

    for (int i = 0; i < MidiProgramManager::numBanks; ++i)
        bankCombo->addItem (manager.getBankName (setIndex, i), i + 1);

    bankCombo->setSelectedId (1, juce::dontSendNotification);
    bankCombo->addListener (this);

    programList->setOutlineThickness (2);
    programList->setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    programList->setColour (juce::ListBox::backgroundColourId, juce::Colour (0x33ffffff));
    programList->setRowHeight (18);

    createButtons();
}

MidiProgramManagerDialog::~MidiProgramManagerDialog()
{
    if (auto* programs = MidiProgramManager::getInstance())
        programs->save();

    if (bankCombo != nullptr)
        bankCombo->removeListener (this);

    if (currentDialog == this)
        currentDialog = nullptr;
}

MidiProgramManagerDialog* MidiProgramManagerDialog::show (int set)
{
    auto* dialog = new MidiProgramManagerDialog (set);

    if (UIInteraction::canShowWindows())
        dialog->centreWithSize (dialog->getWidth(), dialog->getHeight());

    dialog->toFront (true);
    dialog->enterModalState (true);
    return dialog;
}

MidiProgramManagerDialog* MidiProgramManagerDialog::getCurrent() noexcept
{
    return currentDialog;
}

void MidiProgramManagerDialog::closeButtonPressed()
{
    delete this;
}

//==============================================================================
juce::String MidiProgramManagerDialog::getProgramNumberText (int programNumber) const
{
    auto* set = manager.getSet (setIndex);
    return juce::String (set != nullptr && set->zeroBased ? programNumber : programNumber + 1);
}

void MidiProgramManagerDialog::setProgramName (int bank, int programNumber, const juce::String& name)
{
    if (auto* set = manager.getSet (setIndex); set != nullptr && juce::isPositiveAndBelow (bank, MidiProgramManager::numBanks))
        set->banks[(size_t) bank].namesByProgram[programNumber] = name;
}

void MidiProgramManagerDialog::refreshList()
{
    programList->updateContent();
    programList->repaint();
}

void MidiProgramManagerDialog::rebuildBankCombo()
{
    const int selected = bankCombo->getSelectedId();
    bankCombo->clear (juce::sendNotificationAsync);

    for (int i = 0; i < MidiProgramManager::numBanks; ++i)
        bankCombo->addItem (manager.getBankName (setIndex, i), i + 1);

    bankCombo->setSelectedId (selected, juce::sendNotificationAsync);
}

void MidiProgramManagerDialog::showBank (int newBankIndex)
{
    // Taking the focus closes a name editor, whose row keeps the name for its own bank.
    if (isShowing())
        grabKeyboardFocus();

    for (int i = 0; i < 128; ++i)
        if (auto* row = dynamic_cast<ProgramNameListBox::Row*> (programList->getComponentForRowNumber (i)))
            row->commitEdit();

    programList->deselectAllRows();
    bankIndex = juce::jlimit (0, MidiProgramManager::numBanks - 1, newBankIndex);
    programList->updateContent();
    programList->scrollToEnsureRowIsOnscreen (0);
    programList->getVerticalScrollBar().setCurrentRangeStart (0.0);
    refreshDialogPropertyComps (getContentComponent());
}

void MidiProgramManagerDialog::comboBoxChanged (juce::ComboBox* c)
{
    if (c == bankCombo && bankCombo->getSelectedId() > 0)
        showBank (bankCombo->getSelectedId() - 1);
}

void MidiProgramManagerDialog::renameBank (const juce::String& newName)
{
    const auto name = newName.trim();

    if (name.isEmpty())
        return;

    if (auto* set = manager.getSet (setIndex))
        set->banks[(size_t) bankIndex].name = name;

    rebuildBankCombo();
}

//==============================================================================
juce::var MidiProgramManagerDialog::getProperty (const juce::String& caption)
{
    auto* set = manager.getSet (setIndex);

    if (isCaption (caption, "MSB"))
        return set != nullptr ? (set->banks[(size_t) bankIndex].id >> 8) : 0;

    if (isCaption (caption, "LSB"))
        return set != nullptr ? (set->banks[(size_t) bankIndex].id & 0xff) : bankIndex;

    return caption;
}

void MidiProgramManagerDialog::setProperty (const juce::String& caption, const juce::var& value)
{
    auto* set = manager.getSet (setIndex);
    const int v = (int) NumericValueText (value.toString()).number;

    if (isCaption (caption, "MSB"))
    {
        if (set != nullptr)
        {
            auto& id = set->banks[(size_t) bankIndex].id;
            id = (v * 256) | (id & 0xff);
        }
    }
    else if (isCaption (caption, "LSB"))
    {
        if (set != nullptr)
        {
            auto& id = set->banks[(size_t) bankIndex].id;
            id = (v & 0xff) | (((id >> 8) & 0xff) * 256);
        }
    }
    else if (isCaption (caption, "Rename"))
    {
        juce::String name (manager.getBankName (setIndex, bankIndex));

        if (askForText (TRANS("Rename Bank"), TRANS("Please enter a new name for the bank") + ":", TRANS("Name"), {}, name))
            renameBank (name);
    }
    else if (isCaption (caption, "Options<p>"))
    {
        juce::PopupMenu menu;
        menu.addItem (zeroBasedItem, TRANS("Use zero based numbering"), true, set != nullptr && set->zeroBased);
        menu.addItem (generalMidiNamesItem, TRANS("Set current bank to general MIDI names"));
        menu.addItem (resetBankItem, TRANS("Reset current bank"));
        menu.addItem (clearBankItem, TRANS("Clear current bank"));
        menu.addSeparator();
        menu.addItem (exportItem, TRANS("Export all banks") + "...");
        menu.addItem (importItem, TRANS("Import all banks") + "...");
        performOption (showMenuAtButtonUnderMouse (menu));
    }
}

void MidiProgramManagerDialog::performOption (int item)
{
    auto* set = manager.getSet (setIndex);

    switch (item)
    {
        case zeroBasedItem:
            if (set != nullptr)
                set->zeroBased = ! set->zeroBased;

            refreshList();
            break;

        case generalMidiNamesItem:
            for (int k = 0; k < 128; ++k)
                setProgramName (bankIndex, k, TRANS(juce::MidiMessage::getGMInstrumentName (k)));

            refreshList();
            break;

        case resetBankItem:
            for (int k = 0; k < 128; ++k)
                manager.removeProgramName (setIndex, bankIndex, k);

            refreshList();
            break;

        case clearBankItem:
            for (int k = 0; k < 128; ++k)
                setProgramName (bankIndex, k, {});

            refreshList();
            break;

        case exportItem:    exportSet(); break;
        case importItem:    importSet(); break;
        default:            break;
    }
}

void MidiProgramManagerDialog::exportSet()
{
    UIResponder::FileChooserRequest request;
    request.mode = UIResponder::FileChooserRequest::Mode::saveFile;
    request.title = TRANS("Select a file to export");
    request.initialLocation = getLastFile();
    request.filePatterns = "*.qvlmidi";
    request.warnAboutOverwriting = false;   // asked below, in the words of this dialog

    const auto chosen = UIInteraction::chooseFiles (request);

    if (chosen.isEmpty())
        return;

    const auto file = chosen.getFirst().withFileExtension (".qvlmidi");

    if (file.exists()
         && ! UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Save program names"),
                                              TRANS("A file already exists with this name - do you want to overwrite it?"),
                                              TRANS("Overwrite")))
        return;

    const bool ok = manager.exportSetFile (setIndex, file);
    rememberFile (file);

    if (! ok)
        UIInteraction::showWarningBox (TRANS("Export"), TRANS("Export failed"));
}

void MidiProgramManagerDialog::importSet()
{
    UIResponder::FileChooserRequest request;
    request.mode = UIResponder::FileChooserRequest::Mode::openFile;
    request.title = TRANS("Select a file to import");
    request.initialLocation = getLastFile();
    request.filePatterns = "*.qvlmidi;*.midnam";

    const auto chosen = UIInteraction::chooseFiles (request);

    if (chosen.isEmpty())
        return;

    const bool ok = manager.importSetFile (setIndex, chosen.getFirst());
    rememberFile (chosen.getFirst());

    if (! ok)
        UIInteraction::showWarningBox (TRANS("Import"), TRANS("Import failed"));

    refreshList();
    rebuildBankCombo();
}

//==============================================================================
ProgramNameListBox::ProgramNameListBox (MidiProgramManagerDialog& d)
    : juce::ListBox ({}, nullptr), dialog (d)
{
    setModel (this);
    getVerticalScrollBar().setAutoHide (false);
}

juce::Component* ProgramNameListBox::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    auto* r = dynamic_cast<Row*> (existing);

    if (r == nullptr)
    {
        delete existing;
        r = new Row (dialog, *this);
    }

    r->fill (row);
    return r;
}

void ProgramNameListBox::moveSelection (bool backwards)
{
    const int first = getSelectedRow (0);
    int next;

    if (backwards)
        next = first <= 0 ? 127 : first - 1;
    else
        next = (first < 0 || first >= 127) ? 0 : first + 1;

    scrollToEnsureRowIsOnscreen (next);
    selectRow (next);
}

//==============================================================================
class ProgramNameListBox::Row::ProgramLabelTextEditor  : public juce::TextEditor
{
public:
    ProgramLabelTextEditor (Row& r, const juce::String& name)  : juce::TextEditor (name), row (r) {}

    bool keyPressed (const juce::KeyPress& key) override
    {
        if (key.getKeyCode() != juce::KeyPress::tabKey)
            return juce::TextEditor::keyPressed (key);

        // Tab stores the name and moves to the next program (Shift: the one before).
        auto& list = row.list;
        row.commitEdit();
        list.moveSelection (key.getModifiers().isShiftDown());
        return true;
    }

private:
    Row& row;
};

class ProgramNameListBox::Row::ProgramLabel  : public juce::Label
{
public:
    explicit ProgramLabel (Row& r)  : row (r) {}

    juce::TextEditor* createEditorComponent() override
    {
        row.labelTextChanged (this);

        auto* editor = new ProgramLabelTextEditor (row, getName());
        editor->applyFontToAllText (getLookAndFeel().getLabelFont (*this));
        copyAllExplicitColoursTo (*editor);
        editor->setColour (juce::TextEditor::textColourId, findColour (juce::Label::textWhenEditingColourId));
        editor->setColour (juce::TextEditor::backgroundColourId, findColour (juce::Label::backgroundWhenEditingColourId));
        editor->setColour (juce::TextEditor::highlightColourId, findColour (juce::TextEditor::highlightColourId));
        editor->setText (getText(), false);
        return editor;
    }

    void textWasEdited() override
    {
        row.labelTextChanged (this);
    }

private:
    Row& row;
};

ProgramNameListBox::Row::Row (MidiProgramManagerDialog& d, ProgramNameListBox& l)
    : dialog (d), list (l)
{
    label = std::make_unique<ProgramLabel> (*this);
    label->setFont (juce::Font (14.0f));
    label->setEditable (true, false, false);
    label->addListener (this);
    addAndMakeVisible (*label);
}

ProgramNameListBox::Row::~Row()
{
    label->removeListener (this);
}

void ProgramNameListBox::Row::fill (int newProgramNumber)
{
    commitEdit();

    const auto name = dialog.getManager().getProgramName (dialog.setIndex, dialog.bankIndex, newProgramNumber);
    filledBank = dialog.bankIndex;
    programNumber = newProgramNumber;
    numberText = dialog.getProgramNumberText (newProgramNumber);
    shownName = name;
    label->hideEditor (false);
    label->setText (name, juce::sendNotificationSync);
    repaint();
}

void ProgramNameListBox::Row::commitEdit()
{
    if (programNumber < 0)
        return;

    const auto before = label->getText();
    label->hideEditor (false);
    const auto after = label->getText();

    if (before != after || after != shownName)
    {
        dialog.setProgramName (filledBank, programNumber, after);
        shownName = after;
    }
}

void ProgramNameListBox::Row::labelTextChanged (juce::Label*)
{
    if (programNumber < 0 || label->getText() == shownName)
        return;

    dialog.setProgramName (filledBank, programNumber, label->getText());
    shownName = label->getText();
}

void ProgramNameListBox::Row::paint (juce::Graphics& g)
{
    g.setFont (14.0f);
    g.drawText (numberText + ":", 4, 0, std::max (0, getWidth() - 8), std::max (0, getHeight()),
                juce::Justification::centredLeft, false);
}

void ProgramNameListBox::Row::resized()
{
    label->setBoundsRelative (0.1f, 0.0f, 0.9f, 1.0f);
}
