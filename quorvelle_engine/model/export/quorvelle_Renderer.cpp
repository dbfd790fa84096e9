#include "quorvelle_Renderer.h"
#include <quorvelle_engine/audio_files/quorvelle_Thumbnail.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileUtils.h>
#include <quorvelle_engine/audio_files/quorvelle_WaveFileWriter.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioNodeBuildParams.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_MixerAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_MuteAudioNode.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_MixerThreadPool.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

#include <sys/stat.h>
#include <array>
#include <atomic>

namespace quorvelle_engine
{

namespace
{
    juce::String writeFailedMessage()
    {
        return TRANS("Couldn't write to the file (the disk may be full)");
    }

    /** The one-byte marker the engine's graphs use among themselves; it has no meaning in
        a MIDI file.
    */
    bool isEngineMarker (const juce::MidiMessage& m)
    {
        return m.getRawDataSize() == 1 && m.getRawData()[0] == 0xfd;
    }

    /** True when a node of the graph runs a plug-in that takes the render's blocks whole
        (an aux send or return, an insert, a rack): an aux send holds its track back by
        one block, and the automation of the plug-ins in such a plug-in's list moves
        once per block rather than in short steps.
    */
    bool graphHasWholeBlockPlugin (AudioNode& root)
    {
        struct Finder  : public AudioNode::Visitor
        {
            void visit (AudioNode& n) override
            {
                if (auto* f = n.getFilter())
                    found = found || f->needsWholeBlocks();
            }

            bool found = false;
        };

        Finder finder;
        root.visitNodes (finder);
        return finder.found;
    }
}

//==============================================================================
Renderer::Parameters::Parameters (Edit& e)  : edit (&e) {}

//==============================================================================
std::unique_ptr<AudioNode> Renderer::createRenderingAudioNode (const Parameters& p)
{
    CRASH_TRACER;

    if (p.edit == nullptr)
        return {};

    auto& edit = *p.edit;

    AudioNodeBuildParams build;
    build.allowedClips = p.allowedClips.isEmpty() ? nullptr : &p.allowedClips;
    build.allowedTracks = &p.tracksToRender;
    build.forRender = true;
    build.includePlugins = p.usePlugins;
    build.addAntiDenormalNoise = p.addAntiDenormalNoise;

    juce::Array<Track*> allTracks;
    edit.findAllTracks (allTracks, true);

    auto isRendered = [&] (const Track* t) { return p.tracksToRender[allTracks.indexOf (const_cast<Track*> (t))]; };

    auto root = std::make_unique<MixerAudioNode> (true, getNumCpusToUse() > 1);
    juce::Array<Track*> renderedTracks;

    for (int i = 0; i < allTracks.size(); ++i)
    {
        if (! p.tracksToRender[i])
            continue;

        auto* track = allTracks.getUnchecked (i);

        if (! track->isProcessedWithParents())
            continue;

        if (auto* folder = dynamic_cast<FolderTrack*> (track))
        {
            // A submix inside another rendered submix plays through that one.
            if (auto* outer = folder->getEnclosingSubmixFolder(); outer != nullptr && isRendered (outer))
                continue;

            if (auto* node = folder->createAudioNode (build))
            {
                root->addInput (node);
                renderedTracks.add (folder);
            }

            continue;
        }

        auto* audioTrack = dynamic_cast<AudioTrack*> (track);

        if (audioTrack == nullptr)
            continue;

        // A track that plays inside a rendered submix, or into a rendered track, is heard
        // through that one.
        if (auto* submix = audioTrack->getEnclosingSubmixFolder(); submix != nullptr && isRendered (submix))
            continue;

        if (auto* dest = audioTrack->getOutput().getDestinationTrack(); dest != nullptr && isRendered (dest))
            continue;

        root->addInput (audioTrack->createAudioNode (build));
        renderedTracks.add (audioTrack);
    }

    // Tracks that only feed side-chains of rendered tracks run without being heard.
    juce::Array<Track*> sidechainOnly;

    for (auto* t : renderedTracks)
        if (auto* at = dynamic_cast<AudioTrack*> (t))
            for (auto* source : at->getSidechainSourceTracks())
                if (! isRendered (source) && ! sidechainOnly.contains (source))
                    sidechainOnly.add (source);

    for (auto* source : sidechainOnly)
        if (auto* at = dynamic_cast<AudioTrack*> (source))
            root->addInput (new MuteAudioNode (at->createAudioNode (build)));

    if (root->getNumInputs() == 0)
        return {};

    if (! p.useMasterPlugins)
        return root;

    // The master chain of live playback. A MIDI file render, like a MIDI device, passes
    // the master volume but not the master plug-ins.
    AudioNode* chain = root.release();

    if (auto& sources = PlaybackGraphSources::get(); sources.applyMasterChain)
        chain = sources.applyMasterChain (edit, chain, p.addAntiDenormalNoise, p.audioFormat == nullptr);

    return std::unique_ptr<AudioNode> (EditPlaybackContext::applyMasterFades (edit, chain));
}

//==============================================================================
namespace
{
    bool isSafeExecutable (const juce::File& f)
    {
        struct stat st;

        if (::stat (f.getFullPathName().toRawUTF8(), &st) != 0)
            return false;

        return S_ISREG (st.st_mode) && (st.st_mode & S_IXUSR) != 0 && (st.st_mode & S_IWOTH) == 0;
    }
}

juce::File Renderer::findLameProgram()
{
    // The program the user configured comes first, when it is one that may be run.
    const juce::String configured = GlobalFunctions::getProperty ("lameEncoder", "/usr/local/bin/lame").toString();

    if (juce::File::isAbsolutePath (configured))
    {
        const juce::File f (configured);

        if (f.getFileName().containsIgnoreCase ("lame") && isSafeExecutable (f))
            return f;
    }

    auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");

    for (auto& dir : juce::StringArray::fromTokens (path, ":", {}))
    {
        // Only absolute folders: a relative entry would make the working folder decide
        // which program runs.
        if (! juce::File::isAbsolutePath (dir))
            continue;

        auto candidate = juce::File (dir).getChildFile ("lame");

        if (isSafeExecutable (candidate))
            return candidate;
    }

    return {};
}

juce::AudioFormat* Renderer::getMp3Format (juce::String* errorMessage)
{
    auto* manager = AudioFileFormatManager::getInstance();

    if (manager == nullptr)
        return nullptr;

    if (manager->formatLame == nullptr)
    {
        auto lame = findLameProgram();

        if (lame == juce::File())
        {
            if (errorMessage != nullptr)
                *errorMessage = TRANS("MP3 files are written by the LAME encoder, which is not installed. "
                                      "Install the \"lame\" package to export MP3 files.");
            return nullptr;
        }

        juce::Logger::writeToLog ("LAME: using exe: " + lame.getFullPathName());
        manager->formatLame = std::make_unique<juce::LAMEEncoderAudioFormat> (lame);
        manager->outputFormats.add (manager->formatLame.get());
    }

    return manager->formatLame.get();
}

//==============================================================================
ProjectItem::Ptr Renderer::render (const juce::String& taskDescription, const Parameters& p,
                                   juce::String* errorMessage, bool* completedOut)
{
    CRASH_TRACER;

    auto setResult = [&] (const juce::String& error, bool done)
    {
        if (errorMessage != nullptr)
            *errorMessage = error;

        if (completedOut != nullptr)
            *completedOut = done;
    };

    if (p.edit == nullptr || p.destFile == juce::File())
    {
        setResult (TRANS("Nothing to render"), false);
        return {};
    }

    RenderTaskList task (taskDescription, p);
    runTaskWithProgressBar (nullptr, task);

    // A list that completed has moved its files into place: a Cancel that came after
    // that is too late to undo it, and the files are complete.
    if (! task.hasCompleted())
    {
        task.discardResults();
        setResult (task.getErrorMessage(), false);
        return {};
    }

    setResult ({}, true);

    if (p.addToProjectType == 0)
        return {};

    ProjectItem::Ptr first;

    if (auto* pm = ProjectManager::getInstance())
        if (auto project = pm->findProjectWithId (p.edit->getProjectID()))
            for (auto& f : task.getDestinationFiles())
                if (auto item = createProjectItemForRender (*project, p, f); first == nullptr)
                    first = item;

    return first;
}

ProjectItem::Ptr Renderer::createProjectItemForRender (Project& project, const Parameters& p, const juce::File& f)
{
    return project.createNewItem (f, p.audioFormat != nullptr ? "wave" : "midi", f.getFileNameWithoutExtension(),
                                  TRANS("Rendered from edit"), p.addToProjectType, true);
}

std::vector<Renderer::Parameters> Renderer::getSeparateTrackRenders (const Parameters& p)
{
    std::vector<Parameters> renders;

    if (! p.separateTracks || p.edit == nullptr)
    {
        renders.push_back (p);
        return renders;
    }

    juce::Array<Track*> allTracks;
    p.edit->findAllTracks (allTracks, true);
    juce::StringArray namesTaken;

    for (int i = 0; i < allTracks.size(); ++i)
    {
        auto* track = allTracks.getUnchecked (i);

        if (! p.tracksToRender[i] || ! track->isProcessedWithParents())
            continue;

        // Only tracks with a sound of their own: a plain folder only groups its tracks.
        auto* folder = dynamic_cast<FolderTrack*> (track);

        if (dynamic_cast<AudioTrack*> (track) == nullptr && (folder == nullptr || ! folder->isSubmixFolder()))
            continue;

        const auto base = juce::File::createLegalFileName (p.destFile.getFileNameWithoutExtension()
                                                           + " - " + track->getName());
        auto name = base;

        for (int n = 2; namesTaken.contains (name, true); ++n)
            name = base + " (" + juce::String (n) + ")";

        namesTaken.add (name);

        auto& one = renders.emplace_back (p);
        one.thumbnail = nullptr;
        one.separateTracks = false;
        one.tracksToRender.clear();
        one.tracksToRender.setBit (i);
        one.destFile = p.destFile.getSiblingFile (name + p.destFile.getFileExtension());
    }

    return renders;
}

//==============================================================================
float Renderer::getMagnitude (const juce::String& description, Edit& edit, const juce::BigInteger& tracks,
                              bool useRMS, int blockSize, double startTime, double endTime)
{
    CRASH_TRACER;

    if (tracks.isZero())
        return 0.0f;

    for (auto* transport : TransportControl::getAllActiveTransports())
        transport->stop (false, false, true, false);

    Parameters p (edit);
    p.tracksToRender = tracks;
    p.blockSize = std::max (16, blockSize);
    p.sampleRate = 44100.0;
    p.time = { startTime, std::max (startTime, endTime) };
    p.addAntiDenormalNoise = (bool) GlobalFunctions::getProperty ("addAntiDenormalNoise", false);

    auto graph = createRenderingAudioNode (p);

    if (graph == nullptr)
        return 0.0f;

    RenderTask task (description, p, std::move (graph));

    if (! runTaskWithProgressBar (nullptr, task) || ! task.hasCompleted())
        return 0.0f;

    return useRMS ? task.getRMS() : task.getPeak();
}

double Renderer::getMaximumTailLength (const juce::Array<Track*>& tracks, const juce::Array<ProjectItemID>& trackIDs,
                                       bool includeMasterPlugins)
{
    double longest = 0.0;

    auto addList = [&longest] (AudioFilterList* list)
    {
        if (list != nullptr)
            for (auto* f : list->getFilters())
                if (f != nullptr)
                    longest = std::max (longest, f->getTailLength());
    };

    Edit* edit = nullptr;

    for (auto* t : tracks)
    {
        if (t == nullptr)
            continue;

        edit = &t->edit;

        if (trackIDs.contains (t->itemID))
            addList (t->getFilterList());
    }

    if (includeMasterPlugins && edit != nullptr)
        addList (edit->getMasterFilterList());

    return longest;
}

//==============================================================================
Renderer::RenderTaskList::RenderTaskList (const juce::String& name, const Parameters& p)
    : ThreadPoolJobWithProgress (name)
{
    for (auto& one : getSeparateTrackRenders (p))
    {
        destinations.add (one.destFile);
        tasks.push_back (std::make_unique<RenderTask> (name, one, createRenderingAudioNode (one)));

        // Every file waits beside its destination until all of them are complete.
        tasks.back()->setMovesResultIntoPlaceLater (true);

        // A stop of the list reaches the render under way at its next block, rather than
        // when the render's time for this call is up: a render that completes within
        // that time would otherwise go on to the next one, or to moving every file into
        // place, after the stop.
        tasks.back()->setStoppedWith (this);
    }

    if (tasks.empty())
    {
        errorMessage = TRANS("None of the chosen tracks has anything to render");
        finished = true;
    }
}

Renderer::RenderTaskList::~RenderTaskList()
{
    if (! completed)
        discardResults();
}

void Renderer::RenderTaskList::discardResults()
{
    // Each task deletes the file it wrote beside its destination; the destinations
    // themselves are never touched.
    tasks.clear();
    completed = false;
}

juce::Result Renderer::RenderTaskList::moveResultsIntoPlace()
{
    juce::Array<FileReplacement*> results;

    for (auto& t : tasks)
        if (auto* r = t->getResultFile())
            results.add (r);

    auto result = FileReplacement::replaceTargets (results);

    // The readers, maps and thumbnails of the files that were there before are stale now.
    if (result.wasOk())
        for (auto& f : destinations)
            if (auto* manager = AudioFileManager::getInstanceWithoutCreating())
                manager->releaseFile (AudioFile (f));

    return result;
}

juce::String Renderer::RenderTaskList::getErrorMessage() const
{
    return errorMessage;
}

juce::Array<juce::File> Renderer::RenderTaskList::getDestinationFiles() const
{
    return destinations;
}

float Renderer::RenderTaskList::getCurrentTaskProgress()
{
    if (completed || tasks.empty())
        return completed ? 1.0f : 0.0f;

    const float within = current < tasks.size() ? tasks[current]->getCurrentTaskProgress() : 0.0f;
    return juce::jlimit (0.0f, 1.0f, ((float) current + within) / (float) tasks.size());
}

juce::ThreadPoolJob::JobStatus Renderer::RenderTaskList::runJob()
{
    CRASH_TRACER;

    while (! finished && ! stopAsked())
    {
        auto& task = *tasks[current];

        if (task.runJob() == jobNeedsRunningAgain)
            return jobNeedsRunningAgain;

        // A stop that came while the last blocks rendered: the completed file is
        // discarded with the others, none is moved into place.
        if (stopAsked())
            break;

        if (! task.hasCompleted())
        {
            errorMessage = task.getErrorMessage();
            finished = true;
            break;
        }

        if (++current == tasks.size())
        {
            finished = true;

            if (auto moved = moveResultsIntoPlace(); moved.failed())
            {
                juce::Logger::writeToLog ("*** ERROR: " + getJobName() + ": " + moved.getErrorMessage());
                errorMessage = TRANS("Couldn't move the rendered file into place");
                break;
            }

            completed = true;
            break;
        }
    }

    if (! completed)
    {
        finished = true;
        discardResults();
    }

    return jobHasFinished;
}

//==============================================================================
/** Writes a render's blocks to its file on a thread of its own, so that the rendering
    thread goes on with the next block meanwhile. The blocks wait in a queue of a few
    buffers, and the rendering thread renders each block straight into the queue's next
    buffer: a copy into the queue would be the rendering thread's own work between two
    blocks, while the mixer threads wait for the next one (16,384 stereo frames took it
    11 to 54 microseconds a block, more at the times the host was busy). While the queue
    is full the rendering thread waits for room, so that a slow disk holds the render up
    rather than filling the memory. The blocks are written in order, through the task's
    own writing (dither included), so the file is the same, byte for byte, as when the
    rendering thread writes it itself.

    Waking a sleeping thread costs the thread that wakes it a system call and often an
    interrupt to another processor, which on a virtual machine can take longer than
    rendering a block. So while blocks come quickly neither thread wakes the other for
    every block: the writer is woken when the queue is half full, and looks on its own
    every millisecond, so that it writes a block while the block is still in the caches
    (left to wait for longer, the blocks it then writes at once come from memory). A block
    that took longer to render than that millisecond wakes the writer as it is queued: the
    looks would have woken the writer at least once for it anyway, and each look that
    finds nothing costs the render a switch of threads (on one processor, the render's
    own time). The writer then sleeps until it is woken. The rendering thread, waiting for
    room, is woken only while it says that it waits.
*/
class Renderer::RenderTask::FileWriterThread  : private juce::Thread
{
public:
    /** Blocks of the given channels to render into, of which the file takes the first
        numChannelsToWrite.
    */
    FileWriterThread (RenderTask& t, int numChannelsToRender, int numChannelsToWrite, int blockSize)
        : juce::Thread ("Render writer"), task (t), numChannelsWritten (numChannelsToWrite)
    {
        jassert (numChannelsToWrite <= numChannelsToRender);

        for (auto& b : blocks)
        {
            b.setSize (numChannelsToRender, blockSize);
            b.clear();
        }

        startThread();
    }

