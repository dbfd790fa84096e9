// Audio recording: the recording file's context, the thread that writes it and the disk-space watch.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/audio_files/quorvelle_RecordingThumbnailManager.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioFifo.h>

#include <atomic>
#include <functional>
#include <iostream>
#include <memory>

namespace quorvelle_engine
{

class TransportControl;
class WaveInputDeviceInstance;

//==============================================================================
/** Watches the free space of a recording file's volume: 1000 ms after it is made and
    then every 31111 ms it reads the free bytes on the background job pool; below
    50 MiB every transport is stopped and the user is told.
*/
class DiskSpaceCheckTask  : public juce::ThreadPoolJob,
                            private juce::Timer,
                            private juce::AsyncUpdater
{
public:
    explicit DiskSpaceCheckTask (const juce::File&);
    ~DiskSpaceCheckTask() override;

    JobStatus runJob() override;

    /** The free bytes of a file's volume; replaceable by tests. 0 means "not known". */
    static std::function<juce::int64 (const juce::File&)>& freeSpaceReader();

    /** Below this many free bytes recording is stopped (and refused). */
    static constexpr juce::int64 minimumFreeBytes = 52428800;

    /** True when the reading is known and below the minimum. */
    static bool isSpaceTooLow (juce::int64 freeBytes) noexcept   { return freeBytes >= 1 && freeBytes < minimumFreeBytes; }

    void timerCallback() override;
    void handleAsyncUpdate() override;

private:
    const juce::File file;
};

//==============================================================================
/** What one wave input instance records: the file and its writer, the record range and
    punch range, the trigger state and the start adjustment, and the bounded FIFO that
    carries the audio from the audio thread to the recording thread. The FIFO is made
    with the context, before recording starts, and never grows.
*/
struct RecordingContext
{
    RecordingContext (const juce::File&, TransportControl*);
    ~RecordingContext();

    /** Makes the FIFO: the given seconds of audio at the sample rate, in the channels. */
    void allocateFifo (int numChannels, double seconds);

    /** Audio thread: queues samples of a buffer for the file. When the FIFO has no room
        the block is dropped and the overrun is flagged for the recording thread.
    */
    void addBlockToRecord (const juce::AudioBuffer<float>&, int startSample, int numSamples);

    /** Audio thread: queues silence. */
    void addSilenceToRecord (int numSamples);

    juce::File file;
    double sampleRate = 44100.0;
    double recordStart = 0.0, recordEnd = 0.0;
    double punchStart = 0.0, punchEnd = 0.0;
    bool triggered = false, firstBlockPending = true, punchMode = false;
    juce::int64 startAdjustment = 0;
    double adjustSeconds = 0.0;

    std::unique_ptr<AudioFileWriter> writer;
    std::unique_ptr<AudioFifo> fifo;
    std::unique_ptr<DiskSpaceCheckTask> diskSpaceTask;

    /** The live waveform of the file, filled by the recording thread with what it writes
        (none while waveforms are hidden); thumbnailSamples is where the next block goes.
    */
    RecordingThumbnailManager::Thumbnail::Ptr thumbnail;
    juce::int64 thumbnailSamples = 0;

    std::atomic<bool> overrun { false }, writeFailed { false }, closing { false };
    std::atomic<juce::int64> samplesQueued { 0 }, samplesWritten { 0 }, samplesDropped { 0 };

    JUCE_DECLARE_NON_COPYABLE (RecordingContext)

private:
    TransportControl* transport;
};

//==============================================================================
/** The one process-wide thread that appends the queued audio of every recording to its
    file, so that the audio thread never waits for the disk. It runs while at least one
    recording context exists.
*/
class WaveInputRecordingThread  : public juce::Thread,
                                  private juce::AsyncUpdater
{
public:
    ~WaveInputRecordingThread() override;

    /** The thread, made on first use; null once it was deleted at shutdown. */
    static WaveInputRecordingThread* getInstance();

    /** Adds a context whose FIFO the thread empties into its writer (starting the
        thread with the first one).
    */
    void addContext (RecordingContext&);

    /** Waits up to the time-out for the context's queued audio to be written, then
        drops what is left, detaches the context and closes its file. Returns false
        when queued audio had to be dropped, or when the file's last writes or header
        failed (then reported as a failed write, and the context's writeFailed set).
    */
    bool closeFileWriter (RecordingContext&, int timeoutMs = 5000);

    /** Stops the thread when no context is left. */
    void removeContext (RecordingContext&);

    void run() override;

    /** Number of live contexts (for tests). */
    int getNumContexts() const;

    /** The longest closeFileWriter waits by default, in milliseconds. */
    static constexpr int defaultCloseTimeoutMs = 5000;

private:
    WaveInputRecordingThread();
    void handleAsyncUpdate() override;
    bool writeSomething();

    /** Logs a failed write and, the first time, tells the user and stops the transports. */
    void reportWriteFailure (const juce::String& detail);

    juce::CriticalSection contextLock;
    juce::Array<RecordingContext*> contexts;
    juce::AudioBuffer<float> scratch { 2, 4096 };
    std::atomic<bool> cantKeepUpReported { false }, failedToWriteReported { false };
    std::atomic<bool> stopTransportsPending { false };
    juce::String pendingMessage;
    juce::CriticalSection messageLock;

    static std::atomic<bool> wasDeleted;

    JUCE_DECLARE_NON_COPYABLE (WaveInputRecordingThread)
};

/** Picks a new recording file for the instance from its input's file-name pattern and
    makes its folder; fails with the text to show the user.
*/
juce::Result getRecordingFileForPattern (WaveInputDeviceInstance&, juce::File& result, juce::AudioFormat&);

/** Replaces the tokens of a file-name pattern (ignoring case) and adds "_%take%" when the
    pattern has none; the take number replaces "%take%".
*/
juce::String expandRecordingPattern (const juce::String& pattern, const juce::String& projectDir,
                                     const juce::String& editName, const juce::String& trackName,
                                     const juce::String& date, const juce::String& time, int take);

} // namespace quorvelle_engine
