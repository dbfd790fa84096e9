// The panels of the built-in reverb, phaser, low-pass / high-pass, delay and chorus.

#include "EffectFilterPanels.h"
#include "FilterPresetComponent.h"
#include "../../properties/SliderPropertyComp.h"
#include "../../widgets/MenuHelpers.h"

#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_ChorusFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_DelayFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_LowPassFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_PhaserFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_PitchShiftFilter.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_ReverbFilter.h>

using namespace quorvelle_engine;

namespace
{

    /** The standard rows, and whether the panel's own rows follow: not when several
        objects of different classes are selected.
    */
    bool startPanel (UIPropertySet& set, const SelectableList& list)
    {
        // Replaces whatever the caller's set held, so this has to run before any other row is
        // added. The standard rows are there even when the result is false. An empty selection
        // gives true, which is why callers still check the first object before using it.
        set = AudioFilterBaseSelectableClass::addStandardFilterProperties (list);
        return list.size() <= 1 || AudioFilterBaseSelectableClass::allOfOneClass (list);
    }

    // A null p makes a slider with no parameter behind it; its value then travels through the
    // panel's getProperty and setProperty alone. The phaser and chorus rows work this way, as does
    // the delay's length. The selection comes from the set, so the set must already be the one
    // startPanel filled.
    void addSlider (UIPropertySet& set, const char* id, const juce::String& tip, AutomatableParameter* p,
                    float minimum, float maximum, int x, int y)
    {
        set.addProperty (new SliderPropertyComp (nullptr, PropertyID (id), tip, set.selection, p, minimum, maximum, 1.0f),
                         x, y, 14, 1);
    }

    /** The preset row of a single selected plug-in, in the cell the effects share. */
    void addPresetRow (UIPropertySet& set, const SelectableList& list, const juce::String& typeName)
    {
        // A preset row belongs to one plug-in, so a multiple selection leaves the cell empty.
        if (list.size() == 1)
            set.addProperty (new FilterPresetComponent (list, typeName), 24, 5, 8, 1);
    }

    juce::var valueWithParameterText (AutomatableParameter& p)
    {
        // Read once so that the number and the text describe the same moment, even if the
        // parameter is moving.
        const float v = p.getCurrentValue();
        return SelectableClassWithPropertyPanel::createValueWithSuffix (v, p.valueToString (v));
    }

    /** Assigns the value to each target's cached value where it differs. */
    template <typename Filter, typename Value>
    void assignWhereDifferent (const SelectableList& list, juce::CachedValue<Value> Filter::* member, Value v)
    {
        // Objects of other classes in the selection are passed over. Value is deduced from both
        // the member and v, so the two must agree exactly: a float member needs its argument cast
        // to float, or the call won't compile.
        for (auto* f : list.template getItemsOfType<Filter>())
            if ((f->*member).get() != v)
                f->*member = v;
    }

    /** Shows a menu of (id, text) items at the button under the mouse; the id chosen or 0. */
    int showChoiceMenu (std::initializer_list<std::pair<int, const char*>> items)
    {
        // The ids aren't mere positions: the tempo menus use a musical length as the id, and their
        // callers calculate directly with the result. An id must therefore never be 0, which
        // stands for a dismissed menu.
        juce::PopupMenu m;

        for (const auto& [id, text] : items)
            addItemWithShortcut (m, TRANS(text), id, 0, nullptr);

        return showMenuAtButtonUnderMouse (m);
    }

    // Shared by the reverb's three methods. The order here is the order of the rows on the panel,
    // and every entry is shown and limited as 0 to 1, so a parameter with another range doesn't
    // fit this table.
    const std::pair<const char*, AutomatableParameter::Ptr ReverbFilter::*> reverbRows[] =
    {
        { "Room Size", &ReverbFilter::roomSizeParameter },
        { "Damping",   &ReverbFilter::dampingParameter },
        { "Wet Mix",   &ReverbFilter::wetParameter },
        { "Dry Mix",   &ReverbFilter::dryParameter },
        { "Width",     &ReverbFilter::widthParameter },
        { "Mode",      &ReverbFilter::modeParameter },
    };
}

