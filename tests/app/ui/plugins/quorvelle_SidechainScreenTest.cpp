// The status displays of a main window's content and the side-chain editor in its
// call-out box, in real windows under Xvfb: the test binary shows them in a child
// process of its own, and the test looks at the screen from outside.

#include "../../quorvelle_XTestSupport.h"
#include "../widgets/quorvelle_FakeMousePointer.h"

#include <ui/ColourScheme.h>
#include <ui/LookAndFeelInstances.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/plugins/SidechainEditor.h>
#include <ui/widgets/ModalHelpers.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_CompressorFilter.h>
#include <quorvelle_TestEdits.h>

#include <X11/Xlib.h>
#include <sys/wait.h>
#include <cstdlib>
#include <iostream>

using namespace quorvelle_app_test;

namespace
{
    // The parent test sets this to 1 in the child's environment. Without it the child test skips,
    // so an ordinary run of the whole binary opens no window.
    const char* const childVariable = "QUORVELLE_STATUS_SCREEN_CHILD";
    // Carries the X server's display name to the child, which copies it into DISPLAY itself.
    const char* const displayVariable = "QUORVELLE_STATUS_SCREEN_DISPLAY";
    // Shared by both processes: the child names its window with it, and the parent finds the
    // window on screen by it.
    const char* const windowTitle = "Quorvelle status displays";

    // The content takes the top 240 of the 320 rows. The strip of 80 left below holds the button
    // and the tooltip area, which both start at y 260, so neither covers the status displays.
    constexpr int windowWidth = 900, windowHeight = 320, contentHeight = 240;
    const juce::Rectangle<int> buttonArea (60, 260, 90, 30), tipArea (300, 260, 200, 40);

    struct TipComp  : public juce::Component,
                      public juce::SettableTooltipClient
    {
        void paint (juce::Graphics& g) override     { g.fillAll (schemeColours.dark); }
    };

    struct ScreenWindow  : public juce::Component
    {
        ScreenWindow()
        {
            setName (windowTitle);
            setOpaque (true);
            addAndMakeVisible (content);
            addAndMakeVisible (button);
            addAndMakeVisible (tip);
            tip.setTooltip ("Routes the side-chain of the compressor$vstfilter");
            // The size comes last because it triggers resized(), which places the three children.
            setSize (windowWidth, windowHeight);
        }

        void resized() override
        {
            content.setBounds (0, 0, windowWidth, contentHeight);
            button.setBounds (buttonArea);
            tip.setBounds (tipArea);
        }

        void paint (juce::Graphics& g) override     { g.fillAll (schemeColours.background); }
        // Only records the request. The window stays up until the child's polling loop sees the
        // flag and takes the boxes down in order.
        void userTriedToCloseWindow() override      { closed = true; }

        MainWindowContent content;
        juce::TextButton button { "Side-chain" };
        TipComp tip;
        bool closed = false;
    };

    // Finds the first line that starts with the tag and a space, and parses what follows: "EDITOR
    // 400 300 450 130" gives x 400, y 300, width 450, height 130. A tag not yet printed gives an
    // empty rectangle, so callers can poll for a width above 0.
    juce::Rectangle<int> readRectangle (const juce::String& output, const juce::String& tag)
    {
        for (auto& line : juce::StringArray::fromLines (output))
            if (line.startsWith (tag + " "))
                return juce::Rectangle<int>::fromString (line.fromFirstOccurrenceOf (" ", false, false));

        return {};
    }
}

