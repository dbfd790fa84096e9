// The application properties store "Quorvelle.settings" and the helpers that read it.

#include "quorvelle_AppTestSupport.h"

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/quorvelle_MixerThreadPool.h>

using namespace quorvelle_app_test;

namespace
{
    // Reads the settings file through a plain juce::PropertiesFile instead of the holder, so a
    // check sees what is on the disk and not what the holder has in memory. The file is loaded
    // when the object is made, so a later state of the file needs a new call.
    std::unique_ptr<juce::PropertiesFile> openWithFramework (const juce::File& f)
    {
        juce::PropertiesFile::Options o;
        o.storageFormat = juce::PropertiesFile::storeAsBinary;
        // A negative delay turns the timed save off: this object serves for reading only and must
        // not write to the file under test.
        o.millisecondsBeforeSaving = -1;
        return std::make_unique<juce::PropertiesFile> (f, o);
    }

    // Gives the first four bytes of the file as text. A missing or shorter file gives an empty
    // string, so the comparison in the caller fails without reading past the block.
    juce::String readMagic (const juce::File& f)
    {
        juce::MemoryBlock mb;
        f.loadFileAsData (mb);
        return mb.getSize() >= 4 ? juce::String (static_cast<const char*> (mb.getData()), 4) : juce::String();
    }
}

class AppPropertiesTest : public AppTest {};

TEST_F (AppPropertiesTest, RoundTripsThroughTheBinaryFile)
{
    // The accented name here and the curly quotes below check that text outside ASCII survives
    // both the XML and the binary form.
    juce::XmlElement plugins ("KNOWNPLUGINS");
    plugins.createNewChildElement ("PLUGIN")->setAttribute ("name", juce::String::fromUTF8 ("Réverb"));

    GlobalFunctions::setProperty ("lowLatencyBuffer", 5.8);
    GlobalFunctions::setProperty ("use64Bit", true);
    GlobalFunctions::setProperty ("deadMansPedal", juce::String::fromUTF8 ("MIDI “port” crashed"));
    GlobalFunctions::setXmlProperty ("knownPluginList64", &plugins);
    GlobalFunctions::saveSettings();

    ASSERT_TRUE (getPropertiesFile().existsAsFile());
    EXPECT_EQ (readMagic (getPropertiesFile()), "PROP");   // the framework's binary form, not XML

    // The framework's own reader sees the same values.
    auto reread = openWithFramework (getPropertiesFile());
    // This is also true for a file that does not exist, so the value checks that follow are the
    // ones that prove the contents.
    EXPECT_TRUE (reread->isValidFile());
    EXPECT_EQ (reread->getValue ("lowLatencyBuffer"), "5.8");
    // A bool is stored as the text of its var: true becomes "1", not "true".
    EXPECT_EQ (reread->getValue ("use64Bit"), "1");
    EXPECT_EQ (reread->getValue ("deadMansPedal"), juce::String::fromUTF8 ("MIDI “port” crashed"));

    // And the holder reads it back after reopening.
    GlobalFunctions::PropsFileHolder::getInstance().setFile (temp.folder.getChildFile ("other.settings"));
    // The default coming back shows that the holder has dropped the values of the first file. What
    // is read after switching back therefore comes from the disk.
    EXPECT_EQ (GlobalFunctions::getProperty ("use64Bit", "absent").toString(), "absent");
    GlobalFunctions::PropsFileHolder::getInstance().setFile (getPropertiesFile());

    EXPECT_DOUBLE_EQ ((double) GlobalFunctions::getProperty ("lowLatencyBuffer", 0), 5.8);
    EXPECT_TRUE ((bool) GlobalFunctions::getProperty ("use64Bit", false));

    auto xml = GlobalFunctions::getXmlProperty ("knownPluginList64");
    ASSERT_NE (xml, nullptr);
    // With false, the order of the attributes must match as well.
    EXPECT_TRUE (xml->isEquivalentTo (&plugins, false));
}

