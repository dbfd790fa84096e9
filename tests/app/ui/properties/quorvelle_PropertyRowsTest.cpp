// Property ids, rows that read and write through their panel class, the grid of a
// property panel and the read-only text row.

#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/properties/TextPropertyComp.h>
#include <ui/properties/UIPropertyPanel.h>

using namespace quorvelle_app_test;

namespace
{
    /** An object whose panel class keeps the values written to it by caption text. */
    struct RowsThing  : public quorvelle_engine::Selectable
    {
        // Announcing the deletion here, while the members still exist, is what lets a row's
        // selection drop the object; the test that resets a RowsThing while a row still lists it
        // relies on this.
        ~RowsThing() override       { notifyListenersOfDeletion(); }
        juce::String getSelectableDescription() override    { return "Thing"; }

        std::map<juce::int64, juce::var> values;
        // Keeps whole parameter sets, so a test can also check which selection came with a write.
        std::vector<SelectableClassWithPropertyPanel::SetPropertyParams> writes;
    };

    // Stores a write in every RowsThing of the selection but reads from the first alone. It does
    // not call changed(), so a write through it sends no change notice of its own.
    struct ThingPanelClass  : public SelectableClassWithPropertyPanel
    {
        UIPropertySet createPropertySet (const quorvelle_engine::SelectableList& s) override   { return UIPropertySet (s); }

        void setProperty (const SetPropertyParams& p) override
        {
            for (auto* s : p.selection)
                if (auto* t = dynamic_cast<RowsThing*> (s))
                {
                    // Keyed by the id's hash, so tests can preset or inspect a value with
                    // PropertyID (text).hash.
                    t->values[p.propertyID.hash] = p.value;
                    t->writes.push_back (p);
                }
        }

        juce::var getProperty (const GetPropertyParams& p) override
        {
            // Reading an id that was never written adds a void entry to the map and returns it. A
            // first object of another type falls through to the void result below.
            if (auto* t = dynamic_cast<RowsThing*> (p.selection.getFirst()))
                return t->values[p.propertyID.hash];

            return {};
        }
    };

    // Constructed during static initialisation, so RowsThing objects have their panel class before
    // a test body runs.
    const quorvelle_engine::SelectableClass::ClassInstance<ThingPanelClass, RowsThing> thingRegistration;

    quorvelle_engine::SelectableList rowsListOf (quorvelle_engine::Selectable* s)
    {
        quorvelle_engine::SelectableList list;
        list.add (s);
        return list;
    }

    /** An object no panel class is registered for. */
    struct Stranger  : public quorvelle_engine::Selectable
    {
        juce::String getSelectableDescription() override    { return "Stranger"; }
    };

    // Counts refresh() calls instead of showing anything, which makes merged or missing refreshes
    // visible to a test.
    struct CountingPropertyRow  : public PropertyComp
    {
        using PropertyComp::PropertyComp;
        void refresh() override     { ++refreshes; }
        int refreshes = 0;
    };

    class PropertyRowsTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            // Done before the test body runs, so it comes ahead of any Selectable a test creates.
            quorvelle_engine::SelectableUpdateTimer::createInstance();
        }
    };
}

TEST_F (PropertyRowsTest, IdsAreTheirTextsHashWithThePopUpMarkerCounted)
{
    // Four cases: no marker, marker at the end, marker in the middle, no text. The marker counts
    // as a pop-up marker at the end only, yet it is hashed like any other text, so plain and popup
    // are different ids.
    const PropertyID plain ("Set Program"), popup ("Set Program<p>"), middle ("Set<p>Program"), empty ("");

    EXPECT_NE (plain, popup);
    EXPECT_FALSE (plain.hasPopupMarker);
    EXPECT_TRUE (popup.hasPopupMarker);
    EXPECT_FALSE (middle.hasPopupMarker);
    EXPECT_EQ (empty.hash, 0);
    EXPECT_EQ (PropertyID ("Set Program"), plain);

    // h = h * 101 + c over the code points, wrapping around in 64 bits.
    juce::uint64 h = 0;
    // For the first two characters, 'S' (83) gives 83, then 'e' (101) gives 83 * 101 + 101 = 8484.
    // Fourteen characters overflow 64 bits, which is why h is unsigned: its wrap-around is well
    // defined.
    for (auto c : juce::String ("Set Program<p>"))
        h = h * 101 + (juce::uint64) c;
    // The id holds the same bits as a signed number, so a hash can be negative.
    EXPECT_EQ (popup.hash, (juce::int64) h);

    // The label text keeps the marker wherever it stands.
    EXPECT_EQ (translateLabel (popup), "Set Program<p>");
    EXPECT_EQ (translateLabel (middle), "Set<p>Program");
}

