#pragma once

#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/clips/quorvelle_LoopData.h>
#include <quorvelle_engine/model/clips/quorvelle_UnmadeChildrenPlace.h>
#include <quorvelle_engine/model/loops/quorvelle_LoopInfo.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_ClipLevelPointers.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_LeafAudioNode.h>
#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioProxyGenerator.h>
#include <quorvelle_engine/timestretch/quorvelle_TimeStretch.h>
#include <quorvelle_engine/model/export/quorvelle_RenderManager.h>

#include <atomic>

namespace quorvelle_engine
{

class MelodyneFileReader;
class TempoSequence;

class AudioNode;
class AudioFileCache;
class WarpTimeManager;
class AudioFilterList;
class ClipEffects;

//==============================================================================
/** Finds beats as blocks whose energy stands out from the mean of the last 43 blocks.
    A run of loud blocks gives one beat, at its first block. The threshold is
    0.8 + 3.2 × sensitivity times the mean (sensitivity 0..1).
*/
class BeatDetector
{
public:
    explicit BeatDetector (float sensitivity);

    /** Feeds the energy of the next block. */
    void addBlockEnergy (double energy);

    static constexpr int historySize = 43;

    /** The indexes of the blocks that start a beat, in detection order. */
    juce::Array<int> beats;

private:

    double getMeanEnergy() const;

    std::array<double, historySize> history {};
    int numBlocks = 0;
    int lastBeatBlock = -2;
    double threshold;
};

//==============================================================================
/** The base of the clips that play audio (the wave clip, and later the clip that plays
    a rendered edit).

    It turns the clip's CLIP tree into typed settings (gain, pan, mute, channels, fades,
    loop range, pitch, stretch mode, reverse, warp, beat detection), each a
    cached property written through the edit's undo manager ("effectsVisible" without
    it). Changes arrive as tree changes and end in changed(), which restarts the clip's
    600 ms timer; derived files are looked after from that timer, never from a setter.

    The clip plays one of three files: its source (the source item's file), its current
    file (the source, or the clip's own render when it needs one) and its playback file
    (the current file, its proxy, or a stretched render; getProxyFileForClip).

    Message thread only, except for the live levels its playback nodes read.
*/
class AudioClipBase  : public Clip,
                       public RenderManager::Job::Listener,
                       private LoopInfo::StatePlacer
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AudioClipBase>;

    /** What a fade does: change the gain, or ramp the playback speed. */
    enum FadeBehaviour
    {
        gainFade  = 0,
        speedRamp = 1
    };

    ~AudioClipBase() override;

    //==============================================================================
    void initialise() override;
    void changed() override;
    bool canGoOnTrack (ClipTrack&) override;
    bool isMidi() const override                    { return false; }
    juce::Colour getDefaultColour() const override;
    void setTrack (ClipTrack*) override;
    void copySettingsFrom (const Clip&) override;

    /** Looks the source item's file up again and makes it the current file. */
    void updateSourceReference() override;

    //==============================================================================
    // Plug-ins on the clip: at most 5, played between the source node and the fades

    /** Refused for plug-ins that can't go on a clip (sends, returns, freeze points,
        inserts, patch bays, MIDI modifiers, ReWire, VCA) and when the clip holds 5.
    */
    bool addFilter (AudioFilter&, SelectionManager*) override;

    /** The source's marks in clip time as the clip plays them: each mark inside a loop
        once per pass, and through the edit's tempo with "autoTempo" (getMarkTimes).
    */
    juce::Array<double> getRescaledMarkPoints() const override;
    void collectFilters (juce::ReferenceCountedArray<AudioFilter>&) override;
    AudioFilterList* getFilterList() const override;
    AudioClipBase* getAsAudioClip() noexcept override       { return this; }

    /** The clip's plug-ins, then each clip effect writes its live state into its tree. */
    void flushPluginStates() override;

    //==============================================================================
    // Loop range
    double getMaxLength() override;
    bool supportsLooping() const override;
    bool isLooping() const override;
    bool beatBasedLooping() const override;
    void setNumberOfLoops (int) override;
    void disableLooping() override;
    double getLoopStartBeats() const override;
    double getLoopStart() const override;
    double getLoopLengthBeats() const override;
    double getLoopLength() const override;
    void setLoopRange (double start, double length) override;
    void setLoopRangeBeats (double startBeats, double lengthBeats) override;
    void setSpeed (double) override;

