#pragma once

#include "../quorvelle_JuceHeaders.h"

#include <atomic>

namespace quorvelle_engine
{

/** A scoped loan of a temporary multi-channel buffer from a process-wide pool.

    Construct one to borrow a buffer of the wanted shape, use `buffer`, and the
    destructor gives it back. Once the pool is warm (a free record whose memory is large
    enough exists) a loan allocates nothing and holds the pool's lock only for a short
    scan; giving a buffer back takes no lock at all.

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
        std::atomic<bool> isFree { true };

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

        /** A record marked in use: the oldest free one, or a new one appended to the
            pool when none is free (the pool never shrinks).
        */
        Record* getFreeBuffer();

        /** The number of records in the pool, free or not. */
        int getNumRecords() const;

        /** The number of records nobody holds. */
        int getNumFreeRecords() const;

        static constexpr int numInitialRecords = 8;
        static constexpr int initialNumChannels = 2;
        static constexpr int initialNumSamples = 41000;   // deliberately 41000, not 44100

    private:
        BufferList();

        juce::CriticalSection lock;
        juce::OwnedArray<Record> records;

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

} // namespace quorvelle_engine
