// The settings screen and its page frame: choosing pages by title and by the list, the
// layout of the list column and the pages, the help label, the settings files written on
// page changes and at the end, and the property pages whose rows reach the page.

#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/settings/SettingsPanel.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;

namespace
{
    // Its help text is derived from its title, so a test can predict the label for a given page.
    struct PlainPage  : public SettingsPanelComponent
    {
        explicit PlainPage (const juce::String& title) : SettingsPanelComponent (title) {}
        juce::String getDescription() override   { return makeDescription ({ "Help of " + getName() }); }
        // A rise in this count shows that a page was laid out again, which its bounds alone would
        // not reveal.
        void resized() override                  { ++layouts; }
        int layouts = 0;
    };

    /** A page of rows whose values live in a map, keyed by the rows' translated labels. */
    struct RowsPage  : public PropertySetSettingsPanel
    {
        // The grid row count decides where the second property sits, and so how high the panel of
        // rows becomes.
        RowsPage (bool viewport, int lastGridRow)
            : PropertySetSettingsPanel ("Rows", viewport), lastRow (lastGridRow) {}

        juce::String getDescription() override  { return makeDescription ({}); }

        void createProperties (UIPropertySet& set) override
        {
            set.addProperty (new PropertyComp (PropertyID ("First"), {}, set.selection), 0, 0, 24);
            // Grid rows count from zero: with lastRow 10 this property sits at row 9, which makes
            // the panel ten rows high.
            set.addProperty (new PropertyComp (PropertyID ("Open<p>"), {}, set.selection), 0, lastRow - 1, 12);
        }

        void setProperty (const juce::String& label, const juce::var& v) override  { values[label] = v; }
        // A label never written gives a void var, and reading it also adds an empty entry to the
        // map.
        juce::var getProperty (const juce::String& label) override               { return values[label]; }

        std::map<juce::String, juce::var> values;
        const int lastRow;
    };

    // Builds the vector by push_back because unique_ptr cannot be copied out of an initializer
    // list. The caller moves the result into the panel, which then owns the pages.
    std::vector<std::unique_ptr<SettingsPanelComponent>> makePages (std::initializer_list<const char*> titles)
    {
        std::vector<std::unique_ptr<SettingsPanelComponent>> pages;

        for (auto* t : titles)
            pages.push_back (std::make_unique<PlainPage> (t));

        return pages;
    }

    // Gives the visible pages in page order, without ownership. Comparing the whole array with one
    // expected page also proves that the others are hidden.
    juce::Array<juce::Component*> visiblePages (SettingsPanel& panel)
    {
        juce::Array<juce::Component*> shown;

        for (int i = 0; i < panel.getNumPages(); ++i)
            if (panel.getPage (i)->isVisible())
                shown.add (panel.getPage (i));

        return shown;
    }

    class SettingsPanelTest  : public LookAndFeelTest {};
}

TEST_F (SettingsPanelTest, NewScreenShowsTheFirstPageWithItsRowSelectedAndItsHelp)
{
    SettingsPanel panel (makePages ({ "Audio Devices", "MIDI Devices", "General Behaviour" }));

    EXPECT_EQ (panel.getNumRows(), 3);
    EXPECT_EQ (panel.getCurrentPage(), panel.getPage (0));
    EXPECT_EQ (visiblePages (panel), juce::Array<juce::Component*> { panel.getPage (0) });
    EXPECT_EQ (panel.getPageList().getSelectedRows().size(), 1);
    EXPECT_EQ (panel.getPageList().getSelectedRow(), 0);
    EXPECT_EQ (panel.getDescriptionLabel().getText(), "Audio Devices:\r\n\r\nHelp of Audio Devices");
}

TEST_F (SettingsPanelTest, PagesAreFoundByTitleIgnoringCaseAndUnknownTitlesHideEverything)
{
    SettingsPanel panel (makePages ({ "Audio Devices", "MIDI Devices", "General Behaviour" }));
    auto& list = panel.getPageList();

    panel.showPage ("midi devices");
    EXPECT_EQ (panel.getCurrentPage(), panel.getPage (1));
    EXPECT_EQ (visiblePages (panel), juce::Array<juce::Component*> { panel.getPage (1) });
    EXPECT_EQ (list.getSelectedRow(), 1);
    EXPECT_EQ (panel.getDescriptionLabel().getText(), "MIDI Devices:\r\n\r\nHelp of MIDI Devices");

    // The page on show again: nothing changes, not even its layout.
    auto* midi = dynamic_cast<PlainPage*> (panel.getPage (1));
    // Taken after the page came up, so that layouts made while showing it do not count.
    const int layouts = midi->layouts;
    // A marker text: if the repeated request refreshed the label, the page's own help would
    // replace it.
    panel.getDescriptionLabel().setText ("kept", juce::dontSendNotification);
    panel.showPage ("MIDI Devices");
    EXPECT_EQ (midi->layouts, layouts);
    EXPECT_EQ (panel.getDescriptionLabel().getText(), "kept");

    for (auto* title : { "", "Marketplace" })
    {
        // Puts a real page back first, so that the second title is also tried with a page on show
        // and not on the already empty screen.
        panel.showPage ("MIDI Devices");
        panel.showPage (title);
        EXPECT_EQ (panel.getCurrentPage(), nullptr) << title;
        EXPECT_TRUE (visiblePages (panel).isEmpty()) << title;
        EXPECT_EQ (list.getNumSelectedRows(), 0) << title;
        EXPECT_EQ (panel.getDescriptionLabel().getText(), "") << title;
    }

    // A click on a row brings its page back.
    list.selectRow (2);
    // Nothing runs the message loop in between, so the page has to change within the selectRow
    // call itself.
    EXPECT_EQ (panel.getCurrentPage(), panel.getPage (2));
    EXPECT_TRUE (panel.getPage (2)->isVisible());
}

