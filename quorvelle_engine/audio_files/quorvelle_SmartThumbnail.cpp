// Thumbnails that follow their audio files, and the cache that keeps their data on disk.

#include "quorvelle_SmartThumbnail.h"
#include "quorvelle_AudioFileManager.h"
#include "quorvelle_AudioFormatManager.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_TempDirectoryManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_FileUtilities.h>
#include <quorvelle_engine/model/export/quorvelle_RenderManager.h>

namespace quorvelle_engine
{

// Keeps a clip's waveform in step with its audio file and stores finished levels on disk under the
// file's hash. A SmartThumbnail loads on its first timer tick and passes the reader to its base
// class, which asks the cache for stored levels before it reads any audio. The same timer watches
// for renders and proxy jobs, reloads when one ends, and stops once the levels are complete.
// audioFileChanged and releasedByManager start it again.
QuorvelleThumbnailCache::QuorvelleThumbnailCache()  : juce::AudioThumbnailCache (50) {}
QuorvelleThumbnailCache::~QuorvelleThumbnailCache() = default;

juce::String QuorvelleThumbnailCache::getThumbnailFileName (juce::int64 hash)
{
    // Hash 255 gives "thumbnail_ff.thumb"; a negative hash is written as its 64-bit two's
    // complement, so -1 gives sixteen f digits.
    return "thumbnail_" + juce::String::toHexString ((juce::int64) (juce::uint64) hash).toLowerCase() + ".thumb";
}

juce::File QuorvelleThumbnailCache::getThumbnailFile (const juce::AudioThumbnailBase& thumb, juce::int64 hash)
{
    juce::File folder;

    if (auto* smart = dynamic_cast<const SmartThumbnail*> (&thumb); smart != nullptr && smart->edit != nullptr)
        folder = smart->edit->getTempDirectory (false);
    else if (auto* temp = TempDirectoryManager::getInstance())
        folder = temp->getTempDirectory().getChildFile ("thumbnails");

    if (folder == juce::File())
        return {};

    return folder.getChildFile (getThumbnailFileName (hash));
}

void QuorvelleThumbnailCache::saveNewlyFinishedThumbnail (const juce::AudioThumbnailBase& thumb, juce::int64 hash)
{
    CRASH_TRACER;
    const auto f = getThumbnailFile (thumb, hash);

    // deleteFile also succeeds when there is no such file, so the first save of a hash passes this
    // test.
    if (f == juce::File() || ! f.deleteFile() || ! createFolderWithParents (f.getParentDirectory()))
        return;

    // Written beside the final name and renamed, so that a reader never meets half a file.
    const auto partial = f.getSiblingFile (f.getFileName() + ".partial");
    bool ok = false;

    {
        juce::FileOutputStream out (partial, 16384);

        // FileOutputStream opens an existing file at its end, so a leftover partial file has to be
        // rewound and cut to nothing first. The inner scope closes the stream before the rename.
        if (out.openedOk() && out.setPosition (0) && out.truncate().wasOk())
        {
            thumb.saveTo (out);
            out.flush();
            ok = out.getStatus().wasOk();
        }
    }

    if (! ok || ! partial.moveFileTo (f))
        partial.deleteFile();
}

bool QuorvelleThumbnailCache::loadNewThumb (juce::AudioThumbnailBase& thumb, juce::int64 hash)
{
    CRASH_TRACER;
    const auto f = getThumbnailFile (thumb, hash);

    if (f == juce::File())
        return false;

    // Stored levels count only when they were written after the audio file last was: a
    // file rewritten in the same second as its levels were stored (or at the same time,
    // on a file system that keeps coarse times) is read afresh.
    if (auto* smart = dynamic_cast<SmartThumbnail*> (&thumb))
    {
        if (getModificationTimeNs (f) <= getModificationTimeNs (smart->file.file))
        {
            f.deleteFile();
            return false;
        }
    }

    juce::FileInputStream in (f);
    return in.openedOk() && thumb.loadFrom (in);
}

//==============================================================================
namespace
{
    AudioProxyGenerator* getProxyGenerator()
    {
        if (auto* afm = AudioFileManager::getInstance())
            return &afm->proxyGenerator;

        return nullptr;
    }

    QuorvelleThumbnailCache& getThumbnailCache()
    {
        return *AudioFileManager::getInstance()->thumbnailCache;
    }

