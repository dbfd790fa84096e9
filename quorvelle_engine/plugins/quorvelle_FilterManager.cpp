/*
 * Keeps the registry of built-in plug-in types and the stored list of external ones behind one
 * process-wide manager. Static objects put their entries in a shared pending list, and
 * registerBuiltInTypes copies that list, sorted, into builtInTypes, where lookups and
 * createBuiltInFilter search. For external plug-ins, initialise reads the stored XML into
 * knownPluginList and then listens to it, so that later changes return through
 * changeListenerCallback and are written out whole. The manager's lock and the registrations' lock
 * are separate; where both are held, the manager's is taken first.
 */
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/plugins/scanning/quorvelle_CustomScanner.h>
#include <quorvelle_engine/plugins/vst/quorvelle_PluginInstanceWrapper.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle_engine
{

namespace
{
    struct ManagerInstance
    {
        juce::CriticalSection lock;
        FilterManager* instance = nullptr;
        // True while the constructor runs. The lock is re-entrant, so a call to getInstance from
        // inside the constructor gets past it on the same thread; this flag then makes that call
        // return null instead of building a second manager.
        bool beingCreated = false;
        // Stays true after the manager is deleted, so a late call during shutdown gets null and
        // does not bring a new manager to life.
        bool createdOnce = false;
    };

    ManagerInstance& getManagerInstance()
    {
        static ManagerInstance m;
        return m;
    }

    /** Registrations made by static objects, possibly before the manager exists. */
    struct PendingRegistrations
    {
        juce::CriticalSection lock;
        juce::Array<FilterManager::BuiltInType*> types;
    };

    // A function-local static is built on first use, so a registration made during static
    // initialisation finds a constructed list, whichever source file is initialised first.
    PendingRegistrations& getRegistrations()
    {
        static PendingRegistrations r;
        return r;
    }

    const char* const knownPluginListKey = "knownPluginList64";
}

//==============================================================================
FilterManager* FilterManager::getInstance()
{
    auto& m = getManagerInstance();
    const juce::ScopedLock sl (m.lock);

    if (m.instance == nullptr && ! m.beingCreated && ! m.createdOnce)
    {
        m.beingCreated = true;
        m.instance = new FilterManager();
        m.beingCreated = false;
        m.createdOnce = true;
    }

    return m.instance;
}

FilterManager::FilterManager() = default;

FilterManager::~FilterManager()
{
    CRASH_TRACER;
    // Stops listening first, so that nothing done to the list further down can lead to a write of
    // the stored property.
    knownPluginList.removeChangeListener (this);

    // Instances released shortly before shutdown are still queued for deletion.
    if (auto* deleter = AsyncPluginDeleter::getInstanceWithoutCreating())
        deleter->drain (399);

    knownPluginList.setCustomScanner (nullptr);

    // Cleared last: code run by the deletions above can still reach this manager through
    // getInstance.
    auto& m = getManagerInstance();
    const juce::ScopedLock sl (m.lock);

    if (m.instance == this)
        m.instance = nullptr;
}

void FilterManager::initialise()
{
    CRASH_TRACER;

    if (initialised)
        return;

    initialised = true;
    registerBuiltInTypes();

    pluginFormatManager.addDefaultFormats();

    // The value read, true when none is stored, is written straight back by this call, which also
    // installs the scanner.
    setUsesSeparateProcessForScanning (UserSettings::getInstance().getBool ("useSeparateProcessForScanning", true));

    if (auto xml = GlobalFunctions::getXmlProperty (knownPluginListKey))
        loadKnownPluginList (*xml);

    // Added after the stored list is loaded, so that loading does not itself cause the list to be
    // written back.
    knownPluginList.addChangeListener (this);
}

//==============================================================================
void FilterManager::registerBuiltInType (BuiltInType& type)
{
    {
        // This lock is released at the end of the block, before the manager's lock is taken.
        // registerBuiltInTypes takes them in the opposite order, manager first, so holding both
        // here could deadlock two threads.
        auto& r = getRegistrations();
        const juce::ScopedLock sl (r.lock);

        if (r.types.contains (&type))
            return;

        r.types.add (&type);
    }

    auto& m = getManagerInstance();
    const juce::ScopedLock sl (m.lock);

    // An empty builtInTypes means that the registry has not been filled yet; the entry then waits
    // in the pending list for the first fill. Once filled, the registry is rebuilt so that a late
    // entry takes its sorted place.
    if (m.instance != nullptr && ! m.instance->builtInTypes.isEmpty())
        m.instance->registerBuiltInTypes();
}

const juce::StringArray& FilterManager::getBuiltInTypeNames()
{
    static const juce::StringArray names { "volume", "vca", "level", "4bandEq", "reverb", "compressor",
                                           "chorus", "delay", "phaser", "pitchShifter", "lowpass", "sampler",
                                           "midiModifier", "midipatchbay", "patchbay", "auxsend", "auxreturn",
                                           "text", "freezePoint", "insert", "ReWire" };
    return names;
}

// Builds the order in a local array and then replaces builtInTypes. With "reverb" registered
// before "volume", the outer loop over the names still puts "volume" first.
void FilterManager::registerBuiltInTypes()
{
    auto& r = getRegistrations();
    const juce::ScopedLock sl (r.lock);

    juce::Array<BuiltInType*> ordered;

    // The engine's own types in their fixed order, then any others as they came.
    for (const auto& name : getBuiltInTypeNames())
        for (auto* t : r.types)
            if (t->type == name)
                ordered.add (t);

    // Entries placed by the loop above are skipped here, which leaves the names outside the fixed
    // list.
    for (auto* t : r.types)
        ordered.addIfNotAlreadyThere (t);

    builtInTypes = ordered;
}

FilterManager::BuiltInType* FilterManager::findBuiltInType (const juce::String& type) const
{
    for (auto* t : builtInTypes)
        if (t->type == type)
            return t;

    return nullptr;
}

AudioFilter::Ptr FilterManager::createBuiltInFilter (const juce::String& type, const AudioFilterCreationInfo& info) const
{
    // Fills the registry on demand, so built-in plug-ins can be made before initialise has run.
    if (builtInTypes.isEmpty())
        const_cast<FilterManager*> (this)->registerBuiltInTypes();

    for (auto* t : builtInTypes)
        if (t->type == type)
            if (auto f = t->create (info))
                return f;

    return {};
}

//==============================================================================
int FilterManager::getMajorVersionNumber (const juce::String& versionText)
{
    // For example, " V2.1.3 " becomes "2.1.3", is cut to "2" and gives 2.
    auto v = versionText.trim().removeCharacters ("V");

    if (v.containsChar ('.'))
        v = v.upToFirstOccurrenceOf (".", false, false);

    // A leading decimal integer; text without one counts as 0.
    int value = 0;

    // Stops at the first character that is not a digit: "12b3" gives 12, and "beta 3" gives 0.
    for (auto c : v)
    {
        if (! juce::CharacterFunctions::isDigit (c))
            break;

        value = value * 10 + (int) (c - '0');
    }

    return value;
}

juce::Array<juce::PluginDescription> FilterManager::getMelodyneDescriptions() const
{
    juce::Array<juce::PluginDescription> result;

    for (auto& d : knownPluginList.getTypes())
        if (d.name.containsIgnoreCase ("Melodyne") && getMajorVersionNumber (d.version) > 1)
            result.add (d);

    return result;
}

int FilterManager::getNumThreadsForScanning()
{
    const int n = UserSettings::getInstance().getInt ("numThreadsForPluginScanning", 1);
    // With 8 processors a stored 0 gives 1 and a stored 16 gives 8. The inner max keeps the upper
    // limit from falling below the lower one.
    return juce::jlimit (1, std::max (1, juce::SystemStats::getNumCpus()), n);
}

void FilterManager::setUsesSeparateProcessForScanning (bool shouldUseSeparateProcess)
{
    UserSettings::getInstance().setValue ("useSeparateProcessForScanning", shouldUseSeparateProcess);

    // Off, the scanner loads the files here, and still reports the end of each scan.
    knownPluginList.setCustomScanner (std::make_unique<CustomScanner> (shouldUseSeparateProcess));
}

void FilterManager::loadKnownPluginList (const juce::XmlElement& xml)
{
    // Both lists are emptied before the tag is checked, so an element with another tag leaves them
    // empty.
    knownPluginList.clear();
    knownPluginList.clearBlacklistedFiles();

    if (! xml.getTagName().equalsIgnoreCase ("KNOWNPLUGINS"))
        return;

    for (auto* child : xml.getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase ("BLACKLISTED"))
        {
            knownPluginList.addToBlacklist (child->getStringAttribute ("id"));
        }
        else
        {
            juce::PluginDescription d;

            // A child that cannot be read as a plug-in description is skipped and the rest still
            // load.
            if (d.loadFromXml (*child))
                knownPluginList.addType (d);
        }
    }
}

std::unique_ptr<juce::XmlElement> FilterManager::createKnownPluginListXml()
{
    auto xml = std::make_unique<juce::XmlElement> ("KNOWNPLUGINS");

    // getTypes copies the list under the list's own lock: scans add to it from other threads.
    for (auto& d : knownPluginList.getTypes())
        xml->addChildElement (d.createXml().release());

    for (auto& id : knownPluginList.getBlacklistedFiles())
        xml->createNewChildElement ("BLACKLISTED")->setAttribute ("id", id);

    return xml;
}

void FilterManager::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // JUCE delivers change messages later, on the message thread, and merges pending ones, so a
    // burst of additions can end in a single write.
    auto xml = createKnownPluginListXml();
    GlobalFunctions::setXmlProperty (knownPluginListKey, xml.get());
}

} // namespace quorvelle_engine