    ~FileWriterThread() override
    {
        signalThreadShouldExit();
        blockQueued.signal();

        // A write under way finishes before the file can go.
        stopThread (-1);
    }

    /** Rendering thread: the block that the next push queues, for the next block to be
        rendered into, waiting while the queue is full; nullptr when a write has failed.
        Until that push it is the same block, however often it is asked for.
    */
    juce::AudioBuffer<float>* getNextBlock()
    {
        const auto queued = numQueued.load (std::memory_order_relaxed);

        if (queued - numWritten.load() >= numBlocks && ! waitUntil ([&] { return queued - numWritten.load() < numBlocks; }))
            return nullptr;

        if (failed.load())
            return nullptr;

        return &blocks[(size_t) (queued % numBlocks)];
    }

    /** Rendering thread: queues the first numSamples samples of the block getNextBlock
        gave, which the rendering thread does not touch again until it is given it anew.
    */
    void push (int numSamples)
    {
        const auto queued = numQueued.load (std::memory_order_relaxed);
        jassert (queued - numWritten.load() < numBlocks);
        blockSizes[(size_t) (queued % numBlocks)] = numSamples;

        const auto now = juce::Time::getHighResolutionTicks();
        const bool wakesForEachBlock = now - lastPushTicks >= pollTicks;
        lastPushTicks = now;
        writerWaitsToBeWoken.store (wakesForEachBlock);
        numQueued.store (queued + 1);

        if (wakesForEachBlock || queued + 1 - numWritten.load() >= numBlocks / 2)
            blockQueued.signal();
    }

