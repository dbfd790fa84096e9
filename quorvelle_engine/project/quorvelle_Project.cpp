/*
 * Keeps a project's table of items, its properties and the file that holds them in step. Loading
 * lists only each item's id and file offset; the record behind an entry is read when something
 * first asks for the item. Changes go through changed(), which sets a flag and schedules a save
 * that rewrites the whole file and refreshes the offsets. itemTableLock guards the table and the
 * streams, fileLock the path and propertiesLock the properties; where the first two are held
 * together, itemTableLock is taken first. A project id of 0 marks a project that cannot be saved
 * or edited.
 */
#include "quorvelle_Project.h"
#include "quorvelle_ProjectManager.h"
#include "quorvelle_ProjectSearch.h"
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditMediaReferences.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_FileReplacement.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle_engine
{

Project::Project (const juce::File& f)  : projectFile (f)
{
    // The held stream keeps the file open between reads; the reading itself goes through the
    // separate buffered stream that getInputStream makes.
    openHeldStream();
    load();
}

Project::~Project()
{
    CRASH_TRACER;
    // Saves first, while the items and streams still exist. The update is cancelled afterwards
    // because a save that fails or refuses leaves it pending, and it must not fire on a destroyed
    // object. Listeners are told before the table is emptied.
    save();
    cancelPendingUpdate();
    notifyListenersOfDeletion();

    {
        const juce::ScopedLock sl (itemTableLock);
        items.clear();
        closeStreams();
    }
}

juce::String Project::getSelectableDescription()
{
    return readOnly ? TRANS("Read-Only Project") : TRANS("Project");
}

// Several changes in quick succession end in one save, because an AsyncUpdater merges triggers
// that are still pending into a single callback on the message thread.
void Project::changed()
{
    needsSavingFlag = true;
    triggerAsyncUpdate();
    Selectable::changed();
}

void Project::handleAsyncUpdate()
{
    save();
}

juce::File Project::getProjectFile() const
{
    // Returns a copy taken under the lock, since setName may swap the path while another thread
    // asks for it.
    const juce::ScopedLock sl (fileLock);
    return projectFile;
}

//==============================================================================
void Project::openHeldStream()
{
    if (heldStream == nullptr)
    {
        auto s = std::make_unique<juce::FileInputStream> (getProjectFile());

        if (s->openedOk())
            heldStream = std::move (s);
    }
}

// Closes both streams, as an open handle can make Windows refuse to replace or move the file. It
// takes no lock itself, so callers hold itemTableLock. Pointers obtained from getInputStream
// dangle afterwards.
void Project::closeStreams()
{
    inputStream.reset();
    heldStream.reset();
}

// Opens the buffered reader on first use and returns null for a missing, empty or unreadable file;
// a later call then tries again. The pointer stays owned by the project and is good only until the
// streams are closed, so callers keep itemTableLock for as long as they read.
juce::InputStream* Project::getInputStream()
{
    const juce::ScopedLock sl (itemTableLock);

    if (inputStream == nullptr)
    {
        const auto f = getProjectFile();

        if (f.getFullPathName().isNotEmpty() && f.existsAsFile() && f.getSize() > 0)
        {
            auto s = std::make_unique<juce::FileInputStream> (f);

            // The buffered stream takes ownership of the released file stream and deletes it with
            // itself.
            if (s->openedOk())
                inputStream = std::make_unique<juce::BufferedInputStream> (s.release(), 16384, true);
        }
    }

    return inputStream.get();
}

void Project::load()
{
    CRASH_TRACER;
    const juce::ScopedLock sl (itemTableLock);

    const auto f = getProjectFile();
    // For a file that does not exist yet, hasWriteAccess looks at the parent folder, so a new
    // project in a writable folder is not read-only.
    readOnly = ! f.hasWriteAccess() || f.isDirectory();
    // Stays 0 when there is nothing to read or the file has no id, and save then refuses until
    // createNewProjectId has run.
    projectId = 0;

    if (auto* in = getInputStream())
    {
        auto contents = ProjectFileFormat::readContents (*in);
        items.clear();

        // The properties are taken over as soon as the file is recognised, even when its project
        // id turns out to be 0; without the magic the current ones stay.
        if (contents.hasMagic)
        {
            const juce::ScopedLock pl (propertiesLock);
            properties = contents.properties;
        }

        if (contents.projectId == 0)
        {
            inputStream.reset();
            loadError = contents.problem.isNotEmpty() ? contents.problem
                                                      : juce::String ("the project file has no project id");
        }
        else
        {
            projectId = contents.projectId;
            itemIndexOffset = contents.itemIndexOffset;
            keywordIndexOffset = contents.keywordIndexOffset;

            // Only id and offset are stored, with an empty item pointer, so opening a large
            // project does not read every record. loadItem fills the pointer on demand.
            for (auto& e : contents.entries)
                items.add ({ e.itemId, e.fileOffset, {} });

            if (contents.damaged)
            {
                // Some of the file's items could not be listed: writing the project
                // would lose them, so it is kept as it is.
                readOnly = true;
                loadError = contents.problem + "; the project is opened read-only";
            }
        }

        if (loadError.isNotEmpty())
            juce::Logger::writeToLog ("*** ERROR: " + f.getFullPathName() + ": " + loadError);
    }

    // Filling the table from the file is not a change, so there is nothing to write back.
    needsSavingFlag = false;
}

// Reads one record and creates its item, leaving the entry as it was on failure. An offset of 0
// marks an item added since the last save, which has no record in the file yet and lives only in
// memory. The caller holds itemTableLock, because both the entry and the stream are shared.
bool Project::loadItem (ItemEntry& entry)
{
    if (entry.fileOffset <= 0)
        return false;

    auto* in = getInputStream();

    if (in == nullptr)
        return false;

    ProjectFileFormat::ItemRecord record;

    if (! ProjectFileFormat::readItemRecord (*in, entry.fileOffset, record))
        return false;

    entry.item = new ProjectItem (ProjectItemID (projectId.load(), entry.itemId), record);
    return true;
}

// Stops at the first record that cannot be read; items loaded up to then stay loaded. After a true
// return no entry has a null item, which save relies on when it asks each one for its record.
bool Project::loadAllProjectItems()
{
    for (auto& e : items)
        if (e.item == nullptr && ! loadItem (e))
            return false;

    return true;
}

bool Project::save()
{
    CRASH_TRACER;

    // A refusal returns false, whereas a project with no pending changes returns true below, as
    // its file is already up to date.
    if (projectId == 0 || readOnly)
        return false;

    if (! needsSavingFlag)
        return true;

    const juce::ScopedLock sl (itemTableLock);

    const auto file = getProjectFile();

    if (! loadAllProjectItems())
    {
        // The new file would list an item whose record it does not hold.
        juce::Logger::writeToLog ("*** ERROR: Couldn't read every item of the project, so it was not saved: "
                                   + file.getFullPathName());
        return false;
    }

    // A change made while the file is written keeps the flag set for the next save.
    needsSavingFlag = false;

    // Sets the flag again, so that changes which did not reach the disk are still written by a
    // later save.
    auto fail = [&] (const juce::String& what)
    {
        needsSavingFlag = true;
        juce::Logger::writeToLog ("*** ERROR: " + what + ": " + file.getFullPathName());
        return false;
    };

    juce::Array<int> ids;
    juce::Array<ProjectFileFormat::ItemRecord> records;

    // Both arrays are filled in table order, and the table stays locked until the new offsets are
    // stored. Entry i, ids[i], records[i] and layout.recordOffsets[i] therefore all mean the same
    // item.
    for (auto& e : items)
    {
        ids.add (e.itemId);
        records.add (e.item->getRecord());
    }

    // The file is put together in memory and replaced in one checked step, so that a full
    // disk leaves the old project file as it was.
    ProjectFileFormat::WrittenLayout layout;
    juce::MemoryOutputStream content;

    if (! ProjectFileFormat::write (content, projectId, getProjectProperties(), ids, records, layout))
        return fail ("Couldn't write the project file");

    // The buffered reader has to go as well as the held stream: it may still hold bytes of the old
    // file, while the offsets stored below belong to the new one.
    closeStreams();
    FileReplacement::removeStrayFiles (file);
    const auto result = FileReplacement::replaceFileContent (file, content.getData(), content.getDataSize());
    const bool moved = result.wasOk();

    if (moved)
    {
        itemIndexOffset = layout.itemIndexOffset;
        keywordIndexOffset = layout.keywordIndexOffset;

        // Entries added since the last save change from offset 0 to a real position here. With the
        // ids 7 and 9 in the table, recordOffsets[0] goes to item 7 and recordOffsets[1] to item
        // 9. After a failed replacement the old offsets are kept, since the old file is still in
        // place.
        for (int i = 0; i < items.size(); ++i)
            items.getReference (i).fileOffset = layout.recordOffsets[i];
    }
    else
    {
        fail ("Couldn't replace the project file (" + result.getErrorMessage() + ")");
    }

    // Reopened after success and failure alike. The buffered reader is left closed until the next
    // read opens it.
    openHeldStream();

    // This save has done the work of a scheduled one. If the flag is set again, by a change made
    // meanwhile or by fail, a pending update is left to run.
    if (! needsSavingFlag)
        cancelPendingUpdate();

    return moved;
}

void Project::createNewProjectId()
{
    int newId = 0;

    for (;;)
    {
        // nextInt returns 0 to 9999998, and 0 is drawn again because it stands for no id, which
        // leaves 1 to 9999998. Without a project manager there is nothing to compare against, and
        // the first non-zero number is taken.
        newId = juce::Random::getSystemRandom().nextInt (9999999);

        if (newId == 0)
            continue;

        bool taken = false;

        if (auto* pm = ProjectManager::getInstance())
        {
            const juce::ScopedLock sl (pm->lock);
            taken = pm->findProjectWithId (newId) != nullptr;
        }

        if (! taken)
            break;
    }

    const juce::ScopedLock sl (itemTableLock);
    projectId = newId;

    // Items read so far take the new project half too.
    for (auto& e : items)
        if (e.item != nullptr)
            e.item->setProjectId (newId);

    // Only marks the project: unlike changed(), this neither schedules a save nor notifies anyone,
    // so the new id reaches the file with the next save.
    needsSavingFlag = true;
}

//==============================================================================
ProjectItem::Ptr Project::getItemAt (int index)
{
    const juce::ScopedLock sl (itemTableLock);

    // An index may be out of date by the time it is used, since the lock is free between
    // getNumProjectItems and this call. Callers that loop over the items must expect an empty
    // pointer, which also stands for an unreadable record.
    if (! juce::isPositiveAndBelow (index, items.size()))
        return {};

    auto& e = items.getReference (index);

    if (e.item == nullptr && ! loadItem (e))
        return {};

    return e.item;
}

ProjectItem::Ptr Project::getProjectItemForID (ProjectItemID id)
{
    const juce::ScopedLock sl (itemTableLock);

    // An id carries a project half and an item half. An item number that exists here is still not
    // found when its project half names another project.
    if (id.getProjectID() != projectId || projectId == 0)
        return {};

    for (int i = items.size(); --i >= 0;)
    {
        auto& e = items.getReference (i);

        if (e.itemId == id.getItemID())
        {
            if (e.item == nullptr && ! loadItem (e))
                return {};

            return e.item;
        }
    }

    return {};
}

ProjectItem::Ptr Project::getProjectItemForFile (const juce::File& f)
{
    const juce::ScopedLock sl (itemTableLock);

    // Has to load each item up to the match, because the table itself holds no file names; the
    // first call on a large project can read many records. Unreadable items are passed over, so
    // one bad record does not hide the rest.
    for (auto& e : items)
    {
        if (e.item == nullptr && ! loadItem (e))
            continue;

        if (e.item->refersToFile (f))
            return e.item;
    }

    return {};
}

// Searches the keyword index stored in the project file, not the items in memory, so items added
// or renamed since the last save are found only after the next one.
juce::Array<ProjectItemID> Project::findItemsMatching (const SearchOperation& query)
{
    CRASH_TRACER;
    juce::Array<ProjectItemID> result;
    ProjectFileFormat::KeywordIndex stored;
    const int id = getProjectId();

    {
        // juce::CriticalSection is re-entrant, so getInputStream can take both locks again on this
        // thread. They are released before the matching starts, which works on the copy in stored
        // and does not hold up other threads.
        const juce::ScopedLock sl (itemTableLock);
        const juce::ScopedLock fl (fileLock);

        if (keywordIndexOffset < 1)
            return result;

        auto* in = getInputStream();

        if (in == nullptr || ! ProjectFileFormat::readKeywordIndex (*in, keywordIndexOffset, stored))
            return result;
    }

    KeywordIndex index;
    index.projectId = id;
    index.entries.ensureStorageAllocated (stored.words.size());

    // The word list and the id lists are parallel: the ids at position i belong to the word at
    // position i.
    for (int i = 0; i < stored.words.size(); ++i)
        index.entries.add ({ stored.words[i], stored.itemIds.getReference (i) });

    for (auto itemId : query.getMatches (index))
        result.add (ProjectItemID (id, itemId));

    return result;
}

void Project::getAllProjectItemIDs (juce::Array<ProjectItemID>& result)
{
    const juce::ScopedLock sl (itemTableLock);

    for (auto& e : items)
        result.add (ProjectItemID (projectId.load(), e.itemId));
}

int Project::getNumProjectItems() const
{
    const juce::ScopedLock sl (itemTableLock);
    return items.size();
}

bool Project::removeProjectItem (ProjectItemID id, bool deleteSourceFile)
{
    CRASH_TRACER;

    if (projectId == 0 || readOnly)
        return false;

    // Holds a reference of its own, so the item outlives its table entry while it is being
    // deselected and removed.
    ProjectItem::Ptr removed;

    {
        const juce::ScopedLock sl (itemTableLock);

        if (id.getProjectID() == projectId)
        {
            for (int i = items.size(); --i >= 0;)
            {
                if (items.getReference (i).itemId == id.getItemID())
                {
                    removed = items.getReference (i).item;

                    // A file that stays where it was keeps its item: the user was told,
                    // and nothing is lost.
                    if (removed != nullptr && deleteSourceFile && ! removed->deleteSourceFile())
                        return false;

                    if (removed != nullptr)
                        for (auto* sm : SelectionManager::getAllSelectionManagers())
                            sm->deselect (removed.get());

                    items.remove (i);
                    break;
                }
            }
        }
    }

    changed();

    // Runs after the table lock is released and the entry is gone, so the manager's lookup no
    // longer finds the removed item here. Without a manager every source counts as missing.
    if (auto* clipboard = Clipboard::getInstance())
        clipboard->checkSourcesStillExist ([] (ProjectItemID itemId)
                                           {
                                               auto* pm = ProjectManager::getInstance();
                                               return pm != nullptr && pm->getProjectItem (itemId) != nullptr;
                                           });

    return true;
}

ProjectItem::Ptr Project::createNewItem (const juce::File& file, const juce::String& type, const juce::String& name,
                                         const juce::String& description, int category, bool insertAtFront)
{
    CRASH_TRACER;

    if (projectId == 0 || readOnly)
        return {};

    // Adding the same file twice gives back the first item as long as the type matches; the same
    // file under another type gets an item of its own.
    if (auto existing = getProjectItemForFile (file))
        if (existing->getID().isValid() && existing->getType() == type)
            return existing;

    ProjectItemID newID;

    {
        const juce::ScopedLock sl (itemTableLock);

        // A file with more entries than its index may hold would read back without items.
        if (items.size() >= ProjectFileFormat::maxItemIndexCount)
            return {};

        // An id of 0 is dropped when the file is read, and a taken id would hide an item.
        auto isTaken = [this] (int itemId)
        {
            for (auto& e : items)
                if (e.itemId == itemId)
                    return true;

            return false;
        };

        do
        {
            newID = ProjectItemID::createNewID (projectId);
        }
        while (newID.getItemID() == 0 || isTaken (newID.getItemID()));
    }

    ProjectItem::Ptr item (new ProjectItem (name, type, description, {}, category, newID));

    {
        const juce::ScopedLock sl (itemTableLock);

        // The offset of 0 tells loadItem that there is no record to read. The item pointer is set
        // from the start, so the entry is usable before the first save.
        if (insertAtFront)
            items.insert (0, { newID.getItemID(), 0, item });
        else
            items.add ({ newID.getItemID(), 0, item });
    }

    item->setSourceFile (file);
    item->getLength();
    changed();
    return item;
}

// Takes an item that already carries an id of this project. An id from another project, an item
// number of 0 or a number already in the table is refused, so after adding item 12 a second item
// 12 returns false and the first stays.
bool Project::addProjectItem (ProjectItem::Ptr item)
{
    CRASH_TRACER;

    if (item == nullptr || projectId == 0 || readOnly)
        return false;

    const auto id = item->getID();

    if (id.getProjectID() != projectId.load() || id.getItemID() == 0)
        return false;

    {
        const juce::ScopedLock sl (itemTableLock);

        if (items.size() >= ProjectFileFormat::maxItemIndexCount)
            return false;

        for (auto& e : items)
            if (e.itemId == id.getItemID())
                return false;

        items.add ({ id.getItemID(), 0, item });
    }

    changed();
    return true;
}

//==============================================================================
juce::String Project::getProjectProperty (const juce::String& name) const
{
    const juce::ScopedLock sl (propertiesLock);
    return properties.getValue (name, {});
}

void Project::setProjectProperty (const juce::String& name, const juce::String& value)
{
    const juce::ScopedLock sl (propertiesLock);
    properties.set (name, value);
}

juce::StringPairArray Project::getProjectProperties() const
{
    const juce::ScopedLock sl (propertiesLock);
    return properties;
}

// Changes the name property first and then tries to rename the file to match, within the same
// folder and with the same extension. When the rename is refused or fails, the project keeps the
// new name with the old file.
void Project::setName (const juce::String& newName)
{
    CRASH_TRACER;

    if (newName == getProjectProperty ("name"))
        return;

    setProjectProperty ("name", newName.substring (0, 64));
    changed();

    auto* pm = ProjectManager::getInstance();

    if (pm != nullptr)
        if (auto& f = ProjectManager::getCallouts().refreshAllProjectLists)
            f();

    {
        const juce::ScopedLock sl (itemTableLock);

        const auto oldFile = getProjectFile();
        const auto newFile = oldFile.getParentDirectory()
                               .getChildFile (juce::File::createLegalFileName (newName) + oldFile.getFileExtension());

        // The table lock is held from here until the stream is reopened, so no other thread can
        // read or save the file halfway through the move.
        closeStreams();

        if (newFile != oldFile)
        {
            // Never over another file: a project of that name may live beside this one.
            if (newFile.exists())
            {
                juce::Logger::writeToLog ("*** ERROR: Couldn't rename the project file, a file of that name exists: "
                                           + newFile.getFullPathName());
            }
            else if (oldFile.moveFileTo (newFile) || oldFile.moveFileTo (newFile))
            {
                // The path changes only once the move has succeeded, so getProjectFile keeps
                // naming the file that exists.
                const juce::ScopedLock fl (fileLock);
                projectFile = newFile;
            }
        }

        openHeldStream();
    }

    if (pm != nullptr)
    {
        juce::ValueTree node;

        // The list entry gets whichever path is current now, which is the old one when the file
        // was not renamed.
        if (pm->findNodeForProject (pm->getListRoot(), *this, node))
            node.setProperty (ModelIds::file, getProjectFile().getFullPathName(), nullptr);

        pm->saveList();
    }
}

void Project::setDescription (const juce::String& text)
{
    setProjectProperty ("description", text.substring (0, 512));
    changed();
}

//==============================================================================
juce::String Project::getMediaFolderName (int category)
{
    switch (category)
    {
        case ProjectItem::recorded:  return "Recorded";
        case ProjectItem::exported:  return "Exported";
        case ProjectItem::archived:  return "Archived";
        case ProjectItem::imported:  return "Imported";
        case ProjectItem::rendered:  return "Rendered";
        case ProjectItem::frozen:    return "Frozen";
        case ProjectItem::video:     return "Movies";
        // Categories without a folder, such as edit, give an empty name, which
        // getDirectoryForMedia turns into the project folder itself.
        default:                     return {};
    }
}

juce::File Project::getDirectoryForMedia (int category) const
{
    const auto projectFolder = getProjectFolder();
    const auto englishName = getMediaFolderName (category);
    auto folder = projectFolder;

    if (englishName.isNotEmpty())
    {
        // Translations come from outside: a translated name must stay one folder name.
        auto name = juce::File::createLegalFileName (TRANS (englishName));

        if (name.isEmpty() || name == "." || name == "..")
            name = englishName;

        folder = projectFolder.getChildFile (name);
    }

    // Asking for a folder also creates it, so the categories that createDefaultFolders leaves out,
    // such as frozen and video, get theirs on first use.
    if (! folder.isDirectory())
        folder.createDirectory();

    return folder;
}

void Project::createDefaultFolders()
{
    for (auto c : { ProjectItem::archived, ProjectItem::exported, ProjectItem::imported,
                    ProjectItem::recorded, ProjectItem::rendered, ProjectItem::edit })
        getDirectoryForMedia (c);
}

// Numbers on from the highest existing edit rather than filling gaps: with "Song Edit 1" and "Song
// Edit 3" present the new one is "Song Edit 4". A name that ends in no number counts as 0, so the
// first edit gets 1.
ProjectItem::Ptr Project::createNewEdit()
{
    CRASH_TRACER;
    const auto prefix = getProjectProperty ("name") + " Edit ";
    int highest = 0;

    for (int i = 0; i < getNumProjectItems(); ++i)
        if (auto item = getItemAt (i))
            if (item->isEdit() && item->getName().startsWithIgnoreCase (prefix))
                highest = juce::jmax (highest, item->getName().getTrailingIntValue());

    const auto name = prefix + juce::String (highest + 1);

    // The project's name is the user's text: it must make one file name in the folder.
    auto file = getProjectFolder().getNonexistentChildFile (juce::File::createLegalFileName (name), ".quorvelleedit", false);

    if (! file.create())
        return {};

    return createNewItem (file, "edit", name, {}, ProjectItem::edit, true);
}

void Project::updateItemFileLocations()
{
    CRASH_TRACER;
    juce::Array<ProjectItemID> ids;
    // Works on a copy of the ids and looks each one up again, so the table is not locked while
    // files are moved, and an item removed in between is skipped.
    getAllProjectItemIDs (ids);

    const auto projectFolder = getProjectFolder();

    for (auto id : ids)
    {
        auto item = getProjectItemForID (id);

        if (item == nullptr)
            continue;

        const auto source = item->getSourceFile();

        // Media kept outside the project folder belongs to the user's own layout and stays where
        // it is. Inside it, an imported "a.wav" lying directly in the project folder moves to the
        // "Imported" folder, or to its translated name.
        if (source == juce::File() || ! source.isAChildOf (projectFolder))
            continue;

        const auto target = getDirectoryForMedia (item->getCategory()).getChildFile (source.getFileName());

        if (target == source)
        {
            item->setSourceFile (target);
            continue;
        }

        // Never over another file.
        if (target.exists())
            continue;

        // The item is pointed at the new place only when the move worked; otherwise it goes on
        // referring to the file where it still is.
        if (source.moveFileTo (target))
            item->setSourceFile (target);
    }
}

// Loads each edit of this project from its file into a temporary Edit, changes the media
// references from the old project id to the new one and writes the edit back. Items that are not
// edits, or whose file is missing, are skipped. The project's own items are not renumbered here;
// createNewProjectId does that.
void Project::redirectIDsFromProject (int oldProjectId, int newProjectId)
{
    CRASH_TRACER;

    for (int i = 0; i < getNumProjectItems(); ++i)
    {
        auto item = getItemAt (i);

        if (item == nullptr || ! item->isEdit())
            continue;

        const auto editFile = item->getSourceFile();

        if (! editFile.existsAsFile())
            continue;

        Edit edit (item->getID(), Edit::roleNotLiveEdit | Edit::roleNoProxies | Edit::roleNoExternalPlugins,
                   nullptr, 1, editFile);

        // Saving an edit that did not load would write an empty edit over it.
        if (edit.loadedFromUnreadableFile())
        {
            juce::Logger::writeToLog ("*** ERROR: Couldn't load the edit to re-point its media: " + editFile.getFullPathName());
            continue;
        }

        redirectMediaReferences (edit, oldProjectId, newProjectId);

        edit.save (false, false, true, false);
    }

    changed();
}

} // namespace quorvelle_engine
