// The small volume fader: its layout, its binding to a track's volume-and-pan plug-in
// with undo, the wheel, and the floating pop-ups' drags.

#include "../quorvelle_LookAndFeelTestSupport.h"
#include "quorvelle_TestEdits.h"
#include "quorvelle_FakeMousePointer.h"

#include <ui/widgets/VolumeControlComponent.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>

using namespace quorvelle_app_test;
using quorvelle_engine::VolumeAndPanFilter;

namespace
{
    /** A control that only records what it is told. */
    struct RecordingControl  : public VolumeControlComponent
    {
        using VolumeControlComponent::VolumeControlComponent;

        // Limits the position to 0 to 1, so a test can push it past the end and still expect
        // exactly 1.
        void setVolumeFaderPosition (float p) override     { position = juce::jlimit (0.0f, 1.0f, p); }
        float getVolumeFaderPosition (bool) override        { return position; }
        // About exp(-0.3), the unity position that the pop-up's scale test uses for 0 dB.
        void resetToDefault() override                      { position = 0.7408182f; }
        juce::String getVolumeText() override               { return "0 dB"; }
        // Stores the pan without a limit; values written here by a test must already be in range.
        void setPan (float p) override                      { pan = p; }
        float getPan (bool) override                        { return pan; }
        juce::String getVolumeTooltip() override            { return "Volume"; }
        juce::String getPanTooltip() override               { return "Pan"; }
        bool acceptsMouseWheel() override                   { return wheel; }
        juce::Colour getControlColour() override            { return juce::Colours::green; }

        float position = 0.5f, pan = 0.0f;
        bool wheel = true;
    };

    struct Parent  : public juce::Component
    {
        // Counts the wheel events that a child passes up instead of using them.
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override  { ++wheelEvents; }
        int wheelEvents = 0;
    };

    // Sets each field, because JUCE's struct has no default values and an unset flag could turn
    // the direction round.
    juce::MouseWheelDetails wheelOf (float dx, float dy)
    {
        juce::MouseWheelDetails w;
        w.deltaX = dx;
        w.deltaY = dy;
        w.isReversed = false;
        w.isSmooth = false;
        w.isInertial = false;
        return w;
    }

    // The press point equals the current point and the drag flag is false, so the event reads as a
    // plain press without movement. The component is both the target and the origin of the event.
    juce::MouseEvent eventOn (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false };
    }

    class VolumeControlTest  : public LookAndFeelTest
    {
    protected:
        // Each test gets its own fixture, so the list of pointer moves starts empty.
        FakeMousePointer pointer;
    };
}

TEST_F (VolumeControlTest, TheFaderAndTheTextShareTheWidthByTheRulesOfTheLayout)
{
    // Traced for 100 × 30: the width exceeds the height by 70, more than 45, so there is text.
    // Fader 31, gap 3 and text 42 make 76, and the 24 left over are split into 12 on each side. At
    // 60 × 30 the excess is only 30, so the fader stands alone in the middle.
    struct Case { int w, h; bool pan; juce::Rectangle<int> fader, label, panStrip; };

    const Case cases[] =
    {
        { 100, 30, false, { 12, 0, 31, 30 }, { 46, 0, 42, 30 }, {} },
        { 100, 40, false, { 7, 0, 41, 40 },  { 51, 0, 42, 40 }, {} },
        { 60,  30, false, { 15, 0, 30, 30 }, {},                {} },     // at most 45 px wider than high: no text
        { 30,  60, false, { 0, 0, 30, 60 },  {},                {} },     // taller than wide: all fader
        { 40,  30, true,  { 5, 7, 30, 23 },  {},                { 5, 0, 30, 6 } },   // 6 px strip, 1 px gap
    };

    for (const auto& c : cases)
    {
        RecordingControl control (c.pan);
        control.setSize (c.w, c.h);
        EXPECT_EQ (control.getFaderArea(), c.fader) << c.w << " x " << c.h;
        EXPECT_EQ (control.getLabelArea(), c.label) << c.w << " x " << c.h;

        // Only a control built with pan has its strip checked; the other cases leave panStrip
        // empty.
        if (c.pan)
        {
            EXPECT_EQ (control.getPanComp()->getBounds(), c.panStrip);
        }
    }
}