TEST_F (AppPropertiesTest, ValuesAreTextAndMissingOnesGiveTheDefaultsText)
{
    GlobalFunctions::setProperty ("cpu", 3);

    // The stored 3 wins over the default 8 and comes back as the string "3", although it was set
    // as an int.
    auto stored = GlobalFunctions::getProperty ("cpu", 8);
    EXPECT_TRUE (stored.isString());
    EXPECT_EQ (stored.toString(), "3");

    // Nothing is stored under this name, so the default 5.0 is returned, but as text: callers must
    // convert the result either way.
    auto missing = GlobalFunctions::getProperty ("maxLatency", 5.0);
    EXPECT_TRUE (missing.isString());
    EXPECT_DOUBLE_EQ ((double) missing, 5.0);

    EXPECT_EQ (GlobalFunctions::getProperty ("nothing").toString(), "");
}

TEST_F (AppPropertiesTest, XmlPropertiesThatAreAbsentOrNotXmlGiveNull)
{
    EXPECT_EQ (GlobalFunctions::getXmlProperty ("knownPluginList64"), nullptr);

    GlobalFunctions::setProperty ("knownPluginList64", "not <xml");
    EXPECT_EQ (GlobalFunctions::getXmlProperty ("knownPluginList64"), nullptr);

    juce::XmlElement e ("A");
    GlobalFunctions::setXmlProperty ("knownPluginList64", &e);
    // A null element clears the value but keeps the key: the next line gets an empty text, where a
    // removed key would have given the default "x".
    GlobalFunctions::setXmlProperty ("knownPluginList64", nullptr);
    EXPECT_EQ (GlobalFunctions::getProperty ("knownPluginList64", "x").toString(), "");
}

TEST_F (AppPropertiesTest, SavingLogsTheOutcomeAndTheTimeTaken)
{
    GlobalFunctions::setProperty ("a", 1);
    GlobalFunctions::saveSettings();

    EXPECT_TRUE (log->getLines().contains ("Wrote settings file: " + getPropertiesFile().getFullPathName()));
    // Only the start of the line is compared, since the time differs from run to run.
    EXPECT_TRUE (log->hasLineStartingWith ("Settings file save took: "));
}

TEST_F (AppPropertiesTest, AFailedSaveKeepsThePreviousFileAndSaysSo)
{
    // A first successful save provides the file that the failed one must leave untouched.
    GlobalFunctions::setProperty ("keep", "me");
    GlobalFunctions::saveSettings();

    juce::MemoryBlock before;
    ASSERT_TRUE (getPropertiesFile().loadFileAsData (before));

    // A value far larger than the files this process may now write: the write fails
    // part way, as on a full disk.
    GlobalFunctions::setProperty ("big", juce::String::repeatedString ("x", 200000));

    {
        // The limit is confined to this block, so that the last save of the test can write the
        // same 200000 characters in full.
        ScopedFileSizeLimit limit (8192);
        GlobalFunctions::saveSettings();
    }

    EXPECT_TRUE (log->getLines().contains ("Failed to write settings file: " + getPropertiesFile().getFullPathName()));

    juce::MemoryBlock after;
    ASSERT_TRUE (getPropertiesFile().loadFileAsData (after));
    // Compared byte for byte: a save that failed part way must not leave a truncated or mixed file
    // behind.
    EXPECT_EQ (before, after);

    // Nothing was lost in memory either: the next save writes it all.
    EXPECT_TRUE (GlobalFunctions::PropsFileHolder::getInstance().getPropertiesFile().needsToBeSaved());
    GlobalFunctions::saveSettings();
    EXPECT_EQ (openWithFramework (getPropertiesFile())->getValue ("big").length(), 200000);
}

TEST_F (AppPropertiesTest, AChangeReachesTheDiskSoonWithoutAnExplicitSave)
{
    GlobalFunctions::setProperty ("lastClickTrackLevel", 0.5);
    // Setting a value does not write at once; the save follows after a delay, which the wait below
    // covers.
    EXPECT_FALSE (getPropertiesFile().existsAsFile());

    EXPECT_TRUE (quorvelle_test::pumpUntil ([this]
    {
        // The file is opened anew at each poll because the reader loads it only once. Existence is
        // tested first, as a missing file would open as an empty set of properties.
        return getPropertiesFile().existsAsFile()
                 && openWithFramework (getPropertiesFile())->getValue ("lastClickTrackLevel") == "0.5";
    }, 8000));
}

