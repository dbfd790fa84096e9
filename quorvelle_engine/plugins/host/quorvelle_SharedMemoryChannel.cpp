// The shared-memory call channel between the application and its plug-in host child.

#include <quorvelle_engine/plugins/host/quorvelle_SharedMemoryChannel.h>

#include <boost/interprocess/managed_shared_memory.hpp>
#include <boost/interprocess/permissions.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <linux/futex.h>
#include <mutex>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace bi = boost::interprocess;

namespace quorvelle_engine
{

// Carries calls between two processes through one shared segment, using futex words for locks and
// waits. The parent builds the queues, call blocks and pool blocks in advance; the child maps them
// and checks that they lie inside the segment. A Call claims a lane or uses its own small area,
// then post moves a block from the free list to the queue. A call thread of the other end pops it,
// runs a copy of its arguments and completes it. A call that timed out keeps its block and lane
// out of use until the other end has completed it.
const char* const SharedMemoryChannel::namePrefix = "quorvelle_ipc_";

// Gives the number of argument bytes at the front of a child call's area. Call::send uses it to
// find where the reply starts: parameterChanged gives 8, so its reply begins at byte 8. A type not
// listed gives -1, which send turns into 0.
int getChildCallArgumentSize (std::int32_t type) noexcept
{
    switch ((ChildCall) type)
    {
        case ChildCall::parameterChanged:       return 8;
        case ChildCall::getPlayHeadPosition:    return 4;
        case ChildCall::getTempoAt:             return 8;
        case ChildCall::getAutomationState:     return 0;
        case ChildCall::getLastWindowBounds:    return 0;
        case ChildCall::setLastWindowBounds:    return 16;
        case ChildCall::closeWindowExplicitly:  return 0;
        case ChildCall::keyPressed:             return 12;
        case ChildCall::keyStateChanged:        return 1;
        case ChildCall::isEditShowing:          return 0;
        case ChildCall::setWindowFlag:          return 1;
        case ChildCall::getWindowFlag:          return 0;
        default:                                return -1;
    }
}

namespace
{
    /** "QVQ3" in the header's last reserved bytes: the layout of this system. */
    constexpr std::uint32_t layoutMagic = 0x33515651;

    /** How long one wait lasts at most, so that a flag set without a wake-up (the
        channel closed at this end, or a word the other end spoilt) is seen within it.
    */
    constexpr int waitSliceMs = 20;

    /** How long a call thread waits for a call before it looks whether the other end
        is still there.
    */
    constexpr int callThreadWaitMs = 100;

    using Deadline = timespec;

    // Uses the monotonic clock because FUTEX_WAIT_BITSET measures its absolute timeout against
    // that clock. A negative wait counts as 0, which makes the deadline the present moment.
    Deadline deadlineIn (int ms) noexcept
    {
        timespec t {};
        ::clock_gettime (CLOCK_MONOTONIC, &t);
        // The sum is split into seconds and a rest because the kernel refuses a tv_nsec of
        // 1000000000 or more. With tv_nsec at 900000000 and a wait of 250 ms, ns is 1150000000:
        // one second is added and 150000000 ns remain.
        const auto ns = (long long) t.tv_nsec + (long long) std::max (0, ms) * 1000000LL;
        t.tv_sec += (time_t) (ns / 1000000000LL);
        t.tv_nsec = (long) (ns % 1000000000LL);
        return t;
    }

    bool isBefore (const Deadline& a, const Deadline& b) noexcept
    {
        return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
    }

    // Gives the earlier of the caller's deadline and 20 ms from now. With 500 ms left the sleep
    // ends after 20 ms and the caller's loop tests its conditions again; with 5 ms left it ends
    // after 5.
    Deadline nextSlice (const Deadline& deadline) noexcept
    {
        const auto slice = deadlineIn (waitSliceMs);
        return isBefore (slice, deadline) ? slice : deadline;
    }

    // A deadline equal to the present moment counts as passed, so a wait of 0 ms leads to no
    // sleep.
    bool hasPassed (const Deadline& deadline) noexcept
    {
        return ! isBefore (deadlineIn (0), deadline);
    }

    /** Sleeps while the word holds the value, until the absolute monotonic deadline;
        returns early when woken, when the word differs, or spuriously.
    */
    void futexWait (std::atomic<std::uint32_t>& word, std::uint32_t expected, const Deadline& deadline) noexcept
    {
        ::syscall (SYS_futex, reinterpret_cast<std::uint32_t*> (&word), FUTEX_WAIT_BITSET, expected,
                   &deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
    }

    // Neither the wake nor the wait uses the private futex flag, since the sleeper may be in the
    // other process and a private futex would not find it.
    void futexWake (std::atomic<std::uint32_t>& word, int count) noexcept
    {
        ::syscall (SYS_futex, reinterpret_cast<std::uint32_t*> (&word), FUTEX_WAKE, count, nullptr, nullptr, 0);
    }

    static_assert (std::atomic<std::uint32_t>::is_always_lock_free && std::atomic<std::int32_t>::is_always_lock_free
                     && std::atomic<bool>::is_always_lock_free && sizeof (std::atomic<std::uint32_t>) == 4,
                   "the channel's words are shared between processes and must not need a lock");
}

//==============================================================================
/** A distance in bytes from the pointer's own address to its target; 1 is null. The
    target is only ever used after the reader checked it against its own blocks.
*/
struct OffsetPointer
{
    // The null value is 1 because 0 is a real distance, that of a pointer to itself.
    std::int64_t distance = 1;

    void set (const void* target) noexcept
    {
        // The distance counts from this field, so it holds in both processes even when they map
        // the segment at different addresses: a pointer at offset 100 with its target at offset
        // 400 stores 300. Copying the struct to another place copies the 300 and so names another
        // target. Call set at the new place instead, and pass these pointers by reference.
        distance = target == nullptr ? 1 : (std::int64_t) ((std::uintptr_t) target - (std::uintptr_t) this);
    }

    bool isNull() const noexcept                    { return distance == 1; }

    // Gives a number, not a pointer, so that a distance written by the other end can be checked
    // against a range before anything is read through it.
    std::uintptr_t getAddress() const noexcept      { return (std::uintptr_t) this + (std::uintptr_t) distance; }
};

static_assert (sizeof (OffsetPointer) == 8);

/** A lock of the segment in a 64-byte slot: a futex word (0 free, 1 held, 2 held with
    waiters), taken only with a deadline. A holder that died or a word that the other end
    spoilt makes the taking fail at the deadline, never hang.
*/
struct SharedLock
{
    std::atomic<std::uint32_t> word { 0 };
    char reserved[60] {};

    // The first attempt, 0 to 1, needs no system call. Later attempts write 2, which tells the
    // holder that its unlock has to wake a sleeper.
    bool lockUntil (const Deadline& deadline) noexcept
    {
        std::uint32_t c = 0;

        if (word.compare_exchange_strong (c, 1, std::memory_order_acquire))
            return true;

        for (;;)
        {
            // An exchange that returns 0 has taken the lock but leaves 2 in the word, as this
            // thread cannot know whether others still sleep. Its unlock may then send one needless
            // wake, which is better than leaving a sleeper behind.
            if (c != 2)
                c = word.exchange (2, std::memory_order_acquire);

            if (c == 0)
                return true;

            if (hasPassed (deadline))
                return false;

            // The kernel sleeps only if the word is still 2. When the holder has unlocked since
            // the exchange, the word differs and the call returns at once, so that unlock is not
            // missed.
            futexWait (word, 2, nextSlice (deadline));
            c = word.exchange (2, std::memory_order_acquire);

            if (c == 0)
                return true;
        }
    }

