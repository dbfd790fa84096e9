#pragma once

// Answering modal dialogs with real clicks on this process's X display: any dialog with
// a tick box and a button, and the question that several dropped files with a
// broadcast-wave time stamp bring: a question box with the "One track" and "Separate
// tracks" buttons and a 200 by 20 "Snap to BWAV" tick box.

#include "../quorvelle_AppTestSupport.h"
#include "../quorvelle_InProcessDisplay.h"
#include "../quorvelle_XTestSupport.h"

namespace quorvelle_app_test
{
    /** The first button below the component (at any depth) with the text. */
    template <typename ButtonType>
    ButtonType* findButtonWithText (juce::Component& parent, const juce::String& text)
    {
        for (auto* c : parent.getChildren())
        {
            if (auto* b = dynamic_cast<ButtonType*> (c); b != nullptr && b->getButtonText() == text)
                return b;

            if (auto* b = findButtonWithText<ButtonType> (*c, text))
                return b;
        }

        return nullptr;
    }

    inline bool clickOnThisDisplay (juce::Point<int> screenPoint)
    {
        return runXdotool (getDisplayForThisProcess(), { "mousemove", std::to_string (screenPoint.x),
                                                         std::to_string (screenPoint.y), "click", "1" });
    }

    /** Shows the dialog modally, saves a screenshot of it under the name, clicks the tick
        box (when given) and then the button with real clicks, and hands back the result
        the click gave; -1 (with a failure) when it did not show or answer. Before the
        clicks, check (when given) looks at the dialog's first screenshot.
    */
    inline int showAndClick (XClient& x, juce::Component& dialog, const juce::String& screenshotName,
                             juce::ToggleButton* tick, juce::Button& button,
                             const std::function<bool (const juce::Image&)>& drawn = {})
    {
        int result = -1;
        dialog.enterModalState (true, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }), false);

        if (! quorvelle_test::pumpUntil ([&] { return dialog.isShowing(); }, 5000))
        {
            ADD_FAILURE() << "the dialog did not show";
            return -1;
        }

        // The dialog may reach the screen a little after it says it shows.
        juce::Image shot;
        const bool wasDrawn = quorvelle_test::pumpUntil ([&]
        {
            shot = x.grabScreen (dialog.getScreenBounds());
            return drawn == nullptr || drawn (shot);
        }, 5000);

        saveScreenshot (shot, screenshotName);

        if (drawn != nullptr)
        {
            EXPECT_TRUE (wasDrawn) << "\"" << screenshotName << "\" was not drawn as expected";
        }

        if (tick != nullptr)
        {
            // The tick at the box's left end.
            EXPECT_TRUE (clickOnThisDisplay (tick->getScreenPosition() + juce::Point<int> (10, 10)));
            EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return tick->getToggleState(); }, 5000))
                << "a click on the tick box did not tick it";
        }

        EXPECT_TRUE (clickOnThisDisplay (button.getScreenBounds().getCentre()));
        EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return result >= 0; }, 5000))
            << "a click on \"" << button.getButtonText() << "\" did not answer the dialog";
        return result;
    }

    /** A dialog answer of the test responder for the snap box: checks its icon, title,
        buttons and the unticked 200 by 20 tick box, shows it, saves a screenshot under
        the name, checks that the tick box's text is drawn in the box's text colour, then
        clicks the tick box (when tick is set) and the button, and hands back the box's
        result; -1 (with a failure) when something was not there.
    */
    inline std::function<int (juce::Component&)> clickSnapBoxAnswer (XClient& x, const juce::String& screenshotName,
                                                                      bool tick, const juce::String& buttonText)
    {
        return [&x, screenshotName, tick, buttonText] (juce::Component& dialog)
        {
            auto* box = dynamic_cast<juce::AlertWindow*> (&dialog);
            EXPECT_NE (box, nullptr);

            if (box == nullptr)
                return -1;

            EXPECT_EQ (box->getAlertType(), juce::MessageBoxIconType::QuestionIcon);
            EXPECT_EQ (box->getName(), "Add multiple files");

            auto* snap = findButtonWithText<juce::ToggleButton> (dialog, "Snap to BWAV");
            auto* button = findButtonWithText<juce::TextButton> (dialog, buttonText);
            EXPECT_NE (findButtonWithText<juce::TextButton> (dialog, "One track"), nullptr);
            EXPECT_NE (findButtonWithText<juce::TextButton> (dialog, "Separate tracks"), nullptr);

            if (snap == nullptr || button == nullptr)
                return -1;

            EXPECT_EQ (snap->getWidth(), 200);
            EXPECT_EQ (snap->getHeight(), 20);
            EXPECT_FALSE (snap->getToggleState());

            // The tick box's text is drawn in the box's own text colour, which reads on the
            // box in either scheme (the icon lies behind its left part, so pixels of that
            // colour are counted rather than pixels unlike the background).
            const auto textColour = dialog.findColour (juce::AlertWindow::textColourId);
            const auto text = snap->getBounds().withTrimmedLeft (snap->getHeight() + 2);
            int inTextColour = 0;

            const int result = showAndClick (x, dialog, screenshotName, tick ? snap : nullptr, *button, [&] (const juce::Image& shot)
            {
                inTextColour = text.getWidth() * text.getHeight() - countPixelsUnlike (shot, text, textColour, 110);
                return inTextColour > 40;
            });

            EXPECT_GT (inTextColour, 40) << "the tick box's text is not in the text colour " << textColour.toDisplayString (false);
            return result;
        };
    }
}
