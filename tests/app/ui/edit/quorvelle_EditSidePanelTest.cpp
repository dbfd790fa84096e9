// The edit window's side panels: the pane list kept in the view state, the header
// layouts, showing and hiding, adding and closing side panels, and the painted header.

#include "quorvelle_StripWindowTestSupport.h"

#include <ui/edit/EditSidePanel.h>
#include <ui/edit/AdvancedComponentAnimator.h>
#include <ui/browser/BrowserPanel.h>
#include <ui/ColourScheme.h>
#include <ui/LookAndFeelInstances.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_TestSupport.h>

#include <algorithm>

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

        /** The header's parts that show, with their names. */
        static std::vector<std::pair<juce::String, juce::Component*>> headerParts (EditSidePanel& p)
        {
            std::vector<std::pair<juce::String, juce::Component*>> parts;

            for (auto* c : { (juce::Component*) &p.hideShowButton, (juce::Component*) &p.closeButton,
                             (juce::Component*) &p.addButton, (juce::Component*) &p.paneCombo })
                parts.push_back ({ c == &p.paneCombo ? juce::String ("combo") : dynamic_cast<juce::Button*> (c)->getName(), c });

            for (auto* b : p.paneButtons)
                parts.push_back ({ b->getName(), b });

            parts.erase (std::remove_if (parts.begin(), parts.end(), [] (auto& part)
                                         { return ! part.second->isVisible() || part.second->getBounds().isEmpty(); }),
                         parts.end());
            return parts;
        }

        /** No two parts of the header overlap, each lies in the header's strip above the
            panes, and each pane button holds its label in its font, or the combo stands
            in for all of them.
        */
        static void expectHeaderLaidOutCleanly (EditSidePanel& p)
        {
            const auto& layout = p.getHeaderLayout();
            const juce::Rectangle<int> strip (0, 0, p.getWidth(), layout.headerHeight);
            const auto parts = headerParts (p);

            for (size_t i = 0; i < parts.size(); ++i)
            {
                const auto r = parts[i].second->getBounds();
                EXPECT_TRUE (strip.contains (r)) << parts[i].first << " at " << r.toString() << " is outside " << strip.toString();
                EXPECT_FALSE (r.intersects (p.contentArea)) << parts[i].first << " reaches into the panes";

                for (size_t j = i + 1; j < parts.size(); ++j)
                    EXPECT_FALSE (r.intersects (parts[j].second->getBounds()))
                        << parts[i].first << " " << r.toString() << " overlaps " << parts[j].first << " " << parts[j].second->getBounds().toString();
            }

            EXPECT_GE (p.contentArea.getY(), layout.headerHeight);
            EXPECT_EQ (p.paneCombo.getBounds().isEmpty(), ! layout.usesCombo);

            for (auto* b : p.paneButtons)
            {
                SCOPED_TRACE (b->getName());

                if (layout.usesCombo)
                {
                    EXPECT_TRUE (b->getBounds().isEmpty());
                    continue;
                }

                EXPECT_LE (b->font.getHeight(), (float) b->getHeight());
                EXPECT_LE (b->font.getStringWidthFloat (TRANS(b->getName())), (float) b->getWidth());
            }
        }

        /** Sets the interface's typeface (null: the built-in one) and lays the panel out again. */
        void useTypeface (EditSidePanel& p, juce::Typeface::Ptr face)
        {
            instances().uiTypeface = face != nullptr ? face : instances().defaultTypeface;
            juce::Typeface::clearTypefaceCache();
            p.sendLookAndFeelChange();
        }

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

    // One side panel at the left, 300 wide: free width 256 from x = 22 for the buttons,
    // in two rows of 22 pixels (the built-in typeface's 17.25-pixel font and 2 pixels
    // above and below it), each label with 4 pixels to spare on either side and the
    // rest shared out; the panes start 4 pixels below the 56-pixel strip. The labels
    // take 35, 46 and 48 pixels with their margins in the first row (127 left over, 42
    // or 43 to each), 83, 57 and 66 in the second (50 left over).
    EXPECT_EQ (p.getHeaderLayout().numRows, 2);
    EXPECT_EQ (p.contentArea, juce::Rectangle<int> (0, 60, 300, 440));
    EXPECT_EQ (p.hideShowButton.getBounds(), juce::Rectangle<int> (4, 8, 14, 22));
    EXPECT_EQ (p.closeButton.getBounds(), juce::Rectangle<int> (282, 8, 14, 22));
    EXPECT_EQ (p.addButton.getBounds(), juce::Rectangle<int> (282, 30, 14, 22));
    EXPECT_TRUE (p.paneCombo.getBounds().isEmpty());

    const juce::Rectangle<int> buttons[] = { { 22, 8, 77, 22 }, { 99, 8, 88, 22 }, { 187, 8, 91, 22 },
                                             { 22, 30, 99, 22 }, { 121, 30, 74, 22 }, { 195, 30, 83, 22 } };

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (p.paneButtons[i]->getBounds(), buttons[i]) << EditSidePanel::getPaneNames()[i];

    // The rows meet edge to edge and end where the free width does.
    for (int row = 0; row < 2; ++row)
    {
        SCOPED_TRACE (row);
        EXPECT_EQ (p.paneButtons[row * 3]->getX(), 22);
        EXPECT_EQ (p.paneButtons[row * 3 + 2]->getRight(), 278);

        for (int i = row * 3; i < row * 3 + 3; ++i)
        {
            EXPECT_EQ (p.paneButtons[i]->getY(), 8 + 22 * row);
            EXPECT_EQ (p.paneButtons[i]->getHeight(), 22);

            if (i > row * 3)
            {
                EXPECT_EQ (p.paneButtons[i]->getX(), p.paneButtons[i - 1]->getRight());
            }
        }
    }

    EXPECT_EQ (p.panes[0]->getBounds(), p.contentArea);

    // With a second side panel the header is the compact one with the combo, the panes
    // 2 pixels below its buttons.
    add();
    p.setBounds (0, 0, 300, 500);
    p.resized();
    EXPECT_EQ (p.contentArea, juce::Rectangle<int> (0, 30, 300, 470));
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

