// The "Groove Templates" dialog on the real template manager: the list and the bars of
// the selected template, bar drags that reach the manager on release, the two combos,
// reset, delete, create, rename, import and export through the dialog seam.
#include "../../quorvelle_AppTestSupport.h"
#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/midi/GrooveTemplateEditor.h>

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // The manager is one object shared by the whole process, so whatever a test loads or edits
    // stays there until reloadTemplates replaces it. That is why the fixture loads its own
    // templates before each test and empties the manager after it.
    GrooveTemplateManager& manager()    { return *GrooveTemplateManager::getInstance(); }

    // Wraps the given elements in the root tag that reloadTemplates is handed. Malformed text
    // makes parseXML return null, and null empties the manager, so a typo in an element shows up
    // as missing templates.
    std::unique_ptr<juce::XmlElement> templatesXml (std::initializer_list<const char*> elements)
    {
        juce::String text ("<GROOVETEMPLATES>");

        for (auto* e : elements)
            text << e;

        return juce::parseXML (text + "</GROOVETEMPLATES>");
    }

    // Builds a left-button event by hand so that a bar's handlers can be called directly. Both y
    // values are in the bar's own coordinates: y is where the mouse is now, downY where it was
    // pressed, and their difference is the drag distance. x stays at 10 throughout.
    juce::MouseEvent barEvent (juce::Component& c, float y, float downY, bool dragged)
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, y }, juce::ModifierKeys::leftButtonModifier,
                 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), { 10.0f, downY },
                 juce::Time::getCurrentTime(), 1, dragged };
    }
}

class GrooveTemplateEditorTest  : public DefaultSchemeAppTest
{
protected:
    // Swing has 8 notes but only two shifts, so its bars 2 to 7 have nothing stored and must read
    // as zero. Shuffle has no shifts at all and a different length, which makes a change of
    // selection visible in the number of bars.
    void SetUp() override
    {
        DefaultSchemeAppTest::SetUp();
        auto xml = templatesXml ({ "<GROOVETEMPLATE name=\"Swing\" numberOfNotes=\"8\" notesPerBeat=\"4\">"
                                   "<SHIFT delta=\"0.257\"/><SHIFT delta=\"-0.259\"/></GROOVETEMPLATE>",
                                   "<GROOVETEMPLATE name=\"Shuffle\" numberOfNotes=\"4\" notesPerBeat=\"2\"/>" });
        // Only a raw pointer is passed; the XML stays owned here and is freed when SetUp returns.
        manager().reloadTemplates (xml.get());
    }

    // The dialog goes first, while the templates it shows and the base fixture's set-up still
    // exist. deleteAndZero does nothing if the test never opened the dialog.
    void TearDown() override
    {
        dialog.deleteAndZero();
        manager().reloadTemplates (nullptr);
        DefaultSchemeAppTest::TearDown();
    }

    // Call this after the manager holds the templates the test needs, since the dialog fills its
    // list from them. The reference stays usable until TearDown deletes the dialog.
    GrooveTemplateEditor& open()
    {
        dialog = GrooveTemplateEditor::show();
        // The editor row gets its size from the dialog's grid.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return *dialog;
    }

    /** Lets the combo boxes' asynchronous change messages arrive. */
    static void settle()   { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }

    // Becomes null by itself if the dialog is deleted elsewhere, so TearDown can't delete it
    // twice.
    juce::Component::SafePointer<GrooveTemplateEditor> dialog;
};

