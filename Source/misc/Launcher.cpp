// Opening web addresses in the user's browser without a shell.

#include "Launcher.h"

#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace Launcher
{
    namespace
    {
        bool spawnAndReap (const juce::StringArray& arguments)
        {
            std::vector<std::string> strings;

            for (auto& a : arguments)
                strings.push_back (a.toStdString());

            std::vector<char*> argv;

            for (auto& s : strings)
                argv.push_back (s.data());

            argv.push_back (nullptr);

            pid_t pid = 0;

            if (posix_spawnp (&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
                return false;

            std::thread ([pid] { int status = 0; waitpid (pid, &status, 0); }).detach();
            return true;
        }

        ProgramStarter& starter()
        {
            static ProgramStarter s;
            return s;
        }
    }

    void setProgramStarter (ProgramStarter s)
    {
        starter() = std::move (s);
    }

    bool openWebAddress (const juce::String& url)
    {
        const auto scheme = juce::URL (url).getScheme().toLowerCase();

        if ((scheme != "http" && scheme != "https") || ! juce::URL::isProbablyAWebsiteURL (url))
        {
            juce::Logger::writeToLog ("*** ERROR: Not a web address, so not opened: " + url);
            return false;
        }

        const juce::StringArray arguments { "xdg-open", url };
        return starter() ? starter() (arguments) : spawnAndReap (arguments);
    }

    bool openFolder (const juce::File& folder)
    {
        if (! folder.isDirectory())
            return false;

        const juce::StringArray arguments { "xdg-open", folder.getFullPathName() };
        return starter() ? starter() (arguments) : spawnAndReap (arguments);
    }
}
