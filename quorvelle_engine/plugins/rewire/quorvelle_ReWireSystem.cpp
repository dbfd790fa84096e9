// The process-wide ReWire host.
#include <quorvelle_engine/plugins/rewire/quorvelle_ReWireSystem.h>
#include <quorvelle_engine/playback/devices/quorvelle_OutputDevice.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>

namespace quorvelle_engine
{

namespace
{
    /** The loaded library, shared by every system the process builds. */
    struct LibraryState
    {
        // Resolved by the constructor and cleared again after a failed open or a successful close,
        // so isLoaded on it tells the other methods whether the library can be called.
        ReWireEntryPoints entryPoints;
        std::unique_ptr<ReWireBundle> bundle;
        // One hold for each system whose loadLibrary returned 1; releaseLibrary lets the bundle go
        // when the last hold is given back.
        int loadCount = 0;
        ReWireBundleFinder finder = findReWireBundle;
    };

    // A function-local static is built on first use, so the state exists however early a system or
    // a test asks for it.
    LibraryState& getLibrary()
    {
        static LibraryState state;
        return state;
    }

    // Atomic so that getInstance can read it without taking the lock once the system exists.
    std::atomic<ReWireSystem*> systemInstance { nullptr };
    juce::CriticalSection creationLock;
    // Guarded by creationLock. That lock is re-entrant, so it does not stop a nested call on the
    // thread that is building; this flag does.
    bool beingCreated = false;

    // -1 means not read yet, 0 off and 1 on.
    std::atomic<int> cachedEnabledState { -1 };

    bool readEnabledProperty()
    {
        return (bool) GlobalFunctions::getProperty ("ReWireEnabled", false);
    }

    // Tried in this order and the first one found wins, so a debugging or testing bundle takes the
    // place of the plain one.
    const char* const bundleNames[] = { "ReWire Debugging.bundle", "ReWire Testing.bundle", "ReWire.bundle" };
}

//==============================================================================
ReWireSystem* ReWireSystem::getInstance()
{
    if (auto* s = systemInstance.load())
        return s;

    const juce::ScopedLock sl (creationLock);

    // Another thread may have finished building while this one waited for the lock.
    if (auto* s = systemInstance.load())
        return s;

    if (beingCreated)
        return nullptr;

    beingCreated = true;
    auto* s = new ReWireSystem();
    // Published after the constructor has returned, so no other thread sees a half-built system. A
    // system whose library failed to open is published too; openResult and isOpen tell the
    // difference.
    systemInstance = s;
    beingCreated = false;
    return s;
}

ReWireSystem* ReWireSystem::getInstanceWithoutCreating() noexcept
{
    return systemInstance.load();
}

bool ReWireSystem::isReWireEnabled (bool useCachedValue)
{
    if (! useCachedValue)
        return readEnabledProperty();

    auto cached = cachedEnabledState.load();

    if (cached < 0)
    {
        cached = readEnabledProperty() ? 1 : 0;
        cachedEnabledState = cached;
    }

    return cached != 0;
}

void ReWireSystem::resetCachedEnabledState()
{
    cachedEnabledState = -1;
}

ReWireBundleFinder ReWireSystem::setBundleFinder (ReWireBundleFinder f)
{
    auto old = std::move (getLibrary().finder);
    // A null finder puts the platform's search back, so loadLibrary can call the finder without
    // checking it.
    getLibrary().finder = f != nullptr ? std::move (f) : ReWireBundleFinder (findReWireBundle);
    return old;
}

ReWireEntryPoints& ReWireSystem::getEntryPoints() noexcept
{
    return getLibrary().entryPoints;
}

//==============================================================================
ReWireSystem::ReWireSystem()
{
    CRASH_TRACER;
    writeLogLine ("Initialising ReWire...");

    auto& lib = getLibrary();
    int result = 0;
    bool lookedUp = false;

    if (lib.entryPoints.isLoaded())
    {
        // The table is already in use, so the library is neither loaded nor opened again. lookedUp
        // stays false, which keeps the clean-up below from clearing entry points this system did
        // not resolve.
        result = 6;
    }
    else
    {
        result = loadLibrary();

        if (result == 1)
        {
            // From here this system owns one hold on the bundle, which any later failure has to
            // give back.
            lookedUp = true;

            if (! lib.entryPoints.resolve (*lib.bundle))
            {
                result = 101;
            }
            else
            {
                // The record starts zero-filled, and four 32-bit values are then written at byte
                // offsets 0, 4, 8 and 12.
                std::array<juce::uint8, ReWireRecords::openRecordSize> openRecord {};
                ReWireRecords::setInt32 (openRecord.data(), 0, 16);
                ReWireRecords::setInt32 (openRecord.data(), 4, 12);
                ReWireRecords::setInt32 (openRecord.data(), 8, 44100);
                ReWireRecords::setInt32 (openRecord.data(), 12, 6400);
                result = lib.entryPoints.open (ReWireCalls::hostVersion, openRecord.data());
            }
        }
    }

    openResult = result;

    if (result != 1)
    {
        // The code alone cannot decide this: 101 comes from loadLibrary without a hold when the
        // version is wrong, but also from a failed resolve with a hold taken.
        if (lookedUp)
        {
            lib.entryPoints.clear();
            releaseLibrary();
        }

        lastError = getReWireErrorText (result);
        logReWireError (result);
        return;
    }

    // Set before the devices are listed, so a failed count leaves an open system without devices,
    // which closeSystem still closes.
    isOpen = true;

    juce::int32 count = 0;
    const auto countResult = lib.entryPoints.getDeviceCount (&count);

    if (countResult != 1)
    {
        logReWireError (countResult);
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            juce::HeapBlock<juce::uint8> info ((size_t) ReWireRecords::deviceInfoSize, true);
            // The record's own size goes in at offset 0 before the library is asked to fill it.
            ReWireRecords::setInt32 (info, 0, ReWireRecords::deviceInfoSize);
            const auto r = lib.entryPoints.getDeviceInfo (i, info);

            if (r == 1)
            {
                deviceNames.add (ReWireRecords::getString (info, ReWireRecords::deviceInfoName, ReWireRecords::deviceInfoNameBytes));
                // Both arrays grow together, so one index finds a name and its slot. The slot
                // stays null until openDevice fills it.
                devices.add (nullptr);
            }
            else
            {
                logReWireError (r);
            }
        }
    }