TEST_F (VolumeControlTest, OnlyTheFaderColumnTakesPresses)
{
    RecordingControl control (false);
    // The fader is 31 pixels wide from x = 12, so 42 is its last column and 43 is already outside.
    control.setSize (100, 30);          // fader 12 .. 42, text 46 .. 87

    EXPECT_FALSE (control.hitTest (11, 10));
    EXPECT_TRUE (control.hitTest (12, 10));
    EXPECT_TRUE (control.hitTest (42, 10));
    EXPECT_FALSE (control.hitTest (43, 10));
    // A point over the text. It takes no press, although it lies inside the control.
    EXPECT_FALSE (control.hitTest (60, 10));
}

TEST_F (VolumeControlTest, TheWheelMovesTheFaderOrScrollsWhatLiesBehind)
{
    Parent parent;
    RecordingControl control (true);
    parent.addAndMakeVisible (control);
    control.setSize (100, 30);

    // A vertical wheel step of 0.5 moves the fader by a tenth of that: 0.5 + 0.05 = 0.55.
    control.mouseWheelMove (eventOn (control, { 20, 20 }), wheelOf (0.0f, 0.5f));
    EXPECT_FLOAT_EQ (control.position, 0.55f);

    // The step would lead to 1.55, and the control's limit holds it at 1.
    control.mouseWheelMove (eventOn (control, { 20, 20 }), wheelOf (0.0f, 10.0f));
    EXPECT_FLOAT_EQ (control.position, 1.0f);

    // The pan strip follows the horizontal delta: 2.0 moves the pan from 0 to 0.3.
    control.getPanComp()->mouseWheelMove (eventOn (*control.getPanComp(), { 5, 2 }), wheelOf (2.0f, 0.0f));
    EXPECT_FLOAT_EQ (control.pan, 0.3f);

    control.wheel = false;
    control.mouseWheelMove (eventOn (control, { 20, 20 }), wheelOf (0.0f, -0.5f));
    EXPECT_FLOAT_EQ (control.position, 1.0f);
    // Exactly one of the four events reached the parent, so the three that were used weren't
    // passed on as well.
    EXPECT_EQ (parent.wheelEvents, 1);
}

TEST_F (VolumeControlTest, AnAltPressOnThePanStripCentresItWithoutAPopUp)
{
    // The pop-up becomes a child of this outermost component, not of the small control.
    juce::Component top;
    top.setSize (600, 400);
    RecordingControl control (true);
    top.addAndMakeVisible (control);
    control.setBounds (100, 100, 40, 30);
    control.pan = -0.6f;

    // The reset happens on the press itself, so no pop-up is needed.
    control.getPanComp()->mouseDown (eventOn (*control.getPanComp(), { 5, 2 }, juce::ModifierKeys::altModifier));
    EXPECT_FLOAT_EQ (control.pan, 0.0f);
    EXPECT_EQ (control.getPanPopup(), nullptr);

    // The same press without Alt opens the pop-up, and its text starts from the pan centred just
    // before.
    control.getPanComp()->mouseDown (eventOn (*control.getPanComp(), { 5, 2 }, juce::ModifierKeys::leftButtonModifier));
    ASSERT_NE (control.getPanPopup(), nullptr);
    EXPECT_EQ (control.getPanPopup()->getParentComponent(), &top);
    EXPECT_EQ (static_cast<FloatingHorizontalPopupDragger*> (control.getPanPopup())->getText(), "Pan: 0.00");

    // The release is sent to the control, not to the strip that took the press, and still closes
    // the strip's pop-up.
    control.mouseUp (eventOn (control, { 20, 20 }));
    EXPECT_EQ (control.getPanPopup(), nullptr);
}

