// The program names dialog over the real program-name manager: bank numbers, program
// names typed into the list, the options menu, switching banks mid-edit, and export and
// import of a set.

#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/settings/MidiProgramManagerDialog.h>
#include <quorvelle_engine/midi/quorvelle_MidiProgramManager.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Each test starts with General MIDI as set 0 and an empty-handed "Synth" as set 1, the index
    // most tests open.
    struct MidiProgramManagerDialogTest  : public LookAndFeelTest
    {
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            auto& p = programs();

            // Sets live in a singleton and outlast a test. The remaining ones move down after each
            // deletion, so index 1 is deleted until the count is 0.
            while (p.getNumSets() > 0)
                p.deleteSet (1);

            p.addNewSet ("Synth");
        }

        void TearDown() override
        {
            // Deleting null does nothing, so this also works when a test has already closed its
            // dialog.
            delete MidiProgramManagerDialog::getCurrent();
            LookAndFeelTest::TearDown();
        }

        static MidiProgramManager& programs()     { return *MidiProgramManager::getInstance(); }

        // The list gets a real size because a JUCE list box makes row components only for the rows
        // in view; without one rowFor() could find nothing. The caller may delete the returned
        // dialog to open another.
        MidiProgramManagerDialog& open (int set)
        {
            auto* d = MidiProgramManagerDialog::show (set);
            d->getProgramList().setSize (300, 160);
            return *d;
        }

        // Gives null for a row that is out of view. Row components are reused as the list scrolls,
        // so the pointer stands for this program only while the list stays put.
        static ProgramNameListBox::Row* rowFor (MidiProgramManagerDialog& d, int program)
        {
            return dynamic_cast<ProgramNameListBox::Row*> (d.getProgramList().getComponentForRowNumber (program));
        }
    };
}

TEST_F (MidiProgramManagerDialogTest, BankNumbersCombineTheirTwoBytes)
{
    auto& d = open (1);
    auto* set = programs().getSet (1);
    // The high byte is the MSB and the low byte the LSB. Starting from 0x0005, MSB 3 gives 0x0305
    // with the 5 kept, then LSB 7 gives 0x0307 with the 3 kept.
    set->banks[0].id = 0x0005;

    d.setProperty ("MSB", 3);
    EXPECT_EQ (set->banks[0].id, 0x0305);
    d.setProperty ("LSB", 7);
    EXPECT_EQ (set->banks[0].id, 0x0307);
    EXPECT_EQ ((int) d.getProperty ("MSB"), 3);
    EXPECT_EQ ((int) d.getProperty ("LSB"), 7);

    // General MIDI takes no edit and shows 0 and the bank.
    delete &d;
    auto& gm = open (0);
    // Banks count from 0 here, so the LSB reads 4, and the 9 written to the MSB leaves no trace.
    gm.showBank (4);
    gm.setProperty ("MSB", 9);
    EXPECT_EQ ((int) gm.getProperty ("MSB"), 0);
    EXPECT_EQ ((int) gm.getProperty ("LSB"), 4);
}

TEST_F (MidiProgramManagerDialogTest, TypedNamesGoToTheBankTheyWereTypedIn)
{
    auto& d = open (1);
    EXPECT_EQ (d.getProgramList().getModel()->getNumRows(), 128);
    // Rows count from 0, so row 2 is the program numbered 3 on screen.
    auto* row = rowFor (d, 2);
    ASSERT_NE (row, nullptr);

    // A name typed for program 3 of bank 1, then another bank chosen while editing.
    row->getLabel().showEditor();
    ASSERT_NE (row->getLabel().getCurrentTextEditor(), nullptr);
    // The text is so far only in the open editor; nothing has been committed to the bank.
    row->getLabel().getCurrentTextEditor()->setText ("Warm Pad", false);
    // Combo id 3 is bank index 2. The open editor must be committed before the index changes, or
    // "Warm Pad" would end up in the newly chosen bank. The arguments of getProgramName() below
    // are set, bank and program.
    d.getBankCombo().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (d.bankIndex, 2);
    EXPECT_EQ (row->getLabel().getCurrentTextEditor(), nullptr) << "the editor stayed open";
    EXPECT_EQ (programs().getProgramName (1, 0, 2), "Warm Pad");
    EXPECT_NE (programs().getProgramName (1, 2, 2), "Warm Pad");

    // Tab moves to the next row, wrapping round both ways.
    auto& list = d.getProgramList();
    list.selectRow (127);
    // False moves forward, from the last row 127 to 0, and true moves back again.
    list.moveSelection (false);
    EXPECT_EQ (list.getSelectedRow(), 0);
    list.moveSelection (true);
    EXPECT_EQ (list.getSelectedRow(), 127);
}

