// The main windows on a real X display of the test's own: the saved window layout,
// what the windows show on the screen in each colour scheme, and the captions after a
// change of language.

#include "quorvelle_XTestSupport.h"
#include "quorvelle_InProcessDisplay.h"
#include "quorvelle_EditTabTestSupport.h"
#include "quorvelle_InProcessAppSupport.h"
#include "../../../engine/quorvelle_DeviceTestHelpers.h"
#include "commands/quorvelle_ScriptTestSupport.h"
#include <quorvelle_FakeAudioDevice.h>

#include <commands/MacrosManager.h>
#include <commands/QuorvelleCommandManager.h>
#include <misc/LanguageManager.h>
#include <ui/ColourScheme.h>
#include <ui/LookAndFeelInstances.h>
#include <ui/mainwindow/MainWindow.h>
#include <juce_opengl/juce_opengl.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/ProjectTab.h>
#include <ui/mainwindow/SettingsTab.h>
#include <ui/mainwindow/WindowManager.h>
#include <ui/edit/StripWindow.h>
#include <ui/settings/GeneralSettingsPanel.h>
#include <ui/projects/ProjectListComponent.h>
#include <ui/projects/import/AudioFilePreviewComponent.h>
#include <ui/projects/media/MediaListComponent.h>
#include "../edit/trackitems/quorvelle_AudioStripTestSupport.h"
#include <ui/settings/SettingsPanel.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include "ui/propertypanels/quorvelle_PanelTestSupport.h"
#include <ui/transport/CommandListComponent.h>
#include <ui/transport/PopupMainMenu.h>
#include <ui/widgets/PopupHelp.h>
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/clips/quorvelle_ClipSetClipboard.h>
#include <quorvelle_engine/selection/quorvelle_SelectableClass.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>

using namespace quorvelle_app_test;

namespace
{
    // Tests run on the message thread itself, so timers, posted callbacks and X events reach the
    // windows only while this loop runs. A test that checks something delivered later has to pump
    // first. The time is a plain wait and the loop does not end early when the awaited thing has
    // happened.
    void pumpWindowMessages (int ms)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    // The index from getEntryIndex goes straight into the colours array, so the name must be one
    // of the scheme's entries, such as "background" or "tabBarBackground".
    juce::Colour entry (const ColourScheme& scheme, const char* name)
    {
        return scheme.colours[ColourSchemeColours::getEntryIndex (name)];
    }

    // The marker has to stand at the very start of a captured line, in capitals; the same words
    // further along a line do not count. Some tests use this to demand an error and others to
    // demand that a path stays quiet, so a change to the logger's prefix would upset both kinds.
    bool hasErrorLine (const CapturingLogger& log)
    {
        for (auto& line : log.getLines())
            if (line.startsWith ("*** ERROR: "))
                return true;

        return false;
    }
}

// Fixture for tests that put windows on a real display. Pop-up help and the look-and-feel
// instances belong to the process and not to a test, so its teardown puts them back for the next
// one.
class WindowManagerTest : public InProcessScreenTest
{
protected:
    void TearDown() override
    {
        // Fetched without creating, so a test that had no use for pop-up help does not make it
        // here just to delete it; deleting null does nothing. The next test that asks for it gets
        // a new object, without the enabled state or delay left by this one.
        delete PopupHelp::getInstanceWithoutCreating();

        // Back to the "Default" scheme, which is what false selects, because a test may have ended
        // with the light one. When the instances were not made there is nothing to put back.
        if (LookAndFeelInstances::getInstanceWithoutCreating() != nullptr)
            LookAndFeelInstances::getInstance()->setLightColourScheme (false);

        AppTest::TearDown();
    }
};

// One manager writes the layout and a second one reads it. The stored property is the only link
// between the two, so what the second shows must have gone through the saved XML.
TEST_F (WindowManagerTest, TheSavedLayoutBringsBackEveryWindowWithItsPlaceSizeAndTab)
{
    // The areas differ in place and in size, so windows restored in swapped order, or at a default
    // size, fail the checks on bounds.
    const juce::Rectangle<int> firstArea (100, 120, 900, 650), secondArea (300, 200, 640, 480);

    {
        WindowManager windows;
        auto* first = windows.createNewWindow();
        auto* second = windows.createNewWindow();
        first->setBounds (firstArea);
        second->setBounds (secondArea);
        // The second window goes to tab 1 while the first stays on tab 0. With different tabs the
        // test also sees whether each window gets back its own tab index and not one shared by
        // both.
        second->getContent().showSettingsPage();
        pumpWindowMessages (300);

        // Two windows close in one call, yet the callback must come once, since it announces the
        // last window and not each window.
        int quitCalls = 0;
        windows.onLastWindowClosed = [&] { ++quitCalls; };
        windows.closeAllWindows();
        EXPECT_EQ (quitCalls, 1);
        EXPECT_TRUE (windows.getMainWindows().isEmpty());
    }

    auto saved = GlobalFunctions::getXmlProperty (WindowManager::layoutPropertyName);
    // Fatal, because the following lines dereference the XML. The same split runs through these
    // tests: ASSERT where later code would use a null pointer or a wrong index, EXPECT where the
    // test can carry on.
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (saved->hasTagName ("WINDOWLAYOUT"));
    EXPECT_EQ (saved->getNumChildElements(), 2);

    WindowManager restored;
    restored.restoreWindowLayout();
    pumpWindowMessages (300);

    // The restored windows come back in the order in which they were created, so index 0 is the
    // one with firstArea. The size is asserted first since the checks below index into the list.
    ASSERT_EQ (restored.getMainWindows().size(), 2);
    EXPECT_EQ (restored.getMainWindows()[0]->getBounds(), firstArea);
    EXPECT_EQ (restored.getMainWindows()[1]->getBounds(), secondArea);
    EXPECT_EQ (restored.getMainWindows()[0]->getContent().getTabBar().getCurrentTabIndex(), 0);
    EXPECT_EQ (restored.getMainWindows()[1]->getContent().getTabBar().getCurrentTabIndex(), 1);
    EXPECT_TRUE (restored.getMainWindows()[1]->isShowing());
    EXPECT_FALSE (hasErrorLine (*log)) << log->getLines().joinIntoString ("\n");
}

// Here the layout is written by closeWindow on a lone window, not by closeAllWindows. It has to be
// stored while the window still counts, or the next start would find a layout without windows and
// fall back to the default one.
TEST_F (WindowManagerTest, ClosingTheLastWindowSavesTheLayoutThatTheNextStartOpens)
{
    const juce::Rectangle<int> area (40, 60, 700, 500);

    {
        WindowManager windows;
        auto* w = windows.createNewWindow();
        w->setBounds (area);
        w->getContent().showSettingsPage();
        pumpWindowMessages (200);
        windows.closeWindow (w);
    }

    WindowManager restored;
    restored.restoreWindowLayout();
    ASSERT_EQ (restored.getMainWindows().size(), 1);
    EXPECT_EQ (restored.getMainWindows()[0]->getBounds(), area);
    EXPECT_EQ (restored.getMainWindows()[0]->getContent().getCurrentTab(),
               &restored.getMainWindows()[0]->getContent().getSettingsTab());
}

// Having no layout is the normal first start and not an error: one window opens at the default
// size on the first tab, and the log must stay free of error lines. Compare the unusable layouts
// further down, which give the same window but must log.
TEST_F (WindowManagerTest, WithoutASavedLayoutOneDefaultWindowOpensQuietly)
{
    WindowManager windows;
    windows.restoreWindowLayout();

    ASSERT_EQ (windows.getMainWindows().size(), 1);
    auto* w = windows.getMainWindows()[0];
    EXPECT_EQ (w->getContent().getWidth(), MainWindow::defaultWidth);
    // The default height is that of the window with its menu bar. The content therefore gets
    // defaultHeight less menuBarHeight, while its width is the full default width.
    EXPECT_EQ (w->getContent().getHeight(), MainWindow::defaultHeight - MainWindow::menuBarHeight);
    EXPECT_EQ (w->getHeight(), MainWindow::defaultHeight);
    EXPECT_EQ (w->getContent().getTabBar().getCurrentTabIndex(), 0);
    EXPECT_EQ (windows.getFrontWindow(), w);
    EXPECT_FALSE (hasErrorLine (*log));
}

TEST_F (WindowManagerTest, AMainWindowShowsOneNativeWindowOnlyOnceItIsMadeVisible)
{
    // A screen test, or a person, takes the first window of this title that shows for
    // the main window: a throw-away one that is gone a moment later must never show.
    XClient x (getDisplayForThisProcess());
    // The X client is a connection of the test's own, so what it reports is the X server's view of
    // the windows and not what JUCE believes about them.
    ASSERT_TRUE (x.isConnected());

    // The window is constructed directly and not through createNewWindow, which gives the test a
    // moment between construction and setVisible in which to look at the display.
    WindowManager windows;
    MainWindow window (windows);
    auto* peer = window.getPeer();
    // The peer, and with it the native window, must exist from construction on, although nothing
    // is visible yet.
    ASSERT_NE (peer, nullptr);
    // JUCE hands the native handle out as a pointer, while on X11 its value is the window's
    // numeric ID. The cast by way of a pointer-sized integer makes it comparable with the IDs that
    // the X client returns.
    const auto nativeWindow = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();

    // Made, with its title bar and border, and not yet visible: nothing of it shows.
    EXPECT_TRUE (x.findViewableWindows ("Quorvelle").empty());

    window.setVisible (true);
    pumpWindowMessages (100);

    // Shown: the one native window that it was made with, where it was placed.
    EXPECT_EQ (window.getPeer(), peer);
    // Comparing the entire list, and not just looking for the ID in it, also rules out a second
    // viewable window with the same title.
    EXPECT_EQ (x.findViewableWindows ("Quorvelle"), std::vector<unsigned long> { nativeWindow });
    EXPECT_EQ (x.getScreenBounds (nativeWindow), window.getScreenBounds());
}

// Each text breaks the layout at a different level: the XML itself, the root tag, the number of
// windows, a state that is absent, too short, not numeric or of zero width. In the last one the
// first window is valid and the second is not, and the expected result is still the single default
// window: one bad entry discards the layout as a unit.
TEST_F (WindowManagerTest, AnUnusableLayoutIsLoggedAndReplacedByTheDefaultWindow)
{
    const char* const layouts[] = {
        "this is not XML",
        "<WINDOWS><WINDOW state=\"10 10 500 400\"/></WINDOWS>",
        "<WINDOWLAYOUT/>",
        "<WINDOWLAYOUT><WINDOW/></WINDOWLAYOUT>",
        "<WINDOWLAYOUT><WINDOW state=\"10 10 500\"/></WINDOWLAYOUT>",
        "<WINDOWLAYOUT><WINDOW state=\"ten 10 500 400\"/></WINDOWLAYOUT>",
        "<WINDOWLAYOUT><WINDOW state=\"10 10 0 400\"/></WINDOWLAYOUT>",
        "<WINDOWLAYOUT><WINDOW state=\"10 10 500 400\"/><WINDOW state=\"x\"/></WINDOWLAYOUT>",
    };

    for (auto* text : layouts)
    {
        // Names the layout text in the message of a failure, as the eight cases share the checks
        // below.
        SCOPED_TRACE (text);
        GlobalFunctions::setProperty (WindowManager::layoutPropertyName, juce::String (text));
        log.reset();   // before the new one, which would otherwise be undone by the old one's end
        // A new logger for each case, so that the error line of an earlier layout cannot satisfy
        // the check for this one.
        log = std::make_unique<CapturingLogger>();

        WindowManager windows;
        windows.restoreWindowLayout();

        EXPECT_TRUE (hasErrorLine (*log)) << log->getLines().joinIntoString ("\n");
        ASSERT_EQ (windows.getMainWindows().size(), 1);
        EXPECT_EQ (windows.getMainWindows()[0]->getContent().getWidth(), MainWindow::defaultWidth);
        EXPECT_EQ (windows.getMainWindows()[0]->getContent().getHeight(), MainWindow::defaultHeight - MainWindow::menuBarHeight);
        EXPECT_EQ (windows.getMainWindows()[0]->getContent().getTabBar().getCurrentTabIndex(), 0);
    }
}

// A tab index with no tab behind it is a milder fault than a bad state. The window keeps its saved
// bounds and just the tab falls back to index 0, but the log must still carry an error line.
TEST_F (WindowManagerTest, AWindowWhoseSavedTabIsGoneKeepsItsPlaceAndShowsTheProjects)
{
    GlobalFunctions::setProperty (WindowManager::layoutPropertyName,
                                  juce::String ("<WINDOWLAYOUT><WINDOW state=\"50 60 600 450\" currentTab=\"7\"/></WINDOWLAYOUT>"));

    WindowManager windows;
    windows.restoreWindowLayout();

    ASSERT_EQ (windows.getMainWindows().size(), 1);
    EXPECT_EQ (windows.getMainWindows()[0]->getBounds(), juce::Rectangle<int> (50, 60, 600, 450));
    EXPECT_EQ (windows.getMainWindows()[0]->getContent().getTabBar().getCurrentTabIndex(), 0);
    EXPECT_TRUE (hasErrorLine (*log));
}

