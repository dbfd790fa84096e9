// The translations: "<language>.lang" files in the preferences folder's "Translations"
// folder, the current language from the user setting "language", and label captions.

#include "quorvelle_AppTestSupport.h"

#include <misc/LanguageManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;

namespace
{
    // The doubled backslashes put the escapes themselves into the file. The last pair, for
    // instance, is stored with a backslash before each inner quote, and the lookup must still find
    // it as Say "hi". The header lines, the blank line and both kinds of comment must not be taken
    // for malformed pairs.
    const char* const frenchText =
        "language: French\n"
        "countries: fr be\n"
        "\n"
        "// the tabs of a main window\n"
        "\"Projects\" = \"Projets\"\n"
        "\"Settings\" = \"R\\u00e9glages\"\n"
        "\"Options\" = \"Choix\"  // a trailing comment\n"
        "\"Say \\\"hi\\\"\" = \"Dis \\\"salut\\\"\"\n";

    // The file's name without ".lang" becomes the language's name. The folder is created on demand
    // because SetUp removes it, and an existing file of that name is overwritten, which some tests
    // use to spoil or replace a language.
    juce::File writeLanguage (const juce::String& name, const juce::String& text)
    {
        auto f = LanguageManager::getTranslationsFolder().getChildFile (name + ".lang");
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text);
        return f;
    }

    // True when a captured line begins with the error prefix; the wording after it is left open,
    // so tests do not depend on the message.
    bool logHasError (const CapturingLogger& log)
    {
        for (auto& line : log.getLines())
            if (line.startsWith ("*** ERROR: "))
                return true;

        return false;
    }
}

class LanguageManagerTest : public AppTest
{
protected:
    // The folder is emptied before each test because some tests compare the whole list of
    // languages, and a file left behind would appear in it.
    void SetUp() override
    {
        AppTest::SetUp();
        LanguageManager::getTranslationsFolder().deleteRecursively();
    }

    void TearDown() override
    {
        // The translations are process-wide: juce::translate reads the current mappings wherever
        // it is called. They are cleared after the manager has gone, so that a later test does not
        // get French or Dutch captions.
        LanguageManager::deleteInstance();
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        LanguageManager::getTranslationsFolder().deleteRecursively();
        AppTest::TearDown();
    }

    // Imitates a fresh start of the application. The manager takes up the setting and the language
    // files when it is created, so the old instance must go first and the setting must be written
    // before getInstance makes the new one. Files the test needs at the start have to be written
    // before this call.
    static void startWithLanguage (const juce::String& language)
    {
        LanguageManager::deleteInstance();
        UserSettings::getInstance().setString ("language", language);
        LanguageManager::getInstance();
    }
};

TEST_F (LanguageManagerTest, TheLanguageOfTheSettingIsLoadedFromItsFileAndTranslates)
{
    writeLanguage ("French", frenchText);
    writeLanguage ("German", "\"Projects\" = \"Projekte\"\n");

    startWithLanguage ("french");   // names are matched ignoring case

    auto& languages = LanguageManager::getInstance();
    // English has no file and is listed all the same, ahead of the two languages found in the
    // folder.
    EXPECT_EQ (languages.getLanguageNames(), juce::StringArray ({ "English", "French", "German" }));
    EXPECT_EQ (languages.getCurrentLanguageName(), "French");
    EXPECT_EQ (juce::translate ("Projects"), "Projets");
    EXPECT_EQ (juce::translate ("Say \"hi\""), "Dis \"salut\"");
    // A text without an entry comes back unchanged, so an incomplete translation still shows a
    // usable caption.
    EXPECT_EQ (juce::translate ("Not in the file"), "Not in the file");
    EXPECT_FALSE (logHasError (*log));
}

TEST_F (LanguageManagerTest, WithoutASettingEnglishIsUsedAndNothingIsTranslated)
{
    writeLanguage ("French", frenchText);

    // Restarts the manager without writing the setting, which is why startWithLanguage is not used
    // here.
    LanguageManager::deleteInstance();
    LanguageManager::getInstance();

    EXPECT_EQ (getCurrentLanguage(), "English");
    EXPECT_EQ (LanguageManager::getInstance().getCurrentLanguageName(), "English");
    // English is the absence of mappings, not an empty table: with a null pointer juce::translate
    // returns its argument as it is.
    EXPECT_EQ (juce::LocalisedStrings::getCurrentMappings(), nullptr);
    EXPECT_EQ (juce::translate ("Projects"), "Projects");
}

