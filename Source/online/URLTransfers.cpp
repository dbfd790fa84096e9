// Transfers over the network that run on a thread of their own while a progress window
// with a Cancel button stays on screen: a request read into memory, and a download into
// a file.

#include "URLTransfers.h"

namespace CloudBounce
{
    namespace
    {
        /** Cancelling a stream ends a read that waits for bytes at once. */
        void cancelStream (juce::InputStream* stream)
        {
            // A null pointer or a stream of another kind, such as one over a local file, fails the
            // cast and is left alone, so callers need not test what they hold.
            if (auto* web = dynamic_cast<juce::WebInputStream*> (stream))
                web->cancel();
        }
    }

    //==============================================================================
    ReadURLStreamWithProgress::ReadURLStreamWithProgress (const ProgressWindowOptions& o, const juce::URL& u, bool post,
                                                          const juce::String& headers, int timeout,
                                                          juce::StringPairArray* responseHeadersOut, int* statusCodeOut,
                                                          int redirects, const juce::String& command,
                                                          const juce::String& sending, const juce::String& reading)
        : ThreadWithProgressWindow (o.title, o.hasProgressBar, o.hasCancelButton, o.timeOutMsWhenCancelling,
                                    o.cancelButtonText, o.componentToCentreAround),
          url (u), usePost (post), extraHeaders (headers), connectionTimeoutMs (timeout),
          responseHeaders (responseHeadersOut), statusCode (statusCodeOut), numRedirectsToFollow (redirects),
          httpRequestCommand (command), sendingStatus (sending), readingStatus (reading)
    {
        keepOffTheDesktopWithoutDisplay (*this);
        // Registering brings the exit signal to exitSignalSent. Without it the signal would only
        // set the thread's flag, which a read waiting for bytes does not look at.
        addListener (this);
    }

    ReadURLStreamWithProgress::~ReadURLStreamWithProgress()
    {
        // The thread works on this object's members, so it has to end before they go. The listener
        // is removed afterwards because stopThread sends the exit signal, and exitSignalSent must
        // still receive it to break off a waiting read.
        stopThread (10000);
        removeListener (this);
    }

    void ReadURLStreamWithProgress::exitSignalSent()
    {
        // Runs on whichever thread signals the exit, so the lock keeps it apart from the move in
        // run. Before that move the pointer is null and nothing is cancelled here; the progress
        // callback and the loop see the exit flag instead.
        const juce::ScopedLock sl (streamLock);
        cancelStream (stream.get());
    }

    void ReadURLStreamWithProgress::run()
    {
        setStatusMessage (sendingStatus);

        auto options = juce::URL::InputStreamOptions (usePost ? juce::URL::ParameterHandling::inPostData
                                                              : juce::URL::ParameterHandling::inAddress)
                         .withProgressCallback ([this] (int sent, int total)
                                                {
                                                    // 512 of 2048 bytes sent gives 0.25. A total of zero
                                                    // is skipped, as it cannot be divided by.
                                                    if (total > 0)
                                                        setProgress ((double) sent / (double) total);

                                                    // False makes the framework give up the request,
                                                    // which is how Cancel works before there is a stream
                                                    // to cancel.
                                                    return ! threadShouldExit();
                                                })
                         .withExtraHeaders (extraHeaders)
                         .withConnectionTimeoutMs (connectionTimeoutMs)
                         .withResponseHeaders (responseHeaders)
                         .withStatusCode (statusCode)
                         .withNumRedirectsToFollow (numRedirectsToFollow)
                         .withHttpRequestCmd (httpRequestCommand);

        // Opening may block while it connects and sends. The new stream goes into a local first,
        // so that the lock is held just for the move and exitSignalSent does not have to wait for
        // the connection.
        auto opened = url.createInputStream (options);

        {
            const juce::ScopedLock sl (streamLock);
            stream = std::move (opened);
        }

        setStatusMessage (readingStatus);

        if (stream == nullptr)
        {
            result = juce::Result::fail (TRANS("Unable to connect to the server"));
            return;
        }

        juce::HeapBlock<char> buffer (32768);

        while (! threadShouldExit())
        {
            const auto total = stream->getTotalLength();

            // An unknown length (negative) leaves before a byte is read. Otherwise the loop ends
            // when the position reaches the total: 70000 bytes come in as at most 32768, 32768 and
            // 4464 when each read fills its buffer.
            if (total < 0 || total - stream->getPosition() <= 0)
                break;

            const int n = stream->read (buffer, 32768);

            if (n <= 0)
                break;

            response.write (buffer, (size_t) n);
        }

        // Judges what the loop left behind: 50000 bytes of an announced 70000 is a broken
        // connection. A cancelled read is not reported as broken; the window's own return value
        // tells of the Cancel.
        const auto total = stream->getTotalLength();

        if (total < 0)
            result = juce::Result::fail (TRANS("The server did not say how long its answer is"));
        else if (! threadShouldExit() && (juce::int64) response.getDataSize() != total)
            result = juce::Result::fail (TRANS("The connection broke off"));

        // Has to follow the checks above, which read the same flag: raised earlier, it would make
        // a short response look like a cancelled one.
        signalThreadShouldExit();
    }