// The colours are read from the X server's picture and not from the components, so a window that
// took the new scheme without repainting would fail.
TEST_F (WindowManagerTest, SwitchingTheSchemeRedrawsEveryOpenWindowOnTheScreen)
{
    XClient x (getDisplayForThisProcess());
    ASSERT_TRUE (x.isConnected());

    WindowManager windows;
    auto* first = windows.createNewWindow();
    auto* second = windows.createNewWindow();
    // The two windows must not overlap, as a grab shows whatever lies on top. The first spans 20
    // to 620 across and 20 to 420 down; the second starts at 660 across and 500 down.
    first->setBounds (20, 20, 600, 400);
    second->setBounds (660, 500, 580, 420);
    pumpWindowMessages (500);

    // x and y count from the window's top left corner, because the picture is grabbed from exactly
    // the window's screen bounds.
    struct Probe { int x, y; const char* entryName; const char* what; };

    // Returning to "Default" at the end covers the switch in both directions, and shows that no
    // colour of the light scheme stays behind.
    for (auto* schemeName : { "Default", "Light Scheme", "Default" })
    {
        SCOPED_TRACE (schemeName);
        LookAndFeelInstances::getInstance()->setLightColourScheme (juce::String (schemeName) == "Light Scheme");
        // The repaint happens in the message loop, so the picture can be taken only after it has
        // run for a while.
        pumpWindowMessages (500);

        const auto scheme = getColourSchemeNamed (schemeName);

        for (auto* w : { first, second })
        {
            const auto area = w->getScreenBounds();
            const auto shot = x.grabScreen (area);
            saveScreenshot (shot, juce::String ("windows ") + schemeName + " " + juce::String (windows.getMainWindows().indexOf (w)));

            // The probes hug the edges to avoid captions and child components. For a window of 600
            // by 400 they lie at x 596 four pixels under the menu bar, at (2, 200) and at (4,
            // 396).
            const Probe probes[] = {
                { area.getWidth() - 4, MainWindow::menuBarHeight + 4, "tabBarBackground", "the tab bar beyond its buttons" },
                // The tab's own surface: its margin, as its middle shows its parts.
                { 2,                   area.getHeight() / 2,    "background",       "the projects tab" },
                { 4,                   area.getHeight() - 4,    "background",       "the projects tab's corner" },
            };

            for (auto& p : probes)
                EXPECT_TRUE (coloursMatch (shot.getPixelAt (p.x, p.y), entry (scheme, p.entryName)))
                    << p.what << ": " << shot.getPixelAt (p.x, p.y).toDisplayString (false)
                    << " instead of " << entry (scheme, p.entryName).toDisplayString (false);
        }
    }
}

// Two ways of changing the language are covered. Installing a file with true as the second
// argument must translate the captions of open windows without further help, while after
// setCurrentLanguage the test itself refreshes the windows.
TEST_F (WindowManagerTest, InstallingALanguageTranslatesTheTabCaptionsOfEveryWindow)
{
    WindowManager windows;
    auto* first = windows.createNewWindow();
    auto* second = windows.createNewWindow();

    TempFolder folder;
    auto french = folder.folder.getChildFile ("French.lang");
    // The file is in the form that JUCE reads: a header line that names the language, then pairs
    // of quoted strings, the English text on the left. The keys must match the captions in the
    // source exactly for the translation to be found.
    french.replaceWithText ("language: French\n\"Projects\" = \"Projets\"\n\"Settings\" = \"Options\"\n");

    ASSERT_TRUE (LanguageManager::getInstance().installLanguageFile (french, true));

    for (auto* w : { first, second })
        EXPECT_EQ (w->getContent().getTabBar().getTabNames(), juce::StringArray ({ "Projets", "Options" }));

    ASSERT_TRUE (LanguageManager::getInstance().setCurrentLanguage ("English"));
    // Static, as it addresses the open window contents together; one call has to bring both
    // windows back to English.
    MainWindowContent::refreshAllLookAndFeels();

    for (auto* w : { first, second })
        EXPECT_EQ (w->getContent().getTabBar().getTabNames(), juce::StringArray ({ "Projects", "Settings" }));

    // The language manager is shared by the process, so it is deleted here to keep the installed
    // French file and the language choice out of later tests.
    LanguageManager::deleteInstance();
}

namespace
{
    // A copy of what a menu item shows, so that a test can keep the values after the temporary
    // PopupMenu they came from has gone.
    struct HelpMenuItem
    {
        juce::String text, shortcut;
        bool ticked;
    };

    // The iterator is used without its recursive option, so it walks just the top level of the
    // menu. The position in the result is the position in the menu, which lets the tests address
    // items by index.
    std::vector<HelpMenuItem> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<HelpMenuItem> items;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.push_back ({ it.getItem().text, it.getItem().shortcutKeyDescription, it.getItem().isTicked });

        return items;
    }
}

TEST_F (WindowManagerTest, TheHelpMenuSwitchesPopupHelpAndItsDelayAndShowsTheKeyOfTheCommand)
{
    // Declared before the window manager that gets a pointer to it. Locals are destroyed in
    // reverse order, so the command manager outlives the windows that use it.
    QuorvelleCommandManager commands;
    WindowManager windows;
    windows.setCommandManager (&commands);
    auto* w = windows.createNewWindow();
    auto& help = PopupHelp::getInstance();
    // The text of the first item depends on this state, so the test fixes it instead of relying on
    // the stored setting.
    help.setPopupHelpEnabled (true);

    EXPECT_EQ (w->getMenuBarNames(), juce::StringArray ({ "Help" }));
    ASSERT_NE (w->getMenuBarComponent(), nullptr);
    EXPECT_EQ (w->getMenuBarComponent()->getHeight(), MainWindow::menuBarHeight);

    auto items = itemsOf (w->getMenuForIndex (0, "Help"));
    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[0].text, "Turn off pop-up help");
    // The bracketed key comes from the key mapping of the command manager, not from the menu's own
    // text; the window without a command manager at the end of the test shows an empty one.
    EXPECT_EQ (items[0].shortcut, "[F11]");
    EXPECT_EQ (items[1].text, "Use longer delay before popup help appears");
    EXPECT_FALSE (items[1].ticked);

    // The handler is called with the item's ID, as JUCE would do after a choice, without opening a
    // menu on the screen. The menu is then built anew for each check, because its texts and ticks
    // are worked out when it is asked for.
    w->menuItemSelected (MainWindow::popupHelpItem, 0);
    EXPECT_FALSE (help.isPopupHelpEnabled());
    EXPECT_EQ (itemsOf (w->getMenuForIndex (0, "Help"))[0].text, "Turn on pop-up help");

    w->menuItemSelected (MainWindow::popupHelpItem, 0);
    EXPECT_TRUE (help.isPopupHelpEnabled());
    EXPECT_EQ (itemsOf (w->getMenuForIndex (0, "Help"))[0].text, "Turn off pop-up help");

    w->menuItemSelected (MainWindow::longPopupDelayItem, 0);
    // The default given to getProperty is the opposite of the value expected, here and in the
    // check after the second choice. A setting that was not written at all would therefore fail
    // both times.
    EXPECT_TRUE ((bool) GlobalFunctions::getProperty ("longPopupDelay", false));
    // The choice must take effect at once and not just be stored: the running help object goes
    // from 100 to 1500 milliseconds, and the next choice takes it back to 100.
    EXPECT_EQ (help.getDelayMs(), 1500);
    EXPECT_TRUE (itemsOf (w->getMenuForIndex (0, "Help"))[1].ticked);

    w->menuItemSelected (MainWindow::longPopupDelayItem, 0);
    EXPECT_FALSE ((bool) GlobalFunctions::getProperty ("longPopupDelay", true));
    EXPECT_EQ (help.getDelayMs(), 100);
    EXPECT_FALSE (itemsOf (w->getMenuForIndex (0, "Help"))[1].ticked);

    // Without a command manager the item has no key to show.
    WindowManager bare;
    EXPECT_EQ (itemsOf (bare.createNewWindow()->getMenuForIndex (0, "Help"))[0].shortcut, "");
}

// Follows the key from the mapping to the command and on to the window in front. Two windows take
// part, so that a command that reached both of them would be noticed.
TEST_F (WindowManagerTest, F11InAWindowTogglesPopupHelpThroughTheCommand)
{
    QuorvelleCommandManager commands;
    WindowManager windows;
    windows.setCommandManager (&commands);
    auto* first = windows.createNewWindow();
    auto* second = windows.createNewWindow();
    auto& help = PopupHelp::getInstance();
    help.setPopupHelpEnabled (true);
    pumpWindowMessages (200);

    auto* info = commands.getCommandForID (MainWindow::togglePopupHelpCommand);
    ASSERT_NE (info, nullptr);
    EXPECT_EQ (info->shortName, "Enable/Disable the popup help");
    // The command's ID is the hash of its name in lower case, so the name and the constant have to
    // change together. Key mappings refer to the ID, not to the name.
    EXPECT_EQ (juce::String ("enable/disable the popup help").hashCode(), (int) MainWindow::togglePopupHelpCommand);
    EXPECT_EQ (commands.getKeyMappings()->findCommandForKeyPress (juce::KeyPress (juce::KeyPress::F11Key)),
               MainWindow::togglePopupHelpCommand);

    for (auto* w : { first, second })
    {
        // A key press that no child takes reaches the content's key listeners.
        auto& tab = *w->getContent().getCurrentTab();
        // JUCE looks for the target of a command from the focused component and the active window,
        // so the window is brought forward and its tab focused before the key is handed over.
        w->toFront (true);
        tab.grabKeyboardFocus();
        pumpWindowMessages (200);
        // The state is compared with the one just before the press, since the first window turns
        // the help off and the second turns it on again. If one press ran the command in both
        // windows, the two toggles would cancel out and this check would fail.
        const bool before = help.isPopupHelpEnabled();
        // The key goes straight to the mapping set, with the tab as the component it came from. No
        // X key event is sent, so the test does not depend on the display delivering one.
        EXPECT_TRUE (commands.getKeyMappings()->keyPressed (juce::KeyPress (juce::KeyPress::F11Key), &tab));
        pumpWindowMessages (100);
        EXPECT_NE (help.isPopupHelpEnabled(), before);
    }

}

TEST_F (WindowManagerTest, AKeyPressInAWindowRunsTheScriptOfTheMacroMappedToIt)
{
    QuorvelleCommandManager commands;
    auto& macros = commands.getMacrosManager();
    const auto id = addPressCountingMacro (macros);
    // The helper gives 0 when it could not add the macro. It also maps the macro to F13, as the
    // next check relies on.
    ASSERT_NE (id, 0);
    ASSERT_EQ (commands.getKeyMappings()->findCommandForKeyPress (juce::KeyPress (juce::KeyPress::F13Key)), id);

    WindowManager windows;
    windows.setCommandManager (&commands);
    auto* w = windows.createNewWindow();
    pumpWindowMessages (200);

    juce::Array<juce::CommandID> listed;
    w->getAllCommands (listed);
    // The window lists a fixed number of commands plus one for each child of the user macros tree,
    // so the number here has to change when a command is added or taken out. The next check makes
    // sure that the new macro itself is among them.
    EXPECT_EQ (listed.size(), 144 + macros.getUserMacros().getNumChildren());
    EXPECT_TRUE (listed.contains (id));

    auto& tab = *w->getContent().getCurrentTab();
    w->toFront (true);
    tab.grabKeyboardFocus();
    pumpWindowMessages (200);
    // The macro's ID travels the same road as a built-in command: from the key mapping to the
    // command manager, which finds that it belongs to a macro and runs its script.
    EXPECT_TRUE (commands.getKeyMappings()->keyPressed (juce::KeyPress (juce::KeyPress::F13Key), &tab));
    pumpWindowMessages (100);

    // The press ran the script once.
    EXPECT_TRUE (macroRanTimes (macros, 1));
}

TEST_F (WindowManagerTest, AWindowTellsWhileATaskWithAProgressBarRunsOverIt)
{
    WindowManager windows;
    auto* first = windows.createNewWindow();
    auto* second = windows.createNewWindow();

    // Samples both windows from inside the job, the moment at which the flag should be set.
    // Looking after runTaskWithProgressBar returns would be too late, as the flag is cleared by
    // then.
    struct RecordingJob  : public quorvelle_engine::ThreadPoolJobWithProgress
    {
        RecordingJob (MainWindow& a, MainWindow& b) : ThreadPoolJobWithProgress ("Recording"), first (a), second (b) {}

        JobStatus runJob() override
        {
            firstBusy = first.isRunningTaskWithProgressBar();
            secondBusy = second.isRunningTaskWithProgressBar();
            return jobHasFinished;
        }

        float getCurrentTaskProgress() override   { return 0.5f; }

        MainWindow& first;
        MainWindow& second;
        bool firstBusy = false, secondBusy = false;
    };

    // The references in the job stay valid because both windows remain open until the task has
    // returned; the first one is closed further down, after its last use here.
    RecordingJob job (*first, *second);
    // The component passed in decides which window counts as busy. A tab deep inside the second
    // window must mark that window and leave the first alone. The call returns when the job is
    // over, so the job's fields can be read straight afterwards.
    EXPECT_TRUE (runTaskWithProgressBar (&second->getContent().getProjectTab(), job));
    EXPECT_FALSE (job.firstBusy);
    EXPECT_TRUE (job.secondBusy);
    EXPECT_FALSE (second->isRunningTaskWithProgressBar());

    // A task over a window that closes while it runs leaves nothing behind.
    {
        // The guard is made on the first window, which is then closed while the guard still lives.
        // At the end of the block the guard's destructor runs with its window already closed, and
        // must cope with that.
        MainWindow::ScopedTaskWithProgressBar running (first);
        EXPECT_TRUE (first->isRunningTaskWithProgressBar());
        windows.closeWindow (first);
    }

    EXPECT_FALSE (second->isRunningTaskWithProgressBar());
}

