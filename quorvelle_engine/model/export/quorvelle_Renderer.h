#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/project/quorvelle_ProjectItem.h>
#include <quorvelle_engine/playback/quorvelle_PlayHead.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioNode.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/utilities/quorvelle_FileReplacement.h>
#include <quorvelle_engine/utilities/quorvelle_CheckedFileOutputStream.h>
#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>

namespace quorvelle_engine
{

class Edit;
class Clip;
class WaveFileWriter;
class Track;
class Project;
class QuorvelleThumbnail;

//==============================================================================
/** Renders an edit, or a time range and a set of its tracks, offline to a file.

    The graph is built on the calling thread with the same per-track node building as
    playback (with the render options), then rendered block by block on a job thread.
    The file is written to a temporary sibling of the destination and moved over it only
    when the render completed and every write, the format's last ones included, reached
    the file: a cancelled or failed render leaves the destination as it was (an older
    file there stays) and nothing beside it.
*/
class Renderer
{
public:
    /** What to render and how. */
    struct Parameters
    {
        explicit Parameters (Edit&);

        Edit* edit = nullptr;

        /** Bit i renders the i-th track of the edit's recursive track order. */
        juce::BigInteger tracksToRender;

        /** When not empty, only these clips play. */
        juce::Array<Clip*> allowedClips;

        juce::File destFile;

        /** One of the engine's output formats; null renders the MIDI output to a MIDI file. */
        juce::AudioFormat* audioFormat = nullptr;

        /** The tags handed to the format's writer (the Ogg-Vorbis keys: "id3title" and so on);
            formats without tags ignore them.
        */
        juce::StringPairArray metadata;

        int bitDepth = 24;
        int blockSize = 512;
        double sampleRate = 44100.0;
        juce::Range<double> time;

        bool usePlugins = true;

        /** The mix goes through the master plug-ins, the master volume and the master
            fades, as it does when the edit plays.
        */
        bool useMasterPlugins = false;
        bool stereo = true;
        /** Scales the result so that its peak reaches peakLevelDb (or, with
            adjustBasedOnRMS, so that its RMS level reaches rmsLevelDb without the peak
            passing peakLevelDb).
        */
        bool normalise = false;
        bool adjustBasedOnRMS = false;

        /** The normalising targets, in dB relative to full scale. */
        double peakLevelDb = 0.0, rmsLevelDb = -12.0;

        /** Drops the leading and trailing samples at or below silenceThresholdDb. */
        bool trimSilence = false;

        /** Adds triangular dither of one step of the bit depth; only below 32 bits. */
        bool dither = false;

        /** Renders no faster than the audio plays. */
        bool realTime = false;

        /** Each chosen track that plays on its own goes to a file of its own (see
            getSeparateTrackRenders); destFile itself is not written.
        */
        bool separateTracks = false;
        bool addAntiDenormalNoise = false;

        /** The format's quality option index (Ogg-Vorbis, MP3). */
        int quality = 4;

        /** Non-zero: the rendered file becomes an item of this category of the edit's
            project.
        */
        int addToProjectType = 0;

        bool renderDialogFlag = false;

        /** When set, every block written to the audio file goes into this thumbnail too,
            which the render resets to the file's channels, rate and length as it starts:
            a live picture of what is written. Not owned; the renders of separate track
            files leave it out.
        */
        QuorvelleThumbnail* thumbnail = nullptr;
    };

    //==============================================================================
    /** Renders under the application's progress overlay (with its Cancel button) and
        writes the destination. Returns the new project item when addToProjectType asks
        for one; null otherwise, and always when the render failed or was cancelled.
        errorMessage (when given) receives the reason of a failure, empty after success
        or cancel.
    */
    static ProjectItem::Ptr render (const juce::String& taskDescription, const Parameters&,
                                    juce::String* errorMessage = nullptr, bool* completed = nullptr);

    /** Makes a rendered file an item of the project, of the parameters' add-to-project type. */
    static ProjectItem::Ptr createProjectItemForRender (Project&, const Parameters&, const juce::File&);

    /** The renders the parameters ask for: the parameters themselves; with separateTracks,
        one block per chosen audio track or submix folder, in the edit's track order, with
        only that track to render and its own destination in destFile's folder: destFile's
        name, " - " and the track's name (made a legal file name, with a number added when
        two tracks would share a file), with destFile's extension. Message thread.
    */
    static std::vector<Parameters> getSeparateTrackRenders (const Parameters&);

