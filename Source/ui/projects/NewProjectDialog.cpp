// The "New Project" dialog: its rows, the template deletion and the making of the project.

#include "NewProjectDialog.h"

#include <misc/LanguageManager.h>
#include <misc/UIInteraction.h>
#include <projects/LibraryManager.h>
#include <ui/properties/ButtonPropertyComp.h>
#include <ui/properties/ChoicePropertyComp.h>
#include <ui/properties/FilePropertyComp.h>
#include <ui/properties/PropertyTextEditor.h>
#include <ui/properties/StringPropertyComp.h>

#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    // Runs the modal dialog that gathers a name, a parent folder and an optional template, and
    // turns them into a project. Edits arrive by translated caption in setProperty, are checked
    // and stored in the dialog's members, and getProperty hands the members back when the rows are
    // refreshed. refreshRows has to run before the dialog is shown, and runs again when the
    // templates may have changed. okPressed checks the members, makes the project and ends the
    // modal state with 1, which show takes as the sign to hand back createdProject.
    const char* const noTemplate = "<none>";

    // Rows report themselves by their translated caption, so the label is translated before the
    // comparison; comparing with the plain English text would fail in other languages.
    bool isCaption (const juce::String& caption, const char* label)
    {
        return caption == translateLabel (juce::String (label));
    }
}

//==============================================================================
NewProjectDialog::NewProjectDialog (const juce::String& initialName, juce::ValueTree folder)
    : OkCancelDialogBox (TRANS("New Project"), 8, 4, 60, TRANS("Cancel"), TRANS("Create Project")),
      projectName (initialName),
      location (getLastUsedPath ("newProject", getDefaultParentFolder())),
      templateName (noTemplate),
      listFolder (folder)
{
    setName (TRANS("New Project"));
}

// A layout update posted by refreshRows may still be waiting when the dialog is destroyed. JUCE
// expects none to be pending by the time the AsyncUpdater base goes.
NewProjectDialog::~NewProjectDialog()
{
    cancelPendingUpdate();
}

juce::File NewProjectDialog::getDefaultParentFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Quorvelle Projects");
}

void NewProjectDialog::show (Project::Ptr& result, const juce::String& initialName, juce::ValueTree listFolder)
{
    // Cleared before anything can return, so a caller's earlier project isn't mistaken for a new
    // one after a cancel.
    result = nullptr;

    if (ProjectManager::getInstance() == nullptr)
        return;

    NewProjectDialog dialog (initialName, listFolder);
    // The constructor builds no rows, so this has to come before runModal.
    dialog.refreshRows();

    if (dialog.runModal() == 1)
        result = dialog.createdProject;
}

//==============================================================================
void NewProjectDialog::refreshRows()
{
    auto& set = *internalSelectable->propertySet;
    const auto& selection = internalSelectable->selection;
    set.clear();
    set.pageNames.clear();

    templateChoices = LibraryManager::getTemplateNames (true);

    if (! templateChoices.contains (templateName))
        templateName = noTemplate;

    set.addProperty (new StringPropertyComp (PropertyID ("Name"), {}, selection, false, false, 1.5f), 0, 0, 8, 1);
    set.addProperty (new FilePropertyComp (PropertyID ("Location"), {}, selection, true, 1.5f), 0, 1, 8, 1);
    set.addProperty (new ChoicePropertyComp (PropertyID ("Template"), {}, selection, templateChoices, nullptr), 0, 2, 8, 1);

    // The id, "<p>" included, has to match the string that setProperty compares with, or a click
    // on the button does nothing.
    auto* deleteRow = new ButtonPropertyComp (PropertyID ("Delete Template<p>"), {}, selection, 3, 0, 0.4f, false, nullptr, nullptr);
    set.addProperty (deleteRow, 4, 3, 4, 1);

    // Nothing to delete while the folder holds no template.
    if (auto* button = deleteRow->getEditor())
        button->setEnabled (templateChoices.size() > 1);

    rebuildContentFromRow();
    // The layout waits for handleAsyncUpdate because this method can be running inside a call from
    // one of the rows it has just replaced.
    triggerAsyncUpdate();
}

void NewProjectDialog::handleAsyncUpdate()
{
    if (auto* content = getContentComponent())
    {
        content->resized();
        refreshDialogPropertyComps (content);
    }
}

// Compares property ids, not captions, so the label is given in English whatever the language of
// the interface.
PropertyComp* NewProjectDialog::findRow (const juce::String& label) const
{
    for (auto* row : internalSelectable->propertySet->rows)
        if (row->propertyID == PropertyID (label))
            return row;

    return nullptr;
}

