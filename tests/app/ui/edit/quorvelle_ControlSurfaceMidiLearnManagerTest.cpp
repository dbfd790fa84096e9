// The MIDI-learn overlay without a screen: where switching learn on puts it, the layout
// of its frame, name and badge rows around the framed control, the frame's corners, and
// what clicks on the frame and on a badge do.

#include "../quorvelle_MidiLearnTestSupport.h"

#include <ui/edit/ControlSurfaceMidiLearnManager.h>

using namespace quorvelle_app_test;
using quorvelle_engine::MidiLearn;
using Manager = ControlSurfaceMidiLearnManager;
using R = juce::Rectangle<int>;

namespace
{
    // Sets a live overlay manager over a 600 x 400 window that is kept off the desktop, with one
    // learnable control at (100, 100) in its content. Two replaced hooks tell the manager which
    // window is in front and which is the main one, so nothing depends on the real desktop. A test
    // either switches learning on and looks at where the overlay went, or calls frame() to do the
    // search's work by hand and then measures or clicks the result. Positions are compared in
    // window coordinates.
    class MidiLearnOverlayTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            window.setContentNonOwned (&content, false);
            window.setSize (600, 400);

            manager = Manager::getInstance();
            ASSERT_NE (manager, nullptr);
            // Both hooks capture this fixture, so the manager must be gone before the fixture is.
            // hasFrontWindow is read at each call, which lets a test clear it after the set-up.
            manager->getFrontWindow = [this] { return hasFrontWindow ? &window : nullptr; };
            manager->isMainWindow = [this] (const juce::Component& c) { return &c == &window; };

            content.addAndMakeVisible (control);
            control.setBounds (100, 100, 80, 30);
        }

        void TearDown() override
        {
            // The manager goes first, while the window, the content and the control that its
            // overlay may refer to still exist.
            Manager::deleteInstance();
            controllers.reset();
            LookAndFeelTest::TearDown();
        }

        /** Switches learning on and frames the control, as the search does. */
        Manager::OverlayComponent& frame (juce::Component& target)
        {
            // Learning has to be on before the rebuild: switching it on puts the overlay into the
            // window, and an overlay outside a window fills nothing in.
            MidiLearn::setActive (true);
            manager->stopTimer();     // no real mouse here: the test does the search's work
            auto& overlay = manager->getOverlay();
            overlay.setTarget (&target);
            overlay.rebuild();
            return overlay;
        }

        /** A component's bounds in the window's coordinates. */
        R inWindow (juce::Component& c)     { return window.getLocalArea (&c, c.getLocalBounds()); }

        // Where the content starts inside the window. Expected places are built from it, so they
        // hold whatever the title bar and border measure.
        juce::Point<int> contentOrigin()    { return inWindow (content).getPosition(); }

        juce::DocumentWindow window { "Main", juce::Colours::black, 0, false };
        juce::Component content;
        TestLearnable control;
        Manager* manager = nullptr;
        bool hasFrontWindow = true;
        // Held by pointer so that TearDown can drop it before the base class tears down, not with
        // the other members afterwards.
        std::unique_ptr<ScopedCustomControllers> controllers = std::make_unique<ScopedCustomControllers>();
    };

    // One text for each mapping of the row, in the order getAllMappings gives them, for example
    // "2/8" for the id 0x10008.
    juce::StringArray textsOfRow (const MidiLearnControl& row)
    {
        juce::StringArray texts;

        for (auto& m : getAllMappings (row))
            texts.add (getAssignmentText (m));

        return texts;
    }

    // A single click that did not move: the position and the press position are both p, and the
    // event itself carries no modifier keys.
    juce::MouseEvent learnEventOn (juce::Component& c, juce::Point<float> p)
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false };
    }
}

TEST_F (MidiLearnOverlayTest, SwitchingLearnOnPutsTheOverlayOnTopOfTheFrontWindowsContent)
{
    auto& overlay = manager->getOverlay();
    EXPECT_EQ (overlay.getParentComponent(), nullptr);
    EXPECT_FALSE (manager->isTimerRunning());

    MidiLearn::setActive (true);
    EXPECT_EQ (overlay.getParentComponent(), &content);
    // The last child of a JUCE component is the frontmost one, so this checks the stacking and not
    // just the parent.
    EXPECT_EQ (content.getChildComponent (content.getNumChildComponents() - 1), &overlay);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (manager->isTimerRunning());

    // Off only stops the search.
    MidiLearn::setActive (false);
    EXPECT_FALSE (manager->isTimerRunning());
    EXPECT_EQ (overlay.getParentComponent(), &content);
    EXPECT_EQ (overlay.getTooltip(), "Click then move a MIDI control to make assignments. Shift click on an assignment label to remove it.");
}

