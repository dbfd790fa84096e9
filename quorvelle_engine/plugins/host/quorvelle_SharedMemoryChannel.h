// The shared-memory call channel between the application and its plug-in host child.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

#include <cstdint>
#include <cstring>
#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>

namespace quorvelle_engine
{

/** The calls that the application makes of its plug-in host child. */
enum class HostCall : std::int32_t
{
    create = 1,
    destroy,
    prepare,
    release,
    reset,
    getState,
    setState,
    setProgram,
    getProgramName,
    setProgramName,
    getParameterText,
    getParameterValueForText,
    process,
    openEditor,
    closeEditor
};

/** The calls that the plug-in host child makes of the application. Their arguments and
    results lie in the 24 bytes of the call's own argument area (QuorvelleArgs::data,
    offsets below from the start of QuorvelleArgs), so that they need no data block:

    - parameterChanged: 16 int32 parameter index, 20 float32 new value; no result.
    - getPlayHeadPosition: 16 int32 slot of "quorvelleMemoryPool" whose data receives a
      juce::AudioPlayHead::CurrentPositionInfo; result 20 bool.
    - getTempoAt: 16 int64 sample position; result 24 int64, 10000 times the bpm.
    - getAutomationState: no arguments; result 16 int32 (1 off, 2 read, 3 write, 4 both).
    - the window calls from 49: see PluginProcessManager::handleChildCall.
*/
enum class ChildCall : std::int32_t
{
    parameterChanged = 38,
    getPlayHeadPosition,
    getTempoAt,
    getAutomationState,
    getLastWindowBounds = 49,
    setLastWindowBounds,
    closeWindowExplicitly,
    keyPressed,
    keyStateChanged,
    isEditShowing,
    setWindowFlag,
    getWindowFlag
};

/** The size of the arguments of a child's call, which its results follow; -1 for a type
    that is not a call of the child.
*/
int getChildCallArgumentSize (std::int32_t type) noexcept;

/** How a call on the channel ended. */
enum class CallResult
{
    done,        ///< the other side answered; the reply is valid and may be read
    timedOut,    ///< no answer before the deadline
    busy,        ///< an earlier call on the lane is still unanswered, or no call block is free
    closed,      ///< the channel is closed: the other side is gone
    malformed    ///< the other side broke the channel's rules (a spoilt queue, lock or reply)
};

//==============================================================================
/** The argument block of one call, 40 bytes in the shared segment. */
struct QuorvelleArgs
{
    std::int32_t type = 0;              ///< a HostCall or a ChildCall
    std::int32_t runOnCallThread = 0;   ///< non-zero: executed on the call thread, else on the message thread
    std::int64_t pluginID = 0;          ///< the hosted plug-in the call concerns
    char data[24] {};                   ///< arguments and results, laid out by type
};

static_assert (sizeof (QuorvelleArgs) == 40, "the argument block is part of the shared format");

struct SegmentHeader;
struct CallQueue;
struct QueuedCall;
struct MemoryBlockPool;

//==============================================================================
/** The call channel between the application and its plug-in host child, in a named
    shared-memory segment of 64 MiB. It holds a header, two call queues ("MasterCallQueue"
    for the application's calls, "SlaveCallQueue" for the child's) whose call blocks are
    recycled through free lists, and two pools of data blocks: "quorvelleAudioPool", one
    block per audio lane (the processing of one hosted plug-in), and
    "quorvelleMemoryPool", whose first block is the control lane (creation, state,
    programs, texts) and whose others carry data of the child's calls. Each end runs call
    threads (setNumCallThreads) that execute the calls the other end queues.

    The child is not trusted. Nothing that the parent waits on is a lock or a condition
    of the system's threading library: the locks and conditions of the segment are
    futex words, and the parent waits on them only with a deadline of its own and
    checks what it finds when it wakes. The parent makes every structure and call block
    when it creates the segment and never allocates from the segment again; it follows
    no pointer read from the segment without checking that it is one of its own blocks,
    and copies every value before it checks and uses it.

    The segment is private to the user: its name holds the parent's process id and 128
    random bits, it is created exclusively with mode 0600, and the child checks owner,
    mode and size before it maps it. The parent removes the name as soon as the child
    has attached, and at the latest when the channel is deleted.

    Subclasses that override executeCall call setNumCallThreads (0) in their destructor.
*/
class SharedMemoryChannel
{
public:
    static constexpr std::size_t segmentSize = 64 * 1024 * 1024;
    static constexpr int numAudioLanes = 32;
    static constexpr int numParentLanes = numAudioLanes + 1;
    static constexpr int numPoolSlots = 32;
    static constexpr std::size_t controlCapacity = 12 * 1024 * 1024;
    static constexpr std::size_t audioCapacity = 1536 * 1024;
    static constexpr std::size_t memoryBlockCapacity = 4096;
    static constexpr int numCallBlocksPerQueue = 64;
    static constexpr int numWaitingCallSlots = 50;
    static constexpr int defaultNumCallThreads = 3;