TEST_F (SettingsPanelTest, WhenTitlesRepeatTheLastPageWins)
{
    SettingsPanel panel (makePages ({ "Same", "Other", "same" }));
    // The request matches pages 0 and 2, and page 0 is already on show, so the panel must still
    // move on to page 2.
    panel.showPage ("SAME");
    EXPECT_EQ (panel.getCurrentPage(), panel.getPage (2));
    EXPECT_EQ (visiblePages (panel), juce::Array<juce::Component*> { panel.getPage (2) });
}

TEST_F (SettingsPanelTest, ListColumnGapAndPagesShareTheWidth)
{
    struct Case { int width, height; juce::Rectangle<int> list, page; };

    // The list column takes up to 200 pixels, with the list 6 inside it (200 - 12 = 188), then a
    // gap of up to 4, then the pages. At 800 the pages start at 204 and get 596. At 150 the column
    // shrinks to 150 and the list to 138; at 10 the list would be negative and is held at 0.
    const Case cases[] =
    {
        { 800, 600, { 6, 6, 188, 588 }, { 204, 0, 596, 600 } },
        { 202, 100, { 6, 6, 188, 88 },  { 202, 0, 0, 100 } },    // gap of 2, pages 0 wide
        { 150, 100, { 6, 6, 138, 88 },  { 150, 0, 0, 100 } },    // the list takes it all
        { 10, 8,    { 6, 6, 0, 0 },     { 10, 0, 0, 8 } },
    };

    // One panel goes through all the sizes, so a layout must not depend on the one before it.
    SettingsPanel panel (makePages ({ "A", "B" }));

    for (auto& c : cases)
    {
        panel.setSize (c.width, c.height);
        EXPECT_EQ (panel.getPageList().getBounds(), c.list) << c.width;
        EXPECT_EQ (panel.getPage (0)->getBounds(), c.page) << c.width;
        EXPECT_EQ (panel.getPage (1)->getBounds(), c.page) << c.width;   // hidden pages too
        // The label lies inside the list's bounds, 2 pixels in at the sides and 4 at top and
        // bottom: for the 800 by 600 case that is 8, 10, 184, 580. With an empty list its position
        // still moves in, while its size stays 0.
        EXPECT_EQ (panel.getDescriptionLabel().getBounds(), c.list.withTrimmedLeft (2).withTrimmedTop (4)
                                                                 .withWidth (std::max (0, c.list.getWidth() - 4))
                                                                 .withHeight (std::max (0, c.list.getHeight() - 8)))
            << c.width;
    }
}

TEST_F (SettingsPanelTest, PageChangesFlushThePropertiesFileAndTheEndWritesTheUserSettings)
{
    // Held by pointer so that the test can choose the moment of destruction.
    auto panel = std::make_unique<SettingsPanel> (makePages ({ "A", "B" }));
    GlobalFunctions::setProperty ("settingsProbe", "written on a page change");
    UserSettings::getInstance().setString ("settingsProbe", "written at the end");
    // With the file gone after the property is set, a file found later can only have been written
    // since this point.
    getPropertiesFile().deleteFile();

    panel->showPage ("B");
    ASSERT_TRUE (getPropertiesFile().existsAsFile());

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsBinary;
    // A second object reads from disk, so the value checked is the stored one and not the one in
    // memory.
    juce::PropertiesFile reread (getPropertiesFile(), options);
    EXPECT_EQ (reread.getValue ("settingsProbe"), "written on a page change");

    // Without this check, the text found after the reset could have been written by the page
    // change already.
    EXPECT_FALSE (getUserSettingsFile().loadFileAsString().contains ("written at the end"));
    panel.reset();
    EXPECT_TRUE (getUserSettingsFile().loadFileAsString().contains ("written at the end"));
}

