#pragma once

#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>

namespace quorvelle_engine
{

class EditElement;

/** The elements of an edit by id: one flat array of (id, element) slots, found by open
    addressing.

    An edit registers each clip, track and other element when it is made and removes it
    when it goes, and a loaded edit looks every id up again: with a node per entry (as a
    std::unordered_map keeps them) each of those is an allocation and a walk through
    memory far apart. Here an entry is 16 bytes in one array, found in the slot its id
    hashes to or in the next ones, and removing an entry moves the later entries of its
    run back, so that no slot is ever marked as deleted and every search stops at the
    first empty slot.

    Id 0 (the invalid id) marks an empty slot and cannot be stored.
*/
class EditElementTable
{
public:
    EditElementTable() = default;

    /** The element stored under the id, or nullptr. */
    EditElement* find (ProjectItemID) const noexcept;

    /** Stores the element under the id, replacing any element stored under it. */
    void set (ProjectItemID, EditElement*);

    /** Removes the id's entry, if there is one. */
    void erase (ProjectItemID) noexcept;

    /** Removes every entry and gives back the storage. */
    void clear() noexcept;

    int size() const noexcept         { return numUsed; }
    bool isEmpty() const noexcept     { return numUsed == 0; }

    /** The slot a raw id hashes to in a table of mask + 1 slots (a power of two). Ids
        made in one project differ in their low bits only, and ids read from files are
        often consecutive: the multiplication spreads both over the whole table.
    */
    static size_t slotOf (juce::int64 id, size_t mask) noexcept
    {
        const auto h = (juce::uint64) id * 0x9e3779b97f4a7c15ull;
        return (size_t) (h ^ (h >> 29)) & mask;
    }

private:
    struct Slot
    {
        juce::int64 id = 0;
        EditElement* element = nullptr;
    };

    size_t slotFor (juce::int64 id) const noexcept;
    void grow();

    std::vector<Slot> slots;
    size_t mask = 0;
    int numUsed = 0;

    JUCE_DECLARE_NON_COPYABLE (EditElementTable)
};

} // namespace quorvelle_engine