    // Sets the word to 0 before the wake, so that the woken thread can take it. An old value of 1
    // means that nobody announced a wait, and the system call is saved. Only the holder may call
    // this, as the word does not record who took the lock.
    void unlock() noexcept
    {
        if (word.exchange (0, std::memory_order_release) == 2)
            futexWake (word, 1);
    }
};

/** A condition of the segment in a 48-byte slot: a futex sequence word that every
    notification counts up. A waiter takes the value, checks its own condition, and
    sleeps while the value is unchanged, until its own deadline.
*/
struct SharedCondition
{
    std::atomic<std::uint32_t> sequence { 0 };
    char reserved[44] {};

    // Must be taken before the waiter looks at its condition. A notification that comes between
    // the look and the sleep then changes the sequence, and the sleep ends at once. In the other
    // order it would be noticed only when the slice ends.
    std::uint32_t snapshot() const noexcept                         { return sequence.load (std::memory_order_acquire); }
    void waitUntil (std::uint32_t snap, const Deadline& d) noexcept { futexWait (sequence, snap, nextSlice (d)); }

    void notify (int count) noexcept
    {
        // Callers change the shared state first and notify afterwards, so a waiter that sees the
        // new count also sees that change. The count may wrap round, since waiters only compare it
        // for equality.
        sequence.fetch_add (1, std::memory_order_release);
        futexWake (sequence, count);
    }
};

static_assert (sizeof (SharedLock) == 64 && sizeof (SharedCondition) == 48);

// numAttached is 1 once the parent has filled the segment and 2 when a child has passed its
// checks; call threads that find it below 2 end. The sizes 4 + 4 + 1 + 3 + 4 make the 16 bytes of
// the layout, so the reserved bytes have to stay.
struct SegmentHeader
{
    std::atomic<std::int32_t> numAttached { 0 };
    std::atomic<std::int32_t> childProcessId { 0 };     // reserved in the layout: the child's id
    std::atomic<bool> closed { false };
    char reserved[3] {};
    std::uint32_t magic = layoutMagic;                  // reserved in the layout: this system's mark
};

struct SharedMemoryAllocator
{
    OffsetPointer manager;
};

// Holds two chains that both run through QueuedCall::next: the posted calls from firstCall to
// lastCall, guarded by queueLock, and the free blocks from firstFreeCall, guarded by freeListLock.
// A block must be in one chain at most, or linking it into the second would cut the first. An
// empty call chain has both of its ends null.
struct CallQueue
{
    OffsetPointer allocator;
    OffsetPointer header;
    SharedLock freeListLock;
    SharedLock queueLock;
    OffsetPointer firstCall;
    OffsetPointer lastCall;
    OffsetPointer firstFreeCall;
    std::int32_t numQueuedCalls = 0;
    std::int32_t reserved = 0;
    SharedCondition callAvailable;
    SharedLock callAvailableLock;
    std::int64_t waitingCalls[SharedMemoryChannel::numWaitingCallSlots] {};   // segment offsets of waited-for calls; 0 free
    SharedLock waitingCallsLock;
};

// One call on its way. doneCount is -1 from the posting until the serving end adds 1, so 0 or more
// means completed. With releaseWhenDone set nobody waits for the call, and the serving end puts
// the block back on the free list.
struct QueuedCall
{
    QuorvelleArgs args;
    bool releaseWhenDone = false;
    char reserved[7] {};
    OffsetPointer next;
    std::atomic<std::int32_t> doneCount { 0 };
    std::int32_t reserved2 = 0;
    SharedLock doneLock;
    SharedCondition doneCondition;
};

// Describes one data area of the segment. isFree matters only for the memory pool's slots from 1
// on, which are lent out; the other areas belong to a lane for as long as the segment lives.
struct PoolBlock
{
    std::uint64_t slot = 0;
    std::uint64_t size = 0;
    std::uint64_t capacity = 0;
    OffsetPointer data;
    std::atomic<bool> isFree { true };
    char reserved[7] {};
};

struct MemoryBlockPool
{
    OffsetPointer blocks[SharedMemoryChannel::numPoolSlots];
    SharedLock lock;
    OffsetPointer allocator;
};

static_assert (sizeof (SegmentHeader) == 16, "the header is part of the shared format");
static_assert (sizeof (SharedMemoryAllocator) == 8);
// The table of waiting calls fills 688 - 288 = 400 bytes, which is 50 slots of 8. Another slot
// count, lock size or field order shifts the offsets, and the two ends would then read different
// fields.
static_assert (sizeof (CallQueue) == 752, "the call queue is part of the shared format");
static_assert (offsetof (CallQueue, freeListLock) == 16 && offsetof (CallQueue, queueLock) == 80
                 && offsetof (CallQueue, firstCall) == 144 && offsetof (CallQueue, numQueuedCalls) == 168
                 && offsetof (CallQueue, callAvailable) == 176 && offsetof (CallQueue, callAvailableLock) == 224
                 && offsetof (CallQueue, waitingCalls) == 288 && offsetof (CallQueue, waitingCallsLock) == 688);
// The parts are 40 bytes of arguments, 8 for the flag and its padding, 8 for next, 8 for the count
// and its padding, 64 for the lock and 48 for the condition, 176 in all.
static_assert (sizeof (QueuedCall) == 176, "the call block is part of the shared format");
static_assert (offsetof (QueuedCall, releaseWhenDone) == 40 && offsetof (QueuedCall, next) == 48
                 && offsetof (QueuedCall, doneCount) == 56 && offsetof (QueuedCall, doneLock) == 64
                 && offsetof (QueuedCall, doneCondition) == 128);
// The 256 bytes before the lock are 32 block pointers of 8, so the layout fixes numPoolSlots at
// 32. The lock adds 64 and the allocator pointer 8, which makes 328.
static_assert (sizeof (MemoryBlockPool) == 328 && offsetof (MemoryBlockPool, lock) == 256);
static_assert (offsetof (PoolBlock, size) == 8 && offsetof (PoolBlock, data) == 24 && offsetof (PoolBlock, isFree) == 32);

//==============================================================================
struct SharedMemoryChannel::Segment
{
    std::shared_ptr<bi::managed_shared_memory> memory;   // shared with a test's child end
    char* base = nullptr;
    std::size_t size = 0;

    bool contains (std::uintptr_t address, std::size_t length) const noexcept
    {
        const auto start = (std::uintptr_t) base;
        // Compares differences instead of adding address and length, as that sum could wrap round
        // for a spoilt address. With a size of 1000 and a length of 40, the last offset accepted
        // is 960.
        return address >= start && length <= size && address - start <= size - length;
    }
};

/** What one end keeps of the queues for itself: where the call blocks of each queue
    lie, which of its own blocks are out, the calls it gave up waiting for, and the locks
    of its lanes. None of it is in the segment.
*/
struct SharedMemoryChannel::Queues
{
    struct Range
    {
        std::uintptr_t begin = 0, end = 0;
        // At the parent the stride is the size of a whole block, so only true block starts pass.
        // The child does not know where the blocks lie, keeps the whole segment as its range and
        // asks only for alignment.
        std::size_t stride = alignof (QueuedCall);

