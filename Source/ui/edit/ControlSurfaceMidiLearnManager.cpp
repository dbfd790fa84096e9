// Following the mouse over learnable controls while MIDI learn is on, and the overlay
// that frames, names and lists the bindings of the control found.
#include "ControlSurfaceMidiLearnManager.h"

#include <ui/ColourScheme.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/WindowManager.h>
#include <misc/QuorvelleApp.h>

using namespace quorvelle_engine;

namespace
{
    // Guards the two variables below. The lock is re-entrant, so the thread that is creating the
    // manager can enter it again.
    juce::CriticalSection instanceLock;
    ControlSurfaceMidiLearnManager* instance = nullptr;
    bool instanceBeingCreated = false;

    constexpr int searchIntervalMs = 123;
    constexpr int rowHeight = 16;

    bool isAnyModifierDown()
    {
        return juce::ModifierKeys::currentModifiers.isAnyModifierKeyDown();
    }

    bool isMouseInput()
    {
        return juce::Desktop::getInstance().getMainMouseSource().isMouse();
    }

    // Null for a null window, and for one that is not a ResizableWindow.
    juce::Component* getContentOf (juce::Component* window)
    {
        if (auto* w = dynamic_cast<juce::ResizableWindow*> (window))
            return w->getContentComponent();

        return nullptr;
    }

    /** The rectangle moved and cut to lie inside a window of that size. */
    juce::Rectangle<int> fitInside (juce::Rectangle<int> r, juce::Rectangle<int> window)
    {
        // The size is cut first because the position limits depend on it: in a window 1000 wide, a
        // 300 wide rectangle at x 900 moves to x 700.
        r.setSize (juce::jmin (r.getWidth(), window.getWidth()), juce::jmin (r.getHeight(), window.getHeight()));
        r.setX (juce::jmax (0, juce::jmin (r.getX(), window.getWidth() - r.getWidth())));
        r.setY (juce::jmax (0, juce::jmin (r.getY(), window.getHeight() - r.getHeight())));
        return r;
    }

    int getTextWidth (const juce::Label& label)
    {
        return (int) std::ceil (label.getFont().getStringWidthFloat (label.getText()));
    }
}

//==============================================================================
ControlSurfaceMidiLearnManager::ControlSurfaceMidiLearnManager()
{
    // Gives null when there is no app object, so the result has to be checked before use.
    getFrontWindow = []() -> juce::Component*
    {
        if (auto* app = QuorvelleApp::getApp())
            return app->getWindowManager().getFrontWindow();

        return nullptr;
    };

    isMainWindow = [] (const juce::Component& c) { return dynamic_cast<const MainWindow*> (&c) != nullptr; };

    // The manager deletes the overlay itself, but only while overlayReference still points to it.
    // The other methods check that reference too before they touch the raw pointer.
    overlay = new OverlayComponent (*this);
    overlayReference = overlay;
}

ControlSurfaceMidiLearnManager::~ControlSurfaceMidiLearnManager()
{
    stopTimer();
    juce::PopupMenu::dismissAllActiveMenus();

    {
        const juce::ScopedLock sl (instanceLock);

        // Another manager may have been registered by now, and that one must stay. After
        // deleteInstance the pointer no longer refers to this object.
        if (instance == this)
            instance = nullptr;
    }

    if (overlayReference != nullptr)
        delete overlay;
}

// Creates the manager on first use. If its constructor leads back here on the same thread,
// instanceBeingCreated makes the inner call return null instead of building a second manager.
ControlSurfaceMidiLearnManager* ControlSurfaceMidiLearnManager::getInstance()
{
    const juce::ScopedLock sl (instanceLock);

    if (instance == nullptr && ! instanceBeingCreated)
    {
        instanceBeingCreated = true;
        instance = new ControlSurfaceMidiLearnManager();
        instanceBeingCreated = false;
    }

    return instance;
}

ControlSurfaceMidiLearnManager* ControlSurfaceMidiLearnManager::getInstanceWithoutCreating()
{
    const juce::ScopedLock sl (instanceLock);
    return instance;
}

void ControlSurfaceMidiLearnManager::deleteInstance()
{
    ControlSurfaceMidiLearnManager* toDelete = nullptr;

    {
        // The pointer is taken out under the lock and deleted after it is released, so
        // getInstanceWithoutCreating already returns null while the destructor runs.
        const juce::ScopedLock sl (instanceLock);
        std::swap (toDelete, instance);
    }

    delete toDelete;
}

void ControlSurfaceMidiLearnManager::midiLearnStatusChanged (bool isActive)
{
    if (! isActive)
    {
        stopTimer();
        return;
    }

    // The search depends on a hovering pointer, so the timer is not started for touch or pen
    // input.
    if (isMouseInput())
        startTimer (searchIntervalMs);

    // The overlay has to sit inside a main window's content, since rebuild and resized look for a
    // main window among its parents.
    if (auto* content = getContentOf (getFrontWindow()))
        if (overlayReference != nullptr)
            content->addAndMakeVisible (overlay);
}