    /** Mirrors loop range, offset, loop markers and beat points after "isReversed"
        changed, so that the clip keeps playing the same stretch of audio.
    */
    void reverseLoopPoints();

    /** For a reversed clip, takes the loop markers and beat points of the source's loop
        information again, mirrored within the file for reversed playback; nothing for a
        clip that is not reversed.
    */
    void updateReversedLoopInfo();

    /** The beats per second of the tempo section in force at the clip's start (2 when
        the edit has no tempo sections).
    */
    double getBeatsPerSecondAtStart() const;

private:
    /** Sets the loop markers and beat points to those of the given loop information,
        mirrored within a file of n samples.
    */
    void setMirroredLoopMarkers (const LoopInfo& from, juce::int64 n);

public:

    //==============================================================================
    bool isMuted() const override                   { return mute.get(); }
    void setMuted (bool) override;

    float getGainDb() const                         { return gain.get(); }
    void setGainDb (float);
    float getPan() const                            { return pan.get(); }
    void setPan (float);

    bool isLeftChannelActive() const noexcept       { return leftChannelActive; }
    bool isRightChannelActive() const noexcept      { return rightChannelActive; }
    void setLeftChannelActive (bool);
    void setRightChannelActive (bool);

    void setFadeInType (int);
    void setFadeOutType (int);
    void setFadeInBehaviour (int);
    void setFadeOutBehaviour (int);
    void setAutoCrossfade (bool);
    void setTranspose (int);
    void setPitchChange (float);
    /** Stores the stretch mode (modes 1 to 4 as 6); a looping clip whose new mode can't
        loop stops looping and keeps its position.
    */
    void setTimeStretchMode (int);
    void setAutoPitch (bool);
    void setAutoTempo (bool);
    void setWarpTime (bool);
    void setIsReversed (bool);

    /** The clip's warp-time manager: the one it holds, else the live one the factory
        lists for it, else a new one over its WARPTIME tree. Only wave clips have one;
        other clips get null.
    */
    WarpTimeManager* getWarpTimeManager();
    void setEffectsVisible (bool);

    /** Appends the source item and the part of the source that the clip uses: the whole
        file with autoTempo, else the looped or played region, in source seconds.
    */
    void collectReferencedItems (juce::Array<ProjectItemID>& ids, juce::Array<double>& starts,
                                 juce::Array<double>& lengths) override;

    /** Points the clip at a new file whose audio starts the given seconds into the old
        one, so that the clip keeps playing the same audio (the index is not used: an
        audio clip has one source).
    */
    void replaceReferencedItem (int index, const ProjectItemID& newItem, double shiftSeconds) override;

    /** Copies the loop information into the clip's "LOOPINFO", under its lock. */
    void setLoopInfo (const LoopInfo&);

    /** The edit time that lies the given number of beats after the clip's start. */
    double getTimeOfRelativeBeat (double beats) const;

    //==============================================================================
    // Fades

    /** Sets one fade length, keeping both fades within 0 .. the clip length and their
        sum within the clip length (a sum that would exceed it scales both down).
    */
    void setFadeIn (double seconds);
    void setFadeOut (double seconds);

    /** Scales the stored and the automatic fade pairs down to the clip's length. */
    void checkFadeLengths();

    enum class ClipSide { start, end };

    /** The audio clip of the same track that overlaps this one's start or end, or null:
        on the start side, the nearest clip before this one in the track's clip order
        whose end minus 0.01 s lies within this clip's time (start inclusive, end
        exclusive) and whose start does not; on the end side the nearest after it whose
        start plus 0.01 s lies within it and whose end does not
        (ClipTrack::findOverlappingAudioClip).
    */
    AudioClipBase* getOverlappingClip (ClipSide) const;

    /** Recomputes the automatic crossfade lengths from the overlapping neighbours. */
    void updateAutoCrossfades (bool alsoNeighbours);

