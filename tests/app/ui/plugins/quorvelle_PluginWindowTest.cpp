// Plug-in editor windows: where a new window opens, and, in real windows under Xvfb
// (a child of the test binary with a display of its own), the lock, the window list,
// closing, a plug-in deleted under its open window, screenshots of real editors, and the
// editor of a plug-in hosted in the plug-in host child in that child's own window.

#include "quorvelle_PluginWindowChildSupport.h"

#include <ui/plugins/VSTWindow.h>
#include "../../commands/quorvelle_CommandsTestSupport.h"
#include <commands/QuorvelleCommandManager.h>
#include <ui/plugins/PluginThumbnailImages.h>
#include <ui/plugins/SidechainEditor.h>
#include <ui/settings/PluginLibrary.h>
#include <ui/ColourScheme.h>
#include <ui/LookAndFeelInstances.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/WindowManager.h>
#include <tests/engine/plugins/quorvelle_ExternalPluginTestHelpers.h>
#include "../../quorvelle_EditTabTestSupport.h"

#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/host/quorvelle_HostedPluginInstance.h>
#include <quorvelle_engine/plugins/host/quorvelle_PluginProcessManager.h>
#include <quorvelle_engine/plugins/host/quorvelle_PluginSlaveProcess.h>
#include <quorvelle_engine/plugins/vst/quorvelle_PluginInstanceWrapper.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#undef KeyPress     // an X event type, not the framework's class
#include <sys/wait.h>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <set>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

//==============================================================================
TEST (PluginWindowPlacement, SavedBoundsStayOnlyWhileTheGrabbedPartIsOnScreen)
{
    const juce::Rectangle<int> screen (0, 0, 1280, 1024);
    juce::RectangleList<int> oneDisplay (screen), twoDisplays;
    twoDisplays.addWithoutMerging (screen);
    twoDisplays.addWithoutMerging ({ 1280, 0, 1024, 768 });

    // A main window at (200, 150) with the focused control inside it.
    juce::Component mainWindow, control;
    mainWindow.setBounds (200, 150, 800, 600);
    mainWindow.addAndMakeVisible (control);
    control.setBounds (10, 10, 50, 20);

    const juce::Rectangle<int> defaultPlace (100, 100, 600, 500), cascaded (280, 230, 600, 500);

    struct Case
    {
        const char* what;
        juce::Rectangle<int> saved;
        const juce::RectangleList<int>* displays;
        const juce::Component* focused;
        juce::Rectangle<int> expected;
    };

    const Case cases[] =
    {
        { "on screen, kept",                    { 300, 200, 400, 300 },  &oneDisplay,  nullptr,  { 300, 200, 400, 300 } },
        { "on screen, kept despite focus",      { 300, 200, 400, 300 },  &oneDisplay,  &control, { 300, 200, 400, 300 } },
        { "none, nothing focused",              {},                      &oneDisplay,  nullptr,  defaultPlace },
        { "none, cascades from the focus",      {},                      &oneDisplay,  &control, cascaded },
        // Only the left third is still on the display.
        { "left third only",                    { 1150, 200, 400, 300 }, &oneDisplay,  nullptr,  defaultPlace },
        { "middle third just on screen",        { 1013, 200, 400, 300 }, &oneDisplay,  nullptr,  { 1013, 200, 400, 300 } },
        { "title bar above the screen",         { 300, -60, 400, 300 },  &oneDisplay,  nullptr,  defaultPlace },
        { "off every display, cascades",        { 3000, 200, 400, 300 }, &twoDisplays, &control, cascaded },
        { "across two displays",                { 1100, 100, 400, 300 }, &twoDisplays, nullptr,  { 1100, 100, 400, 300 } },
        // As restored from a saved edit: only the point 40 pixels below is tested.
        { "restored 1 x 1, point on screen",    { 500, 500, 1, 1 },      &oneDisplay,  nullptr,  { 500, 500, 1, 1 } },
        { "restored 1 x 1, point below screen", { 500, 1000, 1, 1 },     &oneDisplay,  nullptr,  defaultPlace },
        { "restored 1 x 1, several displays",   { 9000, 9000, 1, 1 },    &twoDisplays, nullptr,  { 9000, 9000, 1, 1 } },
        { "zero width",                         { 300, 200, 0, 300 },    &oneDisplay,  nullptr,  defaultPlace },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PluginWindowHandle::chooseWindowBounds (c.saved, *c.displays, c.focused), c.expected) << c.what;
}

//==============================================================================
namespace
{
    const char* const doneFileVariable = "QUORVELLE_PLUGIN_WINDOW_DONE_FILE";

    /** An edit of tracks named "Track 1", "Track 2", … each with the test gain plug-in. */
    std::unique_ptr<Edit> createEditWithTestGain (int numTracks)
    {
        const auto description = quorvelle_test::scanIntoKnownList ("VST3", quorvelle_test::testGainBundle().getFullPathName());

        quorvelle_test::TestEditSetup setup;
        setup.numTracks = numTracks;
        setup.addFilters = [description] (int, AudioFilterList& list) { list.insertFilter (VSTPlugin::create (description), -1); };
        auto edit = quorvelle_test::createTestEdit (setup);

        int n = 0;
        for (auto* t : edit->getTracksOfType<AudioTrack>())
            t->setName ("Track " + juce::String (++n));

        return edit;
    }

    std::vector<VSTPlugin*> externalPluginsOf (Edit& edit)
    {
        std::vector<VSTPlugin*> plugins;

        for (auto* t : edit.getTracksOfType<AudioTrack>())
            for (auto* f : t->getFilterList()->getFilters())
                if (auto* v = dynamic_cast<VSTPlugin*> (f))
                    plugins.push_back (v);

        return plugins;
    }

    VSTWindow* windowOf (VSTPlugin& p)
    {
        return dynamic_cast<VSTWindow*> (p.windowState.getWindow());
    }

    /** How many pixels of the component's picture have this colour. */
    int countPixels (juce::Component& c, juce::Colour colour, int tolerance)
    {
        const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        int n = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0x80 && coloursMatch (image.getPixelAt (x, y), colour, tolerance))
                    ++n;

        return n;
    }

    class PluginWindowChild  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! enterChildDisplay())
                GTEST_SKIP() << "started by the plug-in window screen test only";

            edit = createEditWithTestGain (2);
            plugins = externalPluginsOf (*edit);
            ASSERT_EQ (plugins.size(), 2u);
            ASSERT_NE (plugins[0]->getAudioPluginInstance(), nullptr) << plugins[0]->getLoadError();
        }

        void TearDown() override
        {
            plugins.clear();
            edit.reset();
            pump (50);
        }

        std::unique_ptr<Edit> edit;
        std::vector<VSTPlugin*> plugins;
    };
}

