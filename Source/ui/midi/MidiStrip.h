// The component of a MIDI clip on its lane: a miniature of its notes, controllers and
// system-exclusive events with the loop repetitions, the note editor when tall, the takes
// face (the comp editor over a band per take) while the clip shows its takes,
// loop-boundary drags, the clip's selected notes, and the look-up of the MIDI strip last
// used for editing (paste and step entry go there).
#pragma once

#include "../edit/trackitems/StripComponent.h"
#include "MidiEditingStrip.h"
#include "MidiToolStatus.h"

#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

class TakesButton;
class MidiNoteEditorPanel;
class MidiVelocityEditorPanel;
class MidiControllerEditorPanel;
class MidiSysexEditorPanel;
class WarningComponent;
class CompEditor;
class TrackComponent;
class TrackItemHolder;
namespace quorvelle_engine { class SelectedMidiEvents; class AudioTrack; class EditViewState; }

//==============================================================================
class MidiStrip  : public StripComponent,
                   public MidiEditorStrip,
                   public MidiEditingStrip,
                   private MidiToolStatus::Listener
{
public:
    MidiStrip (quorvelle_engine::MidiClip&, quorvelle_engine::SelectionManager&);
    ~MidiStrip() override;

    //==============================================================================
    /** Step entry for every strip: while the tool state's step entry is on, the notes
        played on a MIDI input go into the clip of the strip last used on the played
        track (when it shows its editors). One for the whole application, shared by the
        strips: the first strip makes it, the last one's going deletes it.
    */
    class StepEntryDispatcher  : public quorvelle_engine::MidiInputDevice::MidiKeyChangeDispatcher::Listener
    {
    public:
        StepEntryDispatcher();
        ~StepEntryDispatcher() override;

        void midiKeyStateChanged (quorvelle_engine::AudioTrack*, const juce::Array<int>& notes,
                                  const juce::Array<int>& velocities) override;

    private:
        std::shared_ptr<quorvelle_engine::MidiInputDevice::MidiKeyChangeDispatcher> dispatcher;
    };

    //==============================================================================
    /** Pastes the notes of the clipboard's "MIDINOTES" entry into the clip at the edit
        cursor (in view), else in the middle of the strip's view, and selects them. True
        when the clipboard held such an entry; false without one or outside a lane.
    */
    bool pasteFromClipboard() override;

    /** What step entry gives the notes it adds (the tool state's defaults). */
    struct StepEntrySettings
    {
        int lengthTicks = 3840;             // 960 to a beat
        int velocity = 96;
        int colour = 0;
        bool useIncomingVelocities = false;
    };

    /** Step entry of one burst of played notes: adds them at the edit cursor (when it
        lies inside the clip) with the settings' length, velocity and colour, as one undo
        step; leaves the first of them selected, and unless the transport plays moves the
        cursor to that note's quantised start plus its length. True when the cursor lay
        inside the clip.
    */
    bool enterSteppedNotes (const juce::Array<int>& notes, const juce::Array<int>& velocities,
                            const StepEntrySettings&);

    /** The number k of the loop boundary within 2 pixels of x, or -1. */
    int findLoopBoundaryAt (int x) const override;

    /** One step of a loop-boundary drag (of the strip or of one of its panels): moves the
        loop so that boundary k follows x (plain drags change the loop length, others slip
        the loop start).
    */
    void dragLoopBoundary (LoopDrag&, int x, juce::ModifierKeys) override;

    /** Makes the selected-events object of the clip when there is none yet. */
    quorvelle_engine::SelectedMidiEvents& ensureSelectedEvents() override;
    quorvelle_engine::SelectedMidiEvents* getSelectedEventsIfMade() const override     { return selectedEvents.get(); }

    //==============================================================================
    juce::Component& getStripComponent() override                      { return *this; }
    quorvelle_engine::MidiClip& getMidiClip() const override            { return *midiClip; }
    juce::Range<double> getVisibleTimeRange() const override            { return { leftEdgeTime, rightEdgeTime }; }
    double getItemStartTime() const override                            { return itemStart; }
    quorvelle_engine::EditViewState* getViewState() const override      { return findViewState(); }
    TrackComponent* getTrackRow() const override                        { return trackComponent; }
    bool isShowingEditors() const override                              { return showingEditors; }
    juce::Component* getHeaderBar() const override                      { return getOverlayComponent(); }

    /** The note editor's place: from the header bar's bottom down to its share of the
        strip (all of it while no lane is open).
    */
    void layOutEditorPanels() override;

    /** Switches between the miniature and the editing face (the note editor over the
        velocity lane); the editing face shows the pop-out keyboard while the mouse is
        over the strip.
    */
    void setShowingEditors (bool);

    MidiNoteEditorPanel* getNoteEditor() const noexcept                 { return noteEditor.get(); }
    MidiVelocityEditorPanel* getVelocityEditor() const noexcept         { return velocityEditor.get(); }
    MidiControllerEditorPanel* getControllerEditor() const noexcept     { return controllerEditor.get(); }
    MidiSysexEditorPanel* getSysexEditor() const noexcept               { return sysexEditor.get(); }

    /** False once the clip's edit is being deleted. */
    bool hasClip() const noexcept                                       { return midiClip != nullptr; }

    /** Draws a list of notes, controllers and sysex events into the rectangle, which
        shows t0..t1 (seconds from the clip's start): notes as two-pixel bars over the
        128 pitches, controllers as bars rising to their value, sysex as full-height lines.
    */
    static void drawMidiSequenceNotes (juce::Graphics&, juce::Colour noteColour, juce::Colour controllerColour,
                                       const quorvelle_engine::MidiList&, const quorvelle_engine::MidiClip&,
                                       bool drawControllers, float rx, float ry, float rw, float rh,
                                       double t0, double t1);

    /** The colours the strip draws with, derived from the scheme's background. */
    struct Colours
    {
        juce::Colour note, controller, coveredNote, coveredController, loopMark;
        static constexpr juce::uint32 muted = 0x7f808080, takeSeparator = 0x3fffffff;
    };

    static Colours getColours();

    //==============================================================================
    /** The x of a time and the time at an x, with the strip's time range. */
    double timeAtX (double x) const noexcept;
    double xOfTime (double t) const noexcept;

    /** The clip's sequence beat at an edit time (content beat plus the loop start when
        looped).
    */
    double sequenceBeatAt (double editTime) const;

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** The menu of a right-click on a note: delete, cut or copy the selected notes, add
        the note to the selection or take it out, and the note automation switch.
    */
    void showNoteMenu (quorvelle_engine::MidiNote&);
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void parentHierarchyChanged() override;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void updatePosition (TrackItemHolder&) override;
    void paintGhost (juce::Graphics&, juce::Rectangle<int>) override;
    void changeToSelectable() override;
    void removeTakesButton() override;
    juce::String getTooltip() override;
    void editIsBeingDeleted() override;

    TakesButton* getTakesButton() const noexcept               { return takesButton.get(); }
    CompEditor* getCompEditor() const noexcept                 { return compEditor.get(); }

    /** The takes face: the comp editor shows over the strip, and the strip draws the
        clip as it plays in a band on top and each recorded take in a band below it.
    */
    bool isShowingTakesFace() const;
    void selectionStatusChanged (bool isNowSelected) override;
    WarningComponent* getOverlapWarning() const noexcept       { return overlapWarning.get(); }
    bool isMouseOverLoopBoundary() const noexcept              { return mouseOverLoopBoundary; }
    const LoopDrag& getLoopDragState() const noexcept          { return loopDrag; }

private:
    juce::SharedResourcePointer<StepEntryDispatcher> stepEntryDispatcher;
    quorvelle_engine::MidiClip* midiClip;
    std::unique_ptr<TakesButton> takesButton;
    std::unique_ptr<quorvelle_engine::SelectedMidiEvents> selectedEvents;
    std::unique_ptr<MidiNoteEditorPanel> noteEditor;
    std::unique_ptr<MidiVelocityEditorPanel> velocityEditor;
    std::unique_ptr<MidiControllerEditorPanel> controllerEditor;
    std::unique_ptr<MidiSysexEditorPanel> sysexEditor;

    // Below the notes one lane shows at most: velocities, a controller or the sysex
    // events, as the tool state says. Each lane shows or hides itself; the strip shares
    // out the height.
    void toolPropertyChanged (MidiToolStatus&) override;
    void deleteEditorPanels();
    std::unique_ptr<WarningComponent> overlapWarning;
    std::unique_ptr<CompEditor> compEditor;
    TrackComponent* trackComponent = nullptr;
    LoopDrag loopDrag;
    bool showingEditors = false, mouseDownPassedToBase = false, mouseOverLoopBoundary = false;
    bool pressPassedToHolder = false;

    TrackItemHolder* findHolder() const;
    juce::String getDisplayName() const;
    void drawLoopMarks (juce::Graphics&, juce::Colour);
    void paintTakeBands (juce::Graphics&);
    void updateCompEditor();
    void setCompEditorRange();
    void releaseSelectedEvents();
    /** Shows the automation lane of the one selected note while the clip shows note
        automation; closes it otherwise.
    */
    void applyNoteAutomationRule();

    void selectableObjectChanged (quorvelle_engine::Selectable*) override;
    void selectableObjectDeleted (quorvelle_engine::Selectable*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiStrip)
};

//==============================================================================
/** The MIDI strip most recently used for editing among those that show a clip of the
    track (of all MIDI strips with no track); between equal times the later one in the
    component manager's list. Null when there is none.
*/
MidiStrip* findMidiStripFor (quorvelle_engine::AudioTrack*);