TEST_F (WindowManagerTest, AWindowTakesDroppedFilesOnlyWhenTheApplicationCanOpenOneOfThem)
{
    WindowManager windows;
    auto* w = windows.createNewWindow();
    // Two files that can be opened between two that cannot, so that the order of the files passed
    // on can be checked as well as the filter.
    const juce::StringArray mixed { "/music/take.wav", "/music/Song.quorvelle", "/music/notes.txt", "/music/Other.quorvelle" };

    // The Projects tab, shown first, takes every file into the project it shows (its media
    // list imports what it can and says why it refuses the rest).
    EXPECT_TRUE (w->isInterestedInFileDrag ({ "/music/take.wav" }));

    // Any other tab in front: without the application's file opening the window takes nothing.
    w->getContent().showTab (&w->getContent().getSettingsTab());
    // With no canOpenFile set, even a list with the application's own files is refused. The
    // callbacks are installed on the manager after the window was made and still apply, so the
    // window asks its manager at the time of the drag.
    EXPECT_FALSE (w->isInterestedInFileDrag (mixed));

    juce::Array<juce::File> opened;
    int calls = 0;
    windows.canOpenFile = [] (const juce::File& f) { return f.hasFileExtension ("quorvelle"); };
    windows.openFiles = [&] (const juce::Array<juce::File>& files) { opened = files; ++calls; };

    struct Case { juce::StringArray files; bool taken; };
    // One file that can be opened is enough for the window to accept the drag, whatever else the
    // list holds. The filter for the single files follows at the drop.
    const Case cases[] = {
        { { "/music/take.wav" },                         false },
        { { "/music/take.wav", "/music/notes.txt" },     false },
        { { "/music/Song.quorvelle" },                   true },
        { mixed,                                         true },
    };

    for (auto& c : cases)
        EXPECT_EQ (w->isInterestedInFileDrag (c.files), c.taken) << c.files.joinIntoString (", ");

    w->filesDropped (mixed, 10, 10);
    // Both files arrive in one call, in the order in which they were dropped, and the wave and the
    // text file are left out.
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (opened, juce::Array<juce::File> ({ juce::File ("/music/Song.quorvelle"), juce::File ("/music/Other.quorvelle") }));

    w->filesDropped ({ "/music/take.wav" }, 10, 10);
    // A drop without a single file to open must not call openFiles with an empty list, so the
    // count stays at 1.
    EXPECT_EQ (calls, 1);
}

TEST_F (WindowManagerTest, MacroFilesDroppedOnAWindowGoIntoTheMacroLibrary)
{
    QuorvelleCommandManager commands;
    WindowManager windows;
    auto* bare = windows.createNewWindow();
    // The Settings tab goes in front because the Projects tab takes dropped files into its project
    // and would hide what the window itself decides.
    bare->getContent().showTab (&bare->getContent().getSettingsTab());
    EXPECT_FALSE (bare->isInterestedInFileDrag ({ "/scripts/Count.quorvellescript" }));   // no command manager

    WindowManager withCommands;
    withCommands.setCommandManager (&commands);
    juce::Array<juce::File> opened;
    withCommands.canOpenFile = [] (const juce::File& f) { return f.hasFileExtension ("quorvelle"); };
    withCommands.openFiles = [&] (const juce::Array<juce::File>& files) { opened = files; };
    auto* w = withCommands.createNewWindow();
    w->getContent().showTab (&w->getContent().getSettingsTab());

    // The extension is in mixed case on purpose, while the drag above used lower case: macro files
    // are recognised whatever the case of their extension.
    const auto script = temp.folder.getChildFile ("Count.QuorvelleScript");
    ASSERT_TRUE (script.replaceWithText ("<MACRO name=\"Dropped macro\" script=\"var dropped = 1;\"/>"));
    // One drop with three fates: the script goes to the macro library, the application's file to
    // openFiles, and the text file to neither. A macro in the list must not keep the other files
    // from being opened.
    const juce::StringArray dropped { script.getFullPathName(), "/music/Song.quorvelle", "/music/notes.txt" };

    EXPECT_TRUE (w->isInterestedInFileDrag ({ script.getFullPathName() }));
    responder.okCancelAnswers.push_back (true);   // the script is shown before it comes in
    // The answer to the question about the script was queued just before, since the drop may ask
    // it straight away. The pump afterwards leaves time for what is shown with a delay, such as
    // the bubble.
    w->filesDropped (dropped, 10, 10);
    pumpWindowMessages (50);

    auto& macros = commands.getMacrosManager();
    // The imported macro is expected at the end of the list, so the last ID is the one from this
    // drop.
    const auto id = macros.getAllCommands (false).getLast();
    EXPECT_EQ (macros.getMacroName (id), "Dropped macro");
    EXPECT_EQ (opened, juce::Array<juce::File> ({ juce::File ("/music/Song.quorvelle") }));
    ASSERT_EQ (responder.bubbles.size(), 1u);
    EXPECT_EQ (responder.bubbles[0].text, "Imported script");
}

TEST_F (WindowManagerTest, TheOpenGLEngineIsAnAttachedContextAndOtherIndexesChangeNothing)
{
    WindowManager windows;
    auto* w = windows.createNewWindow();
    pumpWindowMessages (100);
    ASSERT_NE (w->getPeer(), nullptr);
    EXPECT_EQ (MainWindow::getRenderingEngines().size(), 2);

    // One index below the range, the first one past it and one well beyond. With two engines the
    // valid indexes are 0 and 1; the others must leave the window on engine 0 with no context
    // attached.
    for (int index : { -1, 2, 5 })
    {
        setCurrentRenderingEngineIndex (*w, index);
        EXPECT_EQ (getCurrentRenderingEngineIndex (*w), 0) << index;
        EXPECT_EQ (juce::OpenGLContext::getContextAttachedTo (*w), nullptr) << index;
    }

    setCurrentRenderingEngineIndex (*w, 1);
    EXPECT_EQ (getCurrentRenderingEngineIndex (*w), 1);
    // The index alone would not prove the change. JUCE can report the context attached to a
    // component, so the test checks that the renderer is really in place.
    EXPECT_NE (juce::OpenGLContext::getContextAttachedTo (*w), nullptr);

    // The restore guard switches a window that was put on the software renderer back.
    {
        // The window is put on engine 0 before the guard is made, yet engine 1 must be back when
        // the block ends. So what the guard restores is not simply the engine it finds in use at
        // its construction.
        setCurrentRenderingEngineIndex (*w, 0);
        EXPECT_EQ (juce::OpenGLContext::getContextAttachedTo (*w), nullptr);
        RenderingEngineRestoreGuard guard (*w);
        // The guard itself switches nothing while it lives; the change comes when it is destroyed.
        EXPECT_EQ (getCurrentRenderingEngineIndex (*w), 0);
    }

    EXPECT_EQ (getCurrentRenderingEngineIndex (*w), 1);
    EXPECT_NE (juce::OpenGLContext::getContextAttachedTo (*w), nullptr);
    pumpWindowMessages (100);

    // A released guard holds nothing and switches nothing.
    RenderingEngineRestoreGuard guard (*w);
    // After release the guard has let go of the window, so its destructor at the end of the test
    // does not undo the switch to engine 0 made below.
    guard.release();
    EXPECT_EQ (guard.getWindow(), nullptr);
    // Takes the OpenGL context off the window before the manager closes it at the end of the test.
    setCurrentRenderingEngineIndex (*w, 0);
}

//==============================================================================
class WindowManagerEditTabTest : public WindowManagerTest
{
protected:
    void SetUp() override
    {
        WindowManagerTest::SetUp();

        // GoogleTest's skip and fatal failure macros leave only the function they stand in, so
        // this one goes on after a base SetUp that gave up. Without the check the projects would
        // be built on a fixture that is not ready.
        if (IsSkipped() || HasFatalFailure())
            return;

        projects.setUp (temp.folder);
        project = projects.project;
    }

    void TearDown() override
    {
        // The test's own reference to the project is dropped before the projects are torn down,
        // and the windows of a test are locals that have gone by then. The base teardown comes
        // last, since the projects live in its temporary folder.
        project = nullptr;
        projects.tearDown();
        WindowManagerTest::TearDown();
    }

    /** The window's tab of the item's edit once the edit has loaded and settled; null,
        with a failure, when it does not.
    */
    juce::Component::SafePointer<EditTab> showLoadedEdit (MainWindow& w, quorvelle_engine::ProjectItem::Ptr item)
    {
        // The waits below run the message loop, in which a tab may be deleted. A SafePointer then
        // turns null where a raw pointer would dangle.
        juce::Component::SafePointer<EditTab> tab (w.getContent().showEdit (item));

        if (waitUntilLoaded (tab) && waitUntilSettled (tab))
            return tab;

        // ADD_FAILURE records the failure but does not leave the function, hence the null result.
        // Callers have to assert on it before they use the tab.
        ADD_FAILURE() << "the edit did not load";
        return nullptr;
    }

    EditTabProjects projects;
    quorvelle_engine::Project::Ptr project;
};

TEST_F (WindowManagerEditTabTest, EveryWindowsEditTabsAreFoundAndAnItemHasOneTabOverAllWindows)
{
    auto firstItem = createEditItem (*project, "first");
    auto secondItem = createEditItem (*project, "second");
    ASSERT_NE (firstItem, nullptr);
    ASSERT_NE (secondItem, nullptr);

    WindowManager windows;
    auto* first = windows.createNewWindow();
    auto* second = windows.createNewWindow();

    // showEdit returns a tab at once and the edit loads behind it. Two windows with one edit each
    // give the search over the windows something to tell apart.
    juce::Component::SafePointer<EditTab> firstTab (first->getContent().showEdit (firstItem));
    juce::Component::SafePointer<EditTab> secondTab (second->getContent().showEdit (secondItem));

    // Still loading: the tabs are there, their edits are not.
    EXPECT_TRUE (windows.getAllOpenEdits().isEmpty());

    ASSERT_TRUE (waitUntilLoaded (firstTab));
    ASSERT_TRUE (waitUntilLoaded (secondTab));
    auto* firstEdit = firstTab->getEdit();
    auto* secondEdit = secondTab->getEdit();
    ASSERT_NE (firstEdit, nullptr);
    ASSERT_NE (secondEdit, nullptr);

    // The edits come in the order of the windows. A tab counts here from the moment its edit has
    // loaded, so the same call gave an empty list a few lines above.
    EXPECT_EQ (windows.getAllOpenEdits(), juce::Array<quorvelle_engine::Edit*> ({ firstEdit, secondEdit }));
    EXPECT_EQ (windows.findEditTabForEdit (firstEdit), firstTab.getComponent());
    EXPECT_EQ (windows.findEditTabForEdit (secondEdit), secondTab.getComponent());
    EXPECT_EQ (windows.findEditTabForEdit (nullptr), nullptr);

    // Another edit of the same item (a render copy, say) belongs to the same tab; an
    // edit of no item to none.
    auto copy = quorvelle_engine::Edit::createNewEdit (secondItem->getID(), quorvelle_engine::Edit::roleNotLiveEdit);
    // The copy is a different object from the edit in the tab, so the match must go by project
    // item ID and not by pointer.
    EXPECT_EQ (windows.findEditTabForEdit (copy.get()), secondTab.getComponent());
    auto loose = quorvelle_engine::Edit::createNewEdit();
    EXPECT_EQ (windows.findEditTabForEdit (loose.get()), nullptr);
    // For an edit that belongs to no tab the answer is null; the manager does not open a tab for
    // it.
    EXPECT_EQ (windows.showEditInFrontWindow (loose.get()), nullptr);

    first->getContent().showWorkspace();
    EXPECT_EQ (first->getContent().getCurrentEdit(), firstEdit);
    EXPECT_EQ (windows.showEditInFrontWindow (firstEdit), firstTab.getComponent());
    EXPECT_EQ (first->getContent().getCurrentTab(), firstTab.getComponent());

    // Opening the first item from the second window selects the first window's tab.
    first->getContent().showWorkspace();
    // An item must not be open twice, as two tabs would hold two edits of one file. The second
    // window therefore returns the tab of the first one, and its own list of tabs stays as it was.
    EXPECT_EQ (second->getContent().showEdit (firstItem), firstTab.getComponent());
    EXPECT_EQ (second->getContent().getEditTabs(), juce::Array<EditTab*> ({ secondTab.getComponent() }));
    EXPECT_EQ (first->getContent().getCurrentTab(), firstTab.getComponent());
}

TEST_F (WindowManagerEditTabTest, TheSavedLayoutOpensEachEditTabAgainAndSelectsIt)
{
    auto item = createEditItem (*project, "saved");
    ASSERT_NE (item, nullptr);

    {
        WindowManager windows;
        auto* w = windows.createNewWindow();
        w->setBounds (60, 80, 800, 560);
        juce::Component::SafePointer<EditTab> tab (w->getContent().showEdit (item));
        // The window is closed only once the edit has loaded and settled, so that the layout is
        // that of a finished tab and not of one still on its way.
        ASSERT_TRUE (waitUntilLoaded (tab));
        ASSERT_TRUE (waitUntilSettled (tab));
        windows.closeAllWindows();
    }

    auto saved = GlobalFunctions::getXmlProperty (WindowManager::layoutPropertyName);
    ASSERT_NE (saved, nullptr);
    auto* window = saved->getChildByName ("WINDOW");
    ASSERT_NE (window, nullptr);
    // The bar starts with Projects at 0 and Settings at 1, so the first edit tab has index 2. The
    // EDIT child names the edit by project item ID, which is what restoring needs to find the item
    // again.
    EXPECT_EQ (window->getIntAttribute ("currentTab"), 2);
    ASSERT_NE (window->getChildByName ("EDIT"), nullptr);
    EXPECT_EQ (window->getChildByName ("EDIT")->getStringAttribute ("id"), item->getID().toString());

    log.reset();   // before the new one, which would otherwise be undone by the old one's end
    log = std::make_unique<CapturingLogger>();

    WindowManager restored;
    restored.restoreWindowLayout();
    ASSERT_EQ (restored.getMainWindows().size(), 1);
    auto& content = restored.getMainWindows()[0]->getContent();
    auto tabs = content.getEditTabs();
    ASSERT_EQ (tabs.size(), 1);
    // The tab must be there and selected straight after the restore, although its edit still has
    // to load. The ID can be read from the tab without waiting for the edit.
    EXPECT_EQ (content.getCurrentTab(), tabs[0]);
    EXPECT_EQ (tabs[0]->getProjectItemID(), item->getID());

    juce::Component::SafePointer<EditTab> tab (tabs[0]);
    ASSERT_TRUE (waitUntilLoaded (tab));
    ASSERT_NE (tab->getEdit(), nullptr);
    EXPECT_FALSE (hasErrorLine (*log)) << log->getLines().joinIntoString ("\n");
}

