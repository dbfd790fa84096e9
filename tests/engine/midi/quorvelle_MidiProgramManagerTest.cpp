/*
 * Checks MidiProgramManager, which names MIDI banks and programs, stores sets of names in the user
 * settings and exchanges them as files. The fixture clears the stored sets and recreates the
 * singleton around each test, so every test begins with a first start. Tests then edit sets
 * through the pointers that getSet returns, and restart() builds a new manager to show what was
 * really stored. File tests write into a temporary folder, import or convert the result and look
 * at the banks that come out. Index 0 stands for the built-in General MIDI set, so stored sets
 * count from 1.
 */
#include "quorvelle_TestSupport.h"
#include <quorvelle_engine/midi/quorvelle_MidiProgramManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    class MidiProgramManagerTest  : public EngineTest
    {
    protected:
        // The order matters: the existing manager goes first, then the stored sets are removed,
        // and only then is a new manager requested. Created any earlier, it could read what a
        // previous test left in the settings.
        void SetUp() override
        {
            EngineTest::SetUp();
            delete MidiProgramManager::getInstance();
            forgetStoredSets();
            manager = MidiProgramManager::getInstance();
        }

        void TearDown() override
        {
            // Clears the stored sets once more so that nothing leaks into tests outside this
            // fixture, and does so before the base class takes its environment down.
            delete MidiProgramManager::getInstance();
            forgetStoredSets();
            EngineTest::TearDown();
        }

        /** Removes the stored sets from the user settings. */
        static void forgetStoredSets()
        {
            // Works on XML owned by this function and hands it back with replaceXml below, which
            // is what makes the removal take effect.
            auto xml = UserSettings::getInstance().getXml();

            // Counts downwards because removing a child shifts the ones behind it; an upward loop
            // would skip the element after each removal.
            for (int i = xml->getNumChildElements(); --i >= 0;)
                if (xml->getChildElement (i)->getStringAttribute ("name").equalsIgnoreCase ("MidiProgramManager"))
                    xml->removeChildElement (xml->getChildElement (i), true);

            UserSettings::getInstance().replaceXml (std::move (xml));
        }

        /** A new manager that reads the stored state again, as at the next start. */
        MidiProgramManager& restart()
        {
            // The former manager is destroyed here, so a test has to carry on with the returned
            // reference or the updated "manager" pointer and fetch its sets again.
            delete MidiProgramManager::getInstance();
            manager = MidiProgramManager::getInstance();
            return *manager;
        }

        juce::File write (const juce::String& name, const juce::String& text)
        {
            auto f = temp.folder.getChildFile (name);
            f.replaceWithText (text);
            return f;
        }

        // Refreshed by SetUp and restart(). Deletion goes through getInstance(), so this pointer
        // does not own the manager.
        MidiProgramManager* manager = nullptr;
        ScopedTempFolder temp;
    };
}

TEST_F (MidiProgramManagerTest, TheFirstStartMakesTheCustomSetOnce)
{
    ASSERT_EQ (manager->getNumSets(), 1);
    auto* custom = manager->getSet (1);
    EXPECT_EQ (custom->name, "Custom");
    EXPECT_FALSE (custom->zeroBased);

    // The bank number goes into the high byte of the id, so bank 3 has id 768. Names count from
    // one, and no program names are filled in.
    for (int b = 0; b < 16; ++b)
    {
        EXPECT_EQ (manager->getBankName (1, b), "Bank " + juce::String (b + 1));
        EXPECT_EQ (manager->getBankID (1, b), b * 256);
        EXPECT_TRUE (custom->banks[(size_t) b].namesByProgram.empty());
    }

    auto* stored = UserSettings::getInstance().getSettingElement ("MidiProgramManager");
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getIntAttribute ("createdRootGroup"), 1);
    EXPECT_EQ (manager->getDefaultSetName(), "Custom");

    // Deleting the last stored set makes General MIDI the default. The restart must then find no
    // sets at all: the stored createdRootGroup mark keeps the Custom set from being made a second
    // time.
    manager->deleteSet (1);
    EXPECT_EQ (manager->getDefaultSetName(), "General MIDI");
    EXPECT_EQ (restart().getNumSets(), 0);
}

