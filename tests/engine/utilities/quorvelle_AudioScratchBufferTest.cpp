// Audio scratch buffers.
//
// "Lent without allocating once the pool is warm" is checked in two ways that do not
// disturb other tests: by identity (the same record and the same sample memory are
// handed out again, the pool does not grow), and by the heap's own totals
// (heapBytesInUse), read only inside the test around the loans.

#include <algorithm>
#include "quorvelle_TestSupport.h"
#include <quorvelle_engine/utilities/quorvelle_AudioScratchBuffer.h>

#include <memory>
#include <set>
#include <latch>
#include <thread>
#include <vector>

using namespace quorvelle_engine;
using quorvelle_test::heapBytesInUse;
using BufferList = AudioScratchBuffer::BufferList;

namespace
{
    /** The pool is process-wide; each test starts from a fresh one of 8 free records. */
    class AudioScratchBufferTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            delete BufferList::getInstance();   // clears the instance pointer
            pool = BufferList::getInstance();
            ASSERT_NE (pool, nullptr);
            ASSERT_EQ (pool->getNumRecords(), 8);
            ASSERT_EQ (pool->getNumFreeRecords(), 8);
        }

        BufferList* pool = nullptr;
    };

    const void* memoryOf (const juce::AudioBuffer<float>& b)
    {
        return b.getArrayOfReadPointers();   // the start of the buffer's own allocation
    }
}

TEST_F (AudioScratchBufferTest, InitialPoolIsEightRecordsOfTwoBy41000)
{
    std::vector<std::unique_ptr<AudioScratchBuffer>> loans;

    for (int i = 0; i < 8; ++i)
    {
        loans.push_back (std::make_unique<AudioScratchBuffer> (2, 41000));
        EXPECT_EQ (loans.back()->buffer.getNumChannels(), 2);
        EXPECT_EQ (loans.back()->buffer.getNumSamples(), 41000);
    }

    EXPECT_EQ (pool->getNumRecords(), 8);
    EXPECT_EQ (pool->getNumFreeRecords(), 0);
}

TEST_F (AudioScratchBufferTest, LoanHasTheRequestedShapeAndIsReturnedOnDestruction)
{
    {
        AudioScratchBuffer s (3, 256);
        EXPECT_EQ (s.buffer.getNumChannels(), 3);
        EXPECT_EQ (s.buffer.getNumSamples(), 256);
        EXPECT_FALSE (s.getRecord().isFree.load());
        EXPECT_EQ (pool->getNumFreeRecords(), 7);
    }

    EXPECT_EQ (pool->getNumFreeRecords(), 8);
}

TEST_F (AudioScratchBufferTest, NineNestedLoansAddOneRecord)
{
    std::vector<std::unique_ptr<AudioScratchBuffer>> loans;
    std::set<const AudioScratchBuffer::Record*> records;

    for (int i = 0; i < 9; ++i)
    {
        loans.push_back (std::make_unique<AudioScratchBuffer> (2, 512));
        records.insert (&loans.back()->getRecord());
        EXPECT_EQ (pool->getNumRecords(), i < 8 ? 8 : 9);
    }

    EXPECT_EQ (records.size(), 9u);
    EXPECT_EQ (pool->getNumFreeRecords(), 0);

    loans.clear();
    EXPECT_EQ (pool->getNumRecords(), 9);
    EXPECT_EQ (pool->getNumFreeRecords(), 9);
}

TEST_F (AudioScratchBufferTest, OldestFreeRecordIsLentFirst)
{
    const AudioScratchBuffer::Record* first = nullptr;

    {
        AudioScratchBuffer a (1, 10);
        first = &a.getRecord();
    }

    AudioScratchBuffer b (1, 10);
    EXPECT_EQ (&b.getRecord(), first);

    AudioScratchBuffer c (1, 10);
    EXPECT_NE (&c.getRecord(), first);
}

TEST_F (AudioScratchBufferTest, AThreadGetsBackTheRecordItBorrowedLastRatherThanTheOldestFree)
{
    // Threads that render side by side keep to records of their own: no two of them
    // fight over one record, and a record's memory stays in its thread's cache.
    const AudioScratchBuffer::Record* mainRecord = nullptr;
    const AudioScratchBuffer::Record* otherFirst = nullptr;
    const AudioScratchBuffer::Record* otherAgain = nullptr;
    std::latch otherReturned { 1 }, mainReturned { 1 };
    std::thread other;

    {
        AudioScratchBuffer m (2, 128);
        mainRecord = &m.getRecord();

        other = std::thread ([&]
        {
            {
                AudioScratchBuffer o (2, 128);
                otherFirst = &o.getRecord();
            }

            otherReturned.count_down();
            mainReturned.wait();

            // The main thread's record is now the oldest free one.
            AudioScratchBuffer o (2, 128);
            otherAgain = &o.getRecord();
        });

        otherReturned.wait();
    }

    mainReturned.count_down();
    other.join();

    EXPECT_NE (otherFirst, mainRecord);
    EXPECT_EQ (otherAgain, otherFirst);

    // The main thread, too, gets its own record back.
    AudioScratchBuffer m (2, 128);
    EXPECT_EQ (&m.getRecord(), mainRecord);
}

