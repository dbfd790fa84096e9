/*
 * Lays out which stretches of a source file an audio clip plays, and at what speed and pitch.
 * buildLoopData checks the source rate and the clip's span, then defines two lookups, ratioAt and
 * pitchAt, that give the stretch ratio and the semitones at an edit time. A looping clip gets
 * overlapping passes that share one ratio and one pitch. A clip that does not loop is cut at the
 * chosen tempo and key changes, with both values looked up afresh for each piece.
 */
#include "quorvelle_LoopData.h"
#include "quorvelle_AudioClipBase.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_PitchSequence.h>

namespace quorvelle_engine
{

namespace
{
    /** A clip of 48 hours looping a very short region would need millions of passes;
        the render stops listing them here.
    */
    constexpr int maxNumSegments = 65536;

    // Brings a key difference into the range -6 to 6, so that matching a key moves the clip by at
    // most half an octave: 7 up becomes 5 down, and -9 becomes 3. Both 6 and -6 stay as they are.
    int foldIntoHalfOctave (int d) noexcept
    {
        while (d > 6)   d -= 12;
        while (d < -6)  d += 12;
        return d;
    }
}

void buildLoopData (LoopData& data, const AudioClipBase& clip, bool splitAtTempoChanges, bool splitAtPitchChanges)
{
    data.segments.clearQuick();
    data.crossfadeLength = 0.01;

    const auto info = clip.getWaveInfo();
    const double rate = info.sampleRate;
    const double clipStart = clip.getStartTime(), clipLength = clip.getLength(), clipEnd = clipStart + clipLength;

    // The negated test also turns away a length that is not a number. The segments were cleared
    // above, so the caller is left with an empty list rather than an old one.
    if (rate <= 0.0 || info.lengthInSamples <= 0 || ! (clipLength > 0.0))
        return;

    auto& edit = clip.edit;
    auto& tempo = edit.getTempoSequence();
    auto& pitches = edit.getPitchSequence();
    const bool followsTempo = clip.autoTempo.get();
    const bool followsKey = clip.autoPitch.get();
    const double sourceBeatsPerSecond = clip.getLoopInfoBeatsPerSecond (info);
    const int rootNote = clip.getLoopInfoRootNote();

    // Source seconds per output second at an edit time.
    auto ratioAt = [&] (double time)
    {
        if (! followsTempo)
            return clip.getSpeedRatio();

        const double editBeatsPerSecond = tempo.getTempoAt (time) != nullptr ? tempo.getTempoAt (time)->getBpm() / 60.0 : 2.0;
        // An edit at 120 bpm has 2 beats a second, so a source of 1.5 beats a second is read 2 /
        // 1.5 = 1.33 times as fast. Without a usable beat rate the source keeps its own speed.
        return sourceBeatsPerSecond > 0.0 ? editBeatsPerSecond / sourceBeatsPerSecond : 1.0;
    };

    auto pitchAt = [&] (double time)
    {
        float semitones = clip.pitchChange.get();

        if (followsKey)
        {
            int key = 60;

            // The small step forward makes a time right on a key change read the new key, even if
            // the conversion to beats rounds down a little.
            if (auto* p = pitches.getPitchAtBeat (tempo.timeToBeats (time + 0.0001)))
                key = p->pitch.get();

            semitones += (float) (clip.transpose.get() + foldIntoHalfOctave (key - rootNote));
        }

        return semitones;
    };

    if (clip.isLooping() && clip.getLoopLength() > 0.0)
    {
        // One pass per repetition of the loop, at the tempo and key at the clip's start.
        const double passLength = clip.getLoopLength();
        const double r = ratioAt (clipStart);
        const float pitch = pitchAt (clipStart);
        const double loopSourceStart = clip.getLoopStart() * r * rate;
        // The first pass may begin before the clip does. With an offset of 0.5 s, a loop of 2 s
        // and a clip of 5 s, t runs through -0.5, 1.5 and 3.5; the first segment then starts at 0,
        // half a second into the loop.
        double t = -std::fmod (clip.getOffset(), passLength);

        for (int k = 0; t < clipLength && data.segments.size() < maxNumSegments; ++k, t += passLength)
        {
            const double segStart = std::max (0.0, t);
            const bool last = t + passLength >= clipLength;
            const double segEnd = last ? clipLength : t + passLength + data.crossfadeLength;

            LoopData::Segment s;
            s.start = segStart;
            s.length = segEnd - segStart;
            s.sourceStart = (juce::int64) (loopSourceStart + (segStart - t) * r * rate);
            s.sourceLength = (juce::int64) (s.length * r * rate);
            s.stretchRatio = (float) r;
            s.pitch = pitch;
            s.fadeIn = k > 0;
            s.fadeOut = ! last;
            data.segments.add (s);
        }
    }
    else
    {
        juce::Array<double> splits;

        if (followsTempo && splitAtTempoChanges)
            for (int i = 0; i < tempo.getNumTempos(); ++i)
                splits.addIfNotAlreadyThere (tempo.getTempo (i)->getStartTime());

        if (followsKey && splitAtPitchChanges)
            for (int i = 0; i < pitches.getNumPitches(); ++i)
                splits.addIfNotAlreadyThere (pitches.getPitch (i)->getStartTime());

        juce::Array<double> edges { clipStart };

        // Changes exactly at the clip's start or end are left out, as they would make pieces of no
        // length.
        for (auto s : splits)
            if (s > clipStart && s < clipEnd)
                edges.add (s);

        std::sort (edges.begin(), edges.end());
        edges.add (clipEnd);

        // Kept as a double and cut to whole samples only when stored, so rounding does not build
        // up from piece to piece.
        double sourcePosition = clip.getOffset() * ratioAt (clipStart) * rate;

        for (int i = 0; i + 1 < edges.size() && data.segments.size() < maxNumSegments; ++i)
        {
            const double a = edges[i], b = edges[i + 1];
            const double r = ratioAt (a);

            LoopData::Segment s;
            s.start = a - clipStart;
            s.length = b - a;
            s.sourceStart = (juce::int64) sourcePosition;
            s.sourceLength = (juce::int64) ((b - a) * r * rate);
            s.stretchRatio = (float) r;
            s.pitch = pitchAt (a);
            data.segments.add (s);
            sourcePosition += (b - a) * r * rate;
        }
    }

    if (! data.segments.isEmpty())
        data.segments.getReference (data.segments.size() - 1).isUnbounded = true;
}

} // namespace quorvelle_engine
