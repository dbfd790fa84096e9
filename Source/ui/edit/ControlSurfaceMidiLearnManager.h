// The MIDI-learn overlay: while MIDI learn is on it frames the learnable control under
// the mouse, names it, shows the badges of its bindings and starts assignments.
#pragma once

#include <ui/MidiLearnComponents.h>

#include <functional>

//==============================================================================
/** Runs the MIDI-learn overlay for the whole process. Created at start-up without a
    parent for its overlay and with its timer stopped; switching MIDI learn on puts the
    overlay into the front main window and polls for the control under the mouse every
    123 ms.
*/
class ControlSurfaceMidiLearnManager  : public juce::DeletedAtShutdown,
                                        public quorvelle_engine::MidiLearn::Listener,
                                        public juce::Timer,
                                        public juce::FocusChangeListener
{
public:
    ~ControlSurfaceMidiLearnManager() override;

    /** The one manager, made on first use (a call made while it is being made gets null). */
    static ControlSurfaceMidiLearnManager* getInstance();
    static ControlSurfaceMidiLearnManager* getInstanceWithoutCreating();

    /** Deletes the manager, if there is one. */
    static void deleteInstance();

    /** Follows the mouse: frames the learnable control under it, or hides the overlay. */
    void timerCallback() override;

    /** On: starts the timer (for mouse input only) and puts the overlay on top of the
        front main window's content. Off: only stops the timer.
    */
    void midiLearnStatusChanged (bool isActive) override;

    /** Moves the overlay into the main window that holds the focused component, or takes
        it out of its window when no main window has the focus. Not registered with the
        desktop: the overlay stays where switching learn on put it.
    */
    void globalFocusChanged (juce::Component* focusedComponent) override;

    /** The area that counts as the control's learn target, in the front main window's
        coordinates: its bounds, or its learn area's size from its top-left corner; empty
        without a front main window.
    */
    juce::Rectangle<int> getTargetArea (juce::Component& control) const;

    class OverlayComponent;
    OverlayComponent& getOverlay() const noexcept           { return *overlay; }

    /** The learnable control the last search found under the mouse. */
    juce::Component* getCurrentControl() const noexcept     { return currentControl.get(); }

    /** True while the timer looks for the control under the mouse; hit tests then pass
        through the overlay.
    */
    bool isSearching() const noexcept                       { return searching; }

    /** The window the overlay's geometry is measured in: the application's front main
        window, or null.
    */
    std::function<juce::Component*()> getFrontWindow;

    /** Whether a component is a main window (only inside one is the overlay laid out). */
    std::function<bool (const juce::Component&)> isMainWindow;

private:
    ControlSurfaceMidiLearnManager();

    OverlayComponent* overlay = nullptr;    // owned, unless a parent has deleted it
    juce::WeakReference<juce::Component> currentControl, overlayReference;
    bool searching = false;

    void hideOverlay();

    JUCE_DECLARE_NON_COPYABLE (ControlSurfaceMidiLearnManager)
};

//==============================================================================
/** The frame, name and badge rows of the framed control. */
class ControlSurfaceMidiLearnManager::OverlayComponent  : public juce::Component,
                                                          public juce::TooltipClient
{
public:
    explicit OverlayComponent (ControlSurfaceMidiLearnManager&);
    ~OverlayComponent() override;

    /** Refills the overlay for its target and lays it out again. */
    void rebuild();

    void setTarget (juce::Component* t)             { target = t; }
    juce::Component* getTarget() const noexcept     { return target.get(); }

    bool hitTest (int x, int y) override;
    void resized() override;
    juce::String getTooltip() override;

    struct TargetComp;
    struct AssignmentsComp;

    juce::Label& getNameLabel() noexcept            { return nameLabel; }
    TargetComp& getTargetComp() noexcept            { return *targetComp; }
    AssignmentsComp& getAssignmentsComp() noexcept  { return *assignments; }

    /** The nearest learnable control at or above the target. */
    MidiLearnOverlay* findTargetOverlay() const;

private:
    ControlSurfaceMidiLearnManager& owner;
    juce::WeakReference<juce::Component> target;
    juce::Label nameLabel;
    std::unique_ptr<TargetComp> targetComp;
    std::unique_ptr<AssignmentsComp> assignments;

    juce::Component* findMainWindowAbove() const;
    void applyLabelStyle (juce::Label&) const;
};

/** The four corner brackets around the target; a click starts an assignment. */
struct ControlSurfaceMidiLearnManager::OverlayComponent::TargetComp  : public juce::Component
{
    explicit TargetComp (OverlayComponent& o) : overlay (o) {}

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    OverlayComponent& overlay;
};

/** One label row and one badge row for each assignment choice of the target. */
struct ControlSurfaceMidiLearnManager::OverlayComponent::AssignmentsComp  : public juce::Component
{
    explicit AssignmentsComp (OverlayComponent& o) : overlay (o) {}

    /** The badges of one choice; a click on a badge removes that binding. */
    struct ControlComp  : public juce::Component,
                          public MidiLearnControl
    {
        ControlComp (OverlayComponent&, int actionID);

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;

        OverlayComponent& overlay;
    };

    /** Every point while shift is held; otherwise only the badge cells of the rows. */
    bool hitTest (int x, int y) override;
    void resized() override;

    /** The row of a control: the whole first row when it is the only one. */
    juce::Rectangle<int> getControlRow (int index) const;

    OverlayComponent& overlay;
    juce::OwnedArray<juce::Label> labels;
    juce::OwnedArray<ControlComp> controls;
};
