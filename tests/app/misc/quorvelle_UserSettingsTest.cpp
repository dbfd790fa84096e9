// The per-user settings store "CurrentUserSettings.qvlsettings".

#include "quorvelle_AppTestSupport.h"

#include <cstdlib>

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/audio_files/quorvelle_Thumbnail.h>

using namespace quorvelle_app_test;

namespace
{
    // Tests and the file-local helper share one store through getInstance(), so a change made here
    // is also seen by the free functions tested further down, such as getUserName().
    UserSettings& settings()   { return UserSettings::getInstance(); }

    // The text is written first because setFile() is what reads the document. In the other order
    // the store would load whatever the file held before.
    void loadDocument (const juce::File& f, const juce::String& xml)
    {
        f.replaceWithText (xml);
        settings().setFile (f);
    }
}

class UserSettingsTest : public AppTest {};

TEST_F (UserSettingsTest, FileHoldsSettingElementsWithStringChildrenOrStoredElements)
{
    juce::XmlElement grooves ("GROOVETEMPLATES");
    grooves.createNewChildElement ("GROOVE")->setAttribute ("name", "Swing");

    // Five writes use four distinct names once case is ignored, so four SETTING elements are
    // expected in the file.
    settings().setString ("userName", "Ann");
    settings().setValue ("glideLength", 0.25);
    settings().setValue ("autoFreeze", true);
    settings().setSettingElement ("GrooveTemplates", grooves);
    settings().setString ("USERNAME", "Bea");   // the same setting: replaced, not added
    settings().save();

    // The file is parsed directly here and not through the store, so the checks pin the format on
    // disk.
    auto root = juce::parseXML (getUserSettingsFile());
    ASSERT_NE (root, nullptr);
    EXPECT_TRUE (root->hasTagName ("USERSETTINGS"));
    EXPECT_EQ (root->getNumChildElements(), 4);

    // Keys are lower-cased because the test leaves open which spelling a replaced setting keeps,
    // "userName" or "USERNAME".
    std::map<juce::String, const juce::XmlElement*> byName;

    for (auto* e : root->getChildIterator())
    {
        EXPECT_TRUE (e->hasTagName ("SETTING"));
        EXPECT_EQ (e->getNumChildElements(), 1);
        byName[e->getStringAttribute ("name").toLowerCase()] = e->getFirstChildElement();
    }

    // This must stop the test on a wrong count: operator[] on a missing name would insert a null
    // pointer, which the lines below would dereference.
    ASSERT_EQ (byName.size(), 4u);
    EXPECT_TRUE (byName["username"]->hasTagName ("STRING"));
    EXPECT_EQ (byName["username"]->getStringAttribute ("value"), "Bea");
    EXPECT_EQ (byName["glidelength"]->getStringAttribute ("value"), "0.25");
    EXPECT_EQ (byName["autofreeze"]->getStringAttribute ("value"), "1");
    // With false as the second argument the order of attributes must match too, not just their
    // names and values.
    EXPECT_TRUE (byName["groovetemplates"]->isEquivalentTo (&grooves, false));

    // The store keeps its own copy of a stored element.
    grooves.setAttribute ("changed", 1);
    ASSERT_NE (settings().getSettingElement ("groovetemplates"), nullptr);
    EXPECT_FALSE (settings().getSettingElement ("groovetemplates")->hasAttribute ("changed"));
}

TEST_F (UserSettingsTest, ReadersMatchNamesIgnoringCaseAndConvertTheText)
{
    loadDocument (getUserSettingsFile(), R"(<?xml version="1.0"?>
        <USERSETTINGS>
          <SETTING name="MiddleC_Octave"><STRING value="3"/></SETTING>
          <SETTING name="retrospectiveRecord"><STRING value="45seconds"/></SETTING>
          <SETTING name="safeRecord"><STRING value="1"/></SETTING>
          <SETTING name="audibleTrim"><STRING value="0"/></SETTING>
          <SETTING name="peakHoldMs"><STRING value="words"/></SETTING>
          <SETTING name="glideLength"><STRING value="1.75"/></SETTING>
          <SETTING name="emptySetting"></SETTING>
          <SETTING name="noValue"><STRING/></SETTING>
        </USERSETTINGS>)");

    EXPECT_EQ (settings().getInt ("middleC_Octave", 4), 3);
    EXPECT_EQ (settings().getInt ("RETROSPECTIVERECORD", 30), 45);   // leading digits
    // Text that is present but not numeric gives 0 and not the default of 2000. The default stands
    // in only when the setting is absent.
    EXPECT_EQ (settings().getInt ("peakHoldMs", 2000), 0);           // no digits
    EXPECT_EQ (settings().getInt ("absent", 7), 7);

    // Each default is the opposite of the stored value, so a pass shows that the text was read.
    EXPECT_TRUE (settings().getBool ("safeRecord", false));
    EXPECT_FALSE (settings().getBool ("audibleTrim", true));
    EXPECT_TRUE (settings().getBool ("absent", true));

    EXPECT_DOUBLE_EQ (settings().getDouble ("glideLength", 0.0), 1.75);

    // A setting without a child counts as absent; a child without a value reads empty.
    EXPECT_EQ (settings().getString ("emptySetting", "dflt"), "dflt");
    EXPECT_EQ (settings().getString ("noValue", "dflt"), "");

    // getValue() hands back the stored text without converting it to the type of the default:
    // asked with the integer 9, it still returns the string "3".
    const auto v = settings().getValue ("middlec_octave", 9);
    EXPECT_TRUE (v.isString());
    EXPECT_EQ (v.toString(), "3");
    EXPECT_EQ ((int) settings().getValue ("absent", 9), 9);
}