    /** A render that writes the file where it lies has written only a part of it. */
    bool isBeingRendered (const AudioFile& f)
    {
        if (auto* afm = AudioFileManager::getInstanceWithoutCreating())
            return afm->cache.isFileBeingWritten (f);

        return false;
    }

    float getRenderProgress (const AudioFile& f)
    {
        if (auto* renders = RenderManager::getInstanceWithoutCreating())
            if (auto job = renders->findJob (f.hash))
                return job->getCurrentTaskProgress();

        return 0.0f;
    }
}

SmartThumbnail::SmartThumbnail (const AudioFile& f, juce::Component& c, Edit* e)
    : QuorvelleThumbnail (256, AudioFileFormatManager::getInstance()->readableFormats, getThumbnailCache()),
      file (f), edit (e), component (c)
{
    // The first load is left to the timer, so the constructor opens no audio file. The 10 ms
    // interval is also the mark by which timerCallback knows that this load is still due, so no
    // other startTimer call here may use it.
    startTimer (10);

    if (auto* afm = AudioFileManager::getInstance())
        afm->activeThumbnails.add (this);
}

SmartThumbnail::~SmartThumbnail()
{
    if (auto* afm = AudioFileManager::getInstanceWithoutCreating())
        afm->activeThumbnails.removeAllInstancesOf (this);

    stopTimer();
    // Emptied here rather than left to the base destructor: a background read that is just
    // finishing may still store its levels, and the cache finds the edit's folder only while this
    // object is a SmartThumbnail.
    clear();
}

void SmartThumbnail::loadFromFile()
{
    std::unique_ptr<juce::AudioFormatReader> reader;

    if (auto* formats = AudioFileFormatManager::getInstance())
        reader = formats->createReaderFor (file.file);

    // The base class takes over the reader. A null one leaves the thumbnail empty, and needsReload
    // is cleared all the same, so a file that cannot be opened is not tried again on every tick.
    setReader (reader.release(), file.hash);
    needsReload = false;
}

void SmartThumbnail::audioFileChanged()
{
    CRASH_TRACER;

    auto* gen = getProxyGenerator();
    const bool rendering = isBeingRendered (file);
    wasGeneratingProxy = rendering || (gen != nullptr && gen->isProxyBeingGenerated (file));

    // No picture is made of a file that is still being written: it would be stored, and
    // shown, as short as the file was then.
    if (file.file.getFullPathName().isEmpty() || ! file.file.exists() || rendering)
        needsReload = true;
    else
        loadFromFile();

    loadingProgress = 0.0f;
    component.repaint();
    // Starts the timer again if a finished load had stopped it, and moves it off the first-load
    // interval.
    startTimer (200);
}

void SmartThumbnail::releasedByManager()
{
    // Dropping the source deletes its reader, so this thumbnail no longer holds the file open.
    clear();
    needsReload = true;
    startTimer (400);
}

void SmartThumbnail::timerCallback()
{
    CRASH_TRACER;

    if (getTimerInterval() == 10)
        audioFileChanged();

    auto* gen = getProxyGenerator();
    const bool rendering = isBeingRendered (file);
    const bool proxyBeingMade = gen != nullptr && gen->isProxyBeingGenerated (file);
    const bool generating = rendering || proxyBeingMade;

    if (generating != wasGeneratingProxy || (needsReload && file.file.exists()))
    {
        wasGeneratingProxy = generating;

        if (generating)
        {
            needsReload = true;
        }
        else
        {
            if (auto* afm = AudioFileManager::getInstance())
                afm->checkFileForChanges (file);

            loadFromFile();
        }

        component.repaint();
    }

    float progress;

    if (generating)
    {
        progress = proxyBeingMade ? gen->getProportionComplete (file) : getRenderProgress (file);
    }
    else
    {
        if (isFullyLoaded())
        {
            component.repaint();

            // An emptied thumbnail counts as fully loaded too (0 finished of 0), so needsReload is
            // what keeps the timer alive while a file is awaited.
            if (! needsReload)
                stopTimer();

            return;
        }

        // At least 1, so that an unknown length does not divide by 0. With 25600 of 102400 samples
        // finished the progress is 0.25.
        const auto total = juce::jmax ((juce::int64) 1, (juce::int64) (getTotalLength() * getSampleRate() + 0.5));
        progress = juce::jlimit (0.0f, 1.0f, (float) ((double) getNumSamplesFinished() / (double) total));
    }

    if (progress != loadingProgress)
    {
        loadingProgress = progress;
        component.repaint();
    }
}

} // namespace quorvelle_engine