TEST_F (PluginWindowChild, TheWindowShowsTheGenericEditorAtTheDefaultPlaceAndRemembersWhereItWasMoved)
{
    auto& p = *plugins[0];
    p.windowState.showAtOnce();
    pump (100);

    auto* w = windowOf (p);
    ASSERT_NE (w, nullptr);
    EXPECT_TRUE (w->isShowing());
    EXPECT_EQ (w->getName(), "Track 1: QuorvelleTestGain");
    EXPECT_EQ (w->getPosition(), juce::Point<int> (100, 100));

    // The test plug-in has no editor of its own.
    auto* content = dynamic_cast<VSTWindow::ContentComp*> (w->getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (content->getEditor()), nullptr);

    // The window's size follows the editor: 5 pixels each side and the title bar on top.
    EXPECT_EQ (w->getWidth(), content->getEditor()->getWidth() + 10);
    EXPECT_EQ (w->getHeight(), content->getEditor()->getHeight() + 26 + 5);

    // An editor that grows itself grows the window by as much.
    const auto before = w->getBounds();
    auto* editor = content->getEditor();
    editor->setSize (editor->getWidth() + 50, editor->getHeight() + 40);
    EXPECT_EQ (w->getWidth(), before.getWidth() + 50);
    EXPECT_EQ (w->getHeight(), before.getHeight() + 40);
    EXPECT_EQ (w->getPosition(), before.getPosition());

    w->setTopLeftPosition (320, 260);
    EXPECT_EQ (p.windowState.lastBounds.getPosition(), juce::Point<int> (320, 260));

    // A new size without a move is not stored.
    const auto stored = p.windowState.lastBounds;
    w->setSize (w->getWidth() + 30, w->getHeight());
    EXPECT_EQ (p.windowState.lastBounds, stored);
    w->setSize (w->getWidth() - 30, w->getHeight());

    // Closed and opened again, it comes back where it was.
    w->closeButtonPressed();
    EXPECT_EQ (p.windowState.getWindow(), nullptr);
    p.windowState.showAtOnce();
    pump (100);
    ASSERT_NE (windowOf (p), nullptr);
    EXPECT_EQ (windowOf (p)->getPosition(), juce::Point<int> (320, 260));
}

TEST_F (PluginWindowChild, ANewWindowOpensBesideTheFocusedWindowAndLeavesItTheFocus)
{
    // A window of the application at (200, 150) whose text box has the keyboard focus.
    juce::Component mainWindow;
    juce::TextEditor textBox;
    mainWindow.setBounds (200, 150, 500, 300);
    mainWindow.addAndMakeVisible (textBox);
    textBox.setBounds (10, 10, 200, 24);
    mainWindow.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    mainWindow.setVisible (true);
    mainWindow.toFront (true);
    textBox.grabKeyboardFocus();
    pump (200);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { textBox.grabKeyboardFocus(); return textBox.hasKeyboardFocus (false); }, 5000));

    auto& p = *plugins[0];
    p.windowState.showAtOnce();
    ASSERT_NE (windowOf (p), nullptr);
    EXPECT_EQ (p.windowState.lastBounds.getPosition(), juce::Point<int> (280, 230));
    EXPECT_EQ (windowOf (p)->getPosition(), juce::Point<int> (280, 230));
    EXPECT_TRUE (textBox.hasKeyboardFocus (false));

    p.windowState.deleteWindow();
}

TEST_F (PluginWindowChild, TheLockButtonTogglesTheStatesLockAndItsPadlock)
{
    auto& p = *plugins[0];
    p.windowState.showAtOnce();
    auto* w = windowOf (p);
    ASSERT_NE (w, nullptr);
    ASSERT_FALSE (p.windowState.windowLocked);

    // The lock sits in the title bar's right-most 36 pixels, 5 in from each side.
    const auto title = w->getTitleBarArea();
    EXPECT_EQ (w->lockButton.getBounds(), juce::Rectangle<int> (title.getRight() - 31, title.getY() + 4, 26, title.getHeight() - 8));

    // However narrow the title bar, the lock keeps its 5-pixel margins inside the
    // right-most 36 pixels (the window never gets narrower than its 8-pixel content
    // and the content's margins).
    const auto fullSize = w->getBounds();
    const std::pair<int, int> widthsAndLockWidths[] = { { 200, 26 }, { 36, 26 }, { 30, 20 }, { 20, 10 } };

    for (auto [width, lockWidth] : widthsAndLockWidths)
    {
        w->setSize (width, fullSize.getHeight());
        EXPECT_EQ (w->getTitleBarArea().getWidth(), width);
        EXPECT_EQ (w->lockButton.getWidth(), lockWidth) << width;
        EXPECT_EQ (w->lockButton.getRight(), juce::jmax (width - 5, w->lockButton.getX())) << width;
    }

    w->setBounds (fullSize);

    const auto red = schemeColours.red;
    const auto contrast = schemeColours.backgroundContrastColour;
    EXPECT_EQ (countPixels (w->lockButton, red, 10), 0);
    EXPECT_GT (countPixels (w->lockButton, contrast, 10), 10);

    w->lockButton.triggerClick();
    pump (300);     // the click's flash is over
    EXPECT_TRUE (p.windowState.windowLocked);
    EXPECT_GT (countPixels (w->lockButton, red, 10), 10);

    w->lockButton.triggerClick();
    pump (300);     // the click's flash is over
    EXPECT_FALSE (p.windowState.windowLocked);
    EXPECT_EQ (countPixels (w->lockButton, red, 10), 0);

    // A locked window stays when nothing asks to show it any more; an unlocked one goes.
    w->lockButton.triggerClick();
    pump (300);     // the click's flash is over
    p.windowState.addShowRequest();
    p.windowState.removeShowRequest();
    pump (3 * PluginWindowState::decisionDelayMs);
    EXPECT_NE (p.windowState.getWindow(), nullptr);

    p.windowState.windowLocked = false;
    p.windowState.addShowRequest();
    p.windowState.removeShowRequest();
    pump (3 * PluginWindowState::decisionDelayMs);
    EXPECT_EQ (p.windowState.getWindow(), nullptr);
}

TEST_F (PluginWindowChild, TheWindowListIsInTheOrderTheWindowsCameToTheFront)
{
    auto& list = PluginWindowBase::getAllWindows();
    plugins[0]->windowState.showAtOnce();
    plugins[1]->windowState.showAtOnce();
    auto* first = windowOf (*plugins[0]);
    auto* second = windowOf (*plugins[1]);
    ASSERT_TRUE (first != nullptr && second != nullptr);

    auto countOf = [&] (juce::Component* c)
    {
        int n = 0;
        for (auto& r : list)
            n += r.get() == c ? 1 : 0;
        return n;
    };

    ASSERT_GE (list.size(), 2);
    EXPECT_EQ (list.getLast().get(), second);
    EXPECT_EQ (list[list.size() - 2].get(), first);

    first->toFront (false);
    EXPECT_EQ (list.getLast().get(), first);
    EXPECT_EQ (list[list.size() - 2].get(), second);
    EXPECT_EQ (countOf (first), 1);
    EXPECT_EQ (countOf (second), 1);

    // Coming to the front also refreshes the title.
    edit->getTracksOfType<AudioTrack>()[1]->setName ("Bass");
    second->toFront (false);
    EXPECT_EQ (second->getName(), "Bass: QuorvelleTestGain");

    // A deleted window leaves the list.
    plugins[0]->windowState.deleteWindow();
    EXPECT_EQ (countOf (nullptr) + countOf (first), 0);
}

