// The reordering list row and the folder path list row: what they show of the stored
// text, what moving, adding, removing and replacing entries writes, and their layout.

#include "quorvelle_PropertyRowTestSupport.h"

#include <ui/properties/ReorderingPropertyComp.h>
#include <ui/properties/PathBoxPropertyComp.h>
#include <ui/ColourScheme.h>

using namespace quorvelle_app_test;

namespace
{
    // triggerClick only posts the click as a message, so the pump has to follow it; a check made
    // straight after triggerClick would still see the state before the press.
    void click (juce::Button& b)
    {
        b.triggerClick();
        pump();
    }
}

class ListRowsTest  : public PropertyRowTest {};

TEST_F (ListRowsTest, TheReorderingRowShowsTheStoredWordsAndRewritesOtherSeparatorsOnce)
{
    // A null `rewritten` means that showing the stored text must write nothing back. Any other
    // value is the complete text expected from one single write.
    struct Case { const char* stored; juce::StringArray shown; const char* rewritten; };
    // Only a space counts as the written separator. Two spaces give an empty middle entry that is
    // kept, while a tab or newline splits the words too but is then stored again as a space.
    const Case cases[] =
    {
        { "a b c",  { "a", "b", "c" }, nullptr },
        { "a  b",   { "a", "", "b" },  nullptr },
        { "a\tb",   { "a", "b" },      "a b" },
        { "a\nb c", { "a", "b", "c" }, "a b c" },
        { "",       {},                nullptr },
    };

    for (const auto& c : cases)
    {
        RowTarget t;
        t.set (PropertyID ("Library Order"), c.stored);
        ReorderingPropertyComp row (PropertyID ("Library Order"), {}, listOf (&t), 5.0f);
        row.setSize (400, 96);
        row.refresh();
        // Pumped before the checks, so that a write arriving by message is counted both where one
        // is expected and where none may happen.
        pump();

        auto* list = row.getEditor();
        EXPECT_EQ (list->items, c.shown) << c.stored;
        EXPECT_EQ (list->getNumRows(), c.shown.size());

        if (c.rewritten == nullptr)
        {
            EXPECT_TRUE (t.writes.empty()) << c.stored;
        }
        else
        {
            // Comparing with a one-element array checks the number of writes as well as the text:
            // a second rewrite of the same words would fail here.
            EXPECT_EQ (writtenTexts (t), juce::StringArray (c.rewritten));
        }

        // The list sits right of the label: 5 of 8 columns of 400 pixels.
        EXPECT_EQ (list->getX(), 250);
    }
}

TEST_F (ListRowsTest, MovingAnEntryWritesTheNewOrderAndKeepsItSelected)
{
    // A `selected` of -1 stands for no selection. `written` is null where the move is impossible,
    // and `selectedAfter` then repeats `selected`. Example: row 1 of "a b c" moved up writes "b a
    // c", and the selection follows "b" to row 0.
    struct Case { int selected; bool up; const char* written; int selectedAfter; };
    const Case cases[] =
    {
        { 1,  true,  "b a c", 0 },
        { 1,  false, "a c b", 2 },
        { 0,  true,  nullptr, 0 },
        { 2,  false, nullptr, 2 },
        { -1, true,  nullptr, -1 },
        { -1, false, nullptr, -1 },
    };

    for (const auto& c : cases)
    {
        RowTarget t;
        t.set (PropertyID ("Library Order"), "a b c");
        ReorderingPropertyComp row (PropertyID ("Library Order"), {}, listOf (&t), 5.0f);
        row.setSize (400, 96);
        row.refresh();
        pump();
        auto* list = row.getEditor();

        if (c.selected >= 0)
            list->getListBox().selectRow (c.selected);

        // The casts give both branches of the conditional the one type that click takes, a
        // reference to juce::Button.
        click (c.up ? (juce::Button&) list->moveUpButton : (juce::Button&) list->moveDownButton);

        if (c.written == nullptr)
        {
            EXPECT_TRUE (t.writes.empty()) << c.selected << c.up;
        }
        else
        {
            EXPECT_EQ (writtenTexts (t), juce::StringArray (c.written));
        }

        // Checked for refused moves too: pressing Move Up on the first row must leave it selected,
        // not clear the selection.
        EXPECT_EQ (list->getSelectedRow(), c.selectedAfter);
    }

    // An empty list: both buttons do nothing.
    RowTarget t;
    // Nothing was stored in this target, so the list has no rows and no selection when the buttons
    // are pressed.
    ReorderingPropertyComp row (PropertyID ("Library Order"), {}, listOf (&t), 5.0f);
    row.refresh();
    click (row.getEditor()->moveUpButton);
    click (row.getEditor()->moveDownButton);
    EXPECT_TRUE (t.writes.empty());
}

