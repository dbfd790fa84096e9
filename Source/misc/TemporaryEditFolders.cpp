// The start-up clean-up of the edits' temporary folders.

#include "TemporaryEditFolders.h"

#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

int purgeOrphanedEditFolders (const juce::File& temporaryFolder, quorvelle_engine::ProjectManager& projects)
{
    CRASH_TRACER;
    const juce::String prefix ("edit_");
    int numDeleted = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (temporaryFolder, false, prefix + "*", juce::File::findDirectories))
    {
        const auto folder = entry.getFile();

        // Never follow a link out of the temporary folder.
        if (folder.isSymbolicLink())
            continue;

        const auto id = quorvelle_engine::ProjectItemID::fromString (folder.getFileName().substring (prefix.length()));

        if (! id.isValid())
            continue;

        const auto item = projects.getProjectItem (id);

        if (item != nullptr && projects.findSourceFile (id).existsAsFile())
            continue;

        if (folder.deleteRecursively (false))
        {
            ++numDeleted;
            juce::Logger::writeToLog ("Deleted the temporary folder of an edit that no longer exists: "
                                       + folder.getFullPathName());
        }
        else
        {
            juce::Logger::writeToLog ("*** ERROR: Failed to delete the temporary folder " + folder.getFullPathName());
        }
    }

    return numDeleted;
}
