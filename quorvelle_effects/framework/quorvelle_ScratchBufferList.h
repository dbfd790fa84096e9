// A process-wide pool of audio buffers that effects borrow inside their processing.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle
{

//==============================================================================
/** Reusable stereo buffers, so that processing that needs temporary samples does not
    allocate: the pool starts with 8 buffers of 2 x 44100 samples and only grows.

    A user takes an entry, resizes its buffer with avoidReallocating, uses it within the
    same call and sets isFree back to true. An effect that borrows on the audio thread
    calls reserve when it prepares, so that taking never has to create an entry there.
*/
class ScratchBufferList  : public juce::DeletedAtShutdown
{
public:
    struct Entry
    {
        juce::AudioBuffer<float> buffer { 2, 44100 };
        std::atomic<bool> isFree { true };
    };

    ~ScratchBufferList() override;

    /** The pool, created on first use. */
    static ScratchBufferList* getInstance();

    /** The first free entry, marked taken; a new one when none is free. */
    Entry& takeBuffer();

    /** Makes sure that at least n entries are free (or more are there in all), creating
        them here rather than on a later take. Not for the audio thread.
    */
    void reserve (int numFreeEntries);

    /** The number of entries the pool holds. */
    int getNumEntries() const;

private:
    ScratchBufferList();

    juce::CriticalSection lock;
    juce::OwnedArray<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE (ScratchBufferList)
};

} // namespace quorvelle
