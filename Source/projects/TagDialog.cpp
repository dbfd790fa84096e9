// The "Tags" dialog over loops, presets and plug-ins.

#include "TagDialog.h"
#include "LoopScan.h"

#include <misc/UIInteraction.h>
#include <ui/DrawingHelpers.h>
#include <ui/properties/CustomPropertyComp.h>
#include <ui/properties/StringPropertyComp.h>
#include <ui/settings/LoopSettingsPanel.h>

#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_FileUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

namespace
{
    const char* const tagsRow = "Tags";
    const char* const addTagRow = "Add Tag";

    // Rows are recognised by their translated caption, since the dialog hands captions back rather
    // than ids; the label must therefore be the same constant the row was built from.
    bool isRow (const juce::String& caption, const char* label)    { return caption == translateLabel (PropertyID (label)); }

    /** Offers a tag that only the edited items carry, so that it shows as a button. */
    void offerTag (TagManager& manager, const juce::String& tag)
    {
        // The list is refreshed before the lookup, so that a tag already on offer isn't added a
        // second time as a new one.
        manager.updateTags();

        if (manager.availableTags.contains (tag))
            return;

        manager.newTags.addIfNotAlreadyThere (tag.trim());
        manager.tagsDirty = true;
        manager.sendChangeMessage();
    }

    // True for a file that is one of the folders itself or lies at any depth below one; an empty
    // search path gives false.
    bool isInsideAny (const juce::File& file, const juce::FileSearchPath& folders)
    {
        for (int i = 0; i < folders.getNumPaths(); ++i)
            if (file == folders[i] || file.isAChildOf (folders[i]))
                return true;

        return false;
    }

    /** What to do with loops that lie outside the loop folders: the stored mode, or the
        user's answer to the "Loop Library" question (-1 for Cancel).
    */
    int askWhatToDoWithOutsideLoops()
    {
        // The question box measures itself against a display: without one (a headless
        // run) it goes unanswered, as if cancelled.
        if (! UIInteraction::canShowWindows())
            return -1;

        std::unique_ptr<juce::AlertWindow> box (createAlertWindowWithLookAndFeel (TRANS("Loop Library"),
                                                    TRANS("Some of the selected files are not in the loop library"),
                                                    juce::MessageBoxIconType::InfoIcon, nullptr));
        box->setName (TRANS("Loop Library"));

        // The tick box outlives the window that shows it.
        juce::ToggleButton remember (TRANS("Remember my choice"));
        remember.setSize (200, 20);
        remember.setToggleState (false, juce::dontSendNotification);
        box->addCustomComponent (&remember);
        box->addButton (TRANS("Import"), 1);
        box->addButton (TRANS("Add path"), 2);
        box->addButton (TRANS("Cancel"), 3, juce::KeyPress (juce::KeyPress::escapeKey));

        if (UIInteraction::canShowWindows())
            box->centreAroundComponent (nullptr, box->getWidth(), box->getHeight());

        const int result = UIInteraction::runModalDialog (*box);
        // The tick box is a local declared after the box, so it is destroyed first. It must be
        // taken out here, or the box would be left holding a component that is gone.
        box->removeCustomComponent (0);

        // Cancel (3) and a box dismissed without a button both become -1, and the tick box is not
        // read for them.
        if (result != 1 && result != 2)
            return -1;

        const int choice = result == 1 ? TagDialogueBox::importLoops : TagDialogueBox::addLoopPaths;

        if (remember.getToggleState())
            UserSettings::getInstance().setString ("newLoopmode", juce::String (choice));

        return choice;
    }
}

