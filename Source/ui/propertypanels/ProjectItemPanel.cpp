// The properties panel of a project's media item.

#include "ProjectItemPanel.h"
#include "../projects/media/MediaPreviewComponent.h"
#include "ProjectPanelHelpers.h"
#include "../ColourScheme.h"
#include "../properties/ButtonPropertyComp.h"
#include "../properties/StringPropertyComp.h"
#include "../mainwindow/MainWindow.h"
#include "../mainwindow/MainWindowContent.h"
#include "../mainwindow/ProjectTab.h"
#include "../mainwindow/WindowManager.h"
#include "../projects/ExportDialogue.h"
#include "../projects/import/AudioFileOperationDialogue.h"
#include "../projects/import/MissingFileSearch.h"
#include "../widgets/MenuHelpers.h"
#include "../DrawingHelpers.h"
#include "../../import/Import.h"
#include "../../misc/Launcher.h"
#include "../projects/ProjectListComponent.h"
#include "../../misc/QuorvelleApp.h"
#include "../../misc/UIInteraction.h"
#include "../../online/CloudBounce.h"
#include "../../online/MarketplaceListing.h"

#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/model/clips/quorvelle_EditClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/model/edit/quorvelle_EditMediaReferences.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <cstdio>

using namespace quorvelle_engine;
using namespace ProjectPanelHelpers;

namespace
{

    // Holds the manager's lock while it looks the project up, and hands back a counted pointer for
    // use after the lock is gone. The result is null both when there is no manager and when the
    // project isn't found, so callers test it before use.
    Project::Ptr projectOf (const ProjectItem& item)
    {
        if (auto* manager = ProjectManager::getInstance())
        {
            const juce::ScopedLock sl (manager->lock);
            return manager->findProjectWithId (item.getID().getProjectID());
        }

        return {};
    }

    // An item without a source gives an empty path and counts as missing. The test accepts a
    // folder as well as a file, unlike the existsAsFile checks in the rename and import code
    // below.
    bool sourceExists (ProjectItem& item)
    {
        const auto f = item.getSourceFile();
        return f.getFullPathName().isNotEmpty() && f.exists();
    }
}

// The returned array counts references to its items. That matters to loops such as the one in
// deleteSelected, which deselect and remove items while they are still walking the array.
juce::ReferenceCountedArray<ProjectItem> ProjectItemSelectableClass::getProjectItems (const SelectableList& selection)
{
    return ProjectPanelHelpers::getDistinct<ProjectItem> (selection);
}

// Builds one CLIPSET element with a CLIP child for each wave, midi or edit item. A clip names its
// item by ID, so the clipboard holds a reference to the material and not its data.
void ProjectItemSelectableClass::addClipboardEntriesFor (CopyParams& params)
{
    CRASH_TRACER;
    auto clipSet = std::make_unique<juce::XmlElement> ("CLIPSET");

    for (auto* item : getProjectItems (params.items))
    {
        const auto type = item->getType();

        // Items of other types, such as video, are left out. A selection made up of those alone
        // leaves the set empty, and nothing is added to the clipboard.
        if (! (type.equalsIgnoreCase ("wave") || type.equalsIgnoreCase ("midi") || type.equalsIgnoreCase ("edit")))
            continue;

        auto* clip = clipSet->createNewChildElement ("CLIP");
        clip->setAttribute ("name", item->getName());
        clip->setAttribute ("type", type);
        clip->setAttribute ("source", item->getID().toString());
        clip->setAttribute ("category", item->getCategory());

        // The part marked on the first media preview, when it shows this item.
        juce::Range<double> marked;

        if (auto* preview = MediaPreviewComponent::getLivePreviews().getFirst())
            if (preview->item != nullptr && preview->item->getID() == item->getID() && preview->overlay != nullptr)
                marked = preview->overlay->getHighlightedRange();

        // A range that was never set is empty, so an item without a highlight takes the branch
        // below. A highlight from 2.0 to 3.5 writes offset 2.0 and length 1.5.
        if (! marked.isEmpty())
        {
            clip->setAttribute ("offset", marked.getStart());
            clip->setAttribute ("length", marked.getLength());
        }
        else
        {
            // An item that reports a length of zero or less is given 5 seconds, so the pasted clip
            // still has a width. No offset is written for a whole item.
            const double length = item->getLengthInSeconds();
            clip->setAttribute ("length", length > 0.0 ? length : 5.0);
        }
    }

    // The element is released from the unique_ptr only when it goes into the list. An empty set
    // stays owned here and is freed on return.
    if (clipSet->getNumChildElements() > 0)
        params.list.add (clipSet.release());
}

