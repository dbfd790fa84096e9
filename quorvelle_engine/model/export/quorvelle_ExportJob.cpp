// Exports an edit or a project with its media into a folder or a project archive.
#include "quorvelle_ExportJob.h"
#include "quorvelle_UsedSourceRegions.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditMediaReferences.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/project/quorvelle_ArchiveFile.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_FileReplacement.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

namespace
{
    /** The references of one object of the edit, as collectReferencedItems gives them. */
    struct References
    {
        // The three arrays run in parallel by index, and the index of an id is also the one
        // replaceReferencedItem takes later. Users check the sizes of starts and lengths before
        // reading them.
        explicit References (Exportable& e)     { e.collectReferencedItems (ids, starts, lengths); }

        juce::Array<ProjectItemID> ids;
        juce::Array<double> starts, lengths;
    };

    // Gives false when there is no project manager or the item has no project, so such an item is
    // planned for copying like an ordinary one.
    bool isInLibraryProject (const ProjectItem& item)
    {
        auto* pm = ProjectManager::getInstance();
        auto project = item.getProject();

        if (pm == nullptr || project == nullptr)
            return false;

        juce::ValueTree node;
        return pm->findNodeForProject (pm->getLibraryProjectsNode(), *project, node);
    }

    /** What the failed list names for an item whose file is missing. */
    juce::String describeMissingFile (const ProjectItem& item)
    {
        const auto f = item.getRelativeFile (item.getFileText());
        return f != juce::File() ? f.getFullPathName() : item.getName();
    }

    /** The path below the folder with "/" separators. */
    juce::String storedPathOf (const juce::File& f, const juce::File& folder)
    {
        // The platform's own separator would otherwise end up in the archive and in the project
        // file: on Windows "Audio\kick.wav" is stored as "Audio/kick.wav".
        return f.getRelativePathFrom (folder).replaceCharacter ('\\', '/');
    }
}

//==============================================================================
ExportJob::ExportJob (Edit* e, const juce::File& folder, Project::Ptr newP, Project::Ptr sourceP,
                      ArchiveFile* a, double handleLength, bool completeFiles, int code,
                      juce::StringArray& toDelete, juce::StringArray& failed,
                      bool includeLibraryFiles, bool keepClips)
    : ThreadPoolJobWithProgress (TRANS("Exporting") + "..."),
      edit (e), workingFolder (folder), newProject (std::move (newP)), sourceProject (std::move (sourceP)),
      archive (a), compressionCode (code), filesToDelete (toDelete), failedFiles (failed), keepAllClips (keepClips)
{
    CRASH_TRACER;
    // Planning reads the edit and the projects, so it happens here, before the job runs. runJob
    // then works from the plan and comes back to this thread just for updateEditAndProject.
    JUCE_ASSERT_MESSAGE_THREAD

    if (edit != nullptr)
        planEditExport (handleLength, completeFiles, includeLibraryFiles);
    else if (sourceProject != nullptr)
        planProjectExport();

    juce::int64 total = 0;

    // Whole file sizes are counted even where a stretch will be cut out, so bytesDone can end
    // below the total. getCurrentTaskProgress makes up for that by reporting 1 once the job has
    // completed.
    for (auto& m : media)
        total += std::max ((juce::int64) 0, m.source.getSize());

    // Packing reads everything once more.
    bytesTotal = std::max ((juce::int64) 1, archive != nullptr ? 2 * total : total);
}

ExportJob::~ExportJob() = default;

juce::String ExportJob::getErrorMessage() const
{
    const juce::ScopedLock sl (messageLock);
    return errorMessage;
}

float ExportJob::getCurrentTaskProgress()
{
    // The limit matters because bytes can be counted twice: a trimmed copy that breaks off
    // part-way is followed by a whole copy of the same source.
    return completed ? 1.0f : juce::jlimit (0.0f, 1.0f, (float) ((double) bytesDone.load() / (double) bytesTotal));
}

// Keeps the first message, which names the cause rather than what followed from it. A stored
// message also acts as a stop sign: the steps of runJob look for it before they go on.
void ExportJob::fail (const juce::String& message)
{
    const juce::ScopedLock sl (messageLock);

    if (errorMessage.isEmpty())
        errorMessage = message;
}

