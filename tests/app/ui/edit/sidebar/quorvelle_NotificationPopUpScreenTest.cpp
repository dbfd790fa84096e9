// The notification pop-up on an X display of this process: a notification stored in the
// centre slides the pop-up in at the top right of the screen, painted in the scheme's
// colours with the notification's row readable, and a real click on its close button
// takes it away; in both colour schemes, with screenshots.

#include "../../../quorvelle_AppTestSupport.h"
#include "../../../quorvelle_InProcessDisplay.h"
#include "../../../quorvelle_XTestSupport.h"

#include <projects/NotificationCentre.h>
#include <ui/ColourScheme.h>
#include <ui/LookAndFeelInstances.h>
#include <ui/edit/sidebar/GlobalNotifications.h>

using namespace quorvelle_app_test;

namespace
{
    class NotificationPopUpScreenTest  : public AppTest
    {
    protected:
        void SetUp() override
        {
            AppTest::SetUp();

            if (! findProgram ("Xvfb").existsAsFile() || ! findProgram ("xdotool").existsAsFile())
                GTEST_SKIP() << "Xvfb or xdotool is not installed";

            ASSERT_TRUE (hasScreenForThisProcess());

            LookAndFeelInstances::getInstance()->createLookAndFeels();
            x = std::make_unique<XClient> (getDisplayForThisProcess());
            ASSERT_TRUE (x->isConnected());

            centre = NotificationCentre::getInstance();
            ASSERT_NE (centre, nullptr);
            centre->state.removeAllChildren (nullptr);
        }

        void TearDown() override
        {
            if (auto* popup = GlobalNotifications::getInstance())
                if (auto* d = popup->getDisplay())
                    popup->attemptToDelete (d);

            if (centre != nullptr)
                centre->state.removeAllChildren (nullptr);

            if (auto* instances = LookAndFeelInstances::getInstanceWithoutCreating())
                instances->setLightColourScheme (false);

            x.reset();
            AppTest::TearDown();
        }

        std::unique_ptr<XClient> x;
        NotificationCentre* centre = nullptr;
    };
}

TEST_F (NotificationPopUpScreenTest, AStoredNotificationSlidesInAtTheTopRightAndItsCloseButtonClicksItAway)
{
    auto* popup = GlobalNotifications::getInstance();
    ASSERT_NE (popup, nullptr);
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

    for (const bool light : { false, true })
    {
        const juce::String scheme (light ? "Light Scheme" : "Default");
        SCOPED_TRACE (scheme);
        LookAndFeelInstances::getInstance()->setLightColourScheme (light);

        centre->addNotification (NotificationCentre::createNotification ("Deep Kick", "Can now be found in your loops library",
                                                                         "audioFile", {}));

        // It slides down into its place: 250 pixels wide, 5 in from the top right corner.
        GlobalNotifications::NotificationDisplay* display = nullptr;
        ASSERT_TRUE (quorvelle_test::pumpUntil ([&]
        {
            display = popup->getDisplay();
            return display != nullptr && display->isShowing() && display->getAlpha() == 1.0f
                    && display->getScreenBounds() == display->getBounds (1);
        }, 10000));

        const auto area = display->getScreenBounds();
        EXPECT_EQ (area.getRight(), screen.getRight() - 5);
        EXPECT_EQ (area.getY(), screen.getY() + 5);
        EXPECT_EQ (area.getWidth(), 250);
        saveScreenshot (x->grabScreen (area), "notification pop-up " + scheme);

        // Its panel takes the scheme's dark colour under light text; under the Light
        // scheme's dark text that would hide the rows, so it takes the container
        // background there. (The screen itself shows the half-transparent panel only
        // where a compositor blends it: Xvfb has none, so the panel is probed as painted.)
        const auto panel = light ? schemeColours.containerBackground : schemeColours.dark;
        EXPECT_EQ (GlobalNotifications::NotificationDisplay::getPanelColour(), panel);

        juce::Image painted (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        {
            juce::Graphics g (painted);
            g.fillAll (juce::Colours::black);   // what an uncomposited screen puts behind it
            display->paintEntireComponent (g, true);
        }

        saveScreenshot (painted, "notification pop-up painted " + scheme);
        const auto behindHeader = painted.getPixelAt (175, 14);   // between the header's two buttons

        // The notification's row below the header carries its name, readable on the panel.
        const juce::Rectangle<int> row (10, 32, 230, juce::jmax (10, area.getHeight() - 40));
        EXPECT_GT (countPixelsUnlike (painted, row, behindHeader, 60), 40) << "the row cannot be read on " << describe (behindHeader);

        // A real click on the close button (the cross at the header's right end).
        const auto cross = area.getPosition() + juce::Point<int> (234, 16);
        ASSERT_TRUE (clickAt (getDisplayForThisProcess(), cross));
        EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return popup->getDisplay() == nullptr; }, 10000))
            << "the pop-up is still up after its close button was clicked";

        ASSERT_TRUE (runXdotool (getDisplayForThisProcess(), { "mousemove", "0", "0" }));
    }
}
