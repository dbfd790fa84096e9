/*
 * Computes edit time as (stream time - streamSyncTime) * speed + sourceSyncTime, then wraps the
 * result into the drag window or the loop. Moving, stopping and looping the head all work by
 * writing a new anchor at currentStreamTime, the time the audio callback advances before it maps a
 * block. These calls take the lock again while they hold it, which works because
 * juce::CriticalSection is re-entrant.
 */
#include "quorvelle_PlayHead.h"

namespace quorvelle_engine
{

double PlayHead::wrapIntoLoop (double editTime) const noexcept
{
    const double length = loopEnd - loopStart;

    // The negated test also catches a NaN length. For a loop from 4 to 8, time 13 passes and gives
    // 4 + fmod (9, 4) = 5.
    if (! (length > 0.0))
        return loopStart;

    return loopStart + std::fmod (editTime - loopStart, length);
}

double PlayHead::getPositionForStreamTime (double t) const noexcept
{
    // Speed plays no part here, so a dragged head keeps cycling through 0.08 s even when stopped:
    // 0.1 s after the anchor it is 0.02 s past sourceSyncTime.
    if (userDragging)
        return sourceSyncTime + std::fmod (t - streamSyncTime, dragWindowLength);

    const double p = (t - streamSyncTime) * speed + sourceSyncTime;

    if (looping && ! rollInToLoop)
        return wrapIntoLoop (p);

    return p;
}

double PlayHead::getPosition() const
{
    const juce::ScopedLock sl (lock);
    return getPositionForStreamTime (currentStreamTime);
}

double PlayHead::getUnloopedPosition() const
{
    const juce::ScopedLock sl (lock);
    return (currentStreamTime - streamSyncTime) * speed + sourceSyncTime;
}

void PlayHead::setPosition (double newPosition)
{
    double current;

    {
        const juce::ScopedLock sl (lock);
        current = getPositionForStreamTime (currentStreamTime);
    }

    // An ordered comparison, so that equal values and NaN count as no change.
    if (current < newPosition || current > newPosition)
        lastUserInteractionTime = juce::Time::currentTimeMillis();

    const juce::ScopedLock sl (lock);
    streamSyncTime = currentStreamTime;

    // A roll-in may begin before the loop, so it is held to loopEnd alone; otherwise both ends of
    // the loop limit the position.
    if (! looping)
        sourceSyncTime = newPosition;
    else if (rollInToLoop)
        sourceSyncTime = std::min (loopEnd, newPosition);
    else if (newPosition < loopStart)
        sourceSyncTime = loopStart;
    else
        sourceSyncTime = std::min (newPosition, loopEnd);
}

void PlayHead::stop()
{
    const juce::ScopedLock sl (lock);
    // Read before speed becomes 0: without speed the formula returns sourceSyncTime, and the head
    // would jump back to its old anchor.
    const double pos = getPosition();
    speed = 0.0;
    setPosition (pos);
}

void PlayHead::setLoopTimes (bool loop, double start, double end)
{
    if (loop == looping && (! loop || (start == loopStart && end == loopEnd)))
        return;

    const juce::ScopedLock sl (lock);
    const double pos = getPosition();
    looping = loop;
    loopStart = start;
    loopEnd = end;
    setPosition (pos);
}

void PlayHead::play (double start, double end, bool looped)
{
    const juce::ScopedLock sl (lock);
    loopStart = start;
    loopEnd = end;

    // setPosition runs while the looping flag still has its previous value.
    setPosition (looped ? std::min (start, end) : start);

    speed = 1.0;
    looping = looped && (end - start > 0.001);
}

void PlayHead::setRollInToLoop (double editTime)
{
    const juce::ScopedLock sl (lock);
    rollInToLoop = true;
    streamSyncTime = currentStreamTime;
    sourceSyncTime = std::min (editTime, loopEnd);
}

void PlayHead::setCurrentStreamTime (double streamTime)
{
    const juce::ScopedLock sl (lock);
    currentStreamTime = streamTime;

    // More than one second into the loop, normal wrapping takes over. In a loop from 4 to 8 the
    // position 5.01 wraps to itself, so nothing jumps.
    if (rollInToLoop && getPositionForStreamTime (streamTime) > loopStart + 1.0)
        rollInToLoop = false;
}

PlayHead::EditTimeWindow PlayHead::streamTimeToSourceTime (double streamStart, double streamEnd) const noexcept
{
    EditTimeWindow w;

    const double a = (streamStart - streamSyncTime) * speed;
    const double b = (streamEnd - streamSyncTime) * speed;
    double p0, p1;

    auto single = [&w] (double s, double e)
    {
        w.editRange1 = { s, std::max (e, s) };
        w.editRange2 = {};
        w.isSplit = false;
        return w;
    };

    if (userDragging)
    {
        p0 = std::fmod (a, dragWindowLength) + sourceSyncTime;
        p1 = std::fmod (b, dragWindowLength) + sourceSyncTime;

        if (p0 > p1)
        {
            // A block that starts within a microsecond of the window's end drops that sliver and
            // covers just the new pass.
            if (p0 >= sourceSyncTime + 0.079999)
                return single (sourceSyncTime, std::max (p1, sourceSyncTime));

            single (p0, std::max (sourceSyncTime + dragWindowLength, p0));

            if (p1 > sourceSyncTime + 0.000001)
            {
                w.editRange2 = { sourceSyncTime, std::max (p1, sourceSyncTime) };
                w.isSplit = true;
            }

            return w;
        }
    }
    else
    {
        p0 = a + sourceSyncTime;
        p1 = b + sourceSyncTime;
    }

    if (looping && ! rollInToLoop)
    {
        if (! (loopEnd - loopStart > 0.0))
            return single (loopStart, loopStart);

        const double q0 = wrapIntoLoop (p0);
        const double q1 = wrapIntoLoop (p1);

        if (q0 > q1)
        {
            if (q0 >= loopEnd - 0.000001)
                return single (loopStart, std::max (q1, loopStart));

            // For a loop from 4 to 8, a block from 7.99 to 8.01 gives 7.99 to 8 and then 4 to
            // 4.01; one that ends exactly at 8 has q1 = 4 and stays a single range.
            single (q0, std::max (loopEnd, q0));

            if (q1 > loopStart + 0.000001)
            {
                w.editRange2 = { loopStart, std::max (q1, loopStart) };
                w.isSplit = true;
            }

            return w;
        }

        return single (q0, q1);
    }

    return single (p0, p1);
}

} // namespace quorvelle_engine
