#pragma once

#include "../quorvelle_JuceHeaders.h"
#include "quorvelle_LoanPool.h"

#include <atomic>

namespace quorvelle_engine
{

/** A scoped loan of a temporary multi-channel buffer from a process-wide pool.

    Construct one to borrow a buffer of the wanted shape, use `buffer`, and the
    destructor gives it back. Once the pool is warm (a free record whose memory is large
    enough exists) a loan allocates nothing and takes no lock (see LoanPool): each thread
    first gets back the record it borrowed last, so that threads rendering side by side
    keep to records of their own. Giving a buffer back is one atomic store.

    The contents are not cleared: callers write before they read, or clear the buffer
    themselves. Loans may be taken and returned on any thread. No loan may be held
    across the deletion of the DeletedAtShutdown objects.
*/
class AudioScratchBuffer
{
public:
    /** One pooled buffer. */
    struct Record
    {
        Record();

        juce::AudioBuffer<float> buffer;

        /** On a cache line of its own: threads looking for a free record read it while
            the borrower writes its buffer's header.
        */
        alignas (64) std::atomic<bool> isFree { true };

        /** False for a record lent beyond the pool's capacity, which the loan deletes. */
        bool isPooled = true;

        JUCE_DECLARE_NON_COPYABLE (Record)
    };

    /** The process-wide pool. */
    class BufferList : public juce::DeletedAtShutdown
    {
    public:
        ~BufferList() override;

        /** The pool, built on the first call (null for a call made from inside the
            pool's own creation).
        */
        static BufferList* getInstance();

        /** A record marked in use: the one this thread borrowed last when it is free,
            else the oldest free one, else a new one appended to the pool (the pool never
            shrinks). Past maxRecords records a new record is lent outside the pool and
            deleted when its loan ends.
        */
        Record* getFreeBuffer();

        /** The number of records in the pool, free or not. */
        int getNumRecords() const;

        /** The number of records nobody holds. */
        int getNumFreeRecords() const;

        static constexpr int numInitialRecords = 8;
        static constexpr int initialNumChannels = 2;
        static constexpr int initialNumSamples = 41000;   // deliberately 41000, not 44100
        static constexpr int maxRecords = 4096;

        using Pool = LoanPool<Record, maxRecords>;

    private:
        BufferList();

        Pool pool;

        JUCE_DECLARE_NON_COPYABLE (BufferList)
    };

    /** Borrows a buffer and sets its size to numChannels by numSamples (avoiding
        reallocation; the contents are whatever the previous user left).
    */
    AudioScratchBuffer (int numChannels, int numSamples);

    /** Gives the buffer back; it keeps its size and memory. */
    ~AudioScratchBuffer() noexcept;

    /** The borrowed record (for tests and diagnostics). */
    const Record& getRecord() const noexcept    { return *record; }

private:
    Record* const record;

public:
    /** The borrowed buffer, valid for the lifetime of this object. */
    juce::AudioBuffer<float>& buffer;

    AudioScratchBuffer (const AudioScratchBuffer&) = delete;
    AudioScratchBuffer (AudioScratchBuffer&&) = delete;
    AudioScratchBuffer& operator= (const AudioScratchBuffer&) = delete;
    AudioScratchBuffer& operator= (AudioScratchBuffer&&) = delete;
};

/** Gives the buffer another number of channels with the samples of the channels it keeps;
    the channels added are silent. Unlike AudioBuffer::setSize with its content kept, which
    reallocates every time it adds channels, growing reuses the buffer's storage when it
    has room (the samples wait in borrowed scratch memory meanwhile), so that a buffer whose
    storage was made for more channels grows on the audio thread without allocating.
*/
void setNumChannelsKeepingSamples (juce::AudioBuffer<float>&, int numChannels);

/** Gives a buffer exactly two channels, keeping its samples where they are: a third and
    later channel is dropped, and a mono buffer's channel stays the left one while the
    new right channel holds a copy of it over [startSample, startSample + numSamples)
    and silence elsewhere. Unlike AudioBuffer::setSize with its content kept, growing
    allocates only when the buffer's storage has no room for the second channel (it is
    borrowed scratch memory that holds the samples meanwhile), so that a mono buffer
    whose storage was made for stereo becomes stereo on the audio thread.
*/
void makeBufferStereo (juce::AudioBuffer<float>&, int startSample, int numSamples);

} // namespace quorvelle_engine
