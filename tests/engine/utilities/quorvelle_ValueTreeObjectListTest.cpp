/*
 * Tests how ValueTreeObjectList keeps an array of objects in step with the children of a
 * ValueTree. A recording subclass supplies the hooks that choose, build and destroy objects, and
 * logs the calls. Each test edits the tree, which calls the list back synchronously, then compares
 * the array's names and the log with what is expected. The subclass must fill the list in its own
 * constructor and release it in its own destructor.
 */
#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/utilities/quorvelle_ValueTreeObjectList.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <vector>

using namespace quorvelle_engine;

namespace
{
    // Copying a ValueTree copies a handle to the same node, so state compares equal to the child
    // it was built from and sees later property changes.
    struct Item
    {
        explicit Item (const juce::ValueTree& v) : state (v) {}
        juce::ValueTree state;
    };

    /** Builds an Item for each TRACK child whose "name" is not "skip"; records every
        hook call as text, together with what the array held at that moment.
    */
    template <typename Lock>
    struct RecordingList  : public ValueTreeObjectList<Item, Lock>
    {
        using Base = ValueTreeObjectList<Item, Lock>;

        // Populating calls the virtual hooks, so it happens here and not in the base constructor,
        // where this class's overrides don't apply yet.
        explicit RecordingList (const juce::ValueTree& parent, bool releaseOnDestruction = true)
            : Base (parent), release (releaseOnDestruction)
        {
            this->populateObjects();
        }

        // Releasing calls destroyObject, which writes to log, so it must run while this class and
        // its members still exist. The base destructor would be too late.
        ~RecordingList() override
        {
            if (release)
                this->releaseAllObjects();
        }

        // Tears down early so that a test can still read the log. Clearing the flag keeps the
        // destructor from releasing a second time.
        void releaseNow()
        {
            this->releaseAllObjects();
            release = false;
        }

        bool isSuitableChild (const juce::ValueTree& v) const override  { return v.hasType (ModelIds::TRACK); }

        // A null result leaves the child without an object, so "skip" stands for a child that is
        // suitable but can't be built.
        Item* createNewObject (const juce::ValueTree& v) override
        {
            if (v[ModelIds::name].toString() == "skip")
                return nullptr;

            return new Item (v);
        }

        // The name comes from the object, so the entry is written before the delete. " held" would
        // show that the array still contained the pointer.
        void destroyObject (Item* o) override
        {
            log.add ("destroy " + o->state[ModelIds::name].toString() + (this->objectArray.contains (o) ? " held" : ""));
            delete o;
        }

        void objectWasAdded (Item* o) override     { log.add ("added " + o->state[ModelIds::name].toString()); }

        void objectWasRemoved (Item* o) override
        {
            log.add ("removed " + o->state[ModelIds::name].toString() + (this->objectArray.contains (o) ? " held" : ""));
        }

        void objectsWereReordered() override       { log.add ("reordered"); }

        juce::String names() const
        {
            juce::StringArray s;
            for (auto* o : this->objectArray)
                s.add (o->state[ModelIds::name].toString());
            return s.joinIntoString (",");
        }

        bool release;
        juce::StringArray log;
    };

    juce::ValueTree track (const juce::String& name)
    {
        return juce::ValueTree (ModelIds::TRACK, { { ModelIds::name, name } });
    }

    // "clip" becomes a CLIP child without a name; any other text, "skip" included, becomes a TRACK
    // with that name.
    juce::ValueTree makeParent (std::initializer_list<const char*> names)
    {
        juce::ValueTree parent (ModelIds::EDIT);
        for (auto* n : names)
            parent.appendChild (juce::String (n) == "clip" ? juce::ValueTree (ModelIds::CLIP) : track (n), nullptr);
        return parent;
    }
}

TEST (ValueTreeObjectList, PopulatesSuitableChildrenInOrderWithoutNotifying)
{
    auto parent = makeParent ({ "a", "clip", "skip", "b" });
    RecordingList<juce::DummyCriticalSection> list (parent);

    EXPECT_EQ (list.names(), "a,b");
    EXPECT_TRUE (list.log.isEmpty());
    // Tree and array positions differ: child 3 is "b", the second object, so its index is 1. Child
    // 2 is "skip" and has none.
    EXPECT_EQ (list.indexOfObjectFor (parent.getChild (3)), 1);
    EXPECT_EQ (list.indexOfObjectFor (parent.getChild (2)), -1);
}