//==============================================================================
TagDialogueBox::TagDialogueBox (juce::OwnedArray<juce::ValueTree>& itemsToEdit)
    : OkCancelDialogBox (TRANS("Tags"), 24, 16, 25, TRANS("Cancel"), TRANS("OK"))
{
    CRASH_TRACER;
    setName (TRANS("Tags"));
    // Takes the trees over by swapping, so the caller's array no longer holds them afterwards. A
    // ValueTree refers to shared data, so tags written through these items reach the trees they
    // were made from.
    items.swapWith (itemsToEdit);

    // The dialog opens with every tag selected that at least one item carries. Each is offered
    // first, so that the selection finds a button for it.
    const auto allTags = getUnionOfItemTags();

    for (auto& tag : allTags)
        offerTag (tagManager, tag);

    tagManager.selectTags (allTags);

    juce::Array<TaggedLibrary*> libraries;

    for (auto* item : items)
    {
        // Each kind of item brings in its library once: three loops and a preset give two
        // libraries. An item of any other type adds none.
        if (item->hasType (ModelIds::LOOP))         libraries.addIfNotAlreadyThere (&libraryManager->loopLibrary.get());
        else if (item->hasType (ModelIds::PRESET))  libraries.addIfNotAlreadyThere (&libraryManager->presetLibrary.get());
        else if (item->hasType (ModelIds::PLUGIN))  libraries.addIfNotAlreadyThere (&libraryManager->pluginLibrary.get());
    }

    tagManager.setLibraries (libraries);
    // The callback captures this dialog, which is why the destructor resets it.
    tagManager.getPartialTags = [this] { return findPartialTags(); };

    // What was selected on opening counts as untouched.
    tagManager.touchedTags.clear();

    // Here a popup click chooses a tag like a plain click: no "Remove tag".
    tagComponent.canRemoveTags = false;
    tagComponent.content->updateTags();

    auto& set = *internalSelectable->propertySet;
    tagsRowComp = new CustomPropertyComp (PropertyID (tagsRow), TRANS("Existing tags in the library to add"), set.selection);
    tagsRowComp->setContentComponent (&tagComponent);
    set.addProperty (tagsRowComp.get(), 0, 0, 24, 12);
    set.addProperty (new StringPropertyComp (PropertyID (addTagRow), TRANS("Type in a new tag to add and press enter"),
                                             set.selection, false, false, 4.0f),
                     0, 13, 24, 1);
    createButtons();
}

TagDialogueBox::~TagDialogueBox()
{
    // The row lets go of the tag component before the component goes.
    if (tagsRowComp != nullptr)
        tagsRowComp->setContentComponent (nullptr);

    tagManager.getPartialTags = nullptr;
}

// Each tag carried by at least one item, listed once. Duplicates are compared with case, so
// "Drums" and "drums" stay two tags.
juce::StringArray TagDialogueBox::getUnionOfItemTags() const
{
    juce::StringArray tags;

    for (auto* item : items)
        tags.addArray (getTagsFromTree (*item));

    tags.removeDuplicates (false);
    return tags;
}

// Finds the selected tags that only some of the items carry and that the user has not touched.
// With items tagged {bass, dry} and {bass}, the result is {dry}; okPressed() leaves such tags as
// they are on each item.
juce::StringArray TagDialogueBox::findPartialTags()
{
    const auto allTags = getUnionOfItemTags();
    tagManager.updateTags();
    juce::StringArray partial;

    for (auto& tag : tagManager.selectedTags)
    {
        // A touched tag is a deliberate choice for all items, and a tag that no item carries yet
        // was newly picked. Counting either as partial would keep okPressed() from adding it.
        if (tagManager.touchedTags.contains (tag) || ! allTags.contains (tag))
            continue;

        for (auto* item : items)
        {
            if (! getTagsFromTree (*item).contains (tag))
            {
                partial.addIfNotAlreadyThere (tag);
                break;
            }
        }
    }

    return partial;
}

void TagDialogueBox::setProperty (const juce::String& caption, const juce::var& value)
{
    if (! isRow (caption, addTagRow))
        return;

    const auto tag = value.toString().trim();

    // Blanks alone name no tag.
    if (tag.isEmpty())
        return;

    tagManager.addNewTag (tag);
    tagComponent.content->updateTags();
    tagComponent.resized();

    // The component draws "No tags assigned" itself while there are none: the first tag
    // takes that text away.
    tagComponent.repaint();
    refreshDialogPropertyComps (getContentComponent());
}

// Every row reads back as empty: the chosen tags live in the tag manager, and typed text is not
// kept once setProperty() has used it.
juce::var TagDialogueBox::getProperty (const juce::String& caption)
{
    juce::ignoreUnused (caption);
    return juce::String();
}

// Closes without writing to any item. The dialog must live on the heap, and the SafePointer in
// showTagDialogue() becomes null through this delete.
void TagDialogueBox::closeButtonPressed()
{
    delete this;
}

