#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

/** Turns the audio device's stream time into edit time.

    The play head holds an anchor (a stream time and the edit time that belongs to it),
    a speed, a loop range and three flags. It does not run by itself: its position only
    moves because the audio callback tells it the stream time of each block.

    The transport moves, starts, stops and loops it on the message thread; the audio
    callback advances its stream time and maps each block to edit time; playback nodes
    read it through the render context.
*/
class PlayHead
{
public:
    PlayHead() = default;

    /** The edit range (or, when a block wraps at the loop end, the two ranges) that a
        block of stream time covers.
    */
    struct EditTimeWindow
    {
        juce::Range<double> editRange1, editRange2;
        bool isSplit = false;
    };

    /** The position at the current stream time, read under the lock. */
    double getPosition() const;

    /** The position without drag window or loop wrap, under the lock. */
    double getUnloopedPosition() const;

    /** The position formula at any stream time. Takes no lock: callers that need a
        consistent answer hold `lock` themselves.
    */
    double getPositionForStreamTime (double streamTime) const noexcept;

    /** Re-anchors the play head at the given edit time (clamped into the loop). */
    void setPosition (double newPosition);

    /** Freezes the play head where it is. */
    void stop();

    /** Changes the loop state while keeping the current position. */
    void setLoopTimes (bool loop, double start, double end);

    /** Sets the range and starts the play head at speed 1. */
    void play (double start, double end, bool looped);

    /** Starts a roll-in: the play head runs from editTime into the loop unwrapped. */
    void setRollInToLoop (double editTime);

    /** Called by the audio callback at the start of every block. */
    void setCurrentStreamTime (double streamTime);

    /** Maps a block of stream time to edit time. Called on the audio thread only; takes
        no lock.
    */
    EditTimeWindow streamTimeToSourceTime (double streamStart, double streamEnd) const noexcept;

    //==============================================================================
    // Read and written directly, under `lock`, by the transport and the audio callback.
    double speed = 0.0;
    double streamSyncTime = 0.0;
    double sourceSyncTime = 0.0;
    double loopStart = 0.0, loopEnd = 0.0;
    double currentStreamTime = 0.0;
    juce::int64 lastUserInteractionTime = 0;
    juce::CriticalSection lock;
    bool looping = false;
    bool userDragging = false;
    bool rollInToLoop = false;

    /** The length of the window that a dragged play head cycles through. */
    static constexpr double dragWindowLength = 0.08;

private:
    /** The loop position of an unwrapped edit time. A loop of no length (or a reversed
        one) cannot be wrapped into; positions then stay at the loop start.
    */
    double wrapIntoLoop (double editTime) const noexcept;

    JUCE_DECLARE_NON_COPYABLE (PlayHead)
};

} // namespace quorvelle_engine
