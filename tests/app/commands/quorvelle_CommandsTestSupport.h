#pragma once

#include "../quorvelle_AppTestSupport.h"

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <cstdlib>
#include <string>

namespace quorvelle_app_test
{
    /** Each test has its own preferences folder (and so its own macro library). */
    class CommandManagerTest  : public AppTest
    {
    protected:
        void SetUp() override
        {
            AppTest::SetUp();
            config = std::make_unique<ScopedConfigHome> (temp.folder.getChildFile ("config"));
        }

        void TearDown() override
        {
            config.reset();
            AppTest::TearDown();
        }

        /** Points the preferences folder (and so the macro library) into the test's folder. */
        struct ScopedConfigHome
        {
            explicit ScopedConfigHome (const juce::File& folder)
            {
                if (auto* old = getenv ("XDG_CONFIG_HOME"))
                    previous = old;

                setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
            }

            ~ScopedConfigHome()   { setenv ("XDG_CONFIG_HOME", previous.c_str(), 1); }

            std::string previous;
        };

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

        std::unique_ptr<ScopedConfigHome> config;
    };
}