    // Without devices there is no regular idling, just the single call below.
    if (! deviceNames.isEmpty())
        startTimer (100);

    lib.entryPoints.idle();
}

// Returns 1 with a hold taken, or 100 (not found), 9 (would not load) or 101 (wrong version) with
// nothing kept.
int ReWireSystem::loadLibrary()
{
    auto& lib = getLibrary();

    if (lib.bundle != nullptr)
    {
        ++lib.loadCount;
        return 1;
    }

    std::unique_ptr<ReWireBundle> found;

    for (auto* n : bundleNames)
        if ((found = lib.finder (n)) != nullptr)
            break;

    if (found == nullptr)
        return 100;

    if (! found->load())
        return 9;

    // Only a release build of major version 1 speaks the calls this host makes.
    const auto version = found->getVersionNumber();

    // 0x01800000 passes: the top byte is 1 and bit 23 is set. 0x01400000 fails on the bit and
    // 0x02800000 on the top byte.
    if (((version >> 24) & 0xff) != 1 || (version & 0x800000) == 0)
        return 101;

    // Stored after the last check; on the earlier returns the local pointer destroys the bundle.
    lib.bundle = std::move (found);
    lib.loadCount = 1;
    return 1;
}

void ReWireSystem::releaseLibrary()
{
    auto& lib = getLibrary();

    if (--lib.loadCount <= 0)
    {
        lib.loadCount = 0;
        lib.bundle.reset();
    }
}

ReWireSystem::~ReWireSystem()
{
    stopTimer();
    closeSystem();

    auto* self = this;
    // Clears the shared pointer if it still points to this system and leaves another system's
    // pointer alone.
    systemInstance.compare_exchange_strong (self, nullptr);

    lastError = {};

    for (int i = devices.size(); --i >= 0;)
        devices.remove (i);

    deviceNames.clear();
}

//==============================================================================
bool ReWireSystem::closeSystem()
{
    if (! isOpen)
        return false;

    // Cleared before the library is asked, so after a refusal a second call returns false at once
    // and openDevice opens nothing new.
    isOpen = false;
    stopTimer();

    auto& ep = getEntryPoints();
    juce::uint8 ok = 0;

    // The call has to succeed and its flag has to be non-zero; either one missing counts as a
    // refusal.
    if (ep.isCloseOK (&ok) != 1 || ok == 0)
        return false;

    const auto r = ep.close();

    if (r == 1)
    {
        // The entry points were resolved from the bundle, so they are cleared before it can be
        // unloaded.
        ep.clear();
        releaseLibrary();
        return true;
    }

    logReWireError (r);
    lastError = getReWireErrorText (r);
    return false;
}

