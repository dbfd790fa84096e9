// The process-wide ReWire host: the open library, its devices and its error texts.
#pragma once

#include <quorvelle_engine/plugins/rewire/quorvelle_ReWireDevice.h>

namespace quorvelle_engine
{

//==============================================================================
/** The ReWire library as this process uses it: loaded and opened when the system is
    built, idled every 100 ms while it reports devices, closed at shutdown.

    It lists the devices the library reported and holds the ones opened so far, each
    shared by the ReWire plug-ins that name it. Built by initialiseReWireSystem at
    start-up or by the first ReWire plug-in, only while ReWire is enabled.
*/
class ReWireSystem  : public juce::Timer,
                      public juce::DeletedAtShutdown
{
public:
    /** The system, built (and the library opened) on first use; null while it is being
        built by a re-entrant call.
    */
    static ReWireSystem* getInstance();

    /** The system when it exists, without building it. */
    static ReWireSystem* getInstanceWithoutCreating() noexcept;

    /** The application property "ReWireEnabled". With the cache the first answer is kept
        and returned ever after; without it the property is read each time and the kept
        answer is left alone. ReWire exists only for macOS and Windows, so the property
        defaults to off here; switched on, the system reports "ReWire DLL not found".
    */
    static bool isReWireEnabled (bool useCachedValue);

    /** Whether a ReWire library can exist on this platform: it is made only for macOS
        and Windows, so elsewhere the switch that enables ReWire has nothing to switch on.
    */
    static constexpr bool isReWireAvailable() noexcept
    {
       #if JUCE_MAC || JUCE_WINDOWS
        return true;
       #else
        return false;
       #endif
    }

    /** Forgets the kept answer of isReWireEnabled (tests that change the setting). */
    static void resetCachedEnabledState();

    /** Replaces the bundle search used when the system is built; the default is the
        platform's findReWireBundle. Returns the one it replaced.
    */
    static ReWireBundleFinder setBundleFinder (ReWireBundleFinder);

    ~ReWireSystem() override;

    /** Closes the library when it allows it: false when the system is not open, when it
        refuses ("RWM2IsCloseOKImp") or when closing fails (logged, kept in lastError).
        On success the entry points are cleared and the bundle is let go.
    */
    bool closeSystem();

    /** The device of a reported name, opened on first use and shared after that; its
        user count is raised by one. Null when the name was not reported (the error text
        keeps what it held, or becomes "Unknown device") or when the library refuses to
        open it (the error text says why). Opening is guarded against a crash inside the
        library by "deadMansPedal".
    */
    ReWireDevice* openDevice (const juce::String& deviceName, juce::String& errorText);

    /** Lowers the device's user count; the last user's release closes and deletes it. */
    void releaseDevice (ReWireDevice*);

    /** Calls the library's idle call. */
    void timerCallback() override;

    //==============================================================================
    /** The text of a library result code (1, success, has none). */
    static juce::String getReWireErrorText (int code);

    /** Logs "*** ERROR: " and the code's text for any code but 1. */
    static void logReWireError (int code);

    /** The process-wide table of entry points. */
    static ReWireEntryPoints& getEntryPoints() noexcept;

    //==============================================================================
    juce::StringArray deviceNames;
    juce::OwnedArray<ReWireDevice> devices;
    juce::String lastError;
    bool isOpen = false;

    /** The result of opening the library when the system was built (1 = open). */
    int openResult = 0;

private:
    ReWireSystem();

    int loadLibrary();
    void releaseLibrary();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReWireSystem)
};

/** The engine's start-up step for ReWire, run by the application when ReWire is enabled:
    builds the system with the crash guard set, so that a crash inside the library leaves
    ReWire switched off and says so at the next start.
*/
void initialiseReWireSystem();

} // namespace quorvelle_engine
