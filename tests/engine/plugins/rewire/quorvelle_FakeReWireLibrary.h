// A stand-in ReWire library for tests: devices with channels, MIDI buses and notes, that
// render known values, record what the host sent and return queued events.
#pragma once

#include <quorvelle_engine/plugins/rewire/quorvelle_ReWireSystem.h>
#include <quorvelle_TestSupport.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <array>
#include <functional>
#include <map>
#include <vector>

namespace quorvelle_test
{

/** What one drive call carried. */
struct FakeDriveCall
{
    juce::int64 handle = 0;
    int frames = 0, playState = 0, tempo = 0, numerator = 0, denominator = 0, songPosition = 0;
    int loopStart = 0, loopEnd = 0;
    bool loopOn = false;
    std::vector<quorvelle_engine::ReWireDevice::Event> events;
};

/** One device the library reports. */
struct FakeReWireDevice
{
    juce::String name;
    juce::StringArray channelNames;
    int eventCapacity = 0;

    /** Bus number → name; the buses the event information marks. */
    std::map<int, juce::String> buses;

    /** Channels used on every bus (bit per channel) and their names. */
    juce::uint16 channelsUsed = 0;
    std::map<int, juce::String> channelNamesOnBus;

    /** Note number → name. */
    std::map<int, juce::String> noteNames;

    /** Channels the drive call renders; each sample of channel c is (c + 1) / 100. */
    juce::BigInteger servedChannels;

    /** Events handed back by the next drive call. */
    std::vector<quorvelle_engine::ReWireDevice::Event> eventsToReturn;
};

/** The library's process-wide state while a test runs. Installing it makes the system
    find a bundle; the destructor puts the platform's search back and deletes the system.
*/
struct FakeReWireLibrary
{
    FakeReWireLibrary();
    ~FakeReWireLibrary();

    static FakeReWireLibrary& get();

    // How the bundle behaves.
    juce::String bundleName = "ReWire.bundle";
    bool loads = true;
    juce::uint32 version = 0x01800000;
    juce::String missingEntryPoint;

    // Results of the calls.
    int openResult = 1, openDeviceResult = 1, setAudioInfoResult = 1, launchResult = 1, closeResult = 1;
    bool closeAllowed = true;
    bool panelLaunched = false;

    std::vector<FakeReWireDevice> devices;

    // What the host did.
    juce::StringArray bundlesAskedFor;
    int bundlesDeleted = 0;
    int openVersion = 0;
    std::array<int, 4> openRecord {};
    int idleCalls = 0, closeCalls = 0, openDeviceCalls = 0, closeDeviceCalls = 0;
    std::vector<FakeDriveCall> drives;
    int lastAudioInfoRate = 0, lastAudioInfoMaxFrames = 0;

    /** Called inside the open and open-device calls (to look at the crash guard). */
    std::function<void()> onOpen, onOpenDevice;

    /** Fresh system built against this library. */
    quorvelle_engine::ReWireSystem* buildSystem();

    /** Deletes the system when there is one. */
    static void deleteSystem();

    /** An output event of a type with its values. */
    static quorvelle_engine::ReWireDevice::Event makeEvent (int type, int value = 0, int value2 = 0, int flag = 0);

    quorvelle_engine::ReWireBundleFinder previousFinder;
};

/** Fixture: an edit, settings with ReWire switched on and a fake library installed. */
class ReWireTest  : public EditTest
{
protected:
    // Inline, so that the application's tests, which share the library but not this
    // fixture's base, need none of it.
    void SetUp() override
    {
        EditTest::SetUp();
        ::GlobalFunctions::setProperty ("ReWireEnabled", true);
        quorvelle_engine::ReWireSystem::resetCachedEnabledState();
        library = std::make_unique<FakeReWireLibrary>();
    }

    void TearDown() override
    {
        EditTest::TearDown();
        library.reset();
        quorvelle_engine::ReWireSystem::resetCachedEnabledState();
    }

    std::unique_ptr<FakeReWireLibrary> library;
};

} // namespace quorvelle_test