juce::File ExportJob::chooseDestination (const juce::File& folder, const juce::String& fileName)
{
    auto dest = folder.getChildFile (fileName);

    // The planned destinations must be checked as well as the disk, since nothing has been copied
    // yet while the plan is made. Two sources from different folders, both called "kick.wav",
    // would otherwise share one destination.
    auto isTaken = [this] (const juce::File& f)
    {
        for (auto& m : media)
            if (m.destination == f)
                return true;

        return f.exists();
    };

    // Each try starts from the given name, not from the last try, so a third "kick.wav" becomes
    // "kick 3.wav" and not "kick 2 3.wav". The number goes before the extension, which stays as it
    // was.
    for (int n = 2; isTaken (dest); ++n)
        dest = folder.getChildFile (juce::File::createLegalFileName (juce::File (fileName).getFileNameWithoutExtension()
                                                                    + " " + juce::String (n))
                                    + juce::File (fileName).getFileExtension());

    return dest;
}

// Fills in the source side of a plan entry. On false the file is missing and already listed as
// failed, and the caller must drop the entry.
bool ExportJob::startMedia (Media& m, ProjectItemID id, ProjectItem::Ptr item)
{
    m.sourceID = id;
    m.item = item;
    m.source = item->getSourceFile();

    if (m.source.existsAsFile())
        return true;

    failedFiles.add (describeMissingFile (*item));
    return false;
}

//==============================================================================
void ExportJob::planEditExport (double handleLength, bool completeFiles, bool includeLibraryFiles)
{
    juce::Array<Exportable*> exportables;
    getAllExportables (*edit, exportables);

    // First the uses of each item are gathered over the whole edit, then one copy is planned per
    // item. An item that ten clips play is therefore copied once, with a range that covers them.
    UsedSourceRegionList used;
    juce::Array<ProjectItemID> usedWhole, order;

    for (auto* exportable : exportables)
    {
        References refs (*exportable);

        for (int r = 0; r < refs.ids.size(); ++r)
        {
            const auto id = refs.ids.getReference (r);
            order.addIfNotAlreadyThere (id);

            // A use without a positive length says nothing about which part it needs. One such use
            // puts the item in usedWhole, which rules out trimming even when its other uses have
            // known stretches.
            if (r < refs.starts.size() && r < refs.lengths.size() && refs.lengths.getReference (r) > 0.0)
                addUsedSourceRegion (used, id, refs.starts.getReference (r), refs.lengths.getReference (r));
            else
                usedWhole.addIfNotAlreadyThere (id);
        }
    }

    auto* pm = ProjectManager::getInstance();

    for (auto id : order)
    {
        auto item = pm != nullptr ? pm->getProjectItem (id) : nullptr;

        if (item == nullptr)
        {
            failedFiles.add (TRANS("Missing item") + " " + id.toString());
            continue;
        }

        // These ids are remembered because their references stay as they are: updateEditAndProject
        // must not take a clip for broken when its item was left in the library on purpose.
        if (! includeLibraryFiles && isInLibraryProject (*item))
        {
            leftInLibrary.add (id);
            continue;
        }

        Media m;

        if (! startMedia (m, id, item))
            continue;

        const UsedSourceRegion* region = nullptr;

        for (auto* u : used)
            if (u->itemID == id)
                region = u;

        // Only audio is trimmed, and only when every use of it has a known stretch.
        if (! completeFiles && item->isWave() && region != nullptr && ! usedWhole.contains (id))
        {
            auto keep = region->ranges.getFirst();

            // One continuous stretch is kept, since a copy has a single shift for its references.
            // Uses at 2 to 5 s and 20 to 24 s keep 2 to 24 s, the gap included.
            for (auto& r : region->ranges)
                keep = keep.getUnionWith (r);

            // With a handle of 3 s, a stretch of 2 to 24 s becomes 0 to 27 s: the start stops at
            // zero and a negative handle counts as none. An end beyond the file is allowed here,
            // as copyTrimmedAudio limits it to the length it reads.
            m.keep = { std::max (0.0, keep.getStart() - std::max (0.0, handleLength)), keep.getEnd() + std::max (0.0, handleLength) };
            m.wholeFile = false;
        }

        const auto folder = newProject != nullptr ? newProject->getDirectoryForMedia (item->getCategory()) : workingFolder;
        m.destination = chooseDestination (folder, m.wholeFile ? m.source.getFileName()
                                                               : m.source.getFileNameWithoutExtension() + ".wav");
        media.push_back (std::move (m));
    }
}

