// The pop-up menus behind the edit tab's Save, Import, Snapping, Tracks, Export, Timecode
// and Click Track buttons, the template and MIDI timecode offset questions they ask, and
// the click volume slider inside the Click Track menu.

#include "EditTabMenus.h"
#include "ClickDialog.h"
#include "TemplateDialog.h"
#include "../../midi/GrooveTemplateEditor.h"
#include "../EditTab.h"
#include "../MainWindow.h"
#include "../MainWindowContent.h"
#include "../VideoOffsetDialog.h"
#include "../../edit/StripWindow.h"
#include "../../edit/TrackViewHelpers.h"
#include "../../render/GeneralExporter.h"
#include "../../widgets/MenuHelpers.h"
#include "../../../import/DroppedFileImport.h"
#include "../../../import/Import.h"
#include "../../../import/MackieHDR.h"
#include "../../../import/RADAR.h"
#include "../../../misc/Launcher.h"
#include "../../../misc/UIInteraction.h"
#include "../../../projects/LibraryManager.h"
#include "../../projects/ExportDialogue.h"
#include "../../projects/import/AudioFilePreviewComponent.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditMidiSync.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilter.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveOutputDevice.h>
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace EditTabMenus
{
namespace
{
    // Command ids of the action table whose keys the menus show.
    constexpr juce::CommandID saveEditCommandID = (juce::CommandID) 0xd487bbe3;
    // The ids in this group only supply the shortcut shown beside an item. Choosing the item runs
    // the menu's own handler rather than the command, so a change in what a command does has to be
    // matched here by hand.
    constexpr juce::CommandID toggleSnapCommandID = (juce::CommandID) 0xb823a400;
    constexpr juce::CommandID toggleClickCommandID = (juce::CommandID) 0xf77739cf;
    constexpr juce::CommandID insertTrackCommandID = (juce::CommandID) 0xd91d981e;
    constexpr juce::CommandID insertFolderTrackCommandID = (juce::CommandID) 0xb0812bf8;
    constexpr juce::CommandID zoomToFitTracksCommandID = (juce::CommandID) 0x5078a356;
    constexpr juce::CommandID allTracksToDefaultHeightCommandID = (juce::CommandID) 0x37af4834;

    // The submenu runs from 2 to this number, since a single track has its own item. The count is
    // added to firstSeveralTracksItem to form the item id, and showTracksMenu accepts such ids
    // only below 100, which limits how far this can be raised.
    constexpr int maxSeveralTracks = 16;

    // Finds the project item through the edit's stored id. The result is null when there is no
    // project manager, so callers test it before use.
    ProjectItem::Ptr findItemOfEdit (const Edit& edit)
    {
        if (auto* projects = ProjectManager::getInstance())
            return projects->getProjectItem (edit.getProjectItemID());

        return {};
    }

    // Adds one item with the shortcut of its command beside it. A command of 0 stands for an item
    // without a shortcut.
    void addItem (juce::PopupMenu& menu, const juce::String& text, int id, juce::CommandID command,
                  bool enabled = true, bool ticked = false)
    {
        // With command 0 a null command manager is passed, so no key is looked up for the item.
        addItemWithShortcut (menu, text, id, command, command != 0 ? TrackViewHelpers::getCommandManager() : nullptr,
                             enabled, {}, ticked);
    }

    /** The edit's CLICKTRACK element, whose properties the edit's click values follow. */
    juce::ValueTree clickState (Edit& edit)
    {
        // Creates the element on first use, so callers always get a valid tree. The null undo
        // manager keeps that creation out of the edit's undo history.
        return edit.state.getOrCreateChildWithName (ModelIds::CLICKTRACK, nullptr);
    }

    // Inverts one boolean property of the click element. A property that was never set reads as
    // false, so the first flip stores true.
    void flipClickFlag (Edit& edit, const juce::Identifier& flag)
    {
        auto click = clickState (edit);
        // No undo manager is passed, so undo does not bring the old flag back.
        click.setProperty (flag, ! (bool) click[flag], nullptr);
    }

    /** A device's alias when it has one, else its name. */
    template <typename Device>
    juce::String deviceMenuText (const Device& d)
    {
        // Trimming first makes an alias of nothing but spaces count as no alias.
        const auto alias = d.getAlias().trim();
        return alias.isNotEmpty() ? alias : d.getName();
    }

    // Stores the opposite of the value the caller read before its menu opened, so the result is
    // the reverse of the tick the user saw. The setting is kept as the text "0" or "1".
    void flipUserSetting (const char* name, bool currentlyOn)
    {
        UserSettings::getInstance().setString (name, currentlyOn ? "0" : "1");
    }
}

//==============================================================================
void showSaveMenu (EditTab& tab)
{
    auto* edit = tab.getEdit();

    if (edit == nullptr)
        return;

    // Taken once before the menu opens, so the file named in the last item and the folder revealed
    // for it belong together.
    const auto editFile = edit->getEditFile();

    juce::PopupMenu menu;
    addItem (menu, TRANS("Save edit"), saveItem, saveEditCommandID);
    addItem (menu, TRANS("Save edit as") + "...", saveAsItem, 0);
    addItem (menu, TRANS("Save edit as template") + "...", saveAsTemplateItem, 0);
    addItem (menu, TRANS("Revert to saved state") + "...", revertItem, 0);
    menu.addSeparator();
    // The placeholder is replaced after translation, so a translated sentence can put the file
    // name wherever its grammar needs it.
    addItem (menu, TRANS("Open the directory containing XNMX").replace ("XNMX", "\"" + editFile.getFileName() + "\""),
             openFolderItem, 0);

    // The call returns once the menu has closed, with the id of the chosen item. A result that
    // matches no case changes nothing.
    switch (showMenuAtButtonUnderMouse (menu))
    {
        case saveItem:
            edit->save (true, true, true, false);
            break;

        case saveAsItem:
            // The edit window's tree watcher moves the tab to the edit's new item.
            edit->saveAs();
            break;

        case saveAsTemplateItem:
            saveEditAsTemplate (tab);
            break;

        case revertItem:
            revertToSavedState (tab);
            break;

        case openFolderItem:
            Launcher::revealFolder (editFile.getParentDirectory());
            break;

        default:
            break;
    }
}

// Turns typed text into a file directly inside the templates folder, or an empty File when the
// name is refused. " Rock " is trimmed and gives Rock.qvlarch, while "a/b" is refused because
// createLegalFileName would drop the slash and so return a different text.
juce::File getTemplateFileForName (const juce::String& typedName)
{
    const auto name = typedName.trim();

    // Only a plain file name: nothing that the file system would read as a path.
    if (name.isEmpty() || name == "." || name == ".." || juce::File::createLegalFileName (name) != name)
        return {};

    const auto folder = LibraryManager::getTemplatesFolder();
    const auto file = folder.getChildFile (name).withFileExtension (".qvlarch");
    // A second check on the finished path: getChildFile resolves path parts, so the file is
    // accepted only if its parent is still exactly the templates folder.
    return file.getParentDirectory() == folder ? file : juce::File();
}

// Asks for a name and whether to include clips, checks the name, then exports the edit to the
// template file. Returns the export's own result, or false when the dialog was cancelled, the edit
// has no project item or the name was refused.
bool saveEditAsTemplate (EditTab& tab)
{
    CRASH_TRACER;
    auto* edit = tab.getEdit();

    if (edit == nullptr)
        return false;

    auto item = findItemOfEdit (*edit);

    // The name field starts with the project item's name, or blank when the edit has no item.
    TemplateDialog dialog (item != nullptr ? item->getName() : juce::String());
    const int result = UIInteraction::runModalDialogWindow (dialog);
    const auto typed = dialog.getNameField().getText();
    const bool withClips = dialog.getIncludeClipsButton().getToggleState();

    if (result != 1 || item == nullptr)
        return false;

    const auto target = getTemplateFileForName (typed);

    // An empty File is how getTemplateFileForName reports a refused name. The warning quotes the
    // trimmed text, and nothing has been written at this point.
    if (target == juce::File())
    {
        UIInteraction::showWarningBox (TRANS("New project template"),
                                       TRANS("\"XNMX\" can't be used as the name of a template: give a name without any of these characters: / \\ : * ? \" < > |")
                                           .replace ("XNMX", typed.trim()));
        return false;
    }

    hidePluginWindows();
    // The last argument carries the dialog's choice about clips, and target is the file checked
    // above.
    return ExportDialogue::performExport (edit, item, edit->getProject(), false, true, target, 0.01, true, 0,
                                          true, true, withClips);
}

// Reloads the edit from its project item after the user confirms. The order matters: the changed
// status and temporary copy are cleared, the tabs are closed, the temporary copy is cleared again,
// and only then is the edit opened afresh.
void revertToSavedState (EditTab& tab)
{
    auto* edit = tab.getEdit();

    if (edit == nullptr)
        return;

    if (! UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Revert"),
                                          TRANS("This will throw away all the changes you've made since the last time you saved this edit.. are you sure?"),
                                          TRANS("Revert"), TRANS("Cancel")))
        return;

    // This counted pointer keeps the project item alive through the closing of the tabs. It is
    // needed afterwards to open the edit again, when neither the tab nor its edit may be used.
    auto item = findItemOfEdit (*edit);

    // Without an item there would be nothing to reopen, so this leaves before any change has been
    // thrown away.
    if (item == nullptr)
        return;

    // Done ahead of the closing, so that the edit no longer counts as changed when its tabs go.
    edit->resetChangedStatus();
    // The path is copied into a local because it is needed again after the tabs have closed, when
    // the edit can no longer be asked for it.
    const auto tempFile = edit->getTempVersionFile();
    tempFile.deleteFile();

    // The tab is deleted by the closing below: only the content is used after it.
    auto& content = tab.getContent();
    content.showWorkspace();

    // Reopening depends on the tabs really having closed. If the call returns false, the second
    // deletion and the reopening are both skipped.
    if (content.closeEditTabsForProjectItem (item->getID()))
    {
        // A hidden tab stores its edit's input assignments and keeps a temporary copy of
        // any change that made: that copy holds what was just thrown away, and the edit
        // opened again would offer it.
        tempFile.deleteFile();
        content.showEdit (item);
    }
}

