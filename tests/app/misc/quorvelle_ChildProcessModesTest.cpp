// Recognising the child-process argument at the start of the command line.

#include "quorvelle_AppTestSupport.h"

#include <misc/ChildProcessModes.h>

TEST (ChildProcessModesTest, OnlyTheFrameworksModeArgumentAtTheStartNamesAMode)
{
    // The mode is the text between the leading "--" and the first colon, so
    // "--PluginScan:pipe_12ab" gives "PluginScan". Spaces in front are skipped, but a space before
    // the colon, an empty name or a single dash gives no mode.
    const std::pair<const char*, const char*> cases[] = {
        { "--PluginScan:pipe_12ab",                "PluginScan" },
        { "  --PluginThumbnailScan:p extra words", "PluginThumbnailScan" },
        { "--pluginUID:abc",                       "pluginUID" },
        { "--Whatever:x",                          "Whatever" },
        { "",                                      "" },
        { "/music/Song.quorvelle",                 "" },
        { "--verbose",                             "" },
        { "--:pipe",                               "" },
        { "-PluginScan:pipe",                      "" },
        { "/music/a.quorvelle --PluginScan:pipe",  "" },
        { "--no-colon here:later",                 "" },
    };

    for (auto& [commandLine, mode] : cases)
        EXPECT_EQ (ChildProcessModes::findRequestedMode (commandLine), juce::String (mode)) << commandLine;

    // The list is compared in order. Recognition does not depend on it: "Whatever" is returned
    // above without being a known mode.
    EXPECT_EQ (ChildProcessModes::getKnownModes(), juce::StringArray ({ "PluginScan", "PluginThumbnailScan", "pluginUID" }));
}