// Deals with edited loops whose files lie outside the loop folders, by copying them in or by
// adding their folders to the search path, then rescans. Presets and plug-ins are ignored.
void TagDialogueBox::bringOutsideLoopsIn()
{
    CRASH_TRACER;
    juce::Array<juce::File> loopFiles;

    for (auto* item : items)
        if (item->hasType (ModelIds::LOOP))
            loopFiles.add (juce::File ((*item)[ModelIds::path].toString()));

    if (loopFiles.isEmpty())
        return;

    juce::SharedResourcePointer<LoopLibrary> loopLibrary;
    juce::FileSearchPath folders (LoopSettingsPanel::getLoopFolders());
    const auto userFolder = LoopSettingsPanel::getUserLoopFolder (false);

    // The user folder counts as a loop folder too, but is added only when it exists as a setting
    // and no listed folder already covers it.
    if (userFolder != juce::File() && ! isInsideAny (userFolder, folders))
        folders.add (userFolder);

    juce::Array<juce::File> outside;
    bool missingEntry = false;

    for (auto& file : loopFiles)
    {
        if (! folders.isFileInPath (file, true))
        {
            outside.add (file);
            continue;
        }

        // One loop without a library entry is enough to call for a scan, so the lookup stops after
        // the first.
        if (! missingEntry && ! loopLibrary->state.getChildWithProperty (ModelIds::path, file.getFullPathName()).isValid())
            missingEntry = true;
    }

    if (outside.isEmpty())
    {
        if (missingEntry)
            scanForLoops (false, false);

        return;
    }

    int mode = UserSettings::getInstance().getInt ("newLoopMode", askForLoops);

    if (mode == askForLoops)
    {
        mode = askWhatToDoWithOutsideLoops();

        // Cancelling the question ends only this step; okPressed() still goes on to store the
        // tags.
        if (mode < 0)
            return;
    }

    if (mode == importLoops)
    {
        const auto target = LoopSettingsPanel::getUserLoopFolder (true);

        for (auto& file : outside)
        {
            // A file of that name already there is kept: the copy gets a numbered name.
            const auto copy = target.getNonexistentChildFile (file.getFileNameWithoutExtension(), file.getFileExtension(), true);

            // A failed copy is only logged: the remaining files are still copied and the scan
            // still runs.
            if (! file.copyFileTo (copy))
                juce::Logger::writeToLog ("Couldn't copy the loop " + file.getFullPathName() + " to " + copy.getFullPathName());
        }
    }
    else if (mode == addLoopPaths)
    {
        juce::StringArray newFolders;

        // Loops sharing a folder add it once: "/a/x.wav", "/a/y.wav" and "/b/z.wav" give "/a;/b",
        // which is joined to the existing paths with one semicolon.
        for (auto& file : outside)
            newFolders.addIfNotAlreadyThere (file.getParentDirectory().getFullPathName());

        auto text = LoopSettingsPanel::getLoopFolders();

        if (! text.endsWith (";"))
            text << ";";

        GlobalFunctions::setProperty ("loopPaths", text + newFolders.joinIntoString (";"));
    }

    scanForLoops (false, false);
}

// Applies the selection to every item: fully selected tags are added, unselected ones removed, and
// partial ones left alone. With items {bass, dry} and {bass} and nothing touched, the first keeps
// "dry" and the second does not gain it.
void TagDialogueBox::okPressed()
{
    CRASH_TRACER;
    bringOutsideLoopsIn();

    if (isCurrentlyModal (false))
        exitModalState (0);

    setVisible (false);

    tagManager.updateTags();
    auto fullTags = tagManager.selectedTags;

    // The check comes first because calling an empty std::function throws.
    if (tagManager.getPartialTags != nullptr)
        for (auto& tag : tagManager.getPartialTags())
            fullTags.removeString (tag);

    tagManager.updateTags();
    // Starts from a copy of all offered tags and takes out the selected ones. Partial tags are
    // still selected, so they leave this list too and are not stripped from the items that have
    // them.
    auto removedTags = tagManager.availableTags;

    for (auto& tag : tagManager.selectedTags)
        removedTags.removeString (tag);

    for (auto* item : items)
    {
        if (! item->isValid())
            continue;

        // Starting from the item's own tags preserves its partial ones.
        auto tags = getTagsFromTree (*item);

        for (auto& tag : fullTags)
            tags.addIfNotAlreadyThere (tag);

        for (auto& tag : removedTags)
            tags.removeString (tag);

        setTagsProperty (*item, tags);
    }

    // Must stay last, as no member may be used after it.
    delete this;
}

//==============================================================================
void showTagDialogue (juce::OwnedArray<juce::ValueTree>& items)
{
    CRASH_TRACER;
    // OK and Cancel delete the dialog while it runs, so it is held by a SafePointer, which tells
    // afterwards whether it still exists.
    juce::Component::SafePointer<TagDialogueBox> dialog (new TagDialogueBox (items));
    dialog->runModal();

    // A run that ended without OK or Cancel (Escape hides the window) changes nothing.
    if (dialog != nullptr)
        delete dialog.getComponent();
}
