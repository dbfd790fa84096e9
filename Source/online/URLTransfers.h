// Transfers over the network that run on a thread of their own while a progress window
// with a Cancel button stays on screen: a request read into memory, and a download into
// a file.
#pragma once

#include <misc/AlertBox.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace CloudBounce
{
    /** The window's arguments, shared by both transfers. */
    struct ProgressWindowOptions
    {
        juce::String title;
        bool hasProgressBar = true;
        bool hasCancelButton = true;
        int timeOutMsWhenCancelling = 10000;
        juce::String cancelButtonText;               ///< empty: the framework's default
        juce::Component* componentToCentreAround = nullptr;
    };

    //==============================================================================
    /** Sends a request (any method, a body, extra header lines) and reads the response
        into memory. Run it through the dialog seam (UIResponder::runThreadWithProgressWindow):
        true when it ran to its end, false when the user pressed Cancel. `result` tells whether a whole response
        arrived: a request that could not be sent, or a response shorter than it said,
        is a failure (and so is a response without a known length, which is not read).
    */
    class ReadURLStreamWithProgress  : private ProgressWindowScreen,
                                       public juce::ThreadWithProgressWindow,
                                       private juce::Thread::Listener
    {
    public:
        ReadURLStreamWithProgress (const ProgressWindowOptions&, const juce::URL&, bool usePost,
                                   const juce::String& extraHeaders, int connectionTimeoutMs,
                                   juce::StringPairArray* responseHeaders, int* statusCode,
                                   int numRedirectsToFollow, const juce::String& httpRequestCommand,
                                   const juce::String& sendingStatus, const juce::String& readingStatus);
        ~ReadURLStreamWithProgress() override;

        void run() override;

        const juce::URL url;
        const bool usePost;
        const juce::String extraHeaders;
        const int connectionTimeoutMs;
        juce::StringPairArray* const responseHeaders;
        int* const statusCode;
        const int numRedirectsToFollow;
        const juce::String httpRequestCommand, sendingStatus, readingStatus;

        juce::MemoryOutputStream response { 256 };
        juce::Result result = juce::Result::ok();

    private:
        std::unique_ptr<juce::InputStream> stream;
        juce::CriticalSection streamLock;
        std::atomic<juce::WebInputStream*> openStream { nullptr };

        void exitSignalSent() override;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReadURLStreamWithProgress)
    };

    //==============================================================================
    /** Downloads an address into a file. The bytes go to a temporary file beside the
        target, which replaces the target only once the whole response has arrived: a
        cancelled or broken download leaves no partial file (and an older target as it
        was). An answer with an error status, or without a single byte, is no download
        either. `result` says what went wrong.
    */
    class DownloadURLStreamWithProgress  : private ProgressWindowScreen,
                                           public juce::ThreadWithProgressWindow,
                                           private juce::Thread::Listener
    {
    public:
        /** The address and the target must outlive the object. */
        DownloadURLStreamWithProgress (const ProgressWindowOptions&, const juce::URL& url, const juce::File& target);
        ~DownloadURLStreamWithProgress() override;

        void run() override;

        const juce::URL& url;
        const juce::File& target;
        juce::Result result = juce::Result::ok();

        /** The progress last set: bytes written over the total length, or -1 while the
            length is unknown.
        */
        std::atomic<double> progressShown { 0.0 };

    private:
        std::unique_ptr<juce::InputStream> input;
        std::unique_ptr<juce::FileOutputStream> output;
        juce::CriticalSection streamLock;

        void exitSignalSent() override;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownloadURLStreamWithProgress)
    };
}