TEST_F (UserSettingsTest, ViewOptionsHaveTheirDefaultsAndAreStoredByName)
{
    // Ties each option's index to the name it is stored under and to its default. Index 11 has no
    // row and is checked separately.
    struct Case { int index; const char* name; bool defaultValue; };
    const Case cases[] = {
        { 0, "waveformsVisible", true },        { 1, "hiResWaveforms", true },
        { 2, "clipNamesVisible", true },        { 3, "midiCCVisible", true },
        { 4, "canScrollOverMidiClips", true },  { 5, "canScrollOverClips", false },
        { 6, "needShiftMouseWheelToScroll", true }, { 7, "timelineScrubbing", false },
        { 8, "scrollTracksWhenDragging", false }, { 9, "autoHideNoteAutomation", false },
        { 10, "waveformMarkersVisible", false }, { 12, "autoshowPanels", true },
        { 13, "highlightLFODestinations", false },
    };

    for (auto& c : cases)
        EXPECT_EQ (settings().getViewOption (c.index), c.defaultValue) << c.name;

    // An index without an option reads as false, whether it lies inside the range, below it or at
    // numViewOptions.
    EXPECT_FALSE (settings().getViewOption (11));
    EXPECT_FALSE (settings().getViewOption (-1));
    EXPECT_FALSE (settings().getViewOption (UserSettings::numViewOptions));

    // Every option is flipped away from its default, so the check after reloading cannot pass by
    // falling back on defaults. For example canScrollOverClips, false by default, becomes true and
    // is stored as "1".
    for (auto& c : cases)
    {
        settings().setViewOption (c.index, ! c.defaultValue);
        EXPECT_EQ (settings().getViewOption (c.index), ! c.defaultValue) << c.name;
        EXPECT_EQ (settings().getString (c.name), c.defaultValue ? "0" : "1") << c.name;
    }

    // Read back from the file by a fresh load.
    settings().save();
    // The detour through a file that does not exist replaces the document in memory with an empty
    // one, so the values checked afterwards must come from the disk.
    settings().setFile (temp.folder.getChildFile ("elsewhere.qvlsettings"));
    settings().setFile (getUserSettingsFile());

    for (auto& c : cases)
        EXPECT_EQ (settings().getViewOption (c.index), ! c.defaultValue) << c.name;
}

TEST_F (UserSettingsTest, CachedOptionsFollowTheDocument)
{
    // These are members read directly, without a lookup by name. With no setting stored they hold
    // their defaults.
    EXPECT_FALSE (settings().snapCursor);
    EXPECT_FALSE (settings().snapToNeighbouringClips);
    EXPECT_EQ (settings().sidePanelPosition.load(), (int) UserSettings::left);

    // The general setter is used on purpose: the cached member has to follow a change made by
    // name, not just one made through a dedicated setter.
    settings().setString ("snapCursor", "1");
    EXPECT_TRUE (settings().snapCursor);

    settings().setSidePanelPosition (UserSettings::top);
    EXPECT_EQ (settings().sidePanelPosition.load(), (int) UserSettings::top);
    EXPECT_EQ (settings().getString ("sidePanelPosition"), "2");

    settings().setSidePanelPosition (7);   // not a position: stored as it is
    EXPECT_EQ (settings().getString ("sidePanelPosition"), "7");

    // An imported document replaces everything and is read again.
    auto imported = std::make_unique<juce::XmlElement> ("USERSETTINGS");
    auto* s = imported->createNewChildElement ("SETTING");
    s->setAttribute ("name", "snapToNeighbouringClips");
    s->createNewChildElement ("STRING")->setAttribute ("value", "1");
    // Ownership of the whole tree passes to the store here. The pointer s refers to an element
    // inside that tree and must not be used afterwards.
    settings().replaceXml (std::move (imported));

    // The imported document names one setting only. snapCursor, which was on, and the position,
    // which was stored as 7, return to their defaults, so the import replaces and does not merge.
    EXPECT_TRUE (settings().snapToNeighbouringClips);
    EXPECT_FALSE (settings().snapCursor);
    EXPECT_EQ (settings().sidePanelPosition.load(), (int) UserSettings::left);

    // A root with another tag is not taken over; the store ends up with an empty USERSETTINGS root
    // instead.
    settings().replaceXml (std::make_unique<juce::XmlElement> ("SOMETHINGELSE"));
    EXPECT_EQ (settings().getXml()->getNumChildElements(), 0);
    EXPECT_TRUE (settings().getXml()->hasTagName ("USERSETTINGS"));
}