TEST_F (AppPropertiesTest, DeletingTheHolderSavesPendingChanges)
{
    GlobalFunctions::setProperty ("windowLayout", "x");
    // Neither an explicit save nor a wait comes before this, so it is the deletion that has to
    // write the pending value.
    GlobalFunctions::PropsFileHolder::deleteInstance();

    EXPECT_EQ (openWithFramework (getPropertiesFile())->getValue ("windowLayout"), "x");
}

TEST_F (AppPropertiesTest, AnUnreadableFileIsLoggedAsAnError)
{
    auto damaged = temp.folder.getChildFile ("damaged.settings");
    damaged.replaceWithText ("this is neither binary properties nor XML");

    // The error is logged while the file is being set, before any value is asked for. Afterwards
    // the store acts as an empty one and gives defaults.
    GlobalFunctions::PropsFileHolder::getInstance().setFile (damaged);
    EXPECT_TRUE (log->hasLineStartingWith ("*** ERROR: "));
    EXPECT_EQ (GlobalFunctions::getProperty ("anything", "d").toString(), "d");
}

TEST_F (AppPropertiesTest, NumberOfCpusIsClampedToTheMachine)
{
    const int cores = juce::jmax (1, juce::SystemStats::getNumCpus());

    struct Case { const char* stored; int expected; };
    // With 8 cores, "100000" gives 8 and "-3" gives 1. Text that is no number ends at 1 like "0",
    // while only an absent value means every core.
    const Case cases[] = { { nullptr, cores }, { "0", 1 }, { "-3", 1 }, { "1", 1 },
                           { "100000", cores }, { "garbage", 1 } };

    for (auto& c : cases)
    {
        auto& props = GlobalFunctions::PropsFileHolder::getInstance().getPropertiesFile();

        // The key has to be removed, not emptied: an empty text would still be a stored value.
        if (c.stored == nullptr)
            props.removeValue ("cpu");
        else
            props.setValue ("cpu", c.stored);

        EXPECT_EQ (getNumCpusToUse(), c.expected) << (c.stored != nullptr ? c.stored : "(absent)");
    }
}

TEST_F (AppPropertiesTest, ProcessorSettingSizesTheMixerThreads)
{
    const int cores = juce::jmax (1, juce::SystemStats::getNumCpus());
    auto& props = GlobalFunctions::PropsFileHolder::getInstance().getPropertiesFile();
    auto& pool = quorvelle_engine::MultiCPU::MixerThreadPool::getInstance();
    quorvelle_engine::DeviceManager dm;

    // The stored setting (none: the machine's cores) and the mixer threads it gives.
    struct Case { const char* stored; int expectedThreads; };
    // The count is one less than the processors used: with 8 cores the cases give 0, 1, 7 and 0
    // threads, and with a single core "2" gives 0 too. The last case checks that the shared pool
    // also shrinks, and leaves it without threads.
    const Case cases[] = { { "1", 0 }, { "2", juce::jmin (2, cores) - 1 }, { nullptr, cores - 1 }, { "1", 0 } };

    for (auto& c : cases)
    {
        if (c.stored == nullptr)
            props.removeValue ("cpu");
        else
            GlobalFunctions::setProperty ("cpu", c.stored);

        dm.updateNumberOfCpus();
        EXPECT_EQ (pool.getNumThreads(), c.expectedThreads) << (c.stored != nullptr ? c.stored : "(absent)");
    }
}

TEST_F (AppPropertiesTest, LastUsedPathsFallBackToTheDefaultThenTheDocumentsFolder)
{
    const auto docs = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto given = temp.folder.getChildFile ("defaults");

    EXPECT_EQ (getLastUsedPath ("click"), docs);
    // A default passed by the caller comes before the documents folder.
    EXPECT_EQ (getLastUsedPath ("click", given), given);

    const auto chosen = temp.folder.getChildFile ("clicks/tick.wav");
    // The test never creates tick.wav: the path is kept and returned without the file having to
    // exist.
    setLastUsedPath ("click", chosen);
    EXPECT_EQ (GlobalFunctions::getProperty ("lastpath_click").toString(), chosen.getFullPathName());
    EXPECT_EQ (getLastUsedPath ("click", given), chosen);

    // Another purpose is kept apart; a stored text that is no absolute path is ignored.
    EXPECT_EQ (getLastUsedPath ("keymap", given), given);
    GlobalFunctions::setProperty ("lastpath_keymap", "relative/path");
    EXPECT_EQ (getLastUsedPath ("keymap", given), given);
}

