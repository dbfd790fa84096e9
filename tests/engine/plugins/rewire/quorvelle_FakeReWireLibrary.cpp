// The stand-in ReWire library for tests.
#include "quorvelle_FakeReWireLibrary.h"
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <cstring>

using namespace quorvelle_engine;
using namespace quorvelle_engine::ReWireRecords;

namespace quorvelle_test
{

namespace
{
    // The library object the functions below act on. The entry points are plain functions without
    // a context argument, so they reach their state through this pointer, which is set for the
    // lifetime of one FakeReWireLibrary.
    FakeReWireLibrary* current = nullptr;

    // Needs a live library object, as the pointer is dereferenced without a check.
    FakeReWireLibrary& lib()            { return *current; }

    /** Device handles are the index + 1000, so that a zero handle is never valid. */
    FakeReWireDevice* deviceFor (ReWireCalls::Handle h)
    {
        // Handle 1001 gives index 1. A handle below 1000 would give a meaningless index, which the
        // first test in the next line rejects before the index is used.
        const auto i = (size_t) (h - 1000);
        return h >= 1000 && i < lib().devices.size() ? &lib().devices[i] : nullptr;
    }

    ReWireCalls::Result fakeOpen (juce::int32 version, void* record)
    {
        lib().openVersion = version;

        // Keeps the first four 32-bit values of the caller's record, at byte offsets 0, 4, 8 and
        // 12.
        for (int i = 0; i < 4; ++i)
            lib().openRecord[(size_t) i] = getInt32 (record, i * 4);

        // The hook runs before the result is read, so it can still change openResult for this very
        // call.
        if (lib().onOpen)
            lib().onOpen();

        return lib().openResult;
    }

    ReWireCalls::Result fakeIsCloseOK (juce::uint8* ok)       { *ok = lib().closeAllowed ? 1 : 0; return 1; }
    // Counts the call whatever the result, so a close that fails is counted too.
    ReWireCalls::Result fakeClose()                           { ++lib().closeCalls; return lib().closeResult; }

    ReWireCalls::Result fakeGetDeviceCount (juce::int32* count)
    {
        *count = (juce::int32) lib().devices.size();
        return 1;
    }

    ReWireCalls::Result fakeGetDeviceInfo (juce::int32 index, void* info)
    {
        // The caller has to fill in the record's size first: a wrong size is refused in the same
        // way as an index out of range.
        if (index < 0 || (size_t) index >= lib().devices.size() || getInt32 (info, 0) != deviceInfoSize)
            return 3;

        auto& d = lib().devices[(size_t) index];
        setString (info, deviceInfoName, d.name, deviceInfoNameBytes);
        setInt32 (info, deviceInfoNumChannels, d.channelNames.size());

        // Channel names lie in slots of fixed width, so name c starts c * channelNameBytes after
        // the first.
        for (int c = 0; c < d.channelNames.size(); ++c)
            setString (info, deviceInfoChannelNames + c * channelNameBytes, d.channelNames[c], channelNameBytes);

        setInt32 (info, deviceInfoEventCapacity, d.eventCapacity);
        return 1;
    }

    // Fails for every handle, so callers cannot get device information this way.
    ReWireCalls::Result fakeGetDeviceInfoByHandle (ReWireCalls::Handle, void*)  { return 3; }

    ReWireCalls::Result fakeOpenDevice (juce::int32 index, ReWireCalls::Handle* h)
    {
        // Counted before the hook and the result, so attempts that fail are included.
        ++lib().openDeviceCalls;

        if (lib().onOpenDevice)
            lib().onOpenDevice();

        // On failure the caller's handle is left untouched. On success index 1 gives handle 1001,
        // which deviceFor turns back into index 1.
        if (lib().openDeviceResult != 1)
            return lib().openDeviceResult;

        *h = 1000 + index;
        return 1;
    }

