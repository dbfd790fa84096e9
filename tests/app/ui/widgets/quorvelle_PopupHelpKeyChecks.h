#pragma once

// Whether the pop-up help key a control's tooltip names leads to a text of the help
// table, as the rollover help display takes the key (after the first "$").

#include <gtest/gtest.h>

#include <ui/mainwindow/StatusDisplays.h>
#include <ui/properties/UIPropertySet.h>
#include <ui/widgets/PopupHelp.h>

namespace quorvelle_app_test
{
    /** Success when the tooltip names a help key whose entry shows a text. */
    inline ::testing::AssertionResult namesPopupHelpWithText (const juce::String& tooltip)
    {
        const auto key = RolloverHelpDisplay::getHelpKey (tooltip);

        if (key.isEmpty())
            return ::testing::AssertionFailure() << "no help key in \"" << tooltip << "\"";

        if (PopupHelp::getHelpTextForKey (key).isEmpty())
            return ::testing::AssertionFailure() << "no help text for the key \"" << key << "\"";

        return ::testing::AssertionSuccess();
    }

    /** Success when every row of the set whose tooltip names a help key leads to a text
        (rows without a key are passed over).
    */
    inline ::testing::AssertionResult everyRowsPopupHelpHasText (const UIPropertySet& set)
    {
        for (auto* row : set.rows)
            if (row != nullptr && RolloverHelpDisplay::getHelpKey (row->getTooltip()).isNotEmpty())
                if (auto result = namesPopupHelpWithText (row->getTooltip()); ! result)
                    return result << " (row \"" << row->getName() << "\")";

        return ::testing::AssertionSuccess();
    }
}
