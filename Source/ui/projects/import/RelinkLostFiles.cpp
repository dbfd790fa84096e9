// Finding the files of a project's items again after they were moved.
#include "RelinkLostFiles.h"

using namespace quorvelle_engine;

namespace RelinkLostFiles
{
    // Lists the files a project's items refer to, looks for files with the same names in a folder
    // tree, and points items at the matches chosen for them. findFilesToFind builds the list,
    // whose names MissingFileFilter holds for FileScanner to test against. The scanner walks in
    // short slices on a shared thread and sends a change message when paths are added or the walk
    // ends. addMatches then sorts the found paths into the list, and performRelink applies the
    // selected ones.
    juce::String getBareFileName (const juce::String& stored)
    {
        const auto afterLast = [&] (juce::juce_wchar c) { return stored.fromLastOccurrenceOf (juce::String::charToString (c), false, false); };

        // The form of the text decides the separator, not the platform it runs on, so
        // "C:\Takes\kick.wav" gives "kick.wav" on every system, as does "~/Takes/kick.wav".
        if (stored.startsWithChar ('/') || stored[1] == ':' || stored.startsWithChar ('~'))
            return stored[1] == ':' ? afterLast ('\\') : afterLast ('/');

        // Relative references follow: "Takes\kick.wav" is cut at the backslash, and one without
        // any separator is returned whole below.
        if (stored.containsChar ('\\'))
            return afterLast ('\\');

        if (stored.containsChar ('/') || stored.containsChar ('~'))
            return afterLast ('/');

        return stored;
    }

    std::vector<FileToFind> findFilesToFind (Project& project)
    {
        std::vector<FileToFind> result;
        juce::Array<ProjectItemID> ids;
        project.getAllProjectItemIDs (ids);

        for (auto id : ids)
        {
            auto item = project.getProjectItemForID (id);

            if (item == nullptr)
                continue;

            const auto source = item->getSourceFile();
            FileToFind f;
            f.itemID = id;
            f.fileName = getBareFileName (item->getSourceFileName());

            // Without a name there is nothing to search for, so such an item is left out of the
            // list.
            if (f.fileName.isEmpty())
                continue;

            f.isMissing = ! source.existsAsFile();

            // A file that is present stays in the list as its own first match, at index 0, ahead
            // of whatever addMatches appends.
            if (! f.isMissing)
                f.matches.add (source.getFullPathName());

            result.push_back (std::move (f));
        }

        return result;
    }

    //==============================================================================
    MissingFileFilter::MissingFileFilter()  : juce::FileFilter (TRANS("Relink Files Filter")) {}

    void MissingFileFilter::setFileList (const std::vector<FileToFind>& files)
    {
        juce::StringArray newNames;

        for (auto& f : files)
            newNames.add (f.fileName);

        // The names are gathered before locking, so the spin lock covers just the swap. The old
        // names end up in newNames and are freed after the lock is released.
        const juce::SpinLock::ScopedLockType sl (lock);
        names.swapWith (newNames);
    }