TEST_F (MidiProgramManagerDialogTest, TheOptionsFillResetAndNumberTheBank)
{
    auto& d = open (1);
    EXPECT_EQ (d.getProgramNumberText (0), "1");
    d.performOption (MidiProgramManagerDialog::zeroBasedItem);
    EXPECT_TRUE (programs().getSet (1)->zeroBased);
    EXPECT_EQ (d.getProgramNumberText (0), "0");
    // A second call switches the flag back, so index 127 reads "128" again.
    d.performOption (MidiProgramManagerDialog::zeroBasedItem);
    EXPECT_EQ (d.getProgramNumberText (127), "128");

    d.performOption (MidiProgramManagerDialog::clearBankItem);
    EXPECT_EQ (programs().getProgramName (1, 0, 10), "");
    d.performOption (MidiProgramManagerDialog::generalMidiNamesItem);
    EXPECT_EQ (programs().getProgramName (1, 0, 0), juce::MidiMessage::getGMInstrumentName (0));
    d.performOption (MidiProgramManagerDialog::clearBankItem);
    d.performOption (MidiProgramManagerDialog::resetBankItem);
    // Reset is checked on the map itself: it removes the stored names altogether, which a blank
    // name read back would not prove.
    EXPECT_EQ (programs().getSet (1)->banks[0].namesByProgram.size(), 0u);

    // The options button shows the menu with the numbering item ticked as the set says.
    responder.menuAnswers = { MidiProgramManagerDialog::zeroBasedItem };
    d.setProperty ("Options<p>", "Options<p>");
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_TRUE (responder.menusShown.front().contains ("Use zero based numbering"));
    EXPECT_TRUE (programs().getSet (1)->zeroBased);

    // Rename keeps the old name for a blank one.
    d.renameBank ("  Leads ");
    // Spaces at both ends are trimmed first, and a name that is then empty is ignored.
    EXPECT_EQ (programs().getBankName (1, 0), "Leads");
    d.renameBank ("   ");
    EXPECT_EQ (programs().getBankName (1, 0), "Leads");
}

TEST_F (MidiProgramManagerDialogTest, ExportAsksBeforeOverwritingAndImportReadsTheSetBack)
{
    auto& d = open (1);
    programs().getSet (1)->banks[0].namesByProgram[5] = "Bright Keys";
    const auto target = temp.folder.getChildFile ("synth.qvlmidi");
    ASSERT_TRUE (target.replaceWithText ("keep me"));

    // Cancelled at the overwrite question: nothing is written.
    responder.fileAnswers.push_back ({ temp.folder.getChildFile ("synth.txt") });
    d.performOption (MidiProgramManagerDialog::exportItem);
    ASSERT_FALSE (responder.boxes.empty());
    EXPECT_EQ (responder.boxes.back().title, "Save program names");
    EXPECT_EQ (target.loadFileAsString(), "keep me");

    responder.fileAnswers.push_back ({ target });
    responder.okCancelAnswers = { true };
    d.performOption (MidiProgramManagerDialog::exportItem);
    EXPECT_TRUE (target.loadFileAsString().contains ("Bright Keys"));

    // Into a fresh set it comes back.
    programs().addNewSet ("Copy");
    // The dialog for set 1 goes before the one for the new set 2 is opened; d must not be used
    // after this.
    delete &d;
    auto& copy = open (2);
    responder.fileAnswers.push_back ({ target });
    copy.performOption (MidiProgramManagerDialog::importItem);
    EXPECT_EQ (programs().getProgramName (2, 0, 5), "Bright Keys");

    // A damaged file says so.
    const auto damaged = temp.folder.getChildFile ("damaged.qvlmidi");
    ASSERT_TRUE (damaged.replaceWithText ("<not xml"));
    // The export questions are still in the list of boxes, so the failure is recognised as exactly
    // one more.
    const auto numBoxes = responder.boxes.size();
    responder.fileAnswers.push_back ({ damaged });
    copy.performOption (MidiProgramManagerDialog::importItem);
    ASSERT_EQ (responder.boxes.size(), numBoxes + 1);
    EXPECT_EQ (responder.boxes.back().message, "Import failed");
}
