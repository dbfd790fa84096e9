// The "Loop Database" settings page.

#include "LoopSettingsPanel.h"
#include "../properties/ButtonPropertyComp.h"
#include "../properties/PathBoxPropertyComp.h"
#include "../properties/ReorderingPropertyComp.h"

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include "../properties/UIPropertySet.h"
#include "../widgets/MenuHelpers.h"
#include "../../misc/UIInteraction.h"
#include "../../projects/LibraryManager.h"
#include "../../projects/LoopScan.h"
#include "../../misc/SetupTasks.h"
#include "../edit/sidebar/FilePreviewSet.h"

namespace
{
    // Builds the rows of the loop page and connects them to stored values. The rows know nothing
    // of the settings: getProperty supplies what a row shows and setProperty receives what the
    // user did, both finding the row by comparing its translated label, so a label changed in
    // createProperties must be changed in both. Folder paths are kept through GlobalFunctions and
    // the modes, switches and library order in UserSettings, and a value never stored falls back
    // to a default given where it is read.
    juce::String translateLoopText (const char* text)   { return juce::translate (text); }

    // One kind of file in the menu: the text to translate, the key of its on/off setting, and the
    // state that counts while that setting has never been stored.
    struct FileType { const char* text; const char* setting; bool defaultOn; };

    // The position of an entry fixes its menu id, index + 1, and showFileTypesMenu adds "..." to
    // index 4, so moving an entry also moves those dots.
    const FileType fileTypes[] = {
        { "Apple loops", "appleLoops", true },
        { "Acid loops", "acidLoops", true },
        { "REX", "rex", true },
        { "WAV/AIFF", "waveaiff", true },
        { "MP3/Ogg/etc", "mp3oggetc", false },
    };

    bool isBrowseRequest (const juce::var& value)
    {
        // Compares the first seven characters without regard to case: "$BROWSE" with anything
        // after it matches, while a plain path or an empty value does not.
        return value.toString().substring (0, 7).equalsIgnoreCase ("$browse");
    }
}

LoopSettingsPanel::LoopSettingsPanel()
    : PropertySetSettingsPanel ("Loop Database", false)
{
}

LoopSettingsPanel::~LoopSettingsPanel() = default;

juce::String LoopSettingsPanel::getDescription()
{
    return getDescriptionHeader() + "\r\n"
         + translateLoopText ("Here you can add any folders where you have audio loop files and then click 'Scan for Loops' to make them available from the loop-browser.");
}

// The order carries meaning: getProperty picks a text by its number and uses 2, "Ask", when no
// number is stored. Add new choices at the end.
juce::StringArray LoopSettingsPanel::getNewLoopChoices()
{
    return { translateLoopText ("Import"), translateLoopText ("Add path"), translateLoopText ("Ask") };
}

// The position in this list is what gets stored: 0 matches nothing, 1 tempo, 2 pitch, 3 both.
// Reordering would change the meaning of settings already saved.
juce::StringArray LoopSettingsPanel::getPreviewChoices()
{
    return { translateLoopText ("Don't match tempo or pitch"), translateLoopText ("Match tempo"), translateLoopText ("Match pitch"), translateLoopText ("Match tempo and pitch") };
}

