// The General Behaviour page over the real settings stores: what each row reads and
// writes, the colour scheme switch, the user name, the temporary folder choice (which
// refuses folders holding the user's own files), user-settings files and the font menu.

#include "../quorvelle_LookAndFeelTestSupport.h"

#include "../../quorvelle_XTestSupport.h"
#include <ui/settings/GeneralSettingsPanel.h>
#include <ui/widgets/LevelMeterComponent.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_TempDirectoryManager.h>

using namespace quorvelle_app_test;
using quorvelle_engine::TempDirectoryManager;

namespace
{
    UserSettings& settings()   { return UserSettings::getInstance(); }

    // Tests talk to the page through its property interface, with no mouse or keyboard involved.
    // The page is built after the base class has set up and is destroyed before the base class
    // tears down, so it never outlives what that set-up provides.
    struct GeneralSettingsPanelTest  : public LookAndFeelTest
    {
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            page = std::make_unique<GeneralSettingsPanel>();
            page->rebuildPropertyPanel();
        }

        void TearDown() override
        {
            page.reset();
            LookAndFeelTest::TearDown();
        }

        // Rows are found by their visible label, translated and used as the property ID, so
        // rewording a label on the page means rewording it in these tests too.
        juce::var get (const char* label)                    { return page->getProperty (translateLabel (PropertyID (label))); }
        void set (const char* label, const juce::var& v)     { page->setProperty (translateLabel (PropertyID (label)), v); }

        std::unique_ptr<GeneralSettingsPanel> page;
    };
}

TEST_F (GeneralSettingsPanelTest, TheUserNameIsCleanedAndShownAgain)
{
    struct Case { juce::String typed, stored; };
    // In the first case the outer spaces, the asterisk and the exclamation mark go. The second
    // shows that hyphens, underscores and inner spaces stay. The third types 40 letters and keeps
    // 32. An empty name is accepted as it is.
    const Case cases[] =
    {
        { "  Ann*Bee! ", "AnnBee" },
        { "a-b_c d", "a-b_c d" },
        { juce::String::repeatedString ("x", 40), juce::String::repeatedString ("x", 32) },
        { "", "" },
    };

    for (auto& c : cases)
    {
        set ("Username", c.typed);
        EXPECT_EQ (settings().getString ("userName", "<none>"), c.stored) << c.typed;
        EXPECT_EQ (get ("Username").toString(), c.stored) << c.typed;
    }
}

TEST_F (GeneralSettingsPanelTest, NumberChoiceRowsStoreTheNumberOfTheChosenText)
{
    // The rows come from the page's own table, so a row added there is checked here without a
    // change to the test.
    for (auto& row : GeneralSettingsPanel::getNumberChoiceRows())
    {
        SCOPED_TRACE (row.label);
        // The default is an index into the row's texts, not the number that would be stored.
        EXPECT_EQ (get (row.label).toString(), row.texts[(size_t) row.defaultValue]);     // nothing stored yet

        for (size_t i = 0; i < row.texts.size(); ++i)
        {
            set (row.label, row.texts[i]);
            // Texts and values run in parallel: choosing texts[i] must store values[i], written as
            // a string.
            EXPECT_EQ (settings().getString (row.key, {}), juce::String (row.values[i]));
            EXPECT_EQ (get (row.label).toString(), row.texts[i]);
        }

        // This relies on no row having 7 among its values. A stored number without a matching text
        // reads as blank, and a void result passes as well, because its string form is empty.
        settings().setString (row.key, "7");
        EXPECT_EQ (get (row.label).toString(), "");
    }

    // A text that is none of the choices: stored as -1, except for the two import rows.
    set ("Track Resizing", "no such choice");
    EXPECT_EQ (settings().getString ("trackExpansionMode", {}), "-1");
    // Seeding with 1 makes "left alone" visible: the row must neither write -1 here nor remove the
    // key.
    settings().setString ("ProjectImportMode", "1");
    set ("Audio Clip Import", "no such choice");
    EXPECT_EQ (settings().getString ("ProjectImportMode", {}), "1");
    settings().setString ("ProjectImportMode", "5");
    EXPECT_TRUE (get ("Audio Clip Import").isVoid());
}