    /** A call without a data block: its arguments and results fit its argument area. */
    static constexpr int noLane = -1;

    /** "quorvelle_ipc_": the start of every segment name. */
    static const char* const namePrefix;

    virtual ~SharedMemoryChannel();

    /** The parent's end: a new segment with its header, queues and pools; null with the
        reason in error when it cannot be made.
    */
    static std::unique_ptr<SharedMemoryChannel> create (juce::String& error);

    /** The child's end: the segment of a name, after checking that it is a regular
        file of this user with mode 0600 and the channel's size; null with the reason in
        error otherwise.
    */
    static std::unique_ptr<SharedMemoryChannel> open (const juce::String& name, juce::String& error);

    /** Whether a name is one this system makes: the prefix, a process id, "_", 32
        hexadecimal digits, nothing else.
    */
    static bool isValidName (const juce::String& name);

    /** Removes the segments that earlier runs of this user left behind: those whose
        process is gone. Returns how many were removed.
    */
    static int removeStaleSegments();

    /** The folder where the system keeps named segments. */
    static juce::File getSegmentFolder();

    const juce::String& getName() const noexcept        { return name; }
    bool isParentEnd() const noexcept                   { return isMaster; }

    /** Removes the segment's name; the mappings of both ends stay. */
    void removeName();

    /** The mapped segment (for tests that play a child spoiling it). */
    char* getMappedAddress() const noexcept;

    /** A child's end over this parent end's mapping, without call threads, for tests
        that play the child in this process; null at a child's end. It keeps the mapping
        while it exists.
    */
    std::unique_ptr<SharedMemoryChannel> openChildEndForTests (juce::String& error);

    //==============================================================================
    /** Grows or shrinks the call threads that execute the other end's calls to n; 0 or
        less stops them all. Threads that ended by themselves (the other end never came
        or went away) are replaced. Waits up to 5 s for each thread it stops.
    */
    void setNumCallThreads (int n);

    /** The number of call threads that run. */
    int getNumCallThreads() const;

    /** Executes one call taken from the other end's queue, on a call thread (or, at the
        child's end, on its message thread when the call asks for that): the arguments
        are this end's own copy; results go into their data. Does nothing here.
    */
    virtual void executeCall (QuorvelleArgs&) {}

    /** Takes the oldest call of the other end, waiting at most waitMs; executes it with
        executeCall and completes it. False when no call came.
    */
    bool serveOne (int waitMs);

    /** The same with a function of its own in place of executeCall (tests). */
    bool serveOne (int waitMs, const std::function<void (QuorvelleArgs&)>& execute);

    //==============================================================================
    /** The child's process id as the child wrote it at attaching, or 0. */
    int getChildProcessId() const noexcept;
    void setChildProcessId (int) noexcept;

    /** The number of processes attached as the header tells it (1 while the child has
        not come): a value of the child's, only ever compared.
    */
    int getNumAttached() const noexcept;

    /** Marks the channel closed (the other end is gone), counts the lost end off,
        completes the calls it had queued unexecuted and wakes every waiter. Never waits
        for the other end.
    */
    void close() noexcept;
    bool isClosed() const noexcept;

    /** Whether a lane's last call is still unanswered (this end's own record). */
    bool isLaneBusy (int lane) const noexcept;

