// The MIDI patch bay, MIDI modifier, level meter and freeze point panels.

#include "MidiAndMeterFilterPanels.h"
#include "EffectFilterPanels.h"
#include "../../widgets/BigHorizontalLevelMeterHolder.h"
#include "../../widgets/MenuHelpers.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/internal/quorvelle_FreezePointFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_LevelMeterFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_MidiModifierFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_MidiPatchBayFilter.h>

using namespace quorvelle_engine;

namespace
{

    /** The channel (0..) a patch-bay row id names, or -1 for an id that is not a number. */
    int getChannelOfRow (const PropertyID& id)
    {
        // The digits are checked first because getIntValue() returns 0 for ordinary words, which
        // would pass for a row number. "12" gives 12 and "Reset All" gives -1. There is no upper
        // limit here, so callers must reject numbers above 16 themselves.
        const auto text = translateLabel (id);
        return text.isNotEmpty() && text.containsOnly ("0123456789") ? text.getIntValue() : -1;
    }

    bool isFrozenIndividually (FreezePointFilter& f)
    {
        // A filter that is not on an audio track fails the cast and counts as not frozen.
        auto* track = dynamic_cast<AudioTrack*> (f.getEdit().getTrackContainingFilter (&f));
        return track != nullptr && track->isFrozen (1);
    }
}

//==============================================================================
juce::StringArray MidiPatchBayFilterSelectableClass::getChoices()
{
    // The position in this list equals the value stored in the mapping table: 0 blocks the
    // channel, and 1 to 16 name the channel it is sent to.
    juce::StringArray choices (TRANS("Block channel"));

    for (int i = 1; i <= 16; ++i)
        choices.add (juce::String (i));

    return choices;
}

UIPropertySet MidiPatchBayFilterSelectableClass::createPropertySet (const SelectableList& list)
{
    auto set = addStandardFilterProperties (list);

    // A mixed selection, or one with no patch bay in it, gets the standard rows only.
    if ((list.size() > 1 && ! allOfOneClass (list)) || list.getItemsOfType<MidiPatchBayFilter>().isEmpty())
        return set;

    const auto choices = getChoices();

    // The sixteen rows are laid out in four groups of four. Channel 6, for example, gets 8 * (5 /
    // 4) = 8 and 5 % 4 = 1, the second place in the second group.
    for (int s = 1; s <= 16; ++s)
        set.addChoiceProperty (PropertyID (juce::String (s)), choices, {}, 8 * ((s - 1) / 4), (s - 1) % 4, 8);

    set.addButtonProperty (PropertyID ("Reset All"), TRANS("Resets all the mappings so no channel modifications are made"), 3, 0, 7, 4);
    set.addButtonProperty (PropertyID ("Block All"), TRANS("Blocks all channels"), 3, 4, 7, 4);
    return set;
}

juce::var MidiPatchBayFilterSelectableClass::getProperty (const GetPropertyParams& params)
{
    // Buttons have no value to show.
    if (is (params.propertyID, "Reset All") || is (params.propertyID, "Block All"))
        return {};

    if (const int s = getChannelOfRow (params.propertyID); s >= 0)
    {
        auto* bay = dynamic_cast<MidiPatchBayFilter*> (params.selection.getFirst());

        // The row number is checked before it is used as an index into the table.
        if (bay == nullptr || s > 16)
            return {};

        // The table is indexed by the channel number itself, not by the number less one. An entry
        // above 16 is shown as 16, and zero or a negative entry is shown as blocked.
        const int e = bay->getMappings()[(size_t) s];
        return e > 0 ? juce::String (std::min (e, 16)) : TRANS("Block Channel");
    }

    return AudioFilterBaseSelectableClass::getProperty (params);
}

void MidiPatchBayFilterSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto bays = params.selection.getItemsOfType<MidiPatchBayFilter>();
    const auto& id = params.propertyID;

    if (is (id, "Reset All") || is (id, "Block All"))
    {
        // The table starts with every entry at zero, which is already the result for "Block All".
        // "Reset All" then maps each channel to itself, so 5 goes to 5.
        MidiPatchBayFilter::MidiMappingTable table {};

        if (is (id, "Reset All"))
            for (int i = 1; i <= 16; ++i)
                table[(size_t) i] = (juce::int8) i;

        // The same table replaces the whole mapping of every selected patch bay.
        for (auto* b : bays)
            b->setMappings (table);

        return;
    }

    if (const int s = getChannelOfRow (id); s >= 0)
    {
        // The choice arrives as its text. "7" gives 7, and the blocking choice, having no leading
        // digits, gives 0, which is the value that blocks a channel.
        const int v = params.value.toString().getIntValue();

        // Out-of-range numbers are refused before the table is indexed and before the value is
        // narrowed to eight bits.
        if (s > 16 || v < 0 || v > 16)
            return;

        for (auto* b : bays)
        {
            // Each patch bay's own table is copied, changed and written back, so bays selected
            // together keep their differences on the other channels.
            auto table = b->getMappings();
            table[(size_t) s] = (juce::int8) v;

            // Entries a stored table held outside the channels are blocked by any change.
            for (int i = 1; i <= 16; ++i)
                if (table[(size_t) i] < 0 || table[(size_t) i] > 16)
                    table[(size_t) i] = 0;

            b->setMappings (table);
        }

        return;
    }

    AudioFilterBaseSelectableClass::setProperty (params);
}

//==============================================================================
UIPropertySet MidiModifierFilterSelectableClass::createPropertySet (const SelectableList& list)
{
    auto set = addStandardFilterProperties (list);

    if (list.size() > 1 && ! allOfOneClass (list))
        return set;

    // This is null when the first selected item is not a MIDI modifier. The row is still added,
    // but with no parameter attached.
    auto* first = dynamic_cast<MidiModifierFilter*> (list.getFirst());
    set.addNumberProperty (PropertyID ("Pitch"), {}, 0, 0, 18, -36.0, 36.0, 0.01, 3.0f, 1.0, false,
                           first != nullptr ? first->semitonesParam : nullptr);
    // The id must stay the same, "<p>" included, in getProperty() and setProperty(), which
    // recognise the button by it.
    set.addButtonProperty (PropertyID ("Set pitch<p>"), TRANS("Sets the pitch in musical terms"), 3, 18, 0, 6);
    addMidiMappingProperties (set, list);
    return set;
}

juce::var MidiModifierFilterSelectableClass::getProperty (const GetPropertyParams& params)
{
    if (is (params.propertyID, "Set pitch<p>"))
        return {};

    // If the modifier or its parameter is null, the request falls through to the base class.
    if (auto* m = dynamic_cast<MidiModifierFilter*> (params.selection.getFirst()))
        if (is (params.propertyID, "Pitch") && m->semitonesParam != nullptr)
        {
            const float v = m->semitonesParam->getCurrentValue();
            // The parameter formats its own value, so the row shows the same wording that
            // setProperty() hands back to stringToValue().
            return createValueWithSuffix (v, m->semitonesParam->valueToString (v));
        }

    return AudioFilterBaseSelectableClass::getProperty (params);
}

void MidiModifierFilterSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto modifiers = params.selection.getItemsOfType<MidiModifierFilter>();

    // Typed text and menu choices share this path. Each selected modifier parses the text with its
    // own parameter, and one without a parameter is skipped.
    auto setFromText = [&modifiers] (const juce::String& text)
    {
        for (auto* m : modifiers)
            if (auto* p = m->semitonesParam)
                p->setParameter (p->stringToValue (text), false);
    };

    if (is (params.propertyID, "Pitch"))
    {
        setFromText (params.value.toString());
    }
    else if (is (params.propertyID, "Set pitch<p>"))
    {
        // A result of zero or less means nothing was chosen, and the pitch stays as it was.
        if (const int result = showMenuAtButtonUnderMouse (createPitchMenu()); result > 0)
            setFromText (juce::String ((double) getSemitonesForPitchMenuId (result), 0));
    }
    else
    {
        AudioFilterBaseSelectableClass::setProperty (params);
    }
}

//==============================================================================
juce::StringArray LevelMeterFilterSelectableClass::getModeNames()
{
    // The order is the measurer's mode number: getProperty() indexes this list by mode, and
    // setProperty() stores the index it finds. Reordering the names would select the wrong modes.
    return { TRANS("Peak"), TRANS("RMS"), TRANS("Sum & difference") };
}

