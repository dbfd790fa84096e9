// The shared-memory call channel between the application and its plug-in host child.

#include <quorvelle_engine/plugins/host/quorvelle_SharedMemoryChannel.h>

#include <boost/interprocess/managed_shared_memory.hpp>
#include <boost/interprocess/permissions.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bi = boost::interprocess;

namespace quorvelle_engine
{

const char* const SharedMemoryChannel::namePrefix = "quorvelle_ipc_";

namespace
{
    constexpr std::uint32_t headerMagic = 0x51564950;   // "QVIP"
    constexpr std::uint32_t headerVersion = 2;
    constexpr const char* headerObjectName = "SegmentHeader";
    constexpr const char* lanesObjectName = "CallLanes";

    /** How long one wait on a lane's condition lasts at most, so that a flag set
        without a wake-up (the channel closed by a watcher) is seen within this time.
    */
    constexpr int waitSliceMs = 20;

    using Deadline = timespec;

    Deadline deadlineIn (int ms) noexcept
    {
        timespec t {};
        ::clock_gettime (CLOCK_MONOTONIC, &t);
        const auto ns = (long long) t.tv_nsec + (long long) std::max (0, ms) * 1000000LL;
        t.tv_sec += (time_t) (ns / 1000000000LL);
        t.tv_nsec = (long) (ns % 1000000000LL);
        return t;
    }

    bool isBefore (const Deadline& a, const Deadline& b) noexcept
    {
        return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
    }

    Deadline nextSlice (const Deadline& deadline) noexcept
    {
        const auto slice = deadlineIn (waitSliceMs);
        return isBefore (slice, deadline) ? slice : deadline;
    }

    bool hasPassed (const Deadline& deadline) noexcept
    {
        return ! isBefore (deadlineIn (0), deadline);
    }
    std::size_t capacityOfLane (int lane) noexcept
    {
        if (lane == SharedMemoryChannel::childCallLane)
            return SharedMemoryChannel::childCallCapacity;

        return lane == 0 ? SharedMemoryChannel::controlCapacity : SharedMemoryChannel::audioCapacity;
    }

}

//==============================================================================
struct SegmentHeader
{
    std::uint32_t magic = headerMagic;
    std::uint32_t version = headerVersion;
    std::atomic<std::int32_t> numAttached { 0 };
    std::atomic<std::int32_t> childProcessId { 0 };
    std::atomic<bool> closed { false };
    std::uint64_t laneDataOffsets[SharedMemoryChannel::numLanes] {};
};

//==============================================================================
/** A lane's lock and its two conditions, shared by both processes. The lock is robust:
    when the process that holds it dies (a plug-in host child killed in the middle of
    taking a request), the next one to lock it is told so instead of waiting for ever,
    and the channel counts as closed from then on.
*/
struct LaneSync
{
    /** yes: held; timedOut: not held; ownerDied: held, after its holder died inside;
        broken: not held, and the lock can never be taken again.
    */
    enum class Locked { yes, timedOut, ownerDied, broken };

    LaneSync() noexcept
    {
        pthread_mutexattr_t ma;
        ::pthread_mutexattr_init (&ma);
        ::pthread_mutexattr_setpshared (&ma, PTHREAD_PROCESS_SHARED);
        ::pthread_mutexattr_setrobust (&ma, PTHREAD_MUTEX_ROBUST);
        ::pthread_mutex_init (&mutex, &ma);
        ::pthread_mutexattr_destroy (&ma);

        pthread_condattr_t ca;
        ::pthread_condattr_init (&ca);
        ::pthread_condattr_setpshared (&ca, PTHREAD_PROCESS_SHARED);
        ::pthread_condattr_setclock (&ca, CLOCK_MONOTONIC);
        ::pthread_cond_init (&requestPosted, &ca);
        ::pthread_cond_init (&replyPosted, &ca);
        ::pthread_condattr_destroy (&ca);
    }

    /** Locks before the deadline. With ownerDied the lock is held and usable again. */
    Locked lockUntil (const Deadline& deadline) noexcept
    {
        return resultOf (::pthread_mutex_clocklock (&mutex, CLOCK_MONOTONIC, &deadline));
    }

    /** Waits on a condition until it is signalled or the deadline passes; the lock is
        held again on return whatever the result.
    */
    Locked waitUntil (pthread_cond_t& condition, const Deadline& deadline) noexcept
    {
        const auto r = ::pthread_cond_clockwait (&condition, &mutex, CLOCK_MONOTONIC, &deadline);
        return r == ETIMEDOUT ? Locked::yes : resultOf (r);
    }

    void unlock() noexcept                          { ::pthread_mutex_unlock (&mutex); }

