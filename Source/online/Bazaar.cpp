// The shared marketplace state: the six answers of the maker's web interface that the
// marketplace screens need, asked once per run.

#include "Bazaar.h"
#include "AsyncURLCaller.h"
#include "MarketplaceAssets.h"

#include <misc/AppRequests.h>
#include <misc/UIInteraction.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_MessageThreadCallback.h>

namespace
{
    void startOnPool (const juce::URL& url, Bazaar::ReplyHandler handler)
    {
        AsyncURLCaller::start (url, false, std::move (handler));
    }

    Bazaar::RequestStarter& getStarter()
    {
        static Bazaar::RequestStarter starter;
        return starter;
    }
}

//==============================================================================
Bazaar::Bazaar()
{
    if (UserSettings::getInstance().getBool (firstRunSetting, true))
    {
        doFirstRunAsync();
        UserSettings::getInstance().setString (firstRunSetting, "0");
    }

    fetchServiceInfo();
}

Bazaar::~Bazaar()
{
    masterReference.clear();
}

void Bazaar::doFirstRunAsync()
{
    struct FirstRun  : public juce::CallbackMessage
    {
        void messageCallback() override     { addMarketplaceFoldersToScanPaths(); }
    };

    (new FirstRun())->post();
}

juce::String Bazaar::getRequestValue (Slot slot)
{
    switch (slot)
    {
        case marketplaceUrl:        return "getMarketplaceUrl";
        case downloadString:        return "marketplaceDownloadString";
        case settingsUrl:           return "getSettingsUrl";
        case encryptPasswordUrl:    return "getEncryptPasswordUrl";
        case loginInfo:             return "getMarketplaceLoginInfo";
        case newListingUrl:         return "getMarketplaceNewListingInfo";
        case numSlots:              break;
    }

    return {};
}

void Bazaar::setRequestStarter (RequestStarter starter)
{
    getStarter() = std::move (starter);
}

void Bazaar::launchAppRequest (const juce::URL& url, ReplyHandler handler)
{
    juce::WeakReference<Bazaar> self (this);

    auto guarded = [self, h = std::move (handler)] (std::unique_ptr<juce::XmlElement> reply)
    {
        if (self != nullptr)
            h (std::move (reply));
    };

    if (auto& starter = getStarter())
        starter (url, std::move (guarded));
    else
        startOnPool (url, std::move (guarded));
}

void Bazaar::fetchServiceInfo()
{
    statuses.clear();
    results.clear();
    newListingInfo.reset();

    for (int i = 0; i < numSlots; ++i)
    {
        statuses.add (pending);
        results.add ({});
    }

    const struct { Slot slot; const char* attribute; } textSlots[] =
    {
        { marketplaceUrl, "url" }, { downloadString, "downloadString" },
        { settingsUrl, "settingsUrl" }, { encryptPasswordUrl, "encryptPasswordUrl" },
    };

    for (int i = 0; i < numSlots; ++i)
    {
        const auto slot = (Slot) i;
        const auto url = AppRequests::createRequestURL (getRequestValue (slot));

        if (slot == loginInfo)
        {
            launchAppRequest (url, [this] (std::unique_ptr<juce::XmlElement> reply) { setLoginReply (reply.get()); });
        }
        else if (slot == newListingUrl)
        {
            launchAppRequest (url, [this] (std::unique_ptr<juce::XmlElement> reply) { setNewListingReply (std::move (reply)); });
        }
        else
        {
            for (auto& t : textSlots)
                if (t.slot == slot)
                    launchAppRequest (url, [this, slot, attribute = juce::String (t.attribute)] (std::unique_ptr<juce::XmlElement> reply)
                                      {
                                          setSlotFromReply (slot, attribute, reply.get());
                                      });
        }
    }
}

void Bazaar::setSlotFromReply (Slot slot, const juce::String& attributeName, const juce::XmlElement* reply)
{
    results.set (slot, reply != nullptr ? reply->getStringAttribute (attributeName) : juce::String());
    statuses.set (slot, reply != nullptr ? received : failed);
}

void Bazaar::setLoginReply (const juce::XmlElement* reply)
{
    statuses.set (loginInfo, reply != nullptr ? received : failed);
}

void Bazaar::setNewListingReply (std::unique_ptr<juce::XmlElement> reply)
{
    newListingInfo = std::move (reply);
    results.set (newListingUrl, newListingInfo != nullptr ? newListingInfo->getStringAttribute ("newListingUrl") : juce::String());
    statuses.set (newListingUrl, newListingInfo != nullptr ? received : failed);
}

bool Bazaar::isRequestReady (Slot slot)
{
    const auto status = juce::isPositiveAndBelow ((int) slot, statuses.size()) ? statuses[slot] : (int) pending;

    if (status == received)
        return true;

    juce::String title, message;

    if (status == failed)
    {
        title = TRANS("Unable To Connect To Marketplace");
        message = TRANS("Please check you have a working Internet connection and try again");
    }
    else
    {
        title = TRANS("Marketplace Is Still Setting Up");
        message = TRANS("This action is unable to be completed at the moment as Marketplace is still setting up. Please try again in a few moments");
    }

    // Not modal: the caller goes on at once and the box follows.
    juce::MessageManager::callAsync ([title, message] { UIInteraction::showWarningBox (title, message); });
    return false;
}