//==============================================================================
void NewProjectDialog::setProperty (const juce::String& caption, const juce::var& value)
{
    if (isCaption (caption, "Name"))
    {
        projectName = value.toString();
    }
    else if (isCaption (caption, "Location"))
    {
        const auto text = value.toString();

        // The browse button writes this marker in place of a path; it opens the folder chooser and
        // is not itself stored.
        if (text == FilePropertyComp::browseValue)
        {
            UIResponder::FileChooserRequest request;
            request.mode = UIResponder::FileChooserRequest::Mode::chooseFolder;
            request.title = TRANS("Choose the folder for the new project");
            request.initialLocation = location;
            request.filePatterns = "*";

            const auto chosen = UIInteraction::chooseFiles (request);

            // An empty result means the chooser was cancelled, and the location stays as it was.
            if (! chosen.isEmpty())
                location = chosen.getFirst();
        }
        else if (juce::File::isAbsolutePath (text.trim()))
        {
            // juce::File expects an absolute path, hence the test above; a relative text such as
            // "Songs" gets the warning and leaves the location unchanged.
            location = juce::File (text.trim());
        }
        else
        {
            UIInteraction::showWarningBox (TRANS("New Project"), TRANS("The location must be a full path to a folder"));
        }

        // Runs after all three branches, so a refused text in the row gives way to the stored
        // path.
        refreshDialogPropertyComps (getContentComponent());
    }
    else if (isCaption (caption, "Template"))
    {
        // A value that isn't among the current choices is ignored, and the refresh below puts the
        // stored one back.
        if (templateChoices.contains (value.toString()))
            templateName = value.toString();

        refreshDialogPropertyComps (getContentComponent());
    }
    else if (caption == translateLabel (juce::String ("Delete Template<p>")))
    {
        deleteTemplate();
    }
}

juce::var NewProjectDialog::getProperty (const juce::String& caption)
{
    if (isCaption (caption, "Name"))        return projectName;
    if (isCaption (caption, "Location"))    return location.getFullPathName();
    if (isCaption (caption, "Template"))    return templateName;

    // Captions without a value, such as the delete button's, get a void var.
    return {};
}

void NewProjectDialog::deleteTemplate()
{
    juce::PopupMenu menu;
    const auto names = LibraryManager::getTemplateNames (false);

    // Item ids start at 1 because a JUCE popup menu returns 0 when it is dismissed. Picking the
    // third entry returns 3, which is names[2] below. The current template is ticked.
    for (int i = 0; i < names.size(); ++i)
        menu.addItem (i + 1, names[i], true, names[i] == templateName);

    const int chosen = UIInteraction::showPopupMenu (menu);

    if (chosen <= 0 || chosen > names.size())
        return;

    const auto name = names[chosen - 1];

    // The name goes in after the translation, so that the lookup sees the fixed text with its XNMX
    // marker.
    if (! UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Delete Template"),
                                          TRANS("Are you sure you want to delete the template \"XNMX\"?").replace ("XNMX", name),
                                          TRANS("Delete"), TRANS("Cancel")))
        return;

    const auto file = LibraryManager::getTemplateFile (name);

    // A file that has already gone counts as deleted; the warning is for one that exists and won't
    // go.
    if (file.existsAsFile() && ! file.deleteFile())
        UIInteraction::showWarningBox (TRANS("Delete Template"),
                                       TRANS("Couldn't delete the template file") + ":\n\n" + file.getFullPathName());

    refreshRows();
}

//==============================================================================
void NewProjectDialog::okPressed()
{
    auto* manager = ProjectManager::getInstance();

    if (manager == nullptr)
        return;

    // A field still being typed in writes only when it loses the focus, which a click on
    // the button row need not take from it: its text counts as typed.
    if (auto* editor = dynamic_cast<PropertyTextEditor*> (juce::Component::getCurrentlyFocusedComponent()))
        if (isParentOf (editor))
            editor->commitText();

    const auto name = projectName.trim();
    const auto folderName = juce::File::createLegalFileName (name);

    if (name.isEmpty())
    {
        UIInteraction::showWarningBox (TRANS("New Project"), TRANS("Please enter a name for the new project"));
        return;
    }

    // The project gets a folder of its name inside the location: a name that leaves no
    // folder name, or one that names the location itself or its parent, is refused.
    if (folderName.isEmpty() || folderName.containsOnly ("."))
    {
        UIInteraction::showWarningBox (TRANS("New Project"), TRANS("This name can't be used as the name of a folder"));
        return;
    }

    // The location need not exist yet, as with the default folder on first use; createDirectory
    // also makes missing parents.
    if (! location.isDirectory() && ! location.createDirectory())
    {
        UIInteraction::showWarningBox (TRANS("Create project"),
                                       TRANS("Couldn't create the new directory") + ":\n\n" + location.getFullPathName());
        return;
    }

    if (! listFolder.isValid())
        listFolder = manager->getActiveProjectsNode();

    if (templateName != noTemplate)
    {
        const auto archive = LibraryManager::getTemplateFile (templateName);

        if (! archive.existsAsFile())
        {
            UIInteraction::showWarningBox (TRANS("New Project"),
                                           TRANS("The template \"XNMX\" no longer exists").replace ("XNMX", templateName));
            refreshRows();
            return;
        }

        createdProject = manager->createNewProjectFromTemplate (name, location, archive, listFolder);

        if (createdProject == nullptr)
        {
            UIInteraction::showWarningBox (TRANS("New Project"),
                                           TRANS("Couldn't make a project from the template \"XNMX\"").replace ("XNMX", templateName));
            return;
        }
    }
    else
    {
        // The project manager says why when it cannot make the project, and asks first
        // when the folder is in use.
        createdProject = manager->createNewProject (name, location, listFolder);

        if (createdProject == nullptr)
            return;
    }

    // Remembered only once a project has been made, under the key the constructor reads for the
    // next dialog's location.
    setLastUsedPath ("newProject", location);
    // createdProject has to be set by now, since show reads it as soon as runModal returns 1.
    exitModalState (1);
    setVisible (false);
}

void NewProjectDialog::closeButtonPressed()
{
    // Any result other than 1 makes show leave the caller's project null.
    exitModalState (0);
    setVisible (false);
}
