// A web server of the test's own on 127.0.0.1, over https with a certificate the test
// process makes (or over plain http), that answers each request through a function the
// test gives it.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace quorvelle_app_test
{
    /** One request as the server read it. */
    struct HttpRequest
    {
        juce::String method;      ///< "GET", "POST", "PUT" ...
        juce::String path;        ///< the path without the query ("/api/apprequests.php")
        juce::String query;       ///< the text after "?", or empty
        juce::String body;        ///< the body as text
        juce::StringPairArray headers;   ///< names in lower case

        /** A form field: from the query string, else from a URL-encoded body. */
        juce::String getField (const juce::String& name) const;
    };

    /** Writes a body lazily; each call returns false once the client has gone or the
        server is stopping, after which the writer should return.
    */
    struct BodyWriter
    {
        virtual ~BodyWriter() = default;
        virtual bool write (const void* data, size_t size) = 0;
        /** Waits, ending early (false) when the client goes or the server stops. */
        virtual bool pause (int milliseconds) = 0;
    };

    /** One reply. */
    struct HttpReply
    {
        int status = 200;
        juce::String contentType = "text/xml";
        juce::MemoryBlock body;

        /** When set, the headers announce `announcedLength` bytes (none: no
            Content-Length, the end of the body is the end of the connection) and this
            writes the body.
        */
        std::function<void (BodyWriter&)> writeBody;
        juce::int64 announcedLength = -1;

        /** How long to wait before anything at all is sent. */
        int delayBeforeHeadersMs = 0;

        static HttpReply text (const juce::String& body, int status = 200);
        static HttpReply html (const juce::String& page);     ///< text, sent as "text/html"
        static HttpReply bytes (const juce::MemoryBlock& body);
    };

    class LocalHttpsServer
    {
    public:
        enum class Certificate
        {
            trusted,      ///< issued for 127.0.0.1 by the test authority the process trusts
            untrusted,    ///< issued for 127.0.0.1, but self-signed: no client should accept it
            plainHttp     ///< no TLS at all
        };

        using Handler = std::function<HttpReply (const HttpRequest&)>;

        /** Starts listening on a free port of 127.0.0.1. The server answers at most
            maxConnections connections and gives up a silent client after ten seconds.
        */
        explicit LocalHttpsServer (Handler, Certificate = Certificate::trusted, int maxConnections = 32);
        ~LocalHttpsServer();

        /** False when no port could be had or the certificates could not be made. */
        bool isRunning() const;

        /** "https://127.0.0.1:<port>" (or "http://..." for plain http). */
        juce::String getBaseURL() const;

        /** The requests read so far, in the order they arrived. */
        juce::Array<HttpRequest> getRequests() const;

        /** Makes every request of this process (JUCE over curl) trust the test authority
            besides nothing else; called by the constructor. The application's own code
            is unchanged: it checks certificates as always, against this authority.
        */
        static bool trustTestAuthority();

    private:
        struct Pimpl;
        std::unique_ptr<Pimpl> pimpl;
    };
}
