// The temporary folder of a child copy of the program, which goes when the child ends.

#include <quorvelle_engine/utilities/quorvelle_ChildProcessTemporaryFolder.h>

#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <utility>
#include <sys/file.h>
#include <unistd.h>

namespace quorvelle_engine
{

const char* const ChildProcessTemporaryFolder::folderPrefix = "quorvelle-child-";

namespace
{
    // A child holds a lock on this file in its folder for as long as it lives; the
    // system lets the lock go when the process ends, however it ends.
    const char* const ownerLockName = "owner.lock";

    std::mutex folderLock;
    std::string ownFolder;            // empty until enter made it
    int ownLockFile = -1;
    std::string previousTemporary;
    bool hadTemporaryVariable = false;

    /** Deletes a child's folder when its child has ended. A folder whose lock cannot be
        taken belongs to a live child; one without a lock file is one that a child is just
        making.
    */
    void deleteIfItsChildEnded (const juce::File& folder)
    {
        const int fd = ::open (folder.getChildFile (ownerLockName).getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);

        if (fd < 0)
            return;

        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
            folder.deleteRecursively();

        ::close (fd);
    }

    /** The folders of children that have ended without deleting theirs (killed). */
    void deleteFoldersOfEndedChildren (const juce::File& temporaryFolder)
    {
        const juce::String prefix (ChildProcessTemporaryFolder::folderPrefix);

        for (auto& f : temporaryFolder.findChildFiles (juce::File::findDirectories, false, prefix + "*"))
            deleteIfItsChildEnded (f);
    }

    void removeOwnFolder()
    {
        const std::lock_guard<std::mutex> l (folderLock);

        if (! ownFolder.empty())
            juce::File (juce::String (ownFolder)).deleteRecursively();

        ownFolder.clear();
    }
}

juce::File ChildProcessTemporaryFolder::enter()
{
    const auto temporaryFolder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    deleteFoldersOfEndedChildren (temporaryFolder);

    auto folder = temporaryFolder.getChildFile (juce::String (folderPrefix) + juce::String ((int) ::getpid()));

    // A folder of this number is one of an ended process that had the number before.
    folder.deleteRecursively();

    if (! folder.createDirectory())
        return {};

    // Kept open, and locked, until the process ends. The lock file takes its name once it
    // is locked, so that no other child's start finds it unlocked meanwhile.
    const auto lockName = folder.getChildFile (ownerLockName);
    const auto newLockName = lockName.withFileExtension ("new");
    const int lockFile = ::open (newLockName.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);

    if (lockFile < 0 || ::flock (lockFile, LOCK_EX | LOCK_NB) != 0 || ! newLockName.moveFileTo (lockName))
    {
        if (lockFile >= 0)
            ::close (lockFile);

        folder.deleteRecursively();
        return {};
    }

    {
        const std::lock_guard<std::mutex> l (folderLock);
        ownFolder = folder.getFullPathName().toStdString();
        ownLockFile = lockFile;

        if (const char* previous = ::getenv ("TMPDIR"))
        {
            hadTemporaryVariable = true;
            previousTemporary = previous;
        }
    }

    ::setenv ("TMPDIR", folder.getFullPathName().toRawUTF8(), 1);

    // A child that ends by returning from main (its start failed after this) deletes it too.
    static const int removedAtExit = std::atexit (removeOwnFolder);
    juce::ignoreUnused (removedAtExit);
    return folder;
}

void ChildProcessTemporaryFolder::leave()
{
    bool made = false;

    {
        const std::lock_guard<std::mutex> l (folderLock);
        made = ! ownFolder.empty();
    }

    if (! made)
        return;

    removeOwnFolder();

    {
        const std::lock_guard<std::mutex> l (folderLock);
        ::close (std::exchange (ownLockFile, -1));
    }

    if (hadTemporaryVariable)
        ::setenv ("TMPDIR", previousTemporary.c_str(), 1);
    else
        ::unsetenv ("TMPDIR");
}

void ChildProcessTemporaryFolder::removeFolderOfEndedChild (const juce::File& temporaryFolder, int pid)
{
    if (pid > 0 && temporaryFolder != juce::File())
        if (const auto folder = temporaryFolder.getChildFile (juce::String (folderPrefix) + juce::String (pid)); folder.isDirectory())
            deleteIfItsChildEnded (folder);
}

void ChildProcessTemporaryFolder::removeBeforeQuickExit()
{
    removeOwnFolder();
}

} // namespace quorvelle_engine