TEST_F (MidiLearnOverlayTest, WithoutAFrontWindowTheOverlayStaysOutAndNoAreaCounts)
{
    // Cleared before learning is switched on, since that is the moment the overlay looks for a
    // window.
    hasFrontWindow = false;
    MidiLearn::setActive (true);

    EXPECT_EQ (manager->getOverlay().getParentComponent(), nullptr);
    EXPECT_TRUE (manager->getTargetArea (control).isEmpty());
}

TEST_F (MidiLearnOverlayTest, TheTargetAreaIsTheControlOrItsLearnAreaFromItsCorner)
{
    // The second case gives a learn area at (5, 5), yet the expected corner stays at the control's
    // own (100, 100) and just the size becomes 20 x 10. The third has no width, counts as empty
    // and falls back to the whole 80 x 30 control.
    const auto o = contentOrigin();

    struct Case { R learnArea, expected; };

    const Case cases[] =
    {
        { {},                 { o.x + 100, o.y + 100, 80, 30 } },
        { { 5, 5, 20, 10 },   { o.x + 100, o.y + 100, 20, 10 } },    // only its size counts
        { { 0, 0, 0, 10 },    { o.x + 100, o.y + 100, 80, 30 } },
    };

    for (auto& c : cases)
    {
        control.learnArea = c.learnArea;
        EXPECT_EQ (manager->getTargetArea (control), c.expected) << c.learnArea.toString();
    }
}

TEST_F (MidiLearnOverlayTest, TheFrameNameAndRowsSurroundTheControl)
{
    // The ids run downwards here, so the later checks show that the rows keep the order of adding
    // and are not sorted by id.
    control.addAssignment ("Volume", 1800);
    control.addAssignment ("Pan", 1700);
    auto& overlay = frame (control);
    const auto o = contentOrigin();
    const R t (o.x + 100, o.y + 100, 80, 30);

    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (overlay.isAlwaysOnTop());
    // The frame is the control grown by 4 pixels on each side: 80 x 30 becomes 88 x 38.
    EXPECT_EQ (inWindow (overlay.getTargetComp()), R (t.getX() - 4, t.getY() - 4, 88, 38));

    auto& name = overlay.getNameLabel();
    EXPECT_EQ (name.getText(), "Test control");
    EXPECT_TRUE (name.isVisible());
    // The name is as wide as the frame, or as its text plus 4 pixels if that is more. It is
    // centred on the frame, 44 pixels from the frame's left, and its 16 pixels end at the frame's
    // top: -20 + 16 = -4.
    const int nameWidth = juce::jmax (88, (int) std::ceil (name.getFont().getStringWidthFloat ("Test control")) + 4);
    EXPECT_EQ (inWindow (name), R (t.getX() - 4 + 44 - nameWidth / 2, t.getY() - 20, nameWidth, 16));

    // Two choices: a label row above each badge row.
    auto& rows = overlay.getAssignmentsComp();
    // The rows start at the frame's bottom edge, 30 + 4 below the control's top. Two choices of a
    // 16 pixel label and a 16 pixel badge row make 64.
    EXPECT_EQ (inWindow (rows), R (t.getX() - 4, t.getY() + 34, 88, 64));
    ASSERT_EQ (rows.labels.size(), 2);
    ASSERT_EQ (rows.controls.size(), 2);
    EXPECT_EQ (rows.labels[0]->getText(), "Volume:");
    EXPECT_EQ (rows.labels[1]->getText(), "Pan:");
    EXPECT_EQ (rows.labels[0]->getBounds(), R (0, 0, 88, 16));
    EXPECT_EQ (rows.labels[1]->getBounds(), R (0, 32, 88, 16));
    EXPECT_EQ (rows.controls[0]->getBounds(), R (0, 16, 88, 16));
    EXPECT_EQ (rows.controls[1]->getBounds(), R (0, 48, 88, 16));
    EXPECT_EQ (rows.controls[0]->getActionID(), 1800);
    EXPECT_EQ (rows.controls[1]->getActionID(), 1700);

    // The overlay covers exactly the three areas.
    EXPECT_EQ (inWindow (overlay), inWindow (name).getUnion (inWindow (rows)));
}

