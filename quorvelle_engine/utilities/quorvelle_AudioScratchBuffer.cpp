#include "quorvelle_AudioScratchBuffer.h"

namespace quorvelle_engine
{

namespace
{
    std::atomic<AudioScratchBuffer::BufferList*> bufferListInstance { nullptr };
    bool bufferListIsBeingCreated = false;   // guarded by getCreationLock()

    juce::CriticalSection& getCreationLock()
    {
        static juce::CriticalSection creationLock;
        return creationLock;
    }
}

//==============================================================================
AudioScratchBuffer::Record::Record()
    : buffer (BufferList::initialNumChannels, BufferList::initialNumSamples)
{
}

//==============================================================================
AudioScratchBuffer::BufferList::BufferList()
{
    records.ensureStorageAllocated (numInitialRecords);

    for (int i = 0; i < numInitialRecords; ++i)
        records.add (new Record());
}

AudioScratchBuffer::BufferList::~BufferList()
{
    // Records go from the last to the first (OwnedArray::clear), then the array, then
    // the lock; the instance pointer is cleared so that a later request builds a new
    // pool rather than touching freed memory.
    records.clear (true);

    auto* expected = this;
    bufferListInstance.compare_exchange_strong (expected, nullptr);
}

AudioScratchBuffer::BufferList* AudioScratchBuffer::BufferList::getInstance()
{
    if (auto* list = bufferListInstance.load (std::memory_order_acquire))
        return list;

    const juce::ScopedLock sl (getCreationLock());

    if (auto* list = bufferListInstance.load (std::memory_order_acquire))
        return list;

    if (bufferListIsBeingCreated)
        return nullptr;   // a call made from inside the creation

    bufferListIsBeingCreated = true;
    auto* list = new BufferList();
    bufferListIsBeingCreated = false;

    bufferListInstance.store (list, std::memory_order_release);
    return list;
}

AudioScratchBuffer::Record* AudioScratchBuffer::BufferList::getFreeBuffer()
{
    {
        const juce::ScopedLock sl (lock);

        for (auto* r : records)
        {
            if (r->isFree.load (std::memory_order_acquire))
            {
                r->isFree.store (false, std::memory_order_relaxed);
                return r;
            }
        }
    }

    // None free: allocate outside the lock, so other threads keep borrowing meanwhile.
    auto* r = new Record();
    r->isFree.store (false, std::memory_order_relaxed);

    const juce::ScopedLock sl (lock);
    records.add (r);
    return r;
}

int AudioScratchBuffer::BufferList::getNumRecords() const
{
    const juce::ScopedLock sl (lock);
    return records.size();
}

int AudioScratchBuffer::BufferList::getNumFreeRecords() const
{
    const juce::ScopedLock sl (lock);
    int n = 0;

    for (auto* r : records)
        if (r->isFree.load (std::memory_order_acquire))
            ++n;

    return n;
}

//==============================================================================
static AudioScratchBuffer::Record* borrowRecord()
{
    auto* list = AudioScratchBuffer::BufferList::getInstance();
    jassert (list != nullptr);   // never borrow from inside the pool's creation
    return list->getFreeBuffer();
}

AudioScratchBuffer::AudioScratchBuffer (int numChannels, int numSamples)
    : record (borrowRecord()), buffer (record->buffer)
{
    buffer.setSize (numChannels, numSamples, false, false, true);
}

AudioScratchBuffer::~AudioScratchBuffer() noexcept
{
    record->isFree.store (true, std::memory_order_release);
}

} // namespace quorvelle_engine
