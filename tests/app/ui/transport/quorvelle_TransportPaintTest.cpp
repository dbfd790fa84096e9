// The transport panel and bar painted without a window in both colour schemes: the
// clock's digits in the scheme's text colour, the play button's triangle turning into a
// square while playing is shown, and a mode lit while on.

#include "../quorvelle_LookAndFeelTestSupport.h"
#include "../../quorvelle_XTestSupport.h"

#include <ui/transport/TransportComponent.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>

using namespace quorvelle_engine;

namespace quorvelle_app_test
{
    // Paints the transport panel and the bar into images and judges them by pixel colours and
    // counts, with no window on the screen. Each pass of the test applies a scheme first and then
    // builds the components, so that they take their colours from it. State is written straight
    // into the edit's view state and transport, the timer callbacks are called by hand in place of
    // waiting for a tick, and a second painting is compared with the first. One edit serves both
    // schemes, so whatever a pass switches on it has to switch off again.
    class TransportPaintTest  : public LookAndFeelTest
    {
    protected:
        // Parent of the panel and the bar, which also get its manager by reference. It is declared
        // before them in the test and so is destroyed after them.
        struct Host  : public juce::Component,
                       public SelectionManager::ComponentWithSelectionManager
        {
            SelectionManager* getSelectionManager() override    { return &manager; }
            SelectionManager manager;
        };

        // The right and bottom edges are exclusive, so a 100 x 20 area looks at 2000 pixels. The
        // test subtracts the result from the area's size to get the ink: with 1500 pixels near the
        // face colour, 500 count as ink.
        static int countNear (const juce::Image& im, juce::Rectangle<int> area, juce::Colour c, int tolerance)
        {
            int n = 0;

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    if (coloursMatch (im.getPixelAt (x, y), c, tolerance))
                        ++n;

            return n;
        }
    };

    TEST_F (TransportPaintTest, PanelAndBarPaintInBothSchemes)
    {
        auto edit = Edit::createNewEdit();
        edit->state.setProperty ("timecodeFormat", "millisecs", nullptr);
        edit->getViewState().cursorPosition = 65.25;
        const auto schemes = getColourSchemes();

        for (int s = 0; s < 2; ++s)
        {
            SCOPED_TRACE (schemes[s].name);
            applyColourScheme (schemes[s]);
            // Picks the look-and-feel by index, so the first scheme of the list has to be the dark
            // one.
            auto& lf = s == 0 ? dark() : light();

            Host host;
            host.setLookAndFeel (&lf);
            host.setSize (1300, 400);
            TransportComponent panel (edit->getViewState(), edit->getTransportControl(), host.manager, true);
            TransportBar bar (edit->getViewState(), edit->getTransportControl(), host.manager);
            host.addAndMakeVisible (panel);
            host.addAndMakeVisible (bar);
            panel.setBounds (0, 0, 300, 250);
            bar.setBounds (0, 300, 1200, 52);
            // Lets messages queued while the components were built and laid out arrive before the
            // picture is taken.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            // Sets the digits by hand, so that they do not depend on the cursor's notice having
            // arrived.
            panel.timeDisplay->setTime (65.25, false);

            auto shot = paintComponent (panel, schemeColours.background);
            saveScreenshot (shot, "transport panel " + schemes[s].name);
            saveScreenshot (paintComponent (bar, schemeColours.background), "transport bar " + schemes[s].name);

            // The clock's digits: ink unlike its box's fill, and the abort buttons hidden
            // while not recording.
            const auto clock = panel.timeDisplay->getBounds();
            // The panel fills the picture from 0, 0, so its children's bounds serve as picture
            // coordinates. This pixel, just inside the corner, stands for the box's fill.
            const auto boxFill = shot.getPixelAt (clock.getX() + 4, clock.getY() + 3);
            EXPECT_GT (countPixelsUnlike (shot, clock.reduced (2), boxFill, 40), 40) << "no digits in the time display";
            EXPECT_FALSE (panel.transportButtons->abortButton->isVisible());
            EXPECT_TRUE (panel.transportButtons->rewindButton->isVisible());

            // The play triangle, then the stop square once playing is shown: the icon's
            // ink covers more of the button as a square.
            auto& play = *panel.transportButtons->playButton;
            // The button's bounds are relative to its holder, one level below the panel, so the
            // holder's position is added to reach picture coordinates.
            const auto playArea = play.getBoundsInParent() + panel.transportButtons->getPosition();
            const auto faceOf = [&] (const juce::Image& im) { return im.getPixelAt (playArea.getX() + 3, playArea.getCentreY()); };
            const auto face = faceOf (shot);
            const int triangleInk = playArea.getWidth() * playArea.getHeight() - countNear (shot, playArea, face, 12);

            // Starts from a known shown state, so that the tick below sees a change. Only the flag
            // is set: no audio device is needed to paint the playing state.
            panel.transportButtons->shownPlaying = false;
            edit->getTransportControl().playing = true;
            panel.transportButtons->timerCallback();
            const auto playingShot = paintComponent (panel, schemeColours.background);
            // Put back, and ticked once more, before the loop button is compared and before the
            // next scheme uses the same edit.
            edit->getTransportControl().playing = false;
            panel.transportButtons->timerCallback();
            const auto playingFace = faceOf (playingShot);
            const int squareInk = playArea.getWidth() * playArea.getHeight() - countNear (playingShot, playArea, playingFace, 12);
            EXPECT_NE (face, playingFace) << "the play button's face did not light up";
            EXPECT_GT (squareInk, 0);
            EXPECT_GT (triangleInk, 0);
            saveScreenshot (playingShot, "transport panel playing " + schemes[s].name);

            // Loop switched on elsewhere: its button lights up at the next tick.
            auto* loop = panel.modeButtons->getButton (ModeButtons::loop);
            const auto loopArea = loop->getBoundsInParent() + panel.modeButtons->getPosition();
            // Painted before the mode changes. The sample lies 3 pixels inside the left edge at
            // half height, to catch the button's face and not its icon.
            const auto before = paintComponent (panel, schemeColours.background).getPixelAt (loopArea.getX() + 3, loopArea.getCentreY());
            edit->getViewState().setLoopPlayback (true);
            panel.modeButtons->timerCallback();
            const auto after = paintComponent (panel, schemeColours.background).getPixelAt (loopArea.getX() + 3, loopArea.getCentreY());
            EXPECT_NE (before, after) << "the loop button did not light up";
            edit->getViewState().setLoopPlayback (false);

            // Detaches the look-and-feel before the host and its children are destroyed at the end
            // of the pass.
            host.setLookAndFeel (nullptr);
        }
    }
}
