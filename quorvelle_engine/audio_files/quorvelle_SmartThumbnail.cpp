// Thumbnails that follow their audio files, and the cache that keeps their data on disk.

#include "quorvelle_SmartThumbnail.h"
#include "quorvelle_AudioFileManager.h"
#include "quorvelle_AudioFormatManager.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_TempDirectoryManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_FileUtilities.h>

namespace quorvelle_engine
{

QuorvelleThumbnailCache::QuorvelleThumbnailCache()  : juce::AudioThumbnailCache (50) {}
QuorvelleThumbnailCache::~QuorvelleThumbnailCache() = default;

juce::String QuorvelleThumbnailCache::getThumbnailFileName (juce::int64 hash)
{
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

    if (f == juce::File() || ! f.deleteFile() || ! createFolderWithParents (f.getParentDirectory()))
        return;

    // Written beside the final name and renamed, so that a reader never meets half a file.
    const auto partial = f.getSiblingFile (f.getFileName() + ".partial");
    bool ok = false;

    {
        juce::FileOutputStream out (partial, 16384);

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

    if (auto* smart = dynamic_cast<SmartThumbnail*> (&thumb))
    {
        const auto thumbTime = AudioFileInfo::getModificationTime (f).toMilliseconds();
        const auto audioTime = AudioFileInfo::getModificationTime (smart->file.file).toMilliseconds();

        if (thumbTime + 100 < audioTime)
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
}

SmartThumbnail::SmartThumbnail (const AudioFile& f, juce::Component& c, Edit* e)
    : QuorvelleThumbnail (256, AudioFileFormatManager::getInstance()->readableFormats, getThumbnailCache()),
      file (f), edit (e), component (c)
{
    startTimer (10);

    if (auto* afm = AudioFileManager::getInstance())
        afm->activeThumbnails.add (this);
}

SmartThumbnail::~SmartThumbnail()
{
    if (auto* afm = AudioFileManager::getInstanceWithoutCreating())
        afm->activeThumbnails.removeAllInstancesOf (this);

    stopTimer();
    clear();
}

void SmartThumbnail::loadFromFile()
{
    std::unique_ptr<juce::AudioFormatReader> reader;

    if (auto* formats = AudioFileFormatManager::getInstance())
        reader = formats->createReaderFor (file.file);

    setReader (reader.release(), file.hash);
    needsReload = false;
}

void SmartThumbnail::audioFileChanged()
{
    CRASH_TRACER;

    if (auto* gen = getProxyGenerator())
        wasGeneratingProxy = gen->isProxyBeingGenerated (file);

    if (file.file.getFullPathName().isEmpty() || ! file.file.exists())
        needsReload = true;
    else
        loadFromFile();

    loadingProgress = 0.0f;
    component.repaint();
    startTimer (200);
}

void SmartThumbnail::releasedByManager()
{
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
    const bool generating = gen != nullptr && gen->isProxyBeingGenerated (file);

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
        progress = gen->getProportionComplete (file);
    }
    else
    {
        if (isFullyLoaded())
        {
            component.repaint();

            if (! needsReload)
                stopTimer();

            return;
        }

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