TEST_F (PluginWindowChild, ClosingMarksTheWindowClosedByTheUserUnlessItWasHidden)
{
    auto& p = *plugins[0];
    p.windowState.showAtOnce();
    ASSERT_NE (windowOf (p), nullptr);

    // Hidden already: closing changes nothing.
    windowOf (p)->getHandle()->hide();
    windowOf (p)->getHandle()->closeWindowByUser();
    EXPECT_FALSE (p.windowState.wasClosedByUser());
    ASSERT_NE (windowOf (p), nullptr);

    p.windowState.showAtOnce();
    ASSERT_TRUE (windowOf (p)->isShowing());
    windowOf (p)->closeButtonPressed();
    EXPECT_TRUE (p.windowState.wasClosedByUser());
    EXPECT_EQ (p.windowState.getWindow(), nullptr);

    // Show requests do not bring it back; opening it again does, and Escape closes it.
    p.windowState.addShowRequest();
    pump (3 * PluginWindowState::decisionDelayMs);
    EXPECT_EQ (p.windowState.getWindow(), nullptr);

    p.windowState.openedByUser();
    ASSERT_NE (windowOf (p), nullptr);
    EXPECT_TRUE (windowOf (p)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    pump (100);
    EXPECT_EQ (p.windowState.getWindow(), nullptr);
    EXPECT_TRUE (p.windowState.wasClosedByUser());
}

TEST_F (PluginWindowChild, KeysPressedInTheWindowOrInTheHostChildsWindowReachTheApplicationsKeyMappings)
{
    // An application command bound to P.
    static constexpr juce::CommandID play = 0x1001;

    struct Commands  : public juce::ApplicationCommandTarget
    {

        juce::ApplicationCommandTarget* getNextCommandTarget() override     { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& c) override     { c.add (play); }
        void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo& info) override
        {
            info.setInfo ("Play", "Starts playback", "Transport", 0);
            info.addDefaultKeypress ('p', 0);
        }
        bool perform (const InvocationInfo& i) override                     { performed.add (i.commandID); return true; }

        juce::Array<juce::CommandID> performed;
    };

    juce::ApplicationCommandManager commandManager;
    Commands commands;
    commandManager.registerAllCommandsForTarget (&commands);
    commandManager.setFirstCommandTarget (&commands);
    installPluginWindows (&commandManager, nullptr);

    auto& p = *plugins[0];
    p.windowState.showAtOnce();
    auto* w = windowOf (p);
    ASSERT_NE (w, nullptr);

    EXPECT_TRUE (w->keyPressed (juce::KeyPress ('p')));
    EXPECT_FALSE (w->keyPressed (juce::KeyPress ('q')));
    pump (100);
    EXPECT_EQ (commands.performed, juce::Array<juce::CommandID> ({ play }));
    EXPECT_NE (p.windowState.getWindow(), nullptr);

    // Escape is the window's own: it closes, and no command runs.
    EXPECT_TRUE (w->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    pump (100);
    EXPECT_EQ (p.windowState.getWindow(), nullptr);
    EXPECT_EQ (commands.performed.size(), 1);

    // A key pressed in a window of the plug-in host child, which the child passes on,
    // reaches the same mappings; without them nothing takes it.
    EXPECT_TRUE (keyPressedInHostedPluginWindow (juce::KeyPress ('p')));
    EXPECT_FALSE (keyPressedInHostedPluginWindow (juce::KeyPress ('q')));
    pump (100);
    EXPECT_EQ (commands.performed, juce::Array<juce::CommandID> ({ play, play }));

    installPluginWindows (nullptr, nullptr);
    EXPECT_FALSE (keyPressedInHostedPluginWindow (juce::KeyPress ('p')));
    EXPECT_EQ (commands.performed.size(), 2);
}

// While a plug-in window has the keyboard focus, the application's commands go to it: a
// key mapped to a macro runs the macro's script through the macros manager, as in a main
// window, and a command invoked by Escape closes the window instead.
TEST_F (PluginWindowChild, TheFocusedWindowIsTheTargetOfTheApplicationsCommands)
{
    quorvelle_test::ScopedTempFolder preferences;
    const quorvelle_test::ScopedEnvironmentVariable config ("XDG_CONFIG_HOME", preferences.folder.getFullPathName());

    QuorvelleCommandManager commands;
    auto& macros = commands.getMacrosManager();
    const auto id = addPressCountingMacro (macros);
    ASSERT_NE (id, 0);
    ASSERT_EQ (commands.getKeyMappings()->findCommandForKeyPress (juce::KeyPress (juce::KeyPress::F13Key)), id);
    installPluginWindows (&commands, nullptr);

    auto& p = *plugins[0];
    p.windowState.showAtOnce();
    auto* w = windowOf (p);
    ASSERT_NE (w, nullptr);
    w->toFront (true);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { w->grabKeyboardFocus(); return w->hasKeyboardFocus (true); }, 5000));

    // The window itself is the target, with every command of the macros manager.
    auto* target = commands.getFirstCommandTarget (id);
    EXPECT_EQ (dynamic_cast<juce::Component*> (target), static_cast<juce::Component*> (w));

    if (target != nullptr)
    {
        juce::Array<juce::CommandID> listed;
        target->getAllCommands (listed);
        EXPECT_TRUE (listed == macros.getAllCommands (true));
    }

    // F13 pressed in the window runs the macro once.
    EXPECT_TRUE (w->keyPressed (juce::KeyPress (juce::KeyPress::F13Key)));
    pump (100);
    EXPECT_TRUE (macroRanTimes (macros, 1));
    ASSERT_NE (p.windowState.getWindow(), nullptr);

    // The macro's command invoked by Escape, routed by the command manager, closes the
    // window and runs no script.
    juce::ApplicationCommandTarget::InvocationInfo byEscape (id);
    byEscape.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::fromKeyPress;
    byEscape.keyPress = juce::KeyPress (juce::KeyPress::escapeKey);
    EXPECT_TRUE (commands.invoke (byEscape, false));
    pump (100);
    EXPECT_EQ (p.windowState.getWindow(), nullptr);
    EXPECT_TRUE (p.windowState.wasClosedByUser());
    EXPECT_TRUE (macroRanTimes (macros, 1));

    installPluginWindows (nullptr, nullptr);
}

TEST_F (PluginWindowChild, APluginDeletedWhileItsWindowIsOpenTakesTheWindowAndEditorWithIt)
{
    auto& p = *plugins[0];
    p.windowState.showAtOnce();
    const juce::Component::SafePointer<juce::Component> window (p.windowState.getWindow());
    ASSERT_NE (window.getComponent(), nullptr);
    const juce::Component::SafePointer<juce::Component> editor (dynamic_cast<VSTWindow::ContentComp*> (windowOf (p)->getContentComponent())->getEditor());
    ASSERT_NE (editor.getComponent(), nullptr);

    p.removeFilter();
    plugins.clear();

    // The edit lets go of a removed plug-in a little later.
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&]
    {
        edit->getFilterCache()->purgeUnused();
        return window == nullptr;
    }, 10000));

    EXPECT_EQ (window.getComponent(), nullptr);
    EXPECT_EQ (editor.getComponent(), nullptr);

    for (auto& r : PluginWindowBase::getAllWindows())
        EXPECT_NE (r.get(), nullptr);
}