TEST_F (MidiLearnOverlayTest, OneChoiceHasItsBadgeRowRightUnderTheFrame)
{
    control.addAssignment ("A much longer name than the frame is wide", 17);
    auto& overlay = frame (control);
    auto& rows = overlay.getAssignmentsComp();
    const auto o = contentOrigin();

    ASSERT_EQ (rows.controls.size(), 1);
    const int labelWidth = (int) std::ceil (rows.labels[0]->getFont().getStringWidthFloat (rows.labels[0]->getText()));
    // Makes sure the text and not the frame's 88 pixels decides the width, or the checks below
    // would prove nothing about long names.
    ASSERT_GT (labelWidth, 88);

    // The single row starts at 100 + 30 + 4 = 134. The label gets no room of its own, but its text
    // still sets the width, centred on the frame.
    EXPECT_EQ (inWindow (rows), R (o.x + 96 + 44 - labelWidth / 2, o.y + 134, labelWidth, 16));
    EXPECT_EQ (rows.controls[0]->getBounds(), R (0, 0, labelWidth, 16));
    EXPECT_TRUE (rows.labels[0]->getBounds().isEmpty());
}

TEST_F (MidiLearnOverlayTest, NearTheWindowsEdgesTheAreasArePushedInside)
{
    control.description = "A name wider than the control it names";
    control.addAssignment ("Jog", 20);
    window.setTitleBarHeight (0);
    control.setBounds (content.getWidth() - 40, 0, 40, 20);
    // The name wants to start 20 pixels above the control, so with the content less than 20 pixels
    // down it would begin above the window.
    ASSERT_LT (contentOrigin().y, 20);

    auto& overlay = frame (control);
    const auto name = inWindow (overlay.getNameLabel());

    EXPECT_EQ (name.getRight(), window.getWidth());
    EXPECT_EQ (name.getY(), 0);     // pushed down, over the frame
    // Wider than the frame, which is 40 + 8 = 48, so the name had to be shifted left to end at the
    // window's right edge.
    EXPECT_GT (name.getWidth(), 48);
    EXPECT_LE (inWindow (overlay.getTargetComp()).getRight(), window.getWidth());
    EXPECT_LE (inWindow (overlay.getAssignmentsComp()).getRight(), window.getWidth());
}

TEST_F (MidiLearnOverlayTest, AGoneTargetOrAnOverlayOutsideAWindowLaysOutNothing)
{
    control.addAssignment ("Jog", 20);

    // Not in a window yet: nothing is filled in.
    auto& overlay = manager->getOverlay();
    MidiLearn::setActive (true);
    // Taken out after learning is on, because switching it on would have put the overlay back.
    content.removeChildComponent (&overlay);
    overlay.setTarget (&control);
    overlay.rebuild();
    EXPECT_EQ (overlay.getNameLabel().getText(), "");
    EXPECT_TRUE (overlay.getAssignmentsComp().controls.isEmpty());

    // The target deleted between searches.
    content.addAndMakeVisible (overlay);
    {
        // Destroyed at the end of this block while it is still the overlay's target. The next
        // rebuild has to notice that, drop the old rows and leave the bounds alone.
        TestLearnable doomed;
        doomed.addAssignment ("Jog", 20);
        content.addAndMakeVisible (doomed);
        doomed.setBounds (10, 10, 30, 30);
        overlay.setTarget (&doomed);
        overlay.rebuild();
    }

    const auto before = overlay.getBounds();
    overlay.rebuild();
    EXPECT_EQ (overlay.getBounds(), before);
    EXPECT_TRUE (overlay.getAssignmentsComp().controls.isEmpty());
}

TEST_F (MidiLearnOverlayTest, TheFrameDrawsFourCornerBrackets)
{
    control.addAssignment ("Jog", 20);
    auto& target = frame (control).getTargetComp();
    ASSERT_EQ (target.getWidth(), 88);
    const auto image = paintComponent (target);

    // Faint anti-aliased edges do not count: a pixel is inked above an alpha of 32 out of 255.
    auto inked = [&] (int x, int y) { return image.getPixelAt (x, y).getAlpha() > 0x20; };

    // In an 88 x 38 frame the last column is 87 and the last row 37, so 85 and 35 mirror the 2 of
    // the near edges. An arm still covers 12 but has ended by 17, and the outermost pixel stays
    // clear.
    for (auto p : { juce::Point<int> (2, 2), juce::Point<int> (12, 2), juce::Point<int> (2, 12),
                    juce::Point<int> (85, 2), juce::Point<int> (2, 35), juce::Point<int> (85, 35) })
        EXPECT_TRUE (inked (p.x, p.y)) << p.toString();

    for (auto p : { juce::Point<int> (44, 2), juce::Point<int> (2, 19), juce::Point<int> (20, 20),
                    juce::Point<int> (17, 2), juce::Point<int> (0, 0) })
        EXPECT_FALSE (inked (p.x, p.y)) << p.toString();
}

