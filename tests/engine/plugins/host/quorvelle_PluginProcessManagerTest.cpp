// The plug-in process manager without a child: the restart of the transports once a new
// child runs, and the reading of the plug-in log files that a lost child left.

#include "../../quorvelle_PlaybackContextTestHelpers.h"
#include <quorvelle_engine/plugins/host/quorvelle_PluginProcessManager.h>
#include <quorvelle_engine/plugins/host/quorvelle_PluginSlaveProcess.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    struct ProcessManagerTransportTest  : public PlaybackTest {};
}

TEST_F (ProcessManagerTransportTest, ANewChildRestartsEveryTransportAndThePlayingOnesPlayOn)
{
    startDevices (false, 512);
    std::atomic<int> graphsBuilt { 0 };
    playTracksThrough ([&graphsBuilt] (AudioTrack&) { ++graphsBuilt; return new ConstantNode ({ 0.1f }); });

    for (const bool playing : { true, false })
    {
        SCOPED_TRACE (playing ? "playing" : "stopped");

        if (playing)
            transport().play (false);

        ASSERT_EQ (transport().playing, playing);
        const int before = graphsBuilt.load();

        PluginProcessManager::childProcessInitialised();

        // The restart is posted to the message thread.
        const auto end = juce::Time::getMillisecondCounter() + 5000;

        while (graphsBuilt.load() == before && juce::Time::getMillisecondCounter() < end)
            pumpMessageLoop (10);

        EXPECT_GT (graphsBuilt.load(), before);
        EXPECT_EQ (transport().playing, playing);
        transport().stop (false, true, true, false);
    }
}

TEST (PluginLogFiles, TheIdsOfALostChildAreReadLineByLineWithinABound)
{
    const auto file = PluginSlaveProcess::getPluginLogFile (true);
    file.getParentDirectory().createDirectory();

    struct Case { const char* name; juce::String text; juce::Array<std::int64_t> expected; };
    juce::String huge;

    for (int i = 0; i < 20000; ++i)
        huge << "7\n";

    const Case cases[] = {
        { "the host's padded lines", "                   0\n        4294967301\n                  12\n", { 0, 4294967301LL, 12 } },
        { "text that is not a number", "12\nabc\n-5\n34", { 12, 0, 0, 34 } },
        { "an empty file", "", {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (file.replaceWithText (c.text));
        juce::Array<std::int64_t> ids;
        PluginProcessManager::readCrashedPluginIDs (ids, true);
        EXPECT_EQ (ids, c.expected);
    }

    // A file that the child made huge is read only as far as the bound.
    ASSERT_TRUE (file.replaceWithText (huge));
    juce::Array<std::int64_t> ids;
    PluginProcessManager::readCrashedPluginIDs (ids, true);
    EXPECT_GT (ids.size(), 0);
    EXPECT_LE (ids.size(), 65536 / 2);

    // Missing files give no ids; the other word size's file is another file.
    ASSERT_TRUE (file.deleteFile());
    ids.clear();
    PluginProcessManager::readCrashedPluginIDs (ids, true);
    PluginProcessManager::readCrashedPluginIDs (ids, false);
    EXPECT_TRUE (ids.isEmpty());
    EXPECT_NE (PluginSlaveProcess::getPluginLogFile (false), file);
    EXPECT_EQ (file.getFileName(), "quorvelle_plugin_log_x64");
}