    /** Recomputes the automatic crossfades on the message thread a moment later (with
        the neighbours' too when asked).
    */
    void triggerAutoCrossfadeUpdate (bool alsoNeighbours)    { scheduleAsyncFunction (alsoNeighbours ? 1 : 0); }

    /** The fade lengths playback uses: the automatic one when "autoCrossfade" is on and
        a neighbour overlaps that side, else the stored one scaled into the clip.
    */
    double getFadeInLength() const;
    double getFadeOutLength() const;

    double getAutoFadeIn() const noexcept           { return autoFadeIn; }
    double getAutoFadeOut() const noexcept          { return autoFadeOut; }

    //==============================================================================
    // Files

    virtual double getSourceLength() const = 0;

    /** The current file, with its hash; what playback reads unless a proxy is needed. */
    virtual AudioFile getAudioFile() const;

    /** Makes a file the current one (replaced under a lock: render threads read it). */
    void setCurrentSourceFile (const juce::File&);

    /** The media file of the clip's source item: what the clip renders from, and its
        current file whenever it plays no render of its own.
    */
    juce::File getSourceItemFile() const;

    /** Sets the source item's file and makes it the current file. */
    void setSourceItemFile (const juce::File&);

    virtual juce::File getOriginalFile() const = 0;
    virtual juce::int64 getHash() const = 0;

    /** The information of the source item's file when the clip plays its own render,
        else of the current file.
    */
    virtual AudioFileInfo getWaveInfo() const;

    virtual bool needsRenderedFile() const          { return false; }

    /** True when the clip is processed (reversed, warped or with clip effects, and not
        in the Melodyne mode) and the file of its render is there as a readable audio
        file.
    */
    bool hasValidRenderedFile() const;

    /** Called when the clip's render has ended: announces the change. */
    virtual void markSourceChanged();

    virtual juce::String getRenderStatusText() const    { return {}; }
    virtual juce::String getClipStatusText() const      { return {}; }

    virtual void fillLoopInfoFromSource() = 0;
    virtual bool allowsClipEffects() const          { return ! (warpTime.get() || isReversed.get()); }

    /** The clip's effect chain: present while the state has "EFFECTS" and the clip may
        have effects (neither reversed nor warped); null otherwise.
    */
    ClipEffects* getClipEffects() const noexcept    { return clipEffects.get(); }

    /** Builds or drops the effect chain to match the "EFFECTS" child and
        allowsClipEffects; clears lastRenderFailed and restarts the file timer.
    */
    void updateClipEffects();

    /** True when the file is one the clip plays or renders. */
    virtual bool usesFile (const AudioFile&) const;

    /** Makes the current file the clip's render file when the clip renders itself, and
        keeps its render job in step: a job for the right file is kept, one for another
        file is replaced, and none is held once the render file exists.
    */
    void updateSourceFile();

    /** The job that makes a render file for the clip; none in this class. */
    virtual RenderManager::Job::Ptr createRenderJob (const AudioFile&)     { return {}; }

    /** The render job the clip waits for, or null. */
    RenderManager::Job* getRenderJob() const noexcept    { return renderJob.get(); }

    /** The clip's render job has ended: the clip drops it and announces the change; a
        job it no longer holds is ignored. After a failure the clip stays on its render
        file, silent, remembers the failure (lastRenderFailed) and a bubble tells the
        user which clip it is.
    */
    void renderJobFinished (RenderManager::Job&, bool completedOk) override;

    /** Stops the clip's render when its result is no longer wanted (the clip has
        changed meanwhile): the clip lets go of the job first, so the stop does not
        count as a failed render.
    */
    void stopRenderJob();

    /** The file the clip should play: its current file, a "proxy_" file for a source in
        a format that is not read directly, or a "clip_" render of its stretched,
        pitched or looped audio. Names stay inside the edit's temporary folder.
    */
    AudioFile getProxyFileForClip() const;

    /** The "render_" file for a hash, as a child of the folder. */
    static AudioFile getRenderFileForClip (const juce::File& editTempFolder, juce::int64 hash);

    /** The clip tree's "LOOPINFO" child, added (filled with its defaults) through the
        given undo manager, or none, when it is missing.
    */
    static juce::ValueTree getOrAddLoopInfoState (juce::ValueTree& clipState, juce::UndoManager*);

