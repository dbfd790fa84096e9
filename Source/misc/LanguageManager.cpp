// Finds the translation files, checks and loads them, and keeps the current language's
// translations installed as the framework's current mappings.

#include "LanguageManager.h"
#include "ProcessSingleton.h"
#include "../ui/mainwindow/MainWindowContent.h"

#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <cstring>

namespace
{
    ProcessSingleton<LanguageManager> languageManagerSingleton;

    const juce::String english ("English");
    const juce::String fileSuffix (".lang");
    const juce::String popupMark ("<p>");

    /** Reads one quoted text starting at pos (which holds the opening quote), honouring
        backslash escapes; pos ends after the closing quote. False when it never closes.
    */
    bool skipQuotedText (const juce::String& line, int& pos)
    {
        // pos is still on the opening quote here, so step inside first; the loop would otherwise
        // take that quote for the closing one.
        ++pos;

        while (pos < line.length())
        {
            const auto c = line[pos];

            // A backslash takes the next character with it, so an escaped quote does not end the
            // text. With "a\"b" pos goes 1, 2, 4, 5 and ends at 6. A backslash at the very end
            // pushes pos past the length, which ends the loop and gives false.
            if (c == '\\')
                pos += 2;
            else if (c == '"')
                return ++pos, true;
            else
                ++pos;
        }

        return false;
    }

    void skipSpaces (const juce::String& line, int& pos)
    {
        while (pos < line.length() && juce::CharacterFunctions::isWhitespace (line[pos]))
            ++pos;
    }

    /** Empty when the line is one the framework's translation format allows, else why not. */
    juce::String checkLine (const juce::String& rawLine)
    {
        const auto line = rawLine.trim();

        if (line.isEmpty() || line.startsWith ("//"))
            return {};

        if (line.startsWithIgnoreCase ("language:") || line.startsWithIgnoreCase ("countries:"))
            return {};

        if (! line.startsWithChar ('"'))
            return "not a quoted text";

        // For "Open" = "Ouvrir" pos is 6 after the first text, 7 at the equals sign, 9 at the
        // second quote and 17 at the end, where nothing is left to refuse.
        int pos = 0;

        if (! skipQuotedText (line, pos))
            return "a quoted text that is not closed";

        skipSpaces (line, pos);

        if (pos >= line.length() || line[pos] != '=')
            return "no \"=\" after the original text";

        ++pos;
        skipSpaces (line, pos);

        // The quote must be tested before the call, because skipQuotedText steps over the
        // character at pos without looking at it: after the equals sign, x" would pass as a quoted
        // text.
        if (pos >= line.length() || line[pos] != '"' || ! skipQuotedText (line, pos))
            return "no quoted translation after \"=\"";

        skipSpaces (line, pos);

        // Only a // comment may follow the pair, so a second pair on the same line is refused.
        if (pos < line.length() && ! line.substring (pos).startsWith ("//"))
            return "text after the translation";

        return {};
    }
}

//==============================================================================
LanguageManager& LanguageManager::getInstance()
{
    return languageManagerSingleton.get ([] { return new LanguageManager(); });
}

void LanguageManager::deleteInstance()
{
    languageManagerSingleton.destroy();
}

LanguageManager::LanguageManager()
{
    CRASH_TRACER;
    // Must come before indexOf below, which searches only the list that this fills.
    scanFolder();

    // This is the stored setting, not the language in use. When its file turns out missing or
    // malformed, the setting keeps its value and only currentLanguage says English.
    const auto wanted = getCurrentLanguage();

    if (wanted.equalsIgnoreCase (english))
    {
        // Without mappings juce::translate returns the text it was given, and the texts in the
        // code are the English ones.
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        return;
    }

    const auto index = indexOf (wanted);

    if (index < 0)
    {
        juce::Logger::writeToLog ("*** ERROR: The translation file for the language \"" + wanted + "\" is missing: "
                                   + getTranslationsFolder().getChildFile (wanted + fileSuffix).getFullPathName()
                                   + "; using English");
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        return;
    }

    if (! makeCurrent (index))
        juce::LocalisedStrings::setCurrentMappings (nullptr);   // makeCurrent logged why
}

// Installed translations outlive the manager: ownership went to the framework in
// setCurrentMappings, and nothing here removes them.
LanguageManager::~LanguageManager() = default;

juce::File LanguageManager::getTranslationsFolder()
{
    return getPreferencesFolder().getChildFile ("Translations");
}

void LanguageManager::scanFolder()
{
    languages.clear();

    auto files = getTranslationsFolder().findChildFiles (juce::File::findFiles, false, "*" + fileSuffix);
    // The file system gives files in no fixed order, so sorting keeps the list returned by
    // getLanguageNames stable between runs.
    files.sort();

    for (auto& f : files)
        languages.add ({ f.getFileNameWithoutExtension(), f });
}

int LanguageManager::indexOf (const juce::String& name) const
{
    // On a file system that tells case apart, two files can have names differing only in case;
    // both are listed, but the first in sorted order is the one found here.
    for (int i = 0; i < languages.size(); ++i)
        if (languages.getReference (i).name.equalsIgnoreCase (name))
            return i;

    return -1;
}