    /** Rendering thread: waits until every queued block is in the file; false when a
        write failed.
    */
    bool finish()
    {
        const auto queued = numQueued.load (std::memory_order_relaxed);
        return waitUntil ([&] { return numWritten.load() >= queued; }) && ! failed.load();
    }

private:
    static constexpr int numBlocks = 8;

    /** How long either thread waits to be woken before it looks again on its own: short,
        as it also covers a signal sent just before the other's flag was seen.
    */
    static constexpr int pollMs = 1;

    const juce::int64 pollTicks = juce::Time::secondsToHighResolutionTicks (pollMs / 1000.0);

    RenderTask& task;
    const int numChannelsWritten;
    std::array<juce::AudioBuffer<float>, (size_t) numBlocks> blocks;
    std::array<int, (size_t) numBlocks> blockSizes {};
    std::atomic<juce::int64> numQueued { 0 }, numWritten { 0 };
    std::atomic<bool> failed { false }, rendererWaits { false };

    // Set by the rendering thread while it wakes the writer for every block it queues.
    std::atomic<bool> writerWaitsToBeWoken { false };
    juce::int64 lastPushTicks = 0;   // rendering thread only
    juce::WaitableEvent blockQueued, spaceFreed;

    /** Rendering thread: waits until the condition holds, with the writer woken to make
        room; false when a write failed first.
    */
    template <typename Condition>
    bool waitUntil (Condition&& condition)
    {
        rendererWaits.store (true);
        blockQueued.signal();

        while (! condition())
        {
            if (failed.load())
                break;

            spaceFreed.wait (pollMs);
        }

        rendererWaits.store (false);
        return ! failed.load();
    }

