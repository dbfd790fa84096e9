// The process-wide MIDI-learn mode, its listeners, and the assignment choices of learnable controls.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

#include <atomic>

namespace quorvelle_engine
{

class MidiAssignable;
class Track;

//==============================================================================
/** MIDI learn: while it is on, hardware controls are bound to what the user clicks or
    moves instead of moving it. One per process, made on first use (message thread).
*/
class MidiLearn  : public juce::DeletedAtShutdown
{
public:
    /** What listeners are told after the assignments changed. */
    enum AssignmentChangeType
    {
        assignmentMade = 0,
        assignmentRemoved = 1
    };

    /** Told when the mode is switched and when an assignment was made or removed. A
        listener joins the singleton's list when it is made (creating the singleton) and
        leaves it when it goes, unless the singleton has gone first.
    */
    class Listener
    {
    public:
        Listener();
        virtual ~Listener();

        virtual void midiLearnStatusChanged (bool isActive) = 0;
        virtual void midiLearnAssignmentChanged (AssignmentChangeType)     {}

        JUCE_DECLARE_NON_COPYABLE (Listener)
    };

    /** The mode; false while the singleton does not exist. Any thread. */
    static bool isActive() noexcept;

    /** Sets the mode and tells every listener, the last registered first (a listener may
        remove itself meanwhile), even when the mode did not change; then every selection
        manager refreshes its property panels.
    */
    static void setActive (bool);

    /** Tells every listener, the last registered first, that the assignments changed. */
    static void assignmentChanged (AssignmentChangeType);

    /** Hands a chosen controller action to the current edit: while MIDI learn is on and
        for an id above 0, the edit's parameter change handler forgets the parameter it
        remembered and waits for the next MIDI message to bind to the action.
    */
    static void handleMenuResult (int actionID);

    /** The control's track as a fader of the first active control surface that takes
        learnt assignments, counted from its bank's first channel; -1 without a track,
        without such a surface, or for a track outside its bank.
    */
    static int getFaderIndex (const MidiAssignable&);

    /** Fills the menu with the control's assignment choices: the parameter, clip and
        plug-in actions get one numbered item per parameter control of that surface,
        every other action one item (its id plus the fader index for a track's control).
    */
    static void buildMenu (const MidiAssignable&, juce::PopupMenu&);

    /** The number of registered listeners (diagnostics and tests). */
    int getNumListeners() const noexcept                { return listeners.size(); }

    ~MidiLearn() override;

    JUCE_DECLARE_SINGLETON (MidiLearn, false)

private:
    MidiLearn() = default;

    juce::Array<Listener*> listeners;
    std::atomic<bool> active { false };

    template <typename Callback>
    void callListeners (Callback&&);

    JUCE_DECLARE_NON_COPYABLE (MidiLearn)
};

//==============================================================================
/** The controller actions a learnable control of the user interface can be bound to. */
class MidiAssignable
{
public:
    virtual ~MidiAssignable() = default;

    struct Assignment
    {
        juce::String name;
        int id = 0;
    };

    /** Appends an action unless one with the same id is there (names are not compared). */
    void addAssignment (const juce::String& name, int id);

    const juce::Array<Assignment>& getAssignments() const noexcept     { return assignments; }

    /** The track the control belongs to; null for controls that are not part of one. */
    virtual Track* getTrack() const                     { return nullptr; }

private:
    juce::Array<Assignment> assignments;
};

} // namespace quorvelle_engine