    /** A wave clip loaded without its "LOOPINFO" reads the edit's defaults until its loop
        information is first written, which adds the tree where loading would have added
        it; these put it there in copies of the clip's tree.
    */
    void addUnmadeChildrenTo (juce::ValueTree& copyOfState) const override;
    void addUnmadeChildrenTo (juce::XmlElement& elementOfState) const override;

    /** The 64-bit hash that names the clip's "clip_" render. */
    juce::int64 getRenderHash() const;

    /** True when the clip's settings change its audio so that it plays a stretched
        render of its own (tempo or key following, a pitch change, the Melodyne mode, or
        a speed other than 1 with a stretch mode).
    */
    bool needsStretchedRender() const;

    /** The segments its render is built from; built on first use, dropped on change. */
    const LoopData& getLoopRenderSegments() const;

    /** Drops the cached segments (after a change of the tempo map or the key changes). */
    void discardLoopRenderSegments() noexcept       { loopRenderSegments.reset(); }

    //==============================================================================
    // Playback

    /** The clip's whole node chain: source node, the clip's plug-ins when asked for (the
        first innermost), speed ramps and fades; null when the clip has nothing to play.
    */
    std::unique_ptr<AudioNode> createAudioNode (bool includePlugins = true);

    /** The node wrapped in the clip's speed-ramp node and fade node, as each is wanted. */
    std::unique_ptr<AudioNode> wrapInRampsAndFades (std::unique_ptr<AudioNode>);

    /** The source node alone, for the given edit time range. */
    std::unique_ptr<AudioNode> createNode (juce::Range<double> editTime, const ClipLevelPointers&, bool includeMelodyne);

    /** The live levels the clip's nodes read. */
    ClipLevelPointers getLevelPointers() const      { return ClipLevelPointers (liveLevels); }

    /** The semitone shift of the clip; with autoPitch and includeAutoPitch the key
        difference from the source's root note, folded into -6 .. +6, is added.
    */
    int getTransposeSemitones (bool includeAutoPitch) const;

    /** The loop information's values that playback and the file names read. */
    double getLoopInfoNumBeats() const;
    int getLoopInfoRootNote() const;
    double getLoopInfoBeatsPerSecond (const AudioFileInfo&) const;

    class TimestretchingPreviewAudioNode;

    //==============================================================================
    // Beats and tempo found in the audio

    /** Writes "autoDetectBeats" when it differs, then rebuilds the detected beats. */
    void setAutoDetectBeats (bool);

    /** Writes "beatSensitivity" when it differs, then rebuilds the detected beats. */
    void setBeatSensitivity (float);

    /** A private copy of the loop information with its detected points (type 1)
        replaced: none when detection is off, else one per beat found between the
        markers of the clip's current file. The source's own points (type 0) stay.
    */
    static LoopInfo detectBeats (const AudioClipBase&, const LoopInfo&, bool detect, float sensitivity);

    /** Analyses the current file under a progress bar; a tempo found is handed to the
        loop information. True when one was found.
    */
    bool detectTempo();

    /** Feeds a file, block by block, to the tempo detector. */
    class TempoDetectTask  : public ThreadPoolJobWithProgress
    {
    public:
        explicit TempoDetectTask (const juce::File&);

        JobStatus runJob() override;
        float getCurrentTaskProgress() override     { return progress; }
        bool canCancel() override                   { return true; }

        const juce::File file;
        std::atomic<float> progress { 0.0f };
        bool ok = false;
        float bpm = 0.0f;
    };

    // Proxies and offline renders

    /** What the offline renderer renders: the segments of source and the stretch. */
    struct LoopRenderInfo
    {
        LoopData loopData;
        double start = 0.0, end = 0.0;     // only the duration counts
        double speedRatio = 1.0;
        TimeStretcher::Mode mode = TimeStretcher::elastiquePro;
        TimeStretcher::ElastiqueProOptions options;
    };

    /** Renders the segments of the source, each through its own time-stretcher, into the
        writer in 1024-frame blocks: (duration x rate / 1024 + 1) blocks in all. Polls the
        job's stop request once a block. True when the whole duration was written.
    */
    static bool render (const LoopRenderInfo&, const AudioFile& source, AudioFileWriter&,
                        juce::ThreadPoolJob*, std::atomic<float>& progress);