TEST_F (UserSettingsTest, TheHiResWaveformOptionChoosesTheThumbnailDrawingStyle)
{
    using quorvelle_engine::QuorvelleThumbnail;

    // The option is on by default, so switching it off first makes both checks show a real change
    // of the static flag.
    settings().setViewOption (UserSettings::hiResWaveforms, false);
    EXPECT_FALSE (QuorvelleThumbnail::drawHiRes.load());
    settings().setViewOption (UserSettings::hiResWaveforms, true);
    EXPECT_TRUE (QuorvelleThumbnail::drawHiRes.load());

    // A document read afresh sets the style too: the option's default is on.
    settings().setViewOption (UserSettings::hiResWaveforms, false);
    settings().replaceXml (std::make_unique<juce::XmlElement> ("USERSETTINGS"));
    EXPECT_TRUE (QuorvelleThumbnail::drawHiRes.load());
}

TEST_F (UserSettingsTest, AnUnreadableFileGivesAnEmptyRootAndAnError)
{
    // Four kinds of unusable text: a document cut off inside an element, an empty file,
    // well-formed XML with the wrong root, and 30,000 SETTING tags opened inside one another and
    // never closed.
    const juce::String damaged[] = { "<USERSETTINGS><SETTING name=\"x\">", "", "<OTHERROOT/>",
                                     // Deep enough to overflow the framework parser's stack.
                                     "<USERSETTINGS>" + juce::String::repeatedString ("<SETTING>", 30000) + "</USERSETTINGS>" };

    for (auto& text : damaged)
    {
        // The previous pass leaves its file in place, so each text gets a new file name and its
        // own copy set aside.
        auto f = temp.folder.getNonexistentChildFile ("damaged", ".qvlsettings");
        f.replaceWithText (text);

        // The logger has to exist before setFile(), which reports the error while loading. A new
        // one in each pass keeps an earlier error from satisfying the check.
        auto logger = std::make_unique<CapturingLogger>();
        settings().setFile (f);

        EXPECT_TRUE (logger->hasLineStartingWith ("*** ERROR: ")) << text.substring (0, 40);
        auto xml = settings().getXml();
        EXPECT_TRUE (xml->hasTagName ("USERSETTINGS"));
        EXPECT_EQ (xml->getNumChildElements(), 0);
        // Falling back to an empty root does not count as a change, so a failed load alone gives
        // no reason to write over the file.
        EXPECT_FALSE (settings().needsSaving());

        // The damaged file is kept beside, byte for byte, and a later save writes the
        // defaults in its place without touching it.
        const auto aside = f.getSiblingFile (f.getFileName() + " (unreadable)");
        EXPECT_TRUE (aside.existsAsFile()) << text.substring (0, 40);
        EXPECT_EQ (aside.loadFileAsString(), text);
        // A change is needed before save(), which writes nothing when there are no unsaved
        // changes.
        settings().setString ("afterDamage", "1");
        settings().save();
        EXPECT_EQ (aside.loadFileAsString(), text);
        EXPECT_TRUE (f.loadFileAsString().contains ("afterDamage"));
    }

    // A file that does not exist yet is simply empty.
    auto logger = std::make_unique<CapturingLogger>();
    settings().setFile (temp.folder.getChildFile ("new.qvlsettings"));
    EXPECT_FALSE (logger->hasLineStartingWith ("*** ERROR: "));
}

