// The edit window's side panels: the pane list kept in the view state, the header
// layouts, showing and hiding, adding and closing side panels, and the painted header.

#include "quorvelle_StripWindowTestSupport.h"

#include <ui/edit/EditSidePanel.h>
#include <ui/browser/BrowserPanel.h>
#include <ui/ColourScheme.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_TestSupport.h>
#include <ui/ColourScheme.h>

using namespace quorvelle_app_test;

namespace
{
    class EditSidePanelTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            fixture = std::make_unique<EditWindowFixture>();
            window().getSidePanelPosition = [this] { return position; };
            window().setBounds (0, 0, 1000, 600);
        }

        void TearDown() override
        {
            fixture.reset();
            LookAndFeelTest::TearDown();
        }

        StripWindow& window()                       { return *fixture->window; }
        quorvelle_engine::EditViewState& view()     { return fixture->view(); }

        EditSidePanel& add()
        {
            window().addSidePanel (std::make_unique<EditSidePanel> (window()));
            return panel (window().getNumSidePanels() - 1);
        }

        EditSidePanel& panel (int i)                { return *dynamic_cast<EditSidePanel*> (window().getSidePanel (i)); }

        int paneButton (const char* name)           { return EditSidePanel::getPaneNames().indexOf (name); }

        juce::String readEntry (int index)          { return EditSidePanel::readPaneList (view().currentSidePanel.get())[index]; }

        std::unique_ptr<EditWindowFixture> fixture;
        int position = UserSettings::left;
    };
}

TEST_F (EditSidePanelTest, StoringAPaneNamePadsTheListAndWritesOnlyChanges)
{
    struct Case { const char* before; int index; const char* name; const char* after; };
    const Case cases[] =
    {
        { "",              0, "Search",  "Search" },
        { "",              1, "Markers", ",Markers" },
        { "Files",         1, "Markers", "Files,Markers" },
        { "Files,Search",  0, "Markers", "Markers,Search" },
        { ",",             1, "Files",   ",Files" },
        { "Files,Search",  3, "Tracks",  "Files,Search,,Tracks" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.before) + " / " + juce::String (c.index) + " / " + c.name);
        view().currentSidePanel = c.before;
        EditSidePanel::setCurrentPaneName (view(), c.index, c.name);
        EXPECT_EQ (view().currentSidePanel.get(), juce::String (c.after));
    }

    // The list keeps empty entries: "," is two of them, "" none.
    EXPECT_EQ (EditSidePanel::readPaneList (",").size(), 2);
    EXPECT_EQ (EditSidePanel::readPaneList ("").size(), 0);
    EXPECT_EQ (EditSidePanel::readPaneList ("Files,,Search")[1], juce::String());
}

TEST_F (EditSidePanelTest, AnEmptyPaneListShowsTheFilesPaneAndThenNamesIt)
{
    view().currentSidePanel = "";
    view().sidePanelsShown = true;
    auto& p = add();

    auto* current = p.getCurrentPane();
    ASSERT_NE (current, nullptr);
    EXPECT_EQ (current->getName(), juce::String ("Files"));
    EXPECT_NE (dynamic_cast<BrowserPanel*> (current), nullptr);
    EXPECT_TRUE (current->isVisible());
    EXPECT_TRUE (p.paneButtons[0]->getToggleState());

    for (int i = 1; i < p.paneButtons.size(); ++i)
        EXPECT_FALSE (p.paneButtons[i]->getToggleState()) << i;

    // The combo's change message, handled later, writes the name of the shown pane.
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return view().currentSidePanel.get() == "Files"; }, 2000));
}

TEST_F (EditSidePanelTest, PanesThatAreNotBuiltAreDisabledAndANameWithoutAPaneShowsNothing)
{
    // A name no pane has, and (while some pane of the six is not built) that pane's name.
    juce::StringArray names { "Mixer" };
    auto& probe = add();

    for (int i = 0; i < EditSidePanel::getPaneNames().size(); ++i)
        if (probe.panes[i] == nullptr)
            names.add (EditSidePanel::getPaneNames()[i]);

    for (auto& name : names)
    {
        SCOPED_TRACE (name);
        view().currentSidePanel = juce::StringArray (name, name, name, name, name, name, name, name).joinIntoString (",");
        auto& p = add();

        EXPECT_EQ (p.getCurrentPane(), nullptr);

        for (int i = 0; i < p.paneButtons.size(); ++i)
        {
            SCOPED_TRACE (EditSidePanel::getPaneNames()[i]);
            EXPECT_FALSE (p.paneButtons[i]->getToggleState());
            EXPECT_EQ (p.paneButtons[i]->isEnabled(), p.panes[i] != nullptr);

            if (p.panes[i] == nullptr)
                EXPECT_TRUE (p.paneButtons[i]->getTooltip().isNotEmpty());
            else
                EXPECT_FALSE (p.panes[i]->isVisible());
        }

        // A click on the Files button repairs the entry.
        const int files = paneButton ("Files");
        p.paneButtons[files]->triggerClick();
        EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return readEntry (window().indexOfSidePanel (&p)) == "Files"; }, 2000));
        EXPECT_TRUE (p.panes[files]->isVisible());
    }
}

