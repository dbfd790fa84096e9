// The edit tab's menu panel and properties panel: where they sit, the buttons of the
// command list, clicked names reaching the tab (its own commands first, then the tab
// base's), the pop-up main menu that forwards to the tab, and rows finding its edit.

#include "../../quorvelle_EditTabTestSupport.h"

#include <misc/AppRequests.h>
#include <misc/LanguageManager.h>
#include <ui/widgets/PopupHelp.h>
#include <ui/ColourScheme.h>
#include <ui/LookAndFeelInstances.h>
#include <ui/mainwindow/EditTab.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <ui/transport/CommandListComponent.h>
#include <ui/transport/PopupMainMenu.h>
#include <ui/transport/TransportComponent.h>
#include <ui/edit/EditSidePanel.h>
#include <ui/midi/MidiToolStatus.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <ui/plugins/PluginWindowBase.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    void pumpMenuMessages (int ms = 60)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    const juce::Identifier menuProbeProperty ("menuTestProbe");

    /** Each button's name, column and row, in the order the list holds them. */
    struct Place { juce::String name; int column, row; };

    std::vector<Place> placesOf (const CommandListComponent& list)
    {
        std::vector<Place> places;

        for (int i = 0; i < list.getNumButtons(); ++i)
        {
            auto* b = list.getButton (i);
            places.push_back ({ b->getName(), b->column, b->row });
        }

        return places;
    }

    void expectPlaces (const std::vector<Place>& actual, const std::vector<Place>& expected)
    {
        ASSERT_EQ (actual.size(), expected.size());

        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ (actual[i].name, expected[i].name) << i;
            EXPECT_EQ (actual[i].column, expected[i].column) << expected[i].name;
            EXPECT_EQ (actual[i].row, expected[i].row) << expected[i].name;
        }
    }

    const std::vector<Place> editTabButtons =
    {
        { "Help<p>", 0, 8 }, { "Run Script<p>", 1, 8 }, { "Marketplace<p>", 1, 7 },
        { "Undo", 0, 1 }, { "Redo", 1, 1 },
        { "Save<p>", 0, 2 }, { "Clipboard<p>", 1, 2 },
        { "Import<p>", 0, 3 }, { "Export<p>", 1, 3 },
        { "Timecode<p>", 0, 4 }, { "Click Track<p>", 1, 4 },
        { "Snapping<p>", 0, 5 }, { "Tracks<p>", 1, 5 },
        { "Options<p>", 0, 6 }, { "Automation<p>", 1, 6 },
        { "Movies<p>", 0, 7 },
    };
}

class EditTabMenuTest : public DefaultSchemeAppTest
{
protected:
    void SetUp() override
    {
        DefaultSchemeAppTest::SetUp();
        projects.setUp (temp.folder);
        item = createEditItem (*projects.project, "menu");
        ASSERT_NE (item, nullptr);

        tab = showEditInNewContent (content, item);
        ASSERT_TRUE (tab != nullptr);
        ASSERT_TRUE (waitUntilSettled (tab));
    }

    void TearDown() override
    {
        content.reset();
        item = nullptr;
        projects.tearDown();
        DefaultSchemeAppTest::TearDown();
    }

    /** A change the edit can undo. */
    void makeUndoableChange()
    {
        auto* edit = tab->getEdit();
        edit->getUndoManager().beginNewTransaction();
        edit->state.setProperty (menuProbeProperty, 7, &edit->getUndoManager());
        pumpMenuMessages();
    }

    juce::Button* button (const juce::String& name) const
    {
        return tab->getCommandList()->findButton (name);
    }

    EditTabProjects projects;
    ProjectItem::Ptr item;
    std::unique_ptr<MainWindowContent> content;
    juce::Component::SafePointer<EditTab> tab;
};