TEST_F (PropertyRowsTest, ARowWritesAndReadsThroughThePanelClassOfItsFirstObject)
{
    RowsThing first, second;
    quorvelle_engine::SelectableList both;
    both.add (&first);
    both.add (&second);

    CountingPropertyRow row (PropertyID ("Gain"), "The gain$gainhelp", both);
    EXPECT_EQ (row.getName(), "Gain");
    EXPECT_EQ (row.getTooltip(), "The gain$gainhelp");
    EXPECT_TRUE (row.isVisible());

    // One call has to reach both objects: the panel class of the first receives the whole
    // selection, and its setProperty loops over it.
    row.setValue (3.5);
    ASSERT_EQ (first.writes.size(), 1u);
    EXPECT_EQ (first.writes[0].propertyID, PropertyID ("Gain"));
    EXPECT_EQ (first.writes[0].selection.size(), 2);
    EXPECT_DOUBLE_EQ ((double) second.values[PropertyID ("Gain").hash], 3.5);
    EXPECT_DOUBLE_EQ ((double) row.getValue(), 3.5);

    // A burst of change notices gives one refresh.
    first.changed();
    // Both notices are sent before the message loop runs, so the refresh must be deferred and
    // merged. The expected count of 1 covers the row's whole life, including its construction and
    // the setValue above.
    second.changed();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (row.refreshes, 1);
}

TEST_F (PropertyRowsTest, WithoutAPanelClassOrAnyObjectLeftARowDoesNothing)
{
    Stranger stranger;
    CountingPropertyRow strangerRow (PropertyID ("Gain"), {}, rowsListOf (&stranger));
    // No panel class is found for a Stranger, so the write goes nowhere and the read gives a void
    // var.
    strangerRow.setValue (1);
    EXPECT_TRUE (strangerRow.getValue().isVoid());

    auto thing = std::make_unique<RowsThing>();
    thing->values[PropertyID ("Gain").hash] = 2;
    // The same object is listed twice on purpose: if its deletion removed just one entry, the
    // other would be left pointing at a dead object.
    quorvelle_engine::SelectableList twice;
    twice.add (thing.get());
    twice.add (thing.get());
    CountingPropertyRow row (PropertyID ("Gain"), {}, twice);
    EXPECT_EQ ((int) row.getValue(), 2);

    // Both entries go with the object; the row stays and answers nothing.
    thing.reset();
    EXPECT_TRUE (row.getSelection().isEmpty());
    EXPECT_TRUE (row.getValue().isVoid());
    // No expectation follows; the call has to return normally with an empty selection.
    row.setValue (5);
}

