#pragma once

#include "quorvelle_Thumbnail.h"
#include "quorvelle_AudioFile.h"

namespace quorvelle_engine
{

class Edit;

/** Finished thumbnail data: the most recent 50 in memory (the base class), and one file
    per audio file on disk, "thumbnail_<hash in hex>.thumb", in the edit's temporary
    folder for thumbnails that belong to an edit and in the "thumbnails" child of the
    engine's temporary folder for the rest. Its thread reads every thumbnail's levels.
*/
class QuorvelleThumbnailCache  : public juce::AudioThumbnailCache
{
public:
    QuorvelleThumbnailCache();
    ~QuorvelleThumbnailCache() override;

    /** Where the data of a thumbnail with this hash is stored. */
    static juce::File getThumbnailFile (const juce::AudioThumbnailBase&, juce::int64 hash);

    /** The file name for a hash: "thumbnail_" + lower-case hex (no leading zeros) + ".thumb". */
    static juce::String getThumbnailFileName (juce::int64 hash);

    void saveNewlyFinishedThumbnail (const juce::AudioThumbnailBase&, juce::int64 hash) override;
    bool loadNewThumb (juce::AudioThumbnailBase&, juce::int64 hash) override;

private:
    JUCE_DECLARE_NON_COPYABLE (QuorvelleThumbnailCache)
};

//==============================================================================
/** A thumbnail bound to one audio file, as clip views draw it: it loads itself, follows
    the file when it is rewritten, replaced or released, waits while the file's proxy
    is being generated or a render writes the file, and repaints its component while
    levels arrive. Message thread only.
*/
class SmartThumbnail  : public QuorvelleThumbnail,
                        private juce::Timer
{
public:
    SmartThumbnail (const AudioFile&, juce::Component&, Edit*);
    ~SmartThumbnail() override;

    /** Reloads the file now (a change, or a view that wants a fresh picture). */
    void audioFileChanged();

    /** Called by the manager when it released the file: blank until reloaded 400 ms later. */
    void releasedByManager();

    /** The progress last shown: a proxy job's progress or the share of levels loaded. */
    float getLoadingProgress() const noexcept      { return loadingProgress; }
    bool needsToReload() const noexcept            { return needsReload; }

    /** True while a proxy job, or a render that writes it where it lies, writes the
        thumbnail's file (as of the last check): no picture is made of it meanwhile.
    */
    bool isGeneratingProxy() const noexcept        { return wasGeneratingProxy; }

    const AudioFile file;
    Edit* const edit;

private:
    juce::Component& component;
    bool wasGeneratingProxy = false, needsReload = true;
    float loadingProgress = 0.0f;

    void loadFromFile();
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmartThumbnail)
};

} // namespace quorvelle_engine
