// Cached tree properties that share one listener: they follow every change of their own
// property (writes, undo, removal, redirection to another tree) and nothing else, and the
// owner's own listeners read the new values.
#include <gtest/gtest.h>
#include <quorvelle_engine/utilities/quorvelle_CachedProperty.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

namespace
{
    const juce::Identifier levelId ("level"), nameId ("name"), otherId ("other");

    /** An owner laid out as the clips are: the group first, then the tree handle its own
        listener uses, then the cached properties.
    */
    struct Owner  : public juce::ValueTree::Listener
    {
        explicit Owner (const juce::ValueTree& v, juce::UndoManager* um)
            : state (v)
        {
            level.referTo (state, levelId, um, -6.0);
            name.referTo (state, nameId, um, "untitled");
            state.addListener (this);
        }

        ~Owner() override   { state.removeListener (this); }

        void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id) override
        {
            if (t == state && id == levelId)
                levelsHeard.add (level.get());
        }

        CachedPropertyGroup properties;
        juce::ValueTree state;
        CachedProperty<double> level { properties };
        CachedProperty<juce::String> name { properties };
        juce::Array<double> levelsHeard;
    };
}

TEST (CachedPropertyTest, FollowsItsOwnPropertyThroughEveryKindOfChange)
{
    juce::UndoManager um;
    juce::ValueTree tree ("CLIP");
    juce::ValueTree child ("LOOPINFO");
    tree.appendChild (child, nullptr);
    Owner owner (tree, &um);

    struct Case { const char* what; std::function<void()> change; double level; juce::String name; };

    const Case cases[] =
    {
        { "absent: the defaults",         [] {},                                                     -6.0, "untitled" },
        { "written to the tree",          [&] { tree.setProperty (levelId, 3.5, &um); },               3.5, "untitled" },
        { "written through the copy",     [&] { owner.name = "Bass"; },                               3.5, "Bass" },
        { "another property",             [&] { tree.setProperty (otherId, 99, &um); },                3.5, "Bass" },
        { "the same name on a child",     [&] { child.setProperty (levelId, 42.0, &um); },             3.5, "Bass" },
        { "undone (the child's write)",   [&] { um.undo(); },                                         3.5, "Bass" },
        { "undone (the other property)",  [&] { um.undo(); },                                         3.5, "Bass" },
        { "undone (the copy's write)",    [&] { um.undo(); },                                         3.5, "untitled" },
        { "redone",                       [&] { um.redo(); },                                         3.5, "Bass" },
        { "removed: the default again",   [&] { tree.removeProperty (levelId, &um); },                 -6.0, "Bass" },
        { "all properties removed",       [&] { tree.removeAllProperties (&um); },                    -6.0, "untitled" },
        { "all of it undone",             [&] { um.undo(); um.undo(); },                              3.5, "Bass" },
    };

    for (auto& c : cases)
    {
        um.beginNewTransaction();
        c.change();
        EXPECT_EQ (owner.level.get(), c.level) << c.what;
        EXPECT_EQ (owner.name.get(), c.name) << c.what;
        EXPECT_EQ (owner.level.isUsingDefault(), ! tree.hasProperty (levelId)) << c.what;
    }
}

TEST (CachedPropertyTest, TheOwnersListenerReadsTheNewValue)
{
    juce::UndoManager um;
    juce::ValueTree tree ("CLIP");
    Owner owner (tree, &um);

    tree.setProperty (levelId, 1.0, &um);
    um.beginNewTransaction();
    owner.level = 2.0;
    um.beginNewTransaction();
    um.undo();

    // Each change is heard once, and the cached copy already holds the value the tree
    // was given: the group's handle comes before the owner's among the tree's listeners.
    EXPECT_EQ (owner.levelsHeard, juce::Array<double> ({ 1.0, 2.0, 1.0 }));
}

TEST (CachedPropertyTest, OneTreeListenerHoweverManyProperties)
{
    juce::ValueTree tree ("CLIP");
    CachedPropertyGroup group;
    std::vector<std::unique_ptr<CachedProperty<int>>> values;

    for (int i = 0; i < 40; ++i)
    {
        values.push_back (std::make_unique<CachedProperty<int>> (group));
        values.back()->referTo (tree, juce::Identifier ("p" + juce::String (i)), nullptr, i);
    }

    EXPECT_EQ (group.getNumListenedTrees(), 1);

    tree.setProperty ("p7", 700, nullptr);
    tree.setProperty ("p39", 3900, nullptr);

    for (int i = 0; i < 40; ++i)
        EXPECT_EQ (values[(size_t) i]->get(), i == 7 ? 700 : (i == 39 ? 3900 : i)) << i;

    // A property taken away leaves the others following their trees.
    values.erase (values.begin() + 7);
    tree.setProperty ("p8", 800, nullptr);
    EXPECT_EQ (values[7]->get(), 800);
}