//==============================================================================
TEST_F (GrooveTemplateEditorTest, TheDialogListsTheTemplatesAndShowsTheFirstWithOneBarPerNoteAndItsCombos)
{
    auto& d = open();
    EXPECT_EQ (d.getName(), "Groove Templates");
    EXPECT_EQ (d.getList().getNumRows(), 2);
    EXPECT_EQ (d.getList().getSelectedIndex(), 0);

    auto& row = d.getEditorRow();
    auto& editor = row.getEditor();
    EXPECT_GT (row.getHeight(), 100);
    ASSERT_EQ (editor.getNumBars(), 8);
    // Bars sit 34 pixels apart, 32 of bar and 2 of gap, with 6 more for the margins: 8 bars give
    // 278.
    EXPECT_EQ (editor.getWidth(), 34 * 8 + 6);
    // Bar 3 starts at 4 + 102 = 106. The 24 pixels taken off the height are 4 above the bar and 20
    // below it.
    EXPECT_EQ (editor.getBar (3)->getBounds(), juce::Rectangle<int> (4 + 34 * 3, 4, 32, editor.getHeight() - 24));
    EXPECT_TRUE (row.getLengthCombo().isVisible());
    EXPECT_EQ (row.getLengthCombo().getSelectedId(), 8);
    EXPECT_EQ (row.getSpacingCombo().getSelectedId(), 4);
    EXPECT_EQ (row.getLengthCombo().getBounds(), juce::Rectangle<int> (row.getWidth() - 380, 5, 180, 23));

    // Labels truncate toward zero.
    EXPECT_EQ (GrooveLevelAdjuster::getShiftText (editor.getBar (0)->getShift()), "+25%");
    // -0.259 is -25.9 percent: rounding or flooring would show -26%, and rounding would likewise
    // turn the 25.7 of bar 0 into +26%.
    EXPECT_EQ (GrooveLevelAdjuster::getShiftText (editor.getBar (1)->getShift()), "-25%");
    // Bar 2 has no stored shift, and a zero shift gets an empty label instead of "0%".
    EXPECT_EQ (GrooveLevelAdjuster::getShiftText (editor.getBar (2)->getShift()), "");

    // Picking the second row shows it.
    d.getList().getListBox().selectRow (1);
    // The editor reference was taken before the selection changed: the same editor object now
    // shows the other template.
    EXPECT_EQ (editor.getTemplateIndex(), 1);
    EXPECT_EQ (editor.getNumBars(), 4);
}

TEST_F (GrooveTemplateEditorTest, WithoutTemplatesTheListSaysSoAndTheEditorRowIsEmpty)
{
    manager().reloadTemplates (nullptr);
    auto& d = open();
    auto& row = d.getEditorRow();
    EXPECT_EQ (row.getEditor().getNumBars(), 0);
    EXPECT_FALSE (row.getLengthCombo().isVisible());
    EXPECT_FALSE (row.getSpacingCombo().isVisible());

    // The text is drawn over the list row: ink in its middle on the list's background.
    auto& list = d.getList();
    // Counts the bright pixels along the horizontal line through the middle of the list. More than
    // 10 of them shows that text is there without tying the test to a font or to exact glyph
    // positions.
    const auto image = paintComponent (list, juce::Colours::black);
    int inked = 0;

    for (int x = 0; x < list.getWidth(); ++x)
        if (image.getPixelAt (x, list.getHeight() / 2).getBrightness() > 0.5f)
            ++inked;

    EXPECT_GT (inked, 10);

    // Rename, reset, delete and export do nothing without a selection.
    for (auto* caption : { "Rename Template...", "Reset Template...", "Delete Template", "Export Template..." })
        d.setProperty (caption, {});

    // The dialog takes its commands through setProperty, with the caption as the name and an
    // unused value. The responder records each message box and file request, so two empty lists
    // show that none of the four commands got as far as asking.
    EXPECT_TRUE (responder.boxes.empty());
    EXPECT_TRUE (responder.fileRequests.empty());
}