TEST_F (EditSidePanelTest, TheHeadersPartsNeverOverlapAndEveryLabelFitsAtEverySize)
{
    view().sidePanelsShown = true;
    auto& p = add();

    // The side panels take 15 % to 40 % of the window (191 to 509 pixels of the 1272 in
    // a window 1280 wide, up to 765 at 1920), 196 at the default 20 % of a 1000-pixel
    // window. The pane buttons stand in as many rows as they need (0: the combo). With
    // the built-in typeface their labels take 335 pixels in one row and 206 in the wider
    // of two; the free width is 44 pixels less than the panel at the left, where the
    // hide/show button takes a place, 26 less at the right. A user's typeface, here the
    // wide monospaced one, draws them at 15 pixels and needs more.
    struct Case { int width, builtInLeft, builtInRight, userLeft, userRight; };
    const Case cases[] =
    {
        { 120, 0, 0, 0, 0 }, { 150, 0, 0, 0, 0 }, { 191, 0, 0, 0, 0 }, { 196, 0, 0, 0, 0 },
        { 250, 2, 2, 0, 0 }, { 300, 2, 2, 2, 2 }, { 378, 2, 1, 2, 2 }, { 400, 1, 1, 2, 2 },
        { 509, 1, 1, 1, 1 }, { 765, 1, 1, 1, 1 },
    };

    for (bool user : { false, true })
    {
        useTypeface (p, user ? instances().monoTypeface : nullptr);

        for (int panels : { 1, 2 })
        {
            if (window().getNumSidePanels() < panels)
                add();

            for (int pos : { (int) UserSettings::left, (int) UserSettings::right })
            {
                position = pos;

                for (auto& c : cases)
                {
                    SCOPED_TRACE (juce::String (user ? "user's" : "built-in") + " typeface, " + juce::String (panels) + " panels, "
                                    + (pos == UserSettings::left ? "left, " : "right, ") + juce::String (c.width) + " wide");
                    p.setBounds (0, 0, c.width, 500);
                    p.resized();
                    expectHeaderLaidOutCleanly (p);

                    // Several side panels always have the low header with the combo.
                    const int rows = panels > 1 ? 0 : user ? (pos == UserSettings::left ? c.userLeft : c.userRight)
                                                           : (pos == UserSettings::left ? c.builtInLeft : c.builtInRight);
                    EXPECT_EQ (p.getHeaderLayout().numRows, rows);
                    EXPECT_EQ (p.getHeaderLayout().usesCombo, rows == 0);
                    EXPECT_EQ (p.getHeaderLayout().isLow, panels > 1);
                }
            }
        }

        while (window().getNumSidePanels() > 1)
            window().closeSidePanel (window().getSidePanel (1));
    }

    // One row, or the combo of a narrow side panel, stands in a strip as high as the
    // window's strip beside it, with the panes below it where the track rows start.
    useTypeface (p, nullptr);
    position = UserSettings::left;

    for (int w : { 765, 150 })
    {
        p.setBounds (0, 0, w, 500);
        p.resized();
        EXPECT_EQ (p.getHeaderLayout().headerHeight, 34) << w;
        EXPECT_EQ (p.contentArea.getY(), 38) << w;
    }

    // At the top: always the low header with the combo, however wide.
    position = UserSettings::top;
    p.setBounds (0, 0, 765, 500);
    p.resized();
    EXPECT_TRUE (p.getHeaderLayout().usesCombo);
    EXPECT_TRUE (p.getHeaderLayout().isLow);
    expectHeaderLaidOutCleanly (p);
}