TEST_F (PropertyRowsTest, TheGridInsetsEachRowByUpToTwoPixelsAtEachSide)
{
    struct Case { int gridX, gridY, gridWidth, gridHeight, columns, rows, offset, width, height; juce::Rectangle<int> expected; };
    // First case: 800 / 32 = 25 pixels a column, so 8 columns are 200 wide, less 2 at each side =
    // 196. The offset makes 8 + 1 = 9 grid rows of 216 / 9 = 24 pixels, and grid row 0 starts at
    // 24. In the last case the inset shrinks to 1 and the width stops at 0 instead of going
    // negative.
    const Case cases[] =
    {
        // The main panel: 32 columns, 800 pixels, the top grid row kept free.
        { 0, 0, 8, 1, 32, 8, 1, 800, 216, { 2, 24, 196, 24 } },
        { 8, 0, 8, 1, 32, 8, 1, 800, 216, { 202, 24, 196, 24 } },
        // Fixed rows of 23 pixels when the row count is 0.
        { 0, 2, 32, 1, 32, 0, 0, 800, 500, { 2, 46, 796, 23 } },
        // A row one pixel wide keeps no width.
        { 0, 0, 1, 1, 1, 1, 0, 1, 24, { 1, 0, 0, 24 } },
    };

    RowsThing thing;

    for (const auto& c : cases)
    {
        CountingPropertyRow row (PropertyID ("x"), {}, rowsListOf (&thing));
        // The bounds come from these four fields and the panel figures passed in, so no panel has
        // to exist.
        row.gridX = c.gridX; row.gridY = c.gridY; row.gridWidth = c.gridWidth; row.gridHeight = c.gridHeight;
        EXPECT_EQ (UIPropertyPanel::getRowBounds (row, c.width, c.height, c.columns, c.rows, c.offset), c.expected)
            << c.gridX << " " << c.gridY;
    }
}

TEST_F (PropertyRowsTest, APanelShowsTheRowsOfThePageOnShowAndRefreshesThemOnce)
{
    RowsThing thing;
    UIPropertySet set (rowsListOf (&thing));
    auto* first = new CountingPropertyRow (PropertyID ("First"), {}, set.selection);
    set.addProperty (first, 0, 0, 4);
    set.pageNames.add ("More");
    // addProperty puts a row on the page that is current at that moment, so this must stand
    // between the two calls: "First" lands on page 0, "Second" on page 1.
    set.currentPage = 1;
    auto* second = new CountingPropertyRow (PropertyID ("Second"), {}, set.selection);
    set.addProperty (second, 4, 1, 4, 2);

    EXPECT_EQ (set.findProperty ("Second"), second);
    // The lookup is case-sensitive.
    EXPECT_EQ (set.findProperty ("second"), nullptr);
    EXPECT_EQ (second->page, 1);

    {
        // The inner scope destroys the panel before the set, so the checks after it can look at
        // rows that have lost their parent.
        UIPropertyPanel panel (set, 8, 4);
        panel.setSize (400, 96);
        EXPECT_EQ (first->refreshes, 1);
        EXPECT_TRUE (first->isVisible());
        EXPECT_FALSE (second->isVisible());
        // Rows of a hidden page are laid out too. A column is 400 / 8 = 50 pixels and a grid row
        // 96 / 4 = 24, so x is 4 * 50 + 2 and the height 2 * 24.
        EXPECT_EQ (second->getBounds(), juce::Rectangle<int> (202, 24, 196, 48));

        panel.setPageOnShow (1);
        EXPECT_FALSE (first->isVisible());
        EXPECT_TRUE (second->isVisible());
    }

    // The rows outlive the panel: they belong to the set.
    EXPECT_EQ (first->getParentComponent(), nullptr);
    EXPECT_EQ (set.rows.size(), 2);
}

