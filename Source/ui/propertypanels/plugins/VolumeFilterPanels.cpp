// The panels of the volume-and-pan, VCA and text plug-ins.

#include "VolumeFilterPanels.h"
#include "../../properties/StringPropertyComp.h"
#include "../../widgets/TextHelpers.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VcaFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolAutomatableParameter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_TextFilter.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>

using namespace quorvelle_engine;

namespace
{

    // Supplies the rows, values and edits of the volume-and-pan, VCA and text panels. Levels are
    // edited in dB but stored as fader positions, so reads convert with positionToDb and writes
    // with positionForDb. A group edit goes from setProperty to setVolumeDb or setPan and on to
    // moveGroup, which reads the current values, offers them to FaderGroupOffsets and then writes
    // a target to each plug-in. The offsets live in the panel class between calls and are retaken
    // only when the selection manager's change count differs from the remembered one, which is why
    // the reset methods clear that count.
    juce::var volumeValue (float dB)
    {
        return SelectableClassWithPropertyPanel::createValueWithSuffix (dB, getGainText (dB, 2, -100.0));
    }

    juce::String muteCaption (float dB)
    {
        // The caption names what a press would do. A level of -95 dB counts as muted and gives
        // Unmute; anything above -90 dB gives Mute.
        return dB > -90.0f ? TRANS("Mute") : TRANS("Unmute");
    }

    float positionForDb (float dB)
    {
        // A group target can lie beyond the fader's travel, for instance when a plug-in 10 dB
        // above the first is asked to follow it to 0 dB, so the position is held within 0 to 1.
        return juce::jlimit (0.0f, 1.0f, VolumeFader::dbToPosition (dB));
    }

    /** Sets each object's parameter so the first reaches x and the rest keep their offsets. */
    template <typename Filter>
    void moveGroup (const juce::Array<Filter*>& filters, FaderGroupOffsets& group, SelectionManager* manager,
                    float x, std::function<float (Filter&)> read, std::function<void (Filter&, float)> write)
    {
        // All values are read before the first write, because the offsets must describe the group
        // as it stood before this move.
        juce::Array<float> current;

        for (auto* f : filters)
            current.add (read (*f));

        // While the change count stands still this does nothing, so in the middle of a drag the
        // values just read are dropped and the earlier offsets stay in force.
        group.update (manager, current);

        // Offsets are matched by index, so the filters have to come in the order they had when the
        // offsets were taken.
        for (int i = 0; i < filters.size(); ++i)
            write (*filters[i], group.getTarget (i, x));
    }

    void setVolumeOf (AutomatableParameter& p, float dB)   { p.setParameter (positionForDb (dB), false); }
}

//==============================================================================
void FaderGroupOffsets::update (SelectionManager* manager, const juce::Array<float>& currentValues)
{
    // Without a manager there is no count to compare and the stored offsets stay as they are. If
    // none were ever taken, getTarget sends each object to x itself.
    if (manager == nullptr || manager->getChangeCount() == lastChangeCount)
        return;

    lastChangeCount = manager->getChangeCount();
    // These are the absolute values, not differences; getTarget subtracts the first one when it
    // needs a distance.
    offsets = currentValues;
}

float FaderGroupOffsets::getTarget (int index, float x) const
{
    // With stored values of -6, -12 and -3 and x at 0, the targets are 0, -6 and 3. With nothing
    // stored both terms are 0 and the target is x.
    const float first = offsets.isEmpty() ? 0.0f : offsets.getFirst();
    const float own = juce::isPositiveAndBelow (index, offsets.size()) ? offsets[index] : 0.0f;
    return x - first + own;
}

//==============================================================================
juce::StringArray VolumeAndPanFilterSelectableClass::getPanLawChoices()
{
    // An entry's index in this list is the stored pan law plus one. getProperty and setProperty
    // both depend on that shift.
    return getPanLawDescription (true);
}

// Offsets are kept in dB, so the faders hold their distance in level and not in fader position.
// One that is stopped at the end of its travel regains its distance when the drag comes back,
// since the offsets are not retaken from the limited value.
void VolumeAndPanFilterSelectableClass::setVolumeDb (const SelectableList& list, SelectionManager* manager, float dB)
{
    moveGroup<VolumeAndPanFilter> (list.getItemsOfType<VolumeAndPanFilter>(), volumes, manager, dB,
                                   [] (VolumeAndPanFilter& f) { return VolumeFader::positionToDb (f.volumeParameter->getCurrentValue()); },
                                   [] (VolumeAndPanFilter& f, float d) { setVolumeOf (*f.volumeParameter, d); });
}

