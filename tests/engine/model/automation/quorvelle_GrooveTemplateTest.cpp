/*
 * Checks groove templates from their XML form through the manager's list to the moving of beats.
 * The manager is a singleton that outlives a test, so tests either empty its list or have it
 * remade from a chosen user setting, which must be written before the new instance reads it.
 * Changes to the list go back into that setting, and an empty setting brings the built-in set.
 * Imported files add to the list, with names made unique on the way.
 */
#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/model/automation/quorvelle_GrooveTemplate.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

// Covers what a template takes from an element, including missing attributes, and what it leaves
// out when writing itself.
TEST (GrooveTemplateTest, ElementsReadWithDefaultsAndWriteOnlyUsedShifts)
{
    // The tag is in small letters and still accepted: the name becomes "Unnamed", while the
    // unrelated element below leaves it empty.
    auto bare = juce::parseXML ("<groovetemplate/>");
    GrooveTemplate t (bare.get());
    EXPECT_EQ (t.name, "Unnamed");
    EXPECT_EQ (t.numberOfNotes, 16);
    EXPECT_EQ (t.notesPerBeat, 2);
    EXPECT_TRUE (t.shifts.isEmpty());
    EXPECT_TRUE (t.isEmpty());
    EXPECT_EQ (t.createXml()->getNumChildElements(), 0);

    GrooveTemplate other (juce::parseXML ("<OTHER name=\"x\"/>").get());
    EXPECT_EQ (other.name, juce::String());

    // Five shifts for a pattern of four notes, so the last one, 0.9, lies beyond the pattern.
    // Reading keeps it all the same.
    auto xml = juce::parseXML (R"(<GROOVETEMPLATE name="Push" numberOfNotes="4" notesPerBeat="4">
                                      <SHIFT delta="0"/><SHIFT delta="0.0004"/><shift delta="-0.25"/><SHIFT delta="0"/>
                                      <SHIFT delta="0.9"/></GROOVETEMPLATE>)");
    GrooveTemplate push (xml.get());
    EXPECT_EQ (push.shifts.size(), 5);
    EXPECT_FALSE (push.isEmpty());

    auto written = push.createXml();
    // Index 4 is outside the pattern and index 3 is zero, so the last one worth writing is -0.25
    // at index 2, which makes three children.
    ASSERT_EQ (written->getNumChildElements(), 3);   // up to the last used non-zero shift
    GrooveTemplate reread (written.get());
    // 0.0004 is too small to survive being written and read again. Its place is kept, or -0.25
    // would move to another note.
    EXPECT_EQ (reread.shifts[1], 0.0f);
    EXPECT_FLOAT_EQ (reread.shifts[2], -0.25f);
    EXPECT_EQ (reread.name, "Push");
}

TEST (GrooveTemplateTest, UpdatedTemplatesGetUniqueTrimmedNames)
{
    auto* manager = GrooveTemplateManager::getInstance();
    ASSERT_NE (manager, nullptr);
    // Empties the list, which may hold templates from earlier tests. The positions and counts
    // below depend on that.
    manager->reloadTemplates (nullptr);

    GrooveTemplate t;
    t.name = "Groove";
    // An index of -1 appends. The template is passed twice with the same name to provoke a clash.
    manager->updateTemplate (-1, t);
    manager->updateTemplate (-1, t);
    // This name is already taken by the second template. The number is raised to "Groove (3)"
    // rather than a second one being added behind the first.
    t.name = "Groove (2)";
    manager->updateTemplate (-1, t);
    t.name = "  ";
    manager->updateTemplate (-1, t);
    t.name = juce::String::repeatedString ("x", 40);
    manager->updateTemplate (-1, t);

    ASSERT_EQ (manager->getNumTemplates(), 5);
    EXPECT_EQ (manager->getTemplate (0)->name, "Groove");
    EXPECT_EQ (manager->getTemplate (1)->name, "Groove (2)");
    EXPECT_EQ (manager->getTemplate (2)->name, "Groove (3)");
    EXPECT_EQ (manager->getTemplate (3)->name, "Unnamed");
    // The 40 characters are cut to 32.
    EXPECT_EQ (manager->getTemplate (4)->name.length(), 32);

    // Replacing a template in place keeps its position and may keep its name.
    t.name = "Groove";
    t.notesPerBeat = 4;
    // The template being replaced doesn't count as a clash, so the name stays "Groove" without a
    // number.
    manager->updateTemplate (0, t);
    EXPECT_EQ (manager->getNumTemplates(), 5);
    EXPECT_EQ (manager->getTemplate (0)->name, "Groove");
    EXPECT_EQ (manager->getTemplate (0)->notesPerBeat, 4);
    // Looking up by name minds the case.
    EXPECT_EQ (manager->getTemplateByName ("groove"), nullptr);

    manager->reloadTemplates (nullptr);
}

