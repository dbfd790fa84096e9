// The background job that asks the maker's web interface one question and hands the
// parsed reply to a function on the message thread.

#include "AsyncURLCaller.h"

#include "../misc/AppRequests.h"

#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>

AsyncURLCaller::AsyncURLCaller (const juce::URL& u, bool post, void* c, ReplyCallback cb)
    : ThreadPoolJobWithProgress (TRANS("URL Load")), url (u), usePost (post), context (c), callback (cb)
{
}

AsyncURLCaller::~AsyncURLCaller() = default;

void AsyncURLCaller::start (const juce::URL& url, bool usePost, void* context, ReplyCallback callback)
{
    auto* jobs = quorvelle_engine::BackgroundJobManager::getInstance();
    auto* job = new AsyncURLCaller (url, usePost, context, callback);
    job->manager = jobs;
    jobs->addJob (job);
    jobs->triggerAsyncUpdate();
    jobs->getThreadPool().addJob (job, true);
}

void AsyncURLCaller::start (const juce::URL& url, bool usePost, ReplyFunction function)
{
    auto* jobs = quorvelle_engine::BackgroundJobManager::getInstance();
    auto* job = new AsyncURLCaller (url, usePost, nullptr, nullptr);
    job->replyFunction = std::move (function);
    job->manager = jobs;
    jobs->addJob (job);
    jobs->triggerAsyncUpdate();
    jobs->getThreadPool().addJob (job, true);
}

void AsyncURLCaller::loadURL()
{
    reply = AppRequests::loadXmlReply (url, usePost);
}

juce::ThreadPoolJob::JobStatus AsyncURLCaller::runJob()
{
    loadURL();

    if (! shouldExit())
    {
        CallbackCaller caller (*this);
        caller.triggerAndWaitForCallback();
    }

    return jobHasFinished;
}

void AsyncURLCaller::CallbackCaller::performCallback()
{
    if (caller.replyFunction != nullptr)
        caller.replyFunction (std::move (caller.reply));
    else if (caller.callback != nullptr)
        caller.callback (caller.context, std::move (caller.reply));
    else
        caller.reply.reset();
}
