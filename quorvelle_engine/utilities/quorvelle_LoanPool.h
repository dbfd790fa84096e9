// A pool of reusable records that threads borrow and give back without a lock.
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace quorvelle_engine
{

/** Records lent to one borrower at a time, on any thread, without a lock.

    A record is claimed with one atomic exchange of its free flag and given back with
    one store. Each thread first tries the record it last borrowed at the same depth of
    nested loans, so that threads borrowing side by side keep to records of their own:
    no two of them fight over one flag, and a record's memory stays in its thread's
    cache. When that record is busy the oldest free one is taken; when none is free a
    new record is appended (the pool never shrinks). Past MaxRecords records, a new
    record is lent outside the pool and deleted when it is given back.

    Record must have a default constructor, a `std::atomic<bool> isFree` (best on a cache
    line of its own) and a `bool isPooled`.
*/
template <typename Record, int MaxRecords>
class LoanPool
{
public:
    explicit LoanPool (int numInitialRecords)
        : records (new std::atomic<Record*>[(size_t) MaxRecords])
    {
        for (int i = 0; i < MaxRecords; ++i)
            records[(size_t) i].store (nullptr, std::memory_order_relaxed);

        numInitialRecords = std::min (numInitialRecords, MaxRecords);

        for (int i = 0; i < numInitialRecords; ++i)
            records[(size_t) i].store (new Record(), std::memory_order_relaxed);

        numRecords.store (numInitialRecords, std::memory_order_release);
    }

    /** Frees the records from the last to the first. No loan may outlive the pool. */
    ~LoanPool()
    {
        for (int i = numRecords.load(); --i >= 0;)
            delete records[(size_t) i].exchange (nullptr);
    }

    /** A record marked in use (see the class comment for which one). */
    Record* borrow()
    {
        auto& hints = getHints();
        auto& hint = hints.current();
        Record* r = tryToClaim (hint, hint);

        for (int i = 0, n = numRecords.load (std::memory_order_acquire); r == nullptr && i < n; ++i)
            r = tryToClaim (i, hint);

        if (r == nullptr)
            r = addRecord (hint);

        ++hints.depth;
        return r;
    }

    /** Gives a borrowed record back, on any thread. */
    static void giveBack (Record* r) noexcept
    {
        auto& hints = getHints();

        if (hints.depth > 0)
            --hints.depth;

        if (r->isPooled)
            r->isFree.store (true, std::memory_order_release);
        else
            delete r;
    }

    /** The number of records in the pool, free or not. */
    int getNumRecords() const noexcept    { return numRecords.load (std::memory_order_acquire); }

    /** The number of records nobody holds. */
    int getNumFreeRecords() const noexcept
    {
        int n = 0;

        for (int i = 0, num = numRecords.load (std::memory_order_acquire); i < num; ++i)
            if (auto* r = records[(size_t) i].load (std::memory_order_acquire))
                if (r->isFree.load (std::memory_order_acquire))
                    ++n;

        return n;
    }

private:
    /** Per thread and pool type, at each depth of nested loans, the index of the record
        last borrowed at that depth.
    */
    struct Hints
    {
        static constexpr int maxDepth = 16;
        int depth = 0;
        int indexAtDepth[maxDepth] = { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };

        /** Loans nested deeper than maxDepth share the last hint. */
        int& current() noexcept    { return indexAtDepth[std::min (depth, maxDepth - 1)]; }
    };

    static Hints& getHints() noexcept
    {
        thread_local Hints hints;
        return hints;
    }

    Record* tryToClaim (int index, int& hint) noexcept
    {
        if (index < 0 || index >= numRecords.load (std::memory_order_acquire))
            return nullptr;

        auto* r = records[(size_t) index].load (std::memory_order_acquire);

        // Read before the exchange, so that looking at a busy record never takes its line.
        if (r != nullptr && r->isFree.load (std::memory_order_relaxed)
             && r->isFree.exchange (false, std::memory_order_acquire))
        {
            hint = index;
            return r;
        }

        return nullptr;
    }

    Record* addRecord (int& hint)
    {
        auto r = std::make_unique<Record>();
        r->isFree.store (false, std::memory_order_relaxed);

        const std::lock_guard<std::mutex> sl (growthLock);
        const int index = numRecords.load (std::memory_order_relaxed);

        if (index >= MaxRecords)
        {
            r->isPooled = false;
            return r.release();
        }

        records[(size_t) index].store (r.get(), std::memory_order_release);
        numRecords.store (index + 1, std::memory_order_release);
        hint = index;
        return r.release();
    }

    std::unique_ptr<std::atomic<Record*>[]> records;   // the first numRecords are set
    std::atomic<int> numRecords { 0 };
    std::mutex growthLock;                             // serialises appending records

    LoanPool (const LoanPool&) = delete;
    LoanPool& operator= (const LoanPool&) = delete;
};

} // namespace quorvelle_engine