void ExportJob::planProjectExport()
{
    const auto projectFolder = sourceProject->getProjectFolder();
    projectFileCopy = workingFolder.getChildFile (sourceProject->getProjectFile().getFileName());
    projectId = sourceProject->getProjectId();
    projectProperties = sourceProject->getProjectProperties();

    juce::Array<ProjectItemID> ids;
    sourceProject->getAllProjectItemIDs (ids);

    for (auto id : ids)
    {
        auto item = sourceProject->getProjectItemForID (id);

        if (item == nullptr)
            continue;

        // itemIds, itemRecords and recordMedia get one entry each per item and must stay in step.
        // They are filled before the file is looked for, so an item whose file is missing still
        // appears in the project copy, with its record unchanged.
        itemIds.add (id.getItemID());
        itemRecords.add (item->getRecord());
        recordMedia.add (-1);

        Media m;

        if (! startMedia (m, id, item))
            continue;

        // Files of the project folder keep their place; others go to their kind's folder.
        m.destination = m.source.isAChildOf (projectFolder)
                          ? workingFolder.getChildFile (m.source.getRelativePathFrom (projectFolder))
                          : chooseDestination (workingFolder.getChildFile (Project::getMediaFolderName (item->getCategory())),
                                               m.source.getFileName());

        // Must come before the push, while the size of media is still the index the new entry will
        // get. With four items of which the third has no file, recordMedia ends as 0, 1, -1, 2.
        recordMedia.setUnchecked (recordMedia.size() - 1, (int) media.size());
        media.push_back (std::move (m));
    }
}

//==============================================================================
juce::ThreadPoolJob::JobStatus ExportJob::runJob()
{
    CRASH_TRACER;

    // The plan is worked through once; a later call ends at once without copying again.
    if (hasRun)
        return jobHasFinished;

    hasRun = true;

    // A failure here does not return. The steps below are skipped because of the stored message,
    // and control still reaches the clean-up at the end.
    if (edit == nullptr && sourceProject == nullptr)
        fail (TRANS("Nothing to export"));

    if (! workingFolder.createDirectory())
        fail (TRANS("Couldn't create the target directory"));

    for (auto& m : media)
    {
        if (shouldExit() || getErrorMessage().isNotEmpty())
            break;

        m.copied = copyMedia (m);

        // A file that can't be copied is listed and the export goes on with the next one; a copy
        // broken off by a stop is not a failure of the file.
        if (! m.copied && ! shouldExit())
            failedFiles.add (m.source.getFullPathName());
    }

    if (! shouldExit() && getErrorMessage().isEmpty())
    {
        if (edit != nullptr)
        {
            // The edit and the projects belong to the message thread.
            auto update = [] (void* self) -> void*
            {
                return static_cast<ExportJob*> (self)->updateEditAndProject() ? self : nullptr;
            };

            // Blocks this thread until the function has run, so the message thread must not be
            // waiting for this job at that time. The function takes no captures, hence the job
            // travels as the argument and a null result stands for failure.
            if (juce::MessageManager::getInstance()->callFunctionOnMessageThread (update, this) == nullptr)
                fail (TRANS("Couldn't write the exported edit or its project"));
        }
        else if (! writeProjectFileCopy())
        {
            fail (TRANS("Couldn't write the copy of the project file"));
        }
    }

    // With an archive the folder is just a staging place. It is handed to the caller for deletion
    // whether or not the export succeeds, and not deleted here because fillArchive still reads
    // from it.
    if (archive != nullptr)
        filesToDelete.add (workingFolder.getFullPathName());

    if (! shouldExit() && getErrorMessage().isEmpty() && archive != nullptr)
        fillArchive();

    // The last look at the stop: one seen here undoes the copies even if every step has succeeded.
    // Past this point the result stays.
    if (shouldExit() || getErrorMessage().isNotEmpty())
    {
        removeWhatWasWritten();
        return jobHasFinished;
    }

    completed = true;
    return jobHasFinished;
}

void ExportJob::removeWhatWasWritten()
{
    // The list holds files that were moved into place; folders made on the way are left.
    for (auto& f : filesWritten)
        f.deleteFile();

    filesWritten.clear();

    if (archive != nullptr)
        archive->discard();
}

