// The edit's dealings with its project: the project itself, items of other projects,
// the metadata tags and the video file.
#include "quorvelle_EditProjectServices.h"
#include "quorvelle_Edit.h"
#include "quorvelle_EditMediaReferences.h"
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

namespace
{
    // Without a project manager the result is null, which callers test for anyway, so they need no
    // check of their own.
    ProjectItem::Ptr findItem (ProjectItemID id)
    {
        if (auto* pm = ProjectManager::getInstance())
            return pm->getProjectItem (id);

        return {};
    }

    /** The description of an item without its named properties. */
    juce::String plainDescription (const ProjectItem& item)
    {
        // "Drum take|a=1" gives "Drum take"; a text without a bar is returned whole.
        return item.getDescriptionText().upToFirstOccurrenceOf ("|", false, false);
    }

    juce::ValueTree getViewState (const Edit& edit)
    {
        // The tree is invalid when the edit has no VIEWSTATE: reading from it finds no properties,
        // but a writer must check isValid first.
        return edit.state.getChildWithName (ModelIds::VIEWSTATE);
    }

    /** The view state's "videoFileId", written without undo like the rest of the view. */
    void storeVideoItem (Edit& edit, ProjectItemID id)
    {
        auto viewState = getViewState (edit);

        if (viewState.isValid())
            viewState.setProperty (ModelIds::videoFileId, id.toString(), nullptr);
    }
}

//==============================================================================
Project::Ptr Edit::getProject() const
{
    auto* pm = ProjectManager::getInstance();
    const int projectId = itemID.getProjectID();

    // An edit whose id has project id 0 is not looked up; callers must expect null.
    if (pm == nullptr || projectId == 0)
        return {};

    // The lock covers the lookup only; the returned Ptr keeps the project alive after the lock is
    // released.
    const juce::ScopedLock sl (pm->lock);
    return pm->findProjectWithId (projectId);
}

//==============================================================================
int Edit::importItemsFromOtherProjects (bool updateReferences)
{
    // Works in three passes: gather the ids that belong to other projects, make an item in the
    // edit's own project for each, then point the exportables at the new items. The result counts
    // the foreign ids found, not the items imported.
    CRASH_TRACER;

    juce::Array<Exportable*> exportables;
    getAllExportables (*this, exportables);
    const int ownProjectId = itemID.getProjectID();

    juce::Array<ProjectItemID> foreignIds;

    for (auto* exportable : exportables)
    {
        juce::Array<ProjectItemID> ids;
        juce::Array<double> times, lengths;
        exportable->collectReferencedItems (ids, times, lengths);

        // An id used by several clips is listed once, so it is imported once and they share the
        // new item.
        for (auto& id : ids)
            if (id.getProjectID() != ownProjectId)
                foreignIds.addIfNotAlreadyThere (id);
    }

    auto project = getProject();
    juce::Array<ProjectItemID> replacements;
    int numImported = 0;

    for (auto& id : foreignIds)
    {
        ProjectItemID replacement;

        if (auto found = findItem (id); found != nullptr && project != nullptr)
        {
            // The new item refers to the same source file; no file is copied here, unlike in
            // copyInExternalFiles.
            if (auto copy = project->createNewItem (found->getSourceFile(), found->getType(), found->getName(),
                                                    plainDescription (*found), found->getCategory(), true))
            {
                copy->copyNameAndDescriptionFrom (*found);
                replacement = copy->getID();
                ++numImported;
            }
        }

        // Added after a failure too, since the next pass reads both arrays at the same index: if
        // the second of three items is missing, the list is new, invalid, new.
        replacements.add (replacement);
    }

    if (updateReferences && ! foreignIds.isEmpty())
    {
        for (auto* exportable : exportables)
        {
            // Collected per exportable, because the index given to replaceReferencedItem is a
            // position in that exportable's own list.
            juce::Array<ProjectItemID> ids;
            juce::Array<double> times, lengths;
            exportable->collectReferencedItems (ids, times, lengths);

            for (int r = ids.size(); --r >= 0;)
            {
                int index = foreignIds.size();

                // Searches from the end and leaves index at -1 when the id is not a foreign one;
                // such a reference stays as it is.
                while (--index >= 0 && foreignIds.getReference (index) != ids.getReference (r))
                    ;

                // The new item is the whole file again: its media starts where the old one's did.
                if (index >= 0 && replacements.getReference (index).isValid())
                    exportable->replaceReferencedItem (r, replacements.getReference (index), 0.0);
            }
        }
    }

    // This also applies when the edit has no project: foreign ids were found, but none could be
    // imported. The callback may be unset, and then nothing is shown.
    if (numImported < foreignIds.size())
        if (auto& showWarning = ProjectItem::getCallouts().showWarning)
            showWarning (TRANS("Warning"),
                         TRANS("This edit referenced some external clips that didn't exist, so couldn't be imported"));

    return foreignIds.size();
}

