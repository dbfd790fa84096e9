#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>
#include <quorvelle_engine/model/loops/quorvelle_LoopInfo.h>
#include <quorvelle_engine/utilities/quorvelle_CheckedFileOutputStream.h>

namespace quorvelle_engine
{

struct AudioFileInfo;

/** Names one audio file: the file and a 64-bit hash of its full path.

    The hash is the file's identity in every cache of audio data (file information,
    reader cache, thumbnails): two AudioFiles are the same file exactly when their
    hashes are equal. Hash 0 (the empty path) stands for "no file". The hash is also used
    in thumbnail file names on disk, so its function must never change:
    h = h * 101 + code point, from 0, with 64-bit wrap-around.
*/
class AudioFile
{
public:
    AudioFile() = default;
    explicit AudioFile (const juce::File&);

    /** The media file of a project item (through the project manager); no file when no
        open project has the item or its file cannot be found.
    */
    explicit AudioFile (ProjectItemID);

    static juce::int64 hashPath (const juce::String& fullPath) noexcept;

    /** The file's information, from the manager's cache; the empty record for no file. */
    AudioFileInfo getInfo() const;

    /** A copy of the metadata of getInfo. */
    juce::StringPairArray getMetadata() const;

    /** Queues a change check, releases the file from the caches and deletes it. True when
        no file is left at the path (also when there was none).
    */
    bool deleteFile() const;

    bool isNull() const noexcept                            { return hash == 0; }
    bool isValid() const noexcept                           { return hash != 0; }

    bool operator== (const AudioFile& other) const noexcept { return hash == other.hash; }
    bool operator!= (const AudioFile& other) const noexcept { return hash != other.hash; }

    juce::File file;
    juce::int64 hash = 0;
};

//==============================================================================
/** What is known about an audio file's contents, read once and served from the
    AudioFileManager's cache. A file that cannot be read has a null format and a sample
    rate of 0: callers take a rate above 0 as the sign of a readable file.

    loopInfo describes the file as a loop (numBeats, denominator, numerator, oneShot, bpm,
    rootNote, inMarker, outMarker) from its loop metadata (the ACID chunk of a WAV file,
    the Apple loop chunk of an AIFF file). Each record owns its own copy of the loop
    tree, so copies may be read on different threads.
*/
struct AudioFileInfo
{
    AudioFileInfo();
    AudioFileInfo (const AudioFileInfo&);
    AudioFileInfo& operator= (const AudioFileInfo&);

    /** The information of a file read through this reader of this format (the reader's
        fields, the file's modification time and its loop metadata).
    */
    static AudioFileInfo fromReader (const AudioFile&, const juce::AudioFormatReader&, juce::AudioFormat*);

    /** The information of a file that no format could read: only the hash and the
        modification time are filled in.
    */
    static AudioFileInfo unreadable (const AudioFile&);

    /** Reads a file's information through the registered formats, in order. */
    static AudioFileInfo readFrom (const AudioFile&);

    /** The file's last-modification time in whole milliseconds; 0 when it does not exist. */
    static juce::Time getModificationTime (const juce::File&);

    /** The one- or two-line text that browsers and file previews show. */
    juce::String getDescription() const;

    /** True for a file whose format the reader cache cannot map (so it needs a proxy). */
    static bool formatNeedsCachedProxy (const juce::AudioFormat*);

    juce::int64 hashCode = 0;
    juce::AudioFormat* format = nullptr;
    double sampleRate = 0;
    juce::int64 lengthInSamples = 0;
    int numChannels = 0;
    int bitsPerSample = 0;
    bool isFloatingPoint = false;
    bool needsCachedProxy = false;
    juce::StringPairArray metadata;
    juce::Time fileModificationTime;
    LoopInfo loopInfo;
};

//==============================================================================
/** The engine's one way of creating a new audio file.

    It releases the target from the caches before opening it and again when it is
    destroyed, so that no cached reader, map or thumbnail holds the old contents. Shared
    by reference count among the objects that render or record into one file; the file
    is complete when the last reference goes.
*/
class AudioFileWriter  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AudioFileWriter>;

    AudioFileWriter (const AudioFile&, juce::AudioFormat*, int numChannels, double sampleRate,
                     int bitsPerSample, const juce::StringPairArray& metadata, int quality);

    /** Closes the file when close has not been called; a failure then goes unreported. */
    ~AudioFileWriter() override;

    bool isOpen() const noexcept        { return writer != nullptr; }

    /** Finishes the file: the format's writer writes what it holds and the final header,
        and the file is closed. Ok only when every write since the file was opened reached
        it, the last ones included, and the file on disk has the size written; otherwise
        the first failure (a full disk, a size limit, a file that could not be opened).
        Later calls give the same result; nothing can be appended afterwards.
    */
    juce::Result close();

    /** Writes every channel of the block for min (numSamples, block length) frames; false
        when the writer is closed or the format's write failed.
    */
    bool appendBuffer (const juce::AudioBuffer<float>& block, int numSamples);

    /** Writes samples as the format's readers deliver them (32-bit integers, or float bit
        patterns for a floating-point writer), one pointer per channel and a null after
        the last; false when the writer is closed or the write failed.
    */
    bool appendRawSamples (const int** channels, int numSamples);

    static constexpr int samplesBetweenFlushes = 288000;

    const AudioFile file;

private:
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::shared_ptr<const CheckedFileOutputStream::Status> streamStatus;
    juce::Result closeResult = juce::Result::ok();
    bool closed = false;
    int samplesUntilFlush = samplesBetweenFlushes;

    void countFlush (int numSamples);
    bool writeFailed();

    JUCE_DECLARE_NON_COPYABLE (AudioFileWriter)
};

} // namespace quorvelle_engine