TEST_F (VolumeControlTest, APressOpensTheVolumePopUpInsideTheWindowAndADragOfItsTravelIsOneWholePosition)
{
    juce::Component top;
    top.setSize (600, 400);
    RecordingControl control (false);
    top.addAndMakeVisible (control);
    control.setBounds (10, 380, 100, 20);
    control.position = 0.0f;
    // Must agree with the event below: the control's corner (10, 380) plus the press at (20, 10).
    pointer.position = { 30.0f, 390.0f };     // the press, in screen terms (no window here)

    control.mouseDown (eventOn (control, { 20, 10 }, juce::ModifierKeys::leftButtonModifier));
    auto* popup = dynamic_cast<FloatingVolumeControl*> (control.getVolumePopup());
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->getParentComponent(), &top);
    EXPECT_EQ (popup->getWidth(), 84);
    EXPECT_EQ (popup->getHeight(), 300);
    EXPECT_TRUE (top.getLocalBounds().contains (popup->getBounds()));

    // The pop-up had to move up to stay inside; the pointer is put onto the value.
    EXPECT_EQ (popup->getBounds(), juce::Rectangle<int> (0, 100, 84, 300));
    ASSERT_EQ (pointer.moves.size(), 1u);
    // Position 0 lies 34 pixels above the lower edge, at 300 - 34 = 266 in the pop-up, and 42 is
    // half its width.
    EXPECT_EQ (pointer.moves[0], juce::Point<float> (42.0f, 100.0f + 266.0f));
    // The drag counts from the moved pointer, not from the press; otherwise the jump itself would
    // change the value.
    EXPECT_EQ (popup->getDragOrigin(), pointer.moves[0]);

    // Up by the travel (300 - 68 px) raises the position by exactly 1.
    popup->startDrag();
    popup->dragBy ({ 0.0f, -(300.0f - 68.0f) });
    EXPECT_FLOAT_EQ (control.position, 1.0f);

    // The offset is taken from the start of the drag, not from the last call: half the travel from
    // position 0 gives 0.5, whereas adding up would have stayed at the upper limit.
    popup->dragBy ({ 0.0f, -(300.0f - 68.0f) * 0.5f });
    EXPECT_FLOAT_EQ (control.position, 0.5f);

    // The value sits where the scale says: 0 dB at the unity position.
    EXPECT_FLOAT_EQ (popup->getScaleY (0.0f), std::floor ((1.0f - std::exp (-0.3f)) * 232.0f + 34.0f));
    EXPECT_FLOAT_EQ (popup->getScaleY (-100.0f), 266.0f);

    control.mouseUp (eventOn (control, { 20, 10 }));
    EXPECT_EQ (control.getVolumePopup(), nullptr);
}

TEST_F (VolumeControlTest, AClickWithoutADragLeavesTheValueAndPutsThePointerBack)
{
    juce::Component top;
    top.setSize (600, 400);
    RecordingControl control (false);
    top.addAndMakeVisible (control);
    control.setBounds (10, 380, 100, 20);
    control.position = 0.25f;
    pointer.position = { 30.0f, 390.0f };

    control.mouseDown (eventOn (control, { 20, 10 }, juce::ModifierKeys::leftButtonModifier));
    ASSERT_NE (control.getVolumePopup(), nullptr);
    // One move, from the press onto the value: the pop-up doesn't fit with position 0.25 under the
    // press and has to shift.
    EXPECT_EQ (pointer.moves.size(), 1u);

    control.mouseUp (eventOn (control, { 20, 10 }));
    EXPECT_FLOAT_EQ (control.position, 0.25f);
    // The release adds a second move, back to where the button went down, because no drag took
    // place.
    ASSERT_EQ (pointer.moves.size(), 2u);
    EXPECT_EQ (pointer.moves[1], juce::Point<float> (30.0f, 390.0f));
}