TEST_F (GeneralSettingsPanelTest, StoredNumbersShowTheNearestChoice)
{
    // The stored value is a var because the auto-save interval is kept as text while the two meter
    // settings are kept as integers.
    struct Case { const char* label; const char* key; juce::var stored; const char* shown; };
    // A number between two choices goes up to the next one, not to the closest: a hold of 5000 ms
    // reads as 10 seconds although 2 seconds is nearer, and a decay of 30 reads as quick (48)
    // rather than slow (24). A tiny excess is tolerated, so 1.0005 is still one minute. Zero has
    // its own outcome in each row: no auto-save, quick decay, a two-second hold.
    const Case cases[] =
    {
        { "Auto-Save Edits", "autoSaveInterval", "3", "Auto-save every 5 minutes" },
        { "Auto-Save Edits", "autoSaveInterval", "1.0005", "Auto-save every minute" },
        { "Auto-Save Edits", "autoSaveInterval", "30", "Auto-saving disabled" },
        { "Auto-Save Edits", "autoSaveInterval", "0", "Auto-saving disabled" },
        { "Meter Response", "meterDecaySpeed", 30, "Level meters decay quickly" },
        { "Meter Response", "meterDecaySpeed", 24, "Level meters decay slowly" },
        { "Meter Response", "meterDecaySpeed", 100, "Level meters decay instantly" },
        { "Meter Response", "meterDecaySpeed", 0, "Level meters decay quickly" },
        { "Peak Hold", "peakHoldMs", 0, "Level meter peaks drop after 2 seconds" },
        { "Peak Hold", "peakHoldMs", 5000, "Level meter peaks drop after 10 seconds" },
        { "Peak Hold", "peakHoldMs", -1, "Level meter peaks never drop" },
    };

    for (auto& c : cases)
    {
        // Writing straight to the store goes round the row, which is how numbers that no choice
        // would produce get there.
        settings().setValue (c.key, c.stored);
        EXPECT_EQ (get (c.label).toString(), c.shown) << c.key << " " << c.stored.toString();
    }

    set ("Peak Hold", "Level meter peaks never drop");
    EXPECT_EQ (settings().getInt ("peakHoldMs", 0), -1);
    set ("Auto-Save Edits", "Auto-save every 10 minutes");
    EXPECT_EQ (settings().getString ("autoSaveInterval", {}), "10");

    // Undo levels: at most 500 stored, shown within 5 .. 1000.
    set ("Undo Levels", 1000);
    // Zero is not raised to the lowest level shown; it stores 30 instead. Reading has limits of
    // its own, so a value put in the store directly, such as 5000, still comes out as 1000.
    EXPECT_EQ ((int) GlobalFunctions::getProperty ("maxUndoLevels", 0), 500);
    set ("Undo Levels", 0);
    EXPECT_EQ ((int) GlobalFunctions::getProperty ("maxUndoLevels", 0), 30);
    GlobalFunctions::setProperty ("maxUndoLevels", 2);
    EXPECT_EQ ((int) get ("Undo Levels"), 5);
    GlobalFunctions::setProperty ("maxUndoLevels", 5000);
    EXPECT_EQ ((int) get ("Undo Levels"), 1000);

    // The row returns one string made of the bare number followed by its display text in quotes:
    // 20, then "20 ms".
    EXPECT_EQ (get ("Comping X-Fade Time").toString(), "20\"20 ms\"");
    set ("Saving Edits", "When an edit is about to be closed, always save it without asking");
    // The fallback is the opposite of the expected value, so the check also fails if the row
    // stored nothing.
    EXPECT_FALSE ((bool) GlobalFunctions::getProperty ("askBeforeSaving", true));
}

TEST_F (GeneralSettingsPanelTest, TheAudioFileCacheRowSizesTheCacheInSecondsWithinItsBounds)
{
    auto& cache = quorvelle_engine::AudioFileManager::getInstance()->cache;
    // The cache belongs to a shared singleton, so its size is remembered here and put back at the
    // end.
    const auto before = cache.getCacheSizeSamples();

    struct Case { double typed; juce::int64 samples; const char* shown; };
    // The sizes work out at 48000 samples a second: 10 s gives 480000. Entries are held between 1
    // and 60 seconds, so 0.2 becomes 48000 samples and 600 becomes 2880000.
    const Case cases[] =
    {
        { 10.0,  480000,  "10\"10 s\"" },
        { 0.2,   48000,   "1\"1 s\"" },
        { 600.0, 2880000, "60\"60 s\"" },
        { 6.0,   288000,  "6\"6 s\"" },
    };

    for (auto& c : cases)
    {
        set ("Audio File Cache", c.typed);
        // The live cache and the stored property must both change; checking one alone would miss a
        // size that is applied but not kept, or kept but not applied.
        EXPECT_EQ (cache.getCacheSizeSamples(), c.samples) << c.typed;
        EXPECT_EQ ((juce::int64) GlobalFunctions::getProperty ("cacheSizeSamples", 0), c.samples) << c.typed;
        EXPECT_EQ (get ("Audio File Cache").toString(), c.shown) << c.typed;
    }

    // The checks in the loop are non-fatal, so a failed one still reaches this line.
    cache.setCacheSizeSamples (before);
}