TEST_F (SettingsPanelTest, SelectedRowIsPaintedInTheHighlightAndOthersAreNot)
{
    SettingsPanel panel (makePages ({ "A", "B" }));
    panel.setSize (600, 300);
    auto image = paintComponent (panel, juce::Colours::black);

    // Row 0 (selected) and row 1 sample at the right end of the row, clear of the titles.
    const auto selected = image.getPixelAt (180, 6 + 15);
    // List rows are 30 pixels high from y 6, so 15 and 45 are the middles of rows 0 and 1; x 180
    // is still inside the list, which ends at 194.
    const auto plain = image.getPixelAt (180, 6 + 45);
    EXPECT_NE (selected.getARGB(), plain.getARGB());
    // The highlight is blended over the plain row colour, so the expected value is computed from
    // the unselected row.
    EXPECT_COLOUR_NEAR (selected, plain.overlaidWith (schemeColours.mediaListHighlight));
}

//==============================================================================
TEST_F (SettingsPanelTest, PropertyPagesPlaceTheirPanelSixPixelsInAndAtMost700Wide)
{
    struct Case { int width, height; juce::Rectangle<int> panel; };
    // The panel gets the page size less 12 each way, never below 0: 1000 gives 988, cut to 700,
    // while 300 gives 288 and a height of 8 gives 0.
    const Case cases[] = { { 1000, 500, { 6, 6, 700, 488 } }, { 300, 8, { 6, 6, 288, 0 } }, { 4, 4, { 6, 6, 0, 0 } } };

    SettingsPanel screen ([]
    {
        std::vector<std::unique_ptr<SettingsPanelComponent>> pages;
        pages.push_back (std::make_unique<RowsPage> (false, 3));
        return pages;
    }());

    auto& page = *dynamic_cast<RowsPage*> (screen.getPage (0));
    ASSERT_NE (page.getPropertyPanel(), nullptr);       // built by the screen
    EXPECT_EQ (page.getPropertySet().rows.size(), 2);

    // The page is resized directly, so the list column takes no part in these widths.
    for (auto& c : cases)
    {
        page.setSize (c.width, c.height);
        EXPECT_EQ (page.getPropertyPanel()->getBounds(), c.panel) << c.width;
    }
}

TEST_F (SettingsPanelTest, ViewportPagesScrollPanelsAsHighAsTheirRows)
{
    RowsPage page (true, 10);
    // No screen holds this page, so the test has the panel built itself, before the page gets its
    // size.
    page.rebuildPropertyPanel();
    page.setSize (900, 200);

    ASSERT_NE (page.getViewport(), nullptr);
    EXPECT_EQ (page.getViewport()->getViewedComponent(), page.getPropertyPanel());
    // Ten grid rows of 23 pixels make 230, whatever the page's height.
    EXPECT_EQ (page.getPropertyPanel()->getBounds(), juce::Rectangle<int> (0, 0, 700, 230));
    // The viewport is 10 pixels wider than the panel, and 200 - 12 = 188 high, less than the 230
    // to be shown, so it scrolls.
    EXPECT_EQ (page.getViewport()->getBounds(), juce::Rectangle<int> (6, 6, 710, 188));
    EXPECT_TRUE (page.getViewport()->canScrollVertically());

    // 242 - 12 = 230 fits the rows exactly, the smallest height at which scrolling must stop.
    page.setSize (900, 242);
    EXPECT_FALSE (page.getViewport()->canScrollVertically());
}

TEST_F (SettingsPanelTest, RowsReadAndWriteThePageByTheirTranslatedLabel)
{
    RowsPage page (false, 2);
    page.rebuildPropertyPanel();

    auto* first = page.getPropertySet().findProperty ("First");
    auto* popup = page.getPropertySet().rows[1].get();
    ASSERT_NE (first, nullptr);

    first->setValue (7);
    popup->setValue ("chosen");
    EXPECT_EQ (page.values["First"], juce::var (7));
    EXPECT_EQ (page.values["Open<p>"], juce::var ("chosen"));    // the marker stays in the label

    // Changed behind the row's back: the row must ask the page each time and not keep the 7 it
    // wrote.
    page.values["First"] = 12;
    EXPECT_EQ (first->getValue(), juce::var (12));

    // A selection without a page gets nothing.
    PropertySetSettingsPanelSelectableClass c;
    SelectableClassWithPropertyPanel::SetPropertyParams params;
    params.propertyID = PropertyID ("First");
    // Differs from the 12 stored in the page, so a write that reached the page would show in the
    // last check of this group.
    params.value = 99;
    c.setProperty (params);
    EXPECT_TRUE (c.getProperty (params).isVoid());
    EXPECT_TRUE (c.createPropertySet (params.selection).rows.isEmpty());
    EXPECT_EQ (page.values["First"], juce::var (12));

    // The null entry comes first, so the page must be found by looking past it and not by taking
    // the first item.
    params.selection.add (nullptr);
    params.selection.add (&page);
    EXPECT_EQ (c.getProperty (params), juce::var (12));
    EXPECT_EQ (c.createPropertySet (params.selection).rows.size(), 2);
}