// Runs only as the child of the screen test. A plain test, so that nothing reaches the
// windowing system before the display is set.
TEST (SidechainScreenChild, ShowsTheDisplaysAndTheEditorUntilClosed)
{
    if (juce::SystemStats::getEnvironmentVariable (childVariable, {}).isEmpty())
        GTEST_SKIP() << "started by the status screen test only";

    setenv ("DISPLAY", juce::SystemStats::getEnvironmentVariable (displayVariable, {}).toRawUTF8(), 1);
    // Xlib's default handler ends the process on a protocol error; this one ignores the error so
    // the child carries on.
    XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });

    auto& instances = *LookAndFeelInstances::getInstance();

    if (instances.lookAndFeel == nullptr)
        instances.createLookAndFeels();

    // The scheme is fixed because the parent's wire check expects a wire brighter than the
    // editor's background.
    instances.setLightColourScheme (false);

    // Two tracks; the second's compressor takes the first as its side-chain source.
    quorvelle_test::TestEditSetup setup;
    setup.numTracks = 2;
    setup.addFilters = [] (int track, quorvelle_engine::AudioFilterList& list)
    {
        // Track indexes count from 0, so this is the track named Bass further down.
        if (track == 1)
            list.insertFilter (quorvelle_engine::AudioFilterList::createDefaultFilterState (
                                   quorvelle_engine::CompressorFilter::xmlTypeName), -1);
    };

    auto edit = quorvelle_test::createTestEdit (setup);
    ASSERT_NE (edit, nullptr);

    auto tracks = edit->getTracksOfType<quorvelle_engine::AudioTrack>();
    ASSERT_EQ (tracks.size(), 2);
    tracks[0]->setName ("Kick");
    tracks[1]->setName ("Bass");

    quorvelle_engine::AudioFilter* compressor = nullptr;

    for (auto* f : tracks[1]->getFilterList()->getFilters())
        if (dynamic_cast<quorvelle_engine::CompressorFilter*> (f) != nullptr)
            compressor = f;

    ASSERT_NE (compressor, nullptr);
    compressor->sidechainSourceID = tracks[0]->itemID;
    compressor->addSidechainConnection (0, 0);
    // This second connection is the one whose midpoint is printed as WIRE below.
    compressor->addSidechainConnection (2, 2);

    // The rollover help reads the tooltip of the component the pointer stand-in names.
    FakeMousePointer pointer;
    ScreenWindow window;
    pointer.underMouse = &window.tip;

    window.setTopLeftPosition (40, 40);
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowHasCloseButton
                          | juce::ComponentPeer::windowAppearsOnTaskbar);
    window.setVisible (true);
    // The test itself occupies the message thread, so windows are shown and painted only while it
    // runs the dispatch loop. This gives the window time to appear before the box is opened
    // against its button.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    showSidechainEditor (*compressor, window.button);
    // Lets the call-out box be laid out before its editor's screen position is read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);

    // The test finds the editor where its call-out box put it.
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::CallOutBox*> (juce::Desktop::getInstance().getComponent (i)))
            for (auto* child : box->getChildren())
                if (auto* editor = dynamic_cast<SidechainEditor::EditorComp*> (child))
                    std::cout << "EDITOR " << editor->getScreenBounds().toString() << std::endl
                              << "WIRE " << juce::Rectangle<int> (1, 1).withPosition (editor->getConnectionLine ({ 2, 2 }).getPointAlongLineProportionally (0.5f).roundToInt()
                                                                                   + editor->getScreenPosition()).toString() << std::endl;

    // ROLLOVER is printed last, and the parent waits for that tag, so the other lines are already
    // in the file by then. Each std::endl flushes, which lets the parent read them while the child
    // still runs.
    std::cout << "RETRO " << window.content.getRetrospectiveDisplay().getScreenBounds().toString() << std::endl
              << "ROLLOVER " << window.content.getRolloverHelpDisplay().getScreenBounds().toString() << std::endl;

    // A limit of 60 seconds, so the child ends even if no close request ever comes.
    const auto end = juce::Time::getMillisecondCounter() + 60000;

    while (! window.closed && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    // Fails when the loop ran out of time, which gives the process a non-zero exit status for the
    // parent to see.
    EXPECT_TRUE (window.closed);

    // The box holds the editor, which holds the plug-in: both go before the edit does.
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (auto* box = dynamic_cast<juce::CallOutBox*> (juce::Desktop::getInstance().getComponent (i)))
            box->dismiss();

    // A dismissed box goes away only once its message is handled, so the loop must run again, for
    // at most 5 seconds.
    const auto boxesGone = juce::Time::getMillisecondCounter() + 5000;

    // The test's own window is still on the desktop, so one remaining component means the boxes
    // are gone.
    while (juce::Desktop::getInstance().getNumComponents() > 1 && juce::Time::getMillisecondCounter() < boxesGone)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_LE (juce::Desktop::getInstance().getNumComponents(), 1);
}

using SidechainScreenTest = XvfbScreenTest;

