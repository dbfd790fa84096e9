#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

#include <atomic>
#include <memory>

namespace quorvelle_engine
{

class Edit;
class EditPlaybackContext;
class EditViewState;

//==============================================================================
/** The play, stop, locate, scrub and loop control of one edit.

    Owns the edit's playback context, which it creates when playback or monitoring
    needs it; keeps the play head in step with the edit's view state (cursor, loop,
    snap); sends MIDI Machine Control to the MIDI output that has it on; drives the
    rewind and fast-forward buttons; tells one listener about starts, stops and moves;
    lets go of audio files while the application is in the background.
    Message thread only.
*/
class TransportControl  : public juce::ChangeBroadcaster,
                          private juce::Timer
{
public:
    explicit TransportControl (EditViewState&);
    ~TransportControl() override;

    /** What the edit tab hears from the transport. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Told about every tenth tick while the transport moves: auto-saving waits. */
        virtual void deferAutoSave() {}
        virtual void recordingStopped (double) {}
        virtual void setMetersActive (bool) {}
        virtual void playPositionMoved (bool isPlaying, double editTime) { juce::ignoreUnused (isPlaying, editTime); }
        virtual void playbackStarted() {}
        virtual void playbackStopped() {}
    };

    /** A copy of the list of every existing transport. */
    static juce::Array<TransportControl*> getAllActiveTransports();

    void ensureContextAllocated (bool alwaysReallocate);

    /** Deletes the playback context, clearing the playing and recording flags. */
    void releasePlaybackContext();

    void play (bool justSendMMCIfEnabled);
    void stop (bool discardRecordings, bool clearDevices, bool canSendMMCStop, bool invertReturnToStartPosition);
    void playSectionAndReset (double start, double length);

    /** Starts recording every armed input from the cursor (or the loop or punch range),
        after a pre-roll that ends on a block boundary at the record start.
    */
    void record (bool justSendMMCIfEnabled);

    /** Turns the last seconds the inputs heard into clips: empty on success, else the
        text for the user.
    */
    static juce::String retrospectiveRecord (TransportControl&);

    /** The process-wide count of recording transports that keep the screen saver off. */
    static int getNumScreenSaverBlockers() noexcept;
    void setCurrentPosition (double time, bool snap, bool scrollView);
    void setUserDragging (bool);
    void scrub (bool scrollView, double amount);
    void setRewindButtonDown (bool);
    void setFastForwardButtonDown (bool);
    void syncToEdit (Edit* other, bool useLoopLength);
    void startedOrStopped();

    /** Sends a message to the last enabled MIDI output with machine control on. */
    static void sendMMC (const juce::MidiMessage&);

    /** True when some enabled MIDI output of the device manager sends machine control. */
    static bool isAnyOutputSendingMMC();

    /** The MIDI Machine Control messages the transport sends (device id 0). */
    enum class MMCCommand { stop = 1, play = 2, fastForward = 4, rewind = 5, recordStrobe = 6 };
    static juce::MidiMessage createMMC (MMCCommand);
    static juce::MidiMessage createMMCLocate (int hours, int minutes, int seconds, int frames);

    /** The time range of what is selected in the edit. */
    static juce::Range<double> getTimeRangeOfSelection (Edit&);

    /** The number of transports that are playing or recording (their playing tokens). */
    static int getNumPlayingTransports() noexcept;

    /** The number of rewind and fast-forward buttons held down over all transports. */
    static int getNumButtonsHeld() noexcept;

    //==============================================================================
    /** Steps the cursor while a rewind or fast-forward button is held. */
    class ButtonRepeater  : public juce::Timer
    {
    public:
        ButtonRepeater (TransportControl&, bool isRewind);
        ~ButtonRepeater() override;

        void setButtonDown (bool);
        void pressOnce();
        void timerCallback() override;

        /** The wall clock in milliseconds; replaceable by tests. */
        std::function<juce::int64()> now = [] { return juce::Time::currentTimeMillis(); };

