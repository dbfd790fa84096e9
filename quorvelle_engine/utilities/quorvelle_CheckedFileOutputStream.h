// A file output stream that notices every failed write, the last ones included.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <memory>

namespace quorvelle_engine
{

/** Writes a new file and keeps the first failure of any write, seek, flush or close.

    juce::FileOutputStream lets a short write(2) pass (a full disk, a file size limit), and
    what it writes from its destructor (the rest of its buffer) or what an audio format's
    writer writes from its own destructor (the header with the final sizes) fails unseen.
    A writer that owns this stream instead leaves the outcome behind in a shared Status,
    which the creator reads once the writer and the stream are gone: only a file whose
    status is ok and whose size on disk is what was written is complete.

    The file is created empty (an existing one is truncated). Writes are buffered; a short
    write is continued until the system reports why it stopped, and after a failure every
    further call fails, unless the stream is made to go on writing after a failure: then
    later writes and seeks are still tried (the first failure stays in the status), so
    that a writer can still put a header over the start of a file that a full disk cut
    short and leave it readable.
*/
class CheckedFileOutputStream  : public juce::OutputStream
{
public:
    /** What became of the writing; shared, so that it outlives the stream. */
    struct Status
    {
        /** The first failure, or ok. */
        juce::Result result = juce::Result::ok();

        /** The end of the furthest byte written, which is the file's size when complete. */
        juce::int64 size = 0;

        /** True once the stream has written its buffer and closed the file. */
        bool closed = false;

        /** Ok when the stream was closed without a failure and the file on disk has the
            size that was written; otherwise the reason.
        */
        juce::Result checkComplete (const juce::File&) const;
    };

    /** Creates (or truncates) the file. openedOk says whether that worked. */
    explicit CheckedFileOutputStream (const juce::File&, size_t bufferSize = 32768,
                                      bool goesOnWritingAfterAFailure = false);

    /** Writes what is buffered and closes the file, keeping any failure in the status. */
    ~CheckedFileOutputStream() override;

    bool openedOk() const noexcept                          { return fd >= 0; }

    /** The outcome, which stays readable after the stream has gone. */
    std::shared_ptr<const Status> getStatus() const         { return status; }

    /** Writes what is buffered and syncs it to the disk. */
    void flush() override;
    bool setPosition (juce::int64) override;
    juce::int64 getPosition() override                      { return filePosition + (juce::int64) numBuffered; }
    bool write (const void*, size_t) override;

    /** Writes all the bytes to the file descriptor: a short write(2) is continued until
        the system says why it stops (ENOSPC, EFBIG, EDQUOT). 0, or the error; no progress
        at all counts as EIO. numWritten (when given) receives what was written.
    */
    static int writeFully (int fd, const void* data, size_t numBytes, size_t* numWritten = nullptr);

private:
    juce::File file;
    int fd = -1;
    std::shared_ptr<Status> status = std::make_shared<Status>();
    juce::HeapBlock<char> buffer;
    size_t bufferSize = 0, numBuffered = 0;
    juce::int64 filePosition = 0;
    const bool goesOnAfterFailure;

    bool failed() const noexcept                            { return status->result.failed(); }
    bool stopped() const noexcept                           { return fd < 0 || (failed() && ! goesOnAfterFailure); }
    bool fail (const char* what, int error);
    bool writeBuffer();
    bool writeAll (const char*, size_t);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CheckedFileOutputStream)
};

} // namespace quorvelle_engine
