// The narrow piano keyboard that pops out beside a track's MIDI clips: it lines up with
// the notes of the track's MIDI view, plays the track's instrument when a key is clicked
// or dragged over, selects a pitch's notes on command-click, and scrolls and rescales the
// view with drags, the wheel and its two grab bars.
#pragma once

#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <juce_gui_basics/juce_gui_basics.h>

class TrackComponent;
class MidiToolStatus;
class MidiStrip;
class MidiStripToolbar;
namespace quorvelle_engine { class AudioTrack; }

//==============================================================================
/** Where the notes of an audio track's MIDI view lie in its row (row coordinates): the
    note area starts 18 pixels below the row's top and is the row's height less 22.
*/
struct MidiRowGeometry
{
    int rowHeight = 0;
    double proportion = 1.0, offset = 0.0;   // the track's midiVProp and midiVOffset

    /** The y of position v of the range (0 at note 127's top, 1 at note 0's bottom). */
    int yOf (double v) const noexcept;

    /** The y of the lower edge of note n. */
    int lowerEdgeOf (int note) const noexcept     { return yOf ((128 - note) / 128.0); }

    /** The note under a row y (may lie outside 0..127 near the ends). */
    int noteAt (int y) const noexcept;

    /** The view offset in pixels. */
    int offsetInPixels() const noexcept;

    /** The pixels of one semitone: at least 2. */
    int semitoneHeight() const noexcept;

    static MidiRowGeometry of (const quorvelle_engine::AudioTrack&, int rowHeight);
};

//==============================================================================
/** The keys. */
class KeyboardComp  : public juce::Component,
                      public juce::TooltipClient
{
public:
    KeyboardComp (TrackComponent&, MidiToolStatus&);
    ~KeyboardComp() override;

    /** Highlights these notes (repaints only when the list changed). */
    void updateMouseInfo (const juce::Array<int>& notes);
    const juce::Array<int>& getHighlightedNotes() const noexcept    { return highlighted; }

    /** Plays the note under the mouse as a guide note on the track and tells the key
        listeners, unless it is the note played last or step entry is on.
    */
    void playNoteAtMouse (const juce::MouseEvent&);

    /** The ranges menu (1 to 4 octaves, full scale) and the side the keyboard sits on. */
    void showOptionsMenu();

    /** The note under a y of the keys. */
    int getNoteAt (int y) const;

    /** The MIDI channel guide notes play on: that of the clip of the track's strip used
        last, else 1.
    */
    int getGuideChannel() const;

    quorvelle_engine::AudioTrack* getAudioTrack() const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    juce::String getTooltip() override;

    /** The press fields of a gesture, also set by the grab bars. */
    void beginGesture (int pressY);
    void rescaleDrag (int currentY);

    /** Scales the track's view: the new visible proportion, with the position anchor of
        the range (a fraction of the whole) kept at fraction f of the keys' height.
    */
    void setVerticalScale (double anchor, double f, double newProportion);

private:
    juce::Component::SafePointer<TrackComponent> row;
    std::shared_ptr<quorvelle_engine::MidiInputDevice::MidiKeyChangeDispatcher> dispatcher;
    MidiToolStatus& status;
    int pressX = 0, pressY = 0, pressOffsetPixels = 0, anchorY = 0;
    juce::Array<int> highlighted;
    double pressProportion = 1.0, anchorValue = 0.0;
    int lastNotePlayed = -1;

    MidiRowGeometry geometry() const;
    int toRowY (int y) const;
    int fromRowY (int rowY) const;
    void repaintRow();
};

//==============================================================================
/** One of the two grab bars above and below the keys: dragged, it rescales the view. */
class KeyboardResizerComp  : public juce::Component,
                             public juce::TooltipClient
{
public:
    KeyboardResizerComp (bool isTop, KeyboardComp&);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    juce::String getTooltip() override;

    const bool isTop;

private:
    KeyboardComp& keys;
};

//==============================================================================
/** The pop-out: the keys between the two bars, beside the track's clip lane. */
class MidiPopoutKeyboard  : public juce::Component,
                            private juce::Timer
{
public:
    MidiPopoutKeyboard (TrackComponent&, MidiToolStatus&);
    ~MidiPopoutKeyboard() override;

    /** Shows the pop-out of the row (made when the row has none) beside the strip the
        mouse entered, and restarts its hide timer.
    */
    static MidiPopoutKeyboard* showFor (TrackComponent&, MidiStrip&);

    /** Deletes the row's pop-out, if it has one. */
    static void deletePopoutOf (const TrackComponent&);

    /** Deletes every pop-out (before tracks are deleted). */
    static void deleteAllPopouts();

    /** The pop-out that belongs to the row, if any. */
    static MidiPopoutKeyboard* findFor (const TrackComponent&);

    /** In the edit window that each main window shows, every visible pop-out of its
        track list shows its MIDI toolbar when it is hidden and hides it when it shows:
        the toolbars on screen follow a change of "autoShowMidiToolbar".
    */
    static void toggleAllToolbars();

    /** Called when the mouse enters one of the row's MIDI strips. */
    void mouseEnteredStrip();

    /** The notes the note editor has under its mouse (empty when it left). */
    void updateMouseInfo (const juce::Array<int>& notes);

    void repaintKeyboard()                          { keys.repaint(); }

    /** Turns the track's guide notes off and hides the pop-out. */
    void hidePopup();

    /** Places the pop-out: 42 pixels wide, as tall as the row, left of the row's clip
        lane when the keyboard is set to the left, else left of the strip.
    */
    void placeBeside (MidiStrip&);

    /** Places the pop-out again beside its row as the row is now laid out: left of the
        lane, or, when the keyboard is not set to the left, left of the MIDI strip under
        the mouse (kept where it is while the mouse is over the pop-out itself). Returns
        false, having done nothing, when the mouse is over neither: the caller then
        deletes it.
    */
    bool followRow (juce::Component* underMouse);

    KeyboardComp& getKeys() noexcept                { return keys; }
    KeyboardResizerComp& getTopBar() noexcept       { return topBar; }
    KeyboardResizerComp& getBottomBar() noexcept    { return bottomBar; }
    TrackComponent* getRow() const noexcept;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    /** The toolbar follows: its left edge at the pop-out's right, just above the row (or
        just below it), clear of the notes of the row's clips.
    */
    void moved() override;

    /** The toolbar shown beside the pop-out while the mouse is over the track, or null. */
    MidiStripToolbar* getToolbar() const noexcept   { return toolbar.get(); }

    /** The hide check, every 300 ms: hides the pop-out once the mouse has left the
        track and the pop-out.
    */
    void timerCallback() override;

private:
    juce::Component::SafePointer<TrackComponent> row;
    MidiToolStatus& status;
    KeyboardComp keys;
    KeyboardResizerComp topBar, bottomBar;
    juce::Array<int> lastMouseInfo;
    std::unique_ptr<MidiStripToolbar> toolbar;
};

/** The user setting "midiPopupOnLeft" (default true), cached after the first read. */
bool isMidiPopupOnLeft();
void setMidiPopupOnLeft (bool);
