// The user-mapped controller's mappings dialog as a real window on an X display of the
// test's own: it comes up titled, at the editor's size, with the controller's rows, and
// the Escape key closes it, after which the controller is saved. In both colour schemes.

#include "../../quorvelle_InProcessDisplay.h"
#include "../quorvelle_LookAndFeelTestSupport.h"
#include "../quorvelle_MidiLearnTestSupport.h"
#include "../../../engine/quorvelle_DeviceTestHelpers.h"

#include <misc/UIInteraction.h>
#include <ui/settings/ControlSurfacePanels.h>
#include <quorvelle_FakeAudioDevice.h>

#include <quorvelle_engine/control_surfaces/quorvelle_CustomControlSurface.h>
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalController.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** Looks for the shown dialog every 50 ms; when found, lets the test look at it once,
        then presses Escape in it as the keyboard would.
    */
    struct DialogWatcher  : public juce::Timer
    {
        // The timer starts with the object, so a watcher has to be made before the call that shows
        // the dialog; its ticks then arrive while that call is running.
        explicit DialogWatcher (std::function<void (juce::DialogWindow&)> f) : onShown (std::move (f))   { startTimer (50); }

        void timerCallback() override
        {
            // Counts down from the newest index: with three windows the body sees 2, 1 and 0, and
            // with none it is skipped.
            for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
            {
                auto* w = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i));

                // Windows of other kinds or names are passed over. The peer is tested too, because
                // the key press below goes through it.
                if (w == nullptr || w->getName() != "Custom control surface mappings" || ! w->isShowing() || w->getPeer() == nullptr)
                    continue;

                // A window that is still up on the next tick gets another Escape, but the flag
                // keeps onShown to a single call.
                if (! seen)
                {
                    seen = true;
                    onShown (*w);
                }

                w->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
                ++escapesSent;
                // Leaves at once, since handling the key may have closed the window, and neither w
                // nor the window index should be used after that.
                return;
            }

            // Only ticks that find no matching dialog get here, because the branch above returns
            // first: 200 ticks of 50 ms make the 10 s, and the next one stops the timer.
            if (++ticks > 200)    // 10 s: nothing came up
                stopTimer();
        }

        std::function<void (juce::DialogWindow&)> onShown;
        bool seen = false;
        int escapesSent = 0, ticks = 0;
    };

    // Gives each test a DeviceManager on fake MIDI and audio, with the X display started before
    // anything reads the screens.
    class SurfaceMappingsDialogScreenTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            // The display comes first: the framework reads the screens once.
            const bool haveXvfb = findProgram ("Xvfb").existsAsFile();
            // The && keeps the display from being asked for when the program is missing.
            const bool haveDisplay = haveXvfb && ! getDisplayForThisProcess().empty();
            LookAndFeelTest::SetUp();

            // The skip follows the base SetUp because googletest calls TearDown for a skipped test
            // as well, and that runs the base's TearDown. A missing program skips the test,
            // whereas one that will not start fails it.
            if (! haveXvfb)
                GTEST_SKIP() << "Xvfb is not installed";

            ASSERT_TRUE (haveDisplay) << "Xvfb would not start";
            registerControlSurfacePanelClasses();

            // The port is named and the audio type added ahead of initialise(); midiInputs is
            // walked only afterwards.
            ports.inputs = { "Desk In" };
            devices = std::make_unique<DeviceManager>();
            devices->deviceManager.addAudioDeviceType (std::make_unique<quorvelle_test::FakeAudioIODeviceType> (audio));
            devices->initialise();

            for (auto* d : devices->midiInputs)
                d->setEnabled (true);
        }

        void TearDown() override
        {
            // Both are released here because, left to the destructors, they would outlive the base
            // TearDown.
            controllers.reset();
            devices.reset();
            LookAndFeelTest::TearDown();
        }

        // Members are destroyed in reverse order, so the fake ports and audio setup outlive the
        // device manager declared below them.
        quorvelle_test::FakeMidiPorts ports;
        std::shared_ptr<quorvelle_test::FakeAudioDeviceSetup> audio = std::make_shared<quorvelle_test::FakeAudioDeviceSetup>();
        std::unique_ptr<DeviceManager> devices;
        std::unique_ptr<ScopedCustomControllers> controllers = std::make_unique<ScopedCustomControllers>();
    };
}

TEST_F (SurfaceMappingsDialogScreenTest, TheDialogComesUpWithTheRowsAndEscapeClosesIt)
{
    ASSERT_TRUE (UIInteraction::canShowWindows());
    // For this scope the default responder is in charge, so the dialog opens as a real window.
    const UIInteraction::ScopedResponder realWindows (UIInteraction::getDefaultResponder());

    for (auto* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        instances().setLightColourScheme (juce::String (scheme) != "Default");

        // Each pass adds a controller of its own, "Desk Default" and then "Desk Light Scheme", and
        // the saved one is looked up by that name at the end.
        const auto name = juce::String ("Desk ") + scheme;
        auto& manager = ScopedCustomControllers::manager();
        auto* controller = manager.addController (std::make_unique<CustomControlSurface> (manager, name));
        auto& desk = *dynamic_cast<CustomControlSurface*> (controller->surface.get());
        desk.loadFunctions();
        controller->setMidiInputDevice ("Desk In");
        ASSERT_EQ (controller->getMidiInputDevice(), "Desk In");
        ScopedCustomControllers::map (desk, CustomControlSurface::playActionID, 0x10000 + 7, -1, 1);
        desk.mappingsChanged();

        // These start at values that the checks below reject, so a dialog that never appears
        // cannot pass by accident.
        juce::Rectangle<int> contentSize;
        int numRows = 0;
        bool nativeTitleBar = false, resizable = false;

        DialogWatcher watcher ([&] (juce::DialogWindow& w)
        {
            nativeTitleBar = w.isUsingNativeTitleBar();
            resizable = w.isResizable();

            if (auto* editor = dynamic_cast<CustomControlSurfaceMappingsEditor*> (w.getContentComponent()))
            {
                contentSize = editor->getLocalBounds();
                numRows = editor->list.getModel()->getNumRows();
                const auto shot = w.createComponentSnapshot (w.getLocalBounds());
                saveScreenshot (shot, "surface mappings dialog " + juce::String (scheme));
            }
        });

        // The checks that follow read what the watcher stored without running the message loop
        // again, so they count on this call lasting until the dialog has closed.
        CustomControlSurfaceSelectableClass::showMappingsEditor (desk);

        EXPECT_TRUE (watcher.seen) << "the dialog did not come up";
        EXPECT_GE (watcher.escapesSent, 1);
        EXPECT_EQ (contentSize, juce::Rectangle<int> (700, 600));
        // One mapping was added above, yet two rows are expected; the saved element further down
        // has just the one child.
        EXPECT_EQ (numRows, 2);
        EXPECT_TRUE (nativeTitleBar);
        EXPECT_TRUE (resizable);

        // Closing saved the controller with its mapping.
        auto all = UserSettings::getInstance().getSettingElement ("customMidiControllers");
        ASSERT_NE (all, nullptr);
        bool saved = false;

        for (auto* e : all->getChildIterator())
            if (e->getStringAttribute ("name") == name)
                saved = e->getNumChildElements() == 1;

        EXPECT_TRUE (saved);
    }
}
