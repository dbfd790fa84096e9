// Projects for tests.

#include "quorvelle_TestProjects.h"

#include <gtest/gtest.h>

namespace quorvelle_test
{

// Writes the project through a short-lived object, then has the manager load that file; a failed
// check doesn't stop it, so callers may receive null.
quorvelle_engine::Project::Ptr createListedProject (quorvelle_engine::ProjectManager& manager, const juce::File& folder,
                                                    const juce::String& name)
{
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".quorvelle");
    // Creating a file that already exists also succeeds.
    EXPECT_TRUE (file.create());

    {
        // This reference is dropped before the manager loads the saved file.
        quorvelle_engine::Project::Ptr p (new quorvelle_engine::Project (file));
        p->createNewProjectId();
        p->setProjectProperty ("name", name);
        EXPECT_TRUE (p->save());
    }

    auto project = manager.loadProject (file, false, manager.getActiveProjectsNode(), -1);
    EXPECT_NE (project, nullptr);
    return project;
}

} // namespace quorvelle_test
