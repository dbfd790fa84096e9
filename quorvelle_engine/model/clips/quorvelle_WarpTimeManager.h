// Warp markers of a clip: the pins between source audio and played time, and the conversions between them.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/model/clips/quorvelle_LoopData.h>
#include <quorvelle_engine/model/export/quorvelle_RenderManager.h>
#include <quorvelle_engine/utilities/quorvelle_ValueTreeObjectList.h>

namespace quorvelle_engine
{

class Edit;
class AudioClipBase;

//==============================================================================
/** One warp marker: the point of the source audio at sourceTime is played at warpTime
    (both in seconds). The two doubles follow the marker's WARPMARKER tree.
*/
struct WarpMarker
{
    explicit WarpMarker (const juce::ValueTree&);

    juce::ValueTree state;
    double sourceTime = 0.0, warpTime = 0.0;

    JUCE_DECLARE_NON_COPYABLE (WarpMarker)
};

/** A source time and the warp time it is played at. */
struct WarpPoint
{
    double sourceTime = 0.0, warpTime = 0.0;
};

//==============================================================================
/** Owns the warp markers of one clip (or of one warp-time clip effect): the WARPMARKER
    children of WARPTIME/WARPMARKERS, in ascending warp time. The audio between two
    markers is stretched so that it fills the distance between their warp times.

    Every change goes through the edit's undo manager. Once the edit has loaded, the
    manager asks the render manager for a transient scan of its source (shared with the
    other managers of the same file) and keeps the times it finds, for the marker editor.

    Managers are shared: the WarpTimeFactory lists the live ones, and a clip asking again
    gets the manager it had. Message thread only; render jobs get copies of the segments
    (createWarpTimeLoopData), never the markers themselves.
*/
class WarpTimeManager  : public juce::SingleThreadedReferenceCountedObject,
                         public RenderManager::Job::Listener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<WarpTimeManager>;

    /** The manager of a wave clip: takes or makes the clip's WARPTIME and WARPMARKERS
        trees; a clip without markers gets (0, 0) and (L, L), L the source length, and a
        warp end marker at L when L is above 0. The warp end comes from the stored
        "warpEndMarkerTime"; markers are not clamped to the source.
    */
    explicit WarpTimeManager (AudioClipBase&);

    /** The manager of a warp-time clip effect, over the EFFECT state's WARPTIME tree
        (made when missing). It has no source until attachSourceFile gives it one; its
        warp end is the source length and its end markers stay within the source.
    */
    WarpTimeManager (Edit&, const juce::ValueTree& effectState);

    ~WarpTimeManager() override;

    /** Gives an effect's manager the audio that reaches the effect. A manager without
        markers whose file can be read then gets (0, 0) and (L, L), a warp end marker at
        L when L is above 0, and starts its transient scan once the edit has loaded.
    */
    void attachSourceFile (const AudioFile&);

    //==============================================================================
    /** Seconds of the source: the clip's file before clip effects, or the manager's own
        file; 0 when its sample rate is unknown.
    */
    double getSourceLength() const;

    /** Where the warped result ends: "warpEndMarkerTime" for a clip's manager, else the
        source length.
    */
    double getWarpEndMarkerTime() const;

    /** True when the manager has a warp end marker of its own ("warpEndMarkerTime"): a
        clip's manager has one, a warp-time effect's manager ends at its source's end.
    */
    bool isWarpEndMarkerEnabled() const noexcept        { return useWarpEndMarker; }

    /** The audio the markers pin: the clip's file as it plays before clip effects and
        warping, or the manager's own file when it has no clip.
    */
    AudioFile getSourceFile() const;

    int getNumMarkers() const;

    /** The marker at an index, in ascending warp time; null when there is none. */
    const WarpMarker* getMarker (int index) const;

    /** A copy of every marker's two times, in order. */
    juce::Array<WarpPoint> getMarkerPoints() const;

    /** The exclusive-or of the bit patterns of every marker's two times and of the warp
        end: what names a warped render, so that moving a marker renders anew.
    */
    static juce::int64 hashMarkers (const juce::Array<WarpPoint>&, double warpEnd);

    /** The stored markers and warp end of a clip's WARPTIME tree, hashed as above,
        without making a manager (0 when the tree holds none).
    */
    static juce::int64 hashStoredMarkers (const juce::ValueTree& warpTimeState);

    /** Inserts a marker at the index (-1 appends), with undo. */
    void insertMarker (int index, WarpPoint);

