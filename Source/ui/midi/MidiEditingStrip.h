// The face of a MIDI clip strip that its editing panels, the tool state and step entry use:
// the clip, the geometry of the strip, its selection, its view state and its listeners.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{
    class MidiClip;
    class AudioTrack;
    class SelectedMidiEvents;
    class EditViewState;
}

class TrackComponent;

//==============================================================================
/** The MIDI clip strip implements this; the note editor and the lanes are built on it.
    Every live strip is kept in one list so that the strip clicked last can be found.
    Message thread only.
*/
class MidiEditingStrip
{
public:
    MidiEditingStrip();
    virtual ~MidiEditingStrip();

    /** The strip as a component: its width and coordinates are the panels'. */
    virtual juce::Component& getStripComponent() = 0;

    /** The clip that the strip shows. */
    virtual quorvelle_engine::MidiClip& getMidiClip() const = 0;

    /** The edit times at the strip's left and right edges. */
    virtual juce::Range<double> getVisibleTimeRange() const = 0;

    /** The clip's start time as the strip holds it (times relative to the clip use it). */
    virtual double getItemStartTime() const = 0;

    /** The strip's selected events, made on first need. */
    virtual quorvelle_engine::SelectedMidiEvents& ensureSelectedEvents() = 0;

    /** The strip's selected events when they have been made, else null. */
    virtual quorvelle_engine::SelectedMidiEvents* getSelectedEventsIfMade() const = 0;

    /** The view state of the window that shows the strip, or null. */
    virtual quorvelle_engine::EditViewState* getViewState() const = 0;

    /** The track row that holds the strip, or null. */
    virtual TrackComponent* getTrackRow() const = 0;

    /** True while the strip shows its note editor and lanes. */
    virtual bool isShowingEditors() const = 0;

    /** The header bar along the strip's top, or null. */
    virtual juce::Component* getHeaderBar() const = 0;

    /** Places the note editor and the lanes after a lane's share of the height changed. */
    virtual void layOutEditorPanels() = 0;

    /** The number (from 1) of the loop boundary within 2 pixels of x, or -1. */
    virtual int findLoopBoundaryAt (int x) const = 0;

    /** What a loop-boundary drag remembers from its press. */
    struct LoopDrag
    {
        double offset = 0.0;   ///< seconds from the clip's start under the mouse at the press
        int index = -1;        ///< the boundary being dragged, -1 for none
        bool plain = false;    ///< no shift, alt or command at the press
    };

    /** Moves the clip's loop while a boundary is dragged. */
    virtual void dragLoopBoundary (LoopDrag&, int x, juce::ModifierKeys) = 0;

    //==============================================================================
    /** Told after the strip's view changed (scrolled, zoomed, re-placed). */
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void midiStripChanged() = 0;
    };

    /** Adds a listener (once). */
    void addListener (Listener*);
    void removeListener (Listener*);

    /** Tells every listener midiStripChanged, the last registered first. */
    void notifyStripChanged();

    //==============================================================================
    /** Records now as the time the strip or a panel was last pressed for editing. */
    void noteEditingMouseDown();

    /** Wall-clock milliseconds of the last press for editing; 0 before any. */
    juce::int64 getLastMouseDownTime() const noexcept    { return lastMouseDownTime; }

    /** The strip pressed for editing most recently, among those showing a clip of the
        track, or among all strips without one; null when none was pressed.
    */
    static MidiEditingStrip* findLastUsed (quorvelle_engine::AudioTrack* track);

private:
    juce::ListenerList<Listener> listeners;
    juce::int64 lastMouseDownTime = 0;

    JUCE_DECLARE_NON_COPYABLE (MidiEditingStrip)
};
