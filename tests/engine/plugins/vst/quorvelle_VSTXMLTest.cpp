// Parameter descriptions in VSTXML documents: groups, templates with id expressions,
// value types and their ranges, short names, and documents that describe nothing.
#include <quorvelle_engine/plugins/vst/quorvelle_VSTXML.h>
#include <gtest/gtest.h>

using namespace quorvelle_engine;

namespace
{
    // The tests address the results by position, so the order here matters. The parameter tree
    // holds Cutoff at 0, Filter at 1, Voice 1 at 2, Voice 2 at 3 and the parameter without an id
    // at 4. The value types are OnOff, Modes and Ranges, in that order. An element put in between
    // shifts the indexes the tests use.
    const char* const document = R"(<?xml version="1.0"?>
<Plugin>
  <VSTParametersStructure>
    <ValueType name="OnOff" label="switch">
      <Entry name="Off"/>
      <Comment/>
      <Entry name="On"/>
    </ValueType>
    <ValueType name="Modes">
      <Entry name="A"/><Entry name="B"/><Entry name="C"/>
    </ValueType>
    <ValueType name="Ranges">
      <Entry name="Low" value="[0, 0.25["/>
      <Entry name="High" value="]0.25, 1]"/>
      <Entry name="Point" value="0.5"/>
    </ValueType>
    <Template name="Voice">
      <Param id="base" name="Level" label="dB" shortName="Lvl, L"/>
      <Anything id="base+step+1" name="Pan" type="Modes" numberOfStates="3" defaultValue="0.5"/>
    </Template>
    <Template name="Voice">
      <Param id="base-1" name="Tune"/>
    </Template>
    <param id="7" name="Cutoff" shortName="Cutoff, Cut, , C" Name="ignored" type="OnOff"/>
    <GROUP name="Filter">
      <Param id="3" name="Resonance"/>
      <Group name="Envelope">
        <Param id="4" name="Attack"/>
      </Group>
      <Other id="9" name="not a parameter"/>
    </GROUP>
    <Group name="Voice 1" template="Voice" values="base=10; step=2; junk">
      <Param id="99" name="never read"/>
    </Group>
    <Group name="Voice 2" template="Nothing" values="base=20"/>
    <Param name="No id"/>
  </VSTParametersStructure>
</Plugin>)";

    // The tree mixes parameters and groups, so the cast gives null when the node at that index is
    // a parameter. Callers check for that before they read the group's members.
    const VSTXML::Group* groupAt (const VSTXML& x, int index)
    {
        return dynamic_cast<const VSTXML::Group*> (x.paramTree[index]);
    }
}

TEST (VSTXMLTest, ParametersAndGroupsAreReadWhateverTheCaseOfTheirElements)
{
    auto x = VSTXML::parse (document);
    ASSERT_NE (x, nullptr);
    // Five nodes: the lower-case param and the upper-case GROUP count like the others, while value
    // types and templates are kept in lists of their own.
    ASSERT_EQ (x->paramTree.size(), 5);

    auto* cutoff = dynamic_cast<const VSTXML::Param*> (x->paramTree[0]);
    ASSERT_NE (cutoff, nullptr);
    EXPECT_EQ (cutoff->paramID, 7);
    EXPECT_EQ (cutoff->name, "Cutoff");                         // "Name" is another attribute
    // The list is split at its commas and trimmed, and the blank piece between "Cut" and "C" is
    // dropped.
    EXPECT_EQ (cutoff->shortNames, juce::StringArray ({ "Cutoff", "Cut", "C" }));
    EXPECT_EQ (cutoff->parent, nullptr);

    auto* filter = groupAt (*x, 1);
    ASSERT_NE (filter, nullptr);
    EXPECT_EQ (filter->name, "Filter");
    ASSERT_EQ (filter->paramTree.size(), 2);                    // "Other" is skipped

    // Names carry their groups, outermost first; lookups go depth first.
    auto* attack = x->findParam (4);
    // Attack sits two groups down, so finding it by id shows that the search goes into nested
    // groups.
    ASSERT_NE (attack, nullptr);
    EXPECT_EQ (VSTXML::getFullName (*attack), "Filter >> Envelope >> Attack");
    EXPECT_EQ (VSTXML::getFullName (*x->findParam (3)), "Filter >> Resonance");
    EXPECT_EQ (x->findParam (42), nullptr);

    // A parameter without an id describes parameter 0.
    EXPECT_EQ (x->findParam (0)->name, "No id");
    // A parameter holds only the name of its value type, here "OnOff"; the type itself is looked
    // up by that name.
    EXPECT_EQ (x->findValueType (cutoff->type)->label, "switch");
}