TEST (CachedPropertyTest, PropertiesTakenAwayInAnyOrderLeaveTheOthersFollowingTheirTrees)
{
    // Twelve properties over two trees and no tree, taken away one by one in several
    // orders: after each, every remaining one follows its tree and nothing else.
    struct Order { const char* what; std::vector<int> removal; };
    const Order orders[] =
    {
        { "latest made first",  { 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 } },
        { "earliest made first", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
        { "from the middle out", { 6, 5, 7, 4, 8, 3, 9, 2, 10, 1, 11, 0 } },
        { "every other one",     { 1, 3, 5, 7, 9, 11, 0, 2, 4, 6, 8, 10 } },
    };

    for (auto& order : orders)
    {
        SCOPED_TRACE (order.what);
        juce::ValueTree clip ("CLIP"), loop ("LOOPINFO");
        CachedPropertyGroup group;
        std::vector<std::unique_ptr<CachedProperty<int>>> values;

        const auto treeOf = [&] (int i) { return i % 3 == 0 ? clip : (i % 3 == 1 ? loop : juce::ValueTree()); };
        const auto nameOf = [] (int i) { return juce::Identifier ("p" + juce::String (i)); };

        for (int i = 0; i < 12; ++i)
        {
            values.push_back (std::make_unique<CachedProperty<int>> (group));
            values.back()->referTo (treeOf (i), nameOf (i), nullptr, -i);
        }

        EXPECT_EQ (group.getNumListenedTrees(), 2);
        int round = 0;

        for (auto index : order.removal)
        {
            values[(size_t) index].reset();
            ++round;

            for (int i = 0; i < 12; ++i)
            {
                // Both trees are written with every name: only a property's own tree and
                // name may reach it.
                clip.setProperty (nameOf (i), 1000 * round + i, nullptr);
                loop.setProperty (nameOf (i), 2000 * round + i, nullptr);
            }

            for (int i = 0; i < 12; ++i)
            {
                if (values[(size_t) i] != nullptr)
                {
                    EXPECT_EQ (values[(size_t) i]->get(), i % 3 == 0 ? 1000 * round + i
                                                                     : (i % 3 == 1 ? 2000 * round + i : -i))
                        << "property " << i << " after " << round << " taken away";
                }
            }
        }
    }
}

TEST (CachedPropertyTest, APropertyPointedAtAnotherTreeFollowsOnlyTheNewOne)
{
    juce::ValueTree first ("GROOVE"), second ("GROOVE"), third ("GROOVE");
    CachedPropertyGroup group;
    CachedProperty<juce::String> onFirst (group), moving (group);
    onFirst.referTo (first, nameId, nullptr);
    moving.referTo (first, nameId, nullptr);

    moving.referTo (second, nameId, nullptr);
    first.setProperty (nameId, "one", nullptr);
    second.setProperty (nameId, "two", nullptr);
    EXPECT_EQ (onFirst.get(), "one");
    EXPECT_EQ (moving.get(), "two");
    EXPECT_EQ (group.getNumListenedTrees(), 2);

    // Moved on again: the second tree is let go, and its changes no longer arrive.
    moving.referTo (third, nameId, nullptr);
    EXPECT_EQ (moving.get(), "");
    second.setProperty (nameId, "two again", nullptr);
    third.setProperty (nameId, "three", nullptr);
    EXPECT_EQ (moving.get(), "three");
    EXPECT_EQ (group.getNumListenedTrees(), 2);
}

TEST (CachedPropertyTest, AGroupGoneBeforeItsPropertiesLeavesThemSafe)
{
    juce::ValueTree tree ("CLIP");
    auto group = std::make_unique<CachedPropertyGroup>();
    CachedProperty<double> value (*group);
    value.referTo (tree, levelId, nullptr, 1.0);

    group.reset();

    // The copy keeps what it had; writing through it still writes the tree (pointing it
    // at another tree needs a group again).
    tree.setProperty (levelId, 5.0, nullptr);
    EXPECT_EQ (value.get(), 1.0);
    value = 7.0;
    EXPECT_EQ ((double) tree.getProperty (levelId), 7.0);
}

TEST (CachedPropertyTest, ManyPropertiesHoldTheirTreeThroughOneHandleAndKeepItOnceTheGroupIsGone)
{
    juce::UndoManager um;
    juce::ValueTree tree ("CLIP");
    auto group = std::make_unique<CachedPropertyGroup>();
    std::vector<std::unique_ptr<CachedProperty<int>>> values;

    for (int i = 0; i < 40; ++i)
    {
        values.push_back (std::make_unique<CachedProperty<int>> (*group));
        values.back()->referTo (tree, juce::Identifier ("p" + juce::String (i)), &um, i);
    }

    // An object's properties cost its tree one reference, not one each.
    EXPECT_EQ (tree.getReferenceCount(), 2);

    group.reset();

    // Without the group, each property holds the tree itself: it outlives every other
    // holder, and writes and undo still reach it.
    EXPECT_EQ (tree.getReferenceCount(), 41);
    tree = {};

    auto& last = *values.back();
    auto held = last.getValueTree();
    EXPECT_EQ (held.getReferenceCount(), 41);   // the forty properties and this copy
    EXPECT_EQ (held.getType().toString(), "CLIP");

    last = 390;
    EXPECT_EQ ((int) held.getProperty ("p39"), 390);

    um.undo();
    EXPECT_FALSE (held.hasProperty ("p39"));
}

TEST (CachedPropertyTest, TheModelsNamesAreSharedAndANameMadeAtRunTimeIsKeptPastItsSource)
{
    juce::UndoManager um;
    juce::ValueTree tree ("CLIP");
    CachedPropertyGroup group;
    const auto referencesTo = [] (const juce::Identifier& id) { return id.toString().getReferenceCount(); };

    // A model constant's text is not taken again by each property that caches it (the
    // first and last of both lists among them); a name of the test's own is, and so is
    // a copy of a constant, which lives only as long as its holder does.
    const juce::Identifier copyOfAConstant (ModelIds::gain);
    struct Case { const char* description; const juce::Identifier& name; int extraReferencesEach; };
    const Case cases[] = { { "the model's constant", ModelIds::gain, 0 },
                           { "the model's first constant", *ModelIds::getAllIds().front(), 0 },
                           { "the model's last constant", *ModelIds::getAllIds().back(), 0 },
                           { "the first further constant", *ModelIdsExtra::getAllIds().front(), 0 },
                           { "the last further constant", *ModelIdsExtra::getAllIds().back(), 0 },
                           { "a name of the test", levelId, 1 },
                           { "a copy of a constant", copyOfAConstant, 1 } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const int before = referencesTo (c.name);

        {
            std::vector<std::unique_ptr<CachedProperty<double>>> values;

            for (int i = 0; i < 10; ++i)
            {
                values.push_back (std::make_unique<CachedProperty<double>> (group));
                values.back()->referTo (tree, c.name, &um, 1.0);
            }

            EXPECT_EQ (referencesTo (c.name), before + 10 * c.extraReferencesEach);

            values.front()->setValue (4.0, nullptr);
            EXPECT_EQ ((double) tree.getProperty (c.name), 4.0);
            EXPECT_EQ (values.back()->get(), 4.0);   // the other copies heard of it

            tree.removeAllProperties (nullptr);
            EXPECT_EQ (values.back()->get(), 1.0);
        }

        EXPECT_EQ (referencesTo (c.name), before);
    }

    // A name made for the call and gone (and swept from the string pool) before the
    // property is used: the property keeps its own copy.
    const auto uniqueText = "madeAtRunTime" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
    CachedProperty<int> made (group);

    {
        const juce::Identifier temporary (uniqueText);
        made.referTo (tree, temporary, &um, 3);
    }

    juce::StringPool::getGlobalPool().garbageCollect();
    EXPECT_EQ (made.getPropertyID().toString(), uniqueText);

    um.beginNewTransaction();
    made = 9;
    ASSERT_EQ (tree.getNumProperties(), 1);
    EXPECT_EQ (tree.getPropertyName (0).toString(), uniqueText);
    EXPECT_EQ ((int) tree.getProperty (tree.getPropertyName (0)), 9);

    um.undo();
    EXPECT_EQ (tree.getNumProperties(), 0);
    EXPECT_EQ (made.get(), 3);
}

namespace
{
    /** An owner that hears its tree through its group's handle, as the clips do, and
        notes each change it hears with the cached level at that moment.
    */
    struct ForwardedOwner  : public juce::ValueTree::Listener
    {
        explicit ForwardedOwner (const juce::ValueTree& v)  : state (v)
        {
            level.referTo (state, levelId, nullptr, -6.0);
            properties.forwardChangesOf (state, this);
        }

        void note (const juce::String& what)    { heard.add (what + " " + juce::String (level.get())); }

        void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id) override   { note ("property " + t.getType().toString() + "." + id.toString()); }
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& c) override                  { note ("added " + c.getType().toString()); }
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& c, int i) override         { note ("removed " + c.getType().toString() + " at " + juce::String (i)); }
        void valueTreeChildOrderChanged (juce::ValueTree&, int a, int b) override                 { note ("moved " + juce::String (a) + " to " + juce::String (b)); }
        void valueTreeParentChanged (juce::ValueTree& t) override                                 { note ("parent of " + t.getType().toString()); }

        CachedPropertyGroup properties;
        juce::ValueTree state;
        CachedProperty<double> level { properties };
        juce::StringArray heard;
    };
}