ReWireDevice* ReWireSystem::openDevice (const juce::String& deviceName, juce::String& errorText)
{
    const int index = deviceNames.indexOf (deviceName);

    if (index < 0)
    {
        if (errorText.isEmpty())
            errorText = TRANS("Unknown device");

        return nullptr;
    }

    auto* device = devices[index];

    // A device that is already open skips this block and is shared, even after the system has
    // closed.
    if (device == nullptr && isOpen)
    {
        const ScopedDeadMansPedal guard ("The ReWire device \"" + deviceName + "\" crashed while being initialised.\n\n"
                                         "You may want to remove this device or disable ReWire (in Quorvelle's settings panel).");

        ReWireCalls::Handle handle = 0;
        const auto r = getEntryPoints().openDevice (index, &handle);

        if (r != 1)
        {
            logReWireError (r);
            errorText = getReWireErrorText (r);
        }
        else
        {
            device = new ReWireDevice (handle, deviceName, index);
            // The array takes ownership here; the slot held null, so nothing is deleted.
            devices.set (index, device, true);
        }
    }

    if (device == nullptr)
    {
        if (errorText.isEmpty())
            errorText = TRANS("Unknown device");

        return nullptr;
    }

    ++device->useCount;
    return device;
}

void ReWireSystem::releaseDevice (ReWireDevice* device)
{
    const int index = devices.indexOf (device);

    // With two users the first release lowers the count to 1 and returns; the second reaches 0 and
    // goes on to close.
    if (index < 0 || --device->useCount > 0)
        return;

    auto& ep = getEntryPoints();

    // Once the library has closed there is nothing to call, but the object is still deleted below.
    if (device->handle != 0 && ep.isLoaded())
    {
        juce::uint8 ok = 0;
        const auto r = ep.isCloseDeviceOK (device->handle, &ok);

        if (r != 1)
            logReWireError (r);
        else if (ok != 0)
            logReWireError (ep.closeDevice (device->handle));
    }

    // The slot is emptied, not removed, so the later indices still match deviceNames and the next
    // openDevice opens the device afresh.
    devices.set (index, nullptr, true);
}

void ReWireSystem::timerCallback()
{
    if (getEntryPoints().isLoaded())
        getEntryPoints().idle();
}

//==============================================================================
juce::String ReWireSystem::getReWireErrorText (int code)
{
    switch (code)
    {
        case 2:     return "Not enough memory for ReWire DLL";
        case 3:     return "Invalid Parameter";
        case 4:     return "Device already open";
        case 5:     return "Unable to open device";
        case 6:     return "ReWire already open";
        case 7:     return "ReWire in use by another application";
        case 8:     return "Out of memory";
        case 9:     return "Unable to load ReWire DLL";
        case 100:   return "ReWire DLL not found";
        case 101:   return "ReWire DLL too old";
        case 105:   return "Already exists";
        case 106:   return "Not found";
        case 107:   return "Busy";
        case 108:   return "Buffer full";
        case 110:   return "Port not connected";
        case 111:   return "Port connected";
        case 112:   return "Port stale";
        case 113:   return "Read error";
        case 114:   return "No more messages";
        case 115:   return "Access Denied";
        case 200:   return "ReWire not open";
        case 202:   return "Device not open";
        case 204:   return "Audio info invalid";
        case 206:   return "Invalid Signature";
        case 666:   return "Undefined error";
        case 1:     return {};
        default:    return "Unknown error";
    }
}

void ReWireSystem::logReWireError (int code)
{
    if (code != 1)
        writeErrorLine (getReWireErrorText (code));
}

//==============================================================================
void initialiseReWireSystem()
{
    CRASH_TRACER;

    // This also fills the cache with true, so turning the property off below does not change what
    // cached callers see during start-up.
    if (! ReWireSystem::isReWireEnabled (true))
        return;

    GlobalFunctions::setProperty ("ReWireEnabled", false);
    GlobalFunctions::setProperty ("deadMansPedal", TRANS("The ReWire system failed to start up correctly last time Quorvelle ran - it has now been disabled (see the settings panel to re-enable it)"));
    // Written to disk before the library is touched, since a crash leaves no later chance to do
    // it.
    GlobalFunctions::saveSettings();

    // The result is not looked at: a library that is missing or refuses to open leaves ReWire
    // enabled, and just a crash turns it off.
    ReWireSystem::getInstance();

    clearDeadMansPedal();
    GlobalFunctions::setProperty ("ReWireEnabled", true);
}

} // namespace quorvelle_engine
