// The one tree listener that keeps an object's cached tree properties up to date.
#include "quorvelle_CachedProperty.h"
#include "quorvelle_ModelIds.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace quorvelle_engine
{

const juce::Identifier CachedPropertyGroup::Member::noName;

/*  The model's constants are found by their addresses, forty lookups for each clip made.
    They are defined one after another, so their addresses span little more than their
    number of Identifiers: a name's offset from the first, counted in Identifiers, indexes
    a table of them directly, and the table's entry is compared with the name, so that a
    name elsewhere (one made at run time, a copy of a constant) is never taken for one.
    Should the constants lie far apart, they are found in a hash table instead (open
    addressing in a power of two of slots at most half full).
*/
bool CachedPropertyGroup::livesForTheProgram (const juce::Identifier& name) noexcept
{
    struct AddressTable
    {
        AddressTable()
        {
            std::vector<const juce::Identifier*> all;

            for (auto* id : ModelIds::getAllIds())        all.push_back (id);
            for (auto* id : ModelIdsExtra::getAllIds())   all.push_back (id);

            const auto [lowest, highest] = std::minmax_element (all.begin(), all.end(), std::less<const juce::Identifier*>());
            first = reinterpret_cast<std::uintptr_t> (*lowest);
            const auto span = (reinterpret_cast<std::uintptr_t> (*highest) - first) / sizeof (juce::Identifier) + 1;

            if (span <= all.size() * 4)
            {
                direct.assign (span, nullptr);

                for (auto* id : all)
                {
                    const auto offset = reinterpret_cast<std::uintptr_t> (id) - first;

                    if (offset % sizeof (juce::Identifier) == 0)
                        direct[offset / sizeof (juce::Identifier)] = id;
                    else
                        scattered.push_back (id);
                }
            }
            else
            {
                scattered = std::move (all);
            }

            while (slots.size() < scattered.size() * 2)
            {
                slots.assign (slots.size() * 2, nullptr);
                ++shiftReduction;
            }

            for (auto* id : scattered)
                for (auto i = slotFor (id);; i = (i + 1) & (slots.size() - 1))
                    if (slots[i] == nullptr || slots[i] == id)
                    {
                        slots[i] = id;
                        break;
                    }
        }

        size_t slotFor (const juce::Identifier* id) const noexcept
        {
            // Fibonacci hashing of the address: its top bits index the table.
            const auto hash = (juce::uint64) reinterpret_cast<std::uintptr_t> (id) * 0x9e3779b97f4a7c15ull;
            return (size_t) (hash >> (64 - shiftReduction));
        }

        /** Whether the name is one of the constants outside the row (isKnownConstant
            answers for the row).
        */
        bool containsScattered (const juce::Identifier* id) const noexcept
        {
            if (scattered.empty())
                return false;

            for (auto i = slotFor (id);; i = (i + 1) & (slots.size() - 1))
            {
                if (slots[i] == id)
                    return true;

                if (slots[i] == nullptr)
                    return false;
            }
        }

        std::uintptr_t first = 0;
        std::vector<const juce::Identifier*> direct, scattered;
        std::vector<const juce::Identifier*> slots = std::vector<const juce::Identifier*> (2, nullptr);
        int shiftReduction = 1;
    };

    static const AddressTable table;

    // Published for the inline check once made (the table is never changed again).
    [[maybe_unused]] static const bool published = (constantsInARow = { table.first, table.direct.size(), table.direct.data() }, true);

    return isKnownConstant (name) || table.containsScattered (&name);
}

CachedPropertyGroup::CachedPropertyGroup (BindingTable* sharedByTheClass)
    : firstTree (*this), noTree (*this), bindingTable (sharedByTheClass)
{
    // Makes the table of the model's constants before any member of the group looks a
    // name up in it without a call.
    [[maybe_unused]] static const bool made = livesForTheProgram (Member::noName);
}

CachedPropertyGroup::~CachedPropertyGroup()
{
    // Members that outlive the group (declared before it) must not reach back: each keeps
    // its tree itself from now on.
    for (auto* m = lastMember; m != nullptr;)
    {
        auto* following = m->next;

        if (m->handle->tree.isValid())
            m->makeOwnCopies().tree = m->handle->tree;

        if ((m->name & (Member::noUndoManager | Member::ownUndoManager)) == 0)
        {
            if (sharedUndoManager != nullptr)
            {
                m->makeOwnCopies().undoManager = sharedUndoManager;
                m->name |= Member::ownUndoManager;
            }
            else
            {
                m->name |= Member::noUndoManager;
            }
        }

        m->handle = nullptr;
        m->next = nullptr;
        m = following;
    }

    if (bindingTable != nullptr)
    {
        bindingTable->release (*this);

        if (bindingTable->learner == this)
            bindingTable->learner = nullptr;
    }

    lastMember = nullptr;
    ownerHandle = nullptr;
    ownerListener = nullptr;
    firstTree.stopListening();

    for (auto& h : furtherTrees)
        h->stopListening();
}

int CachedPropertyGroup::getNumListenedTrees() const noexcept
{
    return (firstTree.tree.isValid() ? 1 : 0) + (int) furtherTrees.size();
}

//==============================================================================
static const void* keyOf (const juce::Identifier& name) noexcept
{
    return name.getCharPointer().getAddress();
}

int CachedPropertyGroup::BindingTable::slotOf (const juce::Identifier& name) const noexcept
{
    const auto* key = keyOf (name);

    for (auto i = keyIndexFor (key);; i = (i + 1) & (numKeys - 1))
    {
        if (keys[i] == key)
            return slotOfKey[i];

        if (keys[i] == nullptr)
            return -1;
    }
}

void CachedPropertyGroup::BindingTable::learn (const juce::Identifier& property)
{
    const auto slot = count++;
    names[slot] = &property;

    if (const auto earlier = slotOf (property); earlier >= 0)
    {
        // Two members of the same property: both take it from the first one's note.
        sameAs[slot] = (std::uint8_t) earlier;
        return;
    }

    sameAs[slot] = (std::uint8_t) slot;
    const auto* key = keyOf (property);

    for (auto i = keyIndexFor (key);; i = (i + 1) & (numKeys - 1))
    {
        if (keys[i] == nullptr)
        {
            keys[i] = key;
            slotOfKey[i] = (std::uint8_t) slot;
            return;
        }
    }
}

bool CachedPropertyGroup::BindingTable::noteWhereTheTreeHoldsThem (const juce::ValueTree& tree)
{
    const auto numProperties = tree.getNumProperties();

    if (numProperties > maxProperties)
        return false;

    present = 0;
    properties = nullptr;

    if (numProperties == 0)
        return true;

    // The tree keeps its properties in one array of names and values, in which a
    // property's value is found: from the first's, the walk reads every name in place
    // (asking the tree for each name by its index would copy each one). That is how the
    // framework's version we build against keeps them: look again before taking another.
    static_assert (JUCE_MAJOR_VERSION == 7, "check how trees keep their properties");
    static_assert (std::is_standard_layout_v<juce::NamedValueSet::NamedValue>);
    const auto* firstValue = tree.getPropertyPointer (tree.getPropertyName (0));
    properties = reinterpret_cast<const juce::NamedValueSet::NamedValue*> (reinterpret_cast<const char*> (firstValue)
                                                                          - offsetof (juce::NamedValueSet::NamedValue, value));
    jassert (tree.getPropertyPointer (properties[numProperties - 1].name) == &properties[numProperties - 1].value);

    for (int i = 0; i < numProperties; ++i)
    {
        const auto* key = keyOf (properties[i].name);

        for (auto k = keyIndexFor (key); keys[k] != nullptr; k = (k + 1) & (numKeys - 1))
        {
            if (keys[k] == key)
            {
                present |= std::uint64_t (1) << slotOfKey[k];
                positions[slotOfKey[k]] = (std::uint8_t) i;
                break;
            }
        }
    }

    return true;
}

const juce::var* CachedPropertyGroup::BindingTable::findTheLongWay (CachedPropertyGroup& g, const juce::Identifier& property, int slot)
{
    const auto& tree = g.firstTree.tree;

    if (slot == 0)
    {
        if (count == 0 && learner == nullptr)
        {
            // The first object of the class teaches the order.
            learner = &g;
        }
        else
        {
            // Another object is bound: the order taught so far is the class's, and the
            // note is made of this object's tree.
            learner = nullptr;
            owner = nullptr;

            if (noteWhereTheTreeHoldsThem (tree))
            {
                owner = &g;

                if (count > 0 && names[0] == &property)
                    return at (0);

                owner = nullptr;
            }
        }
    }

    if (learner == &g)
    {
        if (slot == count && count < maxSlots)
            learn (property);
        else
            learner = nullptr;
    }

    release (g);
    return tree.getPropertyPointer (property);
}

//==============================================================================
CachedPropertyGroup::Member::OwnCopies& CachedPropertyGroup::Member::makeOwnCopies()
{
    if (auto* copies = ownCopies())
        return *copies;

    auto* copies = new OwnCopies { targetProperty(), {}, nullptr };
    name = reinterpret_cast<std::uintptr_t> (copies) | ownedName | (name & (noUndoManager | ownUndoManager));
    return *copies;
}

void CachedPropertyGroup::Member::retargetAnyOther (const juce::ValueTree& tree, const juce::Identifier& newProperty)
{
    // Copying a name takes and gives back a reference to its text each time: the
    // model's constants, which nearly every property uses, are referred to instead.
    // (The undo manager's marks go with the old name: referTo gives it again at once.)
    if (livesForTheProgram (newProperty))
    {
        delete ownCopies();
        name = reinterpret_cast<std::uintptr_t> (&newProperty);
    }
    else
    {
        makeOwnCopies().property = newProperty;
    }

    // The member stops counting as a user of its old tree's handle before the group
    // looks for one for the new tree, so that a handle it alone used can be reused.
    auto& g = handle->group;
    handle = &g.noTree;
    handle = g.handleFor (tree);
}

//==============================================================================
bool CachedPropertyGroup::anyMemberUses (const TreeHandle* h) const noexcept
{
    for (auto* m = lastMember; m != nullptr; m = m->next)
        if (m->handle == h)
            return true;

    return false;
}

CachedPropertyGroup::TreeHandle* CachedPropertyGroup::handleFor (const juce::ValueTree& tree)
{
    if (firstTree.tree == tree && tree.isValid())
        return &firstTree;

    if (! tree.isValid())
        return &noTree;

    for (auto& h : furtherTrees)
        if (h->tree == tree)
            return h.get();

    if (! firstTree.tree.isValid())
    {
        firstTree.listenTo (tree);
        return &firstTree;
    }

    // A member moved to another tree: the trees nothing refers to any more are let go,
    // so that a property pointed at one tree after another keeps one handle.
    furtherTrees.erase (std::remove_if (furtherTrees.begin(), furtherTrees.end(),
                                        [this] (const auto& h) { return h.get() != ownerHandle && ! anyMemberUses (h.get()); }),
                        furtherTrees.end());

    if (! anyMemberUses (&firstTree) && ownerHandle != &firstTree)
    {
        firstTree.stopListening();
        firstTree.listenTo (tree);
        return &firstTree;
    }

    furtherTrees.push_back (std::make_unique<TreeHandle> (*this));
    furtherTrees.back()->listenTo (tree);
    return furtherTrees.back().get();
}

void CachedPropertyGroup::forwardChangesOf (const juce::ValueTree& tree, juce::ValueTree::Listener* listener)
{
    ownerHandle = nullptr;
    ownerListener = nullptr;

    if (listener == nullptr || ! tree.isValid())
        return;

    ownerHandle = handleFor (tree);
    ownerListener = listener;
}

//==============================================================================
void CachedPropertyGroup::TreeHandle::listenTo (const juce::ValueTree& t)
{
    if (group.bindingTable != nullptr)
        group.bindingTable->release (group);

    tree = t;
    tree.addListener (this);
}

void CachedPropertyGroup::TreeHandle::stopListening()
{
    if (group.bindingTable != nullptr)
        group.bindingTable->release (group);

    tree.removeListener (this);
    tree = {};
}

void CachedPropertyGroup::TreeHandle::valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property)
{
    // Changes below the tree reach its listeners too; only the tree's own count for the
    // members.
    if (changedTree == tree)
    {
        // Any property set or removed may have moved the others in the tree's array:
        // members bound from now on search it.
        if (group.bindingTable != nullptr)
            group.bindingTable->release (group);

        for (auto* m = group.lastMember; m != nullptr; m = m->next)
            if (m->handle == this && m->targetProperty() == property)
                m->forceUpdateOfCachedValue();
    }

    if (auto* l = forwardee())
        l->valueTreePropertyChanged (changedTree, property);
}

void CachedPropertyGroup::TreeHandle::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (auto* l = forwardee())
        l->valueTreeChildAdded (parent, child);
}

void CachedPropertyGroup::TreeHandle::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    if (auto* l = forwardee())
        l->valueTreeChildRemoved (parent, child, index);
}

void CachedPropertyGroup::TreeHandle::valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex)
{
    if (auto* l = forwardee())
        l->valueTreeChildOrderChanged (parent, oldIndex, newIndex);
}

void CachedPropertyGroup::TreeHandle::valueTreeParentChanged (juce::ValueTree& changed)
{
    if (auto* l = forwardee())
        l->valueTreeParentChanged (changed);
}

void CachedPropertyGroup::TreeHandle::valueTreeRedirected (juce::ValueTree& redirected)
{
    if (auto* l = forwardee())
        l->valueTreeRedirected (redirected);
}

} // namespace quorvelle_engine
