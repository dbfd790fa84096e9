#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/project/quorvelle_ProjectItem.h>
#include <quorvelle_engine/project/quorvelle_ProjectFileFormat.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>

namespace quorvelle_engine
{

class SearchOperation;

//==============================================================================
/** One project file (".quorvelle") and its media items.

    The constructor reads the file's header, properties and item index; an item's record
    is read when the item is first asked for. Every change (Project::changed) schedules a
    save on the message thread, and the project saves when it is destroyed.

    A save writes the whole file anew into a temporary file beside it and moves that over
    the project file only when every write succeeded, so a failed save leaves the previous
    file as it was. A file that is not a project file, or has no index, opens as an
    invalid project (id 0) that is never written; one whose index cannot be read whole
    opens read-only, so that it is never written over with items missing. Either way
    getLoadError tells why.
*/
class Project  : public juce::ReferenceCountedObject,
                 public Selectable,
                 private juce::AsyncUpdater
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Project>;

    explicit Project (const juce::File& projectFile);
    ~Project() override;

    //==============================================================================
    juce::String getSelectableDescription() override;

    /** Marks the project as needing a save and schedules one on the message thread.
        Callable from any thread.
    */
    void changed() override;

    //==============================================================================
    juce::File getProjectFile() const;
    /** The folder that holds the project file. */
    juce::File getProjectFolder() const                 { return getProjectFile().getParentDirectory(); }

    int getProjectId() const noexcept                   { return projectId.load(); }
    bool isValid() const noexcept                       { return getProjectId() != 0; }
    bool isReadOnly() const noexcept                    { return readOnly; }
    bool needsSaving() const noexcept                   { return needsSavingFlag; }

    /** Why the file could not be read, or was read only in part; empty when it was sound
        (or did not exist yet).
    */
    juce::String getLoadError() const                   { return loadError; }

    int getItemIndexOffset() const noexcept             { return itemIndexOffset; }
    int getKeywordIndexOffset() const noexcept          { return keywordIndexOffset; }

    //==============================================================================
    /** Writes the file when the project has changed. True when the file holds the
        project (also when there was nothing to write); false when the project is
        invalid or read-only, an item could not be read, or writing failed.
    */
    bool save();

    /** Gives the project a new random id from 1 to 9999998 that no open project has. */
    void createNewProjectId();

    /** The stream item records are read from (the caller holds the item-table lock). */
    juce::InputStream* getInputStream();

    const juce::CriticalSection& getItemTableLock() const noexcept   { return itemTableLock; }

    //==============================================================================
    ProjectItem::Ptr getProjectItemForID (ProjectItemID);
    ProjectItem::Ptr getProjectItemForFile (const juce::File&);
    void getAllProjectItemIDs (juce::Array<ProjectItemID>&);

    /** The items that the query matches, read from the keyword index of the saved file
        under the file lock; none when the file has no index or it cannot be read (the
        caller saves first for an index that includes the latest changes).
    */
    juce::Array<ProjectItemID> findItemsMatching (const SearchOperation&);
    int getNumProjectItems() const;

    /** Removes the item (deselecting it everywhere, and trashing its file when asked).
        False, with nothing done, when the project is invalid or read-only.
    */
    bool removeProjectItem (ProjectItemID, bool deleteSourceFile);

    /** The new or reused item for a file; null when the project is invalid or read-only. */
    ProjectItem::Ptr createNewItem (const juce::File&, const juce::String& type, const juce::String& name,
                                    const juce::String& description, int category, bool insertAtFront);

    /** Appends an item that was made elsewhere under an id of this project (the items of
        an unpacked archive's project, say). False, with nothing added, when the project
        is invalid or read-only, the id belongs to another project or is 0, an item of
        this project already has the id, or the index is full.
    */
    bool addProjectItem (ProjectItem::Ptr);

    //==============================================================================
    juce::String getProjectProperty (const juce::String& name) const;
    void setProjectProperty (const juce::String& name, const juce::String& value);
    juce::StringPairArray getProjectProperties() const;

    juce::String getName() const                        { return getProjectProperty ("name"); }
    juce::String getDescription() const                 { return getProjectProperty ("description"); }

    /** Stores the first 64 characters as "name" and renames the project file after the
        whole new name (never over an existing file).
    */
    void setName (const juce::String&);

    /** Stores the first 512 characters as "description". */
    void setDescription (const juce::String&);

    //==============================================================================
    /** The folder for a category's media, created when missing. */
    juce::File getDirectoryForMedia (int category) const;

    /** Makes the "Archived", "Exported", "Imported", "Recorded" and "Rendered" folders. */
    void createDefaultFolders();

    /** A new edit item "<name> Edit <n>" with an empty edit file; null on failure. */
    ProjectItem::Ptr createNewEdit();

    /** Moves the files of items that lie inside the project folder into their media
        folders (never over another file).
    */
    void updateItemFileLocations();

    /** Makes the project's edits refer to the new project id wherever they referred to
        the old one, and saves them. Edits that did not load cleanly are left alone.
    */
    void redirectIDsFromProject (int oldProjectId, int newProjectId);

    /** The folder names of the categories, before translation. */
    static juce::String getMediaFolderName (int category);

private:
    struct ItemEntry
    {
        int itemId = 0;
        int fileOffset = 0;
        ProjectItem::Ptr item;
    };

    void handleAsyncUpdate() override;
    void load();
    bool loadItem (ItemEntry&);
    bool loadAllProjectItems();
    void closeStreams();
    void openHeldStream();

    /** The item of an entry, read when needed; one entry at a time under the lock. */
    ProjectItem::Ptr getItemAt (int index);

    mutable juce::CriticalSection fileLock;
    juce::File projectFile;

    std::atomic<int> projectId { 0 };
    mutable juce::CriticalSection propertiesLock;
    juce::StringPairArray properties { false };

    juce::CriticalSection itemTableLock;
    juce::Array<ItemEntry> items;
    int itemIndexOffset = 0, keywordIndexOffset = 0;

    std::atomic<bool> readOnly { false }, needsSavingFlag { false };
    juce::String loadError;

    std::unique_ptr<juce::InputStream> inputStream, heldStream;

    JUCE_DECLARE_NON_COPYABLE (Project)
};

} // namespace quorvelle_engine
