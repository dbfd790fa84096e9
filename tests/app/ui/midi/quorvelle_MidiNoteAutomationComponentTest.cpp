// The note-automation lane against a real MIDI clip: where it opens over its note, what
// its step graph draws, the tools writing into the note's own list with beats from the
// note's start as one undo step each, and the rules that close it.
#include "quorvelle_MidiEditorTestSupport.h"

#include <ui/ColourScheme.h>
#include <ui/LookAndFeelInstances.h>
#include <ui/midi/MidiNoteAutomationComponent.h>

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class MidiNoteAutomationComponentTest  : public MidiEditorTest
    {
    protected:
        void SetUp() override
        {
            MidiEditorTest::SetUp();
            auto& s = MidiToolStatus::getInstance();
            s.controllerType = 7;
            s.lastNoteNumber = 0;
            UserSettings::getInstance().setViewOption (UserSettings::autoHideNoteAutomation, false);
            clip->showingNoteAutomation = true;
            note = addNote (60, 2.0, 4.0);
            selectNotes ({ note });
            edit->getUndoManager().clearUndoHistory();
        }

        void TearDown() override
        {
            UserSettings::getInstance().setViewOption (UserSettings::autoHideNoteAutomation, false);
            MidiToolStatus::getInstance().controllerType = 7;
            MidiEditorTest::TearDown();
        }

        MidiNoteAutomationComponent* lane()     { return panel().getNoteAutomationLane(); }

        MidiNoteAutomationComponent& open()
        {
            panel().showNoteAutomation (note);
            EXPECT_NE (lane(), nullptr);
            return *lane();
        }

        /** The lane's height is ten rows: 80 pixels; values use the height less 10 with a
            12-pixel top margin, so value v lies at y = (16383 - v) * 66 / 16383 + 12.
        */
        static float yOf (int value)    { return (float) std::round ((16383 - value) * 66 / 16383.0 + 12.0); }

        /** The lane x of a beat counted from the note's start (2). */
        float laneXOf (double beatInNote)  { return xOfBeat (2.0 + beatInNote) - (float) lane()->getX(); }

        struct Event { double beat; int value; };

        static std::vector<Event> eventsOf (const MidiList* list)
        {
            std::vector<Event> v;

            if (list != nullptr)
                for (auto* e : list->getControllerEvents())
                    if (e->getType() == 7)
                        v.push_back ({ e->getBeatPosition(), e->getControllerValue() });

            return v;
        }

        bool hasAutomationTree() const   { return note->state.getChildWithName (ModelIds::NA).isValid(); }

        MidiNote* note = nullptr;
    };
}

//==============================================================================
TEST_F (MidiNoteAutomationComponentTest, TheLaneIsTenRowsOverItsNoteBelowItNearTheTopAndHiddenWhenTenRowsDoNotFit)
{
    struct Case { int noteNumber; double proportion, offset; bool visible; bool below; };
    const Case cases[] = {
        { 60, 1.0, 0.0, true, false },      // room above the note
        { 125, 1.0, 0.0, true, true },      // the note's row top lies within 80 pixels of the top
        { 120, 0.1, 0.5, false, false },    // far above the view: more than the lane's height
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.noteNumber);
        track->setMidiVerticalPos (c.proportion, c.offset);
        note->setNoteNumber (c.noteNumber, nullptr);
        panel().closeNoteAutomation();
        auto& l = open();
        EXPECT_EQ (l.isVisible(), c.visible);

        if (! c.visible)
            continue;

        const auto rowTop = panel().getRowBottom (c.noteNumber + 1);
        EXPECT_EQ (l.getHeight(), 10 * rowPixelsPerNote);
        EXPECT_EQ (l.getY(), c.below ? rowTop + rowPixelsPerNote : rowTop - 10 * rowPixelsPerNote + 1);
        EXPECT_EQ (l.getX(), juce::roundToInt (xOfBeat (2.0)));
        EXPECT_EQ (l.getRight(), juce::roundToInt (xOfBeat (2.0)) + juce::roundToInt (xOfBeat (6.0) - xOfBeat (2.0)));
    }

    track->setMidiVerticalPos (1.0, 0.0);
}

TEST_F (MidiNoteAutomationComponentTest, OpeningAndClosingWithoutDrawingLeavesTheNoteAsItWas)
{
    const auto before = note->state.createCopy();
    auto& l = open();

    // Painting and the select tool read the list; neither makes it.
    juce::Image image (juce::Image::ARGB, l.getWidth(), l.getHeight(), true);
    juce::Graphics g (image);
    l.paintEntireComponent (g, false);
    setTool (MidiTool::selection);
    gestureOn (l, { { 10.0f, yOf (5000) } });
    EXPECT_FALSE (hasAutomationTree());

    panel().closeNoteAutomation();
    EXPECT_TRUE (note->state.isEquivalentTo (before));
    EXPECT_FALSE (edit->getUndoManager().canUndo());
}