//==============================================================================
void showSnappingMenu (EditTab& tab)
{
    auto* viewState = tab.getViewState();

    if (viewState == nullptr)
        return;

    auto& settings = UserSettings::getInstance();
    // The three states are read once, before the menu opens. The ticks and the later toggles use
    // the same values, so a choice reverses what the menu showed.
    const bool snapping = viewState->snapToTimecode.get();
    const bool toNeighbours = settings.snapToNeighbouringClips.load();
    const bool cursor = settings.snapCursor.load();

    juce::PopupMenu menu;
    addItem (menu, TRANS("Enable snapping"), enableSnapItem, toggleSnapCommandID, true, snapping);
    menu.addSeparator();
    // While snapping is off this item and the next are greyed out, but they still show their
    // stored ticks, so the user can see what turning snapping on will bring back.
    addItem (menu, TRANS("Snap clips to neighbours"), snapToNeighboursItem, 0, snapping, toNeighbours);
    addItem (menu, TRANS("Snap cursor movement"), snapCursorItem, 0, snapping, cursor);
    menu.addSeparator();
    addItem (menu, TRANS("Edit groove templates") + "...", grooveTemplatesItem, 0, true);

    switch (showMenuAtButtonUnderMouse (menu))
    {
        // Snapping itself belongs to this tab's view state. The two choices below it are user
        // settings, so they are not tied to one edit.
        case enableSnapItem:        viewState->setSnapToTimecode (! snapping); break;
        case snapToNeighboursItem:  flipUserSetting ("snapToNeighbouringClips", toNeighbours); break;
        case snapCursorItem:        flipUserSetting ("snapCursor", cursor); break;
        case grooveTemplatesItem:   GrooveTemplateEditor::show(); break;
        default:                    break;
    }
}