TEST_F (MidiProgramManagerTest, NamesOfProgramsAndBanks)
{
    // The new set lands at index 2, behind the Custom set at 1.
    manager->addNewSet ("Synth");
    auto* set = manager->getSet (2);
    set->banks[0].namesByProgram[3] = "Warm Pad";
    set->banks[0].namesByProgram[4] = "";
    set->banks[1].name = "Leads";

    struct Case { int set, bank, program; const char* expected; };
    // A program without an entry falls back to "Patch" and its number. Program 133 wraps to 133 -
    // 128 = 5 in a stored set, whereas the General MIDI set answers an empty name for 200. An
    // unknown set index is tolerated and gives the fallback as well.
    const Case cases[] = {
        { 0, 7, 0, "Acoustic Grand Piano" },
        { 0, 0, 200, "" },
        { 2, 0, 3, "Warm Pad" },
        { 2, 0, 4, "" },            // an empty entry still counts
        { 2, 0, 5, "Patch 5" },
        { 2, 0, 133, "Patch 5" },
        { 9, 0, 5, "Patch 5" },     // no such set
    };

    for (auto& c : cases)
        EXPECT_EQ (manager->getProgramName (c.set, c.bank, c.program), c.expected) << c.set << " " << c.program;

    // The flag raises the number in the fallback name by one, so program 5 now reads "Patch 6".
    set->zeroBased = true;
    EXPECT_EQ (manager->getProgramName (2, 0, 5), "Patch 6");

    EXPECT_EQ (manager->getBankName (2, 1), "Leads");
    // A blank bank name is treated as missing and replaced by the one-based default, unlike a
    // blank program name, which is returned as it is.
    set->banks[2].name = "";
    EXPECT_EQ (manager->getBankName (2, 2), "Bank 3");
    EXPECT_EQ (manager->getBankName (0, 15), "Bank 16");
    // In the General MIDI set the id is the plain bank number, not a multiple of 256. A bank index
    // past the sixteenth also comes back unchanged.
    EXPECT_EQ (manager->getBankID (0, 3), 3);
    EXPECT_EQ (manager->getBankID (2, 20), 20);

    // Removing erases the entry instead of blanking it, so the fallback returns. It reads "Patch
    // 4" for program 3 because zeroBased is still on.
    manager->removeProgramName (2, 0, 3);
    EXPECT_EQ (manager->getProgramName (2, 0, 3), "Patch 4");
}

TEST_F (MidiProgramManagerTest, SetsSurviveARestartAndProgramSetFilesRoundTrip)
{
    manager->addNewSet ("Rack");
    auto* set = manager->getSet (2);
    set->zeroBased = true;
    set->banks[3].name = "User";
    // The id packs two bytes: 2 * 256 + 5 = 517. The exported file has to split it into high 2 and
    // low 5 again.
    set->banks[3].id = 2 * 256 + 5;
    // The ampersand and quotes need escaping in XML, so this name would come back damaged if any
    // step skipped it.
    set->banks[3].namesByProgram[7] = "Strings & \"Brass\"";
    // The edits above were made directly on the set object, so they are saved explicitly before
    // the manager is replaced.
    manager->save();

    auto& reloaded = restart();
    ASSERT_EQ (reloaded.getNumSets(), 2);
    auto* back = reloaded.getSet (2);
    EXPECT_EQ (back->name, "Rack");
    EXPECT_TRUE (back->zeroBased);
    EXPECT_EQ (back->banks[3].name, "User");
    EXPECT_EQ (back->banks[3].id, 517);
    EXPECT_EQ (reloaded.getProgramName (2, 3, 7), "Strings & \"Brass\"");

    auto file = temp.folder.getChildFile ("Rack.qvlmidi");
    ASSERT_TRUE (reloaded.exportSetFile (2, file));
    EXPECT_FALSE (reloaded.exportSetFile (5, file));

    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "ProgramSet");
    // Every bank is written, including the untouched ones, which lets a position in the file stand
    // for a bank index.
    EXPECT_EQ (xml->getNumChildElements(), 16);
    auto* bank3 = xml->getChildElement (3);
    EXPECT_EQ (bank3->getIntAttribute ("high"), 2);
    EXPECT_EQ (bank3->getIntAttribute ("low"), 5);
    // Pins the order of the attributes in the file as well, with the name coming first.
    EXPECT_EQ (bank3->getAttributeName (0), "name");

    // Importing merges: names the file lacks stay, and the set keeps its own name.
    reloaded.addNewSet ("Other");
    reloaded.getSet (3)->banks[2].namesByProgram[7] = "Kept";
    ASSERT_TRUE (reloaded.importSetFile (3, file));
    EXPECT_EQ (reloaded.getSet (3)->name, "Other");
    EXPECT_EQ (reloaded.getProgramName (3, 2, 7), "Kept");
    EXPECT_EQ (reloaded.getProgramName (3, 3, 7), "Strings & \"Brass\"");
    EXPECT_FALSE (reloaded.importSetFile (9, file));
}