    //==============================================================================
    DownloadURLStreamWithProgress::DownloadURLStreamWithProgress (const ProgressWindowOptions& o, const juce::URL& u,
                                                                  const juce::File& t)
        : ThreadWithProgressWindow (o.title, o.hasProgressBar, o.hasCancelButton, o.timeOutMsWhenCancelling,
                                    o.cancelButtonText, o.componentToCentreAround),
          url (u), target (t)
    {
        keepOffTheDesktopWithoutDisplay (*this);
        addListener (this);
    }

    DownloadURLStreamWithProgress::~DownloadURLStreamWithProgress()
    {
        stopThread (10000);
        removeListener (this);
    }

    void DownloadURLStreamWithProgress::exitSignalSent()
    {
        const juce::ScopedLock sl (streamLock);
        cancelStream (input.get());
    }

    void DownloadURLStreamWithProgress::run()
    {
        int status = 0;
        auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                         .withProgressCallback ([this] (int, int) { return ! threadShouldExit(); })
                         .withStatusCode (&status)
                         .withNumRedirectsToFollow (5);

        auto opened = url.createInputStream (options);

        {
            const juce::ScopedLock sl (streamLock);
            input = std::move (opened);
        }

        if (input == nullptr)
        {
            result = juce::Result::fail (TRANS("Unable to connect to the server"));
            return;
        }

        // An error page is no download (a file address has no status).
        if (status != 0 && (status < 200 || status >= 300))
        {
            result = juce::Result::fail (TRANS("The server refused the download") + " (HTTP " + juce::String (status) + ")");
            return;
        }

        // A folder that already exists counts as success. It must be there before the temporary
        // file, which is created in it, can be opened.
        if (! target.getParentDirectory().createDirectory())
        {
            result = juce::Result::fail (TRANS("Unable to create file"));
            return;
        }

        // The bytes go to a sibling, which becomes the target only when complete.
        juce::TemporaryFile temp (target);
        output = std::make_unique<juce::FileOutputStream> (temp.getFile(), 32768);

        if (! output->openedOk())
        {
            output.reset();
            result = juce::Result::fail (TRANS("Unable to create file"));
            return;
        }

        const auto total = input->getTotalLength();

        while (! threadShouldExit() && ! input->isExhausted())
        {
            // At most 65536 bytes go through per pass, so the exit flag is tested and the progress
            // moves between blocks.
            const auto written = output->writeFromInputStream (*input, 65536);

            if (written < 0)
                break;

            // 65536 bytes of 262144 give 0.25. A total that is unknown or zero gives -1, which the
            // framework's progress bar shows as activity without a percentage.
            const double p = total >= 1 ? (double) output->getPosition() / (double) total : -1.0;
            progressShown = p;
            setProgress (p);

            if (written == 0 && input->isExhausted())
                break;
        }

        // The status and the size are taken after the flush, so they include the last buffered
        // bytes, and before the reset, which destroys the stream. The reset closes the file ahead
        // of the rename below.
        output->flush();
        const bool writeOk = output->getStatus().wasOk();
        const auto size = output->getPosition();
        output.reset();

        // The order matters: a cancelled stream may also look broken or short, so Cancel is tested
        // first. With an unknown length the size comparison is skipped and the stream's own error
        // flag has to reveal a break. The rename is the last condition, so it is tried only when
        // every earlier test has passed.
        if (threadShouldExit())
            result = juce::Result::fail (TRANS("The download was cancelled"));
        else if (auto* web = dynamic_cast<juce::WebInputStream*> (input.get()); web != nullptr && web->isError())
            result = juce::Result::fail (TRANS("The connection broke off"));
        else if (total >= 0 && size != total)
            result = juce::Result::fail (TRANS("The connection broke off"));
        else if (size == 0)
            result = juce::Result::fail (TRANS("The server sent nothing"));
        else if (! writeOk)
            result = juce::Result::fail (TRANS("Unable to create file"));
        else if (! temp.overwriteTargetFileWithTemporary())
            result = juce::Result::fail (TRANS("Unable to create file"));

        // The temporary file goes with `temp` in every case.
        signalThreadShouldExit();
    }
}
