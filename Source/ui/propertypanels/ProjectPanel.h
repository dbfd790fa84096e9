// The properties panel of a project chosen in the projects tree: its name, description and
// file, and the buttons of the project's actions.
#pragma once

#include "../properties/UIPropertySet.h"

#include <quorvelle_engine/project/quorvelle_Project.h>

/** The panel class of a Project. A read-only project shows its name, description and
    file without editing, and only the archive and folder buttons.
*/
class ProjectSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The items of the project that no edit of the project refers to (edits that no
        other edit uses included), in the order of the project's items.
    */
    static juce::Array<quorvelle_engine::ProjectItemID> findUnusedItems (quorvelle_engine::Project&);

    /** The longest description a project keeps. */
    static constexpr int maxDescriptionLength = 512;

private:
    static juce::ReferenceCountedArray<quorvelle_engine::Project> getProjects (const quorvelle_engine::SelectableList&);
};
