// Questions to the maker's web interface: one endpoint, one form field naming the
// question, an XML reply.
#pragma once

#include <juce_core/juce_core.h>

namespace AppRequests
{
    /** The application property that holds the web interface's address (scheme and
        host, optionally a port), and its value when the property is absent.
    */
    constexpr const char* baseURLProperty = "webInterfaceURL";
    constexpr const char* defaultBaseURL = "https://www.quorvelle.com";

    /** The path of the endpoint below the address. */
    constexpr const char* endpointPath = "/api/apprequests.php";

    /** The address in use: the property's value when it is an https address, or an
        http address of this computer (127.0.0.1 or localhost, for a local test server);
        anything else is logged with "*** ERROR: " and the default is used, so that the
        questions never travel unencrypted to another host.
    */
    juce::String getBaseURL();

    /** The host name of the address in use ("www.quorvelle.com"). */
    juce::String getHostName();

    /** The endpoint with the field "request" set to the value. A GET request carries it
        in the query string, a POST request in its body.
    */
    juce::URL createRequestURL (const juce::String& requestValue);

    /** How long a connection may take to open. */
    constexpr int connectionTimeoutMs = 15000;

    /** Loads the reply and parses it; null when the connection fails or times out, the
        server answers nothing or the text is not XML. Blocks: never call it on the
        message thread.
    */
    std::unique_ptr<juce::XmlElement> loadXmlReply (const juce::URL&, bool usePost);
}