//==============================================================================
namespace
{
    /** Remakes the manager so that it reads the user setting again, as at start-up. */
    GrooveTemplateManager& freshManager (const juce::XmlElement* storedTemplates)
    {
        // Without stored templates an empty list is written, so that nothing from an earlier test
        // is read.
        if (storedTemplates != nullptr)
            UserSettings::getInstance().setSettingElement ("GrooveTemplates", *storedTemplates);
        else
            UserSettings::getInstance().setSettingElement ("GrooveTemplates", juce::XmlElement ("GROOVETEMPLATES"));

        // The next getInstance() creates a new manager, which reads the setting written above.
        // References and template pointers from the old one are invalid after this.
        delete GrooveTemplateManager::getInstance();
        return *GrooveTemplateManager::getInstance();
    }
}

TEST (GrooveTemplateTest, WithoutTemplatesOfTheUserTheBuiltInSetIsUsed)
{
    auto& manager = freshManager (nullptr);
    ASSERT_EQ (manager.getNumTemplates(), 176);
    EXPECT_EQ (manager.getTemplate (0)->name, "slightly random");
    EXPECT_EQ (manager.getTemplate (1)->name, "more random");
    EXPECT_EQ (manager.getTemplate (2)->name, "Swing 1/4 05%");
    EXPECT_EQ (manager.getTemplate (175)->name, "FastSlow2 25%");

    // The shifts as they should be held, without trailing zeros: the snare patterns have eight
    // notes but end at the fifth.
    struct Case { const char* name; int notesPerBeat, numberOfNotes; std::vector<float> shifts; };
    const Case cases[] =
    {
        { "Swing 1/4 50%", 4, 2, { 0.0f, 0.506f } },
        { "Swing 1/2 95%", 2, 2, { 0.0f, 0.959f } },
        { "PushSwing 1/4 05%", 4, 8, { 0.0f, 0.058f, 0.0f, 0.052f, -0.032f, 0.052f, 0.0f, 0.052f } },
        { "PullSwing 1/2 60%", 2, 8, { 0.0f, 0.6f, 0.0f, 0.6f, 0.202f, 0.6f, 0.0f, 0.6f } },
        { "PushSnare 1/2 50%", 2, 8, { 0.0f, 0.0f, 0.0f, 0.0f, -0.5f } },
        { "PullSnare 1/4 15%", 4, 8, { 0.0f, 0.0f, 0.0f, 0.0f, 0.152f } },
        { "SlowFast 25%", 1, 4, { 0.0f, 0.125f, 0.25f, 0.125f } },
        { "FastSlow 10%", 1, 4, { 0.0f, -0.05f, -0.1f, -0.05f } },
        { "SlowFast2 15%", 1, 8, { 0.0f, 0.037f, 0.075f, 0.113f, 0.15f, 0.113f, 0.075f, 0.037f } },
        { "FastSlow2 25%", 1, 8, { 0.0f, -0.062f, -0.125f, -0.186f, -0.25f, -0.186f, -0.125f, -0.062f } },
    };

    for (const auto& c : cases)
    {
        const auto* t = manager.getTemplateByName (c.name);
        ASSERT_NE (t, nullptr) << c.name;
        EXPECT_EQ (t->notesPerBeat, c.notesPerBeat) << c.name;
        EXPECT_EQ (t->numberOfNotes, c.numberOfNotes) << c.name;
        // The sizes must match before the loop compares the values, and this also shows that no
        // trailing zeros are held.
        ASSERT_EQ (t->shifts.size(), (int) c.shifts.size()) << c.name;

        for (size_t i = 0; i < c.shifts.size(); ++i)
            EXPECT_NEAR (t->shifts[(int) i], c.shifts[i], 1.0e-6) << c.name << " shift " << i;
    }

    // Every name is there once.
    juce::StringArray names;

    // Adds a name only if it is new, so a duplicate would make the count fall short of 176.
    // Lookups by name rely on this.
    for (int i = 0; i < manager.getNumTemplates(); ++i)
        names.addIfNotAlreadyThere (manager.getTemplate (i)->name);

    EXPECT_EQ (names.size(), 176);
}

