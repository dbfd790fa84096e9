// The delay-time knob and the low/high-cut slider on the stereo and tape delays: the note
// and offset the synced knob picks, the two modes, the note box, icons and source box,
// the clamp at 5 s, the layout, and the slider's thumbs against its two parameters.

#include "../quorvelle_EffectTestHelpers.h"
#include <quorvelle_effects/editor/quorvelle_DelayKnobComponent.h>
#include <quorvelle_effects/editor/quorvelle_LowHiCutSlider.h>
#include <quorvelle_effects/delays/quorvelle_StereoDelayAudioProcessor.h>
#include <quorvelle_effects/delays/quorvelle_TapeDelayAudioProcessor.h>

using namespace quorvelle;
using namespace quorvelle_test;

namespace
{
    using SD = StereoDelayAudioProcessor;
    using TD = TapeDelayAudioProcessor;

    // Shared set-up for the tests below. The test bodies declare a processor first and the knob or
    // slider bound to it afterwards, so that the component is destroyed before the processor it
    // refers to. Keep that order when adding tests.
    class DelayKnobComponentTest  : public ::testing::Test
    {
    protected:
        ScopedPresetsFolder stereoPresets { "#QStereo Delay" }, tapePresets { "#QTape Delay" };

        /** The tempo the knobs see. */
        double bpm = 120.0;
        // Beats per bar as the host would report them. The denominator stays 4, so 3 here means
        // 3/4.
        int numerator = 4;

        // The returned function captures the fixture and reads bpm and numerator at call time, so
        // a test can change the tempo after building a knob. Changing those fields notifies
        // nobody, though: a knob shows the new tempo once something makes it ask again.
        DelayKnobComponent::PositionFunction position()
        {
            return [this]
            {
                juce::AudioPlayHead::CurrentPositionInfo info;
                info.bpm = bpm;
                info.timeSigNumerator = numerator;
                info.timeSigDenominator = 4;
                return info;
            };
        }

        std::unique_ptr<DelayKnobComponent> leftKnob (SD& p)
        {
            // Bounds are set here because the drag and layout tests need a knob with a real size.
            auto k = std::make_unique<DelayKnobComponent> (p, SD::lDelayNoteIndex, SD::lDelayOffsetIndex, SD::lDelayMsIndex,
                                                           SD::lSourceIndex, position());
            k->setBounds (0, 0, 200, 200);
            return k;
        }

        static void set (QuorvelleAudioProcessor& p, int index, float v)
        {
            // Takes v in the parameter's own units and converts it to 0..1, which is what
            // setValueNotifyingHost expects. Listeners are told as for a host change, and no
            // gesture is opened.
            auto* parameter = p.getRangedParameter (index);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (v));
        }

        static float get (QuorvelleAudioProcessor& p, int index)    { return p.getParameterValueInUnits (index); }

        /** Points the synced knob at a time in seconds. */
        void pointAt (DelayKnobComponent& k, float seconds)
        {
            // Inverts the synced knob's linear mapping from value to seconds. At 120 bpm in 4/4
            // the range is 0.0625 to 2 s, so 0.5 s becomes 0.4375 / 1.9375 = 0.226. The
            // square-root scale affects where the pointer stands, not this value. The synchronous
            // notification lets a test read the parameters straight after the call.
            const auto range = DelayKnobComponent::getSyncedRange (DelayKnobComponent::toTempo (position()()));
            k.knob.setValue ((seconds - range.getStart()) / range.getLength(), juce::sendNotificationSync);
        }
    };

    /** Counts a parameter's value changes and gestures. */
    struct ParameterWatch  : juce::AudioProcessorParameter::Listener
    {
        // Registers itself for its whole lifetime, so the watched parameter has to outlive it.
        // Declare a watch after the processor.
        explicit ParameterWatch (juce::AudioProcessorParameter* p) : parameter (p)   { parameter->addListener (this); }
        ~ParameterWatch() override                                                   { parameter->removeListener (this); }

        // Counts notifications, not differences: writing the same value again through
        // setValueNotifyingHost adds one too. The cut slider test relies on this.
        void parameterValueChanged (int, float) override                { ++changes; }
        // The conditional yields the counter itself, so the increment lands on begun or ended.
        void parameterGestureChanged (int, bool starting) override      { (starting ? begun : ended)++; }

        juce::AudioProcessorParameter* parameter;
        int changes = 0, begun = 0, ended = 0;
    };

    // Builds a single-click event without modifier keys, in c's own coordinates. The events of one
    // drag must share the same down point, because it marks where the press began.
    juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at, juce::Point<float> down)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), 1, false);
    }
}

