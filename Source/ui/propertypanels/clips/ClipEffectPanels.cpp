// The clip-effect panels: make mono, normalise and step volume.

#include "ClipEffectPanels.h"
#include "StepChannelPropertyPanel.h"
#include "../../properties/ChoicePropertyComp.h"
#include "../../widgets/TextHelpers.h"

#include <quorvelle_engine/model/clips/quorvelle_ClipEffectTypes.h>

using namespace quorvelle_engine;

namespace
{

    // The divisors of a beat behind the step-length choices. The array index links three things:
    // getStepLengthChoices builds the text at each index, getStepLengthInBeats finds the index
    // from the text, and getProperty finds it from the stored length. An entry added or moved here
    // therefore carries through to all three, as long as they go on sharing this array.
    constexpr int stepDivisions[] = { 1, 2, 3, 4, 6, 8, 9, 12, 16, 24, 32, 64 };
}

//==============================================================================
juce::StringArray MakeMonoEffectSelectableClass::getChoices()
{
    // The position in this list is the value stored in the effect's channels, so "Use left channel
    // only" stands for 1. Reordering the entries would change the meaning of values already
    // stored.
    return { TRANS("Use average of all channels"), TRANS("Use left channel only"), TRANS("Use right channel only") };
}

UIPropertySet MakeMonoEffectSelectableClass::createPropertySet (const SelectableList& list)
{
    UIPropertySet set (list);
    set.addProperty (new ChoicePropertyComp (PropertyID ("Make mono"), {}, list, getChoices(), nullptr), 0, 0, 16);
    return set;
}

juce::var MakeMonoEffectSelectableClass::getProperty (const GetPropertyParams& params)
{
    // Only the first make-mono effect of the selection is shown, while setProperty writes to all
    // of them.
    auto* e = params.selection.getItemsOfType<MakeMonoEffect>().getFirst();

    if (e == nullptr || ! is (params.propertyID, "Make mono"))
        return {};

    // An index outside the list gives an empty string, because StringArray's operator[] checks its
    // range.
    return getChoices()[e->channels.get()];
}

void MakeMonoEffectSelectableClass::setProperty (const SetPropertyParams& params)
{
    if (! is (params.propertyID, "Make mono"))
        return;

    // The text is matched against the same translated list that filled the row, so the index found
    // is the channels value itself.
    const int index = getChoices().indexOf (params.value.toString());

    // The row sends only its own choices; any other text leaves the effects alone.
    if (index < 0)
        return;

    // Effects that already hold the index are skipped, so they see no needless write.
    for (auto* e : params.selection.getItemsOfType<MakeMonoEffect>())
        if (e->channels.get() != index)
            e->channels = index;
}

//==============================================================================
UIPropertySet NormaliseEffectSelectableClass::createPropertySet (const SelectableList& list)
{
    UIPropertySet set (list);
    set.addNumberProperty (PropertyID ("Peak level"), TRANS("The maximum level for the new file"), 0, 0, 16,
                           -60.0, 0.0, 0.1, 4.0f, 1.0, false);
    return set;
}

juce::var NormaliseEffectSelectableClass::getProperty (const GetPropertyParams& params)
{
    auto* e = params.selection.getItemsOfType<NormaliseEffect>().getFirst();

    if (e == nullptr || ! is (params.propertyID, "Peak level"))
        return {};

    const double level = e->level.get();
    // The value carries both the plain number and the gain text to show for it.
    return createValueWithSuffix ((float) level, getGainText (level, 1, -100.0));
}

void NormaliseEffectSelectableClass::setProperty (const SetPropertyParams& params)
{
    // An ID other than "Peak level" must stop here, or its value would be written as a level.
    if (! is (params.propertyID, "Peak level"))
        return;

    const double v = (double) params.value;

    for (auto* e : params.selection.getItemsOfType<NormaliseEffect>())
        if (e->level.get() != v)
            e->level = v;
}

//==============================================================================
juce::StringArray StepVolumeEffectSelectableClass::getStepLengthChoices()
{
    juce::StringArray choices;

    // The texts follow the order of stepDivisions: 1 gives "1 beat" and 4 gives "1/4 beat". They
    // are not translated, and getStepLengthInBeats has to match them exactly.
    for (int d : stepDivisions)
        choices.add (d == 1 ? juce::String ("1 beat") : "1/" + juce::String (d) + " beat");

    return choices;
}

