// The shared pool of scratch audio buffers.
#include "quorvelle_ScratchBufferList.h"

namespace quorvelle
{

namespace
{
    std::atomic<ScratchBufferList*> instance { nullptr };

    juce::CriticalSection& getCreationLock()
    {
        static juce::CriticalSection creationLock;
        return creationLock;
    }
}

ScratchBufferList::ScratchBufferList()
{
    for (int i = 0; i < 8; ++i)
        entries.add (new Entry());
}

ScratchBufferList::~ScratchBufferList()
{
    auto* self = this;
    // Clears the pointer only while it still names this pool, so a later getInstance builds a new
    // pool instead of returning a deleted one.
    instance.compare_exchange_strong (self, nullptr);
}

ScratchBufferList* ScratchBufferList::getInstance()
{
    if (auto* p = instance.load (std::memory_order_acquire))
        return p;

    const juce::ScopedLock sl (getCreationLock());

    // Two threads can both find null above; the second to get the lock sees the first one's pool
    // here.
    if (instance.load() == nullptr)
        instance.store (new ScratchBufferList(), std::memory_order_release);

    return instance.load();
}

ScratchBufferList::Entry& ScratchBufferList::takeBuffer()
{
    {
        const juce::ScopedLock sl (lock);

        for (auto* e : entries)
        {
            bool expected = true;

            // Tests and claims in one step, because borrowers hand entries back without the lock.
            if (e->isFree.compare_exchange_strong (expected, false))
                return *e;
        }
    }

    auto* e = new Entry();
    // Marked taken before it joins the list, or another thread's scan could claim it too.
    e->isFree = false;

    const juce::ScopedLock sl (lock);
    entries.add (e);
    return *e;
}

void ScratchBufferList::reserve (int numFreeEntries)
{
    const juce::ScopedLock sl (lock);
    int free = 0;

    for (auto* e : entries)
        if (e->isFree.load())
            ++free;

    // With 8 entries, 3 of them taken, reserve (6) counts 5 free and adds one, making 9.
    for (; free < numFreeEntries; ++free)
        entries.add (new Entry());
}

int ScratchBufferList::getNumEntries() const
{
    const juce::ScopedLock sl (lock);
    return entries.size();
}

} // namespace quorvelle
