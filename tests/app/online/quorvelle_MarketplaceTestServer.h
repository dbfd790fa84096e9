#pragma once

// An HTTP server on 127.0.0.1 for the marketplace and mastering tests: each path has a
// canned reply (a body, a body of many bytes made on the fly, or silence for a while).
// It serves a bounded number of requests, gives up on silent clients and stops when the
// object goes.

#include "quorvelle_TestSupport.h"
#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace quorvelle_app_test
{
    struct MarketplaceTestServer
    {
        struct Reply
        {
            juce::String body;
            juce::MemoryBlock bytes;          // used instead of body when not empty
            juce::int64 generatedBytes = 0;   // a body of this many 'x' bytes, written lazily
            int silenceMs = 0;                // waits this long before answering
            int status = 200;
            bool announceLength = true;
        };

        struct Request
        {
            juce::String method, path, query, body;
        };

        MarketplaceTestServer()
        {
            // A client that hangs up early must not end the test process.
            std::signal (SIGPIPE, SIG_IGN);

            for (int p = 18900; p < 19100 && port == 0; ++p)
                if (listener.createListener (p, "127.0.0.1"))
                    port = p;

            if (port != 0)
                thread = std::thread ([this] { serve(); });
        }

        ~MarketplaceTestServer()
        {
            stop = true;
            listener.close();

            if (thread.joinable())
                thread.join();
        }

        juce::String getBaseURL() const     { return "http://127.0.0.1:" + juce::String (port); }

        /** The reply for a path, or for a path with one query ("path?query"), which
            is looked for first.
        */
        void setReply (const juce::String& path, Reply r)
        {
            std::lock_guard<std::mutex> l (mutex);
            replies[path] = std::move (r);
        }

        std::vector<Request> getRequests()
        {
            std::lock_guard<std::mutex> l (mutex);
            return requests;
        }

        int countRequests (const juce::String& path)
        {
            int n = 0;

            for (auto& r : getRequests())
                n += r.path == path ? 1 : 0;

            return n;
        }

    private:
        void serve()
        {
            for (int served = 0; served < 64 && ! stop; ++served)
            {
                std::shared_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

                if (client == nullptr || stop)
                    break;

                // One thread a connection, so that a silent reply holds up no other.
                workers.emplace_back ([this, client] { handle (*client); });
            }

            for (auto& w : workers)
                w.join();
        }

        /** One send may take only part of a block (as much as the socket's buffer holds):
            the rest follows as the client reads. False when the client has gone.
        */
        bool writeAll (juce::StreamingSocket& client, const void* data, int size)
        {
            for (int sent = 0; sent < size;)
            {
                const int n = client.write (static_cast<const char*> (data) + sent, size - sent);

                if (n > 0)
                    sent += n;
                else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                    return false;
                else if (stop || client.waitUntilReady (false, 1000) < 0)
                    return false;
            }

            return true;
        }

        void handle (juce::StreamingSocket& client)
        {
            juce::MemoryBlock raw;
            char buffer[8192];
            const auto end = juce::Time::getMillisecondCounter() + 5000;
            int headerEnd = -1;
            int length = 0;

            while (juce::Time::getMillisecondCounter() < end && ! stop)
            {
                if (client.waitUntilReady (true, 100) != 1)
                    continue;

                const int n = client.read (buffer, (int) sizeof (buffer), false);

                if (n <= 0)
                    break;

                raw.append (buffer, (size_t) n);
                const auto text = raw.toString();

                if (headerEnd < 0 && (headerEnd = text.indexOf ("\r\n\r\n")) >= 0)
                    length = text.substring (0, headerEnd).toLowerCase()
                               .fromFirstOccurrenceOf ("content-length:", false, false).trim().getIntValue();

                if (headerEnd >= 0 && (int) raw.getSize() - (headerEnd + 4) >= length)
                    break;
            }

            const auto text = raw.toString();
            Request request;
            const auto firstLine = text.upToFirstOccurrenceOf ("\r\n", false, false);
            request.method = firstLine.upToFirstOccurrenceOf (" ", false, false);
            const auto target = firstLine.fromFirstOccurrenceOf (" ", false, false).upToLastOccurrenceOf (" ", false, false);
            request.path = target.upToFirstOccurrenceOf ("?", false, false);
            request.query = target.fromFirstOccurrenceOf ("?", false, false);
            // The socket layer without curl may put a stray line break before the body.
            request.body = headerEnd >= 0 ? text.substring (headerEnd + 4).trimCharactersAtStart ("\r\n") : juce::String();

            Reply reply;
            bool found = false;

            {
                std::lock_guard<std::mutex> l (mutex);
                requests.push_back (request);

                auto it = replies.find (request.path + "?" + request.query);

                if (it == replies.end())
                    it = replies.find (request.path);

                if (it != replies.end())
                {
                    reply = it->second;
                    found = true;
                }
            }

            if (! found)
                reply.status = 404;

            for (int waited = 0; waited < reply.silenceMs && ! stop; waited += 20)
                juce::Thread::sleep (20);

            const auto body = reply.bytes.getSize() > 0 ? reply.bytes : juce::MemoryBlock (reply.body.toRawUTF8(), reply.body.getNumBytesAsUTF8());
            const auto bodyLength = reply.generatedBytes > 0 ? reply.generatedBytes : (juce::int64) body.getSize();

            juce::String head = "HTTP/1.1 " + juce::String (reply.status) + (reply.status == 200 ? " OK" : " Error") + "\r\n";

            if (reply.announceLength)
                head << "Content-Length: " << juce::String (bodyLength) << "\r\n";

            head << "Connection: close\r\n\r\n";

            if (! writeAll (client, head.toRawUTF8(), (int) head.getNumBytesAsUTF8()))
                return;

            if (reply.generatedBytes > 0)
            {
                juce::MemoryBlock chunk (65536);
                chunk.fillWith ('x');

                for (juce::int64 sent = 0; sent < reply.generatedBytes && ! stop;)
                {
                    const auto n = (int) std::min ((juce::int64) chunk.getSize(), reply.generatedBytes - sent);

                    if (! writeAll (client, chunk.getData(), n))
                        return;

                    sent += n;
                }
            }
            else
            {
                writeAll (client, body.getData(), (int) body.getSize());
            }
        }

        juce::StreamingSocket listener;
        int port = 0;
        std::atomic<bool> stop { false };
        std::thread thread;
        std::vector<std::thread> workers;
        std::mutex mutex;
        std::map<juce::String, Reply> replies;
        std::vector<Request> requests;
    };

    using ScopedEnvironment = quorvelle_test::ScopedEnvironmentVariable;

    inline int numMarketplaceJobs()
    {
        auto* jobs = quorvelle_engine::BackgroundJobManager::getInstance();
        const juce::ScopedLock sl (jobs->getLock());
        int n = 0;

        for (auto* r : jobs->getJobRecords())
            n += r->name.startsWith ("Marketplace Download") ? 1 : 0;

        return n;
    }

    /** Runs the message loop until every marketplace job has ended. */
    inline bool waitForMarketplaceJobs (int timeoutMs = 20000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        do
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        while (numMarketplaceJobs() > 0 && juce::Time::getMillisecondCounter() < end);

        // Boxes posted asynchronously by the last job.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        return numMarketplaceJobs() == 0;
    }

}