    ReWireCalls::Result fakeIsCloseDeviceOK (ReWireCalls::Handle, juce::uint8* ok)  { *ok = 1; return 1; }
    ReWireCalls::Result fakeCloseDevice (ReWireCalls::Handle)                       { ++lib().closeDeviceCalls; return 1; }

    // Records what the host passed in, fills the audio buffers it asked for and hands back the
    // queued events. A call with an unknown handle leaves no record.
    ReWireCalls::Result fakeDriveAudio (ReWireCalls::Handle h, void* in, void* out)
    {
        auto* d = deviceFor (h);

        if (d == nullptr)
            return 202;

        FakeDriveCall call;
        call.handle = h;
        call.frames = getInt32 (in, driveInputFrames);
        call.playState = getInt32 (in, driveInputPlayState);
        call.tempo = getInt32 (in, driveInputTempo);
        call.numerator = getInt32 (in, driveInputNumerator);
        call.denominator = getInt32 (in, driveInputDenominator);
        call.songPosition = getInt32 (in, driveInputSongPosition);
        call.loopStart = getInt32 (in, driveInputLoopStart);
        call.loopEnd = getInt32 (in, driveInputLoopEnd);
        call.loopOn = static_cast<const juce::uint8*> (in)[driveInputLoopOn] != 0;

        auto* events = static_cast<const juce::uint8*> (getPointer (in, driveInputEvents));

        for (int i = 0; i < getInt32 (in, driveInputNumEvents); ++i)
        {
            ReWireDevice::Event e;
            // Events are copied byte for byte out of the host's array, so the record stays valid
            // after the host reuses its buffer.
            std::memcpy (e.data(), events + i * eventSize, (size_t) eventSize);
            call.events.push_back (e);
        }

        for (int ch = 0; ch < maxChannels; ++ch)
        {
            // A channel is served when the host asked for it and the device is set to serve it.
            // For the others neither the buffer nor the served bit is touched.
            if (getBit (in, driveInputChannelField, ch) && d->servedChannels[ch])
            {
                auto* buffer = static_cast<float*> (getPointer (in, driveInputChannelBuffers + ch * (int) sizeof (void*)));

                // Each channel gets its own constant level, so a test can tell them apart: channel
                // 0 is filled with 0.01 and channel 4 with 0.05.
                for (int i = 0; i < call.frames; ++i)
                    buffer[i] = (float) (ch + 1) / 100.0f;

                setBit (out, driveOutputServedChannels, ch, true);
            }
        }

        const int capacity = getInt32 (out, driveOutputEventCapacity);
        auto* outEvents = static_cast<juce::uint8*> (getPointer (out, driveOutputEvents));
        int n = 0;

        // Events beyond the host's capacity are dropped and not kept for the next call, as the
        // queue is cleared below. With three events and a capacity of 2, n ends at 2 and the third
        // is lost.
        for (auto& e : d->eventsToReturn)
            if (n < capacity)
                std::memcpy (outEvents + (n++) * eventSize, e.data(), (size_t) eventSize);

        setInt32 (out, driveOutputNumEvents, n);
        d->eventsToReturn.clear();
        // Added last, so a recorded call is one that was carried out in full.
        lib().drives.push_back (std::move (call));
        return 1;
    }

    ReWireCalls::Result fakeIdle()                                  { ++lib().idleCalls; return 1; }
    ReWireCalls::Result fakeLaunchPanelApp (ReWireCalls::Handle)    { return lib().launchResult; }

    ReWireCalls::Result fakeIsPanelAppLaunched (ReWireCalls::Handle, juce::uint8* flag)
    {
        *flag = lib().panelLaunched ? 1 : 0;
        return 1;
    }

    ReWireCalls::Result fakeQuitPanelApp (ReWireCalls::Handle)      { return 1; }

    ReWireCalls::Result fakeGetEventInfo (ReWireCalls::Handle h, void* info)
    {
        auto* d = deviceFor (h);

        if (d == nullptr)
            return 202;

        // The key of each bus is also its bit number in the field.
        for (auto& b : d->buses)
            setBit (info, eventInfoBusField, b.first, true);

        return 1;
    }