//==============================================================================
void insertAudioTracks (EditTab& tab, int n)
{
    auto* edit = tab.getEdit();
    auto* viewState = tab.getViewState();

    if (edit == nullptr || viewState == nullptr)
        return;

    // Worked out once before the loop, so all the new tracks are inserted with the same placement.
    // It is not recalculated after each insertion.
    const auto placement = viewState->getTrackForInsertion();

    // A count of zero or less inserts nothing.
    for (int i = 0; i < n; ++i)
        edit->insertNewAudioTrack (placement, tab.getSelectionManager());
}

// Builds the menu from the number of audio tracks and carries out the choice. Inserting several
// tracks uses the same helper as inserting one, with the count recovered from the item id.
void showTracksMenu (EditTab& tab)
{
    auto* edit = tab.getEdit();
    auto* viewState = tab.getViewState();

    if (edit == nullptr || viewState == nullptr)
        return;

    // This list is taken before the menu opens. It decides which items appear and which wording
    // they get, and it is also the list whose heights are reset.
    const auto audioTracks = edit->getTracksOfType<AudioTrack>();
    const int numAudioTracks = audioTracks.size();

    juce::PopupMenu menu;
    addItem (menu, TRANS("Create a new track"), newTrackItem, insertTrackCommandID);

    juce::PopupMenu several;

    // The count is coded into the id: the item for 5 tracks is firstSeveralTracksItem + 5.
    // Starting at 2 and ending at 16 gives fifteen items.
    for (int n = 2; n <= maxSeveralTracks; ++n)
        several.addItem (firstSeveralTracksItem + n, TRANS("1234 new tracks").replace ("1234", juce::String (n)));

    menu.addSubMenu (TRANS("Create several new tracks"), several);
    addItem (menu, TRANS("Create a new folder track"), newFolderTrackItem, insertFolderTrackCommandID);

    // Fitting and resetting heights mean nothing without an audio track, so these items are left
    // out altogether instead of being greyed.
    if (numAudioTracks > 0)
    {
        menu.addSeparator();
        addItem (menu, numAudioTracks == 1 ? TRANS("Fit track on screen") : TRANS("Fit all tracks on screen"),
                 fitTracksItem, zoomToFitTracksCommandID);
        addItem (menu, numAudioTracks == 1 ? TRANS("Set track to default height") : TRANS("Set all tracks to default height"),
                 defaultHeightItem, allTracksToDefaultHeightCommandID);
    }

    const int result = showMenuAtButtonUnderMouse (menu);

    if (result == newTrackItem)
    {
        insertAudioTracks (tab, 1);
    }
    else if (result == newFolderTrackItem)
    {
        edit->insertNewFolderTrack (viewState->getTrackForInsertion(), tab.getSelectionManager(), false);
    }
    else if (result == fitTracksItem)
    {
        // The height to fill comes from the strip window's track area. If the tab has no strip
        // window, the choice does nothing.
        if (auto* window = tab.getStripWindow())
            viewState->rescaleTracksToFit (window->getTrackAreaBounds().getHeight());
    }
    else if (result == defaultHeightItem)
    {
        // Each height is written through the edit's undo manager, so resetting the tracks can be
        // undone, unlike the click settings, which are written without one.
        for (auto* t : audioTracks)
            t->height.setValue (t->defaultHeight, &edit->getUndoManager());
    }
    else if (result > firstSeveralTracksItem && result < 100)
    {
        // Subtracting the base gives the count back: firstSeveralTracksItem + 7 inserts 7 tracks.
        insertAudioTracks (tab, result - firstSeveralTracksItem);
    }

    // Whatever happened, the menu's changes close as one undo step.
    edit->restartUndoTransactionTimer();
}