TEST_F (GrooveTemplateEditorTest, DraggingABarChangesTheCopyAndReachesTheManagerOnRelease)
{
    auto& d = open();
    auto& editor = d.getEditorRow().getEditor();
    auto* bar = editor.getBar (2);
    ASSERT_NE (bar, nullptr);
    // r is the drag distance that changes the shift by 0.5. A bar 128 pixels high gives round
    // (49.92) = 50, so each pixel is worth 0.01.
    const int r = juce::roundToInt (0.39 * bar->getHeight());
    ASSERT_GT (r, 10);
    // Pressing in the middle leaves room both ways. The last case moves up by about 1.17 bar
    // heights, so it also covers a drag that has left the bar.
    const float y = (float) bar->getHeight() / 2.0f;

    // Each drag starts from the shift the bar has at its press.
    const int half = juce::roundToInt (r / 2.0);
    // The cases build on each other and can't be reordered: the shift runs 0, 0.5, 0, about -0.25,
    // 0, 1. With r = 50 and half = 25, the fourth goes from -0.25 up by 26 pixels to 0.01, which
    // snaps to zero. A null label means that only the minus sign is checked, because the
    // percentage depends on r.
    struct Case { int dy; float expected; const char* label; };
    const Case cases[] =
    {
        { -r,            0.5f,                     "+50%" },    // up by r: half later
        { r,             0.0f,                     ""     },
        { half,          -0.5f * half / r,         nullptr },   // earlier
        { -(half + 1),   0.0f,                     ""     },    // within 0.02 of zero snaps to it
        { -3 * r,        1.0f,                     "+100%" },   // stops at the limit
    };

    // What the manager should still hold while the next drag is under way; zero at first, as bar 2
    // has no stored shift.
    float previous = 0.0f;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.dy);
        bar->mouseDown (barEvent (*bar, y, y, false));
        bar->mouseDrag (barEvent (*bar, y + (float) c.dy, y, true));
        EXPECT_NEAR (bar->getShift(), c.expected, 0.011f);

        if (c.label != nullptr)
            EXPECT_EQ (GrooveLevelAdjuster::getShiftText (bar->getShift()), c.label);
        else
            EXPECT_TRUE (GrooveLevelAdjuster::getShiftText (bar->getShift()).startsWith ("-"));

        // Not stored until the release.
        const auto* before = manager().getTemplate (0);
        // The shifts array can be shorter than the number of notes, and a missing entry counts as
        // zero. Swing starts with two entries, so index 2 doesn't exist before the first release.
        EXPECT_NEAR (before->shifts.size() > 2 ? before->shifts[2] : 0.0f, previous, 0.011f);

        bar->mouseUp (barEvent (*bar, y + (float) c.dy, y, true));
        // Fetched again so that the check doesn't depend on the earlier pointer surviving the
        // update.
        const auto* after = manager().getTemplate (0);
        ASSERT_NE (after, nullptr);
        EXPECT_NEAR (after->shifts.size() > 2 ? after->shifts[2] : 0.0f, c.expected, 0.011f);
        previous = c.expected;
    }
}

TEST_F (GrooveTemplateEditorTest, TheCombosSetTheLengthAndSpacingAndShorteningDropsTheShiftsPastTheEnd)
{
    auto& d = open();
    auto& row = d.getEditorRow();
    settle();

    // The combo ids are the note counts themselves, and those of the spacing combo are the notes
    // per beat. The synchronous notification reaches the manager before setSelectedId returns, so
    // the next line can read the result.
    row.getLengthCombo().setSelectedId (32, juce::sendNotificationSync);
    EXPECT_EQ (manager().getTemplate (0)->numberOfNotes, 32);
    EXPECT_EQ (row.getEditor().getNumBars(), 32);
    // 34 * 32 + 6.
    EXPECT_EQ (row.getEditor().getWidth(), 1094);
    EXPECT_EQ (row.getEditor().getBar (31)->getShift(), 0.0f);

    row.getLengthCombo().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (manager().getTemplate (0)->numberOfNotes, 2);
    EXPECT_EQ (row.getEditor().getNumBars(), 2);

    row.getSpacingCombo().setSelectedId (3, juce::sendNotificationSync);
    // Lets late change messages arrive before the template is read, so that one which overwrote
    // the new values would be noticed.
    settle();
    const auto* t = manager().getTemplate (0);
    EXPECT_EQ (t->notesPerBeat, 3);
    EXPECT_EQ (t->name, "Swing");
    ASSERT_EQ (t->shifts.size(), 2);
    EXPECT_NEAR (t->shifts[0], 0.257f, 1.0e-3f);

    row.getLengthCombo().setSelectedId (16, juce::sendNotificationSync);
    settle();
    // Growing from 2 notes to 16 adds bars but must not bring back or invent shifts, so at most
    // the two kept ones remain.
    EXPECT_LE (manager().getTemplate (0)->shifts.size(), 2);
}