TEST_F (PluginWindowChild, APluginThatTakesASidechainChoosesItsSourceFromTheTitleBar)
{
    // The test plug-in, two inputs and two outputs, has no side-chain buttons.
    plugins[0]->windowState.showAtOnce();
    ASSERT_NE (windowOf (*plugins[0]), nullptr);
    EXPECT_EQ (windowOf (*plugins[0])->sidechainButton.getParentComponent(), nullptr);
    EXPECT_EQ (windowOf (*plugins[0])->sidechainEditorButton.getParentComponent(), nullptr);

    const auto sidechained = quorvelle_test::scanIntoKnownList ("LV2", "http://lsp-plug.in/plugins/lv2/sc_compressor_stereo");

    if (sidechained.name.isEmpty())
        GTEST_SKIP() << "lsp-plugins-lv2 is not installed";

    auto tracks = edit->getTracksOfType<AudioTrack>();
    tracks[0]->getFilterList()->insertFilter (VSTPlugin::create (sidechained), -1);
    auto* p = dynamic_cast<VSTPlugin*> (tracks[0]->getFilterList()->getFilters().getLast());
    ASSERT_NE (p, nullptr);
    ASSERT_NE (p->getAudioPluginInstance(), nullptr) << p->getLoadError();
    ASSERT_TRUE (p->supportsSidechain());

    p->windowState.showAtOnce();
    auto* w = windowOf (*p);
    ASSERT_NE (w, nullptr);
    EXPECT_TRUE (w->sidechainButton.isShowing());
    EXPECT_EQ (w->sidechainButton.getButtonText(), "Sidechain: <none><p>");

    const auto a = w->getTitleBarArea();
    EXPECT_EQ (w->sidechainButton.getBounds(), juce::Rectangle<int> (a.getX() + 30, a.getY() + 4, 150, a.getHeight() - 8));

    // A click shows every other track; the second entry is track 2.
    TestResponder responder;
    responder.menuAnswers.push_back (2);
    w->sidechainButton.triggerClick();
    pump (200);
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0], juce::StringArray ({ "<none>", "2. Track 2" }));
    EXPECT_EQ (p->sidechainSourceID.get(), tracks[1]->itemID);
    EXPECT_EQ (w->sidechainButton.getButtonText(), "Sidechain: Track 2<p>");

    // Dismissing the menu changes nothing; choosing "<none>" clears the source.
    responder.menuAnswers.push_back (0);
    w->showSidechainMenu();
    EXPECT_EQ (p->sidechainSourceID.get(), tracks[1]->itemID);

    responder.menuAnswers.push_back (1);
    w->showSidechainMenu();
    EXPECT_EQ (responder.menusShown.size(), 3u);
    EXPECT_EQ (p->sidechainSourceID.get(), ProjectItemID());
    EXPECT_EQ (w->sidechainButton.getButtonText(), "Sidechain: <none><p>");

    // A source track that has been deleted reads as none.
    responder.menuAnswers.push_back (2);
    w->showSidechainMenu();
    ASSERT_EQ (w->sidechainButton.getButtonText(), "Sidechain: Track 2<p>");
    edit->deleteTrack (tracks[1]);
    pump (100);
    w->updateSidechainButtonText();
    EXPECT_EQ (w->sidechainButton.getButtonText(), "Sidechain: <none><p>");

    // Right beside it the routing editor's button, as wide as the bar is high less 4;
    // a click opens the routing editor of this plug-in pointing at the button.
    EXPECT_TRUE (w->sidechainEditorButton.isShowing());
    EXPECT_EQ (w->sidechainEditorButton.getBounds(),
               juce::Rectangle<int> (a.getX() + 180, a.getY() + 4, a.getHeight() - 4, a.getHeight() - 8));
    w->sidechainEditorButton.triggerClick();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return ! responder.callOutContents.empty(); }));
    auto* routing = dynamic_cast<SidechainEditor::EditorComp*> (responder.callOutContents.front().get());
    ASSERT_NE (routing, nullptr);
    EXPECT_EQ (routing->filter.get(), p);
    EXPECT_EQ (responder.callOutAreas.front(), w->sidechainEditorButton.getScreenBounds());
}

TEST_F (PluginWindowChild, SwitchingTheProcessingOffClosesTheWindowBeforeTheInstanceGoes)
{
    auto& p = *plugins[0];
    p.windowState.showAtOnce();
    const juce::Component::SafePointer<juce::Component> window (p.windowState.getWindow());
    ASSERT_NE (window.getComponent(), nullptr);

    p.process = false;
    pump (200);

    EXPECT_EQ (window.getComponent(), nullptr);
    EXPECT_EQ (p.getAudioPluginInstance(), nullptr);
}

namespace
{
    /** A main window of a window manager, whose edit tab shows an edit with the test
        gain plug-in; the plug-in windows follow that window manager's tabs.
    */
    class PluginWindowEditTabChild  : public AppTest
    {
    protected:
        void SetUp() override
        {
            if (! enterChildDisplay())
                GTEST_SKIP() << "started by the plug-in window screen test only";

            AppTest::SetUp();
            projects = ProjectManager::getInstance();
            ASSERT_NE (projects, nullptr);
            projects->loadList();
            project = createListedProject (*projects, temp.folder, "Songs");
            ASSERT_NE (project, nullptr);

            item = createEditItem (*project, "plug-ins");
            ASSERT_NE (item, nullptr);
            mainWindow = windows.createNewWindow();
            tab = mainWindow->getContent().showEdit (item);
            ASSERT_TRUE (waitUntilLoaded (tab));
            ASSERT_NE (tab->getEdit(), nullptr);

            const auto description = describePluginToShow();
            auto* track = tab->getEdit()->getTracksOfType<AudioTrack>().getFirst();
            ASSERT_NE (track, nullptr);
            track->getFilterList()->insertFilter (VSTPlugin::create (description), -1);
            plugin = externalPluginsOf (*tab->getEdit()).front();
            ASSERT_NE (plugin->getAudioPluginInstance(), nullptr);

            installPluginWindows (nullptr, &windows);
        }

        void TearDown() override
        {
            if (! enterChildDisplay())
                return;

            installPluginWindows (nullptr, nullptr);

            if (plugin != nullptr)
                plugin->windowState.deleteWindow();

            windows.closeAllWindows();
            project = nullptr;

            if (projects != nullptr)
                projects->loadList();

            pump (50);
            AppTest::TearDown();
        }

        /** The plug-in put on the edit's first track. */
        virtual juce::PluginDescription describePluginToShow()
        {
            return quorvelle_test::scanIntoKnownList ("VST3", quorvelle_test::testGainBundle().getFullPathName());
        }

        bool windowStaysShowing()
        {
            pump (2 * PluginWindowBase::timerIntervalMs + 100);
            return windowOf (*plugin) != nullptr && windowOf (*plugin)->isShowing();
        }

        bool windowGoesWithin (int ms)
        {
            return quorvelle_test::pumpUntil ([&] { return windowOf (*plugin) == nullptr || ! windowOf (*plugin)->isVisible(); }, ms);
        }

        ProjectManager* projects = nullptr;
        Project::Ptr project;
        ProjectItem::Ptr item;
        WindowManager windows;
        MainWindow* mainWindow = nullptr;
        juce::Component::SafePointer<EditTab> tab;
        VSTPlugin* plugin = nullptr;
    };
}

TEST_F (PluginWindowEditTabChild, TheWindowShowsOnlyWhileTheTabOfItsEditShows)
{
    plugin->windowState.showAtOnce();
    ASSERT_NE (windowOf (*plugin), nullptr);
    EXPECT_TRUE (windowStaysShowing());

    // Another tab to the front: the window goes within one tick and stays hidden.
    mainWindow->getContent().showWorkspace();
    ASSERT_FALSE (tab->isShowing());
    EXPECT_TRUE (windowGoesWithin (PluginWindowBase::timerIntervalMs + 200));
    ASSERT_NE (windowOf (*plugin), nullptr);
    mainWindow->getContent().showEdit (item);
    pump (2 * PluginWindowBase::timerIntervalMs);
    EXPECT_FALSE (windowOf (*plugin)->isVisible());

    // Shown again through its state, it follows the tab again.
    plugin->windowState.showAtOnce();
    EXPECT_TRUE (windowStaysShowing());

    // Kept above everything exactly while the application is the active one.
    EXPECT_EQ (windowOf (*plugin)->isKeptOnTop(), juce::Process::isForegroundProcess());
}

TEST_F (PluginWindowEditTabChild, AWindowWhoseEditNoTabHoldsIsHidden)
{
    auto loose = createEditWithTestGain (1);
    auto* p = externalPluginsOf (*loose).front();
    p->windowState.showAtOnce();
    ASSERT_NE (windowOf (*p), nullptr);

    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return ! windowOf (*p)->isVisible(); }, PluginWindowBase::timerIntervalMs + 200));
}