TEST_F (GeneralSettingsPanelTest, TheSchemeRowSwitchesTheColoursAndIsStored)
{
    // The dark scheme must be the starting point, because the colour read next serves as the
    // reference for it.
    ASSERT_FALSE ((bool) get ("Use Light Colour Scheme"));
    // This has to be a copy, as schemeColours itself changes with each switch.
    const auto darkBackground = schemeColours.background;

    set ("Use Light Colour Scheme", true);
    EXPECT_TRUE (settings().getBool ("lowContrastUI", false));
    EXPECT_TRUE ((bool) get ("Use Light Colour Scheme"));
    EXPECT_COLOUR_NEAR (schemeColours.background, getSchemeColour ("Light Scheme", "background"));
    // Matching the light scheme's colour would prove little if both schemes had the same
    // background, so the two must also differ.
    EXPECT_NE (schemeColours.background.getARGB(), darkBackground.getARGB());

    set ("Use Light Colour Scheme", false);
    EXPECT_FALSE (settings().getBool ("lowContrastUI", true));
    EXPECT_COLOUR_NEAR (schemeColours.background, darkBackground);
}

TEST_F (GeneralSettingsPanelTest, TheTemporaryFolderMustBeADedicatedFolder)
{
    // The engine's temporary folder goes back to the default however the test ends (an
    // assertion below may end it early), before the test's own folders go.
    const juce::ScopeGuard defaultFolderAfterwards { []
    {
        if (auto* manager = TempDirectoryManager::getInstance())
            manager->setToDefaultDirectory();
    } };

    const auto cache = getCacheFolder();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto outside = temp.folder.getChildFile ("scratch");
    ASSERT_TRUE (outside.createDirectory());
    // Two levels deep, so that the stored relative path has a separator in it.
    const auto nested = cache.getChildFile ("a").getChildFile ("b");
    ASSERT_TRUE (nested.createDirectory());
    const auto withHidden = temp.folder.getChildFile ("hidden");
    // Creating the file also creates the folder around it.
    ASSERT_TRUE (withHidden.getChildFile (".keep").create());

    // A null warning means the folder is accepted. A void stored value means the setting stays
    // empty, which is expected both for refused folders and for the default one.
    struct Case { const char* what; juce::File chosen; const char* warning; bool asked; juce::var stored; };
    // A folder inside the cache is stored relative to it, so cache/a/b becomes "a/b", while one
    // outside is stored with its full path. The default folder is accepted but leaves the setting
    // empty.
    const Case cases[] =
    {
        { "missing", temp.folder.getChildFile ("none"), "This isn't a valid directory", false, juce::var() },
        { "root", juce::File ("/"), "You can't use a root directory as a temp directory!", false, juce::var() },
        { "home", home, "standard folders", false, juce::var() },
        { "documents", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "standard folders", false, juce::var() },
        { "outside the cache", outside, nullptr, false, outside.getFullPathName() },
        { "inside the cache", nested, nullptr, false, "a/b" },
        { "default", TempDirectoryManager::getDefaultDirectory(), nullptr, false, juce::var() },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        const juce::String what (c.what);

        if (what == "documents" && ! c.chosen.isDirectory())
            continue;    // no such folder on this machine

        // Without this reset, a path accepted in one case would still be stored in the next, and a
        // refusal could not be told from a change.
        GlobalFunctions::setProperty ("tempDirectory", juce::var());

        if (what == "missing")
        {
            c.chosen.deleteRecursively();
        }
        else if (what == "default")    // empty, so that no question is asked
        {
            ASSERT_TRUE (c.chosen.deleteRecursively() && c.chosen.createDirectory());
        }

        // Boxes pile up over the test, so they are cleared to make the count belong to this case
        // alone.
        responder.boxes.clear();
        // The answer has to be queued first, because the folder is asked for while the property is
        // being set.
        responder.fileAnswers.push_back ({ c.chosen });
        set ("Temporary Directory", "$browse");

        if (c.warning != nullptr)
        {
            // This check is fatal because the next line reads the first box.
            ASSERT_EQ (responder.boxes.size(), 1u);
            EXPECT_TRUE (responder.boxes[0].message.contains (c.warning)) << responder.boxes[0].message;
        }
        else
        {
            EXPECT_TRUE (responder.boxes.empty());
        }

        const auto stored = GlobalFunctions::getProperty ("tempDirectory", juce::var());
        // Comparing as strings lets a void value and an empty one count as the same.
        EXPECT_EQ (stored.toString(), c.stored.toString());

        if (c.warning == nullptr)
        {
            // The row shows the full path whatever form was stored, even when the setting holds
            // "a/b" or nothing.
            EXPECT_EQ (get ("Temporary Directory").toString(), c.chosen.getFullPathName());
        }
    }

    // A folder with only a hidden file in it asks first; Cancel changes nothing.
    GlobalFunctions::setProperty ("tempDirectory", juce::var());
    responder.boxes.clear();
    responder.fileAnswers.push_back ({ withHidden });
    responder.okCancelAnswers.push_back (false);
    set ("Temporary Directory", "$browse");
    // Exactly one box: the question itself, with no warning after it.
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].kind, TestResponder::Box::Kind::okCancel);
    EXPECT_EQ (GlobalFunctions::getProperty ("tempDirectory", juce::var()).toString(), "");

    // Typing into the field changes nothing.
    set ("Temporary Directory", "/tmp/typed");
    EXPECT_EQ (GlobalFunctions::getProperty ("tempDirectory", juce::var()).toString(), "");
}