TEST (ValueTreeObjectList, AddedChildIsPlacedByItsTreePosition)
{
    // The index counts tree children, unsuitable ones too. Inserting at 3 gives a, b, clip, n, c,
    // so the new object lands at array index 2; -1 appends.
    struct Case { int insertIndex; const char* expected; };
    const Case cases[] = { { -1, "a,b,c,n" }, { 0, "n,a,b,c" }, { 1, "a,n,b,c" },
                           { 3, "a,b,n,c" },   // after the unsuitable clip, before "c"
                           { 4, "a,b,c,n" } };

    for (auto& c : cases)
    {
        auto parent = makeParent ({ "a", "b", "clip", "c" });
        RecordingList<juce::DummyCriticalSection> list (parent);

        parent.addChild (track ("n"), c.insertIndex, nullptr);

        EXPECT_EQ (list.names(), c.expected) << "insert at " << c.insertIndex;
        EXPECT_EQ (list.log.joinIntoString (";"), "added n");
    }
}

TEST (ValueTreeObjectList, IgnoresGrandchildrenUnsuitableAndUnbuildableChildren)
{
    auto parent = makeParent ({ "a" });
    RecordingList<juce::DummyCriticalSection> list (parent);

    parent.getChild (0).appendChild (track ("grandchild"), nullptr);
    parent.appendChild (juce::ValueTree (ModelIds::CLIP), nullptr);
    parent.appendChild (track ("skip"), nullptr);
    EXPECT_EQ (list.names(), "a");

    // Removing the children that have no object changes nothing.
    parent.getChild (0).removeChild (0, nullptr);
    // The later child goes first, so that the clip is still at index 1 for the next call.
    parent.removeChild (2, nullptr);
    parent.removeChild (1, nullptr);

    EXPECT_EQ (list.names(), "a");
    EXPECT_TRUE (list.log.isEmpty());
}

TEST (ValueTreeObjectList, RemovalNotifiesThenDestroysAfterTheArrayDropsTheObject)
{
    auto parent = makeParent ({ "a", "b", "c" });
    RecordingList<juce::DummyCriticalSection> list (parent);

    // The log has no " held", so the array has already let go of "b" when objectWasRemoved runs,
    // while the object itself lives until destroyObject.
    parent.removeChild (1, nullptr);

    EXPECT_EQ (list.names(), "a,c");
    EXPECT_EQ (list.log.joinIntoString (";"), "removed b;destroy b");
}

TEST (ValueTreeObjectList, TreesAreMatchedByIdentityNotContent)
{
    auto parent = makeParent ({ "same", "same" });
    RecordingList<juce::DummyCriticalSection> list (parent);
    auto second = parent.getChild (1);

    EXPECT_EQ (list.indexOfObjectFor (second), 1);
    EXPECT_EQ (list.indexOfObjectFor (track ("same")), -1);

    // With a match by content this could drop the first object, since both children have the same
    // type and name.
    parent.removeChild (second, nullptr);
    ASSERT_EQ (list.objectArray.size(), 1);
    EXPECT_EQ (list.objectArray[0]->state, parent.getChild (0));
}

TEST (ValueTreeObjectList, MovesResortOncePerMoveAndDeeperMovesAreIgnored)
{
    auto parent = makeParent ({ "a", "b", "clip", "c" });
    parent.getChild (0).appendChild (track ("x"), nullptr);
    parent.getChild (0).appendChild (track ("y"), nullptr);
    RecordingList<juce::DummyCriticalSection> list (parent);

    parent.moveChild (0, 3, nullptr);   // b, clip, c, a
    parent.moveChild (2, 0, nullptr);   // c, b, clip, a
    EXPECT_EQ (list.names(), "c,b,a");
    EXPECT_EQ (list.log.joinIntoString (";"), "reordered;reordered");

    list.log.clear();
    // "a" is now child 3. The list hears of changes further down the tree as well, and has to
    // ignore this swap because the parent isn't its own.
    parent.getChild (3).moveChild (0, 1, nullptr);
    EXPECT_TRUE (list.log.isEmpty());
}

