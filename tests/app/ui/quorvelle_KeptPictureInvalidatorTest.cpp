// A container's repaints reaching the pictures its children keep: a repaint the container
// asks of itself draws again what it covers in them, as it does when nothing is kept, and
// a line moving over them copies their pictures without drawing them again.

#include "../quorvelle_AppTestSupport.h"

#include <ui/KeptPicture.h>
#include <ui/KeptPictureInvalidator.h>
#include <quorvelle_RecordingPeer.h>

#include <gtest/gtest.h>

namespace
{
    /** A row that keeps its picture and draws the colour its container hands it. */
    struct KeptChild  : public juce::Component
    {
        KeptChild()                                 { setOpaque (true); KeptPicture::setFor (*this); }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (colour);
            ++paints;
        }

        juce::Colour colour { juce::Colours::darkcyan };
        int paints = 0;
    };

    /** A thin see-through line over the children, as the play cursor is. */
    struct Line  : public juce::Component
    {
        void paint (juce::Graphics& g) override     { g.fillAll (juce::Colours::white.withAlpha (0.5f)); }
    };

    /** A window holding a list of two kept rows and a line over the list, on the desktop
        (so that moving the line repaints where it was and where it goes).
    */
    struct Window  : public juce::Component
    {
        explicit Window (KeptPictureInvalidator::Reach windowReach)
        {
            KeptPictureInvalidator::setFor (*this, windowReach);
            KeptPictureInvalidator::setFor (list, KeptPictureInvalidator::Reach::everyRepaint);
            setOpaque (true);
            list.setOpaque (true);
            addAndMakeVisible (list);
            addAndMakeVisible (line);
            list.addAndMakeVisible (top);
            list.addAndMakeVisible (bottom);
            setBounds (0, 0, 100, 60);
            list.setBounds (0, 10, 100, 50);
            top.setBounds (0, 0, 100, 20);
            bottom.setBounds (0, 20, 100, 20);
            line.setBounds (40, 0, 4, 60);
            host.addAndMakeVisible (*this);
            host.setSize (100, 60);
            host.show();
        }

        ~Window() override                          { host.removeChildComponent (this); }

        void paint (juce::Graphics& g) override     { g.fillAll (juce::Colours::black); }

        juce::Image paintWhole()
        {
            juce::Image image (juce::Image::ARGB, getWidth(), getHeight(), true, juce::SoftwareImageType());
            juce::Graphics g (image);
            paintEntireComponent (g, true);
            return image;
        }

        quorvelle_test::RecordingWindow host;
        juce::Component list;
        KeptChild top, bottom;
        Line line;
    };

    using Reach = KeptPictureInvalidator::Reach;

    struct RepaintCase
    {
        const char* name;
        Reach windowReach;
        std::function<void (Window&)> repaint;
        bool topDrawnAgain, bottomDrawnAgain;
        int probeX = 10;
    };

    class KeptPictureInvalidatorCases  : public ::testing::TestWithParam<RepaintCase> {};
}

// Each case changes both rows' colour without their knowing, as code that repaints a
// container to show its children's change does, then repaints as the case says: a row
// drawn again shows the new colour, one that is not keeps the old one.
TEST_P (KeptPictureInvalidatorCases, RepaintsReachTheKeptPicturesTheyCover)
{
    const auto& c = GetParam();
    Window w (c.windowReach);
    w.paintWhole();
    ASSERT_EQ (1, w.top.paints);
    ASSERT_EQ (1, w.bottom.paints);

    w.top.colour = w.bottom.colour = juce::Colours::orange;
    c.repaint (w);
    const auto image = w.paintWhole();

    EXPECT_EQ (c.topDrawnAgain ? 2 : 1, w.top.paints);
    EXPECT_EQ (c.bottomDrawnAgain ? 2 : 1, w.bottom.paints);

    // Where the repaint reached and no line lies over the rows, in window coordinates.
    EXPECT_EQ (c.topDrawnAgain ? juce::Colours::orange : juce::Colours::darkcyan, image.getPixelAt (c.probeX, 15));
    EXPECT_EQ (c.bottomDrawnAgain ? juce::Colours::orange : juce::Colours::darkcyan, image.getPixelAt (c.probeX, 35));
}

INSTANTIATE_TEST_SUITE_P (Repaints, KeptPictureInvalidatorCases, ::testing::Values (
    RepaintCase { "WholeList", Reach::wholeRepaintsOnly, [] (Window& w) { w.list.repaint(); }, true, true },
    RepaintCase { "PartOfTheList", Reach::wholeRepaintsOnly, [] (Window& w) { w.list.repaint (0, 25, 100, 10); }, false, true },
    RepaintCase { "WholeWindow", Reach::wholeRepaintsOnly, [] (Window& w) { w.repaint(); }, true, true },
    RepaintCase { "PartOfTheWindow", Reach::wholeRepaintsOnly, [] (Window& w) { w.repaint (0, 0, 100, 20); }, false, false },
    RepaintCase { "PartOfTheWindowReachingAll", Reach::everyRepaint, [] (Window& w) { w.repaint (0, 0, 100, 20); }, true, false },
    RepaintCase { "LineMoved", Reach::wholeRepaintsOnly, [] (Window& w) { w.line.setTopLeftPosition (60, 0); }, false, false },
    RepaintCase { "LineMovedReachingAll", Reach::everyRepaint, [] (Window& w) { w.line.setTopLeftPosition (60, 0); }, true, true, 42 },
    RepaintCase { "ARowItself", Reach::wholeRepaintsOnly, [] (Window& w) { w.bottom.repaint(); }, false, true },
    RepaintCase { "ListHidden", Reach::wholeRepaintsOnly, [] (Window& w) { w.list.setVisible (false); w.list.setVisible (true); }, true, true }),
    [] (const auto& info) { return std::string (info.param.name); });

// The line moving over the rows leaves what they show and only copies their pictures.
TEST (KeptPictureInvalidator, ALineMovingOverKeptRowsShowsWhereItIsNow)
{
    Window w (Reach::wholeRepaintsOnly);
    w.paintWhole();
    w.line.setTopLeftPosition (60, 0);
    const auto image = w.paintWhole();

    EXPECT_EQ (1, w.top.paints);
    EXPECT_EQ (juce::Colours::darkcyan, image.getPixelAt (41, 15));
    EXPECT_NE (juce::Colours::darkcyan, image.getPixelAt (61, 15));
}
