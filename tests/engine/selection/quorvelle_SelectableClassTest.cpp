/*
 * Checks how a SelectableClass describes a group of objects, what the base class answers by
 * default, and how an object is matched to its registered class. The local selectables exist for
 * their types: a DerivedThing is also a BaseThing, so registrations for either can claim it. A
 * ClassInstance registers its class for as long as it lives, so block scopes decide which
 * registrations exist and in which order. SetUp and TearDown look after two process-wide things,
 * the update timer and the translations.
 */
#include "quorvelle_TestSupport.h"

#include <quorvelle_engine/selection/quorvelle_SelectableClass.h>

using namespace quorvelle_engine;

namespace
{

struct Described  : public Selectable
{
    explicit Described (juce::String d) : description (std::move (d)) {}
    ~Described() override { notifyListenersOfDeletion(); }
    juce::String getSelectableDescription() override   { return description; }
    juce::String description;
};

struct BaseThing  : public Selectable
{
    ~BaseThing() override { notifyListenersOfDeletion(); }
    juce::String getSelectableDescription() override   { return "base"; }
};

struct DerivedThing  : public BaseThing {};

struct NeverRegistered  : public Selectable
{
    juce::String getSelectableDescription() override   { return "unregistered"; }
};

struct BaseClass  : public SelectableClass {};
struct DerivedClass  : public SelectableClass {};

class SelectionClasses  : public quorvelle_test::EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Must exist before a test makes its first selectable: objects made while there is no
        // timer are not registered as alive.
        SelectableUpdateTimer::createInstance();
    }

    void TearDown() override
    {
        // The mappings are global, so a translation left behind would change the texts that later
        // tests expect. Setting nullptr also deletes the object that was set before.
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        EngineTest::TearDown();
    }
};

} // namespace

TEST_F (SelectionClasses, DefaultDescriptionOfAGroup)
{
    Described track1 ("Track 1"), track2 ("Track 1"), track3 ("Track 1"), clip ("Clip"), lower ("track 1");
    SelectableClass selectableClass;

    struct Case { const char* what; SelectableList list; juce::String expected; };

    // The number is the size of the list, nulls included, while the type text needs exactly one
    // distinct description. { nullptr, &track1 } has size 2 and the single description "Track 1";
    // { nullptr } has no description at all and falls back to the plain "1 Objects".
    const Case cases[] =
    {
        { "empty list",                         {},                              "0 Objects" },
        { "one object",                         { &track1 },                     "Track 1" },
        { "three with one description",         { &track1, &track2, &track3 },   "3 Objects of Type: Track 1" },
        { "a track and a clip",                 { &track1, &clip },              "2 Objects" },
        { "one null entry",                     { nullptr },                     "1 Objects" },
        { "nulls count, but describe nothing",  { nullptr, &track1 },            "2 Objects of Type: Track 1" },
        { "descriptions compare with case",     { &track1, &lower },             "2 Objects" },
    };

    for (auto& c : cases)
        EXPECT_EQ (selectableClass.getDescriptionOfSelectedGroup (c.list), c.expected) << c.what;
}

TEST_F (SelectionClasses, PlaceholdersAreReplacedAfterTranslation)
{
    // The keys contain the placeholders 123 and XYYZ, so the lookup has to come before they are
    // filled in. For two clips "XYYZ x123 (123)" becomes "Clip x2 (2)": a translation may reorder
    // a placeholder or use it twice.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (
        "language: Test\n"
        "\"123 Objects of Type: XYYZ\" = \"XYYZ x123 (123)\"\n"
        "\"123 Objects\" = \"Objekte: 123\"\n", false));

    Described a ("Clip"), b ("Clip"), c ("Track");
    SelectableClass selectableClass;

    EXPECT_EQ (selectableClass.getDescriptionOfSelectedGroup ({ &a, &b }), "Clip x2 (2)");
    EXPECT_EQ (selectableClass.getDescriptionOfSelectedGroup ({ &a, &b, &c }), "Objekte: 3");
}