TEST_F (MidiNoteAutomationComponentTest, ThePencilWritesIntoTheNotesListFromItsStartAsOneUndoStepThatPlays)
{
    auto& l = open();
    setTool (MidiTool::pencil);

    // A click at the note's start, and a drag later in the note.
    gestureOn (l, { { laneXOf (0.0), yOf (16383) } });
    const auto x1 = laneXOf (1.0), x2 = laneXOf (2.0);
    gestureOn (l, { { x1, yOf (0) }, { x2, yOf (0) }, { x2, yOf (0) } });   // the second step at x2 draws there

    auto events = eventsOf (note->getNoteAutomationIfPresent());
    ASSERT_EQ (events.size(), 3u);
    EXPECT_NEAR (events[0].beat, 0.0, 1.0e-9);
    EXPECT_EQ (events[0].value, 16383);
    const auto onePixel = beatOfX (1.0f) - beatOfX (0.0f);   // the mouse moves in whole pixels
    EXPECT_NEAR (events[1].beat, beatOfX (x1 + (float) l.getX()) - 2.0, onePixel);
    EXPECT_EQ (events[1].value, 0);
    EXPECT_NEAR (events[2].beat, beatOfX (x2 + (float) l.getX()) - 2.0, onePixel);

    // The events are in the note's own tree, and the note the clip plays holds them.
    const auto seq = note->state.getChildWithName (ModelIds::NA).getChildWithName (ModelIds::MIDISEQUENCE);
    EXPECT_EQ (seq.getNumChildren(), 3);
    EXPECT_EQ (take().getNumControllerEvents(), 0);

    // Each gesture is one undo step; the first one's undo takes the automation trees too.
    auto& um = edit->getUndoManager();
    um.undo();
    EXPECT_EQ (eventsOf (note->getNoteAutomationIfPresent()).size(), 1u);
    um.undo();
    EXPECT_FALSE (hasAutomationTree());
    EXPECT_EQ (note->getNoteAutomationIfPresent(), nullptr);
    um.redo();
    EXPECT_EQ (eventsOf (note->getNoteAutomationIfPresent()).size(), 1u);
    EXPECT_EQ (eventsOf (l.findMidiList()).size(), 1u);

    // Closing keeps an automation that holds events.
    panel().closeNoteAutomation();
    EXPECT_TRUE (hasAutomationTree());
}

TEST_F (MidiNoteAutomationComponentTest, TheSelectToolSetsTheValueInEffectAndTheEraserAndLineWorkInNoteBeats)
{
    auto& automation = note->getNoteAutomation (nullptr);
    automation.addControllerEvent (7, 1000, 0.0, nullptr);
    automation.addControllerEvent (7, 2000, 2.0, nullptr);
    auto& l = open();

    setTool (MidiTool::selection);
    gestureOn (l, { { laneXOf (2.5), yOf (8192) } });
    auto events = eventsOf (&automation);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].value, 1000);
    EXPECT_NEAR (events[1].value, 8192, 300);

    setTool (MidiTool::eraser);
    gestureOn (l, { { laneXOf (1.5), yOf (0) }, { laneXOf (3.0), yOf (0) } });
    events = eventsOf (&automation);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].beat, 0.0);

    // A line from 1 to 3 beats into the note, from the top value to the bottom one.
    setTool (MidiTool::line);
    gestureOn (l, { { laneXOf (1.0), yOf (16383) }, { laneXOf (2.0), yOf (8000) }, { laneXOf (3.0), yOf (0) } });
    events = eventsOf (&automation);
    ASSERT_GT (events.size(), 3u);
    EXPECT_NEAR (events[1].beat, 1.0, 0.02);
    EXPECT_GT (events[1].value, 16000);
    EXPECT_NEAR (events.back().beat, 3.0, 0.02);
    EXPECT_LT (events.back().value, 300);

    for (size_t i = 2; i < events.size(); ++i)
        EXPECT_LE (events[i].value, events[i - 1].value);
}