TEST_F (UserSettingsTest, SavesOnlyWithUnsavedChangesAndSoonAfterTheLastOne)
{
    settings().save();
    EXPECT_FALSE (getUserSettingsFile().exists());   // nothing changed, nothing written

    // A change sets the unsaved mark at once, while the file is written later.
    settings().setString ("renameMode", "2");
    EXPECT_TRUE (settings().needsSaving());
    EXPECT_FALSE (getUserSettingsFile().exists());

    // save() is not called here, so within these 5000 ms the file can only come from the store's
    // own delayed write.
    EXPECT_TRUE (quorvelle_test::pumpUntil ([this] { return getUserSettingsFile().existsAsFile(); }, 5000));
    EXPECT_FALSE (settings().needsSaving());

    auto root = juce::parseXML (getUserSettingsFile());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getChildByAttribute ("name", "renameMode")->getFirstChildElement()->getStringAttribute ("value"), "2");
}

TEST_F (UserSettingsTest, AFailedSaveKeepsThePreviousFileAndTheUnsavedMark)
{
    settings().setString ("userName", "Ann");
    settings().save();

    const auto before = getUserSettingsFile().loadFileAsString();
    // At 100,000 characters the document cannot fit under the limit of 4096 set below, so the save
    // has to fail.
    settings().setString ("userFont", juce::String::repeatedString ("F", 100000));

    {
        // The braces end the limit before the checks and the second save run.
        ScopedFileSizeLimit limit (4096);
        settings().save();
    }

    EXPECT_TRUE (log->hasLineStartingWith ("*** ERROR: "));
    // The failed save must leave the old file whole, neither cut short nor partly overwritten.
    EXPECT_EQ (getUserSettingsFile().loadFileAsString(), before);
    EXPECT_TRUE (settings().needsSaving());

    // No setting has changed since the failure. This save writes only because the unsaved mark was
    // kept.
    settings().save();
    EXPECT_FALSE (settings().needsSaving());
    EXPECT_TRUE (getUserSettingsFile().loadFileAsString().contains ("FFFFFFFF"));
}

TEST_F (UserSettingsTest, HelpersReadTheirSettings)
{
    EXPECT_TRUE (shouldPlayMidiGuideNotes());
    settings().setString ("playMidiGuideNotes", "0");
    EXPECT_FALSE (shouldPlayMidiGuideNotes());

    // The octave is read from its setting once in a process, then cached. A test that ran
    // earlier in this process may have read it already, so the first read is tried in a
    // process of its own.
    {
        // The style is a flag shared by the whole test program, so it is remembered here and put
        // back afterwards.
        const auto style = GTEST_FLAG_GET (death_test_style);
        GTEST_FLAG_SET (death_test_style, "threadsafe");
        // In the "threadsafe" style the child process runs the test program afresh up to this
        // statement, so no earlier test has filled the cache. The first read gives 3; after the
        // setting becomes "5" the second must still give 3, and both results travel back as exit
        // code 0. std::_Exit ends the child without running destructors or exit handlers.
        EXPECT_EXIT ({
            settings().setString ("middleC_Octave", "3");
            const bool readFromTheSetting = getMiddleCOctave() == 3;
            settings().setString ("middleC_Octave", "5");
            const bool cached = getMiddleCOctave() == 3;
            std::_Exit (readFromTheSetting && cached ? 0 : 1);
        }, ::testing::ExitedWithCode (0), "");
        GTEST_FLAG_SET (death_test_style, style);
    }

    // Setting the octave directly makes the result independent of what an earlier test left in the
    // cache.
    setMiddleCOctave (2);
    EXPECT_EQ (getMiddleCOctave(), 2);

    settings().setString ("userName", "Ann Example");
    EXPECT_EQ (getUserName(), "Ann Example");

    settings().setString ("userName", "   ");   // empty: the system's name instead
    // The system's name differs between machines, so the test asks only for something that is not
    // blank.
    EXPECT_TRUE (getUserName().trim().isNotEmpty());
    EXPECT_NE (getUserName(), "   ");
}

TEST_F (UserSettingsTest, ConcurrentReadersAndWritersSeeWholeValues)
{
    std::atomic<bool> torn { false };
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
    {
        // t is captured by value because the loop goes on changing it; torn is captured by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back ([t, &torn]
        {
            for (int i = 0; i < 500; ++i)
            {
                // Each pass writes one key and reads the next, which another thread may be
                // writing: i = 4 writes key4 and reads key0. The default "value-0" lets a key that
                // is not written yet pass as whole.
                settings().setString ("key" + juce::String (i % 5), "value-" + juce::String (t));
                auto v = settings().getString ("key" + juce::String ((i + 1) % 5), "value-0");

                if (! v.startsWith ("value-"))
                    torn = true;
            }
        });
    }

    for (auto& th : threads)
        th.join();

    EXPECT_FALSE (torn);
    // 2000 writes from four threads to five names must leave five settings, so two threads adding
    // the same name at once may not create it twice.
    EXPECT_EQ (settings().getXml()->getNumChildElements(), 5);
}
