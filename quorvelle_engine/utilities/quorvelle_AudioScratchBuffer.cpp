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
AudioScratchBuffer::BufferList::BufferList()  : pool (numInitialRecords) {}

AudioScratchBuffer::BufferList::~BufferList()
{
    // The records go with the pool; the instance pointer is cleared so that a later
    // request builds a new pool rather than touching freed memory.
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

AudioScratchBuffer::Record* AudioScratchBuffer::BufferList::getFreeBuffer()   { return pool.borrow(); }
int AudioScratchBuffer::BufferList::getNumRecords() const                        { return pool.getNumRecords(); }
int AudioScratchBuffer::BufferList::getNumFreeRecords() const                    { return pool.getNumFreeRecords(); }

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
    BufferList::Pool::giveBack (record);
}

} // namespace quorvelle_engine
