// The reverb, phaser, low-pass, delay and chorus panels against real plug-ins: their rows
// and places, the values they show, their writes with undo, the limits of typed values and
// the tempo menus at known tempos and time signatures.

#include "quorvelle_PluginPanelTestSupport.h"

#include <ui/propertypanels/plugins/EffectFilterPanels.h>
#include <ui/properties/SliderPropertyComp.h>
#include <ui/properties/NumberPropertyComp.h>

#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_ChorusFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_DelayFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_LowPassFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_PhaserFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_PitchShiftFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_ReverbFilter.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Fixture adding control of the edit's tempo and a way to ask which parameter a row would
    // automate.
    class EffectPanelsTest  : public PluginPanelTest
    {
    protected:
        // Changes the edit's first tempo and first time signature in place. The undo history is
        // emptied afterwards, so writes made before this call can't be undone any more; a test
        // that needs an undo does it first.
        void setTempo (double bpm, int numerator, int denominator)
        {
            auto& seq = edit->getTempoSequence();
            seq.getTempo (0)->set (0, bpm, 0.0f, false);
            seq.getTimeSig (0)->numerator = numerator;
            seq.getTimeSig (0)->denominator = denominator;
            edit->getUndoManager().clearUndoHistory();
        }

        // Gives null for a row that takes no automation, for one without a parameter, and for a
        // null row, since dynamic_cast passes null through. The raw pointer is meant for comparing
        // with the plug-in's own parameter, not for keeping.
        static AutomatableParameter* dropTargetOf (PropertyComp* row)
        {
            if (auto* t = dynamic_cast<AutomationParameterDropTargerComp*> (row))
                return t->getAssociatedParameter().get();

            return nullptr;
        }
    };
}