TEST_F (ListRowsTest, TheSelectedEntryReadsOnItsHighlightInBothSchemes)
{
    // Painting needs neither a row nor a target: the items are filled in by hand and
    // paintListBoxItem is called directly for item 1, "Preset", as selected.
    ReorderingListBox list;
    list.items = { "Loop", "Preset", "Plugin" };

    for (const bool light : { false, true })
    {
        SCOPED_TRACE (light);
        instances().setLightColourScheme (light);

        // The row as the settings page shows it: over the page's container colour.
        const auto row = paintImage (200, 20, schemeColours.containerBackground,
                                     [&] (juce::Graphics& g) { list.paintListBoxItem (1, g, 200, 20, true); });
        const auto fill = row.getPixelAt (190, 10);   // right of the text
        // The largest brightness difference from the fill is kept rather than an average, because
        // most pixels scanned are background and the edges of letters are blended with it.
        float strongest = 0.0f;

        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 100; ++x)
                strongest = std::max (strongest, std::abs (row.getPixelAt (x, y).getPerceivedBrightness() - fill.getPerceivedBrightness()));

        // Without this the contrast below could be measured against the bare page colour, and a
        // row drawn with no highlight at all would pass.
        EXPECT_FALSE (coloursMatch (fill, schemeColours.containerBackground)) << "the row is highlighted";
        EXPECT_GT (strongest, 0.45f) << "text " << strongest << " from its highlight " << describe (fill);
    }

    // The loop ends with the light scheme switched on. The setting lives outside this test, so it
    // is put back to false for whatever runs next.
    instances().setLightColourScheme (false);
}

TEST_F (ListRowsTest, TheListRowsPutTheirButtonsUnderTheListAQuarterOfTheWidthEachAtMost)
{
    // `buttonWidths` runs from left to right and must have the same order as the button pointers
    // handed to the check below.
    struct Case { int width, height; juce::Rectangle<int> list; std::vector<int> buttonWidths; };

    ReorderingListBox reordering;
    // Each button takes a quarter of the list width until the row, 14 pixels in from both sides,
    // is used up. At width 30 the list is 22 wide, a quarter is 5, but only 30 - 28 = 2 pixels are
    // free, so the widths are 2 and 0.
    const Case reorderingCases[] =
    {
        { 200, 100, { 4, 4, 192, 72 }, { 48, 48 } },
        { 30,  100, { 4, 4, 22, 72 },  { 2, 0 } },
        { 200, 10,  { 4, 4, 192, 0 },  { 48, 48 } },
    };

    FilePathEditorComponent paths;
    // Four buttons do not quite fit: at width 200 there are 172 pixels, three buttons take 48
    // each, and the last gets the remaining 28. At width 100 it is 72 - 3 * 23 = 3.
    const Case pathCases[] =
    {
        { 200, 100, { 4, 4, 192, 72 }, { 48, 48, 48, 28 } },
        { 100, 100, { 4, 4, 92, 72 },  { 23, 23, 23, 3 } },
    };

    const auto check = [] (PropertyListEditor& editor, const Case& c, const std::vector<juce::Button*>& buttons)
    {
        editor.setSize (c.width, c.height);
        EXPECT_EQ (editor.getListBox().getBounds(), c.list) << c.width;
        // `h` is the height inside a 4 pixel border and `b` the button height, at most 20. A
        // height of 100 gives 92 and 20, so the buttons start at y 76, right under the list. A
        // height of 10 gives 2 and 2, which leaves the list no height.
        const int h = std::max (c.height - 8, 0), b = std::min (h, 20);
        int x = 14;

        for (size_t i = 0; i < buttons.size(); ++i)
        {
            EXPECT_EQ (buttons[i]->getBounds(), juce::Rectangle<int> (x, h - b + 4, c.buttonWidths[i], b)) << c.width << " " << i;
            // The buttons touch each other, so the next one starts exactly where this one ends.
            x += c.buttonWidths[i];
        }
    };

    for (const auto& c : reorderingCases)
        check (reordering, c, { &reordering.moveUpButton, &reordering.moveDownButton });

    for (const auto& c : pathCases)
        check (paths, c, { &paths.removeButton, &paths.addPathButton, &paths.moveUpButton, &paths.moveDownButton });

    EXPECT_EQ (paths.addPathButton.getName(), "Add Path...");
    EXPECT_EQ (reordering.getListBox().getRowHeight(), 17);
}