int Edit::copyInExternalFiles (bool updateReferences)
{
    CRASH_TRACER;
    auto project = getProject();

    // With no project there is no folder to be outside of, so the answer is the same as when
    // nothing needs copying.
    if (project == nullptr)
        return 0;

    const auto projectFolder = project->getProjectFolder();
    juce::Array<Exportable*> exportables;
    getAllExportables (*this, exportables);

    // The distinct items whose files lie outside the project's folder.
    juce::Array<ProjectItemID> outsideIds;

    for (auto* exportable : exportables)
    {
        juce::Array<ProjectItemID> ids;
        juce::Array<double> times, lengths;
        exportable->collectReferencedItems (ids, times, lengths);

        for (auto& id : ids)
        {
            if (outsideIds.contains (id))
                continue;

            if (auto item = findItem (id))
            {
                const auto file = item->getSourceFile();

                // An item whose file is missing is passed over here, so it is neither counted in
                // the result nor part of the warning.
                if (file.existsAsFile() && ! file.isAChildOf (projectFolder))
                    outsideIds.add (id);
            }
        }
    }

    if (outsideIds.isEmpty())
        return 0;

    const auto destination = project->getDirectoryForMedia (ProjectItem::imported);
    juce::Array<ProjectItemID> replacements;
    int numCopied = 0;

    for (auto& id : outsideIds)
    {
        ProjectItemID replacement;
        auto item = findItem (id);
        // Only the ids were kept, so the item is looked up again. One that is gone by now gives an
        // empty File, fails the next test and counts as not copied.
        const auto source = item != nullptr ? item->getSourceFile() : juce::File();

        if (source.existsAsFile() && destination.createDirectory().wasOk())
        {
            // A name already taken is never overwritten: two outside files both called take.wav
            // end up as two files in the folder.
            const auto target = destination.getNonexistentChildFile (source.getFileNameWithoutExtension(),
                                                                     source.getFileExtension(), true);
            // The copy is written under a ".part" name and renamed when complete, so a copy that
            // breaks off halfway does not stand under the final name.
            const auto partial = target.getSiblingFile (target.getFileName() + ".part").getNonexistentSibling (false);

            if (source.copyFileTo (partial) && partial.moveFileTo (target))
            {
                if (auto copy = project->createNewItem (target, item->getType(), item->getName(),
                                                        plainDescription (*item), ProjectItem::imported, true))
                {
                    copy->copyNameAndDescriptionFrom (*item);
                    replacement = copy->getID();
                    ++numCopied;
                }
                else
                {
                    // Without a project item nothing would refer to the new file, so it is removed
                    // again.
                    target.deleteFile();
                }
            }
            else
            {
                // Reached when either the copy or the rename failed; the source file is still in
                // its place.
                partial.deleteFile();
            }
        }

        // An invalid entry holds the place of a failed copy, which keeps the indices equal to
        // those of outsideIds.
        replacements.add (replacement);
    }

    if (updateReferences)
    {
        for (auto* exportable : exportables)
        {
            juce::Array<ProjectItemID> ids;
            juce::Array<double> times, lengths;
            exportable->collectReferencedItems (ids, times, lengths);

            for (int r = ids.size(); --r >= 0;)
            {
                // The index is -1 for an item that lies inside the project folder, and its
                // reference is kept.
                const int index = outsideIds.indexOf (ids.getReference (r));

                // The new item is the whole file again: its media starts where the old one's did.
                if (index >= 0 && replacements.getReference (index).isValid())
                    exportable->replaceReferencedItem (r, replacements.getReference (index), 0.0);
            }
        }
    }

    // With five outside items of which three were copied, the warning is shown and the result is
    // still 5.
    if (numCopied < outsideIds.size())
        if (auto& showWarning = ProjectItem::getCallouts().showWarning)
            showWarning (TRANS("Warning"), TRANS("Some of the files this edit uses from outside its project couldn't be copied into it"));

    return outsideIds.size();
}

void Edit::updateProjectItemLength()
{
    if (auto item = findItem (itemID))
    {
        const double editLength = getLength();

        // Differences of up to a millisecond are ignored, so rounding does not mark the item as
        // changed: 12.0004 against a stored 12.0 is left, 12.002 is written.
        if (std::abs (item->getLengthInSeconds() - editLength) > 0.001)
        {
            item->setLength (editLength);
            item->markChanged();
        }
    }
}

