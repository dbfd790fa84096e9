// Scanning plug-in files in a child process: plug-ins that crash or hang while they are
// loaded are recorded and skipped, and the scan goes on.

#include "quorvelle_ExternalPluginTestHelpers.h"
#include <quorvelle_engine/plugins/scanning/quorvelle_CustomScanner.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <thread>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Shortens the scan timeout for each test. The value is shared by the whole process, so it is
    // saved first and put back afterwards.
    class PluginScannerTest  : public EngineTest
    {
    protected:
        void SetUp() override
        {
            EngineTest::SetUp();
            previousTimeout = PluginScanMasterProcess::scanTimeoutMs.load();
            // A plug-in that hangs holds up its scan until this time has passed, so it sets how
            // long the tests with a hanging bundle take.
            PluginScanMasterProcess::scanTimeoutMs = 4000;
        }

        void TearDown() override
        {
            PluginScanMasterProcess::scanTimeoutMs = previousTimeout;
            EngineTest::TearDown();
        }

        int previousTimeout = 0;
    };
}

TEST_F (PluginScannerTest, CrashingAndHangingPluginsAreRecordedAndSkipped)
{
    CapturingLogger logger;
    juce::KnownPluginList list;
    list.setCustomScanner (std::make_unique<CustomScanner>());
    auto* vst3 = findFormat ("VST3");
    ASSERT_NE (vst3, nullptr);

    ScopedTempFolder temp;
    // A folder with a plug-in's extension but no contents: it is scanned without result, which
    // must not count as a crash.
    auto empty = temp.folder.getChildFile ("Empty.vst3");
    empty.createDirectory();

    struct Case { const char* what; juce::File file; bool blacklisted; int found; const char* logged; };
    // A hang is logged in the same words as a crash. The working bundle comes after both, so its
    // success shows that scanning recovers from a lost child.
    const Case cases[] = {
        { "crashes", crashOnLoadBundle(), true, 0, "*** ERROR: Plugin crashed:  " },
        { "hangs", hangOnLoadBundle(), true, 0, "*** ERROR: Plugin crashed:  " },
        { "works", testGainBundle(), false, 1, "Added VST3: QuorvelleTestGain" },
        { "holds nothing", empty, false, 0, "No plugins found in: " },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::OwnedArray<juce::PluginDescription> found;
        // The list blacklists a file when its custom scanner reports failure. Finding no types is
        // not a failure, so the empty bundle stays off the blacklist.
        list.scanAndAddFile (c.file.getFullPathName(), false, found, *vst3);
        EXPECT_EQ (list.getBlacklistedFiles().contains (c.file.getFullPathName()), c.blacklisted);
        EXPECT_EQ (found.size(), c.found);
        EXPECT_TRUE (logger.contains (c.logged));
    }

    ASSERT_EQ (list.getNumTypes(), 1);
    EXPECT_EQ (list.getTypes()[0].name, "QuorvelleTestGain");
    EXPECT_TRUE (logger.contains ("----- Launched Plugin Scan Process"));

    // The list passes this on to its custom scanner, which ends the child and logs it.
    list.scanFinished();
    EXPECT_TRUE (logger.contains ("----- Ended Plugin Scan"));
}

TEST_F (PluginScannerTest, TheScanningChildrenLeaveNothingInTheTemporaryFolder)
{
    auto* vst3 = findFormat ("VST3");
    ASSERT_NE (vst3, nullptr);

    ScopedTempFolder temp;
    const auto tmp = temp.folder.getChildFile ("tmp");
    ASSERT_TRUE (tmp.createDirectory());

    {
        // The children started from here take this as their temporary folder.
        ScopedEnvironmentVariable temporaryFolder ("TMPDIR", tmp.getFullPathName());
        // Declared after the environment variable, so the list and its scanner are destroyed while
        // the variable is still set.
        juce::KnownPluginList list;
        list.setCustomScanner (std::make_unique<CustomScanner>());

        // A child killed as the plug-in crashes it, one given up as hung, and the one
        // ended with the scan.
        for (auto& file : { crashOnLoadBundle(), hangOnLoadBundle(), testGainBundle() })
        {
            // The working bundle is scanned last on purpose: its child is still running after the
            // loop, which the check for files in the folder relies on.
            juce::OwnedArray<juce::PluginDescription> found;
            list.scanAndAddFile (file.getFullPathName(), false, found, *vst3);
        }

        ASSERT_EQ (list.getNumTypes(), 1);

        // The running child's formats have their files there.
        EXPECT_FALSE (lv2BundlesIn (tmp).isEmpty()) << namesIn (tmp);
        list.scanFinished();
    }

    // The files were seen above, so an empty folder now means they were removed and not that the
    // children wrote elsewhere. The last child needs time to end, hence the wait of up to 10 s.
    EXPECT_TRUE (pumpUntil ([&] { return tmp.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty(); }, 10000))
        << namesIn (tmp);
}