// Chooses the rows by the size of the selection, the item's type and whether its file is there.
// The PropertyID texts are also the keys that getProperty and setProperty compare, so a changed
// text must change in those methods too or the button does nothing.
UIPropertySet ProjectItemSelectableClass::createPropertySet (const SelectableList& selection)
{
    UIPropertySet set (selection);

    // With several objects selected, or none, the panel offers just the two commands that work on
    // a whole selection. The rows below describe a single item.
    if (selection.size() != 1)
    {
        set.addButtonProperty (PropertyID ("Delete"), TRANS("Deletes the selected clip or edit") + "$deletemediaclipbutton", 2, 0, 0, 6);
        set.addButtonProperty (PropertyID ("Delete Source File"),
                               TRANS("Deletes the source media files that this clip references") + "$deletemediafiles", 2, 0, 1, 6);
        return set;
    }

    auto* item = dynamic_cast<ProjectItem*> (selection.getFirst());

    if (item == nullptr)
        return set;

    set.addProperty (new StringPropertyComp (PropertyID ("Name"), TRANS("Name of this media clip"), selection, false, false, 3.0f),
                     0, 0, 12, 1);
    // In the scheme's text colour: a transparent one would leave the name unseen.
    set.addTextProperty (PropertyID ("Project"), TRANS("Name of the project that media clip belongs to"), 0, 1, 12, 3.0f, 1,
                         juce::Colours::transparentBlack, schemeColours.schemeTextColour);
    set.addFileProperty (PropertyID ("File"), TRANS("Source file$mediasourcefile"), 2, 12, false, 3.0f);
    set.addProperty (new StringPropertyComp (PropertyID ("Description"), TRANS("Clip description"), selection, true, false, 4.0f),
                     12, 0, 20, 3);
    set.addButtonProperty (PropertyID ("Delete"), TRANS("Deletes the selected clip or edit") + "$deletemediaclipbutton", 2, 0, 7, 8);

    // Read once, while the set is being built. If the file appears or vanishes later, the rows
    // stay as they are until the set is made again, which is why several commands in setProperty
    // check the file or type once more.
    const bool exists = sourceExists (*item);
    const auto type = item->getType();

    if (type == "edit")
    {
        if (exists)
        {
            set.addButtonProperty (PropertyID ("Open for Editing"), TRANS("Opens this edit"), 3, 24, 7, 8, 13);
            set.addButtonProperty (PropertyID ("Create a Copy"), TRANS("Creates a copy of this edit$createeditcopybutton"), 3, 12, 4, 8);
            set.addButtonProperty (PropertyID ("Archive Edit"),
                                   TRANS("Creates a new project containing copies of all the material used by this edit")
                                     + "$exporteditbutton", 3, 12, 5, 8);
            set.addButtonProperty (PropertyID ("Find Referenced Material"),
                                   TRANS("Lists all the material referenced by this edit") + "$findreferencedmaterialbutton", 3, 12, 6, 8);
            set.addButtonProperty (PropertyID ("Import External Files..."),
                                   TRANS("Finds any files that this edit uses which aren't in this project, and creates copies")
                                     + "$copyinexternalclipsbutton", 3, 12, 7, 8);
        }

        // These two stand outside the check for the file because they work on the item's project.
        // An edit whose file is missing can still be used to reach them.
        set.addButtonProperty (PropertyID ("Create a New Edit"), TRANS("Creates a new edit inside this project"), 3, 24, 3, 8);
        set.addButtonProperty (PropertyID ("Import Material<p>"),
                               TRANS("Imports a set of media files into this project") + "$importmediatoproject", 3, 24, 4, 8);
    }
    else if (exists)
    {
        set.addButtonProperty (PropertyID ("Delete Source File"),
                               TRANS("Deletes the source media file that this clip references"), 2, 0, 6, 8);

        if (type == "wave" && CloudBounce::isAvailable())
            set.addButtonProperty (PropertyID ("Master With CloudBounce"), TRANS("Master this file with CloudBounce"), 1, 0, 3, 8);

        if (type == "wave")
            set.addButtonProperty (PropertyID ("Edit Audio File<p>"),
                                   TRANS("Launch an external audio editor for this clip") + "$launchexternaleditor", 3, 0, 5, 8);

        if (type == "video")
            set.addButtonProperty (PropertyID ("View Movie"), TRANS("View movie clip in external viewer"), 3, 0, 5, 8);
    }
    else
    {
        // Reached only by items that aren't edits. A missing edit file gets no search button here,
        // though a click on its File row still leads to the search through showFileMenu.
        set.addButtonProperty (PropertyID ("Find Missing File"), TRANS("Searches for the file that this clip refers to"), 3, 0, 6, 8);
    }

    // The preview doesn't depend on the file being there: a wave item with a missing file gets one
    // too.
    if (type != "edit" && type != "video")
        set.addProperty (new MediaPreviewComponent (item, selection), 8, 3, 24, 5);

    return set;
}

