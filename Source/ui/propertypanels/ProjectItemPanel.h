// The properties panel of a project's media item (an edit, audio, MIDI or a movie): its
// name, project, file and description, and the buttons of the item's actions.
#pragma once

#include "../properties/UIPropertySet.h"

#include <quorvelle_engine/project/quorvelle_ProjectItem.h>

/** The panel class of a ProjectItem. It copies selected items to the clipboard as a
    clip set that edits paste, and deletes selected items (asking first, and whether
    their files go too).
*/
class ProjectItemSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    /** Appends one "CLIPSET" with a "CLIP" (name, type, source, category, length) for
        each selected audio, MIDI or edit item, in selection order; nothing when no
        item is of those types. An item without a length is copied 5 seconds long; an
        item whose part is marked on the first media preview is copied as that part
        ("offset" and "length").
    */
    void addClipboardEntriesFor (CopyParams&) override;
    void deleteSelected (const quorvelle_engine::SelectableList&, bool partOfCut) override;
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The items the edit of the item refers to, as the edit's clips and plug-ins list
        them (an item referred to twice once).
    */
    static juce::Array<quorvelle_engine::ProjectItemID> findReferencedItems (const quorvelle_engine::ProjectItem& edit);

    /** The user setting that says whether the application minimises itself when a wave
        file is opened in another program.
    */
    static constexpr const char* minimiseOnExternalEditorSetting = "minimiseOnExtEditor";

    /** Renames the item's file in its folder (keeping its extension) and points the item
        at it; a name that makes no file name, a file that is gone, or a clash the user
        does not let it overwrite changes nothing. Asks whether the item takes the new
        name too. True when the file was renamed. Message thread.
    */
    static bool renameSourceFile (quorvelle_engine::ProjectItem&, const juce::String& newName);

private:
    static juce::ReferenceCountedArray<quorvelle_engine::ProjectItem> getProjectItems (const quorvelle_engine::SelectableList&);

    /** The "Edit Audio File" menu of a wave item: a copy of the file as a new item, the
        destructive operations dialogue, opening the file or its folder, and the
        minimise option.
    */
    static void showEditAudioFileMenu (quorvelle_engine::ProjectItem::Ptr);

    /** The "File" row's menu: another file for the item, renaming the file, its folder;
        for an item whose file has gone, the search for it straight away.
    */
    static void showFileMenu (quorvelle_engine::ProjectItem::Ptr);

    /** Copies the files an edit item uses from outside its project into the project,
        asking first whether the edit's clips are pointed at the copies (the edit's tabs
        close first). False when a tab refused to close.
    */
    static bool importExternalFiles (quorvelle_engine::ProjectItem&);

    /** Asks for the file's new name, then renames it. */
    static void askToRenameSourceFile (quorvelle_engine::ProjectItem&);
};
