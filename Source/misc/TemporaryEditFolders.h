#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine { class ProjectManager; }

/** Deletes the edits' folders ("edit_" + the edit's item id) directly inside the
    temporary folder whose edit no longer exists: its project is gone from the list,
    the project has no such item, or the item's file is gone. Folders whose name holds
    no valid id are left alone. Returns the number of folders deleted; each is logged.
*/
int purgeOrphanedEditFolders (const juce::File& temporaryFolder, quorvelle_engine::ProjectManager&);