//==============================================================================
namespace
{
    // The picture that the editor of the test editor plug-in paints: a field of one
    // colour with a square of another inset from its top-left corner.
    constexpr int testEditorWidth = 320, testEditorHeight = 200;
    const juce::Colour testEditorField (0xff2060d0), testEditorMark (0xffe0c020);
    constexpr int testEditorMarkInset = 20, testEditorMarkSize = 40;

    /** Where the pixels of the colour are in the image: their bounding box and count. */
    struct ColourArea
    {
        juce::Rectangle<int> box;
        int count = 0;
    };

    ColourArea findColour (const juce::Image& image, juce::Colour colour)
    {
        ColourArea found;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (coloursMatch (image.getPixelAt (x, y), colour, 6))
                {
                    const juce::Rectangle<int> pixel (x, y, 1, 1);
                    found.box = found.count++ == 0 ? pixel : found.box.getUnion (pixel);
                }

        return found;
    }

    /** The edit-tab fixture with the test editor plug-in hosted in the plug-in host
        child, and an X connection of the test's own to watch and move the child's window.
    */
    class HostedPluginWindowChild  : public PluginWindowEditTabChild
    {
    protected:
        void SetUp() override
        {
            if (! enterChildDisplay())
                GTEST_SKIP() << "started by the plug-in window screen test only";

            x = std::make_unique<XClient> (std::getenv ("DISPLAY"));
            ASSERT_TRUE (x->isConnected());

            // Before the child starts: the close request it is offered.
            x->createWindowManagerAtoms();

            // The application itself is the child, as when it hosts its plug-ins.
            PluginProcessManager::childExecutableOverride = [] { return findApplication(); };
            PluginWindowEditTabChild::SetUp();
        }

        void TearDown() override
        {
            if (! enterChildDisplay())
                return;

            PluginWindowEditTabChild::TearDown();
            UserSettings::getInstance().setValue ("useSeparateProcessForPlugins", false);

            if (auto* deleter = AsyncPluginDeleter::getInstanceWithoutCreating())
                deleter->drain (1000);

            // The last hosted instance takes the manager, and it the child, with it.
            EXPECT_TRUE (quorvelle_test::pumpUntil ([] { return PluginProcessManager::getInstanceWithoutCreating() == nullptr; }, 10000));
            PluginProcessManager::childExecutableOverride = nullptr;
        }

        juce::PluginDescription describePluginToShow() override
        {
            UserSettings::getInstance().setValue ("useSeparateProcessForPlugins", true);
            return quorvelle_test::scanIntoKnownList ("VST3", quorvelle_test::testEditorBundle().getFullPathName());
        }

        HostedPluginInstance* hosted() const
        {
            return dynamic_cast<HostedPluginInstance*> (plugin->getAudioPluginInstance());
        }

        /** The child's window of the editor, once it is on screen; 0 when it is not
            within the time.
        */
        unsigned long waitForChildWindow (int timeoutMs)
        {
            unsigned long window = 0;
            quorvelle_test::pumpUntil ([&] { return (window = x->findViewableWindow ("QuorvelleTestEditor")) != 0; }, timeoutMs);
            return window;
        }

        bool childWindowGoesWithin (int timeoutMs)
        {
            return quorvelle_test::pumpUntil ([&] { return x->findViewableWindow ("QuorvelleTestEditor") == 0; }, timeoutMs);
        }

        /** Takes a picture of the window once the editor has drawn in it, and checks that
            the editor's own drawing is there, below the title bar: the field at the
            window's bottom, centred, and the mark inset from the field's corner.
        */
        void expectEditorDrawnIn (unsigned long window, const juce::String& screenshotName)
        {
            const auto area = x->getScreenBounds (window);
            juce::Image shot;

            // The plug-in paints a little after its window is mapped.
            quorvelle_test::pumpUntil ([&]
            {
                shot = x->grabScreen (area);
                return findColour (shot, testEditorMark).count > 0;
            }, 5000);

            pump (100);
            shot = x->grabScreen (area);
            saveScreenshot (x->grabScreen ({ 0, 0, 1280, 1024 }), screenshotName);

            const auto field = findColour (shot, testEditorField);
            const auto mark = findColour (shot, testEditorMark);
            const juce::Rectangle<int> markArea (testEditorMarkInset, testEditorMarkInset, testEditorMarkSize, testEditorMarkSize);

            EXPECT_EQ (field.box.getWidth(), testEditorWidth) << screenshotName << " " << area.toString();
            EXPECT_EQ (field.box.getHeight(), testEditorHeight) << screenshotName;
            EXPECT_EQ (field.count, testEditorWidth * testEditorHeight - testEditorMarkSize * testEditorMarkSize) << screenshotName;
            EXPECT_EQ (mark.count, testEditorMarkSize * testEditorMarkSize) << screenshotName;
            EXPECT_EQ (mark.box, markArea + field.box.getPosition()) << screenshotName;

            // Under a title bar of the window's own, within a thin border.
            EXPECT_GE (field.box.getY(), 20) << screenshotName;
            EXPECT_LE (area.getHeight() - field.box.getBottom(), 4) << screenshotName;
            EXPECT_LE (std::abs (field.box.getCentreX() - area.getWidth() / 2), 1) << screenshotName;
            EXPECT_EQ (findColour (shot.getClippedImage ({ 0, 0, area.getWidth(), field.box.getY() }), testEditorField).count, 0)
                << screenshotName << " title bar";

            // The title bar is the application's, not the framework's own: its title and
            // close button are where, and of the shape, the application's look draws them
            // (their shades depend on whether the window is active).
            const juce::Rectangle<int> titleBar (0, 0, area.getWidth(), field.box.getY());
            EXPECT_GT (inkOverlap (shot, titleBar, LookAndFeelInstances::getInstance()->lookAndFeel), 0.65) << screenshotName;

            juce::LookAndFeel_V4 frameworks;
            EXPECT_LT (inkOverlap (shot, titleBar, &frameworks), 0.5) << screenshotName;
        }

        /** How far the ink (what stands out from the strip) in the area of the picture
            lies where a window of the child's kind (the plug-in's name, a close button, a
            title bar drawn by the window) of the picture's size has it in that look: the
            pixels inked in both over those inked in either.
        */
        static double inkOverlap (const juce::Image& shot, juce::Rectangle<int> area, juce::LookAndFeel* look)
        {
            juce::DocumentWindow reference ("QuorvelleTestEditor", juce::Colours::darkgrey, juce::DocumentWindow::closeButton, false);
            reference.setLookAndFeel (look);
            reference.setUsingNativeTitleBar (false);
            reference.setSize (shot.getWidth(), shot.getHeight());
            const auto drawn = reference.createComponentSnapshot (reference.getLocalBounds(), true, 1.0f);
            reference.setLookAndFeel (nullptr);

            // Ink on a row: unlike the strip's colour at that row's left end.
            auto isInk = [] (const juce::Image& image, int x, int y)
            {
                return ! coloursMatch (image.getPixelAt (x, y), image.getPixelAt (3, y), 40);
            };

            int both = 0, either = 0;

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX() + 3; x < area.getRight() - 3; ++x)
                {
                    const bool a = isInk (shot, x, y), b = isInk (drawn, x, y);
                    both += a && b ? 1 : 0;
                    either += a || b ? 1 : 0;
                }

            return either > 0 ? (double) both / either : 0.0;
        }

        std::unique_ptr<XClient> x;
    };
}