    /** The render graph of the parameters' tracks (under the master chain when
        useMasterPlugins is set); null when nothing would play.
    */
    static std::unique_ptr<AudioNode> createRenderingAudioNode (const Parameters&);

    /** Stops every transport, renders the tracks over the range at 44100 Hz under the
        progress display and returns the peak magnitude, or the RMS level, as a linear
        gain; 0 when no track was given or nothing could be rendered.
    */
    static float getMagnitude (const juce::String& description, Edit&, const juce::BigInteger& tracks,
                               bool useRMS, int blockSize, double startTime, double endTime);

    /** The longest tail, in seconds, of the plug-ins on the listed tracks (and of the
        master plug-ins when asked).
    */
    static double getMaximumTailLength (const juce::Array<Track*>& tracks, const juce::Array<ProjectItemID>& trackIDs,
                                        bool includeMasterPlugins);

    /** The LAME program: the file of the application property "lameEncoder" (default
        "/usr/local/bin/lame") when its name contains "lame" and it is a regular
        executable not writable by others; else the first such "lame" on the PATH; an
        empty file when there is none. The program is never downloaded.
    */
    static juce::File findLameProgram();

    /** The MP3 encoder format, which runs the LAME program. It is installed in the
        engine's output formats on first use when the program is found; otherwise null,
        with the reason in errorMessage (when given). Message thread only.
    */
    static juce::AudioFormat* getMp3Format (juce::String* errorMessage = nullptr);

    //==============================================================================
    /** Renders a graph block by block. Each call of runJob renders blocks for a short
        while and asks to run again until the range is done, the job is told to stop, or
        a write fails.
    */
    class RenderTask  : public ThreadPoolJobWithProgress
    {
    public:
        /** Without an audio format and without a file, the task only measures the signal. */
        RenderTask (const juce::String& name, const Parameters&, std::unique_ptr<AudioNode> graph);
        ~RenderTask() override;

        JobStatus runJob() override;
        float getCurrentTaskProgress() override;
        bool canCancel() override                   { return true; }

        /** True once the whole range was rendered and the file (if any) is complete: in
            place, or beside its destination when the move is left to the caller.
        */
        bool hasCompleted() const noexcept          { return completed; }

        /** Set before the task runs: a completed render leaves its complete file beside the
            destination (getResultFile), for the caller to move into place together with
            other files. The file is deleted with the task unless it was moved.
        */
        void setMovesResultIntoPlaceLater (bool shouldWait) noexcept   { movesResultIntoPlaceLater = shouldWait; }

        /** The complete file of a completed render that waits beside its destination; null
            when there is none (not completed, measured only, or already in place).
        */
        FileReplacement* getResultFile() const noexcept;
        const juce::String& getErrorMessage() const { return errorMessage; }

        /** The peak and the RMS of what a measuring task (no format, no file) rendered. */
        float getPeak() const noexcept              { return peak; }
        float getRMS() const noexcept;

        /** The time budget of one runJob call, in milliseconds. */
        static constexpr int millisecondsPerRun = 50;

        /** The level at or below which trimSilence counts a sample as silent. */
        static constexpr double silenceThresholdDb = -70.0;

        /** The least number of samples an audio render (or a measuring one) renders per
            block, whatever the parameters' block size: a render is not bound to a
            device's block, and larger blocks spread over the mixer threads with less
            hand-over per second of audio.
        */
        static constexpr int minimumBlockSize = 16384;

        /** The least block of a render whose graph has a plug-in that takes its blocks
            whole (an aux send or return, an insert, a rack). A send holds its track back
            by one block, so the first block of such a track is silent, and the
            automation of the plug-ins in the same list as such a plug-in moves once per
            block: a shorter block keeps the gap short and the steps small.
        */
        static constexpr int minimumBlockSizeWithWholeBlockPlugins = 4096;

        /** How long a block waits for data its graph says is not ready (a file that is
            still being mapped or written) before the render goes on without it: a file
            that is missing for good must not hold a render up for ever.
        */
        static constexpr juce::uint32 maxWaitForDataMs = 10000;