    void run() override
    {
        for (;;)
        {
            const auto written = numWritten.load (std::memory_order_relaxed);

            if (written == numQueued.load())
            {
                if (threadShouldExit())
                    return;

                // Every block queued from then on wakes the writer, or the half of the
                // queue that the quicker blocks fill, or the end of the render does.
                blockQueued.wait (writerWaitsToBeWoken.load() ? -1 : pollMs);
                continue;
            }

            // A mono file takes the first of the rendered channels, where the render
            // folded the two.
            auto& block = blocks[(size_t) (written % numBlocks)];
            juce::AudioBuffer<float> toWrite (block.getArrayOfWritePointers(), numChannelsWritten, block.getNumSamples());

            if (! task.writeToFile (toWrite, 0, blockSizes[(size_t) (written % numBlocks)]))
            {
                failed = true;
                spaceFreed.signal();
                return;
            }

            numWritten.store (written + 1);

            if (rendererWaits.load())
                spaceFreed.signal();
        }
    }

    JUCE_DECLARE_NON_COPYABLE (FileWriterThread)
};

//==============================================================================
Renderer::RenderTask::RenderTask (const juce::String& name, const Parameters& p, std::unique_ptr<AudioNode> g)
    : ThreadPoolJobWithProgress (name), params (p), graph (std::move (g))
{
}

Renderer::RenderTask::~RenderTask()
{
    fileWriterThread.reset();

    if (graph != nullptr && isSetUp)
        graph->releaseAudioNodeResources();

    graph.reset();
    writer.reset();
    waveWriter.reset();

    // The file written beside the destination goes unless it was moved into place; the
    // destination, an older file there included, is never touched by a render that did
    // not complete.
    tempFile.reset();
}

void Renderer::RenderTask::fail (const juce::String& message)
{
    errorMessage = message;
    finished = true;
}

float Renderer::RenderTask::getRMS() const noexcept
{
    return numMeasured > 0 ? (float) std::sqrt (sumOfSquares / (double) numMeasured) : 0.0f;
}

float Renderer::RenderTask::getCurrentTaskProgress()
{
    return totalSamples > 0 ? (float) juce::jlimit (0.0, 1.0, (double) samplesDone / (double) totalSamples)
                            : (finished ? 1.0f : 0.0f);
}

juce::ThreadPoolJob::JobStatus Renderer::RenderTask::runJob()
{
    CRASH_TRACER;

    if (finished)
        return jobHasFinished;

    if (! isSetUp)
    {
        isSetUp = true;

        if (! setUpRender())
        {
            finished = true;
            return jobHasFinished;
        }
    }

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) millisecondsPerRun;