TEST_F (AudioScratchBufferTest, LargerLoanReallocatesOnceAndSmallerLoansReuseTheMemory)
{
    const AudioScratchBuffer::Record* record = nullptr;
    const void* smallMemory = nullptr;

    {
        AudioScratchBuffer s (2, 512);
        record = &s.getRecord();
        smallMemory = memoryOf (s.buffer);
    }

    const void* largeMemory = nullptr;
    const auto beforeLarge = heapBytesInUse();

    {
        AudioScratchBuffer s (6, 100000);
        EXPECT_EQ (&s.getRecord(), record);
        EXPECT_EQ (s.buffer.getNumChannels(), 6);
        EXPECT_EQ (s.buffer.getNumSamples(), 100000);
        largeMemory = memoryOf (s.buffer);

        // The record's memory grew from 2 x 41000 to 6 x 100000 samples.
        EXPECT_GT (heapBytesInUse(), beforeLarge + (size_t) 4 * 100000 * sizeof (float));

        // All of it is writable.
        for (int ch = 0; ch < 6; ++ch)
            juce::FloatVectorOperations::fill (s.buffer.getWritePointer (ch), 0.5f, 100000);
    }

    EXPECT_NE (largeMemory, smallMemory);

    // The record keeps its larger memory: the next small loan and another large one
    // use it without allocating.
    const auto before = heapBytesInUse();

    {
        AudioScratchBuffer s (2, 512);
        EXPECT_EQ (&s.getRecord(), record);
        EXPECT_EQ (memoryOf (s.buffer), largeMemory);
    }

    {
        AudioScratchBuffer s (6, 100000);
        EXPECT_EQ (&s.getRecord(), record);
        EXPECT_EQ (memoryOf (s.buffer), largeMemory);
    }

    EXPECT_EQ (heapBytesInUse(), before);
    EXPECT_EQ (pool->getNumRecords(), 8);
}

TEST_F (AudioScratchBufferTest, WarmLoansAllocateNothing)
{
    // Warm up: eight concurrent loans that fit the initial shape.
    std::vector<const void*> memory;

    {
        std::vector<std::unique_ptr<AudioScratchBuffer>> loans;

        for (int i = 0; i < 8; ++i)
        {
            loans.push_back (std::make_unique<AudioScratchBuffer> (2, 41000));
            memory.push_back (memoryOf (loans.back()->buffer));
        }
    }

    auto runLoans = [&]
    {
        for (int round = 0; round < 1000; ++round)
        {
            AudioScratchBuffer a (2, 512), b (1, 4096), c (2, 41000), d (4, 20000);
            AudioScratchBuffer e (2, 1), f (2, 128), g (8, 10000), h (2, 2048);

            // Every loan is served by a warmed-up record, in whichever order.
            for (auto* loan : { &a, &b, &c, &d, &e, &f, &g, &h })
                if (std::find (memory.begin(), memory.end(), memoryOf (loan->buffer)) == memory.end())
                    return false;

            a.buffer.getWritePointer (0)[0] = 1.0f;
            g.buffer.getWritePointer (7)[9999] = 1.0f;
        }

        return true;
    };

    // The heap's totals are process-wide; allow another thread to disturb one try.
    bool unchanged = false;

    for (int attempt = 0; attempt < 3 && ! unchanged; ++attempt)
    {
        const auto before = heapBytesInUse();
        ASSERT_TRUE (runLoans());
        unchanged = heapBytesInUse() == before;
    }

    EXPECT_TRUE (unchanged);
    EXPECT_EQ (pool->getNumRecords(), 8);
    EXPECT_EQ (pool->getNumFreeRecords(), 8);
}

TEST_F (AudioScratchBufferTest, NewLoanHoldsWhatThePreviousUserLeft)
{
    {
        AudioScratchBuffer s (2, 100);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 100; ++i)
                s.buffer.setSample (ch, i, (float) (ch * 1000 + i));
    }

    AudioScratchBuffer s (2, 100);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ (s.buffer.getSample (ch, i), (float) (ch * 1000 + i));
}

TEST_F (AudioScratchBufferTest, ConcurrentBorrowersNeverShareARecord)
{
    constexpr int numThreads = 8;
    constexpr int numRounds = 5000;
    std::atomic<bool> clash { false };
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
    {
        threads.emplace_back ([t, &clash]
        {
            const float mark = (float) (t + 1);

            for (int i = 0; i < numRounds; ++i)
            {
                AudioScratchBuffer s (2, 64 + (i % 7) * 64);
                auto* p = s.buffer.getWritePointer (1);
                const int n = s.buffer.getNumSamples();
                juce::FloatVectorOperations::fill (p, mark, n);
                std::this_thread::yield();

                for (int k = 0; k < n; ++k)
                    if (p[k] != mark)
                        clash = true;
            }
        });
    }

    for (auto& t : threads)
        t.join();

    EXPECT_FALSE (clash.load());
    EXPECT_LE (pool->getNumRecords(), 8 + numThreads);
    EXPECT_EQ (pool->getNumFreeRecords(), pool->getNumRecords());
}

TEST_F (AudioScratchBufferTest, DeletedPoolIsRebuiltOnTheNextLoan)
{
    {
        AudioScratchBuffer a (2, 10), b (2, 10), c (2, 10), d (2, 10), e (2, 10),
                           f (2, 10), g (2, 10), h (2, 10), i (2, 10);
    }

    EXPECT_EQ (pool->getNumRecords(), 9);

    delete pool;   // as juce::DeletedAtShutdown::deleteAll would

    AudioScratchBuffer s (2, 10);
    auto* rebuilt = BufferList::getInstance();
    ASSERT_NE (rebuilt, nullptr);
    EXPECT_EQ (rebuilt->getNumRecords(), 8);
    EXPECT_EQ (rebuilt->getNumFreeRecords(), 7);
}