TEST_F (MidiNoteAutomationComponentTest, TheStepGraphIsDrawnInDarkAtTheValuesFromTheNotesStart)
{
    auto& automation = note->getNoteAutomation (nullptr);
    automation.addControllerEvent (7, 16383, 0.0, nullptr);
    automation.addControllerEvent (7, 0, 2.0, nullptr);
    automation.addControllerEvent (10, 8192, 1.0, nullptr);   // another type: not drawn

    auto* lf = LookAndFeelInstances::getInstance();

    for (auto light : { false, true })
    {
        SCOPED_TRACE (light ? "light" : "default");
        lf->setLightColourScheme (light);
        panel().closeNoteAutomation();
        auto& l = open();
        juce::Image image (juce::Image::ARGB, l.getWidth(), l.getHeight(), true);
        {
            juce::Graphics g (image);
            l.paintEntireComponent (g, false);
        }

        const auto dark = schemeColours.dark;
        auto isGraph = [&] (float x, float y)
        {
            const auto c = image.getPixelAt (juce::roundToInt (x), juce::roundToInt (y));
            return c.getAlpha() > 0xf0 && std::abs (c.getRed() - dark.getRed()) + std::abs (c.getGreen() - dark.getGreen())
                                          + std::abs (c.getBlue() - dark.getBlue()) < 40;
        };

        // Drawn at 7-bit resolution: the top value as 16256, 0.5 pixel lower.
        const auto top = 13.0f, bottom = 78.0f;
        // The first value holds up to beat 2, the second runs on to the lane's end.
        EXPECT_TRUE (isGraph (laneXOf (1.0), top));
        EXPECT_FALSE (isGraph (laneXOf (1.0), bottom));
        EXPECT_TRUE (isGraph (laneXOf (3.0), bottom));
        EXPECT_FALSE (isGraph (laneXOf (3.0), top));
        // The step down at beat 2, and nothing for the other type's value at beat 1.
        EXPECT_TRUE (isGraph (laneXOf (2.0), (top + bottom) / 2.0f));
        EXPECT_FALSE (isGraph (laneXOf (1.5), 45.0f));
        // The background is white at a third of full strength.
        EXPECT_EQ (image.getPixelAt (juce::roundToInt (laneXOf (3.0)), 40).getAlpha(), 0x55);
        EXPECT_EQ (l.getLabel(), "7 - " + MidiControllerEvent::getControllerTypeName (7));
    }

    lf->setLightColourScheme (false);
}

TEST_F (MidiNoteAutomationComponentTest, ClearingOrDeletingTheSelectionClosesTheLaneButTheToolStateAndLeavingItDoNot)
{
    open();
    auto& status = MidiToolStatus::getInstance();
    status.toggleControllersPanel();
    status.toggleControllersPanel();
    EXPECT_NE (lane(), nullptr);
    EXPECT_TRUE (lane()->isVisible());

    // With automatic hiding off, the mouse leaving the lane keeps it.
    auto& l = *lane();
    l.mouseExit (event ({ 0.0f, 0.0f }, { 0.0f, 0.0f }, {}, 0).getEventRelativeTo (&l));
    EXPECT_NE (lane(), nullptr);

    // With it on and the mouse elsewhere, leaving closes it.
    UserSettings::getInstance().setViewOption (UserSettings::autoHideNoteAutomation, true);
    lane()->mouseExit (event ({ 0.0f, 0.0f }, { 0.0f, 0.0f }, {}, 0).getEventRelativeTo (lane()));
    EXPECT_EQ (lane(), nullptr);
    UserSettings::getInstance().setViewOption (UserSettings::autoHideNoteAutomation, false);

    // Emptying the selection closes it.
    open();
    selection->deselectAll();
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return lane() == nullptr; }, 2000));

    // So does the note selection object going.
    selectNotes ({ note });
    open();
    ASSERT_EQ (lane()->watchedEvents, strip->getSelectedEventsIfMade());
    strip->selected.reset();
    EXPECT_EQ (lane(), nullptr);
}

TEST_F (MidiNoteAutomationComponentTest, AftertouchInANotesLaneNamesThatNoteAndWritesItsNumber)
{
    MidiToolStatus::getInstance().controllerType = MidiToolStatus::aftertouchType;
    MidiToolStatus::getInstance().lastNoteNumber = 10;
    auto& l = open();
    EXPECT_TRUE (l.getLabel().contains (track->getNameForMidiNoteNumber (60, 1))) << l.getLabel();

    setTool (MidiTool::pencil);
    gestureOn (l, { { laneXOf (0.5), yOf (4000) } });
    auto* list = note->getNoteAutomationIfPresent();
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->getNumControllerEvents(), 1);
    EXPECT_EQ (list->getControllerEvents()[0]->getMetadata(), 60);
}

TEST_F (MidiNoteAutomationComponentTest, TheLaneFollowsItsNoteAndItsEventsKeepTheirPlaceInTheNote)
{
    note->getNoteAutomation (nullptr).addControllerEvent (7, 5000, 1.0, nullptr);
    auto& l = open();
    const auto y = l.getY();

    // Moved two beats later and transposed down an octave, as a drag would.
    note->setStartAndLength (4.0, 4.0, &edit->getUndoManager());
    note->setNoteNumber (48, &edit->getUndoManager());
    EXPECT_EQ (l.getX(), juce::roundToInt (xOfBeat (4.0)));
    EXPECT_EQ (l.getY(), y + 12 * rowPixelsPerNote);
    EXPECT_DOUBLE_EQ (l.getEventBeatOffset(), 4.0);
    EXPECT_NEAR (l.getEventBeatAtX (xOfBeat (5.0)), 1.0, 1.0e-6);

    edit->getUndoManager().undo();
    EXPECT_EQ (l.getX(), juce::roundToInt (xOfBeat (2.0)));
    EXPECT_EQ (l.getY(), y);
}