//==============================================================================
void showExportMenu (EditTab& tab)
{
    auto* viewState = tab.getViewState();

    if (tab.getEdit() == nullptr || viewState == nullptr)
        return;

    juce::PopupMenu menu;
    addItem (menu, TRANS("Render to a file") + "...", renderItem, 0);
    addItem (menu, TRANS("Create an archive of this edit") + "...", archiveItem, 0);

    const int result = showMenuAtButtonUnderMouse (menu);

    if (result == renderItem)
    {
        // Plug-in windows are hidden only after a choice is made, so dismissing the menu leaves
        // them as they were.
        hidePluginWindows();
        GeneralExporter::showExporter (*viewState, true);
    }
    else if (result == archiveItem)
    {
        hidePluginWindows();

        // An edit without a project item cannot be archived this way, and the export dialogue is
        // then not opened.
        if (auto item = findItemOfEdit (*tab.getEdit()))
            ExportDialogue::showExportDialogueForEdit (item);
    }
}

//==============================================================================
void importIntoEdit (EditTab& tab, bool skipMenu)
{
    auto* edit = tab.getEdit();
    auto* viewState = tab.getViewState();

    // A project is required as well as an edit, because the chosen files become items of that
    // project and its folder is the chooser's first starting place.
    if (edit == nullptr || viewState == nullptr || edit->getProject() == nullptr)
        return;

    // With skipMenu the function behaves as if the first item had been chosen and goes straight to
    // the file chooser.
    if (! skipMenu)
    {
        juce::PopupMenu menu;
        addItem (menu, TRANS("Import an audio or MIDI file") + "...", importFileItem, 0);
        addItem (menu, TRANS("Import a Mackie HDR project") + "...", importMackieItem, 0);
        addItem (menu, TRANS("Import a RADAR project") + "...", importRadarItem, 0);

        const auto chosen = showMenuAtButtonUnderMouse (menu);

        if (chosen == importMackieItem)
            MackieHDR::importMackieProject (*edit);
        else if (chosen == importRadarItem)
            RADAR::importRadarProject (*edit);

        // The two project importers do their whole job above. They and a dismissed menu end here,
        // and only the plain file import goes on to the chooser.
        if (chosen != importFileItem)
            return;
    }

    // The chooser of every file import: it starts where the last imported file came
    // from (at first in the edit's project folder).
    UIResponder::FileChooserRequest request;
    // Several files can be picked at once. Each is then checked separately below.
    request.mode = UIResponder::FileChooserRequest::Mode::openFiles;
    request.title = TRANS("Select a file to import");
    request.initialLocation = getLastUsedPath ("importFile", edit->getProject()->getProjectFolder());
    request.filePatterns = Import::importFilePattern;

    // The chooser plays the file selected in it, as the projects screen's import does.
    AudioFilePreviewComponent preview;
    // The request holds only a pointer, so the preview has to stay in scope until chooseFiles has
    // returned.
    request.preview = &preview;

    juce::Array<juce::File> files;

    for (auto& f : UIInteraction::chooseFiles (request))
    {
        // An empty text means the file can be imported. A file with a problem is reported and left
        // out, and the loop goes on with the others.
        if (const auto problem = DroppedFileImport::findProblem (f); problem.isNotEmpty())
        {
            DroppedFileImport::reportProblem (f, problem);
        }
        else
        {
            files.add (f);
            // Remembered only for accepted files. When several are accepted, the last one decides
            // where the next chooser starts.
            setLastUsedPath ("importFile", f);
        }
    }

    // The files become items of the edit's project (files from elsewhere are offered a
    // copy in its folder), and the items clips at the edit's insert point.
    Import::ResultList items;
    // This call fills items, which the next one pastes, so the two cannot be swapped. If every
    // file was refused, both work on empty lists.
    Import::importFiles (*edit->getProject(), files, items, false);
    Import::pasteItemsIntoEdit (*viewState, items, false, false, 0, true);
}