    /** The number of this end's calls in the table of waiting calls that are not
        complete, counted under the table's lock (0 when it cannot be taken).
    */
    int getNumWaitingCallers() const noexcept;

    /** The data block of a lane at this end, and its size. */
    char* getLaneData (int lane) const noexcept;
    std::size_t getLaneCapacity (int lane) const noexcept;

    /** The data of a slot of "quorvelleMemoryPool" (1 to 31; slot 0 is the control
        lane) and its size; null for another slot.
    */
    char* getMemoryBlockData (int slot, std::size_t& capacity) const noexcept;

    /** Takes a free block of "quorvelleMemoryPool" for a call's data: its slot, or -1. */
    int takeMemoryBlock() noexcept;

    /** Gives a block taken with takeMemoryBlock back to the pool. */
    void releaseMemoryBlock (int slot) noexcept;

    /** The deadline handling of the waits, in milliseconds from now. */
    using Milliseconds = int;

    //==============================================================================
    /** One call to the other end. On a lane it takes the lane (waiting at most the
        time-out), lets the caller write the request into the lane's data block, queues
        it and waits for the reply within the same time-out; the lane is held until the
        object goes. Without a lane (noLane) the request and the reply are the 24 bytes
        of the call's argument area, copied in and out.
    */
    class Call
    {
    public:
        Call (SharedMemoryChannel&, int lane, Milliseconds timeout) noexcept;
        ~Call();

        /** Whether the call may be sent; false when the lane was busy, closed or locked up. */
        bool isOpen() const noexcept                    { return locked && result == CallResult::done; }
        CallResult getResult() const noexcept           { return result; }

        char* getRequestData() noexcept;
        std::size_t getCapacity() const noexcept;

        /** Queues the request of requestSize bytes and waits for the reply. */
        CallResult send (HostCall, std::int64_t pluginID, std::size_t requestSize) noexcept;

        /** A child's call of the parent, without a lane: the arguments are the request's
            first bytes (getChildCallArgumentSize), the reply the rest of the area. With
            waitForReply false the block is released by the other end once executed, and
            send answers done once it is queued.
        */
        CallResult send (ChildCall, std::int64_t pluginID, bool waitForReply = true) noexcept;

        /** The other end's status and reply, valid after send answered done. */
        std::int32_t getStatus() const noexcept         { return status; }
        const char* getReplyData() const noexcept;
        std::size_t getReplySize() const noexcept       { return replySize; }

    private:
        CallResult post (QuorvelleArgs&, bool waitForReply) noexcept;

        SharedMemoryChannel& channel;
        int laneIndex;
        Milliseconds timeout;
        bool locked = false;
        CallResult result = CallResult::done;
        std::int32_t status = -1;
        std::size_t replySize = 0;
        std::size_t argumentSize = 0;
        char area[sizeof (QuorvelleArgs::data)] {};

        JUCE_DECLARE_NON_COPYABLE (Call)
    };

    //==============================================================================
    /** A call of the parent (a HostCall) as the child takes it: its lane's data holds
        the request.
    */
    struct Request
    {
        HostCall type;
        std::int64_t pluginID;
        int lane;
        const char* data;
        std::size_t size;
    };

    /** Reads a call's lane and request size as this end's lane table allows them; false
        for a call whose fields break the rules.
    */
    bool readRequest (const QuorvelleArgs&, Request&) const noexcept;

    /** Writes the status and the reply's size of a call executed on a lane. */
    static void writeReply (QuorvelleArgs&, std::int32_t status, std::size_t replySize) noexcept;

protected:
    explicit SharedMemoryChannel (bool isMaster);

    /** The parent's making of the segment, then the call threads (defaultNumCallThreads). */
    bool makeSegment (juce::String& error);

    /** The child's opening of a segment, then the call threads. */
    bool openSegment (const juce::String& name, juce::String& error);

private:
    struct Segment;
    struct Queues;
    class CallThread;

    /** Finds the named objects in a mapping (its own or, for tests, the parent end's). */
    bool findObjects (const Segment& mapping, juce::String& error);

    enum class Taken { call, none, lockedUp, malformed };
    Taken popNextCall (CallQueue&, QueuedCall*&, Milliseconds waitMs) noexcept;
    void completeCall (QueuedCall&) noexcept;
    void markBroken() noexcept;