TEST (ValueTreeObjectList, AfterAnyMoveOrReorderTheObjectsFollowTheChildOrder)
{
    // The expected order is read from the tree itself: every buildable TRACK, in place.
    auto treeOrder = [] (const juce::ValueTree& parent)
    {
        juce::StringArray s;

        // Repeats the conditions of isSuitableChild and createNewObject, and has to change along
        // with them.
        for (const auto& c : parent)
            if (c.hasType (ModelIds::TRACK) && c[ModelIds::name].toString() != "skip")
                s.add (c[ModelIds::name].toString());

        return s.joinIntoString (",");
    };

    // Both are child positions in the tree, and each move starts from the order the last one left.
    // For { 0, 7 } the objects become b,c,d,e,a.
    struct Move { int from, to; };
    const std::vector<Move> cases[] =
    {
        { { 0, 7 } },                        // the first to the end
        { { 7, 0 } },                        // the last to the front
        { { 3, 4 }, { 1, 0 }, { 6, 5 } },    // neighbours swapped
        { { 2, 5 }, { 5, 2 } },              // an unbuildable child there and back
        { { 4, 1 }, { 0, 6 }, { 7, 3 }, { 2, 2 }, { 5, 0 } },
    };

    for (auto& moves : cases)
    {
        auto parent = makeParent ({ "a", "clip", "skip", "b", "c", "clip", "d", "e" });
        RecordingList<juce::DummyCriticalSection> list (parent);

        for (auto& m : moves)
        {
            parent.moveChild (m.from, m.to, nullptr);
            EXPECT_EQ (list.names(), treeOrder (parent)) << "after moving " << m.from << " to " << m.to;
        }
    }

    // A sort of the whole tree moves child after child: each move leaves the objects in
    // the order the tree has at that moment.
    auto parent = makeParent ({ "e", "clip", "d", "c", "skip", "b", "a" });
    RecordingList<juce::DummyCriticalSection> list (parent);

    struct ByName
    {
        // A clip has no name and compares as empty text, so it sorts to the front, and "skip" ends
        // up after "e". Neither has an object, which leaves a to e.
        static int compareElements (const juce::ValueTree& x, const juce::ValueTree& y)
        {
            return x[ModelIds::name].toString().compare (y[ModelIds::name].toString());
        }
    } byName;

    parent.sort (byName, nullptr, true);
    EXPECT_EQ (list.names(), "a,b,c,d,e");
    EXPECT_EQ (list.names(), treeOrder (parent));
}

TEST (ValueTreeObjectList, PropertyChangesAndRedirectionDoNotRebuild)
{
    auto parent = makeParent ({ "a", "b" });
    RecordingList<juce::DummyCriticalSection> list (parent);

    parent.getChild (0).setProperty (ModelIds::name, "renamed", nullptr);
    // Although parentTree now has the single child "z", the array keeps the two objects built from
    // the old tree.
    list.parentTree = makeParent ({ "z" });   // redirects the listened-to handle

    EXPECT_EQ (list.objectArray.size(), 2);
    EXPECT_TRUE (list.log.isEmpty());
}

TEST (ValueTreeObjectList, TeardownDestroysFromLastToFirstWithoutFurtherNotices)
{
    auto parent = makeParent ({ "a", "b", "c" });
    juce::StringArray log;

    {
        RecordingList<juce::CriticalSection> list (parent);
        // Each object leaves the array before it is destroyed, last first, and objectWasRemoved
        // isn't called: the log has neither "removed" nor " held".
        list.releaseNow();
        log = list.log;

        // No longer listening: changes to the tree reach nobody.
        parent.removeAllChildren (nullptr);
        EXPECT_EQ (list.log, log);
    }

    EXPECT_EQ (log.joinIntoString (";"), "destroy c;destroy b;destroy a");
}

TEST (ValueTreeObjectList, DestructorWithoutReleaseLeavesObjectsToTheirHolder)
{
    auto parent = makeParent ({ "a" });
    Item* kept = nullptr;

    {
        // With false the destructor skips the release, so the object outlives the list and this
        // test has to delete it.
        RecordingList<juce::DummyCriticalSection> list (parent, false);
        kept = list.objectArray.getFirst();
    }

    ASSERT_NE (kept, nullptr);
    EXPECT_EQ (kept->state, parent.getChild (0));
    delete kept;

    // The listener registration went with the list.
    parent.appendChild (track ("b"), nullptr);
}