TEST_F (MidiLearnOverlayTest, AClickOnTheFrameStartsAnAssignment)
{
    TestResponder responder;
    // Declared after the responder, so it is undone before the responder it refers to is
    // destroyed.
    const UIInteraction::ScopedResponder scoped (responder);

    control.addAssignment ("Volume", 1800);
    control.addAssignment ("Pan", 1700);
    auto& target = frame (control).getTargetComp();

    target.mouseDown (learnEventOn (target, { 3, 3 }));
    // Two assignments need a choice, so the click asks with a menu of their names in the order of
    // adding.
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0], juce::StringArray ({ "Volume", "Pan" }));

    // Once learning is off the control is no longer learnable: nothing starts.
    MidiLearn::setActive (false);
    target.mouseDown (learnEventOn (target, { 3, 3 }));
    EXPECT_EQ (responder.menusShown.size(), 1u);
}

TEST_F (MidiLearnOverlayTest, BadgesAreHitAndAClickOnOneRemovesItsBinding)
{
    auto& surface = controllers->add ("Keys", juce::Colours::blue);
    ScopedCustomControllers::map (surface, 1700, 0x10007, -1, 2);
    ScopedCustomControllers::map (surface, 1700, 0x10008, -1, 2);

    control.addAssignment ("Volume", 1800);
    control.addAssignment ("Pan", 1700);
    // Framed after the mappings exist, since the badges are filled in by the rebuild.
    auto& overlay = frame (control);
    auto& rows = overlay.getAssignmentsComp();
    ASSERT_EQ (rows.getWidth(), 88);

    // The pan row (y 48 .. 64) has two badges, from x 20 to 88; the volume row none.
    EXPECT_TRUE (rows.hitTest (87, 48));
    EXPECT_TRUE (rows.hitTest (20, 63));
    EXPECT_FALSE (rows.hitTest (19, 50));
    EXPECT_FALSE (rows.hitTest (80, 20));

    {
        const juce::ScopedValueSetter<juce::ModifierKeys> shift (juce::ModifierKeys::currentModifiers, juce::ModifierKeys::shiftModifier);
        // With shift held the same component is hit away from the badges too, here on the volume
        // row's label.
        EXPECT_TRUE (rows.hitTest (5, 5));
    }

    // Without shift, a click on the left badge (the first row, 2/7) takes it out and
    // the rows are made again.
    auto* panRow = rows.controls[1];
    panRow->mouseDown (learnEventOn (*panRow, { 25, 5 }));

    ASSERT_EQ (surface.mappings.size(), 1);
    EXPECT_EQ (surface.mappings[0]->id, 0x10008);
    // The rows are fetched again from here on, as panRow was made before the click replaced them.
    ASSERT_EQ (rows.controls.size(), 2);
    EXPECT_EQ (textsOfRow (*rows.controls[1]), juce::StringArray ({ "2/8" }));
    // One badge is left and sits at the right, so the place that was just clicked is empty now.
    EXPECT_FALSE (rows.hitTest (25, 50));
}

TEST_F (MidiLearnOverlayTest, AFocusedMainWindowTakesTheOverlayAndNoFocusTakesItOut)
{
    juce::Component inside;
    content.addAndMakeVisible (inside);
    auto& overlay = manager->getOverlay();

    // Learning is not switched on in this test: the change of focus alone places the overlay.
    manager->globalFocusChanged (&inside);
    EXPECT_EQ (overlay.getParentComponent(), &content);

    juce::Component elsewhere;
    manager->globalFocusChanged (&elsewhere);
    EXPECT_EQ (overlay.getParentComponent(), nullptr);

    // Put back first, so that the null focus has something to take out.
    manager->globalFocusChanged (&inside);
    manager->globalFocusChanged (nullptr);
    EXPECT_EQ (overlay.getParentComponent(), nullptr);
}

TEST_F (MidiLearnOverlayTest, AModifierFreezesTheOverlayAndInTheBackgroundItHides)
{
    control.addAssignment ("Jog", 20);
    auto& overlay = frame (control);
    ASSERT_TRUE (overlay.isVisible());

    {
        const juce::ScopedValueSetter<juce::ModifierKeys> shift (juce::ModifierKeys::currentModifiers, juce::ModifierKeys::shiftModifier);
        // Called by hand because frame() stopped the timer. With the key down it must not look for
        // a new target, so the user can reach the badges.
        manager->timerCallback();
        EXPECT_TRUE (overlay.isVisible());
        EXPECT_EQ (overlay.getTarget(), &control);
    }

    // A test process never has a window in front.
    ASSERT_FALSE (juce::Process::isForegroundProcess());
    manager->timerCallback();
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (manager->getCurrentControl(), nullptr);
    EXPECT_FALSE (manager->isSearching());
}