void LoopSettingsPanel::createProperties (UIPropertySet& set)
{
    newLoopChoices = getNewLoopChoices();

    set.addFileProperty (PropertyID ("User Loops Path"), translateLoopText ("Folder for user created loops") + "$userloopspath$", 0, 24, false, 5.0f);
    set.addProperty (new PathBoxPropertyComp (PropertyID ("Loop Directories"),
                                              translateLoopText ("Directories to search for loops") + "$loopdirectories$", set.selection, 5.0f),
                     0, 1, 24, 6);

    // Has to be the row added just before the lookup below, which takes the last row of the set as
    // the scan button.
    set.addButtonProperty (PropertyID ("Scan for Loops<p>"), translateLoopText ("Search the loop directories for loops") + "$scanforloops$",
                           3, 0, 8, 8);

    // The first-run loops task points at the scan button.
    if (auto* scanRow = dynamic_cast<ButtonPropertyComp*> (set.rows.getLast().get()))
        SetupTaskManager::getInstance()->attachTaskComponent (SetupTaskManager::loopsTaskId, scanRow->getEditor());

    set.addButtonProperty (PropertyID ("File Types to Add<p>"), translateLoopText ("Sets the file types to search for") + "$loopfiletypes$", 3, 0, 9, 8);
    set.addChoiceProperty (PropertyID ("Add Loops"), newLoopChoices, translateLoopText ("How to handle tagged files") + "$newloops$", 0, 11, 16);

    previewChoices = getPreviewChoices();
    set.addChoiceProperty (PropertyID ("Loop Previewing"), previewChoices, translateLoopText ("loop previewing behaviour"), 0, 12, 16);
    set.addToggleButtonProperty (PropertyID ("Sync Loop Previews to Edit"), translateLoopText ("Enables syncing of audio file previews to playing Edits"), 3, 0, 13, 16);
    set.addProperty (new ReorderingPropertyComp (PropertyID ("Library Order"),
                                                 translateLoopText ("The order in which to display libraries in the search side panel"),
                                                 set.selection, 5.0f),
                     0, 15, 16, 4);
}

//==============================================================================
juce::File LoopSettingsPanel::getDefaultLoopFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("Quorvelle Loops");
}

// Passing false only works out the path, so showing the page or opening the chooser makes no
// folder on the disk; the folder returned may therefore not exist yet.
juce::File LoopSettingsPanel::getUserLoopFolder (bool create)
{
    // Until the user chooses one, the loops the user makes go to a folder of the home
    // folder, inside the default loop folder, so that they are found with the others.
    const juce::File folder (GlobalFunctions::getProperty ("userLoopPaths",
                                                           getDefaultLoopFolder().getChildFile ("User Loops").getFullPathName())
                                 .toString());

    if (create && ! folder.isDirectory())
        folder.createDirectory();

    return folder;
}

juce::String LoopSettingsPanel::getLoopFolders()
{
    return GlobalFunctions::getProperty ("loopPaths", getDefaultLoopFolder().getFullPathName()).toString();
}

// Turns typed text into the stored form: words split at white space, first letter in lower case,
// and each of the three built-in libraries present. "Preset  Foo" becomes "preset foo loop
// plugin", and empty text becomes "loop preset plugin". Unknown words and repeated ones are kept.
juce::String LoopSettingsPanel::normaliseLibraryOrder (const juce::String& typed)
{
    juce::StringArray items;
    items.addTokens (typed, " \t\r\n", {});
    items.removeEmptyStrings();

    for (auto& item : items)
        item = item.substring (0, 1).toLowerCase() + item.substring (1);

    for (auto name : { "loop", "preset", "plugin" })
        if (! items.contains (name))
            items.add (name);

    return items.joinIntoString (" ");
}