void ControlSurfaceMidiLearnManager::hideOverlay()
{
    if (overlayReference != nullptr)
        overlay->setVisible (false);

    // Forgetting the control makes the next one found count as a change, so the overlay is rebuilt
    // and shown again even if the mouse returns to the same control.
    currentControl = nullptr;
}

// Each tick finds the component under the mouse, walks up to the nearest learnable control and
// points the overlay at it if it differs from the last one.
void ControlSurfaceMidiLearnManager::timerCallback()
{
    // A modifier freezes the overlay, so that a badge of the framed control can be
    // shift-clicked after the mouse has left the control.
    if (isAnyModifierDown())
        return;

    // While this is set the overlay fails its hit test, so the search below sees through it to the
    // control underneath. Otherwise it would find the overlay it has just placed there. The flag
    // resets on every return path.
    const juce::ScopedValueSetter<bool> searchingNow (searching, true);

    if (! juce::Process::isForegroundProcess() || ! isMouseInput())
    {
        hideOverlay();
        return;
    }

    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    auto* under = juce::Desktop::getInstance().findComponentAt (mouse);

    if (under == nullptr)
    {
        hideOverlay();
        return;
    }

    juce::Component* candidate = nullptr;

    for (auto* c = under; c != nullptr; c = c->getParentComponent())
    {
        if (auto* learnable = dynamic_cast<MidiLearnOverlay*> (c))
        {
            if (learnable->hasLearnAssignment())
                if (auto* window = getFrontWindow())
                    if (window->localAreaToGlobal (getTargetArea (*c)).contains (mouse))
                        candidate = c;

            // The nearest learnable control decides, even when it was turned down: a learnable
            // parent is not taken in its place.
            break;
        }
    }

    auto* previous = currentControl.get();
    currentControl = candidate;

    if (candidate == nullptr)
    {
        if (overlayReference != nullptr)
            overlay->setVisible (false);
    }
    else if (candidate != previous && overlayReference != nullptr)
    {
        // Done only on a change, because rebuild closes open menus and recreates the rows, which
        // must not happen on every tick. The target is set first since rebuild reads it.
        overlay->setTarget (candidate);
        overlay->rebuild();
    }
}

// Moves the overlay into the main window that holds the focus. When the focus is elsewhere or
// nowhere, the overlay is taken out of its parent but not deleted.
void ControlSurfaceMidiLearnManager::globalFocusChanged (juce::Component* focused)
{
    if (overlayReference == nullptr)
        return;

    for (auto* c = focused; c != nullptr; c = c->getParentComponent())
    {
        if (isMainWindow (*c))
        {
            if (auto* content = getContentOf (c))
            {
                content->addAndMakeVisible (overlay);
                return;
            }

            break;
        }
    }

    if (auto* parent = overlay->getParentComponent())
        parent->removeChildComponent (overlay);
}

juce::Rectangle<int> ControlSurfaceMidiLearnManager::getTargetArea (juce::Component& control) const
{
    auto* window = getFrontWindow();

    if (window == nullptr)
        return {};

    // The area is relative to the front window. A learn area replaces only its size, not its
    // position: a 200 by 40 control at (10, 20) with a 60 by 40 learn area gives 60 by 40 at (10,
    // 20).
    auto area = window->getLocalArea (&control, control.getLocalBounds());

    if (auto* learnable = dynamic_cast<MidiLearnOverlay*> (&control))
    {
        const auto learnArea = learnable->getLearnArea();

        if (learnArea.getWidth() > 0 && learnArea.getHeight() > 0)
            area.setSize (learnArea.getWidth(), learnArea.getHeight());
    }

    return area;
}

//==============================================================================
ControlSurfaceMidiLearnManager::OverlayComponent::OverlayComponent (ControlSurfaceMidiLearnManager& m)
    : owner (m),
      targetComp (std::make_unique<TargetComp> (*this)),
      assignments (std::make_unique<AssignmentsComp> (*this))
{
    nameLabel.setJustificationType (juce::Justification::centred);
    applyLabelStyle (nameLabel);

    addAndMakeVisible (nameLabel);
    addAndMakeVisible (*assignments);
    // Added last, so the frame lies in front of the labels where fitting into the window makes
    // them overlap.
    addAndMakeVisible (*targetComp);
}

ControlSurfaceMidiLearnManager::OverlayComponent::~OverlayComponent() = default;