TEST_F (GeneralSettingsPanelTest, UserSettingsFilesAreExportedAndImported)
{
    settings().setString ("userName", "Exported");
    responder.fileAnswers.push_back ({ temp.folder.getChildFile ("mine.xml") });
    // Export and import are button rows: setting the property sets off the action, and the value
    // passed is simply the label again.
    set ("Export User Settings...", "Export User Settings...");
    // The chosen name ended in .xml, but the export replaces that extension with its own rather
    // than writing the file as named.
    const auto written = temp.folder.getChildFile ("mine.qvlsettings");
    ASSERT_TRUE (written.existsAsFile());
    EXPECT_FALSE (temp.folder.getChildFile ("mine.xml").exists());

    // A root written in lower case is taken; the page shows the imported name at once.
    const auto lower = temp.folder.getChildFile ("lower.qvlsettings");
    // The text comes from a real export, so apart from the name, only the case of the root tag
    // differs. The replacement is case-sensitive.
    ASSERT_TRUE (lower.replaceWithText (written.loadFileAsString().replace ("USERSETTINGS", "usersettings")
                                                                     .replace ("Exported", "Imported")));
    // A third name, so that neither the old value nor the exported one can pass for the imported
    // one.
    settings().setString ("userName", "Before");
    responder.fileAnswers.push_back ({ lower });
    set ("Import User Settings...", "Import User Settings...");
    EXPECT_EQ (get ("Username").toString(), "Imported");
    EXPECT_TRUE (responder.boxes.empty());

    // A damaged file is refused and the store keeps what it had.
    const auto damaged = temp.folder.getChildFile ("damaged.qvlsettings");
    // The text stops in the middle of a tag, so it is not well-formed XML.
    ASSERT_TRUE (damaged.replaceWithText ("<USERSETTINGS><SETTING name=\"userName\""));
    responder.fileAnswers.push_back ({ damaged });
    set ("Import User Settings...", "Import User Settings...");
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].message, "Couldn't load this file");
    EXPECT_EQ (get ("Username").toString(), "Imported");

    // So is one nested deep enough to exhaust a recursive parser's stack.
    const auto deep = temp.folder.getChildFile ("deep.qvlsettings");
    // Every one of the 200000 nested tags is closed, so the syntax is correct and only the depth
    // can be the reason for refusing it.
    ASSERT_TRUE (deep.replaceWithText ("<USERSETTINGS>" + juce::String::repeatedString ("<SETTING>", 200000)
                                         + juce::String::repeatedString ("</SETTING>", 200000) + "</USERSETTINGS>"));
    responder.fileAnswers.push_back ({ deep });
    set ("Import User Settings...", "Import User Settings...");
    // The boxes were not cleared after the damaged file, so this refusal is the second one.
    ASSERT_EQ (responder.boxes.size(), 2u);
    EXPECT_EQ (responder.boxes[1].message, "Couldn't load this file");
    EXPECT_EQ (get ("Username").toString(), "Imported");
}