TEST_F (PluginScannerTest, EveryScanOfTheKnownListEndsWithTheManagersCallbackOnTheMessageThread)
{
    CapturingLogger logger;
    auto& manager = filterManager();
    auto* vst3 = findFormat ("VST3");
    ASSERT_NE (vst3, nullptr);

    // The manager and the settings outlive this test, so both values are kept and restored at the
    // end.
    const auto previousCallback = manager.scanFinishedCallback;
    const auto previousSetting = UserSettings::getInstance().getBool ("useSeparateProcessForScanning", true);
    int calls = 0;
    bool calledOffTheMessageThread = false;
    // The callback refers to locals of this test, so it has to be replaced before the test
    // returns.
    manager.scanFinishedCallback = [&]
    {
        ++calls;
        // The flag stays set once one call has come on a wrong thread, whatever later calls do.
        calledOffTheMessageThread |= ! juce::MessageManager::existsAndIsCurrentThread();
    };

    ScopedTempFolder temp;
    ASSERT_TRUE (testGainBundle().copyDirectoryTo (temp.folder.getChildFile ("QuorvelleTestGain.vst3")));

    // A folder scanned as the plug-in page scans it, in the child and in this process.
    for (const bool separateProcess : { true, false })
    {
        SCOPED_TRACE (separateProcess ? "in the child" : "in this process");
        // Without this the second turn would find the plug-in already listed and skip loading it,
        // as scanNextFile is told not to rescan known files.
        manager.knownPluginList.clear();
        manager.setUsesSeparateProcessForScanning (separateProcess);
        calls = 0;
        // Later checks look at lines from here on, so messages of the first turn cannot satisfy
        // the second.
        const auto linesBefore = logger.getLines().size();

        {
            juce::PluginDirectoryScanner scanner (manager.knownPluginList, *vst3, juce::FileSearchPath (temp.folder.getFullPathName()),
                                                  true, {}, false);
            juce::String name;

            while (scanner.scanNextFile (true, name))
            {}

            // The scan ends when the scanner is destroyed at the closing brace, so the count goes
            // from 0 here to 1 just after it.
            EXPECT_EQ (calls, 0) << "the scan has not ended yet";
        }

        EXPECT_EQ (calls, 1);
        ASSERT_EQ (manager.knownPluginList.getNumTypes(), 1);
        EXPECT_EQ (manager.knownPluginList.getTypes()[0].name, "QuorvelleTestGain");

        EXPECT_TRUE (logger.containsFrom (linesBefore, "----- Ended Plugin Scan"));
        EXPECT_EQ (logger.containsFrom (linesBefore, "----- Launched Plugin Scan Process"), separateProcess);
    }

    // A scan that ends on another thread, as a marketplace download's does, hands the
    // callback to the message thread.
    calls = 0;
    std::thread ([] { CustomScanner().scanFinished(); }).join();
    // The thread has been joined, so scanFinished has returned, but this thread has not run its
    // message loop since. The callback is therefore still pending.
    EXPECT_EQ (calls, 0);
    EXPECT_TRUE (pumpUntil ([&] { return calls == 1; }));
    EXPECT_FALSE (calledOffTheMessageThread);

    manager.knownPluginList.clear();
    manager.scanFinishedCallback = previousCallback;
    manager.setUsesSeparateProcessForScanning (previousSetting);
}
