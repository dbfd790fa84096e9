// Opening web addresses in the user's browser and folders in the file browser, without a shell.

#include "Launcher.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

// POSIX leaves it to the program to declare this; it is passed on so that the started program gets
// the same environment as this process.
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

            // A separate loop, because pointers taken while strings was still growing could dangle
            // once the vector moved its elements.
            for (auto& s : strings)
                argv.push_back (s.data());

            argv.push_back (nullptr);

            pid_t pid = 0;

            // The p variant looks the program up in PATH. Each argument arrives as one whole
            // string, so spaces, quotes or $ in it have no special meaning.
            if (posix_spawnp (&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
                return false;

            // Waiting on a thread of its own keeps the caller from blocking, and without the wait
            // the ended child would stay as a zombie. Its exit status is dropped, so true means
            // started, not that anything was opened.
            std::thread ([pid] { int status = 0; waitpid (pid, &status, 0); }).detach();
            return true;
        }

        ProgramStarter& starter()
        {
            // Starts out empty, which the callers below take to mean spawnAndReap.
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

    bool revealFolder (const juce::File& folder)
    {
        // JUCE counts an empty File as a directory, so it has to be refused separately.
        if (folder == juce::File() || ! folder.isDirectory())
        {
            juce::Logger::writeToLog ("*** ERROR: Not a folder, so not shown: " + folder.getFullPathName());
            return false;
        }

        const juce::StringArray arguments { "xdg-open", folder.getFullPathName() };
        return starter() ? starter() (arguments) : spawnAndReap (arguments);
    }

    bool openDocument (const juce::File& file)
    {
        if (file == juce::File() || ! file.existsAsFile() || file.isSymbolicLink() || file.hasFileExtension ("desktop"))
        {
            juce::Logger::writeToLog ("*** ERROR: Not a document, so not opened: " + file.getFullPathName());
            return false;
        }

        struct stat info {};

        // One execute bit for owner, group or others is enough to refuse: mode 0644 passes, 0744
        // does not. A file whose mode cannot be read is refused too.
        if (stat (file.getFullPathName().toRawUTF8(), &info) != 0 || (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
        {
            juce::Logger::writeToLog ("*** ERROR: An executable file is never opened: " + file.getFullPathName());
            return false;
        }

        const juce::StringArray arguments { "xdg-open", file.getFullPathName() };
        return starter() ? starter() (arguments) : spawnAndReap (arguments);
    }

    bool showFolderOf (const juce::File& file)
    {
        // A file that no longer exists still shows its folder, as long as that folder is there;
        // revealFolder makes that check.
        return revealFolder (file.isDirectory() ? file : file.getParentDirectory());
    }
}
