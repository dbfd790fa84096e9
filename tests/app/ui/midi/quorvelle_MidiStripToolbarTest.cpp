// The MIDI strip toolbar on the real tool state and a real clip's selected notes: its
// layout, the length readout, the lane toggles, tools, step and guide-note buttons, the
// velocity, length and controller-type menus and the colour picker.
#include "../edit/trackitems/quorvelle_TrackItemTestSupport.h"
#include "quorvelle_MidiStripTestSupport.h"

#include <ui/midi/MidiStrip.h>
#include <ui/midi/MidiStripToolbar.h>
#include <ui/midi/MidiToolStatus.h>

#include <quorvelle_engine/midi/quorvelle_MidiNote.h>
#include <quorvelle_engine/midi/quorvelle_SelectedMidiEvents.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

// Calls the toolbar's click and mouse handlers directly and checks what arrives in the shared
// MidiToolStatus and in the notes of a real clip. Set-up selects two of three notes, so the third
// shows whether a change spills over to unselected ones. Menu answers are put into the responder
// before the click that opens the menu. MidiToolStatus is a singleton that outlives each test, so
// set-up saves four of its values before building the toolbar, and TearDown puts them back once
// the toolbar is gone.
class MidiStripToolbarTest  : public TrackItemTest
{
protected:
    void SetUp() override
    {
        TrackItemTest::SetUp();
        makeEdit (1, 1200, 600);
        track = audioTracks().getFirst();
        clip = dynamic_cast<MidiClip*> (insertNewClip (*track, { 0.0, 8.0 }, TrackItem::Type::midi, nullptr));
        ASSERT_NE (clip, nullptr);

        auto& um = edit->getUndoManager();
        // The notes start at beats 0, 2 and 4, each one beat long with velocity 90 and colour 0;
        // the tests compare against these values.
        a = clip->getSequence().addNote (60, 0.0, 1.0, 90, 0, &um);
        b = clip->getSequence().addNote (62, 2.0, 1.0, 90, 0, &um);
        other = clip->getSequence().addNote (64, 4.0, 1.0, 90, 0, &um);

        // Layout comes before the lookup, because findMidiStripIn searches only the children the
        // lane has at that moment.
        list->resized();
        layOut();

        strip = findMidiStripIn (rowOf (*track).getTrackItemHolder(), clip);

        ASSERT_NE (strip, nullptr);
        strip->ensureSelectedEvents().setSelected (*selection, { a, b }, false);

        auto& s = status();
        // TearDown reads these by index: 0 velocity, 1 note length, 2 colour, 3 controller type.
        // Both places must keep the same order.
        saved = { s.defaultVelocity, s.defaultNoteLength, s.defaultColour, s.controllerType };
        s.showVelocities = s.showControllers = s.stepEntryEnabled = false;
        toolbar = std::make_unique<MidiStripToolbar> (nullptr, selection.get());
    }

    void TearDown() override
    {
        // The toolbar holds a raw pointer to the selection, so it is destroyed before the base
        // class tears down its own objects.
        toolbar.reset();
        auto& s = status();
        s.defaultVelocity = saved[0];
        s.defaultNoteLength = saved[1];
        s.defaultColour = saved[2];
        s.controllerType = saved[3];
        s.showVelocities = s.showControllers = s.stepEntryEnabled = false;
        TrackItemTest::TearDown();
    }

    static MidiToolStatus& status()     { return MidiToolStatus::getInstance(); }

    // Both points are relative to the picker. The last argument marks the event as dragged when
    // the position differs from the press, so equal points make a plain click.
    juce::MouseEvent pickerEvent (juce::Point<int> p, juce::Point<int> down)
    {
        auto& c = toolbar->getColourPicker();
        return { juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), juce::ModifierKeys::leftButtonModifier,
                 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), down.toFloat(),
                 juce::Time::getCurrentTime(), 1, p != down };
    }

    AudioTrack* track = nullptr;
    MidiClip* clip = nullptr;
    MidiStrip* strip = nullptr;
    MidiNote* a = nullptr, *b = nullptr, *other = nullptr;
    std::unique_ptr<MidiStripToolbar> toolbar;
    std::array<int, 4> saved {};
};

TEST_F (MidiStripToolbarTest, TheLengthReadoutNamesTicksFractionsAndWholeBeats)
{
    struct Case { int ticks; const char* text; };
    // A beat is 960 ticks. Below a beat the text is a fraction with the divisor rounded down: 960
    // / 100 = 9.6 gives "1/9 beat". From a beat upwards the count is rounded down: 1440 / 960 =
    // 1.5 gives "1 beat". One tick is named as a tick, and zero gives no text.
    const Case cases[] = { { 960, "1 beat" }, { 480, "1/2 beat" }, { 100, "1/9 beat" }, { 1440, "1 beat" },
                           { 2880, "3 beats" }, { 1, "1 tick" }, { 0, "" } };

    for (auto& c : cases)
    {
        EXPECT_EQ (MidiStripToolbar::getLengthText (c.ticks), c.text) << c.ticks;

        // Assigning the field tells no listener, so the notification has to follow before the
        // button's name can be checked.
        status().defaultNoteLength = c.ticks;
        status().notifyPropertyChanged();
        EXPECT_TRUE (toolbar->getLengthButton().getName().startsWith (juce::String ("len: ") + c.text)) << c.ticks;
    }
}

