#pragma once

// Shared by the recording tests: a project of its own, an edit that belongs to it, and the
// signal the tests feed into the inputs.

#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>

namespace quorvelle_test
{

/** A new project "Song" in the folder, loaded into the project list. */
inline quorvelle_engine::Project::Ptr createSongProject (const juce::File& parentFolder)
{
    using namespace quorvelle_engine;
    auto* pm = ProjectManager::getInstance();
    pm->loadList();
    const auto folder = parentFolder.getChildFile ("Song");
    folder.createDirectory();
    const auto file = folder.getChildFile ("Song.quorvelle");

    if (! file.create())
        return {};

    {
        Project::Ptr p (new Project (file));
        p->createNewProjectId();
        p->setProjectProperty ("name", "Song");

        if (! p->save())
            return {};
    }

    return pm->loadProject (file, false, pm->getActiveProjectsNode(), -1);
}

/** The value a test feeds as sample g of an input: a ramp of 65536 steps between -0.25
    and 0.25, each of which a 24-bit file stores and gives back exactly.
*/
inline float rampValue (juce::int64 g)
{
    return (float) ((int) (g % 65536) - 32768) / 131072.0f;
}

/** The ramp step a value stands for. */
inline int rampStep (float v)
{
    return juce::roundToInt (v * 131072.0f) + 32768;
}

} // namespace quorvelle_test