// Answers for the first item of the selection alone. Properties without a value of their own, such
// as the button "Open for Editing", fall through to the empty var at the end.
juce::var ProjectItemSelectableClass::getProperty (const GetPropertyParams& params)
{
    const auto items = getProjectItems (params.selection);

    if (items.isEmpty())
        return {};

    auto item = items.getFirst();
    const auto& id = params.propertyID;

    if (is (id, "Name"))            return item->getName();
    // Shows the text before the first bar: a stored "Warm pad|xyz" appears as "Warm pad". A
    // description without a bar is shown whole.
    if (is (id, "Description"))     return item->getDescription().upToFirstOccurrenceOf ("|", false, false);
    if (is (id, "File"))            return item->getSourceFileName();
    if (is (id, "Delete"))          return item->isEdit() ? TRANS("Delete Edit") : TRANS("Delete Item");
    if (is (id, "Archive Edit"))    return translateLabel (id) + "...";

    if (is (id, "Project"))
    {
        if (auto p = projectOf (*item))
            return p->getName();

        return "(" + TRANS("Project not found") + ")";
    }

    return {};
}

// Loads the edit into a local object, asks its exportables which project items they use and
// gathers the IDs without repeats. The whole edit is read on each call, so this is too heavy for
// something like a paint or a property read.
juce::Array<ProjectItemID> ProjectItemSelectableClass::findReferencedItems (const ProjectItem& editItem)
{
    CRASH_TRACER;
    juce::Array<ProjectItemID> found;

    // Read for examination only: nothing of it plays or is saved.
    Edit edit (editItem.getID(), Edit::roleNotLiveEdit | Edit::roleNoProxies | Edit::roleNoExternalPlugins, nullptr, 0);
    juce::Array<Exportable*> exportables;
    getAllExportables (edit, exportables);

    // Both loops run backwards, so the result is in reverse order of finding. Two exportables that
    // refer to A, B and to B, C give C, B, A, with the second B dropped.
    for (int i = exportables.size(); --i >= 0;)
    {
        juce::Array<ProjectItemID> ids;
        // The call fills three lists side by side. Only the IDs are wanted here, so the starts and
        // lengths are discarded.
        juce::Array<double> starts, lengths;
        exportables.getUnchecked (i)->collectReferencedItems (ids, starts, lengths);

        for (int j = ids.size(); --j >= 0;)
            found.addIfNotAlreadyThere (ids.getUnchecked (j));
    }

    return found;
}