//==============================================================================
bool ExportJob::copyMedia (Media& m)
{
    if (! m.destination.getParentDirectory().createDirectory())
        return false;

    // Any reason that keeps the audio from being trimmed, such as an unreadable format or an empty
    // range, leads to a whole copy instead. A stop also gives false, which is why it is checked
    // before falling back.
    if (! m.wholeFile && copyTrimmedAudio (m))
        return true;

    if (shouldExit())
        return false;

    // A whole copy has the same times as its source, so references to it need no shift.
    m.startInSource = 0.0;
    return copyWholeFile (m.source, m.destination);
}

bool ExportJob::copyWholeFile (const juce::File& source, const juce::File& dest)
{
    juce::FileInputStream in (source);

    if (in.failedToOpen())
        return false;

    // The data goes to the replacement's file first, and the early returns below leave before
    // replaceTarget. The inner block closes the stream before the move, because some platforms
    // refuse to move an open file.
    FileReplacement replacement (dest);
    bool ok = true;

    {
        juce::FileOutputStream out (replacement.getFile());

        if (out.failedToOpen())
            return false;

        juce::HeapBlock<char> chunk (1 << 20);

        while (ok && ! in.isExhausted())
        {
            if (shouldExit())
                return false;

            const auto n = in.read (chunk, 1 << 20);

            // A negative count must be caught before the cast, which would turn it into a huge
            // size.
            if (n < 0 || ! out.write (chunk, (size_t) n))
                ok = false;

            bytesDone += std::max (0, n);

            // A read that gives nothing ends the loop even if the stream doesn't call itself
            // exhausted; the position check below then decides whether the file was complete.
            if (n == 0)
                break;
        }

        out.flush();
        // The flush comes first so that the status covers data still held in the buffer. Comparing
        // the position with the size catches a source that was read short.
        ok = ok && out.getStatus().wasOk() && in.getPosition() == source.getSize();
    }

    if (! ok || replacement.replaceTarget().failed())
        return false;

    filesWritten.add (dest);
    return true;
}

bool ExportJob::copyTrimmedAudio (Media& m)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (m.source));

    if (reader == nullptr || reader->sampleRate <= 0.0 || reader->numChannels == 0)
        return false;

    const double rate = reader->sampleRate;
    // The start is rounded down and the end up so that no part of a sample in use is lost. At
    // 44100 Hz, 0.50001 to 2.00001 s gives samples 22050 to 88201, the last one excluded.
    const auto first = juce::jlimit ((juce::int64) 0, reader->lengthInSamples, (juce::int64) std::floor (m.keep.getStart() * rate));
    const auto end = juce::jlimit (first, reader->lengthInSamples, (juce::int64) std::ceil (m.keep.getEnd() * rate));

    if (end <= first)
        return false;

    // Eight-bit audio is written with 16 bits, 24 stays 24 and floating point gets 32. A depth the
    // WAV writer doesn't take gives a null writer below, and so a whole copy.
    const int bits = reader->usesFloatingPointData ? 32 : (int) juce::jlimit (16u, 32u, reader->bitsPerSample);
    const auto sourceBytes = std::max ((juce::int64) 1, m.source.getSize());

    FileReplacement replacement (m.destination);

    {
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream> (replacement.getFile());

        if (stream->failedToOpen())
            return false;

        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, reader->numChannels,
                                                                              bits, {}, 0));
        if (writer == nullptr)
            return false;

        // The writer owns the stream from here on. Released any earlier, the stream would leak
        // when no writer was made; kept, it would be deleted twice.
        stream.release();

        constexpr int blockSize = 65536;
        juce::AudioBuffer<float> block ((int) reader->numChannels, blockSize);

        for (auto pos = first; pos < end; pos += blockSize)
        {
            if (shouldExit())
                return false;

            // The last block is usually short: 150000 samples go out as 65536, 65536 and 18928.
            const int n = (int) std::min ((juce::int64) blockSize, end - pos);

            if (! reader->read (&block, 0, n, pos, true, true) || ! writer->writeFromAudioSampleBuffer (block, 0, n))
                return false;

            // Progress is the block's share of the whole source, in bytes: 65536 samples out of
            // 1000000 in a file of 10000000 bytes add 655360.
            bytesDone += (juce::int64) ((double) sourceBytes * n / (double) std::max ((juce::int64) 1, reader->lengthInSamples));
        }

        // Flushed by hand because a failure inside the writer's destructor could not be reported.
        if (! writer->flush())
            return false;
    }

    if (replacement.replaceTarget().failed())
        return false;

    // Taken from the rounded sample, not from the wanted start, so that the shift matches where
    // the copy really begins.
    m.startInSource = (double) first / rate;
    filesWritten.add (m.destination);
    return true;
}

