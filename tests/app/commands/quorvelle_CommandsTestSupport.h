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