void ControlSurfaceMidiLearnManager::OverlayComponent::applyLabelStyle (juce::Label& label) const
{
    label.setColour (juce::Label::backgroundColourId, schemeColours.light.withAlpha ((juce::uint8) 0xbf));
    label.setColour (juce::Label::textColourId, juce::Colour (0xccffffff));
    // getTextWidth measures with the label's own font, so this has to be set before the layout.
    label.setFont (juce::Font (14.0f, juce::Font::plain));
}

juce::Component* ControlSurfaceMidiLearnManager::OverlayComponent::findMainWindowAbove() const
{
    for (auto* c = getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (owner.isMainWindow (*c))
            return c;

    return nullptr;
}

// The search starts at the target itself and gives null when the target has gone.
MidiLearnOverlay* ControlSurfaceMidiLearnManager::OverlayComponent::findTargetOverlay() const
{
    for (auto* c = target.get(); c != nullptr; c = c->getParentComponent())
        if (auto* learnable = dynamic_cast<MidiLearnOverlay*> (c))
            return learnable;

    return nullptr;
}

bool ControlSurfaceMidiLearnManager::OverlayComponent::hitTest (int x, int y)
{
    // A failed test hides the children as well, so the whole overlay is passed over during a
    // search.
    return ! owner.searching && juce::Component::hitTest (x, y);
}

juce::String ControlSurfaceMidiLearnManager::OverlayComponent::getTooltip()
{
    return TRANS ("Click then move a MIDI control to make assignments. Shift click on an assignment label to remove it.");
}

void ControlSurfaceMidiLearnManager::OverlayComponent::rebuild()
{
    juce::PopupMenu::dismissAllActiveMenus();

    if (findMainWindowAbove() != nullptr)
    {
        setVisible (true);
        setAlwaysOnTop (true);
        toFront (true);

        // The two lists are filled in step: the label and the control at one index belong to the
        // same assignment, and the layout relies on that.
        assignments->labels.clear();
        assignments->controls.clear();

        if (auto* learnable = dynamic_cast<MidiLearnOverlay*> (target.get()))
        {
            const auto name = learnable->getMidiAssignableDescription();
            nameLabel.setText (name, juce::dontSendNotification);
            nameLabel.setVisible (name.isNotEmpty());

            // For a control on a track the fader index is added to each action id, so id 100 at
            // fader index 3 becomes 103. Without a track the id is used as it is.
            const int offset = learnable->getTrack() != nullptr ? MidiLearn::getFaderIndex (*learnable) : 0;

            for (auto& choice : learnable->getAssignments())
            {
                auto* label = assignments->labels.add (new juce::Label ({}, choice.name + ":"));
                applyLabelStyle (*label);
                assignments->addAndMakeVisible (label);

                assignments->addAndMakeVisible (assignments->controls.add (new AssignmentsComp::ControlComp (*this, choice.id + offset)));
            }
        }
    }

    // Called directly because the rows may be new while the overlay's size stays the same.
    resized();
}

void ControlSurfaceMidiLearnManager::OverlayComponent::resized()
{
    auto* window = findMainWindowAbove();
    auto* frontWindow = owner.getFrontWindow();

    if (target == nullptr || window == nullptr || frontWindow == nullptr)
        return;

    // A 100 by 30 target at (200, 100) gets a 108 by 38 frame at (196, 96). A name 160 wide is
    // centred on it at x 170, from y 80 to 96, and the assignments start at y 134, right under the
    // frame.
    const auto t = owner.getTargetArea (*target);
    const int frameWidth = juce::jmax (0, t.getWidth() + 8), frameHeight = juce::jmax (0, t.getHeight() + 8);
    const juce::Rectangle<int> frame (t.getX() - 4, t.getY() - 4, frameWidth, frameHeight);

    const int nameWidth = juce::jmax (getTextWidth (nameLabel) + 4, frameWidth);
    const juce::Rectangle<int> nameArea (t.getX() - 4 + frameWidth / 2 - nameWidth / 2, t.getY() - 20, nameWidth, rowHeight);

    int assignmentsWidth = frameWidth;

    for (auto* label : assignments->labels)
        assignmentsWidth = juce::jmax (assignmentsWidth, getTextWidth (*label));

    const int numLabels = assignments->labels.size();
    // A single assignment takes one row of 16 and no label row. Two take a label row and a control
    // row each, 64 in all.
    const int assignmentsHeight = (numLabels >= 2 ? rowHeight * numLabels : 0) + rowHeight * assignments->controls.size();
    const juce::Rectangle<int> assignmentsArea (t.getX() - 4 + frameWidth / 2 - assignmentsWidth / 2,
                                                t.getY() - 4 + frameHeight, assignmentsWidth, assignmentsHeight);

    const auto windowBounds = frontWindow->getLocalBounds();
    const auto fittedName = fitInside (nameArea, windowBounds);
    const auto fittedFrame = fitInside (frame, windowBounds);
    const auto fittedAssignments = fitInside (assignmentsArea, windowBounds);

    juce::Rectangle<int> all;

    for (auto& r : { fittedName, fittedFrame, fittedAssignments })
        if (! r.isEmpty())
            all = all.isEmpty() ? r : all.getUnion (r);

    // The rectangles are measured in the front window; the overlay's bounds are set in
    // its parent's coordinates, which start below the window's title and menu bars.
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalArea (frontWindow, all));
    else
        setBounds (all);

    // The children are placed after the overlay, since these conversions depend on its new
    // position.
    nameLabel.setBounds (getLocalArea (frontWindow, fittedName));
    targetComp->setBounds (getLocalArea (frontWindow, fittedFrame));
    assignments->setBounds (getLocalArea (frontWindow, fittedAssignments));
    // Setting bounds of an unchanged size does not lay out the children, yet the rows may have
    // just been recreated.
    assignments->resized();
}