TEST_F (DelayKnobComponentTest, TheSyncedKnobPicksTheNoteAndOffsetOfTheTimeItPointsAt)
{
    // The expected note is the one whose offset, time divided by note length, comes closest to 1.
    // For 0.625 s at 120 bpm the half gives 0.625, the quarter 1.25 and the eighth 2.5; the
    // quarter is nearest with 0.25, so the result is note 1 with offset 1.25.
    struct Case { int numerator; double bpm; float target; int note; float offset; };
    const Case cases[] = {
        { 4, 120.0, 0.5f,   1, 1.0f  },   // the quarter note itself
        { 4, 120.0, 0.625f, 1, 1.25f },   // a quarter and a quarter of it
        { 4, 120.0, 1.5f,   0, 1.5f  },   // a half note and a half
        { 4, 120.0, 0.1f,   3, 0.8f  },   // below the sixteenth (0.125 s)
        { 3, 120.0, 0.375f, 1, 1.0f  },   // in 3/4 the "1/4" is 3 x 0.25 x 60 / 120 s
        { 4, 90.0,  0.5f,   1, 0.75f },   // at 90 bpm the quarter is 2/3 s
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.numerator) + "/4 at " + juce::String (c.bpm) + " bpm, " + juce::String (c.target) + " s");
        SD p;
        // The tempo is set before the knob is built, so any reading the knob takes during
        // construction already belongs to this case.
        numerator = c.numerator;
        bpm = c.bpm;
        auto k = leftKnob (p);
        // The processor has to start out synced, otherwise pointAt would turn the millisecond
        // parameter and the checks below would mean nothing.
        ASSERT_EQ (get (p, SD::delaySyncIndex), 1.0f);

        pointAt (*k, c.target);
        EXPECT_EQ (get (p, SD::lDelayNoteIndex), (float) c.note);
        EXPECT_NEAR (get (p, SD::lDelayOffsetIndex), c.offset, 1.0e-4f);

        // The processor's delay is the knob's time, and the label shows it.
        EXPECT_NEAR (p.getDelayMs (false, c.numerator, c.bpm), c.target * 1000.0f, 0.05f);
        // The label rounds to one decimal, which matches the 0.05 ms tolerance used for the
        // processor's delay.
        EXPECT_EQ (k->timeLabel.getText(), juce::String::formatted ("%.1f ms", (double) (c.target * 1000.0f)));
    }
}

TEST_F (DelayKnobComponentTest, EqualDistancesGoToTheLongerNote)
{
    // Lengths are in seconds and ordered by note index, from half to sixteenth. Distance is
    // measured on the offset, as |target / length - 1|, not in seconds. In the first row 1.5 / 3 =
    // 0.5 and 1.5 / 1 = 1.5 are both 0.5 away from 1, so the longer note wins. A target of 0 gives
    // offset 0 for all four lengths, hence the tie in the last row.
    struct Case { float lengths[4]; float target; int note; float offset; };
    const Case cases[] = {
        { { 3.0f, 1.0f, 0.5f, 0.25f }, 1.5f, 0, 0.5f },    // 0.5 away from the half and the quarter
        { { 8.0f, 3.0f, 1.0f, 0.5f },  1.5f, 1, 0.5f },    // from the quarter and the eighth
        { { 8.0f, 4.0f, 3.0f, 1.0f },  1.5f, 2, 0.5f },    // from the eighth and the sixteenth
        { { 1.0f, 0.5f, 0.25f, 0.125f }, 0.0f, 0, 0.0f },  // all four equally far
    };

    for (const auto& c : cases)
    {
        const auto choice = DelayKnobComponent::chooseNote (c.target, c.lengths);
        EXPECT_EQ (choice.note, c.note) << c.target << " against " << c.lengths[0];
        EXPECT_EQ (choice.offset, c.offset);
    }
}