//==============================================================================
TEST_F (EffectPanelsTest, EachPanelPlacesItsRowsBesideTheStandardBlock)
{
    // Places are column, line and width: the Tempo button at column 14 stands right beside the 14
    // wide first row.
    struct Case { const char* type; juce::StringArray rows; };

    const Case cases[] =
    {
        { "reverb",  { "Room Size@0,0,14", "Damping@0,1,14", "Wet Mix@0,2,14", "Dry Mix@0,3,14", "Width@0,4,14", "Mode@0,5,14" } },
        { "phaser",  { "Speed@0,0,14", "Depth@0,1,14", "Feedback@0,2,14", "Tempo<p>@14,0,4" } },
        { "lowpass", { "Frequency@0,0,20", "Low-pass@0,2,6", "High-pass@0,3,6" } },
        { "delay",   { "Length@0,0,14", "Feedback@0,1,14", "Tempo<p>@14,0,4", "Amount@0,2,14" } },
        { "chorus",  { "Depth@0,0,14", "Speed@0,1,14", "Width@0,2,14", "Amount@0,3,14" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        auto* f = insert (0, c.type);
        const auto s = selectionOf ({ f });
        const auto rows = describeRows (panelFor (s));

        for (const auto& r : c.rows)
            EXPECT_TRUE (rows.contains (r)) << r << " in " << rows.joinIntoString (" ");

        // The standard rows start at column 24, clear of the widest row listed above, Frequency,
        // which ends at column 20.
        EXPECT_TRUE (rows.contains ("Delete@24,7,8"));
        EXPECT_TRUE (rows.contains ("Enabled@24,6,8"));
    }
}

TEST_F (EffectPanelsTest, MixedOrMultipleSelectionsGetTheStandardRowsOrUnboundSliders)
{
    auto* delay = insert<DelayFilter> (0, "delay");
    auto* otherDelay = insert (1, "delay");
    auto* chorus = insert (0, "chorus");

    // A delay with a chorus: only the standard rows.
    const auto mixed = describeRows (panelFor (selectionOf ({ delay, chorus })));
    // Each plug-in alone would have its own rows, Length among them; the mixture falls back to
    // what the two kinds share.
    EXPECT_FALSE (mixed.contains ("Length@0,0,14"));
    EXPECT_TRUE (mixed.contains ("Delete@24,7,8"));
    EXPECT_TRUE (mixed.contains ("Save As Preset@24,5,8"));

    // One delay: feedback and amount rows take automation; two delays: none, and no
    // mappings tab.
    auto one = panelFor (selectionOf ({ delay }));
    // Compares addresses: the row must point at this delay's own parameter object, not just at one
    // of the same name.
    EXPECT_EQ (dropTargetOf (findRow (one, "Feedback")), delay->feedbackParameter.get());
    EXPECT_EQ (dropTargetOf (findRow (one, "Amount")), delay->mixParameter.get());
    EXPECT_EQ (one.pageNames, juce::StringArray ("MIDI Controller Mappings"));

    auto two = panelFor (selectionOf ({ delay, otherDelay }));
    // With two delays a row stands for two parameters, so it is bound to neither.
    EXPECT_EQ (dropTargetOf (findRow (two, "Feedback")), nullptr);
    EXPECT_TRUE (two.pageNames.isEmpty());

    // The chorus has no parameters: no mappings tab.
    EXPECT_TRUE (panelFor (selectionOf ({ chorus })).pageNames.isEmpty());
}

TEST_F (EffectPanelsTest, ReverbRowsSetEverySelectedReverbLimitedToTheUnitRange)
{
    auto* a = insert<ReverbFilter> (0, "reverb");
    auto* b = insert<ReverbFilter> (1, "reverb");
    // Two reverbs are selected; most checks read the first and the undo check the second, so both
    // have to be written.
    const auto s = selectionOf ({ a, b });

    struct Case { const char* id; AutomatableParameter::Ptr ReverbFilter::* parameter; };
    const Case cases[] =
    {
        { "Room Size", &ReverbFilter::roomSizeParameter }, { "Damping", &ReverbFilter::dampingParameter },
        { "Wet Mix", &ReverbFilter::wetParameter },        { "Dry Mix", &ReverbFilter::dryParameter },
        { "Width", &ReverbFilter::widthParameter },        { "Mode", &ReverbFilter::modeParameter },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // The member pointer picks the same parameter out of both reverbs, one row per turn of the
        // loop.
        auto& pa = *(a->*c.parameter);
        auto& pb = *(b->*c.parameter);
        const float before = pb.getCurrentValue();

        // One transaction per row holds the three writes of 0.25, 7 and -3, so the single undo
        // goes back past all of them to the value in before.
        newTransaction();
        set (s, c.id, 0.25);
        // The expected value goes through the parameter's own snapping, so the same check also
        // serves a parameter that accepts just certain steps.
        EXPECT_FLOAT_EQ (pa.getCurrentValue(), pa.snapToState (0.25f));
        EXPECT_FLOAT_EQ (pb.getCurrentValue(), pb.snapToState (0.25f));

        const auto shown = get (s, c.id);
        EXPECT_EQ (shownText (shown), pa.valueToString (pa.getCurrentValue()));
        EXPECT_NEAR (shownNumber (shown), pa.getCurrentValue(), 1.0e-6);

        // Out of range numbers are limited, not refused: 7 is stored as 1 and -3 as 0.
        set (s, c.id, 7.0);
        EXPECT_FLOAT_EQ (pa.getCurrentValue(), 1.0f);
        set (s, c.id, -3.0);
        EXPECT_FLOAT_EQ (pa.getCurrentValue(), 0.0f);

        undo();
        EXPECT_FLOAT_EQ (pb.getCurrentValue(), before);
    }
}

TEST_F (EffectPanelsTest, PhaserShowsItsValuesAndSetsTheRateFromTheTempo)
{
    auto* p = insert<PhaserFilter> (0, "phaser");
    const auto s = selectionOf ({ p });

    // Written to the plug-in directly, so these lines test how the rows show values apart from how
    // they write them. The feedback is stored as a proportion and shown as a percentage: 0.5 is
    // "50 %".
    p->depth = 3.5f;
    p->feedback = 0.5f;
    p->rate = 1.25f;
    EXPECT_EQ (shownText (get (s, "Depth")), "3.5 octaves");
    EXPECT_EQ (shownText (get (s, "Feedback")), "50 %");
    EXPECT_EQ (shownText (get (s, "Speed")), "1.25 Hz");

    // Opened after the direct writes, so the undo returns to the 1.25 set above and not to the
    // plug-in's first value.
    newTransaction();
    set (s, "Speed", 4.0);
    EXPECT_FLOAT_EQ (p->rate.get(), 4.0f);
    undo();
    EXPECT_FLOAT_EQ (p->rate.get(), 1.25f);

    // One beat lasts 240 / (denominator x bpm) seconds; the rate is 32 / (id x that).
    struct Case { double bpm; int num, den; int menuId; float rate; };
    // An id of 32 stands for one beat. With id 4 at 120 bpm in 4/4 the rate is 32 / (4 x 0.5) =
    // 16; with id 32 in 6/8 the beat is 240 / (8 x 120) = 0.25 s and the rate 32 / (32 x 0.25) =
    // 4.
    const Case cases[] =
    {
        { 120.0, 4, 4, 32,  2.0f },      // 1 beat of 0.5 s
        { 120.0, 4, 4, 4,   16.0f },     // 1/8 beat
        { 120.0, 4, 4, 512, 0.125f },    // 16 beats
        { 120.0, 6, 8, 32,  4.0f },      // 1 eighth of 0.25 s
    };

    for (const auto& c : cases)
    {
        setTempo (c.bpm, c.num, c.den);
        // The answer is queued before the button is pressed, because the menu is answered while
        // set() runs.
        responder.menuAnswers.push_back (c.menuId);
        set (s, "Tempo<p>");
        EXPECT_FLOAT_EQ (p->rate.get(), c.rate) << c.menuId << " at " << c.num << "/" << c.den;
    }

    // Stops the test before back() is called on an empty list.
    ASSERT_FALSE (responder.menusShown.empty());
    EXPECT_EQ (responder.menusShown.back().size(), 10);
    EXPECT_EQ (responder.menusShown.back()[3], "Set rate length to 1 beat");

    // Dismissed: nothing changes. Without a view state no menu is shown.
    responder.menuAnswers.push_back (0);
    // JUCE reports a dismissed menu as 0. The rate must still be the 4 left by the last case of
    // the loop.
    set (s, "Tempo<p>");
    EXPECT_FLOAT_EQ (p->rate.get(), 4.0f);

    const auto shownBefore = responder.menusShown.size();
    // The request is built by hand because its view state has to be removed before it is sent. No
    // answer is queued, as no menu may open.
    auto request = writeRequest (s, "Tempo<p>", true, edit.get());
    request.editViewState = nullptr;
    panelOf (s).setProperty (request);
    EXPECT_EQ (responder.menusShown.size(), shownBefore);
}

TEST_F (EffectPanelsTest, LowPassSwitchesModeLikeRadioButtonsAndTakesTypedFrequencies)
{
    auto* a = insert<LowPassFilter> (0, "lowpass");
    auto* b = insert<LowPassFilter> (1, "lowpass");
    const auto s = selectionOf ({ a, b });

    // A new low-pass starts in the mode "lowpass"; the two rows are two views of that one mode.
    EXPECT_TRUE ((bool) get (s, "Low-pass"));
    EXPECT_FALSE ((bool) get (s, "High-pass"));

    newTransaction();
    // Pressing one row sets the mode in both plug-ins and so switches the other row off, even
    // though false is sent.
    set (s, "High-pass", false);        // the value sent is not looked at
    EXPECT_EQ (a->mode.get(), "highpass");
    EXPECT_EQ (b->mode.get(), "highpass");
    EXPECT_TRUE ((bool) get (s, "High-pass"));
    EXPECT_FALSE ((bool) get (s, "Low-pass"));
    undo();
    EXPECT_EQ (a->mode.get(), "lowpass");

    // The unit may be typed along with the number. The result is read once through the parameter
    // and once through the stored property, which have to agree.
    set (s, "Frequency", "250 Hz");
    EXPECT_FLOAT_EQ (a->frequencyParameter->getCurrentValue(), 250.0f);
    EXPECT_FLOAT_EQ (b->frequency.get(), 250.0f);
    EXPECT_EQ (shownText (get (s, "Frequency")), "250 Hz");

    // Typed values beyond the range cannot leave it.
    set (s, "Frequency", "90000");
    // The range is 10 to 22000 Hz, and typed numbers outside it end at the nearer limit.
    EXPECT_FLOAT_EQ (a->frequency.get(), 22000.0f);
    set (s, "Frequency", "1");
    EXPECT_FLOAT_EQ (a->frequency.get(), 10.0f);
}

TEST_F (EffectPanelsTest, DelayLengthIsRoundedAndLimitedAndFollowsTheTempoMenu)
{
    auto* d = insert<DelayFilter> (0, "delay");
    const auto s = selectionOf ({ d });

    struct LengthCase { double typed; int stored; };
    // Lengths are whole milliseconds from 1 to 1000: 0.4 would round to 0 and is raised to 1, and
    // 99.5 rounds up to 100. The 250 has to stay last, as the text check after the loop reads it.
    const LengthCase lengths[] = { { 0.4, 1 }, { 2500.0, 1000 }, { 99.5, 100 }, { 250.0, 250 } };

    for (const auto& c : lengths)
    {
        set (s, "Length", c.typed);
        EXPECT_EQ (d->length.get(), c.stored) << c.typed;
    }

    EXPECT_EQ (shownText (get (s, "Length")), "250 ms");

    // Feedback and amount are written in one transaction, so the undo brings both back to a new
    // delay's -6 dB and 0.3.
    newTransaction();
    set (s, "Feedback", "-12 dB");
    EXPECT_NEAR (d->feedback.get(), -12.0f, 1.0e-4);
    EXPECT_EQ (shownText (get (s, "Feedback")), d->feedbackParameter->valueToString (d->feedback.get()));
    set (s, "Amount", 0.75);
    EXPECT_FLOAT_EQ (d->mix.get(), 0.75f);
    undo();
    EXPECT_FLOAT_EQ (d->mix.get(), 0.3f);
    EXPECT_FLOAT_EQ (d->feedback.get(), -6.0f);

    // Length = id x 1000/960 x the beat's seconds, limited to 1 .. 1000 ms.
    struct MenuCase { double bpm; int num, den; int menuId; int length; };
    // An id of 960 is one beat. Id 30 at 120 bpm gives 30 x 1000/960 x 0.5 = 15.625, stored as 16;
    // id 1920 at 60 bpm gives 2000 and is cut to 1000.
    const MenuCase menus[] =
    {
        { 120.0, 4, 4, 960,  500 },
        { 120.0, 6, 8, 960,  250 },
        { 120.0, 4, 4, 30,   16 },       // 1/32 beat: 15.625 ms
        { 60.0,  4, 4, 1920, 1000 },     // 2000 ms, limited
    };

    for (const auto& c : menus)
    {
        // Clears the undo history on every turn, which is why the undo checks stand before this
        // loop.
        setTempo (c.bpm, c.num, c.den);
        responder.menuAnswers.push_back (c.menuId);
        set (s, "Tempo<p>");
        EXPECT_EQ (d->length.get(), c.length) << c.menuId << " at " << c.bpm;
    }

    EXPECT_EQ (responder.menusShown.back().size(), 12);
}

TEST_F (EffectPanelsTest, ChorusShowsPercentagesAndStoresValuesUnlimited)
{
    auto* c = insert<ChorusFilter> (0, "chorus");
    auto* other = insert<ChorusFilter> (1, "chorus");
    const auto s = selectionOf ({ c, other });

    // The chorus is reached through its stored values and not through parameters, so nothing
    // limits what is typed: a depth of 50 is kept although it lies beyond the slider.
    struct Case { const char* id; double value; juce::CachedValue<float> ChorusFilter::* member; const char* text; };
    const Case cases[] =
    {
        { "Depth",  3.0,   &ChorusFilter::depthMs,       "3.0 ms" },
        { "Speed",  0.5,   &ChorusFilter::speedHz,       "0.5 Hz" },
        { "Width",  0.333, &ChorusFilter::width,         "33%" },
        { "Amount", 1.0,   &ChorusFilter::mixProportion, "100% Wet" },
        { "Depth",  50.0,  &ChorusFilter::depthMs,       "50.0 ms" },     // beyond the slider: stored as it is
    };

    for (const auto& k : cases)
    {
        // Separates this write from the one that ended the previous turn; without it the undo
        // would take back both.
        newTransaction();
        // Taken from the second chorus, so the undo is checked on a plug-in other than the first
        // selected. In the last case it is the 3.0 left by the first.
        const float before = (other->*k.member).get();
        set (s, k.id, k.value);
        EXPECT_FLOAT_EQ ((c->*k.member).get(), (float) k.value) << k.id;
        EXPECT_FLOAT_EQ ((other->*k.member).get(), (float) k.value) << k.id;
        EXPECT_EQ (shownText (get (s, k.id)), k.text);
        undo();
        EXPECT_FLOAT_EQ ((other->*k.member).get(), before) << k.id;
        // Writes the value again after the undo, so the next case starts from a chorus that has
        // been changed.
        set (s, k.id, k.value);
    }
}

TEST_F (EffectPanelsTest, ARowOfThePanelWritesThroughToThePlugin)
{
    auto* d = insert<DelayFilter> (0, "delay");
    const auto s = selectionOf ({ d });
    // This local hides the fixture's set() for the rest of the test; the write below goes through
    // the row itself.
    auto set = panelFor (s);

    // The cast also checks the kind of row: Length must be a slider row, and any other kind gives
    // null and stops the test.
    auto* row = dynamic_cast<SliderPropertyComp*> (findRow (set, "Length"));
    ASSERT_NE (row, nullptr);
    row->setValue (420.0);
    EXPECT_EQ (d->length.get(), 420);
    // The row's value is text with a unit, so the number has to be taken out of it before
    // comparing.
    EXPECT_EQ (NumericValueText (row->getValue().toString()).number, 420.0);
}

//==============================================================================
TEST_F (EffectPanelsTest, PitchShiftMenuOfIntervalsSetsEverySelectedShifter)
{
    auto* a = insert<PitchShiftFilter> (0, "pitchShifter");
    auto* b = insert<PitchShiftFilter> (1, "pitchShifter");
    const auto s = selectionOf ({ a, b });
    const auto rows = describeRows (panelFor (s));

    // "Set pitch<p>" starts at column 18, where the Pitch row ends.
    for (const char* r : { "Pitch@0,0,18", "Set pitch<p>@18,0,6", "Type@0,1,14" })
        EXPECT_TRUE (rows.contains (r)) << r << " in " << rows.joinIntoString (" ");

    // The order matters: the undo after the loop takes back the last interval, 7, and expects the
    // -24 before it.
    for (const int semitones : { 12, 0, -24, 7 })
    {
        newTransaction();
        // Menu ids are 65536 + 256 x semitones, so -24 becomes 59392 and 0 becomes 65536. The
        // offset keeps downward intervals positive and "Original pitch" apart from 0, the answer
        // of a dismissed menu.
        responder.menuAnswers.push_back (65536 + 256 * semitones);
        set (s, "Set pitch<p>");
        EXPECT_FLOAT_EQ (a->semitonesUp.get(), (float) semitones);
        EXPECT_FLOAT_EQ (b->semitonesUp.get(), (float) semitones);
    }

    // 27 items in five groups: four separators (items without text).
    const auto& menu = responder.menusShown.back();
    // Separators are counted among the entries shown, so they have to be taken off to get the
    // number of real items.
    int separators = 0;

    for (const auto& t : menu)
        separators += t.isEmpty() ? 1 : 0;

    EXPECT_EQ (separators, 4);
    EXPECT_EQ (menu.size() - separators, 27);
    EXPECT_TRUE (menu.contains ("Original pitch"));

    undo();
    EXPECT_FLOAT_EQ (a->semitonesUp.get(), -24.0f);

    set (s, "Pitch", "-3.5");
    EXPECT_FLOAT_EQ (b->semitonesUp.get(), -3.5f);
    EXPECT_EQ (shownText (get (s, "Pitch")), a->semitonesParameter->valueToString (-3.5f));
    // A typed 40 is limited to the top of the parameter's own range, which the test asks for
    // instead of writing out.
    set (s, "Pitch", "40");
    EXPECT_FLOAT_EQ (a->semitonesUp.get(), a->semitonesParameter->getValueRange().getEnd());
}

TEST_F (EffectPanelsTest, PitchShiftTypeSwitchesTheAlgorithmAndItsSettingsButton)
{
    auto* a = insert<PitchShiftFilter> (0, "pitchShifter");
    auto* b = insert<PitchShiftFilter> (1, "pitchShifter");
    const auto modes = TimeStretcher::getPossibleModes (true);
    ASSERT_EQ (modes.size(), 4);

    // Mode 6 is one that has a settings button; mode 7, chosen below, has none.
    a->mode = 6;
    b->mode = 6;
    EXPECT_TRUE (hasRow (panelFor (selectionOf ({ a })), "Settings<p>"));

    // Selected first, and the count read after that, so a rise can be put down to the change of
    // type.
    manager->select (a, false);
    const int changesBefore = manager->getChangeCount();
    // The row deals in names and the plug-in in mode numbers: the second name in the list is
    // stored as mode 7, so a position in the list is not the mode.
    set (selectionOf ({ a }), "Type", modes[1]);
    EXPECT_EQ (a->mode.get(), 7);
    EXPECT_GT (manager->getChangeCount(), changesBefore);       // selected again: the panel rebuilds
    EXPECT_FALSE (hasRow (panelFor (selectionOf ({ a })), "Settings<p>"));
    EXPECT_EQ (get (selectionOf ({ a }), "Type").toString(), modes[1]);

    set (selectionOf ({ a }), "Type", "no such algorithm");
    // An unknown name is not ignored but stores mode 0. The next line puts mode 6 back, as the
    // settings button is needed again.
    EXPECT_EQ (a->mode.get(), 0);
    a->mode = 6;

    // The settings menu: peak pitch items disabled without formants; M/S goes to both with
    // the first one's other options.
    auto options = b->elastiqueOptions.get();
    // Set on the second shifter alone, to show later whether its options are merged or replaced.
    options.syncStretchAndPitch = true;
    b->elastiqueOptions = options;

    responder.menuAnswers.push_back (2);
    // The first shifter's options, with M/S turned on, are written whole to both. The second
    // therefore loses its own syncStretchAndPitch.
    set (selectionOf ({ a, b }), "Settings<p>");
    EXPECT_TRUE (a->elastiqueOptions.get().stereoMidSide);
    EXPECT_TRUE (b->elastiqueOptions.get().stereoMidSide);
    EXPECT_FALSE (b->elastiqueOptions.get().syncStretchAndPitch);

    // Formants have to be turned on first, since the peak pitch item chosen next is disabled
    // without them.
    responder.menuAnswers.push_back (4);
    set (selectionOf ({ a }), "Settings<p>");
    EXPECT_TRUE (a->elastiqueOptions.get().preserveFormants);
    responder.menuAnswers.push_back (256);
    set (selectionOf ({ a }), "Settings<p>");
    // For the peak pitch items the menu id is the stored length itself, here 256.
    EXPECT_EQ (a->elastiqueOptions.get().peakPitchLength, 256);
    EXPECT_EQ (responder.menusShown.back().size(), 13);      // 11 items and 2 separators
}

TEST_F (EffectPanelsTest, TextTypedIntoARowCannotTakeThePluginOutOfTheRowsRange)
{
    auto* f = insert<LowPassFilter> (0, "lowpass");
    const auto s = selectionOf ({ f });
    auto rows = panelFor (s);
    // Works on the row's own editor, so the limits tested are those met by typing and not those of
    // a direct write to the panel.
    auto* row = dynamic_cast<NumberPropertyComp*> (findRow (rows, "Frequency"));
    ASSERT_NE (row, nullptr);
    auto* editor = row->getEditor();
    ASSERT_NE (editor, nullptr);
    editor->refresh();

    // What the text box hands the slider when the user types, then presses return.
    struct Case { const char* typed; float stored; };
    // "-5" ends at the lower limit of 10. "loud" holds no number and leaves the frequency as it
    // was, so its expected 1234 depends on the case before it.
    const Case cases[] = { { "90000", 22000.0f }, { "-5", 10.0f }, { "1234 Hz", 1234.0f }, { "loud", 1234.0f } };

    for (const auto& c : cases)
    {
        // The synchronous notification makes the slider's listeners run inside this call, so the
        // plug-in can be checked on the next line without running the message loop.
        editor->setValue (editor->getValueFromText (c.typed), juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (f->frequency.get(), c.stored) << c.typed;
    }
}