        TransportControl& owner;
        double acceleration = 1.0;
        const bool isRewind;
        bool buttonDown = false, firstStepPending = false;
        juce::int64 pressTimeMs = 0, lastTickTimeMs = 0;
    };

    /** Releases the file cache while the application is in the background, and checks
        the files for changes when it comes back.
    */
    class FileFlushTimer  : public juce::Timer
    {
    public:
        explicit FileFlushTimer (TransportControl&);
        void timerCallback() override;

        /** Whether the application is the active one; replaceable by tests. */
        std::function<bool()> isApplicationActive = [] { return juce::Process::isForegroundProcess(); };

        /** What becoming active or inactive does; tests may watch it. */
        std::function<void()> checkFilesForChanges, releaseAllFiles;

        TransportControl& owner;
        bool wasActive = false;

        /** The purge request of the clip-effect renders: the next idle tick purges the
            edit's unused render files without releasing the file cache.
        */
        bool skipRelease = false;
    };

    //==============================================================================
    /** Holds back the rebuild of the playback graph while it lives (a gesture from
        mouse-down to mouse-up): a re-allocation asked for meanwhile waits for the
        transport's first tick after the last hold has gone.
    */
    class ScopedRebuildHold
    {
    public:
        explicit ScopedRebuildHold (TransportControl& t) : transport (t)   { ++transport.reallocationLocks; }
        ~ScopedRebuildHold()                                               { --transport.reallocationLocks; }

    private:
        TransportControl& transport;
        JUCE_DECLARE_NON_COPYABLE (ScopedRebuildHold)
    };

    //==============================================================================
    Listener* listener = nullptr;
    Edit& edit;
    EditViewState& viewState;
    std::unique_ptr<EditPlaybackContext> playbackContext;

    bool playing = false, recording = false, safeRecording = false, userDragging = false, graphOutOfDate = false;
    double playRangeStart = 0.0, playRangeEnd = 0.0;
    double startPosition = -1000.0;
    juce::int64 dragStartTimeMs = 0;
    double sectionStart = 0.0, sectionLength = 0.0;
    bool loopWasOnBeforeSection = false;
    bool reallocationPending = false;
    int reallocationLocks = 0;
    int listenerTickCountdown = 10;
    int vanishedFileCheckCountdown = 25;
    juce::Array<juce::int64> reportedMissingFiles;

    /** Exists while playing or recording; counts the playing transports. */
    struct PlayingToken
    {
        PlayingToken();
        ~PlayingToken();
    };

    std::unique_ptr<PlayingToken> playingToken;
    std::pair<bool, bool> lastStartedOrStopped { false, false };

    std::unique_ptr<FileFlushTimer> fileFlushTimer;
    std::unique_ptr<ButtonRepeater> rewindRepeater, fastForwardRepeater;

    /** The longest edit time, in seconds. */
    static constexpr double maxEditTime = 172800.0;

    /** Runs one tick of the 40 ms timer (tests call it directly). */
    void timerCallback() override;

    /** While playing, about once a second: an audio clip whose file has gone from the disk
        stops reading it (it plays silence), the loss is logged and shown once, and the graph
        is rebuilt. Returns the number of files found missing by this call.
    */
    int checkForVanishedClipFiles();

    /** Exists while recording; the screen saver is off while any exists. */
    struct ScreenSaverBlocker
    {
        ScreenSaverBlocker();
        ~ScreenSaverBlocker();
    };

    std::unique_ptr<ScreenSaverBlocker> screenSaverBlocker;

private:
    /** Refreshes every control surface after the playback context was rebuilt. */
    static void refreshControlSurfaces();
    void finishRecording (bool discardRecordings);
    void restoreLoopAfterSection();
    void sendMMCLocate (double time);
    double snapTime (double time, double threshold) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportControl)
};

} // namespace quorvelle_engine