    while (! stopAsked())
    {
        if (renderNextBlock())
        {
            finished = true;

            if (errorMessage.isEmpty())
                completed = completeRender();

            return jobHasFinished;
        }

        if (finished)
            return jobHasFinished;

        if (juce::Time::getMillisecondCounter() >= deadline)
            return jobNeedsRunningAgain;
    }

    finished = true;
    return jobHasFinished;
}

bool Renderer::RenderTask::setUpRender()
{
    CRASH_TRACER;

    if (params.sampleRate <= 0.0 || params.blockSize <= 0)
    {
        fail (TRANS("Invalid sample rate or block size"));
        return false;
    }

    const double length = params.time.getLength();
    totalSamples = (juce::int64) std::llround (std::max (0.0, length) * params.sampleRate);

    if (totalSamples <= 0)
    {
        fail (TRANS("The range to render is empty"));
        return false;
    }

    const int numChannels = params.stereo ? 2 : 1;
    // A MIDI file's render has no audio to share out and keeps the asked block size.
    if (writesMidi())
        blockSize = params.blockSize;
    else
        blockSize = std::max (params.blockSize, graph != nullptr && graphHasWholeBlockPlugin (*graph)
                                                    ? minimumBlockSizeWithWholeBlockPlugins
                                                    : minimumBlockSize);

    if (writesAudio())
    {
        auto* format = params.audioFormat;

        // Lossy encoders take only their own rates; their bit depth is the encoder's own
        // and is not a choice. Uncompressed files and FLAC store any rate.
        int bitDepth = params.bitDepth;
        const auto depths = format->getPossibleBitDepths();

        const bool isLossy = dynamic_cast<juce::OggVorbisAudioFormat*> (format) != nullptr
                              || dynamic_cast<juce::LAMEEncoderAudioFormat*> (format) != nullptr;

        if (isLossy)
        {
            if (! format->getPossibleSampleRates().contains ((int) std::lround (params.sampleRate)))
            {
                fail (TRANS("The file format cannot store this sample rate"));
                return false;
            }

            if (! depths.isEmpty() && ! depths.contains (bitDepth))
                bitDepth = depths.getFirst();
        }
        else if (! depths.isEmpty() && ! depths.contains (bitDepth))
        {
            fail (TRANS("The file format cannot store this bit depth"));
            return false;
        }

        if (! params.destFile.getParentDirectory().createDirectory())
        {
            fail (TRANS("Couldn't create the destination folder"));
            return false;
        }

        tempFile = std::make_unique<FileReplacement> (params.destFile);

        // The stream keeps every failed write, the ones the format's writer makes when it
        // goes (the rest of its data and the header with the final length) among them.
        auto stream = std::make_unique<CheckedFileOutputStream> (tempFile->getFile());
        streamStatus = stream->getStatus();

        if (stream->openedOk())
        {
            // A plain WAV file is written by the engine's own writer: the same bytes, with
            // one conversion pass instead of two and a copy.
            if (WaveFileWriter::canWrite (*format, numChannels, bitDepth, params.metadata, totalSamples))
            {
                waveWriter = std::make_unique<WaveFileWriter> (std::move (stream), params.sampleRate, numChannels, bitDepth);
            }
            else
            {
                writer.reset (format->createWriterFor (stream.get(), params.sampleRate, (unsigned int) numChannels,
                                                       bitDepth, params.metadata, params.quality));

                if (writer != nullptr)
                    stream.release();   // the format's writer owns it now
            }
        }

        if (writer == nullptr && waveWriter == nullptr)
        {
            fail (TRANS("Couldn't open the file to write"));
            return false;
        }
    }

    // Every block is rendered in stereo (a mono file takes the two folded); a block that
    // goes to the file is rendered into the writer's queue, so the task's own block is
    // needed only when none does.
    constexpr int numChannelsToRender = 2;
    midi.ensureStorageAllocated (4096);

    if (params.thumbnail != nullptr && writesAudio())
        params.thumbnail->reset (numChannels, params.sampleRate, totalSamples);

    if (writesFile() && ! holdsResult())
        fileWriterThread = std::make_unique<FileWriterThread> (*this, numChannelsToRender, numChannels, blockSize);
    else
        buffer.setSize (numChannelsToRender, blockSize);

    if (holdsResult())
    {
        held.setSize (numChannels, (int) std::min (totalSamples, (juce::int64) std::numeric_limits<int>::max()));

        if (held.getNumSamples() < totalSamples)
        {
            fail (TRANS("The range is too long to normalise or trim"));
            return false;
        }
    }

    realTimeStart = juce::Time::getMillisecondCounter();

    if (graph != nullptr)
    {
        if (writesMidi())
            graph->pruneInputs (false, true);

        AudioNodeProperties props;
        graph->getAudioNodeProperties (props);

        roots.add (graph.get());

        // Stream time 0 is the start of the range.
        playHead.setCurrentStreamTime (0.0);
        playHead.play (params.time.getStart(), params.time.getEnd(), false);

        AudioNodePrepareInfo info;
        info.startTime = params.time.getStart();
        info.sampleRate = params.sampleRate;
        info.blockSizeSamples = blockSize;
        info.rootNodes = &roots;
        info.playHead = &playHead;
        graph->prepareAudioNodeToPlay (info);
    }

    return true;
}