TEST_F (DelayKnobComponentTest, TheSyncSwitchChangesWhatTheKnobShowsAndEdits)
{
    SD p;
    auto k = leftKnob (p);
    // Written while the knob is synced, to show that the millisecond value survives until the free
    // mode displays it.
    set (p, SD::lDelayMsIndex, 1250.0f);

    // The second synced pass checks that the way back from free mode restores everything.
    for (bool synced : { true, false, true })
    {
        SCOPED_TRACE (synced ? "synced" : "free");
        set (p, SD::delaySyncIndex, synced ? 1.0f : 0.0f);

        // The casts give the list one element type, since the members are of different component
        // classes.
        for (juce::Component* c : { (juce::Component*) &k->timeLabel, (juce::Component*) &k->noteBox, (juce::Component*) &k->offsetReadout,
                                    (juce::Component*) &k->halfButton, (juce::Component*) &k->quarterButton,
                                    (juce::Component*) &k->eighthButton, (juce::Component*) &k->sixteenthButton })
            EXPECT_EQ (c->isVisible(), synced);

        // The millisecond readout and the time label occupy the same rectangle, so exactly one of
        // them may be visible.
        EXPECT_EQ (k->msReadout.isVisible(), ! synced);
        EXPECT_TRUE (k->sourceBox.isVisible());
    }

    // Free: the knob is the millisecond parameter's normalised value, linearly, both ways.
    set (p, SD::delaySyncIndex, 0.0f);
    // 1250 ms of the 5000 ms range is 0.25.
    EXPECT_NEAR (k->knob.getValue(), 0.25, 1.0e-6);
    EXPECT_NEAR (k->knob.valueToProportionOfLength (0.25), 0.25, 1.0e-6);
    k->knob.setValue (0.5, juce::sendNotificationSync);
    EXPECT_NEAR (get (p, SD::lDelayMsIndex), 2500.0f, 0.05f);
    // The test has not written the note yet, so 3, the sixteenth, is the processor's initial
    // value.
    EXPECT_EQ (get (p, SD::lDelayNoteIndex), 3.0f) << "the note is left alone";
    set (p, SD::lDelayMsIndex, 500.0f);
    EXPECT_NEAR (k->knob.getValue(), 0.1, 1.0e-6) << "a change from the host moves the knob";

    // Synced: the time of note x offset on a square-root scale.
    set (p, SD::delaySyncIndex, 1.0f);
    set (p, SD::lDelayNoteIndex, 1.0f);
    set (p, SD::lDelayOffsetIndex, 1.0f);
    const float lower = 0.0625f, upper = 2.0f;
    EXPECT_NEAR (k->knob.getValue(), (0.5f - lower) / (upper - lower), 1.0e-5);
    // The square root of 0.25 is 0.5: a quarter of the time range already takes half of the knob's
    // travel, which leaves more room for short delays.
    EXPECT_NEAR (k->knob.valueToProportionOfLength (0.25), 0.5, 1.0e-6);
    EXPECT_EQ (k->timeLabel.getText(), "500.0 ms");
}

TEST_F (DelayKnobComponentTest, TheNoteBoxKeepsTheOffsetAndTheIconsResetIt)
{
    SD p;
    auto k = leftKnob (p);
    set (p, SD::lDelayOffsetIndex, 1.5f);

    k->noteBox.setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_EQ (get (p, SD::lDelayNoteIndex), 2.0f);
    EXPECT_NEAR (get (p, SD::lDelayOffsetIndex), 1.5f, 1.0e-6f);
    // An eighth at 120 bpm lasts 0.25 s, and 0.25 x 1.5 = 0.375 s.
    EXPECT_EQ (k->timeLabel.getText(), "375.0 ms");

    struct Case { juce::Button* button; float note; };
    // The box has just selected the eighth, so its button comes last. In this order each click has
    // to change the note, and none passes merely because the note was already right.
    for (const auto& c : { Case { &k->halfButton, 0.0f }, Case { &k->quarterButton, 1.0f },
                           Case { &k->sixteenthButton, 3.0f }, Case { &k->eighthButton, 2.0f } })
    {
        // Moves the offset away from 1 so that the reset is observable and the wait below cannot
        // succeed before the click has arrived.
        set (p, SD::lDelayOffsetIndex, 0.75f);
        // triggerClick posts the click as a message, so nothing has changed yet when it returns.
        c.button->triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return get (p, SD::lDelayOffsetIndex) == 1.0f; }));
        EXPECT_EQ (get (p, SD::lDelayNoteIndex), c.note);
        EXPECT_EQ (k->noteBox.getSelectedItemIndex(), (int) c.note) << "the box follows the parameter";
    }

    EXPECT_EQ (k->noteBox.getItemText (0), "1/2");
    EXPECT_EQ (k->noteBox.getItemText (3), "1/16");
}

