#pragma once

// Helpers of the settings pages' tests: running the message loop until a condition holds,
// the folder of a test plug-in's bundle, and the plug-in list a run of the application saved.

#include <juce_events/juce_events.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace quorvelle_app_test
{
    /** Runs the message loop until the condition holds or the time is up; true when it held. */
    inline bool dispatchUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() >= end)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }

        return true;
    }

    /** A bundle's folder from the path of its module: <bundle>/Contents/<arch>/<name>.so */
    inline juce::File bundleOfModule (const char* modulePath)
    {
        return juce::File (juce::String (modulePath)).getParentDirectory().getParentDirectory().getParentDirectory();
    }

    /** The known-plug-in list the application saved in its properties file, as XML text. */
    inline juce::String readSavedKnownList (const juce::File& propertiesFile)
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Quorvelle";
        options.storageFormat = juce::PropertiesFile::storeAsBinary;
        options.millisecondsBeforeSaving = -1;
        juce::PropertiesFile props (propertiesFile, options);
        return props.getValue ("knownPluginList64");
    }
}
