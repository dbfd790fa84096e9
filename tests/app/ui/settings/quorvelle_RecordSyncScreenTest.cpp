// The recording synchronisation dialogue in a real window under Xvfb, before and after a
// measurement over a looped-back fake device: the test binary shows the dialogue in a
// child process of its own, and the test looks at the screen from outside.

#include "../../quorvelle_XTestSupport.h"

#include <ui/settings/RecordSyncDialogue.h>
#include <quorvelle_FakeAudioDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>

#include <X11/Xlib.h>
#include <cstdlib>
#include <iostream>

using namespace quorvelle_app_test;

namespace
{
    // The file whose appearance tells the child to run the test; the display it shows on.
    const char* const triggerVariable = "QUORVELLE_RECORD_SYNC_TRIGGER";
    const char* const displayVariable = "QUORVELLE_RECORD_SYNC_DISPLAY";

    constexpr int loopbackDelay = 2205;   // 50 ms at 44100 Hz

    bool waitWhilePumping (const std::function<bool()>& done, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! done() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        return done();
    }

    struct RecordSyncScreenChild  : public DefaultSchemeAppTest
    {
        void SetUp() override
        {
            trigger = juce::SystemStats::getEnvironmentVariable (triggerVariable, {});

            if (trigger.isEmpty())
                GTEST_SKIP() << "started by the recording synchronisation screen test only";

            setenv ("DISPLAY", juce::SystemStats::getEnvironmentVariable (displayVariable, {}).toRawUTF8(), 1);

            // Without a window manager the framework asks for properties that do not
            // exist, which Xlib would make fatal.
            XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });
            DefaultSchemeAppTest::SetUp();
        }

        juce::String trigger;
    };
}

// Runs only as the child of the screen test.
TEST_F (RecordSyncScreenChild, ShowsTheDialogueAndMeasuresWhenTold)
{
    auto setup = std::make_shared<quorvelle_test::FakeAudioDeviceSetup>();
    setup->runCallbacks = true;
    setup->loopbackDelaySamples = loopbackDelay;

    quorvelle_engine::DeviceManager manager;
    manager.deviceManager.addAudioDeviceType (std::make_unique<quorvelle_test::FakeAudioIODeviceType> (setup));
    manager.initialise();
    ASSERT_NE (manager.deviceManager.getCurrentAudioDevice(), nullptr);

    juce::Component::SafePointer<RecordSyncDialogue> dialogue (RecordSyncDialogue::show (manager));
    ASSERT_TRUE (dialogue->isOnDesktop());
    std::cout << "SHOWN" << std::endl;

    ASSERT_TRUE (waitWhilePumping ([&] { return juce::File (trigger).existsAsFile(); }, 30000));
    ASSERT_NE (dialogue.getComponent(), nullptr);
    dialogue->dialogButtonPressed (1);

    ASSERT_TRUE (waitWhilePumping ([&] { return dialogue != nullptr && dialogue->result > RecordSyncDialogue::noResult; }, 10000));
    std::cout << "MEASURED " << dialogue->result << std::endl;

    // The screen test closes the window as a window manager would; the dialogue goes.
    EXPECT_TRUE (waitWhilePumping ([&] { return dialogue == nullptr; }, 60000));
    delete dialogue.getComponent();
}

using RecordSyncScreenTest = XvfbScreenTest;