    juce::String name;
    const bool isMaster;
    bool nameRemoved = false;
    std::unique_ptr<Segment> segment;
    std::unique_ptr<Queues> queues;
    SegmentHeader* header = nullptr;
    CallQueue* masterCallQueue = nullptr;
    CallQueue* slaveCallQueue = nullptr;
    MemoryBlockPool* memoryPool = nullptr;
    MemoryBlockPool* audioPool = nullptr;
    char* laneData[numParentLanes] {};
    std::size_t laneCapacity[numParentLanes] {};
    char* memoryBlocks[numPoolSlots] {};
    std::atomic<bool> closedHere { false };

    mutable juce::CriticalSection callThreadLock;
    juce::OwnedArray<CallThread> callThreads;

    JUCE_DECLARE_NON_COPYABLE (SharedMemoryChannel)
};

//==============================================================================
/** Writes the fields of a message into a lane's data; a write past the capacity sets
    the failed flag and writes nothing.
*/
class MessageWriter
{
public:
    MessageWriter (char* d, std::size_t cap) noexcept : data (d), capacity (cap) {}

    template <typename T>
    void write (T value) noexcept
    {
        static_assert (std::is_trivially_copyable_v<T>);
        writeBytes (&value, sizeof (T));
    }

    void writeBytes (const void* source, std::size_t num) noexcept
    {
        if (failed || num > capacity - position)
        {
            failed = true;
            return;
        }

        if (num > 0)
            std::memcpy (data + position, source, num);

        position += num;
    }

    void writeString (const juce::String& s) noexcept
    {
        const auto bytes = s.getNumBytesAsUTF8();
        write ((std::uint32_t) bytes);
        writeBytes (s.toRawUTF8(), bytes);
    }

    void writeBlock (const void* source, std::size_t num) noexcept
    {
        write ((std::uint64_t) num);
        writeBytes (source, num);
    }

    bool hasFailed() const noexcept                 { return failed; }
    std::size_t getSize() const noexcept            { return position; }

private:
    char* data;
    std::size_t capacity, position = 0;
    bool failed = false;
};

/** Reads the fields of a message that the other process wrote; every read is bounded by
    the message's size, and a read past it sets the failed flag and gives zeros.
*/
class MessageReader
{
public:
    MessageReader (const char* d, std::size_t s) noexcept : data (d), size (s) {}

    template <typename T>
    T read() noexcept
    {
        static_assert (std::is_trivially_copyable_v<T>);
        T value {};

        if (const auto* p = take (sizeof (T)))
            std::memcpy (&value, p, sizeof (T));

        return value;
    }

    /** A pointer to the next num bytes, or null (and failed) when fewer are left. */
    const char* take (std::size_t num) noexcept
    {
        if (failed || num > size - position)
        {
            failed = true;
            return nullptr;
        }

        const auto* p = data + position;
        position += num;
        return p;
    }

    juce::String readString() noexcept
    {
        const auto bytes = read<std::uint32_t>();

        if (const auto* p = take (bytes))
        {
            if (! juce::CharPointer_UTF8::isValidString (p, (int) bytes))
            {
                failed = true;
                return {};
            }

            return juce::String::fromUTF8 (p, (int) bytes);
        }

        return {};
    }

    /** A block as writeBlock wrote it: its size and a pointer into the message. */
    const char* readBlock (std::size_t& num) noexcept
    {
        const auto n = read<std::uint64_t>();

        if (failed || n > size - position)
        {
            failed = true;
            num = 0;
            return nullptr;
        }

        num = (std::size_t) n;
        return take (num);
    }

    /** A count that must not exceed a limit; a larger one fails the message. */
    int readCount (int limit) noexcept
    {
        const auto n = read<std::int32_t>();

        if (n < 0 || n > limit)
        {
            failed = true;
            return 0;
        }

        return n;
    }

    bool hasFailed() const noexcept                 { return failed; }
    bool isFinished() const noexcept                { return position == size; }
    void fail() noexcept                            { failed = true; }

private:
    const char* data;
    std::size_t size, position = 0;
    bool failed = false;
};

} // namespace quorvelle_engine
