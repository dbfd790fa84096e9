/*
 * Finds, stores and removes edit elements by id through linear probing: a search starts at the
 * id's home slot and steps on, wrapping at the end, to the id or the first empty slot. Storing
 * grows the array before it would pass half full, and removal closes the gap it leaves, so that no
 * search stops short of its entry. The table holds plain pointers and never deletes an element.
 */
#include "quorvelle_EditElementTable.h"

namespace quorvelle_engine
{

namespace
{
    constexpr size_t initialCapacity = 64;
}

size_t EditElementTable::slotFor (juce::int64 id) const noexcept
{
    return slotOf (id, mask);
}

EditElement* EditElementTable::find (ProjectItemID id) const noexcept
{
    const auto raw = id.getRawID();

    if (raw == 0 || slots.empty())
        return nullptr;

    // Ends even for an unknown id, because set() keeps at least half of the slots empty.
    for (auto i = slotFor (raw);; i = (i + 1) & mask)
    {
        const auto& slot = slots[i];

        if (slot.id == raw)
            return slot.element;

        if (slot.id == 0)
            return nullptr;
    }
}

void EditElementTable::set (ProjectItemID id, EditElement* element)
{
    const auto raw = id.getRawID();
    jassert (raw != 0);

    if (raw == 0)
        return;

    // At most half full, so that runs stay short.
    if ((size_t) (numUsed + 1) * 2 > slots.size())
        grow();

    for (auto i = slotFor (raw);; i = (i + 1) & mask)
    {
        auto& slot = slots[i];

        if (slot.id == raw)
        {
            slot.element = element;
            return;
        }

        if (slot.id == 0)
        {
            slot = { raw, element };
            ++numUsed;
            return;
        }
    }
}

void EditElementTable::erase (ProjectItemID id) noexcept
{
    const auto raw = id.getRawID();

    if (raw == 0 || slots.empty())
        return;

    auto hole = slotFor (raw);

    for (;; hole = (hole + 1) & mask)
    {
        if (slots[hole].id == raw)
            break;

        if (slots[hole].id == 0)
            return;
    }

    // The entries after the hole that would no longer be reached from their own slot
    // move into it, until the run ends.
    for (auto next = (hole + 1) & mask;; next = (next + 1) & mask)
    {
        const auto nextId = slots[next].id;

        if (nextId == 0)
            break;

        // With 64 slots, a hole at 62 and next at 1, an entry with home 63 stays, while one with
        // home 62 moves into the hole.
        const auto home = slotFor (nextId);

        // The entry stays if its home lies cyclically within (hole, next].
        const bool reachable = hole <= next ? (hole < home && home <= next)
                                            : (hole < home || home <= next);

        if (! reachable)
        {
            slots[hole] = slots[next];
            hole = next;
        }
    }

    slots[hole] = {};
    --numUsed;
}

void EditElementTable::clear() noexcept
{
    // The swap frees the memory, which slots.clear() would keep.
    std::vector<Slot>().swap (slots);
    mask = 0;
    numUsed = 0;
}

void EditElementTable::grow()
{
    std::vector<Slot> old (juce::jmax (initialCapacity, slots.size() * 2));
    old.swap (slots);
    mask = slots.size() - 1;
    // set() counts the entries again; it cannot grow here, as they fill at most a quarter of the
    // new array.
    numUsed = 0;

    for (const auto& slot : old)
        if (slot.id != 0)
            set (ProjectItemID (slot.id), slot.element);
}

} // namespace quorvelle_engine