    ReWireCalls::Result fakeGetEventBusInfo (ReWireCalls::Handle h, juce::int32 bus, void* info)
    {
        auto* d = deviceFor (h);

        // The bus is looked up with count first, so an unknown one is refused and the access by
        // index below cannot add an entry for it.
        if (d == nullptr || d->buses.count (bus) == 0)
            return 106;

        setInt16 (info, busInfoChannelsUsed, (juce::int16) d->channelsUsed);
        setString (info, busInfoName, d->buses[bus], busInfoNameBytes);
        return 1;
    }

    ReWireCalls::Result fakeGetEventChannelInfo (ReWireCalls::Handle h, const void* busAndChannel, void* info)
    {
        auto* d = deviceFor (h);

        if (d == nullptr)
            return 202;

        // The 16-bit value at byte offset 2 selects the channel. The value in front of it is not
        // read, so all buses share the same channel names.
        setString (info, channelInfoName, d->channelNamesOnBus[getInt16 (busAndChannel, 2)], channelInfoNameBytes);
        return 1;
    }

    // Answers with the same error code as an unknown bus, whatever it is asked.
    ReWireCalls::Result fakeGetControllerInfo (ReWireCalls::Handle, const void*, juce::int32, void*)  { return 106; }

    ReWireCalls::Result fakeGetNoteInfo (ReWireCalls::Handle h, const void*, juce::int32 note, void* info)
    {
        auto* d = deviceFor (h);

        if (d == nullptr)
            return 202;

        auto* bytes = static_cast<juce::uint8*> (info);
        auto found = d->noteNames.find (note);

        // A note without a name is not an error: the call succeeds and leaves the record as the
        // caller set it up.
        if (found == d->noteNames.end())
            return 1;

        const auto utf8 = found->second.toStdString();
        bytes[noteInfoHasName] = 1;
        // The length counts UTF-8 bytes and not characters, and the name is copied without a
        // terminating zero, so a reader has to go by this length.
        bytes[noteInfoNameLength] = (juce::uint8) utf8.size();
        std::memcpy (bytes + noteInfoName, utf8.data(), utf8.size());
        return 1;
    }

    ReWireCalls::Result fakeSetAudioInfo (void* info)
    {
        // The values are stored even when the result set by the test is a failure.
        lib().lastAudioInfoRate = getInt32 (info, audioInfoSampleRate);
        lib().lastAudioInfoMaxFrames = getInt32 (info, audioInfoMaxFrames);
        return lib().setAudioInfoResult;
    }

    struct FakeBundle  : public ReWireBundle
    {
        // A bundle can outlive the library object, in which case there is no counter left to
        // raise.
        ~FakeBundle() override                          { if (current != nullptr) ++lib().bundlesDeleted; }
        bool load() override                            { return lib().loads; }
        juce::uint32 getVersionNumber() const override  { return lib().version; }

