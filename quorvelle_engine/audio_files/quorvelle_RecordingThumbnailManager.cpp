// The waveforms of files being recorded, shared by the recording engine and the screens.
#include "quorvelle_RecordingThumbnailManager.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>

namespace quorvelle_engine
{

// Hands out one shared waveform per recording file while keeping only plain pointers to it. Lookup
// and insertion happen under the same lock, so two callers asking for a file at once get the same
// object. A thumbnail takes itself off the list in its own destructor, so the list owns and
// deletes nothing.
JUCE_IMPLEMENT_SINGLETON (RecordingThumbnailManager)

//==============================================================================
RecordingThumbnailManager::Thumbnail::Thumbnail (const juce::File& f)
    : thumb (std::make_unique<QuorvelleThumbnail> (256, AudioFileFormatManager::getInstance()->readableFormats,
                                                   *AudioFileManager::getInstance()->thumbnailCache)),
      file (f), hash (f.getFullPathName().hashCode64())
{
}

RecordingThumbnailManager::Thumbnail::~Thumbnail()
{
    // A thumbnail may outlive the manager at shutdown; asking without creating avoids building a
    // new manager just to be removed from it.
    if (auto* manager = RecordingThumbnailManager::getInstanceWithoutCreating())
        manager->remove (*this);

    thumb.reset();
}

//==============================================================================
RecordingThumbnailManager::~RecordingThumbnailManager()
{
    clearSingletonInstance();
}

// The caller must hold the lock.
RecordingThumbnailManager::Thumbnail* RecordingThumbnailManager::findLocked (const juce::File& f) const
{
    for (auto* t : thumbnails)
        if (t->file == f)
            return t;

    return nullptr;
}

RecordingThumbnailManager::Thumbnail::Ptr RecordingThumbnailManager::getThumbnailFor (const juce::File& f)
{
    const juce::ScopedLock sl (lock);

    // A thumbnail whose last reference is going (its count already 0) is not handed out again.
    if (auto* t = findLocked (f))
        if (t->getReferenceCount() > 0)
            return Thumbnail::Ptr (t);

    Thumbnail::Ptr t (new Thumbnail (f));
    // Put in front because an entry for the same file may still be waiting for its destructor to
    // remove it; findLocked then meets the new one first.
    thumbnails.insert (0, t.get());
    return t;
}

RecordingThumbnailManager::Thumbnail::Ptr RecordingThumbnailManager::findThumbnailFor (const juce::File& f) const
{
    const juce::ScopedLock sl (lock);

    if (auto* t = findLocked (f))
        if (t->getReferenceCount() > 0)
            return Thumbnail::Ptr (t);

    return {};
}

int RecordingThumbnailManager::getNumThumbnails() const
{
    const juce::ScopedLock sl (lock);
    return thumbnails.size();
}

void RecordingThumbnailManager::remove (Thumbnail& t)
{
    const juce::ScopedLock sl (lock);
    // Matched by address, so a newer thumbnail of the same file keeps its place.
    thumbnails.removeFirstMatchingValue (&t);
}

} // namespace quorvelle_engine