TEST (GrooveTemplateTest, BuiltInTemplatesMoveNotesAsTheirPatternSays)
{
    auto& manager = freshManager (nullptr);

    // A beat goes in and the moved beat comes out. Half of a stored shift is applied, measured in
    // notes: 0.506 at four notes per beat moves 0.25 by 0.253 / 4 to 0.31325. The pattern repeats,
    // so 3.75, the sixteenth note, moves just as far.
    struct Case { const char* name; double beat, expected; };
    // For the linear case, "SlowFast 25%" moves beat 1 to 1.0625 and beat 2 to 2.125. Beat 1.5
    // lies halfway and lands on 1.59375.
    const Case cases[] =
    {
        // The second sixteenth moves 0.253 of a sixteenth later; the beat and the eighth stay.
        { "Swing 1/4 50%", 0.25, 0.25 + 0.253 / 4.0 },
        { "Swing 1/4 50%", 0.0, 0.0 },
        { "Swing 1/4 50%", 0.5, 0.5 },
        { "Swing 1/4 50%", 3.75, 3.75 + 0.253 / 4.0 },
        // Half the pattern's fifth note moves a quarter sixteenth earlier; notes 5 to 7 read 0.
        { "PushSnare 1/4 50%", 1.0, 1.0 - 0.25 / 4.0 },
        { "PushSnare 1/4 50%", 1.25, 1.25 },
        { "PushSnare 1/4 50%", 1.75, 1.75 },
        // Between two notes the time stretches linearly.
        { "SlowFast 25%", 1.5, 1.0 + (0.0625 + 0.5 * (1.0 + 0.5 * (0.25 - 0.125))) },
        { "SlowFast 25%", 2.0, 2.125 },
    };

    for (const auto& c : cases)
    {
        const auto* t = manager.getTemplateByName (c.name);
        ASSERT_NE (t, nullptr) << c.name;
        EXPECT_NEAR (applyGrooveToBeat (*t, c.beat), c.expected, 1.0e-5) << c.name << " at " << c.beat;
    }
}

TEST (GrooveTemplateTest, TheUsersSetIsStoredInTheSettingsAndReadAtStart)
{
    // The list also holds an element of another name. Reading the setting skips it, so one
    // template is expected.
    auto stored = juce::parseXML (R"(<GROOVETEMPLATES><GROOVETEMPLATE name="Mine" numberOfNotes="2" notesPerBeat="4">
                                        <SHIFT delta="0"/><SHIFT delta="0.3"/></GROOVETEMPLATE><OTHER/></GROOVETEMPLATES>)");
    auto& manager = freshManager (stored.get());
    ASSERT_EQ (manager.getNumTemplates(), 1);
    EXPECT_EQ (manager.getTemplate (0)->name, "Mine");

    GrooveTemplate t;
    t.name = "Second";
    t.setShift (3, 0.5f);
    // Updating writes the setting at once, which is why it can be checked without any further
    // call.
    manager.updateTemplate (-1, t);

    auto* setting = UserSettings::getInstance().getSettingElement ("GrooveTemplates");
    ASSERT_NE (setting, nullptr);
    ASSERT_EQ (setting->getNumChildElements(), 2);
    EXPECT_EQ (setting->getChildElement (1)->getStringAttribute ("name"), "Second");

    manager.deleteTemplate (0);
    // There is no template at index 5, and the call leaves the list as it is. The remaining child
    // is "Second".
    manager.deleteTemplate (5);
    // Fetched anew, since a change to the list may have replaced the stored element that the
    // earlier pointer led to.
    setting = UserSettings::getInstance().getSettingElement ("GrooveTemplates");
    ASSERT_NE (setting, nullptr);
    ASSERT_EQ (setting->getNumChildElements(), 1);

    // The element belongs to the settings and is about to be overwritten by the helper, so a copy
    // is handed over.
    auto copy = std::make_unique<juce::XmlElement> (*setting);
    auto& again = freshManager (copy.get());
    ASSERT_EQ (again.getNumTemplates(), 1);
    EXPECT_EQ (again.getTemplate (0)->name, "Second");
    // Setting only index 3 filled the places before it with zeros, and these come back from
    // storage too.
    EXPECT_EQ (again.getTemplate (0)->shifts, juce::Array<float> ({ 0.0f, 0.0f, 0.0f, 0.5f }));

    // Deleting the last one leaves an empty set, which the next start fills again.
    again.deleteTemplate (0);
    EXPECT_EQ (again.getNumTemplates(), 0);
    copy = std::make_unique<juce::XmlElement> (*UserSettings::getInstance().getSettingElement ("GrooveTemplates"));
    // A stored but empty list is treated like a missing one.
    EXPECT_EQ (freshManager (copy.get()).getNumTemplates(), 176);
}

TEST (GrooveTemplateTest, SettingAShiftGrowsTheListAndLimitsTheValue)
{
    GrooveTemplate t;
    // Index 2 makes the list three long with zeros in front, and the value 3.0 is limited to 1.0.
    t.setShift (2, 3.0f);
    t.setShift (0, -0.25f);
    // A negative index is ignored: the list neither grows nor changes.
    t.setShift (-1, 0.5f);
    EXPECT_EQ (t.shifts, juce::Array<float> ({ -0.25f, 0.0f, 1.0f }));

    // The limit applies on the negative side as well, at -1.0.
    t.setShift (1, -7.0f);
    EXPECT_EQ (t.shifts[1], -1.0f);
}