//==============================================================================
EditMetadata getEditMetadata (const Edit& edit)
{
    const auto tags = edit.state.getChildWithName (ModelIds::ID3VORBISMETADATA);

    auto text = [&tags] (const juce::Identifier& name, const juce::String& defaultValue)
    {
        // Without the metadata element the tree is invalid and has no properties, so each tag
        // takes its default. A tag stored as empty text stays empty, since the default only
        // replaces an absent one.
        return tags.hasProperty (name) ? tags.getProperty (name).toString() : defaultValue;
    };

    const int year = juce::Time::getCurrentTime().getYear();

    EditMetadata m;
    m.artist      = text (ModelIds::artist, {});
    m.title       = text (ModelIds::title, {});
    m.album       = text (ModelIds::album, {});
    m.date        = text (ModelIds::date, juce::String (year > 0 ? year : 1900));
    m.genre       = text (ModelIds::genre, {});
    m.comment     = text (ModelIds::comment, {});
    m.trackNumber = text (ModelIds::trackNumber, "1");
    return m;
}

void setEditMetadata (Edit& edit, const EditMetadata& m)
{
    auto tags = edit.state.getChildWithName (ModelIds::ID3VORBISMETADATA);

    if (! tags.isValid())
        return;

    // The table holds pointers into ModelIds and m, so no text is copied to build it.
    const std::pair<const juce::Identifier*, const juce::String*> fields[] =
        { { &ModelIds::album, &m.album }, { &ModelIds::artist, &m.artist }, { &ModelIds::comment, &m.comment },
          { &ModelIds::date, &m.date }, { &ModelIds::genre, &m.genre }, { &ModelIds::title, &m.title },
          { &ModelIds::trackNumber, &m.trackNumber } };

    for (auto& [name, value] : fields)
    {
        const auto current = tags.getProperty (*name);

        // Text that is already stored is not written again. An absent tag is not a string, so it
        // passes this test and is stored even when its value is empty.
        if (current.isString() && current.toString() == *value)
            continue;

        // A number that initialisation stored compares equal to its digits: it is
        // taken away first, so that the text replaces it.
        if (tags.hasProperty (*name) && ! current.isString() && current.toString() == *value)
            tags.removeProperty (*name, nullptr);

        // No undo manager is given, so undoing does not bring former tags back.
        tags.setProperty (*name, *value, nullptr);
    }
}

//==============================================================================
juce::File getEditVideoFile (const Edit& edit)
{
    const auto id = ProjectItemID::fromProperty (getViewState (edit), ModelIds::videoFileId);

    if (id.isValid())
        if (auto item = findItem (id))
            return item->getSourceFile();

    return {};
}

void setEditVideoFile (Edit& edit, const juce::File& newFile, const juce::String& description)
{
    CRASH_TRACER;

    // Files differ as the file system tells them apart: on Linux "Take.mov" and "take.mov"
    // are two films.
    if (newFile == getEditVideoFile (edit))
        return;

    // Cleared first, so that when no project or item can be had the edit names no video at all,
    // not the previous one.
    storeVideoItem (edit, ProjectItemID());

    auto project = edit.getProject();

    if (project == nullptr)
        return;

    auto item = project->getProjectItemForFile (newFile);

    if (item == nullptr)
        item = project->createNewItem (newFile, "video", newFile.getFileNameWithoutExtension(), description,
                                       ProjectItem::video, false);

    if (item != nullptr)
        storeVideoItem (edit, item->getID());
}

void loadOldVideoInfo (Edit& edit, const juce::XmlElement& root)
{
    CRASH_TRACER;

    // The presence of the property counts, not whether its id is valid. Clearing a video stores an
    // invalid id, and this test keeps the old path from bringing that video back.
    if (getViewState (edit).hasProperty (ModelIds::videoFileId))
        return;

    const juce::XmlElement* viewState = nullptr;

    // The tag is matched in any letter case, and the first match is used.
    for (auto* child : root.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (ModelIds::VIEWSTATE.toString()))
        {
            viewState = child;
            break;
        }

    if (viewState == nullptr)
        return;

    const auto path = viewState->getStringAttribute (ModelIdsExtra::videoFile);

    // Only a full path names a file; anything else in an old file is not followed.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return;

    const juce::File file (path);

    // A missing file gets no item and the property stays absent, so a later load can still pick
    // the video up.
    if (! file.existsAsFile())
        return;

    if (auto project = edit.getProject())
        if (auto item = project->createNewItem (file, "video", file.getFileNameWithoutExtension(), {},
                                                ProjectItem::video, false))
            storeVideoItem (edit, item->getID());
}

} // namespace quorvelle_engine
