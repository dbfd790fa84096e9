// The main menu panel: its grid, its title font, and clicked buttons announcing their
// names to the listeners asynchronously.

#include "../../quorvelle_AppTestSupport.h"
#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/ColourScheme.h>
#include <ui/transport/CommandListComponent.h>

using namespace quorvelle_app_test;

namespace
{
    // Messages are kept in arrival order, so comparing the array with an expected one checks the
    // count and the order of deliveries as well as their text.
    struct MessageRecorder  : public juce::ActionListener
    {
        void actionListenerCallback (const juce::String& message) override   { messages.add (message); }
        juce::StringArray messages;
    };
}

class CommandListComponentTest : public DefaultSchemeAppTest {};

// The expected rectangles follow from margins of 6 and a gap of 4 between the columns: (198 - 4) /
// 2 = 97 wide, the right column at 6 + 97 + 4 = 107. Tops are cut to whole pixels: grid row 3 is
// row 4 below the title, 6 + 4 × 188 / 9 = 89.6, hence 89.
TEST_F (CommandListComponentTest, ButtonsTakeNinthsOfTheInnerHeightInTwoColumns)
{
    // A list of 210 x 200: inner area 198 x 188, rows 188 / 9 high below the title.
    CommandListComponent list;
    list.setSize (210, 200);

    const struct { int x, y; juce::Rectangle<int> expected; } cases[] =
    {
        { 0, 0, {   6,  26, 97, 21 } },
        { 4, 0, { 107,  26, 97, 21 } },
        { 0, 1, {   6,  47, 97, 21 } },
        { 4, 3, { 107,  89, 97, 21 } },
        { 0, 6, {   6, 152, 97, 21 } },
        { 0, 7, {   6, 173, 97, 21 } },
        { 4, 7, { 107, 173, 97, 21 } },
    };

    for (auto& c : cases)
    {
        // The grid's x counts in quarters of a column, so 4 means the right column and a width of
        // 4 is a span of 1. The stored row is one more than y because the title takes row 0.
        auto* b = list.addButton ("b" + juce::String (c.x) + juce::String (c.y), 3, "tip", c.x, c.y, 4);
        EXPECT_EQ (b->column, c.x / 4);
        EXPECT_EQ (b->row, c.y + 1);
        EXPECT_EQ (b->span, 1);
        EXPECT_EQ (b->getBounds(), c.expected) << c.x << ", " << c.y;
        EXPECT_TRUE (b->isVisible());
        EXPECT_EQ (b->getParentComponent(), &list);
    }

    // The row unit is a whole number, 188 / 9 = 20.9 cut to 20, while the button tops above keep
    // the fraction until the end.
    EXPECT_EQ (CommandListComponent::getRowUnit (200), 20);
    EXPECT_EQ (list.getNumButtons(), (int) std::size (cases));

    // Resizing places every button again; below 12 pixels every row is 0 high.
    list.setSize (110, 10);

    for (int i = 0; i < list.getNumButtons(); ++i)
        EXPECT_EQ (list.getButton (i)->getHeight(), 0) << i;

    // With 110 pixels of width the columns shrink to (98 - 4) / 2 = 47, and the right one starts
    // at 6 + 47 + 4 = 57. With no height left, both tops collapse onto the margin.
    EXPECT_EQ (list.getButton (0)->getBounds(), juce::Rectangle<int> (6, 6, 47, 0));
    EXPECT_EQ (list.getButton (1)->getBounds(), juce::Rectangle<int> (57, 6, 47, 0));

    // Narrower than the margins: the right column keeps a width of 0, the left one the
    // formula's negative one clipped by the component.
    EXPECT_EQ (CommandListComponent::getButtonBounds (1, 1, 8, 200).getWidth(), 0);
}

