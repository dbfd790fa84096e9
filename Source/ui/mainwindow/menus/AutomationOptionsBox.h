// The "Automation Options" dialog: the glide over which recorded automation is faded into
// existing curves, and whether new recordings are simplified.
#pragma once

#include "../../widgets/StandardDialogueBox.h"

namespace quorvelle_engine { class AutomationRecordManager; }

//==============================================================================
/** Writes its values as its rows change; "Done" or the close button deletes it. */
class AutomationOptionsBox  : public SimpleDialogBox
{
public:
    explicit AutomationOptionsBox (quorvelle_engine::AutomationRecordManager&);
    ~AutomationOptionsBox() override;

    /** Puts a new box on the screen in the modal state without waiting; the box deletes
        itself when it is closed.
    */
    static AutomationOptionsBox* show (quorvelle_engine::AutomationRecordManager&);

    /** The box that is open, if any. */
    static AutomationOptionsBox* getCurrent() noexcept;

    void setProperty (const juce::String& caption, const juce::var& value) override;
    juce::var getProperty (const juce::String& caption) override;
    void closeButtonPressed() override;

private:
    quorvelle_engine::AutomationRecordManager& manager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomationOptionsBox)
};
