// A web server of the test's own on 127.0.0.1, over https with a certificate the test
// process makes (or over plain http), that answers each request through a function the
// test gives it.

#include "quorvelle_LocalHttpsServer.h"

// Runs a small web server inside the test process and makes that process's libcurl trust it. The
// constructor makes the certificates, binds a socket and starts an accepting thread; that thread
// gives each connection a worker, which reads one request, records it, asks the handler for a
// reply and sends it. The threads share the stop flag and the mutex in Pimpl, and the destructor
// ends them in a fixed order. The curl_easy_setopt defined here reads the bundle path that
// trustTestAuthority() stores; the define keeps curl.h from covering that function with a
// type-checking macro.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
    /** The certificate bundle that requests of this process trust, or null for the
        system's own.
    */
    std::atomic<const char*> trustedBundle { nullptr };
}

//==============================================================================
// JUCE hands every option of a request to curl_easy_setopt. This definition, in the
// test program itself, stands before libcurl's in the link: it passes every option on
// unchanged and, once the test authority is trusted, names that authority's bundle as
// the certificates to check the server against. Checking stays on: a server whose
// certificate the authority did not issue is refused as in the application.
extern "C" CURLcode curl_easy_setopt (CURL* curl, CURLoption option, ...)
{
    using Setter = CURLcode (*) (CURL*, CURLoption, ...);
    // RTLD_NEXT finds the next definition after this one in the search order, which is libcurl's;
    // a default lookup would find this function again and recurse without end. The static makes
    // the lookup happen once.
    static const auto real = reinterpret_cast<Setter> (dlsym (RTLD_NEXT, "curl_easy_setopt"));

    if (real == nullptr)
        return CURLE_FAILED_INIT;

    va_list args;
    va_start (args, option);
    CURLcode result;

    // A variadic argument must be read with the type it was passed as, and libcurl encodes that
    // type in the option's number, in steps of 10000. CURLOPT_URL is 10002, so it is read as a
    // pointer. The comparisons must stay in ascending order, since each one checks just an upper
    // bound.
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = real (curl, option, va_arg (args, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = real (curl, option, va_arg (args, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        result = real (curl, option, va_arg (args, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        result = real (curl, option, va_arg (args, curl_off_t));
    else
        result = real (curl, option, va_arg (args, void*));

    va_end (args);

    // A request has to set its URL, so the bundle is added at that point. The call goes to real,
    // not back into this function, and its result replaces the URL's: a bundle that libcurl
    // rejects shows up as a failed URL option.
    if (option == CURLOPT_URL && result == CURLE_OK)
        if (const auto* bundle = trustedBundle.load())
            result = real (curl, CURLOPT_CAINFO, bundle);

    return result;
}

namespace quorvelle_app_test
{
    namespace
    {
        struct Certificates
        {
            juce::File folder;
            bool made = false;

            juce::File file (const char* name) const    { return folder.getChildFile (name); }
        };

        bool runOpenSSL (const juce::StringArray& args, const juce::File& folder)
        {
            // File names of the folder are given as full paths.
            juce::StringArray command { "openssl" };

            for (const auto& a : args)
                command.add (a.containsChar ('.') && ! a.containsAnyOf ("/=: ") ? folder.getChildFile (a).getFullPathName() : a);

            juce::ChildProcess process;
            return process.start (command, 0) && process.waitForProcessToFinish (30000) && process.getExitCode() == 0;
        }

        /** An authority, a certificate it issued for 127.0.0.1, and a self-signed one for
            the same address; made once per process.
        */
        const Certificates& getCertificates()
        {
            static std::once_flag once;
            static Certificates certificates;

            // Threads that arrive during the first call wait here. A failed run is not tried
            // again: made then stays false for the rest of the process.
            std::call_once (once, []
            {
                // The process ID keeps test programs that run side by side apart; the delete
                // clears what an earlier process with the same ID left.
                certificates.folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                        .getChildFile ("quorvelle-test-tls-" + juce::String (getpid()));
                certificates.folder.deleteRecursively();
                certificates.folder.createDirectory();
                // The x509 step takes the certificate's extensions from this file. The address has
                // to be an IP entry, because a client that connects to an address does not compare
                // it with DNS entries.
                certificates.file ("server.ext").replaceWithText ("subjectAltName=IP:127.0.0.1\n"
                                                                  "basicConstraints=CA:FALSE\n"
                                                                  "keyUsage=critical,digitalSignature\n"
                                                                  "extendedKeyUsage=serverAuth\n");
                const juce::StringArray ec { "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes" };
                auto with = [&ec] (juce::StringArray args) { args.addArray (ec, 0); return args; };

                // The order matters: the third step signs the second's server.csr with the first's
                // ca.pem and ca.key. The first failure skips the steps after it and leaves made
                // false.
                certificates.made
                    = runOpenSSL (with ({ "req", "-x509", "-days", "3", "-subj", "/CN=Quorvelle Test Authority",
                                          "-addext", "basicConstraints=critical,CA:TRUE",
                                          "-addext", "keyUsage=critical,keyCertSign,cRLSign",
                                          "-keyout", "ca.key", "-out", "ca.pem" }), certificates.folder)
                   && runOpenSSL (with ({ "req", "-subj", "/CN=127.0.0.1", "-keyout", "server.key", "-out", "server.csr" }),
                                  certificates.folder)
                   && runOpenSSL ({ "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                                    "-CAcreateserial", "-days", "3", "-extfile", "server.ext", "-out", "server.pem" },
                                  certificates.folder)
                   && runOpenSSL (with ({ "req", "-x509", "-days", "3", "-subj", "/CN=127.0.0.1",
                                          "-addext", "subjectAltName=IP:127.0.0.1",
                                          "-keyout", "other.key", "-out", "other.pem" }), certificates.folder);
            });

            return certificates;
        }

        juce::String decodeFormValue (const juce::String& text)
        {
            // Plus signs turn into spaces before the escapes are decoded, so an escaped plus
            // survives: "a%2Bb+c" becomes "a%2Bb c" and then "a+b c".
            return juce::URL::removeEscapeChars (text.replaceCharacter ('+', ' '));
        }
    }

    // The first match wins, so a name in both places gives the query's value. A missing field and
    // an empty one both give an empty string.
    juce::String HttpRequest::getField (const juce::String& name) const
    {
        for (const auto& source : { query, body })
        {
            juce::StringArray pairs;
            pairs.addTokens (source, "&", {});

            // The split is at the first "=", so "q=a=b" gives "a=b"; a pair without one, such as
            // "flag", has an empty value.
            for (const auto& pair : pairs)
                if (decodeFormValue (pair.upToFirstOccurrenceOf ("=", false, false)) == name)
                    return decodeFormValue (pair.fromFirstOccurrenceOf ("=", false, false));
        }

        return {};
    }

    HttpReply HttpReply::text (const juce::String& body, int status)
    {
        HttpReply reply;
        reply.status = status;
        reply.body.append (body.toRawUTF8(), body.getNumBytesAsUTF8());
        return reply;
    }

    HttpReply HttpReply::html (const juce::String& page)
    {
        auto reply = text (page);
        reply.contentType = "text/html";
        return reply;
    }

    HttpReply HttpReply::bytes (const juce::MemoryBlock& body)
    {
        HttpReply reply;
        reply.contentType = "application/octet-stream";
        reply.body = body;
        return reply;
    }

    //==============================================================================
    struct LocalHttpsServer::Pimpl
    {
        // Each failure returns early and leaves port at 0, which isRunning() reports. The
        // destructor still runs then and copes with a partial setup, because listener and context
        // start as -1 and null.
        Pimpl (Handler h, Certificate c, int maxConnections)
            : handler (std::move (h)), certificate (c), connectionsLeft (maxConnections)
        {
            // A client that goes away mid-reply must end a write, not the test program.
            std::signal (SIGPIPE, SIG_IGN);

            if (certificate != Certificate::plainHttp)
            {
                const auto& certs = getCertificates();

                // The authority is trusted in the untrusted case as well; other.pem is refused
                // there because it is signed by its own key.
                if (! certs.made || ! trustTestAuthority())
                    return;

                context = SSL_CTX_new (TLS_server_method());
                const char* name = certificate == Certificate::trusted ? "server" : "other";

                if (context == nullptr
                    || SSL_CTX_use_certificate_chain_file (context, certs.file (name).withFileExtension ("pem").getFullPathName().toRawUTF8()) != 1
                    || SSL_CTX_use_PrivateKey_file (context, certs.file (name).withFileExtension ("key").getFullPathName().toRawUTF8(), SSL_FILETYPE_PEM) != 1)
                    return;
            }

            listener = socket (AF_INET, SOCK_STREAM, 0);

            if (listener < 0)
                return;

            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            address.sin_port = 0;
            socklen_t length = sizeof (address);

            if (bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
                || listen (listener, 16) != 0
                || getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) != 0)
                return;

            port = ntohs (address.sin_port);
            acceptThread = std::thread ([this] { acceptConnections(); });
        }

        // The order has to be kept: the accepting thread ends first, so that no further worker can
        // appear, then the workers, and after them the listener and the context go. A handler that
        // does not return holds this up.
        ~Pimpl()
        {
            stopping = true;

            // shutdown() wakes the accepting thread but keeps the descriptor, whose number could
            // otherwise be given out again while that thread still polls it.
            if (listener >= 0)
                shutdown (listener, SHUT_RDWR);

            if (acceptThread.joinable())
                acceptThread.join();

            {
                std::lock_guard<std::mutex> l (mutex);

                // Ends a read or write that a worker is blocked in, instead of waiting for its
                // time limit. The lock is given up before the joins, because each worker needs it
                // at the end of serve().
                for (int fd : openClients)
                    shutdown (fd, SHUT_RDWR);
            }

            for (auto& t : workers)
                t.join();

            if (listener >= 0)
                close (listener);

            if (context != nullptr)
                SSL_CTX_free (context);
        }

        // Handshakes and requests are left to the workers, so a slow client does not hold up the
        // next one. The short poll below brings the loop back to its conditions even when nobody
        // connects.
        void acceptConnections()
        {
            // The server stops by itself after three minutes.
            const auto end = juce::Time::getMillisecondCounter() + 180000;

            while (! stopping && connectionsLeft > 0 && juce::Time::getMillisecondCounter() < end)
            {
                pollfd p { listener, POLLIN, 0 };

                if (poll (&p, 1, 100) <= 0 || (p.revents & POLLIN) == 0)
                    continue;

                const int client = accept (listener, nullptr, nullptr);

                if (client < 0)
                    continue;

                // Counts accepted connections, also those that fail the handshake or send no
                // request. With maxConnections 1, a second client is not accepted even after the
                // first has gone.
                --connectionsLeft;
                std::lock_guard<std::mutex> l (mutex);
                openClients.push_back (client);
                workers.emplace_back ([this, client] { serve (client); });
            }
        }

        //==============================================================================
        struct Connection  : public BodyWriter
        {
            Connection (Pimpl& o, int f) : owner (o), fd (f) {}

            ~Connection() override
            {
                if (ssl != nullptr)
                {
                    // Sends the TLS closing message, which tells the client that a body without
                    // Content-Length is complete and not cut off. It needs the descriptor still
                    // open, so serve() ends the Connection's scope before it closes the
                    // descriptor.
                    SSL_shutdown (ssl);
                    SSL_free (ssl);
                }
            }

            int readSome (char* buffer, int size)
            {
                if (ssl != nullptr)
                    return SSL_read (ssl, buffer, size);

                return (int) recv (fd, buffer, (size_t) size, 0);
            }

            // The stop flag is looked at before each chunk, so a long body ends soon after the
            // server is told to stop. 40000 bytes go out as 16384, 16384 and 7232 if each call
            // takes its whole chunk; if send() takes less, the loop goes on from there.
            bool write (const void* data, size_t size) override
            {
                auto* bytes = static_cast<const char*> (data);

                while (size > 0)
                {
                    if (owner.stopping)
                        return false;

                    const int chunk = (int) std::min<size_t> (size, 16384);
                    const int n = ssl != nullptr ? SSL_write (ssl, bytes, chunk)
                                                 : (int) send (fd, bytes, (size_t) chunk, MSG_NOSIGNAL);

                    if (n <= 0)
                        return false;

                    bytes += n;
                    size -= (size_t) n;
                }

                return true;
            }

            // Waits in steps of up to 20 ms, looking at the stop flag before each. Data from the
            // client does not end the wait, but a client that closes just its sending side counts
            // as gone.
            bool pause (int milliseconds) override
            {
                const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

                while (juce::Time::getMillisecondCounter() < end)
                {
                    if (owner.stopping)
                        return false;

                    pollfd p { fd, POLLRDHUP, 0 };

                    if (poll (&p, 1, 20) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0)
                        return false;
                }

                return true;
            }

            Pimpl& owner;
            const int fd;
            SSL* ssl = nullptr;
        };

        // Collects bytes until the headers and the announced body are there. Returns false when
        // the client closes or falls silent first, or when 1 MiB has come in and the request is
        // still incomplete.
        static bool readRequest (Connection& connection, HttpRequest& request)
        {
            std::string text;
            char buffer[8192];
            size_t headerEnd = std::string::npos;
            size_t wanted = 0;

            while (text.size() < 1024 * 1024)
            {
                const int n = connection.readSome (buffer, (int) sizeof (buffer));

                if (n <= 0)
                    return false;

                text.append (buffer, (size_t) n);

                if (headerEnd == std::string::npos && (headerEnd = text.find ("\r\n\r\n")) != std::string::npos)
                {
                    juce::StringArray lines;
                    lines.addLines (juce::String::fromUTF8 (text.data(), (int) headerEnd));
                    const auto first = lines[0];
                    request.method = first.upToFirstOccurrenceOf (" ", false, false);
                    // "GET /a?x=1 HTTP/1.1" gives the target "/a?x=1", then the path "/a" and the
                    // query "x=1".
                    const auto target = first.fromFirstOccurrenceOf (" ", false, false).upToLastOccurrenceOf (" ", false, false);
                    request.path = target.upToFirstOccurrenceOf ("?", false, false);
                    request.query = target.fromFirstOccurrenceOf ("?", false, false);

                    for (int i = 1; i < lines.size(); ++i)
                        request.headers.set (lines[i].upToFirstOccurrenceOf (":", false, false).trim().toLowerCase(),
                                             lines[i].fromFirstOccurrenceOf (":", false, false).trim());

                    // The size of the whole request: with headerEnd 100 and a Content-Length of 20
                    // it is 124, and the body starts at 104. A missing header reads as 0, so the
                    // request ends with its headers.
                    wanted = headerEnd + 4 + (size_t) request.headers["content-length"].getLargeIntValue();
                }

                if (headerEnd != std::string::npos && text.size() >= wanted)
                {
                    request.body = juce::String::fromUTF8 (text.data() + headerEnd + 4, (int) (wanted - headerEnd - 4));
                    return true;
                }
            }

            return false;
        }

        void serve (int fd)
        {
            // The limit applies to each single read or write, not to the whole request.
            timeval limit { 10, 0 };
            setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof (limit));
            setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof (limit));

            {
                Connection connection (*this, fd);
                bool ready = true;

                if (context != nullptr)
                {
                    connection.ssl = SSL_new (context);
                    ready = connection.ssl != nullptr && SSL_set_fd (connection.ssl, fd) == 1 && SSL_accept (connection.ssl) == 1;
                    ERR_clear_error();
                }

                HttpRequest request;

                if (ready && readRequest (connection, request))
                {
                    {
                        // Recorded before the handler runs, so getRequests() also shows a request
                        // whose answer is pending. The lock is released before the handler is
                        // called, which lets the handler call getRequests() itself.
                        std::lock_guard<std::mutex> l (mutex);
                        requests.add (request);
                    }

                    // Handlers for several connections can run at once on different workers, so
                    // state they share needs its own lock.
                    const auto reply = handler (request);

                    if (reply.delayBeforeHeadersMs <= 0 || connection.pause (reply.delayBeforeHeadersMs))
                    {
                        // A writer's announcedLength is sent as given and not compared with what
                        // the writer sends.
                        const auto length = reply.writeBody != nullptr ? reply.announcedLength : (juce::int64) reply.body.getSize();
                        juce::String headers = "HTTP/1.1 " + juce::String (reply.status) + (reply.status == 200 ? " OK" : " Error")
                                                 + "\r\nContent-Type: " + reply.contentType + "\r\nConnection: close\r\n";

                        if (length >= 0)
                            headers << "Content-Length: " << length << "\r\n";

                        headers << "\r\n";

                        if (connection.write (headers.toRawUTF8(), headers.getNumBytesAsUTF8()))
                        {
                            if (reply.writeBody != nullptr)
                                reply.writeBody (connection);
                            else
                                connection.write (reply.body.getData(), reply.body.getSize());
                        }
                    }
                }
            }

            // Unlisting and closing happen under one lock. Otherwise the destructor could shut
            // down a number that had already been closed and given to something else.
            std::lock_guard<std::mutex> l (mutex);
            openClients.erase (std::remove (openClients.begin(), openClients.end(), fd), openClients.end());
            close (fd);
        }

        Handler handler;
        const Certificate certificate;
        std::atomic<int> connectionsLeft;
        std::atomic<bool> stopping { false };
        SSL_CTX* context = nullptr;
        int listener = -1;
        int port = 0;
        std::thread acceptThread;

        // Guards workers, openClients and requests while the server's threads can still change
        // them.
        mutable std::mutex mutex;
        std::vector<std::thread> workers;
        std::vector<int> openClients;
        juce::Array<HttpRequest> requests;
    };

    //==============================================================================
    LocalHttpsServer::LocalHttpsServer (Handler handler, Certificate certificate, int maxConnections)
        : pimpl (std::make_unique<Pimpl> (std::move (handler), certificate, maxConnections))
    {
    }

    LocalHttpsServer::~LocalHttpsServer() = default;

    bool LocalHttpsServer::isRunning() const
    {
        // Stays true after the server has stopped accepting, since port is not reset.
        return pimpl->port != 0;
    }

    juce::String LocalHttpsServer::getBaseURL() const
    {
        return juce::String (pimpl->certificate == Certificate::plainHttp ? "http" : "https")
                 + "://127.0.0.1:" + juce::String (pimpl->port);
    }

    juce::Array<HttpRequest> LocalHttpsServer::getRequests() const
    {
        std::lock_guard<std::mutex> l (pimpl->mutex);
        return pimpl->requests;
    }

    bool LocalHttpsServer::trustTestAuthority()
    {
        const auto& certs = getCertificates();

        if (! certs.made)
            return false;

        // The atomic holds a bare pointer, so the text behind it must outlive the requests that
        // use it; the static string does, and later calls store the same pointer.
        static const std::string bundle = certs.file ("ca.pem").getFullPathName().toStdString();
        trustedBundle = bundle.c_str();
        return true;
    }
}
