#pragma once

// Answers of the test responder to the question whether to copy a file into the project
// folder, which an import of files from outside a project asks.

#include "../quorvelle_AppTestSupport.h"

namespace quorvelle_app_test
{
    /** Ticks the question's boxes as asked, then gives the result (1 Make Copy, 2 Don't
        Copy, 0 Cancel); a tick asked for on a box the question does not offer fails.
    */
    inline std::function<int (juce::Component&)> answerCopy (int result, bool applyToAll = false, bool remember = false)
    {
        return [=] (juce::Component& box)
        {
            if (auto* b = dynamic_cast<juce::Button*> (box.findChildWithID ("applyToAll")); b != nullptr && b->isVisible())
                b->setToggleState (applyToAll, juce::dontSendNotification);
            else if (applyToAll)
                ADD_FAILURE() << "the question offers no \"Apply to All\"";

            if (auto* b = dynamic_cast<juce::Button*> (box.findChildWithID ("rememberChoice")))
                b->setToggleState (remember, juce::dontSendNotification);

            return result;
        };
    }
}