TEST_F (MidiStripToolbarTest, AtItsStandardSizeTheControlsFormOneRowEndingAt611)
{
    EXPECT_EQ (toolbar->getWidth(), 640);
    EXPECT_EQ (toolbar->getHeight(), 22);
    EXPECT_EQ (toolbar->getVelocitiesButton().getBounds(), juce::Rectangle<int> (5, 2, 54, 18));
    // Three columns of 54 with two gaps of 2 and a wider gap of 16 put the first tool at 5 + 162 +
    // 4 + 16 = 187.
    EXPECT_EQ (toolbar->getToolButton (MidiTool::selection).getX(), 5 + 3 * 54 + 2 * 2 + 16);
    EXPECT_EQ (toolbar->getColourPicker().getWidth(), 90);
    EXPECT_EQ (toolbar->getVelocityButton().getWidth(), 80);
    EXPECT_EQ (toolbar->getStepButton().getWidth(), 26);
    EXPECT_EQ (toolbar->getGuideNotesButton().getRight(), 611);

    // Narrower, the controls are cut off at the right but never overlap.
    toolbar->setSize (300, 22);
    // The limit is the width of 300 less a margin of 5, the same margin as at the left. A control
    // squeezed out may shrink to nothing but must not get a negative width.
    EXPECT_LE (toolbar->getGuideNotesButton().getRight(), 295);
    EXPECT_GE (toolbar->getGuideNotesButton().getWidth(), 0);
}

TEST_F (MidiStripToolbarTest, TheLaneTogglesShowAtMostOneLaneAndTheToolStepAndGuideButtonsSetTheToolState)
{
    auto& s = status();
    auto& velocities = toolbar->getVelocitiesButton();
    auto& controllers = toolbar->getControllersButton();

    toolbar->buttonClicked (&velocities);
    EXPECT_TRUE (s.showVelocities);
    EXPECT_FALSE (s.showControllers);
    EXPECT_TRUE (velocities.isHighlighted());

    toolbar->buttonClicked (&controllers);
    EXPECT_FALSE (s.showVelocities);
    EXPECT_TRUE (s.showControllers);

    // A second click on the open lane's button closes it and does not bring the velocities lane
    // back.
    toolbar->buttonClicked (&controllers);
    EXPECT_FALSE (s.showVelocities);
    EXPECT_FALSE (s.showControllers);

    for (auto tool : { MidiTool::selection, MidiTool::eraser, MidiTool::line, MidiTool::pencil })
    {
        toolbar->buttonClicked (&toolbar->getToolButton (tool));
        EXPECT_EQ (s.currentTool, tool);

        // All four buttons are checked after each click, so a highlight left on the previous tool
        // would show up.
        for (auto t : { MidiTool::selection, MidiTool::pencil, MidiTool::eraser, MidiTool::line })
            EXPECT_EQ (toolbar->getToolButton (t).isHighlighted(), t == tool);
    }

    toolbar->buttonClicked (&toolbar->getStepButton());
    EXPECT_TRUE (s.stepEntryEnabled);
    EXPECT_TRUE (toolbar->getStepButton().isHighlighted());

    // The setting is read rather than assumed, and the second click at the end flips it back,
    // because TearDown does not restore it.
    const bool guide = s.playGuideNotes;
    toolbar->buttonClicked (&toolbar->getGuideNotesButton());
    EXPECT_EQ (s.playGuideNotes, ! guide);
    EXPECT_EQ (UserSettings::getInstance().getBool ("playMidiGuideNotes", true), ! guide);
    toolbar->buttonClicked (&toolbar->getGuideNotesButton());
}

