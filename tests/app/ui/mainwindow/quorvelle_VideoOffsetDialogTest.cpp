// The video offset box painted without a window in both colour schemes: the scheme's
// alert fill, its title and message inked, the "Offset" field of 300 by 25 showing the
// offset in the edit's time format, the buttons under it; and its keys.

#include "../quorvelle_LookAndFeelTestSupport.h"
#include "../../quorvelle_XTestSupport.h"

#include <ui/ColourScheme.h>
#include <ui/mainwindow/VideoOffsetDialog.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>

using namespace quorvelle_engine;

namespace quorvelle_app_test
{
    class VideoOffsetDialogTest  : public LookAndFeelTest {};

    TEST_F (VideoOffsetDialogTest, PaintsItsTextsFieldAndButtonsInBothSchemes)
    {
        auto edit = Edit::createNewEdit();
        // The format is set before the box is built, since the field below is expected to show the
        // offset in minutes, seconds and milliseconds. The null undo manager keeps the change out
        // of any undo history.
        edit->state.setProperty ("timecodeFormat", "millisecs", nullptr);
        const auto schemes = getColourSchemes();

        for (int s = 0; s < 2; ++s)
        {
            SCOPED_TRACE (schemes[s].name);
            applyColourScheme (schemes[s]);
            // Index 0 is paired with the dark look and feel and index 1 with the light one, so
            // this relies on the order in which getColourSchemes() returns them.
            auto& lf = s == 0 ? dark() : light();

            VideoOffsetDialog box (*edit, 75.5);
            box.setLookAndFeel (&lf);
            box.setSize (box.getWidth(), box.getHeight());

            auto& field = box.getTimeField();
            EXPECT_EQ (field.getBounds().getWidth(), 300);
            EXPECT_EQ (field.getBounds().getHeight(), 25);
            EXPECT_EQ (field.getFormatType(), 0);
            // The parts are built on demand, so this comes before they are looked up by index.
            field.buildPartsIfNeeded();
            ASSERT_NE (field.getPartWithIndex (1), nullptr);
            // Parts count up from the smallest unit: 75.5 seconds splits into 1 minute (index 2),
            // 15 seconds (index 1) and 500 ms (index 0).
            EXPECT_EQ (field.getPartWithIndex (2)->text.getIntValue(), 1) << "1 minute";
            EXPECT_EQ (field.getPartWithIndex (1)->text.getIntValue(), 15) << "15 seconds";
            EXPECT_EQ (field.getPartWithIndex (0)->text.getIntValue(), 500) << "500 ms";

            // Field above the buttons, the buttons side by side inside the box.
            const auto ok = box.getOkButton().getBounds(), cancel = box.getCancelButton().getBounds();
            EXPECT_EQ (box.getOkButton().getButtonText(), "OK");
            EXPECT_EQ (box.getCancelButton().getButtonText(), "Cancel");
            EXPECT_GE (ok.getY(), field.getBounds().getBottom());
            EXPECT_LT (ok.getRight(), cancel.getX());
            EXPECT_TRUE (box.getLocalBounds().contains (cancel));
            EXPECT_TRUE (box.getLocalBounds().contains (field.getBounds()));

            const auto shot = paintComponent (box);
            saveScreenshot (shot, "video offset box " + schemes[s].name);

            const auto fill = lf.findColour (juce::AlertWindow::backgroundColourId);
            EXPECT_COLOUR_NEAR (shot.getPixelAt (5, box.getHeight() / 2), fill);
            EXPECT_GT (countPixelsUnlike (shot, box.getMessageArea(), fill, 60), 100) << "no message ink";
            EXPECT_GT (countPixelsUnlike (shot, { 0, 0, box.getWidth(), 30 }, fill, 60), 60) << "no title ink";
            // Trimming 3 pixels from each side keeps the field's edge out of the count, so ink
            // there cannot pass for digits.
            EXPECT_GT (countPixelsUnlike (shot, field.getBounds().reduced (3), fill, 30), 100) << "no digits";

            // Detached while both objects are alive, because a component does not own its look and
            // feel.
            box.setLookAndFeel (nullptr);
        }
    }

    TEST_F (VideoOffsetDialogTest, ReturnAndEscapeCloseTheModalBoxWithOneAndZero)
    {
        auto edit = Edit::createNewEdit();
        VideoOffsetDialog box (*edit, 0.0);

        const struct { juce::KeyPress key; int result; } cases[] =
        {
            { juce::KeyPress (juce::KeyPress::returnKey), 1 },
            { juce::KeyPress (juce::KeyPress::escapeKey), 0 },
        };

        for (const auto& c : cases)
        {
            // Starts at -1, which neither key gives, so a callback that never ran fails the
            // comparison even for Escape's 0.
            int result = -1;
            // The box is on the stack and is shown again in each pass, so it relies on
            // enterModalState's default of not deleting the component when dismissed.
            box.enterModalState (false, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }));
            EXPECT_TRUE (box.keyPressed (c.key));
            // JUCE delivers the modal result asynchronously, so the callback needs the message
            // loop to run before result is read.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            EXPECT_FALSE (box.isCurrentlyModal());
            EXPECT_EQ (result, c.result);
        }

        // The buttons do the same.
        int result = -1;
        box.enterModalState (false, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }));
        // triggerClick() only posts the click, so the loop below has to deliver first the click
        // and then the modal result.
        box.getOkButton().triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (result, 1);
    }
}
