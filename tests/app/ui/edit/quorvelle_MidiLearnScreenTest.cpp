// MIDI learn in a real window under Xvfb: with learning on and the mouse resting on a
// learnable button, the overlay frames and names the button and shows the badge of its
// binding; another learnable control carries the learn tint, a plain area nothing.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_XGestures.h"
#include "../quorvelle_MidiLearnTestSupport.h"
#include "quorvelle_EditScreenWaits.h"

#include <ui/edit/ControlSurfaceMidiLearnManager.h>

#include <X11/Xlib.h>
#include <sys/wait.h>
#include <cstdlib>
#include <iostream>

using namespace quorvelle_app_test;

namespace
{
    const char* const childVariable = "QUORVELLE_MIDI_LEARN_WINDOW";
    const char* const displayVariable = "QUORVELLE_MIDI_LEARN_DISPLAY";
    const juce::String windowTitle ("Quorvelle MIDI learn");

    // Window coordinates of the controls; the window has no decorations here.
    constexpr int windowWidth = 500, windowHeight = 300;
    const juce::Rectangle<int> buttonArea (150, 100, 120, 26), otherArea (330, 200, 100, 40), plainArea (40, 200, 100, 40);
    const juce::Colour keysColour (0xffe03030);

    struct LearnWindow  : public juce::DocumentWindow
    {
        LearnWindow() : juce::DocumentWindow (windowTitle, schemeColours.background, 0, false)
        {
            setUsingNativeTitleBar (true);
            setContentNonOwned (&content, false);
            content.addAndMakeVisible (button);
            content.addAndMakeVisible (other);
            button.setSingleAssignment (17, "Add Marker");
            other.addAssignment ("Volume", 1800);
            other.addAssignment ("Pan", 1700);
            setSize (windowWidth, windowHeight);
            button.setBounds (buttonArea);
            other.setBounds (otherArea);
        }

        void closeButtonPressed() override      { closed = true; }

        juce::Component content;
        MidiLearnButton button { "Add Marker", nullptr, 3, {}, 0.4f };
        TestLearnable other;
        bool closed = false;
    };
}

// Runs only as the child of the screen test.
TEST (MidiLearnScreenChild, FramesTheButtonUnderTheMouseUntilClosed)
{
    if (juce::SystemStats::getEnvironmentVariable (childVariable, {}).isEmpty())
        GTEST_SKIP() << "started by the MIDI-learn screen test only";

    const auto displayName = juce::SystemStats::getEnvironmentVariable (displayVariable, {});
    prepareChildDisplay (displayName, false);

    ScopedCustomControllers controllers;
    ScopedCustomControllers::map (controllers.add ("Keys", keysColour), 17, 0x10007, -1, 2);

    LearnWindow window;
    auto* manager = ControlSurfaceMidiLearnManager::getInstance();
    manager->getFrontWindow = [&window]() -> juce::Component* { return &window; };
    manager->isMainWindow = [&window] (const juce::Component& c) { return &c == &window; };

    window.setTopLeftPosition (40, 40);
    window.addToDesktop();
    window.setVisible (true);

    // No window manager gives the window the focus: take it, so that the application
    // counts as the one in front.
    auto* display = XOpenDisplay (displayName.toRawUTF8());
    ASSERT_NE (display, nullptr);
    const auto end = juce::Time::getMillisecondCounter() + 60000;

    takeInputFocusUntilInFront (display, window, end);

    quorvelle_engine::MidiLearn::setActive (true);

    const auto centre = window.button.getScreenBounds().getCentre();
    XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0, centre.x, centre.y);
    XFlush (display);

    while (! window.closed && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_TRUE (window.closed);
    XCloseDisplay (display);
    ControlSurfaceMidiLearnManager::deleteInstance();
}

TEST (MidiLearnScreenTest, TheButtonUnderTheMouseIsFramedNamedAndShowsItsBinding)
{
    if (! findProgram ("Xvfb").existsAsFile())
        GTEST_SKIP() << "Xvfb is not installed";

    ScreenTestChild session;
    ASSERT_TRUE (session.start ("MidiLearnScreenChild.FramesTheButtonUnderTheMouseUntilClosed", childVariable, displayVariable, windowTitle));
    auto& x = *session.x;
    auto& child = session.child;
    const auto window = session.window;

    const auto area = x.getScreenBounds (window);
    ASSERT_EQ (area.getWidth(), windowWidth);

    // The child takes the focus and puts the mouse on the button; the overlay's search
    // under the mouse then frames it. Looked at once the frame's corner shows and the
    // window holds still.
    juce::Image shot;
    const auto framedCorner = juce::Rectangle<int> (buttonArea.expanded (4).getX() + 2, buttonArea.expanded (4).getY() + 2, 10, 1);
    EXPECT_TRUE (waitFor ([&] { shot = x.grabScreen (area); return countPixelsUnlike (shot, framedCorner, shot.getPixelAt (5, windowHeight - 5), 30) > 6; }, 20000)
                  && waitForSteadyPicture (x, area, 5000, shot))
        << "the button under the mouse was never framed\n" << session.getOutput();
    saveScreenshot (shot, "midi learn overlay");

    const auto background = shot.getPixelAt (5, windowHeight - 5);
    auto inkIn = [&] (juce::Rectangle<int> r) { return countPixelsUnlike (shot, r, background, 30); };

    // The frame's corners, outside the button; not the middle of its top edge.
    const auto frame = buttonArea.expanded (4);
    EXPECT_GT (inkIn ({ frame.getX() + 2, frame.getY() + 2, 10, 1 }), 6) << session.getOutput();
    EXPECT_GT (inkIn ({ frame.getRight() - 12, frame.getBottom() - 3, 10, 1 }), 6);
    EXPECT_EQ (inkIn ({ frame.getCentreX() - 10, frame.getY() + 2, 20, 1 }), 0);

    // The name above the frame, on the label's fill.
    EXPECT_GT (inkIn ({ buttonArea.getX(), buttonArea.getY() - 20, buttonArea.getWidth(), 16 }), 1000);

    // One choice: its badge row lies right under the frame, the badge at its right end
    // in the controller's colour.
    const auto badge = shot.getPixelAt (frame.getRight() - 30, frame.getBottom() + 12);
    EXPECT_GT (badge.getRed(), 180) << describe (badge);
    EXPECT_LT (badge.getGreen(), 120) << describe (badge);

    // The other learnable control shows the learn tint, a plain area nothing.
    EXPECT_GT (inkIn (otherArea.reduced (5)), otherArea.reduced (5).getWidth() * otherArea.reduced (5).getHeight() / 2);
    EXPECT_EQ (inkIn (plainArea), 0);

    x.requestClose (window);
    EXPECT_TRUE (child.waitForExit (20000)) << session.getOutput();
    EXPECT_TRUE (WIFEXITED (child.status) && WEXITSTATUS (child.status) == 0) << session.getOutput();
}
