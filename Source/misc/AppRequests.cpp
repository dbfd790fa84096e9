// Questions to the maker's web interface: one endpoint, one form field naming the
// question, an XML reply.

#include "AppRequests.h"

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>

namespace AppRequests
{
    namespace
    {
        bool isAcceptableBaseURL (const juce::String& text)
        {
            const juce::URL url (text);
            const auto scheme = url.getScheme();
            const auto host = url.getDomain().upToFirstOccurrenceOf (":", false, false);

            if (host.isEmpty() || url.getSubPath().isNotEmpty())
                return false;

            if (scheme == "https")
                return true;

            return scheme == "http" && (host == "127.0.0.1" || host == "localhost");
        }
    }

    juce::String getBaseURL()
    {
        const auto stored = GlobalFunctions::getProperty (baseURLProperty, defaultBaseURL)
                              .toString().trim().trimCharactersAtEnd ("/");

        if (isAcceptableBaseURL (stored))
            return stored;

        juce::Logger::writeToLog ("*** ERROR: The web interface address \"" + stored
                                    + "\" is neither https nor this computer; using " + defaultBaseURL);
        return defaultBaseURL;
    }

    bool isAllowedDownloadAddress (const juce::URL& url)
    {
        const auto scheme = url.getScheme();
        const auto host = url.getDomain().upToFirstOccurrenceOf (":", false, false);

        if (host.isEmpty())
            return false;

        return scheme == "https" || (scheme == "http" && (host == "127.0.0.1" || host == "localhost"));
    }

    juce::String getHostName()
    {
        return juce::URL (getBaseURL()).getDomain().upToFirstOccurrenceOf (":", false, false);
    }

    juce::URL createRequestURL (const juce::String& requestValue)
    {
        return juce::URL (getBaseURL() + endpointPath).withParameter ("request", requestValue);
    }

    int getTimeoutMs()
    {
        const int stored = GlobalFunctions::getProperty (timeoutProperty, defaultTimeoutMs);
        return stored > 0 ? stored : defaultTimeoutMs;
    }

    juce::URL::InputStreamOptions createStreamOptions (bool usePost)
    {
        // A bounded time: a request that cannot reach the host, or a host that stops
        // sending, must not hold up the application's shutdown, which waits for the
        // background jobs.
        return juce::URL::InputStreamOptions (usePost ? juce::URL::ParameterHandling::inPostData
                                                      : juce::URL::ParameterHandling::inAddress)
                 .withConnectionTimeoutMs (getTimeoutMs());
    }

    bool loadTextReply (const juce::URL& url, bool usePost, juce::String& text, juce::String& error)
    {
        text = {};
        int status = 0;
        auto stream = url.createInputStream (createStreamOptions (usePost).withStatusCode (&status));

        if (stream == nullptr)
        {
            error = "no connection to " + url.getDomain();
            return false;
        }

        if (status != 200)
        {
            error = "the server answered with status " + juce::String (status);
            return false;
        }

        // Read in blocks, so that an endless or huge reply is refused after the limit
        // rather than read into memory whole.
        juce::MemoryOutputStream bytes;
        juce::HeapBlock<char> buffer (16384);

        for (;;)
        {
            const int n = stream->read (buffer, 16384);

            if (n <= 0)
                break;

            if (bytes.getDataSize() + (size_t) n > (size_t) maxReplyBytes)
            {
                error = "the reply is longer than " + juce::String (maxReplyBytes) + " bytes";
                return false;
            }

            bytes.write (buffer, (size_t) n);
        }

        if (auto* web = dynamic_cast<juce::WebInputStream*> (stream.get()); web != nullptr && web->isError())
        {
            error = "the connection broke off";
            return false;
        }

        const auto expected = stream->getTotalLength();

        if (expected >= 0 && (juce::int64) bytes.getDataSize() != expected)
        {
            error = "the reply ended after " + juce::String ((juce::int64) bytes.getDataSize()) + " of "
                      + juce::String (expected) + " bytes";
            return false;
        }

        text = bytes.toUTF8();
        return true;
    }

    std::unique_ptr<juce::XmlElement> loadXmlReply (const juce::URL& url, bool usePost)
    {
        juce::String text, error;

        // Logged as a plain line: a computer without a network is no fault of the program.
        if (! loadTextReply (url, usePost, text, error))
        {
            juce::Logger::writeToLog ("The reply of " + url.getDomain() + " was refused: " + error);
            return {};
        }

        auto parsed = quorvelle_engine::SafeXmlParser::parseText (text);

        if (parsed.xml == nullptr)
            juce::Logger::writeToLog ("The reply of " + url.getDomain() + " was refused: it is not XML: " + parsed.error);

        return std::move (parsed.xml);
    }
}