    private:
        Parameters params;
        std::unique_ptr<AudioNode> graph;
        juce::Array<AudioNode*> roots;
        PlayHead playHead;
        juce::AudioBuffer<float> buffer;   // rendered into when the blocks do not go through the writer's queue (empty otherwise)
        MidiMessageArray midi;
        juce::MidiMessageSequence midiOut;
        std::unique_ptr<FileReplacement> tempFile;
        juce::int64 framesSinceWriteBack = 0;   // written to the file since its writing back was last started
        juce::int64 framesWritten = 0;          // written to the file in all
        std::shared_ptr<const CheckedFileOutputStream::Status> streamStatus;
        // The file's writer: the engine's own for a plain WAV file, else the format's.
        std::unique_ptr<WaveFileWriter> waveWriter;
        std::unique_ptr<juce::AudioFormatWriter> writer;
        std::vector<int> writeScratch;   // the samples as integers, for writer
        juce::int64 totalSamples = 0, samplesDone = 0;
        int blockSize = 0;
        int continuity = AudioRenderContext::playheadJumped;
        bool isSetUp = false, finished = false, completed = false, movesResultIntoPlaceLater = false;
        juce::String errorMessage;
        float peak = 0.0f;
        double sumOfSquares = 0.0;
        juce::int64 numMeasured = 0;

        // Normalising and trimming need the whole result before any of it is written.
        juce::AudioBuffer<float> held;
        juce::int64 numHeld = 0;
        juce::Random ditherRandom { 0x5eed };
        juce::uint32 realTimeStart = 0;
        juce::uint32 notReadySince = 0;
        bool waitsForData = true;

        // Writes the blocks of a render that does not hold its result while the next
        // ones render. Stopped before the file's writer goes.
        class FileWriterThread;
        std::unique_ptr<FileWriterThread> fileWriterThread;

        bool holdsResult() const noexcept           { return writesAudio() && (params.normalise || params.trimSilence); }
        /** Dithers and appends samples to the file; false when the file took them not. */
        bool writeToFile (juce::AudioBuffer<float>&, int startSample, int numSamples);
        bool writeHeldResult();

        bool writesFile() const noexcept            { return waveWriter != nullptr || writer != nullptr; }
        bool writesMidi() const noexcept            { return params.audioFormat == nullptr && params.destFile != juce::File(); }
        bool writesAudio() const noexcept           { return params.audioFormat != nullptr; }
        bool onlyMeasures() const noexcept          { return ! writesAudio() && ! writesMidi(); }

        bool setUpRender();
        /** True when the range is done; false when more blocks follow or the block must be
            tried again.
        */
        bool renderNextBlock();
        bool completeRender();
        void fail (const juce::String&);
        /** Adds the first numSamples samples of the rendered block to the peak and the RMS. */
        void measure (const juce::AudioBuffer<float>& block, int numSamples);

        JUCE_DECLARE_NON_COPYABLE (RenderTask)
    };

    //==============================================================================
    /** Runs the renders of a parameter block (getSeparateTrackRenders) one after the
        other, with their graphs built when the list is made (on the message thread). Each
        file waits complete beside its destination; when every render has completed, all
        of them are moved into place together (or none, when a move fails). A list that
        fails or is stopped leaves every destination as it was, older files included.
    */
    class RenderTaskList  : public ThreadPoolJobWithProgress
    {
    public:
        RenderTaskList (const juce::String& name, const Parameters&);
        ~RenderTaskList() override;

        JobStatus runJob() override;
        float getCurrentTaskProgress() override;
        bool canCancel() override                   { return true; }

        /** True once every render completed. */
        bool hasCompleted() const noexcept          { return completed; }
        juce::String getErrorMessage() const;

        /** The files the renders write, in order; complete and in place once hasCompleted. */
        juce::Array<juce::File> getDestinationFiles() const;

        /** Deletes the files the renders wrote beside their destinations; the list no
            longer counts as completed. The destinations are not touched.
        */
        void discardResults();

    private:
        std::vector<std::unique_ptr<RenderTask>> tasks;
        juce::Array<juce::File> destinations;
        size_t current = 0;
        bool completed = false, finished = false;
        juce::String errorMessage;

        juce::Result moveResultsIntoPlace();

        JUCE_DECLARE_NON_COPYABLE (RenderTaskList)
    };
};

} // namespace quorvelle_engine
