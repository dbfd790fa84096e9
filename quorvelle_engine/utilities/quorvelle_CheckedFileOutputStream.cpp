// A file output stream that notices every failed write, the last ones included.
#include <quorvelle_engine/utilities/quorvelle_CheckedFileOutputStream.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvelle_engine
{

// The checks go from cause to consequence: a recorded failure comes first, so a file that could
// not be created reports that reason and not that it is still open.
juce::Result CheckedFileOutputStream::Status::checkComplete (const juce::File& f) const
{
    if (result.failed())
        return result;

    if (! closed)
        return juce::Result::fail ("The file is still open: " + f.getFullPathName());

    struct stat info {};

    if (::stat (f.getFullPathName().toRawUTF8(), &info) != 0 || (juce::int64) info.st_size != size)
        return juce::Result::fail ("The written file has the wrong size: " + f.getFullPathName());

    return juce::Result::ok();
}

//==============================================================================
CheckedFileOutputStream::CheckedFileOutputStream (const juce::File& f, size_t size, bool goesOnWritingAfterAFailure)
    : file (f), buffer (std::max ((size_t) 16, size)), bufferSize (std::max ((size_t) 16, size)),
      goesOnAfterFailure (goesOnWritingAfterAFailure)
{
    fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);

    if (fd < 0)
        fail ("Couldn't create", errno);
}

CheckedFileOutputStream::~CheckedFileOutputStream()
{
    // Without a descriptor, closed stays false; the constructor has already put the reason in the
    // status.
    if (fd < 0)
        return;

    writeBuffer();

    // Delayed write errors of some file systems (NFS among them) are reported by close.
    if (::close (fd) != 0)
        fail ("Couldn't close", errno);

    // Set even when the last write or the close failed, so it means success only together with an
    // ok result.
    status->closed = true;
}

bool CheckedFileOutputStream::fail (const char* what, int error)
{
    if (! failed())
        status->result = juce::Result::fail (juce::String (what) + " " + file.getFullPathName() + ": "
                                             + juce::String (std::strerror (error)));

    return false;
}

int CheckedFileOutputStream::writeFully (int fd, const void* data, size_t numBytes, size_t* numWritten)
{
    auto* bytes = static_cast<const char*> (data);
    size_t done = 0;
    int error = 0;

    while (done < numBytes)
    {
        const auto written = ::write (fd, bytes + done, numBytes - done);

        if (written < 0 && errno == EINTR)
            continue;

        // A return of 0 sets no errno, so it gets EIO; otherwise the loop could spin without
        // progress.
        if (written <= 0)
        {
            error = written < 0 ? errno : EIO;
            break;
        }

        done += (size_t) written;
    }

    if (numWritten != nullptr)
        *numWritten = done;

    return error;
}

bool CheckedFileOutputStream::writeAll (const char* data, size_t numBytes)
{
    size_t written = 0;
    const int error = writeFully (fd, data, numBytes, &written);

    // Counted before the error is looked at, because the bytes of a partial write have moved the
    // descriptor's offset too.
    filePosition += (juce::int64) written;
    // Going back to rewrite a header must not shrink the size: after 1000 bytes, a seek to 0 and
    // 44 more, it stays 1000.
    status->size = std::max (status->size, filePosition);

    return error == 0 || fail ("Couldn't write", error);
}

bool CheckedFileOutputStream::writeBuffer()
{
    if (stopped())
        return false;

    // Emptied before the write, so bytes that fail are dropped and not tried again at a later
    // position.
    const auto n = numBuffered;
    numBuffered = 0;
    return writeAll (buffer, n);
}

bool CheckedFileOutputStream::write (const void* data, size_t numBytes)
{
    if (stopped())
        return false;

    // With a buffer of 16 and 10 bytes held, 6 more still fit; 8 more write out the 10 first and
    // are then buffered, while 16 or more go straight to the file.
    if (numBuffered + numBytes > bufferSize)
    {
        if (! writeBuffer())
            return false;

        if (numBytes >= bufferSize)
            return writeAll (static_cast<const char*> (data), numBytes);
    }

    std::memcpy (buffer + numBuffered, data, numBytes);
    numBuffered += numBytes;
    return true;
}

bool CheckedFileOutputStream::setPosition (juce::int64 newPosition)
{
    if (newPosition == getPosition())
        return ! stopped();

    // Going on after a failure, the seek is made even when the buffer could not be written.
    if (! writeBuffer() && stopped())
        return false;

    if (::lseek (fd, (off_t) newPosition, SEEK_SET) != (off_t) newPosition)
        return fail ("Couldn't seek in", errno);

    // The size is left alone, since a seek past the end adds nothing until something is written
    // there.
    filePosition = newPosition;
    return true;
}

void CheckedFileOutputStream::flush()
{
    if (writeBuffer() && ::fsync (fd) != 0)
        fail ("Couldn't sync", errno);
}

} // namespace quorvelle_engine