TEST_F (SelectionClasses, DefaultsOfTheBaseClass)
{
    Described a ("a"), b ("b");
    SelectableClass one, another;

    EXPECT_TRUE (one.canClassesBeSelectedTogether (&one));
    EXPECT_FALSE (one.canClassesBeSelectedTogether (&another)) << "same type, different class object";
    EXPECT_FALSE (one.canClassesBeSelectedTogether (nullptr));
    EXPECT_TRUE (one.canObjectsBeSelectedTogether (&a, &b));
    EXPECT_TRUE (one.canCutSelected ({ &a }));
    EXPECT_FALSE (one.pasteClipboard ({ &a }, nullptr));

    SelectableClass::CopyParams params;
    params.items = { &a, &b };
    one.addClipboardEntriesFor (params);
    EXPECT_TRUE (params.list.isEmpty());
}

TEST_F (SelectionClasses, FindClassForAsksRegistrationsInOrderAndFirstMatchWins)
{
    BaseThing base;
    // Matches a registration for DerivedThing and one for BaseThing, so only the order of
    // registration decides which class it gets.
    DerivedThing derived;
    NeverRegistered stranger;

    EXPECT_EQ (SelectableClass::findClassFor (nullptr), nullptr);
    EXPECT_EQ (SelectableClass::findClassFor (&stranger), nullptr);

    {
        // Derived type registered first: each object gets its own class.
        SelectableClass::ClassInstance<DerivedClass, DerivedThing> derivedRegistration;
        SelectableClass::ClassInstance<BaseClass, BaseThing> baseRegistration;

        EXPECT_EQ (SelectableClass::findClassFor (&derived), &derivedRegistration.classObject);
        EXPECT_EQ (SelectableClass::findClassFor (&base), &baseRegistration.classObject);
    }

    {
        // Base type first: it hides the registration for the derived type.
        SelectableClass::ClassInstance<BaseClass, BaseThing> baseRegistration;
        SelectableClass::ClassInstance<DerivedClass, DerivedThing> derivedRegistration;

        EXPECT_EQ (SelectableClass::findClassFor (&derived), &baseRegistration.classObject);
    }

    EXPECT_EQ (SelectableClass::findClassFor (&base), nullptr) << "registrations leave the registry when destroyed";
}

TEST_F (SelectionClasses, OneClassTypeRegisteredForSeveralObjectTypes)
{
    SelectableClass::ClassInstance<BaseClass, DerivedThing> forDerived;
    SelectableClass::ClassInstance<BaseClass, Described> forDescribed;

    DerivedThing derived;
    Described described ("d");

    // Both classes have the C++ type BaseClass but different addresses. As the default
    // canClassesBeSelectedTogether goes by address, these two objects would not be selectable
    // together.
    auto* first = SelectableClass::findClassFor (&derived);
    auto* second = SelectableClass::findClassFor (&described);

    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_NE (first, second) << "each registration owns its own class object";
    EXPECT_NE (dynamic_cast<BaseClass*> (second), nullptr);
}

TEST_F (SelectionClasses, ItemsOfTypeSkipNullsAndDuplicates)
{
    DerivedThing d1, d2;
    BaseThing b;
    Described other ("x");

    // d1 is in the list twice, with a null in between. A typed list keeps the place of the first
    // occurrence, so BaseThing gives d1, b, d2, the derived objects matching as well.
    SelectableList list { &d1, nullptr, &b, &other, &d1, &d2 };

    EXPECT_EQ (list.getItemsOfType<DerivedThing>(), (juce::Array<DerivedThing*> { &d1, &d2 }));
    EXPECT_EQ (list.getItemsOfType<BaseThing>(), (juce::Array<BaseThing*> { &d1, &b, &d2 }));
    EXPECT_TRUE (list.getItemsOfType<NeverRegistered>().isEmpty());
}