TEST_F (EditSidePanelTest, APaneButtonsLabelIsPaintedWhollyInsideItInBothSchemes)
{
    const auto schemes = getColourSchemes();
    view().sidePanelsShown = true;
    auto& p = add();

    for (int s = 0; s < 2; ++s)
    {
        applyColourScheme (schemes[s]);
        window().setLookAndFeel (s == 0 ? &dark() : &light());

        // Two rows and one row of buttons; each button is probed while another pane is
        // on, so that its label stands on the panel's own background.
        for (int w : { 300, 765 })
        {
            for (auto* current : { "Files", "Clipboard" })
            {
                SCOPED_TRACE (schemes[s].name + ", " + juce::String (w) + " wide, " + current + " on");
                view().currentSidePanel = current;
                p.setBounds (0, 0, w, 500);
                p.showPane (0);
                ASSERT_FALSE (p.getHeaderLayout().usesCombo);
                const auto shot = paintComponent (p, schemeColours.background);

                for (auto* b : p.paneButtons)
                {
                    if (b->getToggleState())
                        continue;

                    SCOPED_TRACE (b->getName());

                    // What the button adds to the header's painting: its label, nowhere
                    // but well inside it (a label too big for it is cut off at its edges).
                    // The panes below fill themselves in the background: they are left out.
                    b->setVisible (false);
                    const auto without = paintComponent (p, schemeColours.background);
                    b->setVisible (true);

                    const auto r = b->getBounds();
                    int ink = 0, atEdges = 0, outside = 0;

                    for (int y = 0; y < p.contentArea.getY(); ++y)
                    {
                        for (int x = 0; x < shot.getWidth(); ++x)
                        {
                            const auto a = shot.getPixelAt (x, y), c = without.getPixelAt (x, y);

                            if (coloursMatch (a, c, 24))
                                continue;

                            ++ink;

                            if (! r.contains (x, y))
                                ++outside;
                            else if (x == r.getX() || x == r.getRight() - 1 || y == r.getY() || y == r.getBottom() - 1)
                                ++atEdges;
                        }
                    }

                    EXPECT_GT (ink, 20) << "no label";
                    EXPECT_EQ (outside, 0);
                    EXPECT_EQ (atEdges, 0) << "the label is cut off";
                }
            }
        }
    }

    window().setLookAndFeel (nullptr);
}

