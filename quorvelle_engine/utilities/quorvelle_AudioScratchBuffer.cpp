/*
 * Lends buffers from one lazily built pool to scoped objects, and uses such loans to change a
 * buffer's channel count without needless allocation. A loan fetches the pool through getInstance,
 * takes a record and reshapes its buffer; its destructor hands the record back. The pool pointer
 * is read without a lock once it is published, and creation alone is serialised.
 */
#include "quorvelle_AudioScratchBuffer.h"

namespace quorvelle_engine
{

namespace
{
    std::atomic<AudioScratchBuffer::BufferList*> bufferListInstance { nullptr };
    bool bufferListIsBeingCreated = false;   // guarded by getCreationLock()

    // A function-local static is built on first use, so the lock is ready even for a call made
    // during static initialisation.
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
    // Clears the pointer only if it still names this pool. The exchange writes to its first
    // argument on failure, hence the local copy.
    bufferListInstance.compare_exchange_strong (expected, nullptr);
}

AudioScratchBuffer::BufferList* AudioScratchBuffer::BufferList::getInstance()
{
    if (auto* list = bufferListInstance.load (std::memory_order_acquire))
        return list;

    const juce::ScopedLock sl (getCreationLock());

    // Another thread may have built the pool while this one waited for the lock.
    if (auto* list = bufferListInstance.load (std::memory_order_acquire))
        return list;

    // The lock is re-entrant, so it does not stop the creating thread from coming back in here;
    // without the flag a nested call would build a second pool.
    if (bufferListIsBeingCreated)
        return nullptr;   // a call made from inside the creation

    bufferListIsBeingCreated = true;
    auto* list = new BufferList();
    bufferListIsBeingCreated = false;

    // Release pairs with the acquire loads above: a thread that sees the pointer also sees the
    // finished pool.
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

// record has to stay declared before buffer, since members are initialised in declaration order
// and the reference binds through record.
AudioScratchBuffer::AudioScratchBuffer (int numChannels, int numSamples)
    : record (borrowRecord()), buffer (record->buffer)
{
    buffer.setSize (numChannels, numSamples, false, false, true);
}

AudioScratchBuffer::~AudioScratchBuffer() noexcept
{
    BufferList::Pool::giveBack (record);
}

void setNumChannelsKeepingSamples (juce::AudioBuffer<float>& buffer, int numChannels)
{
    const int old = buffer.getNumChannels();
    const int length = buffer.getNumSamples();

    if (numChannels == old)
        return;

    // Shrinking with the content kept never moves or reallocates the channels.
    if (numChannels < old)
    {
        buffer.setSize (numChannels, length, true, false, true);
        return;
    }

    // Without kept content setSize reuses storage that is large enough; a buffer marked
    // clear is then cleared whole.
    if (old == 0 || length == 0 || buffer.hasBeenCleared())
    {
        buffer.setSize (numChannels, length, false, true, true);
        buffer.clear();
        return;
    }

    // Resizing without kept content may lay the channels out anew within the same storage, so the
    // samples must be copied out first.
    AudioScratchBuffer held (old, length);

    for (int c = 0; c < old; ++c)
        held.buffer.copyFrom (c, 0, buffer, c, 0, length);

    buffer.setSize (numChannels, length, false, false, true);

    for (int c = 0; c < old; ++c)
        buffer.copyFrom (c, 0, held.buffer, c, 0, length);

    // Reused storage can still hold old samples, so the added channels are silenced explicitly.
    for (int c = old; c < numChannels; ++c)
        buffer.clear (c, 0, length);
}

void makeBufferStereo (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // Read before the resize, after which a mono buffer can no longer be told from a stereo one.
    const bool monoWithSamples = buffer.getNumChannels() == 1 && buffer.getNumSamples() > 0 && ! buffer.hasBeenCleared();
    setNumChannelsKeepingSamples (buffer, 2);

    if (! monoWithSamples)
        return;

    // Clips the request to the buffer: start 500 and 64 samples in a buffer of 512 copy only 500
    // to 511.
    const auto region = juce::Range<int> (startSample, startSample + numSamples).getIntersectionWith ({ 0, buffer.getNumSamples() });

    if (! region.isEmpty())
        buffer.copyFrom (1, region.getStart(), buffer, 0, region.getStart(), region.getLength());
}

} // namespace quorvelle_engine