TEST_F (HostedPluginWindowChild, TheEditorOpensInTheChildReportsToTheWindowStateAndReopensInARestartedChild)
{
    auto* instance = hosted();
    ASSERT_NE (instance, nullptr) << "the plug-in runs in this process";
    ASSERT_TRUE (instance->hasEditor());
    auto* manager = PluginProcessManager::getInstanceWithoutCreating();
    ASSERT_NE (manager, nullptr);
    quorvelle_test::CapturingLogger logger;

    // Opened through the window state, where it was last.
    plugin->windowState.lastBounds = { 200, 150, 1, 1 };
    plugin->windowState.showAtOnce();
    EXPECT_TRUE (instance->isChildWindowOpen());

    auto window = waitForChildWindow (10000);
    ASSERT_NE (window, 0u) << "the child's window never showed";
    EXPECT_EQ (x->getScreenBounds (window).getPosition(), juce::Point<int> (200, 150));

    // Its whole area comes back to the window state.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return plugin->windowState.lastBounds == x->getScreenBounds (window); }, 5000))
        << plugin->windowState.lastBounds.toString() << " against " << x->getScreenBounds (window).toString();
    expectEditorDrawnIn (window, "hosted plugin window");

    // The child asks now and then whether the edit is on screen: with another tab in
    // front its window goes, with the edit's tab back it comes again.
    mainWindow->getContent().showWorkspace();
    ASSERT_FALSE (tab->isShowing());
    EXPECT_TRUE (childWindowGoesWithin (PluginSlaveProcess::editShowingPollMs + 2000));
    EXPECT_TRUE (instance->isChildWindowOpen());
    mainWindow->getContent().showEdit (item);
    window = waitForChildWindow (PluginSlaveProcess::editShowingPollMs + 2000);
    ASSERT_NE (window, 0u) << "the window did not come back with the edit's tab";

    // Moved on the screen: the new place reaches the window state.
    const auto moved = x->getScreenBounds (window).withPosition (420, 330);
    x->moveAndResize (window, moved);
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return plugin->windowState.lastBounds == moved; }, 5000))
        << plugin->windowState.lastBounds.toString();

    // Closed on the screen: the window state decides, as for a close by the user, and
    // the child's window goes with its stand-in here.
    x->requestClose (window);
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return plugin->windowState.wasClosedByUser(); }, 5000));
    EXPECT_EQ (plugin->windowState.getWindow(), nullptr);
    EXPECT_FALSE (instance->isChildWindowOpen());
    EXPECT_TRUE (childWindowGoesWithin (5000));

    // Opened again by the user: back where it was moved to.
    plugin->windowState.openedByUser();
    window = waitForChildWindow (10000);
    ASSERT_NE (window, 0u);
    EXPECT_EQ (x->getScreenBounds (window).getPosition(), moved.getPosition());

    // Escape pressed in the child's window goes to the application, which closes the
    // window as the user asked.
    expectEditorDrawnIn (window, "hosted plugin window reopened");
    x->sendKey (window, XK_Escape);
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return plugin->windowState.wasClosedByUser(); }, 5000));
    EXPECT_TRUE (childWindowGoesWithin (5000));

    plugin->windowState.openedByUser();
    window = waitForChildWindow (10000);
    ASSERT_NE (window, 0u);

    // The child killed with the window open: the application goes on, the plug-in keeps
    // its window state, and the child started in its place opens the window again.
    const int pid = manager->getChildProcessId();
    ASSERT_GT (pid, 0);
    ASSERT_EQ (::kill (pid, SIGKILL), 0);
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return manager->isRestartPending(); }, 5000));
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return logger.getLines().joinIntoString ("\n").contains ("----- Plugin Host Process Lost"); }, 5000));

    // It ran none of the plug-in's code when it was killed: the plug-in is not to blame.
    EXPECT_FALSE (instance->hasFailed());
    EXPECT_TRUE (childWindowGoesWithin (5000));
    EXPECT_EQ (hosted(), instance);
    EXPECT_NE (plugin->windowState.getWindow(), nullptr);
    EXPECT_TRUE (instance->isChildWindowOpen());

    // The restart timer's own delay, then the new child's window.
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return manager->isChildRunning() && ! manager->isRestartPending(); },
                                           PluginProcessManager::restartDelayMs + 10000));
    EXPECT_NE (manager->getChildProcessId(), pid);
    window = waitForChildWindow (10000);
    ASSERT_NE (window, 0u) << "the restarted child did not open the window";
    EXPECT_EQ (x->getScreenBounds (window).getPosition(), moved.getPosition());
    expectEditorDrawnIn (window, "hosted plugin window after restart");

    // Closed from here, the child's window goes too.
    plugin->windowState.deleteWindow();
    EXPECT_FALSE (instance->isChildWindowOpen());
    EXPECT_TRUE (childWindowGoesWithin (5000));
}

TEST (PluginWindowScreenTest, WindowsBehaveInARealWindowSystem)
{
    if (! findProgram ("Xvfb").existsAsFile())
        GTEST_SKIP() << "Xvfb is not installed";

    expectChildTestsPass ("PluginWindowChild.*:PluginWindowEditTabChild.*", "12 tests");
}

TEST (PluginWindowScreenTest, AHostedPluginsEditorShowsInAWindowOfThePluginHostChild)
{
    if (! findProgram ("Xvfb").existsAsFile())
        GTEST_SKIP() << "Xvfb is not installed";

    expectChildTestsPass ("HostedPluginWindowChild.*", "1 test");
}

//==============================================================================
namespace
{
    const juce::String windowLinePrefix ("WINDOW ");

    /** The known LSP compressor, or an empty description when it is not installed. */
    juce::PluginDescription findLv2Compressor()
    {
        return quorvelle_test::scanIntoKnownList ("LV2", quorvelle_test::lspCompressorURI);
    }
}

// Runs only as the child of the editor screenshot test: opens the editors, says where
// they are, and waits until the parent has looked.
TEST (PluginEditorScreenChild, ShowsTheEditorsUntilTheTestHasLooked)
{
    const auto doneFile = juce::File (juce::SystemStats::getEnvironmentVariable (doneFileVariable, {}));

    if (doneFile == juce::File() || ! enterChildDisplay())
        GTEST_SKIP() << "started by the plug-in editor screen test only";

    auto edit = createEditWithTestGain (2);
    auto plugins = externalPluginsOf (*edit);
    ASSERT_EQ (plugins.size(), 2u);

    const auto lv2 = findLv2Compressor();

    if (lv2.name.isNotEmpty())
    {
        auto& list = *edit->getTracksOfType<AudioTrack>()[1]->getFilterList();
        list.insertFilter (VSTPlugin::create (lv2), -1);
        plugins = externalPluginsOf (*edit);
    }

    // The test plug-in on track 1 and, when installed, the compressor on track 2.
    std::vector<VSTPlugin*> shown { plugins[0] };

    if (plugins.size() > 2)
        shown.push_back (plugins[2]);

    // One above the other, both within the 1280 × 1024 screen.
    int y = 40;

    for (auto* p : shown)
    {
        ASSERT_NE (p->getAudioPluginInstance(), nullptr) << p->getLoadError();
        p->windowState.lastBounds = { 40, y, 600, 500 };
        p->windowState.showAtOnce();
        auto* w = windowOf (*p);
        ASSERT_NE (w, nullptr);
        y = w->getBottom() + 30;

        // The first one locked, so that both padlocks show.
        if (p == shown.front())
            w->lockButton.triggerClick();

        std::cout << windowLinePrefix << w->getName() << "|" << w->getBounds().toString()
                  << "|" << w->getTitleBarArea().toString() << "|" << w->lockButton.getBounds().toString()
                  << "|" << w->getContentComponent()->getBounds().toString() << std::endl;
    }

    pump (300);
    std::cout << "READY " << shown.size() << std::endl;

    const auto end = juce::Time::getMillisecondCounter() + 60000;

    while (! doneFile.exists() && juce::Time::getMillisecondCounter() < end)
        pump (50);

    EXPECT_TRUE (doneFile.exists());
}