TEST_F (DelayKnobComponentTest, OnlyTheStereoDelaysKnobHasASourceBox)
{
    SD stereo;
    TD tape;
    auto left = leftKnob (stereo);
    DelayKnobComponent right (stereo, SD::rDelayNoteIndex, SD::rDelayOffsetIndex, SD::rDelayMsIndex, SD::rSourceIndex, position());
    // A source index of -1 stands for no source parameter. The box remains a member of the knob,
    // but it is neither filled nor added to a parent, as checked below.
    DelayKnobComponent tapeKnob (tape, TD::delayNoteIndex, TD::delayNoteOffsetIndex, TD::delayMsIndex, -1, position());

    ASSERT_EQ (left->sourceBox.getNumItems(), 5);
    const juce::StringArray expected { "Off", "Left", "Right", "L + R", "L - R" };

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (left->sourceBox.getItemText (i), expected[i]);

    EXPECT_EQ (left->sourceBox.getSelectedItemIndex(), 1);
    EXPECT_EQ (right.sourceBox.getSelectedItemIndex(), 2);
    right.sourceBox.setSelectedItemIndex (4, juce::sendNotificationSync);
    EXPECT_EQ (get (stereo, SD::rSourceIndex), 4.0f);
    EXPECT_EQ (get (stereo, SD::lSourceIndex), 1.0f);

    EXPECT_EQ (tapeKnob.sourceBox.getParentComponent(), nullptr);
    EXPECT_EQ (tapeKnob.sourceBox.getNumItems(), 0);

    // The tape delay's knob edits its own three parameters.
    tapeKnob.noteBox.setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_EQ (get (tape, TD::delayNoteIndex), 0.0f);
    // With sync off, the knob's value is the normalised millisecond parameter, so 0 reads out that
    // parameter's minimum.
    set (tape, TD::delaySyncIndex, 0.0f);
    tapeKnob.knob.setValue (0.0, juce::sendNotificationSync);
    EXPECT_NEAR (get (tape, TD::delayMsIndex), 60.0f, 0.05f) << "the tape delay's times start at 60 ms";
}

TEST_F (DelayKnobComponentTest, LongNotesAtSlowTemposStopAtFiveSeconds)
{
    SD p;
    bpm = 30.0;    // a half note lasts 4 s, a bar 8 s
    auto k = leftKnob (p);
    set (p, SD::lDelayNoteIndex, 0.0f);
    // A 4 s half note times 2 would be 8 s. The label, the knob and the processor must all stop at
    // the limit together.
    set (p, SD::lDelayOffsetIndex, 2.0f);

    EXPECT_EQ (k->timeLabel.getText(), "5000.0 ms");
    EXPECT_EQ (k->knob.getValue(), 1.0);
    EXPECT_NEAR (p.getDelayMs (false, 4, 30.0), 5000.0f, 0.01f);

    // A host without a tempo counts as 120 bpm in 4/4.
    bpm = 0.0;
    numerator = 0;
    // Besides choosing the plain half note, this parameter change makes the knob ask for the tempo
    // again. With the fallback of 120 bpm in 4/4 the half note lasts 1 s.
    set (p, SD::lDelayOffsetIndex, 1.0f);
    EXPECT_EQ (k->timeLabel.getText(), "1000.0 ms");
}