//==============================================================================
TEST_F (EditTabMenuTest, TheCommandListAndThePropertiesPanelShareTheControlsAreaAlongTheBottom)
{
    auto* list = tab->getCommandList();
    auto* holder = tab->getDetailComponentHolder();
    ASSERT_NE (list, nullptr);
    ASSERT_NE (holder, nullptr);
    EXPECT_EQ (list->getParentComponent(), tab.getComponent());
    EXPECT_EQ (holder->getParentComponent(), tab.getComponent());
    EXPECT_EQ (&holder->getSelectionManager(), tab->getSelectionManager());

    // The controls area is a quarter of the tab's height within 100 .. 250, or the whole
    // tab when that is lower; the command list takes a fifth of the width.
    const struct { int w, h, controls; } cases[] = { { 1000, 600, 150 }, { 900, 300, 100 }, { 700, 1200, 250 }, { 500, 80, 80 } };

    for (auto& c : cases)
    {
        tab->setSize (c.w, c.h);
        const int e = juce::roundToInt (c.w * 0.2);
        const int y = c.h - c.controls + 4;
        const int rowH = c.controls - 8;

        EXPECT_TRUE (list->isVisible());
        EXPECT_TRUE (holder->isVisible());
        EXPECT_EQ (list->getBounds(), juce::Rectangle<int> (4, y, e - 6, rowH)) << c.w << " x " << c.h;
        // The transport panel takes a fifth of the width at the right end.
        const int g = std::min (juce::roundToInt (c.w * 0.2), c.w - e);
        EXPECT_EQ (holder->getBounds(), juce::Rectangle<int> (e + 2, y, c.w - e - g - 4, rowH)) << c.w << " x " << c.h;
        ASSERT_NE (tab->getTransportPanel(), nullptr);
        EXPECT_EQ (tab->getTransportPanel()->getBounds(), juce::Rectangle<int> (c.w - g + 2, y, g - 6, rowH)) << c.w << " x " << c.h;
        EXPECT_FALSE (tab->getTransportBar()->isVisible());
    }

    // Hidden controls, and the minimal transport mode, show neither.
    tab->getViewState()->controlsVisible = false;
    tab->resized();
    EXPECT_FALSE (list->isVisible());
    EXPECT_FALSE (holder->isVisible());

    tab->getViewState()->controlsVisible = true;
    tab->getViewState()->minimalTransportBar = true;
    tab->resized();
    EXPECT_FALSE (list->isVisible());
    EXPECT_FALSE (holder->isVisible());
    EXPECT_FALSE (tab->getTransportPanel()->isVisible());

    // The bar fills the minimal controls area: c = min (H, 60), inset by 4.
    {
        const int w = tab->getWidth(), h = tab->getHeight(), c = std::min (h, 60);
        EXPECT_TRUE (tab->getTransportBar()->isVisible());
        EXPECT_EQ (tab->getTransportBar()->getBounds(), juce::Rectangle<int> (4, h - c + 4, w - 8, c - 8));
    }

    // The bar's toggle clears the mode, and the tab shows the full panel again.
    tab->getTransportBar()->panelToggle->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (tab->getViewState()->minimalTransportBar.get());

    tab->getViewState()->minimalTransportBar = false;
    tab->resized();
    EXPECT_TRUE (list->isVisible());
}

