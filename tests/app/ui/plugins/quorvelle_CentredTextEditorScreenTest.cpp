// A read-only readout of the effect editors in a real window under Xvfb, in the dark and
// the light suite scheme: part of its text selected with the mouse and copied with
// ctrl+C reaches the X clipboard, and the keys that would cut, paste or type leave the
// text as it was. The test binary shows the window in a child process of its own.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_XGestures.h"

#include <quorvelle_effects/editor/quorvelle_CentredTextEditor.h>
#include <quorvelle_effects/lookandfeel/quorvelle_PluginLookAndFeel.h>

#include <X11/Xlib.h>
#include <sys/wait.h>
#include <cstdlib>
#include <iostream>

using namespace quorvelle_app_test;

namespace
{
    const char* const schemeVariable = "QUORVELLE_READOUT_WINDOW_SCHEME";
    const char* const displayVariable = "QUORVELLE_READOUT_WINDOW_DISPLAY";
    const juce::String readoutText ("-6.0 dB");
    const juce::String copiedPart ("-6.0");     // the first four characters

    juce::String windowTitle (const juce::String& scheme)     { return "Quorvelle readout " + scheme; }

    // Window coordinates; the window has no decorations here.
    constexpr int windowWidth = 320, windowHeight = 120;
    const juce::Rectangle<int> readoutArea (40, 40, 240, 36);

    struct ReadoutWindow  : public juce::DocumentWindow
    {
        ReadoutWindow (const juce::String& title, quorvelle::PluginLookAndFeel& scheme)
            : juce::DocumentWindow (title, scheme.findColour (quorvelle::PluginLookAndFeel::backgroundGradientStartColourId), 0, false)
        {
            setLookAndFeel (&scheme);
            setUsingNativeTitleBar (true);
            setContentNonOwned (&content, false);
            content.addAndMakeVisible (readout);
            readout.setFont (scheme.getMainFont().withHeight (22.0f));
            readout.setText (readoutText);
            readout.setReadOnly (true);
            // Set up as the suite's readouts set their editors: the schemes give text
            // editors no ground of their own, so the window's shows through.
            readout.setOpaque (false);
            setSize (windowWidth, windowHeight);
            readout.setBounds (readoutArea);
        }

        ~ReadoutWindow() override   { setLookAndFeel (nullptr); }

        void closeButtonPressed() override      { closed = true; }

        juce::Component content;
        quorvelle::CentredTextEditor readout;
        bool closed = false;
    };

    /** What the display's clipboard holds as text, read by xclip; empty when nobody holds it. */
    juce::String readClipboard (const std::string& displayName, const juce::File& folder)
    {
        const auto out = folder.getNonexistentChildFile ("clipboard", ".txt");
        ChildProcess p;

        if (! p.start ({ findProgram ("xclip").getFullPathName().toStdString(), "-o", "-selection", "clipboard" },
                       { "DISPLAY=" + displayName, "PATH=/usr/bin:/bin" }, out))
            return {};

        const bool ended = p.waitForExit (10000);
        const auto text = out.loadFileAsString();
        out.deleteFile();
        return ended && p.status == 0 ? text : juce::String();
    }

    /** The text editors' selection colour of the suite scheme the screen test runs in. */
    juce::Colour getSchemeHighlight (const juce::String& scheme)
    {
        return quorvelle::PluginLookAndFeelInstances::getInstance()->getScheme (scheme == "Light" ? 1 : 0)
                   .findColour (quorvelle::CentredTextEditor::highlightColourId);
    }

    /** The screen x of a line "<key> <x>" that the child printed, or -1. */
    int printedX (const juce::String& output, const juce::String& key)
    {
        for (auto& line : juce::StringArray::fromLines (output))
            if (line.startsWith (key + " "))
                return line.fromFirstOccurrenceOf (" ", false, false).getIntValue();

        return -1;
    }
}