float VolumeAndPanFilterSelectableClass::getVolumeDb (const SelectableList& list)
{
    // The first selected object speaks for the group; if it is of another class the level reads as
    // 0 dB.
    if (auto* f = dynamic_cast<VolumeAndPanFilter*> (list.getFirst()))
        return VolumeFader::positionToDb (f->volumeParameter->getCurrentValue());

    return 0.0f;
}

// Puts each fader at unity, unlike setVolumeDb, which would bring only the first one there and
// keep the differences.
void VolumeAndPanFilterSelectableClass::resetVolume (const SelectableList& list)
{
    for (auto* f : list.getItemsOfType<VolumeAndPanFilter>())
        f->volumeParameter->setParameter (VolumeFader::unityPosition, false);

    // Makes the next setVolumeDb retake the offsets, provided the manager's count is not itself 0.
    // With old offsets of -6 and -12 kept, moving the reset group to -1 dB would send the second
    // fader to -7; fresh offsets of 0 and 0 send both to -1.
    volumes.lastChangeCount = 0;
}

void VolumeAndPanFilterSelectableClass::setPan (const SelectableList& list, SelectionManager* manager, float pan)
{
    moveGroup<VolumeAndPanFilter> (list.getItemsOfType<VolumeAndPanFilter>(), pans, manager, pan,
                                   [] (VolumeAndPanFilter& f) { return f.panParameter->getCurrentValue(); },
                                   [] (VolumeAndPanFilter& f, float d)
                                   {
                                       // Only the written value is limited, not the stored offset.
                                       // With pans of 0 and 0.8, moving the first to 0.5 asks for
                                       // 1.3 and writes 1.0; moving it back to 0.1 gives the
                                       // second 0.9.
                                       d = juce::jlimit (-1.0f, 1.0f, d);
                                       // Values very near the centre become exactly 0, so a drag
                                       // can land on it: 0.004 is written as 0, while 0.006 is
                                       // kept.
                                       f.panParameter->setParameter (std::abs (d) < 0.005f ? 0.0f : d, false);
                                   });
}

float VolumeAndPanFilterSelectableClass::getPan (const SelectableList& list)
{
    if (auto* f = dynamic_cast<VolumeAndPanFilter*> (list.getFirst()))
        return f->panParameter->getCurrentValue();

    return 0.0f;
}

void VolumeAndPanFilterSelectableClass::resetPan (const SelectableList& list)
{
    for (auto* f : list.getItemsOfType<VolumeAndPanFilter>())
        f->panParameter->setParameter (0.0f, false);

    // The pans are now equal, so the old distances must not come back with the next setPan.
    pans.lastChangeCount = 0;
}

UIPropertySet VolumeAndPanFilterSelectableClass::createPropertySet (const SelectableList& list)
{
    // The rows below suit this class alone, so a mixed selection falls back to the standard ones.
    if (! allOfOneClass (list))
        return addStandardFilterProperties (list);

    UIPropertySet set (list);
    const auto filters = list.getItemsOfType<VolumeAndPanFilter>();
    // The Volume and Pan rows get a parameter only when exactly one object is selected. For a
    // group it stays null, as no single parameter stands for them all.
    auto* single = filters.size() == 1 && list.size() == 1 ? filters.getFirst() : nullptr;

    set.addNumberProperty (PropertyID ("Volume"), TRANS("Volume"), 0, 0, 18, -100.0, 6.0, 0.01, 3.0f, 4.0, false,
                           single != nullptr ? single->volumeParameter : nullptr);
    set.addButtonProperty (PropertyID ("Reset Volume to 0 dB"), TRANS("Reset the volume to 0 dB"), 3, 18, 0, 8);
    set.addButtonProperty (PropertyID ("Mute/Unmute"), TRANS("Turns the volume down or up"), 3, 26, 0, 6);
    set.addNumberProperty (PropertyID ("Pan"), TRANS("Pan position"), 0, 1, 18, -1.0, 1.0, 0.001, 3.0f, 1.0, false,
                           single != nullptr ? single->panParameter : nullptr);
    set.addButtonProperty (PropertyID ("Centre Panning"), TRANS("Centres the panning"), 3, 18, 1, 8);
    set.addChoiceProperty (PropertyID ("Pan Law"), getPanLawChoices(), TRANS("Change the pan law"), 0, 2, 9);
    set.addToggleButtonProperty (PropertyID ("Apply to MIDI Velocities"),
                                 TRANS("Whether to apply the volume change to the velocity of MIDI notes"), 3, 0, 3, 8);

    Track* owner = nullptr;

    // The last plug-in found on a track decides the owner; plug-ins that no track contains are
    // passed over.
    for (auto* f : filters)
        if (auto* t = f->getEdit().getTrackContainingFilter (f))
            owner = t;

    // A track without a parent cannot sit under a folder's VCA, so the toggle would have no effect
    // there and is left out.
    if (owner != nullptr && owner->getParentTrack() != nullptr)
        set.addToggleButtonProperty (PropertyID ("Ignore VCA"), TRANS("Sets this plugin to ignore a VCA plugin on a parent folder track"),
                                     3, 0, 4, 8);

    set.addToggleButtonProperty (PropertyID ("Enabled"), TRANS("Enables/Disables this plugin"), 3, 20, 7, 6);
    set.addButtonProperty (PropertyID ("Delete"), TRANS("Deletes this volume plugin"), 2, 26, 7, 6);
    set.addToggleButtonProperty (PropertyID ("Remap on Tempo Change"), {}, 3, 26, 6, 6);
    addMidiMappingProperties (set, list);
    return set;
}

