#pragma once

// Projects for tests: a new project file made and listed among the active projects.

#include <quorvelle_engine/project/quorvelle_ProjectManager.h>

namespace quorvelle_test
{

/** A new, valid project file "<name>.quorvelle" with a fresh id in the folder (by
    default a folder of that name under the parent), loaded and listed in ACTIVE.
*/
quorvelle_engine::Project::Ptr createListedProject (quorvelle_engine::ProjectManager&, const juce::File& folder,
                                                    const juce::String& name);

} // namespace quorvelle_test
