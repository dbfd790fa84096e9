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

    /** Whether an address that a reply hands out may be downloaded from: https to any
        host, plain http only to this computer (127.0.0.1 or localhost).
    */
    bool isAllowedDownloadAddress (const juce::URL&);

    /** The host name of the address in use ("www.quorvelle.com"). */
    juce::String getHostName();

    /** The endpoint with the field "request" set to the value. A GET request carries it
        in the query string, a POST request in its body.
    */
    juce::URL createRequestURL (const juce::String& requestValue);

    /** The application property holding how long, in milliseconds, a request may wait
        for its connection, and then for its next bytes, before it is given up; its
        value when the property is absent or not positive.
    */
    constexpr const char* timeoutProperty = "webRequestTimeoutMs";
    constexpr int defaultTimeoutMs = 15000;

    /** The time-out in use (see timeoutProperty). */
    int getTimeoutMs();

    /** Replies longer than this are refused: no answer of the web interface comes near. */
    constexpr int maxReplyBytes = 4 * 1024 * 1024;

    /** The options every request of the application opens its stream with: the
        parameters in the query string or in a POST body, and the time-out in use.
    */
    juce::URL::InputStreamOptions createStreamOptions (bool usePost);

    /** Loads the whole reply as text. False, with the reason in `error`, when the
        connection fails or times out (an https address whose certificate does not check
        out among them), the server answers with another status than 200, or the reply
        is longer than maxReplyBytes. Blocks: never call it on the message thread.
    */
    bool loadTextReply (const juce::URL&, bool usePost, juce::String& text, juce::String& error);

    /** Loads the reply and parses it; null when loadTextReply fails, or the text is not
        XML. A refused reply is logged with its reason. Blocks: never
        call it on the message thread.
    */
    std::unique_ptr<juce::XmlElement> loadXmlReply (const juce::URL&, bool usePost);
}