juce::var VolumeAndPanFilterSelectableClass::getProperty (const GetPropertyParams& params)
{
    const auto& id = params.propertyID;
    auto* first = dynamic_cast<VolumeAndPanFilter*> (params.selection.getFirst());

    // These three go through getters that cope with a first object of another class, so they need
    // no check of their own; the ones below read the plug-in directly and do.
    if (is (id, "Volume"))        return volumeValue (getVolumeDb (params.selection));
    if (is (id, "Pan"))           return createValueWithSuffix (getPan (params.selection), getPanString (getPan (params.selection)));
    if (is (id, "Mute/Unmute"))   return muteCaption (getVolumeDb (params.selection));

    if (first != nullptr)
    {
        if (is (id, "Apply to MIDI Velocities"))  return first->applyToMidi.get();
        if (is (id, "Ignore VCA"))                return first->ignoreVca.get();
        // A stored law of -1 selects entry 0, the default, and a stored 2 selects entry 3.
        if (is (id, "Pan Law"))                   return getPanLawChoices()[first->panLaw.get() + 1];
    }

    return AudioFilterBaseSelectableClass::getProperty (params);
}

void VolumeAndPanFilterSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& id = params.propertyID;
    const auto& list = params.selection;
    const auto filters = list.getItemsOfType<VolumeAndPanFilter>();
    // The manager's change count decides when the group offsets are retaken, so it is looked up
    // for the volume and pan moves below.
    auto* manager = findSelectionManagerHolding (list.getFirst());

    if (is (id, "Volume"))                        setVolumeDb (list, manager, (float) (double) params.value);
    else if (is (id, "Reset Volume to 0 dB"))     resetVolume (list);
    else if (is (id, "Pan"))                      setPan (list, manager, (float) (double) params.value);
    else if (is (id, "Centre Panning"))           setPan (list, manager, 0.0f);
    else if (is (id, "Pan Law"))
    {
        // The choice arrives as text. A text that is not in the list gives -1 and is ignored;
        // entry 3 is stored as 2, and plug-ins that already have that law are not written to.
        const int index = getPanLawChoices().indexOf (params.value.toString());

        if (index >= 0)
            for (auto* f : filters)
                if (f->panLaw.get() != index - 1)
                    f->panLaw = index - 1;
    }
    else if (is (id, "Mute/Unmute"))
    {
        // Each plug-in is switched separately, although the button's caption is taken from the
        // first one alone.
        for (auto* f : filters)
            f->muteOrUnmute();
    }
    else if (is (id, "Apply to MIDI Velocities") || is (id, "Ignore VCA"))
    {
        const bool on = (bool) params.value;

        for (auto* f : filters)
        {
            // The reference selects which of the two flags this edit concerns, so both toggles
            // share one loop and one test that skips plug-ins already in the wanted state.
            auto& value = is (id, "Ignore VCA") ? f->ignoreVca : f->applyToMidi;

            if (value.get() != on)
                value = on;
        }
    }
    else
    {
        // Reached only by IDs not matched above, such as Enabled and Delete, so an edit handled
        // here is not passed on a second time.
        AudioFilterBaseSelectableClass::setProperty (params);
    }
}

//==============================================================================
void VcaFilterSelectableClass::setVolumeDb (const SelectableList& list, SelectionManager* manager, float dB)
{
    // The same group move as for volume-and-pan plug-ins, but on vcaParameter and with offsets of
    // this class's own, so the two panels do not disturb each other's distances.
    moveGroup<VcaFilter> (list.getItemsOfType<VcaFilter>(), volumes, manager, dB,
                          [] (VcaFilter& f) { return VolumeFader::positionToDb (f.vcaParameter->getCurrentValue()); },
                          [] (VcaFilter& f, float d) { setVolumeOf (*f.vcaParameter, d); });
}

float VcaFilterSelectableClass::getVolumeDb (const SelectableList& list)
{
    if (auto* f = dynamic_cast<VcaFilter*> (list.getFirst()))
        return VolumeFader::positionToDb (f->vcaParameter->getCurrentValue());

    return 0.0f;
}

