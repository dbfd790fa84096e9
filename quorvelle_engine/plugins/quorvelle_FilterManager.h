#pragma once

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>

namespace quorvelle_engine
{

//==============================================================================
/** The process-wide plug-in manager: the registry of built-in plug-in types, the
    format manager that makes external plug-in instances (VST3 and LV2 here) and the list
    of known external plug-ins with its blacklist, kept in the application property
    "knownPluginList64".

    Built-in types register themselves from their own source files with
    QV_REGISTER_BUILT_IN_FILTER_TYPE; the registry keeps them in the fixed order of
    getBuiltInTypeNames, whatever the order in which the files were initialised.
*/
class FilterManager  : public juce::DeletedAtShutdown,
                       public juce::ChangeListener
{
public:
    /** The manager, created on first use; null while it is being built (a re-entrant
        call) and after it has been deleted at shutdown.
    */
    static FilterManager* getInstance();

    ~FilterManager() override;

    /** Start-up: registers the built-in types, adds the plug-in formats, chooses the
        scanner, loads the stored known-plug-in list and starts saving its changes. Only
        the first call does anything.
    */
    void initialise();

    //==============================================================================
    /** One entry of the registry: a type name and the factory of its class. */
    class BuiltInType
    {
    public:
        explicit BuiltInType (const juce::String& typeName) : type (typeName) {}
        virtual ~BuiltInType() = default;

        /** A new plug-in of the entry's class, or null. */
        virtual AudioFilter::Ptr create (const AudioFilterCreationInfo&) = 0;

        const juce::String type;

        JUCE_DECLARE_NON_COPYABLE (BuiltInType)
    };

    /** The entry of one plug-in class T, constructed from an AudioFilterCreationInfo. */
    template <typename FilterClass>
    class BuiltInTypeBase  : public BuiltInType
    {
    public:
        using BuiltInType::BuiltInType;

        AudioFilter::Ptr create (const AudioFilterCreationInfo& info) override
        {
            return AudioFilter::Ptr (new FilterClass (info));
        }
    };

    /** Registers a static entry, once per entry object; callable before the manager
        exists (registrations from static objects are kept until it does).
    */
    static void registerBuiltInType (BuiltInType&);

    /** Makes the one entry of a class and registers it; used through
        QV_REGISTER_BUILT_IN_FILTER_TYPE.
    */
    template <typename FilterClass>
    struct Registration
    {
        explicit Registration (const char* typeName)
        {
            static BuiltInTypeBase<FilterClass> entry (typeName);
            registerBuiltInType (entry);
        }
    };

    /** The type names of the engine's built-in plug-ins in registration order. */
    static const juce::StringArray& getBuiltInTypeNames();

    /** Fills builtInTypes from the registrations: the names of getBuiltInTypeNames in
        their order, then any other registered names in the order they came. Repeating
        it adds nothing twice.
    */
    void registerBuiltInTypes();

    /** The first entry whose name equals the type exactly, or null. */
    BuiltInType* findBuiltInType (const juce::String& type) const;

    /** A plug-in of a built-in type: the entries with that exact name are asked in
        order and the first plug-in made is returned; null when none makes one.
    */
    AudioFilter::Ptr createBuiltInFilter (const juce::String& type, const AudioFilterCreationInfo&) const;

    //==============================================================================
    /** The known descriptions that name a Melodyne plug-in usable through ARA: the name
        contains "Melodyne" (any case) and the major version is above 1.
    */
    juce::Array<juce::PluginDescription> getMelodyneDescriptions() const;

    /** The major version of a version text: trimmed, every "V" removed, cut at the first
        ".", read as a leading decimal integer (0 without one).
    */
    static int getMajorVersionNumber (const juce::String& versionText);

    /** The user setting "numThreadsForPluginScanning" limited to 1 … the processor count. */
    static int getNumThreadsForScanning();

    /** Stores "useSeparateProcessForScanning" and gives the known list a new scanner
        (CustomScanner) that scans each file in a child copy of the program, or, when
        off, in this process; both end a scan the same way (the scan-finished callback).
    */
    void setUsesSeparateProcessForScanning (bool);

    /** Reads a stored list ("KNOWNPLUGINS" in any case) into the known list and the
        blacklist, replacing both.
    */
    void loadKnownPluginList (const juce::XmlElement&);

    /** The known list and blacklist in their stored form. */
    std::unique_ptr<juce::XmlElement> createKnownPluginListXml();

    /** Writes the known list back to "knownPluginList64". */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    //==============================================================================
    juce::AudioPluginFormatManager pluginFormatManager;
    juce::KnownPluginList knownPluginList;
    /** Called on the message thread when a scan of the known list ends, in a child
        process or in this one (the first-run setup assigns it).
    */
    std::function<void()> scanFinishedCallback;
    juce::Array<BuiltInType*> builtInTypes;

private:
    FilterManager();

    bool initialised = false;

    JUCE_DECLARE_NON_COPYABLE (FilterManager)
};

} // namespace quorvelle_engine

/** Registers a built-in plug-in class under its type name; write it once, at namespace
    scope, in the class's own source file:

        QV_REGISTER_BUILT_IN_FILTER_TYPE (VolumeAndPanFilter, "volume")

    Files under plugins/internal are linked into every program that uses the engine, so
    a type registered there is always known.
*/
#define QV_REGISTER_BUILT_IN_FILTER_TYPE(FilterClass, typeName) \
    static const ::quorvelle_engine::FilterManager::Registration<FilterClass> JUCE_JOIN_MACRO (builtInFilterRegistration_, __COUNTER__) { typeName };