TEST_F (EditTabMenuTest, TheMinimalTransportButtonSitsInTheListsCornerAndSwitchesToTheBar)
{
    auto* button = tab->getMinimalTransportButton();
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getParentComponent(), tab.getComponent());
    auto* list = tab->getCommandList();
    auto& view = *tab->getViewState();

    // The list's top right corner: 30 pixels of the list's width (less when it is
    // narrower), inset by 4; 18 high unless the list is under 27 pixels high.
    const struct { int w, h; juce::Rectangle<int> expected; } cases[] = {
        { 1000, 600, { 172, 458, 22, 18 } },   // list (4, 454, 194, 142)
        { 500, 80,   { 72, 8, 22, 18 } },      // list (4, 4, 94, 72)
        { 1000, 30,  { 172, 8, 22, 14 } },     // list (4, 4, 194, 22)
        { 40, 600,   { 8, 458, 0, 18 } },      // list (4, 454, 2, 142)
    };

    for (auto& c : cases)
    {
        tab->setSize (c.w, c.h);
        tab->resized();
        EXPECT_TRUE (button->isVisible()) << c.w << " x " << c.h;
        EXPECT_EQ (button->getBounds(), c.expected) << c.w << " x " << c.h << ", list " << list->getBounds().toString();
        EXPECT_GT (tab->getIndexOfChildComponent (button), tab->getIndexOfChildComponent (list));
    }

    tab->setSize (1000, 600);
    tab->resized();

    // It is drawn in the scheme's text colour, in either scheme.
    for (bool light : { false, true })
    {
        LookAndFeelInstances::getInstance()->setLightColourScheme (light);
        content->sendLookAndFeelChange();
        const auto image = button->createComponentSnapshot (button->getLocalBounds(), true, 1.0f);
        juce::Colour strongest;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                    strongest = image.getPixelAt (x, y);

        const auto text = schemeColours.schemeTextColour;
        EXPECT_GT (text.getAlpha(), 100);
        EXPECT_NEAR (strongest.getAlpha(), text.getAlpha(), 12) << (light ? "Light" : "Default");
        EXPECT_NEAR (strongest.getRed(), text.getRed(), 8) << (light ? "Light" : "Default");
        EXPECT_NEAR (strongest.getBlue(), text.getBlue(), 8) << (light ? "Light" : "Default");
    }

    LookAndFeelInstances::getInstance()->setLightColourScheme (false);
    content->sendLookAndFeelChange();

    // A click switches to the minimal bar: the controls slide to the bar alone, whose own
    // toggle brings the full controls and the button back.
    ASSERT_FALSE (view.minimalTransportBar.get());
    button->triggerClick();
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return view.minimalTransportBar.get(); }, 2000));
    EXPECT_TRUE (button->getToggleState());
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return tab->getTransportBar()->isVisible() && ! button->isVisible(); }, 2000));
    EXPECT_FALSE (list->isVisible());

    tab->getTransportBar()->panelToggle->triggerClick();
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return ! view.minimalTransportBar.get(); }, 2000));
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return button->isVisible() && list->isVisible(); }, 2000));
    EXPECT_FALSE (button->getToggleState());
    EXPECT_FALSE (tab->getTransportBar()->isVisible());

    // A change of the view state from elsewhere (a key, a script) shows on the button.
    view.minimalTransportBar = true;
    EXPECT_TRUE (button->getToggleState());
    view.minimalTransportBar = false;
}

TEST_F (EditTabMenuTest, TheButtonsAreMadeEachTimeTheTabIsShownAndGoWhenItIsHidden)
{
    expectPlaces (placesOf (*tab->getCommandList()), editTabButtons);
    EXPECT_TRUE (button ("Save<p>")->getTooltip().endsWith ("$saveeditbutton"));
    EXPECT_TRUE (button ("Undo")->getTooltip().endsWith ("$undoredo"));

    content->showWorkspace();
    EXPECT_EQ (tab->getCommandList()->getNumButtons(), 0);

    content->showEdit (item);
    expectPlaces (placesOf (*tab->getCommandList()), editTabButtons);

    // Made again while shown (a scheme change does that): a new list, filled at once,
    // with Undo following the history, beside a new properties panel.
    makeUndoableChange();
    tab->createComponents();
    expectPlaces (placesOf (*tab->getCommandList()), editTabButtons);
    EXPECT_TRUE (button ("Undo")->isEnabled());
    EXPECT_TRUE (tab->getCommandList()->isVisible());
    EXPECT_TRUE (tab->getDetailComponentHolder()->isVisible());
    EXPECT_FALSE (tab->getCommandList()->getBounds().isEmpty());

    // A click on the new list reaches the tab.
    button ("Undo")->triggerClick();
    pumpMenuMessages();
    EXPECT_FALSE (tab->getEdit()->state.hasProperty (menuProbeProperty));
}

