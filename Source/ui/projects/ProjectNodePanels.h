// The properties panels of the projects tree's folder and missing-project nodes (a
// project node selects its project, whose own panel is shown).
#pragma once

#include "../properties/UIPropertySet.h"

/** A folder: its name and the buttons of the folder actions. The two top folders have
    no name row and no delete button.
*/
class FolderNodeSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    ~FolderNodeSelectableClass() override;

    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;
};

/** A project entry whose file is missing: the path, and a button that closes the entry. */
class MissingProjectNodeSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    ~MissingProjectNodeSelectableClass() override;

    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;
};

/** A project node: no rows (the project itself is selected and shows its own panel). */
class ProjectNodeSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    ~ProjectNodeSelectableClass() override;

    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;
};