TEST_F (EditSidePanelTest, EverySidePanelHoldsTheBuiltPanesUnderTheirNames)
{
    auto& p = add();

    for (auto& name : EditSidePanel::getPaneNames())
    {
        SCOPED_TRACE (name);
        auto* pane = p.findPane (name);
        ASSERT_NE (pane, nullptr);
        EXPECT_EQ (pane->getName(), name);
        EXPECT_EQ (pane->getParentComponent(), &p);
    }

    EXPECT_EQ (p.findPane ("files"), nullptr) << "pane names compare exactly";
}

TEST_F (EditSidePanelTest, ShowingAPaneByNameShowsTheSidePanelsAndRecordsTheName)
{
    add();
    add();
    view().currentSidePanel = "Files,Files";
    view().sidePanelsShown = false;

    auto* markers = window().showSidePanelPane (1, "Markers");
    ASSERT_NE (markers, nullptr);
    EXPECT_TRUE (view().sidePanelsShown.get());
    EXPECT_EQ (view().currentSidePanel.get(), juce::String ("Files,Markers"));
    EXPECT_EQ (panel (1).getCurrentPane(), markers);
    EXPECT_TRUE (markers->isVisible());
    EXPECT_FALSE (panel (1).findPane ("Files")->isVisible());

    EXPECT_EQ (window().showBrowserPanel (0), panel (0).findPane ("Files"));

    // A name without a pane only shows the side panels.
    view().sidePanelsShown = false;
    EXPECT_EQ (window().showSidePanelPane (0, "Presets"), nullptr);
    EXPECT_TRUE (view().sidePanelsShown.get());
    EXPECT_EQ (view().currentSidePanel.get(), juce::String ("Files,Markers"));

    // The files selected in the current panes, side panel by side panel: the markers
    // pane has none.
    EXPECT_TRUE (window().getSelectedFilesInSidePanels().isEmpty());
}

TEST_F (EditSidePanelTest, TheTallAndTheCompactHeaderLayOutAsWorkedOut)
{
    view().sidePanelsShown = true;
    auto& p = add();
    p.setBounds (0, 0, 300, 500);
    p.resized();

    // One side panel at the left: buttons in two rows; free width 256 from x = 22.
    EXPECT_EQ (p.contentArea, juce::Rectangle<int> (0, 38, 300, 462));
    EXPECT_EQ (p.hideShowButton.getBounds(), juce::Rectangle<int> (4, 8, 14, 22));
    EXPECT_EQ (p.closeButton.getBounds(), juce::Rectangle<int> (282, 8, 14, 11));
    EXPECT_EQ (p.addButton.getBounds(), juce::Rectangle<int> (282, 19, 14, 11));
    EXPECT_TRUE (p.paneCombo.getBounds().isEmpty());

    const juce::Rectangle<int> buttons[] = { { 22, 8, 85, 11 }, { 107, 8, 86, 11 }, { 193, 8, 85, 11 },
                                             { 22, 19, 85, 11 }, { 107, 19, 86, 11 }, { 193, 19, 85, 11 } };

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (p.paneButtons[i]->getBounds(), buttons[i]) << i;

    EXPECT_EQ (p.panes[0]->getBounds(), p.contentArea);

    // With a second side panel the header is the compact one with the combo.
    add();
    p.setBounds (0, 0, 300, 500);
    p.resized();
    EXPECT_EQ (p.contentArea, juce::Rectangle<int> (0, 26, 300, 474));
    EXPECT_EQ (p.hideShowButton.getBounds(), juce::Rectangle<int> (6, 8, 14, 20));
    EXPECT_EQ (p.closeButton.getBounds(), juce::Rectangle<int> (280, 11, 14, 14));
    EXPECT_EQ (p.addButton.getBounds(), juce::Rectangle<int> (266, 11, 14, 14));
    EXPECT_EQ (p.paneCombo.getBounds(), juce::Rectangle<int> (24, 8, 238, 20));

    for (auto* b : p.paneButtons)
        EXPECT_TRUE (b->getBounds().isEmpty());

    // At the right the hide/show button takes no place, in any side panel.
    position = UserSettings::right;
    p.resized();
    EXPECT_TRUE (p.hideShowButton.getBounds().isEmpty());
    EXPECT_EQ (p.paneCombo.getBounds(), juce::Rectangle<int> (6, 8, 256, 20));
}