    /** The proxy last asked for (path and hash); empty at first. */
    AudioFile getLastProxyFile() const              { return lastProxyFile; }

    //==============================================================================
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;
    void valueTreeParentChanged (juce::ValueTree&) override;

    //==============================================================================
    CachedProperty<juce::String> elastiqueOptions { cachedProperties };
    float linearGain = 1.0f;
    CachedProperty<float> gain { cachedProperties }, pan { cachedProperties };
    CachedProperty<bool> mute { cachedProperties };
    CachedProperty<juce::String> channels { cachedProperties };
    CachedProperty<double> fadeIn { cachedProperties }, fadeOut { cachedProperties };
    double autoFadeIn = 0.0, autoFadeOut = 0.0;
    CachedProperty<int> fadeInType { cachedProperties }, fadeOutType { cachedProperties };
    CachedProperty<bool> autoCrossfade { cachedProperties };
    CachedProperty<int> fadeInBehaviour { cachedProperties }, fadeOutBehaviour { cachedProperties };
    CachedProperty<double> loopStart { cachedProperties }, loopLength { cachedProperties },
                           loopStartBeats { cachedProperties },
                           loopLengthBeats { cachedProperties };
    CachedProperty<int> transpose { cachedProperties };
    CachedProperty<float> pitchChange { cachedProperties };
    LoopInfo loopInfo;
    CachedProperty<float> beatSensitivity { cachedProperties };
    CachedProperty<int> elastiqueMode { cachedProperties };
    CachedProperty<bool> autoPitch { cachedProperties }, autoTempo { cachedProperties },
                         isReversed { cachedProperties }, autoDetectBeats { cachedProperties },
                         warpTime { cachedProperties }, effectsVisible { cachedProperties };

    bool leftChannelActive = true, rightChannelActive = true, proxyAllowed = true;

    /** Stretches in real time instead of through rendered files: set only in the
        temporary edits that preview a file in step with the tempo or key.
    */
    bool previewTimestretch = false;

    bool lastRenderFailed = false;

    /** The number of times the clip restarted its file timer; for tests. */
    int getNumFileTimerStarts() const noexcept      { return numFileTimerStarts; }
    bool isFileTimerRunning() const                 { return fileTimer != nullptr && fileTimer->isTimerRunning(); }

    /** When the file timer is waiting, lets it fire at once (1 ms) instead of after its
        full period: a gesture that moved the clip is over and its files may follow now.
        True when the timer was waiting.
    */
    bool hurryFileTimer();

    /** Stops the file timer and keeps it from starting again: the clip makes no files. */
    void stopFileTimerForGood();

    /** The stretch modes (elastiqueMode) that matter here. */
    static constexpr int modeDisabled = 0, modeMelodyne = 5;

    //==============================================================================
    // Melodyne

    /** True when the clip plays through Melodyne: its mode is Melodyne and it holds a
        reader whose set-up succeeded (made here when it holds none). A failure is
        reported unless quiet: once per clip in the log, and, when no Melodyne plug-in is
        known at all, once per edit in a bubble. A call made while another set-up runs
        further up the stack answers true.
    */
    bool setUpARA (Edit&, bool quiet);

    /** The clip's Melodyne reader, or null. */
    MelodyneFileReader* getMelodyneReader() const noexcept;

    /** Lets go of the Melodyne reader (and with it the clip's ARA objects). */
    void releaseMelodyneReader();

    /** Puts the notes Melodyne found in the clip into a new MIDI clip on the same track
        over the same time; a bubble says so when there are none.
    */
    void convertToMidiClip();

    /** The CLIP tree of a MIDI clip holding the sequence's paired notes, placed at the
        given start and length, its note times converted to beats with the tempo sequence.
    */
    static juce::ValueTree createMidiClipState (const juce::String& name, double start, double length,
                                                const juce::MidiMessageSequence&, const TempoSequence&);

protected:
    AudioClipBase (const juce::ValueTree&, ProjectItemID, Type, ClipTrack&);