TEST (CachedPropertyTest, AnOwnerHearsEveryChangeOfItsTreeThroughTheGroupAfterTheProperties)
{
    juce::UndoManager um;
    juce::ValueTree track ("TRACK"), clip ("CLIP"), loop ("LOOPINFO"), other ("GROOVE");
    ForwardedOwner owner (clip);

    struct Case { const char* what; std::function<void()> change; const char* heard; };
    const Case cases[] =
    {
        { "its cached property",     [&] { clip.setProperty (levelId, 2.5, &um); },    "property CLIP.level 2.5" },
        { "another property",        [&] { clip.setProperty (otherId, 1, &um); },      "property CLIP.other 2.5" },
        { "a child added",           [&] { clip.appendChild (loop, &um); },            "added LOOPINFO 2.5" },
        { "a child's property",      [&] { loop.setProperty (levelId, 9.0, &um); },    "property LOOPINFO.level 2.5" },
        { "a second child",          [&] { clip.appendChild (other, &um); },           "added GROOVE 2.5" },
        { "children reordered",      [&] { clip.moveChild (1, 0, &um); },              "moved 1 to 0" },
        { "a child removed",         [&] { clip.removeChild (other, &um); },           "removed GROOVE at 0" },
        { "the tree given a parent", [&] { track.appendChild (clip, &um); },           "parent of CLIP 2.5" },
        { "all of it undone",        [&] { while (um.canUndo()) um.undo(); },          "property CLIP.level -6" },
    };

    for (auto& c : cases)
    {
        owner.heard.clear();
        um.beginNewTransaction();
        c.change();

        // Heard once, with the cached copy already holding the new value.
        ASSERT_FALSE (owner.heard.isEmpty()) << c.what;
        EXPECT_TRUE (owner.heard[owner.heard.size() - 1].startsWith (c.heard)) << c.what << ": " << owner.heard.joinIntoString ("; ");
    }

    // Forwarding stopped: nothing more reaches the owner, while the property still follows.
    owner.properties.forwardChangesOf ({}, nullptr);
    owner.heard.clear();
    clip.setProperty (levelId, 4.0, nullptr);
    clip.appendChild (juce::ValueTree ("TAKES"), nullptr);
    EXPECT_TRUE (owner.heard.isEmpty()) << owner.heard.joinIntoString ("; ");
    EXPECT_EQ (owner.level.get(), 4.0);
}