TEST_F (EditSidePanelTest, HiddenSidePanelsHideTheirPanesAndButtonsButNotTheHideShowButton)
{
    view().sidePanelsShown = false;
    auto& p = add();
    p.showPane (0);

    for (auto* b : p.paneButtons)
    {
        EXPECT_FALSE (b->isVisible());
        EXPECT_FALSE (b->getToggleState());
    }

    EXPECT_FALSE (p.panes[0]->isVisible());
    EXPECT_FALSE (p.addButton.isVisible());
    EXPECT_FALSE (p.closeButton.isVisible());
    EXPECT_TRUE (p.hideShowButton.isVisible());
    EXPECT_FALSE (p.hideShowButton.isHighlighted());

    // The hide/show button shows them again; only side panel 0 has one.
    p.hideShowButton.triggerClick();
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return view().sidePanelsShown.get(); }, 2000));
    p.showPane (0);
    EXPECT_TRUE (p.panes[0]->isVisible());
    EXPECT_TRUE (p.hideShowButton.isHighlighted());
    p.showPane (2);
    EXPECT_FALSE (p.hideShowButton.isVisible());
    EXPECT_EQ (dynamic_cast<BrowserPanel*> (p.panes[0])->fileList.getPreviewIndex(), 2);
}

TEST_F (EditSidePanelTest, AddCopiesThePaneAndCloseRemovesTheEntryButNeverTheLastPanel)
{
    view().sidePanelsShown = true;
    view().currentSidePanel = "Files,Search";
    view().sidePanelsCount = 2;
    auto& first = add();
    auto& second = add();

    first.addButton.triggerClick();
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return window().getNumSidePanels() == 3; }, 2000));
    EXPECT_EQ (view().currentSidePanel.get(), juce::String ("Files,Files,Search"));
    EXPECT_EQ (view().sidePanelsCount.get(), 3);
    EXPECT_EQ (window().indexOfSidePanel (&first), 0);
    EXPECT_EQ (window().indexOfSidePanel (&second), 2);
    EXPECT_EQ (panel (1).sidePanelIndex, 1);
    EXPECT_EQ (second.sidePanelIndex, 2);

    // Closing side panel 1 of 'Files,Markers,Search'.
    view().currentSidePanel = "Files,Markers,Search";
    auto& middle = panel (1);
    middle.closeButton.triggerClick();
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return window().getNumSidePanels() == 2; }, 2000));
    EXPECT_EQ (view().currentSidePanel.get(), juce::String ("Files,Search"));
    EXPECT_EQ (view().sidePanelsCount.get(), 2);
    EXPECT_EQ (second.sidePanelIndex, 1);
    ASSERT_NE (second.getCurrentPane(), nullptr);   // the search pane shows there
    EXPECT_EQ (second.getCurrentPane(), second.findPane ("Search"));

    // The closed side panel's pending combo message (it showed "Markers") leaves the
    // list alone.
    quorvelle_test::pumpMessageLoop (50);
    EXPECT_EQ (view().currentSidePanel.get(), juce::String ("Files,Search"));

    second.closeButton.triggerClick();
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return window().getNumSidePanels() == 1; }, 2000));

    // The last one only collapses the side panels.
    first.closeButton.triggerClick();
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return ! view().sidePanelsShown.get(); }, 2000));
    EXPECT_EQ (window().getNumSidePanels(), 1);
}

TEST_F (EditSidePanelTest, TheHideShowButtonsDragPicksTheEdgeOfTheMainWindow)
{
    struct Case { int x, y, expected; };
    const Case cases[] =
    {
        { 100, 500, UserSettings::left },  { 900, 500, UserSettings::right }, { 500, 100, UserSettings::top },
        { 500, 500, -1 },                   { 100, 100, -1 },                   { 900, 100, -1 },
    };

    for (auto& c : cases)
        EXPECT_EQ (SidePanelButton::getPositionForPoint (c.x, c.y, 1000, 800), c.expected) << c.x << ", " << c.y;
}

TEST_F (EditSidePanelTest, TheHeaderPaintsTheOnButtonFilledInBothSchemes)
{
    const auto schemes = getColourSchemes();
    view().sidePanelsShown = true;
    view().currentSidePanel = "";
    auto& p = add();

    for (int s = 0; s < 2; ++s)
    {
        SCOPED_TRACE (schemes[s].name);
        applyColourScheme (schemes[s]);
        window().setLookAndFeel (s == 0 ? &dark() : &light());
        p.setBounds (0, 0, 300, 500);
        p.showPane (0);

        const auto shot = paintComponent (p, schemeColours.background);

        // The "Files" button is on: filled in the text colour at its left edge, where no
        // letter is; the "Tracks" button is off and shows the panel behind it there.
        const auto on = p.paneButtons[0]->getBounds(), off = p.paneButtons[1]->getBounds();
        const auto onPixel = shot.getPixelAt (on.getX() + 2, on.getCentreY());
        const auto offPixel = shot.getPixelAt (off.getX() + 2, off.getCentreY());
        const float text = schemeColours.schemeTextColour.getPerceivedBrightness();
        EXPECT_LT (std::abs (onPixel.getPerceivedBrightness() - text) + 0.2f, std::abs (offPixel.getPerceivedBrightness() - text))
            << "on " << describe (onPixel) << ", off " << describe (offPixel);
    }

    window().setLookAndFeel (nullptr);
}
