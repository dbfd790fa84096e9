#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/utilities/quorvelle_NumberText.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace quorvelle_engine
{

//==============================================================================
/** One tree listener that keeps every CachedProperty of an object up to date.

    A juce::CachedValue listens to its tree by itself: an object with forty of them adds
    forty listeners to one tree, and every change of any property of that tree (or of a
    tree below it) is handed to all forty, each comparing it with its own property. An
    object that holds a group instead listens once; the group hands a change only to the
    properties that refer to the changed tree and property.

    The group listens to each tree its properties refer to through a handle of its own.
    Among the listeners of one tree, JUCE calls those of different handles in the order
    of the handles' addresses: an owner that declares its group before its other tree
    handles has its cached values brought up to date before its own listeners hear of
    the change, so they read the new value.

    The group must outlive its properties (declare it before them). Message thread only,
    as for the trees themselves.
*/
class CachedPropertyGroup
{
public:
    class BindingTable;

    /** A group whose members search their tree for their properties as they are bound,
        or, given a table shared by the objects of one class, find them through it.
    */
    explicit CachedPropertyGroup (BindingTable* sharedByTheClass = nullptr);
    ~CachedPropertyGroup();

    //==============================================================================
    /** Where the members of the objects of one class find their properties as they are
        bound, so that an object made from a loaded tree reads its tree's properties in
        one walk instead of one search of them for each member.

        The objects of one class bind their members in the same order. The first object
        made with the table teaches it that order (the property of each member, counted
        from the first bound). Each later object, at its first member, walks its tree's
        properties once and notes where each of the taught properties lies (or that it
        is absent); each member then takes its property from that note by its count,
        after checking that it is the property taught for that count. Anything else (a
        member out of the taught order, a property of another tree, a name made at run
        time, any change of the tree's properties since the walk, another object made
        with the table meanwhile) is found by the search, as without a table: the values
        read are always those of the tree as it is.

        The table is kept for the program's life; it serves one thread (the message
        thread: an object made on another is given none).
    */
    class BindingTable
    {
    public:
        constexpr BindingTable() = default;

    private:
        friend class CachedPropertyGroup;

        static constexpr int maxSlots = 64, numKeys = 128, maxProperties = 255;

        /** The property of the group's next member (by its count), from the note of the
            group's tree when the group holds it, else by the long way.
        */
        const juce::var* find (CachedPropertyGroup& g, const juce::Identifier& property)
        {
            const auto slot = g.numBound++;

            if (owner == &g && slot < count && names[slot] == &property)
                return at (slot);

            return findTheLongWay (g, property, slot);
        }

        const juce::var* at (int slot) const noexcept
        {
            const auto first = sameAs[slot];
            return ((present >> first) & 1) != 0 ? &properties[positions[first]].value : nullptr;
        }

        const juce::var* findTheLongWay (CachedPropertyGroup&, const juce::Identifier&, int slot);
        void learn (const juce::Identifier&);
        int slotOf (const juce::Identifier&) const noexcept;
        /** The slots' names are looked up by the address of their text, which every
            Identifier of the same name shares: open addressing in a table at most half full.
        */
        static std::size_t keyIndexFor (const void* key) noexcept
        {
            static_assert ((numKeys & (numKeys - 1)) == 0 && numKeys == 128);
            const auto hash = (std::uint64_t) reinterpret_cast<std::uintptr_t> (key) * 0x9e3779b97f4a7c15ull;
            return (std::size_t) (hash >> 57);
        }
        bool noteWhereTheTreeHoldsThem (const juce::ValueTree&);

        void release (const CachedPropertyGroup& g) noexcept
        {
            if (owner == &g)
                owner = nullptr;
        }

        const CachedPropertyGroup* owner = nullptr;     // the group whose tree the note is of
        const CachedPropertyGroup* learner = nullptr;   // the group teaching the order
        const juce::NamedValueSet::NamedValue* properties = nullptr;   // the owner's tree's
        int count = 0;                                   // the slots taught
        const juce::Identifier* names[maxSlots] {};     // each slot's property
        std::uint8_t sameAs[maxSlots] {};                // the first slot of the same property
        std::uint64_t present = 0;                       // the slots whose property the owner's tree holds
        std::uint8_t positions[maxSlots] {};             // and its index there
        const void* keys[numKeys] {};                    // the slots' names' texts, hashed
        std::uint8_t slotOfKey[numKeys] {};

        JUCE_DECLARE_NON_COPYABLE (BindingTable)
    };


    /** Hands every change the tree hears (its own and those of the trees below it) to the
        owner's listener through the group's handle of the tree, once the members have been
        brought up to date: an owner that listens to the tree its properties cache needs no
        listener of its own on it, and the tree is spared a second list of listeners (and
        the copy of its listened handles that JUCE makes at each change when there are
        two). Null (or an invalid tree) stops it. One owner listener at a time.
    */
    void forwardChangesOf (const juce::ValueTree&, juce::ValueTree::Listener*);

private:
    struct TreeHandle  : public juce::ValueTree::Listener
    {
        explicit TreeHandle (CachedPropertyGroup& g) noexcept : group (g) {}
        void listenTo (const juce::ValueTree&);
        void stopListening();
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
        void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;
        void valueTreeParentChanged (juce::ValueTree&) override;
        void valueTreeRedirected (juce::ValueTree&) override;

        /** The owner's listener when this handle forwards to it, else null. */
        juce::ValueTree::Listener* forwardee() const noexcept
        {
            return group.ownerHandle == this ? group.ownerListener : nullptr;
        }

        CachedPropertyGroup& group;
        juce::ValueTree tree;
    };

public:
    /** The part of a cached property the group sees: the tree and property it caches,
        and how to read them again.

        An object holds some forty of these, and a loaded edit some forty for each of its
        clips, whose memory is touched as they are made and again as they go: a member
        keeps only what every one needs, in four words (its group's handle of its tree,
        which knows the group, its property's name and which undo manager it writes
        through, the member made before it in the group's list). An object's members
        nearly all write through one undo manager, which the group keeps for them; what
        only rare cases need (a copy of a name that is not one of the model's constants,
        a third undo manager, the tree and undo manager themselves once the group has
        gone) is kept out of line, in place of the name.

        A member joins its group's list when it is made and leaves it when it goes, so
        that the members of one object, made in the order they are declared and destroyed
        in the reverse order, leave from the front of the list.
    */
    class Member
    {
    public:
        virtual ~Member()
        {
            if (handle != nullptr)
                handle->group.detach (*this);

            if (auto* copies = ownCopies())
                delete copies;
        }

        /** Reads the property from the tree into the cached copy. */
        virtual void forceUpdateOfCachedValue() = 0;

    protected:
        explicit Member (CachedPropertyGroup& g) noexcept
            : handle (&g.noTree), name (reinterpret_cast<std::uintptr_t> (&noName))
        {
            g.link (*this);
        }

        /** Points the member at a tree and property, listening to the tree through the
            group (which must still exist).
        */
        void retarget (const juce::ValueTree& tree, const juce::Identifier& newProperty)
        {
            jassert (handle != nullptr);

            // The usual case, without a call: a member of the tree its group listens to
            // already, named by a model constant.
            if ((name & ownedName) == 0 && handle->group.firstTree.tree == tree && tree.isValid()
                 && isKnownConstant (newProperty))
            {
                name = reinterpret_cast<std::uintptr_t> (&newProperty);
                handle = &handle->group.firstTree;
                return;
            }

            retargetAnyOther (tree, newProperty);
        }

        /** Points the member at a tree's property and undo manager, as retarget and
            setUndoManager do, and gives the tree's value of it (null while absent). The
            usual member (of the tree its group listens to already, named by a model
            constant, writing through its group's undo manager or none) takes one step.
        */
        forcedinline const juce::var* bind (const juce::ValueTree& tree, const juce::Identifier& newProperty, juce::UndoManager* um)
        {
            jassert (handle != nullptr);
            auto& g = handle->group;

            if ((name & ownedName) == 0 && g.firstTree.tree == tree && tree.isValid()
                 && (um == nullptr || um == g.sharedUndoManager))
            {
                auto* table = g.bindingTable;
                const auto slot = g.numBound;

                // The name its class's table holds for this member is a model constant.
                if (table != nullptr && table->owner == &g && slot < table->count && table->names[slot] == &newProperty)
                {
                    g.numBound = slot + 1;
                    handle = &g.firstTree;
                    name = reinterpret_cast<std::uintptr_t> (&newProperty) | (um == nullptr ? noUndoManager : 0);
                    return table->at (slot);
                }

                if (isKnownConstant (newProperty))
                {
                    handle = &g.firstTree;
                    name = reinterpret_cast<std::uintptr_t> (&newProperty) | (um == nullptr ? noUndoManager : 0);

                    if (table != nullptr)
                    {
                        g.numBound = slot + 1;
                        return table->findTheLongWay (g, newProperty, slot);
                    }

                    return tree.getPropertyPointer (newProperty);
                }
            }

            retarget (tree, newProperty);
            setUndoManager (um);
            return boundValue();
        }

        /** The member's property in its tree, just after it has been pointed at it: found
            through the group's table when it has one, else by a search of the tree.
        */
        const juce::var* boundValue()
        {
            auto& g = handle->group;

            if (g.bindingTable != nullptr && handle == &g.firstTree && (name & ownedName) == 0)
                return g.bindingTable->find (g, *reinterpret_cast<const juce::Identifier*> (name & ~marks));

            return targetTree().getPropertyPointer (targetProperty());
        }

        /** The tree the member caches a property of. While the group lives this is the
            group's own handle of the tree, so that the forty-odd members of one object
            share one reference to it instead of taking and giving back one each.
        */
        juce::ValueTree& targetTree() noexcept;
        const juce::ValueTree& targetTree() const noexcept   { return const_cast<Member&> (*this).targetTree(); }

        /** The property the member caches. A name that lives as long as the program (the
            model's constants) is referred to; any other is copied.
        */
        const juce::Identifier& targetProperty() const noexcept
        {
            if (auto* copies = ownCopies())
                return copies->property;

            return *reinterpret_cast<const juce::Identifier*> (name & ~marks);
        }

        /** The undo manager the member writes through (the one given to setUndoManager). */
        juce::UndoManager* undoManager() const noexcept
        {
            if ((name & noUndoManager) != 0)
                return nullptr;

            if ((name & ownUndoManager) != 0)
                return ownCopies()->undoManager;

            return handle->group.sharedUndoManager;
        }

        /** The first undo manager given to a member of the group is kept by the group for
            every member given the same one; null is marked in the name, any other is kept
            with the member's own copies.
        */
        void setUndoManager (juce::UndoManager* um)
        {
            name &= ~(noUndoManager | ownUndoManager);

            if (um == nullptr)
            {
                name |= noUndoManager;
                return;
            }

            auto& g = handle->group;

            if (g.sharedUndoManager == nullptr)
                g.sharedUndoManager = um;

            if (um != g.sharedUndoManager)
            {
                makeOwnCopies().undoManager = um;
                name |= ownUndoManager;
            }
        }

    private:
        friend class CachedPropertyGroup;

        /** What a member rarely needs: its own copy of a name made at run time (or of a
            constant, once the tree is kept here), and its tree once the group has gone.
        */
        struct OwnCopies
        {
            juce::Identifier property;
            juce::ValueTree tree;
            juce::UndoManager* undoManager = nullptr;
        };

        // The marks in the low bits of `name` (a constant's address and an OwnCopies' are
        // both aligned to eight bytes): the address is of the member's OwnCopies rather than
        // of a constant name; its undo manager is null; its undo manager is its own copies'
        // (neither: the group's).
        static constexpr std::uintptr_t ownedName = 1, noUndoManager = 2, ownUndoManager = 4,
                                        marks = ownedName | noUndoManager | ownUndoManager;
        static_assert (alignof (juce::Identifier) >= 8 && alignof (juce::ValueTree) >= 8);

        OwnCopies* ownCopies() const noexcept
        {
            return (name & ownedName) != 0 ? reinterpret_cast<OwnCopies*> (name & ~marks) : nullptr;
        }

        /** The member's OwnCopies, made (holding a copy of its current name) if it has none. */
        OwnCopies& makeOwnCopies();

        TreeHandle* handle;               // the group's handle of the target tree (its noTree for
                                          // none); null once the group has gone
        std::uintptr_t name;              // the constant name or the OwnCopies, with the marks
        Member* next = nullptr;           // the member that joined the group before this one

        void retargetAnyOther (const juce::ValueTree&, const juce::Identifier&);

        /** The name of a member not yet pointed at a property. */
        static const juce::Identifier noName;

        JUCE_DECLARE_NON_COPYABLE (Member)
    };

    /** The number of trees the group listens to now (for tests). */
    int getNumListenedTrees() const noexcept;

private:
    /** Whether a name is one of the model's constants, which live as long as the program
        does (a member refers to such a name instead of copying it).
    */
    static bool livesForTheProgram (const juce::Identifier&) noexcept;

    /** The model's constants that lie one after another in memory, found by their offset
        from the first (filled once, when the first group is made, before any member can
        ask: every group's constructor passes through the one initialisation).
    */
    struct ConstantsInARow
    {
        std::uintptr_t first;
        std::size_t count;
        const juce::Identifier* const* names;
    };

    static inline ConstantsInARow constantsInARow {};

    /** livesForTheProgram without a call for the usual names; false (and so the longer
        way) for the rare constant that is not in the row.
    */
    static bool isKnownConstant (const juce::Identifier& name) noexcept
    {
        // An address below the first wraps round to a large offset, past the row.
        const auto index = (reinterpret_cast<std::uintptr_t> (&name) - constantsInARow.first) / sizeof (juce::Identifier);
        return index < constantsInARow.count && constantsInARow.names[index] == &name;
    }

    void link (Member&) noexcept;
    void detach (Member&) noexcept;
    TreeHandle* handleFor (const juce::ValueTree&);
    bool anyMemberUses (const TreeHandle*) const noexcept;

    // The first tree's handle is part of the group, so that it sits at the group's place
    // in its owner; further trees (rare: a property of a child tree) get handles of
    // their own. Members pointed at no tree hold the handle that never listens, so that
    // every member has a handle while the group lives.
    TreeHandle firstTree;
    TreeHandle noTree;
    std::vector<std::unique_ptr<TreeHandle>> furtherTrees;
    Member* lastMember = nullptr;   // the members, latest made first, through their next
    juce::UndoManager* sharedUndoManager = nullptr;           // the one most members write through
    const TreeHandle* ownerHandle = nullptr;                  // the handle that forwards changes
    juce::ValueTree::Listener* ownerListener = nullptr;       // and the listener it forwards them to
    BindingTable* bindingTable = nullptr;                     // shared by the owner's class, if any
    int numBound = 0;                                         // the members bound through it so far

    JUCE_DECLARE_NON_COPYABLE (CachedPropertyGroup)
};

inline juce::ValueTree& CachedPropertyGroup::Member::targetTree() noexcept
{
    if (handle != nullptr)
        return handle->tree;

    if (auto* copies = ownCopies())
        return copies->tree;

    // Not pointed at a tree yet, or at none when its group went: an invalid tree, which
    // reads as empty and ignores writes.
    static juce::ValueTree none;
    return none;
}

inline void CachedPropertyGroup::link (Member& m) noexcept
{
    m.next = lastMember;
    lastMember = &m;
}

inline void CachedPropertyGroup::detach (Member& m) noexcept
{
    jassert (m.handle != nullptr);

    // An object's members go in the reverse order of their making, so that the one
    // leaving is first in the list; any other (a member made apart from its owner's
    // others) is found along it.
    if (lastMember == &m)
    {
        lastMember = m.next;
    }
    else
    {
        for (auto* before = lastMember; before != nullptr; before = before->next)
        {
            if (before->next == &m)
            {
                before->next = m.next;
                break;
            }
        }
    }

    m.next = nullptr;
    m.handle = nullptr;
}

//==============================================================================
/** A typed copy of one property of a tree, as juce::CachedValue keeps it, that hears of
    changes through the CachedPropertyGroup of its owner instead of a listener of its
    own. Reading it costs nothing; writing writes the tree (through the undo manager it
    was given), and any change of the tree's property (an undo, a paste, another writer)
    reaches the copy before the owner's own listeners run.
*/
template <typename Type>
class CachedProperty final  : private CachedPropertyGroup::Member
{
public:
    /** A property not yet referring to a tree: call referTo() before use. */
    explicit CachedProperty (CachedPropertyGroup& g) : Member (g) {}

    /** The cached value (the default while the tree does not hold the property). */
    operator Type() const noexcept                  { return cachedValue; }
    Type get() const noexcept                       { return cachedValue; }
    Type& operator*() noexcept                      { return cachedValue; }
    Type* operator->() noexcept                     { return &cachedValue; }

    template <typename OtherType>
    bool operator== (const OtherType& other) const  { return cachedValue == other; }

    template <typename OtherType>
    bool operator!= (const OtherType& other) const  { return cachedValue != other; }

    /** The property as a juce::Value (writes go through the undo manager). */
    juce::Value getPropertyAsValue()                { return targetTree().getPropertyAsValue (targetProperty(), undoManager()); }

    /** True while the tree does not hold the property. */
    bool isUsingDefault() const                     { return ! targetTree().hasProperty (targetProperty()); }

    Type getDefault() const                         { return defaultValue; }
    void setDefault (const Type& v)                 { defaultValue = v; }

    /** Writes the tree through the undo manager given to referTo(). */
    CachedProperty& operator= (const Type& newValue)
    {
        setValue (newValue, undoManager());
        return *this;
    }

    /** Writes the tree when the value differs or the tree does not hold the property. */
    void setValue (const Type& newValue, juce::UndoManager* undoManagerToUse)
    {
        if (cachedValue != newValue || isUsingDefault())
        {
            cachedValue = newValue;
            targetTree().setProperty (targetProperty(), juce::VariantConverter<Type>::toVar (newValue), undoManagerToUse);
        }
    }

    /** Removes the property from the tree, so that the default applies. */
    void resetToDefault()                           { resetToDefault (undoManager()); }

    void resetToDefault (juce::UndoManager* undoManagerToUse)
    {
        targetTree().removeProperty (targetProperty(), undoManagerToUse);
        forceUpdateOfCachedValue();
    }

    void referTo (const juce::ValueTree& tree, const juce::Identifier& property, juce::UndoManager* um)
    {
        referTo (tree, property, um, Type());
    }

    /** Points the copy at a tree's property, with the value to use while it is absent. */
    void referTo (const juce::ValueTree& tree, const juce::Identifier& property, juce::UndoManager* um, const Type& defaultToUse)
    {
        defaultValue = defaultToUse;
        read (bind (tree, property, um));
    }

    void forceUpdateOfCachedValue() override
    {
        read (targetTree().getPropertyPointer (targetProperty()));
    }

    juce::ValueTree getValueTree() const                    { return targetTree(); }
    const juce::Identifier& getPropertyID() const noexcept  { return targetProperty(); }
    juce::UndoManager* getUndoManager() noexcept            { return undoManager(); }

private:
    Type defaultValue {};
    Type cachedValue {};

    /** Takes the tree's value, or the default when the tree lacks the property. */
    void read (const juce::var* v)
    {
        if (v != nullptr)
        {
            // Times and levels are stored as text: the plain decimals among them are read
            // without the general conversion, to the same value.
            if constexpr (std::is_same_v<Type, double>)
                cachedValue = toDouble (*v);
            else if constexpr (std::is_same_v<Type, float>)
                cachedValue = (float) toDouble (*v);
            else
                cachedValue = juce::VariantConverter<Type>::fromVar (*v);
        }
        else
            cachedValue = defaultValue;
    }

    JUCE_DECLARE_NON_COPYABLE (CachedProperty)
};

} // namespace quorvelle_engine