TEST_F (AppPropertiesTest, RemapFlagsAreReadOnceWithTheirDefaults)
{
    GlobalFunctions::setProperty ("remapAudioOnTempo", false);
    GlobalFunctions::setProperty ("remapPluginAutomationOnTempo", true);

    loadRemapOnTempoSettings();
    EXPECT_FALSE (remapAudioOnTempo);
    EXPECT_TRUE (remapAutoTempoOnTempo);          // absent: on
    EXPECT_TRUE (remapMidiOnTempo);               // absent: on
    EXPECT_TRUE (remapPluginAutomationOnTempo);

    // Later calls do not overwrite what the edit view toggled since.
    remapMidiOnTempo = false;
    // The property is still absent, so reading it again would turn the flag back on.
    loadRemapOnTempoSettings();
    EXPECT_FALSE (remapMidiOnTempo);
}

TEST_F (AppPropertiesTest, AlternateTimingSetsTheMidiTimingFlagOnItsFirstCallOnly)
{
    GlobalFunctions::setProperty ("alternateTiming", true);
    EXPECT_FALSE (getAlternateTiming());
    EXPECT_FALSE (MidiTimingFlag);

    // The MIDI page writes the flag itself afterwards; the property is not read again.
    GlobalFunctions::setProperty ("alternateTiming", false);
    EXPECT_FALSE (getAlternateTiming());
    // From here the result follows the flag alone: it turns true while the stored property is
    // false.
    MidiTimingFlag = true;
    EXPECT_TRUE (getAlternateTiming());
}

TEST_F (AppPropertiesTest, AnXmlSettingsFileIsReadWithoutResolvingItsEntities)
{
    auto marker = temp.folder.getChildFile ("names.dtd");
    // The entity is defined only in this external file, so the marker text can show up in a value
    // only if that file was opened.
    marker.replaceWithText ("<!ENTITY t \"QVMARKER-2207\">");

    // The framework's XML form of a properties file, with an external subset that its own
    // reader would open, and a value holding an element.
    auto f = temp.folder.getChildFile ("xml.settings");
    f.replaceWithText ("<!DOCTYPE PROPERTIES SYSTEM \"" + marker.getFullPathName() + "\">"
                       "<PROPERTIES><VALUE name=\"cpu\" val=\"&t;\"/>"
                       "<VALUE name=\"plugins\"><KNOWNPLUGINS><PLUGIN name=\"a\"/></KNOWNPLUGINS></VALUE></PROPERTIES>");

    GlobalFunctions::PropsFileHolder::getInstance().setFile (f);

    // The unresolved reference &t; is left as its bare name, "t".
    EXPECT_EQ (GlobalFunctions::getProperty ("cpu").toString(), "t");
    auto plugins = GlobalFunctions::getXmlProperty ("plugins");
    ASSERT_NE (plugins, nullptr);
    EXPECT_EQ (plugins->getChildByName ("PLUGIN")->getStringAttribute ("name"), "a");

    // Rewritten in the binary form, so that the framework never reads it as XML again.
    EXPECT_EQ (readMagic (f), "PROP");
    EXPECT_FALSE (openWithFramework (f)->getValue ("cpu").contains ("QVMARKER"));
    GlobalFunctions::PropsFileHolder::getInstance().setFile (getPropertiesFile());
}

TEST_F (AppPropertiesTest, XmlValuesNestedTooDeepGiveNull)
{
    // The text is well formed, so the null is due to its depth alone. Parsing 30000 nested
    // elements recursively could exhaust the stack.
    GlobalFunctions::setProperty ("knownPluginList64", juce::String::repeatedString ("<A>", 30000)
                                                         + juce::String::repeatedString ("</A>", 30000));
    EXPECT_EQ (GlobalFunctions::getXmlProperty ("knownPluginList64"), nullptr);
}
