#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

//==============================================================================
/** The translations of the user interface.

    Each language other than English is a "<language>.lang" file in the folder
    "Translations" of the preferences folder, in the framework's LocalisedStrings form
    ("language:", "countries:" and lines of "original" = "translation"). The manager
    knows the languages of the files it found, and makes the current language's
    translations the framework's current mappings, so that juce::translate uses them.

    Message thread only.
*/
class LanguageManager
{
public:
    /** The process-wide manager; the first call scans the translations folder and
        loads the current language (the user setting "language", default "English").
        A current language whose file is missing or malformed is logged with
        "*** ERROR: " and English is used instead.
    */
    static LanguageManager& getInstance();

    /** Deletes the process-wide manager (the next getInstance makes it again). */
    static void deleteInstance();

    /** "English", then the languages of the files found, in the order found. */
    juce::StringArray getLanguageNames() const;

    /** The language whose translations are in use ("English" when none are). */
    juce::String getCurrentLanguageName() const   { return currentLanguage; }

    /** "English" removes the current translations; a name the manager knows (ignoring
        case) loads its file and makes it current; an unknown name changes nothing.
        False when nothing changed because the name was unknown or the file could not
        be loaded.
    */
    bool setCurrentLanguage (const juce::String& name);

    /** Loads the file's translations and adds its language (the file's name without
        ".lang"), replacing a language of the same name. With makeCurrent, stores the
        name in the user setting "language", makes the translations current and
        re-applies the look-and-feels of every main window. False when the file is
        missing or malformed (logged; nothing changes).
    */
    bool installLanguageFile (const juce::File& languageFile, bool makeCurrent);

    /** The folder "Translations" in the preferences folder. */
    static juce::File getTranslationsFolder();

    /** Parses a translation file. Null, with the reason in error, when the file cannot
        be read or holds a line that is neither blank, a comment, a "language:" or
        "countries:" line nor a pair of quoted texts joined by "=".
    */
    static std::unique_ptr<juce::LocalisedStrings> loadTranslationFile (const juce::File&, juce::String& error);

private:
    LanguageManager();
    ~LanguageManager();

    struct Language
    {
        juce::String name;
        juce::File file;
    };

    juce::Array<Language> languages;
    juce::String currentLanguage { "English" };

    void scanFolder();
    int indexOf (const juce::String& name) const;
    bool makeCurrent (int index);

    friend struct std::default_delete<LanguageManager>;
    JUCE_DECLARE_NON_COPYABLE (LanguageManager)
};

/** The user setting "language", default "English". */
juce::String getCurrentLanguage();

/** The caption of a fixed label: its translation, except that a text ending with "<p>"
    (a control that opens a pop-up menu) is translated without that ending, which is
    then put back.
*/
juce::String translateLabel (const juce::String& labelText);