    /** The clip's file timer: looks after the render file of a clip that renders itself. */
    void fileTimerCallback();

    /** (Re)starts the 600 ms file timer when the clip may make files. */
    void startFileTimer();

    bool mayMakeFiles() const;

    /** Starts the proxy the clip needs, if any, and drops the one it no longer needs. */
    void updateProxy();

    /** Stops listening to the render job and lets it go. */
    void dropRenderJob();

private:
    // While the clip reads its loop information from the edit's defaults: where its
    // "LOOPINFO" would stand.
    UnmadeChildrenPlace unmadeLoopInfo;

    juce::ValueTree getInitialLoopInfoState (Type);
    void placeLoopInfoState (const juce::ValueTree&, juce::UndoManager*) override;
    void childAddedOrRemoved (juce::ValueTree& parent, juce::ValueTree& child);

    void rebuildBeatPoints();
    AudioFile lastProxyFile;
    RenderManager::Job::Ptr renderJob;

    /** Writes the fade lengths, both scaled to fit the clip when together they outlast
        it; otherwise only the one being set.
    */
    void setFadeLengths (double in, double out, bool settingFadeIn);

    juce::ReferenceCountedObjectPtr<MelodyneFileReader> melodyneReader;
    bool araFailureReported = false;

    juce::ReferenceCountedObjectPtr<WarpTimeManager> warpTimeManager;

    /** Made with the clip when its tree holds plug-ins, else when a plug-in first joins
        the tree or the list is first asked for on the edit's own thread: most clips hold
        none, and each list listens to its clip's tree.
    */
    mutable std::unique_ptr<AudioFilterList> ownedFilterList;
    mutable std::atomic<AudioFilterList*> filterList { nullptr };   // ownedFilterList once made whole

    /** Makes the list over the clip's tree when there is none yet. */
    AudioFilterList& makeFilterList() const;
    mutable std::unique_ptr<LoopData> loopRenderSegments;
    std::unique_ptr<ClipEffects> clipEffects;

    /** Gets a settled new effect chain rendered: a failed earlier render no longer
        holds the clip back and the file timer starts again.
    */
    struct EffectChainWatcher;
    std::unique_ptr<EffectChainWatcher> effectChainWatcher;
    ClipLevels::Ptr liveLevels { new ClipLevels() };
    mutable juce::SpinLock sourceFileLock;
    juce::File sourceItemFile;
    int numFileTimerStarts = 0;

    /** The file timer, made when it is first started: most clips of a loaded edit never
        start it, and a JUCE timer takes the timers' lock when it is destroyed, whether it
        ever ran or not.
    */
    struct FileTimer  : public juce::Timer
    {
        explicit FileTimer (AudioClipBase& c) : clip (c) {}
        void timerCallback() override   { clip.fileTimerCallback(); }
        AudioClipBase& clip;
    };

    std::unique_ptr<FileTimer> fileTimer;

    /** (Re)starts the file timer with the period, making it when there is none. */
    void runFileTimer (int periodMs);
    void stopFileTimer();

    bool changingAutoTempo = false;
    bool initialising = false;   // initialise() stops the file timer when it has made the clip

    /** Runs the clip's deferred functions on the message thread: 0 the automatic
        crossfades of this clip alone, 1 with its neighbours, 2 filling the loop
        information from the source. Several requests before it runs run it once.
        While the edit is still being built on a loading thread, that thread alone may
        touch it: work that arrives meanwhile waits (polled by the timer) until the load
        has finished.
    */
    struct AsyncFunctions  : public juce::AsyncUpdater,
                             private juce::Timer
    {
        explicit AsyncFunctions (AudioClipBase& c) : clip (c) {}
        void schedule (int id);
        void handleAsyncUpdate() override;
        void timerCallback() override;

        AudioClipBase& clip;
        bool pending[3] = { false, false, false };
    };

    /** Made by the first request: most clips of a loaded edit never make one, and each
        would hold a message of its own and a timer to stop when the clip goes.
    */
    std::unique_ptr<AsyncFunctions> asyncFunctions;
    void scheduleAsyncFunction (int id);

    void updateLiveLevels();
    void updateChannelFlags();
    void convertLoopRangeForAutoTempo();
    void writeLoopSeconds (double start, double length);