TEST_F (EditSidePanelTest, AClickOnEachPaneButtonShowsItsPane)
{
    view().sidePanelsShown = true;
    view().currentSidePanel = "";
    auto& p = add();

    for (int w : { 300, 765 })
    {
        p.setBounds (0, 0, w, 500);
        p.showPane (0);
        ASSERT_FALSE (p.getHeaderLayout().usesCombo);

        for (int i = EditSidePanel::getPaneNames().size(); --i >= 0;)
        {
            const auto name = EditSidePanel::getPaneNames()[i];
            SCOPED_TRACE (name + ", " + juce::String (w) + " wide");
            auto& button = *p.paneButtons[i];
            juce::Component& target = button;
            const auto centre = button.getLocalBounds().getCentre().toFloat();
            target.mouseDown (makeMouseEvent (button, centre, juce::ModifierKeys::leftButtonModifier));
            target.mouseUp (makeMouseEvent (button, centre, juce::ModifierKeys::leftButtonModifier));

            EXPECT_EQ (readEntry (0), name);
            EXPECT_TRUE (button.getToggleState());

            for (int j = 0; j < p.panes.size(); ++j)
            {
                EXPECT_EQ (p.panes[j]->isVisible(), j == i) << EditSidePanel::getPaneNames()[j];

                if (j != i)
                {
                    EXPECT_FALSE (p.paneButtons[j]->getToggleState()) << EditSidePanel::getPaneNames()[j];
                }
            }
        }
    }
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

TEST_F (EditSidePanelTest, AClosedSidePanelShrinksToTheEdgeOfThePanelBeforeItsPlaceAndIsThenDeleted)
{
    auto& animator = AdvancedComponentAnimator::getInstance();
    const auto realClock = animator.now;
    animator.now = [] { return (juce::uint32) 1000; };   // only the test moves the animations on

    struct Case { int position, closed; };
    const Case cases[] =
    {
        { (int) UserSettings::left, 0 }, { (int) UserSettings::left, 1 }, { (int) UserSettings::left, 2 },
        { (int) UserSettings::top, 1 }, { (int) UserSettings::top, 2 },
    };

    for (auto c : cases)
    {
        SCOPED_TRACE (juce::String (c.position == UserSettings::top ? "top, " : "left, ") + "closing " + juce::String (c.closed));
        position = c.position;
        view().sidePanelsShown = true;
        view().currentSidePanel = "Files,Markers,Search";
        view().sidePanelsCount = 3;

        while (window().getNumSidePanels() < 3)
            add();

        window().resized();
        fixture->flush();
        animator.advance (1000);
        const bool top = c.position == UserSettings::top;
        const auto container = window().getSidePanel (0)->getParentComponent()->getLocalBounds();

        auto& closing = panel (c.closed);
        const auto before = closing.getBounds();
        ASSERT_FALSE (before.isEmpty());
        juce::Component::SafePointer<juce::Component> closed (&closing);
        closing.closeButton.triggerClick();
        ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return window().getNumSidePanels() == 2; }, 2000));
        fixture->flush();

        // Still on show, shrinking as the other two share the room.
        ASSERT_NE (closed, nullptr);
        EXPECT_TRUE (closed->isVisible());
        EXPECT_TRUE (animator.isAnimating (closed));
        animator.advance (150);
        ASSERT_NE (closed, nullptr);
        EXPECT_TRUE (closed->isVisible());
        const int extent = top ? closed->getWidth() : closed->getHeight();
        EXPECT_GT (extent, 0);
        EXPECT_LT (extent, top ? before.getWidth() : before.getHeight());

        // At the end it is a line at the far edge of the panel now before its old place,
        // or at the container's origin when it was the first.
        animator.advance (400);
        ASSERT_NE (closed, nullptr);
        const auto previous = c.closed > 0 ? window().getSidePanel (c.closed - 1)->getBounds() : juce::Rectangle<int>();
        const auto expected = top ? juce::Rectangle<int> (previous.getRight(), 0, 0, container.getHeight())
                                  : juce::Rectangle<int> (0, previous.getBottom(), container.getWidth(), 0);
        EXPECT_EQ (closed->getBounds(), expected);

        // Then it goes.
        EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return closed == nullptr; }, 2000));

        while (window().getNumSidePanels() > 1)
            window().closeSidePanel (window().getSidePanel (1));

        fixture->flush();
        animator.advance (1000);
        quorvelle_test::pumpMessageLoop (20);
    }

    animator.now = realClock;
}
