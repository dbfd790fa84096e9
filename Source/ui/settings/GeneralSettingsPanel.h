// The "General Behaviour" page of the settings screen: the user's name, user-settings
// files, language, font and colour scheme, what happens at launch and when edits close,
// the temporary folder and the MP3 encoder, and the editing defaults.
#pragma once

#include "SettingsPanelComponent.h"

//==============================================================================
class GeneralSettingsPanel  : public PropertySetSettingsPanel
{
public:
    GeneralSettingsPanel();
    ~GeneralSettingsPanel() override;

    juce::String getDescription() override;
    void createProperties (UIPropertySet&) override;
    void setProperty (const juce::String& label, const juce::var& value) override;
    juce::var getProperty (const juce::String& label) override;

    /** Keeps only letters, digits, "-", "_" and spaces, trims the ends and keeps at most
        32 characters.
    */
    static juce::String cleanUserName (const juce::String&);

    /** Why the folder cannot be the temporary folder, or empty when it can: it must be an
        existing folder, not a root, not the home folder and not one of the user's
        standard folders (documents, desktop, music, ...), whose files would be taken as
        temporary.
    */
    static juce::String checkTemporaryFolder (const juce::File&);

    /** A choice row whose choices stand for stored numbers. */
    struct ChoiceRow
    {
        const char* label;
        const char* key;
        std::vector<const char*> texts;
        std::vector<int> values;     // the stored number of each choice
        int defaultValue;
        int gridRow;
        const char* help;
    };

    /** The choice rows that store the number of the chosen text in the user settings. */
    static const std::vector<ChoiceRow>& getNumberChoiceRows();

private:
    juce::String temporaryDirectoryText;

    void importUserSettings();
    void exportUserSettings();
    void chooseFont();
    void chooseTemporaryDirectory();
    void chooseLameEncoder (const juce::String& typed);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GeneralSettingsPanel)
};