TEST_F (VolumeControlTest, SmallMovesStartNoDragUntilThePointerHasBeenStillLongEnough)
{
    juce::Component top;
    top.setSize (600, 400);
    RecordingControl control (false);
    top.addAndMakeVisible (control);
    control.setBounds (200, 200, 100, 20);
    control.position = 0.5f;

    const auto pressTime = juce::Time::getCurrentTime();
    // Builds drag events with a fixed press time and a chosen delay, so the 300 ms rule is tested
    // without waiting.
    auto at = [&] (juce::Point<float> p, int msAfterPress)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
                                 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &control, &control,
                                 pressTime + juce::RelativeTime::milliseconds (msAfterPress), { 20, 10 }, pressTime, 1, true);
    };

    // The value's point (0.5 of the travel) lies under the press: no pointer move.
    pointer.position = { 220.0f, 210.0f };
    control.mouseDown (at ({ 20.0f, 10.0f }, 0));
    auto* popup = dynamic_cast<FloatingComponent*> (control.getVolumePopup());
    ASSERT_NE (popup, nullptr);
    EXPECT_TRUE (pointer.moves.empty());
    EXPECT_EQ (popup->getDragOrigin(), pointer.position);

    // The fake pointer has to move along with the events, since the drag distance is taken from
    // it.
    pointer.position.y -= 5.0f;                 // 5 px within 300 ms: ignored
    popup->mouseDrag (at ({ 20.0f, 5.0f }, 100));
    EXPECT_FALSE (popup->isDragging());
    EXPECT_FLOAT_EQ (control.position, 0.5f);

    popup->mouseDrag (at ({ 20.0f, 5.0f }, 301));   // held still past 300 ms: the drag starts
    EXPECT_TRUE (popup->isDragging());
    // The 5 pixels ignored earlier now count, because the drag is still measured from the press:
    // 0.5 + 5 / 232 is about 0.522.
    EXPECT_FLOAT_EQ (control.position, 0.5f + 5.0f / 232.0f);

    control.mouseUp (at ({ 20.0f, 5.0f }, 400));
}

TEST_F (VolumeControlTest, APopUpWhoseSourceWentDeletesItself)
{
    // A pop-up with no control behind it, so nothing but the pop-up itself can delete it in this
    // test.
    struct Popup  : public FloatingVolumeControl
    {
        Popup() : FloatingVolumeControl (300) {}
        void setValue (float v) override    { value = v; }
        float getValue() override           { return value; }
        float value = 0.5f;
    };

    juce::Component top;
    top.setSize (600, 400);
    auto source = std::make_unique<juce::Component>();
    top.addAndMakeVisible (*source);
    source->setBounds (100, 100, 50, 20);

    // Made with new and held by no smart pointer, because it deletes itself; an owner here would
    // delete it a second time.
    auto* popup = new Popup();
    popup->showFor (eventOn (*source, { 10, 10 }, juce::ModifierKeys::leftButtonModifier), top);
    juce::Component::SafePointer<juce::Component> safePopup (popup);
    EXPECT_EQ (popup->getParentComponent(), &top);

    // Shows first that time alone doesn't remove the pop-up; without this wait, the check at the
    // end could pass for the wrong reason.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    EXPECT_NE (safePopup, nullptr) << "the source is still there";

    // Destroying the source tells the pop-up nothing directly. It notices while messages are
    // dispatched, so the loop has to run again before the check.
    source.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
    EXPECT_EQ (safePopup, nullptr);
}

//==============================================================================
namespace
{
    class TrackVolumeTest  : public VolumeControlTest
    {
    protected:
        void SetUp() override
        {
            VolumeControlTest::SetUp();
            quorvelle_test::TestEditSetup setup;
            // Gives the track a volume-and-pan plug-in at -7.86 dB with the pan in the centre. The
            // plug-in stores a fader position, so the level is converted first.
            setup.addFilters = [] (int, quorvelle_engine::AudioFilterList& list)
            {
                quorvelle_test::addVolumeAndPan (list, quorvelle_engine::VolumeFader::dbToPosition (-7.86f), 0.0f);
            };

            edit = quorvelle_test::createTestEdit (setup);
            ASSERT_NE (edit, nullptr);

            // Searches the tracks for the plug-in and skips those without a filter list. If
            // several match, the last one is kept.
            for (auto* t : edit->getAllTracks (false))
                if (t->getFilterList() != nullptr)
                    for (auto* f : t->getFilterList()->getFilters())
                        if (auto* vp = dynamic_cast<VolumeAndPanFilter*> (f))
                            filter = vp;

            ASSERT_NE (filter, nullptr);
        }

        void TearDown() override
        {
            // The edit owns the plug-in, so the pointer is cleared before the edit goes, and the
            // edit goes before the base fixture is taken down.
            filter = nullptr;
            edit.reset();
            VolumeControlTest::TearDown();
        }

