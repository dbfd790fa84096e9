// The background job that asks the maker's web interface one question and hands the
// parsed reply to a function on the message thread.
#pragma once

#include <quorvelle_engine/utilities/quorvelle_MessageThreadCallback.h>
#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>

//==============================================================================
/** Loads one request (AppRequests) on a thread of the background-job pool and calls its
    callback with the reply on the message thread, while the pool thread waits.

    The job is listed in the background-task list as "URL Load". The callback receives
    the context it was started with and the reply, which it then owns: null when the
    connection failed, the reply was refused (see AppRequests::loadTextReply) or its
    text is not XML. When the pool asks the job to stop before the hand-over, the
    callback is never called.
*/
class AsyncURLCaller  : public quorvelle_engine::ThreadPoolJobWithProgress
{
public:
    /** What is called with the reply, on the message thread. */
    using ReplyCallback = void (*) (void* context, std::unique_ptr<juce::XmlElement> reply);

    AsyncURLCaller (const juce::URL&, bool usePost, void* context, ReplyCallback);
    ~AsyncURLCaller() override;

    /** Creates a job for the request, lists it with the background-job manager and adds
        it to the manager's pool, which deletes it when it has finished.
    */
    static void start (const juce::URL&, bool usePost, void* context, ReplyCallback);

    /** The same with a function the job owns, called with the reply on the message thread
        (never when the pool stops the job first).
    */
    using ReplyFunction = std::function<void (std::unique_ptr<juce::XmlElement>)>;
    static void start (const juce::URL&, bool usePost, ReplyFunction);

    JobStatus runJob() override;
    float getCurrentTaskProgress() override     { return 1.0f; }

    /** Loads the reply into `reply`. Called by runJob on the pool thread. */
    void loadURL();

    /** Runs the callback of its job on the message thread. */
    struct CallbackCaller  : public quorvelle_engine::MessageThreadCallback
    {
        explicit CallbackCaller (AsyncURLCaller& c) : caller (c) {}
        ~CallbackCaller() override    { cancelPendingCallback(); }

        void performCallback() override;

        AsyncURLCaller& caller;
    };

    const juce::URL url;
    const bool usePost;
    void* const context;
    const ReplyCallback callback;
    ReplyFunction replyFunction;

private:
    std::unique_ptr<juce::XmlElement> reply;

    JUCE_DECLARE_NON_COPYABLE (AsyncURLCaller)
};