//==============================================================================
bool ExportJob::updateEditAndProject()
{
    CRASH_TRACER;

    if (newProject == nullptr || edit->getEditFile() == juce::File())
        return false;

    // The copies become items of the new project, named and described like the originals.
    juce::Array<ProjectItemID> oldIds, newIds;
    // Parallel to oldIds and newIds: the place in the source, in seconds, where each copy begins.
    juce::Array<double> shifts;

    for (auto& m : media)
    {
        if (! m.copied)
            continue;

        auto item = newProject->createNewItem (m.destination, m.item->getType(), m.item->getName(),
                                               m.item->getDescriptionText().upToFirstOccurrenceOf ("|", false, false),
                                               m.item->getCategory(), true);

        if (item == nullptr)
            return false;

        item->copyNameAndDescriptionFrom (*m.item);

        oldIds.add (m.sourceID);
        newIds.add (item->getID());
        shifts.add (m.startInSource);
    }

    juce::Array<Exportable*> exportables;
    getAllExportables (*edit, exportables);
    juce::Array<Clip*> clipsToRemove;

    for (auto* exportable : exportables)
    {
        References refs (*exportable);

        // Goes from the last reference to the first, so a replacement that changes the list can't
        // move the indexes still to be visited.
        for (int r = refs.ids.size(); --r >= 0;)
        {
            const auto id = refs.ids.getReference (r);
            const int index = oldIds.indexOf (id);

            // A reference without a copy, because its item or file was missing or its copy failed,
            // costs the clip its place unless clips are to be kept. An exportable that is no clip
            // keeps the reference.
            if (index >= 0)
                exportable->replaceReferencedItem (r, newIds.getReference (index), shifts.getReference (index));
            else if (! keepAllClips && ! leftInLibrary.contains (id))
                if (auto* clip = dynamic_cast<Clip*> (exportable))
                    clipsToRemove.addIfNotAlreadyThere (clip);
        }
    }

    // Removed after the walk, since exportables still points at these clips during it. Each is
    // listed once, even with several lost references.
    for (auto* clip : clipsToRemove)
        clip->removeFromParent();

    return edit->writeToFile (edit->getEditFile()) && newProject->save();
}

bool ExportJob::writeProjectFileCopy()
{
    // The records of copied files refer to the copies, by their place in the folder.
    auto records = itemRecords;

    // Works on a copy of the records taken while planning, so the open source project is not
    // touched from this thread. An item without a copied file keeps the path it had.
    for (int i = 0; i < records.size(); ++i)
        if (const int index = recordMedia[i]; index >= 0 && media[(size_t) index].copied)
            records.getReference (i).file = storedPathOf (media[(size_t) index].destination, workingFolder);

    FileReplacement replacement (projectFileCopy);

    {
        juce::FileOutputStream out (replacement.getFile());
        ProjectFileFormat::WrittenLayout layout;

        if (out.failedToOpen() || ! ProjectFileFormat::write (out, projectId, projectProperties, itemIds, records, layout))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    if (replacement.replaceTarget().failed())
        return false;

    filesWritten.add (projectFileCopy);
    return true;
}

bool ExportJob::fillArchive()
{
    CRASH_TRACER;

    // Takes in whatever lies in the folder by now, at any depth, without following links out of
    // it. Sorting makes the order in the archive independent of how the file system lists the
    // files.
    auto files = workingFolder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no);
    files.sort();

    for (auto& f : files)
    {
        // A stop leaves without a message; runJob finds it through its own check and discards the
        // part-filled archive.
        if (shouldExit())
            return false;

        const auto size = f.getSize();

        if (! archive->addFile (f, storedPathOf (f, workingFolder), compressionCode))
        {
            fail (TRANS("Couldn't add XZZX to the archive").replace ("XZZX", f.getFileName()));
            return false;
        }

        bytesDone += size;
    }

    return true;
}

} // namespace quorvelle_engine
