// The keyboard row of the step channel panel and the test note it sounds on the track.

#include "StepChannelPropertyPanel.h"
#include "../../properties/UIPropertyPanel.h"

#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <cmath>

using namespace quorvelle_engine;
using ChannelPanel = StepClipChannelSelectableClass;

//==============================================================================
namespace
{
    // The list is built on the first call, so no tester can reach it before it exists. A
    // NoteTester adds itself when constructed and takes itself out when destroyed;
    // getPendingTesters() hands out the same list read-only.
    juce::Array<ChannelPanel::NoteTester*>& pendingTesters()
    {
        static juce::Array<ChannelPanel::NoteTester*> testers;
        return testers;
    }
}

// A tester ends its own life in timerCallback() after the first tick, so it has to be created with
// new, not on the stack.
ChannelPanel::NoteTester::NoteTester (AudioTrack& t, int channel)
    : midiChannel (channel), track (&t)
{
    pendingTesters().add (this);
    startTimer (1000);
}

ChannelPanel::NoteTester::~NoteTester()
{
    pendingTesters().removeFirstMatchingValue (this);
}

const juce::Array<ChannelPanel::NoteTester*>& ChannelPanel::NoteTester::getPendingTesters()
{
    return pendingTesters();
}

void ChannelPanel::NoteTester::timerCallback()
{
    stopTimer();
    track->turnOffGuideNotes (midiChannel);
    // The destructor takes the pointer out of the pending list. No member may be touched after
    // this statement.
    delete this;
}

void ChannelPanel::playTestNote (StepClip::Channel& channel)
{
    auto* track = dynamic_cast<AudioTrack*> (channel.clip.getTrack());

    // A clip that is on no audio track has nothing to sound the note, so neither tester nor note
    // is started.
    if (track == nullptr)
        return;

    // No pointer is kept here: after about a second the tester turns off the guide notes of the
    // channel used in the next line, then deletes itself.
    new NoteTester (*track, channel.channel.get());
    track->playGuideNote (channel.note.get(), channel.channel.get(), channel.velocity.get(), true, true);
}

//==============================================================================
ChannelPanel::KeySelectorComponent::KeySelectorComponent (const SelectableList& list)
    : PropertyComp (PropertyID ("k"), {}, list)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    keyboard.setLowestVisibleKey (12);
    keyboard.setOctaveForMiddleC (getMiddleCOctave());
    keyboard.addChangeListener (this);
    // Key presses arrive in handleNoteOn() through this state. The destructor undoes this
    // registration and the one on the keyboard.
    keyboardState.addListener (this);
    addAndMakeVisible (keyboard);
}

ChannelPanel::KeySelectorComponent::~KeySelectorComponent()
{
    keyboardState.removeListener (this);
    keyboard.removeChangeListener (this);
}

void ChannelPanel::KeySelectorComponent::resized()
{
    // At a height of 60 the strip takes 15 and the keys 45; at 10 the strip takes it all and the
    // keyboard gets no height.
    const int strip = std::min (getHeight(), 15);
    keyboard.setBounds (0, strip, getWidth(), getHeight() - strip);
}

float ChannelPanel::KeySelectorComponent::getMarkerX (int note) const
{
    // Halfway between the left edges of this key and the next semitone's: edges at 100 and 116
    // give 108. The keyboard starts at x = 0 of this component, so its x positions need no
    // conversion.
    return (keyboard.getKeyStartPosition (note) + keyboard.getKeyStartPosition (note + 1)) * 0.5f;
}

void ChannelPanel::KeySelectorComponent::paint (juce::Graphics& g)
{
    // With several channels selected the arrow follows the first; without one it points at note 0.
    auto* first = getSelection().isEmpty() ? nullptr : dynamic_cast<StepClip::Channel*> (getSelection().getFirst());
    const int note = first != nullptr ? first->note.get() : 0;
    const float x = getMarkerX (note);

    g.setColour (juce::Colours::yellow);
    g.drawArrow ({ x, 1.0f, x, (float) keyboard.getY() + 1.0f }, 4.9f, 12.6f, 8.4f);
}

int ChannelPanel::KeySelectorComponent::getNoteAtTopOfKeys (float x) const
{
    const juce::Point<float> p (x, 0.0f);

    if (! keyboard.getLocalBounds().toFloat().contains (p))
        return -1;

    // The keyboard's own scroll buttons cover the keys beneath them.
    for (auto* child : keyboard.getChildren())
        if (child->isVisible() && child->getBounds().toFloat().contains (p))
            return -1;

    int found = -1;

    for (int n = keyboard.getRangeStart(); n <= keyboard.getRangeEnd(); ++n)
    {
        if (keyboard.getRectangleForKey (n).contains (p))
        {
            // Black keys overlap the white ones, so a black hit ends the search while a white one
            // is kept and the scan goes on. If both 60 and 61 contain the point, 61 is returned.
            if (juce::MidiMessage::isMidiNoteBlack (n))
                return n;

            found = n;
        }
    }

    return found;
}

void ChannelPanel::KeySelectorComponent::mouseDown (const juce::MouseEvent& e)
{
    // Only the strip above the keys reaches here; the key under x at the keys' top edge
    // (where a black key wins) is picked.
    const int note = getNoteAtTopOfKeys ((float) e.x);

    // This also drops the -1 of a miss. Pressing the same key again neither writes nor sounds
    // anything.
    if (! juce::isPositiveAndBelow (note, 128) || note == lastNotePicked)
        return;

    lastNotePicked = note;

    for (auto* c : getChannels (getSelection()))
    {
        if (c->note.get() != note)
            c->note = note;

        // The note sounds even for a channel that already had it.
        playTestNote (*c);
        repaint();
    }

    // The Note row is a separate component of the same panel and is found by its translated label.
    if (auto* panel = findParentComponentOfClass<UIPropertyPanel>())
        if (auto* noteRow = panel->getPropertySet().findProperty (translateLabel (PropertyID ("Note"))))
            noteRow->refresh();
}

void ChannelPanel::KeySelectorComponent::handleNoteOn (juce::MidiKeyboardState*, int, int note, float velocity)
{
    // A key velocity of 0.5 gives 63.5, which rounds to 64 in the default rounding mode.
    const int v = (int) std::nearbyint (std::abs (velocity) * 127.0f);

    for (auto* c : getChannels (getSelection()))
    {
        if (c->velocity.get() != v)
            c->velocity = v;

        if (c->note.get() != note)
            c->note = note;

        // playTestNote() reads note and velocity back from the channel, so both have to be written
        // before it.
        playTestNote (*c);
    }
}