UIPropertySet LevelMeterFilterSelectableClass::createPropertySet (const SelectableList& list)
{
    // The mode, MIDI and meter rows are offered only for a single selection. Several meters get
    // the standard rows instead.
    if (list.size() > 1)
        return addStandardFilterProperties (list);

    UIPropertySet set (list);
    set.addChoiceProperty (PropertyID ("Meter mode"), getModeNames(), TRANS("Sets the mode for this meter"), 0, 0, 12);
    set.addToggleButtonProperty (PropertyID ("Show MIDI activity"), TRANS("Determines if MIDI activity is show on the meter"),
                                 3, 0, 1, 12);
    set.addButtonProperty (PropertyID ("Delete"), TRANS("Deletes this level meter"), 2, 24, 0, 8);

    if (auto* meter = dynamic_cast<LevelMeterFilter*> (list.getFirst()))
    {
        // A meter's name is its tooltip.
        auto* comp = new HorizontalLevelMeterComp (meter->measurer, TRANS("Level Meter") + "$biglevelmeter", true);
        set.addProperty (new BigHorizontalLevelMeterHolder (comp, false), 0, 6, 32, 2);
    }

    return set;
}

juce::var LevelMeterFilterSelectableClass::getProperty (const GetPropertyParams& params)
{
    if (auto* meter = dynamic_cast<LevelMeterFilter*> (params.selection.getFirst()))
    {
        if (is (params.propertyID, "Show MIDI activity"))
            return meter->showMidi.get();

        // A mode outside 0 to 2 has no name here, so the request goes on to the base class.
        if (is (params.propertyID, "Meter mode"))
            if (const int mode = meter->measurer.getMode(); mode >= 0 && mode <= 2)
                return getModeNames()[mode];
    }

    return AudioFilterBaseSelectableClass::getProperty (params);
}

void LevelMeterFilterSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto meters = params.selection.getItemsOfType<LevelMeterFilter>();

    if (is (params.propertyID, "Show MIDI activity"))
    {
        const bool on = (bool) params.value;

        for (auto* m : meters)
        {
            // The stored property is written only when it differs, but the measurer is told every
            // time, so it follows the stored setting even if the two had drifted apart.
            if (m->showMidi.get() != on)
                m->showMidi = on;

            m->measurer.setMidiEnabled (m->showMidi.get());
        }
    }
    else if (is (params.propertyID, "Meter mode"))
    {
        // Names are compared in their translated form, as the row lists them. An unknown name
        // gives -1 and changes nothing.
        if (const int mode = getModeNames().indexOf (params.value.toString()); mode >= 0)
            for (auto* m : meters)
                m->measurer.setMode (mode);
    }
    else
    {
        AudioFilterBaseSelectableClass::setProperty (params);
    }
}

//==============================================================================
UIPropertySet FreezePointFilterSelectableClass::createPropertySet (const SelectableList& list)
{
    UIPropertySet set (list);

    // Freezing is offered for one freeze point at a time, while "Delete" is offered for any
    // selection.
    if (list.size() == 1 && dynamic_cast<FreezePointFilter*> (list.getFirst()) != nullptr)
        set.addButtonProperty (PropertyID ("Freeze Track"), TRANS("Freezes the track"), 1, 0, 0, 8);

    set.addButtonProperty (PropertyID ("Delete"), TRANS("Deletes the selected plugins"), 2, 24, 7, 8);
    return set;
}

juce::var FreezePointFilterSelectableClass::getProperty (const GetPropertyParams& params)
{
    if (auto* f = dynamic_cast<FreezePointFilter*> (params.selection.getFirst()))
        if (is (params.propertyID, "Freeze Track"))
            return isFrozenIndividually (*f) ? TRANS("Unfreeze Track") : TRANS("Freeze Track");

    return AudioFilterBaseSelectableClass::getProperty (params);
}

void FreezePointFilterSelectableClass::setProperty (const SetPropertyParams& params)
{
    if (is (params.propertyID, "Freeze Track"))
    {
        for (auto* f : params.selection.getItemsOfType<FreezePointFilter>())
        {
            // Each filter flips the state of its own track. With one frozen and one unfrozen track
            // selected, the two swap states rather than becoming alike.
            f->setTrackFrozen (! isFrozenIndividually (*f));
            // This follows the switch, so whatever it notifies reads the new state.
            f->changed();
        }

        return;
    }

    AudioFilterBaseSelectableClass::setProperty (params);
}
