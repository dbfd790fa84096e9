// Finding the Melodyne plug-in and binding its instances to ARA document controllers.
#include <quorvelle_engine/plugins/ara/quorvelle_MelodyneInstanceFactory.h>
#include <quorvelle_engine/plugins/ara/quorvelle_ARAHostFunctions.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

namespace
{
    // Null until getInstance first runs and again after shutdown, so a later getInstance builds a
    // new factory and searches again. A search that found nothing still leaves this non-null,
    // which is what stops further searches.
    MelodyneInstanceFactory* factoryInstance = nullptr;

    bool isVST3 (const juce::AudioPluginInstance& instance)
    {
        juce::PluginDescription d;
        instance.fillInPluginDescription (d);
        return d.pluginFormatName == "VST3";
    }
}

ExtensionInstance::ExtensionInstance (VSTPlugin& p, ARAApi::Factory* f)
    : plugin (&p), araFactory (f)
{
}

// The entry point was queried from the plug-in's own instance, so it is released while the plugin
// reference is still held. A refused binding ends here too, with entryPoint set and
// extensionInstance null, hence the test on entryPoint alone.
ExtensionInstance::~ExtensionInstance()
{
    if (entryPoint != nullptr)
        entryPoint->release();

    plugin = nullptr;
}

//==============================================================================
MelodyneInstanceFactory& MelodyneInstanceFactory::getInstance()
{
    if (factoryInstance == nullptr)
        factoryInstance = new MelodyneInstanceFactory();

    return *factoryInstance;
}

MelodyneInstanceFactory* MelodyneInstanceFactory::getInstanceWithoutCreating() noexcept
{
    return factoryInstance;
}

// Every way out leaves araFactory and pluginInstance either both set or both null, so one of them
// is enough to tell whether ARA can be used.
MelodyneInstanceFactory::MelodyneInstanceFactory()
    : assertFunction (&ARAAssertHandler)
{
    const ScopedCrashTrace trace (__FILE__, "createMelodynePlugin", __LINE__);
    configuration.assertFunctionAddress = &assertFunction;

    auto* manager = FilterManager::getInstance();

    if (manager == nullptr)
        return;

    for (auto& d : manager->getMelodyneDescriptions())
    {
        if (d.pluginFormatName != "VST3")
            continue;

        juce::String error;
        pluginInstance = manager->pluginFormatManager.createPluginInstance (d, 44100.0, 512, error);

        if (pluginInstance != nullptr)
            break;
    }

    if (pluginInstance == nullptr)
        return;

    if (isVST3 (*pluginInstance))
    {
        const ARAApi::ScopedEntryPoint entry (ARAApi::queryEntryPoint (*pluginInstance));

        if (entry.entryPoint != nullptr)
            araFactory = entry.entryPoint->getFactory();
    }

    if (araFactory != nullptr)
    {
        const auto needed = ARAApi::timestretch | ARAApi::timestretchReflectingTempo;

        // Both flags must be present: a factory offering only one of them gives a masked value
        // that differs from needed, and is turned down.
        if ((araFactory->supportedPlaybackTransformationFlags & needed) == needed)
        {
            araFactory->initializeARAWithConfiguration (&configuration);
            return;
        }

        writeErrorLine ("ARA-compatible plugin could not be used for time-stretching!");
        // shutdown takes a non-null araFactory to mean that ARA was initialised, so it is cleared
        // on this path, where initializeARAWithConfiguration was not called.
        araFactory = nullptr;
    }

    pluginInstance.reset();
}

MelodyneInstanceFactory::~MelodyneInstanceFactory() = default;

void MelodyneInstanceFactory::shutdown()
{
    if (factoryInstance == nullptr)
        return;

    // ARA is uninitialised through the factory before the instance that supplied it goes; an empty
    // factory has no araFactory and skips this.
    if (factoryInstance->araFactory != nullptr)
        factoryInstance->araFactory->uninitializeARA();

    factoryInstance->pluginInstance.reset();
    delete factoryInstance;
    factoryInstance = nullptr;
}

juce::ReferenceCountedObjectPtr<VSTPlugin> MelodyneInstanceFactory::createPluginForInstance (juce::AudioPluginInstance* instance,
                                                                                             Edit& edit)
{
    if (instance == nullptr)
        return {};

    juce::PluginDescription d;
    instance->fillInPluginDescription (d);

    juce::ReferenceCountedObjectPtr<VSTPlugin> plugin (new VSTPlugin (AudioFilterCreationInfo (edit, VSTPlugin::create (d), true)));

    if (plugin->getAudioPluginInstance() == nullptr)
        return {};

    return plugin;
}

std::unique_ptr<ExtensionInstance> MelodyneInstanceFactory::setExtensionInstance (VSTPlugin& plugin, ARAApi::DocumentControllerRef controller)
{
    auto binding = std::make_unique<ExtensionInstance> (plugin, araFactory);

    if (controller == nullptr)
        return {};

    // An empty factory has no pluginInstance, so no entry point is queried and the result is null.
    // The format test looks at the factory's instance, while the binding is made with the instance
    // of the plugin passed in.
    if (pluginInstance != nullptr && isVST3 (*pluginInstance))
        if (auto* instance = plugin.getAudioPluginInstance())
            if ((binding->entryPoint = ARAApi::queryEntryPoint (*instance)) != nullptr)
                binding->extensionInstance = binding->entryPoint->bindToDocumentController (controller);

    // Returning here destroys binding, whose destructor releases an entry point already taken.
    if (binding->extensionInstance == nullptr)
        return {};

    return binding;
}

} // namespace quorvelle_engine