TEST_F (GrooveTemplateEditorTest, ResetAndDeleteAskFirstAndChangeNothingWhenCancelled)
{
    auto& d = open();
    settle();

    // Cancelled (the empty queue answers Cancel).
    d.setProperty ("Reset Template...", {});
    d.setProperty ("Delete Template", {});
    // A cancelled box is still recorded. The count is asserted because the next lines index into
    // the list.
    ASSERT_EQ (responder.boxes.size(), 2u);
    EXPECT_EQ (responder.boxes[0].title, "Reset groove template");
    EXPECT_EQ (responder.boxes[1].title, "Delete groove template");
    EXPECT_EQ (responder.boxes[1].buttons[0], "Delete");
    EXPECT_EQ (manager().getNumTemplates(), 2);
    EXPECT_EQ (manager().getTemplate (0)->shifts.size(), 2);

    // The answer has to be queued before the command, which asks while it runs. It is queued again
    // before the delete below, since an empty queue means Cancel.
    responder.okCancelAnswers = { true };
    d.setProperty ("Reset Template...", {});
    const auto* t = manager().getTemplate (0);
    // Reset empties the shifts and keeps name, length and spacing; with an empty array every bar
    // reads as zero.
    EXPECT_TRUE (t->shifts.isEmpty());
    EXPECT_EQ (t->name, "Swing");
    EXPECT_EQ (t->numberOfNotes, 8);
    EXPECT_EQ (t->notesPerBeat, 4);
    EXPECT_EQ (d.getEditorRow().getEditor().getBar (0)->getShift(), 0.0f);

    // Deleting the last row leaves nothing selected and hides the combos.
    d.getList().getListBox().selectRow (1);
    responder.okCancelAnswers = { true };
    d.setProperty ("Delete Template", {});
    ASSERT_EQ (manager().getNumTemplates(), 1);
    EXPECT_EQ (manager().getTemplate (0)->name, "Swing");
    EXPECT_EQ (d.getList().getSelectedIndex(), -1);
    EXPECT_FALSE (d.getEditorRow().getLengthCombo().isVisible());
    EXPECT_EQ (d.getEditorRow().getEditor().getNumBars(), 0);
}

TEST_F (GrooveTemplateEditorTest, NewAndRenamedTemplatesGetUniqueNamesAndEndUpShown)
{
    auto& d = open();

    // The name prompt, cancelled, changes nothing.
    d.setProperty ("Create a New Template...", {});
    EXPECT_EQ (manager().getNumTemplates(), 2);

    d.createTemplate ("  Swing ");
    // The name is trimmed first, so "  Swing " collides with the existing "Swing" and gets a
    // number. The new template is appended as index 2 and selected.
    ASSERT_EQ (manager().getNumTemplates(), 3);
    EXPECT_EQ (manager().getTemplate (2)->name, "Swing (2)");
    EXPECT_EQ (manager().getTemplate (2)->numberOfNotes, 16);
    EXPECT_EQ (manager().getTemplate (2)->notesPerBeat, 2);
    EXPECT_EQ (d.getList().getSelectedIndex(), 2);
    EXPECT_EQ (d.getEditorRow().getEditor().getNumBars(), 16);

    d.renameTemplate (0, "Swing");
    // The check for duplicates must leave out the template being renamed, or this would become
    // "Swing (2)".
    EXPECT_EQ (manager().getTemplate (0)->name, "Swing");   // its own name is kept
    d.renameTemplate (1, "");
    EXPECT_EQ (manager().getTemplate (1)->name, "Unnamed");
    d.renameTemplate (1, "Swing (2)");
    // Template 2 already holds "Swing (2)", so the number is raised to 3 instead of a second
    // suffix being added.
    EXPECT_EQ (manager().getTemplate (1)->name, "Swing (3)");   // the manager counts on
}

