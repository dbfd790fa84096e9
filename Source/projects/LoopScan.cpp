// The loop scan.

#include "LoopScan.h"

#include <ui/settings/LoopSettingsPanel.h>

#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <unordered_map>

using namespace quorvelle_engine;

// Set and cleared by readTempoAndKey. It is an ordinary property of the LOOP, so it is saved with
// the library.
const juce::Identifier LoopScanJob::unreadable ("unreadable");

namespace
{
    // Gives size and time in the form that addLoopFile stores, time cut to whole seconds. runJob
    // compares these values to find changed files, so both places must round alike.
    void fillFileDetails (juce::ValueTree& loop, const juce::File& file)
    {
        const bool examinable = file.existsAsFile();
        loop.setProperty (ModelIds::size, examinable ? file.getSize() : (juce::int64) 0, nullptr);
        loop.setProperty (ModelIds::time, examinable ? (file.getLastModificationTime().toMilliseconds() / 1000) * 1000
                                                     : (juce::int64) 0, nullptr);
    }

    // Opens the file to read its metadata, which costs far more than a look at the extension. A
    // file that no reader can be made for counts as not having the value.
    bool hasMetadataValue (const juce::File& file, const char* key)
    {
        auto reader = createReaderForFile (file);
        return reader != nullptr && reader->metadataValues.getValue (key, {}).isNotEmpty();
    }

    /** Installs the scanned tree, keeping what the library gained while the scan ran:
        tags given meanwhile and loops added meanwhile (unless the database was cleared).
    */
    struct InstallScannedTree  : public MessageThreadCallback
    {
        InstallScannedTree (juce::ValueTree& t, bool c) : tree (t), cleared (c) {}
        // The callback uses a reference to the job's tree, so a call still pending must be
        // cancelled before this object goes.
        ~InstallScannedTree() override    { cancelPendingCallback(); }

        void performCallback() override
        {
            // Looks up the library without creating one: if it has gone meanwhile, the result of
            // the scan is dropped.
            auto* library = TaggedLibrary::findExisting<LoopLibrary>();

            if (library == nullptr)
                return;

            // After a clearing scan the old entries must not come back, and without a valid state
            // there is nothing to merge; in both cases the scanned tree goes in as it is.
            if (! cleared && library->state.isValid())
            {
                // One look-up per entry, so that a big library does not hold up the
                // message thread here.
                std::unordered_map<juce::String, juce::ValueTree> scannedByPath;

                // If two entries share a path, emplace keeps the first, and the merge below works
                // on that one.
                for (const auto& c : tree)
                    scannedByPath.emplace (c[ModelIds::path].toString(), c);

                for (const auto& current : library->state)
                {
                    const auto path = current[ModelIds::path].toString();
                    const auto found = scannedByPath.find (path);
                    auto scanned = found != scannedByPath.end() ? found->second : juce::ValueTree();

                    if (! scanned.isValid())
                    {
                        // The scan does not know this entry, for instance because it was added
                        // while the scan ran. It is kept if its file exists, as a copy because a
                        // ValueTree node can have only one parent.
                        if (juce::File (path).existsAsFile())
                            tree.appendChild (current.createCopy(), nullptr);

                        continue;
                    }

                    // Scanned tags come first, then those of the library that are missing: Bass
                    // from the scan with Bass and Dark from the library gives Bass, Dark.
                    auto tags = getTagsFromTree (scanned);

                    for (auto& tag : getTagsFromTree (current))
                        tags.addIfNotAlreadyThere (tag);

                    setTagsProperty (scanned, tags);
                }
            }

            // Installed after the merge, so the library receives the finished tree in one step.
            library->setLibraryTree (tree);
        }

        juce::ValueTree& tree;
        const bool cleared;
    };
}

//==============================================================================
void scanForLoops (bool clearDatabase, bool showMessages)
{
    CRASH_TRACER;
    auto* manager = BackgroundJobManager::getInstance();

    {
        auto& pool = manager->getThreadPool();

        for (int i = 0; i < pool.getNumJobs(); ++i)
        {
            // The job type is what marks a running scan; other jobs in the pool do not stand in
            // the way.
            if (dynamic_cast<LoopScanJob*> (pool.getJob (i)) != nullptr)
            {
                showBubbleMessageError (TRANS("Loop scan in progress, cancel the current scan to start a new one"));
                return;
            }
        }
    }

    juce::SharedResourcePointer<LoopLibrary> library;
    // The job gets a deep copy, so its thread can change entries while the message thread goes on
    // using the library's own tree. If the library is not loaded yet the scan starts empty, and
    // InstallScannedTree merges in whatever has been loaded by the end.
    auto* job = new LoopScanJob (clearDatabase || ! library->state.isValid() ? juce::ValueTree()
                                                                             : library->state.createCopy(),
                                 clearDatabase, showMessages);

    if (showMessages)
        showBubbleMessageError (TRANS("Loop scan started (see task list for progress)"));

    TaggedLibrary::startBackgroundJob (job);
}