TEST_F (DelayKnobComponentTest, KnobDragsAreGesturesOnTheParametersOfTheMode)
{
    SD p;
    auto k = leftKnob (p);
    // The counters run through both drags below, so the later expectations are totals, not counts
    // per drag.
    ParameterWatch note (p.getRangedParameter (SD::lDelayNoteIndex)), offset (p.getRangedParameter (SD::lDelayOffsetIndex)),
                   ms (p.getRangedParameter (SD::lDelayMsIndex));

    auto drag = [&]
    {
        const auto centre = k->knob.getLocalBounds().getCentre().toFloat();
        k->knob.mouseDown (mouseAt (k->knob, centre, centre));
        // Screen y grows downwards, so -40 is an upward drag.
        k->knob.mouseDrag (mouseAt (k->knob, centre + juce::Point<float> (0.0f, -40.0f), centre));
        k->knob.mouseUp (mouseAt (k->knob, centre + juce::Point<float> (0.0f, -40.0f), centre));
    };

    drag();
    // One turn can alter the note as well as the offset, so both parameters need a gesture around
    // the same drag, while the millisecond parameter stays out of it.
    EXPECT_EQ (note.begun, 1);
    EXPECT_EQ (offset.begun, 1);
    EXPECT_EQ (note.ended, 1);
    EXPECT_EQ (offset.ended, 1);
    EXPECT_EQ (ms.begun, 0);
    // The sum is tested because a short turn may stay on the same note and move just the offset.
    EXPECT_GT (offset.changes + note.changes, 0) << "dragging up lengthened the delay";

    set (p, SD::delaySyncIndex, 0.0f);
    const float before = get (p, SD::lDelayMsIndex);
    drag();
    EXPECT_EQ (ms.begun, 1);
    EXPECT_EQ (ms.ended, 1);
    // Still 1 from the synced drag: the free drag opened no gesture on the note.
    EXPECT_EQ (note.begun, 1);
    EXPECT_GT (get (p, SD::lDelayMsIndex), before);
}

TEST_F (DelayKnobComponentTest, TurningTheKnobIsUndoneThroughTheEffectsUndo)
{
    SD p;
    auto k = leftKnob (p);
    set (p, SD::delaySyncIndex, 0.0f);
    // Changes made during set-up must have settled before the history is cleared, or they could
    // turn up later as undo steps of their own.
    ASSERT_TRUE (pumpUntil ([&] { return isSettled (p); }));
    p.undoManager.clearUndoHistory();

    k->knob.setValue (0.8, juce::sendNotificationSync);
    EXPECT_NEAR (get (p, SD::lDelayMsIndex), 4000.0f, 0.05f);
    // Something to undo together with an empty current transaction means that the turn has been
    // closed off as a finished step. Undoing earlier could miss it.
    ASSERT_TRUE (pumpUntil ([&] { return p.undoManager.canUndo() && p.undoManager.getNumActionsInCurrentTransaction() == 0; }));

    p.undoManager.undo();
    ASSERT_TRUE (pumpUntil ([&] { return get (p, SD::lDelayMsIndex) == 500.0f; }));
    EXPECT_NEAR (k->knob.getValue(), 0.1, 1.0e-6) << "the knob follows the undone value";
}

