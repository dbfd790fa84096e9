// The "Loop Database" settings page: the user loop folder, the folders the loop scan
// searches, the kinds of loop file it adds, loop previewing and the library order.
#pragma once

#include "SettingsPanelComponent.h"

/** The "Loop Database" page. Its rows are named by their translated labels; every value
    is read from and written to the settings stores at once.
*/
class LoopSettingsPanel  : public PropertySetSettingsPanel
{
public:
    LoopSettingsPanel();
    ~LoopSettingsPanel() override;

    /** The text shown beside the page list. */
    juce::String getDescription() override;

    /** Fills the choice lists and adds the page's rows to the set. */
    void createProperties (UIPropertySet&) override;

    /** Applies a row's value (a browse request, a typed value or a button press). */
    void setProperty (const juce::String& label, const juce::var& value) override;

    /** A row's current value; an unknown label reads as itself. */
    juce::var getProperty (const juce::String& label) override;

    /** The choices of the "Add Loops" and "Loop Previewing" rows, translated. */
    static juce::StringArray getNewLoopChoices();
    static juce::StringArray getPreviewChoices();

    //==============================================================================
    /** The application property "userLoopPaths" (default: the user loop folder of the
        system loop library); with create set, the folder is made when it is missing.
    */
    static juce::File getUserLoopFolder (bool create);

    /** The loop folder searched until the user sets the loop folders: "Quorvelle Loops" in
        the user's music folder. The user loop folder defaults to its "User Loops".
    */
    static juce::File getDefaultLoopFolder();

    /** The application property "loopPaths", a search path text; by default the
        system's and the user's loop folders.
    */
    static juce::String getLoopFolders();

    /** The stored form of a typed library order: items split at white space, each with
        its first character lower-cased, then "loop", "preset" and "plugin" appended
        where missing.
    */
    static juce::String normaliseLibraryOrder (const juce::String& typed);

private:
    void showFileTypesMenu();

    juce::StringArray newLoopChoices, previewChoices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopSettingsPanel)
};