    friend struct AsyncFunctions;
    JUCE_DECLARE_NON_COPYABLE (AudioClipBase)
};

} // namespace quorvelle_engine

//==============================================================================
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioFifo.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileCache.h>

namespace quorvelle_engine
{

class TimeStretcher;

/** Renders one clip's proxy: its source decoded into a WAV file, or (with loop render
    information) its stretched, pitched or looped audio.
*/
class ProxyGeneratorJob  : public AudioProxyGenerator::GeneratorJob
{
public:
    ProxyGeneratorJob (const AudioFile& proxy, const AudioFile& source,
                       std::unique_ptr<AudioClipBase::LoopRenderInfo>, const juce::String& name);

    bool render() override;

    const AudioFile sourceFile;
    const std::unique_ptr<AudioClipBase::LoopRenderInfo> loopRenderInfo;

private:
    bool renderNormalSpeed (AudioFileWriter&);

    JUCE_DECLARE_NON_COPYABLE (ProxyGeneratorJob)
};

//==============================================================================
/** Stretches and pitch-shifts a clip's file in real time through a time-stretcher,
    keeping the stretched output in a FIFO that each block drains.

    Used by the temporary edits that preview a file in step with the edit's tempo and
    key, and by clips whose stretched render has not been made yet, so that they play
    at the right tempo and pitch until the render takes over. It plays only inside the
    clip's edit time range.
*/
class AudioClipBase::TimestretchingPreviewAudioNode  : public LeafAudioNode
{
public:
    /** What the node plays and how it stretches it. */
    struct Settings
    {
        AudioFile file;
        juce::Range<double> editTime;       // where the clip lies on the timeline
        double offset = 0.0;                // edit seconds of content cut at the clip's start
        juce::Range<double> loopSource;     // seconds of the file; empty for no loop
        float timeRatio = 1.0f;             // edit seconds per file second
        float semitones = 0.0f;
        int mode = 0;                       // the stretch mode
        juce::String options;               // the professional mode's options, as text
    };

    /** The preview form: the clip's current file, stretched by the source's tempo
        against the edit's first tempo (or by the clip's speed) and pitched to the
        edit's key when the source has a root note.
    */
    explicit TimestretchingPreviewAudioNode (AudioClipBase&);

    explicit TimestretchingPreviewAudioNode (const Settings&);

    /** The settings with which a stretched clip plays its current file until its
        stretched render exists: its speed (or the source's tempo against the edit's at
        the clip's start), its pitch change and key, its loop, and its stretch mode (the
        professional one when it names none).
    */
    static Settings getLiveSettings (const AudioClipBase&, juce::Range<double> editTime);
    ~TimestretchingPreviewAudioNode() override;

    void getAudioNodeProperties (AudioNodeProperties&) override;
    void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) override;
    bool pruneInputs (bool keepAudio, bool) override            { return keepAudio; }
    bool isReadyToRender() override;
    void renderAdding (const AudioRenderContext&) override;

    const Settings& getSettings() const noexcept                { return settings; }
    float getStretchRatio() const noexcept                      { return stretchRatio; }
    float getPitchSemitones() const noexcept                    { return pitchSemitones; }
    bool hasStretcher() const noexcept;

    static constexpr int maxBlockSize = 512;
    static constexpr int liveReadTimeoutMs = 3, offlineReadTimeoutMs = 5000;

private:
    Settings settings;
    AudioFileInfo fileInfo;
    AudioFileCache::Reader::Ptr reader;
    double outputSampleRate = 0.0;
    float rateRatio = 1.0f;
    double nextEditTime = -1.0;
    std::unique_ptr<TimeStretcher> stretcher;
    float stretchRatio = 1.0f, pitchSemitones = 0.0f;
    std::unique_ptr<AudioFifo> fifo;
    int blockSize = maxBlockSize;
    int numChannels = 1;
    bool needsResync = true;

    void createReader();
    void setReaderLoop();
    void resync (double editTime);
    bool fillNextBlock (bool offline);

    JUCE_DECLARE_NON_COPYABLE (TimestretchingPreviewAudioNode)
};

} // namespace quorvelle_engine