//==============================================================================
void showClickTrackMenu (EditTab& tab)
{
    auto* edit = tab.getEdit();

    if (edit == nullptr)
        return;

    // A ValueTree is a handle to shared data, so setting a property on this local later changes
    // the edit's own state.
    auto click = clickState (*edit);
    // Properties that are missing read as false and 0, so a new element shows the click as off and
    // ticks the low volume.
    const bool active = click[ModelIds::active];
    const float level = click[ModelIds::level];
    const int countIn = UserSettings::getInstance().getInt ("countInMode", 0);
    const auto output = edit->getClickTrackOutputName();

    juce::PopupMenu menu;

    // Only one of the two items appears. Each has its own id and sets a definite state, so the
    // choice does what its text said even if the click was switched by other means while the menu
    // was open.
    if (active)
        addItem (menu, TRANS("Turn off click track"), clickOffItem, toggleClickCommandID);
    else
        addItem (menu, TRANS("Turn on click track"), clickOnItem, toggleClickCommandID);

    juce::PopupMenu countInMenu;
    // The position in this list is the value stored as countInMode: 2 is the 2 bar count-in and 3
    // the 2-beat one. Reordering the texts would change the meaning of settings already saved.
    const char* const countInTexts[] = { "No count-in", "Use a 1 bar count-in", "Use a 2 bar count-in", "Use a 2-beat count-in" };

    for (int i = 0; i < 4; ++i)
        countInMenu.addItem (firstCountInItem + i, TRANS(countInTexts[i]), true, countIn == i);

    menu.addSubMenu (TRANS("Pre-record count-in length"), countInMenu);
    menu.addSeparator();

    // Every audio output, then every MIDI output, in the device manager's order.
    juce::Array<OutputDevice*> devices;

    // If no device manager exists the list stays empty, and the submenu offers just the two
    // default outputs.
    if (auto* dm = DeviceManager::getInstanceIfExists())
    {
        for (auto* d : dm->waveOutputs)  devices.add (d);
        for (auto* d : dm->midiOutputs)  devices.add (d);
    }

    juce::PopupMenu outputMenu;
    // The two forms of the default name have separate jobs: the one asked for with true is the
    // text shown, and the one asked for with false is compared with the edit's output and stored
    // when chosen.
    outputMenu.addItem (defaultAudioOutItem, DeviceManager::getDefaultAudioOutDeviceName (true), true,
                        output == DeviceManager::getDefaultAudioOutDeviceName (false));
    outputMenu.addItem (defaultMidiOutItem, DeviceManager::getDefaultMidiOutDeviceName (true), true,
                        output == DeviceManager::getDefaultMidiOutDeviceName (false));

    // An id is the base plus the position in the joined list. With two audio outputs and one MIDI
    // output, firstOutputDeviceItem + 2 is the MIDI output.
    for (int i = 0; i < devices.size(); ++i)
    {
        const auto alias = devices[i]->getAlias().trim();
        // The alias is for display only. The tick compares device names, since the edit keeps its
        // click output by name.
        outputMenu.addItem (firstOutputDeviceItem + i, alias.isNotEmpty() ? alias : devices[i]->getName(), true,
                            devices[i]->getName() == output);
    }

    menu.addSubMenu (TRANS("Output device for click"), outputMenu);
    menu.addSeparator();
    // The three ranges meet without a gap, so exactly one item is ticked: 0.2 counts as low, 1.0
    // as full and everything between as medium. A level of about 0.5, set with the slider at -6
    // dB, ticks medium.
    menu.addItem (lowVolumeItem, TRANS("Low volume"), true, level <= 0.2f);
    menu.addItem (mediumVolumeItem, TRANS("Medium volume"), true, level > 0.2f && level < 1.0f);
    menu.addItem (fullVolumeItem, TRANS("Full volume"), true, level >= 1.0f);
    menu.addSeparator();
    // The menu takes ownership of the component, which keeps a reference to the edit, so the edit
    // has to outlive the menu. The slider sets the volume itself, which is why the switch below
    // has no case for this id.
    menu.addCustomItem (volumeSliderItem, std::make_unique<ClickTrackVolComp> (*edit), nullptr);
    menu.addSeparator();
    menu.addItem (onlyRecordingItem, TRANS("Only click during recording"), true, (bool) click[ModelIds::onlyRecording]);
    menu.addItem (emphasiseBarsItem, TRANS("Use loud clicks to emphasise bars"), true, (bool) click[ModelIds::emphasiseBars]);
    menu.addSeparator();
    menu.addItem (clickSettingsItem, TRANS("Change click settings") + "...");

    const int result = showMenuAtButtonUnderMouse (menu);

    switch (result)
    {
        case clickOffItem:          click.setProperty (ModelIds::active, false, nullptr); break;
        case clickOnItem:           click.setProperty (ModelIds::active, true, nullptr); break;
        // The three fixed volumes fall within the ranges tested for the ticks above, so each
        // choice ticks its own item the next time the menu opens.
        case lowVolumeItem:         edit->setClickTrackVolume (0.2f); break;
        case mediumVolumeItem:      edit->setClickTrackVolume (0.6f); break;
        case fullVolumeItem:        edit->setClickTrackVolume (1.0f); break;
        case defaultAudioOutItem:   edit->setClickTrackOutput (DeviceManager::getDefaultAudioOutDeviceName (false)); break;
        case defaultMidiOutItem:    edit->setClickTrackOutput (DeviceManager::getDefaultMidiOutDeviceName (false)); break;
        case onlyRecordingItem:     flipClickFlag (*edit, ModelIds::onlyRecording); break;
        case emphasiseBarsItem:     flipClickFlag (*edit, ModelIds::emphasiseBars); break;
        case clickSettingsItem:     ClickDialog::show(); break;
        default:
            if (result >= firstCountInItem && result < firstCountInItem + 4)
            {
                // Stores the position as text: the third item, firstCountInItem + 2, saves "2".
                UserSettings::getInstance().setString ("countInMode", juce::String (result - firstCountInItem));
            }
            else if (result >= firstOutputDeviceItem && result < 100)
            {
                // The device lists may have changed while the menu was open.
                auto* dm = DeviceManager::getInstanceIfExists();
                const int index = result - firstOutputDeviceItem;

                if (dm != nullptr && index < devices.size() && dm->findOutputDeviceWithName (devices[index]->getName()) == devices[index])
                    edit->setClickTrackOutput (devices[index]->getName());
            }
            break;
    }
}