TEST (PluginWindowScreenTest, RealEditorsShowUnderTheTitleBarWithItsLock)
{
    if (! findProgram ("Xvfb").existsAsFile())
        GTEST_SKIP() << "Xvfb is not installed";

    ChildOnDisplay run;
    const auto doneFile = run.temp.folder.getChildFile ("looked");
    ASSERT_TRUE (run.start ("PluginEditorScreenChild.*", { std::string (doneFileVariable) + "=" + doneFile.getFullPathName().toStdString() }))
        << run.server.getOutput();

    XClient x (run.server.displayName);
    ASSERT_TRUE (x.isConnected());

    EXPECT_TRUE (waitFor ([&] { return run.getOutput().contains ("READY") || run.child.waitForExit (0); }, 60000));
    ASSERT_TRUE (run.getOutput().contains ("READY")) << run.getOutput();
    // Windows of the plug-ins' own (a first-run greeting, which may come a while after
    // the editor) go to the screen's far corner while the editors paint.
    juce::StringArray titles;

    for (auto& line : juce::StringArray::fromLines (run.getOutput()))
        if (line.startsWith (windowLinePrefix))
            titles.add (line.substring (windowLinePrefix.length()).upToFirstOccurrenceOf ("|", false, false));

    const juce::Point<int> farCorner (1279, 1023);

    for (const auto end = juce::Time::getMillisecondCounter() + 4000; juce::Time::getMillisecondCounter() < end;)
    {
        for (auto& [window, name] : x.listViewableWindows())
            if (! titles.contains (name) && x.getScreenBounds (window).getPosition() != farCorner)
                x.moveAndResize (window, x.getScreenBounds (window).withPosition (farCorner));

        juce::Thread::sleep (100);
    }
    saveScreenshot (x.grabScreen ({ 0, 0, 1280, 1024 }), "plugin windows");

    int windowsSeen = 0;

    for (auto& line : juce::StringArray::fromLines (run.getOutput()))
    {
        if (! line.startsWith (windowLinePrefix))
            continue;

        const auto parts = juce::StringArray::fromTokens (line.substring (windowLinePrefix.length()), "|", {});
        ASSERT_EQ (parts.size(), 5) << line;
        const auto title = parts[0];
        const auto bounds = juce::Rectangle<int>::fromString (parts[1]);
        const auto titleBar = juce::Rectangle<int>::fromString (parts[2]);
        const auto lock = juce::Rectangle<int>::fromString (parts[3]);
        const auto content = juce::Rectangle<int>::fromString (parts[4]);

        const auto window = x.findViewableWindow (title);
        ASSERT_NE (window, 0u) << title;
        const auto area = x.getScreenBounds (window);
        EXPECT_EQ (area, bounds) << title;

        const auto shot = x.grabScreen (area);
        saveScreenshot (shot, "plugin window " + juce::String (windowsSeen + 1));
        ++windowsSeen;

        auto inkIn = [&] (juce::Rectangle<int> r, juce::Colour background, int tolerance)
        {
            return countPixelsUnlike (shot, r, background, tolerance);
        };

        // The title bar: a plain strip between the close button and the lock, with the
        // title centred in it; the close button is red at the left, the padlock stands
        // out from the strip at the right.
        const auto strip = shot.getPixelAt (titleBar.getRight() - 40, titleBar.getY() + 2);
        EXPECT_EQ (inkIn ({ titleBar.getRight() - 45, titleBar.getY() + 1, 8, 3 }, strip, 8), 0) << title;
        EXPECT_GT (inkIn ({ titleBar.getCentreX() - 50, titleBar.getY() + 4, 100, titleBar.getHeight() - 8 }, strip, 40), 20) << title << " title text";
        EXPECT_GT (inkIn (lock, strip, 60), 20) << title << " padlock";
        EXPECT_EQ (inkIn ({ lock.getRight() + 1, lock.getY(), 3, lock.getHeight() }, strip, 8), 0) << title << " right of the padlock";

        auto redIn = [&] (juce::Rectangle<int> r)
        {
            int n = 0;
            for (int py = r.getY(); py < r.getBottom(); ++py)
                for (int px = r.getX(); px < r.getRight(); ++px)
                    if (const auto c = shot.getPixelAt (px, py); c.getRed() > c.getGreen() + 80)
                        ++n;
            return n;
        };

        EXPECT_GT (redIn (titleBar.withWidth (titleBar.getHeight())), 20) << title << " close button";

        // The first window is locked: its padlock is red, the other's is not.
        if (windowsSeen == 1)
            EXPECT_GT (redIn (lock), 20) << title << " locked padlock";
        else
            EXPECT_EQ (redIn (lock), 0) << title << " open padlock";

        // The editor below the title bar: a drawing of many colours.
        const auto editorCorner = shot.getPixelAt (content.getX() + 1, content.getY() + 1);
        EXPECT_GT (inkIn (content, editorCorner, 30), content.getWidth() * content.getHeight() / 50) << title << " editor drawing";

        std::set<juce::uint32> colours;
        for (int py = content.getY(); py < content.getBottom(); py += 2)
            for (int px = content.getX(); px < content.getRight(); px += 2)
                colours.insert (shot.getPixelAt (px, py).getARGB() & 0xf0f0f0);

        EXPECT_GE (colours.size(), 8u) << title << " editor colours";
    }

    EXPECT_GE (windowsSeen, 1);

    if (findLv2Compressor().name.isEmpty())
        std::cout << "lsp-plugins-lv2 is not installed: only the test plug-in's editor was shown" << std::endl;
    else
        EXPECT_EQ (windowsSeen, 2) << run.getOutput();

    doneFile.create();
    EXPECT_TRUE (run.child.waitForExit (20000)) << run.getOutput();
    EXPECT_TRUE (WIFEXITED (run.child.status) && WEXITSTATUS (run.child.status) == 0) << run.getOutput();
}

//==============================================================================
namespace
{
    /** The test editor plug-in (a known picture) on a track, with no picture stored. */
    class PluginSnapshotChild  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! enterChildDisplay())
                GTEST_SKIP() << "started by the plug-in window screen test only";

            PluginThumbnailImages::getPluginImagesFolder().deleteRecursively();
            const auto description = quorvelle_test::scanIntoKnownList ("VST3", quorvelle_test::testEditorBundle().getFullPathName());

            quorvelle_test::TestEditSetup setup;
            setup.addFilters = [description] (int, AudioFilterList& list) { list.insertFilter (VSTPlugin::create (description), -1); };
            edit = quorvelle_test::createTestEdit (setup);
            plugin = externalPluginsOf (*edit).front();
            ASSERT_NE (plugin->getAudioPluginInstance(), nullptr) << plugin->getLoadError();

            key = PluginLibrary::getPluginKey (plugin->description);
            imageFile = PluginThumbnailImages::getPluginImagesFolder().getChildFile (juce::File::createLegalFileName (key) + ".png");
            // The library follows the known list when its change message arrives.
            ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return library->findPlugin (key).isValid(); }));
        }

        void TearDown() override
        {
            if (plugin != nullptr)
                plugin->windowState.deleteWindow();

            plugin = nullptr;
            edit.reset();
            pump (50);
        }

        /** Opens the window at (100, 100) and waits until the editor has drawn in it. */
        VSTWindow* openPainted()
        {
            plugin->windowState.lastBounds = { 100, 100, 1, 1 };
            plugin->windowState.showAtOnce();
            auto* w = windowOf (*plugin);

            if (w != nullptr)
                quorvelle_test::pumpUntil ([&] { return findColour (PluginThumbnailImages::captureWindow (*w), testEditorMark).count > 0; }, 5000);

            return w;
        }

        /** The stored picture, null when there is none. */
        juce::Image storedPicture() const
        {
            return juce::ImageFileFormat::loadFrom (imageFile);
        }

        TempFolder temp;
        juce::SharedResourcePointer<PluginLibrary> library;
        std::unique_ptr<Edit> edit;
        VSTPlugin* plugin = nullptr;
        juce::String key;
        juce::File imageFile;
    };
}

