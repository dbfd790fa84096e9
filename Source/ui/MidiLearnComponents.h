// Learnable controls: what a control stands for in MIDI learn, the MIDI messages bound
// to it drawn as badges, the mix-in every learnable control derives from, and the
// learnable button.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_MidiLearn.h>

#include "widgets/StandardButton.h"

//==============================================================================
/** One MIDI message bound to a learnable control. */
struct MidiLearnMapping
{
    /** The badge colour. */
    juce::Colour colour;

    /** 1 to 16; -1 for a parameter that has no mapping. */
    int channel = -1;

    /** -1 when the message is not a note. */
    int noteNumber = -1;

    /** -1 when the message is not a controller; 0x40000 and above channel pressure,
        0x30000 + n RPN n, 0x20000 + n NRPN n, anything lower controller number n (in
        its low 7 bits).
    */
    int controllerID = -1;

    /** Set for parameter mappings only. */
    quorvelle_engine::AutomatableParameter::Ptr parameter;

    /** The name of the control surface that holds the mapping; empty for parameters. */
    juce::String controllerName;
};

//==============================================================================
/** What a learnable control stands for: an action of the user-mapped MIDI controllers
    or an automatable parameter (at most one of them), and the background colour of its
    badge area. Bindings are not kept here: they are looked up afresh every time.
*/
class MidiLearnControl
{
public:
    MidiLearnControl (int actionID, quorvelle_engine::AutomatableParameter* parameter, juce::Colour colour);
    virtual ~MidiLearnControl();

    /** Releases the parameter, then stores the action. */
    virtual void setActionID (int);

    /** Forgets the action (-1), then stores the parameter. */
    virtual void setParameter (quorvelle_engine::AutomatableParameter::Ptr);

    int getActionID() const noexcept                                    { return actionID; }
    quorvelle_engine::AutomatableParameter* getParameter() const noexcept { return parameter.get(); }

    /** The background of the badge area. */
    juce::Colour colour;

private:
    int actionID = -1;
    quorvelle_engine::AutomatableParameter::Ptr parameter;

    JUCE_DECLARE_NON_COPYABLE (MidiLearnControl)
};

/** The bindings of the control, in the order found: for an action, those of the active
    user-mapped controllers (last mapping first); for a parameter, its row of the edit's
    controller-mapping table, or channel -1 and no controller when it has none.
*/
juce::Array<MidiLearnMapping> getAllMappings (const MidiLearnControl&);

/** The badge cells over an area, one per mapping while they fit: 34 × 18, right to
    left, then a new line 18 pixels lower. Mappings that do not fit get none, so the
    result may be shorter than the count.
*/
juce::Array<juce::Rectangle<int>> getAssignmentCells (juce::Rectangle<int> area, int numMappings);

/** The badge of a cell: inset 2 pixels, 30 × 14. */
juce::Rectangle<int> getBadgeArea (juce::Rectangle<int> cell);

/** The badge text: the channel, "/", then a note name with its octave (C4 for 60), the
    controller number, "NRPN #n", "RPN #n" or "CP" for channel pressure.
*/
juce::String getAssignmentText (const MidiLearnMapping&);

/** Fills the area with the control's colour and draws a badge for each binding that
    has a cell.
*/
void drawAssignments (const MidiLearnControl&, juce::Graphics&, juce::Rectangle<int> area);

/** Removes the binding whose badge cell (laid out over the area) holds the point. Every
    MIDI-learn listener is told when one was removed. True when one was.
*/
bool removeAssignmentAtPoint (const MidiLearnControl&, juce::Rectangle<int> area, juce::Point<int>);

//==============================================================================
/** The mix-in of every MIDI-learnable control: its assignment choices, its
    MidiLearnControl, and the overlay it paints over itself while MIDI learn is on.
    The owner sets component to itself after construction.
*/
class MidiLearnOverlay  : public quorvelle_engine::MidiAssignable,
                          public quorvelle_engine::MidiLearn::Listener
{
public:
    MidiLearnOverlay();
    ~MidiLearnOverlay() override;

    /** True while MIDI learn is on and the control has a choice; false for a control
        of a track outside the current fader bank.
    */
    virtual bool hasLearnAssignment() const;

    /** The name shown above the control while it is framed. */
    virtual juce::String getMidiAssignableDescription() const = 0;

    /** The area that counts as the learn target, from the control's top-left corner;
        empty for the control's whole bounds.
    */
    virtual juce::Rectangle<int> getLearnArea() const                   { return {}; }

    void midiLearnStatusChanged (bool) override;
    void midiLearnAssignmentChanged (quorvelle_engine::MidiLearn::AssignmentChangeType) override;

    /** Paints the overlay over the area at the end of the control's paint: nothing
        unless learnable; the badge area of the control; then, when a choice is bound
        on a user-mapped controller, a yellow triangle in the top-right corner.
    */
    void paintOverlay (juce::Graphics&, juce::Rectangle<int> area);

    /** Whether any choice (its action id plus the fader index for a track's control)
        has a mapping on an active user-mapped controller.
    */
    bool hasAssignment() const;

    /** The control's fader index when it belongs to a track, else 0. */
    int getActionOffset() const;

    /** Makes the action the control's choice (named as the command table names it when
        the name is empty) and its MidiLearnControl's action.
    */
    void setSingleAssignment (int actionID, const juce::String& name);

    /** Starts an assignment: false while MIDI learn is off. A single choice (other than
        the clip and plug-in selections) is handed to the engine at once; otherwise the
        user picks from a menu of the choices.
    */
    bool triggerAssignment();

    /** The learnable control; set by the owner. */
    juce::Component* component = nullptr;

    MidiLearnControl learnControl;

    /** Whether paintOverlay draws the badge area. */
    bool drawsLearnControl = true;

    JUCE_DECLARE_NON_COPYABLE (MidiLearnOverlay)
};

/** "Track #n: " for a control of a track with a fader index (n = index + 1), else empty;
    learnable controls of tracks put it in front of their own description.
*/
juce::String getTrackDisplayName (const MidiLearnOverlay&);

//==============================================================================
/** A standard button that is also learnable: while MIDI learn is on, a click starts an
    assignment instead of the button's own action.
*/
class MidiLearnButton  : public StandardButton,
                         public MidiLearnOverlay
{
public:
    MidiLearnButton (const juce::String& text, juce::Path* iconPath, int style,
                     const juce::String& tooltip, float iconSizeProportion);

    void paint (juce::Graphics&) override;

    /** Starts an assignment while learning; otherwise the standard button's click. */
    void clicked() override;

    /** While learning, a press and release over the button start an assignment and
        never reach the button's own click handling, its listeners or onClick.
    */
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** The name of the first choice while learnable, else empty. */
    juce::String getMidiAssignableDescription() const override;

private:
    bool pressedWhileLearning = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnButton)
};
