// The Melodyne plug-in that ARA documents and Melodyne clips use: found once per process,
// with its ARA factory, and further instances of it bound to document controllers.
#pragma once

#include <quorvelle_engine/plugins/ara/quorvelle_ARALibrary.h>

namespace quorvelle_engine
{

class Edit;
class VSTPlugin;

//==============================================================================
/** One plug-in instance bound to one document controller. Deleting it releases the
    entry point it holds and then its reference to the plug-in.
*/
struct ExtensionInstance
{
    ExtensionInstance (VSTPlugin&, ARAApi::Factory*);
    ~ExtensionInstance();

    juce::ReferenceCountedObjectPtr<VSTPlugin> plugin;
    ARAApi::Factory* araFactory = nullptr;
    const ARAApi::PlugInExtensionInstance* extensionInstance = nullptr;
    ARAApi::EntryPoint* entryPoint = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ExtensionInstance)
};

//==============================================================================
/** Finds the first known Melodyne plug-in (VST3 only) that loads and offers an ARA
    factory able to time-stretch, initialises ARA with it once for the process and keeps
    that instance. Its outcome, usable or empty, is fixed when it is made; nothing retries.
    Message thread only.
*/
class MelodyneInstanceFactory
{
public:
    /** The factory, made on first use. */
    static MelodyneInstanceFactory& getInstance();

    /** The factory when it exists. */
    static MelodyneInstanceFactory* getInstanceWithoutCreating() noexcept;

    /** Uninitialises ARA when it was initialised and deletes the factory (application
        shutdown; tests use it to start again).
    */
    static void shutdown();

    /** A new plug-in of the edit loading its own instance of the given instance's
        plug-in; null without an instance or when the new one does not load.
    */
    static juce::ReferenceCountedObjectPtr<VSTPlugin> createPluginForInstance (juce::AudioPluginInstance*, Edit&);

    /** Binds the plug-in's instance to the controller; null for a null controller, a
        plug-in without a local instance, no entry point or a refusal.
    */
    std::unique_ptr<ExtensionInstance> setExtensionInstance (VSTPlugin&, ARAApi::DocumentControllerRef);

    ARAApi::Factory* araFactory = nullptr;
    std::unique_ptr<juce::AudioPluginInstance> pluginInstance;

    /** The ARA assertion function, handed to the plug-in by address: it may put its own
        in place.
    */
    ARAApi::AssertFunction assertFunction;

    /** The configuration given to initializeARAWithConfiguration. */
    ARAApi::InterfaceConfiguration configuration;

private:
    MelodyneInstanceFactory();
    ~MelodyneInstanceFactory();

    JUCE_DECLARE_NON_COPYABLE (MelodyneInstanceFactory)
};

} // namespace quorvelle_engine
