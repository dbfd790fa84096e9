// The shared-memory call channel between the application and its plug-in host child.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

#include <cstdint>
#include <cstring>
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

/** The calls that the plug-in host child makes of the application, about the window
    of one of its plug-ins. The fields of each are listed in PluginProcessManager.
*/
enum class ChildCall : std::int32_t
{
    getLastWindowBounds = 49,
    setLastWindowBounds,
    closeWindowExplicitly,
    keyPressed,
    keyStateChanged,
    isEditShowing,
    setWindowFlag,
    getWindowFlag
};

/** How a call on the channel ended. */
enum class CallResult
{
    done,        ///< the child answered; the reply is valid and may be read
    timedOut,    ///< no answer before the deadline
    busy,        ///< an earlier call on the lane is still unanswered
    closed,      ///< the channel is closed: the child is gone
    malformed    ///< the child answered with a reply that breaks the channel's rules
};

struct SegmentHeader;
struct CallLane;

//==============================================================================
/** A named shared-memory segment of 64 MiB with a header and a fixed set of call lanes:
    lane 0 carries the control calls (creation, state, programs, texts), each further
    lane up to numParentLanes the audio calls of one hosted plug-in, and the last lane
    the child's calls to the parent (ChildCall), which the parent serves. The parent makes every structure when it
    creates the segment and never uses the segment's allocator again, so a child that
    spoils the segment cannot make the parent follow its pointers.

    The segment is private to the user: its name holds the parent's process id and 128
    random bits, it is created exclusively with mode 0600, and the child checks owner,
    mode and size before it maps it. The parent removes the name as soon as the child
    has attached, and at the latest when the channel is deleted.
*/
class SharedMemoryChannel
{
public:
    static constexpr std::size_t segmentSize = 64 * 1024 * 1024;
    static constexpr int numAudioLanes = 32;
    static constexpr int numParentLanes = numAudioLanes + 1;
    static constexpr int childCallLane = numParentLanes;
    static constexpr int numLanes = numParentLanes + 1;
    static constexpr std::size_t controlCapacity = 12 * 1024 * 1024;
    static constexpr std::size_t audioCapacity = 1536 * 1024;
    static constexpr std::size_t childCallCapacity = 64 * 1024;

    /** "quorvelle_ipc_": the start of every segment name. */
    static const char* const namePrefix;

    ~SharedMemoryChannel();

    /** The parent's end: a new segment with its header and lanes; null with the reason
        in error when it cannot be made.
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
    bool isParentEnd() const noexcept                   { return parentEnd; }

    /** Removes the segment's name; the mappings of both ends stay. */
    void removeName();

    //==============================================================================
    /** The child's process id as the child wrote it at attaching, or 0. */
    int getChildProcessId() const noexcept;
    void setChildProcessId (int) noexcept;

    /** The number of processes attached (1 while the child has not come). */
    int getNumAttached() const noexcept;

    /** Marks the channel closed (the other end is gone) and wakes every waiter. */
    void close() noexcept;
    bool isClosed() const noexcept;

    /** Whether a lane holds a call that the child has taken and not answered yet. */
    bool isLaneExecuting (int lane) const noexcept;

    /** Whether a lane's last call is still unanswered. */
    bool isLaneBusy (int lane) const noexcept;

    /** The deadline handling of the waits, in milliseconds from now. */
    using Milliseconds = int;

    //==============================================================================
    /** One call of the parent on a lane: takes the lane (waiting at most the time-out),
        lets the caller write the request into the lane's data, posts it and waits for
        the reply within the same time-out. The lane is held until the object goes.
    */
    class Call
    {
    public:
        Call (SharedMemoryChannel&, int lane, Milliseconds timeout) noexcept;
        ~Call();

        /** Whether the lane was taken; false when it was busy, closed or locked up. */
        bool isOpen() const noexcept                    { return locked && result == CallResult::done; }
        CallResult getResult() const noexcept           { return result; }

        char* getRequestData() const noexcept;
        std::size_t getCapacity() const noexcept;

        /** Posts the request of requestSize bytes and waits for the reply. */
        CallResult send (HostCall, std::int64_t pluginID, std::size_t requestSize) noexcept;

        /** The child's call of the parent on the child's lane, posted in the same way. */
        CallResult send (ChildCall type, std::int64_t pluginID, std::size_t requestSize) noexcept
        {
            return send ((HostCall) (std::int32_t) type, pluginID, requestSize);
        }

        /** The child's status and reply, valid after send answered done. */
        std::int32_t getStatus() const noexcept;
        const char* getReplyData() const noexcept;
        std::size_t getReplySize() const noexcept;

    private:
        SharedMemoryChannel& channel;
        CallLane* lane = nullptr;
        int laneIndex = 0;
        Milliseconds timeout;
        bool locked = false;
        CallResult result = CallResult::done;
        std::uint32_t sequence = 0;

        JUCE_DECLARE_NON_COPYABLE (Call)
    };

    //==============================================================================
    /** A call that the child takes from a lane. */
    struct Request
    {
        HostCall type;
        std::int64_t pluginID;
        const char* data;
        std::size_t size;
    };

    /** The child's work on one lane: waits up to waitMs for a request; false when none
        came. With a request, the handler gets it and writes its reply into the lane's
        data (at most the capacity), returning the reply's size and setting the status;
        then the reply is posted.
    */
    template <typename Handler>
    bool serveOne (int laneIndex, Milliseconds waitMs, Handler&& handler)
    {
        Request r;

        if (! takeRequest (laneIndex, waitMs, r))
            return false;

        std::int32_t status = 0;
        const auto replySize = handler (r, getLaneData (laneIndex), getLaneCapacity (laneIndex), status);
        postReply (laneIndex, status, replySize);
        return true;
    }

    char* getLaneData (int lane) const noexcept;
    std::size_t getLaneCapacity (int lane) const noexcept;

private:
    struct Segment;

    SharedMemoryChannel (const juce::String& name, bool parentEnd);

    bool takeRequest (int lane, Milliseconds waitMs, Request&) noexcept;
    void postReply (int lane, std::int32_t status, std::size_t size) noexcept;

    juce::String name;
    bool parentEnd;
    bool nameRemoved = false;
    std::unique_ptr<Segment> segment;
    SegmentHeader* header = nullptr;
    CallLane* lanes = nullptr;
    char* laneData[numLanes] {};
    std::uint32_t lastTaken[numLanes] {};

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