TEST_F (WindowManagerEditTabTest, TheWindowShowsTheEditTabInTheBarAndItsSpinnerWhileLoading)
{
    XClient x (getDisplayForThisProcess());
    ASSERT_TRUE (x.isConnected());

    auto item = createEditItem (*project, "on screen");
    ASSERT_NE (item, nullptr);

    WindowManager windows;
    auto* w = windows.createNewWindow();
    w->setBounds (40, 40, 800, 500);
    // The expected colours come from the scheme by name and not from constants in the test, so a
    // change to the scheme's colours needs no change here.
    const auto scheme = getColourSchemeNamed ("Default");

    juce::Component::SafePointer<EditTab> tab;

    // The picture covers the window's screen bounds, so a pixel in it has the same coordinates as
    // a point in the window. The helpers below convert to the window's coordinates for this
    // reason.
    auto grab = [&] (const char* name)
    {
        pumpWindowMessages (400);
        auto shot = x.grabScreen (w->getScreenBounds());
        saveScreenshot (shot, juce::String ("edit tab ") + name);
        return shot;
    };

    // Where, in the window's picture, the tab's button and the tab's middle are.
    auto buttonArea = [&]
    {
        // Index 2 is the first tab after Projects and Settings. An absent button gives an empty
        // rectangle, which the test asserts on before it probes any pixel.
        auto* button = w->getContent().getTabBar().getTabButton (2);
        return button == nullptr ? juce::Rectangle<int>() : w->getLocalArea (button, button->getLocalBounds());
    };

    const auto tabCentre = [&] { return w->getLocalArea (tab, tab->getLocalBounds()).getCentre(); };

    {
        // As long as the blocker lives the edit stays in its loading state, so the spinner can be
        // photographed even though taking the picture pumps messages for 400 milliseconds. The
        // test waits for the loaded edit after this block has ended.
        PoolBlocker blocker;
        tab = w->getContent().showEdit (item);
        ASSERT_NE (tab.getComponent(), nullptr);
        const auto shot = grab ("loading");

        // The spinner draws in the middle of the tab; the rest is the tab's background.
        const auto centre = tabCentre();
        // Counts the pixels that differ from the background in a square of 40 by 40 around the
        // middle of the tab. More than 20 of the 1600 are enough, as the spinner is thin and may
        // be caught in any position.
        int spinnerPixels = 0;

        for (int dy = -20; dy < 20; ++dy)
            for (int dx = -20; dx < 20; ++dx)
                if (! coloursMatch (shot.getPixelAt (centre.x + dx, centre.y + dy), entry (scheme, "background")))
                    ++spinnerPixels;

        EXPECT_GT (spinnerPixels, 20) << "no spinner in the middle of the tab";
        // Sixty pixels to the right lies outside the square, which reaches 20. Background there
        // shows that the pixels counted belong to something small in the middle and not to a tab
        // filled with another colour.
        EXPECT_TRUE (coloursMatch (shot.getPixelAt (centre.x + 60, centre.y), entry (scheme, "background")));
    }

    ASSERT_TRUE (waitUntilLoaded (tab));
    ASSERT_NE (tab->getEdit(), nullptr);
    const auto shot = grab ("loaded");

    // The third button of the bar is the edit's: drawn over the bar, with its caption.
    const auto button = buttonArea();
    ASSERT_FALSE (button.isEmpty());
    EXPECT_EQ (w->getContent().getTabBar().getTabNames()[2], item->getName());
    EXPECT_FALSE (coloursMatch (shot.getPixelAt (button.getX() + 10, button.getY() + 5), entry (scheme, "tabBarBackground")))
        << shot.getPixelAt (button.getX() + 10, button.getY() + 5).toDisplayString (false);

    int captionPixels = 0;

    // Walks along the middle line of the button. The four pixels left out at each end keep the
    // button's border from being counted as part of the caption.
    for (int xx = button.getX() + 4; xx < button.getRight() - 4; ++xx)
        if (! coloursMatch (shot.getPixelAt (xx, button.getCentreY()), entry (scheme, "background")))
            ++captionPixels;

    EXPECT_GT (captionPixels, 3) << "no caption on the edit tab's button";

    // Beyond the buttons the bar keeps its own colour; the loaded tab shows no spinner
    // but its edit window, under the middle of the tab.
    EXPECT_TRUE (coloursMatch (shot.getPixelAt (shot.getWidth() - 4, button.getY() + 4), entry (scheme, "tabBarBackground")));
    EXPECT_EQ (tab->getSpinner(), nullptr);
    auto* editWindow = tab->getStripWindow();
    ASSERT_NE (editWindow, nullptr);
    EXPECT_TRUE (editWindow->isShowing());
    const auto centre = tabCentre();
    // The middle of the tab is known in the window's coordinates, while the edit window reports
    // its bounds on the screen, so the point is converted before the two are compared.
    EXPECT_TRUE (editWindow->getScreenBounds().contains (w->localPointToGlobal (centre)));
}

TEST_F (WindowManagerEditTabTest, ClosingAWindowAsksAboutUnsavedEditsAndShuttingDownKeepsThemInTheTemporaryCopy)
{
    auto item = createEditItem (*project, "before");
    ASSERT_NE (item, nullptr);
    // This is the file with the temporary copy of the edit. Within this test the name hides the
    // fixture's temporary folder, which is also called temp.
    const auto temp = quorvelle_engine::getTempVersionOfEditFile (item->getSourceFile());

    WindowManager windows;
    int quitCalls = 0;
    windows.onLastWindowClosed = [&] { ++quitCalls; };
    auto* w = windows.createNewWindow();
    juce::Component::SafePointer<EditTab> tab (w->getContent().showEdit (item));
    ASSERT_TRUE (waitUntilLoaded (tab));
    ASSERT_TRUE (waitUntilSettled (tab));

    // Renames a track as a step of its own in the undo history. The transaction is closed at once,
    // so nothing that happens later can be joined to the change.
    auto change = [&] (const juce::String& name)
    {
        auto& undo = tab->getEdit()->getUndoManager();
        undo.beginNewTransaction();
        tab->getEdit()->getAllTracks (true).getLast()->setName (name);
        undo.beginNewTransaction();
    };

    change ("Track from after");
    responder.yesNoCancelAnswers = { 0 };   // Cancel
    // A cancelled question must stop the closing altogether: the window and the tab stay, the call
    // returns false and no one is told that the last window has gone.
    EXPECT_FALSE (windows.closeWindow (w));
    EXPECT_EQ (windows.getMainWindows().size(), 1);
    EXPECT_NE (tab.getComponent(), nullptr);
    EXPECT_EQ (quitCalls, 0);
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, "Closing Edit");

    // Quitting asks nothing and loses nothing: the change waits in the temporary copy.
    EXPECT_TRUE (windows.closeAllWindows (false));
    // Still the one box from the cancelled attempt: with false, closeAllWindows puts no question
    // about the same unsaved change.
    EXPECT_EQ (responder.boxes.size(), 1u);
    EXPECT_TRUE (windows.getMainWindows().isEmpty());
    EXPECT_EQ (quitCalls, 1);
    ASSERT_TRUE (temp.existsAsFile());
    EXPECT_TRUE (temp.loadFileAsString().contains ("Track from after"));
    // The edit's own file must not contain the change, as the user was not asked whether to save
    // it. Both files are read as text and searched for the track's name.
    EXPECT_FALSE (item->getSourceFile().loadFileAsString().contains ("Track from after"));

    // The layout written first still names the edit's tab.
    auto saved = GlobalFunctions::getXmlProperty (WindowManager::layoutPropertyName);
    ASSERT_NE (saved, nullptr);
    ASSERT_NE (saved->getChildByName ("WINDOW"), nullptr);
    EXPECT_NE (saved->getChildByName ("WINDOW")->getChildByName ("EDIT"), nullptr);
}

TEST_F (WindowManagerEditTabTest, TheControlSurfacesFollowTheTabOfTheCurrentEditAndNothingWithoutOne)
{
    using quorvelle_engine::ExternalControllerManager;

    auto item = createEditItem (*project, "surfaces");
    ASSERT_NE (item, nullptr);

    WindowManager windows;
    auto* window = windows.createNewWindow();
    juce::Component::SafePointer<EditTab> tab (window->getContent().showEdit (item));
    ASSERT_TRUE (waitUntilLoaded (tab));
    auto* edit = tab->getEdit();
    ASSERT_NE (edit, nullptr);

    // Nothing to follow does not make the manager.
    const bool existedBefore = ExternalControllerManager::getInstanceIfExists() != nullptr;
    windows.updateExternalControllers (nullptr);
    // Compared with the state before the call and not with false, since the manager is a single
    // object for the process and may have been made earlier.
    EXPECT_EQ (ExternalControllerManager::getInstanceIfExists() != nullptr, existedBefore);

    windows.updateExternalControllers (edit);
    auto* surfaces = ExternalControllerManager::getInstanceIfExists();
    ASSERT_NE (surfaces, nullptr);
    // The caller passes just the edit. The window manager finds the tab that shows it and hands
    // that tab's view state and selection to the surfaces.
    EXPECT_EQ (surfaces->getCurrentEditViewState(), tab->getViewState());
    EXPECT_EQ (surfaces->getCurrentSelectionManager(), tab->getSelectionManager());
    EXPECT_TRUE (surfaces->isFollowing (*edit));

    // An edit no tab shows, then none: the surfaces follow nothing.
    auto loose = quorvelle_engine::Edit::createNewEdit();
    windows.updateExternalControllers (loose.get());
    EXPECT_EQ (surfaces->getCurrentEditViewState(), nullptr);
    EXPECT_EQ (surfaces->getCurrentSelectionManager(), nullptr);

    // The surfaces are made to follow the edit again first, so that the call with null has
    // something to take away.
    windows.updateExternalControllers (edit);
    EXPECT_TRUE (surfaces->isFollowing (*edit));
    windows.updateExternalControllers (nullptr);
    EXPECT_FALSE (surfaces->isFollowing (*edit));
    EXPECT_EQ (surfaces->getCurrentEditViewState(), nullptr);
}

