// The list of live MIDI clip strips and their listeners and press times.
#include "MidiEditingStrip.h"

#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>

namespace
{
    // The list sits inside a function so that it exists from the first strip's construction,
    // whatever the static initialisation order. It holds plain pointers and owns none of the
    // strips.
    juce::Array<MidiEditingStrip*>& getLiveStrips()
    {
        static juce::Array<MidiEditingStrip*> strips;
        return strips;
    }
}

MidiEditingStrip::MidiEditingStrip()
{
    JUCE_ASSERT_MESSAGE_THREAD
    getLiveStrips().add (this);
}

MidiEditingStrip::~MidiEditingStrip()
{
    // Without this removal the searches below would follow a pointer to a destroyed strip.
    getLiveStrips().removeFirstMatchingValue (this);
}

void MidiEditingStrip::addListener (Listener* l)        { listeners.add (l); }
void MidiEditingStrip::removeListener (Listener* l)     { listeners.remove (l); }

void MidiEditingStrip::notifyStripChanged()
{
    listeners.call ([] (Listener& l) { l.midiStripChanged(); });
}

void MidiEditingStrip::noteEditingMouseDown()
{
    // Two presses in the same millisecond still order the strips by the later one.
    lastMouseDownTime = juce::jmax (lastMouseDownTime + 1, juce::Time::currentTimeMillis());

    // If this strip got 1000 and another already holds 1000, this one is raised to 1001, so the
    // latest press has the highest time.
    for (auto* s : getLiveStrips())
        if (s != this && s->lastMouseDownTime >= lastMouseDownTime)
            lastMouseDownTime = s->lastMouseDownTime + 1;
}

MidiEditingStrip* MidiEditingStrip::findLastUsed (quorvelle_engine::AudioTrack* track)
{
    MidiEditingStrip* best = nullptr;

    for (auto* s : getLiveStrips())
    {
        // A time of 0 means never pressed, so such a strip is not a candidate.
        if (s->lastMouseDownTime <= 0)
            continue;

        // The track pointer is cast to its base so that both sides compare as the same type.
        if (track != nullptr && s->getMidiClip().getTrack() != static_cast<quorvelle_engine::Track*> (track))
            continue;

        if (best == nullptr || s->lastMouseDownTime > best->lastMouseDownTime)
            best = s;
    }

    return best;
}