// Each id encodes its semitones as 65536 + 256 * semitones, which keeps downward shifts positive
// and distinct from the 0 of a dismissed menu. An octave up is 68608, the original pitch 65536 and
// two octaves down 59392. getSemitonesForPitchMenuId reverses this, so the two must change
// together.
juce::PopupMenu createPitchMenu()
{
    juce::PopupMenu m;
    auto add = [&m] (const juce::String& text, int semitones) { m.addItem (65536 + 256 * semitones, text); };
    // The number in each phrase is a placeholder inside a translation key, swapped after
    // translation so that one key serves several counts. 2 gives "+2 octaves" and -1 gives "-1
    // octave"; the minus sign comes from the number itself, while the plus has to be added.
    auto octaves = [] (int n)
    {
        const auto count = juce::String (n);
        return (n > 0 ? "+" : "") + (std::abs (n) == 1 ? TRANS("1 octave").replace ("1", count)
                                                       : TRANS("33 octaves").replace ("33", count));
    };

    add (octaves (2), 24);
    add (octaves (1), 12);
    m.addSeparator();

    // Runs from high to low and stops at 11, since 12 and 24 are already listed as octaves above.
    // The loop for downward shifts mirrors it.
    for (int s = 11; s >= 1; --s)
        add (getSemitonesAsString (s), s);

    m.addSeparator();
    add (TRANS("Original pitch"), 0);
    m.addSeparator();

    for (int s = -1; s >= -11; --s)
        add (getSemitonesAsString (s), s);

    m.addSeparator();
    add (octaves (-1), -12);
    add (octaves (-2), -24);
    return m;
}

// 68608 gives 12 and 59392 gives -24. A dismissed menu's 0 would give -256, so callers have to
// rule it out first.
float getSemitonesForPitchMenuId (int id)
{
    return (float) (id - 65536) / 256.0f;
}

// Gives the length in seconds of one beat of the time signature's denominator, for the tempo in
// force at the cursor. A result of 0 means it couldn't be worked out, and both tempo menus then
// leave their setting alone.
double getBeatLengthAtCursor (Edit& edit, const EditViewState& view)
{
    auto& tempos = edit.getTempoSequence();
    auto* tempo = tempos.getTempoAt (view.cursorPosition.get());

    if (tempo == nullptr)
        return 0.0;

    // The signature is looked up where this tempo begins, not at the cursor itself.
    auto* sig = tempos.getTimeSigAtBeat (tempo->getStartBeat());

    // These tests also keep the division below from meeting a zero or negative divisor.
    if (sig == nullptr || sig->denominator.get() <= 0 || tempo->getBpm() <= 0.0)
        return 0.0;

    // 240 is four times 60 seconds, so the tempo counts quarter notes. At 120 bpm a denominator of
    // 4 gives 240 / 480 = 0.5 s, and a denominator of 8 gives 0.25 s.
    return 240.0 / (sig->denominator.get() * tempo->getBpm());
}

//==============================================================================
UIPropertySet ReverbFilterSelectableClass::createPropertySet (const SelectableList& list)
{
    UIPropertySet set (list);

    if (! startPanel (set, list))
        return set;

    // Null for an empty selection or one of another class; the reverb's sliders are then left out
    // rather than built on a missing parameter.
    if (auto* r = dynamic_cast<ReverbFilter*> (list.getFirst()))
    {
        int y = 0;

        for (const auto& [id, member] : reverbRows)
            addSlider (set, id, {}, (r->*member).get(), 0.0f, 1.0f, 0, y++);
    }

    addPresetRow (set, list, TRANS("Quorvelle Reverb"));
    addMidiMappingProperties (set, list);
    return set;
}