TEST_F (WindowManagerEditTabTest, TheEditTabShowsItsMenuPanelAndPropertiesPanelAndTheirMenusWork)
{
    XClient x (getDisplayForThisProcess());
    ASSERT_TRUE (x.isConnected());

    auto item = createEditItem (*project, "menu panel");
    ASSERT_NE (item, nullptr);

    QuorvelleCommandManager commands;
    WindowManager windows;
    windows.setCommandManager (&commands);
    auto* w = windows.createNewWindow();
    w->setBounds (40, 40, 1000, 640);
    juce::Component::SafePointer<EditTab> tab (w->getContent().showEdit (item));
    ASSERT_TRUE (waitUntilLoaded (tab));
    ASSERT_TRUE (waitUntilSettled (tab));
    // The search goes by the project item's ID over the windows of the manager; an empty ID
    // matches no tab.
    EXPECT_EQ (PopupMainMenu::findTabShowing (windows, item->getID()), tab.getComponent());
    EXPECT_EQ (PopupMainMenu::findTabShowing (windows, {}), nullptr);

    auto* list = tab->getCommandList();
    auto* holder = tab->getDetailComponentHolder();
    ASSERT_NE (list, nullptr);
    ASSERT_NE (holder, nullptr);

    // Nothing is selected, so the properties panel shows its empty face.
    pumpWindowMessages (400);
    auto shot = x.grabScreen (w->getScreenBounds());
    saveScreenshot (shot, "edit tab menu and properties panels");

    const auto scheme = getColourSchemeNamed ("Default");
    // Turns an area of a component into window coordinates, which are also the pixel coordinates
    // of the picture taken above.
    const auto inWindow = [&] (juce::Component* c, juce::Rectangle<int> area) { return w->getLocalArea (c, area); };
    const auto listArea = inWindow (list, list->getLocalBounds());
    const auto holderArea = inWindow (holder, holder->getLocalBounds());
    ASSERT_FALSE (listArea.isEmpty());
    ASSERT_FALSE (holderArea.isEmpty());
    // The menu panel lies to the left of the properties panel. The two may touch, since the right
    // edge may equal the other's left edge, but they may not overlap.
    EXPECT_LT (listArea.getRight(), holderArea.getX() + 1);
    EXPECT_EQ (listArea.getY(), holderArea.getY());

    // Both panels are drawn in the container colour, which the tab's own background is not.
    const auto container = entry (scheme, "containerBackground");
    EXPECT_TRUE (coloursMatch (shot.getPixelAt (holderArea.getCentreX(), holderArea.getCentreY()), container, 8))
        << shot.getPixelAt (holderArea.getCentreX(), holderArea.getCentreY()).toDisplayString (true);
    // Guards the check before it: if the scheme gave the two colours the same value within the
    // tolerance of 8, finding the container colour on the screen would prove nothing.
    EXPECT_FALSE (coloursMatch (container, entry (scheme, "background"), 8));

    // Each button of the list has a face of its own, and its caption on it.
    for (auto* name : { "Undo", "Save<p>", "Movies<p>", "Help<p>", "Run Script<p>" })
    {
        // Buttons are found by their full names in the code, with the "<p>" at the end where they
        // have one.
        auto* b = list->findButton (name);
        ASSERT_NE (b, nullptr) << name;
        const auto area = inWindow (b, b->getLocalBounds());
        int captionPixels = 0;
        // The face is sampled six pixels from the right edge, away from the caption. Pixels in the
        // left half that differ from it by more than the tolerance count as caption.
        const auto face = shot.getPixelAt (area.getRight() - 6, area.getCentreY());

        for (int xx = area.getX() + 2; xx < area.getCentreX(); ++xx)
            if (! coloursMatch (shot.getPixelAt (xx, area.getCentreY()), face, 30))
                ++captionPixels;

        EXPECT_GT (captionPixels, 2) << "no caption on " << name;
        // Without this a button that was not drawn at all, but had text over the bare panel, would
        // pass the check for a caption.
        EXPECT_FALSE (coloursMatch (face, container, 4)) << "no face on " << name;
    }

    // The title sits above the first row.
    int titlePixels = 0;
    // A strip one row high at the top left of the panel. It starts 16 pixels in and 6 down, and
    // its height follows the panel's own row unit, so it grows with the list.
    const auto title = inWindow (list, { 16, 6, 60, CommandListComponent::getRowUnit (list->getHeight()) });

    for (int yy = title.getY(); yy < title.getBottom(); ++yy)
        for (int xx = title.getX(); xx < title.getRight(); ++xx)
            if (! coloursMatch (shot.getPixelAt (xx, yy), container, 30))
                ++titlePixels;

    EXPECT_GT (titlePixels, 10) << "no MENU title";

    // "Help" shows the window's help menu and acts on its choice.
    auto& help = PopupHelp::getInstance();
    help.setPopupHelpEnabled (true);
    // The answer is queued before the click, as the menu is shown and answered while messages are
    // pumped. triggerClick itself only posts the click.
    responder.menuAnswers.push_back (MainWindow::popupHelpItem);
    list->findButton ("Help<p>")->triggerClick();
    pumpWindowMessages (100);
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0], juce::StringArray ({ "Turn off pop-up help", "Use longer delay before popup help appears", "",
                                                           "Show the quick start guide", "Check for updates", "Get Demo Songs" }));
    // The menu from the panel must also act on the choice and not just look right: picking the
    // first item turned the help off.
    EXPECT_FALSE (help.isPopupHelpEnabled());

    // "Run Script" shows the macros menu of the window's command manager.
    juce::PopupMenu macros;
    MacrosManager::MenuItems macroItems;
    // The expected texts come from the same function that fills the real menu, so the comparison
    // holds whatever macros are installed.
    commands.getMacrosManager().addMacrosToMenu (macros, macroItems);
    list->findButton ("Run Script<p>")->triggerClick();
    pumpWindowMessages (100);
    ASSERT_EQ (responder.menusShown.size(), 2u);
    juce::StringArray macroTexts;

    // True makes the iterator go into the sub-menus too, so the macros inside them are part of the
    // comparison.
    for (juce::PopupMenu::MenuItemIterator it (macros, true); it.next();)
        macroTexts.add (it.getItem().text);

    EXPECT_FALSE (macroTexts.isEmpty());
    EXPECT_EQ (responder.menusShown[1], macroTexts);

    // The pop-up main menu goes into a call-out box at the button and forwards to the tab.
    PopupMainMenu::launch (windows, item->getID(), *list->findButton ("Help<p>"));
    ASSERT_EQ (responder.callOutContents.size(), 1u);
    // The responder keeps the content of the call-out box, so the menu can be examined and given
    // keys without a box on the screen. The cast gives null if something else was launched.
    auto* menu = dynamic_cast<PopupMainMenu*> (responder.callOutContents[0].get());
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (menu->getEditTab(), tab.getComponent());
    EXPECT_EQ (responder.callOutAreas[0], list->findButton ("Help<p>")->getScreenBounds());

    // Command keys work while the menu has the focus; other keys are left alone.
    const bool before = help.isPopupHelpEnabled();
    EXPECT_TRUE (menu->keyPressed (juce::KeyPress (juce::KeyPress::F11Key)));
    pumpWindowMessages (100);
    EXPECT_NE (help.isPopupHelpEnabled(), before);
    // A key with no command must be reported as not taken, so that it can travel on to other
    // components.
    EXPECT_FALSE (menu->keyPressed (juce::KeyPress ('q', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (PopupMainMenu (tab.getComponent(), nullptr).keyPressed (juce::KeyPress (juce::KeyPress::F11Key)));
}

//==============================================================================
/** The built-in scripts in the application's own window: its command manager, window
    manager and current edit, with the edit's transport on a fake audio device.
*/
class WindowManagerScriptTest : public WindowManagerEditTabTest
{
protected:
    /** What the clip views will give clips: copying writes a clip set, deleting removes
        the clips (one undo step each), nothing pastes onto clips.
    */
    struct ClipClass  : public quorvelle_engine::SelectableClass
    {
        // Writes the selected clips to the clipboard list. The range from 0 to the maximum length
        // takes each clip in full instead of cutting out a part.
        void addClipboardEntriesFor (CopyParams& p) override
        {
            quorvelle_engine::writeClipSet (p.items, p.list, 0.0, quorvelle_engine::Clip::maximumLength);
        }

        void deleteSelected (const quorvelle_engine::SelectableList& items, bool) override
        {
            for (auto* clip : quorvelle_engine::getClipsOfSelection (items))
                clip->removeFromParent();
        }
    };

    // Builds the layers from the bottom up: projects, settings, audio device, application, window
    // and then the edit. TearDown takes them apart the other way round.
    void SetUp() override
    {
        WindowManagerEditTabTest::SetUp();

        if (IsSkipped() || HasFatalFailure())
            return;

        // Both settings are fixed here because they shape what play and stop do, and the transport
        // tests need the same behaviour whatever was stored before.
        UserSettings::getInstance().setValue ("countInMode", 0);
        UserSettings::getInstance().setValue ("resetCursorOnStop", false);
        // The device layer exists before the application and its edit, so that the edit's
        // transport finds the fake device and not the sound hardware of the machine.
        devices = quorvelle_test::createDeviceLayerWithoutCallbacks (fake);

        app = std::make_unique<ScopedTestApp>();
        auto item = createEditItem (*project, "scripts");
        ASSERT_NE (item, nullptr);

        window = (*app)->getWindowManager().createNewWindow();
        ASSERT_NE (window, nullptr);
        tab = window->getContent().showEdit (item);
        ASSERT_TRUE (waitUntilLoaded (tab));
        ASSERT_NE (tab->getEdit(), nullptr);
        pumpWindowMessages (100);
        // The application learns of the new current edit through the message loop, hence the pump
        // before this check. The script functions work on the current edit, so no test may start
        // without it.
        ASSERT_EQ ((*app)->currentEdit, tab->getEdit());
        // The clipboard belongs to the process. Several tests begin by pasting from an empty one,
        // so nothing may be left from an earlier test.
        quorvelle_engine::Clipboard::getInstance()->clear();
    }

    void TearDown() override
    {
        // The application is null when SetUp left early. The false closes the windows without a
        // question, since most of these tests leave an edit with unsaved changes.
        if (app != nullptr)
            (*app)->getWindowManager().closeAllWindows (false);

        // Gives whatever the closing posted a chance to run while the application and the device
        // layer still exist; those two go next, in that order.
        pumpWindowMessages (50);
        app.reset();
        devices.reset();
        WindowManagerEditTabTest::TearDown();
    }

    // Runs a script as a macro would and returns its error text, so an empty result means success.
    // A script that merely did nothing also gives an empty result, and for that reason the tests
    // check the effect as well. The zero in the invocation info stands for no command.
    juce::String run (const juce::String& script)
    {
        return (*app)->getCommandManager().getMacrosManager().runScript (script, juce::ApplicationCommandTarget::InvocationInfo (0));
    }

    // The three accessors dereference the tab without a check. They hold once SetUp has passed and
    // until the window is closed.
    quorvelle_engine::Edit& edit() const                 { return *tab->getEdit(); }
    quorvelle_engine::EditViewState& view() const        { return *tab->getViewState(); }
    quorvelle_engine::SelectionManager& selection() const { return *tab->getSelectionManager(); }

    quorvelle_engine::AudioTrack& firstAudioTrack() const
    {
        return *edit().getTracksOfType<quorvelle_engine::AudioTrack>().getFirst();
    }

    // Counts the clips of the first audio track alone; the clip tests put their clips there.
    int numClips() const   { return firstAudioTrack().getClips().size(); }

    // Ties ClipClass to clips for as long as the fixture object lives, which covers SetUp and
    // TearDown too. Copying and deleting selected clips in the scripts goes through its two
    // methods.
    quorvelle_engine::SelectableClass::ClassInstance<ClipClass, quorvelle_engine::Clip> clipClass;
    std::shared_ptr<quorvelle_test::FakeAudioDeviceSetup> fake = std::make_shared<quorvelle_test::FakeAudioDeviceSetup>();
    // Declared before the application, so it is destroyed after it even when TearDown has not
    // reset the two: members go in reverse order of declaration.
    std::unique_ptr<quorvelle_engine::DeviceManager> devices;
    std::unique_ptr<ScopedTestApp> app;
    MainWindow* window = nullptr;
    juce::Component::SafePointer<EditTab> tab;
};

TEST_F (WindowManagerScriptTest, SpaceInTheWindowRunsItsBuiltInScriptAndTheTransportPlaysAndStops)
{
    auto& commands = (*app)->getCommandManager();
    const auto startStop = commandIDFromHexText ("0x0DFA6E9D");
    // The space key must be mapped to the built-in script's ID, as the press below goes through
    // the mapping and not to the transport directly.
    ASSERT_EQ (commands.getKeyMappings()->findCommandForKeyPress (juce::KeyPress (juce::KeyPress::spaceKey)), startStop);

    window->toFront (true);
    tab->grabKeyboardFocus();
    pumpWindowMessages (200);
    auto* transport = edit().getTransport();
    ASSERT_NE (transport, nullptr);
    ASSERT_FALSE (transport->playing);

    EXPECT_TRUE (commands.getKeyMappings()->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey), tab.getComponent()));
    pumpWindowMessages (100);
    EXPECT_TRUE (transport->playing);
    // A failing script reports itself in a bubble. The text after the stream operator is evaluated
    // only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE (responder.bubbles.empty()) << responder.bubbles.front().text;

    // The same key and the same script again: what it does depends on whether the transport is
    // playing.
    EXPECT_TRUE (commands.getKeyMappings()->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey), tab.getComponent()));
    pumpWindowMessages (100);
    EXPECT_FALSE (transport->playing);
}

TEST_F (WindowManagerScriptTest, TheAKeyInTheWindowOpensTheImportChooserWithTheAudioPreview)
{
    auto& commands = (*app)->getCommandManager();
    const auto key = juce::KeyPress::createFromDescription ("A");
    ASSERT_EQ (commands.getKeyMappings()->findCommandForKeyPress (key), commandIDFromHexText ("0x50fb49c0"));

    window->toFront (true);
    tab->grabKeyboardFocus();
    pumpWindowMessages (200);

    juce::String previewShown;
    // The preview is examined while the chooser is open, and the finding is kept as text, because
    // the component may not outlive the request.
    responder.whileChooserShows = [&] (const UIResponder::FileChooserRequest& request)
    {
        previewShown = dynamic_cast<AudioFilePreviewComponent*> (request.preview) != nullptr ? "audio preview"
                         : request.preview == nullptr ? "no preview" : "another preview";
    };

    EXPECT_TRUE (commands.getKeyMappings()->keyPressed (key, tab.getComponent()));
    pumpWindowMessages (100);
    // No file answer was queued, so the chooser ends as if cancelled and nothing is imported. The
    // request itself is what the test examines.
    ASSERT_EQ (responder.fileRequests.size(), 1u);
    EXPECT_EQ (responder.fileRequests[0].title, "Select a file to import");
    EXPECT_EQ (previewShown, "audio preview");
}

TEST_F (WindowManagerScriptTest, TheScreenFunctionsSelectTheTabsOfTheFrontWindow)
{
    auto& content = window->getContent();

    struct Step { const char* function; TabBase* expected; };
    // The steps form one walk, each starting from the tab that the one before left in front.
    // flipScreens changes between the projects and the edit, starting from the edit that SetUp
    // opened. The doubled rows check that asking for the tab already in front changes nothing.
    const Step steps[] = {
        { "flipScreens",        &content.getProjectTab() },
        { "flipScreens",        tab.getComponent() },
        { "showSettingsScreen", &content.getSettingsTab() },
        { "showSettingsScreen", &content.getSettingsTab() },
        { "showEditScreen",     tab.getComponent() },
        { "showProjectScreen",  &content.getProjectTab() },
        { "showProjectScreen",  &content.getProjectTab() },
        { "flipScreens",        tab.getComponent() },
    };

    for (auto& s : steps)
    {
        EXPECT_EQ (run ("Quorvelle." + juce::String (s.function) + "();"), "");
        EXPECT_EQ (content.getCurrentTab(), s.expected) << s.function;
    }
}

TEST_F (WindowManagerScriptTest, TheSearchPaneFunctionsDoNothingWithoutAnEditTabInFront)
{
    auto& content = window->getContent();
    // Runs a script and returns just the bubbles it caused: older ones are cleared first, and the
    // pump lets the new ones appear.
    const auto bubblesAfter = [&] (const juce::String& script)
    {
        responder.bubbles.clear();
        EXPECT_EQ (run (script), "");
        pumpWindowMessages (50);
        return responder.getBubbleTexts();
    };

    // With the Projects tab in front the identifier is not even looked at.
    EXPECT_EQ (run ("Quorvelle.showProjectScreen();"), "");
    ASSERT_EQ (content.getCurrentTab(), &content.getProjectTab());
    // The side panels are closed beforehand, so that a function that went ahead without an edit in
    // front would be caught opening them.
    view().sidePanelsShown = false;

    for (auto* script : { "Quorvelle.enableSearchLibrary ('nonsense', true);", "Quorvelle.enableSearchLibrary ('loop', false);",
                          "Quorvelle.setSearchPanelText ('piano');" })
    {
        EXPECT_TRUE (bubblesAfter (script).isEmpty()) << script;
        EXPECT_FALSE (view().sidePanelsShown.get()) << script;
    }

    // The second script asked to disable a library. As the edit was not in front, the list of
    // disabled libraries must not have changed either.
    EXPECT_EQ (view().disabledSearchLibraries.get(), "");

    // With the edit in front an unknown library is named as such.
    EXPECT_EQ (run ("Quorvelle.showEditScreen();"), "");
    EXPECT_EQ (bubblesAfter ("Quorvelle.enableSearchLibrary ('nonsense', true);"),
               juce::StringArray ("Unknown library identifier"));
}