        // Tells an empty link from a bad one: both return null, but only the bad one clears valid.
        // Callers have to look at valid before they take null as the end of a chain.
        QueuedCall* find (const OffsetPointer& p, bool& valid) const noexcept
        {
            valid = true;

            if (p.isNull())
                return nullptr;

            const auto a = p.getAddress();

            // Asks that the whole block fits before end and starts on a stride. With a stride of
            // 176, begin + 352 is the third block, while begin + 360 is refused because 8 bytes
            // are left over.
            if (a < begin || a >= end || end - a < sizeof (QueuedCall) || (a - begin) % stride != 0)
            {
                valid = false;
                return nullptr;
            }

            return reinterpret_cast<QueuedCall*> (a);
        }

        // Meaningful only at the parent, where begin is the first block of an array. At the child
        // begin is the start of the segment, so callers test isMaster first.
        int indexOf (const QueuedCall* c) const noexcept
        {
            return (int) (((std::uintptr_t) c - begin) / sizeof (QueuedCall));
        }
    };

    // The parent's outgoing blocks are those of masterCallQueue and its incoming ones those of
    // slaveCallQueue; the child uses the same two queues the other way round.
    Range outgoing, incoming;

    /** The parent's record of its own blocks that are out of the free list. */
    std::atomic<bool> outgoingInUse[numCallBlocksPerQueue] {};

    struct Abandoned
    {
        QueuedCall* call = nullptr;
        int lane = noLane;
    };

    juce::SpinLock abandonedLock;
    Abandoned abandoned[numCallBlocksPerQueue];

    /** Keeps a block out of the free list until the other end completes its call. */
    void abandon (QueuedCall* call, int lane) noexcept
    {
        const juce::SpinLock::ScopedLockType sl (abandonedLock);

        for (auto& a : abandoned)
            if (a.call == nullptr)
            {
                // A null call marks a free entry, and there are as many entries as a queue has
                // blocks. A lane of noLane keeps the block out without making any lane busy.
                a.call = call;
                a.lane = lane;
                return;
            }
    }

    // Lets one thread at a time use a lane's data. A std::timed_mutex must be unlocked by the
    // thread that locked it, so a Call with a lane has to be destroyed on the thread that made it.
    std::timed_mutex laneLocks[numParentLanes];
};

//==============================================================================
class SharedMemoryChannel::CallThread  : public juce::Thread
{
public:
    explicit CallThread (SharedMemoryChannel& c) : juce::Thread ("Call Thread"), channel (c) {}

    ~CallThread() override
    {
        signalThreadShouldExit();

        // This is the queue that serveOne reads at this end: the parent serves the slave queue,
        // the child the master queue.
        if (auto* q = channel.isMaster ? channel.slaveCallQueue : channel.masterCallQueue)
            q->callAvailable.notify (INT_MAX);

        // The loop sees the exit signal only between two calls of serveOne, so a call that is
        // running gets up to 5 seconds to finish.
        stopThread (5000);
    }

    void run() override
    {
        while (! threadShouldExit() && ! channel.isClosed())
        {
            if (channel.serveOne (callThreadWaitMs))
                continue;

            // The other process is gone or never came.
            std::atomic_thread_fence (std::memory_order_seq_cst);

            // Looked at only after serveOne took nothing, so calls already queued are still served
            // when the count has dropped.
            if (channel.header == nullptr || channel.header->numAttached.load() < 2)
                return;
        }
    }

private:
    SharedMemoryChannel& channel;
};

//==============================================================================
SharedMemoryChannel::SharedMemoryChannel (bool master)
    : isMaster (master), segment (std::make_unique<Segment>()), queues (std::make_unique<Queues>())
{
}

SharedMemoryChannel::~SharedMemoryChannel()
{
    // The call threads must end first, as they use the header, the queues and the mapping that go
    // away below.
    setNumCallThreads (0);

    // A null header means that making or opening failed before this end was counted in, so there
    // is nothing to take off.
    if (header != nullptr)
        header->numAttached.fetch_sub (1);

    if (isMaster)
        removeName();

    segment.reset();
}

// The names given to Boost appear as files in this folder on Linux, which lets the checks and the
// clean-up work on plain files.
juce::File SharedMemoryChannel::getSegmentFolder()
{
    return juce::File ("/dev/shm");
}

char* SharedMemoryChannel::getMappedAddress() const noexcept
{
    return segment->base;
}

//==============================================================================
bool SharedMemoryChannel::isValidName (const juce::String& n)
{
    if (! n.startsWith (namePrefix))
        return false;

    const auto rest = n.substring ((int) std::strlen (namePrefix));
    const auto pid = rest.upToFirstOccurrenceOf ("_", false, false);
    const auto random = rest.fromFirstOccurrenceOf ("_", false, false);

    // Accepts the prefix, a process id of 1 to 10 digits, an underscore and 32 lower-case hex
    // digits, such as quorvelle_ipc_4242_ followed by the digits. No slash can pass, so a name
    // that was accepted cannot lead out of the segment folder.
    return pid.isNotEmpty() && pid.length() <= 10 && pid.containsOnly ("0123456789")
            && random.length() == 32 && random.containsOnly ("0123456789abcdef");
}

namespace
{
    bool isPrivateFile (const juce::String& path, juce::String& error)
    {
        struct stat st {};

        // lstat does not follow a symbolic link, so a link is seen as itself and fails the test
        // for a regular file below.
        if (::lstat (path.toRawUTF8(), &st) != 0)
        {
            error = "the segment does not exist";
            return false;
        }

        if (! S_ISREG (st.st_mode))
            error = "the segment is not a regular file";
        else if (st.st_uid != ::geteuid())
            error = "the segment belongs to another user";
        else if ((st.st_mode & 07777) != 0600)
            error = "the segment may be used by other users (mode " + juce::String::toHexString ((int) (st.st_mode & 07777)) + ")";
        else if ((std::size_t) st.st_size != SharedMemoryChannel::segmentSize)
            error = "the segment has the wrong size";
        else
            return true;

        return false;
    }

    // Returns 32 hex digits for 16 random bytes, or an empty string when the system gives none;
    // makeSegment tells the two apart by the length.
    juce::String randomHex128()
    {
        unsigned char bytes[16] {};
        std::size_t got = 0;

        while (got < sizeof (bytes))
        {
            // getrandom may return fewer bytes than asked for or be interrupted by a signal, so
            // the loop goes on from the bytes it already has.
            const auto n = ::getrandom (bytes + got, sizeof (bytes) - got, 0);

            if (n < 0)
            {
                if (errno == EINTR)
                    continue;

                return {};
            }

            got += (std::size_t) n;
        }

        return juce::String::toHexString (bytes, (int) sizeof (bytes), 0);
    }
}


namespace
{
    template <typename Type>
    Type* constructInSegment (bi::managed_shared_memory& m, const char* objectName)
    {
        auto* object = m.construct<Type> (objectName)();

        // Boost returns null when the name is taken already. Throwing here lets the one catch in
        // makeSegment handle this together with Boost's own exceptions.
        if (object == nullptr)
            throw std::runtime_error (std::string ("the object ") + objectName + " could not be made");

        return object;
    }