TEST_F (MidiProgramManagerTest, MidiNameDocumentsBecomeBanks)
{
    // The document covers the odd cases. Program 0 is listed twice and the first name wins, and a
    // patch with a blank name is dropped. In the nested bank, controls 0 and 32 supply the high
    // and low bytes, control 7 is ignored, and the last command, which has no value, must not
    // overwrite the 2 read before.
    const auto midnam = R"(<?xml version="1.0"?>
<MIDINameDocument>
  <MasterDeviceNames>
    <PatchNameList Name="Presets">
      <Patch Name="Bright" ProgramChange="0"/>
      <Patch Name="Second Bright" ProgramChange="0"/>
      <Patch Name="" ProgramChange="1"/>
      <Patch Name="Dark" ProgramChange="2"/>
    </PatchNameList>
    <PatchNameList Name="Unused"/>
    <ChannelNameSet Name="All">
      <PatchBank Name="User">
        <MIDICommands>
          <ControlChange Control="0" Value="2"/>
          <ControlChange Control="32" Value="5"/>
          <ControlChange Control="7" Value="99"/>
          <ControlChange Control="0"/>
        </MIDICommands>
        <PatchNameList>
          <Patch Name="Mine" ProgramChange="9"/>
        </PatchNameList>
      </PatchBank>
    </ChannelNameSet>
  </MasterDeviceNames>
</MIDINameDocument>)";

    auto converted = MidiProgramManager::convertMidnamFile (write ("synth.midnam", midnam));
    ASSERT_NE (converted, nullptr);
    ASSERT_EQ (converted->getNumChildElements(), 2);   // "Unused" has no names

    auto* presets = converted->getChildElement (0);
    EXPECT_EQ (presets->getStringAttribute ("name"), "Presets");
    // Four patches shrink to two, Bright at program 0 and Dark at 2, so child 1 carries number 2
    // and not its own index.
    ASSERT_EQ (presets->getNumChildElements(), 2);
    EXPECT_EQ (presets->getChildElement (0)->getStringAttribute ("name"), "Bright");
    EXPECT_EQ (presets->getChildElement (1)->getIntAttribute ("number"), 2);

    auto* user = converted->getChildElement (1);
    EXPECT_EQ (user->getIntAttribute ("high") * 256 + user->getIntAttribute ("low"), 517);

    // Importing fills banks from 0 upwards in document order, so Presets becomes bank 0 and User
    // bank 1. The set keeps its own name, as with the other file format.
    ASSERT_TRUE (manager->importSetFile (1, write ("synth2.midnam", midnam)));
    EXPECT_EQ (manager->getBankName (1, 0), "Presets");
    EXPECT_EQ (manager->getProgramName (1, 1, 9), "Mine");
    EXPECT_EQ (manager->getBankID (1, 1), 517);
    EXPECT_EQ (manager->getSet (1)->name, "Custom");

    // Zero bytes and junk around the document are tolerated.
    juce::MemoryOutputStream padded;
    padded.writeByte (0);
    padded << "junk " << midnam;
    padded.writeByte (0);
    auto paddedFile = temp.folder.getChildFile ("padded.midnam");
    // Written as raw data because the content includes zero bytes, which a text write would not
    // carry through.
    paddedFile.replaceWithData (padded.getData(), padded.getDataSize());
    EXPECT_NE (MidiProgramManager::convertMidnamFile (paddedFile), nullptr);
}