double StepVolumeEffectSelectableClass::getStepLengthInBeats (const juce::String& text)
{
    const int index = getStepLengthChoices().indexOf (text);
    // "1/4 beat" is at index 3, where the divisor is 4, so the result is 0.25. The 0 for unknown
    // text can't clash with a real choice, since each of those is above zero.
    return index < 0 ? 0.0 : 1.0 / stepDivisions[index];
}

UIPropertySet StepVolumeEffectSelectableClass::createPropertySet (const SelectableList& list)
{
    UIPropertySet set (list);
    set.addProperty (new ChoicePropertyComp (PropertyID ("Step Length"), TRANS("Change the length of the notes"), list,
                                             getStepLengthChoices(), nullptr), 0, 0, 16);
    set.addNumberProperty (PropertyID ("Crossfade Time"), TRANS("Number of milliseconds to crossfade between steps"), 0, 1, 16,
                           0.0, 500.0, 1.0, 4.0f, 1.0, false);
    // This row and the shift row below are also given this object, besides the selection.
    set.addProperty (new StepClipChannelSelectableClass::NoteTogglerPropertyComponent (list, *this), 0, 2, 16, 1);
    set.addButtonProperty (PropertyID ("Clear Channel"), TRANS("Clear all notes in this channel"), 3, 16, 0, 8);
    set.addButtonProperty (PropertyID ("Randomise Channel"), TRANS("Randomise the notes in this channel"), 1, 16, 1, 8);
    set.addProperty (new StepClipChannelSelectableClass::ShiftNotesPropertyComponent (list, *this), 16, 2, 8, 1);
    return set;
}

juce::var StepVolumeEffectSelectableClass::getProperty (const GetPropertyParams& params)
{
    auto* e = params.selection.getItemsOfType<StepVolumeEffect>().getFirst();

    if (e == nullptr)
        return {};

    if (is (params.propertyID, "Step Length"))
    {
        // The exact comparison of doubles works for lengths set through this panel, because
        // getStepLengthInBeats does the same division: 1.0 / 3 gives the same bits both times. A
        // length that is merely close to a choice doesn't match.
        for (int i = 0; i < (int) std::size (stepDivisions); ++i)
            if (e->noteLength.get() == 1.0 / stepDivisions[i])
                return getStepLengthChoices()[i];

        // A length that is none of the choices gives empty text rather than the nearest choice.
        return juce::String();
    }

    if (is (params.propertyID, "Crossfade Time"))
    {
        // The effect keeps seconds and the row shows milliseconds, so 0.02 is shown as 20.
        // setProperty does the reverse.
        const double ms = e->crossfadeLength.get() * 1000.0;
        return createValueWithSuffix ((float) ms, juce::String (ms, 0) + " ms");
    }

    return {};
}

void StepVolumeEffectSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& id = params.propertyID;

    // Each branch runs once for each selected step-volume effect; items of other types are left
    // out by getItemsOfType.
    for (auto* e : params.selection.getItemsOfType<StepVolumeEffect>())
    {
        if (is (id, "Step Length"))
        {
            const double beats = getStepLengthInBeats (params.value.toString());

            // Zero beats means that the text was not a known choice, and the effect then keeps its
            // length.
            if (beats > 0.0 && e->noteLength.get() != beats)
                e->noteLength = beats;
        }
        else if (is (id, "Crossfade Time"))
        {
            const double seconds = (double) params.value * 0.001;

            if (e->crossfadeLength.get() != seconds)
                e->crossfadeLength = seconds;
        }
        else if (is (id, "Note On Every"))
        {
            // Text without a leading number converts to 0, so this test drops it along with zero
            // and negative counts.
            if (const int n = (int) params.value; n >= 1)
                e->setEveryNthNote (n);
        }
        else if (is (id, "Clear Channel"))
        {
            // The three actions from here on have no stored value to compare with, so they run
            // each time they are sent. For clear and randomise the value itself is ignored.
            e->writePatternBits ({});
        }
        else if (is (id, "Randomise Channel"))
        {
            e->randomiseNotes();
        }
        else if (is (id, "Shift Notes"))
        {
            e->shiftNotes ((bool) params.value);
        }
    }
}