TEST_F (EditTabMenuTest, TheExportButtonsHelpSaysWhatItsMenuDoes)
{
    // The pop-up help of a button is the text of the key its tooltip ends with.
    const auto tooltip = button ("Export<p>")->getTooltip();
    ASSERT_TRUE (tooltip.contains ("$"));
    const auto help = PopupHelp::getHelpTextForKey (tooltip.fromLastOccurrenceOf ("$", false, false));

    // Its menu renders the edit to a file or archives it: the help names both, under the
    // button's own name; the archiving button of the project item keeps its own text.
    EXPECT_TRUE (help.startsWith ("<b>Export</b>")) << help;
    EXPECT_TRUE (help.containsIgnoreCase ("render")) << help;
    EXPECT_TRUE (help.containsIgnoreCase ("audio file")) << help;
    EXPECT_TRUE (help.containsIgnoreCase ("archive")) << help;
    EXPECT_TRUE (PopupHelp::getHelpTextForKey ("exporteditbutton").startsWith ("<b>Export Edit</b>"));
}

TEST_F (EditTabMenuTest, UndoAndRedoAreEnabledByTheEditsHistoryAndClickingThemUndoesAndRedoes)
{
    EXPECT_FALSE (button ("Undo")->isEnabled());
    EXPECT_FALSE (button ("Redo")->isEnabled());

    makeUndoableChange();
    EXPECT_TRUE (button ("Undo")->isEnabled());
    EXPECT_FALSE (button ("Redo")->isEnabled());

    // The click's name arrives later, on the message thread.
    button ("Undo")->triggerClick();
    EXPECT_TRUE (tab->getEdit()->state.hasProperty (menuProbeProperty));
    pumpMenuMessages();
    EXPECT_FALSE (tab->getEdit()->state.hasProperty (menuProbeProperty));
    EXPECT_FALSE (button ("Undo")->isEnabled());
    EXPECT_TRUE (button ("Redo")->isEnabled());

    button ("Redo")->triggerClick();
    pumpMenuMessages();
    EXPECT_EQ ((int) tab->getEdit()->state[menuProbeProperty], 7);
    EXPECT_TRUE (button ("Undo")->isEnabled());
    EXPECT_FALSE (button ("Redo")->isEnabled());
}

TEST_F (EditTabMenuTest, TheTabsOwnCommandsComeFirstAndTheRestGoToTheTabBase)
{
    const struct { const char* name; bool ownedByTheEditTab; } cases[] =
    {
        { "Undo", true }, { "Redo", true },
        { "Clipboard<p>", false }, { "Help<p>", false }, { "Run Script<p>", false }, { "Nonsense", false },
    };

    for (auto& c : cases)
        EXPECT_EQ (tab->processMainMenuCommand (c.name), c.ownedByTheEditTab) << c.name;

    // "Clipboard" shows the edit operations, enabled only for a selection.
    auto* track = tab->getEdit()->getAllTracks (true).getFirst();
    ASSERT_NE (track, nullptr);

    button ("Clipboard<p>")->triggerClick();
    pumpMenuMessages();
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0], juce::StringArray ({ "Cut", "Copy", "Paste", "Paste (after selected)", "Paste inserting", "Delete", "",
                                                             "Deselect all", "", "Show clipboard contents", "Clear clipboard", "",
                                                             "MIDI selection tool", "MIDI pencil tool", "MIDI eraser tool", "MIDI line tool" }));

    tab->getSelectionManager()->select (track, false);
    responder.menuAnswers.push_back (TabWithMenu::deselectAllItem);
    button ("Clipboard<p>")->triggerClick();
    pumpMenuMessages();
    EXPECT_EQ (responder.menusShown.size(), 2u);
    EXPECT_EQ (tab->getSelectionManager()->getNumObjectsSelected(), 0);

    // A name neither knows changes nothing.
    tab->showHelpMenu ("Nonsense");
    EXPECT_EQ (responder.menusShown.size(), 2u);
}