void VcaFilterSelectableClass::resetVolume (const SelectableList& list)
{
    for (auto* f : list.getItemsOfType<VcaFilter>())
        f->vcaParameter->setParameter (VolumeFader::unityPosition, false);

    // After the reset all the faders stand at unity and the old offsets no longer describe them,
    // so the remembered count is cleared to have them retaken.
    volumes.lastChangeCount = 0;
}

// Offers the level controls without the pan rows, and adds no Delete button of its own.
UIPropertySet VcaFilterSelectableClass::createPropertySet (const SelectableList& list)
{
    if (! allOfOneClass (list))
        return addStandardFilterProperties (list);

    UIPropertySet set (list);
    // As in the volume panel, the row is bound to a parameter only for a single selected object.
    auto* single = list.size() == 1 ? dynamic_cast<VcaFilter*> (list.getFirst()) : nullptr;

    set.addNumberProperty (PropertyID ("Volume"), TRANS("Volume"), 0, 0, 18, -100.0, 6.0, 0.01, 4.0f, 4.0, false,
                           single != nullptr ? single->vcaParameter : nullptr);
    set.addButtonProperty (PropertyID ("Reset Volume to 0 dB"), TRANS("Sets the volume to 0 dB"), 3, 18, 0, 8);
    set.addButtonProperty (PropertyID ("Mute/Unmute"), TRANS("Turns the volume down or up"), 3, 26, 0, 6);
    set.addToggleButtonProperty (PropertyID ("Enabled"), TRANS("Enables/Disables this plugin"), 3, 26, 7, 6);
    set.addToggleButtonProperty (PropertyID ("Remap on Tempo Change"), {}, 3, 26, 6, 6);
    addMidiMappingProperties (set, list);
    return set;
}

juce::var VcaFilterSelectableClass::getProperty (const GetPropertyParams& params)
{
    // The level and the caption both come from the first selected VCA, or from 0 dB when the first
    // object is something else, which makes the caption Mute.
    if (is (params.propertyID, "Volume"))         return volumeValue (getVolumeDb (params.selection));
    if (is (params.propertyID, "Mute/Unmute"))    return muteCaption (getVolumeDb (params.selection));

    return AudioFilterBaseSelectableClass::getProperty (params);
}

void VcaFilterSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& id = params.propertyID;

    // The typed level is meant for the first VCA; the others follow at their stored distances.
    if (is (id, "Volume"))
        setVolumeDb (params.selection, findSelectionManagerHolding (params.selection.getFirst()), (float) (double) params.value);
    else if (is (id, "Reset Volume to 0 dB"))
        resetVolume (params.selection);
    else if (is (id, "Mute/Unmute"))
        for (auto* f : params.selection.getItemsOfType<VcaFilter>())
            f->muteOrUnmute();
    else
        AudioFilterBaseSelectableClass::setProperty (params);
}

//==============================================================================
UIPropertySet TextFilterSelectableClass::createPropertySet (const SelectableList& list)
{
    if (! allOfOneClass (list))
        return addStandardFilterProperties (list);

    UIPropertySet set (list);
    set.addProperty (new StringPropertyComp (PropertyID ("Name"), TRANS("Name of text plugin"), list, false, false, 4.0f),
                     0, 0, 16, 1);
    // The name takes row 0 and this box rows 1 to 6, which is why the Delete button below sits in
    // row 7.
    set.addProperty (new StringPropertyComp (PropertyID ("Description"), TRANS("Description of text plugin"), list, true, false, 4.0f),
                     0, 1, 32, 6);
    set.addButtonProperty (PropertyID ("Delete"), TRANS("Deletes the selected plugins"), 2, 24, 7, 8);
    return set;
}

juce::var TextFilterSelectableClass::getProperty (const GetPropertyParams& params)
{
    // A group shows the first plug-in's texts, while an edit in setProperty gives the same text to
    // each selected text plug-in.
    if (auto* t = dynamic_cast<TextFilter*> (params.selection.getFirst()))
    {
        if (is (params.propertyID, "Name"))           return t->title.get();
        if (is (params.propertyID, "Description"))    return t->body.get();
    }

    return AudioFilterBaseSelectableClass::getProperty (params);
}

void TextFilterSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto text = params.value.toString();

    for (auto* t : params.selection.getItemsOfType<TextFilter>())
    {
        // A text that has not changed is not written again. When that happens for Name, the second
        // branch is tried as well, but its ID test fails.
        if (is (params.propertyID, "Name") && t->title.get() != text)
            t->title = text;
        else if (is (params.propertyID, "Description") && t->body.get() != text)
            t->body = text;
    }

    // Runs for each ID, including the two handled above. Delete depends on this call, as nothing
    // in the loop acts on it.
    AudioFilterBaseSelectableClass::setProperty (params);
}
