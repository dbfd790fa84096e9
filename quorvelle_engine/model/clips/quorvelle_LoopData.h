#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

class AudioClipBase;

/** The source segments that a looped or stretched audio clip is rendered from, laid out
    on an output time line that starts at the clip's start (0) and lasts the clip's
    length.
*/
struct LoopData
{
    struct Segment
    {
        double start = 0.0, length = 0.0;              // output seconds
        juce::int64 sourceStart = 0, sourceLength = 0;  // source samples
        float stretchRatio = 1.0f;                      // source samples per output sample
        float pitch = 0.0f;                             // semitones
        bool fadeIn = false, fadeOut = false;           // crossfades with the neighbouring passes
        bool isUnbounded = false;                       // no segment follows this one directly
    };

    juce::Array<Segment> segments;
    double crossfadeLength = 0.01;
};

/** Fills the segments of a clip, in output order:
    - not looping: one stretch of source from the clip's offset on;
    - looping: one segment per pass over the loop, the first starting at the offset
      inside the loop; passes overlap by the crossfade length, each fading out into the
      next, which fades in;
    - splitAtTempoChanges (only while the clip follows the tempo): the stretch is also
      split at every tempo change inside the clip, each piece stretched for the tempo in
      force there;
    - splitAtPitchChanges (only while the clip follows the key): the same at every key
      change, each piece pitched for the key in force there.
    The last segment is marked unbounded. A clip whose source cannot be read gets no
    segments. Message thread (it reads the clip's settings and the tempo map).
*/
void buildLoopData (LoopData&, const AudioClipBase&, bool splitAtTempoChanges, bool splitAtPitchChanges);

} // namespace quorvelle_engine