    /** Moves a marker to a new warp time, kept so that the segments on both sides stretch
        between 0.10001 and 19.9999 times (the one before it limited first); the end
        markers of an effect's manager also stay within the source. Returns the warp time
        set (the one asked for when there is no marker at the index).
    */
    double moveMarker (int index, double newWarpTime);

    /** Replaces every marker by (0, 0) and (L, L), L the source length, and sets the
        warp end marker to L when L is above 0.
    */
    void resetMarkers();

    /** The markers' times, the warp end and the source length: what a render needs,
        copied on the message thread so that render threads never read the markers.
    */
    struct Snapshot
    {
        juce::Array<WarpPoint> markers;
        double warpEnd = 0.0, sourceLength = 0.0;

        /** True for an effect's manager, whose warp end is its source's length. */
        bool endIsSourceLength = false;

        double warpTimeToSourceTime (double warpTime) const;
        juce::Array<juce::Range<double>> getWarpTimeRegions (juce::Range<double>) const;
    };

    Snapshot getSnapshot() const;

    /** The source time played at a warp time. */
    double warpTimeToSourceTime (double warpTime) const;

    /** The warp time at which a source time is played. */
    double sourceTimeToWarpTime (double sourceTime) const;

    /** The range cut at every marker's warp time, in order: only pieces of positive
        length, and nothing after the last marker.
    */
    juce::Array<juce::Range<double>> getWarpTimeRegions (juce::Range<double> warpTimeRange) const;

    /** True once the transient scan of the source has delivered its results. */
    bool areTransientsReady() const noexcept            { return transientsReady; }

    /** The onsets found in the source, in seconds of source time, ascending. */
    juce::Array<double> getTransientTimes() const       { return transientTimes; }

    /** The clip the manager belongs to, or null (an effect's manager, or a clip that has
        gone).
    */
    AudioClipBase* getClip() const noexcept             { return clip; }

    /** The clip is going: the manager keeps the clip's unprocessed file and works
        without the clip from now on.
    */
    void clipDeleted (const AudioFile& lastSourceFile);

    /** Called by the load-finished callback: starts (or shares) the transient scan. */
    void editFinishedLoading();

    void renderJobFinished (RenderManager::Job&, bool completedOk) override;

    Edit& edit;
    juce::ValueTree state;

    /** The sensitivity of the transient scans that managers start and share. */
    static constexpr float transientSensitivity = 0.5f;

private:
    struct WarpMarkerList;

    AudioClipBase* clip = nullptr;
    AudioFile sourceFile;
    bool useWarpEndMarker = true, clampEndMarkers = false;
    std::unique_ptr<WarpMarkerList> markers;
    RenderManager::Job::Ptr transientJob;
    bool transientsReady = false;
    juce::Array<double> transientTimes;
    std::unique_ptr<juce::Timer> loadCallback;

    void addDefaultMarkers();
    void takeTransientsFrom (RenderManager::Job&);
    void releaseTransientJob();

    JUCE_DECLARE_NON_COPYABLE (WarpTimeManager)
};

//==============================================================================
/** The process-wide list of live warp-time managers, so that a clip finds the manager it
    already has. Managers add and remove themselves; the list has its own lock because a
    manager's last reference may go on another thread.
*/
class WarpTimeFactory  : public juce::DeletedAtShutdown
{
public:
    ~WarpTimeFactory() override;

    JUCE_DECLARE_SINGLETON (WarpTimeFactory, false)

    /** The live manager of the clip, or null. */
    WarpTimeManager::Ptr findManagerForClip (const AudioClipBase&) const;

    int getNumManagers() const;

private:
    friend class WarpTimeManager;
    WarpTimeFactory() = default;

    void addManager (WarpTimeManager*);
    void removeManager (WarpTimeManager*);

    juce::Array<WarpTimeManager*> managers;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE (WarpTimeFactory)
};

//==============================================================================
/** The segments that render a warped source: one per warp region between 0 and the
    manager's warp end, each reading the source between the source times of its two ends
    and stretched to fill its warp range. Neighbouring segments overlap by the 0.01 s
    crossfade, the earlier one fading out as the later one fades in. Every segment reads
    on past its end, since the source continues into the next region. Empty when the
    source's rate is unknown. Message thread: the markers are read here, and only the
    copy goes to the render thread.
*/
std::unique_ptr<LoopData> createWarpTimeLoopData (const WarpTimeManager::Snapshot&, const AudioFileInfo& sourceInfo);
std::unique_ptr<LoopData> createWarpTimeLoopData (const WarpTimeManager&, const AudioFileInfo& sourceInfo);

} // namespace quorvelle_engine
