// The ReWire system: finding and opening the library, its failures and their texts,
// listing and opening devices with the crash guard, closing, and the enabled setting.
#include "quorvelle_FakeReWireLibrary.h"
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Devices go into the fake before buildSystem(), since the tests expect their names to be
    // there as soon as it returns.
    class ReWireSystemTest  : public ReWireTest
    {
    protected:
        void addDevices (std::initializer_list<const char*> names)
        {
            // The initialiser sets the name and three channel names; the other fields keep their
            // defaults, so these devices have no buses, notes or served channels.
            for (auto* n : names)
                library->devices.push_back ({ n, { "Mix L", "Mix R", "Kick" } });
        }
    };
}

TEST_F (ReWireSystemTest, WithoutAnyBundleTheSystemStaysClosedAndSaysTheLibraryIsMissing)
{
    // From here the library pointer is null and must not be used. The system created below belongs
    // to no fake.
    library.reset();   // the platform's own search: nothing is ever found here
    // The logger has to exist before getInstance(), because the missing library is reported while
    // the system is being created.
    CapturingLogger log;

    auto* system = ReWireSystem::getInstance();
    ASSERT_NE (system, nullptr);
    EXPECT_FALSE (system->isOpen);
    EXPECT_EQ (system->lastError, "ReWire DLL not found");
    EXPECT_TRUE (log.getLines().contains ("*** ERROR: ReWire DLL not found"));
    EXPECT_FALSE (ReWireSystem::getEntryPoints().isLoaded());

    juce::String error;
    EXPECT_EQ (system->openDevice ("Anything", error), nullptr);
    EXPECT_EQ (error, "Unknown device");
    // No fake is left whose destructor would delete this system, and the reset in TearDown() does
    // nothing on a null pointer. Without this call the closed system would still be there for the
    // next test.
    FakeReWireLibrary::deleteSystem();
}

TEST_F (ReWireSystemTest, OpensTheFirstBundleFoundAndListsItsDevicesInOrder)
{
    addDevices ({ "Drum Machine", "Bass Synth" });
    // The fake answers to the second name the system tries. The two recorded requests below show
    // that the search stops at the first bundle found.
    library->bundleName = "ReWire Testing.bundle";

    auto* system = library->buildSystem();
    ASSERT_TRUE (system->isOpen);
    EXPECT_EQ (library->bundlesAskedFor, juce::StringArray ({ "ReWire Debugging.bundle", "ReWire Testing.bundle" }));
    EXPECT_EQ (system->deviceNames, juce::StringArray ({ "Drum Machine", "Bass Synth" }));
    // The slots run parallel to deviceNames and stay null until openDevice() fills the one at the
    // device's index.
    ASSERT_EQ (system->devices.size(), 2);
    EXPECT_EQ (system->devices[0], nullptr);
    EXPECT_EQ (system->devices[1], nullptr);
    EXPECT_EQ (system->lastError, "");

    EXPECT_EQ (library->openVersion, 3000000);
    EXPECT_EQ (library->openRecord, (std::array<int, 4> { 16, 12, 44100, 6400 }));
    EXPECT_EQ (library->idleCalls, 1);
    EXPECT_TRUE (system->isTimerRunning());
    EXPECT_EQ (system->getTimerInterval(), 100);

    // Calling the callback directly takes the idle count from 1 to 2 without waiting for the 100
    // ms timer.
    system->timerCallback();
    EXPECT_EQ (library->idleCalls, 2);
}

TEST_F (ReWireSystemTest, WithNoDevicesTheIdleTimerDoesNotRun)
{
    auto* system = library->buildSystem();
    EXPECT_TRUE (system->isOpen);
    EXPECT_TRUE (system->deviceNames.isEmpty());
    EXPECT_FALSE (system->isTimerRunning());
    // The one idle call made while opening does not depend on there being devices; the repeating
    // timer does.
    EXPECT_EQ (library->idleCalls, 1);
}