//==============================================================================
bool changeMidiTimecodeOffset (Edit& edit)
{
    // Bars and beats would move with the tempo: the offset is edited in seconds then.
    const int type = EditMidiSync::getTimecodeFormat (edit);
    // Kept for comparison after the dialog: confirming an unchanged offset returns false and
    // leaves no undo step.
    const auto current = EditMidiSync::getMidiTimecodeOffset (edit);
    // Display type 1, bars and beats, is passed as 0, seconds. The other types go through
    // unchanged, so a 25 FPS display, type 3, is also edited in frames.
    VideoOffsetDialog dialog (edit, current, TRANS("Change MIDI timecode offset"),
                              TRANS("Please set the new timecode offset below") + ":", type == 1 ? 0 : type);

    if (UIInteraction::runModalDialogWindow (dialog) != 1)
        return false;

    const auto entered = dialog.getEnteredTime();

    if (entered == current)
        return false;

    // The named transaction has to begin before the offset is set, so that the change is kept
    // apart from whatever was done earlier.
    edit.getUndoManager().beginNewTransaction (TRANS("Change MIDI timecode offset"));
    EditMidiSync::setMidiTimecodeOffset (edit, entered);
    return true;
}

// The five display formats are always offered, and the two flags add the timecode and zoom groups.
// After the menu closes, the choice is sorted by ranges of ids, so the order of the ids matters as
// much as their values.
void showTimecodeMenu (EditTab& tab, bool showTimecodeGroup, bool showZoomGroup)
{
    auto* edit = tab.getEdit();

    if (edit == nullptr)
        return;

    const int type = EditMidiSync::getTimecodeFormat (*edit);
    // Display type of each of the five items, in menu order.
    const int itemTypes[] = { 1, 0, 2, 3, 4 };

    juce::PopupMenu menu;
    menu.addItem (barsBeatsItem, TRANS("Show bars/beats"), true, type == 1);
    menu.addItem (millisecsItem, TRANS("Show seconds/millisecs"), true, type == 0);
    menu.addItem (frames24Item, TRANS("Show seconds/frames") + " (24 FPS)", true, type == 2);
    menu.addItem (frames25Item, TRANS("Show seconds/frames") + " (25 FPS)", true, type == 3);
    menu.addItem (frames30Item, TRANS("Show seconds/frames") + " (30 FPS)", true, type == 4);

    // One row ties together the menu id, text, settings key and live flag of an option. The flag
    // is a reference, so changing it through the row changes the shared value and not a copy.
    struct RemapFlag { int item; const char* text; const char* key; std::atomic<bool>& flag; };
    const RemapFlag remaps[] =
    {
        { remapAudioItem, "Remap audio clips", "remapAudioOnTempo", remapAudioOnTempo },
        { remapAutoTempoItem, "Remap auto-tempo audio clips", "remapAutoTempoOnTempo", remapAutoTempoOnTempo },
        { remapMidiItem, "Remap MIDI clips", "remapMidiOnTempo", remapMidiOnTempo },
        { remapPluginAutomationItem, "Remap plugin automation", "remapPluginAutomationOnTempo", remapPluginAutomationOnTempo },
    };

    // The MIDI devices as the menu lists them. A choice is looked up again by name once
    // the menu has closed: the device lists may have changed meanwhile.
    juce::Array<MidiInputDevice*> inputs;
    juce::Array<MidiOutputDevice*> outputs;
    juce::StringArray inputNames, outputNames;

    if (auto* dm = DeviceManager::getInstanceIfExists())
    {
        // Devices and names are added in step, so an index means the same device in both lists.
        // The raw device name is kept, not the alias shown in the menu, because the lookup after
        // the menu compares raw names.
        for (auto* d : dm->midiInputs)   { inputs.add (d); inputNames.add (d->getName()); }
        for (auto* d : dm->midiOutputs)  { outputs.add (d); outputNames.add (d->getName()); }
    }

    if (showTimecodeGroup)
    {
        // Brings the flags up to date before the remapping ticks are drawn from them further down.
        loadRemapOnTempoSettings();
        menu.addSeparator();

        menu.addItem (ignoreHoursItem, TRANS("Ignore hours from incoming timecode"), true,
                      (bool) edit->state.getChildWithName (ModelIds::VIEWSTATE)[ModelIds::midiTimecodeIgnoringHours]);
        menu.addItem (timecodeOffsetItem, TRANS("Change timecode offset") + "...");

        const auto noInputs = "<" + TRANS("No MIDI inputs found") + ">";
        const auto noneText = "<" + TRANS("None") + ">";
        // Each of these is the device now in use, or null. For machine control a null ticks the
        // "None" item.
        auto* timecodeSource = EditMidiSync::findMidiTimecodeSourceDevice (*edit);
        auto* mmcSource = EditMidiSync::findMidiMachineControlSourceDevice (*edit);
        auto* mmcDest = EditMidiSync::findMidiMachineControlDestDevice (*edit);

        juce::PopupMenu timecodeMenu, mmcSourceMenu, mmcDestMenu;
        mmcSourceMenu.addItem (noMmcSourceItem, noneText, true, mmcSource == nullptr);
        mmcSourceMenu.addSeparator();
        mmcDestMenu.addItem (noMmcDestItem, noneText, true, mmcDest == nullptr);
        mmcDestMenu.addSeparator();

        if (inputs.isEmpty())
        {
            // The placeholder is disabled, so its id of -1 cannot be returned as a choice.
            timecodeMenu.addItem (-1, noInputs, false);
            mmcSourceMenu.addItem (-1, noInputs, false);
        }

        for (int i = 0; i < inputs.size(); ++i)
        {
            const auto name = deviceMenuText (*inputs[i]);

            // Past this many the ids would run into the remapping items.
            if (i < maxTimecodeSourceItems)
                timecodeMenu.addItem (firstTimecodeSourceItem + i, name, true, inputs[i] == timecodeSource);

            // The limit on timecode sources does not apply here, so every input is listed for
            // machine control.
            mmcSourceMenu.addItem (firstMmcSourceItem + i, name, true, inputs[i] == mmcSource);
        }

        if (outputs.isEmpty())
            mmcDestMenu.addItem (-1, "<" + TRANS("No MIDI outputs found") + ">", false);

        for (int i = 0; i < outputs.size(); ++i)
            mmcDestMenu.addItem (firstMmcDestItem + i, deviceMenuText (*outputs[i]), true, outputs[i] == mmcDest);

        menu.addSubMenu (TRANS("MIDI timecode input device"), timecodeMenu);
        menu.addSubMenu (TRANS("Respond to MIDI machine control from device"), mmcSourceMenu);
        menu.addSubMenu (TRANS("Send MIDI machine control to device"), mmcDestMenu);
        menu.addSeparator();
        addItem (menu, TRANS("Insert tempo change at cursor"), insertTempoItem, (juce::CommandID) 0xe2ffdbb5);

        juce::PopupMenu remapMenu;

        for (auto& r : remaps)
            remapMenu.addItem (r.item, TRANS(r.text), true, r.flag.load());

        menu.addSubMenu (TRANS("Default remapping options"), remapMenu);
    }

    if (showZoomGroup)
    {
        menu.addSeparator();
        addItem (menu, TRANS("Zoom to show the entire length of the edit on-screen"), zoomToFitItem, (juce::CommandID) 0x3f10080f);
        addItem (menu, TRANS("Zoom to show a few seconds around the cursor"), zoomToFewSecsItem, (juce::CommandID) 0xc0f58084);
        addItem (menu, TRANS("Zoom to show the marked region"), zoomToRegionItem, (juce::CommandID) 0xfca9a2cd);
        addItem (menu, TRANS("Zoom to show the currently selected clips"), zoomToSelectionItem, (juce::CommandID) 0x80abb0b8);
    }

    const int result = showMenuAtButtonUnderMouse (menu);

    // The device that was listed at the index, if it still exists; else none.
    auto inputAt = [&] (int index) -> MidiInputDevice*
    {
        // Goes from index to remembered name, then to a device in the current list. An index
        // outside the list gives null, including the negative one produced by an id below the
        // first device id. That is how choosing "None" clears the device.
        if (auto* dm = DeviceManager::getInstanceIfExists(); dm != nullptr && juce::isPositiveAndBelow (index, inputNames.size()))
            for (auto* d : dm->midiInputs)
                if (d->getName() == inputNames[index])
                    return d;

        return nullptr;
    };

    auto outputAt = [&] (int index) -> MidiOutputDevice*
    {
        if (auto* dm = DeviceManager::getInstanceIfExists(); dm != nullptr && juce::isPositiveAndBelow (index, outputNames.size()))
            for (auto* d : dm->midiOutputs)
                if (d->getName() == outputNames[index])
                    return d;

        return nullptr;
    };

    // The test and the table lookup both need the five format ids to be consecutive and in menu
    // order.
    if (result >= barsBeatsItem && result <= frames30Item)
    {
        // The position in the menu is not the display type. The second item, seconds and
        // milliseconds, has index 1, and the table turns that into type 0.
        EditMidiSync::setTimecodeFormat (*edit, itemTypes[result - barsBeatsItem]);

        // Worked out again for the format, even when it did not change.
        if (auto* viewState = tab.getViewState())
            viewState->bestSnapTypeValid = false;

        // Property panels that show times are rebuilt for the new format, except the
        // panels of external plug-ins and racks, which would lose their editor.
        if (auto* sm = tab.getSelectionManager())
        {
            const auto selected = sm->getSelectedObjects();
            // A single external plug-in or rack in the selection is enough to leave all the panels
            // alone.
            const bool keepPanels = selected.getItemsOfType<VSTPlugin>().size() > 0
                                     || selected.getItemsOfType<RackFilter>().size() > 0;

            if (! keepPanels)
                sm->notifySelectionContentChanged();
        }

        // Runs after the new format has been stored, so the devices are set up from the current
        // settings.
        EditMidiSync::applyMidiSyncSettingsToDevices (*edit);
    }
    else if (result == ignoreHoursItem)
    {
        // The value is read again here, so the choice reverses the setting as it stands now that
        // the menu has closed.
        EditMidiSync::setMidiTimecodeIgnoringHours (*edit, ! (bool) edit->state.getChildWithName (ModelIds::VIEWSTATE)[ModelIds::midiTimecodeIgnoringHours]);
    }
    else if (result == timecodeOffsetItem)
    {
        changeMidiTimecodeOffset (*edit);
    }
    else if (result >= remapAudioItem && result <= remapPluginAutomationItem)
    {
        for (auto& r : remaps)
        {
            if (result == r.item)
            {
                // The live flag changes first, then its new value is saved under the row's key,
                // which keeps the running program and the stored setting the same.
                r.flag = ! r.flag.load();
                GlobalFunctions::setProperty (r.key, r.flag.load());
            }
        }
    }
    else if (result >= firstTimecodeSourceItem - 1 && result < noMmcSourceItem)
    {
        // If the chosen input has gone since the menu opened, the lookup gives null and the edit
        // is left with no timecode source.
        EditMidiSync::setMidiTimecodeSourceDevice (*edit, inputAt (result - firstTimecodeSourceItem));
    }
    else if (result >= noMmcSourceItem && result < noMmcDestItem)
    {
        // Picking "None" takes this path too: its id gives an index that names no device, so null
        // is passed on.
        EditMidiSync::setMidiMachineControlSourceDevice (*edit, inputAt (result - firstMmcSourceItem));
    }
    else if (result >= noMmcDestItem && result < noMmcDestItem + 999)
    {
        EditMidiSync::setMidiMachineControlDestDevice (*edit, outputAt (result - firstMmcDestItem));
    }
    else if (result == insertTempoItem)
    {
        // This choice and the zooms below go through the command system, so they do the same as
        // their shortcuts.
        TrackViewHelpers::invokeCommand ((juce::CommandID) 0xe2ffdbb5);
    }
    else if (result >= zoomToFitItem && result <= zoomToSelectionItem)
    {
        // The commands stand in the order of the four zoom ids, from zoomToFitItem to
        // zoomToSelectionItem. A new zoom item needs its place in both.
        const juce::CommandID zoomCommands[] = { (juce::CommandID) 0x3f10080f, (juce::CommandID) 0xc0f58084,
                                                 (juce::CommandID) 0xfca9a2cd, (juce::CommandID) 0x80abb0b8 };
        TrackViewHelpers::invokeCommand (zoomCommands[result - zoomToFitItem]);
    }
}