    pthread_mutex_t mutex;
    pthread_cond_t requestPosted, replyPosted;

private:
    Locked resultOf (int r) noexcept
    {
        if (r == 0)
            return Locked::yes;

        if (r == EOWNERDEAD)
        {
            ::pthread_mutex_consistent (&mutex);
            return Locked::ownerDied;
        }

        return r == ETIMEDOUT ? Locked::timedOut : Locked::broken;
    }
};

struct CallLane
{
    LaneSync sync;
    std::atomic<std::uint32_t> requestSequence { 0 }, replySequence { 0 };
    std::atomic<std::int32_t> executing { 0 };
    std::int32_t type = 0;
    std::int32_t status = 0;
    std::int64_t pluginID = 0;
    std::uint64_t requestSize = 0;
    std::uint64_t replySize = 0;
};

static_assert (std::atomic<std::int32_t>::is_always_lock_free && std::atomic<std::uint32_t>::is_always_lock_free
                 && std::atomic<bool>::is_always_lock_free,
               "the channel's flags are shared between processes and must not need a lock");

struct SharedMemoryChannel::Segment
{
    std::unique_ptr<bi::managed_shared_memory> memory;
};

//==============================================================================
SharedMemoryChannel::SharedMemoryChannel (const juce::String& n, bool parent)
    : name (n), parentEnd (parent), segment (std::make_unique<Segment>())
{
}

SharedMemoryChannel::~SharedMemoryChannel()
{
    if (header != nullptr)
        header->numAttached.fetch_sub (1);

    if (parentEnd)
        removeName();

    segment.reset();
}

juce::File SharedMemoryChannel::getSegmentFolder()
{
    return juce::File ("/dev/shm");
}

bool SharedMemoryChannel::isValidName (const juce::String& n)
{
    if (! n.startsWith (namePrefix))
        return false;

    const auto rest = n.substring ((int) std::strlen (namePrefix));
    const auto pid = rest.upToFirstOccurrenceOf ("_", false, false);
    const auto random = rest.fromFirstOccurrenceOf ("_", false, false);

    return pid.isNotEmpty() && pid.length() <= 10 && pid.containsOnly ("0123456789")
            && random.length() == 32 && random.containsOnly ("0123456789abcdef");
}

namespace
{
    bool isPrivateFile (const juce::String& path, juce::String& error)
    {
        struct stat st {};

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

    juce::String randomHex128()
    {
        unsigned char bytes[16] {};
        std::size_t got = 0;

        while (got < sizeof (bytes))
        {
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

std::unique_ptr<SharedMemoryChannel> SharedMemoryChannel::create (juce::String& error)
{
    const auto random = randomHex128();

    if (random.length() != 32)
    {
        error = "no random name could be drawn for the segment";
        return {};
    }

    const auto segmentName = juce::String (namePrefix) + juce::String ((int) ::getpid()) + "_" + random;
    std::unique_ptr<SharedMemoryChannel> c (new SharedMemoryChannel (segmentName, true));

    try
    {
        bi::permissions perms;
        perms.set_permissions (0600);
        c->segment->memory = std::make_unique<bi::managed_shared_memory> (bi::create_only, segmentName.toRawUTF8(),
                                                                          segmentSize, nullptr, perms);
        auto& m = *c->segment->memory;

        c->header = m.construct<SegmentHeader> (headerObjectName)();
        c->lanes = m.construct<CallLane> (lanesObjectName)[numLanes]();

        for (int i = 0; i < numLanes; ++i)
        {
            auto* data = static_cast<char*> (m.allocate (capacityOfLane (i)));
            c->laneData[i] = data;
            c->header->laneDataOffsets[i] = (std::uint64_t) m.get_handle_from_address (data);
        }

        c->header->numAttached = 1;
    }
    catch (const std::exception& e)
    {
        error = juce::String ("the segment could not be made: ") + e.what();
        c->header = nullptr;
        return {};
    }

    if (! isPrivateFile (getSegmentFolder().getChildFile (segmentName).getFullPathName(), error))
        return {};

    return c;
}

std::unique_ptr<SharedMemoryChannel> SharedMemoryChannel::open (const juce::String& segmentName, juce::String& error)
{
    if (! isValidName (segmentName))
    {
        error = "the segment's name is not one of this system";
        return {};
    }

    if (! isPrivateFile (getSegmentFolder().getChildFile (segmentName).getFullPathName(), error))
        return {};

    std::unique_ptr<SharedMemoryChannel> c (new SharedMemoryChannel (segmentName, false));

    try
    {
        c->segment->memory = std::make_unique<bi::managed_shared_memory> (bi::open_only, segmentName.toRawUTF8());
        auto& m = *c->segment->memory;

        if (m.get_size() != segmentSize)
        {
            error = "the segment has the wrong size";
            return {};
        }

        auto* header = m.find<SegmentHeader> (headerObjectName).first;
        auto lanes = m.find<CallLane> (lanesObjectName);

        if (header == nullptr || header->magic != headerMagic || header->version != headerVersion)
        {
            error = "the segment has no header of this system";
            return {};
        }

        if (lanes.first == nullptr || lanes.second != (std::size_t) numLanes)
        {
            error = "the segment's call lanes are missing";
            return {};
        }

        auto* base = static_cast<char*> (m.get_address());

        for (int i = 0; i < numLanes; ++i)
        {
            const auto offset = header->laneDataOffsets[i];

            if (offset >= segmentSize || capacityOfLane (i) > segmentSize - offset)
            {
                error = "a call lane lies outside the segment";
                return {};
            }

            c->laneData[i] = base + offset;
        }

        c->lanes = lanes.first;
        c->header = header;
        header->numAttached.fetch_add (1);
    }
    catch (const std::exception& e)
    {
        error = juce::String ("the segment could not be opened: ") + e.what();
        c->header = nullptr;
        return {};
    }

    return c;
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

        if (pid <= 0 || pid == (int) ::getpid())
            continue;

        struct stat st {};

        if (::lstat (getSegmentFolder().getChildFile (n).getFullPathName().toRawUTF8(), &st) != 0
             || ! S_ISREG (st.st_mode) || st.st_uid != ::geteuid())
            continue;

        if (::kill (pid, 0) == -1 && errno == ESRCH)
            stale.add (n);
    }

    ::closedir (dir);

    for (auto& n : stale)
        if (bi::shared_memory_object::remove (n.toRawUTF8()))
            ++removed;

    return removed;
}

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
bool SharedMemoryChannel::isClosed() const noexcept             { return header == nullptr || header->closed.load(); }

void SharedMemoryChannel::close() noexcept
{
    if (header == nullptr)
        return;

    header->closed = true;

    for (int i = 0; i < numLanes; ++i)
    {
        auto& lane = lanes[i];

        // A lock that the other end keeps (it is stopped, or busy for long) is not
        // waited for: the waiters see the flag at the end of their current slice.
        const auto lockResult = lane.sync.lockUntil (deadlineIn (waitSliceMs));

        if (lockResult == LaneSync::Locked::yes || lockResult == LaneSync::Locked::ownerDied)
        {
            ::pthread_cond_broadcast (&lane.sync.requestPosted);
            ::pthread_cond_broadcast (&lane.sync.replyPosted);
            lane.sync.unlock();
        }
    }
}

bool SharedMemoryChannel::isLaneExecuting (int lane) const noexcept
{
    return lanes != nullptr && juce::isPositiveAndBelow (lane, numLanes) && lanes[lane].executing.load() != 0;
}

bool SharedMemoryChannel::isLaneBusy (int lane) const noexcept
{
    return lanes != nullptr && juce::isPositiveAndBelow (lane, numLanes)
            && lanes[lane].requestSequence.load() != lanes[lane].replySequence.load();
}

char* SharedMemoryChannel::getLaneData (int lane) const noexcept
{
    return juce::isPositiveAndBelow (lane, numLanes) ? laneData[lane] : nullptr;
}

std::size_t SharedMemoryChannel::getLaneCapacity (int lane) const noexcept
{
    return juce::isPositiveAndBelow (lane, numLanes) ? capacityOfLane (lane) : 0;
}

//==============================================================================
SharedMemoryChannel::Call::Call (SharedMemoryChannel& c, int index, Milliseconds t) noexcept
    : channel (c), laneIndex (index), timeout (t)
{
    if (c.lanes == nullptr || ! juce::isPositiveAndBelow (index, numLanes) || c.isClosed())
    {
        result = CallResult::closed;
        return;
    }

    lane = &c.lanes[index];
    const auto lockResult = lane->sync.lockUntil (deadlineIn (timeout));
    locked = lockResult == LaneSync::Locked::yes || lockResult == LaneSync::Locked::ownerDied;

    if (lockResult == LaneSync::Locked::ownerDied || lockResult == LaneSync::Locked::broken)
    {
        // The child died inside the lane: nothing more will come from it.
        c.header->closed = true;
        result = CallResult::closed;
    }
    else if (! locked)
    {
        result = CallResult::timedOut;
    }
    else if (lane->requestSequence.load() != lane->replySequence.load())
    {
        result = CallResult::busy;
    }
}

SharedMemoryChannel::Call::~Call()
{
    if (locked)
        lane->sync.unlock();
}

char* SharedMemoryChannel::Call::getRequestData() const noexcept    { return isOpen() ? channel.laneData[laneIndex] : nullptr; }
std::size_t SharedMemoryChannel::Call::getCapacity() const noexcept { return isOpen() ? capacityOfLane (laneIndex) : 0; }
std::int32_t SharedMemoryChannel::Call::getStatus() const noexcept  { return lane != nullptr ? lane->status : -1; }
const char* SharedMemoryChannel::Call::getReplyData() const noexcept { return channel.laneData[laneIndex]; }

std::size_t SharedMemoryChannel::Call::getReplySize() const noexcept
{
    return lane != nullptr ? (std::size_t) std::min<std::uint64_t> (lane->replySize, capacityOfLane (laneIndex)) : 0;
}

CallResult SharedMemoryChannel::Call::send (HostCall type, std::int64_t pluginID, std::size_t requestSize) noexcept
{
    if (! isOpen())
        return result;

    if (requestSize > capacityOfLane (laneIndex))
        return result = CallResult::malformed;

    const auto deadline = deadlineIn (timeout);

    lane->type = (std::int32_t) type;
    lane->pluginID = pluginID;
    lane->requestSize = requestSize;
    lane->status = 0;
    lane->replySize = 0;
    sequence = lane->requestSequence.load() + 1;
    lane->requestSequence = sequence;

    ::pthread_cond_signal (&lane->sync.requestPosted);

    while (lane->replySequence.load() != sequence)
    {
        if (channel.isClosed())
            return result = CallResult::closed;

        if (hasPassed (deadline))
            return result = CallResult::timedOut;

        const auto waited = lane->sync.waitUntil (lane->sync.replyPosted, nextSlice (deadline));

        if (waited == LaneSync::Locked::ownerDied || waited == LaneSync::Locked::broken)
        {
            // A broken lock is no longer held: it must not be given back.
            locked = waited == LaneSync::Locked::ownerDied;
            channel.header->closed = true;
            return result = CallResult::closed;
        }
    }

    // The reply's fields are the child's: a size beyond the lane breaks the channel.
    if (lane->replySize > capacityOfLane (laneIndex))
        return result = CallResult::malformed;

    return result = CallResult::done;
}

//==============================================================================
bool SharedMemoryChannel::takeRequest (int index, Milliseconds waitMs, Request& r) noexcept
{
    if (lanes == nullptr || ! juce::isPositiveAndBelow (index, numLanes))
        return false;

    auto& lane = lanes[index];
    const auto deadline = deadlineIn (waitMs);

    const auto lockResult = lane.sync.lockUntil (deadline);

    if (lockResult == LaneSync::Locked::broken)
        header->closed = true;

    if (lockResult == LaneSync::Locked::timedOut || lockResult == LaneSync::Locked::broken)
        return false;

    // Whatever happens below, the lane is given back on the way out.
    struct Unlocker
    {
        ~Unlocker()     { if (held) sync.unlock(); }
        LaneSync& sync;
        bool held = true;
    } unlocker { lane.sync };

    // The parent died holding the lane: the channel is over.
    if (lockResult == LaneSync::Locked::ownerDied)
        header->closed = true;

    while (lane.requestSequence.load() == lastTaken[index] && ! isClosed() && ! hasPassed (deadline))
    {
        const auto waited = lane.sync.waitUntil (lane.sync.requestPosted, nextSlice (deadline));

        if (waited == LaneSync::Locked::ownerDied || waited == LaneSync::Locked::broken)
        {
            unlocker.held = waited == LaneSync::Locked::ownerDied;
            header->closed = true;
        }
    }

    const auto sequence = lane.requestSequence.load();

    if (sequence == lastTaken[index] || isClosed())
        return false;

    lastTaken[index] = sequence;
    r.type = (HostCall) lane.type;
    r.pluginID = lane.pluginID;
    r.data = laneData[index];
    r.size = (std::size_t) std::min<std::uint64_t> (lane.requestSize, capacityOfLane (index));
    lane.executing = 1;
    return true;
}

void SharedMemoryChannel::postReply (int index, std::int32_t status, std::size_t size) noexcept
{
    auto& lane = lanes[index];

    const auto lockResult = lane.sync.lockUntil (deadlineIn (1000));

    if (lockResult == LaneSync::Locked::ownerDied || lockResult == LaneSync::Locked::broken)
        header->closed = true;

    if (lockResult == LaneSync::Locked::timedOut || lockResult == LaneSync::Locked::broken)
        return;

    lane.status = status;
    lane.replySize = size;   // checked by the parent
    lane.executing = 0;
    lane.replySequence = lastTaken[index];
    ::pthread_cond_broadcast (&lane.sync.replyPosted);
    lane.sync.unlock();
}

} // namespace quorvelle_engine