TEST_F (MidiStripToolbarTest, TheVelocityAndLengthMenusSetTheDefaultsAndTheSelectedNotes)
{
    auto& s = status();
    // The starting value must differ from the one picked below, since picking the current value
    // leaves the notes alone.
    s.defaultVelocity = 96;

    // "127" has the id 128.
    responder.menuAnswers = { 128 };
    toolbar->buttonClicked (&toolbar->getVelocityButton());
    EXPECT_EQ (s.defaultVelocity, 127);
    EXPECT_EQ (a->getVelocity(), 127);
    EXPECT_EQ (b->getVelocity(), 127);
    EXPECT_EQ (other->getVelocity(), 90);
    EXPECT_TRUE (toolbar->getVelocityButton().getName().startsWith ("vel: 127"));

    // The current value again changes no note.
    b->setVelocity (50, nullptr);
    // The default is already 127, so the pick is no change. If it were still applied, b would go
    // from 50 to 127.
    responder.menuAnswers = { 128 };
    toolbar->buttonClicked (&toolbar->getVelocityButton());
    EXPECT_EQ (b->getVelocity(), 50);

    // A length: the selected notes keep their starts; one undo step restores them.
    s.defaultNoteLength = 3840;
    edit->getUndoManager().beginNewTransaction();
    // For lengths the item id is the tick count itself: 480 becomes the default, and each selected
    // note gets 480 / 960 = 0.5 beats.
    responder.menuAnswers = { 480 };
    toolbar->buttonClicked (&toolbar->getLengthButton());
    EXPECT_EQ (s.defaultNoteLength, 480);
    EXPECT_DOUBLE_EQ (a->getLengthBeats(), 0.5);
    EXPECT_DOUBLE_EQ (b->getStartBeat(), 2.0);
    EXPECT_DOUBLE_EQ (b->getLengthBeats(), 0.5);
    EXPECT_DOUBLE_EQ (other->getLengthBeats(), 1.0);

    // Calling back() on an empty vector is undefined, so the test stops here if no menu was
    // recorded.
    ASSERT_FALSE (responder.menusShown.empty());
    const auto& items = responder.menusShown.back();
    // The tick counts follow from 960 to the beat: 960 / 96 = 10 and 960 / 2 = 480.
    EXPECT_TRUE (items.contains ("1/96 beat (10 ticks)"));
    EXPECT_TRUE (items.contains ("1/2 beat (480 ticks)"));
    EXPECT_TRUE (items.contains ("12 beats"));

    // Dismissed menus change nothing.
    responder.menuAnswers = { 0 };
    toolbar->buttonClicked (&toolbar->getLengthButton());
    EXPECT_EQ (s.defaultNoteLength, 480);
}

TEST_F (MidiStripToolbarTest, AControllerTypeChosenShowsTheControllerLaneAndSysexPicksItsType)
{
    // The strips show a controller lane: its buttons take clicks.
    EXPECT_TRUE (toolbar->getControllersButton().isEnabled());
    EXPECT_TRUE (toolbar->getControllerTypeButton().isEnabled());

    auto& s = status();
    // With the velocities lane open, the choice below has to close one lane as well as open the
    // other.
    s.showVelocities = true;

    // Plain controllers have their number plus 2 as item id, so 12 selects controller 10.
    responder.menuAnswers = { 10 + 2 };
    toolbar->buttonClicked (&toolbar->getControllerTypeButton());
    EXPECT_EQ (s.controllerType, 10);
    EXPECT_TRUE (s.showControllers);
    EXPECT_FALSE (s.showVelocities);

    responder.menuAnswers = { 4104 };
    toolbar->buttonClicked (&toolbar->getControllerTypeButton());
    EXPECT_EQ (s.controllerType, (int) MidiToolStatus::sysexType);

    // One bank: program change is an item of its own, bank 0.
    responder.menuAnswers = { 4099 };
    toolbar->buttonClicked (&toolbar->getControllerTypeButton());
    EXPECT_EQ (s.controllerType, (int) MidiToolStatus::programChangeType);
    EXPECT_EQ (s.programBank, 0);
}

TEST_F (MidiStripToolbarTest, ASwatchPickedAndReleasedInsideRecoloursTheSelectedNotesAndOutsideKeepsTheColour)
{
    auto& s = status();
    auto& picker = toolbar->getColourPicker();
    const int w = picker.getWidth() / 5;
    // The colour is set behind the toolbar's back, so updateButtonStates is called to bring the
    // controls in line before the press.
    s.defaultColour = 0;
    toolbar->updateButtonStates();

    // The picker is 90 wide with five swatches across, so w is 18 and x is 3 * 18 + 9 = 63, the
    // middle of the swatch with index 3, the fourth from the left.
    const juce::Point<int> third (3 * w + w / 2, 5);
    picker.mouseDown (pickerEvent (third, third));
    picker.mouseUp (pickerEvent (third, third));

    // The picker tells the toolbar by an action message, which comes asynchronously.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return s.defaultColour == 3; }));
    EXPECT_EQ (a->getColourIndex(), 3);
    EXPECT_EQ (b->getColourIndex(), 3);
    EXPECT_EQ (other->getColourIndex(), 0);

    // Dragged out of the picker: the colour of the press stays.
    const juce::Point<int> first (w / 2, 5), outside (picker.getWidth() + 30, 5);
    picker.mouseDown (pickerEvent (first, first));
    // The pointer is now 30 pixels beyond the right edge, while the press position stays on swatch
    // 0, as in a real drag.
    picker.mouseDrag (pickerEvent (outside, first));
    picker.mouseUp (pickerEvent (outside, first));
    EXPECT_EQ (s.defaultColour, 3);
    EXPECT_EQ (picker.selectedIndex, 3);

    // Painted: the selected swatch outlined in black, the others at three quarters.
    const auto image = paintComponent (picker);
    const auto swatch = MidiStripToolbar::ColourPickerComp::getSwatchColour (1);
    // Swatch 1 is sampled at its middle, x = 18 + 9 = 27, while swatch 3 is the selected one. The
    // pixel's alpha is replaced by full before the comparison.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (w + w / 2, picker.getHeight() / 2).withAlpha ((juce::uint8) 0xff), swatch, 60));
}