//==============================================================================
ClickTrackVolComp::ClickTrackVolComp (Edit& e)
    : juce::PopupMenu::CustomComponent (true), edit (e)
{
    slider.setSliderStyle (juce::Slider::LinearBar);
    // The slider works in decibels in steps of 0.1, while the edit stores a linear level. The
    // constructor and sliderValueChanged convert between them.
    slider.setRange (-15.0, 3.0, 0.1);
    slider.setTextValueSuffix (" dB");

    // Limiting the level to at least 0.2 keeps the logarithm away from zero. A level of 0.2
    // appears as -14.0 dB, 0.5 as -6.0 dB and 1.0 as 0 dB.
    const auto g = juce::jlimit (0.2f, 1.0f, (float) clickState (edit)[ModelIds::level]);
    // Shown without notifying: a notification would only write the same level back, and
    // could arrive after the menu and its edit have gone.
    slider.setValue (g > 0.0f ? 20.0 * std::log10 ((double) g) : -100.0, juce::dontSendNotification);
    slider.addListener (this);
    addAndMakeVisible (slider);
}

ClickTrackVolComp::~ClickTrackVolComp()
{
    slider.removeListener (this);
}

// This is the size asked of the menu. The width finally given may differ, so resized and paint
// work from the actual bounds.
void ClickTrackVolComp::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = 230;
    idealHeight = 24;
}