TEST_F (ReWireSystemTest, EachWayOfFailingToOpenGivesItsTextAndLeavesNothingLoaded)
{
    // setUp changes a fresh fake before the system is built. The text is checked twice: as
    // lastError and, behind the error prefix, as a log line.
    struct Case { const char* what; std::function<void (FakeReWireLibrary&)> setUp; const char* text; };

    const Case cases[] = {
        { "bundle does not load",  [] (FakeReWireLibrary& l) { l.loads = false; },                     "Unable to load ReWire DLL" },
        { "major version 2",       [] (FakeReWireLibrary& l) { l.version = 0x02800000; },              "ReWire DLL too old" },
        { "not a release build",   [] (FakeReWireLibrary& l) { l.version = 0x01000000; },              "ReWire DLL too old" },
        { "entry point missing",   [] (FakeReWireLibrary& l) { l.missingEntryPoint = "RWM2IdleImp"; }, "ReWire DLL too old" },
        { "open refused",          [] (FakeReWireLibrary& l) { l.openResult = 7; },                    "ReWire in use by another application" },
    };

    for (auto& c : cases)
    {
        // Three cases share the text "ReWire DLL too old", so the trace is what tells them apart
        // when a check fails.
        SCOPED_TRACE (c.what);
        // The old fake must be gone before the new one is made. With a plain assignment the new
        // constructor would run first, and the old destructor would then put back the earlier
        // bundle finder over the new one.
        library.reset();
        library = std::make_unique<FakeReWireLibrary>();
        addDevices ({ "Drum Machine" });
        c.setUp (*library);
        CapturingLogger log;

        auto* system = library->buildSystem();
        EXPECT_FALSE (system->isOpen);
        EXPECT_EQ (system->lastError, c.text);
        EXPECT_TRUE (log.getLines().contains (juce::String ("*** ERROR: ") + c.text));
        EXPECT_FALSE (ReWireSystem::getEntryPoints().isLoaded());
        EXPECT_TRUE (system->deviceNames.isEmpty());
        // A device is listed in every case, so the zero shows that a failed opening never gets as
        // far as the idle call.
        EXPECT_EQ (library->idleCalls, 0);

        // The bundle is let go at once when it failed.
        EXPECT_EQ (library->bundlesDeleted, 1);
        FakeReWireLibrary::deleteSystem();
    }
}

TEST_F (ReWireSystemTest, ARefusedCloseKeepsTheLibraryAndASecondSystemFindsItAlreadyOpen)
{
    addDevices ({ "Drum Machine" });
    auto* system = library->buildSystem();
    ASSERT_TRUE (system->isOpen);

    // A refusal comes before the library's own close call, so closeCalls stays 0 and the entry
    // points stay loaded, yet the system no longer counts as open.
    library->closeAllowed = false;
    EXPECT_FALSE (system->closeSystem());
    EXPECT_TRUE (ReWireSystem::getEntryPoints().isLoaded());
    EXPECT_EQ (library->closeCalls, 0);
    EXPECT_FALSE (system->closeSystem());   // no longer open: refused at once

    // The entry points are reached through a static function and outlast the first system. The
    // second finds them loaded and gives up with result 6 instead of opening the library again.
    auto* second = library->buildSystem();
    EXPECT_FALSE (second->isOpen);
    EXPECT_EQ (second->openResult, 6);
    EXPECT_EQ (second->lastError, "ReWire already open");
    EXPECT_TRUE (ReWireSystem::getEntryPoints().isLoaded());
}

TEST_F (ReWireSystemTest, ClosingClearsTheEntryPointsAndReleasesTheBundle)
{
    auto* system = library->buildSystem();
    EXPECT_TRUE (system->closeSystem());
    EXPECT_EQ (library->closeCalls, 1);
    EXPECT_FALSE (ReWireSystem::getEntryPoints().isLoaded());
    EXPECT_EQ (library->bundlesDeleted, 1);
    EXPECT_FALSE (system->closeSystem());

    // A close that the library reports as failed is logged and kept.
    library->closeResult = 107;
    // Opening works again here because the successful close above cleared the entry points. The
    // new system then meets close result 107, whose text is "Busy".
    system = library->buildSystem();
    CapturingLogger log;
    EXPECT_FALSE (system->closeSystem());
    EXPECT_EQ (system->lastError, "Busy");
    EXPECT_TRUE (log.getLines().contains ("*** ERROR: Busy"));
}

TEST_F (ReWireSystemTest, DevicesAreSharedByNameAndClosedWithTheirLastUser)
{
    addDevices ({ "Drum Machine", "Bass Synth" });
    auto* system = library->buildSystem();

    juce::String error;
    // The first call opens the device in the library; the second finds it by name and raises
    // useCount to 2, so the library sees a single open call.
    auto* a = system->openDevice ("Bass Synth", error);
    auto* b = system->openDevice ("Bass Synth", error);
    ASSERT_NE (a, nullptr);
    EXPECT_EQ (a, b);
    EXPECT_EQ (a->useCount, 2);
    EXPECT_EQ (a->index, 1);
    EXPECT_EQ (a->channelNames, juce::StringArray ({ "Mix L", "Mix R", "Kick" }));
    EXPECT_EQ (library->openDeviceCalls, 1);
    EXPECT_EQ (system->devices[1], a);
    EXPECT_TRUE (a->isTimerRunning());
    EXPECT_EQ (a->getTimerInterval(), 50);
    EXPECT_EQ (error, "");

    // The count falls from 2 to 1 and the device stays open. The release of b, the same pointer,
    // takes it to 0, which closes the device and empties its slot.
    system->releaseDevice (a);
    EXPECT_EQ (library->closeDeviceCalls, 0);
    system->releaseDevice (b);
    EXPECT_EQ (library->closeDeviceCalls, 1);
    EXPECT_EQ (system->devices[1], nullptr);

    // A name that was not reported keeps the caller's text, or says it is unknown.
    error = "earlier problem";
    // Names are matched with regard to case, so "bass synth" does not find "Bass Synth".
    EXPECT_EQ (system->openDevice ("bass synth", error), nullptr);
    EXPECT_EQ (error, "earlier problem");
    error = {};
    EXPECT_EQ (system->openDevice ("Piano", error), nullptr);
    EXPECT_EQ (error, "Unknown device");
}