TEST_F (MidiProgramManagerTest, MalformedFilesAreRefusedAndChangeNothing)
{
    struct Case { const char* file; const char* text; };
    // The cases fail at different stages: markup cut off in the middle, no content, a valid
    // document without device names, one whose only list has no patches, and bytes that are no
    // XML.
    const Case cases[] = {
        { "broken.qvlmidi", "<ProgramSet name=\"x\"><bank name=" },
        { "empty.qvlmidi", "" },
        { "nodevice.midnam", "<MIDINameDocument><Other/></MIDINameDocument>" },
        { "nonames.midnam", "<MIDINameDocument><MasterDeviceNames><PatchNameList Name=\"a\"/></MasterDeviceNames></MIDINameDocument>" },
        { "garbage.midnam", "\x01\x02 not xml at all" },
    };

    // A recognisable entry to watch. If a refused import cleared or partly filled the set before
    // failing, this name or the bank name would be gone.
    manager->getSet (1)->banks[0].namesByProgram[1] = "Before";
    // Has to exist before the imports, as it can catch just the messages written while it is
    // alive.
    CapturingLogger log;

    for (auto& c : cases)
    {
        EXPECT_FALSE (manager->importSetFile (1, write (c.file, c.text))) << c.file;
        EXPECT_EQ (manager->getProgramName (1, 0, 1), "Before") << c.file;
        EXPECT_EQ (manager->getBankName (1, 0), "Bank 1") << c.file;
    }

    // Nesting deep enough to exhaust a recursive parser's stack is refused like the rest.
    const auto deep = juce::String::repeatedString ("<MIDINameDocument>", 200000) + juce::String::repeatedString ("</MIDINameDocument>", 200000);

    // The same text is tried under two extensions, so both a name document and another kind of
    // file have to withstand it.
    for (auto* name : { "deep.midnam", "deep.qvlprograms" })
    {
        EXPECT_FALSE (manager->importSetFile (1, write (name, deep))) << name;
        EXPECT_EQ (manager->getProgramName (1, 0, 1), "Before") << name;
    }

    // Shows that refusals are reported, without tying the message to one particular file.
    EXPECT_TRUE (log.hasLineStartingWith ("*** ERROR: "));
}

TEST_F (MidiProgramManagerTest, AFileWithMoreThanSixteenBanksKeepsTheFirstSixteen)
{
    juce::XmlElement e ("ProgramSet");
    e.setAttribute ("name", "Big");

    // Each bank carries its index in its name, so B15 in the last slot proves that the first
    // sixteen were taken in order and the other 24 were dropped.
    for (int i = 0; i < 40; ++i)
    {
        auto* b = e.createNewChildElement ("BANK");
        b->setAttribute ("name", "B" + juce::String (i));
        b->createNewChildElement ("Program")->setAttribute ("number", i);
    }

    // The name passed in wins over the "Big" stored in the element.
    manager->addSetFromXml ("Named", e);
    auto* set = manager->getSet (2);
    EXPECT_EQ (set->name, "Named");
    EXPECT_EQ (set->banks[15].name, "B15");
    EXPECT_EQ (set->banks[15].id, 0);   // missing high and low read as 0
}

TEST_F (MidiProgramManagerTest, TheLibraryIsWrittenOnceAndItsEntriesRead)
{
    auto zip = manager->getPatchNamesZip();
    ASSERT_TRUE (zip.existsAsFile());
    EXPECT_EQ (zip.getFileName(), "patchnames.zip");

    // Fetching the names comes after the zip file is known to exist, and an empty answer stops the
    // test, since the loop below would otherwise check nothing.
    const auto names = manager->getPresetSetNames();
    ASSERT_FALSE (names.isEmpty());

    for (auto& name : names)
    {
        auto xml = juce::parseXML (manager->getPresetSetText (name));
        ASSERT_NE (xml, nullptr) << name;
        EXPECT_EQ (xml->getTagName(), "ProgramSet");
        manager->addSetFromXml (name, *xml);
    }

    // The one extra set is Custom from the first start; each library entry must have become a set
    // of its own.
    EXPECT_EQ (manager->getNumSets(), 1 + names.size());
    EXPECT_TRUE (manager->getPresetSetText ("No Such Instrument").isEmpty());

    // An unchanged modification time on the next request shows that the existing zip is reused and
    // not written again.
    const auto written = zip.getLastModificationTime();
    EXPECT_EQ (manager->getPatchNamesZip().getLastModificationTime(), written);
}