TEST_F (DelayKnobComponentTest, TheLayoutPutsTheNoteIconsWhereTheKnobShowsTheirLengths)
{
    SD p;
    auto k = leftKnob (p);    // 200 x 200

    EXPECT_EQ (k->timeLabel.getBounds(), juce::Rectangle<int> (4, 180, 192, 20));
    EXPECT_EQ (k->msReadout.getBounds(), juce::Rectangle<int> (4, 180, 192, 20));
    EXPECT_EQ (k->sourceBox.getBounds(), juce::Rectangle<int> (4, 4, 50, 20));
    EXPECT_EQ (k->noteBox.getBounds(), juce::Rectangle<int> (146, 4, 50, 20));
    // Fills the gap between the two boxes, from 54 to 146.
    EXPECT_EQ (k->offsetReadout.getBounds(), juce::Rectangle<int> (54, 4, 92, 20));
    // The square ends at y = 186 and so overlaps the strip of the label and readout, which begins
    // at 180.
    EXPECT_EQ (k->knob.getBounds(), juce::Rectangle<int> (27, 41, 145, 145));

    const auto centre = k->knob.getBounds().toFloat().getCentre();
    const auto rotary = k->knob.getRotaryParameters();
    const float lower = 0.0625f, span = 2.0f - 0.0625f;
    struct Case { juce::Button* button; float seconds; };

    for (const auto& c : { Case { &k->halfButton, 1.0f }, Case { &k->quarterButton, 0.5f },
                           Case { &k->eighthButton, 0.25f }, Case { &k->sixteenthButton, 0.125f } })
    {
        // The knob's pointer for that length with offset 1, on the knob's own scale.
        const float proportion = std::sqrt ((c.seconds - lower) / span);
        // Maps the proportion onto the knob's arc. For the quarter it is sqrt(0.4375 / 1.9375) =
        // 0.475, slightly before the middle of the travel.
        const float angle = rotary.startAngleRadians + proportion * (rotary.endAngleRadians - rotary.startAngleRadians);
        const auto icon = c.button->getBounds().toFloat().getCentre();
        EXPECT_EQ (c.button->getWidth(), 12);
        EXPECT_EQ (c.button->getHeight(), 12);
        // The icons sit on a circle 5 pixels outside the knob's radius of 72.5. Their bounds are
        // whole pixels, hence the tolerance of 1.
        EXPECT_NEAR (icon.getDistanceFrom (centre), 145.0f / 2.0f + 5.0f, 1.0f);
        // Rotary angles run clockwise from twelve o'clock, so atan2 receives x first and the
        // upward distance second. The remainder wraps the knob's angle into -pi..pi, the range of
        // atan2, because rotary angles may exceed a full turn. At a radius of 77.5, 0.02 radians
        // is about 1.5 pixels.
        EXPECT_NEAR (std::atan2 (icon.x - centre.x, centre.y - icon.y), std::remainder (angle, juce::MathConstants<float>::twoPi), 0.02f)
            << c.seconds;

        // Every icon takes a click at its centre, the knob's square reaching over it or not.
        k->setVisible (true);
        // getComponentAt finds visible components only, which is why the knob component is shown
        // first. The corners of the knob's square lie about 102 pixels from its centre, further
        // out than the icons, so an icon near a diagonal competes with the knob for the click.
        EXPECT_EQ (k->getComponentAt (icon.roundToInt()), c.button) << c.seconds;
    }
}

//==============================================================================
TEST_F (DelayKnobComponentTest, TheCutSliderFollowsItsParametersAndWritesBoth)
{
    SD p;
    LowHiCutSlider cuts (p, SD::lLowCutIndex, SD::lHighCutIndex);
    cuts.setBounds (0, 0, 200, 40);

    // The lower half, inset by 3, and the readouts above it.
    EXPECT_EQ (cuts.cutSlider.getBounds(), juce::Rectangle<int> (3, 23, 194, 14));
    // The two readouts meet at x = 100, and their justification pushes the texts to the outer
    // edges.
    EXPECT_EQ (cuts.lowReadout.getBounds(), juce::Rectangle<int> (8, -2, 92, 20));
    EXPECT_EQ (cuts.highReadout.getBounds(), juce::Rectangle<int> (100, -2, 92, 20));
    EXPECT_EQ (cuts.lowReadout.getJustificationType(), juce::Justification::centredLeft);
    EXPECT_EQ (cuts.highReadout.getJustificationType(), juce::Justification::centredRight);

    EXPECT_EQ (cuts.cutSlider.getMinValue(), 0.0);
    EXPECT_EQ (cuts.cutSlider.getMaxValue(), 1.0);

    // A host change moves its thumb and writes nothing back.
    ParameterWatch low (p.getRangedParameter (SD::lLowCutIndex)), high (p.getRangedParameter (SD::lHighCutIndex));
    // 10010 is the middle of 20..20000, since 20 + 0.5 x 19980 = 10010.
    set (p, SD::lHighCutIndex, 10010.0f);
    EXPECT_NEAR (cuts.cutSlider.getMaxValue(), 0.5, 1.0e-4);
    EXPECT_EQ (low.changes, 0);
    // The one change is the host's own write. A slider that echoed it would make this 2 and touch
    // the low cut as well.
    EXPECT_EQ (high.changes, 1);

    // Moving the low thumb rewrites the high cut with its unchanged value too.
    cuts.cutSlider.setMinValue (0.25, juce::sendNotificationSync);
    // A thumb at 0.25 stands for 20 + 4995 = 5015.
    EXPECT_NEAR (get (p, SD::lLowCutIndex), 20.0f + 0.25f * 19980.0f, 0.5f);
    EXPECT_NEAR (get (p, SD::lHighCutIndex), 10010.0f, 0.5f);
    EXPECT_EQ (low.changes, 1);
    EXPECT_EQ (high.changes, 2);

    // The thumbs cannot cross: the low cut stays below the high cut.
    cuts.cutSlider.setMinValue (0.9, juce::sendNotificationSync);
    // The request for 0.9 lies beyond the high thumb at 0.5. Equality is allowed, because the low
    // thumb may come to rest right on the high one.
    EXPECT_LE (get (p, SD::lLowCutIndex), get (p, SD::lHighCutIndex));

    // The right line's slider is bound to its own pair.
    LowHiCutSlider right (p, SD::rLowCutIndex, SD::rHighCutIndex);
    right.cutSlider.setMaxValue (0.75, juce::sendNotificationSync);
    // 0.75 gives 15005 on the right line, while the left line keeps its 10010.
    EXPECT_NEAR (get (p, SD::rHighCutIndex), 20.0f + 0.75f * 19980.0f, 0.5f);
    EXPECT_NEAR (get (p, SD::lHighCutIndex), 10010.0f, 0.5f);
}