TEST_F (RecordSyncScreenTest, TheDialogueShowsTheMeasurementAndItsApplyButton)
{
    const AppHome home (temp.folder);
    const auto output = temp.folder.getChildFile ("child.txt");
    const auto trigger = temp.folder.getChildFile ("run test");
    ChildProcess child;
    ASSERT_TRUE (startTestInChild (child, "RecordSyncScreenChild.ShowsTheDialogueAndMeasuresWhenTold", home, server.displayName,
                                   { std::string (triggerVariable) + "=" + trigger.getFullPathName().toStdString(),
                                     std::string (displayVariable) + "=" + server.displayName },
                                   output));

    unsigned long window = 0;
    EXPECT_TRUE (waitFor ([&] { return (window = x->findViewableWindow ("Recording Synchronisation Test")) != 0 || child.waitForExit (0); }, 30000));
    ASSERT_NE (window, 0u) << output.loadFileAsString();

    // The content is 612 × 226: the text row over the grid, the button row at the bottom.
    // The window can be mapped at a first small size and given its own a moment later.
    juce::Rectangle<int> area;
    waitFor ([&] { area = x->getScreenBounds (window); return area.getWidth() == 12 * 50 + 12 && area.getHeight() == 7 * 24 + 58; }, 10000);
    EXPECT_EQ (area.getWidth(), 12 * 50 + 12);
    EXPECT_EQ (area.getHeight(), 7 * 24 + 58);

    const int buttonTop = area.getHeight() - 30;
    const juce::Rectangle<int> textArea (10, 8, 590, 150);

    juce::Image before;
    ASSERT_TRUE (waitForSteadyPicture ([&] { return x->grabScreen (area); }, before)) << "the dialogue before the measurement";
    saveScreenshot (before, "record sync before");

    ASSERT_TRUE (trigger.create());
    EXPECT_TRUE (waitFor ([&] { return output.loadFileAsString().contains ("MEASURED") || child.waitForExit (0); }, 15000));
    ASSERT_TRUE (output.loadFileAsString().contains ("MEASURED")) << output.loadFileAsString();

    // The button row takes the Apply button, then the dialogue holds still.
    juce::Image after;
    ASSERT_TRUE (waitFor ([&] { after = x->grabScreen (area); return countPixelsChanged (before, after, { 0, buttonTop, area.getWidth(), 30 }) > 50; }, 10000))
        << "the dialogue did not show the measurement";
    ASSERT_TRUE (waitForSteadyPicture ([&] { return x->grabScreen (area); }, after)) << "the dialogue after the measurement";
    saveScreenshot (after, "record sync after");

    const auto background = before.getPixelAt (area.getWidth() - 3, 3);

    for (auto* shot : { &before, &after })
    {
        const bool measured = shot == &after;
        SCOPED_TRACE (measured ? "after" : "before");

        // The message is written in the text row.
        EXPECT_GT (countPixelsUnlike (*shot, textArea.withHeight (40), background, 60), 200);

        // The button row's top line runs across; its dividers part two buttons (before)
        // or three (after, with "Apply").
        EXPECT_GT (countPixelsUnlike (*shot, { 20, buttonTop, 570, 1 }, background, 30), 500);
        const int half = area.getWidth() / 2, third = area.getWidth() / 3, twoThirds = area.getWidth() * 2 / 3;
        auto divider = [&] (int xPos) { return countPixelsUnlike (*shot, { xPos - 1, buttonTop + 4, 3, 22 }, background, 30) >= 18; };

        EXPECT_EQ (divider (half), ! measured);
        EXPECT_EQ (divider (third), measured);
        EXPECT_EQ (divider (twoThirds + 1), measured);

        // "Cancel" is written in the middle of the first button; "Apply" in the middle of
        // the third, where before the measurement "Run Test" leaves its button empty.
        const int cancelCentre = (measured ? third : half) / 2;
        EXPECT_GT (countPixelsUnlike (*shot, { cancelCentre - 25, buttonTop + 8, 50, 14 }, background, 60), 20);
        const int applyCentre = (twoThirds + 1 + area.getWidth()) / 2;
        const int applyInk = countPixelsUnlike (*shot, { applyCentre - 15, buttonTop + 8, 30, 14 }, background, 60);
        EXPECT_EQ (applyInk > 20, measured) << applyInk;
    }

    // The text changes when the delay is reported.
    int changed = 0;

    for (int y = textArea.getY(); y < textArea.getBottom(); ++y)
        for (int xPos = textArea.getX(); xPos < textArea.getRight(); ++xPos)
            if (! coloursMatch (before.getPixelAt (xPos, y), after.getPixelAt (xPos, y), 40))
                ++changed;

    EXPECT_GT (changed, 500);

    x->requestClose (window);
    EXPECT_TRUE (child.waitForExit (20000));
    EXPECT_TRUE (child.exited && WIFEXITED (child.status) && WEXITSTATUS (child.status) == 0) << output.loadFileAsString();
}