TEST_F (PropertyRowsTest, ALabelledRowKeepsItsLabelAreaFreeAndPutsOneColonAfterTheName)
{
    RowsThing thing;
    thing.values[PropertyID ("Notes").hash] = "Some notes";
    TextPropertyComp row (PropertyID ("Notes"), {}, rowsListOf (&thing), 4.0f,
                          juce::Colours::black, juce::Colours::white);
    row.setSize (400, 24);

    EXPECT_EQ (row.getLabelWidthInPixels(), 200);
    // The text editor is the row's first child; its bounds start where the label area ends.
    auto* editor = dynamic_cast<TextComp*> (row.getChildComponent (0));
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (200, 0, 200, 24));

    // Fetches the value through ThingPanelClass::getProperty and puts it in the editor.
    row.refresh();
    EXPECT_EQ (editor->getText(), "Some notes");

    // Inside a panel the label width is a share of the panel's columns.
    UIPropertySet set (rowsListOf (&thing));
    set.addTextProperty (PropertyID ("Time:"), {}, 0, 0, 16, 2.0f, 1, juce::Colours::black, juce::Colours::white);
    UIPropertyPanel panel (set, 16, 1);
    panel.setSize (800, 24);
    auto* inPanel = dynamic_cast<LabeledPropertyComp*> (set.rows[0].get());
    // 800 / 16 = 50 pixels a column, times the label width of 2 columns.
    EXPECT_EQ (inPanel->getLabelWidthInPixels(), 100);

    // The label is drawn from x 6 in the scheme's text colour; the name's own colon is kept.
    const auto image = paintComponent (row, juce::Colours::black);
    // The scanned pixels lie left of x 200, where the editor begins, so bright ones come from the
    // label and not from the value.
    bool labelInk = false;
    for (int x = 6; x < 40; ++x)
        for (int y = 4; y < 20; ++y)
            labelInk = labelInk || image.getPixelAt (x, y).getBrightness() > 0.5f;
    EXPECT_TRUE (labelInk);
}

TEST_F (PropertyRowsTest, TheTextRowsFontFollowsTheHeightOfOneGridRowAndWrapsWhenTallEnough)
{
    struct Case { int height, gridHeight; float font; bool wraps; };
    // The fonts fit 0.78 of the height of one grid row, held between 20 and 23 pixels: 60 / 3 = 20
    // gives 15.6, while 30 is cut to 23 and gives 17.94. In these cases text wraps when two font
    // heights fit: 2 * 17.94 = 35.88 fits in 36 but not in 35.
    const Case cases[] = { { 20, 1, 15.6f, false }, { 30, 1, 17.94f, false }, { 35, 1, 17.94f, false },
                           { 36, 1, 17.94f, true }, { 60, 3, 15.6f, true }, { 4, 1, 15.6f, false } };

    RowsThing thing;
    thing.values[PropertyID ("Help").hash] = "one two three four five six seven eight nine ten eleven twelve";

    for (const auto& c : cases)
    {
        TextPropertyComp row (PropertyID ("Help"), {}, rowsListOf (&thing), 0.0f,
                              juce::Colours::black, juce::Colours::white);
        row.gridHeight = c.gridHeight;
        row.setSize (120, c.height);
        auto* editor = dynamic_cast<TextComp*> (row.getChildComponent (0));
        editor->refresh();

        EXPECT_NEAR (editor->getTextFont().getHeight(), c.font, 1.0e-3f) << c.height;

        // Wrapped text reaches a second line; one line stays in the vertical middle.
        const auto image = paintComponent (*editor, juce::Colours::black);
        // Looks along one pixel line, 1.6 font heights down: 28 for a font of 17.94. A second line
        // covers it, while a single line centred in 30 or 35 pixels ends above it.
        bool inkLow = false;
        for (int x = 0; x < image.getWidth(); ++x)
            inkLow = inkLow || image.getPixelAt (x, std::min (image.getHeight() - 1, (int) (c.font * 1.6f))).getBrightness() > 0.5f;

        // At heights 20 and 4 the sampled line is clamped to the bottom one (19 and 3), which
        // tells nothing about wrapping.
        if (c.height >= 30)
        {
            EXPECT_EQ (inkLow, c.wraps) << c.height;
        }
    }
}

TEST_F (PropertyRowsTest, ANumberCarriesItsDisplayTextInQuotes)
{
    // The number comes first, so String::getDoubleValue can still read it from the whole text. The
    // quoted part may be a bare suffix or a complete display text.
    EXPECT_EQ (SelectableClassWithPropertyPanel::createValueWithSuffix (50.0f, "%").toString(), "50\"%\"");
    EXPECT_EQ (SelectableClassWithPropertyPanel::createValueWithSuffix (2.5f, "2.50 Hz").toString(), "2.5\"2.50 Hz\"");
}
