#pragma once

// The MIDI strip that a lane shows for a clip, for the tests of the strip and of the
// keyboard and toolbar beside it.

#include <ui/edit/TrackItemHolder.h>
#include <ui/midi/MidiStrip.h>

namespace quorvelle_app_test
{
    /** The lane's MIDI strip of the clip (of any clip when none is given), or null. */
    inline MidiStrip* findMidiStripIn (TrackItemHolder& lane, const quorvelle_engine::MidiClip* clip = nullptr)
    {
        for (auto* c : lane.getChildren())
            if (auto* s = dynamic_cast<MidiStrip*> (c))
                if (s->hasClip() && (clip == nullptr || &s->getMidiClip() == clip))
                    return s;

        return nullptr;
    }
}
