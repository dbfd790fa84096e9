// The link to the ReWire library: its entry points, the records passed to them and the
// search for its bundle.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

#include <functional>
#include <memory>

namespace quorvelle_engine
{

//==============================================================================
/** The calls of the ReWire library as this host makes them. Every call returns a result
    code, 1 meaning success (ReWireSystem::getReWireErrorText gives the others' texts).
    Records are plain blocks of bytes that start with their own size as a 32-bit integer;
    ReWireRecords reads and writes their fields.
*/
namespace ReWireCalls
{
    using Result = juce::int32;
    using Handle = juce::int64;

    using Open                  = Result (*) (juce::int32 version, void* openRecord);
    using IsCloseOK             = Result (*) (juce::uint8* okFlag);
    using Close                 = Result (*)();
    using GetDeviceCount        = Result (*) (juce::int32* count);
    using GetDeviceInfo         = Result (*) (juce::int32 index, void* deviceInfo);
    using GetDeviceInfoByHandle = Result (*) (Handle, void* deviceInfo);
    using OpenDevice            = Result (*) (juce::int32 index, Handle* handle);
    using IsCloseDeviceOK       = Result (*) (Handle, juce::uint8* okFlag);
    using CloseDevice           = Result (*) (Handle);
    using DriveAudio            = Result (*) (Handle, void* driveInput, void* driveOutput);
    using Idle                  = Result (*)();
    using LaunchPanelApp        = Result (*) (Handle);
    using IsPanelAppLaunched    = Result (*) (Handle, juce::uint8* launchedFlag);
    using QuitPanelApp          = Result (*) (Handle);
    using GetEventInfo          = Result (*) (Handle, void* eventInfo);
    using GetEventBusInfo       = Result (*) (Handle, juce::int32 bus, void* busInfo);
    using GetEventChannelInfo   = Result (*) (Handle, const void* busAndChannel, void* channelInfo);
    using GetControllerInfo     = Result (*) (Handle, const void* busAndChannel, juce::int32 controller, void* controllerInfo);
    using GetNoteInfo           = Result (*) (Handle, const void* busAndChannel, juce::int32 note, void* noteInfo);
    using SetAudioInfo          = Result (*) (void* audioInfo);

    /** The version number the host opens the library with. */
    constexpr juce::int32 hostVersion = 3000000;
}

//==============================================================================
/** A ReWire library bundle found on disk (or a test's stand-in for one). */
class ReWireBundle
{
public:
    virtual ~ReWireBundle() = default;

    /** Loads the library code; false when it cannot be loaded. */
    virtual bool load() = 0;

    /** The bundle's version number: the major version in the top byte, and bit 0x800000
        set for a release (not a development or beta) build.
    */
    virtual juce::uint32 getVersionNumber() const = 0;

    /** The address of the named entry point, or null. */
    virtual void* findEntryPoint (const char* name) = 0;
};

/** Looks for a bundle of the given name ("ReWire.bundle" …) where the library installs
    itself; null when there is none.
*/
using ReWireBundleFinder = std::function<std::unique_ptr<ReWireBundle> (const juce::String& bundleName)>;

/** The platform's bundle search. ReWire exists only for macOS and Windows, and a library
    loaded from a folder the user can write to would run whatever was put there, so on
    this platform no bundle is ever looked for or loaded: the answer is always null, which
    the system reports as "ReWire DLL not found".
*/
std::unique_ptr<ReWireBundle> findReWireBundle (const juce::String& bundleName);

//==============================================================================
/** The table of the library's twenty entry points, all null while it is not loaded. */
struct ReWireEntryPoints
{
    ReWireCalls::Open                  open = nullptr;
    ReWireCalls::IsCloseOK             isCloseOK = nullptr;
    ReWireCalls::Close                 close = nullptr;
    ReWireCalls::GetDeviceCount        getDeviceCount = nullptr;
    ReWireCalls::GetDeviceInfo         getDeviceInfo = nullptr;
    ReWireCalls::GetDeviceInfoByHandle getDeviceInfoByHandle = nullptr;
    ReWireCalls::OpenDevice            openDevice = nullptr;
    ReWireCalls::IsCloseDeviceOK       isCloseDeviceOK = nullptr;
    ReWireCalls::CloseDevice           closeDevice = nullptr;
    ReWireCalls::DriveAudio            driveAudio = nullptr;
    ReWireCalls::Idle                  idle = nullptr;
    ReWireCalls::LaunchPanelApp        launchPanelApp = nullptr;
    ReWireCalls::IsPanelAppLaunched    isPanelAppLaunched = nullptr;
    ReWireCalls::QuitPanelApp          quitPanelApp = nullptr;
    ReWireCalls::GetEventInfo          getEventInfo = nullptr;
    ReWireCalls::GetEventBusInfo       getEventBusInfo = nullptr;
    ReWireCalls::GetEventChannelInfo   getEventChannelInfo = nullptr;
    ReWireCalls::GetControllerInfo     getControllerInfo = nullptr;
    ReWireCalls::GetNoteInfo           getNoteInfo = nullptr;
    ReWireCalls::SetAudioInfo          setAudioInfo = nullptr;