void ClickTrackVolComp::resized()
{
    const int w = getWidth(), h = getHeight();
    // The slider takes the right half with a margin of 6 on each side. At 230 by 24 it starts at
    // 121 and is 103 wide and 22 high. The lower limits stop a tiny component from producing
    // negative sizes.
    slider.setBounds (w - w / 2 + 6, 1, std::max (w / 2 - 12, 0), std::max (h - 2, 0));
}

void ClickTrackVolComp::paint (juce::Graphics& g)
{
    auto& lf = getLookAndFeel();
    const int h = getHeight();
    g.setColour (findColour (juce::PopupMenu::textColourId));
    g.setFont (lf.getPopupMenuFont());
    // The label is indented by the component's height and ends where the slider begins. At 230 by
    // 24 it starts at 24 and has 97 to fill, on one line.
    g.drawFittedText (TRANS("Click volume") + ":", h, 0, std::max (0, slider.getX() - h), h,
                      juce::Justification::centredLeft, 1);
}

void ClickTrackVolComp::sliderValueChanged (juce::Slider*)
{
    // Multiplying by 0.05 divides the decibels by 20, the inverse of the constructor's formula: 0
    // dB gives 1.0 and -6 dB about 0.5. The volume is set on each change, so it can be heard while
    // the menu is still open.
    edit.setClickTrackVolume ((float) std::pow (10.0, slider.getValue() * 0.05));
}
}
