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

void makeBufferStereo (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    const int numChannels = buffer.getNumChannels();
    const int length = buffer.getNumSamples();

    if (numChannels == 2)
        return;

    // Shrinking with the content kept never moves or reallocates the channels.
    if (numChannels > 2)
    {
        buffer.setSize (2, length, true, false, true);
        return;
    }

    // Without kept content setSize reuses storage that is large enough; a buffer marked
    // clear is then cleared whole.
    if (numChannels == 0 || buffer.hasBeenCleared() || length == 0)
    {
        buffer.setSize (2, length, false, true, true);
        return;
    }

    AudioScratchBuffer held (1, length);
    held.buffer.copyFrom (0, 0, buffer, 0, 0, length);
    buffer.setSize (2, length, false, false, true);
    buffer.copyFrom (0, 0, held.buffer, 0, 0, length);
    buffer.clear (1, 0, length);

    const auto region = juce::Range<int> (startSample, startSample + numSamples).getIntersectionWith ({ 0, length });

    if (! region.isEmpty())
        buffer.copyFrom (1, region.getStart(), held.buffer, 0, region.getStart(), region.getLength());
}

} // namespace quorvelle_engine