bool Renderer::RenderTask::renderNextBlock()
{
    const int numSamples = (int) std::min ((juce::int64) blockSize, totalSamples - samplesDone);

    if (numSamples <= 0)
        return true;

    if (params.realTime)
    {
        // Never ahead of the clock: the block waits until its start has been reached.
        const auto due = realTimeStart + (juce::uint32) (1000.0 * (double) samplesDone / params.sampleRate);

        if (juce::Time::getMillisecondCounter() < due)
        {
            juce::Thread::sleep (1);
            return false;
        }
    }

    const double streamStart = (double) samplesDone / params.sampleRate;
    const double streamEnd = (double) (samplesDone + numSamples) / params.sampleRate;
    playHead.setCurrentStreamTime (streamStart);

    // A block that goes to the file is rendered straight into the writer's queue.
    auto* block = &buffer;

    if (fileWriterThread != nullptr)
    {
        block = fileWriterThread->getNextBlock();

        if (block == nullptr)
        {
            fail (writeFailedMessage());
            return true;
        }
    }

    midi.clearQuick();
    AudioRenderContext rc { playHead, { streamStart, streamEnd }, block, 0, numSamples, &midi, 0.0,
                            continuity, true };

    if (graph != nullptr)
    {
        graph->prepareForNextBlock (rc);

        // A node that waits for data (a file not yet read) gets the same block again, for
        // a while: after that the render goes on and what could not be read is silent.
        if (waitsForData && ! graph->isReadyToRender())
        {
            const auto now = juce::Time::getMillisecondCounter();

            if (notReadySince == 0)
                notReadySince = now;

            if (now - notReadySince < maxWaitForDataMs)
            {
                juce::Thread::sleep (1);
                return false;
            }

            waitsForData = false;
            juce::Logger::writeToLog ("*** ERROR: " + getJobName() + ": some audio could not be read within "
                                      + juce::String (maxWaitForDataMs / 1000) + " s; it is silent in the result");
        }

        notReadySince = 0;

        graph->renderOver (rc);
    }
    else
    {
        AudioRenderContext::clearAll (rc);
    }

    continuity = AudioRenderContext::contiguous;

    if (! params.stereo)
    {
        block->addFrom (0, 0, *block, 1, 0, numSamples);
        block->applyGain (0, 0, numSamples, 0.5f);
    }

    // The peak and the RMS are the result of a measuring task only; a render that writes
    // a file does not read them, and they cost the render thread a pass over every block.
    if (onlyMeasures())
        measure (*block, numSamples);

    if (holdsResult())
    {
        for (int c = 0; c < held.getNumChannels(); ++c)
            held.copyFrom (c, (int) samplesDone, *block, c, 0, numSamples);

        numHeld = samplesDone + numSamples;
    }
    else if (fileWriterThread != nullptr)
    {
        fileWriterThread->push (numSamples);
    }

    if (writesMidi())
        for (auto& m : midi)
            if (! isEngineMarker (m))
                midiOut.addEvent (m, (double) samplesDone / params.sampleRate);

    samplesDone += numSamples;
    return samplesDone >= totalSamples;
}