//==============================================================================
LoopScanJob::LoopScanJob (juce::ValueTree startingTree, bool clearDatabase, bool messages)
    : ThreadPoolJobWithProgress (TRANS("Scanning for loops")),
      tree (startingTree.hasType (ModelIds::LOOPS) ? startingTree : juce::ValueTree (ModelIds::LOOPS)),
      cleared (clearDatabase), showMessages (messages)
{
}

LoopScanJob::~LoopScanJob()
{
    // Shown from the destructor, so it also appears when the scan was stopped early.
    if (showMessages)
        showBubbleMessageError (TRANS("Finished loop scan"));   // posts to the message thread
}

// The key names are what the stored settings are found by, so a renamed key would fall back to its
// default. All groups but the last are on by default.
LoopScanJob::FileGroups LoopScanJob::FileGroups::fromUserSettings()
{
    auto& settings = UserSettings::getInstance();
    FileGroups groups;
    groups.rex        = settings.getBool ("rex", true);
    groups.appleLoops = settings.getBool ("appleLoops", true);
    groups.acidLoops  = settings.getBool ("acidLoops", true);
    groups.waveAiff   = settings.getBool ("waveaiff", true);
    groups.others     = settings.getBool ("mp3oggetc", false);
    return groups;
}

bool LoopScanJob::FileGroups::keeps (const juce::File& f) const
{
    if (rex && f.hasFileExtension ("rex;rcy;rx2"))                 return true;
    if (appleLoops && f.hasFileExtension ("caf"))                  return true;

    // With waveAiff on, every AIFF file is kept without being opened. With only appleLoops on, the
    // file is opened and must carry the Apple loop entry.
    if ((appleLoops || waveAiff) && f.hasFileExtension ("aiff;aif"))
        return waveAiff || hasMetadataValue (f, "apple denominator");

    // Works like the AIFF test. Both return at once, so a plain WAV turned down here is not looked
    // at again under "others".
    if ((acidLoops || waveAiff) && f.hasFileExtension ("wav;w64"))
        return waveAiff || hasMetadataValue (f, "acid denominator");

    // "caf" stands here as well, so such files are kept when appleLoops is off but others is on.
    return others && f.hasFileExtension ("ogg;mp3;flac;au;voc;caf");
}

void LoopScanJob::readTempoAndKey (juce::ValueTree& loop)
{
    const juce::File file (loop[ModelIds::path].toString());
    const auto info = AudioFileInfo::readFrom (AudioFile (file));

    // A damaged file stays listed, marked, and the scan goes on.
    if (info.sampleRate <= 0 || info.lengthInSamples <= 0)
    {
        loop.setProperty (unreadable, true, nullptr);
        // The tempo belonged to contents that can no longer be read, so it goes when the mark is
        // set.
        loop.removeProperty (ModelIds::bpm, nullptr);
        return;
    }

    // A file that was damaged at an earlier scan and reads well now loses its mark.
    loop.removeProperty (unreadable, nullptr);

    // The file's own loop information first; the engine's beat detection otherwise.
    double bpm = 0;

    // Beats per second become beats per minute: 1.5 * 60 = 90, stored below as the text "90.00".
    if (info.loopInfo.isLoopable())
        bpm = info.loopInfo.getBeatsPerSecond (info) * 60.0;
    else
    {
        AudioClipBase::TempoDetectTask detection (file);
        // Called directly, so the detection runs on the scan's own thread and is finished before
        // its result is read.
        detection.runJob();

        if (detection.ok)
            bpm = detection.bpm;
    }

    // Zero means that neither source gave a tempo, and no property is written for it.
    if (bpm > 0)
        loop.setProperty (ModelIds::bpm, juce::String (bpm, 2), nullptr);

    // MIDI notes run from 0 to 127; a value outside that range is not stored.
    if (const auto root = info.loopInfo.getRootNote(); root >= 0 && root < 128)
        loop.setProperty (ModelIds::rootNote, root, nullptr);
}