TEST (CachedPropertyTest, AnOwnerKeepsHearingItsTreeWhenEveryPropertyMovesToAnother)
{
    juce::ValueTree clip ("CLIP"), elsewhere ("CLIP");
    ForwardedOwner owner (clip);

    // The group lets go of a tree no property refers to any more, unless its owner
    // listens through it.
    owner.level.referTo (elsewhere, levelId, nullptr, 0.0);
    elsewhere.setProperty (levelId, 3.0, nullptr);
    EXPECT_EQ (owner.level.get(), 3.0);

    owner.heard.clear();
    clip.setProperty (nameId, "Bass", nullptr);
    EXPECT_EQ (owner.heard.joinIntoString ("; "), "property CLIP.name 3");
    EXPECT_EQ (owner.properties.getNumListenedTrees(), 2);
}

TEST (CachedPropertyTest, EachPropertyWritesThroughItsOwnUndoManagerWhileAndAfterItsGroupLives)
{
    // An object's properties mostly share one undo manager, but some write through none
    // and some through another, and a property pointed at a new tree may change its
    // own: each write must land in the history it was given, and stay there once the
    // group has gone.
    juce::UndoManager shared, other;
    juce::ValueTree tree ("CLIP"), second ("CLIP");
    auto group = std::make_unique<CachedPropertyGroup>();
    const juce::Identifier madeAtRunTime ("made" + juce::String (1));

    struct Case { const char* what; const juce::Identifier& name; juce::UndoManager* um; };
    const Case cases[] = { { "the first, shared",        ModelIds::gain,   &shared },
                           { "none",                     ModelIds::pan,    nullptr },
                           { "another",                  ModelIds::mute,   &other },
                           { "shared again",             ModelIds::start,  &shared },
                           { "another, run-time name",   madeAtRunTime,    &other },
                           { "none, run-time name",      otherId,          nullptr } };

    std::vector<std::unique_ptr<CachedProperty<int>>> values;

    for (auto& c : cases)
    {
        values.push_back (std::make_unique<CachedProperty<int>> (*group));
        values.back()->referTo (tree, c.name, c.um, -1);
    }

    // A property pointed again changes its undo manager with its tree.
    CachedProperty<int> moved (*group);
    moved.referTo (tree, ModelIds::length, &other);
    moved.referTo (second, ModelIds::length, &shared);

    const auto writeEachAndCheck = [&] (int base, bool groupLives)
    {
        for (size_t i = 0; i < values.size(); ++i)
        {
            SCOPED_TRACE (cases[i].what);
            EXPECT_EQ (values[i]->getUndoManager(), cases[i].um);

            shared.clearUndoHistory();
            other.clearUndoHistory();

            *values[i] = base + (int) i;
            EXPECT_EQ ((int) tree.getProperty (cases[i].name), base + (int) i);
            EXPECT_EQ (shared.canUndo(), cases[i].um == &shared);
            EXPECT_EQ (other.canUndo(), cases[i].um == &other);

            if (cases[i].um != nullptr)
            {
                cases[i].um->undo();
                EXPECT_FALSE (tree.hasProperty (cases[i].name));

                if (groupLives)
                    EXPECT_EQ (values[i]->get(), -1);   // the copy heard of the undo
            }
        }

        EXPECT_EQ (moved.getUndoManager(), &shared);
        shared.clearUndoHistory();
        moved = base;
        EXPECT_EQ ((int) second.getProperty (ModelIds::length), base);
        EXPECT_FALSE (tree.hasProperty (ModelIds::length));
        EXPECT_TRUE (shared.canUndo());
    };

    {
        SCOPED_TRACE ("with the group");
        writeEachAndCheck (10, true);
    }

    second.removeAllProperties (nullptr);
    group.reset();

    {
        SCOPED_TRACE ("once the group has gone");
        writeEachAndCheck (20, false);
    }
}

