// The "Automation Options" dialog: the glide over which recorded automation is faded into
// existing curves, and whether new recordings are simplified.

#include "AutomationOptionsBox.h"
#include "../../../misc/UIInteraction.h"

#include <quorvelle_engine/model/automation/quorvelle_AutomationRecordManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    // Shows and changes two automation recording choices through property rows, whose captions are
    // the keys by which setProperty and getProperty recognise them. The glide lives in the record
    // manager and is also written to the user settings; the simplify choice lives in a global
    // property, true when unset. Opening a box records it in this pointer, and closing deletes the
    // box, which clears the pointer.
    AutomationOptionsBox* currentBox = nullptr;
    const char* const glideCaption = "Glide";
    const char* const simplifyCaption = "Simplify newly-recorded automation";
    const char* const simplifyProperty = "simplifyAfterRecording";
}

AutomationOptionsBox::AutomationOptionsBox (AutomationRecordManager& m)
    : SimpleDialogBox (TRANS("Automation Options"), 8, 6, 50, TRANS("Done")), manager (m)
{
    currentBox = this;
    setName (TRANS("Automation Options"));

    auto& set = *internalSelectable->propertySet;
    // The row works in milliseconds, 0 to 2000 in steps of 5, while the manager holds seconds;
    // setProperty and getProperty convert.
    set.addNumberProperty (PropertyID (glideCaption),
                           TRANS("The time over which recorded automation events will be cross-faded into existing curves"),
                           0, 0, 8, 0.0, 2000.0, 5.0, 1.5f, 0.5, false);
    set.addToggleButtonProperty (PropertyID (simplifyCaption),
                                 TRANS("Whether a piece of automation should be simplified when it has been recorded"),
                                 3, 0, 1, 8);
    createButtons();
}

AutomationOptionsBox::~AutomationOptionsBox()
{
    // A box opened later has taken over the pointer, so an older one must not clear it.
    if (currentBox == this)
        currentBox = nullptr;
}

AutomationOptionsBox* AutomationOptionsBox::show (AutomationRecordManager& manager)
{
    // The box owns itself from here; the returned pointer dangles once closeButtonPressed has run.
    auto* box = new AutomationOptionsBox (manager);

    if (UIInteraction::canShowWindows())
        box->centreWithSize (box->getWidth(), box->getHeight());

    box->toFront (true);
    box->enterModalState (true);
    return box;
}

AutomationOptionsBox* AutomationOptionsBox::getCurrent() noexcept
{
    return currentBox;
}

void AutomationOptionsBox::setProperty (const juce::String& caption, const juce::var& value)
{
    if (caption == TRANS(glideCaption))
    {
        // A row value of 250 becomes 0.25 seconds.
        const double seconds = (double) value * 0.001;

        // An unchanged glide is neither set again nor written to the settings.
        if (seconds != manager.getGlideLength())
        {
            manager.setGlideLength (seconds);
            UserSettings::getInstance().setString ("glideLength", juce::String (seconds));
        }
    }
    else if (caption == TRANS(simplifyCaption))
    {
        // A toggle: whatever it passes, the stored choice flips.
        const bool simplify = GlobalFunctions::getProperty (simplifyProperty, true);
        GlobalFunctions::setProperty (simplifyProperty, ! simplify);
    }
}

juce::var AutomationOptionsBox::getProperty (const juce::String& caption)
{
    if (caption == TRANS(glideCaption))
    {
        // The way back from setProperty: 0.25 seconds gives 250, shown as "250 ms".
        const int ms = (int) (manager.getGlideLength() * 1000.0);
        return SelectableClassWithPropertyPanel::createValueWithSuffix ((float) ms, juce::String (ms) + " ms");
    }

    if (caption == TRANS(simplifyCaption))
        return (bool) GlobalFunctions::getProperty (simplifyProperty, true);

    return caption;
}

void AutomationOptionsBox::closeButtonPressed()
{
    // Works because show() makes the box with new; nothing may touch a member after this.
    delete this;
}
