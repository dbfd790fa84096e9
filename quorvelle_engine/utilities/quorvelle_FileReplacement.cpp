// Replacing a file with new content so that a failed or interrupted write never costs the old one.

#include <quorvelle_engine/utilities/quorvelle_FileReplacement.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_CheckedFileOutputStream.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quorvelle_engine
{

namespace
{
    const char* const intermediateMarker = ".part-";
    constexpr int numRandomDigits = 8;

    juce::String intermediatePrefixFor (const juce::File& target)
    {
        return "." + target.getFileName() + intermediateMarker;
    }

    juce::Result failure (const juce::String& what, const juce::File& f, int error)
    {
        return juce::Result::fail (what + " " + f.getFullPathName() + ": " + juce::String (std::strerror (error)));
    }

    /** A sibling of the target with the name of a replacement's file that is not there yet.
        A random part keeps two replacements of one target (two processes saving the same
        file) from writing into each other's sibling.
    */
    juce::File unusedSiblingOf (const juce::File& target)
    {
        auto& random = juce::Random::getSystemRandom();
        juce::File f;

        for (int attempt = 0; attempt < 16; ++attempt)
        {
            const auto digits = juce::String::toHexString ((juce::int64) (juce::uint32) random.nextInt())
                                  .paddedLeft ('0', numRandomDigits);
            f = target.getSiblingFile (intermediatePrefixFor (target) + digits);

            if (! f.exists())
                break;
        }

        return f;
    }

    /** Deletes the names under which replaced files were kept. Deleting the last name of
        a file comes with freeing its pages, which for a long render's file takes a while:
        each file is opened before its name goes, and the last reference to it is closed,
        which frees it, on a thread of its own, so that a caller whose new files are in
        place does not wait for it. A file that cannot be opened is freed here.
    */
    void deleteKeptNamesFreeingTheFilesLater (const std::vector<juce::File>& names)
    {
        std::vector<int> lastReferences;

        for (auto& name : names)
        {
            const int fd = ::open (name.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
            name.deleteFile();

            if (fd >= 0)
                lastReferences.push_back (fd);
        }

        if (lastReferences.empty())
            return;

        auto closeAll = [] (const std::vector<int>& fds)
        {
            for (const int fd : fds)
                ::close (fd);
        };

        try
        {
            std::thread ([fds = lastReferences, closeAll] { closeAll (fds); }).detach();
        }
        catch (const std::system_error&)
        {
            closeAll (lastReferences);
        }
    }

    /** Opens the path and syncs it to the disk: a file's data, or a folder's entries. */
    int syncPath (const juce::File& f, int flags)
    {
        const int fd = ::open (f.getFullPathName().toRawUTF8(), flags | O_CLOEXEC);

        if (fd < 0)
            return errno;

        const int result = ::fsync (fd) == 0 ? 0 : errno;
        ::close (fd);
        return result;
    }
}

//==============================================================================
FileReplacement::FileReplacement (const juce::File& t)  : target (t)
{
    if (target.getFullPathName().isNotEmpty())
        file = unusedSiblingOf (target);
}

FileReplacement::~FileReplacement()
{
    if (! replaced && file.getFullPathName().isNotEmpty())
        file.deleteFile();
}

juce::Result FileReplacement::write (const void* data, size_t numBytes)
{
    CRASH_TRACER;

    if (file.getFullPathName().isEmpty())
        return juce::Result::fail ("No file to write");

    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

    if (fd < 0)
        return failure ("Couldn't create", file, errno);

    auto fail = [&] (const char* what, int error)
    {
        ::close (fd);
        file.deleteFile();
        return failure (what, file, error);
    };

    if (const int error = CheckedFileOutputStream::writeFully (fd, data, numBytes))
        return fail ("Couldn't write", error);

    if (::fsync (fd) != 0)
        return fail ("Couldn't sync", errno);

    // Delayed write errors of some file systems (NFS among them) are reported by close.
    if (::close (fd) != 0)
    {
        const int error = errno;
        file.deleteFile();
        return failure ("Couldn't close", file, error);
    }

    struct stat info {};

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || (juce::uint64) info.st_size != (juce::uint64) numBytes)
    {
        file.deleteFile();
        return juce::Result::fail ("The written file has the wrong size: " + file.getFullPathName());
    }

    return juce::Result::ok();
}

juce::Result FileReplacement::replaceTarget (bool sync)
{
    CRASH_TRACER;

    if (file.getFullPathName().isEmpty())
        return juce::Result::fail ("No file to move");

    auto result = moveFileOver (file, target, sync);

    if (result.wasOk())
        replaced = true;
    else
        file.deleteFile();

    return result;
}

juce::Result FileReplacement::replaceTargets (const juce::Array<FileReplacement*>& replacements)
{
    CRASH_TRACER;

    // Each target that is there is kept under a second name (a hard link: the target stays
    // where it is) until every move has succeeded. A file system without hard links keeps
    // nothing, and such a target cannot be put back.
    struct Kept { FileReplacement* replacement; juce::File keptAs; bool existed; };
    std::vector<Kept> kept;

    auto removeKeptNames = [&kept]
    {
        for (auto& k : kept)
            if (k.keptAs != juce::File())
                k.keptAs.deleteFile();
    };

    for (auto* r : replacements)
    {
        Kept k { r, {}, r->target.existsAsFile() };

        if (k.existed)
        {
            const auto name = unusedSiblingOf (r->target);

            if (::link (r->target.getFullPathName().toRawUTF8(), name.getFullPathName().toRawUTF8()) == 0)
                k.keptAs = name;
        }

        kept.push_back (k);
    }

    for (size_t i = 0; i < kept.size(); ++i)
    {
        auto result = kept[i].replacement->replaceTarget();

        if (result.failed())
        {
            // The moves that succeeded are taken back: the older file returns, and a target
            // that was not there goes again.
            for (size_t j = 0; j < i; ++j)
            {
                auto& k = kept[j];
                const auto& target = k.replacement->target;

                if (! k.existed)
                    target.deleteFile();
                else if (k.keptAs != juce::File()
                          && std::rename (k.keptAs.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
                    k.keptAs = juce::File();
            }

            removeKeptNames();
            return result;
        }
    }

    std::vector<juce::File> keptNames;

    for (auto& k : kept)
        if (k.keptAs != juce::File())
            keptNames.push_back (k.keptAs);

    deleteKeptNamesFreeingTheFilesLater (keptNames);
    return juce::Result::ok();
}

juce::Result FileReplacement::replaceFileContent (const juce::File& target, const void* data, size_t numBytes)
{
    FileReplacement replacement (target);
    auto result = replacement.write (data, numBytes);

    if (result.wasOk())
        result = replacement.replaceTarget();

    return result;
}

juce::Result FileReplacement::replaceFileContent (const juce::File& target, const juce::MemoryBlock& content)
{
    return replaceFileContent (target, content.getData(), content.getSize());
}

bool FileReplacement::isIntermediateFileOf (const juce::File& f, const juce::File& t)
{
    if (t.getFullPathName().isEmpty() || f.getParentDirectory() != t.getParentDirectory())
        return false;

    const auto name = f.getFileName();
    const auto prefix = intermediatePrefixFor (t);

    if (! name.startsWith (prefix))
        return false;

    const auto digits = name.substring (prefix.length());
    return digits.length() == numRandomDigits && digits.containsOnly ("0123456789abcdef");
}

int FileReplacement::removeStrayFiles (const juce::File& t)
{
    CRASH_TRACER;

    if (t.getFullPathName().isEmpty())
        return 0;

    const auto folder = t.getParentDirectory();

    if (! folder.isDirectory())
        return 0;

    int numRemoved = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto& f = entry.getFile();

        if (isIntermediateFileOf (f, t) && f.deleteFile())
            ++numRemoved;
    }

    return numRemoved;
}

//==============================================================================
void FileReplacement::startWritingBack() const
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return;

    // Only starts the writing of the dirty pages; the sync before the rename still waits
    // for all of them and reports any failure.
   #if defined (__linux__)
    ::sync_file_range (fd, 0, 0, SYNC_FILE_RANGE_WRITE);
   #else
    ::fsync (fd);
   #endif
    ::close (fd);
}

juce::Result moveFileOver (const juce::File& source, const juce::File& target, bool sync)
{
    CRASH_TRACER;

    if (! source.existsAsFile())
        return juce::Result::fail ("There is no file to move: " + source.getFullPathName());

    // The data must be on the disk before the name points at it, or a power cut can leave
    // an empty file under the target's name.
    if (const int error = sync ? syncPath (source, O_RDONLY) : 0)
        return failure ("Couldn't sync", source, error);

    struct stat targetInfo {};

    if (::stat (target.getFullPathName().toRawUTF8(), &targetInfo) == 0 && S_ISREG (targetInfo.st_mode))
        ::chmod (source.getFullPathName().toRawUTF8(), targetInfo.st_mode & 07777);

    if (std::rename (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return failure ("Couldn't move a file over", target, errno);

    // The rename has happened whatever the folder's sync says, so its failure only costs
    // durability across a power cut and is not reported as a failed replacement.
    if (sync)
        syncPath (target.getParentDirectory(), O_RDONLY | O_DIRECTORY);

    return juce::Result::ok();
}

} // namespace quorvelle_engine
