// Smaller services of audio clips: transpose choices, clip effects on and off, the marks
// of the source item, broadcast-wave time stamps, the media the clip references, and its
// warp-time manager.
#include "quorvelle_AudioClipServices.h"
#include "quorvelle_AudioClipBase.h"
#include "quorvelle_WaveAudioClip.h"
#include "quorvelle_WarpTimeManager.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/model/automation/quorvelle_PitchSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/loops/quorvelle_LoopInfo.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle_engine
{

namespace
{
    /** Marks further away than this never count as the nearest. */
    constexpr double maxMarkDistance = 172800.0;

    /** The pitch-class name the panels give a note ("C", "C# / Db"), without an octave,
        for any note: an offset from a high or low key may leave 0 .. 127.
    */
    juce::String noteName (int note)
    {
        // The remainder of a negative number is negative in C++, hence the added 12: note -1 gives
        // -1, then 11, the same name as note 11.
        return getMidiNoteNames (((note % 12) + 12) % 12).strings.getLast();
    }

    // Returns null when there is no project manager, so callers have a single test for a clip
    // without a source item.
    ProjectItem::Ptr findSourceItem (ProjectItemID id)
    {
        if (auto* pm = ProjectManager::getInstance())
            return pm->getProjectItem (id);

        return {};
    }
}

//==============================================================================
juce::StringArray getTransposeChoices (const AudioClipBase& clip)
{
    // The list runs from the highest shift down to the lowest, so a shift of n sits at index range
    // - n. With a range of 24 there are 49 entries and "0" is at index 24; with 12 there are 25
    // and it is at index 12.
    const int range = clip.elastiqueMode.get() == 5 ? 12 : 24;
    const int rootNote = clip.getLoopInfoRootNote();

    juce::StringArray choices;

    // A root note of -1 means none is known, so the entries are bare numbers.
    if (rootNote == -1)
    {
        for (int n = range; n >= 1; --n)
            choices.add ("+" + juce::String (n));

        choices.add ("0");

        for (int n = 1; n <= range; ++n)
            choices.add ("-" + juce::String (n));

        return choices;
    }

    int key = rootNote;

    // A clip that follows the edit's pitch is named from the pitch in force at its start; when
    // there is none, the root note stays.
    if (clip.autoPitch.get())
    {
        auto& pitches = clip.edit.getPitchSequence();

        if (auto* p = pitches.getPitchAtBeat (clip.edit.getTempoSequence().timeToBeats (clip.getStartTime())))
            key = p->pitch.get();
    }

    // With a key of 60, "+3" is named after note 63, which is pitch class 3.
    for (int n = range; n >= 1; --n)
        choices.add ("+" + juce::String (n) + " : " + noteName (key + n));

    choices.add ("0 : " + noteName (key));

    for (int n = 1; n <= range; ++n)
        choices.add ("-" + juce::String (n) + " : " + noteName (key - n));

    return choices;
}

//==============================================================================
void enableClipEffects (AudioClipBase& clip, bool enable, bool warn)
{
    CRASH_TRACER;

    auto* um = &clip.edit.getUndoManager();
    auto effects = clip.state.getChildWithName (ModelIds::EFFECTS);

    if (enable)
    {
        // The presence of the EFFECTS child is what marks effects as on. Enabling twice therefore
        // leaves the existing effects untouched.
        if (! effects.isValid())
        {
            clip.state.appendChild (juce::ValueTree (ModelIds::EFFECTS), um);

            if (! clip.effectsVisible.get())
                clip.effectsVisible = true;
        }
    }
    else if (effects.isValid())
    {
        // The question is asked only if warn is set; otherwise the effects go at once.
        const bool confirmed = ! warn
                                || showOkCancelBoxAsync (TRANS("Remove Clip Effects"),
                                                         TRANS("Are you sure you want to remove all clip effects?"));

        if (confirmed)
        {
            // Both removals go through the undo manager, so undoing brings back the effects
            // together with their visibility.
            clip.state.removeChild (effects, um);
            clip.state.removeProperty (ModelIds::effectsVisible, um);
        }
    }

    clip.edit.restartUndoTransactionTimer();
}

//==============================================================================
double clipTimeToMarkTime (const AudioClipBase& clip, double t)
{
    // Turns a time counted from the clip's start into a time in the source file, the form in which
    // marks are stored. getMarkTimesWithIndices goes the other way, and the two must be changed
    // together.
    const double offset = clip.getOffset();
    const double ratio = clip.getSpeedRatio();

    if (! clip.autoTempo.get())
    {
        // At t = 3 with an offset of 1 and a speed ratio of 2, the source time is (3 + 1) * 2 = 8.
        if (! clip.isLooping())
            return (t + offset) * ratio;

        const double loopLen = clip.getLoopLength();
        double u = t + offset;

        // Folds the time back into the first loop pass: with a loop of 4, t = 9 and an offset of 1
        // go from 10 to 2. The test for a positive length keeps an empty loop from running
        // forever.
        while (loopLen > 0.0 && u >= loopLen)
            u -= loopLen;

        return (clip.getLoopStart() + u) * ratio;
    }

    auto& tempo = clip.edit.getTempoSequence();
    const double start = clip.getStartTime();
    const double bps = clip.getLoopInfoBeatsPerSecond (clip.getWaveInfo());

    // Written as a negated comparison so that a NaN is caught as well as zero and negative values,
    // before the divisions below.
    if (! (bps > 0.0))
        return 0.0;

    const double offsetBeats = offset * clip.getBeatsPerSecondAtStart();
    // Taken as a difference of two positions in the tempo sequence, so tempo changes inside the
    // clip are counted. With 6 beats passed, 2 offset beats and 2 beats per second, an unlooped
    // clip gives (6 + 2) / 2 = 4 seconds.
    const double beats = tempo.timeToBeats (start + t) - tempo.timeToBeats (start);

    if (! clip.isLooping())
        return (beats + offsetBeats) / bps;

    const double loopLenBeats = clip.getLoopLengthBeats();
    double u = beats + offsetBeats;

    while (loopLenBeats > 0.0 && u >= loopLenBeats)
        u -= loopLenBeats;

    return (clip.getLoopStartBeats() + u) / bps;
}

// Appends to two parallel arrays: times[i] is where a mark shows, counted from the clip's start,
// and indices[i] is its place in the stored list. In a looped clip one stored mark may appear
// several times with the same index. A clip without a source item adds nothing.
void getMarkTimesWithIndices (const AudioClipBase& clip, juce::Array<double>& times, juce::Array<int>& indices)
{
    auto item = findSourceItem (clip.sourceId.get());

    if (item == nullptr)
        return;

    const auto marks = item->getMarkedPoints();
    const double offset = clip.getOffset();
    const double ratio = clip.getSpeedRatio();
    const double len = clip.getLength();

    if (! clip.autoTempo.get())
    {
        if (! clip.isLooping())
        {
            // Undoes the sum in clipTimeToMarkTime: a mark at 8 with ratio 2 and offset 1 shows at
            // 3.
            for (int i = 0; i < marks.size(); ++i)
            {
                times.add (marks[i] / ratio - offset);
                indices.add (i);
            }

            return;
        }

        const double loopStartTime = clip.getLoopStart(), loopLen = clip.getLoopLength();

        for (int i = 0; i < marks.size(); ++i)
        {
            const double v = marks[i] / ratio - loopStartTime;

            // The first pass is shortened by the offset, so it is handled apart from the full
            // passes that follow.
            if (v - offset >= 0.0 && v - offset < loopLen - offset)
            {
                times.add (v - offset);
                indices.add (i);
            }
        }

        if (loopLen > 0.0)
            for (double d = loopLen - offset; d < len; d += loopLen)
                for (int i = 0; i < marks.size(); ++i)
                {
                    const double v = marks[i] / ratio - loopStartTime;

                    if (v >= 0.0 && v < loopLen)
                    {
                        times.add (d + v);
                        indices.add (i);
                    }
                }

        return;
    }

    const double bps = clip.getLoopInfoBeatsPerSecond (clip.getWaveInfo());

    // Without a usable tempo for the source, its seconds cannot be turned into beats, so no marks
    // are given.
    if (! (bps > 0.0))
        return;

    auto& tempo = clip.edit.getTempoSequence();
    const double start = clip.getStartTime();
    const double startBeat = tempo.timeToBeats (start);
    const double offsetBeats = offset * clip.getBeatsPerSecondAtStart();

    if (! clip.isLooping())
    {
        for (int i = 0; i < marks.size(); ++i)
        {
            // Marks are placed in beats and then turned into time by the edit's tempo. With a
            // start at beat 8, 2 beats per second and 1 offset beat, a mark at 3 seconds falls on
            // beat 8 + 6 - 1 = 13.
            const double x = startBeat + marks[i] * bps - offsetBeats;
            const double time = tempo.beatsToTime (x);

            if (time >= 0.0)
            {
                times.add (time - start);
                indices.add (i);
            }
        }

        return;
    }

    const double loopStartBeats = clip.getLoopStartBeats(), loopLenBeats = clip.getLoopLengthBeats();

    for (int i = 0; i < marks.size(); ++i)
    {
        const double y = marks[i] * bps - offsetBeats - loopStartBeats;

        if (y > 0.0 && y < loopLenBeats - offsetBeats)
        {
            times.add (tempo.beatsToTime (startBeat + y) - start);
            indices.add (i);
        }
    }

    // The clip's length is measured in beats between its two ends, because with tempo changes it
    // is not a fixed multiple of its seconds.
    const double lengthInBeats = tempo.timeToBeats (start + len) - startBeat;

    if (loopLenBeats > 0.0)
        for (double d = loopLenBeats - offsetBeats; d < lengthInBeats; d += loopLenBeats)
            for (int i = 0; i < marks.size(); ++i)
            {
                const double b = marks[i] * bps;

                if (b - loopStartBeats >= 0.0 && b - loopStartBeats < loopLenBeats)
                {
                    times.add (tempo.beatsToTime (startBeat + d + b - loopStartBeats) - start);
                    indices.add (i);
                }
            }
}

juce::Array<double> getMarkTimes (const AudioClipBase& clip)
{
    juce::Array<double> times;
    juce::Array<int> indices;
    getMarkTimesWithIndices (clip, times, indices);
    return times;
}

juce::Array<double> AudioClipBase::getRescaledMarkPoints() const
{
    // The marks as the clip plays them: once per loop pass, and through the edit's tempo
    // when the clip follows it.
    return getMarkTimes (*this);
}

// Replaces the item's whole list with the given source times, stored as one text separated by
// spaces. An empty array leaves an empty text.
void setMarkedPoints (ProjectItem& item, const juce::Array<double>& times)
{
    juce::StringArray texts;

    for (auto t : times)
        texts.add (juce::String (t));

    item.setNamedProperty ("marks", texts.joinIntoString (" ").trim());
}

// The new mark goes to the end of the stored list, which is not sorted. In a looped clip it shows
// up in the other passes as well, since the time is folded into the loop first.
void addMark (AudioClipBase& clip, double clipTime)
{
    if (auto item = findSourceItem (clip.sourceId.get()))
    {
        auto marks = item->getMarkedPoints();
        marks.add (clipTimeToMarkTime (clip, clipTime));
        setMarkedPoints (*item, marks);
    }
}

namespace
{
    /** The index of the stored mark shown nearest to the time, or -1. */
    int findNearestStoredMark (const juce::Array<double>& times, const juce::Array<int>& indices, double t)
    {
        int best = -1;
        double bestDistance = maxMarkDistance;

        // Runs from the last entry to the first and wants a strictly smaller distance, so the
        // later entry wins a tie: with times 1 and 3 and t = 2, the one at 3 is chosen.
        for (int i = times.size(); --i >= 0;)
        {
            const double distance = std::abs (times[i] - t);

            if (distance < bestDistance)
            {
                bestDistance = distance;
                // Gives back the stored index, not the position in times, which in a looped clip
                // may be larger than the number of marks.
                best = indices[i];
            }
        }

        return best;
    }
}

namespace
{
    /** Finds the stored mark nearest clipTime and, when there is one, gives the source
        item the marks as change (marks, index) leaves them.
    */
    template <typename Change>
    void changeNearestMark (AudioClipBase& clip, double clipTime, Change&& change)
    {
        if (auto item = findSourceItem (clip.sourceId.get()))
        {
            juce::Array<double> times;
            juce::Array<int> indices;
            getMarkTimesWithIndices (clip, times, indices);

            const int index = findNearestStoredMark (times, indices, clipTime);
            auto marks = item->getMarkedPoints();

            // Also turns away the -1 that stands for no mark found, in which case the item is not
            // written.
            if (juce::isPositiveAndBelow (index, marks.size()))
            {
                change (marks, index);
                setMarkedPoints (*item, marks);
            }
        }
    }
}

// One time serves both to pick the mark and as its new place. The stored mark is what moves, so in
// a looped clip all its repeats move with it.
void moveNearestMark (AudioClipBase& clip, double clipTime)
{
    changeNearestMark (clip, clipTime, [&] (auto& marks, int index) { marks.set (index, clipTimeToMarkTime (clip, clipTime)); });
}

// Removes the stored mark itself and with it each of its repeats in a looped clip. The indices of
// later marks drop by one, so indices fetched earlier no longer hold.
void removeNearestMark (AudioClipBase& clip, double clipTime)
{
    changeNearestMark (clip, clipTime, [] (auto& marks, int index) { marks.remove (index); });
}

//==============================================================================
namespace
{
    juce::String findBWavTimeReference (const AudioFile& file)
    {
        const auto metadata = file.getMetadata();
        const auto keys = metadata.getAllKeys();

        // The key is compared without regard to case, so the pairs are walked by hand; keys and
        // values share their positions.
        for (int i = 0; i < keys.size(); ++i)
            if (keys[i].equalsIgnoreCase ("bwav time reference"))
                return metadata.getAllValues()[i];

        return {};
    }
}

bool hasBWavTimeReference (const AudioClipBase& clip)
{
    return hasBWavTimeReference (clip.getAudioFile());
}

bool hasBWavTimeReference (const AudioFile& file)
{
    return findBWavTimeReference (file).isNotEmpty();
}

// Puts the clip where its file says it was recorded. Without a time stamp or a valid sample rate
// the clip stays where it is.
void moveToBWavTimeReference (AudioClipBase& clip)
{
    const auto file = clip.getAudioFile();
    const auto reference = findBWavTimeReference (file);

    if (reference.isEmpty())
        return;

    const double rate = file.getInfo().sampleRate;

    if (! (rate > 0.0))
        return;

    // The time stamp is a count of samples: 158760000 at 44100 Hz is 3600 seconds. It is read as
    // 64 bits because 32 would overflow after about 12.4 hours at 48000 Hz.
    const double t = (double) reference.getLargeIntValue() / rate;
    // The clip's start lies its offset into the file, so the offset is added: 3600 with an offset
    // of 2 gives 3602. The result is held between 0 and 172800 seconds, which is 48 hours.
    const double newStart = juce::jlimit (0.0, 172800.0, t + clip.getOffset());
    clip.setPosition (newStart, clip.getLength(), clip.getOffset());
}

//==============================================================================
void AudioClipBase::collectReferencedItems (juce::Array<ProjectItemID>& ids, juce::Array<double>& starts,
                                            juce::Array<double>& lengths)
{
    const auto& clip = *this;
    const auto source = clip.sourceId.get();

    if (! source.isValid())
        return;

    ids.add (source);

    if (clip.autoTempo.get())
    {
        // Following the tempo may reach any part of the file.
        const auto info = clip.getWaveInfo();

        if (info.sampleRate > 0.0)
        {
            starts.add (0.0);
            lengths.add ((double) info.lengthInSamples / info.sampleRate);
        }

        return;
    }

    // Clip times become source times by multiplying with the speed ratio: an offset of 2 at ratio
    // 1.5 is 3 seconds into the file.
    const double ratio = clip.getSpeedRatio();

    if (clip.isLooping())
    {
        // A looped clip plays just its loop, however long the clip is, so the loop is the stretch
        // reported.
        starts.add (clip.getLoopStart() * ratio);
        lengths.add (clip.getLoopLength() * ratio);
    }
    else
    {
        starts.add (clip.getOffset() * ratio);
        lengths.add (clip.getLength() * ratio);
    }
}

// The index is ignored, as collectReferencedItems gives at most one item per clip. shift is in
// seconds of the source, by which the material now sits earlier in the new item.
void AudioClipBase::replaceReferencedItem (int, const ProjectItemID& newItem, double shift)
{
    CRASH_TRACER;

    auto& clip = *this;
    // Set first, so that the speed ratio below is read with the new source in place.
    clip.sourceId = newItem;
    const double ratio = clip.getSpeedRatio();

    if (clip.isLooping())
    {
        // The shift is brought into clip time by dividing: a loop start of 5 with a shift of 3 at
        // ratio 1.5 becomes 5 - 2 = 3.
        if (shift != 0.0)
            clip.loopStart = clip.loopStart.get() - shift / ratio;
    }
    else
    {
        // Start and length stay, so the clip does not move in the edit. The offset cannot drop
        // below zero.
        clip.setPosition (clip.getStartTime(), clip.getLength(), std::max (0.0, clip.getOffset() - shift / ratio));
    }
}

//==============================================================================
WarpTimeManager* AudioClipBase::getWarpTimeManager()
{
    if (warpTimeManager != nullptr)
        return warpTimeManager.get();

    const ScopedCrashTrace trace (__FILE__, "getWarpTimeManager", __LINE__);

    // The factory is asked first, so a manager it already has for this clip is used instead of a
    // second one being made.
    auto existing = WarpTimeFactory::getInstance()->findManagerForClip (*this);

    // A new manager is made only for a WaveAudioClip. Other clips get null unless the factory
    // found one, so callers have to test the result.
    if (existing == nullptr && dynamic_cast<WaveAudioClip*> (this) != nullptr)
        existing = new WarpTimeManager (*this);

    // Kept in the member, so that later calls return the same manager at once. A null is not
    // remembered as an answer: the next call searches again.
    warpTimeManager = existing;
    return warpTimeManager.get();
}

} // namespace quorvelle_engine
