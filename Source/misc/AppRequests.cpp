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

    juce::String getHostName()
    {
        return juce::URL (getBaseURL()).getDomain().upToFirstOccurrenceOf (":", false, false);
    }

    juce::URL createRequestURL (const juce::String& requestValue)
    {
        return juce::URL (getBaseURL() + endpointPath).withParameter ("request", requestValue);
    }

    std::unique_ptr<juce::XmlElement> loadXmlReply (const juce::URL& url, bool usePost)
    {
        // A bounded connection time: a check that cannot reach the host must not hold up
        // the application's shutdown, which waits for the background jobs.
        const auto options = juce::URL::InputStreamOptions (usePost ? juce::URL::ParameterHandling::inPostData
                                                                    : juce::URL::ParameterHandling::inAddress)
                               .withConnectionTimeoutMs (connectionTimeoutMs);

        if (auto stream = url.createInputStream (options))
            return quorvelle_engine::SafeXmlParser::parseText (stream->readEntireStreamAsString()).xml;

        return {};
    }
}
