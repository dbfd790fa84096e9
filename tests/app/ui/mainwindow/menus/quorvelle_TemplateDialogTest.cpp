// The template box painted without a window in both colour schemes: the alert fill, its
// title, message and question mark inked, the name field preset and the tick box of 200
// by 20 above the buttons; and its keys.

#include "../../quorvelle_LookAndFeelTestSupport.h"
#include "../../../quorvelle_XTestSupport.h"

#include <ui/ColourScheme.h>
#include <ui/mainwindow/menus/TemplateDialog.h>

namespace quorvelle_app_test
{
    // Adds nothing to LookAndFeelTest, which supplies the two look-and-feels and the painting
    // helpers; the subclass gives these tests a suite name of their own.
    class TemplateDialogTest  : public LookAndFeelTest {};

    TEST_F (TemplateDialogTest, PaintsItsTextsFieldTickBoxAndButtonsInBothSchemes)
    {
        const auto schemes = getColourSchemes();

        for (int s = 0; s < 2; ++s)
        {
            SCOPED_TRACE (schemes[s].name);
            applyColourScheme (schemes[s]);
            // Index 0 is painted with dark() and index 1 with light(), so the order of
            // getColourSchemes() has to match.
            auto& lf = s == 0 ? dark() : light();

            TemplateDialog box ("Song One");
            box.setLookAndFeel (&lf);
            box.resized();

            EXPECT_EQ (box.getNameField().getText(), "Song One");
            EXPECT_EQ (box.getNameField().getName(), "templateName");
            EXPECT_FALSE (box.getIncludeClipsButton().getToggleState());
            EXPECT_EQ (box.getIncludeClipsButton().getButtonText(), "Include clips");
            EXPECT_EQ (box.getIncludeClipsButton().getBounds().getWidth(), 200);
            EXPECT_EQ (box.getIncludeClipsButton().getBounds().getHeight(), 20);

            // Field, then tick box, then the buttons side by side, all inside the box.
            const auto field = box.getNameField().getBounds(), tick = box.getIncludeClipsButton().getBounds();
            const auto ok = box.getOkButton().getBounds(), cancel = box.getCancelButton().getBounds();
            // getBottom() is the first row below a rectangle, so touching is allowed here, while
            // the two buttons need at least one free pixel between them.
            EXPECT_GE (tick.getY(), field.getBottom());
            EXPECT_GE (ok.getY(), tick.getBottom());
            EXPECT_LT (ok.getRight(), cancel.getX());

            for (auto r : { field, tick, ok, cancel, box.getIconArea() })
                EXPECT_TRUE (box.getLocalBounds().contains (r)) << r.toString();

            const auto shot = paintComponent (box);
            saveScreenshot (shot, "template box " + schemes[s].name);

            const auto fill = lf.findColour (juce::AlertWindow::backgroundColourId);
            EXPECT_COLOUR_NEAR (shot.getPixelAt (5, box.getHeight() / 2), fill);
            EXPECT_GT (countPixelsUnlike (shot, { 0, 0, box.getWidth(), 30 }, fill, 60), 60) << "no title ink";
            EXPECT_GT (countPixelsUnlike (shot, box.getIconArea(), fill, 60), 60) << "no question mark";
            // The left 24 of the 200 pixels are cut off so that the drawn box itself can't be
            // counted as text.
            EXPECT_GT (countPixelsUnlike (shot, tick.withTrimmedLeft (24), fill, 60), 20) << "no tick box text";

            box.setLookAndFeel (nullptr);
        }
    }

    TEST_F (TemplateDialogTest, ReturnAndOkGiveOneEscapeAndCancelGiveZero)
    {
        TemplateDialog box ("x");

        // All five actions capture the one box by reference and run on it in turn, so each also
        // shows that the box can be shown again after a dismissal. The last sends Return to the
        // name field instead of the box.
        const struct { std::function<void()> act; int result; } cases[] =
        {
            { [&] { box.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); }, 1 },
            { [&] { box.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); }, 0 },
            { [&] { box.getOkButton().triggerClick(); }, 1 },
            { [&] { box.getCancelButton().triggerClick(); }, 0 },
            { [&] { box.getNameField().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); }, 1 },
        };

        for (auto& c : cases)
        {
            // Neither expected result is -1, so a callback that never runs fails the comparison.
            int result = -1;
            box.enterModalState (false, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }));
            c.act();
            // triggerClick() and the modal callback both work through posted messages. They have
            // to be delivered within this pass, because the callback writes to its local result.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            EXPECT_FALSE (box.isCurrentlyModal());
            EXPECT_EQ (result, c.result);
        }
    }
}