    template <typename Type>
    Type* findInSegment (bi::managed_shared_memory& m, const char* objectName)
    {
        const auto found = m.find<Type> (objectName);
        // The second value is the number of elements; anything but 1 means that the name is
        // missing or belongs to an array, and is refused.
        return found.second == 1 ? found.first : nullptr;
    }

    void initialiseQueue (CallQueue& q, SharedMemoryAllocator& allocator, SegmentHeader& header,
                          QueuedCall* blocks, int numBlocks)
    {
        q.allocator.set (&allocator);
        q.header.set (&header);
        q.firstCall.set (nullptr);
        q.lastCall.set (nullptr);

        // Every block starts on the free list: no end ever allocates from the segment
        // once the other has attached.
        for (int i = numBlocks; --i >= 0;)
        {
            // Links each block to the one after it and the last to null: three blocks give 0 to 1
            // to 2 to null, with block 0 as the head.
            blocks[i].next.set (i + 1 < numBlocks ? &blocks[i + 1] : nullptr);
        }

        q.firstFreeCall.set (numBlocks > 0 ? &blocks[0] : nullptr);
    }

    PoolBlock* makePoolBlock (bi::managed_shared_memory& m, MemoryBlockPool& pool, int slot, std::size_t capacity)
    {
        auto* block = new (m.allocate (sizeof (PoolBlock))) PoolBlock();
        block->slot = (std::uint64_t) slot;
        block->capacity = capacity;
        block->data.set (m.allocate (capacity));
        pool.blocks[slot].set (block);
        return block;
    }
}

std::unique_ptr<SharedMemoryChannel> SharedMemoryChannel::create (juce::String& error)
{
    std::unique_ptr<SharedMemoryChannel> c (new SharedMemoryChannel (true));

    // On failure the half-made channel is destroyed here, and its destructor also removes the
    // segment's name.
    if (! c->makeSegment (error))
        return {};

    return c;
}

std::unique_ptr<SharedMemoryChannel> SharedMemoryChannel::open (const juce::String& segmentName, juce::String& error)
{
    std::unique_ptr<SharedMemoryChannel> c (new SharedMemoryChannel (false));

    if (! c->openSegment (segmentName, error))
        return {};

    return c;
}

bool SharedMemoryChannel::makeSegment (juce::String& error)
{
    jassert (isMaster);
    const auto random = randomHex128();

    if (random.length() != 32)
    {
        error = "no random name could be drawn for the segment";
        return false;
    }

    // The process id in the name lets removeStaleSegments find out later whether the maker still
    // runs.
    name = juce::String (namePrefix) + juce::String ((int) ::getpid()) + "_" + random;

    try
    {
        bi::permissions perms;
        perms.set_permissions (0600);
        segment->memory = std::make_unique<bi::managed_shared_memory> (bi::create_only, name.toRawUTF8(), segmentSize, nullptr, perms);
        auto& m = *segment->memory;
        segment->base = static_cast<char*> (m.get_address());
        segment->size = m.get_size();

        header = constructInSegment<SegmentHeader> (m, "SegmentHeader");
        auto* allocator = constructInSegment<SharedMemoryAllocator> (m, "SharedMemoryAllocator");
        allocator->manager.set (m.get_segment_manager());
        slaveCallQueue = constructInSegment<CallQueue> (m, "SlaveCallQueue");
        masterCallQueue = constructInSegment<CallQueue> (m, "MasterCallQueue");

        // Makes one queue's blocks as a single array and records its bounds, which gives the
        // parent a stricter test for block pointers than the child has.
        auto makeBlocks = [&m] (Queues::Range& range)
        {
            auto* blocks = static_cast<QueuedCall*> (m.allocate (sizeof (QueuedCall) * numCallBlocksPerQueue));

            for (int i = 0; i < numCallBlocksPerQueue; ++i)
                new (blocks + i) QueuedCall();

            range.begin = (std::uintptr_t) blocks;
            range.end = range.begin + sizeof (QueuedCall) * numCallBlocksPerQueue;
            range.stride = sizeof (QueuedCall);
            return blocks;
        };

        initialiseQueue (*masterCallQueue, *allocator, *header, makeBlocks (queues->outgoing), numCallBlocksPerQueue);
        initialiseQueue (*slaveCallQueue, *allocator, *header, makeBlocks (queues->incoming), numCallBlocksPerQueue);

        audioPool = constructInSegment<MemoryBlockPool> (m, "quorvelleAudioPool");
        memoryPool = constructInSegment<MemoryBlockPool> (m, "quorvelleMemoryPool");

        for (auto* pool : { audioPool, memoryPool })
            pool->allocator.set (allocator);

        for (int slot = 0; slot < numPoolSlots; ++slot)
        {
            auto* audio = makePoolBlock (m, *audioPool, slot, audioCapacity);
            // Audio slot n serves lane n + 1, because lane 0 is the control lane and takes its
            // data from slot 0 of the memory pool. With 32 slots the audio lanes are 1 to 32.
            laneData[slot + 1] = reinterpret_cast<char*> (audio->data.getAddress());
            laneCapacity[slot + 1] = audioCapacity;

            auto* memory = makePoolBlock (m, *memoryPool, slot, slot == 0 ? controlCapacity : memoryBlockCapacity);

            if (slot == 0)
            {
                laneData[0] = reinterpret_cast<char*> (memory->data.getAddress());
                laneCapacity[0] = controlCapacity;
                // Marks the control lane's block as taken for good; takeMemoryBlock also starts at
                // slot 1.
                memory->isFree = false;
            }
            else
            {
                memoryBlocks[slot] = reinterpret_cast<char*> (memory->data.getAddress());
            }
        }

        header->numAttached = 1;
    }
    catch (const std::exception& e)
    {
        error = juce::String ("the segment could not be made: ") + e.what();
        // A null header makes isClosed return true and keeps the destructor from writing to a
        // count in a segment that was never finished.
        header = nullptr;
        masterCallQueue = slaveCallQueue = nullptr;
        return false;
    }

    // Checks the parent's own segment by the same rules that the child applies, so that a wrong
    // mode or size shows here and not only when the child refuses it.
    if (! isPrivateFile (getSegmentFolder().getChildFile (name).getFullPathName(), error))
        return false;

    // With no child attached these threads end by themselves after a wait of about 100 ms. A later
    // call of setNumCallThreads replaces those that ended.
    setNumCallThreads (defaultNumCallThreads);
    return true;
}

bool SharedMemoryChannel::findObjects (const Segment& mapping, juce::String& error)
{
    auto& m = *mapping.memory;
    segment->base = static_cast<char*> (m.get_address());
    segment->size = m.get_size();

    if (m.get_size() != segmentSize)
    {
        error = "the segment has the wrong size";
        return false;
    }

    auto* h = findInSegment<SegmentHeader> (m, "SegmentHeader");
    masterCallQueue = findInSegment<CallQueue> (m, "MasterCallQueue");
    slaveCallQueue = findInSegment<CallQueue> (m, "SlaveCallQueue");
    audioPool = findInSegment<MemoryBlockPool> (m, "quorvelleAudioPool");
    memoryPool = findInSegment<MemoryBlockPool> (m, "quorvelleMemoryPool");

    if (h == nullptr || h->magic != layoutMagic || findInSegment<SharedMemoryAllocator> (m, "SharedMemoryAllocator") == nullptr)
    {
        error = "the segment has no header of this system";
        return false;
    }

    if (masterCallQueue == nullptr || slaveCallQueue == nullptr || audioPool == nullptr || memoryPool == nullptr)
    {
        error = "the segment's call queues or pools are missing";
        return false;
    }

    // Any block of the segment may be a call block at this end: each is checked to
    // lie inside it.
    for (auto* range : { &queues->outgoing, &queues->incoming })
    {
        // The child is not told where the parent put its blocks, so its range is the whole
        // segment, with the block's alignment as the stride.
        range->begin = (std::uintptr_t) segment->base;
        range->end = range->begin + segment->size;
        range->stride = alignof (QueuedCall);
    }

    auto resolveBlock = [this] (const MemoryBlockPool& pool, int slot, std::size_t capacity) -> char*
    {
        const auto& p = pool.blocks[slot];

        if (p.isNull() || ! segment->contains (p.getAddress(), sizeof (PoolBlock)))
            return nullptr;

        const auto& block = *reinterpret_cast<const PoolBlock*> (p.getAddress());

        // The stored capacity must equal the one this end expects, since laneCapacity is set from
        // this end's constant and later size checks rely on it.
        if (block.capacity != capacity || block.data.isNull() || ! segment->contains (block.data.getAddress(), capacity))
            return nullptr;

        return reinterpret_cast<char*> (block.data.getAddress());
    };

    for (int slot = 0; slot < numPoolSlots; ++slot)
    {
        laneData[slot + 1] = resolveBlock (*audioPool, slot, audioCapacity);
        laneCapacity[slot + 1] = audioCapacity;

        if (slot == 0)
        {
            laneData[0] = resolveBlock (*memoryPool, 0, controlCapacity);
            laneCapacity[0] = controlCapacity;
        }
        else
        {
            memoryBlocks[slot] = resolveBlock (*memoryPool, slot, memoryBlockCapacity);
        }

        // One missing area fails the whole opening, so once attached no lane and no lendable block
        // has a null address.
        if (laneData[slot + 1] == nullptr || (slot == 0 ? laneData[0] : memoryBlocks[slot]) == nullptr)
        {
            error = "a pool block lies outside the segment";
            return false;
        }
    }

    // Set last, after every check. Until then isClosed returns true, and a channel that fails
    // earlier does not take off a count it never added.
    header = h;
    header->numAttached.fetch_add (1);
    return true;
}

// Makes a child end in the same process on the parent's mapping. It starts no call threads, so a
// test has to call serveOne or setNumCallThreads itself. Returns null at a child end or without a
// mapping.
std::unique_ptr<SharedMemoryChannel> SharedMemoryChannel::openChildEndForTests (juce::String& error)
{
    if (! isMaster || segment->memory == nullptr)
        return {};

    std::unique_ptr<SharedMemoryChannel> c (new SharedMemoryChannel (false));
    c->name = name;
    c->nameRemoved = true;
    c->segment->memory = segment->memory;

    if (! c->findObjects (*segment, error))
        return {};

    return c;
}

// The name and then the file are checked before Boost maps anything, and the call threads start
// only when all objects have been found.
bool SharedMemoryChannel::openSegment (const juce::String& segmentName, juce::String& error)
{
    jassert (! isMaster);

    if (! isValidName (segmentName))
    {
        error = "the segment's name is not one of this system";
        return false;
    }

    if (! isPrivateFile (getSegmentFolder().getChildFile (segmentName).getFullPathName(), error))
        return false;

    name = segmentName;

    try
    {
        segment->memory = std::make_unique<bi::managed_shared_memory> (bi::open_only, segmentName.toRawUTF8());

        if (! findObjects (*segment, error))
            return false;
    }
    catch (const std::exception& e)
    {
        error = juce::String ("the segment could not be opened: ") + e.what();
        header = nullptr;
        return false;
    }

    setNumCallThreads (defaultNumCallThreads);
    return true;
}

int SharedMemoryChannel::removeStaleSegments()
{
    int removed = 0;
    auto* dir = ::opendir (getSegmentFolder().getFullPathName().toRawUTF8());

    if (dir == nullptr)
        return 0;

    juce::StringArray stale;

    while (auto* entry = ::readdir (dir))
    {
        const juce::String n (entry->d_name);

        if (! isValidName (n))
            continue;

        const int pid = n.substring ((int) std::strlen (namePrefix)).upToFirstOccurrenceOf ("_", false, false).getIntValue();

        // An id of 0 or less would make kill address process groups, not one process. This
        // process's own id is passed over because such a segment may be in use.
        if (pid <= 0 || pid == (int) ::getpid())
            continue;

        struct stat st {};

        if (::lstat (getSegmentFolder().getChildFile (n).getFullPathName().toRawUTF8(), &st) != 0
             || ! S_ISREG (st.st_mode) || st.st_uid != ::geteuid())
            continue;

        // Signal 0 sends nothing and only asks whether the process exists. Only ESRCH proves that
        // it is gone; EPERM means that it runs under another user. A process id that has been
        // given out again keeps the old segment until that process ends too.
        if (::kill (pid, 0) == -1 && errno == ESRCH)
            stale.add (n);
    }

    ::closedir (dir);

    for (auto& n : stale)
        if (bi::shared_memory_object::remove (n.toRawUTF8()))
            ++removed;

    return removed;
}

// Removes only the name: mappings that exist stay usable, so it can be called once the child has
// attached. The flag makes later calls, such as the destructor's, do nothing.
void SharedMemoryChannel::removeName()
{
    if (nameRemoved)
        return;

    nameRemoved = true;
    bi::shared_memory_object::remove (name.toRawUTF8());
}

//==============================================================================
int SharedMemoryChannel::getChildProcessId() const noexcept     { return header != nullptr ? header->childProcessId.load() : 0; }
void SharedMemoryChannel::setChildProcessId (int pid) noexcept  { if (header != nullptr) header->childProcessId = pid; }
int SharedMemoryChannel::getNumAttached() const noexcept        { return header != nullptr ? header->numAttached.load() : 0; }

bool SharedMemoryChannel::isClosed() const noexcept
{
    // The header's flag is the other end's to spoil; this end's own flag holds.
    return header == nullptr || closedHere.load() || header->closed.load();
}

// Raises only this end's flag and wakes nobody. The loops in popNextCall and post look at isClosed
// after each slice, so they see it within about 20 ms.
void SharedMemoryChannel::markBroken() noexcept
{
    closedHere = true;
}

void SharedMemoryChannel::close() noexcept
{
    // The exchange lets only one caller do the closing; calling again, or from two threads, has no
    // further effect.
    if (header == nullptr || closedHere.exchange (true))
        return;

    if (isMaster)
    {
        // The lost child counts off, and the calls it had queued are completed, so
        // that nothing waits for them.
        header->numAttached.fetch_sub (1);

        if (slaveCallQueue->queueLock.lockUntil (deadlineIn (waitSliceMs)))
        {
            bool valid = true;
            int walked = 0;

            // The step count bounds the walk, because a spoilt chain could lead back to itself.
            // The calls stay linked, which does no harm to the serving side, as popNextCall takes
            // nothing once the channel is closed.
            for (auto* c = queues->incoming.find (slaveCallQueue->firstCall, valid);
                 c != nullptr && valid && walked < numCallBlocksPerQueue;
                 c = queues->incoming.find (c->next, valid), ++walked)
                completeCall (*c);

            slaveCallQueue->queueLock.unlock();
        }
    }

    header->closed = true;

    // Wakes the threads that wait for calls at both ends. Callers that wait for a reply sleep on
    // their own call's condition and see the flag at their next slice.
    for (auto* q : { masterCallQueue, slaveCallQueue })
        if (q != nullptr)
            q->callAvailable.notify (INT_MAX);
}

// Counts the entries of this end's outgoing queue that are not completed yet. It returns 0 when
// the table's lock is not free within 20 ms, so 0 does not prove that nobody waits.
int SharedMemoryChannel::getNumWaitingCallers() const noexcept
{
    auto* q = isMaster ? masterCallQueue : slaveCallQueue;

    if (q == nullptr || ! q->waitingCallsLock.lockUntil (deadlineIn (waitSliceMs)))
        return 0;

    int n = 0;

    for (auto offset : q->waitingCalls)
    {
        OffsetPointer p;
        p.set (offset != 0 ? segment->base + offset : nullptr);
        bool valid = true;

        std::atomic_thread_fence (std::memory_order_seq_cst);

        // The offsets lie in shared memory, so each is tested against the segment and then against
        // the block range before doneCount is read.
        if (offset > 0 && (std::size_t) offset < segment->size)
            if (auto* c = queues->outgoing.find (p, valid))
                if (c->doneCount.load() < 0)
                    ++n;
    }

    q->waitingCallsLock.unlock();
    return n;
}

// Asked by the Call constructor once it has the lane's lock. The lock alone is not enough: a
// caller that timed out has released it while the other end may still use the lane's data.
bool SharedMemoryChannel::isLaneBusy (int lane) const noexcept
{
    const juce::SpinLock::ScopedLockType sl (queues->abandonedLock);

    // A call given up that the other end has completed since no longer holds its lane.
    for (auto& a : queues->abandoned)
        if (a.call != nullptr && a.lane == lane && a.call->doneCount.load() < 0)
            return true;

    return false;
}

char* SharedMemoryChannel::getLaneData (int lane) const noexcept
{
    return juce::isPositiveAndBelow (lane, numParentLanes) ? laneData[lane] : nullptr;
}

std::size_t SharedMemoryChannel::getLaneCapacity (int lane) const noexcept
{
    return juce::isPositiveAndBelow (lane, numParentLanes) ? laneCapacity[lane] : 0;
}

char* SharedMemoryChannel::getMemoryBlockData (int slot, std::size_t& capacity) const noexcept
{
    capacity = 0;

    // Slot 0 is refused because it is the control lane's area and is reached through getLaneData.
    if (slot < 1 || slot >= numPoolSlots || memoryBlocks[slot] == nullptr)
        return nullptr;

    capacity = memoryBlockCapacity;
    return memoryBlocks[slot];
}

// Returns a slot from 1 to 31, or -1 when none is free or the pool's lock is not free within 20
// ms. The slot stays taken until it is given to releaseMemoryBlock.
int SharedMemoryChannel::takeMemoryBlock() noexcept
{
    if (memoryPool == nullptr || ! memoryPool->lock.lockUntil (deadlineIn (waitSliceMs)))
        return -1;

    int found = -1;

    for (int slot = 1; slot < numPoolSlots && found < 0; ++slot)
    {
        const auto& p = memoryPool->blocks[slot];

        if (segment->contains (p.getAddress(), sizeof (PoolBlock)))
        {
            auto& block = *reinterpret_cast<PoolBlock*> (p.getAddress());

            if (block.isFree.exchange (false))
                found = slot;
        }
    }

    memoryPool->lock.unlock();
    return found;
}

void SharedMemoryChannel::releaseMemoryBlock (int slot) noexcept
{
    if (memoryPool == nullptr || slot < 1 || slot >= numPoolSlots || ! memoryPool->lock.lockUntil (deadlineIn (waitSliceMs)))
        return;

    const auto& p = memoryPool->blocks[slot];

    if (segment->contains (p.getAddress(), sizeof (PoolBlock)))
        reinterpret_cast<PoolBlock*> (p.getAddress())->isFree = true;

    memoryPool->lock.unlock();
}

//==============================================================================
void SharedMemoryChannel::setNumCallThreads (int n)
{
    // Held while threads are stopped as well, so a call can take as long as their running calls
    // do. A call thread must not lower the number itself, as it could then wait for its own end.
    const juce::ScopedLock sl (callThreadLock);

    // Threads that ended by themselves make room for new ones.
    for (int i = callThreads.size(); --i >= 0;)
        if (! callThreads.getUnchecked (i)->isThreadRunning())
            callThreads.remove (i);

    if (n <= 0)
    {
        while (! callThreads.isEmpty())
            callThreads.removeLast();

        callThreads.clear (true);
        return;
    }

    // Without a header there is no queue to serve, so no thread is started.
    if (header == nullptr)
        return;

    while (callThreads.size() > n)
        callThreads.removeLast();

    while (callThreads.size() < n)
        callThreads.add (new CallThread (*this))->startThread();
}

int SharedMemoryChannel::getNumCallThreads() const
{
    const juce::ScopedLock sl (callThreadLock);
    int n = 0;

    for (auto* t : callThreads)
        if (t->isThreadRunning())
            ++n;

    return n;
}

// Takes the oldest call off the chain or waits for one. It reports none on a time-out or a closed
// channel, malformed for a link outside the range and lockedUp when the queue's lock cannot be
// had; serveOne ends the channel on the last two.
SharedMemoryChannel::Taken SharedMemoryChannel::popNextCall (CallQueue& q, QueuedCall*& call, Milliseconds waitMs) noexcept
{
    call = nullptr;
    const auto deadline = deadlineIn (waitMs);

    for (;;)
    {
        if (isClosed())
            return Taken::none;

        // Taken before the chain is looked at, so that a call posted after the look ends the wait
        // below at once.
        const auto snap = q.callAvailable.snapshot();

        if (! q.queueLock.lockUntil (deadlineIn (std::min (waitMs, 1000))))
            return Taken::lockedUp;

        bool valid = true;
        auto* first = queues->incoming.find (q.firstCall, valid);
        QueuedCall* next = nullptr;

        if (valid && first != nullptr)
            next = queues->incoming.find (first->next, valid);

        if (valid && first != nullptr)
        {
            // When the last call leaves, lastCall must become null too. Otherwise post would link
            // the next call behind a block that has left the chain, and it would never be found.
            q.firstCall.set (next);

            if (next == nullptr)
                q.lastCall.set (nullptr);

            --q.numQueuedCalls;
        }

        q.queueLock.unlock();

        if (! valid)
            return Taken::malformed;

        if (first != nullptr)
        {
            call = first;
            return Taken::call;
        }

        if (hasPassed (deadline))
            return Taken::none;

        q.callAvailable.waitUntil (snap, deadline);
    }
}

// Takes doneCount from -1 to 0, at which point the waiting end may read and recycle the block.
// Nothing that the waiter needs may be written after this.
void SharedMemoryChannel::completeCall (QueuedCall& c) noexcept
{
    if (c.doneCount.fetch_add (1) + 1 >= 0)
        c.doneCondition.notify (INT_MAX);
}

bool SharedMemoryChannel::serveOne (int waitMs)
{
    return serveOne (waitMs, [this] (QuorvelleArgs& args) { executeCall (args); });
}

bool SharedMemoryChannel::serveOne (int waitMs, const std::function<void (QuorvelleArgs&)>& execute)
{
    auto* incoming = isMaster ? slaveCallQueue : masterCallQueue;

    if (incoming == nullptr)
        return false;

    QueuedCall* call = nullptr;
    const auto taken = popNextCall (*incoming, call, waitMs);

    if (taken == Taken::malformed || taken == Taken::lockedUp)
    {
        // A spoilt chain or a lock that is held for good: nothing more can be taken.
        markBroken();
        return false;
    }

    if (taken != Taken::call)
        return false;

    // This end's own copy: the other end may change the block while it runs.
    QuorvelleArgs args;
    std::memcpy (&args, &call->args, sizeof (args));
    // Read before the completion, because afterwards the waiting end may already be using the
    // block for another call.
    const bool release = call->releaseWhenDone;

    // Applies at the child only: a call with runOnCallThread at 0 goes to the message thread, and
    // this thread blocks until it has run. The parent runs every call on the thread that took it.
    if (! isMaster && args.runOnCallThread == 0 && ! juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        // The message manager takes a plain function with one pointer, so the two references
        // travel in this struct. It can stay on the stack because the call returns only after the
        // function has run.
        struct Job { const std::function<void (QuorvelleArgs&)>* execute; QuorvelleArgs* args; };
        Job job { &execute, &args };

        juce::MessageManager::getInstance()->callFunctionOnMessageThread ([] (void* j) -> void*
        {
            auto& job = *static_cast<Job*> (j);
            (*job.execute) (*job.args);
            return nullptr;
        }, &job);
    }
    else
    {
        execute (args);
    }

    // Only the data bytes go back, and they must be in the block before completeCall, since the
    // waiter copies them as soon as it sees the count.
    std::memcpy (call->args.data, args.data, sizeof (args.data));
    completeCall (*call);

    if (release && incoming->freeListLock.lockUntil (deadlineIn (waitSliceMs)))
    {
        bool valid = true;
        auto* head = queues->incoming.find (incoming->firstFreeCall, valid);
        call->next.set (valid ? head : nullptr);
        incoming->firstFreeCall.set (call);
        incoming->freeListLock.unlock();
    }

    return true;
}

//==============================================================================
bool SharedMemoryChannel::readRequest (const QuorvelleArgs& args, Request& r) const noexcept
{
    std::int32_t lane = 0;
    std::uint64_t size = 0;
    std::memcpy (&lane, args.data, sizeof (lane));
    std::memcpy (&size, args.data + 8, sizeof (size));

    // The lane and size come from the other end, so they are checked against this end's own limits
    // before they become an index and a length. r.data then points into the lane itself, not at a
    // copy.
    if (! juce::isPositiveAndBelow (lane, numParentLanes) || laneData[lane] == nullptr || size > laneCapacity[lane])
        return false;

    r.type = (HostCall) args.type;
    r.pluginID = args.pluginID;
    r.lane = lane;
    r.data = laneData[lane];
    r.size = (std::size_t) size;
    return true;
}

// Writes the status to bytes 4 to 7 and the reply's size to bytes 16 to 23, where send reads them.
// The lane in bytes 0 to 3 and the request's size in bytes 8 to 15 stay as they were.
void SharedMemoryChannel::writeReply (QuorvelleArgs& args, std::int32_t status, std::size_t replySize) noexcept
{
    const auto size = (std::uint64_t) replySize;
    std::memcpy (args.data + 4, &status, sizeof (status));
    std::memcpy (args.data + 16, &size, sizeof (size));
}

//==============================================================================
SharedMemoryChannel::Call::Call (SharedMemoryChannel& c, int index, Milliseconds t) noexcept
    : channel (c), laneIndex (index), timeout (t)
{
    if (c.header == nullptr || c.isClosed() || (index != noLane && ! juce::isPositiveAndBelow (index, numParentLanes)))
    {
        result = CallResult::closed;
        return;
    }

    if (index == noLane)
    {
        // A call without a lane keeps its bytes in its own area, so there is nothing to share and
        // no mutex to take. The destructor tests noLane as well and does not unlock.
        locked = true;
        return;
    }

    // This wait has its own time: post starts a new deadline. With a timeout of 2000 ms, a call
    // that waits 1500 ms for the lane still has 2000 ms for its reply.
    locked = c.queues->laneLocks[index].try_lock_for (std::chrono::milliseconds (std::max (0, t)));

    // A busy lane keeps locked true, so the destructor still releases the mutex.
    if (! locked)
        result = CallResult::timedOut;
    else if (c.isLaneBusy (index))
        result = CallResult::busy;
}

SharedMemoryChannel::Call::~Call()
{
    if (locked && laneIndex != noLane)
        channel.queues->laneLocks[laneIndex].unlock();
}

char* SharedMemoryChannel::Call::getRequestData() noexcept
{
    if (! isOpen())
        return nullptr;

    return laneIndex == noLane ? area : channel.laneData[laneIndex];
}

std::size_t SharedMemoryChannel::Call::getCapacity() const noexcept
{
    if (! isOpen())
        return 0;

    return laneIndex == noLane ? sizeof (area) : channel.laneCapacity[laneIndex];
}

const char* SharedMemoryChannel::Call::getReplyData() const noexcept
{
    // Without a lane the reply follows the arguments in the same area, so this is right only after
    // send has set argumentSize. With a lane the reply overwrites the request at the start of the
    // lane's data.
    return laneIndex == noLane ? area + argumentSize : channel.laneData[laneIndex];
}

CallResult SharedMemoryChannel::Call::send (HostCall type, std::int64_t pluginID, std::size_t requestSize) noexcept
{
    if (! isOpen())
        return result;

    if (laneIndex == noLane || requestSize > channel.laneCapacity[laneIndex])
        return result = CallResult::malformed;

    QuorvelleArgs args;
    args.type = (std::int32_t) type;
    // Lane 0 carries the control calls, which the child runs on its message thread; the other
    // lanes run on the call thread that took them.
    args.runOnCallThread = laneIndex == 0 ? 0 : 1;
    args.pluginID = pluginID;
    const auto lane = (std::int32_t) laneIndex;
    const auto size = (std::uint64_t) requestSize;
    std::memcpy (args.data, &lane, sizeof (lane));
    std::memcpy (args.data + 8, &size, sizeof (size));

    const auto posted = post (args, true);

    if (posted != CallResult::done)
        return result = posted;

    std::uint64_t reply = 0;
    std::memcpy (&status, args.data + 4, sizeof (status));
    std::memcpy (&reply, args.data + 16, sizeof (reply));

    // The reply's fields are the other end's: a size beyond the lane breaks the rules.
    if (reply > channel.laneCapacity[laneIndex])
        return result = CallResult::malformed;

    replySize = (std::size_t) reply;
    return result = CallResult::done;
}

CallResult SharedMemoryChannel::Call::send (ChildCall type, std::int64_t pluginID, bool waitForReply) noexcept
{
    if (! isOpen())
        return result;

    // A type the other end does not know is its to refuse.
    const auto size = std::max (0, getChildCallArgumentSize ((std::int32_t) type));

    if (laneIndex != noLane)
        return result = CallResult::malformed;

    QuorvelleArgs args;
    args.type = (std::int32_t) type;
    args.runOnCallThread = 0;
    args.pluginID = pluginID;
    std::memcpy (args.data, area, sizeof (area));
    argumentSize = (std::size_t) size;

    const auto posted = post (args, waitForReply);

    if (posted != CallResult::done)
        return result = posted;

    // The whole area comes back, arguments included, so the reply size is what is left after them.
    // When no reply was waited for, post leaves args alone and the area keeps the bytes that were
    // sent.
    std::memcpy (area, args.data, sizeof (area));
    status = 0;
    replySize = sizeof (area) - argumentSize;
    return result = CallResult::done;
}

// Takes a free block, fills it, appends it to the queue and, if asked, waits until it is
// completed. Busy means that no block was free, timedOut that a lock or the reply took too long,
// and malformed that a shared link was wrong, which also closes this end.
CallResult SharedMemoryChannel::Call::post (QuorvelleArgs& args, bool waitForReply) noexcept
{
    auto& q = *(channel.isMaster ? channel.masterCallQueue : channel.slaveCallQueue);
    auto& own = *channel.queues;
    const auto deadline = deadlineIn (timeout);

    auto fail = [this] (CallResult r)
    {
        if (r == CallResult::malformed)
            channel.markBroken();

        return r;
    };

    // Calls given up earlier that the other end has completed since go back first.
    QueuedCall* toRecycle[numCallBlocksPerQueue] {};
    int numToRecycle = 0;

    {
        // The finished calls are only collected under this lock and recycled after it. recycle may
        // call abandon, which takes the same lock, and a juce::SpinLock cannot be taken twice by
        // one thread.
        const juce::SpinLock::ScopedLockType sl (own.abandonedLock);

        for (auto& a : own.abandoned)
            if (a.call != nullptr && a.call->doneCount.load() >= 0)
            {
                toRecycle[numToRecycle++] = a.call;
                a = {};
            }
    }

    enum class Recycled { yes, later, spoilt };

    auto recycle = [&] (QueuedCall* c) -> Recycled
    {
        if (! q.freeListLock.lockUntil (deadline))
        {
            // Tried again by a later call.
            own.abandon (c, noLane);
            return Recycled::later;
        }

        bool valid = true;
        auto* head = own.outgoing.find (q.firstFreeCall, valid);
        // A head outside the range is dropped, not linked on, and the result spoilt then ends the
        // channel.
        c->next.set (valid ? head : nullptr);
        q.firstFreeCall.set (c);
        q.freeListLock.unlock();

        if (channel.isMaster)
            own.outgoingInUse[own.outgoing.indexOf (c)] = false;

        return valid ? Recycled::yes : Recycled::spoilt;
    };

    for (int i = 0; i < numToRecycle; ++i)
        if (recycle (toRecycle[i]) == Recycled::spoilt)
            return fail (CallResult::malformed);

    // A block from the free list, which must be one of this end's blocks that is in.
    // A lock held past the deadline is a time-out: the other end may only be slow.
    if (! q.freeListLock.lockUntil (deadline))
        return CallResult::timedOut;

    bool valid = true;
    auto* call = own.outgoing.find (q.firstFreeCall, valid);
    QueuedCall* next = nullptr;

    if (valid && call != nullptr)
    {
        next = own.outgoing.find (call->next, valid);

        // The parent's private record catches a free list that hands out a block which is still
        // out, for example because the list was spoilt into a loop. Without it two calls would
        // share one block.
        if (channel.isMaster && own.outgoingInUse[own.outgoing.indexOf (call)].exchange (true))
            valid = false;
    }

    if (valid && call != nullptr)
        q.firstFreeCall.set (next);

    q.freeListLock.unlock();

    if (! valid)
        return fail (CallResult::malformed);

    // An empty free list is reported at once instead of waiting for a block to come back.
    if (call == nullptr)
        return CallResult::busy;

    std::memcpy (&call->args, &args, sizeof (args));
    call->releaseWhenDone = ! waitForReply;
    call->next.set (nullptr);
    // Has to be set before the block is in the queue. A block that was used before still holds 0
    // or more, and the wait below would take that as completed.
    call->doneCount = -1;

    // Entered in the table of waiting calls, when there is a free slot.
    int waitingSlot = -1;
    const auto offset = (std::int64_t) ((std::uintptr_t) call - (std::uintptr_t) channel.segment->base);

    // The table only feeds getNumWaitingCallers, so a call without a slot, or without this lock,
    // goes on unlisted.
    if (waitForReply && q.waitingCallsLock.lockUntil (deadline))
    {
        for (int i = 0; i < numWaitingCallSlots && waitingSlot < 0; ++i)
            if (q.waitingCalls[i] == 0)
            {
                q.waitingCalls[i] = offset;
                waitingSlot = i;
            }

        q.waitingCallsLock.unlock();
    }

    auto leaveWaitingTable = [&]
    {
        // Uses a new 20 ms deadline, because the call's own has often passed by the time the entry
        // is cleared.
        if (waitingSlot >= 0 && q.waitingCallsLock.lockUntil (deadlineIn (waitSliceMs)))
        {
            if (q.waitingCalls[waitingSlot] == offset)
                q.waitingCalls[waitingSlot] = 0;

            q.waitingCallsLock.unlock();
        }
    };

    // Appended to the chain.
    if (! q.queueLock.lockUntil (deadline))
    {
        leaveWaitingTable();
        // The block was never in the queue, so the other end cannot hold it and it can go straight
        // back.
        recycle (call);
        return CallResult::timedOut;
    }

    auto* last = own.outgoing.find (q.lastCall, valid);

    if (valid)
    {
        // An empty queue needs a new head; otherwise the old last call gets the link. lastCall
        // moves in both cases, so the next call is appended behind this one.
        if (last == nullptr)
            q.firstCall.set (call);
        else
            last->next.set (call);

        q.lastCall.set (call);
        ++q.numQueuedCalls;
    }

    q.queueLock.unlock();

    if (! valid)
    {
        leaveWaitingTable();
        return fail (CallResult::malformed);
    }

    // Sent after the queue's lock is released, so the woken thread does not run straight into it.
    // One call needs only one thread.
    q.callAvailable.notify (1);

    if (! waitForReply)
    {
        // The other end recycles it; this end forgets it.
        if (channel.isMaster)
            own.outgoingInUse[own.outgoing.indexOf (call)] = false;

        return CallResult::done;
    }

    CallResult outcome = CallResult::done;

    for (;;)
    {
        const auto snap = call->doneCondition.snapshot();

        // Tested before closing and the deadline, so a call that was completed in time counts as
        // done even if the channel closed or the time ran out meanwhile.
        if (call->doneCount.load (std::memory_order_acquire) >= 0)
            break;

        if (channel.isClosed())
        {
            outcome = CallResult::closed;
            break;
        }

        if (hasPassed (deadline))
        {
            outcome = CallResult::timedOut;
            break;
        }

        call->doneCondition.waitUntil (snap, deadline);
    }

    leaveWaitingTable();

    if (outcome != CallResult::done)
    {
        // The other end may still write into the block and the lane's data: both stay
        // out until it has completed the call.
        own.abandon (call, laneIndex);
        return outcome;
    }

    // The reply must be copied out before recycle, after which another thread of this end may fill
    // the block again.
    std::memcpy (&args, &call->args, sizeof (args));

    if (recycle (call) == Recycled::spoilt)
        return fail (CallResult::malformed);

    return CallResult::done;
}

} // namespace quorvelle_engine
