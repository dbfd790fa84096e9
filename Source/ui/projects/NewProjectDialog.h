// The "New Project" dialog: asks for a project's name, its location and an optional
// template, and makes the project.
#pragma once

#include <ui/widgets/StandardDialogueBox.h>
#include <quorvelle_engine/project/quorvelle_Project.h>

/** Three rows and a button: "Name", "Location" (a folder, typed or browsed), "Template"
    ("<none>" or one of the archives in the templates folder) and "Delete Template", which
    offers the templates in a menu and deletes the one picked after asking. "Create
    Project" makes the project in a folder of its name inside the location, from the
    template when one is chosen, listed under the dialog's list folder.
*/
class NewProjectDialog  : public OkCancelDialogBox,
                          private juce::AsyncUpdater
{
public:
    /** The list folder is where the project made is listed (the active projects when
        it is not valid); the name row starts with the initial name.
    */
    NewProjectDialog (const juce::String& initialName, juce::ValueTree listFolder);
    ~NewProjectDialog() override;

    /** The folder new projects are made in unless the user chose another one before:
        "Quorvelle Projects" in the documents folder.
    */
    static juce::File getDefaultParentFolder();

    /** Runs the dialog modally (through the dialog seam) and hands back the project it
        made; null when the user cancelled. Reasons for a failure have been shown.
    */
    static void show (quorvelle_engine::Project::Ptr& result, const juce::String& initialName, juce::ValueTree listFolder);

    /** Builds the rows afresh with the current list of templates, then the content pane
        and its buttons, and lays the dialog out again asynchronously. Safe to call from
        a row's own write: the old content is deleted once the message loop is idle.
    */
    void refreshRows();

    void setProperty (const juce::String& caption, const juce::var& value) override;
    juce::var getProperty (const juce::String& caption) override;

    /** "Create Project": makes the project and closes the dialog with result 1, or says
        why it could not and stays open.
    */
    void okPressed() override;
    void closeButtonPressed() override;

    /** The template choices the rows were last built with ("<none>" first). */
    const juce::StringArray& getTemplateChoices() const noexcept    { return templateChoices; }

    /** The row with that untranslated label, or null. */
    PropertyComp* findRow (const juce::String& label) const;

    juce::String projectName;
    juce::File location;
    juce::String templateName;

    /** The project "Create Project" made. */
    quorvelle_engine::Project::Ptr createdProject;

private:
    void handleAsyncUpdate() override;
    void deleteTemplate();

    juce::ValueTree listFolder;
    juce::StringArray templateChoices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewProjectDialog)
};