// Works in four quarters of progress: matching files to entries, adding new ones, comparing known
// ones, reading tags and tempo. The library is touched only at the end, so each early return for a
// stop request simply abandons the job's own tree.
juce::ThreadPoolJob::JobStatus LoopScanJob::runJob()
{
    CRASH_TRACER;
    const auto start = juce::Time::getMillisecondCounter();

    setJobName (TRANS("Preparing loop database for scan"));

    // Counts down because removing a child shifts the ones after it. Entries without a path are
    // dropped too.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        const auto path = tree.getChild (i)[ModelIds::path].toString();

        if (path.isEmpty() || ! juce::File (path).existsAsFile())
            tree.removeChild (i, nullptr);
    }

    setJobName (TRANS("Searching for loops"));
    juce::FileSearchPath folders (LoopSettingsPanel::getLoopFolders());
    folders.removeRedundantPaths();
    const auto userFolder = LoopSettingsPanel::getUserLoopFolder (false);
    bool userInside = false;

    for (int i = 0; i < folders.getNumPaths(); ++i)
        userInside = userInside || userFolder == folders[i] || userFolder.isAChildOf (folders[i]);

    // The user's folder is added only if no listed folder contains it, which avoids walking it
    // twice. An empty File means there is no such folder.
    if (! userInside && userFolder != juce::File())
        folders.add (userFolder);

    juce::Array<juce::File> files;

    for (int i = 0; i < folders.getNumPaths(); ++i)
    {
        // Links are followed, but a folder reached twice (a link loop) is listed once.
        for (const auto& entry : juce::RangedDirectoryIterator (folders[i], true, "*.*", juce::File::findFiles, juce::File::FollowSymlinks::noCycles))
        {
            files.add (entry.getFile());

            if (shouldExit())
                return jobHasFinished;
        }
    }

    const auto groups = FileGroups::fromUserSettings();

    // The exit test comes after every file because keeps may have to open it, which makes this
    // pass slow for large folders.
    for (int i = files.size(); --i >= 0;)
    {
        if (! groups.keeps (files.getReference (i)))
            files.remove (i);

        if (shouldExit())
            return jobHasFinished;
    }

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });

    // The comparison minds case, so paths that differ only in case stay separate entries.
    for (int i = files.size(); --i >= 1;)
        if (files.getReference (i).getFullPathName() == files.getReference (i - 1).getFullPathName())
            files.remove (i);

    juce::Array<juce::ValueTree> unmatched, matched, toRead;
    juce::StringArray newPaths;

    for (const auto& child : tree)
        unmatched.add (child);

    for (int i = 0; i < files.size(); ++i)
    {
        const auto path = files.getReference (i).getFullPathName();
        bool found = false;

        // A found entry leaves the unmatched list, so it is matched once and later searches are
        // shorter. Entries still unmatched at the end stay in the tree unread: their files exist,
        // but outside the searched folders or the enabled groups.
        for (int j = unmatched.size(); --j >= 0;)
        {
            if (unmatched.getReference (j)[ModelIds::path].toString() == path)
            {
                matched.add (unmatched.removeAndReturn (j));
                found = true;
                break;
            }
        }

        if (! found)
            newPaths.add (path);

        // With 200 files, the 40th gives 0.25 * 40 / 200 = 0.05. An empty list does not enter the
        // loop, so there is no division by zero.
        progress = 0.25f * (float) (i + 1) / (float) files.size();

        if (shouldExit())
            return jobHasFinished;
    }

    if (! newPaths.isEmpty())
    {
        setJobName (TRANS("Adding files"));

        for (int i = 0; i < newPaths.size(); ++i)
        {
            juce::ValueTree loop (ModelIds::LOOP);
            loop.setProperty (ModelIds::path, newPaths[i], nullptr);
            fillFileDetails (loop, juce::File (newPaths[i]));
            tree.appendChild (loop, nullptr);
            // Copies of a ValueTree share one node, so what the last pass writes through this list
            // lands in the tree itself.
            toRead.add (loop);
            progress = 0.25f + 0.25f * (float) (i + 1) / (float) newPaths.size();

            if (shouldExit())
                return jobHasFinished;
        }
    }

    for (int i = matched.size(); --i >= 0;)
    {
        auto child = matched.getReference (i);
        juce::ValueTree now (ModelIds::LOOP);
        fillFileDetails (now, juce::File (child[ModelIds::path].toString()));

        // The casts bring both sides to one type: values loaded from XML are text, while the fresh
        // ones are numbers. A difference in either size or time is enough to have the file read
        // again.
        if ((juce::int64) now[ModelIds::size] != (juce::int64) child[ModelIds::size]
             || (juce::int64) now[ModelIds::time] != (juce::int64) child[ModelIds::time])
        {
            child.setProperty (ModelIds::size, now[ModelIds::size], nullptr);
            child.setProperty (ModelIds::time, now[ModelIds::time], nullptr);
            toRead.add (child);
        }

        // The index runs down, so the number done is size minus i: with 4 matched entries the
        // first step has i = 3 and gives 0.5 + 0.25 / 4 = 0.5625.
        progress = 0.5f + 0.25f * (float) (matched.size() - i) / (float) matched.size();

        if (shouldExit())
            return jobHasFinished;
    }

    setJobName (TRANS("Scanning files for tags"));

    for (int i = toRead.size(); --i >= 0;)
    {
        auto child = toRead.getReference (i);
        // Adds to the tags already there, so a changed file keeps what the user gave it.
        LoopLibrary::updateLoopTags (child);
        readTempoAndKey (child);
        progress = 0.75f + 0.25f * (float) (toRead.size() - i) / (float) toRead.size();

        if (shouldExit())
            return jobHasFinished;
    }

    {
        InstallScannedTree handOver (tree, cleared);
        handOver.triggerAndWaitForCallback();

        // If the callback did not run, nothing was installed, so the line reporting a finished
        // scan is left out.
        if (! handOver.hasCallbackRun())
            return jobHasFinished;
    }

    const auto seconds = (juce::Time::getMillisecondCounter() - start) / 1000.0;
    const auto line = "LoopLibrary scanned " + juce::String (tree.getNumChildren()) + " loops in "
                        + juce::RelativeTime (seconds).getDescription ("0");

    if (auto* logger = juce::Logger::getCurrentLogger())
        logger->writeToLog (line);
    else
        std::cerr << line << std::endl;

    return jobHasFinished;
}