TEST_F (WindowManagerScriptTest, CopyCutPasteAndDeleteWorkOnTheTabsSelection)
{
    auto* clip = quorvelle_engine::insertNewClip (firstAudioTrack(), { 1.0, 3.0 }, quorvelle_engine::TrackItem::Type::midi, &selection());
    ASSERT_NE (clip, nullptr);
    // False replaces the selection and true, as used in later tests, adds to it.
    selection().select (clip, false);
    auto* clipboard = quorvelle_engine::Clipboard::getInstance();

    // The clip's insertion is a step of its own, as when the user made it a while ago;
    // otherwise the undo below could take it back with the cut, depending on whether
    // the grouping timer has fired yet.
    edit().getUndoManager().beginNewTransaction();

    // An empty clipboard pastes nothing and says nothing.
    EXPECT_EQ (run ("Quorvelle.paste();"), "");
    EXPECT_EQ (numClips(), 1);
    EXPECT_TRUE (responder.bubbles.empty());

    // The scripts reach the selection through the current selection manager, so it must be the one
    // of this tab; otherwise copying would find nothing.
    ASSERT_EQ (getCurrentSelectionManager(), &selection());
    ASSERT_TRUE (selection().isSelected (clip));
    EXPECT_EQ (run ("Quorvelle.copy();"), "");
    EXPECT_EQ (clipboard->getItems().size(), 1);
    pumpWindowMessages (50);
    ASSERT_FALSE (responder.bubbles.empty());
    EXPECT_EQ (responder.bubbles.back().text, "Copied to clipboard");

    // The bubble points at the whole of the tab's properties panel.
    auto* properties = tab->getDetailComponentHolder();
    ASSERT_NE (properties, nullptr);
    // The target is compared as well as the text, since a bubble with the right words could still
    // point at another window or panel.
    EXPECT_EQ (responder.bubbles.back().target, properties);
    EXPECT_EQ (responder.bubbles.back().area, properties->getLocalBounds());

    EXPECT_EQ (run ("Quorvelle.paste();"), "");
    EXPECT_EQ (numClips(), 2);

    selection().select (firstAudioTrack().getClips().getFirst(), false);
    EXPECT_EQ (run ("Quorvelle.deleteSelected();"), "");
    EXPECT_EQ (numClips(), 1);

    selection().select (firstAudioTrack().getClips().getFirst(), false);
    // Emptied after the copy above, so that the item found after cutting can only come from the
    // cut.
    clipboard->clear();
    responder.bubbles.clear();
    EXPECT_EQ (run ("Quorvelle.cutSelected();"), "");
    EXPECT_EQ (numClips(), 0);
    EXPECT_EQ (clipboard->getItems().size(), 1);
    pumpWindowMessages (50);
    ASSERT_FALSE (responder.bubbles.empty());
    EXPECT_EQ (responder.bubbles.back().text, "Copied to clipboard");
    EXPECT_EQ (responder.bubbles.back().target, properties);

    // Cutting counts as one step, so a single undo brings the clip back. The clip's pointer from
    // the start is not used again; the test fetches the first clip afresh.
    EXPECT_EQ (run ("Quorvelle.undo();"), "");
    EXPECT_EQ (numClips(), 1);

    selection().select (firstAudioTrack().getClips().getFirst(), false);
    EXPECT_EQ (run ("Quorvelle.deselectAll();"), "");
    EXPECT_EQ (selection().getNumObjectsSelected(), 0);

    // Nothing selected: copying leaves the clipboard as it was.
    EXPECT_EQ (run ("Quorvelle.copy(); Quorvelle.cutSelected(); Quorvelle.deleteSelected();"), "");
    // The three calls ran in one script with nothing selected. The item from the cut is still
    // there, so a copy without a selection must not empty the clipboard.
    EXPECT_EQ (clipboard->getItems().size(), 1);
    EXPECT_EQ (numClips(), 1);
}

TEST_F (WindowManagerScriptTest, MarksGoAroundTheSelectedItemsAndTheViewAroundTheMarks)
{
    auto* a = quorvelle_engine::insertNewClip (firstAudioTrack(), { 1.0, 3.0 }, quorvelle_engine::TrackItem::Type::midi, nullptr);
    auto* b = quorvelle_engine::insertNewClip (firstAudioTrack(), { 5.0, 8.0 }, quorvelle_engine::TrackItem::Type::midi, nullptr);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);

    // A region far from both clips, so that an unwanted change by the call without a selection
    // would show.
    view().setMarkedRegion (20.0, 22.0);
    selection().deselectAll();
    EXPECT_EQ (run ("Quorvelle.markAroundSelected();"), "");
    EXPECT_EQ (view().getMarkedRegion(), juce::Range<double> (20.0, 22.0));

    // The later clip is selected first and the earlier one added. The marks must enclose both
    // whatever the order: 1 to 3 and 5 to 8 give 1 to 8, with the gap included.
    selection().select (b, false);
    selection().select (a, true);
    EXPECT_EQ (run ("Quorvelle.markAroundSelected();"), "");
    EXPECT_EQ (view().getMarkedRegion(), juce::Range<double> (1.0, 8.0));

    // A short region shows ten seconds in all; a long one a second on each side.
    struct Case { double in, out, left, right; };
    // In the first case the marks are the wrong way round: 25 and 23 are a region of two seconds
    // around 24, and ten seconds in all gives 19 to 29. The second region is 30 seconds long, so
    // one second is added at each side: 10 to 40 becomes 9 to 41.
    const Case cases[] = { { 25.0, 23.0, 19.0, 29.0 }, { 10.0, 40.0, 9.0, 41.0 } };

    for (auto& c : cases)
    {
        // The marks are written one by one and not through setMarkedRegion, which keeps the
        // reversed order for the function to deal with.
        view().markIn = c.in;
        view().markOut = c.out;
        EXPECT_EQ (run ("Quorvelle.zoomAroundMarkedRegion();"), "");
        EXPECT_NEAR (view().viewLeft.get(), c.left, 1.0e-6) << c.in;
        EXPECT_NEAR (view().viewRight.get(), c.right, 1.0e-6) << c.in;
    }
}

TEST_F (WindowManagerScriptTest, MarkersTrackScrollAndTheMinimalTransportBarFollowTheCurrentTab)
{
    edit().ensureMarkerTrack (1);
    auto* markers = edit().getMarkerTrack (1);
    ASSERT_NE (markers, nullptr);
    ASSERT_NE (quorvelle_engine::insertNewClip (*markers, { 4.0, 5.0 }, quorvelle_engine::TrackItem::Type::marker, nullptr), nullptr);
    ASSERT_NE (quorvelle_engine::insertNewClip (*markers, { 9.0, 10.0 }, quorvelle_engine::TrackItem::Type::marker, nullptr), nullptr);
    // Each row gives the start position, the function and the position expected, with markers at 4
    // and 9. Standing on a marker moves on to the neighbour and not to itself: from 4 to 9, and
    // from 9 back to 4. Beyond the last marker at 12, or before the first at 2, the position
    // stays.
    expectPlayPositions (edit(), [this] (const juce::String& script) { return run (script); }, {
        { 0.0,  "moveTransportToNextMarker",     4.0 },
        { 4.0,  "moveTransportToNextMarker",     9.0 },
        { 12.0, "moveTransportToNextMarker",     12.0 },
        { 9.0,  "moveTransportToPreviousMarker", 4.0 },
        { 2.0,  "moveTransportToPreviousMarker", 2.0 },
    });

    // A negative top means that the tracks are scrolled up out of view by that amount; the script
    // has to bring it back to 0.
    view().trackTop = -120.0;
    EXPECT_EQ (run ("Quorvelle.scrollToTopOfTracks();"), "");
    EXPECT_EQ (view().trackTop.get(), 0.0);

    // The starting value is read and not assumed. Two toggles must lead back to it, which also
    // shows that the function does more than set a fixed value.
    const bool minimal = view().minimalTransportBar.get();
    EXPECT_EQ (run ("Quorvelle.toggleFullMinimalControlsPanel();"), "");
    EXPECT_NE (view().minimalTransportBar.get(), minimal);
    EXPECT_EQ (run ("Quorvelle.toggleFullMinimalControlsPanel();"), "");
    EXPECT_EQ (view().minimalTransportBar.get(), minimal);
}

TEST_F (WindowManagerScriptTest, TheMacrosMenuOpensAfterTheScriptAndRunsOnlyWhatIsChosen)
{
    auto& macros = (*app)->getCommandManager().getMacrosManager();
    // The macro counts its runs in a script variable that outlives the single run, so a later
    // script can ask for it. The typeof test makes the first run start from 0 although the
    // variable does not exist yet.
    ASSERT_TRUE (macros.addMacroFromFile (juce::ValueTree::fromXml (
        "<MACRO name=\"Mark the run\" script=\"menuRuns = (typeof menuRuns == 'undefined' ? 0 : menuRuns) + 1;\"/>")).wasOk());

    // Dismissed: nothing runs.
    EXPECT_EQ (run ("Quorvelle.showScriptMenu();"), "");
    // The menu must not open inside the script. It is posted and appears when messages are pumped,
    // after the script has returned.
    EXPECT_TRUE (responder.menusShown.empty());
    pumpWindowMessages (100);
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_TRUE (responder.menusShown.back().contains ("User Macros"));
    // A way to read a script variable from here: if the variable exists, the script calls a
    // function that does not, the run ends with an error and the result is no longer empty. The
    // check after the choice uses the same trick on the count.
    EXPECT_EQ (run ("if (typeof menuRuns != 'undefined') ranWhenDismissed();"), "");

    // The answer names the item by its text, so the test does not depend on the IDs that the menu
    // gives to its macros.
    responder.menuTextAnswers.push_back ("Mark the run");
    EXPECT_EQ (run ("Quorvelle.showScriptMenu();"), "");
    pumpWindowMessages (100);
    EXPECT_EQ (run ("if (menuRuns != 1) notRunOnce();"), "");
}

TEST_F (WindowManagerScriptTest, QuitClosesEveryWindow)
{
    (*app)->getWindowManager().createNewWindow();
    // A second window beside the fixture's one, so that a quit that closed just the front window
    // would fail.
    ASSERT_EQ ((*app)->getWindowManager().getMainWindows().size(), 2);

    EXPECT_EQ (run ("Quorvelle.quit();"), "");
    // The windows close while messages are pumped and not inside the script, which runs within the
    // application it is ending.
    pumpWindowMessages (100);
    EXPECT_EQ ((*app)->getWindowManager().getMainWindows().size(), 0);
}

TEST_F (WindowManagerScriptTest, PasteInsertingMakesRoomAtTheCursorForTheCopiedClips)
{
    auto* clip = quorvelle_engine::insertNewClip (firstAudioTrack(), { 1.0, 3.0 }, quorvelle_engine::TrackItem::Type::midi, &selection());
    ASSERT_NE (clip, nullptr);

    // Nothing copied: nothing moves.
    edit().getTransport()->setCurrentPosition (0.0, false, false);
    EXPECT_EQ (run ("Quorvelle.pasteInserting();"), "");
    EXPECT_EQ (numClips(), 1);
    // Neither a new clip nor a shift of the existing one: without copied clips no room may be made
    // at the cursor.
    EXPECT_DOUBLE_EQ (clip->getStartTime(), 1.0);

    selection().select (clip, false);
    ASSERT_EQ (run ("Quorvelle.copy();"), "");
    EXPECT_EQ (run ("Quorvelle.pasteInserting();"), "");
    EXPECT_EQ (numClips(), 2);
    // The cursor is at 0 and the copied clip is two seconds long, from 1 to 3. Making room for it
    // pushes the existing clip from 1 to 3 seconds.
    EXPECT_DOUBLE_EQ (clip->getStartTime(), 3.0);
}

TEST_F (WindowManagerScriptTest, SaveEditAsWritesTheChosenFileAndACancelWritesNothing)
{
    const auto target = project->getProjectFolder().getChildFile ("Copy of scripts.quorvelleedit");
    ASSERT_FALSE (target.existsAsFile());

    EXPECT_EQ (run ("Quorvelle.saveEditAs();"), "");
    // With no answer queued the chooser counts as cancelled. The script still succeeds, as a
    // cancel is a choice and not an error.
    EXPECT_FALSE (target.existsAsFile());

    responder.fileAnswers.push_back ({ target });
    EXPECT_EQ (run ("Quorvelle.saveEditAs();"), "");
    EXPECT_TRUE (target.existsAsFile());
}

TEST_F (WindowManagerScriptTest, RetrospectiveRecordWithoutBufferedInputSaysWhy)
{
    const int clipsBefore = numClips();
    EXPECT_EQ (run ("Quorvelle.applyRetrospectiveRecord();"), "");
    pumpWindowMessages (50);

    ASSERT_FALSE (responder.bubbles.empty());
    // Which of the two messages appears depends on whether retrospective recording is switched on,
    // and the test does not set that. Either one tells the user why nothing was recorded.
    EXPECT_TRUE (responder.bubbles.back().text.startsWith ("Retrospective record is currently disabled")
                 || responder.bubbles.back().text.startsWith ("Unable to perform retrospective record"))
        << responder.bubbles.back().text;
    EXPECT_EQ (numClips(), clipsBefore);
}