//==============================================================================
class PathRowTest  : public ListRowsTest
{
protected:
    // The base set-up runs first, since the folders are created inside its temporary folder. Both
    // really exist on disk, because adding or replacing a folder depends on that.
    void SetUp() override
    {
        ListRowsTest::SetUp();
        existing = temp.folder.getChildFile ("loops");
        existing.createDirectory();
        // The space in this name matters: the expected paths below show that it neither splits an
        // entry nor puts it in quotes.
        other = temp.folder.getChildFile ("more loops");
        other.createDirectory();
    }

    // Setting the stored text is not recorded as a write, but a rewrite made while the row
    // refreshes is. Tests that look for that rewrite clear `writes` before calling this; tests of
    // a later action can clear it afterwards.
    std::unique_ptr<PathBoxPropertyComp> makeRow (const juce::String& stored)
    {
        target.set (PropertyID ("Loop Directories"), stored);
        auto row = std::make_unique<PathBoxPropertyComp> (PropertyID ("Loop Directories"), juce::String(), listOf (&target), 5.0f);
        row->setSize (400, 140);
        row->refresh();
        pump();
        return row;
    }

    // Reads the target rather than the editor, so it tells what was really stored and not just
    // what the list shows.
    juce::String stored() const     { return target.get (PropertyID ("Loop Directories")).toString(); }

    juce::File existing, other;
};

TEST_F (PathRowTest, TheFolderListShowsTheStoredPathAndRewritesItInWrittenForm)
{
    // Semicolons separate folders except inside quotes, so "/x;y" in quotes is one folder. A blank
    // after the separator or an empty entry is dropped from the list, and the tidied text is
    // written back once.
    struct Case { const char* stored; juce::StringArray shown; const char* rewritten; };
    const Case cases[] =
    {
        { "/a;/b",          { "/a", "/b" },  nullptr },
        { "/a; /b",         { "/a", "/b" },  "/a;/b" },
        { "/a;;/b",         { "/a", "/b" },  "/a;/b" },
        { "\"/x;y\";/b",    { "/x;y", "/b" }, nullptr },
        { "",               {},              nullptr },
    };

    for (const auto& c : cases)
    {
        target.writes.clear();
        auto row = makeRow (c.stored);
        auto* list = row->getEditor();
        juce::StringArray shown;
        for (int i = 0; i < list->path.getNumPaths(); ++i)
            shown.add (list->path[i].getFullPathName());

        EXPECT_EQ (shown, c.shown) << c.stored;
        EXPECT_EQ (list->getNumRows(), c.shown.size());

        if (c.rewritten == nullptr)
        {
            EXPECT_TRUE (target.writes.empty()) << c.stored;
        }
        else
        {
            EXPECT_EQ (writtenTexts (target), juce::StringArray (c.rewritten));
        }

        // No label: the list takes the whole row.
        EXPECT_EQ (list->getBounds(), row->getLocalBounds());
    }
}

TEST_F (PathRowTest, RemoveAndMoveActOnTheSelectedFolderOnly)
{
    // A `selectedAfter` of -2 leaves the selection unchecked, as after a removal; -1 means that no
    // row may be selected.
    struct Case { int selected; const char* button; const char* written; int selectedAfter; };
    const Case cases[] =
    {
        { 1,  "Move Up",     "/b;/a;/c", 0 },
        { 1,  "Move Down",   "/a;/c;/b", 2 },
        { 0,  "Move Up",     nullptr,    0 },
        { 2,  "Move Down",   nullptr,    2 },
        { 1,  "Remove Path", "/a;/c",    -2 },
        { -1, "Remove Path", nullptr,    -1 },
        { -1, "Move Up",     nullptr,    -1 },
    };

    for (const auto& c : cases)
    {
        target.writes.clear();
        auto row = makeRow ("/a;/b;/c");
        auto* list = row->getEditor();

        if (c.selected >= 0)
            list->getListBox().selectRow (c.selected);

        // The button is found by its name, so the names in the table have to match the button
        // names exactly.
        click (*list->findButton (c.button));

        if (c.written == nullptr)
        {
            EXPECT_TRUE (target.writes.empty()) << c.button << " " << c.selected;
            EXPECT_EQ (stored(), "/a;/b;/c");
        }
        else
        {
            EXPECT_EQ (writtenTexts (target), juce::StringArray (c.written)) << c.button;
        }

        if (c.selectedAfter != -2)
        {
            EXPECT_EQ (list->getSelectedRow(), c.selectedAfter) << c.button;
        }
    }
}