TEST_F (ReWireSystemTest, OpeningADeviceIsGuardedAgainstACrashAndReportsARefusal)
{
    addDevices ({ "Drum Machine" });
    auto* system = library->buildSystem();

    juce::String guardDuringOpen;
    // The callback runs inside the library's open call, the one moment when the guard text can be
    // seen: it is cleared again by the time openDevice() returns, even after a refusal.
    library->onOpenDevice = [&] { guardDuringOpen = GlobalFunctions::getProperty ("deadMansPedal").toString(); };
    library->openDeviceResult = 5;
    CapturingLogger log;

    juce::String error;
    EXPECT_EQ (system->openDevice ("Drum Machine", error), nullptr);
    EXPECT_EQ (error, "Unable to open device");
    EXPECT_TRUE (log.getLines().contains ("*** ERROR: Unable to open device"));
    EXPECT_EQ (guardDuringOpen, "The ReWire device \"Drum Machine\" crashed while being initialised.\n\n"
                                "You may want to remove this device or disable ReWire (in Quorvelle's settings panel).");
    EXPECT_EQ (GlobalFunctions::getProperty ("deadMansPedal").toString(), "");
    EXPECT_EQ (system->devices[0], nullptr);
}

TEST_F (ReWireSystemTest, ResultCodesHaveTheirTexts)
{
    // Code 1 means success and has an empty text. Codes without an entry, such as 0 and 103, give
    // "Unknown error", while 666 has a text of its own.
    const std::pair<int, const char*> cases[] = {
        { 2, "Not enough memory for ReWire DLL" }, { 4, "Device already open" }, { 9, "Unable to load ReWire DLL" },
        { 100, "ReWire DLL not found" }, { 101, "ReWire DLL too old" }, { 115, "Access Denied" },
        { 200, "ReWire not open" }, { 206, "Invalid Signature" }, { 666, "Undefined error" },
        { 0, "Unknown error" }, { 103, "Unknown error" }, { 1, "" } };

    for (auto& [code, text] : cases)
        EXPECT_EQ (ReWireSystem::getReWireErrorText (code), text) << code;

    CapturingLogger log;
    // Success must not leave a line in the log.
    ReWireSystem::logReWireError (1);
    EXPECT_TRUE (log.getLines().isEmpty());
}

TEST_F (ReWireSystemTest, TheCachedEnabledSettingKeepsItsFirstAnswer)
{
    // The cached answer is shared by the whole process, so it is dropped before the setting is
    // changed.
    ReWireSystem::resetCachedEnabledState();
    GlobalFunctions::setProperty ("ReWireEnabled", true);
    EXPECT_TRUE (ReWireSystem::isReWireEnabled (true));

    GlobalFunctions::setProperty ("ReWireEnabled", false);
    EXPECT_TRUE (ReWireSystem::isReWireEnabled (true));
    // Passing false reads the stored setting afresh but leaves the cache alone: the next call with
    // true still gives the first answer.
    EXPECT_FALSE (ReWireSystem::isReWireEnabled (false));
    EXPECT_TRUE (ReWireSystem::isReWireEnabled (true));

    // Without a stored setting ReWire is off on this platform.
    ReWireSystem::resetCachedEnabledState();
    // This empties the whole settings file. The cache was reset first, as otherwise the call below
    // would repeat the old answer.
    GlobalFunctions::PropsFileHolder::getInstance().getPropertiesFile().clear();
    EXPECT_FALSE (ReWireSystem::isReWireEnabled (true));
}

TEST_F (ReWireSystemTest, StartUpSwitchesReWireOffWhileTheLibraryOpens)
{
    juce::String enabledDuringOpen, guardDuringOpen;
    // Both values are read in the middle of the library's open call, since start-up has restored
    // them by the time it returns.
    library->onOpen = [&]
    {
        enabledDuringOpen = GlobalFunctions::getProperty ("ReWireEnabled").toString();
        guardDuringOpen = GlobalFunctions::getProperty ("deadMansPedal").toString();
    };

    initialiseReWireSystem();

    // Looking without creating proves that start-up itself made the system.
    ASSERT_NE (ReWireSystem::getInstanceWithoutCreating(), nullptr);
    EXPECT_FALSE ((bool) juce::var (enabledDuringOpen));
    EXPECT_EQ (guardDuringOpen, "The ReWire system failed to start up correctly last time Quorvelle ran - "
                                "it has now been disabled (see the settings panel to re-enable it)");
    // After a successful opening the setting is back on and the guard is empty. A run that died
    // during the call would not have reached this restoring step.
    EXPECT_TRUE ((bool) GlobalFunctions::getProperty ("ReWireEnabled"));
    EXPECT_EQ (GlobalFunctions::getProperty ("deadMansPedal").toString(), "");
}