TEST_F (WindowManagerScriptTest, DuplicateAndPasteLinkedAddCopiesOfTheSelectedClips)
{
    auto* clip = quorvelle_engine::insertNewClip (firstAudioTrack(), { 1.0, 3.0 }, quorvelle_engine::TrackItem::Type::midi, &selection());
    ASSERT_NE (clip, nullptr);

    // Nothing copied: a linked paste does nothing.
    EXPECT_EQ (run ("Quorvelle.pasteLinked();"), "");
    EXPECT_EQ (numClips(), 1);

    // Nothing selected: the copy fails and nothing is duplicated or said.
    selection().deselectAll();
    EXPECT_EQ (run ("Quorvelle.duplicate();"), "");
    pumpWindowMessages (50);
    EXPECT_EQ (numClips(), 1);
    EXPECT_TRUE (responder.bubbles.empty());

    // Duplicating fills the clipboard on its way, which is why the linked paste further down has
    // something to add although no copy was run in between.
    selection().select (clip, false);
    EXPECT_EQ (run ("Quorvelle.duplicate();"), "");
    pumpWindowMessages (50);
    EXPECT_EQ (numClips(), 2);
    ASSERT_FALSE (responder.bubbles.empty());
    EXPECT_EQ (responder.bubbles.back().text, "Duplicated");

    EXPECT_EQ (run ("Quorvelle.pasteLinked();"), "");
    EXPECT_EQ (numClips(), 3);
}

TEST_F (WindowManagerScriptTest, ZoomAroundSelectionLeavesAtLeastASecondEachSide)
{
    auto* shortClip = quorvelle_engine::insertNewClip (firstAudioTrack(), { 10.0, 10.5 }, quorvelle_engine::TrackItem::Type::midi, nullptr);
    auto* longClip = quorvelle_engine::insertNewClip (firstAudioTrack(), { 20.0, 30.0 }, quorvelle_engine::TrackItem::Type::midi, nullptr);
    ASSERT_NE (shortClip, nullptr);
    ASSERT_NE (longClip, nullptr);

    struct Case { quorvelle_engine::Clip* clip; double left, right; };
    // The short clip lies around 10.25 and is shown with two seconds on either side of that
    // middle: 8.25 to 12.25. The long one is ten seconds, so it gets one second before and after:
    // 19 to 31.
    const Case cases[] = { { shortClip, 8.25, 12.25 }, { longClip, 19.0, 31.0 } };

    for (auto& c : cases)
    {
        selection().select (c.clip, false);
        EXPECT_EQ (run ("Quorvelle.zoomAroundSelection();"), "");
        EXPECT_NEAR (view().viewLeft.get(), c.left, 1.0e-6);
        EXPECT_NEAR (view().viewRight.get(), c.right, 1.0e-6);
    }

    // Nothing selected: the view stays.
    selection().deselectAll();
    EXPECT_EQ (run ("Quorvelle.zoomAroundSelection();"), "");
    // This is still the left edge from the long clip, the last case of the loop.
    EXPECT_NEAR (view().viewLeft.get(), 19.0, 1.0e-6);
}

TEST_F (WindowManagerScriptTest, ExpandSelectedTracksOpensClosedFoldersAndClosesOpenOnes)
{
    auto* open = edit().insertNewFolderTrack ({}, nullptr, false);
    auto* closed = edit().insertNewFolderTrack ({}, nullptr, false);
    ASSERT_NE (open, nullptr);
    ASSERT_NE (closed, nullptr);
    // The folders start in opposite states, so a function that opened or closed them all alike
    // would fail for one of them.
    open->setExpanded (true);
    closed->setExpanded (false);
    auto& audio = firstAudioTrack();
    const bool audioExpanded = audio.expanded.get();

    selection().select (open, false);
    selection().select (closed, true);
    // An audio track is part of the selection as well. It is no folder, so its own expanded value
    // must come through unchanged.
    selection().select (&audio, true);
    EXPECT_EQ (run ("Quorvelle.expandSelectedTracks();"), "");

    EXPECT_FALSE (open->expanded.get());
    EXPECT_TRUE (closed->expanded.get());
    EXPECT_EQ (audio.expanded.get(), audioExpanded);
}

TEST_F (WindowManagerScriptTest, TheMidiClipPanelsEditorButtonOpensAndClosesTheEditorInTheClipsTrackAndScrollsToIt)
{
    // Enough tracks that the last lies below the track list's bottom.
    edit().ensureNumberOfAudioTracks (30);
    // Fetched after the number of tracks was raised, so the last entry is the thirtieth track. At
    // a height of 100 each, the tracks before it fill 2900 units and push it below the visible
    // part.
    auto tracks = edit().getTracksOfType<quorvelle_engine::AudioTrack>();

    for (auto* t : tracks)
        t->height = 100.0;

    auto& track = *tracks.getLast();
    auto* clip = quorvelle_engine::insertNewClip (track, { 1.0, 3.0 }, quorvelle_engine::TrackItem::Type::midi, nullptr);
    ASSERT_NE (clip, nullptr);
    pumpWindowMessages (100);

    auto* strips = tab->getStripWindow();
    ASSERT_NE (strips, nullptr);
    const double areaHeight = strips->getTrackAreaBounds().getHeight();
    const double before = track.height.get();
    // The height before must be clearly below the tall height expected after the press, or growth
    // could not be told from the starting state.
    ASSERT_LT (before, 180.0);
    ASSERT_GT (view().getTrackY (track), areaHeight) << "the track must start out of view";

    const auto selected = selectionOf ({ clip });
    auto* panel = SelectableClassWithPropertyPanel::findPanelClassFor (selected);
    ASSERT_NE (panel, nullptr);

    // The row is live (not greyed out) for one clip.
    const auto set = panel->createPropertySet (selected);
    // The row is looked up by the text of its property ID, the same text that the write request
    // uses below. The result is asserted before it is dereferenced, as find_if gives the end when
    // there is no such row.
    const auto row = std::find_if (set.rows.begin(), set.rows.end(), [] (auto* r) { return r->propertyID.text == "Show/Hide MIDI Editor"; });
    ASSERT_NE (row, set.rows.end());
    EXPECT_TRUE ((*row)->isEnabled());

    // Writes true on each press. The value is not the wanted state: the property acts as a button,
    // and the editor's present state decides whether it opens or closes. The pump lets the layout
    // and the scrolling follow.
    const auto press = [&] { panel->setProperty (writeRequest (selected, "Show/Hide MIDI Editor", true, &edit())); pumpWindowMessages (50); };

    // Pressed: the track opens to its tall height and comes fully into view.
    press();
    EXPECT_GE (track.height.get(), 270.0);
    const double y = view().getTrackY (track);
    EXPECT_GE (y, 0.0);
    // Top and bottom are both checked, since scrolling the top into view would not be enough for a
    // track that has just grown. The half unit allows for rounding.
    EXPECT_LE (y + track.height.get(), areaHeight + 0.5);

    // Pressed again: back to the height it had.
    press();
    EXPECT_DOUBLE_EQ (track.height.get(), before);

    // A clip whose edit no tab shows leaves everything as it was.
    auto loose = quorvelle_engine::Edit::createNewEdit();
    loose->ensureNumberOfAudioTracks (1);
    auto& looseTrack = *loose->getTracksOfType<quorvelle_engine::AudioTrack>().getFirst();
    auto* looseClip = quorvelle_engine::insertNewClip (looseTrack, { 0.0, 1.0 }, quorvelle_engine::TrackItem::Type::midi, nullptr);
    ASSERT_NE (looseClip, nullptr);
    const double looseHeight = looseTrack.height.get();
    const auto looseSelection = selectionOf ({ looseClip });
    // The request carries the loose edit, for which no tab exists. The panel then has no view to
    // open the editor in and must leave the track's height alone.
    panel->setProperty (writeRequest (looseSelection, "Show/Hide MIDI Editor", true, loose.get()));
    EXPECT_DOUBLE_EQ (looseTrack.height.get(), looseHeight);
}

//==============================================================================
class WindowManagerAppTest : public InProcessAppTest {};

TEST_F (WindowManagerAppTest, AnEditThatComesToTheFrontSetsTheMidiDevicesFromItsSavedSyncSettings)
{
    using namespace quorvelle_engine;

    // Stands in for the MIDI ports of the machine, so the names are known. The ports are in place
    // before the device manager is made, so it already finds them when it reads the devices.
    quorvelle_test::FakeMidiPorts ports;
    ports.inputs = { "Sync In", "Keys In" };
    ports.outputs = { "Deck Out" };

    // The test brings its own device manager with a fake audio type, so none may exist beforehand.
    ASSERT_EQ (DeviceManager::getInstanceIfExists(), nullptr);
    auto devices = std::make_unique<DeviceManager>();
    devices->deviceManager.addAudioDeviceType (std::make_unique<quorvelle_test::FakeAudioIODeviceType> (std::make_shared<quorvelle_test::FakeAudioDeviceSetup>()));
    // Comes after the fake type was added, so that the type is already known when the devices are
    // set up.
    devices->initialise();

    // Two edits saved with different settings: the second follows timecode from "Sync In",
    // obeys machine control from a pad not plugged in yet and sends it to "Deck Out".
    auto& project = *inProcess.projects.project;
    auto plain = createEditItem (project, "plain");
    auto synced = project.createNewEdit();
    ASSERT_NE (synced, nullptr);
    {
        // Prepares the settings in the item's file without opening a tab: an edit with the item's
        // ID is made, its view state filled in and written out, and the object goes at the end of
        // the block. The tab opened later reads them from the file.
        auto e = Edit::createNewEdit (synced->getID());
        auto view = e->state.getChildWithName (ModelIds::VIEWSTATE);
        view.setProperty (ModelIds::midiTimecodeEnabled, true, nullptr);
        view.setProperty (ModelIds::midiTimecodeSourceDevice, "Sync In", nullptr);
        view.setProperty (ModelIds::midiMachineControlSourceDevice, "Pad In", nullptr);
        view.setProperty (ModelIds::midiMachineControlDestDevice, "Deck Out", nullptr);
        ASSERT_TRUE (e->writeToFile (synced->getSourceFile()));
    }

    // Looks the device up by name at each use instead of keeping a pointer, because reading the
    // device list again may replace the device objects. A name that is not in the list gives null.
    auto input = [&] (const juce::String& name) -> PhysicalMidiInputDevice*
    {
        for (auto* d : devices->midiInputs)
            if (d->getName() == name)
                return dynamic_cast<PhysicalMidiInputDevice*> (d);

        return nullptr;
    };

    juce::Component::SafePointer<EditTab> a (inProcess.openEditInNewWindow (plain));
    ASSERT_NE (a, nullptr);
    ASSERT_NE (input ("Sync In"), nullptr);
    // The first edit has no sync settings, so the devices start without flags. This is the state
    // that the end of the test has to return to.
    EXPECT_FALSE (input ("Sync In")->acceptsTimecode.load());
    EXPECT_FALSE (devices->midiOutputs[0]->isSendingMMC());

    auto& content = *a->findParentComponentOfClass<MainWindowContent>();
    juce::Component::SafePointer<EditTab> b (content.showEdit (synced));
    ASSERT_TRUE (waitUntilLoaded (b));
    pumpWindowMessages (50);
    // The devices are set when the application takes over the new current edit, which happens in
    // the message loop; without the pump the flags below might still be those of the first edit.
    ASSERT_EQ (QuorvelleApp::getApp()->currentEdit, b->getEdit());
    EXPECT_TRUE (input ("Sync In")->acceptsTimecode.load());
    // The flag goes just to the device that the edit names, not to the other input.
    EXPECT_FALSE (input ("Keys In")->acceptsTimecode.load());
    EXPECT_TRUE (devices->midiOutputs[0]->isSendingMMC());

    // The pad plugged in later obeys machine control once the device list is read again.
    ports.inputs.add ("Pad In");
    devices->rescanMidiDeviceList (false);
    pumpWindowMessages (50);
    ASSERT_NE (input ("Pad In"), nullptr);
    // The edit stored the pad by name while no such device existed. Reading the list again must
    // apply the current edit's settings to newcomers, without disturbing "Sync In", which was
    // already set.
    EXPECT_TRUE (input ("Pad In")->acceptsMMC.load());
    EXPECT_TRUE (input ("Sync In")->acceptsTimecode.load());

    // Back to the first edit: its empty settings take the flags away again.
    content.showTab (a);
    pumpWindowMessages (50);
    ASSERT_EQ (QuorvelleApp::getApp()->currentEdit, a->getEdit());
    EXPECT_FALSE (input ("Sync In")->acceptsTimecode.load());
    EXPECT_FALSE (input ("Pad In")->acceptsMMC.load());
    EXPECT_FALSE (devices->midiOutputs[0]->isSendingMMC());

    // The device manager is a local of this test and ends before the fixture's application does.
    // The windows and their edits are closed first, so that nothing of theirs still uses it.
    inProcess.app->getWindowManager().closeAllWindows();
    pumpWindowMessages (50);
}

TEST_F (WindowManagerTest, TheLaunchSettingOpensEveryWindowOnTheSettingsPageOrLeavesTheProjects)
{
    struct Case { const char* mode; bool withLayout; int expectedTab; };
    // The unset case has to come first: it writes nothing, and once a later round has stored a
    // mode there is no way back to unset. An unknown mode, here "7", behaves like "0".
    const Case cases[] = {
        { nullptr, false, 0 }, { "0", false, 0 }, { "1", false, 1 },
        { "0", true, 0 },      { "1", true, 1 },  { "7", true, 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode == nullptr ? "unset" : c.mode) + (c.withLayout ? ", two saved windows" : ", no layout"));
        // Each round ends by closing its windows, which saves a layout. It is cleared here so that
        // a round without a layout really starts without one.
        GlobalFunctions::setProperty (WindowManager::layoutPropertyName, juce::String());

        if (c.withLayout)
        {
            WindowManager windows;
            windows.createNewWindow();
            windows.createNewWindow();
            windows.closeAllWindows();
        }

        // Stored after the layout was made, so the saved windows were closed on the Projects tab.
        // Tab 1 in the case with mode "1" and a layout therefore comes from the setting, which
        // wins over the tab saved for each window.
        if (c.mode != nullptr)
            UserSettings::getInstance().setString ("appLaunchMode", c.mode);

        WindowManager started;
        started.restoreWindowLayout();
        pumpWindowMessages (50);

        ASSERT_EQ (started.getMainWindows().size(), c.withLayout ? 2 : 1);

        for (auto* w : started.getMainWindows())
            EXPECT_EQ (w->getContent().getTabBar().getCurrentTabIndex(), c.expectedTab);

        // A window opened later is not a start: it shows the projects.
        EXPECT_EQ (started.createNewWindow()->getContent().getTabBar().getCurrentTabIndex(), 0);
        started.closeAllWindows();
    }

    // Checked over the rounds together: neither the cleared layout nor the unknown mode may be
    // logged as an error.
    EXPECT_FALSE (hasErrorLine (*log)) << log->getLines().joinIntoString ("\n");
}