TEST_F (LanguageManagerTest, AMissingOrMalformedFileIsLoggedAndEnglishIsUsed)
{
    struct Case
    {
        const char* what;
        const char* fileText;   // null: no file at all
    };

    // Apart from the missing file, each text has to be refused as a whole. The second case shows
    // it best: its first line is a correct pair, yet "Projects" must stay untranslated because the
    // line after it is malformed.
    const Case cases[] = {
        { "no file",                  nullptr },
        { "a line that is no pair",   "\"Projects\" = \"Projets\"\nProjects = Projets\n" },
        { "an unclosed text",         "\"Projects\" = \"Projets\n" },
        { "no equals sign",           "\"Projects\" \"Projets\"\n" },
        { "text after the pair",      "\"Projects\" = \"Projets\" junk\n" },
        { "not text at all",          "\x01\x02\xff\xfe\"Projects\"" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LanguageManager::getTranslationsFolder().deleteRecursively();

        // A working file of another language must not be taken instead.
        writeLanguage ("German", "\"Projects\" = \"Projekte\"\n");

        if (c.fileText != nullptr)
            writeLanguage ("French", c.fileText);

        log.reset();   // before the new one, which would otherwise be undone by the old one's end
        // A new logger for each case, so that an error logged by an earlier case cannot satisfy
        // the check below.
        log = std::make_unique<CapturingLogger>();
        startWithLanguage ("French");

        EXPECT_TRUE (logHasError (*log)) << log->getLines().joinIntoString ("\n");
        // The manager falls back to English while the setting, checked below, still says French.
        // The language in use and the language chosen can therefore differ.
        EXPECT_EQ (LanguageManager::getInstance().getCurrentLanguageName(), "English");
        EXPECT_EQ (juce::translate ("Projects"), "Projects");

        // The setting is the user's choice and stays as it was.
        EXPECT_EQ (getCurrentLanguage(), "French");
    }
}

TEST_F (LanguageManagerTest, SwitchingLanguagesReplacesOrRemovesTheTranslations)
{
    writeLanguage ("French", frenchText);
    writeLanguage ("German", "\"Projects\" = \"Projekte\"\n");
    startWithLanguage ("English");
    auto& languages = LanguageManager::getInstance();

    // The name is matched ignoring case here too, and the manager then reports it as the file
    // spells it, "German".
    EXPECT_TRUE (languages.setCurrentLanguage ("GERMAN"));
    EXPECT_EQ (juce::translate ("Projects"), "Projekte");

    // A name the manager does not know changes nothing.
    EXPECT_FALSE (languages.setCurrentLanguage ("Klingon"));
    EXPECT_EQ (languages.getCurrentLanguageName(), "German");
    EXPECT_EQ (juce::translate ("Projects"), "Projekte");

    // A file spoilt since the start leaves the language that was current.
    writeLanguage ("French", "garbage\n");
    // The switch fails although French was well formed when the manager started, so the file's
    // present content decides, not what was found at the start.
    EXPECT_FALSE (languages.setCurrentLanguage ("French"));
    EXPECT_EQ (juce::translate ("Projects"), "Projekte");

    EXPECT_TRUE (languages.setCurrentLanguage ("English"));
    // Switching back has to remove the German mappings altogether; leaving them in place would
    // keep "Projekte" on screen.
    EXPECT_EQ (juce::LocalisedStrings::getCurrentMappings(), nullptr);
    EXPECT_EQ (juce::translate ("Projects"), "Projects");
}

TEST_F (LanguageManagerTest, AnInstalledFileBecomesALanguageAndCanBeMadeCurrent)
{
    startWithLanguage ("English");
    auto& languages = LanguageManager::getInstance();

    // The file lies outside the translations folder, so Dutch can become known only through
    // installLanguageFile.
    TempFolder elsewhere;
    auto dutch = elsewhere.folder.getChildFile ("Dutch.lang");
    dutch.replaceWithText ("\"Projects\" = \"Projecten\"\n");

    EXPECT_TRUE (languages.installLanguageFile (dutch, true));
    EXPECT_TRUE (languages.getLanguageNames().contains ("Dutch"));
    EXPECT_EQ (languages.getCurrentLanguageName(), "Dutch");
    // Making the installed language current also stores it as the user's setting, so the next
    // start will choose it again.
    EXPECT_EQ (UserSettings::getInstance().getString ("language"), "Dutch");
    EXPECT_EQ (juce::translate ("Projects"), "Projecten");

    // Installing again under the same name replaces the language instead of adding one.
    auto dutch2 = elsewhere.folder.getChildFile ("other").getChildFile ("Dutch.lang");
    dutch2.getParentDirectory().createDirectory();
    dutch2.replaceWithText ("\"Projects\" = \"Projectjes\"\n");
    EXPECT_TRUE (languages.installLanguageFile (dutch2, true));
    // The joined list is compared exactly, so a second "Dutch" would fail the test.
    EXPECT_EQ (languages.getLanguageNames().joinIntoString (","), "English,Dutch");
    // Dutch was already current, and its new text must still take effect at once rather than at
    // the next start or switch.
    EXPECT_EQ (juce::translate ("Projects"), "Projectjes");

    // A malformed file is refused and changes nothing.
    auto bad = elsewhere.folder.getChildFile ("Welsh.lang");
    bad.replaceWithText ("Projects\n");
    EXPECT_FALSE (languages.installLanguageFile (bad, true));
    EXPECT_FALSE (languages.getLanguageNames().contains ("Welsh"));
    // The refused file was to be made current too, so the setting must still name the language
    // from before.
    EXPECT_EQ (UserSettings::getInstance().getString ("language"), "Dutch");
    EXPECT_TRUE (logHasError (*log));
}

TEST_F (LanguageManagerTest, LabelsEndingWithThePopupMarkAreTranslatedWithoutIt)
{
    writeLanguage ("French", frenchText);
    startWithLanguage ("French");

    // The French file has no entry that includes "<p>", so the mark must be cut off before the
    // lookup and put back afterwards: "Options<p>" is looked up as "Options", giving "Choix", and
    // returned as "Choix<p>". A label that is nothing but the mark leaves no text to look up and
    // comes back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        { "Options",            "Choix" },
        { "Options<p>",         "Choix<p>" },
        { "Projects<p>",        "Projets<p>" },
        { "<p>Options",         "<p>Options" },   // only the ending counts
        { "Unknown<p>",         "Unknown<p>" },
        { "<p>",                "<p>" },
    };

    for (auto& [label, expected] : cases)
        EXPECT_EQ (translateLabel (label), juce::String::fromUTF8 (expected)) << label;
}