    /** The entry points' names in lookup order. */
    static const char* const names[20];

    /** Looks every entry point up by name in the bundle; false (with the table cleared)
        when any one is missing.
    */
    bool resolve (ReWireBundle&);

    /** Sets every entry point to null. */
    void clear();

    /** True when the open call is known (the library is loaded and resolved). */
    bool isLoaded() const noexcept      { return open != nullptr; }
};

//==============================================================================
/** Field access and layout of the records exchanged with the library. Integers are
    little-endian; pointers are stored in the machine's own form.
*/
namespace ReWireRecords
{
    juce::int32 getInt32 (const void* record, int offset) noexcept;
    void setInt32 (void* record, int offset, juce::int32 value) noexcept;
    juce::int16 getInt16 (const void* record, int offset) noexcept;
    void setInt16 (void* record, int offset, juce::int16 value) noexcept;
    void* getPointer (const void* record, int offset) noexcept;
    void setPointer (void* record, int offset, const void* pointer) noexcept;

    /** A zero-terminated string of at most maxBytes bytes. */
    juce::String getString (const void* record, int offset, int maxBytes);

    /** Writes the text, cut to maxBytes - 1 bytes, and a terminating zero. */
    void setString (void* record, int offset, const juce::String& text, int maxBytes);

    /** Bit n of a bit field that starts at the offset (bit 0 is the low bit of its first byte). */
    bool getBit (const void* record, int offset, int bit) noexcept;
    void setBit (void* record, int offset, int bit, bool value) noexcept;

    /** Positions in ticks: 15360 per quarter note. */
    constexpr double ticksPerQuarterNote = 15360.0;

    // The open record.
    constexpr int openRecordSize = 16;

    // The device-information record.
    constexpr int deviceInfoSize = 8288, deviceInfoName = 4, deviceInfoNameBytes = 32,
                  deviceInfoNumChannels = 36, deviceInfoChannelNames = 40, channelNameBytes = 32,
                  deviceInfoEventCapacity = 8280, maxChannels = 256;

    // The drive-audio input record.
    constexpr int driveInputSize = 2144, driveInputFrames = 12, driveInputEventCapacity = 16,
                  driveInputEvents = 20, driveInputChannelField = 28, driveInputNumEvents = 60,
                  driveInputChannelBuffers = 64, driveInputSongPosition = 2112, driveInputPlayState = 2116,
                  driveInputTempo = 2120, driveInputNumerator = 2124, driveInputDenominator = 2128,
                  driveInputLoopStart = 2132, driveInputLoopEnd = 2136, driveInputLoopOn = 2140,
                  maxInputEvents = 200;

    // The drive-audio output record.
    constexpr int driveOutputSize = 60, driveOutputNumEvents = 12, driveOutputEventCapacity = 16,
                  driveOutputEvents = 20, driveOutputServedChannels = 28, minOutputEvents = 32;

    // Events, both directions.
    constexpr int eventSize = 24, eventType = 0, eventValue = 4, eventValue2 = 8, eventFlag = 12,
                  eventBus = 12, eventChannel = 14, eventStatus = 16, eventData1 = 18, eventData2 = 20;

    enum EventType
    {
        midiEvent = 10, repositionEvent = 11, signatureEvent = 12, tempoEvent = 13,
        loopEvent = 14, playEvent = 15, stopEvent = 16
    };

    // Play states of the drive input.
    enum PlayState { stopped = 0, playing = 1, playingAfterJump = 2 };

    // The event-information, bus, channel, note and audio-information records.
    constexpr int eventInfoSize = 36, eventInfoBusField = 4, maxBuses = 255;
    constexpr int busInfoSize = 40, busInfoChannelsUsed = 4, busInfoName = 8, busInfoNameBytes = 32;
    constexpr int channelInfoSize = 68, channelInfoName = 36, channelInfoNameBytes = 32;
    constexpr int noteInfoSize = 38, noteInfoHasName = 4, noteInfoNameLength = 6, noteInfoName = 7;
    constexpr int audioInfoSize = 12, audioInfoSampleRate = 4, audioInfoMaxFrames = 8;
}

} // namespace quorvelle_engine