void Renderer::RenderTask::measure (const juce::AudioBuffer<float>& block, int numSamples)
{
    const int numChannels = params.stereo ? 2 : 1;

    for (int c = 0; c < numChannels; ++c)
    {
        const float* d = block.getReadPointer (c);

        for (int i = 0; i < numSamples; ++i)
        {
            peak = std::max (peak, std::abs (d[i]));
            sumOfSquares += (double) d[i] * (double) d[i];
        }
    }

    numMeasured += (juce::int64) numSamples * numChannels;
}

/** How many frames are written between two starts of the file's writing back: about
    5.5 s at 48 kHz, 1 MB of a 16-bit stereo file. Often enough that the sync at the end
    has little left to write, seldom enough that starting it costs nothing.
*/
static constexpr juce::int64 framesPerWriteBack = 1 << 18;

bool Renderer::RenderTask::writeToFile (juce::AudioBuffer<float>& data, int startSample, int numSamples)
{
    const bool lossy = dynamic_cast<juce::OggVorbisAudioFormat*> (params.audioFormat) != nullptr
                        || dynamic_cast<juce::LAMEEncoderAudioFormat*> (params.audioFormat) != nullptr;

    if (params.dither && params.bitDepth >= 8 && params.bitDepth < 32 && ! lossy)
    {
        // Triangular noise of one step of the stored depth, spread over (-step, step).
        const float step = 1.0f / (float) (1 << (params.bitDepth - 1));

        for (int c = 0; c < data.getNumChannels(); ++c)
        {
            auto* d = data.getWritePointer (c, startSample);

            for (int i = 0; i < numSamples; ++i)
                d[i] += (ditherRandom.nextFloat() - ditherRandom.nextFloat()) * step;
        }
    }

    juce::AudioBuffer<float> part (data.getArrayOfWritePointers(), data.getNumChannels(), startSample, numSamples);

    const bool written = waveWriter != nullptr
                           ? waveWriter->write (part.getArrayOfReadPointers(), numSamples)
                           : AudioFileUtils::writeFloatArrays (*writer, part.getArrayOfReadPointers(), part.getNumChannels(),
                                                               numSamples, writeScratch);

    if (! written)
        return false;

    if (params.thumbnail != nullptr)
        params.thumbnail->addBlock (framesWritten, part, 0, numSamples);

    framesWritten += numSamples;

    // The disk writes what was rendered while the rest renders, instead of all of it
    // at the end.
    framesSinceWriteBack += numSamples;

    if (tempFile != nullptr && framesSinceWriteBack >= framesPerWriteBack)
    {
        framesSinceWriteBack = 0;
        tempFile->startWritingBack();
    }

    return true;
}