TEST_F (PluginSnapshotChild, TheCameraStoresTheEditorWithoutTheTitleBarAndReplacesItOnEachClick)
{
    auto* w = openPainted();
    ASSERT_NE (w, nullptr);
    ASSERT_FALSE (imageFile.exists()) << "the automatic picture is two seconds away";

    // The editor is 320 × 200 in a window of 330 × 231 (26 title bar, 5 each side below).
    ASSERT_EQ (w->getBounds(), juce::Rectangle<int> (100, 100, 330, 231));

    // A click of the mouse on the camera, as a person makes it.
    const auto camera = w->snapshotButton.getScreenBounds().getCentre();
    ASSERT_TRUE (runXdotool (std::getenv ("DISPLAY"), { "mousemove", std::to_string (camera.x), std::to_string (camera.y), "click", "1" }));
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return storedPicture().isValid(); }));

    // The window less 27 rows at the top and one column or row at the other sides is
    // 328 × 203, stored at 512 × 316: a factor of 512 / 328.
    const auto picture = storedPicture();
    EXPECT_EQ (picture.getBounds(), juce::Rectangle<int> (512, 316));
    saveScreenshot (picture, "plugin snapshot");

    // The editor began 4 pixels in and one row above the kept part.
    const double factor = 512.0 / 328.0;
    const auto field = findColour (picture, testEditorField).box;
    EXPECT_NEAR (field.getX(), 4 * factor, 2.0);
    EXPECT_NEAR (field.getY(), 0, 1.0);
    EXPECT_NEAR (field.getRight(), 324 * factor, 2.0);
    EXPECT_NEAR (field.getBottom(), 199 * factor, 2.0);

    const auto mark = findColour (picture, testEditorMark).box;
    EXPECT_NEAR (mark.getX(), 24 * factor, 2.0);
    EXPECT_NEAR (mark.getY(), 19 * factor, 2.0);
    EXPECT_NEAR (mark.getWidth(), testEditorMarkSize * factor, 3.0);

    // No title bar and no close button in it: nothing red at the top left.
    int red = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            if (const auto c = picture.getPixelAt (x, y); c.getRed() > c.getGreen() + 80)
                ++red;
    EXPECT_EQ (red, 0);

    // The library knows where it is.
    EXPECT_EQ (library->findPlugin (key)[ModelIds::icon].toString(), imageFile.getFullPathName());

    // A damaged picture is replaced by the next click, in the same file.
    ASSERT_TRUE (imageFile.replaceWithText ("not a picture"));
    ASSERT_FALSE (storedPicture().isValid());
    w->snapshotButton.triggerClick();
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return storedPicture().isValid(); }));
    EXPECT_EQ (storedPicture().getBounds(), juce::Rectangle<int> (512, 316));
    EXPECT_EQ (PluginThumbnailImages::getPluginImagesFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (PluginSnapshotChild, TheWindowTakesAPictureTwoSecondsAfterItOpensUnlessThePluginHasOne)
{
    const auto opened = juce::Time::getMillisecondCounter();
    auto* w = openPainted();
    ASSERT_NE (w, nullptr);

    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return storedPicture().isValid(); }, VSTWindow::automaticSnapshotDelayMs + 5000));
    EXPECT_GE ((int) (juce::Time::getMillisecondCounter() - opened), VSTWindow::automaticSnapshotDelayMs - 100);
    EXPECT_GT (findColour (storedPicture(), testEditorMark).count, 100);

    // With a picture the window takes none.
    const auto before = imageFile.getLastModificationTime();
    juce::MemoryBlock bytes;
    ASSERT_TRUE (imageFile.loadFileAsData (bytes));
    EXPECT_EQ (w->takeAutomaticSnapshot(), juce::String());
    juce::MemoryBlock after;
    ASSERT_TRUE (imageFile.loadFileAsData (after));
    EXPECT_EQ (after, bytes);
    EXPECT_EQ (imageFile.getLastModificationTime(), before);

    // An icon whose file has gone: a new picture, under the image folder.
    auto entry = library->findPlugin (key);
    entry.setProperty (ModelIds::icon, temp.folder.getChildFile ("moved away.png").getFullPathName(), nullptr);
    EXPECT_EQ (w->takeAutomaticSnapshot(), imageFile.getFullPathName());
    EXPECT_EQ (entry[ModelIds::icon].toString(), imageFile.getFullPathName());
}

TEST_F (PluginSnapshotChild, TheCameraSitsLeftOfTheLockAndFollowsTheColourScheme)
{
    auto* w = openPainted();
    ASSERT_NE (w, nullptr);
    ASSERT_TRUE (w->snapshotButton.isShowing());
    EXPECT_FALSE (w->snapshotButton.getWantsKeyboardFocus());

    // The strip of at most 40 pixels left of the lock's 36, 6 in from every side.
    const auto fullSize = w->getBounds();
    struct Case { int width, x, buttonWidth; };
    const Case cases[] = { { 330, 330 - 36 - 40 + 6, 28 }, { 90, 20, 28 }, { 60, 6, 12 }, { 48, 6, 0 }, { 36, 6, 0 } };

    for (auto& c : cases)
    {
        w->setSize (c.width, fullSize.getHeight());
        const auto a = w->getTitleBarArea();
        ASSERT_EQ (a.getWidth(), c.width);
        EXPECT_EQ (w->snapshotButton.getBounds(), juce::Rectangle<int> (c.x, a.getY() + 6, c.buttonWidth, a.getHeight() - 12)) << c.width;
    }

    w->setBounds (fullSize);
    pump (100);

    // Drawn like the open padlock, in black or white by the scheme's background, while
    // the mouse is elsewhere.
    ASSERT_TRUE (runXdotool (std::getenv ("DISPLAY"), { "mousemove", "1270", "1010" }));
    pump (100);
    XClient x (std::getenv ("DISPLAY"));
    ASSERT_TRUE (x.isConnected());

    for (const bool light : { false, true })
    {
        LookAndFeelInstances::getInstance()->setLightColourScheme (light);
        pump (200);
        const auto c = schemeColours.backgroundContrastColour;
        const auto other = light ? juce::Colours::white : juce::Colours::black;
        ASSERT_EQ (c.withAlpha (1.0f), light ? juce::Colours::black : juce::Colours::white);
        EXPECT_GT (countPixels (w->snapshotButton, c, 10), 10) << light;
        EXPECT_EQ (countPixels (w->snapshotButton, other.withAlpha (c.getFloatAlpha()), 10), 0) << light;
        saveScreenshot (x.grabScreen (w->getBounds().expanded (10)), light ? "plugin window camera light" : "plugin window camera default");
    }

    LookAndFeelInstances::getInstance()->setLightColourScheme (false);
}

TEST (PluginWindowScreenTest, EditorPicturesComeFromTheRealWindow)
{
    if (! findProgram ("Xvfb").existsAsFile() || ! findProgram ("xdotool").existsAsFile())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";

    expectChildTestsPass ("PluginSnapshotChild.*", "3 tests");
}
