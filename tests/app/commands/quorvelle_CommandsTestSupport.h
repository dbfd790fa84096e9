#pragma once

#include "../quorvelle_AppTestSupport.h"

#include <commands/MacrosManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <cstdlib>
#include <string>

namespace quorvelle_app_test
{
    /** Adds a macro bound to F13 whose script counts its runs in the script variable
        "presses", which starts at 0; the macro's command id (0 when it could not be added).
    */
    inline juce::CommandID addPressCountingMacro (MacrosManager& macros)
    {
        if (! macros.addMacroFromFile (juce::ValueTree::fromXml ("<MACRO name=\"Count presses\" script=\"presses = presses + 1;\" key=\"F13\"/>")).wasOk()
             || macros.runScript ("var presses = 0;", juce::ApplicationCommandTarget::InvocationInfo (0)).isNotEmpty())
            return 0;

        return macros.getAllCommands (false).getLast();
    }

    /** Whether the macro of addPressCountingMacro has run that many times. */
    inline bool macroRanTimes (MacrosManager& macros, int times)
    {
        return macros.runScript ("if (presses != " + juce::String (times) + ") wrongNumberOfPresses();",
                                 juce::ApplicationCommandTarget::InvocationInfo (0)).isEmpty();
    }

    /** Each test has its own preferences folder (and so its own macro library). */
    class CommandManagerTest  : public AppTest
    {
    protected:
        void SetUp() override
        {
            AppTest::SetUp();
            config = std::make_unique<quorvelle_test::ScopedEnvironmentVariable> ("XDG_CONFIG_HOME",
                                                                                  temp.folder.getChildFile ("config").getFullPathName());
        }

        void TearDown() override
        {
            config.reset();
            AppTest::TearDown();
        }

        bool logHasError() const
        {
            for (auto& line : log->getLines())
                if (line.startsWith ("*** ERROR: "))
                    return true;

            return false;
        }

        void clearLog()
        {
            log.reset();
            log = std::make_unique<CapturingLogger>();
        }

        std::unique_ptr<quorvelle_test::ScopedEnvironmentVariable> config;
    };
}