//==============================================================================
void LoopSettingsPanel::setProperty (const juce::String& label, const juce::var& value)
{
    auto& settings = UserSettings::getInstance();

    if (label == translateLoopText ("User Loops Path"))
    {
        // The path changes only through the folder chooser; other values sent by this row are
        // ignored.
        if (! isBrowseRequest (value))
            return;

        UIResponder::FileChooserRequest request;
        request.mode = UIResponder::FileChooserRequest::Mode::chooseFolder;
        request.title = translateLoopText ("Select the directory to use") + "...";
        request.initialLocation = getUserLoopFolder (false);
        request.filePatterns = "*";

        const auto chosen = UIInteraction::chooseFiles (request);

        // An empty result means the chooser was cancelled, and the old folder stays.
        if (! chosen.isEmpty())
        {
            GlobalFunctions::setProperty ("userLoopPaths", chosen.getFirst().getFullPathName());
            changed();
        }
    }
    else if (label == translateLoopText ("Loop Directories"))
    {
        GlobalFunctions::setProperty ("loopPaths", value.toString());
    }
    else if (label == translateLoopText ("Add Loops"))
    {
        settings.setString ("newLoopmode", juce::String (getNewLoopChoices().indexOf (value.toString())));
    }
    else if (label == translateLoopText ("File Types to Add") + "<p>")
    {
        showFileTypesMenu();
    }
    else if (label == translateLoopText ("Scan for Loops") + "<p>")
    {
        juce::PopupMenu menu;
        menu.addItem (1, translateLoopText ("Scan for new and changed loops"));
        menu.addItem (2, translateLoopText ("Clear database and rescan all loops"));
        const int chosen = showMenuAtButtonUnderMouse (menu);

        // Item 1 scans at once. Item 2 loses the user's tags, so it scans only after the question
        // is accepted; the && keeps the question from appearing for item 1 or a dismissed menu.
        // The setup task is marked completed only when a scan was asked for.
        const bool clear = chosen == 2;

        if (chosen == 1
             || (clear && UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, translateLoopText ("Rescan loops"),
                                                          translateLoopText ("This will clear your loop database and rescan all loop directories. Any custom loop tags will be lost."))))
        {
            scanForLoops (clear, true);
            SetupTaskManager::getInstance()->setTaskCompleted (SetupTaskManager::loopsTaskId);
        }
    }
    else if (label == translateLoopText ("Loop Previewing"))
    {
        // "Match pitch" is stored as "2". A text not in the list gives -1, which getProperty would
        // show as an empty choice.
        settings.setString ("loopPreviewMode", juce::String (getPreviewChoices().indexOf (value.toString())));
    }
    else if (label == translateLoopText ("Sync Loop Previews to Edit"))
    {
        settings.setString ("loopPreviewsSynced", (bool) value ? "1" : "0");
    }
    else if (label == translateLoopText ("Library Order"))
    {
        const auto order = normaliseLibraryOrder (value.toString());

        // Compared in normalised form, so retyping the same order with other spacing or capitals
        // at the start of words stores nothing and sends no message to the panels.
        if (order != settings.getString ("libraryOrder", "loop preset plugin"))
        {
            settings.setString ("libraryOrder", order);

            // The search panels that hold the libraries re-order them.
            juce::SharedResourcePointer<LibraryManager> libraries;
            libraries->sendChangeMessage();
        }
    }
}

void LoopSettingsPanel::showFileTypesMenu()
{
    auto& settings = UserSettings::getInstance();
    juce::PopupMenu menu;

    // Ids start at 1 because 0 stands for a dismissed menu. The ticks show the present state, with
    // the table's default where nothing is stored.
    for (int i = 0; i < (int) std::size (fileTypes); ++i)
        menu.addItem (i + 1, translateLoopText (fileTypes[i].text) + (i == 4 ? "..." : ""), true,
                      settings.getBool (fileTypes[i].setting, fileTypes[i].defaultOn));

    const auto result = showMenuAtButtonUnderMouse (menu);

    // 0: the menu was dismissed.
    if (result < 1 || result > (int) std::size (fileTypes))
        return;

    // Id 3 is entry 2, "REX". One choice flips one type: if "rex" was never stored, its default of
    // true makes the first click store "0".
    const auto& type = fileTypes[result - 1];
    settings.setString (type.setting, settings.getBool (type.setting, type.defaultOn) ? "0" : "1");
}

juce::var LoopSettingsPanel::getProperty (const juce::String& label)
{
    auto& settings = UserSettings::getInstance();

    if (label == translateLoopText ("User Loops Path"))
        return getUserLoopFolder (false).getFullPathName();

    if (label == translateLoopText ("Loop Directories"))
        return getLoopFolders();

    if (label == translateLoopText ("Add Loops"))
        return getNewLoopChoices()[settings.getInt ("newLoopMode", 2)];

    if (label == translateLoopText ("Loop Previewing"))
        return getPreviewChoices()[settings.getInt ("loopPreviewMode", 3)];

    if (label == translateLoopText ("Sync Loop Previews to Edit"))
        return settings.getBool ("loopPreviewsSynced", true);

    // Capitals are added for display only: "loop preset plugin" is shown as "Loop Preset Plugin",
    // and normaliseLibraryOrder turns the first letters back when the text returns to setProperty.
    if (label == translateLoopText ("Library Order"))
    {
        auto items = FilePreviewSet::getLibraryOrder();

        for (auto& item : items)
            item = item.substring (0, 1).toUpperCase() + item.substring (1);

        return items.joinIntoString (" ");
    }

    // Rows without a stored value, such as the two buttons, get their own label back.
    return label;
}
