// The shared marketplace state: the six answers of the maker's web interface that the
// marketplace screens need, asked once per run.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

#include <functional>

/** Held through juce::SharedResourcePointer<Bazaar>: the window manager holds one for the
    whole run, so the six questions go out at start-up. Every field is written and read
    on the message thread.
*/
class Bazaar
{
public:
    /** Runs the marketplace first run (once per installation) and asks the six questions. */
    Bazaar();
    ~Bazaar();

    enum RequestStatus { pending = 0, received = 1, failed = 2 };

    enum Slot
    {
        marketplaceUrl = 0,
        downloadString = 1,
        settingsUrl = 2,
        encryptPasswordUrl = 3,
        loginInfo = 4,
        newListingUrl = 5,
        numSlots = 6
    };

    /** The request value of each slot ("getMarketplaceUrl", …). */
    static juce::String getRequestValue (Slot);

    juce::Array<int> statuses;
    juce::StringArray results;
    std::unique_ptr<juce::XmlElement> newListingInfo;

    /** Clears the state and asks the six questions; replies arrive in any order. */
    void fetchServiceInfo();

    /** Stores a slot's reply: its text from the named attribute of the root element and
        received, or an empty text and failed without a reply.
    */
    void setSlotFromReply (Slot, const juce::String& attributeName, const juce::XmlElement* reply);

    /** Stores the reply to the new-listing question, keeping the element. */
    void setNewListingReply (std::unique_ptr<juce::XmlElement>);

    /** Stores the reply to the login question (only whether one came). */
    void setLoginReply (const juce::XmlElement*);

    /** True when the slot's answer was received; otherwise shows why the marketplace
        cannot be used yet ("Unable To Connect To Marketplace" for a failed request,
        "Marketplace Is Still Setting Up" for a pending one) and returns false.
    */
    bool isRequestReady (Slot);

    /** What hands the parsed reply (or null) of one app request to a function on the
        message thread. The request is sent as GET. The default one loads it on the
        background-job pool; tests may install their own (empty: back to the default).
    */
    using ReplyHandler = std::function<void (std::unique_ptr<juce::XmlElement>)>;
    using RequestStarter = std::function<void (const juce::URL&, ReplyHandler)>;
    static void setRequestStarter (RequestStarter);

    /** Starts one request; the handler runs on the message thread, and not at all when
        this state has gone by then.
    */
    void launchAppRequest (const juce::URL&, ReplyHandler);

    /** The user setting that is true until the first run has been done. */
    static constexpr const char* firstRunSetting = "marketplaceFirstRun";

private:
    void doFirstRunAsync();

    JUCE_DECLARE_WEAK_REFERENCEABLE (Bazaar)
    JUCE_DECLARE_NON_COPYABLE (Bazaar)
};