TEST_F (GrooveTemplateEditorTest, ImportAddsEveryTemplateOfTheFileAndExportWritesTheSelectedOne)
{
    auto& d = open();
    const auto file = temp.folder.getChildFile ("two.qvlgroove");
    ASSERT_TRUE (file.replaceWithText ("<GROOVETEMPLATES><GROOVETEMPLATE name=\"Late\" numberOfNotes=\"3\" notesPerBeat=\"1\">"
                                       "<SHIFT delta=\"0.5\"/></GROOVETEMPLATE><OTHER/></GROOVETEMPLATES>"));

    // One inner list for each file request, holding the files chosen in it.
    responder.fileAnswers = { { file } };
    d.setProperty ("Import Template...", {});
    ASSERT_EQ (responder.fileRequests.size(), 1u);
    EXPECT_EQ (responder.fileRequests[0].title, "Import Groove Template");
    EXPECT_EQ (responder.fileRequests[0].filePatterns, "*.qvlgroove");
    // Two templates were there and the file's root has two children; OTHER counts as one despite
    // its tag.
    ASSERT_EQ (manager().getNumTemplates(), 4);
    EXPECT_EQ (manager().getTemplate (2)->name, "Late");
    EXPECT_EQ (manager().getTemplate (3)->name, "Unnamed");   // a child of another name
    // The last imported template ends up selected.
    EXPECT_EQ (d.getList().getSelectedIndex(), 3);

    // A file of another kind is reported; another extension or a missing file is ignored.
    const auto bad = temp.folder.getChildFile ("bad.qvlgroove");
    ASSERT_TRUE (bad.replaceWithText ("<PRESETS/>"));
    const auto other = temp.folder.getChildFile ("two.xml");
    ASSERT_TRUE (file.copyFileTo (other));
    // Used in this order: a wrong root tag, valid content under the wrong extension, and a path
    // with no file.
    responder.fileAnswers = { { bad }, { other }, { temp.folder.getChildFile ("gone.qvlgroove") } };

    for (int i = 0; i < 3; ++i)
        d.setProperty ("Import Template...", {});

    // Only the first of the three attempts leads to a message box, and none adds a template.
    EXPECT_EQ (manager().getNumTemplates(), 4);
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].message, "Couldn't read this file format correctly");

    // Export of the selected template: the extension is made .qvlgroove.
    d.getList().getListBox().selectRow (2);
    responder.fileAnswers = { { temp.folder.getChildFile ("late.txt") } };
    d.setProperty ("Export Template...", {});
    // One good import, three refused ones and this export make five, so the export is at index 4.
    ASSERT_EQ (responder.fileRequests.size(), 5u);
    EXPECT_EQ (responder.fileRequests[4].title, "Save Groove Template");
    EXPECT_TRUE (responder.fileRequests[4].warnAboutOverwriting);

    const auto written = temp.folder.getChildFile ("late.qvlgroove");
    auto xml = juce::parseXML (written);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("GROOVETEMPLATES"));
    ASSERT_EQ (xml->getNumChildElements(), 1);
    // Reading the element back through the template's own constructor checks that the exported
    // form can be loaded again.
    GrooveTemplate back (xml->getChildElement (0));
    EXPECT_EQ (back.name, "Late");
    EXPECT_EQ (back.numberOfNotes, 3);
    ASSERT_EQ (back.shifts.size(), 1);
    // 0.5 is exact in binary, so it survives the trip through text without a tolerance.
    EXPECT_FLOAT_EQ (back.shifts[0], 0.5f);
    EXPECT_EQ (getLastUsedPath ("grooves"), temp.folder);
}

TEST_F (GrooveTemplateEditorTest, ImportingAFileNestedTooDeepIsRefusedWithTheWarning)
{
    // 200,000 levels: deep enough to exhaust a recursive parser's stack.
    auto& d = open();
    const auto deep = temp.folder.getChildFile ("deep.qvlgroove");
    // The tags are balanced and the root is the right one, so only the depth can be the reason for
    // refusing the file.
    ASSERT_TRUE (deep.replaceWithText ("<GROOVETEMPLATES>" + juce::String::repeatedString ("<GROOVETEMPLATE>", 200000)
                                         + juce::String::repeatedString ("</GROOVETEMPLATE>", 200000) + "</GROOVETEMPLATES>"));

    responder.fileAnswers = { { deep } };
    d.setProperty ("Import Template...", {});
    // The refusal comes before anything is added: not even the outermost template gets in.
    EXPECT_EQ (manager().getNumTemplates(), 2);
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, "Import Groove Template");
    EXPECT_EQ (responder.boxes[0].message, "Couldn't read this file format correctly");
    EXPECT_EQ (d.getList().getNumRows(), 2);
}