        std::unique_ptr<quorvelle_engine::Edit> edit;
        VolumeAndPanFilter* filter = nullptr;
    };
}

TEST_F (TrackVolumeTest, TheControlShowsTheTracksLevelAndPanTexts)
{
    VolumeAndPanControl control (*filter, true);

    // The control's text has one decimal and the tooltip two, so the same -7.86 dB reads "-7.9"
    // here.
    EXPECT_EQ (control.getVolumeText(), "-7.9 dB");
    EXPECT_TRUE (control.getVolumeTooltip().startsWith ("Volume: -7.86 dB")) << control.getVolumeTooltip();
    EXPECT_TRUE (control.getPanTooltip().startsWith ("Pan: Centre")) << control.getPanTooltip();
    // The part from the "$" on is the kind of suffix that the dialogs' help strip cuts off before
    // showing a tooltip.
    EXPECT_TRUE (control.getTooltip().endsWith ("$volumepanplugin"));

    // Set on the plug-in behind the control's back: the text is worked out from the plug-in on
    // each call, and position 0 reads as silence.
    filter->volume = 0.0f;
    EXPECT_EQ (control.getVolumeText(), "-INF dB");
}

TEST_F (TrackVolumeTest, WheelAndResetChangeThePluginAndUndoPutsItBack)
{
    VolumeAndPanControl control (*filter, true);
    control.setSize (100, 30);
    auto& undo = edit->getUndoManager();

    const float start = filter->volume.get();
    // Each change gets a transaction of its own. Without these calls, one undo would take back
    // several changes together.
    undo.beginNewTransaction();
    control.mouseWheelMove (eventOn (control, { 20, 20 }), wheelOf (0.0f, 1.0f));
    EXPECT_NEAR (filter->volume.get(), start + 0.1f, 1.0e-6f);
    // The saved state must hold the same value as the live property, because the undo works on the
    // state.
    EXPECT_NEAR ((float) filter->state[ModelIds::volume], start + 0.1f, 1.0e-6f);

    undo.beginNewTransaction();
    control.resetToDefault();
    EXPECT_EQ (control.getVolumeText(), "+0.0 dB");

    undo.beginNewTransaction();
    // Out of range on purpose: the pan is limited to -1 before it reaches the plug-in.
    control.setPan (-2.0f);
    EXPECT_FLOAT_EQ (filter->pan.get(), -1.0f);

    // The undos run backwards through the three changes: first the pan, then the reset, then the
    // wheel step.
    ASSERT_TRUE (undo.undo());
    EXPECT_FLOAT_EQ (filter->pan.get(), 0.0f);
    ASSERT_TRUE (undo.undo());
    EXPECT_NEAR (filter->volume.get(), start + 0.1f, 1.0e-6f);
    ASSERT_TRUE (undo.undo());
    EXPECT_NEAR (filter->volume.get(), start, 1.0e-6f);

    // The fader position is limited as well, here to 1.
    control.setVolumeFaderPosition (1.7f);
    EXPECT_FLOAT_EQ (filter->volume.get(), 1.0f);
}

TEST_F (TrackVolumeTest, ThePaintedFaderDrawsTheLevelAndTheText)
{
    VolumeAndPanControl control (*filter, false);
    // The control only refers to this look-and-feel and doesn't own it, so it is detached again at
    // the end.
    control.setLookAndFeel (&dark());
    control.setSize (100, 30);

    // Painted on the same colour that the scan compares with, so a pixel that differs must have
    // been drawn by the control.
    const auto image = paintComponent (control, schemeColours.containerBackground);

    // Something is drawn in the text area, on the right.
    bool textSeen = false;

    // At 100 × 30 the text area covers x = 46 to 87 over the full height. A single pixel that
    // differs by more than the tolerance of 20 is enough, so the test doesn't depend on the font.
    for (int x = control.getLabelArea().getX(); x < control.getLabelArea().getRight(); ++x)
        for (int y = 0; y < 30; ++y)
            textSeen = textSeen || ! coloursMatch (image.getPixelAt (x, y), schemeColours.containerBackground, 20);

    EXPECT_TRUE (textSeen);
    control.setLookAndFeel (nullptr);
}
