// Asking the maker's web interface whether a newer version of the application exists.

#include "UpdateChecker.h"
#include "AppRequests.h"
#include "Launcher.h"
#include "UIInteraction.h"

#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_MessageThreadCallback.h>

namespace UpdateChecker
{
    juce::int64 getVersionNumber (const juce::String& versionText)
    {
        juce::StringArray tokens;
        tokens.addTokens (versionText, ",.", {});
        tokens.trim();
        tokens.removeEmptyStrings();

        const auto token = [&] (int i) -> juce::int64
        {
            return i < tokens.size() ? (juce::int64) tokens[i].getLargeIntValue() : 0;
        };

        auto number = token (0) * 65536 + token (1) * 256 + token (2);

        if (tokens.size() > 3)
            number = number * 256 + token (3);

        return number;
    }

    juce::String getVersionRequestValue()
    {
        return "versionQ" + juce::String (runningVersion).upToFirstOccurrenceOf (".", false, false);
    }

    //==============================================================================
    CheckForUpdatesJob::CheckForUpdatesJob (bool user)
        : ThreadPoolJobWithProgress (TRANS("Checking for updates")), userRequested (user)
    {
    }

    CheckForUpdatesJob::~CheckForUpdatesJob() = default;

    juce::ThreadPoolJob::JobStatus CheckForUpdatesJob::runJob()
    {
        checkForUpdates();
        return jobHasFinished;
    }

    void CheckForUpdatesJob::showOnMessageThread (Kind kind)
    {
        // The call waits while the message thread shows the message; a stop request ends
        // the wait, and a message not yet shown is then never shown.
        quorvelle_engine::callBlocking ([this, kind] { show (kind); });
    }

    void CheckForUpdatesJob::show (Kind kind)
    {
        switch (kind)
        {
            case Kind::couldNotConnect:
                UIInteraction::showMessageBox (juce::MessageBoxIconType::WarningIcon,
                                               TRANS("Couldn't Reach ") + AppRequests::getHostName(),
                                               TRANS("There was an problem contacting the Quorvelle website, please check your Internet connection and try again"),
                                               TRANS("OK"));
                dialogResult = 1;
                break;

            case Kind::newVersionAvailable:
            {
                const auto title = TRANS("New Version Available!");
                const auto message = TRANS("There is a new version of Quorvelle available for download v" + latestVersion + "\r\n"
                                           + "Click the button below to go to the Quorvelle website where you can download the new version.");
                bool silence = false;
                bool later = false;

                // Only an automatic check offers to silence the version.
                if (userRequested)
                    later = UIInteraction::showOkCancelBox (juce::MessageBoxIconType::InfoIcon, title, message,
                                                            TRANS("Later"), TRANS("Download"));
                else
                    later = UIInteraction::getResponder().showQuestionWithToggle (juce::MessageBoxIconType::InfoIcon, title, message,
                                                                                  TRANS("Don't ask me about this version again"), {},
                                                                                  TRANS("Later"), TRANS("Download"), silence) == 1;

                dialogResult = later ? 1 : 0;

                if (silence)
                    GlobalFunctions::setProperty (lastVersionNagProperty, getVersionNumber (latestVersion));

                break;
            }

            case Kind::noUpdates:
                UIInteraction::showMessageBox (juce::MessageBoxIconType::WarningIcon, TRANS("No Updates Available"),
                                               TRANS("You are running the latest version of Quorvelle"));
                break;
        }
    }

    void CheckForUpdatesJob::checkForUpdates()
    {
        juce::Logger::writeToLog ("Starting checking for updates");

        // The check goes on only once the message loop is handling messages.
        quorvelle_engine::callBlocking ([] {});

        if (shouldExit())
            return;

        progress = 0.25f;

        const auto reply = AppRequests::loadXmlReply (AppRequests::createRequestURL (getVersionRequestValue()), true);

        if (shouldExit())
            return;

        if (reply == nullptr || ! reply->hasTagName ("QUORVELLE_VERSION"))
        {
            if (userRequested)
            {
                progress = 0.9f;
                showOnMessageThread (Kind::couldNotConnect);
            }

            return;
        }

        latestVersion = reply->getStringAttribute ("version", runningVersion);
        const auto latest = getVersionNumber (latestVersion);
        progress = 0.5f;

        const auto silenced = (juce::int64) GlobalFunctions::getProperty (lastVersionNagProperty, 0);

        if (latest > runningVersionNumber && latest > silenced)
        {
            showOnMessageThread (Kind::newVersionAvailable);

            if (dialogResult == 0 && ! shouldExit())
                Launcher::openWebAddress (reply->getStringAttribute ("url"));
        }
        else if (userRequested)
        {
            showOnMessageThread (Kind::noUpdates);
        }

        progress = 0.9f;
        juce::Logger::writeToLog ("Finished checking for updates");
    }

    //==============================================================================
    void startUpdateCheck (bool userRequested)
    {
        auto* jobs = quorvelle_engine::BackgroundJobManager::getInstance();
        auto* job = new CheckForUpdatesJob (userRequested);
        job->manager = jobs;
        jobs->addJob (job);
        jobs->triggerAsyncUpdate();
        jobs->getThreadPool().addJob (job, true);
    }
}
