// The time display's fields on the display of this process: the field with the keyboard
// focus is filled red within its own bounds only, and its red goes with the focus.

#include "../../quorvelle_InProcessDisplay.h"

#include <ui/ColourScheme.h>
#include <ui/widgets/TimeCodeComponent.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class TimeCodeComponentScreenTest  : public InProcessScreenTest
    {
    protected:
        void SetUp() override
        {
            InProcessScreenTest::SetUp();

            if (IsSkipped() || HasFatalFailure())
                return;

            edit = Edit::createNewEdit();
            ASSERT_NE (edit, nullptr);
        }

        void TearDown() override
        {
            edit.reset();
            AppTest::TearDown();
        }

        std::unique_ptr<Edit> edit;
    };

    /** The pixels of the area (in the image) that are the colour, within a step of 8 in
        each channel (the red shows through the field's text at its edges).
    */
    int countPixelsOfColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        int n = 0;
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = image.getPixelAt (x, y);

                if (std::abs (p.getRed() - colour.getRed()) <= 8 && std::abs (p.getGreen() - colour.getGreen()) <= 8
                      && std::abs (p.getBlue() - colour.getBlue()) <= 8 && p.getAlpha() > 0xf0)
                    ++n;
            }

        return n;
    }
}

TEST_F (TimeCodeComponentScreenTest, TheFocusedFieldAloneIsRedAndItsRedGoesWithTheFocus)
{
    juce::Component window;
    TimeCodeComponent display ("t", *edit, false, false, true, 0);
    juce::Component elsewhere;
    elsewhere.setWantsKeyboardFocus (true);

    window.setBounds (60, 60, 320, 80);
    window.addAndMakeVisible (display);
    window.addAndMakeVisible (elsewhere);
    display.setBounds (20, 20, 260, 34);
    elsewhere.setBounds (0, 70, 20, 10);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return window.isShowing(); }, 5000));

    display.setTime (3725.25, false);
    ASSERT_EQ (display.getNumParts(), 4);
    auto* seconds = display.getPartWithIndex (1);
    ASSERT_NE (seconds, nullptr);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { seconds->grabKeyboardFocus(); return seconds->hasKeyboardFocus (false); }, 5000));

    const auto red = schemeColours.red;
    const auto field = window.getLocalArea (seconds, seconds->getLocalBounds());
    juce::Image image (juce::Image::ARGB, window.getWidth(), window.getHeight(), true);

    {
        juce::Graphics g (image);
        window.paintEntireComponent (g, false);
    }

    // The focused field is red but for its digits; nothing beside it is, the other fields
    // and the separators between them included.
    EXPECT_GT (countPixelsOfColour (image, field, red), field.getWidth() * field.getHeight() / 2);
    EXPECT_EQ (countPixelsOfColour (image, image.getBounds(), red), countPixelsOfColour (image, field, red))
        << "the focused field's red spilled outside its bounds";

    for (int i = 0; i < display.getNumParts(); ++i)
        if (auto* other = display.getPart (i); other != seconds)
        {
            EXPECT_EQ (countPixelsOfColour (image, window.getLocalArea (other, other->getLocalBounds()), red), 0)
                << "field " << other->index;
        }

    // The focus goes elsewhere and only the field repaints, as its own repaint does: no red
    // is left anywhere.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { elsewhere.grabKeyboardFocus(); return elsewhere.hasKeyboardFocus (false); }, 5000));
    EXPECT_FALSE (seconds->hasKeyboardFocus (false));

    {
        juce::Graphics g (image);
        g.reduceClipRegion (field);
        g.fillAll (juce::Colours::transparentBlack);
        window.paintEntireComponent (g, false);
    }

    EXPECT_EQ (countPixelsOfColour (image, image.getBounds(), red), 0) << "red stayed after the focus had gone";

    window.removeFromDesktop();
}