TEST (GrooveTemplateTest, ImportingAddsTheFilesTemplatesAndRefusesOtherFiles)
{
    quorvelle_test::ScopedTempFolder temp;
    // Has to be in place before the imports, because their messages are checked below.
    quorvelle_test::CapturingLogger log;
    // Starts with a template of the same name as the one in the file, so that the import has to
    // rename its own to "Shuffle (2)".
    auto& manager = freshManager (juce::parseXML (R"(<GROOVETEMPLATES><GROOVETEMPLATE name="Shuffle"/></GROOVETEMPLATES>)").get());
    ASSERT_EQ (manager.getNumTemplates(), 1);

    const auto good = temp.folder.getChildFile (juce::String ("Shuffle") + GrooveTemplateManager::fileExtension);
    good.replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<GROOVETEMPLATES><GROOVETEMPLATE name="Shuffle" numberOfNotes="2" notesPerBeat="2"><SHIFT delta="0"/><SHIFT delta="0.4"/></GROOVETEMPLATE>
<GROOVETEMPLATE name="Bad" numberOfNotes="0" notesPerBeat="-3"><SHIFT delta="0.5"/></GROOVETEMPLATE></GROOVETEMPLATES>)");

    // The result is the number of templates added. The one with unusable note counts is still
    // among them.
    EXPECT_EQ (manager.importTemplateFile (good), 2);
    ASSERT_EQ (manager.getNumTemplates(), 3);
    EXPECT_EQ (manager.getTemplate (1)->name, "Shuffle (2)");
    EXPECT_FLOAT_EQ (manager.getTemplate (1)->shifts[1], 0.4f);

    // A template without a pattern changes no time.
    for (double beat : { 0.0, 0.3, 7.9 })
        EXPECT_EQ (applyGrooveToBeat (*manager.getTemplate (2), beat), beat);

    // Three ways to fail: XML that breaks off, well-formed XML with the wrong root, and text that
    // isn't XML.
    struct Case { const char* fileName; const char* content; };
    const Case refused[] =
    {
        { "Truncated.qvlgroove", "<GROOVETEMPLATES><GROOVETEMPLATE name=\"x\"" },
        { "Wrong.qvlgroove", "<GROOVETEMPLATE name=\"Lonely\"/>" },
        { "Binary.qvlgroove", "\x01\x02 not xml at all" },
    };

    for (const auto& c : refused)
    {
        const auto f = temp.folder.getChildFile (c.fileName);
        f.replaceWithText (c.content);
        // Refusal is -1, which keeps it apart from the 0 of a valid file without templates.
        EXPECT_EQ (manager.importTemplateFile (f), -1) << c.fileName;
        EXPECT_TRUE (log.contains (f.getFullPathName())) << c.fileName;
    }

    // Nesting deep enough to exhaust a recursive parser's stack is refused like the rest.
    const auto deep = temp.folder.getChildFile ("Deep.qvlgroove");
    // Each tag is closed again and the root has the right name, so the depth is what sets this
    // file apart from a valid one.
    deep.replaceWithText (juce::String::repeatedString ("<GROOVETEMPLATES>", 200000) + juce::String::repeatedString ("</GROOVETEMPLATES>", 200000));
    EXPECT_EQ (manager.importTemplateFile (deep), -1);

    EXPECT_EQ (manager.importTemplateFile (temp.folder.getChildFile ("Missing.qvlgroove")), -1);
    // Still the three from before: a refused file leaves nothing behind in the list.
    EXPECT_EQ (manager.getNumTemplates(), 3);

    // The root's name is read without regard to case; every child is a template, one of
    // another name a default one; an empty list is a file with nothing to add.
    const auto mixed = temp.folder.getChildFile ("Mixed.qvlgroove");
    mixed.replaceWithText (R"(<grooveTemplates><grooveTemplate name="Lower"/><OTHER/></grooveTemplates>)");
    // Unlike the list read from the settings, an import counts the element of another name as
    // well, so two are added and the total becomes five.
    EXPECT_EQ (manager.importTemplateFile (mixed), 2);
    ASSERT_EQ (manager.getNumTemplates(), 5);
    EXPECT_EQ (manager.getTemplate (3)->name, "Lower");
    EXPECT_EQ (manager.getTemplate (4)->name, "Unnamed");

    const auto empty = temp.folder.getChildFile ("Empty.qvlgroove");
    empty.replaceWithText ("<GROOVETEMPLATES/>");
    // Accepted with nothing added, so the count below stays at five.
    EXPECT_EQ (manager.importTemplateFile (empty), 0);
    EXPECT_EQ (manager.getNumTemplates(), 5);
}