//==============================================================================
void ControlSurfaceMidiLearnManager::OverlayComponent::TargetComp::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    juce::RectangleList<int> brackets;

    if (juce::jmax (0, w - 4) != 0 && juce::jmax (0, h - 4) != 0)
        brackets.add ({ 2, 2, juce::jmax (0, w - 4), juce::jmax (0, h - 4) });

    // Leaves a one pixel outline, from which the next two cuts take the middle of each side. At a
    // width of 108 the strip from x 14 to 94 goes, leaving 12 pixel arms at the corners.
    brackets.subtract ({ 3, 3, juce::jmax (0, w - 6), juce::jmax (0, h - 6) });
    brackets.subtract ({ 14, 0, juce::jmax (0, w - 28), h });
    brackets.subtract ({ 0, 14, w, juce::jmax (0, h - 28) });

    const auto path = brackets.toPath();
    g.setColour (schemeColours.light);
    g.strokePath (path, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (schemeColours.basicTextAlpha);
    g.fillPath (path);
}

void ControlSurfaceMidiLearnManager::OverlayComponent::TargetComp::mouseDown (const juce::MouseEvent&)
{
    if (auto* learnable = overlay.findTargetOverlay())
        if (learnable->hasLearnAssignment())
            learnable->triggerAssignment();
}

//==============================================================================
ControlSurfaceMidiLearnManager::OverlayComponent::AssignmentsComp::ControlComp::ControlComp (OverlayComponent& o, int actionID)
    : MidiLearnControl (actionID, nullptr, schemeColours.light.withAlpha ((juce::uint8) 0xbf)),
      overlay (o)
{
}

void ControlSurfaceMidiLearnManager::OverlayComponent::AssignmentsComp::ControlComp::paint (juce::Graphics& g)
{
    // Uses the same area that mouseDown tests for a badge to remove.
    drawAssignments (*this, g, getLocalBounds());
}

void ControlSurfaceMidiLearnManager::OverlayComponent::AssignmentsComp::ControlComp::mouseDown (const juce::MouseEvent& e)
{
    // The rebuild deletes this row: nothing of it is touched afterwards.
    if (removeAssignmentAtPoint (*this, getLocalBounds(), e.getPosition()))
        overlay.rebuild();
}

juce::Rectangle<int> ControlSurfaceMidiLearnManager::OverlayComponent::AssignmentsComp::getControlRow (int index) const
{
    // With several assignments each control row follows its label: index 1 has its label at y 32
    // and its controls at y 48.
    if (controls.size() == 1)
        return { 0, 0, getWidth(), rowHeight };

    return { 0, rowHeight + 2 * rowHeight * index, getWidth(), rowHeight };
}

void ControlSurfaceMidiLearnManager::OverlayComponent::AssignmentsComp::resized()
{
    // A single label keeps its empty bounds and so does not show.
    if (labels.size() >= 2)
        for (int k = 0; k < labels.size(); ++k)
            labels.getUnchecked (k)->setBounds (0, 2 * rowHeight * k, getWidth(), rowHeight);

    for (int k = 0; k < controls.size(); ++k)
        controls.getUnchecked (k)->setBounds (getControlRow (k));
}

bool ControlSurfaceMidiLearnManager::OverlayComponent::AssignmentsComp::hitTest (int x, int y)
{
    // With shift held the whole area takes the mouse. Otherwise only the badge cells do, and a
    // click between them goes to whatever lies behind.
    if (juce::ModifierKeys::currentModifiers.isShiftDown())
        return true;

    for (int k = 0; k < controls.size(); ++k)
    {
        const auto row = getControlRow (k);
        // The cells are worked out from the row in this component's coordinates, so x and y can be
        // compared without conversion.
        const auto cells = getAssignmentCells (row, getAllMappings (*controls.getUnchecked (k)).size());

        for (auto& cell : cells)
            if (cell.contains (x, y))
                return true;
    }

    return false;
}