//==============================================================================
namespace
{
    /** An object of one class whose members find their properties through the class's
        binding table, as the clips do: two members cache the same property, and a hook
        can change the tree (or make another object) between two of its bindings.
    */
    struct Bound
    {
        Bound (CachedPropertyGroup::BindingTable& table, const juce::ValueTree& v,
               std::function<void (juce::ValueTree&)> betweenBindings = {},
               bool bindsOffsetForLength = false)
            : properties (&table), state (v)
        {
            start.referTo (state, ModelIds::start, nullptr, -1.0);
            name.referTo (state, ModelIds::name, nullptr, "untitled");

            if (betweenBindings)
                betweenBindings (state);

            if (bindsOffsetForLength)
                length.referTo (state, ModelIds::offset, nullptr, -2.0);
            else
                length.referTo (state, ModelIds::length, nullptr, -2.0);

            gain.referTo (state, ModelIds::gain, nullptr, -3.0f);
            mute.referTo (state, ModelIds::mute, nullptr, true);
            gainAgain.referTo (state, ModelIds::gain, nullptr, -4.0f);
        }

        CachedPropertyGroup properties;
        juce::ValueTree state;
        CachedProperty<double> start { properties };
        CachedProperty<juce::String> name { properties };
        CachedProperty<double> length { properties };
        CachedProperty<float> gain { properties };
        CachedProperty<bool> mute { properties };
        CachedProperty<float> gainAgain { properties };
    };