juce::var ReverbFilterSelectableClass::getProperty (const GetPropertyParams& params)
{
    // With several reverbs selected the rows show the first one's values, although setProperty
    // writes to them all.
    if (auto* r = dynamic_cast<ReverbFilter*> (params.selection.getFirst()))
        for (const auto& [id, member] : reverbRows)
            if (is (params.propertyID, id))
                return valueWithParameterText (*(r->*member));

    return AudioFilterBaseSelectableClass::getProperty (params);
}

void ReverbFilterSelectableClass::setProperty (const SetPropertyParams& params)
{
    for (const auto& [id, member] : reverbRows)
    {
        if (is (params.propertyID, id))
        {
            // The value is read as a number, not as text, and limited once before it goes to every
            // selected reverb: 1.2 becomes 1.
            const float v = juce::jlimit (0.0f, 1.0f, (float) (double) params.value);

            for (auto* r : params.selection.getItemsOfType<ReverbFilter>())
                (r->*member)->setParameter (v, false);

            return;
        }
    }

    AudioFilterBaseSelectableClass::setProperty (params);
}

//==============================================================================
double PhaserFilterSelectableClass::getRateForChoice (int menuId, double beatSeconds)
{
    // Covers a dismissed menu and an unknown beat length in one answer. 0 isn't a usable rate, so
    // the caller has a single test to make and no division by zero can occur.
    if (menuId <= 0 || beatSeconds <= 0.0)
        return 0.0;

    // The ids count 32 to the beat, so menuId / 32 * beatSeconds is the length of one cycle and
    // the rate is its inverse. With a beat of 0.5 s, id 32 gives 2 Hz and id 128, four beats,
    // gives 0.5 Hz.
    return 32.0 / (menuId * beatSeconds);
}

UIPropertySet PhaserFilterSelectableClass::createPropertySet (const SelectableList& list)
{
    UIPropertySet set (list);

    if (! startPanel (set, list))
        return set;

    // No parameter is passed for these three rows because rate, depth and feedback are cached
    // values of the phaser, written through assignWhereDifferent.
    addSlider (set, "Speed", {}, nullptr, 0.01f, 10.0f, 0, 0);
    addSlider (set, "Depth", {}, nullptr, 0.1f, 7.0f, 0, 1);
    addSlider (set, "Feedback", {}, nullptr, 0.0f, 0.99f, 0, 2);
    set.addButtonProperty (PropertyID ("Tempo<p>"), TRANS("Sets the phaser rate based on the current tempo") + "$setphaserfromtempo",
                           3, 14, 0, 4);
    addPresetRow (set, list, TRANS("Quorvelle Phaser"));
    addMidiMappingProperties (set, list);
    return set;
}

juce::var PhaserFilterSelectableClass::getProperty (const GetPropertyParams& params)
{
    const auto& id = params.propertyID;

    if (auto* p = dynamic_cast<PhaserFilter*> (params.selection.getFirst()))
    {
        if (is (id, "Speed"))
            return createValueWithSuffix (p->rate.get(), juce::String (p->rate.get(), 2) + " Hz");

        // Borrows the translated "33 octaves" phrase and swaps in the depth with one decimal, so
        // 2.5 reads "2.5 octaves".
        if (is (id, "Depth"))
            return createValueWithSuffix (p->depth.get(), TRANS("33 octaves").replace ("33", juce::String (p->depth.get(), 1)));

        if (is (id, "Feedback"))
            return createValueWithSuffix (p->feedback.get(), juce::String (juce::roundToInt (p->feedback.get() * 100.0f)) + " %");

        // The tempo row is a button with nothing to show, so an empty value is returned instead of
        // asking the base class.
        if (is (id, "Tempo<p>"))
            return {};
    }

    return AudioFilterBaseSelectableClass::getProperty (params);
}

void PhaserFilterSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& id = params.propertyID;
    const auto& list = params.selection;

    if (is (id, "Speed"))         assignWhereDifferent (list, &PhaserFilter::rate, (float) (double) params.value);
    else if (is (id, "Depth"))    assignWhereDifferent (list, &PhaserFilter::depth, (float) (double) params.value);
    else if (is (id, "Feedback")) assignWhereDifferent (list, &PhaserFilter::feedback, (float) (double) params.value);
    else if (is (id, "Tempo<p>"))
    {
        // The menu needs the edit for its tempo and the view state for the cursor. Without both,
        // no menu is opened.
        if (params.editViewState == nullptr || params.edit == nullptr)
            return;

        // Each id is the cycle length in 32nds of a beat, as getRateForChoice expects: 1/8 beat is
        // 4 and 16 beats is 512. A new entry has to follow the same scale.
        const int choice = showChoiceMenu ({ { 4,   "Set rate length to 1/8 beat" },
                                             { 8,   "Set rate length to 1/4 beat" },
                                             { 16,  "Set rate length to 1/2 beat" },
                                             { 32,  "Set rate length to 1 beat" },
                                             { 64,  "Set rate length to 2 beats" },
                                             { 96,  "Set rate length to 3 beats" },
                                             { 128, "Set rate length to 4 beats" },
                                             { 192, "Set rate length to 6 beats" },
                                             { 256, "Set rate length to 8 beats" },
                                             { 512, "Set rate length to 16 beats" } });

        if (const double rate = getRateForChoice (choice, getBeatLengthAtCursor (*params.edit, *params.editViewState)); rate > 0.0)
            assignWhereDifferent (list, &PhaserFilter::rate, (float) rate);
    }
    else
    {
        AudioFilterBaseSelectableClass::setProperty (params);
    }
}

//==============================================================================
UIPropertySet LowPassFilterSelectableClass::createPropertySet (const SelectableList& list)
{
    UIPropertySet set (list);

    if (! startPanel (set, list))
        return set;

    // The frequency row is tied to a parameter when exactly one filter is selected. With several
    // it gets null, and edits still reach them all through setProperty.
    auto* single = list.size() == 1 ? dynamic_cast<LowPassFilter*> (list.getFirst()) : nullptr;

    set.addNumberProperty (PropertyID ("Frequency"), TRANS("Cut-off frequency"), 0, 0, 20, 10.0, 22000.0, 1.0, 4.0f, 0.5,
                           false, single != nullptr ? single->frequencyParameter : nullptr);
    set.addToggleButtonProperty (PropertyID ("Low-pass"), TRANS("Use low-pass mode"), 3, 0, 2, 6);
    set.addToggleButtonProperty (PropertyID ("High-pass"), TRANS("Use high-pass mode"), 3, 0, 3, 6);
    addMidiMappingProperties (set, list);
    return set;
}

juce::var LowPassFilterSelectableClass::getProperty (const GetPropertyParams& params)
{
    const auto& id = params.propertyID;

    if (auto* f = dynamic_cast<LowPassFilter*> (params.selection.getFirst()))
    {
        if (is (id, "Frequency"))   return valueWithParameterText (*f->frequencyParameter);
        // Any mode other than "highpass" counts as low-pass, so one of the two toggles is lit and
        // never both, whatever text the mode holds.
        if (is (id, "Low-pass"))    return f->mode.get() != "highpass";
        if (is (id, "High-pass"))   return f->mode.get() == "highpass";
    }

    return AudioFilterBaseSelectableClass::getProperty (params);
}

void LowPassFilterSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& id = params.propertyID;
    const auto filters = params.selection.getItemsOfType<LowPassFilter>();

    if (is (id, "Frequency"))
    {
        for (auto* f : filters)
            f->frequencyParameter->setParameter (f->frequencyParameter->stringToValue (params.value.toString()), false);
    }
    else if (is (id, "Low-pass") || is (id, "High-pass"))
    {
        // The mode comes from which toggle was clicked; the value sent with the click isn't
        // consulted.
        const juce::String mode (is (id, "Low-pass") ? "lowpass" : "highpass");

        // The two toggles are a radio pair: a click always selects its mode. Clicking the
        // mode already set changes nothing, yet its toggle has put its own light out, so
        // the rows are told to read the mode again.
        for (auto* f : filters)
        {
            // The qualified call in the else branch runs Selectable's own changed(), bypassing any
            // override in the filter's class.
            if (f->mode.get() != mode)
                f->mode = mode;
            else
                f->Selectable::changed();
        }
    }
    else
    {
        AudioFilterBaseSelectableClass::setProperty (params);
    }
}

//==============================================================================
int DelayFilterSelectableClass::getLengthForChoice (int menuId, double beatSeconds)
{
    // The ids count 960 to the beat, and 1.0416666666666667 is 1000 / 960, which turns them into
    // milliseconds. With a beat of 0.5 s, 960 gives 500 ms and 240 gives 125 ms. The result stays
    // within 1 and maxLengthMs, so a long choice at a slow tempo ends at the maximum.
    return juce::jlimit (1, DelayFilter::maxLengthMs, juce::roundToInt (menuId * 1.0416666666666667 * beatSeconds));
}

UIPropertySet DelayFilterSelectableClass::createPropertySet (const SelectableList& list)
{
    UIPropertySet set (list);

    if (! startPanel (set, list))
        return set;

    // Feedback and amount are tied to their parameters for a single delay only. Length has no
    // parameter in either case, being a cached whole number of milliseconds.
    auto* single = list.size() == 1 ? dynamic_cast<DelayFilter*> (list.getFirst()) : nullptr;

    addSlider (set, "Length", {}, nullptr, 1.0f, (float) DelayFilter::maxLengthMs, 0, 0);
    addSlider (set, "Feedback", {}, single != nullptr ? single->feedbackParameter.get() : nullptr, -30.0f, 0.0f, 0, 1);
    set.addButtonProperty (PropertyID ("Tempo<p>"), TRANS("Sets the delay speed based on the edit's tempo") + "$setdelayspeedfromtempo",
                           3, 14, 0, 4);
    addSlider (set, "Amount", TRANS("Wet/Dry mix"), single != nullptr ? single->mixParameter.get() : nullptr, 0.0f, 1.0f, 0, 2);
    addPresetRow (set, list, TRANS("Quorvelle Delay"));
    addMidiMappingProperties (set, list);
    return set;
}

juce::var DelayFilterSelectableClass::getProperty (const GetPropertyParams& params)
{
    const auto& id = params.propertyID;

    // Answered before looking at the selection, since the button has no value whatever is
    // selected.
    if (is (id, "Tempo<p>"))
        return {};

    if (auto* d = dynamic_cast<DelayFilter*> (params.selection.getFirst()))
    {
        if (is (id, "Length"))      return createValueWithSuffix ((float) d->length.get(), juce::String (d->length.get()) + " ms");
        if (is (id, "Feedback"))    return valueWithParameterText (*d->feedbackParameter);
        if (is (id, "Amount"))      return valueWithParameterText (*d->mixParameter);
    }

    return AudioFilterBaseSelectableClass::getProperty (params);
}

void DelayFilterSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& id = params.propertyID;
    const auto& list = params.selection;
    const auto delays = list.getItemsOfType<DelayFilter>();

    if (is (id, "Length"))
    {
        // The slider delivers a fraction, while the length is a whole number: 250.6 is stored as
        // 251. The limits match those of the tempo menu, so both routes give lengths in the same
        // range.
        assignWhereDifferent (list, &DelayFilter::length,
                              juce::jlimit (1, DelayFilter::maxLengthMs, juce::roundToInt ((double) params.value)));
    }
    else if (is (id, "Feedback"))
    {
        // Feedback arrives as text for the parameter to parse, unlike the amount below, which is
        // taken directly as a number.
        for (auto* d : delays)
            d->feedbackParameter->setParameter (d->feedbackParameter->stringToValue (params.value.toString()), false);
    }
    else if (is (id, "Amount"))
    {
        for (auto* d : delays)
            d->mixParameter->setParameter ((float) (double) params.value, false);
    }
    else if (is (id, "Tempo<p>"))
    {
        if (params.editViewState == nullptr || params.edit == nullptr)
            return;

        // Each id is the length in 960ths of a beat, a count that divides evenly for the thirds,
        // sixths and twelfths too: 1/12 beat is 80 and 2/3 beat is 640.
        const int choice = showChoiceMenu ({ { 30,   "Set delay length to 1/32 beat" },
                                             { 60,   "Set delay length to 1/16 beat" },
                                             { 80,   "Set delay length to 1/12 beat" },
                                             { 120,  "Set delay length to 1/8 beat" },
                                             { 160,  "Set delay length to 1/6 beat" },
                                             { 240,  "Set delay length to 1/4 beat" },
                                             { 320,  "Set delay length to 1/3 beat" },
                                             { 480,  "Set delay length to 1/2 beat" },
                                             { 640,  "Set delay length to 2/3 beat" },
                                             { 720,  "Set delay length to 3/4 beat" },
                                             { 960,  "Set delay length to 1 beat" },
                                             { 1920, "Set delay length to 2 beats" } });

        // Both this test and the one on the beat length are needed because getLengthForChoice
        // never returns less than 1. A dismissed menu or a missing tempo would otherwise set the
        // delay to 1 ms.
        if (choice > 0)
        {
            const double beat = getBeatLengthAtCursor (*params.edit, *params.editViewState);

            if (beat > 0.0)
                assignWhereDifferent (list, &DelayFilter::length, getLengthForChoice (choice, beat));
        }
    }
    else
    {
        AudioFilterBaseSelectableClass::setProperty (params);
    }
}

//==============================================================================
UIPropertySet ChorusFilterSelectableClass::createPropertySet (const SelectableList& list)
{
    UIPropertySet set (list);

    if (! startPanel (set, list))
        return set;

    // The chorus keeps all four settings as cached values, so no slider here is given a parameter,
    // even for a single selection.
    addSlider (set, "Depth", TRANS("Depth by which the chorus' delay oscillates"), nullptr, 0.1f, ChorusFilter::maxDepthMs, 0, 0);
    addSlider (set, "Speed", TRANS("Chorus oscillator speed"), nullptr, 0.1f, 10.0f, 0, 1);
    addSlider (set, "Width", TRANS("Stereo width of the chorus"), nullptr, 0.0f, 1.0f, 0, 2);
    addSlider (set, "Amount", TRANS("Wet/Dry mix"), nullptr, 0.0f, 1.0f, 0, 3);
    addPresetRow (set, list, TRANS("Quorvelle Chorus"));
    addMidiMappingProperties (set, list);
    return set;
}

juce::var ChorusFilterSelectableClass::getProperty (const GetPropertyParams& params)
{
    const auto& id = params.propertyID;

    if (auto* c = dynamic_cast<ChorusFilter*> (params.selection.getFirst()))
    {
        if (is (id, "Depth"))   return createValueWithSuffix (c->depthMs.get(), juce::String (c->depthMs.get(), 1) + " ms");
        if (is (id, "Speed"))   return createValueWithSuffix (c->speedHz.get(), juce::String (c->speedHz.get(), 1) + " Hz");
        // Width and amount are stored as proportions and shown as whole percentages, so 0.256
        // reads "26%" while the number passed along stays 0.256.
        if (is (id, "Width"))   return createValueWithSuffix (c->width.get(), juce::String (juce::roundToInt (100.0f * c->width.get())) + "%");
        if (is (id, "Amount"))  return createValueWithSuffix (c->mixProportion.get(),
                                                              juce::String (juce::roundToInt (100.0f * c->mixProportion.get())) + "% " + TRANS("Wet"));
    }

    return AudioFilterBaseSelectableClass::getProperty (params);
}

void ChorusFilterSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& id = params.propertyID;
    const auto& list = params.selection;
    // Converted before the id is known. Ids that aren't the chorus's own are unaffected, as the
    // base class receives the untouched params.
    const float v = (float) (double) params.value;

    if (is (id, "Depth"))         assignWhereDifferent (list, &ChorusFilter::depthMs, v);
    else if (is (id, "Speed"))    assignWhereDifferent (list, &ChorusFilter::speedHz, v);
    else if (is (id, "Width"))    assignWhereDifferent (list, &ChorusFilter::width, v);
    else if (is (id, "Amount"))   assignWhereDifferent (list, &ChorusFilter::mixProportion, v);
    else                          AudioFilterBaseSelectableClass::setProperty (params);
}

//==============================================================================
int PitchShiftFilterSelectableClass::getModeForChoice (const juce::String& text)
{
    // The choice is matched by its text, and its position in this list decides the mode number. A
    // change to the order of the list would therefore change the modes chosen.
    const int index = TimeStretcher::getPossibleModes (false).indexOf (text);

    // Positions 0 to 3 become modes 6 to 9, so the third name gives 8. The fifth name gives 5, and
    // anything else, including a name that isn't found, gives 0.
    if (index >= 0 && index < 4)
        return 6 + index;

    return index == 4 ? 5 : 0;
}

UIPropertySet PitchShiftFilterSelectableClass::createPropertySet (const SelectableList& list)
{
    UIPropertySet set (list);

    if (! startPanel (set, list))
        return set;

    // The pitch row is tied to the first shifter's parameter even when several are selected, while
    // setProperty applies an edit to them all.
    auto* p = dynamic_cast<PitchShiftFilter*> (list.getFirst());

    set.addNumberProperty (PropertyID ("Pitch"), {}, 0, 0, 18, -24.0, 24.0, 0.01, 3.0f, 1.0, false,
                           p != nullptr ? p->semitonesParameter : nullptr);
    set.addButtonProperty (PropertyID ("Set pitch<p>"), TRANS("Sets the pitch in musical terms"), 3, 18, 0, 6);

    const auto modes = TimeStretcher::getPossibleModes (true);

    // With a single mode there is nothing to choose, so the type row and its settings button are
    // both left out.
    if (modes.size() > 1)
    {
        set.addChoiceProperty (PropertyID ("Type"), modes, TRANS("The type of pitch-shifting algorithm to use"), 0, 1, 14);

        // The button depends on the first shifter's mode when the panel is built. A change of mode
        // therefore needs a rebuild, which the "Type" branch of setProperty asks for.
        if (p != nullptr && p->mode.get() == 6)
            set.addButtonProperty (PropertyID ("Settings<p>"), TRANS("Time-stretch algorithm options to use for this clip"), 3, 14, 1, 4);
    }

    addMidiMappingProperties (set, list);
    return set;
}

juce::var PitchShiftFilterSelectableClass::getProperty (const GetPropertyParams& params)
{
    const auto& id = params.propertyID;

    // Neither button has a value to show, so both give an empty one.
    if (is (id, "Set pitch<p>") || is (id, "Settings<p>"))
        return {};

    if (auto* p = dynamic_cast<PitchShiftFilter*> (params.selection.getFirst()))
    {
        if (is (id, "Pitch"))   return valueWithParameterText (*p->semitonesParameter);
        if (is (id, "Type"))    return TimeStretcher::getNameOfMode (p->mode.get());
    }

    return AudioFilterBaseSelectableClass::getProperty (params);
}

void PitchShiftFilterSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& id = params.propertyID;
    const auto targets = params.selection.getItemsOfType<PitchShiftFilter>();

    if (is (id, "Pitch"))
    {
        for (auto* p : targets)
            p->semitonesParameter->setParameter (p->semitonesParameter->stringToValue (params.value.toString()), false);
    }
    else if (is (id, "Set pitch<p>"))
    {
        const int result = showMenuAtButtonUnderMouse (createPitchMenu());

        // 0 is a dismissed menu and would decode to -256 semitones. Real entries, downward ones
        // included, are all above 0.
        if (result > 0)
            for (auto* p : targets)
                p->semitonesParameter->setParameter (getSemitonesForPitchMenuId (result), false);
    }
    else if (is (id, "Type"))
    {
        const int mode = getModeForChoice (params.value.toString());

        // The targets were gathered into their own list beforehand, so the selection changes made
        // inside this loop don't alter what it walks through.
        for (auto* p : targets)
        {
            if (p->mode.get() != mode)
                p->mode = mode;

            // Selected again so that the panel is rebuilt with or without its settings
            // button (a selection of the shifter alone is only told that it changed).
            for (auto* manager : SelectionManager::getAllSelectionManagers())
            {
                if (! manager->isSelected (p))
                    continue;

                if (manager->getNumObjectsSelected() == 1)
                    manager->selectionChanged();
                else
                    manager->select (p, false);
            }
        }
    }
    else if (is (id, "Settings<p>"))
    {
        if (targets.isEmpty())
            return;

        // The first shifter's options fill in the menu and serve as the starting point for
        // everyone's new settings.
        auto options = targets.getFirst()->elastiqueOptions.get();
        const bool formants = options.preserveFormants;

        juce::PopupMenu m;
        m.addItem (1, TRANS("Stereo Mode: L/R"), true, ! options.stereoMidSide);
        m.addItem (2, TRANS("Stereo Mode: M/S"), true, options.stereoMidSide);
        m.addSeparator();
        m.addItem (3, TRANS("Synchronize Timestretch / Pitchshift"), true, options.syncStretchAndPitch);
        m.addItem (4, TRANS("Preserve Formants"), true, formants);
        m.addSeparator();

        // The id of each entry is the peak length itself, so the choice can be stored directly.
        // The smallest, 8, stays clear of the fixed items 1 to 4; further fixed items must keep
        // below 8.
        const std::pair<int, const char*> peaks[] = { { 512, "Peak Pitch: E2 / 86Hz" },   { 256, "Peak Pitch: E3 / 172Hz" },
                                                      { 128, "Peak Pitch: E4 / 344Hz" },  { 64, "Peak Pitch: E5 / 689Hz" },
                                                      { 32, "Peak Pitch: E6 / 1378Hz" },  { 16, "Peak Pitch: E7 / 2756Hz" },
                                                      { 8, "Peak Pitch: E8 / 5512Hz" } };

        // The peak entries can be picked only while formants are preserved, and the current length
        // is ticked either way.
        for (const auto& [length, text] : peaks)
            m.addItem (length, TRANS(text), formants, options.peakPitchLength == length);

        const int result = showMenuAtButtonUnderMouse (m);

        // Items 1 and 2 set the stereo mode outright, so choosing the ticked one changes nothing,
        // whereas 3 and 4 flip their option.
        switch (result)
        {
            case 0:     return;
            case 1:     options.stereoMidSide = false; break;
            case 2:     options.stereoMidSide = true; break;
            case 3:     options.syncStretchAndPitch = ! options.syncStretchAndPitch; break;
            case 4:     options.preserveFormants = ! options.preserveFormants; break;
            // Peak lengths start at 8, and the test keeps a smaller id from being stored as a
            // length.
            default:    if (result >= 8) options.peakPitchLength = result; break;
        }

        // The whole set of options is copied, not just the one changed. Other selected shifters
        // therefore take on the first one's remaining options as well, and those that already
        // match aren't written to.
        for (auto* p : targets)
            if (p->elastiqueOptions.get() != options)
                p->elastiqueOptions = options;
    }
    else
    {
        AudioFilterBaseSelectableClass::setProperty (params);
    }
}