// Starts the child, reads the screen rectangles it prints, and checks pixels of a single
// screenshot at those places. It then closes the window through X and requires a clean exit.
TEST_F (SidechainScreenTest, TheStatusDisplaysAndTheSidechainEditorShowOnScreen)
{
    const AppHome home (temp.folder);
    const auto output = temp.folder.getChildFile ("child.txt");
    ChildProcess child;
    ASSERT_TRUE (startTestInChild (child, "SidechainScreenChild.ShowsTheDisplaysAndTheEditorUntilClosed", home, server.displayName,
                                   { std::string (childVariable) + "=1", std::string (displayVariable) + "=" + server.displayName },
                                   output));

    unsigned long window = 0;
    // The wait also ends when the child has exited, so an early failure shows at once instead of
    // after 30 seconds. The window id is then still 0, and the next check prints the child's
    // output.
    EXPECT_TRUE (waitFor ([&] { return (window = x->findViewableWindow (windowTitle)) != 0 || child.waitForExit (0); }, 30000));
    ASSERT_NE (window, 0u) << output.loadFileAsString();

    EXPECT_TRUE (waitFor ([&] { return readRectangle (output.loadFileAsString(), "ROLLOVER").getWidth() > 0; }, 10000));
    juce::Thread::sleep (1000);     // the rollover help has looked under the pointer

    const auto text = output.loadFileAsString();
    const auto editorArea = readRectangle (text, "EDITOR");
    const auto retroArea = readRectangle (text, "RETRO");
    const auto rolloverArea = readRectangle (text, "ROLLOVER");
    const auto wirePoint = readRectangle (text, "WIRE").getPosition();
    // The sampling offsets below rely on this size: the furthest, 315 + 60 = 375, must fall inside
    // the 450. A missing EDITOR line also stops here, with width 0.
    ASSERT_EQ (editorArea.getWidth(), 450) << text;
    ASSERT_EQ (editorArea.getHeight(), 130) << text;

    // The grab starts at 0, 0, so the child's screen coordinates index the image directly.
    const juce::Rectangle<int> screen (0, 0, 1280, 1024);
    const auto shot = x->grabScreen (screen);
    saveScreenshot (shot, "status displays and side-chain editor");

    auto inkIn = [&] (juce::Rectangle<int> r, juce::Colour background, int tolerance)
    {
        return countPixelsUnlike (shot, r, background, tolerance);
    };

    // The status row continues the tab bar's colour; the retrospective icon is drawn
    // on it, and the rollover line shows the tooltip's text at its right end only.
    const auto barColour = shot.getPixelAt (rolloverArea.getX() + 3, rolloverArea.getY() + 3);
    EXPECT_GT (inkIn (retroArea, barColour, 20), 40) << describe (barColour);
    EXPECT_GT (inkIn (rolloverArea.withTrimmedLeft (rolloverArea.getWidth() / 2), barColour, 40), 60);
    // The leftmost 40 pixels must be bare, which shows that the text is not drawn from the left.
    EXPECT_EQ (inkIn (rolloverArea.withWidth (40), barColour, 40), 0);

    // The editor: the connectors' fill left and right, a wire's white across the middle.
    const auto editorBackground = shot.getPixelAt (editorArea.getCentreX(), editorArea.getBottom() - 3);
    const auto sourceFill = shot.getPixelAt (editorArea.getX() + 15 + 4, editorArea.getY() + 3);
    const auto inputFill = shot.getPixelAt (editorArea.getX() + 315 + 60, editorArea.getY() + 3);
    // Checked before the two fills are compared, since two samples of plain background would match
    // each other as well.
    EXPECT_FALSE (coloursMatch (sourceFill, editorBackground, 20)) << describe (sourceFill);
    EXPECT_TRUE (coloursMatch (sourceFill, inputFill, 20)) << describe (inputFill);

    const auto wire = shot.getPixelAt (wirePoint.x, wirePoint.y);
    // Perceived brightness runs from 0 to 1, so the wire must be lighter by a fifth of the scale.
    EXPECT_GT (wire.getPerceivedBrightness(), editorBackground.getPerceivedBrightness() + 0.2f)
        << describe (wire) << " on " << describe (editorBackground);

    // Reaches userTriedToCloseWindow() in the child, which ends its polling loop.
    x->requestClose (window);
    // The 20 seconds leave room for the child's own wait of up to 5 for its boxes to go.
    EXPECT_TRUE (child.waitForExit (20000)) << output.loadFileAsString();
    // The exit status has meaning only after a normal exit, so WIFEXITED is tested first; a child
    // killed by a signal fails there. Status 0 means the child's own expectations held too.
    EXPECT_TRUE (WIFEXITED (child.status) && WEXITSTATUS (child.status) == 0) << output.loadFileAsString();
}