juce::StringArray LanguageManager::getLanguageNames() const
{
    juce::StringArray names (english);

    for (auto& l : languages)
        names.add (l.name);

    return names;
}

std::unique_ptr<juce::LocalisedStrings> LanguageManager::loadTranslationFile (const juce::File& file, juce::String& error)
{
    CRASH_TRACER;
    error.clear();

    if (! file.existsAsFile())
    {
        error = "the file does not exist";
        return {};
    }

    juce::MemoryBlock data;

    if (! file.loadFileAsData (data))
    {
        error = "the file cannot be read";
        return {};
    }

    // The UTF-8 check stops at the first zero byte, as at the end of a C string, so bytes behind
    // one would go unchecked. The search for a zero byte over the whole size closes that gap.
    if (! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data.getData()), (int) data.getSize())
         || std::memchr (data.getData(), 0, data.getSize()) != nullptr)
    {
        error = "the file is not UTF-8 text";
        return {};
    }

    const auto text = data.toString();
    juce::StringArray lines;
    lines.addLines (text);

    for (int i = 0; i < lines.size(); ++i)
    {
        if (auto problem = checkLine (lines[i]); problem.isNotEmpty())
        {
            error = "line " + juce::String (i + 1) + ": " + problem;
            return {};
        }
    }

    // false keeps the lookup case-sensitive, so "Open" and "open" are separate originals.
    return std::make_unique<juce::LocalisedStrings> (text, false);
}

bool LanguageManager::makeCurrent (int index)
{
    const auto& language = languages.getReference (index);
    juce::String error;

    if (auto strings = loadTranslationFile (language.file, error))
    {
        // The framework takes ownership and deletes the mappings it held before, hence the
        // release.
        juce::LocalisedStrings::setCurrentMappings (strings.release());
        currentLanguage = language.name;
        return true;
    }

    juce::Logger::writeToLog ("*** ERROR: The translation file " + language.file.getFullPathName()
                               + " is malformed (" + error + "); using English");
    // Only the name is reset here; removing the mappings is left to the caller, as the constructor
    // does when this returns false.
    currentLanguage = english;
    return false;
}

bool LanguageManager::setCurrentLanguage (const juce::String& name)
{
    CRASH_TRACER;

    if (name.equalsIgnoreCase (english))
    {
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        currentLanguage = english;
        return true;
    }

    const auto index = indexOf (name);

    if (index < 0)
        return false;

    // A file that no longer loads leaves the language that was current.
    juce::String error;
    // Loaded before anything is changed, so a failure can simply return with the old mappings and
    // name still matching.
    auto strings = loadTranslationFile (languages.getReference (index).file, error);

    if (strings == nullptr)
    {
        juce::Logger::writeToLog ("*** ERROR: The translation file " + languages.getReference (index).file.getFullPathName()
                                   + " is malformed (" + error + ")");
        return false;
    }

    juce::LocalisedStrings::setCurrentMappings (strings.release());
    // The name comes from the list, not from the argument: asking for "german" when the file is
    // German.lang makes "German" current. The user setting is not written here, unlike in
    // installLanguageFile.
    currentLanguage = languages.getReference (index).name;
    return true;
}

bool LanguageManager::installLanguageFile (const juce::File& languageFile, bool shouldBecomeCurrent)
{
    CRASH_TRACER;
    JUCE_ASSERT_MESSAGE_THREAD
    juce::String error;
    // Parsed even when the language is not to become current, as a check before it is listed; the
    // result is then dropped at the end of the method.
    auto strings = loadTranslationFile (languageFile, error);

    if (strings == nullptr)
    {
        juce::Logger::writeToLog ("*** ERROR: The translation file " + languageFile.getFullPathName()
                                   + " cannot be installed (" + error + ")");
        return false;
    }

    // The entry refers to the file where it lies; nothing is copied to the translations folder,
    // which is the only place scanFolder looks.
    const Language language { languageFile.getFileNameWithoutExtension(), languageFile };

    if (auto index = indexOf (language.name); index >= 0)
        languages.set (index, language);
    else
        languages.add (language);

    if (shouldBecomeCurrent)
    {
        UserSettings::getInstance().setString ("language", language.name);

        if (language.name.equalsIgnoreCase (english))
        {
            juce::LocalisedStrings::setCurrentMappings (nullptr);
            currentLanguage = english;
        }
        else
        {
            juce::LocalisedStrings::setCurrentMappings (strings.release());
            currentLanguage = language.name;
        }

        // Comes after the new mappings are in place, so that text translated during the refresh
        // already uses them.
        MainWindowContent::refreshAllLookAndFeels();
    }

    return true;
}

//==============================================================================
juce::String getCurrentLanguage()
{
    return UserSettings::getInstance().getString ("language", english);
}

juce::String translateLabel (const juce::String& labelText)
{
    // The translation file must hold the original without the mark: "Sort<p>" is looked up as
    // "Sort", and a translation "Trier" gives "Trier<p>".
    if (labelText.endsWith (popupMark))
        return juce::translate (labelText.dropLastCharacters (popupMark.length())) + popupMark;

    return juce::translate (labelText);
}
