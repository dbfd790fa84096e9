// The waveforms of files being recorded, shared by the recording engine and the screens.
#pragma once

#include <quorvelle_engine/audio_files/quorvelle_Thumbnail.h>

#include <atomic>

namespace quorvelle_engine
{

//==============================================================================
/** Keeps track of the thumbnails of the files being recorded, so that the recording
    engine, which fills a thumbnail as it writes its file, and the views that draw the
    recording share one thumbnail per file. The manager holds no references: a thumbnail
    lives while someone holds it and leaves the list with its last reference.
*/
class RecordingThumbnailManager  : public juce::DeletedAtShutdown
{
public:
    //==============================================================================
    /** The waveform of one file being recorded. */
    class Thumbnail  : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Thumbnail>;

        ~Thumbnail() override;

        /** The levels: 256 samples per level point, read through the engine's formats
            and cached in the audio-file manager's thumbnail cache.
        */
        std::unique_ptr<QuorvelleThumbnail> thumb;

        /** The file being recorded and its 64-bit text hash. */
        const juce::File file;
        const juce::int64 hash;

        /** The edit time at which the recorded audio begins (0 until the recording sets
            it); set on the audio thread when a waiting recording is triggered.
        */
        std::atomic<double> recordStartTime { 0.0 };

    private:
        friend class RecordingThumbnailManager;
        explicit Thumbnail (const juce::File&);

        JUCE_DECLARE_NON_COPYABLE (Thumbnail)
    };

    //==============================================================================
    ~RecordingThumbnailManager() override;

    JUCE_DECLARE_SINGLETON (RecordingThumbnailManager, false)

    /** The thumbnail of a file: the one already in the list for the same file, else a
        new one. Files are compared as the file system names them, so two files whose
        names differ only in letter case have thumbnails of their own where the file
        system tells them apart.
    */
    Thumbnail::Ptr getThumbnailFor (const juce::File&);

    /** The thumbnail of a file when one exists, else null. */
    Thumbnail::Ptr findThumbnailFor (const juce::File&) const;

    int getNumThumbnails() const;

private:
    RecordingThumbnailManager() = default;

    mutable juce::CriticalSection lock;
    juce::Array<Thumbnail*> thumbnails;

    Thumbnail* findLocked (const juce::File&) const;
    void remove (Thumbnail&);

    JUCE_DECLARE_NON_COPYABLE (RecordingThumbnailManager)
};

} // namespace quorvelle_engine