        void* findEntryPoint (const char* name) override
        {
            // Checked before the table, so a test can make any single entry point look absent.
            if (lib().missingEntryPoint == name)
                return nullptr;

            // Built once and shared by all bundles. That works across tests because the functions
            // find their state through the current pointer at each call.
            static const std::map<juce::String, void*> table {
                { "RWM2OpenImp", (void*) fakeOpen }, { "RWM2IsCloseOKImp", (void*) fakeIsCloseOK },
                { "RWM2CloseImp", (void*) fakeClose }, { "RWM2GetDeviceCountImp", (void*) fakeGetDeviceCount },
                { "RWM2GetDeviceInfoImp", (void*) fakeGetDeviceInfo },
                { "RWM2GetDeviceInfoByHandleImp", (void*) fakeGetDeviceInfoByHandle },
                { "RWM2OpenDeviceImp", (void*) fakeOpenDevice }, { "RWM2IsCloseDeviceOKImp", (void*) fakeIsCloseDeviceOK },
                { "RWM2CloseDeviceImp", (void*) fakeCloseDevice }, { "RWM2DriveAudioImp", (void*) fakeDriveAudio },
                { "RWM2IdleImp", (void*) fakeIdle }, { "RWM2LaunchPanelAppImp", (void*) fakeLaunchPanelApp },
                { "RWM2IsPanelAppLaunchedImp", (void*) fakeIsPanelAppLaunched },
                { "RWM2QuitPanelAppImp", (void*) fakeQuitPanelApp }, { "RWM2GetEventInfoImp", (void*) fakeGetEventInfo },
                { "RWM2GetEventBusInfoImp", (void*) fakeGetEventBusInfo },
                { "RWM2GetEventChannelInfoImp", (void*) fakeGetEventChannelInfo },
                { "RWM2GetControllerInfoImp", (void*) fakeGetControllerInfo },
                { "RWM2GetNoteInfoImp", (void*) fakeGetNoteInfo }, { "RWM2SetAudioInfoImp", (void*) fakeSetAudioInfo } };

            auto f = table.find (name);
            return f != table.end() ? f->second : nullptr;
        }
    };
}

//==============================================================================
FakeReWireLibrary::FakeReWireLibrary()
{
    // Set before the finder is installed, because the finder uses lib() as soon as it is called.
    current = this;
    previousFinder = ReWireSystem::setBundleFinder ([] (const juce::String& name) -> std::unique_ptr<ReWireBundle>
    {
        // Noted before the name is compared, so searches that find nothing are recorded as well.
        lib().bundlesAskedFor.add (name);

        if (name != lib().bundleName)
            return {};

        return std::make_unique<FakeBundle>();
    });
}

FakeReWireLibrary::~FakeReWireLibrary()
{
    // The callbacks may refer to the finished test's locals.
    onOpen = nullptr;
    onOpenDevice = nullptr;
    // The hooks are cleared before this, as deleting or rebuilding the system may call into the
    // functions above.
    deleteSystem();

    // A test that left the library loaded (its close was refused or failed) closes it
    // now, so that the next test in this process starts from an unloaded library.
    if (ReWireSystem::getEntryPoints().isLoaded())
    {
        // The test may have set the close to be refused or to fail, so both settings are
        // overridden first.
        closeAllowed = true;
        closeResult = 1;
        auto* s = buildSystem();   // finds the library open already (result 6)
        // The flag is set by hand because result 6 is not an ordinary successful open, and
        // closeSystem is to treat the system as open.
        s->isOpen = true;
        s->closeSystem();
    }

    deleteSystem();
    ReWireSystem::setBundleFinder (std::move (previousFinder));
    // Cleared last, since the steps above still reach the fake functions, which need the object.
    current = nullptr;
}

FakeReWireLibrary& FakeReWireLibrary::get()
{
    return lib();
}

ReWireSystem* FakeReWireLibrary::buildSystem()
{
    // Any existing system is deleted first, so getInstance creates a new one and its start-up runs
    // again with the present settings.
    deleteSystem();
    return ReWireSystem::getInstance();
}

void FakeReWireLibrary::deleteSystem()
{
    // With no instance the pointer is null and the delete does nothing, so this can be called at
    // any time.
    delete ReWireSystem::getInstanceWithoutCreating();
}

ReWireDevice::Event FakeReWireLibrary::makeEvent (int type, int value, int value2, int flag)
{
    // The braces zero the whole event, so bytes that no field below covers are 0 and whole events
    // can be compared.
    ReWireDevice::Event e {};
    setInt16 (e.data(), eventType, (juce::int16) type);
    setInt32 (e.data(), eventValue, value);
    setInt32 (e.data(), eventValue2, value2);
    e[(size_t) eventFlag] = (juce::uint8) flag;
    return e;
}

} // namespace quorvelle_test