TEST_F (EditTabMenuTest, TheClipboardMenuPastesAfterTheSelectionPicksTheMidiToolsAndShowsAndClearsTheClipboard)
{
    auto& edit = *tab->getEdit();
    auto* track = edit.getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);
    auto& selection = *tab->getSelectionManager();
    // On bar lines (120 bpm, 4/4), where the paste may snap to.
    auto* clip = insertNewClip (*track, { 2.0, 4.0 }, TrackItem::Type::midi, &selection);
    ASSERT_NE (clip, nullptr);
    ASSERT_TRUE (selection.isSelected (clip));
    auto& clipboard = *Clipboard::getInstance();
    clipboard.clear();
    ASSERT_TRUE (selection.copySelected());
    edit.getUndoManager().beginNewTransaction();

    const auto choose = [&] (const char* item)
    {
        const auto shown = responder.menusShown.size();
        responder.menuTextAnswers.push_back (item);
        button ("Clipboard<p>")->triggerClick();
        pumpMenuMessages (100);
        ASSERT_EQ (responder.menusShown.size(), shown + 1) << item;
        EXPECT_TRUE (responder.menuItemsEnabled.back()[responder.menusShown.back().indexOf (item)]) << item;
    };

    // "Paste (after selected)": the copy goes in right after the selected clip.
    choose ("Paste (after selected)");
    pumpMenuMessages (100);
    ASSERT_EQ (track->getClips().size(), 2) << "nothing was pasted";
    auto* pasted = track->getClips()[0] == clip ? track->getClips()[1] : track->getClips()[0];
    EXPECT_NEAR (pasted->getStartTime(), clip->getEndTime(), 1.0e-6);
    edit.getUndoManager().undo();
    pumpMenuMessages();
    EXPECT_EQ (track->getClips().size(), 1) << "undo did not take the pasted clip away";

    // The MIDI tools: each item makes its tool the current one.
    auto& tools = MidiToolStatus::getInstance();
    tools.setCurrentTool (MidiTool::pencil);
    const struct { const char* item; MidiTool tool; } toolCases[] =
    {
        { "MIDI eraser tool", MidiTool::eraser }, { "MIDI line tool", MidiTool::line },
        { "MIDI selection tool", MidiTool::selection }, { "MIDI pencil tool", MidiTool::pencil },
    };

    for (auto& c : toolCases)
    {
        choose (c.item);
        EXPECT_EQ (tools.currentTool, c.tool) << c.item;
    }

    // The clipboard pane, then the clipboard cleared (the item then disabled).
    auto& view = *tab->getViewState();
    view.sidePanelsShown = false;
    choose ("Show clipboard contents");
    pumpMenuMessages (100);
    EXPECT_TRUE (view.sidePanelsShown.get());
    EXPECT_EQ (EditSidePanel::readPaneList (view.currentSidePanel.get())[0], juce::String ("Clipboard"));

    choose ("Clear clipboard");
    EXPECT_TRUE (clipboard.getItems().isEmpty());
    responder.menuAnswers.push_back (0);
    button ("Clipboard<p>")->triggerClick();
    pumpMenuMessages (100);
    EXPECT_FALSE (responder.menuItemsEnabled.back()[responder.menusShown.back().indexOf ("Clear clipboard")]);
    EXPECT_FALSE (responder.menuItemsEnabled.back()[responder.menusShown.back().indexOf ("Paste (after selected)")]);
}

TEST_F (EditTabMenuTest, TheHelpMenuChecksForUpdatesWhenAsked)
{
    // Outside a window the menu has only its own items. Nothing listens on port 1 of
    // this computer, so the check the user asked for reports that it could not connect.
    GlobalFunctions::setProperty (AppRequests::baseURLProperty, "http://127.0.0.1:1");
    responder.menuAnswers.push_back (TabWithMenu::checkForUpdatesItem);
    button ("Help<p>")->triggerClick();

    const auto end = juce::Time::getMillisecondCounter() + 10000;

    while (responder.boxes.empty() && juce::Time::getMillisecondCounter() < end)
        pumpMenuMessages (20);

    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0], juce::StringArray ({ "Show the quick start guide", "Check for updates", "Get Demo Songs" }));
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, "Couldn't Reach 127.0.0.1");

    // Dismissed, the menu starts nothing.
    button ("Help<p>")->triggerClick();
    pumpMenuMessages (200);
    EXPECT_EQ (responder.menusShown.size(), 2u);
    EXPECT_EQ (responder.boxes.size(), 1u);
}

