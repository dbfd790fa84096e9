#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace quorvelle_engine
{

/** Keeps an array of objects in step with the children of one parent tree.

    The derived list decides which children are suitable, how an object is made and
    disposed of, and what to do after each change. Each object exposes the tree it was
    made from as its member `state`; trees are compared by identity of the shared
    tree object, never by content.

    The derived constructor calls populateObjects() once its own members are ready, and
    the derived destructor calls releaseAllObjects() when the list owns its objects.

    Use juce::CriticalSection as the lock for lists that other threads read (they hold
    listLock while reading objectArray), juce::DummyCriticalSection otherwise.

    A list listens to its parent tree itself, unless its owner already listens to that
    tree and hands the list every change by calling its listener methods: several lists
    over one tree then add one listener to it instead of one each.
*/
template <typename ObjectType, typename CriticalSectionType = juce::DummyCriticalSection>
class ValueTreeObjectList   : public juce::ValueTree::Listener
{
public:
    /** Who listens to the parent tree for the list. */
    enum class Listening
    {
        toTheParentItself,   // the list adds itself as a listener of the parent
        throughItsOwner      // the owner listens, and calls the list's listener methods
    };

    explicit ValueTreeObjectList (const juce::ValueTree& parent, Listening listening = Listening::toTheParentItself)
        : parentTree (parent), listensItself (listening == Listening::toTheParentItself)
    {
        if (listensItself)
            parentTree.addListener (this);
    }

    ~ValueTreeObjectList() override = default;

    //==============================================================================
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override {}

    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override
    {
        CRASH_TRACER;
        juce::ignoreUnused (parent);

        if (! isSuitableChild (child))
            return;

        // Additions deeper in the tree reach us too; only direct children count.
        if (child.getParent() != parentTree)
            return;

        const int index = parentTree.indexOf (child);

        auto* newObject = createNewObject (child);

        if (newObject == nullptr)
            return;

        {
            const typename CriticalSectionType::ScopedLockType sl (listLock);

            if (index == parentTree.getNumChildren() - 1)
                objectArray.add (newObject);
            else
                objectArray.addSorted (*this, newObject);
        }

        objectWasAdded (newObject);
    }

    void valueTreeChildRemoved (juce::ValueTree& exParent, juce::ValueTree& child, int) override
    {
        CRASH_TRACER;

        if (exParent != parentTree || ! isSuitableChild (child))
            return;

        const int index = indexOfObjectFor (child);

        if (index < 0)
            return;

        ObjectType* removed = nullptr;

        {
            const typename CriticalSectionType::ScopedLockType sl (listLock);
            removed = objectArray.removeAndReturn (index);
        }

        objectWasRemoved (removed);
        destroyObject (removed);
    }

    void valueTreeChildOrderChanged (juce::ValueTree& tree, int, int) override
    {
        CRASH_TRACER;

        if (tree != parentTree)
            return;

        {
            const typename CriticalSectionType::ScopedLockType sl (listLock);
            sortObjectsInChildOrder();
        }

        objectsWereReordered();
    }

    void valueTreeParentChanged (juce::ValueTree&) override {}
    void valueTreeRedirected (juce::ValueTree&) override {}

    //==============================================================================
    virtual bool isSuitableChild (const juce::ValueTree&) const = 0;
    /** May return null for a child the list cannot build an object for. */
    virtual ObjectType* createNewObject (const juce::ValueTree&) = 0;
    virtual void destroyObject (ObjectType*) = 0;
    virtual void objectWasAdded (ObjectType*) = 0;
    virtual void objectWasRemoved (ObjectType*) = 0;
    virtual void objectsWereReordered() = 0;

    //==============================================================================
    /** The index of the first object made from the given tree, or -1. */
    int indexOfObjectFor (const juce::ValueTree& tree) const
    {
        for (int i = 0; i < objectArray.size(); ++i)
            if (objectArray.getUnchecked (i)->state == tree)
                return i;

        return -1;
    }

    /** The position of a's tree among the parent's children minus that of b's (a tree
        that is not a child counts as -1).
    */
    int compareObjectOrder (ObjectType* a, ObjectType* b) const
    {
        return parentTree.indexOf (a->state) - parentTree.indexOf (b->state);
    }

    /** Comparator form of compareObjectOrder, for juce::Array's sorting. */
    int compareElements (ObjectType* a, ObjectType* b) const
    {
        return compareObjectOrder (a, b);
    }

    /** Puts the objects in the order of their trees among the parent's children (a tree
        that is not a child counts as -1, as in compareObjectOrder). Each tree's place is
        looked for once: first just after the place of the tree before it, where it
        nearly always is, as the objects were in order before a child moved; sorting
        with compareObjectOrder looked both places up at every comparison.
    */
    void sortObjectsInChildOrder()
    {
        std::vector<std::pair<int, ObjectType*>> placed;
        placed.reserve ((size_t) objectArray.size());
        const int numChildren = parentTree.getNumChildren();
        int expected = 0;

        for (auto* o : objectArray)
        {
            const int index = expected < numChildren && parentTree.getChild (expected) == o->state
                                ? expected : parentTree.indexOf (o->state);
            placed.emplace_back (index, o);
            expected = index + 1;
        }

        std::stable_sort (placed.begin(), placed.end(),
                          [] (const auto& a, const auto& b) { return a.first < b.first; });

        for (int i = 0; i < (int) placed.size(); ++i)
            objectArray.setUnchecked (i, placed[(size_t) i].second);
    }

    //==============================================================================
    juce::Array<ObjectType*> objectArray;
    CriticalSectionType listLock;
    juce::ValueTree parentTree;

protected:
    /** Builds the objects for the children present now, in child order. Called once
        from the derived constructor; sends no notification.
    */
    void populateObjects()
    {
        CRASH_TRACER;

        for (const auto& child : parentTree)
            if (isSuitableChild (child))
                if (auto* o = createNewObject (child))
                    objectArray.add (o);
    }

    /** Stops listening, then destroys the objects from the last to the first. Called
        from the derived destructor.
    */
    void releaseAllObjects()
    {
        CRASH_TRACER;

        if (listensItself)
            parentTree.removeListener (this);

        const typename CriticalSectionType::ScopedLockType sl (listLock);

        // Taken out of the list first: removing the objects one at a time let the array
        // shrink its storage again and again, each a copy of what was left, and for a
        // track of 100,000 clips those copies were a large part of closing the edit.
        // While they are destroyed the list is already empty.
        juce::Array<ObjectType*> objects;
        objects.swapWith (objectArray);

        for (int i = objects.size(); --i >= 0;)
            destroyObject (objects.getUnchecked (i));
    }

private:
    const bool listensItself;

    JUCE_DECLARE_NON_COPYABLE (ValueTreeObjectList)
};

} // namespace quorvelle_engine