TEST_F (WindowManagerEditTabTest, WithReloadingEditsOffTheNextStartLeavesTheSavedEditTabsClosed)
{
    auto item = createEditItem (*project, "not reloaded");
    ASSERT_NE (item, nullptr);

    {
        WindowManager windows;
        auto* w = windows.createNewWindow();
        auto tab = showLoadedEdit (*w, item);
        ASSERT_NE (tab.getComponent(), nullptr);
        // The edit was loaded and unchanged when the windows closed, so the layout is saved with
        // its tab in it.
        windows.closeAllWindows();
    }

    // The layout still names the edit: only the setting keeps it closed.
    auto saved = GlobalFunctions::getXmlProperty (WindowManager::layoutPropertyName);
    ASSERT_NE (saved, nullptr);
    ASSERT_NE (saved->getChildByName ("WINDOW"), nullptr);
    ASSERT_NE (saved->getChildByName ("WINDOW")->getChildByName ("EDIT"), nullptr);

    log.reset();
    log = std::make_unique<CapturingLogger>();
    // Set after the layout was written, so it can affect just the restoring.
    UserSettings::getInstance().setString ("reloadEdits", "0");

    WindowManager restored;
    restored.restoreWindowLayout();
    pumpWindowMessages (100);

    ASSERT_EQ (restored.getMainWindows().size(), 1);
    auto& content = restored.getMainWindows()[0]->getContent();
    EXPECT_TRUE (content.getEditTabs().isEmpty());
    // The saved tab index points at an edit tab that was left closed on purpose. The window falls
    // back to the projects without an error line, unlike a saved index that no tab explains.
    EXPECT_EQ (content.getCurrentTab(), &content.getProjectTab());
    EXPECT_EQ (restored.findEditTabForEdit (nullptr), nullptr);
    EXPECT_FALSE (hasErrorLine (*log)) << log->getLines().joinIntoString ("\n");
}

TEST_F (WindowManagerEditTabTest, SavingWithoutAskingKeepsTheChangesOfAClosingEditUnasked)
{
    auto item = createEditItem (*project, "unasked");
    ASSERT_NE (item, nullptr);

    struct Case { bool askBeforeSaving; bool asked; bool kept; };
    // With asking off, the change must be in the file and no box may have appeared. With asking
    // on, the box appears, and its queued answer discards the change.
    const Case cases[] = { { false, false, true }, { true, true, false } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.askBeforeSaving ? "asking" : "not asking");
        GlobalFunctions::setProperty ("askBeforeSaving", c.askBeforeSaving);
        responder.boxes.clear();
        // Assigned afresh in each round, as the first round asks nothing and leaves its answer
        // unused. Clearing the boxes likewise keeps the count to this round.
        responder.yesNoCancelAnswers = { 2 };   // "Discard changes", if asked

        WindowManager windows;
        auto* w = windows.createNewWindow();
        auto tab = showLoadedEdit (*w, item);
        ASSERT_NE (tab.getComponent(), nullptr);

        // The name differs between the rounds because the first one is saved in the file. With one
        // name for both, the second round would find the text of the first and take its own change
        // for kept.
        const auto name = juce::String ("Track named ") + (c.askBeforeSaving ? "while asking" : "unasked");
        auto& undo = tab->getEdit()->getUndoManager();
        undo.beginNewTransaction();
        tab->getEdit()->getAllTracks (true).getLast()->setName (name);
        undo.beginNewTransaction();

        EXPECT_TRUE (windows.closeWindow (w));
        EXPECT_TRUE (windows.getMainWindows().isEmpty());
        EXPECT_EQ (! responder.boxes.empty(), c.asked);
        EXPECT_EQ (item->getSourceFile().loadFileAsString().contains (name), c.kept);
    }
}

namespace
{
    /** The General Behaviour page of the window's settings tab, as the user opens it. */
    GeneralSettingsPanel* openGeneralPage (MainWindow& w)
    {
        auto& settingsTab = w.getContent().getSettingsTab();
        // Builds the parts of the settings tab, which have to exist before a page can be chosen in
        // them. The cast at the end gives null when another kind of page is in front, so the
        // callers assert on the result.
        settingsTab.createComponents();
        settingsTab.showPage ("General Behaviour");
        return dynamic_cast<GeneralSettingsPanel*> (settingsTab.getSettingsPanel().getCurrentPage());
    }

    // Searches depth first, starting with the component itself, and returns the first side panel
    // found or null.
    StripWindow::SidePanel* findSidePanel (juce::Component& c)
    {
        if (auto* p = dynamic_cast<StripWindow::SidePanel*> (&c))
            return p;

        for (auto* child : c.getChildren())
            if (auto* p = findSidePanel (*child))
                return p;

        return nullptr;
    }
}

TEST_F (WindowManagerEditTabTest, TheUndoLevelsRowLimitsTheHistoryOfTheEditShownAtOnce)
{
    auto item = createEditItem (*project, "undo levels");
    ASSERT_NE (item, nullptr);

    WindowManager windows;
    auto* w = windows.createNewWindow();
    auto tab = showLoadedEdit (*w, item);
    ASSERT_NE (tab.getComponent(), nullptr);
    auto* edit = tab->getEdit();
    ASSERT_NE (edit, nullptr);

    // Many small steps, then as many undone as the history kept.
    auto& undo = edit->getUndoManager();
    auto* track = edit->getAllTracks (true).getLast();

    // Measures the history from outside. It makes 800 steps, each a transaction of its own, then
    // undoes until nothing is left and counts. Old steps dropped by the limit do not come back, so
    // the count is what the history kept.
    auto stepsKept = [&]
    {
        for (int i = 0; i < 800; ++i)
        {
            undo.beginNewTransaction();
            track->setName ("Step " + juce::String (i));
        }

        undo.beginNewTransaction();
        int steps = 0;

        // The cap of 1000 lies above the 800 steps made, so it does not cut a proper count short
        // but ends the loop should undoing not run out.
        while (undo.canUndo() && steps < 1000)
        {
            undo.undo();
            ++steps;
        }

        // The undone steps could still be redone, so the history is emptied to let the next
        // measurement start from nothing.
        undo.clearUndoHistory();
        return steps;
    };

    const int withThirtyLevels = stepsKept();

    auto* page = openGeneralPage (*w);
    ASSERT_NE (page, nullptr);
    // The row's ID is translated the way the page does it, since the property is recognised by its
    // label.
    page->setProperty (translateLabel (PropertyID ("Undo Levels")), 5);
    w->getContent().showTab (tab.getComponent());
    ASSERT_EQ (w->getContent().getCurrentEdit(), edit);

    // Five levels hold a sixth of the units of thirty, and never fewer than five steps.
    const int withFiveLevels = stepsKept();
    EXPECT_GE (withFiveLevels, 5);
    // The ratio of the levels is one sixth, while the test asks for less than a third. This leaves
    // room for steps of uneven size, as the history is limited by units and not by a number of
    // steps.
    EXPECT_LT (withFiveLevels * 3, withThirtyLevels) << withFiveLevels << " steps against " << withThirtyLevels;
    windows.closeAllWindows (false);
}

TEST_F (WindowManagerEditTabTest, TheSidePanelRowMovesTheEditsSidePanelOfTheWindow)
{
    auto item = createEditItem (*project, "side panel");
    ASSERT_NE (item, nullptr);

    WindowManager windows;
    auto* w = windows.createNewWindow();
    w->setSize (1000, 700);
    auto tab = showLoadedEdit (*w, item);
    ASSERT_NE (tab.getComponent(), nullptr);
    // Showing panels by itself is switched off, so that selecting the tab does not change the side
    // panel while its position is being compared.
    UserSettings::getInstance().setViewOption (UserSettings::autoshowPanels, false);

    auto* strip = w->getContent().getCurrentStripWindow();
    ASSERT_NE (strip, nullptr);
    auto* side = findSidePanel (*strip);
    ASSERT_NE (side, nullptr);
    // Measures in the coordinates of the strip window, which stay the same wherever the window
    // stands on the screen.
    auto placeInStrip = [&] { return strip->getLocalArea (side, side->getLocalBounds()); };
    const auto leftBounds = placeInStrip();

    auto* page = openGeneralPage (*w);
    ASSERT_NE (page, nullptr);
    page->setProperty (translateLabel (PropertyID ("Side Panel Position")), "Right");
    EXPECT_EQ (UserSettings::getInstance().sidePanelPosition.load(), 1);

    // Back on the edit, without any resizing of the window: the panel is on the right.
    w->getContent().showTab (tab.getComponent());
    pumpWindowMessages (100);
    // The same component has been moved; it was not replaced by a new one. The pointer from the
    // start therefore stays good for the comparisons below.
    ASSERT_EQ (findSidePanel (*strip), side);
    EXPECT_GT (placeInStrip().getCentreX(), leftBounds.getCentreX()) << leftBounds.toString() << " then " << placeInStrip().toString();

    // Fetched again instead of reusing the old pointer, because opening the page runs
    // createComponents once more and may build new pages.
    page = openGeneralPage (*w);
    page->setProperty (translateLabel (PropertyID ("Side Panel Position")), "Left");
    w->getContent().showTab (tab.getComponent());
    pumpWindowMessages (100);
    EXPECT_EQ (placeInStrip().getCentreX(), leftBounds.getCentreX());
    windows.closeAllWindows (false);
}

TEST_F (WindowManagerEditTabTest, TheMasteringRowRebuildsTheMediaListOfTheProjectsTab)
{
    const auto wave = writeWave (project->getProjectFolder().getChildFile ("mix.wav"), 1, 0.1, [] (int, int) { return 0.1f; });
    // The item is filed in the exported category, as the mastering row is the one that exported
    // files get.
    ASSERT_NE (project->createNewItem (wave, "wave", "Mix wave", {}, MediaListComponent::exported, false), nullptr);

    WindowManager windows;
    auto* w = windows.createNewWindow();
    w->setSize (1200, 800);
    auto& projectTab = w->getContent().getProjectTab();
    auto* projects = projectTab.getProjectList();
    ASSERT_NE (projects, nullptr);
    ASSERT_TRUE (projects->selectProject (*project));
    pumpWindowMessages (100);

    auto* media = dynamic_cast<MediaListComponent*> (projectTab.getMediaList());
    ASSERT_NE (media, nullptr);

    // The row of the exported file as the list shows it: a mastering row only while the
    // service is switched on.
    std::function<juce::Component* (juce::TreeViewItem&, juce::TreeView&)> findRow = [&] (juce::TreeViewItem& item, juce::TreeView& tree) -> juce::Component*
    {
        // The tree holds the row's own component inside its item component.
        if (auto* m = dynamic_cast<MediaListComponent::MediaItem*> (&item); m != nullptr && m->projectItem->getName() == "Mix wave")
            if (auto* holder = tree.getItemComponent (m))
                return holder->getNumChildComponents() > 0 ? holder->getChildComponent (0) : nullptr;

        for (int i = 0; i < item.getNumSubItems(); ++i)
            if (auto* c = findRow (*item.getSubItem (i), tree))
                return c;

        return nullptr;
    };

    // Looks the row up anew each time, since the setting rebuilds the rows and an earlier pointer
    // could be stale. It tries the three panels of the list first and then tree views that are
    // direct children, skipping those that are hidden or have no root.
    auto rowOfMix = [&]() -> juce::Component*
    {
        for (auto* tree : { &media->getPanel (0), &media->getPanel (1), &media->getPanel (2) })
            if (tree->isVisible() && tree->getRootItem() != nullptr)
                if (auto* c = findRow (*tree->getRootItem(), *tree))
                    return c;

        for (int i = 0; i < media->getNumChildComponents(); ++i)
            if (auto* tree = dynamic_cast<juce::TreeView*> (media->getChildComponent (i)); tree != nullptr && tree->isVisible() && tree->getRootItem() != nullptr)
                if (auto* c = findRow (*tree->getRootItem(), *tree))
                    return c;

        return nullptr;
    };

    // The starting point: with the service on, the row of the file is of the exported kind.
    // Without it the later check for its absence would mean little.
    ASSERT_NE (dynamic_cast<MediaListComponent::MediaItem::ExportedRowComponent*> (rowOfMix()), nullptr);

    auto* page = openGeneralPage (*w);
    ASSERT_NE (page, nullptr);
    page->setProperty (translateLabel (PropertyID ("Enable mastering with CloudBounce")), false);
    // The media list is looked at again only with the Projects tab in front and messages pumped,
    // since a tree makes the components of its rows for what it displays.
    w->getContent().showTab (&projectTab);
    pumpWindowMessages (100);
    EXPECT_EQ (dynamic_cast<MediaListComponent::MediaItem::ExportedRowComponent*> (rowOfMix()), nullptr);

    page = openGeneralPage (*w);
    page->setProperty (translateLabel (PropertyID ("Enable mastering with CloudBounce")), true);
    w->getContent().showTab (&projectTab);
    pumpWindowMessages (100);
    EXPECT_NE (dynamic_cast<MediaListComponent::MediaItem::ExportedRowComponent*> (rowOfMix()), nullptr);
    windows.closeAllWindows (false);
}