TEST_F (EditTabMenuTest, AnEditTabWithoutItsEditYetOwnsNoCommand)
{
    PoolBlocker blocker;
    auto second = createEditItem (*projects.project, "waiting");
    juce::Component::SafePointer<EditTab> waiting (content->showEdit (second));
    ASSERT_NE (waiting.getComponent(), nullptr);
    ASSERT_TRUE (waiting->isLoading());

    EXPECT_FALSE (waiting->processMainMenuCommand ("Undo"));
    EXPECT_EQ (waiting->getCommandList(), nullptr);
    blocker.release();
    ASSERT_TRUE (waitUntilLoaded (waiting));
    ASSERT_NE (waiting->getCommandList(), nullptr);
}

TEST_F (EditTabMenuTest, ThePopupMainMenuForwardsItsCommandsToTheTabWhileTheTabLives)
{
    auto menu = std::make_unique<PopupMainMenu> (tab.getComponent(), nullptr);
    EXPECT_EQ (menu->getWidth(), PopupMainMenu::menuWidth);
    EXPECT_EQ (menu->getHeight(), PopupMainMenu::menuHeight);
    EXPECT_EQ (menu->getWidth(), 210);
    EXPECT_EQ (menu->getHeight(), 200);
    EXPECT_TRUE (menu->getWantsKeyboardFocus());
    expectPlaces (placesOf (*menu), editTabButtons);

    // The grid of a 210 x 200 menu: "Undo" on the first row, "Help" on the last.
    EXPECT_EQ (menu->findButton ("Undo")->getBounds(), juce::Rectangle<int> (6, 26, 97, 21));
    EXPECT_EQ (menu->findButton ("Run Script<p>")->getBounds(), juce::Rectangle<int> (107, 173, 97, 21));

    // "Undo" and "Redo" are enabled as the tab's own, and follow changes made while
    // the menu is up.
    const auto expectUndoRedo = [&] (bool undo, bool redo)
    {
        EXPECT_EQ (menu->findButton ("Undo")->isEnabled(), undo);
        EXPECT_EQ (menu->findButton ("Redo")->isEnabled(), redo);
        EXPECT_EQ (button ("Undo")->isEnabled(), undo);
        EXPECT_EQ (button ("Redo")->isEnabled(), redo);
    };

    expectUndoRedo (false, false);
    makeUndoableChange();
    expectUndoRedo (true, false);
    menu->findButton ("Undo")->triggerClick();
    pumpMenuMessages();
    EXPECT_FALSE (tab->getEdit()->state.hasProperty (menuProbeProperty));
    expectUndoRedo (false, true);

    menu->findButton ("Clipboard<p>")->triggerClick();
    pumpMenuMessages();
    EXPECT_EQ (responder.menusShown.size(), 1u);

    // Once the tab has gone, clicks are dropped.
    ASSERT_TRUE (content->closeEditTabsForProjectItem (item->getID()));
    pumpMenuMessages();
    EXPECT_EQ (menu->getEditTab(), nullptr);
    menu->findButton ("Clipboard<p>")->triggerClick();
    pumpMenuMessages();
    EXPECT_EQ (responder.menusShown.size(), 1u);

    // Without a tab only the tab base's buttons are there.
    PopupMainMenu lonely (nullptr, nullptr);
    expectPlaces (placesOf (lonely), { { "Help<p>", 0, 8 }, { "Run Script<p>", 1, 8 }, { "Marketplace<p>", 1, 7 } });
}

TEST_F (EditTabMenuTest, RowsInsideTheTabFindItsEditFirst)
{
    auto* holder = tab->getDetailComponentHolder();
    juce::Component insideHolder, insideTab;
    holder->addChildComponent (insideHolder);
    tab->addChildComponent (insideTab);

    for (auto* c : { &insideHolder, &insideTab })
    {
        const auto found = findEditAndSelectionFor (c);
        EXPECT_EQ (found.edit, tab->getEdit());
        EXPECT_EQ (found.viewState, tab->getViewState());
    }

    // The tab is not its own ancestor, and nothing above it knows an edit.
    EXPECT_EQ (findEditAndSelectionFor (tab.getComponent()).edit, nullptr);

    holder->removeChildComponent (&insideHolder);
    tab->removeChildComponent (&insideTab);
}