TEST (VSTXMLTest, GroupsMadeFromTemplatesTakeTheirIdsFromTheirValues)
{
    auto x = VSTXML::parse (document);
    ASSERT_NE (x, nullptr);
    ASSERT_EQ (x->templates.size(), 2);
    // A template keeps the id as text, and its number stays 0 until a group supplies the
    // variables. That 0 does not get in the way of findParam (0), which finds the parameter
    // without an id in the tree.
    EXPECT_EQ (x->templates[0]->params[1]->expr, "base+step+1");
    EXPECT_EQ (x->templates[0]->params[1]->paramID, 0);

    // Both templates named Voice, first one first; the group's own children are not read.
    auto* voice = groupAt (*x, 2);
    ASSERT_NE (voice, nullptr);
    ASSERT_EQ (voice->paramTree.size(), 3);

    // With base=10 and step=2, "base" gives 10, "base+step+1" gives 10 + 2 + 1 = 13 and "base-1"
    // gives 9. The piece "junk" has no value and does not disturb the other two.
    struct Case { const char* name; int id; };
    const Case cases[] = { { "Level", 10 }, { "Pan", 13 }, { "Tune", 9 } };

    for (int i = 0; i < 3; ++i)
    {
        auto* p = dynamic_cast<const VSTXML::Param*> (voice->paramTree[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->name, cases[i].name);
        EXPECT_EQ (p->paramID, cases[i].id);
        // The parent is the group that named the template, so full names can be built for these
        // parameters as for those written out in a group.
        EXPECT_EQ (p->parent, voice);
    }

    auto* pan = dynamic_cast<const VSTXML::Param*> (voice->paramTree[1]);
    EXPECT_EQ (pan->type, "Modes");
    EXPECT_EQ (pan->numberOfStates, 3);
    // 0.5 has an exact float value, so a plain comparison is enough.
    EXPECT_EQ (pan->defaultValue, 0.5f);
    EXPECT_EQ (dynamic_cast<const VSTXML::Param*> (voice->paramTree[0])->shortNames, juce::StringArray ({ "Lvl", "L" }));

    // A group naming no template stays empty.
    EXPECT_EQ (groupAt (*x, 3)->paramTree.size(), 0);
}

TEST (VSTXMLTest, IdExpressionsAddAndSubtractWholeWordVariables)
{
    juce::StringPairArray vars;
    vars.set ("base", "10");
    vars.set ("step", "2");

    struct Case { const char* expr; int value; };
    // Terms are summed from left to right. An unknown word such as "offset" adds nothing, so
    // "offset+3" is 3. In "step - - 4" the second minus does not turn the sign round again, which
    // gives 2 - 4 = -2.
    const Case cases[] = {
        { "base+step+1", 13 }, { "base-1", 9 }, { "base", 10 }, { "offset+3", 3 },
        { "basement+1", 1 },      // not the whole word: the letters go, the digits stay
        { "step - - 4", -2 },     // the sign stays until changed
        { "", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (VSTXML::evaluateExpression (c.expr, vars), c.value) << c.expr;
}

TEST (VSTXMLTest, ValueTypeEntriesCoverTheirRanges)
{
    auto x = VSTXML::parse (document);
    ASSERT_NE (x, nullptr);
    ASSERT_EQ (x->valueTypes.size(), 3);

    // The first two numbers are indexes into the value types and into that type's entries; the
    // rest is the expected range and whether each end belongs to it.
    struct Case { int type, entry; float low, high; bool lowIn, highIn; };
    // OnOff has three children with its Comment, so "On", the second entry, ends at 2/3 and the
    // top third belongs to no entry. A range that ends at 1 by sharing includes its end, as for
    // "C". In written ranges a bracket turned outwards leaves its end out: "[0, 0.25[" stops short
    // of 0.25 and "]0.25, 1]" starts just above it. A single number is both ends, with neither
    // marked as included.
    const Case cases[] = {
        // Entries without values share the range by the count of all children (3 here).
        { 0, 0, 0.0f,        1.0f / 3.0f, true, false },
        { 0, 1, 1.0f / 3.0f, 2.0f / 3.0f, true, false },
        { 1, 2, 2.0f / 3.0f, 1.0f,        true, true },
        { 2, 0, 0.0f,        0.25f,       true, false },
        { 2, 1, 0.25f,       1.0f,        false, true },
        { 2, 2, 0.5f,        0.5f,        false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + "/" + juce::String (c.entry));
        auto* e = x->valueTypes[c.type]->entries[c.entry];
        ASSERT_NE (e, nullptr);
        // Thirds are rounded in a float, so the ends are compared with a tolerance of a few units
        // in the last place.
        EXPECT_FLOAT_EQ (e->low, c.low);
        EXPECT_FLOAT_EQ (e->high, c.high);
        EXPECT_EQ (e->lowInclusive, c.lowIn);
        EXPECT_EQ (e->highInclusive, c.highIn);
    }
}

TEST (VSTXMLTest, DocumentsWithoutADescriptionGiveNone)
{
    // Well-formed XML without the structure element, text that is no XML and an empty text all end
    // in null, so callers have one result to test for.
    for (auto* text : { "<Plugin><Other/></Plugin>", "not xml at all", "" })
        EXPECT_EQ (VSTXML::parse (text), nullptr) << text;

    // The description may also be the document's root.
    auto x = VSTXML::parse ("<vstparametersstructure><Param id=\"2\" name=\"Drive\"/></vstparametersstructure>");
    ASSERT_NE (x, nullptr);
    EXPECT_EQ (x->findParam (2)->name, "Drive");
}

TEST (VSTXMLTest, NestingDeepEnoughToExhaustAParsersStackGivesNothing)
{
    // 200000 nested elements would need as many nested calls in a parser that recurses once per
    // level. Running out of stack would end the whole test process, so the document must be turned
    // down with null instead.
    const auto deep = juce::String::repeatedString ("<VSTParametersStructure>", 200000)
                    + juce::String::repeatedString ("</VSTParametersStructure>", 200000);
    EXPECT_EQ (VSTXML::parse ("<VSTPluginProperties>" + deep + "</VSTPluginProperties>"), nullptr);
}