TEST_F (GeneralSettingsPanelTest, TheFontMenuStoresTheChosenFamily)
{
    // The list is prepared as the menu is expected to show it: sorted without regard to case, each
    // name once. Menu item 1 must then be families[0].
    auto families = juce::Font::findAllTypefaceNames();
    families.sort (true);
    families.removeDuplicates (false);
    ASSERT_FALSE (families.isEmpty());

    // "Default" while no font is stored changes nothing.
    responder.menuAnswers.push_back (5001);
    set ("Font", "$browse");
    // The key must stay absent here. Choosing the default later, with a font stored, writes an
    // empty string instead.
    EXPECT_EQ (settings().getString ("userFont", "<none>"), "<none>");
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0][0], "Default");
    EXPECT_EQ (responder.menusShown[0][1], "Default Unicode (Arial Unicode MS)");
    EXPECT_TRUE (responder.menusShown[0].contains (families[0]));
    // The three extra entries are the two defaults and the separator.
    EXPECT_EQ (responder.menusShown[0].size() - families.size(), 3);    // with the separator

    responder.menuAnswers.push_back (1);
    set ("Font", "$browse");
    EXPECT_EQ (settings().getString ("userFont", {}), families[0]);
    EXPECT_EQ (get ("Font").toString(), families[0]);

    responder.menuAnswers.push_back (5001);
    set ("Font", "$browse");
    EXPECT_EQ (settings().getString ("userFont", "<none>"), "");
    EXPECT_EQ (get ("Font").toString(), "Default");

    // A dismissed menu changes nothing; a typed text is not a font choice.
    set ("Font", "$browse");
    // No menu answer was queued for the browse just before, which stands for the user closing the
    // menu.
    set ("Font", "Typed Family");
    EXPECT_EQ (settings().getString ("userFont", "<none>"), "");
}

TEST_F (GeneralSettingsPanelTest, TheMeterRowsReachTheMetersAtOnce)
{
    juce::uint32 now = 100000;
    // Time moves only when the test adds to now, so a minute's hold or a decay needs no real
    // waiting.
    LevelMeterComponent::clock = [&now] { return now; };
    quorvelle_engine::LevelMeasurer measurer;
    LevelMeterComponent meter (measurer, "Meter", true);
    meter.setSize (10, 100);

    // Feeds both channels four cycles of a sine at half of full scale, then refreshes the meter at
    // the current fake time. With 64 samples to a cycle, the peak of 0.5 is hit exactly, at sample
    // 16.
    auto peak = [&]
    {
        juce::AudioBuffer<float> b (2, 256);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                b.setSample (c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * i / 64.0));

        measurer.processBuffer (b, 0, 256);
        meter.updateLevels();
    };

    // Peaks that never drop: the mark is still there a minute later.
    set ("Peak Hold", "Level meter peaks never drop");
    peak();
    const int mark = meter.getHoldPosition (0);
    // Zero is the position of a mark that has dropped, so the comparison below would mean nothing
    // from there.
    ASSERT_GT (mark, 0);
    now += 60000;
    meter.updateLevels();
    EXPECT_EQ (meter.getHoldPosition (0), mark);

    // Two seconds again: the mark held for a minute goes at the next refresh.
    set ("Peak Hold", "Level meter peaks drop after 2 seconds");
    meter.updateLevels();
    EXPECT_EQ (meter.getHoldPosition (0), 0);
    EXPECT_EQ (settings().getInt ("peakHoldMs", 0), 2000);

    // A slow decay: 300 ms after a peak the bar stands higher than at the quick rate.
    struct Case { const char* choice; float rate; };
    // In 300 ms the bar falls by 48 × 0.3 = 14.4 dB at the quick rate and by 7.2 dB at the slow
    // one. The slow case comes last because the final check expects it to be the one in force.
    const Case cases[] = { { "Level meters decay quickly", 48.0f }, { "Level meters decay slowly", 24.0f } };
    int positions[2] = {};

    for (int i = 0; i < 2; ++i)
    {
        set ("Meter Response", cases[i].choice);
        EXPECT_FLOAT_EQ (LevelMeterTiming::get().decayDbPerSecond, cases[i].rate);
        // Five seconds let the previous bar fall first (120 dB even at the slow rate), so that
        // both runs start from a low bar.
        now += 5000;
        meter.updateLevels();
        peak();
        now += 300;
        meter.updateLevels();
        positions[i] = meter.getBarPosition (0);
    }

    EXPECT_GT (positions[1], positions[0]);
    EXPECT_EQ (get ("Meter Response").toString(), "Level meters decay slowly");

    // The timing is shared, not held by this meter, so the slow decay is overwritten with default
    // values.
    LevelMeterTiming::save ({});
    LevelMeterComponent::clock = [] { return juce::Time::getApproximateMillisecondCounter(); };
}