    bool MissingFileFilter::isFileSuitable (const juce::File& f) const
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        // The comparison respects case, as the one in addMatches does.
        return names.contains (f.getFileName(), false);
    }

    //==============================================================================
    FileScanner::FileScanner (const MissingFileFilter& f, juce::TimeSliceThread& t)  : filter (f), thread (t) {}

    FileScanner::~FileScanner()
    {
        shouldStop = true;
        thread.removeTimeSliceClient (this);
    }

    void FileScanner::clear()
    {
        // The flag makes a running slice break off early, and removing the client waits for it to
        // return. This must happen without holding lock, because the slice needs it to finish.
        shouldStop = true;
        thread.removeTimeSliceClient (this);

        {
            const juce::ScopedLock sl (lock);
            iterator.reset();
            foldersToWalk.clear();
            foundFiles.clear();
        }

        sendChangeMessage();
    }

    void FileScanner::beginScan (const juce::File& folderToWalk, bool shouldRecurse)
    {
        // Takes the scanner off the thread first, so the fields below are set up with no slice
        // running. If the folder turns out not to be a directory, the scanner stays idle with an
        // empty result.
        clear();

        {
            const juce::ScopedLock sl (lock);
            folder = folderToWalk;
        }

        if (! folderToWalk.isDirectory())
            return;

        {
            const juce::ScopedLock sl (lock);
            recursive = shouldRecurse;
            foldersToWalk.add (folderToWalk);
        }

        // clear left the flag set. It has to be reset before the client is added, or the first
        // slice would break off after one entry and the end of the walk would go unreported.
        shouldStop = false;
        thread.addTimeSliceClient (this);
    }

    bool FileScanner::isScanning() const
    {
        const juce::ScopedLock sl (lock);
        // Between two folders the iterator may be null while others are still queued, so both are
        // checked.
        return iterator != nullptr || ! foldersToWalk.isEmpty();
    }

    juce::File FileScanner::getFolder() const
    {
        const juce::ScopedLock sl (lock);
        return folder;
    }

    juce::StringArray FileScanner::getFoundFiles() const
    {
        const juce::ScopedLock sl (lock);
        return foundFiles;
    }

    int FileScanner::useTimeSlice()
    {
        // A slice ends after 100 steps or about 150 ms, whichever comes first. It returns 0 to be
        // called again at once, or 500 to wait half a second once the walk is over.
        const auto deadline = juce::Time::getMillisecondCounter() + 150;
        bool added = false, ended = false;
        int result = 0;

        for (int budget = 100; budget > 0; --budget)
        {
            // Locked for one step at a time, so that getFoundFiles and isScanning can get in
            // between steps.
            const juce::ScopedLock sl (lock);

            if (iterator == nullptr || *iterator == juce::RangedDirectoryIterator())
            {
                iterator.reset();

                if (foldersToWalk.isEmpty())
                {
                    // The end of the walk is told once, so that a listener can stop
                    // showing that it runs.
                    ended = ! shouldStop.exchange (true);
                    result = 500;
                    break;
                }

                // One folder at a time, without descending: sub-folders are queued unless
                // they are links, which are never followed.
                iterator = std::make_unique<juce::RangedDirectoryIterator> (foldersToWalk.removeAndReturn (0), false, "*",
                                                                            juce::File::findFilesAndDirectories);
                continue;
            }

            const auto f = (*iterator)->getFile();
            // Advanced before the entry is examined, so whichever branch follows, the next step
            // starts on a new entry.
            ++(*iterator);

            if (f.isDirectory())
            {
                if (recursive && ! f.isSymbolicLink())
                    foldersToWalk.add (f);
            }
            else if (filter.isFileSuitable (f) && f.existsAsFile())
            {
                const auto path = f.getFullPathName();

                // Paths that differ only in case count as the same file and are kept once.
                if (! foundFiles.contains (path, true))
                {
                    foundFiles.add (path);
                    added = true;
                }
            }

            if (shouldStop || juce::Time::getMillisecondCounter() > deadline)
                break;
        }

        // Sent at most once per slice and after the lock has been released, however many files
        // were added.
        if (added || ended)
            sendChangeMessage();

        return result;
    }

    //==============================================================================
    bool addMatches (std::vector<FileToFind>& files, const juce::StringArray& found)
    {
        bool changed = false;

        for (auto& f : files)
        {
            for (int i = found.size(); --i >= 0;)
            {
                const auto& path = found[i];

                if (juce::File (path).getFileName() == f.fileName && ! f.matches.contains (path, true))
                {
                    // Matches are only appended, so a selectedMatch index that is already set
                    // keeps pointing at the same path. Files found as a, b are added as b, a.
                    f.matches.add (path);
                    changed = true;
                }
            }
        }

        return changed;
    }

    int performRelink (Project& project, const std::vector<FileToFind>& files, const juce::Array<int>* onlyThese)
    {
        int changed = 0;

        for (int i = (int) files.size(); --i >= 0;)
        {
            // onlyThese holds indices into files, not item ids; null means that all entries are
            // considered.
            if (onlyThese != nullptr && ! onlyThese->contains (i))
                continue;

            const auto& f = files[(size_t) i];

            // An index outside the matches, such as -1, means no choice and skips the entry; with
            // two matches, 0 and 1 are valid.
            if (! juce::isPositiveAndBelow (f.selectedMatch, f.matches.size()))
                continue;

            const juce::File chosen (f.matches[f.selectedMatch]);

            // The file may have gone since the scan found it, in which case the item keeps its old
            // source.
            if (! chosen.existsAsFile())
                continue;

            // The item may have left the project since the list was built; it is then neither
            // changed nor counted.
            if (auto item = project.getProjectItemForID (f.itemID))
            {
                item->setSourceFile (chosen);
                ++changed;
            }
        }

        return changed;
    }
}
