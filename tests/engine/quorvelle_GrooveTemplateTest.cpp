/*
 * Checks that groove templates survive a trip through XML and that the manager keeps their names
 * usable. The first test works on GrooveTemplate alone; the second drives the shared manager,
 * which it reloads with null before and after so that its entries don't reach other tests.
 */
#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/model/automation/quorvelle_GrooveTemplate.h>

using namespace quorvelle_engine;

TEST (GrooveTemplateTest, ElementsReadWithDefaultsAndWriteOnlyUsedShifts)
{
    auto bare = juce::parseXML ("<groovetemplate/>");
    GrooveTemplate t (bare.get());
    EXPECT_EQ (t.name, "Unnamed");
    EXPECT_EQ (t.numberOfNotes, 16);
    EXPECT_EQ (t.notesPerBeat, 2);
    EXPECT_TRUE (t.shifts.isEmpty());
    EXPECT_TRUE (t.isEmpty());
    EXPECT_EQ (t.createXml()->getNumChildElements(), 0);

    // An element with another tag isn't read at all: the name stays empty rather than becoming
    // "Unnamed".
    GrooveTemplate other (juce::parseXML ("<OTHER name=\"x\"/>").get());
    EXPECT_EQ (other.name, juce::String());

    auto xml = juce::parseXML (R"(<GROOVETEMPLATE name="Push" numberOfNotes="4" notesPerBeat="4">
                                      <SHIFT delta="0"/><SHIFT delta="0.0004"/><shift delta="-0.25"/><SHIFT delta="0"/>
                                      <SHIFT delta="0.9"/></GROOVETEMPLATE>)");
    GrooveTemplate push (xml.get());
    EXPECT_EQ (push.shifts.size(), 5);
    EXPECT_FALSE (push.isEmpty());

    auto written = push.createXml();
    // Index 4 (0.9) lies beyond the 4 notes and index 3 is zero, so -0.25 at index 2 is the last
    // one written.
    ASSERT_EQ (written->getNumChildElements(), 3);   // up to the last used non-zero shift
    GrooveTemplate reread (written.get());
    // The 0.0004 read at this index comes back as exactly zero.
    EXPECT_EQ (reread.shifts[1], 0.0f);
    EXPECT_FLOAT_EQ (reread.shifts[2], -0.25f);
    EXPECT_EQ (reread.name, "Push");
}

TEST (GrooveTemplateTest, UpdatedTemplatesGetUniqueTrimmedNames)
{
    auto* manager = GrooveTemplateManager::getInstance();
    ASSERT_NE (manager, nullptr);
    manager->reloadTemplates (nullptr);

    GrooveTemplate t;
    t.name = "Groove";
    manager->updateTemplate (-1, t);
    manager->updateTemplate (-1, t);
    // A taken name that already ends in a number counts on from it: this gives "Groove (3)", not
    // "Groove (2) (2)".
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
    EXPECT_EQ (manager->getTemplate (4)->name.length(), 32);

    // Replacing a template in place keeps its position and may keep its name.
    t.name = "Groove";
    t.notesPerBeat = 4;
    manager->updateTemplate (0, t);
    EXPECT_EQ (manager->getNumTemplates(), 5);
    EXPECT_EQ (manager->getTemplate (0)->name, "Groove");
    EXPECT_EQ (manager->getTemplate (0)->notesPerBeat, 4);
    // The lookup is case-sensitive, as "Groove" is there at index 0.
    EXPECT_EQ (manager->getTemplateByName ("groove"), nullptr);

    manager->reloadTemplates (nullptr);
}