    /** What an object should read: each property the tree holds, else the default. */
    struct Expected
    {
        double start = -1.0;
        juce::String name = "untitled";
        double length = -2.0;
        float gain = -3.0f, gainAgain = -4.0f;
        bool mute = true;
    };

    void expectReads (const Bound& b, const Expected& e)
    {
        EXPECT_EQ (b.start.get(), e.start);
        EXPECT_EQ (b.name.get(), e.name);
        EXPECT_EQ (b.length.get(), e.length);
        EXPECT_EQ (b.gain.get(), e.gain);
        EXPECT_EQ (b.mute.get(), e.mute);
        EXPECT_EQ (b.gainAgain.get(), e.gainAgain);
    }

    juce::ValueTree treeOf (std::initializer_list<std::pair<const juce::Identifier*, juce::var>> properties)
    {
        juce::ValueTree t ("CLIP");

        for (auto& [id, value] : properties)
            t.setProperty (*id, value, nullptr);

        return t;
    }
}

TEST (CachedPropertyTest, ObjectsBoundThroughTheirClassTableReadTheirOwnTrees)
{
    // Trees holding all, none or some of the properties, in any order, among others the
    // members do not cache, read one after another through one table (the first teaches
    // it) and read again in a second round, the objects alive all together.
    struct Case
    {
        const char* what;
        juce::ValueTree tree;
        Expected expected;
    };

    const std::vector<Case> cases
    {
        { "every property, in the members' order",
          treeOf ({ { &ModelIds::start, "1.5" }, { &ModelIds::name, "a" }, { &ModelIds::length, "2" }, { &ModelIds::gain, "-6" }, { &ModelIds::mute, 0 } }),
          { 1.5, "a", 2.0, -6.0f, -6.0f, false } },
        { "none",
          treeOf ({}),
          {} },
        { "some, in the reverse order, among others",
          treeOf ({ { &ModelIds::colour, "ff00ff00" }, { &ModelIds::mute, 0 }, { &ModelIds::offset, "9" }, { &ModelIds::start, "4" } }),
          { 4.0, "untitled", -2.0, -3.0f, -4.0f, false } },
        { "only the property two members cache, last of many",
          treeOf ({ { &ModelIds::pan, "0.5" }, { &ModelIds::speed, "2" }, { &ModelIds::colour, "ff000000" }, { &ModelIds::gain, "3" } }),
          { -1.0, "untitled", -2.0, 3.0f, 3.0f, true } },
        { "every property, shuffled",
          treeOf ({ { &ModelIds::gain, "-1" }, { &ModelIds::length, "0.25" }, { &ModelIds::mute, 1 }, { &ModelIds::name, "b" }, { &ModelIds::start, "0" } }),
          { 0.0, "b", 0.25, -1.0f, -1.0f, true } },
    };

    CachedPropertyGroup::BindingTable table;

    for (int round = 0; round < 2; ++round)
    {
        std::vector<std::unique_ptr<Bound>> objects;

        for (const auto& c : cases)
            objects.push_back (std::make_unique<Bound> (table, c.tree.createCopy()));

        for (size_t i = 0; i < cases.size(); ++i)
        {
            SCOPED_TRACE (juce::String (cases[i].what) + ", round " + juce::String (round + 1));
            expectReads (*objects[i], cases[i].expected);

            // Bound through the table, they follow their trees as any other.
            objects[i]->state.setProperty (ModelIds::length, 7.0 + (double) i, nullptr);
            EXPECT_EQ (objects[i]->length.get(), 7.0 + (double) i);
            objects[i]->state.removeProperty (ModelIds::length, nullptr);
            EXPECT_EQ (objects[i]->length.get(), -2.0);
        }
    }
}

