// Audio recording: file names, the recording context, the writer thread and the disk-space watch.
#include "quorvelle_WaveInputRecording.h"
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>
#include "quorvelle_WaveInputDeviceInstance.h"
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle_engine
{

namespace
{
    // Both callers are handleAsyncUpdate methods, so the transports are stopped on the message
    // thread and not on a pool or writer thread.
    void stopAllTransports()
    {
        for (auto* t : TransportControl::getAllActiveTransports())
            t->stop (false, false, true, false);
    }
}

//==============================================================================
std::function<juce::int64 (const juce::File&)>& DiskSpaceCheckTask::freeSpaceReader()
{
    static std::function<juce::int64 (const juce::File&)> reader = [] (const juce::File& f)
    {
        return f.getParentDirectory().getBytesFreeOnVolume();
    };

    return reader;
}

DiskSpaceCheckTask::DiskSpaceCheckTask (const juce::File& f)
    : juce::ThreadPoolJob ("SpaceCheck"), file (f)
{
    startTimer (1000);
}

DiskSpaceCheckTask::~DiskSpaceCheckTask()
{
    // The timer goes first because its callback is what puts the job back into the pool.
    stopTimer();
    cancelPendingUpdate();

    // Looked up without creating it, so that a context destroyed at shutdown does not bring the
    // manager back. A check under way gets up to 10 seconds to end, since it still uses this
    // object.
    if (auto* jobs = BackgroundJobManager::getInstanceWithoutCreating())
        jobs->getThreadPool().removeJob (this, true, 10000);
}

void DiskSpaceCheckTask::timerCallback()
{
    // Restarting the timer from its own callback changes the interval: one early check, then the
    // slow rhythm.
    startTimer (31111);

    // A check still queued or running from the last tick is not added twice. The false keeps the
    // pool from deleting the job, which the recording context owns.
    if (auto* jobs = BackgroundJobManager::getInstance())
        if (! jobs->getThreadPool().contains (this))
            jobs->getThreadPool().addJob (this, false);
}

// Runs on a pool thread and only posts the async update. A reading of 52428799 bytes posts it;
// 52428800 does not, nor does 0 for an unknown volume.
juce::ThreadPoolJob::JobStatus DiskSpaceCheckTask::runJob()
{
    if (isSpaceTooLow (freeSpaceReader() (file)))
        triggerAsyncUpdate();

    return jobHasFinished;
}

void DiskSpaceCheckTask::handleAsyncUpdate()
{
    stopAllTransports();
    showBubbleMessageError (TRANS("Recording error - disk space is getting dangerously low!"));
}

//==============================================================================
RecordingContext::RecordingContext (const juce::File& f, TransportControl* t)
    : file (f), transport (t)
{
    diskSpaceTask = std::make_unique<DiskSpaceCheckTask> (file);

    // While this recording exists a pending rebuild of the playback graph waits.
    if (transport != nullptr)
        ++transport->reallocationLocks;
}

RecordingContext::~RecordingContext()
{
    // Null once the thread was deleted at shutdown; the reset below then releases the writer.
    // closeFileWriter takes the context off the list but leaves the thread running, so
    // removeContext must still follow to stop it when no context is left.
    if (auto* thread = WaveInputRecordingThread::getInstance())
    {
        if (writer != nullptr)
            thread->closeFileWriter (*this);

        thread->removeContext (*this);
    }

    diskSpaceTask.reset();
    writer.reset();

    if (transport != nullptr)
        --transport->reallocationLocks;
}

// sampleRate must be set before this call, as the length is worked out from it once. At 44100 Hz,
// 10 seconds give 441000 samples; 0.05 seconds would give 2205 and are raised to 4096.
void RecordingContext::allocateFifo (int numChannels, double seconds)
{
    fifo = std::make_unique<AudioFifo> (numChannels, juce::jmax (4096, (int) (seconds * sampleRate)));
}

void RecordingContext::addBlockToRecord (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (writer == nullptr || fifo == nullptr || numSamples <= 0 || closing.load())
        return;

    // A block is queued whole or not at all: with 300 samples free, a block of 512 is dropped
    // entirely. Waiting for room would stall the audio thread.
    if (fifo->getFreeSpace() < numSamples)
    {
        samplesDropped += numSamples;
        overrun = true;
        return;
    }

    const int channels = fifo->getNumChannels();
    // A mono buffer gives its channel 0 twice, since jmin (1, 0) is 0.
    const float* chans[2] = { buffer.getReadPointer (0, startSample),
                              buffer.getReadPointer (juce::jmin (1, buffer.getNumChannels() - 1), startSample) };
    juce::ignoreUnused (channels);
    fifo->write (chans, numSamples);
    samplesQueued += numSamples;
}

void RecordingContext::addSilenceToRecord (int numSamples)
{
    if (writer == nullptr || fifo == nullptr || closing.load())
        return;

    // Silence goes in pieces of a fixed zero block, so that nothing is allocated.
    static const std::vector<float> zeros (4096, 0.0f);

    // A gap of 10000 samples goes in as 4096, 4096 and 1808; zero or a negative count queues
    // nothing.
    while (numSamples > 0)
    {
        const int n = juce::jmin (numSamples, (int) zeros.size());

        if (fifo->getFreeSpace() < n)
        {
            // numSamples is what remains, so pieces already queued are not counted as lost: with
            // room for 5000 of 10000, 4096 are queued and 5904 dropped.
            samplesDropped += numSamples;
            overrun = true;
            return;
        }

        const float* chans[2] = { zeros.data(), zeros.data() };
        fifo->write (chans, n);
        samplesQueued += n;
        numSamples -= n;
    }
}

//==============================================================================
std::atomic<bool> WaveInputRecordingThread::wasDeleted { false };

namespace
{
    struct RecordingThreadHolder  : public juce::DeletedAtShutdown
    {
        ~RecordingThreadHolder() override
        {
            thread.reset();
        }

        std::unique_ptr<WaveInputRecordingThread> thread;
    };
}

WaveInputRecordingThread* WaveInputRecordingThread::getInstance()
{
    static juce::CriticalSection creationLock;
    static std::atomic<RecordingThreadHolder*> holder { nullptr };

    // Must come before the holder is read: after shutdown the static pointer still has the address
    // of a deleted holder.
    if (wasDeleted.load())
        return nullptr;

    if (auto* h = holder.load())
        return h->thread.get();

    const juce::ScopedLock sl (creationLock);

    if (holder.load() == nullptr)
    {
        auto* h = new RecordingThreadHolder();
        h->thread.reset (new WaveInputRecordingThread());
        // Published last, so a caller that skips the lock finds the thread already in the holder.
        holder = h;
    }

    return holder.load()->thread.get();
}

WaveInputRecordingThread::WaveInputRecordingThread()
    : juce::Thread ("WaveInputRecordingThread")
{
}

WaveInputRecordingThread::~WaveInputRecordingThread()
{
    // Set before the thread is stopped, so that getInstance returns null from here on. stopThread
    // then allows up to 30 seconds for run to write out what is queued.
    wasDeleted = true;
    cancelPendingUpdate();
    stopThread (30000);
}

int WaveInputRecordingThread::getNumContexts() const
{
    const juce::ScopedLock sl (contextLock);
    return contexts.size();
}

void WaveInputRecordingThread::addContext (RecordingContext& c)
{
    bool start = false;

    {
        const juce::ScopedLock sl (contextLock);

        // The first context begins a new session, in which each kind of failure may be shown to
        // the user once more.
        if (contexts.isEmpty())
        {
            cantKeepUpReported = false;
            failedToWriteReported = false;
            start = true;
        }

        contexts.addIfNotAlreadyThere (&c);
    }

    if (start || ! isThreadRunning())
    {
        // contextLock is released by now: run needs it in every round, so stopping the thread
        // while holding it could last until the time-out. The thread may still be running with an
        // empty list, as closeFileWriter does not stop it.
        stopThread (30000);
        startThread (juce::Thread::Priority::normal);
    }
}

void WaveInputRecordingThread::removeContext (RecordingContext& c)
{
    bool stop;

    {
        const juce::ScopedLock sl (contextLock);
        contexts.removeAllInstancesOf (&c);
        stop = contexts.isEmpty();
    }

    if (stop)
        stopThread (30000);
}

// Keeps a fixed order: refuse new blocks, let the thread drain the FIFO, detach the context under
// the lock, then close the file outside it. closing stays set, so the context takes no further
// audio.
bool WaveInputRecordingThread::closeFileWriter (RecordingContext& c, int timeoutMs)
{
    // No more blocks are queued for it; what is queued gets a bounded time to reach the file.
    c.closing = true;
    bool complete = true;

    if (c.fifo != nullptr)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

        // Gives up early when the thread is not running, since nothing would then empty the FIFO.
        while (c.fifo->getNumReady() > 0 && isThreadRunning()
                && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (2);

        complete = c.fifo->getNumReady() == 0;
    }

    std::unique_ptr<AudioFileWriter> writer;

    {
        // Waits for a write of this context that is under way.
        const juce::ScopedLock sl (contextLock);
        contexts.removeAllInstancesOf (&c);
        // Moving the writer out lets the close below run without the lock, so other recordings are
        // written meanwhile.
        writer = std::move (c.writer);
    }

    if (! complete)
    {
        c.samplesDropped += c.fifo->getNumReady();
        writeErrorLine ("Audio recording: the file could not be written in time and its last "
                  + juce::String (c.fifo->getNumReady()) + " samples were dropped: " + c.file.getFullPathName());
    }

    // The format's writer writes the header with the final length: a failure there leaves
    // a file that misreports what it holds, and is reported as any failed write is.
    if (writer != nullptr)
    {
        const auto closed = writer->close();
        writer.reset();

        if (closed.failed())
        {
            c.writeFailed = true;
            reportWriteFailure (closed.getErrorMessage());
            return false;
        }
    }

    return complete;
}

void WaveInputRecordingThread::reportWriteFailure (const juce::String& detail)
{
    writeErrorLine ("Audio recording failed to write to disk!" + (detail.isNotEmpty() ? " " + detail : juce::String()));

    // Tested and set in one step, because the writer thread and a thread closing a file can both
    // get here. Each call is logged, but the user is told once per session.
    if (! failedToWriteReported.exchange (true))
    {
        // writeSomething comes here with contextLock held, so the order is contextLock, then
        // messageLock; the reverse order elsewhere could deadlock.
        const juce::ScopedLock ml (messageLock);
        pendingMessage = TRANS("Audio recording failed to write to disk!");
        stopTransportsPending = true;
        triggerAsyncUpdate();
    }
}

// One round gives each context at most one piece of up to 4096 samples, so that the recordings
// take turns. The lock is held for the whole round, which keeps a context from being detached
// during its write.
bool WaveInputRecordingThread::writeSomething()
{
    const juce::ScopedLock sl (contextLock);
    bool wroteAny = false;

    for (auto* c : contexts)
    {
        if (c->overrun.load() && ! cantKeepUpReported.exchange (true))
        {
            writeErrorLine ("Audio recording can't keep up!");
            const juce::ScopedLock ml (messageLock);
            pendingMessage = TRANS("Audio recording can't keep up!");
            stopTransportsPending = true;
            triggerAsyncUpdate();
        }

        if (c->fifo == nullptr)
            continue;

        const int ready = c->fifo->getNumReady();

        if (ready <= 0)
            continue;

        const int n = juce::jmin (ready, scratch.getNumSamples());
        scratch.setSize (c->fifo->getNumChannels(), scratch.getNumSamples(), false, false, true);

        if (! c->fifo->read (scratch, 0, n))
            continue;

        // Set even if the write below fails, because the samples have left the FIFO. True thus
        // means that a FIFO got emptier, which lets the last loop in run come to an end.
        wroteAny = true;
        juce::AudioBuffer<float> block (scratch.getArrayOfWritePointers(), scratch.getNumChannels(), n);

        if (c->writer != nullptr && c->writer->isOpen() && c->writer->appendBuffer (block, n))
        {
            c->samplesWritten += n;

            if (c->thumbnail != nullptr)
            {
                // Only what the writer accepted is drawn, so the waveform does not run ahead of
                // the file.
                c->thumbnail->thumb->addBlock (c->thumbnailSamples, block, 0, n);
                c->thumbnailSamples += n;
            }
        }
        else
        {
            c->writeFailed = true;
            c->samplesDropped += n;

            // reportWriteFailure logs on each call; asking the flag first keeps a failing disk
            // from adding a line per block.
            if (! failedToWriteReported.load())
                reportWriteFailure ({});
        }
    }

    return wroteAny;
}

void WaveInputRecordingThread::run()
{
    juce::FloatVectorOperations::disableDenormalisedNumberSupport();

    while (! threadShouldExit())
    {
        if (! writeSomething())
            wait (5);
    }

    // What is still queued reaches the files before the thread ends.
    while (writeSomething()) {}
}

void WaveInputRecordingThread::handleAsyncUpdate()
{
    juce::String message;

    {
        // The text is taken out under the lock and shown after it, so the user interface does not
        // hold up the writer thread. There is room for one text: of two reports made before this
        // runs, the later is shown.
        const juce::ScopedLock ml (messageLock);
        message = pendingMessage;
        pendingMessage = {};
    }

    if (stopTransportsPending.exchange (false))
        stopAllTransports();

    if (message.isNotEmpty())
        showBubbleMessageError (message);
}

//==============================================================================
juce::String expandRecordingPattern (const juce::String& pattern, const juce::String& projectDir,
                                     const juce::String& editName, const juce::String& trackName,
                                     const juce::String& date, const juce::String& time, int take)
{
    auto s = pattern;

    // getRecordingFileForPattern relies on the take number: without it each try would give the
    // same path, and its loop would not end once that file existed. "%edit%_%track%" becomes
    // "Song_Bass_1" for take 1.
    if (! s.containsIgnoreCase ("%take%"))
        s << "_" << "%take%";

    auto replaceAll = [&s] (const juce::String& token, const juce::String& value)
    {
        // The search goes on after the inserted value, so an edit that is itself named "%edit%"
        // does not cause an endless loop.
        for (int i = s.indexOfIgnoreCase (token); i >= 0; i = s.indexOfIgnoreCase (i + value.length(), token))
            s = s.replaceSection (i, token.length(), value);
    };

    replaceAll ("%projectdir%", projectDir);
    replaceAll ("%edit%", editName);
    replaceAll ("%track%", trackName);
    replaceAll ("%date%", date);
    replaceAll ("%time%", time);
    replaceAll ("%take%", juce::String (take));
    return s;
}

juce::Result getRecordingFileForPattern (WaveInputDeviceInstance& instance, juce::File& result, juce::AudioFormat& format)
{
    auto& edit = instance.edit;
    auto* track = instance.owner.isEnabled() ? instance.getTargetTrack() : nullptr;

    auto project = ProjectManager::getInstance() != nullptr
                     ? ProjectManager::getInstance()->findProjectWithId (edit.getProjectID()) : nullptr;

    juce::String editName = TRANS("Unknown"), trackName = TRANS("Unknown");

    if (project != nullptr)
        if (auto item = project->getProjectItemForID (edit.getProjectItemID()))
            editName = item->getName();

    if (track != nullptr)
        trackName = track->getName();

    // The names become parts of a path, where a slash in an edit's or track's name would otherwise
    // add a folder.
    editName = juce::File::createLegalFileName (editName);
    trackName = juce::File::createLegalFileName (trackName);

    auto folder = juce::File::getCurrentWorkingDirectory();

    if (project != nullptr)
        folder = project->getDirectoryForMedia (ProjectItem::recorded);

    const auto now = juce::Time::getCurrentTime();
    static const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    const auto date = juce::String (now.getDayOfMonth()) + TRANS(months[now.getMonth()]) + juce::String (now.getYear());
    const auto time = juce::String::formatted ("%d%02d%02d", now.getHours(), now.getMinutes(), now.getSeconds());
    const auto extension = format.getFileExtensions()[0];

    juce::File file;

    // The take number rises until no file has the name, so existing recordings are passed over
    // rather than replaced.
    for (int take = 1;; ++take)
    {
        auto path = expandRecordingPattern (instance.getWaveInput().filenamePattern, folder.getFullPathName(),
                                            editName, trackName, date, time, take).trim();
        path = path.removeCharacters ("*?\"<>|");

        if (path.isEmpty())
            break;

        file = juce::File::isAbsolutePath (path) ? juce::File (path + extension)
                                                 : folder.getChildFile (path + extension);

        if (! file.exists())
            break;
    }

    const auto parent = file.getParentDirectory();

    if (! parent.createDirectory())
    {
        writeErrorLine ("Record fail: can't create parent directory: " + file.getFullPathName());
        return juce::Result::fail (TRANS("The directory\nXZZX\ndoesn't exist").replace ("XZZX", parent.getFullPathName()));
    }

    if (! parent.hasWriteAccess())
    {
        writeErrorLine ("Record fail: directory is read-only: " + file.getFullPathName());
        return juce::Result::fail (TRANS("The directory\nXZZX\n doesn't have write-access").replace ("XZZX", parent.getFullPathName()));
    }

    // deleteFile also returns true when there is no such file, the normal case after the loop
    // above; this matters if one has appeared since.
    if (! file.deleteFile())
    {
        writeErrorLine ("Record fail: can't overwrite file: " + file.getFullPathName());
        return juce::Result::fail (TRANS("Can't overwrite the existing file:") + "\n" + file.getFullPathName());
    }

    // Set only on success, so after a failure the caller's file is what it was before.
    result = file;
    return juce::Result::ok();
}

} // namespace quorvelle_engine