TEST_F (DelayKnobComponentTest, DraggingACutThumbIsAGestureOnBothCutsAndUndoesInOne)
{
    TD p;
    LowHiCutSlider cuts (p, TD::lowCutIndex, TD::highCutIndex);
    cuts.setBounds (0, 0, 300, 60);
    ParameterWatch low (p.getRangedParameter (TD::lowCutIndex)), high (p.getRangedParameter (TD::highCutIndex));
    ASSERT_TRUE (pumpUntil ([&] { return isSettled (p); }));
    p.undoManager.clearUndoHistory();

    // From the high thumb at the right end halfway to the left.
    auto& s = cuts.cutSlider;
    // The press lands 8 pixels inside the right edge because a two-value slider picks up the thumb
    // nearest to the mouse, here the high one at 1.0.
    const juce::Point<float> from ((float) s.getWidth() - 8.0f, (float) s.getHeight() / 2.0f), to ((float) s.getWidth() / 2.0f, from.y);
    s.mouseDown (mouseAt (s, from, from));
    s.mouseDrag (mouseAt (s, to, from));
    s.mouseUp (mouseAt (s, to, from));

    // Both cuts are written whenever either thumb moves, so both need a gesture even though just
    // the high thumb is dragged.
    EXPECT_EQ (low.begun, 1);
    EXPECT_EQ (high.begun, 1);
    EXPECT_EQ (low.ended, 1);
    EXPECT_EQ (high.ended, 1);

    // A two-value slider reports a drag asynchronously.
    ASSERT_TRUE (pumpUntil ([&] { return get (p, TD::highCutIndex) < 15000.0f; }));
    // Compared with the thumb's actual position, not a fixed number, since the track's margins
    // decide what half the width amounts to.
    EXPECT_NEAR (get (p, TD::highCutIndex), 20.0f + (float) s.getMaxValue() * 19980.0f, 0.5f);
    // The low cut is rewritten during the drag but must keep its exact value.
    EXPECT_EQ (get (p, TD::lowCutIndex), 20.0f);

    // The drag has to be closed as a step of its own before undo is called, so that a single undo
    // brings the high cut back to 20000.
    ASSERT_TRUE (pumpUntil ([&] { return p.undoManager.canUndo() && p.undoManager.getNumActionsInCurrentTransaction() == 0; }));
    p.undoManager.undo();
    ASSERT_TRUE (pumpUntil ([&] { return get (p, TD::highCutIndex) == 20000.0f; }));
    EXPECT_EQ (s.getMaxValue(), 1.0) << "the thumb follows the undone value";
}