// Runs only as the child of the screen test, which names the scheme in the environment.
TEST (CentredTextEditorScreenChild, ShowsAReadOnlyReadoutUntilClosed)
{
    const auto scheme = juce::SystemStats::getEnvironmentVariable (schemeVariable, {});

    if (scheme.isEmpty())
        GTEST_SKIP() << "started by the readout screen test only";

    const auto displayName = juce::SystemStats::getEnvironmentVariable (displayVariable, {});
    prepareChildDisplay (displayName, scheme == "Light");

    auto& suiteScheme = quorvelle::PluginLookAndFeelInstances::getInstance()->getScheme (scheme == "Light" ? 1 : 0);
    ReadoutWindow window (windowTitle (scheme), suiteScheme);
    window.setTopLeftPosition (40, 40);
    window.addToDesktop();
    window.setVisible (true);

    // No window manager gives the window the focus: take it, so that keys come here.
    auto* display = XOpenDisplay (displayName.toRawUTF8());
    ASSERT_NE (display, nullptr);
    const auto end = juce::Time::getMillisecondCounter() + 60000;

    takeInputFocusUntilInFront (display, window, end);

    // The test drags between the screen places of the text's first character and of the
    // boundary after the copied part.
    const auto screenXOf = [&window] (int index)
    {
        juce::Point<float> anchor;
        float lineHeight = 0.0f;
        window.readout.getCharPosition (index, anchor, lineHeight);
        return window.readout.localPointToGlobal (anchor.toInt()).x;
    };

    std::cout << "START " << screenXOf (0) << "\nCUT " << screenXOf (copiedPart.length())
              << "\nEND " << screenXOf (readoutText.length()) << "\nMIDDLE " << window.readout.getScreenBounds().getCentreY() << std::endl;

    while (! window.closed && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_TRUE (window.closed);
    EXPECT_EQ (window.readout.getText(), readoutText);
    EXPECT_EQ (window.readout.getHighlightedRegion(), juce::Range<int> (0, copiedPart.length()));
    std::cout << "TEXT " << window.readout.getText() << std::endl;
    XCloseDisplay (display);
}

using CentredTextEditorScreenTest = XvfbScreenTest;

TEST_F (CentredTextEditorScreenTest, CtrlCCopiesTheSelectionOfAReadOnlyReadoutAndNoKeyChangesIt)
{
    if (! findProgram ("xdotool").existsAsFile() || ! findProgram ("xclip").existsAsFile())
        GTEST_SKIP() << "xdotool or xclip is not installed";

    const AppHome home (temp.folder);

    for (const juce::String scheme : { "Dark", "Light" })
    {
        const auto output = temp.folder.getChildFile ("child " + scheme + ".txt");
        ChildProcess child;
        ASSERT_TRUE (startTestInChild (child, "CentredTextEditorScreenChild.ShowsAReadOnlyReadoutUntilClosed", home, server.displayName,
                                       { std::string (schemeVariable) + "=" + scheme.toStdString(),
                                         std::string (displayVariable) + "=" + server.displayName },
                                       output));

        unsigned long window = 0;
        EXPECT_TRUE (waitFor ([&] { return (window = x->findViewableWindow (windowTitle (scheme))) != 0 || child.waitForExit (0); }, 30000));
        ASSERT_NE (window, 0u) << output.loadFileAsString();
        ASSERT_TRUE (waitFor ([&] { return printedX (output.loadFileAsString(), "MIDDLE") > 0; }, 30000)) << output.loadFileAsString();

        const auto printed = output.loadFileAsString();
        const auto start = printedX (printed, "START"), cut = printedX (printed, "CUT"), textEnd = printedX (printed, "END");
        const auto middle = printedX (printed, "MIDDLE");
        ASSERT_GT (cut, start) << printed;
        ASSERT_GT (textEnd, cut) << printed;

        // Press on the first character and drag past the boundary after the copied part,
        // into the left of the space that follows it.
        ASSERT_TRUE (runXdotool (server.displayName, { "mousemove", std::to_string (start + 1), std::to_string (middle),
                                                       "mousedown", "1",
                                                       "mousemove", std::to_string ((start + cut) / 2), std::to_string (middle),
                                                       "mousemove", std::to_string (cut + 2), std::to_string (middle),
                                                       "mouseup", "1" }));
        ASSERT_TRUE (runXdotool (server.displayName, { "key", "ctrl+c" }));
        EXPECT_TRUE (waitFor ([&] { return readClipboard (server.displayName, temp.folder) == copiedPart; }, 10000))
            << "the clipboard holds \"" << readClipboard (server.displayName, temp.folder) << "\"";

        const auto area = x->getScreenBounds (window);
        const auto shot = x->grabScreen (area);
        saveScreenshot (shot, "read-only readout " + scheme);

        // The selected part sits on the highlight (the scheme's, over the window's
        // ground); the rest of the text does not.
        const auto ground = shot.getPixelAt (readoutArea.getRight() - 3, middle - area.getY());
        const auto highlight = ground.overlaidWith (getSchemeHighlight (scheme));
        const auto highlighted = [&] (int fromX, int toX)
        {
            int n = 0;

            for (int y = middle - 6; y <= middle + 6; ++y)
                for (int sx = fromX; sx < toX; ++sx)
                    n += coloursMatch (shot.getPixelAt (sx - area.getX(), y - area.getY()), highlight, 8) ? 1 : 0;

            return n;
        };

        // (A few edge pixels of the letters come close to it, so the rest is only far fainter.)
        const int onSelection = highlighted (start, cut), onRest = highlighted (cut + 3, textEnd);
        EXPECT_GT (onSelection, (cut - start) * 4) << scheme << " on " << describe (ground);
        EXPECT_LT (onRest * 10, onSelection) << scheme;

        // Cutting, pasting, deleting and typing are refused; the copy stays on the clipboard.
        ASSERT_TRUE (runXdotool (server.displayName, { "key", "ctrl+x", "ctrl+v", "BackSpace", "Delete", "7" }));
        EXPECT_EQ (readClipboard (server.displayName, temp.folder), copiedPart);

        x->requestClose (window);
        EXPECT_TRUE (child.waitForExit (20000)) << output.loadFileAsString();
        EXPECT_TRUE (WIFEXITED (child.status) && WEXITSTATUS (child.status) == 0) << output.loadFileAsString();
        EXPECT_TRUE (output.loadFileAsString().contains ("TEXT " + readoutText)) << output.loadFileAsString();
    }
}