// Carries out a button press or stores an edited value. The two delete commands come before the
// loop because they ask one question for the whole selection; inside it, the user would be asked
// again for each item.
void ProjectItemSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& id = params.propertyID;

    if (is (id, "Delete"))
    {
        // Works on the selection of the current selection manager and not on params.selection. The
        // questions to the user are left to the class's own deleteSelected, so none is asked here.
        if (auto* sm = getCurrentSelectionManager())
            sm->deleteSelected();

        return;
    }

    if (is (id, "Delete Source File"))
    {
        // Deletes the files but leaves the items in the project, unlike deleteSelected, which
        // removes the items and may take the files with them.
        if (UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Delete Source Files"),
                                            TRANS("Are you sure you want to move these source files to the trash?") + "\r\n"
                                              + "(" + TRANS("This operation can't be undone") + ")",
                                            TRANS("Delete"), TRANS("Cancel")))
            for (auto item : getProjectItems (params.selection))
                item->deleteSourceFile();

        return;
    }

    for (auto item : getProjectItems (params.selection))
    {
        if (is (id, "Name"))
        {
            const auto text = params.value.toString();

            if (juce::File::createLegalFileName (text).isNotEmpty())
                item->setName (text, 0);
            else
                item->changed();
        }
        else if (is (id, "Description"))
        {
            item->setDescription (params.value.toString());
        }
        else if (is (id, "Open for Editing"))
        {
            if (auto* window = getFrontWindow())
                window->getContent().openEditForProjectItem (item);
        }
        else if (is (id, "Create a New Edit"))
        {
            if (auto* window = getFrontWindow())
                if (auto p = projectOf (*item))
                    window->createNewEditInProject (*p);
        }
        else if (is (id, "Find Missing File"))
        {
            MissingFileSearch::searchForFile (*item);
        }
        else if (is (id, "File"))
        {
            showFileMenu (item);
        }
        else if (is (id, "Edit Audio File<p>"))
        {
            if (item->isWave())
                showEditAudioFileMenu (item);
        }
        else if (is (id, "View Movie"))
        {
            if (item->isVideo() && sourceExists (*item))
                Launcher::openDocument (item->getSourceFile());
        }
        else if (is (id, "Import Material<p>"))
        {
            if (auto p = projectOf (*item))
            {
                Import::ResultList imported;
                Import::showImportMenu (*p, imported, true, false, nullptr);
            }
        }
        else if (is (id, "Import External Files..."))
        {
            // False means that a tab refused to close, and it ends the loop for the remaining
            // items as well. Cancelling the question returns true, so the loop goes on.
            if (! importExternalFiles (*item))
                return;
        }
        else if (is (id, "Create a Copy"))
        {
            if (auto* sm = getCurrentSelectionManager())
                if (auto copy = createCopyOfProjectItem (*item))
                    sm->select (copy.get(), false);
        }
        else if (is (id, "Master With CloudBounce"))
        {
            if (item->getType() == "wave" && CloudBounce::isAvailable())
                CloudBounce::showCloudBounceWindow (item);
        }
        else if (is (id, "Sell In Marketplace"))
        {
            MarketplaceListing::createListingForProjectItem (*item, MarketplaceListing::findListingBrowser());
        }
        else if (is (id, "Archive Edit"))
        {
            ExportDialogue::showExportDialogueForEdit (item);
        }
        else if (is (id, "Find Referenced Material"))
        {
            // Gathered before the media list is cleared, so the old list stays on view while the
            // edit is being read.
            const auto referenced = findReferencedItems (*item);

            if (auto* window = getFrontWindow())
            {
                auto& tab = window->getContent().getProjectTab();
                tab.clearMediaList();
                // The name is put in after translation, so a translated sentence can place the
                // marker wherever its grammar needs it.
                tab.addItemsToMediaList (referenced, TRANS("All material referenced by edit 'XZZX'").replace ("XZZX", item->getName()));
            }
        }
    }
}

