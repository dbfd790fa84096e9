#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

/** The holder of the engine's temporary folder.

    The folder comes from the application property "tempDirectory": blank means the
    default folder, the child "Temporary" of the application's cache folder; a
    relative path is relative to the cache folder and an absolute path is used as it
    is. A folder that cannot be created or written falls back to the default (the
    property is removed and the reason logged).

    Because the user may point the setting at any folder, the engine only ever deletes
    its own named entries in it (see isEngineEntryName), never anything else.
*/
class TempDirectoryManager
{
public:
    /** Builds a manager and resolves the setting. The application uses the single
        instance from getInstance(); tests may build their own.
    */
    TempDirectoryManager();
    ~TempDirectoryManager();

    /** The process-wide instance, created on first use (any thread). Null while it is
        being created (a call from inside the resolution) and after deleteInstance().
    */
    static TempDirectoryManager* getInstance();

    /** Deletes the process-wide instance for good (the application's shutdown, after
        its clean-up of temporary files). It is never created again.
    */
    static void deleteInstance();

    /** A copy of the folder in use. The folder may not exist yet: writers create the
        folders they need.
    */
    juce::File getTempDirectory() const;

    /** Resolves the "tempDirectory" property again and replaces the folder. */
    void reloadFromSettings();

    /** Uses the default folder and removes the "tempDirectory" property. */
    void setToDefaultDirectory();

    /** The default folder: the child "Temporary" of the application's cache folder. */
    static juce::File getDefaultDirectory();

    //==============================================================================
    /** True for the names of the entries the engine itself makes directly inside the
        temporary folder: edit folders ("edit_…"), the render files of the edit
        folders ("clip_", "comp_", "trackFreeze_", "render_", "proxy_", "freeze_"),
        "thumbnails", "previews" and "patchnames.zip". Compared case-sensitively.
    */
    static bool isEngineEntryName (const juce::String& name);

    /** The shutdown clean-up: deletes the engine's own entries (isEngineEntryName)
        directly inside the folder, and nothing else. Symbolic links are removed, never
        followed. Returns the number of entries that could not be deleted.
    */
    int deleteEngineTemporaryFiles() const;

private:
    mutable juce::CriticalSection lock;
    juce::File tempDirectory;

    void setFolder (const juce::File&);

    JUCE_DECLARE_NON_COPYABLE (TempDirectoryManager)
};

} // namespace quorvelle_engine