TEST_F (PathRowTest, AnAddedFolderGoesBeforeTheSelectedOneAndAMissingOneOnlyWhenConfirmed)
{
    const auto a = existing.getFullPathName(), c = other.getFullPathName();

    // Before the selected folder.
    auto row = makeRow (a);
    row->getEditor()->getListBox().selectRow (0);
    // The answer must be queued before the click, as the chooser request is answered from this
    // list while the click is handled.
    responder.fileAnswers.push_back ({ other });
    click (row->getEditor()->addPathButton);
    // The expected text goes through FileSearchPath so that it is formatted like the stored one.
    // The new folder stands first, as row 0 was selected.
    EXPECT_EQ (stored(), juce::FileSearchPath (c + ";" + a).toString());
    ASSERT_EQ (responder.fileRequests.size(), 1u);
    EXPECT_EQ (responder.fileRequests[0].mode, UIResponder::FileChooserRequest::Mode::chooseFolder);
    EXPECT_EQ (responder.fileRequests[0].title, "Add directory to path");
    EXPECT_EQ (responder.fileRequests[0].initialLocation, juce::File::getCurrentWorkingDirectory());
    EXPECT_TRUE (responder.boxes.empty());

    // At the end with nothing selected; a cancelled chooser adds nothing.
    row = makeRow (a);
    responder.fileAnswers.push_back ({ other });
    click (row->getEditor()->addPathButton);
    EXPECT_EQ (stored(), a + ";" + c);
    target.writes.clear();
    // The only queued answer was used up by the click before, so this request goes unanswered and
    // counts as cancelled.
    click (row->getEditor()->addPathButton);
    EXPECT_TRUE (target.writes.empty());

    // A folder that does not exist: asked about, with its path in the question.
    const auto missing = temp.folder.getChildFile ("gone");
    for (const bool confirm : { false, true })
    {
        row = makeRow (a);
        target.writes.clear();
        // Boxes pile up in the responder; clearing them lets each round expect exactly one
        // question.
        responder.boxes.clear();
        responder.fileAnswers.push_back ({ missing });
        responder.okCancelAnswers.push_back (confirm);
        click (row->getEditor()->addPathButton);

        ASSERT_EQ (responder.boxes.size(), 1u);
        EXPECT_EQ (responder.boxes[0].title, "Not a valid path");
        EXPECT_EQ (responder.boxes[0].message, "The directory " + missing.getFullPathName()
                                                  + " does not exist. Do you still want to add it to the path?");
        // Refusing leaves the stored path as it was; confirming appends the missing folder at the
        // end, since the new row has no selection.
        EXPECT_EQ (stored(), confirm ? a + ";" + missing.getFullPathName() : a);
    }
}

TEST_F (PathRowTest, ReturnOrADoubleClickReplacesAFolderWithAnotherExistingOneOnly)
{
    const auto a = existing.getFullPathName(), c = other.getFullPathName();
    // The folder to replace is row 1. "/x" in row 0 must come through unchanged.
    auto row = makeRow ("/x;" + a);
    auto* list = row->getEditor();

    // Cancelled, a missing folder, and a file are all ignored.
    const auto file = temp.folder.getChildFile ("file.txt");
    file.replaceWithText ("x");
    // The three answers are used in this order by the three key presses below. The file exists but
    // is no folder, so a test for existence alone would wrongly accept it.
    responder.fileAnswers.push_back ({});
    responder.fileAnswers.push_back ({ temp.folder.getChildFile ("gone") });
    responder.fileAnswers.push_back ({ file });

    for (int i = 0; i < 3; ++i)
    {
        list->returnKeyPressed (1);
        pump();
    }

    EXPECT_TRUE (target.writes.empty());
    EXPECT_EQ (responder.fileRequests.back().title, "Choose directory");
    // Replacing starts the chooser at the folder in that row, whereas adding starts it at the
    // current working directory.
    EXPECT_EQ (responder.fileRequests.back().initialLocation, existing);

    responder.fileAnswers.push_back ({ other });
    list->listBoxItemDoubleClicked (1, rowMouseEvent (list->getListBox(), { 10.0f, 20.0f }));
    pump();
    EXPECT_EQ (writtenTexts (target), juce::StringArray ("/x;" + c));

    // A row outside the list asks nothing.
    const auto asked = responder.fileRequests.size();
    // The list has two rows, so row 5 does not exist. Counting the requests shows that the chooser
    // was not even opened.
    list->returnKeyPressed (5);
    EXPECT_EQ (responder.fileRequests.size(), asked);
}