TEST_F (CommandListComponentTest, TheTitleFontFollowsTheRowHeightButIsNeverBelowTen)
{
    // The font is 0.756 of the whole-pixel row unit: height 400 gives 388 / 9, cut to 43, so about
    // 32.5. Height 50 gives a unit of 4 and a font of about 3, which the minimum of 10 replaces.
    const struct { int height; float expected; } cases[] =
    {
        { 5, 10.0f }, { 50, 10.0f }, { 200, 20 * 0.756f }, { 400, 43 * 0.756f },
    };

    for (auto& c : cases)
    {
        CommandListComponent list;
        list.setSize (210, c.height);
        EXPECT_NEAR (list.getTitleFont().getHeight(), c.expected, 0.001f) << c.height;
    }
}

TEST_F (CommandListComponentTest, PaintsThePanelAndTheTitleInTheTextColour)
{
    CommandListComponent list;
    list.setSize (210, 200);

    // The image starts fully transparent, so an opaque pixel at the end can only come from the
    // panel's own painting.
    juce::Image image (juce::Image::ARGB, 210, 200, true);
    {
        juce::Graphics g (image);
        list.paintEntireComponent (g, true);
    }

    // The title's pixels lean towards the text colour; the panel below it is plain.
    const auto panel = image.getPixelAt (100, 110);
    const auto text = schemeColours.schemeTextColour;
    const auto distanceToText = [&] (juce::Colour c)
    {
        return std::abs (c.getRed() - text.getRed()) + std::abs (c.getGreen() - text.getGreen())
                 + std::abs (c.getBlue() - text.getBlue());
    };

    int titlePixels = 0, lowerPixels = 0;

    // These rows are the title's, from the margin to the first button row. Counting pixels less
    // than half as far from the text colour as the panel is leaves room for antialiased edges.
    for (int y = 6; y < 26; ++y)
        for (int x = 16; x < 80; ++x)
            if (distanceToText (image.getPixelAt (x, y)) < distanceToText (panel) / 2)
                ++titlePixels;

    for (int y = 100; y < 120; ++y)
        for (int x = 16; x < 80; ++x)
            if (! coloursMatch (image.getPixelAt (x, y), panel, 6))
                ++lowerPixels;

    EXPECT_GT (titlePixels, 20) << "no title";
    EXPECT_EQ (lowerPixels, 0);
    EXPECT_EQ (image.getPixelAt (100, 110).getAlpha(), 255) << "the panel is not filled";
}

TEST_F (CommandListComponentTest, AClickSendsTheButtonsNameToEveryListenerAsynchronously)
{
    CommandListComponent list;
    list.setSize (210, 200);
    MessageRecorder first, second;
    list.addActionListener (&first);
    list.addActionListener (&second);

    auto* save = list.addButton ("Save<p>", 1, "Save this edit to disk", 0, 1, 4);
    list.addButton ("Redo", 0, "Redo", 4, 0, 4);
    ASSERT_EQ (list.findButton ("Save<p>"), save);
    EXPECT_EQ (list.findButton ("Save"), nullptr);

    // Calling the handler directly leaves the listeners' delivery as the only asynchronous step,
    // so an empty recorder here shows that the message was queued.
    save->clicked();
    EXPECT_TRUE (first.messages.isEmpty()) << "delivered synchronously";

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (first.messages, juce::StringArray ({ "Save<p>" }));
    EXPECT_EQ (second.messages, juce::StringArray ({ "Save<p>" }));

    list.removeActionListener (&second);
    // A triggered click is itself posted to the message queue, so the loop below has to deliver
    // both the click and the announcement that follows it.
    list.findButton ("Redo")->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (first.messages, juce::StringArray ({ "Save<p>", "Redo" }));
    EXPECT_EQ (second.messages, juce::StringArray ({ "Save<p>" }));

    list.removeAllButtons();
    EXPECT_EQ (list.getNumButtons(), 0);
    EXPECT_EQ (list.getNumChildComponents(), 0);
    // The recorders are declared after the list and so are destroyed before it; removing this one
    // keeps the list from holding a pointer to a dead listener.
    list.removeActionListener (&first);
}