// Asks what to delete, then for each item closes its tabs, deselects it and removes it from its
// project, in that order. A cut does nothing here, so items that are cut stay in their project.
void ProjectItemSelectableClass::deleteSelected (const SelectableList& selection, bool partOfCut)
{
    CRASH_TRACER;
    auto* window = getFrontWindow();

    if (partOfCut || window == nullptr || selection.isEmpty())
        return;

    // 0 means cancel, 1 removes the items together with their files, and another value removes the
    // items alone. Starting at 0 makes doing nothing the default.
    int answer = 0;

    if (selection.size() == 1)
    {
        auto* item = dynamic_cast<ProjectItem*> (selection.getFirst());

        if (item == nullptr)
            return;

        // The choice between deleting the file and just removing the clip makes sense only for a
        // media item whose file is there. Edits and items without a file get a plain yes or no
        // instead.
        if (! item->isEdit() && sourceExists (*item))
            answer = UIInteraction::showYesNoCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Delete Material"),
                                                        TRANS("Do you want to delete the source material file:") + "\n\n"
                                                          + item->getSourceFile().getFullPathName() + "\n\n.. "
                                                          + TRANS("As well as removing the clip from the project?"),
                                                        TRANS("Delete File"), TRANS("Just Remove Clip"), TRANS("Cancel"));
        else
        {
            // Deleting an edit item moves its edit file to the trash too: the question says so.
            auto question = TRANS("Are you sure you want to delete this item?");

            if (item->isEdit() && sourceExists (*item))
                question << "\n\n" << TRANS("The edit's file will be moved to the Trash:") << "\n\n"
                         << item->getSourceFile().getFullPathName();

            // OK becomes 1, never 2, so removeProjectItem is told to delete the source as well.
            // For an edit, that is what the question has just announced.
            answer = UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Delete Material"),
                                                     question, TRANS("Delete"), TRANS("Cancel")) ? 1 : 0;
        }
    }
    else
    {
        answer = UIInteraction::showYesNoCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Delete Material"),
                                                    TRANS("Do you want to delete the source material files as well as removing these items from the project?"),
                                                    TRANS("Delete Files"), TRANS("Just Remove Items"), TRANS("Cancel"));
    }

    if (answer == 0)
        return;

    bool failed = false;

    for (auto item : getProjectItems (selection))
    {
        auto project = projectOf (*item);

        if (project == nullptr)
            continue;

        // The tabs go first so that none still shows an edit whose item is being removed. A
        // refusal stops the whole run: if the second of three items refuses, the first is already
        // gone and the other two stay.
        if (! window->getContent().closeEditTabsForProjectItem (item->getID()))
        {
            failed = true;
            break;
        }

        // The item may be selected in more than one place, so each selection manager has to let go
        // of it before the project does.
        for (auto* sm : SelectionManager::getAllSelectionManagers())
            sm->deselect (item);

        if (! project->removeProjectItem (item->getID(), answer == 1))
        {
            failed = true;
            break;
        }
    }

    if (failed)
        UIInteraction::showWarningBox (TRANS("Error while deleting"), TRANS("Couldn't delete all the selected clips!"));

    // Runs after a failure too, because items earlier in the loop may already have been removed
    // and the list must stop showing them.
    if (auto* list = window->getContent().getProjectTab().getProjectList())
        list->showSelectedProjectInMediaList();
}

//==============================================================================
void ProjectItemSelectableClass::showEditAudioFileMenu (ProjectItem::Ptr item)
{
    CRASH_TRACER;
    auto* window = getFrontWindow();
    auto* tab = window != nullptr ? window->getContent().getCurrentTab() : nullptr;
    // The tab's selection manager is needed to select a new copy in case 4. Without a window, a
    // tab or a manager the menu isn't shown at all.
    auto* sm = tab != nullptr ? tab->getSelectionManager() : nullptr;

    if (sm == nullptr || item == nullptr)
        return;

    auto& settings = UserSettings::getInstance();
    const bool minimise = settings.getBool (minimiseOnExternalEditorSetting, true);

    juce::PopupMenu m;
    m.addItem (4, TRANS("Create a copy of this wave file"));
    m.addSeparator();
    m.addItem (3, TRANS("Basic editing operations") + "...");
    m.addSeparator();
    m.addItem (1, TRANS("Launch this wave file in its default application") + "...");
    m.addItem (2, TRANS("Show this wave file in the file browser") + "...");
    m.addSeparator();
    m.addItem (5, TRANS("Minimise Quorvelle when external editor is launched"), true, minimise);

    const auto file = item->getSourceFile();

    // The way a case ends matters: those that break go on to the bubble message below the switch,
    // while those that return skip it. A menu closed without a choice takes the default and
    // returns.
    switch (showMenuAtButtonUnderMouse (m))
    {
        case 1:
            // Only a file that reads as audio goes to the desktop's opener.
            if (file.existsAsFile() && AudioFile (file).getInfo().sampleRate > 0.0)
                Launcher::openDocument (file);
            break;

        case 2:
            if (file.getParentDirectory().isDirectory())
                Launcher::revealFolder (file.getParentDirectory());
            break;

        case 3:
            AudioFileOperationDialogue::showForItem (item);
            return;

        case 4:
            if (auto copy = createCopyOfProjectItem (*item))
                sm->select (copy.get(), false);

            AudioFileManager::getInstance()->checkFileForChanges (AudioFile (file));
            return;

        case 5:
            // Flips the value read before the menu opened, which is also the one the tick showed.
            settings.setString (minimiseOnExternalEditorSetting, minimise ? "0" : "1");
            break;

        default:
            return;
    }

    showBubbleMessageError (TRANS("Ensure Quorvelle is minimised to edit files externally"));
}

