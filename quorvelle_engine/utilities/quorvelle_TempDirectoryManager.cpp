/*
 * Resolves the folder for temporary files from a setting, hands out copies of it, and clears
 * recognised entries out of it. One lazily built instance lives behind a static holder, whose lock
 * guards creation and deletion, while a separate lock in each manager guards its folder.
 * Construction runs the same resolution as a later reload, and both end in setFolder, whether with
 * the chosen folder or the default. Clean-up works through the instance, so it has to run before
 * deleteInstance.
 */
#include <quorvelle_engine/utilities/quorvelle_TempDirectoryManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

namespace
{
    const char* const tempDirectoryPropertyName = "tempDirectory";

    struct InstanceHolder
    {
        juce::CriticalSection lock;
        std::atomic<TempDirectoryManager*> instance { nullptr };
        // Set before construction and also by deleteInstance, and never reset, so at most one
        // shared instance is ever built.
        bool createdOnce = false;
        bool creating = false;
    };

    InstanceHolder& getHolder()
    {
        static InstanceHolder holder;
        return holder;
    }

    void removeTempDirectoryProperty()
    {
        GlobalFunctions::PropsFileHolder::getInstance().getPropertiesFile().removeValue (tempDirectoryPropertyName);
    }
}

TempDirectoryManager::TempDirectoryManager()
{
    reloadFromSettings();
}

TempDirectoryManager::~TempDirectoryManager() = default;

TempDirectoryManager* TempDirectoryManager::getInstance()
{
    auto& holder = getHolder();

    // Once the instance is published, callers return here without taking the lock.
    if (auto* existing = holder.instance.load())
        return existing;

    const juce::ScopedLock sl (holder.lock);

    // Another thread may have finished creating the instance while this one waited for the lock.
    if (auto* existing = holder.instance.load())
        return existing;

    // The lock is re-entrant, so a call made on the same thread from inside the constructor gets
    // this far; it receives null instead of starting a second construction.
    if (holder.createdOnce || holder.creating)
        return nullptr;

    holder.createdOnce = true;
    holder.creating = true;
    auto* created = new TempDirectoryManager();
    holder.creating = false;
    holder.instance = created;
    return created;
}

void TempDirectoryManager::deleteInstance()
{
    auto& holder = getHolder();
    const juce::ScopedLock sl (holder.lock);
    // Set even if no instance was ever made, so a late getInstance cannot create one during
    // shutdown.
    holder.createdOnce = true;
    delete holder.instance.exchange (nullptr);
}

juce::File TempDirectoryManager::getTempDirectory() const
{
    const juce::ScopedLock sl (lock);
    return tempDirectory;
}

void TempDirectoryManager::setFolder (const juce::File& f)
{
    const juce::ScopedLock sl (lock);
    tempDirectory = f;
}

juce::File TempDirectoryManager::getDefaultDirectory()
{
    return getCacheFolder().getChildFile ("Temporary");
}

void TempDirectoryManager::setToDefaultDirectory()
{
    CRASH_TRACER;
    setFolder (getDefaultDirectory());
    removeTempDirectoryProperty();
}

void TempDirectoryManager::reloadFromSettings()
{
    CRASH_TRACER;
    const auto text = GlobalFunctions::getProperty (tempDirectoryPropertyName, {}).toString().trim();

    if (text.isEmpty())
    {
        setToDefaultDirectory();
        return;
    }

    const auto defaultFolder = getDefaultDirectory();
    // A sibling of the default folder is a child of the cache folder: "Foo" gives Foo beside
    // "Temporary", while an absolute path replaces the base altogether.
    const auto chosen = defaultFolder.getSiblingFile (text);
    juce::String problem;

    if (! chosen.isDirectory())
    {
        const auto result = chosen.createDirectory();

        if (result.failed())
            problem = "Failed to create temporary folder: " + chosen.getFullPathName() + " (" + result.getErrorMessage() + ")";
    }

    // Checked only when no problem is recorded yet, so a creation error keeps its more precise
    // message.
    if (problem.isEmpty() && ! chosen.hasWriteAccess())
        problem = "No write access to temporary folder: " + chosen.getFullPathName();

    if (problem.isEmpty())
    {
        setFolder (chosen);
        return;
    }

    // The default folder is not created here: the first writer creates what it needs.
    juce::Logger::writeToLog ("*** ERROR: " + problem + " - using " + defaultFolder.getFullPathName());
    setFolder (defaultFolder);
    removeTempDirectoryProperty();
}

//==============================================================================
bool TempDirectoryManager::isEngineEntryName (const juce::String& name)
{
    static const char* const prefixes[] = { "edit_", "clip_", "comp_", "trackFreeze_", "render_", "proxy_", "freeze_" };
    static const char* const names[] = { "thumbnails", "previews", "patchnames.zip" };

    // A bare prefix does not count: "edit_" is refused, "edit_7" is accepted.
    for (auto* p : prefixes)
        if (name.startsWith (p) && name.length() > (int) std::strlen (p))
            return true;

    for (auto* n : names)
        if (name == n)
            return true;

    return false;
}

int TempDirectoryManager::deleteEngineTemporaryFiles() const
{
    CRASH_TRACER;
    const auto folder = getTempDirectory();
    int failures = 0;

    if (! folder.isDirectory())
        return 0;

    // Entries are gathered first, so that nothing is deleted from the folder while it is being
    // iterated.
    juce::Array<juce::File> toDelete;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*",
                                                            juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
        if (isEngineEntryName (entry.getFile().getFileName()))
            toDelete.add (entry.getFile());

    for (const auto& f : toDelete)
    {
        // A symbolic link is removed itself; what it points at is never touched.
        const bool deleted = f.isSymbolicLink() ? f.deleteFile() : f.deleteRecursively (false);

        if (! deleted)
        {
            // A failure is logged and counted, and the remaining entries are still tried.
            juce::Logger::writeToLog ("*** ERROR: Failed to delete temporary file: " + f.getFullPathName());
            ++failures;
        }
    }

    return failures;
}

} // namespace quorvelle_engine