bool Renderer::RenderTask::writeHeldResult()
{
    int first = 0, end = (int) numHeld;

    if (params.trimSilence)
    {
        const float threshold = juce::Decibels::decibelsToGain ((float) silenceThresholdDb);

        auto isSilent = [this, threshold] (int i)
        {
            for (int c = 0; c < held.getNumChannels(); ++c)
                if (std::abs (held.getSample (c, i)) > threshold)
                    return false;

            return true;
        };

        while (first < end && isSilent (first))
            ++first;

        while (end > first && isSilent (end - 1))
            --end;
    }

    if (params.normalise && end > first)
    {
        float peakHeld = 0.0f;
        double squares = 0.0;

        for (int c = 0; c < held.getNumChannels(); ++c)
        {
            peakHeld = std::max (peakHeld, held.getMagnitude (c, first, end - first));

            for (auto* d = held.getReadPointer (c, first), *e = d + (end - first); d < e; ++d)
                squares += (double) *d * (double) *d;
        }

        const double rms = std::sqrt (squares / ((double) (end - first) * held.getNumChannels()));
        const double peakTarget = juce::Decibels::decibelsToGain (params.peakLevelDb, -1000.0);

        double gain = peakHeld > 0.0f ? peakTarget / (double) peakHeld : 1.0;

        // The RMS target sets the level, as long as the peak stays within its own target.
        if (params.adjustBasedOnRMS && rms > 0.0)
            gain = std::min (gain, juce::Decibels::decibelsToGain (params.rmsLevelDb, -1000.0) / rms);

        held.applyGain (first, end - first, (float) gain);
    }

    for (int pos = first; pos < end; pos += blockSize)
    {
        if (! writeToFile (held, pos, std::min (blockSize, end - pos)))
        {
            fail (writeFailedMessage());
            return false;
        }
    }

    held.setSize (0, 0);
    return true;
}

bool Renderer::RenderTask::completeRender()
{
    CRASH_TRACER;

    if (fileWriterThread != nullptr)
    {
        const bool written = fileWriterThread->finish();
        fileWriterThread.reset();

        if (! written)
        {
            fail (writeFailedMessage());
            return false;
        }
    }

    if (holdsResult() && writesFile() && ! writeHeldResult())
        return false;

    if (writesMidi())
    {
        // Times in milliseconds: 25 frames of 40 ticks per second.
        juce::MidiMessageSequence track;

        for (auto* e : midiOut)
            track.addEvent (juce::MidiMessage (e->message, std::round (e->message.getTimeStamp() * 1000.0)));

        track.updateMatchedPairs();

        juce::MidiFile file;
        file.setSmpteTimeFormat (25, 40);
        file.addTrack (track);

        tempFile = std::make_unique<FileReplacement> (params.destFile);
        juce::MemoryOutputStream content;

        if (! file.writeTo (content) || tempFile->write (content.getData(), content.getDataSize()).failed())
        {
            errorMessage = TRANS("Couldn't write the MIDI file");
            return false;
        }
    }

    if (writesFile())
    {
        // The writer writes what it held back and the header with the final length when
        // it goes, and every one of those writes must have reached the file before it may
        // replace anything.
        writer.reset();
        waveWriter.reset();
        const auto finished = streamStatus->checkComplete (tempFile->getFile());

        if (finished.failed())
        {
            juce::Logger::writeToLog ("*** ERROR: " + getJobName() + ": " + finished.getErrorMessage());
            errorMessage = writeFailedMessage();
            return false;
        }
    }

    if (tempFile == nullptr || movesResultIntoPlaceLater)
        return true;

    if (auto moved = tempFile->replaceTarget(); moved.failed())
    {
        juce::Logger::writeToLog ("*** ERROR: " + getJobName() + ": " + moved.getErrorMessage());
        errorMessage = TRANS("Couldn't move the rendered file into place");
        return false;
    }

    tempFile.reset();
    return true;
}

FileReplacement* Renderer::RenderTask::getResultFile() const noexcept
{
    return completed ? tempFile.get() : nullptr;
}

} // namespace quorvelle_engine