void ProjectItemSelectableClass::showFileMenu (ProjectItem::Ptr item)
{
    CRASH_TRACER;

    if (item == nullptr)
        return;

    const auto file = item->getSourceFile();

    // With no file there is nothing to rename or reveal, so the search starts at once and no menu
    // is shown.
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
    {
        MissingFileSearch::searchForFile (*item);
        return;
    }

    juce::PopupMenu m;
    m.addItem (1, TRANS("Choose a different file for this clip to refer to") + "...");
    m.addItem (2, TRANS("Rename this file") + "...");
    m.addSeparator();
    m.addItem (3, TRANS("Open the folder containing this file") + "...");

    switch (showMenuAtButtonUnderMouse (m))
    {
        case 1:  MissingFileSearch::searchForFile (*item); break;
        case 2:  askToRenameSourceFile (*item); break;
        case 3:  if (file.getParentDirectory().isDirectory()) Launcher::revealFolder (file.getParentDirectory()); break;
        default: break;
    }
}

// Only asks for the name; the checks on it and the renaming are in renameSourceFile. That method
// looks for the file again, since it may have gone while the dialogue was open.
void ProjectItemSelectableClass::askToRenameSourceFile (ProjectItem& item)
{
    const auto file = item.getSourceFile();

    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
    {
        UIInteraction::showWarningBox (TRANS("Can't rename"), TRANS("Couldn't find the file that this clip refers to."));
        return;
    }

    std::unique_ptr<juce::AlertWindow> w (createAlertWindowWithLookAndFeel (TRANS("Rename file"),
                                                                            TRANS("This will rename the file that this clip refers to.")
                                                                              + "\n\n" + TRANS("Enter a new name") + ":",
                                                                            juce::MessageBoxIconType::QuestionIcon, nullptr));
    w->addTextEditor ("nm", file.getFileName(), {});
    w->addButton (TRANS("OK"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    w->addButton (TRANS("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));

    if (UIInteraction::runModalDialog (*w) == 1)
        renameSourceFile (item, w->getTextEditorContents ("nm"));
}

// Returns true only when the file has been renamed and the item points at it. A refused name, an
// unchanged name, a declined overwrite and a failed rename all return false, and the item keeps
// its old source.
bool ProjectItemSelectableClass::renameSourceFile (ProjectItem& item, const juce::String& typedName)
{
    CRASH_TRACER;
    const auto title = TRANS("Can't rename");
    const auto oldFile = item.getSourceFile();

    if (oldFile.getFullPathName().isEmpty() || ! oldFile.existsAsFile())
    {
        UIInteraction::showWarningBox (title, TRANS("Couldn't find the file that this clip refers to."));
        return false;
    }

    // Keeps what follows the last slash or backslash, so the file can't be moved to another folder
    // by its name: "takes/beat" becomes "beat". The cut comes before the cleaning, which would
    // otherwise drop the separators and join the parts.
    const auto name = juce::File::createLegalFileName (typedName.fromLastOccurrenceOf ("/", false, false)
                                                                .fromLastOccurrenceOf ("\\", false, false).trim());

    // The dot names survive the cleaning but stand for folders, so they are refused by hand.
    if (name.isEmpty() || name == "." || name == "..")
    {
        UIInteraction::showWarningBox (title, TRANS("The filename you entered wasn't legal"));
        return false;
    }

    // The old extension always wins, because renaming doesn't convert the contents. For
    // "loop.wav", typing "beat" or "beat.aif" gives "beat.wav" either way.
    const auto newFile = oldFile.getSiblingFile (name).withFileExtension (oldFile.getFileExtension());

    // Ignoring case keeps "Loop.wav" and "loop.wav" from being taken for two files on a disk that
    // treats them as one, where the user would be asked to overwrite the file with itself. A
    // change of case alone therefore does nothing.
    if (newFile.getFullPathName().equalsIgnoreCase (oldFile.getFullPathName()))
        return false;

    if (newFile.exists())
    {
        if (! UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Renaming"),
                                              TRANS("A file with that name already exists - is it ok to overwrite this?"),
                                              TRANS("Overwrite"), TRANS("Cancel")))
            return false;

        if (newFile.isDirectory())
        {
            UIInteraction::showWarningBox (title, TRANS("Couldn't overwrite the existing file"));
            return false;
        }
    }

    // Playback stops before the files are released, as a running transport could go on reading
    // them. The new path is released too, since an existing file there is about to be replaced.
    for (auto* transport : TransportControl::getAllActiveTransports())
        transport->stop (false, true, true, false);

    auto* files = AudioFileManager::getInstance();
    files->releaseFile (AudioFile (oldFile));
    files->releaseFile (AudioFile (newFile));

    // One rename replaces an existing file in a single step, so a failure leaves both
    // files as they were (never delete the old one first).
    if (std::rename (oldFile.getFullPathName().toRawUTF8(), newFile.getFullPathName().toRawUTF8()) != 0)
    {
        UIInteraction::showWarningBox (title, TRANS("Couldn't rename the file - check it's not read-only or in use by another application"));
        SelectionManager::refreshAllPropertyPanels();
        return false;
    }

    // Both paths have changed on disk: the old one is now empty and the new one holds other audio.
    // The file manager is told of this before the item is pointed at the new file.
    files->checkFileForChanges (AudioFile (oldFile));
    files->checkFileForChanges (AudioFile (newFile));
    item.setSourceFile (newFile);

    const auto newName = newFile.getFileNameWithoutExtension();

    // Asks only when the names differ. Declining leaves the clip's name alone, but the file stays
    // renamed and the result is still true.
    if (newName != item.getName()
         && UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Renaming"),
                                            TRANS("Do you also want to change the name of the clip to \"XZZX\"?").replace ("XZZX", newName),
                                            TRANS("Rename clip"), TRANS("Don't rename")))
        item.setName (newName, 2);

    SelectionManager::refreshAllPropertyPanels();
    return true;
}

// Returns false only when a tab refuses to close. An item that isn't an edit, a cancelled
// question, an edit without external files and a failed save all return true, so false doesn't
// serve as a general sign of failure.
bool ProjectItemSelectableClass::importExternalFiles (ProjectItem& item)
{
    CRASH_TRACER;

    if (! item.isEdit() || ! item.getSourceFile().existsAsFile())
        return true;

    const auto title = translateLabel (PropertyID ("Import External Files..."));
    const int answer = UIInteraction::showYesNoCancelBox (juce::MessageBoxIconType::QuestionIcon, title,
                                                          TRANS("Do you also want to update the clips in this edit to point at the newly imported items?"),
                                                          TRANS("Update Edit"), TRANS("Just Import Files"), TRANS("Cancel"));
    if (answer == 0)
        return true;

    // The edit is changed on disk: no tab may hold it open meanwhile.
    if (auto* app = QuorvelleApp::getApp())
        for (auto* window : app->getWindowManager().getMainWindows())
            if (! window->getContent().closeEditTabsForProjectItem (item.getID()))
                return false;

    // Declared outside the block so that it outlives the Edit, which is destroyed before the last
    // message is shown.
    int found = 0;

    {
        Edit edit (item.getID(), Edit::roleNotLiveEdit | Edit::roleNoProxies | Edit::roleNoExternalPlugins, nullptr, 0);
        // The flag says whether the clips are to point at the copies. With "Just Import Files" it
        // is false, and the edit file isn't written afterwards, however many files were found.
        found = edit.copyInExternalFiles (answer == 1);

        // Written back, an edit that was read only in part would replace the whole file
        // with the part.
        if (found > 0 && answer == 1)
        {
            if (edit.loadedFromUnreadableFile())
                UIInteraction::showWarningBox (title, TRANS("The files were copied, but the edit file could not be read whole, so it was left as it was."));
            else if (! edit.writeToFile (item.getSourceFile()))
                UIInteraction::showWarningBox (title, TRANS("The files were copied, but the edit couldn't be saved to point at them."));
        }
    }

    if (found == 0)
        UIInteraction::showWarningBox (title, TRANS("No external clips were found in this edit."));

    return true;
}