TEST (CachedPropertyTest, AChangeOfTheTreeWhileAnObjectIsBoundReachesTheMembersBoundAfterIt)
{
    // The members bound after the change read the tree as it is then: a property added,
    // one removed from before the others (which moves them in the tree), one set anew, a
    // change undone.
    juce::UndoManager um;

    struct Case
    {
        const char* what;
        std::function<void (juce::ValueTree&)> change;
        Expected expected;
    };

    const std::vector<Case> cases
    {
        { "a property added",
          [] (juce::ValueTree& t) { t.setProperty (ModelIds::mute, false, nullptr); },
          { 1.0, "clip", 2.0, -6.0f, -6.0f, false } },
        { "the first property removed",
          [] (juce::ValueTree& t) { t.removeProperty (ModelIds::colour, nullptr); },
          { 1.0, "clip", 2.0, -6.0f, -6.0f, true } },
        { "every property removed",
          [] (juce::ValueTree& t) { t.removeAllProperties (nullptr); },
          {} },
        { "a property set anew",
          [] (juce::ValueTree& t) { t.setProperty (ModelIds::gain, "-12", nullptr); },
          { 1.0, "clip", 2.0, -12.0f, -12.0f, true } },
        { "a property added and the addition undone",
          [&um] (juce::ValueTree& t) { um.beginNewTransaction(); t.setProperty (ModelIds::mute, false, &um); t.removeProperty (ModelIds::length, &um); um.undo(); },
          { 1.0, "clip", 2.0, -6.0f, -6.0f, true } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CachedPropertyGroup::BindingTable table;
        const auto makeTree = []
        {
            return treeOf ({ { &ModelIds::colour, "ff00ff00" }, { &ModelIds::start, "1" }, { &ModelIds::name, "clip" },
                             { &ModelIds::length, "2" }, { &ModelIds::gain, "-6" } });
        };

        // The first object teaches the table; the second is bound through it.
        Bound teacher (table, makeTree(), c.change);
        Bound taught (table, makeTree(), c.change);
        expectReads (teacher, c.expected);
        expectReads (taught, c.expected);
    }
}

TEST (CachedPropertyTest, AnObjectMadeWhileAnotherOfItsClassIsBoundLeavesBothReadingTheirOwnTrees)
{
    CachedPropertyGroup::BindingTable table;
    const auto outerTree = [] { return treeOf ({ { &ModelIds::start, "1" }, { &ModelIds::length, "2" }, { &ModelIds::gain, "-6" } }); };
    const auto innerTree = treeOf ({ { &ModelIds::mute, false }, { &ModelIds::gain, "5" }, { &ModelIds::length, "8" }, { &ModelIds::name, "inner" } });
    const Expected outerReads { 1.0, "untitled", 2.0, -6.0f, -6.0f, true }, innerReads { -1.0, "inner", 8.0, 5.0f, 5.0f, false };

    Bound first (table, outerTree());
    std::unique_ptr<Bound> inner;
    Bound outer (table, outerTree(), [&] (juce::ValueTree&) { inner = std::make_unique<Bound> (table, innerTree); });

    expectReads (first, outerReads);
    expectReads (outer, outerReads);
    ASSERT_NE (inner, nullptr);
    expectReads (*inner, innerReads);

    // And one made after both, and after the inner has gone.
    inner.reset();
    Bound after (table, innerTree);
    expectReads (after, innerReads);
}

TEST (CachedPropertyTest, AnObjectBindingOutOfItsClassOrderReadsEveryPropertyRight)
{
    // The third member of this object caches another property than the first object's
    // did at that place: it and the members after it read their own.
    CachedPropertyGroup::BindingTable table;
    const auto tree = [] { return treeOf ({ { &ModelIds::offset, "3" }, { &ModelIds::length, "2" }, { &ModelIds::gain, "-6" }, { &ModelIds::mute, false } }); };

    Bound teacher (table, tree());
    Bound other (table, tree(), {}, true);
    Bound again (table, tree());

    expectReads (teacher, { -1.0, "untitled", 2.0, -6.0f, -6.0f, false });
    expectReads (other, { -1.0, "untitled", 3.0, -6.0f, -6.0f, false });
    expectReads (again, { -1.0, "untitled", 2.0, -6.0f, -6.0f, false });

    // The first object taught its own order: one that binds in another order first
    // leaves the usual objects correct too.
    CachedPropertyGroup::BindingTable otherFirst;
    Bound unusual (otherFirst, tree(), {}, true);
    Bound usual (otherFirst, tree());
    expectReads (unusual, { -1.0, "untitled", 3.0, -6.0f, -6.0f, false });
    expectReads (usual, { -1.0, "untitled", 2.0, -6.0f, -6.0f, false });
}
